/*
 * Decides whether a snapshot is old enough for a label, then has ICU write its time or date. The
 * locale follows the widget's language, not the system's. ICU calls report through a shared
 * status, and a failure caught along the way returns the prefix alone.
 */
#include "stale_label.h"

#include <memory>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

namespace tarnovell::widget {
namespace {

// One calendar serves both times, so the fields of a are read before it is set to b. Day of year
// alone would match across years, and ICU counts years within an era. ICU calls do nothing once
// status holds an error, so one check at the end is enough.
bool same_day(icu::Calendar& cal, UDate a, UDate b) {
  UErrorCode status = U_ZERO_ERROR;
  cal.setTime(a, status);
  const int32_t era = cal.get(UCAL_ERA, status);
  const int32_t year = cal.get(UCAL_YEAR, status);
  const int32_t day = cal.get(UCAL_DAY_OF_YEAR, status);
  cal.setTime(b, status);
  const bool same = era == cal.get(UCAL_ERA, status) && year == cal.get(UCAL_YEAR, status) &&
                    day == cal.get(UCAL_DAY_OF_YEAR, status);
  return U_SUCCESS(status) && same;
}

}  // namespace

std::optional<std::string> stale_label(double at, double now, Lang lang) {
  // Written as a negated >= so that a NaN time also gives no label. With at = 1000 the label
  // starts at now = 4600.
  if (!(now - at >= kStaleSeconds)) return std::nullopt;
  const icu::Locale locale = lang == Lang::en ? icu::Locale("en", "US") : icu::Locale("de", "DE");
  // UDate counts milliseconds since 1970.
  const UDate at_ms = at * 1000.0;
  const UDate now_ms = now * 1000.0;
  const std::string prefix = lang == Lang::en ? "As of " : "Stand ";

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(locale, status));
  if (U_FAILURE(status)) return prefix;
  std::unique_ptr<icu::DateFormat> fmt;
  if (same_day(*cal, at_ms, now_ms)) {
    fmt.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
  } else {
    std::unique_ptr<icu::DateTimePatternGenerator> gen(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return prefix;
    // The letters name the fields wanted, not their order: English puts the month first, German
    // the day.
    icu::UnicodeString pattern = gen->getBestPattern("dMMM", status);
    if (U_FAILURE(status)) return prefix;
    fmt = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) return prefix;
  }
  if (!fmt) return prefix;
  icu::UnicodeString text;
  fmt->format(at_ms, text);
  std::string out = prefix;
  // toUTF8String appends, so the prefix stays in front.
  text.toUTF8String(out);
  return out;
}

}  // namespace tarnovell::widget

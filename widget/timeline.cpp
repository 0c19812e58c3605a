/*
 * Builds the entries a widget steps through and picks the one due at a given time. make_timeline
 * copies the same snapshot into each entry; only the date differs, so that the view is drawn again
 * when the label becomes due. The other functions supply sample data and resolve the chosen jar.
 */
#include "timeline.h"

#include "stale_label.h"

namespace tarnovell::widget {

Timeline make_timeline(const std::optional<Snapshot>& loaded, double now,
                       const std::optional<std::string>& jar) {
  Timeline t;
  t.entries.push_back({now, loaded, jar});
  // Strictly greater: at exactly an hour the first entry already carries the label. With at = 1000
  // and now = 3000 the second entry starts at 4600 and the reload is due at 4800.
  if (loaded && loaded->at + kStaleSeconds > now) {
    t.entries.push_back({loaded->at + kStaleSeconds, loaded, jar});
  }
  t.reload_at = now + kReloadSeconds;
  return t;
}

const Entry& current_entry(const Timeline& t, double now) {
  // Needs at least one entry, which make_timeline provides. The returned reference points into t
  // and lives no longer than its entries.
  const Entry* shown = &t.entries.front();
  for (const Entry& e : t.entries) {
    if (e.date <= now) shown = &e;
  }
  return *shown;
}

Entry snapshot_entry(const std::optional<Snapshot>& loaded, double now,
                     const std::optional<std::string>& jar, bool preview, Lang system) {
  if (!loaded && preview) return {now, sample_snapshot(system, now), jar};
  return {now, loaded, jar};
}

Entry placeholder_entry(double now, Lang system) {
  return {now, sample_snapshot(system, now), std::nullopt};
}

Snapshot sample_snapshot(Lang lang, double now) {
  const bool en = lang == Lang::en;
  return Snapshot{
      now,
      std::nullopt,
      "btc",
      "dark",
      {{"sample-1", "Whole Coiner", 0.42, std::nullopt, std::nullopt},
       {"sample-2", en ? "Holiday" : "Urlaub", 0.87, std::nullopt, std::nullopt},
       {"sample-3", en ? "Rainy day" : "Notgroschen", 1.0, std::nullopt, std::nullopt}}};
}

// The pointer refers into s.jars, so it must not outlive the snapshot. An id that is no longer in
// the list falls back to the first jar.
const Jar* choose_jar(const Snapshot& s, const std::optional<std::string>& jar) {
  if (s.jars.empty()) return nullptr;
  if (jar) {
    for (const Jar& j : s.jars) {
      if (j.id == *jar) return &j;
    }
  }
  return &s.jars.front();
}

}  // namespace tarnovell::widget

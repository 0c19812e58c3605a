// What a widget shows and when: timeline entries built from the snapshot, refreshed on a fixed
// schedule and whenever the application says the snapshot changed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "language.h"
#include "snapshot.h"

namespace tarnovell::widget {

// Shown from `date` (seconds since 1970) on; `jar` is the goal widget's chosen jar id.
struct Entry {
  double date = 0;
  std::optional<Snapshot> snapshot;
  std::optional<std::string> jar;
};

struct Timeline {
  std::vector<Entry> entries;  // one or two, in date order
  double reload_at = 0;        // when to read the file again and build the next timeline
};

// A timeline asks again this long after it was built.
inline constexpr double kReloadSeconds = 1800;

// The entry for now and, while the snapshot is younger than an hour, a second one at the moment
// it turns an hour old (when the "As of" label appears). `loaded` is load_snapshot()'s answer.
Timeline make_timeline(const std::optional<Snapshot>& loaded, double now,
                       const std::optional<std::string>& jar);

// The entry of a timeline to show at `now`: the last one that has begun (the first before any).
const Entry& current_entry(const Timeline& t, double now);

// The preview: the snapshot, or the sample jars when there is none and this is a preview.
Entry snapshot_entry(const std::optional<Snapshot>& loaded, double now,
                     const std::optional<std::string>& jar, bool preview, Lang system);
// Shown before anything was read: the sample jars in the system language.
Entry placeholder_entry(double now, Lang system);

// Three jars without amounts, unit "btc", theme "dark", no language, made at `now`.
Snapshot sample_snapshot(Lang lang, double now);

// The goal widget's jar: the first whose id equals `jar` exactly, else the first jar; nullptr for
// a snapshot without jars.
const Jar* choose_jar(const Snapshot& s, const std::optional<std::string>& jar);

}  // namespace tarnovell::widget

// The one input of the widgets: widget.json, which the application writes into the folder it
// shares with tarnovell-widget. A missing or unreadable file means the widget is switched off.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovell::widget {

// One savings jar as the application shows it.
struct Jar {
  std::string id;       // the jar's number as decimal text, unique within a snapshot
  std::string name;     // shown as it stands
  double progress = 0;  // balance / goal, not clamped
  std::optional<std::uint64_t> balance;  // sats; only when the user lets the widget show amounts
  std::optional<std::uint64_t> goal;     // sats; likewise
};

// One decoded file.
struct Snapshot {
  double at = 0;                    // seconds since 1970 (fraction kept) when it was built
  std::optional<std::string> lang;  // "de" or "en"; any other text counts as absent
  std::string unit;                 // "btc" means bitcoin; any other text means sats
  std::string theme;                // "dark", "light" or "system"; any other text counts as dark
  std::vector<Jar> jars;            // in the order they are shown; may be empty
};

// Decodes the file's bytes; none for anything that is not a complete snapshot (see the reader
// table in the tests). Unknown keys are ignored, key order does not matter.
std::optional<Snapshot> decode_snapshot(std::string_view bytes);

// The shared folder's widget.json: $XDG_DATA_HOME (an absolute path) or $HOME/.local/share,
// then "K3PZ8Q1R6W.io.tarnovell.wallet/widget.json"; none when neither gives an absolute path.
std::optional<std::filesystem::path> snapshot_file();

// Reads and decodes `file`; none on every failure. No state, no cache: every call reads afresh.
std::optional<Snapshot> load_snapshot_from(const std::filesystem::path& file);
// load_snapshot_from(snapshot_file()).
std::optional<Snapshot> load_snapshot();

}  // namespace tarnovell::widget

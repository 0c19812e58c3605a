// Where the placed widgets stand: the host's own small file, so they come back where the user
// left them. One entry per placed widget.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kinds.h"

namespace tarnovell::widget {

struct Placement {
  Kind kind = Kind::jars;
  Size size = Size::medium;
  std::optional<std::string> jar;  // the goal widget's chosen jar id
  std::optional<int> x, y;         // screen position; none until the window was shown
  bool operator==(const Placement&) const = default;
};

// {"widgets": [{"kind", "size", "jar", "x", "y"}, ...]}. A damaged file gives no widgets; an
// entry of an unknown kind or a size its kind does not offer is left out.
std::vector<Placement> parse_placements(std::string_view text);
std::string placements_json(const std::vector<Placement>& widgets);

// $XDG_CONFIG_HOME (an absolute path) or $HOME/.config, then
// "io.tarnovell.wallet.widget/widgets.json"; none when neither gives an absolute path.
std::optional<std::filesystem::path> placements_file();

}  // namespace tarnovell::widget

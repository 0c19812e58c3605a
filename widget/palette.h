// The five colours every widget view draws with, and how the theme picks them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnovell::widget {

struct Rgba {
  double r = 0, g = 0, b = 0, a = 1;  // sRGB, 0..1
  bool operator==(const Rgba&) const = default;
};

// What each colour is for.
enum class Role { bone, ash, line, orange, ink };
std::string_view role_name(Role r);

struct Palette {
  Rgba bone;    // primary text, the large figure, the wordmark
  Rgba ash;     // secondary text: labels, "of" goals, the percent sign
  Rgba line;    // the bar's track
  Rgba orange;  // the bar's fill and the wordmark's dot
  Rgba ink;     // reached goals and list percentages
  const Rgba& operator[](Role r) const;
};

const Palette& dark_palette();
const Palette& light_palette();
// For rendering without full colour: one primary colour, white over the dark background and
// black over the light one, with a lighter secondary and a faint track.
const Palette& mono_palette(bool dark_background);

// How a widget is rendered. A desktop without tinted widgets always renders in full colour.
enum class Rendering { full_colour, monochrome };

// The chosen palette and the background under it (black for dark, white for light).
struct Look {
  const Palette* palette;
  bool dark;
  std::string_view name;  // "dark", "light", "mono-dark", "mono-light"
};

// Dark unless the theme is exactly "light", or exactly "system" with a light desktop; no theme
// is dark. Any rendering but full colour takes the monochrome palette over that background.
Look choose_look(const std::optional<std::string>& theme, bool system_dark, Rendering rendering);

// A look by its name (as --render takes it); none for another text.
std::optional<Look> look_named(std::string_view name);

}  // namespace tarnovell::widget

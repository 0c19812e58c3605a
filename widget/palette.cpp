/*
 * Turns a theme, the desktop's darkness and the rendering into a Look, and a Role into one of its
 * colours. The palettes are static objects that last as long as the process, so a Look can hold a
 * plain pointer and be copied freely. look_named goes through choose_look, which keeps the pairing
 * of palette, background and name in one place.
 */
#include "palette.h"

namespace tarnovell::widget {
namespace {

constexpr Rgba grey(int n) {
  return {n / 255.0, n / 255.0, n / 255.0, 1};
}
constexpr Rgba rgb(int r, int g, int b) {
  return {r / 255.0, g / 255.0, b / 255.0, 1};
}
constexpr Rgba with_alpha(Rgba c, double a) {
  return {c.r, c.g, c.b, a};
}

// Palette is filled by position: bone, ash, line, orange, ink. With a single colour, only alpha
// sets the secondary text and the track apart; the bar's fill and reached goals keep full
// strength.
Palette mono(Rgba primary) {
  // Secondary text is the primary colour at the weight desktops give secondary labels.
  return {primary, with_alpha(primary, 0.55), with_alpha(primary, 0.2), primary, primary};
}

}  // namespace

std::string_view role_name(Role r) {
  switch (r) {
    case Role::bone:
      return "bone";
    case Role::ash:
      return "ash";
    case Role::line:
      return "line";
    case Role::orange:
      return "orange";
    case Role::ink:
      return "ink";
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
  // warn here when a role is added.
  return "?";
}

const Rgba& Palette::operator[](Role r) const {
  switch (r) {
    case Role::bone:
      return bone;
    case Role::ash:
      return ash;
    case Role::line:
      return line;
    case Role::orange:
      return orange;
    case Role::ink:
      return ink;
  }
  return bone;
}

// Function-local statics: made once, on first use, safe against concurrent first use.
const Palette& dark_palette() {
  static const Palette p{grey(242), grey(122), grey(38), rgb(247, 147, 26), rgb(247, 147, 26)};
  return p;
}

const Palette& light_palette() {
  // Orange is the same as in the dark palette, but ink is darker here; in the dark palette the two
  // are equal.
  static const Palette p{grey(13), grey(102), grey(220), rgb(247, 147, 26), rgb(184, 90, 0)};
  return p;
}

const Palette& mono_palette(bool dark_background) {
  static const Palette on_dark = mono(grey(255));
  static const Palette on_light = mono(grey(0));
  return dark_background ? on_dark : on_light;
}

Look choose_look(const std::optional<std::string>& theme, bool system_dark, Rendering rendering) {
  bool dark = true;
  // An empty optional equals no text, so a missing theme passes both tests and stays dark.
  if (theme == "light") dark = false;
  if (theme == "system") dark = system_dark;
  if (rendering != Rendering::full_colour) {
    return {&mono_palette(dark), dark, dark ? "mono-dark" : "mono-light"};
  }
  return dark ? Look{&dark_palette(), true, "dark"} : Look{&light_palette(), false, "light"};
}

// Names match exactly. The system_dark argument has no effect in these calls, since the theme is
// never "system".
std::optional<Look> look_named(std::string_view name) {
  if (name == "dark") return choose_look("dark", true, Rendering::full_colour);
  if (name == "light") return choose_look("light", false, Rendering::full_colour);
  if (name == "mono-dark") return choose_look("dark", true, Rendering::monochrome);
  if (name == "mono-light") return choose_look("light", false, Rendering::monochrome);
  return std::nullopt;
}

}  // namespace tarnovell::widget

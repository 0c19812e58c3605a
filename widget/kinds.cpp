/*
 * Translates kinds and sizes to names and back, and holds the rules on which sizes exist and how
 * large they are. Parsing is exact, including case, and gives nullopt for an unknown name.
 */
#include "kinds.h"

namespace tarnovell::widget {

std::string_view kind_name(Kind k) {
  return k == Kind::goal ? "goal" : "jars";
}

std::string_view size_name(Size s) {
  switch (s) {
    case Size::small:
      return "small";
    case Size::medium:
      return "medium";
    case Size::large:
      return "large";
  }
  // Reached only by a value outside the enum; medium is the one size both kinds offer.
  return "medium";
}

std::optional<Kind> kind_named(std::string_view name) {
  if (name == "goal") return Kind::goal;
  if (name == "jars") return Kind::jars;
  return std::nullopt;
}

std::optional<Size> size_named(std::string_view name) {
  if (name == "small") return Size::small;
  if (name == "medium") return Size::medium;
  if (name == "large") return Size::large;
  return std::nullopt;
}

bool offers_size(Kind k, Size s) {
  return k == Kind::goal ? s != Size::large : s != Size::small;
}

Extent widget_extent(Size s) {
  switch (s) {
    case Size::small:
      return {170, 170};
    case Size::medium:
      return {364, 170};
    case Size::large:
      return {364, 382};
  }
  return {364, 170};
}

}  // namespace tarnovell::widget

// The two widgets and the sizes each comes in.
#pragma once

#include <optional>
#include <string_view>

namespace tarnovell::widget {

// "goal": one jar chosen with the jar picker; "jars": the list of jars.
enum class Kind { goal, jars };
enum class Size { small, medium, large };

std::string_view kind_name(Kind k);
std::string_view size_name(Size s);
std::optional<Kind> kind_named(std::string_view name);
std::optional<Size> size_named(std::string_view name);

// goal: small and medium; jars: medium and large.
bool offers_size(Kind k, Size s);

// A widget's outer size in points, and the margin its content keeps from the edges.
struct Extent {
  double width, height;
};
Extent widget_extent(Size s);
inline constexpr double kContentMargin = 16;
inline constexpr double kCornerRadius = 20;

}  // namespace tarnovell::widget

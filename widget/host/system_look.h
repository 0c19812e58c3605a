// What the desktop tells the widgets about its appearance.
#pragma once

namespace tarnovell::widget {

// True when the desktop prefers dark: GTK's dark-theme preference, or a theme whose name says
// "dark". Needs GTK to be initialised.
bool system_prefers_dark();

}  // namespace tarnovell::widget

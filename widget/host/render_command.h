// tarnovell-widget --render KIND SIZE THEME OUT.png [--jar ID] [--preview] [--dump]: draws the
// entry a widget would show now, from the snapshot file, without a display.
#pragma once

namespace tarnovell::widget {

// Exit status: 0 drawn, 1 the file could not be written, 2 bad usage (told on stderr).
int render_command(int argc, char** argv);

}  // namespace tarnovell::widget

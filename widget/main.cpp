// tarnovell-widget: shows the jar widgets on the desktop, or draws one entry to a PNG file.
#include <cstring>

#include "host/render_command.h"
#include "host/widget_host.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--render") == 0) {
    return tarnovell::widget::render_command(argc, argv);
  }
  return tarnovell::widget::run_host(argc, argv);
}

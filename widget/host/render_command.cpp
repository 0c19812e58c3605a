#include "host/render_command.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "draw/paint.h"
#include "layout.h"

namespace tarnovell::widget {
namespace {

int usage() {
  std::fputs(
      "usage: tarnovell-widget --render KIND SIZE THEME OUT.png [--jar ID] [--preview] [--dump]\n"
      "  KIND   goal (small, medium) or jars (medium, large)\n"
      "  THEME  dark, light, mono-dark, mono-light, or snapshot (the snapshot's own theme)\n",
      stderr);
  return 2;
}

}  // namespace

int render_command(int argc, char** argv) {
  // argv[1] is "--render".
  if (argc < 6) return usage();
  auto kind = kind_named(argv[2]);
  auto size = size_named(argv[3]);
  const std::string_view theme = argv[4];
  const char* out = argv[5];
  if (!kind || !size || !offers_size(*kind, *size)) return usage();
  std::optional<std::string> jar;
  bool preview = false, show_dump = false;
  for (int i = 6; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--jar" && i + 1 < argc) {
      jar = argv[++i];
    } else if (a == "--preview") {
      preview = true;
    } else if (a == "--dump") {
      show_dump = true;
    } else {
      return usage();
    }
  }

  const double now = static_cast<double>(std::time(nullptr));
  const auto loaded = load_snapshot();
  const Entry entry = preview ? snapshot_entry(loaded, now, jar, true, system_lang())
                              : current_entry(make_timeline(loaded, now, jar), now);
  std::optional<Look> look;
  if (theme == "snapshot") {
    look = choose_look(entry.snapshot ? std::optional(entry.snapshot->theme) : std::nullopt, true,
                       Rendering::full_colour);
  } else {
    look = look_named(theme);
  }
  if (!look) return usage();

  PangoText text(register_fonts());
  const Layout layout = layout_entry(*kind, *size, entry, text);
  if (show_dump) std::fputs(dump(layout).c_str(), stdout);
  if (!render_png(layout, *look, text, out, 2)) {
    std::fprintf(stderr, "tarnovell-widget: cannot write %s\n", out);
    return 1;
  }
  return 0;
}

}  // namespace tarnovell::widget

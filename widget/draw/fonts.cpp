#include "draw/fonts.h"

#include <unistd.h>

#include <fontconfig/fontconfig.h>

namespace tarnovell::widget {
namespace {

struct FontFile {
  const char* name;
  int face;  // index into FontSet::faces, -1 for a face no view uses
};

constexpr FontFile kFiles[] = {{"Archivo-Regular", 0},
                               {"Archivo-Medium", 1},
                               {"JetBrainsMono-Regular", 2},
                               {"JetBrainsMono-Medium", -1}};

bool add(const std::filesystem::path& file, FaceName* name) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  const auto* path = reinterpret_cast<const FcChar8*>(file.c_str());
  if (!FcConfigAppFontAddFile(FcConfigGetCurrent(), path)) return false;
  if (!name) return true;
  // Ask for the face by what the file calls itself.
  int count = 0;
  FcPattern* p = FcFreeTypeQuery(path, 0, nullptr, &count);
  if (!p) return true;
  FcChar8* family = nullptr;
  if (FcPatternGetString(p, FC_FAMILY, 0, &family) == FcResultMatch) {
    name->family = reinterpret_cast<const char*>(family);
  }
  int weight = 0;
  if (FcPatternGetInteger(p, FC_WEIGHT, 0, &weight) == FcResultMatch) {
    name->weight = FcWeightToOpenType(weight);
  }
  FcPatternDestroy(p);
  return true;
}

std::filesystem::path beside_executable() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "widget-fonts";
  return exe.parent_path() / "widget-fonts";
}

}  // namespace

FontSet register_font_files(const std::filesystem::path& dir) {
  FcInit();
  FontSet set;
  set.faces = {FaceName{"Archivo", 400}, FaceName{"Archivo", 500}, FaceName{"JetBrains Mono", 400}};
  for (const FontFile& f : kFiles) {
    FaceName* name = f.face >= 0 ? &set.faces[f.face] : nullptr;
    if (add(dir / (std::string(f.name) + ".ttf"), name)) ++set.registered;
    if (f.face >= 0 && f.face < 2) add(dir / (std::string(f.name) + "-ext.ttf"), nullptr);
  }
  return set;
}

const FontSet& register_fonts() {
  static const FontSet set = register_font_files(beside_executable());
  return set;
}

}  // namespace tarnovell::widget

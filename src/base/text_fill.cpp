#include "base/text_fill.h"

namespace tarnovell {

std::string fill_text(std::string_view text, std::string_view name, std::string_view value) {
  std::string out(text);
  // Built by appending: GCC 12 warns falsely on "{" + name + "}" at -O3.
  std::string mark;
  mark.reserve(name.size() + 2);
  mark.push_back('{');
  mark.append(name);
  mark.push_back('}');
  auto at = out.find(mark);
  if (at != std::string::npos) out.replace(at, mark.size(), value);
  return out;
}

}  // namespace tarnovell

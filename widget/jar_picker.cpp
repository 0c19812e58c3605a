/*
 * Turns the snapshot's jars into id and name pairs and picks among them, keeping no state between
 * calls.
 */
#include "jar_picker.h"

#include <algorithm>

namespace tarnovell::widget {

std::vector<JarEntity> jar_entities(const std::optional<Snapshot>& loaded) {
  std::vector<JarEntity> out;
  if (!loaded) return out;
  for (const Jar& j : loaded->jars) out.push_back({j.id, j.name});
  return out;
}

std::vector<JarEntity> entities_for(const std::vector<std::string>& ids,
                                    const std::vector<JarEntity>& all) {
  std::vector<JarEntity> out;
  // Walking `all` and not `ids` keeps the snapshot's order and lets a repeated id count once.
  for (const JarEntity& e : all) {
    if (std::find(ids.begin(), ids.end(), e.id) != ids.end()) out.push_back(e);
  }
  return out;
}

std::optional<JarEntity> default_entity(const std::vector<JarEntity>& all) {
  if (all.empty()) return std::nullopt;
  return all.front();
}

}  // namespace tarnovell::widget

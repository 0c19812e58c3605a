// The goal widget's configuration: the jars one can pick, from the current snapshot.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "snapshot.h"

namespace tarnovell::widget {

struct JarEntity {
  std::string id;
  std::string name;
  bool operator==(const JarEntity&) const = default;
};

// The snapshot's jars in its order; empty without a snapshot. Callers pass load_snapshot(), so
// every query reads the file afresh.
std::vector<JarEntity> jar_entities(const std::optional<Snapshot>& loaded);

// The entities whose id equals one of `ids` exactly, in snapshot order, each once.
std::vector<JarEntity> entities_for(const std::vector<std::string>& ids,
                                    const std::vector<JarEntity>& all);

// The first entity; none when there is none.
std::optional<JarEntity> default_entity(const std::vector<JarEntity>& all);

}  // namespace tarnovell::widget

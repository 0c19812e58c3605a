#include "app/updater_config.h"

#include "app/product.h"

namespace tarnovell {

net::UpdaterConfig built_in_updater() {
  return {TARNOVELL_UPDATE_URL, TARNOVELL_UPDATE_PUBLIC_KEY, std::string(kProductVersion),
          "/proc/self/exe"};
}

}  // namespace tarnovell

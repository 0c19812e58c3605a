// tarnovell-tor: the Tor sidecar of the Tarnovell application.
#include <string>
#include <vector>

#include "sidecar.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  tarnovell::tor::run_sidecar(args);
}

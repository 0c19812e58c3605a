// The tarnovell executable. The desktop shell (window, bridge, menus, tray) is built on top of
// this; until it lands the program only reports what it can do.
#include <cstdio>

int main() {
  std::puts("Tarnovell: the core libraries are built; the desktop window is not available yet.");
  return 0;
}

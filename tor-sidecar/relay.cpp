#include "relay.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "socket_io.h"

namespace tarnovell::tor {

namespace {

// One direction. On an error both sockets are shut down, which wakes the other direction.
void pump(int from, int to, int a, int b) {
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(from, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      if (::shutdown(to, SHUT_WR) != 0) break;
      return;
    }
    if (n < 0 || !write_all(to, std::string_view(buf, static_cast<std::size_t>(n)))) break;
  }
  ::shutdown(a, SHUT_RDWR);
  ::shutdown(b, SHUT_RDWR);
}

}  // namespace

void relay(int client, int stream) {
  std::thread upstream(pump, client, stream, client, stream);
  pump(stream, client, client, stream);
  upstream.join();
}

}  // namespace tarnovell::tor

#include "net/tor/tor_control.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "base/app_error.h"
#include "base/decimal.h"
#include "base/json.h"
#include "base/messages.h"
#include "base/text_fill.h"
#include "base/utf8.h"
#include "net/stop_signal.h"

extern char** environ;

namespace tarnovell::net {

namespace fs = std::filesystem;

// The reader of one start: stopped (it then leaves the slot alone) and joined by the next start,
// by stop_tor, or when the slot goes.
struct TorReader {
  StopSignal stop;
  std::thread thread;
};

struct TorSlot::Shared {
  // Held by start_tor and stop_tor, so that one switch (and its reader's join) ends before the
  // next begins; taken before `mutex`.
  RankedMutex switch_mutex{LockRank::tor_switch};
  RankedMutex mutex{LockRank::tor};
  TorSlotFields fields;
  std::unique_ptr<TorReader> reader;  // under switch_mutex
};

namespace {

// "No such file or directory (os error 2)".
std::string system_error_text(int err) {
  char buf[256];
  return std::string(::strerror_r(err, buf, sizeof buf)) + " (os error " + std::to_string(err) +
         ")";
}

std::vector<std::string> split_words(std::string_view line) {
  std::vector<std::string> words;
  auto cps = utf8_decode(line);
  if (!cps) return words;
  std::string word;
  for (char32_t c : *cps) {
    if (is_unicode_space(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      utf8_append(word, c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// A decimal unsigned 32-bit number with at most one leading "+"; 0 for anything else.
std::uint32_t progress_number(const std::vector<std::string>& words) {
  if (words.size() < 2) return 0;
  return static_cast<std::uint32_t>(parse_decimal(without_plus(words[1]), 0xFFFFFFFF).value_or(0));
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void kill_and_reap(TorChild& child) {
  ::kill(child.pid, SIGKILL);
  close_fd(child.stdin_fd);
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Follows one child's output until it ends or the reader is stopped. Touches the slot only while
// it still holds the child this reader was started for.
void read_tor_output(TorSlot::Shared& shared, int out_fd, std::uint64_t generation,
                     const StopSignal& stop) {
  TorReaderMemory memory;
  TorOutputLines cutter;
  std::vector<char> buf(8192);
  std::vector<std::string> lines;
  bool ended = false;
  while (!ended) {
    lines.clear();
    pollfd p[2] = {{out_fd, POLLIN, 0}, {stop.fd(), POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 && errno == EINTR) continue;
    if (stop.raised()) {
      ::close(out_fd);
      return;
    }
    ssize_t n = ::read(out_fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
      if (auto last = cutter.finish()) lines.push_back(std::move(*last));
    } else if (!cutter.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)), lines)) {
      ended = true;
    }
    for (const auto& line : lines) {
      std::lock_guard hold(shared.mutex);
      auto& f = shared.fields;
      if (!f.child || f.child->generation != generation) {
        ::close(out_fd);
        return;
      }
      apply_tor_line(f, memory, line);
    }
  }
  ::close(out_fd);

  std::optional<TorChild> ours;
  {
    std::lock_guard hold(shared.mutex);
    auto& f = shared.fields;
    if (f.child && f.child->generation == generation) {
      ours = f.child;
      f.child.reset();
      f.http_proxy.reset();
      f.socks.reset();
      f.state = TorState::failed(std::string(msg::TorProcessEnded));
    }
  }
  // Reaped here, outside the lock, so a crashed sidecar leaves no zombie behind.
  if (ours) kill_and_reap(*ours);
}

// Stops and joins the reader of an earlier start (the caller holds switch_mutex, not mutex).
void retire_reader(TorSlot::Shared& shared) {
  if (!shared.reader) return;
  shared.reader->stop.raise();
  shared.reader->thread.join();
  shared.reader.reset();
}

struct SpawnedSidecar {
  pid_t pid = -1;
  int stdin_fd = -1;
  int stdout_fd = -1;
};

// The sidecar with its standard input and output on new pipes and standard error on the null
// device; nothing else of ours reaches it.
Result<SpawnedSidecar> spawn_sidecar(const fs::path& program, const fs::path& state_dir,
                                     const fs::path& cache_dir) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return fail_message(system_error_text(errno));
  if (::pipe2(out, O_CLOEXEC) != 0) {
    int err = errno;
    ::close(in[0]);
    ::close(in[1]);
    return fail_message(system_error_text(err));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::vector<std::string> args = {program.string(), "--state", state_dir.string(), "--cache",
                                   cache_dir.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (err != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return fail_message(system_error_text(err));
  }
  return SpawnedSidecar{pid, in[1], out[0]};
}

}  // namespace

Json serialize_tor_state(const TorState& state) {
  Json j = Json::object();
  switch (state.kind) {
    case TorState::Kind::Off:
      j["state"] = "off";
      break;
    case TorState::Kind::Starting:
      j["state"] = "starting";
      j["progress"] = state.progress;
      break;
    case TorState::Kind::Ready:
      j["state"] = "ready";
      break;
    case TorState::Kind::Failed:
      j["state"] = "failed";
      j["message"] = state.message;
      break;
  }
  return j;
}

void apply_tor_line(TorSlotFields& slot, TorReaderMemory& memory, std::string_view line) {
  auto words = split_words(line);
  if (words.empty()) return;
  const std::string& first = words[0];
  if (first == "PORT") {
    if (words.size() < 3) return;
    slot.http_proxy = "tarnovell:" + words[2] + "@127.0.0.1:" + words[1];
    memory.password = words[2];
  } else if (first == "SOCKS") {
    if (!memory.password || words.size() < 2) return;
    slot.socks = SocksProxy{"127.0.0.1:" + words[1], *memory.password};
  } else if (first == "PROGRESS") {
    if (slot.state.kind == TorState::Kind::Ready) return;
    slot.state = TorState::starting(progress_number(words));
  } else if (first == "READY") {
    if (slot.http_proxy) slot.state = TorState::ready();
  } else if (first == "ERROR") {
    std::string text;
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (i > 1) text.push_back(' ');
      text += words[i];
    }
    slot.state = TorState::failed(std::move(text));
  }
}

bool TorOutputLines::feed(std::string_view bytes, std::vector<std::string>& out) {
  while (!broken_ && !bytes.empty()) {
    auto nl = bytes.find('\n');
    std::string_view piece = bytes.substr(0, nl);
    if (partial_.size() + piece.size() > kLineLimit) {
      broken_ = true;
      break;
    }
    partial_.append(piece);
    if (nl == std::string_view::npos) break;
    bytes.remove_prefix(nl + 1);
    std::string line = std::move(partial_);
    partial_.clear();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!utf8_decode(line)) {
      broken_ = true;
      break;
    }
    out.push_back(std::move(line));
  }
  return !broken_;
}

std::optional<std::string> TorOutputLines::finish() {
  if (broken_ || partial_.empty()) return std::nullopt;
  std::string line = std::move(partial_);
  partial_.clear();
  broken_ = true;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!utf8_decode(line)) return std::nullopt;
  return line;
}

TorSlot::TorSlot() : shared_(std::make_unique<Shared>()) {}

TorSlot::~TorSlot() {
  stop_tor(*this);
}

TorSlot::Guard TorSlot::lock() {
  return Guard(shared_->mutex, shared_->fields);
}

std::optional<fs::path> find_sidecar(const fs::path& program_dir) {
  fs::path p = program_dir / "tarnovell-tor";
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  return p;
}

std::optional<fs::path> own_program_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

void start_tor(TorSlot& slot, const fs::path& data_dir) {
  auto dir = own_program_dir();
  if (!dir) {
    auto f = slot.lock();
    if (!f->child) f->state = TorState::failed(std::string(msg::TorComponentMissing));
    return;
  }
  start_tor(slot, data_dir, *dir);
}

void start_tor(TorSlot& slot, const fs::path& data_dir, const fs::path& program_dir) {
  assert_no_session_lock("starting the Tor sidecar");
  auto& shared = *slot.shared_;
  std::lock_guard switching(shared.switch_mutex);
  std::unique_lock hold(shared.mutex);
  auto& f = shared.fields;
  if (f.child) return;
  auto sidecar = find_sidecar(program_dir);
  if (!sidecar) {
    f.state = TorState::failed(std::string(msg::TorComponentMissing));
    return;
  }
  const fs::path state_dir = data_dir / "tor" / "state";
  const fs::path cache_dir = data_dir / "tor" / "cache";
  auto spawned = spawn_sidecar(*sidecar, state_dir, cache_dir);
  if (!spawned) {
    f.state = TorState::failed(spawned.error().display());
    return;
  }
  const std::uint64_t generation = ++f.generations;
  f.child = TorChild{spawned->pid, spawned->stdin_fd, generation};
  f.state = TorState::starting(0);
  f.http_proxy.reset();
  f.socks.reset();
  hold.unlock();
  retire_reader(shared);
  auto reader = std::make_unique<TorReader>();
  const int out_fd = spawned->stdout_fd;
  reader->thread = std::thread([&shared, out_fd, generation, &stop = reader->stop] {
    read_tor_output(shared, out_fd, generation, stop);
  });
  shared.reader = std::move(reader);
}

void stop_tor(TorSlot& slot) {
  assert_no_session_lock("stopping the Tor sidecar");
  auto& shared = *slot.shared_;
  std::lock_guard switching(shared.switch_mutex);
  {
    std::lock_guard hold(shared.mutex);
    auto& f = shared.fields;
    if (f.child) {
      TorChild child = *f.child;
      f.child.reset();
      kill_and_reap(child);
    }
    f.state = TorState::off();
    f.http_proxy.reset();
    f.socks.reset();
  }
  retire_reader(shared);
}

Result<bool> tor_carries(const TorSlotFields& slot, TorProxyKind kind) {
  switch (slot.state.kind) {
    case TorState::Kind::Off:
      return false;
    case TorState::Kind::Starting:
      return fail_message(fill_text(msg::TorConnecting, "", std::to_string(slot.state.progress)));
    case TorState::Kind::Ready:
      if (kind == TorProxyKind::Socks && !slot.socks) return fail_message(msg::TorSocksMissing);
      if (kind == TorProxyKind::Http && !slot.http_proxy)
        return fail_message(msg::TorHttpProxyMissing);
      return true;
    case TorState::Kind::Failed:
      return fail_message(fill_text(msg::TorUnavailable, "", slot.state.message));
  }
  return false;
}

}  // namespace tarnovell::net

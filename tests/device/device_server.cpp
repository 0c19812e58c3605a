#include "device/device_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarnovell::testing {

std::unique_ptr<DeviceServer> DeviceServer::start(const std::vector<std::string>& entries) {
  std::unique_ptr<DeviceServer> s(new DeviceServer());
  int in_pipe[2], out_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) return nullptr;
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return nullptr;
  std::vector<std::string> args = {TARNOVELL_NODE_EXECUTABLE, TARNOVELL_DEVICE_SERVER_SCRIPT,
                                   s->dir()};
  args.insert(args.end(), entries.begin(), entries.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  int spawned = ::posix_spawn(&s->pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  s->in_ = in_pipe[1];
  s->out_ = out_pipe[0];
  if (spawned != 0) {
    s->pid_ = -1;
    return nullptr;
  }
  if (s->read_line() != "READY") return nullptr;
  return s;
}

DeviceServer::~DeviceServer() {
  if (in_ >= 0) ::close(in_);
  if (pid_ > 0) {
    int status = 0;
    if (::waitpid(pid_, &status, 0) < 0) ::kill(pid_, SIGKILL);
  }
  if (out_ >= 0) ::close(out_);
}

std::string DeviceServer::read_line() {
  std::string line;
  char c;
  while (::read(out_, &c, 1) == 1) {
    if (c == '\n') return line;
    line.push_back(c);
  }
  return line;
}

bool DeviceServer::set(const std::string& name, const std::string& state, bool on) {
  std::string line = name + " " + state + (on ? " on\n" : " off\n");
  if (::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
  return read_line() == "OK";
}

std::string DeviceServer::verify(const std::string& psbt_base64) {
  std::string line = "verify " + psbt_base64 + "\n";
  if (::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
  return read_line();
}

int DeviceServer::shown(const std::string& name) {
  std::string line = "screen " + name + "\n";
  if (::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return -1;
  const std::string answer = read_line();
  if (answer.empty() || answer.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(answer);
}

}  // namespace tarnovell::testing

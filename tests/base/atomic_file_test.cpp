#include "base/atomic_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using tarnovell::write_file_atomic;

namespace {

const std::string kTool = std::string(TARNOVELL_TEST_BIN_DIR) + "/atomic_write_tool";

using tarnovell::testing::TempDir;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> temp_files(const fs::path& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".tmp") out.push_back(e.path().filename().string());
  return out;
}

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

}  // namespace

TEST(AtomicFile, WritesContentWithMode0600WhateverTheUmaskAndOldMode) {
  TempDir dir;
  const fs::path target = dir.path() / "settings.json";
  { std::ofstream(target) << "old"; }
  ::chmod(target.c_str(), 0644);
  mode_t old_mask = ::umask(0);
  auto r = write_file_atomic(target, std::string_view("new content"));
  ::umask(old_mask);
  ASSERT_TRUE(r);
  EXPECT_EQ(read_file(target), "new content");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_TRUE(temp_files(dir.path()).empty());
}

TEST(AtomicFile, ZeroBytesWriteAnEmptyFile) {
  TempDir dir;
  const fs::path target = dir.path() / "empty";
  ASSERT_TRUE(write_file_atomic(target, std::string_view()));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST(AtomicFile, FailuresReturnIoAndLeaveNothingBehind) {
  TempDir dir;
  // A directory in the target's place: the rename fails, the temp file goes.
  const fs::path dir_target = dir.path() / "occupied";
  fs::create_directory(dir_target);
  auto r = write_file_atomic(dir_target, std::string_view("x"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is_io());
  EXPECT_TRUE(fs::is_directory(dir_target));
  EXPECT_TRUE(temp_files(dir.path()).empty());

  // A missing parent directory: fails when the temp file is created.
  auto missing = write_file_atomic(dir.path() / "no-such-dir" / "file", std::string_view("x"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is_io());
  EXPECT_EQ(missing.error().display().rfind("Dateifehler: ", 0), 0u);
}

TEST(AtomicFile, WriteFailureKeepsOldContentAndRemovesTemp) {
  // RLIMIT_FSIZE makes write() fail with EFBIG; run it in a child so the limit stays there.
  TempDir dir;
  const fs::path target = dir.path() / "vault.json";
  ASSERT_TRUE(write_file_atomic(target, std::string_view("old")));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    auto r = write_file_atomic(target, std::string(64 * 1024, 'x'));
    _exit(!r && r.error().is_io() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(target), "old");
  EXPECT_TRUE(temp_files(dir.path()).empty());
}

TEST(AtomicFile, KilledWriterLeavesOldOrNewContentNeverAMix) {
  TempDir dir;
  const fs::path target = dir.path() / "accounts-regtest.json";
  constexpr std::size_t kSize = 256 * 1024;
  const std::string a(kSize, 'a'), b(kSize, 'b');
  ASSERT_TRUE(write_file_atomic(target, a));

  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> delay_us(0, 30000);
  for (int round = 0; round < 25; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      execl(kTool.c_str(), kTool.c_str(), "loop", target.c_str(), std::to_string(kSize).c_str(),
            nullptr);
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(5000 + delay_us(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended on its own, status " << status;
    const std::string now = read_file(target);
    ASSERT_TRUE(now == a || now == b) << "round " << round << ": size " << now.size();
  }
  // Killed writers may leave their own temp files; they all follow the naming rule.
  const std::regex temp_name(R"(accounts-regtest\.json\.[0-9a-f]{16}\.tmp)");
  auto strays = temp_files(dir.path());
  for (auto& name : strays) EXPECT_TRUE(std::regex_match(name, temp_name)) << name;
  // The next successful write leaves none of its own.
  ASSERT_TRUE(write_file_atomic(target, std::string_view("final")));
  EXPECT_EQ(read_file(target), "final");
  EXPECT_EQ(temp_files(dir.path()).size(), strays.size());
}

TEST(AtomicFile, FlushesTheTempFileBeforeTheRenameAndTheDirectoryAfter) {
  // The order of the system calls is the guarantee; a crash of the machine cannot be staged in a
  // test, so read it from a syscall trace of a real write.
  TempDir dir;
  const fs::path target = dir.path() / "settings.json";
  const fs::path log = dir.path() / "trace.log";
  // LeakSanitizer cannot run under ptrace.
  std::string cmd =
      "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e "
      "trace=openat,write,fsync,fdatasync,close,rename,renameat,renameat2 -o " +
      log.string() + " " + kTool + " once " + target.string() + " hello-world";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ASSERT_EQ(read_file(target), "hello-world");

  std::ifstream in(log);
  std::string line;
  std::string tmp_fd, dir_fd;
  int step = 0;  // 1 opened tmp, 2 wrote, 3 synced, 4 closed, 5 renamed, 6 dir opened, 7 dir synced
  const std::regex open_tmp(
      R"(openat\(.*settings\.json\.[0-9a-f]{16}\.tmp", .*O_EXCL.*\) = (\d+))");
  const std::regex open_dir(R"(openat\(.*O_DIRECTORY.*\) = (\d+))");
  std::smatch m;
  while (std::getline(in, line)) {
    if (step == 0 && std::regex_search(line, m, open_tmp)) {
      tmp_fd = m[1], step = 1;
    } else if (step == 1 &&
               line.find("write(" + tmp_fd + ", \"hello-world\"") != std::string::npos) {
      step = 2;
    } else if (step >= 1 && step < 3 && line.find("fsync(" + tmp_fd + ")") != std::string::npos) {
      ASSERT_EQ(step, 2) << "synced before writing: " << line;
      step = 3;
    } else if (step >= 1 && step < 4 && line.find("close(" + tmp_fd + ")") != std::string::npos) {
      ASSERT_EQ(step, 3) << "closed before syncing: " << line;
      step = 4;
    } else if (line.find("rename") != std::string::npos &&
               line.find("settings.json") != std::string::npos) {
      ASSERT_EQ(step, 4) << "renamed before the temp file was synced and closed: " << line;
      step = 5;
    } else if (step == 5 && std::regex_search(line, m, open_dir)) {
      dir_fd = m[1], step = 6;
    } else if (step == 6 && line.find("fsync(" + dir_fd + ")") != std::string::npos) {
      step = 7;
    }
  }
  EXPECT_EQ(step, 7) << "the trace did not show the whole sequence";
}

#include "session/task_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tarnovell {
namespace {

TEST(TaskRuntime, BlockingWorkDoesNotHoldUpOtherTasks) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> blocked{0};
  std::atomic<bool> quick_done{false};
  // Declared last, so it ends first: its end waits for the released tasks, which still read the
  // variables above.
  TaskRuntime rt(2);

  // More blocking tasks than workers, then one quick task.
  for (int i = 0; i < 3; ++i) {
    rt.spawn([&] {
      rt.run_blocking([&] {
        ++blocked;
        std::unique_lock l(m);
        cv.wait(l, [&] { return release; });
      });
    });
  }
  while (blocked < 3) std::this_thread::yield();
  rt.spawn([&] { quick_done = true; });
  while (!quick_done) std::this_thread::yield();
  EXPECT_GE(rt.thread_count(), 5u) << "two free workers beside three blocked ones";

  {
    std::lock_guard g(m);
    release = true;
  }
  cv.notify_all();
}

TEST(TaskRuntime, QueuedTasksFinishBeforeTheRuntimeEnds) {
  std::atomic<int> ran{0};
  {
    TaskRuntime rt(1);
    for (int i = 0; i < 50; ++i) rt.spawn([&] { ++ran; });
  }
  EXPECT_EQ(ran, 50);
  TaskRuntime rt(1);
  EXPECT_EQ(rt.run_blocking([] { return 7; }), 7);
}

}  // namespace
}  // namespace tarnovell

#include "session/task_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "support/task_pool_wait.h"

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
  testing::await_tasks([&] { return blocked == 3; }, "three blocking tasks");
  rt.spawn([&] { quick_done = true; });
  testing::await_tasks([&] { return quick_done.load(); }, "the quick task beside them");
  EXPECT_GE(rt.thread_count(), 5u) << "two free workers beside three blocked ones";

  {
    std::lock_guard g(m);
    release = true;
  }
  cv.notify_all();
}

TEST(TaskRuntime, QueuedTasksFinishBeforeTheRuntimeEnds) {
  std::atomic<int> ran{0};
  auto ending = std::make_unique<TaskRuntime>(1);
  for (int i = 0; i < 50; ++i) ending->spawn([&] { ++ran; });
  testing::finish_tasks(ending, "its queued tasks");
  EXPECT_EQ(ran, 50);
  TaskRuntime rt(1);
  EXPECT_EQ(rt.run_blocking([] { return 7; }), 7);
}

}  // namespace
}  // namespace tarnovell

// The worker pool that runs every command except the three synchronous ones. Tasks run in any
// order and at the same time; nobody waits for them and nothing cancels them.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace tarnovell {

class TaskRuntime {
 public:
  explicit TaskRuntime(std::size_t threads);
  ~TaskRuntime();  // finishes the queued tasks, then joins the workers
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  void spawn(std::function<void()> task);

 private:
  struct Pool;
  std::unique_ptr<Pool> pool_;
};

}  // namespace tarnovell

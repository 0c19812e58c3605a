// The worker pool that runs every command except the three synchronous ones. Tasks run in any
// order and at the same time; nobody waits for them and nothing cancels them. Blocking work
// (opening the vault, a chain scan) runs in place on its worker inside run_blocking, and the
// pool grows so that such work never holds up the other tasks.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>

namespace tarnovell {

class TaskRuntime {
 public:
  // `threads` workers stay free for ordinary tasks at all times.
  explicit TaskRuntime(std::size_t threads);
  ~TaskRuntime();  // finishes the queued tasks, then joins the workers
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  void spawn(std::function<void()> task);

  // Runs f on the calling worker, with a worker added for the others while it blocks.
  template <class F>
  std::invoke_result_t<F> run_blocking(F&& f) {
    Blocking scope(*this);
    return std::forward<F>(f)();
  }

  // Workers started so far (for tests).
  std::size_t thread_count() const;

 private:
  struct Blocking {
    explicit Blocking(TaskRuntime& r) : r_(r) { r_.enter_blocking(); }
    ~Blocking() { r_.leave_blocking(); }
    TaskRuntime& r_;
  };
  void enter_blocking();
  void leave_blocking();

  struct Pool;
  std::unique_ptr<Pool> pool_;
};

}  // namespace tarnovell

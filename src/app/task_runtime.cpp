#include "app/task_runtime.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace tarnovell {

struct TaskRuntime::Pool {
  explicit Pool(std::size_t n) : pool(n) {}
  asio::thread_pool pool;
};

TaskRuntime::TaskRuntime(std::size_t threads) : pool_(std::make_unique<Pool>(threads)) {}

TaskRuntime::~TaskRuntime() {
  pool_->pool.join();
}

void TaskRuntime::spawn(std::function<void()> task) {
  asio::post(pool_->pool, std::move(task));
}

}  // namespace tarnovell

#include "fw/pool.hpp"

#include <fmt/format.h>

#include "fw/fatal.hpp"

namespace fw {

ThreadPool::ThreadPool(std::size_t workers) {
    for (std::size_t i = 0; i < workers; ++i) {
        workers_.emplace_back([this, i] {
            set_thread_name(fmt::format("async-worker-{}", i));
            run_thread_body([this] { work(); });
        });
    }
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) worker.join();
}

void ThreadPool::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void ThreadPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

void spawn_thread(std::string name, std::function<void()> body) {
    try {
        std::thread([name = std::move(name), body = std::move(body)]() mutable {
            set_thread_name(std::move(name));
            run_thread_body(body);
        }).detach();
    } catch (const std::system_error& e) {
        fatal(fmt::format("failed to spawn thread: {}", e.what()));
    }
}

}  // namespace fw

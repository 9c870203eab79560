/*
 * Runs queued tasks on a fixed set of named worker threads that share one queue, guarded by mutex_
 * and signalled through wake_. spawn appends a task and wakes one worker. Each worker takes tasks
 * in order and runs them outside the lock through run_task, so a throwing task never ends the
 * worker. The destructor sets stopping_, wakes every worker and joins them. Workers return only
 * once the queue is empty, so tasks queued before destruction still run. spawn_call turns a
 * failure of its work into a rejection of the call, and spawn_thread makes a failure to start a
 * detached thread fatal.
 */
#include "fw/pool.hpp"

#include <cxxabi.h>

#include <cstdio>
#include <exception>

#include <fmt/format.h>

#include "fw/fatal.hpp"

namespace fw {
namespace {

// A worker that let an exception end it would be gone for good, and once all are gone nothing
// queued would ever run.
void run_task(const std::function<void()>& task) {
    try {
        task();
    } catch (const abi::__forced_unwind&) {
        // A fatal error ends this worker's thread; let it finish unwinding.
        throw;
    } catch (...) {
        std::fputs(fmt::format("async task failed: {}\n", exception_text(std::current_exception())).c_str(), stderr);
    }
}

}  // namespace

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
            // The wait's condition lets the queue be empty here only once stopping_ is set.
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        run_task(task);
    }
}

void ThreadPool::spawn_call(const Invoke& call, std::function<void()> work) {
    spawn([call, work = std::move(work)] {
        try {
            work();
        } catch (const abi::__forced_unwind&) {
            call.reject(fmt::format("{} failed: a fatal error ended it", call.command()));
            throw;
        } catch (...) {
            call.reject(fmt::format("{} failed: {}", call.command(), exception_text(std::current_exception())));
        }
    });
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

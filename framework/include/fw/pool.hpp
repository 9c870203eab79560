#pragma once
// The asynchronous runtime: one bounded pool of worker threads for asynchronous commands and their
// blocking work. Tasks run in submission order as workers come free.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "fw/ipc.hpp"

namespace fw {

class ThreadPool {
public:
    explicit ThreadPool(std::size_t workers);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // An exception that escapes the task is reported on standard error; the worker goes on.
    void spawn(std::function<void()> task);
    // The work of one page call: an exception that escapes it rejects the call with its text
    // ("{command} failed: {reason}"), so the page's promise always settles.
    void spawn_call(const Invoke& call, std::function<void()> work);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;
};

// Starts a detached thread with a tracked name. A thread that cannot be created is a fatal error.
void spawn_thread(std::string name, std::function<void()> body);

}  // namespace fw

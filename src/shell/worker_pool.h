#pragma once
// A few threads that run the page's commands, so a slow command never holds
// up the event loop. Tasks still queued when the pool goes are dropped; running
// ones are waited for.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace saklavar::shell {

class WorkerPool {
public:
    explicit WorkerPool(unsigned threads = 4);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> task);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace saklavar::shell

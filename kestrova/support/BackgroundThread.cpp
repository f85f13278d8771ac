#include "support/BackgroundThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace kestrova {
namespace {

class BackgroundThread {
  public:
    BackgroundThread() {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // no thread: every task is refused and done by its caller
        }
    }
    // At the program's end: the tasks queued by then are run, then the thread ends.
    ~BackgroundThread() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        queued_.notify_one();
        thread_.join();
    }
    BackgroundThread(const BackgroundThread&) = delete;
    BackgroundThread& operator=(const BackgroundThread&) = delete;

    bool give(std::function<void()> task) {
        if (!thread_.joinable()) return false;
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        queued_.notify_one();
        return true;
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            queued_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();  // a task keeps its own failures; see runInBackground's callers
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> tasks_;
    bool ending_ = false;
    std::thread thread_;  // last: started once the rest is made
};

}  // namespace

bool runInBackground(std::function<void()> task) {
    static BackgroundThread thread;
    return thread.give(std::move(task));
}

}  // namespace kestrova

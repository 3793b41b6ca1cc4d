#pragma once
// Jobs run one after the other on a thread of their own, their results collected
// in order for the thread that asked: so that slow file work (encoding, deflating,
// writing to a slow or full disk) never holds up the GUI thread's handlers.
// The thread runs at a lower priority than the rest of the program: the kernel
// shares the processor out by session, so on a busy machine a worker deflating
// at full speed would otherwise take its time from the GUI thread.
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace platform {

template <class Result>
class WorkQueue {
public:
    // wake runs on the worker after each job; it may only post to another thread.
    explicit WorkQueue(std::function<void()> wake) : wake_(std::move(wake)), thread_([this] { Run(); }) {}
    // Runs what is queued, then ends the worker.
    ~WorkQueue() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Queued behind the jobs before it.
    void Submit(std::function<Result()> job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        cv_.notify_all();
    }
    // The results finished since the last call, in the order of their jobs.
    std::vector<Result> TakeResults() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Result> out;
        out.swap(results_);
        return out;
    }
    // Waits until every submitted job has finished.
    void Drain() {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return jobs_.empty() && busy_ == 0; });
    }

private:
    static constexpr int kNice = 10;

    void Run() {
        // Ten steps below the thread that made it (the new thread starts at its
        // nice value); only advice, nothing changes where the system refuses it.
        const id_t self = static_cast<id_t>(::gettid());
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, self);
        if (errno == 0) (void)::setpriority(PRIO_PROCESS, self, std::min(nice + kNice, 19));
        for (;;) {
            std::function<Result()> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
                if (jobs_.empty()) return; // stopping, and everything done
                job = std::move(jobs_.front());
                jobs_.pop_front();
                ++busy_;
            }
            Result r = job();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                results_.push_back(std::move(r));
                --busy_;
            }
            cv_.notify_all();
            if (wake_) wake_();
        }
    }

    std::function<void()> wake_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<Result()>> jobs_;
    std::vector<Result> results_;
    size_t busy_ = 0; // jobs taken but not finished
    bool stop_ = false;
    std::thread thread_; // last: starts once the rest is made
};

} // namespace platform

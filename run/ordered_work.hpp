// SPDX-License-Identifier: MIT
#pragma once
// Work done on a pool of threads and handed back in the order it was given. The calling thread
// fills jobs and takes them back oldest first, so that reading, writing and the window's turns
// stay on it, in order, while the workers do the work of the jobs in between. At most `depth`
// jobs are out at once, and each keeps its buffers from one use to the next, so memory is
// bounded by the depth and the size of a job, never by how many jobs pass through.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tarvolen {

template <typename Job>
class OrderedWork {
public:
    // `work` runs on the workers, each on one job at a time and told which worker it is (0 to
    // threads - 1); `threads` and `depth` are at least 1.
    OrderedWork(unsigned threads, std::size_t depth, std::function<void(Job&, unsigned worker)> work)
        : work_(std::move(work)), slots_(depth < 1 ? 1 : depth) {
        workers_.reserve(threads);
        for (unsigned i = 0; i < (threads < 1 ? 1 : threads); ++i) {
            // Where the system cannot start another thread (memory or its thread limit is
            // short), the work goes on with the workers it has; with none, that is a want of memory.
            try {
                workers_.emplace_back([this, i] { serve(i); });
            } catch (const std::system_error&) {
                if (workers_.empty()) throw std::bad_alloc();
                break;
            }
        }
    }
    // The workers that started, at most the threads asked for.
    unsigned workers() const { return static_cast<unsigned>(workers_.size()); }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    // Stops the workers once each has finished the job it is on; jobs not yet begun are dropped.
    ~OrderedWork() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_ready_.notify_all();
        for (std::thread& t : workers_) t.join();
    }

    // Whether a job may be given, and whether every job given was taken back.
    bool can_give() const { return given_ - taken_ < slots_.size(); }
    bool all_taken() const { return given_ == taken_; }
    std::size_t jobs_out() const { return static_cast<std::size_t>(given_ - taken_); }

    // The job to fill and give next, as it was left when last taken back; only while can_give().
    Job& next() { return slot(given_).job; }
    // Hands next() to the workers.
    void give() {
        {
            std::lock_guard lock(mutex_);
            slot(given_).state = State::waiting;
            ++given_;
        }
        work_ready_.notify_one();
    }

    // Waits until the oldest job out is done and returns it, for the caller to use before it
    // takes it back or gives it again; rethrows what its work threw. Only while !all_taken().
    Job& oldest() {
        Slot& s = slot(taken_);
        std::unique_lock lock(mutex_);
        job_done_.wait(lock, [&] { return s.state == State::done; });
        if (s.error) std::rethrow_exception(std::exchange(s.error, nullptr));
        return s.job;
    }
    // The same, waiting at most `timeout`: nullptr when the oldest job is not done by then.
    template <typename Rep, typename Period>
    Job* oldest_for(std::chrono::duration<Rep, Period> timeout) {
        Slot& s = slot(taken_);
        std::unique_lock lock(mutex_);
        if (!job_done_.wait_for(lock, timeout, [&] { return s.state == State::done; })) return nullptr;
        if (s.error) std::rethrow_exception(std::exchange(s.error, nullptr));
        return &s.job;
    }
    // Takes the oldest job back, so that its slot can be filled again.
    void take() {
        std::lock_guard lock(mutex_);
        slot(taken_).state = State::free;
        ++taken_;
    }
    // Gives the oldest job, once done, to the workers again (changed by the caller), ahead of
    // every job given after it.
    void give_oldest_again() {
        {
            std::lock_guard lock(mutex_);
            slot(taken_).state = State::waiting;
        }
        work_ready_.notify_one();
    }

private:
    enum class State { free, waiting, working, done };
    struct Slot {
        Job job{};
        State state = State::free;
        std::exception_ptr error;
    };

    Slot& slot(std::uint64_t index) { return slots_[static_cast<std::size_t>(index % slots_.size())]; }

    void serve(unsigned worker) {
        std::unique_lock lock(mutex_);
        for (;;) {
            Slot* found = nullptr;
            work_ready_.wait(lock, [&] {
                if (stopping_) return true;
                // The oldest waiting job first, so that the caller waits as little as it can.
                for (std::uint64_t i = taken_; i < given_ && found == nullptr; ++i)
                    if (slot(i).state == State::waiting) found = &slot(i);
                return found != nullptr;
            });
            if (stopping_) return;
            found->state = State::working;
            lock.unlock();
            std::exception_ptr error;
            try {
                work_(found->job, worker);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            found->error = error;
            found->state = State::done;
            job_done_.notify_all();
        }
    }

    std::function<void(Job&, unsigned)> work_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable work_ready_, job_done_;
    bool stopping_ = false;
    // Jobs given and taken back so far; slot(i) holds job i.
    std::uint64_t given_ = 0, taken_ = 0;
    std::vector<std::thread> workers_;
};

}  // namespace tarvolen

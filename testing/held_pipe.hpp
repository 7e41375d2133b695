// SPDX-License-Identifier: MIT
#pragma once
// A pipe that nobody reads until the test lets it go: an output the kernel holds up as long as
// the test likes. Its reader then takes everything to the end.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace tarvolen::testing {

class HeldPipe {
public:
    HeldPipe() {
        int fds[2] = {-1, -1};
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        read_end_ = fds[0];
        write_end_ = fds[1];
        // As small as it goes, so that a few bytes fill it.
        ::fcntl(write_end_, F_SETPIPE_SZ, 4096);
        size_ = ::fcntl(write_end_, F_GETPIPE_SZ);
        reader_ = std::thread([this] { read_all(); });
    }
    HeldPipe(const HeldPipe&) = delete;
    HeldPipe& operator=(const HeldPipe&) = delete;
    ~HeldPipe() {
        release();
        if (write_end_ >= 0) ::close(write_end_);
        if (reader_.joinable()) reader_.join();
        if (read_end_ >= 0) ::close(read_end_);
    }

    bool opened() const { return write_end_ >= 0; }
    // The end to write to; whoever takes it closes it (the run closes its output).
    int take_write_end() { return std::exchange(write_end_, -1); }
    int write_end() const { return write_end_; }

    // Whether the pipe holds all it can take, so that a write waits: while it is held, it stays so.
    bool full() const {
        int waiting = 0;
        return ::ioctl(read_end_, FIONREAD, &waiting) == 0 && size_ > 0 && waiting >= size_;
    }
    // Lets the reader read. It also reads, so that a test that never lets go fails instead of
    // hanging, once the run has waited far longer than any run of the test takes.
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    bool released_by_test() const { return !timed_out_; }
    // Everything written, once the write end is closed.
    std::string take() {
        if (write_end_ >= 0) ::close(std::exchange(write_end_, -1));
        release();
        if (reader_.joinable()) reader_.join();
        return std::move(bytes_);
    }

private:
    void read_all() {
        {
            std::unique_lock lock(mutex_);
            if (!changed_.wait_for(lock, std::chrono::seconds(120), [this] { return released_; })) timed_out_ = true;
        }
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(read_end_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            bytes_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    int read_end_ = -1, write_end_ = -1, size_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    std::atomic<bool> timed_out_{false};
    std::string bytes_;
    std::thread reader_;
};

}  // namespace tarvolen::testing

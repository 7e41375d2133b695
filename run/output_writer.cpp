// SPDX-License-Identifier: MIT
#include "run/output_writer.hpp"

#include "run/paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <utility>

namespace tarvolen {

// Gathers output in a memory buffer and writes it to a file descriptor, on the caller's thread or,
// after write_on_thread(), on a thread of its own. The caller then fills buffer_ and swaps it for
// one from free_, while serve() writes the handed-over buffers in order and returns them. mutex_
// and changed_ coordinate that exchange, and a failure reaches the caller through thread_error_.
// WritingThread puts a similar queue, of strings with line counts, in front of an OutputWriter.
// Destruction does not flush, so close() must come first for bytes still in buffer_ to reach the
// file.
OutputWriter::~OutputWriter() {
    // The thread writes to fd_, so it is joined before the descriptor is closed.
    if (on_thread()) stop_thread();
    if (fd_ >= 0) ::close(fd_);
}

void OutputWriter::reserve() {
    if (buffer_) return;
    buffer_.reset(new char[capacity]);
    capacity_ = capacity;
}

// Opens without O_TRUNC, so an existing file keeps its contents until truncate(). Returns 0 or the
// errno value.
int OutputWriter::open(std::u16string_view path) {
    reserve();
    const int fd = ::open(native_path(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    fd_ = fd;
    return 0;
}

int OutputWriter::truncate() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return errno;
    // Only a regular file is cut; ftruncate() fails on a pipe or a terminal.
    if (S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) return errno;
    return 0;
}

// Repeats write() until all bytes are out, since one call may take only some. On failure it counts
// last_byte in the part already written: of "ab\ncd\nef\n" with 7 bytes out, 2 lines count. With
// CR LF the LF is counted, so a line cut between the two is not.
int OutputWriter::write_all(const char* data, std::size_t size, std::uint64_t lines, char last_byte) {
    const char* const begin = data;
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            // Of the lines cut by the failure, those whose terminator got out whole reached the file.
            lines_written_ += static_cast<std::uint64_t>(std::count(begin, data, last_byte));
            return error;
        }
        bytes_written_ += static_cast<std::uint64_t>(n);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    lines_written_ += lines;
    return 0;
}

bool OutputWriter::flush() {
    if (error_ != 0) return false;
    if (on_thread()) return hand_over();
    const bool ok = write_all(buffer_.get(), used_, buffered_lines_);
    used_ = 0;
    buffered_lines_ = 0;
    return ok;
}

bool OutputWriter::write_line_slow(std::string_view bytes, std::string_view terminator) {
    reserve();
    if (!flush()) return false;
    // The buffer is empty after the flush, so a line of at most capacity_ bytes now fits.
    if (bytes.size() + terminator.size() <= capacity_) return write_line(bytes, terminator);
    // Larger than the buffer: straight to the file, once the writing thread has written all
    // it holds, so that the order stays.
    if (on_thread()) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return all_written_locked(); });
        if (!take_thread_error()) return false;
    }
    last_byte_ = terminator.back();
    // The text counts 0 lines and the terminator 1, so the line counts only once its terminator is
    // out.
    return write_all(bytes.data(), bytes.size(), 0) && write_all(terminator.data(), terminator.size(), 1);
}

bool OutputWriter::write_lines_slow(std::string_view bytes, std::uint64_t lines) {
    if (error_ != 0) return false;
    if (bytes.empty()) return true;
    reserve();
    last_byte_ = bytes.back();
    if (on_thread()) {
        if (used_ + bytes.size() <= capacity_) {
            std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
            used_ += bytes.size();
            buffered_lines_ += lines;
            return true;
        }
        // A stretch larger than the room left goes through the buffers a piece at a time, each
        // piece counting the lines that end in it.
        while (!bytes.empty()) {
            // With 100 bytes of room left, a 250-byte stretch puts 100 in this buffer and, if the
            // next one holds them, 150 there.
            if (used_ == capacity_ && !flush()) return false;
            const std::size_t n = std::min(capacity_ - used_, bytes.size());
            std::memcpy(buffer_.get() + used_, bytes.data(), n);
            used_ += n;
            buffered_lines_ += static_cast<std::uint64_t>(std::count(bytes.data(), bytes.data() + n, last_byte_));
            bytes.remove_prefix(n);
        }
        return true;
    }
    // A large stretch goes straight to the file rather than through the buffer.
    const bool straight = bytes.size() >= capacity_ / 8;
    // Flushing first keeps earlier buffered bytes ahead of a stretch that bypasses the buffer.
    if ((straight || used_ + bytes.size() > capacity_) && !flush()) return false;
    if (straight) return write_all(bytes.data(), bytes.size(), lines);
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    buffered_lines_ += lines;
    return true;
}

// Adds bytes without counting a line. They must fit an empty buffer, as nothing here splits them.
bool OutputWriter::write_start(std::string_view bytes) {
    if (error_ != 0) return false;
    reserve();
    if (used_ + bytes.size() > capacity_ && !flush()) return false;
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return true;
}

int OutputWriter::close() {
    if (fd_ < 0) return error_;
    flush();
    // Joining lets the thread finish the queue, so an error from the last buffers is known before
    // the result is returned.
    if (on_thread()) {
        stop_thread();
        take_thread_error();
    }
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    return error_;
}

// Replaces the one large buffer with buffers_on_thread smaller ones: one to fill, the others in
// free_. The thread starts last, so the setup before it needs no lock.
void OutputWriter::write_on_thread() {
    if (on_thread()) return;
    const std::size_t quarter = capacity / buffers_on_thread;
    std::unique_ptr<char[]> first(new char[quarter]);
    // What was written before, such as a byte-order mark, stays first (flushed if it would not fit).
    if (used_ > quarter) flush();
    if (buffer_ && used_ > 0) std::memcpy(first.get(), buffer_.get(), used_);
    buffer_ = std::move(first);
    capacity_ = quarter;
    for (std::size_t i = 1; i < buffers_on_thread; ++i) free_.emplace_back(new char[quarter]);
    free_count_ = free_.size();
    thread_ = std::thread([this] { serve(); });
}

// Also true after a failure, so that the caller goes on and meets the error instead of waiting.
// The atomic count spares taking the mutex for each line.
bool OutputWriter::has_room() {
    if (!on_thread()) return true;
    return !take_thread_error() || free_count_.load(std::memory_order_acquire) > 0;
}

bool OutputWriter::wait_for_room(std::chrono::milliseconds timeout) {
    if (has_room()) return true;
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [this] { return !free_.empty() || thread_error_ != 0; });
    lock.unlock();
    return has_room();
}

// True once all is written or writing has failed; false means the time ran out and the caller may
// call again. Each of the two waits gets the full timeout, so a call can last about twice as long.
bool OutputWriter::wait_until_written(std::chrono::milliseconds timeout) {
    if (!on_thread() || !take_thread_error()) return true;
    std::unique_lock lock(mutex_);
    const auto done = [this] { return all_written_locked() || thread_error_ != 0; };
    if (used_ > 0) {
        // The partly filled buffer can be handed over only in exchange for a free one.
        if (!changed_.wait_for(lock, timeout, [this] { return !free_.empty() || thread_error_ != 0; })) return false;
        if (thread_error_ == 0) hand_over_locked();
    }
    const bool written = changed_.wait_for(lock, timeout, done);
    lock.unlock();
    take_thread_error();
    return written;
}

bool OutputWriter::hand_over() {
    if (used_ == 0) return take_thread_error();
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !free_.empty() || thread_error_ != 0; });
        if (thread_error_ == 0) hand_over_locked();
    }
    return take_thread_error();
}

// Needs mutex_ held and free_ not empty. last_byte_ travels with the buffer, so its lines are
// counted by the terminator it was filled with.
void OutputWriter::hand_over_locked() {
    handed_over_.push_back({std::move(buffer_), used_, buffered_lines_, last_byte_});
    buffer_ = std::move(free_.back());
    free_.pop_back();
    free_count_ = free_.size();
    used_ = 0;
    buffered_lines_ = 0;
    changed_.notify_all();
}

void OutputWriter::stop_thread() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so that the thread cannot miss it between testing its condition and
        // going to sleep.
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void OutputWriter::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !handed_over_.empty() || stopping_; });
        // Stopping ends the loop only when the queue is empty, so buffers already handed over are
        // still dealt with.
        if (handed_over_.empty()) return;
        HandedOver buffer = std::move(handed_over_.front());
        handed_over_.pop_front();
        lock.unlock();
        // After a failure nothing more is written, so that the file holds whole lines in order.
        if (thread_error_.load(std::memory_order_relaxed) == 0)
            if (const int error = write_all(buffer.data.get(), buffer.size, buffer.lines, buffer.last_byte); error != 0)
                thread_error_.store(error, std::memory_order_release);
        lock.lock();
        // Buffers come back even after a failure, so a caller waiting for one is not left waiting.
        free_.push_back(std::move(buffer.data));
        free_count_ = free_.size();
        changed_.notify_all();
    }
}

// A limit of 0 would make write() wait until a failure, so at least 1 is used.
WritingThread::WritingThread(OutputWriter& out, std::size_t most_waiting)
    : out_(out), most_waiting_(most_waiting < 1 ? 1 : most_waiting), thread_([this] { serve(); }) {}

// Blocks while the queue is full. On success the caller's string is taken and comes back empty,
// often with the storage of a stretch already written; on failure it is left untouched.
bool WritingThread::write(std::string& bytes, std::uint64_t lines) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() < most_waiting_ || failed_; });
    if (failed_) return false;
    waiting_.push_back({std::move(bytes), lines});
    bytes.clear();
    if (!spare_.empty()) {
        bytes = std::move(spare_.back());
        spare_.pop_back();
    }
    changed_.notify_all();
    return true;
}

bool WritingThread::wait_for_room(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return waiting_.size() < most_waiting_ || failed_; });
}

// writing_ is tested too, because serve() takes a stretch off the queue before writing it. Bytes
// may still be in out_'s own buffer afterwards.
bool WritingThread::wait_until_written(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return (waiting_.empty() && !writing_) || failed_; });
}

void WritingThread::finish() {
    {
        std::lock_guard lock(mutex_);
        // A repeated call returns here, as a thread can be joined only once.
        if (stopping_) return;
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void WritingThread::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !waiting_.empty() || stopping_; });
        if (waiting_.empty()) return;
        Stretch stretch = std::move(waiting_.front());
        waiting_.pop_front();
        writing_ = true;
        // Room for the next stretch already.
        changed_.notify_all();
        lock.unlock();
        // After a failure later stretches are dropped, but the queue still empties, so finish()
        // can end.
        if (!failed_ && !out_.write_lines(stretch.bytes, stretch.lines)) failed_ = true;
        stretch.bytes.clear();
        lock.lock();
        writing_ = false;
        spare_.push_back(std::move(stretch.bytes));
        changed_.notify_all();
    }
}

}  // namespace tarvolen

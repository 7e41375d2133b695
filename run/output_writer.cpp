// SPDX-License-Identifier: MIT
#include "run/output_writer.hpp"

#include "run/paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace tarvolen {

OutputWriter::~OutputWriter() {
    if (fd_ >= 0) ::close(fd_);
}

void OutputWriter::reserve() {
    if (buffer_) return;
    buffer_.reset(new char[capacity]);
    capacity_ = capacity;
}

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
    if (S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) return errno;
    return 0;
}

bool OutputWriter::write_all(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        bytes_written_ += static_cast<std::uint64_t>(n);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool OutputWriter::flush() {
    if (error_ != 0) return false;
    const char* const data = buffer_.get();
    const std::uint64_t before = bytes_written_;
    const bool ok = write_all(data, used_);
    if (ok) {
        lines_written_ += buffered_lines_;
    } else {
        // Of the lines cut by the failure, those whose terminator got out whole reached the file.
        const auto reached = static_cast<std::size_t>(bytes_written_ - before);
        lines_written_ += static_cast<std::uint64_t>(std::count(data, data + reached, last_byte_));
    }
    used_ = 0;
    buffered_lines_ = 0;
    return ok;
}

bool OutputWriter::write_line_slow(std::string_view bytes, std::string_view terminator) {
    reserve();
    if (!flush()) return false;
    if (bytes.size() + terminator.size() <= capacity) return write_line(bytes, terminator);
    // Larger than the buffer: straight to the file.
    last_byte_ = terminator.back();
    if (!write_all(bytes.data(), bytes.size()) || !write_all(terminator.data(), terminator.size())) return false;
    ++lines_written_;
    return true;
}

bool OutputWriter::write_lines(std::string_view bytes, std::uint64_t lines) {
    if (error_ != 0) return false;
    if (bytes.empty()) return true;
    reserve();
    last_byte_ = bytes.back();
    // A large stretch goes straight to the file rather than through the buffer.
    const bool straight = bytes.size() >= capacity / 8;
    if ((straight || used_ + bytes.size() > capacity) && !flush()) return false;
    if (straight) {
        const std::uint64_t before = bytes_written_;
        if (!write_all(bytes.data(), bytes.size())) {
            const auto reached = static_cast<std::size_t>(bytes_written_ - before);
            lines_written_ += static_cast<std::uint64_t>(std::count(bytes.data(), bytes.data() + reached, last_byte_));
            return false;
        }
        lines_written_ += lines;
        return true;
    }
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    buffered_lines_ += lines;
    return true;
}

bool OutputWriter::write_start(std::string_view bytes) {
    if (error_ != 0) return false;
    reserve();
    if (used_ + bytes.size() > capacity && !flush()) return false;
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return true;
}

int OutputWriter::close() {
    if (fd_ < 0) return error_;
    flush();
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    return error_;
}

WritingThread::WritingThread(OutputWriter& out, std::size_t most_waiting)
    : out_(out), most_waiting_(most_waiting < 1 ? 1 : most_waiting), thread_([this] { serve(); }) {}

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

void WritingThread::finish() {
    {
        std::lock_guard lock(mutex_);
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
        lock.unlock();
        if (!failed_ && !out_.write_lines(stretch.bytes, stretch.lines)) failed_ = true;
        stretch.bytes.clear();
        lock.lock();
        spare_.push_back(std::move(stretch.bytes));
        changed_.notify_all();
    }
}

}  // namespace tarvolen

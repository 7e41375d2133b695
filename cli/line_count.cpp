// SPDX-License-Identifier: MIT
#include "cli/line_count.hpp"

#include "run/file_system.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

namespace tarvolen::cli {

// Counts lines by their terminators, either by reading a file back or while a thread passes a
// pipe's contents on to another descriptor. For the pipe the order is start, then path for the
// writer to open, then finish once the writer has closed its end. The counts and the error are
// updated by the thread without a lock, so they are settled only after finish has joined it.
void TerminatorCount::add(std::string_view bytes) {
    line_feeds += static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    carriage_returns += static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\r'));
}

std::optional<std::uint64_t> count_lines_of_file(std::u16string_view path) {
    ListStream stream;
    if (stream.open(path) != 0) return std::nullopt;
    std::uint64_t lines = 0;
    std::string_view line;
    while (stream.next_line(line)) ++lines;
    // next_line returns false both at the end and on a failure, so the error decides whether the
    // count is complete.
    if (stream.error() != 0) return std::nullopt;
    return lines;
}

CountingRelay::~CountingRelay() {
    // The write end is closed before the join: while it is open, the copying thread never sees the
    // end of the pipe and the join would wait forever.
    if (write_fd_ >= 0) ::close(write_fd_);
    if (thread_.joinable()) thread_.join();
    if (read_fd_ >= 0) ::close(read_fd_);
}

int CountingRelay::start(int target_fd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    target_fd_ = target_fd;
    thread_ = std::thread([this] { copy(); });
    return 0;
}

std::u16string CountingRelay::path() const {
    std::u16string path = u"/dev/fd/";
    for (const char c : std::to_string(write_fd_)) path += static_cast<char16_t>(c);
    return path;
}

void CountingRelay::copy() {
    constexpr std::size_t size = std::size_t{1} << 20;
    const std::unique_ptr<char[]> buffer(new char[size]);
    for (;;) {
        const ssize_t n = ::read(read_fd_, buffer.get(), size);
        // Zero means that every write end is closed, this object's own and the one opened through
        // path().
        if (n == 0) return;
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error_ == 0) error_ = errno;
            return;
        }
        const std::string_view chunk(buffer.get(), static_cast<std::size_t>(n));
        count_.add(chunk);
        // After a failed write the rest is still read, so the run is never left blocked.
        std::string_view rest = chunk;
        while (error_ == 0 && !rest.empty()) {
            const ssize_t written = ::write(target_fd_, rest.data(), rest.size());
            if (written < 0) {
                if (errno != EINTR) error_ = errno;
                continue;
            }
            // Only the part that write accepted is counted, so a short write never adds lines that
            // did not get through.
            written_.add(rest.substr(0, static_cast<std::size_t>(written)));
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
    }
}

int CountingRelay::finish() {
    if (write_fd_ >= 0) {
        ::close(write_fd_);
        // Marks the descriptor as closed so that the destructor does not close it a second time.
        write_fd_ = -1;
    }
    if (thread_.joinable()) thread_.join();
    return error_;
}

}  // namespace tarvolen::cli

// SPDX-License-Identifier: MIT
#include "output/output_writer.hpp"

#include "files/paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <utility>

namespace tarvolen {

OutputWriter::~OutputWriter() {
    if (on_thread()) stop_thread();
    if (fd_ >= 0) ::close(fd_);
}

void OutputWriter::adopt(int fd) {
    fd_ = fd;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    next_at_ = written_from_ = at > 0 ? static_cast<std::uint64_t>(at) : 0;
    decide_on_reserving();
    // Appended to, the file grows from its end, whatever the offset says.
    struct stat st {};
    if (appends_ && regular_ && ::fstat(fd, &st) == 0)
        next_at_ = written_from_ = static_cast<std::uint64_t>(st.st_size);
    whole_end_ = written_from_;
    if (buffer_ && used_ == 0) place_buffer();
}

namespace {

// The length of the longest start of [data, data + size) that ends at a line's end, 0 when none
// does. A line holds no CR and no LF; a CR is a line's end unless an LF follows it (`next` is
// the byte after the last, -1 when unknown, and then `last_byte` tells whether the lines end in
// a lone CR).
std::size_t whole_lines_in(const char* data, std::size_t size, int next, char last_byte) {
    while (size > 0) {
        const auto* lf = static_cast<const char*>(::memrchr(data, '\n', size));
        const std::size_t from = lf != nullptr ? static_cast<std::size_t>(lf - data) + 1 : 0;
        const auto* cr = static_cast<const char*>(::memrchr(data + from, '\r', size - from));
        const char* const end = cr != nullptr ? cr : lf;
        if (end == nullptr) return 0;
        const auto at = static_cast<std::size_t>(end - data);
        if (*end == '\n' || at + 1 < size) return at + 1;
        if (next != '\n' && (next != -1 || last_byte == '\r')) return at + 1;
        // Half a CRLF: the lines end before it.
        size = at;
        next = '\r';
    }
    return 0;
}

}  // namespace

void OutputWriter::note_written(std::uint64_t at, const char* data, std::size_t size, int next, char last_byte) {
    if (const std::size_t whole = whole_lines_in(data, size, next, last_byte); whole > 0) whole_end_ = at + whole;
}

void OutputWriter::cut_locked() {
    if (fd_ < 0 || !regular_) return;
    const std::uint64_t end = written_from_ + bytes_written_;
    if (whole_end_ >= end) return;
    // Failing that, nothing better can be done for the file: it is what the disk let through.
    if (::ftruncate(fd_, static_cast<off_t>(whole_end_)) != 0) return;
    if (!appends_) ::lseek(fd_, static_cast<off_t>(whole_end_), SEEK_SET);
    // What the report tells of the file is what stands in it.
    bytes_written_ = whole_end_ - written_from_;
}

void OutputWriter::cut_to_whole_lines() {
    std::lock_guard gate(gate_);
    cut_locked();
}

void OutputWriter::stop_for_good() {
    if (!regular_) return;
    // Never unlocked: the process ends with the lock held, and no write can follow the cut.
    gate_.lock();
    cut_locked();
}

void OutputWriter::decide_on_reserving() {
    // ext4 takes a block it has already set aside for a file with much less work than one it
    // must reserve on the way (measured: a quarter less time a byte written).
    constexpr decltype(statfs::f_type) ext4 = 0xEF53;
    struct stat st {};
    struct statfs fs {};
    regular_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    // A file open for appending may grow from elsewhere too: its end is not the writer's to cut
    // back at close.
    const int flags = ::fcntl(fd_, F_GETFL);
    appends_ = flags >= 0 && (flags & O_APPEND) != 0;
    reserves_ = regular_ && flags >= 0 && !appends_ && ::fstatfs(fd_, &fs) == 0 && fs.f_type == ext4;
}

void OutputWriter::reserve_ahead(std::uint64_t end) {
    if (end <= reserved_to_) return;
    // In steps that grow with the output, so that a small one takes little room it does not use.
    const std::uint64_t step =
        std::clamp<std::uint64_t>(end - written_from_, std::uint64_t{1} << 20, std::uint64_t{1} << 26);
    const std::uint64_t from = std::max(reserved_to_, written_from_ + bytes_written_);
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>(end + step - from)) != 0) {
        // Without room set aside (the disk nearly full, say), the writes find out for themselves.
        reserves_ = false;
        return;
    }
    reserved_to_ = end + step;
}

void OutputWriter::reserve() {
    if (buffer_) return;
    buffer_.reset(new char[capacity + 2 * alignment]);
    capacity_ = capacity;
    place_buffer();
}

void OutputWriter::place_buffer() noexcept {
    char* const base = buffer_.get();
    const auto address = reinterpret_cast<std::uintptr_t>(base);
    data_ = base + (next_at_ - address) % alignment;
}

int OutputWriter::open(std::u16string_view path) {
    reserve();
    const int fd = ::open(native_path(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    fd_ = fd;
    decide_on_reserving();
    return 0;
}

int OutputWriter::truncate() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return errno;
    // An empty file is left alone: some file systems, having seen a file emptied, write all of
    // it out when it is closed, which the close then waits for.
    if (S_ISREG(st.st_mode) && st.st_size > 0 && ::ftruncate(fd_, 0) != 0) return errno;
    return 0;
}

int OutputWriter::write_pieces(const iovec* pieces, std::size_t count, std::uint64_t lines, char last_byte,
                               std::size_t& reached) {
    reached = 0;
    if (error_ != 0 || (used_ > 0 && !flush())) return error_;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) total += pieces[i].iov_len;
    if (reserves_) reserve_ahead(written_from_ + bytes_written_ + total);
    // Piece i from byte `in` on is what is left to write.
    std::size_t i = 0, in = 0;
    const auto skip_written = [&] {
        while (i < count && in == pieces[i].iov_len) {
            ++i;
            in = 0;
        }
    };
    skip_written();
    while (i < count) {
        constexpr std::size_t at_once = 16;
        iovec left[at_once];
        std::size_t n = 0;
        for (std::size_t j = i; j < count && n < at_once; ++j, ++n) {
            const std::size_t skip = j == i ? in : 0;
            left[n] = {static_cast<char*>(pieces[j].iov_base) + skip, pieces[j].iov_len - skip};
        }
        std::unique_lock gate(gate_);
        const ssize_t w = ::writev(fd_, left, static_cast<int>(n));
        if (w <= 0) {
            if (w < 0 && errno == EINTR) continue;
            error_ = w < 0 ? errno : EIO;
            return error_;
        }
        auto done = static_cast<std::size_t>(w);
        std::uint64_t at = written_from_ + bytes_written_;
        bytes_written_ += done;
        next_at_ += done;
        reached += done;
        while (done > 0) {
            const std::size_t rest = pieces[i].iov_len - in;
            const std::size_t step = std::min(rest, done);
            const char* const from = static_cast<const char*>(pieces[i].iov_base) + in;
            // The byte after those written, in this piece or the next, when there is one.
            int next = -1;
            if (step < rest)
                next = static_cast<unsigned char>(from[step]);
            else if (i + 1 < count && pieces[i + 1].iov_len > 0)
                next = *static_cast<const unsigned char*>(pieces[i + 1].iov_base);
            note_written(at, from, step, next, last_byte);
            at += step;
            in += step;
            done -= step;
            skip_written();
        }
    }
    lines_written_ += lines;
    return 0;
}

int OutputWriter::write_all(const char* data, std::size_t size, std::uint64_t lines, char last_byte) {
    const char* const begin = data;
    if (reserves_) reserve_ahead(written_from_ + bytes_written_ + size);
    while (size > 0) {
        std::unique_lock gate(gate_);
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            // Of the lines cut by the failure, those whose terminator got out whole reached the file.
            lines_written_ += static_cast<std::uint64_t>(std::count(begin, data, last_byte));
            return error;
        }
        const auto done = static_cast<std::size_t>(n);
        note_written(written_from_ + bytes_written_, data, done,
                     done < size ? static_cast<unsigned char>(data[done]) : -1, last_byte);
        bytes_written_ += done;
        data += n;
        size -= done;
    }
    lines_written_ += lines;
    return 0;
}

bool OutputWriter::flush() {
    if (error_ != 0) return false;
    if (on_thread()) return hand_over();
    const bool ok = write_all(data_, used_, buffered_lines_);
    used_ = 0;
    buffered_lines_ = 0;
    place_buffer();
    return ok;
}

bool OutputWriter::write_line_slow(std::string_view bytes, std::string_view terminator) {
    reserve();
    if (!flush()) return false;
    if (bytes.size() + terminator.size() <= capacity_) return write_line(bytes, terminator);
    // Larger than the buffer: straight to the file, once the writing thread has written all
    // it holds, so that the order stays.
    if (on_thread()) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return all_written_locked(); });
        if (!take_thread_error()) return false;
    }
    last_byte_ = terminator.back();
    return write_all(bytes.data(), bytes.size(), 0) && write_all(terminator.data(), terminator.size(), 1);
}

bool OutputWriter::write_lines_slow(std::string_view bytes, std::uint64_t lines) {
    if (error_ != 0) return false;
    if (bytes.empty()) return true;
    reserve();
    last_byte_ = bytes.back();
    if (on_thread()) {
        if (used_ + bytes.size() <= capacity_) {
            std::memcpy(data_ + used_, bytes.data(), bytes.size());
            used_ += bytes.size();
            buffered_lines_ += lines;
            return true;
        }
        // A stretch larger than the room left goes through the buffers a piece at a time, each
        // piece counting the lines that end in it.
        while (!bytes.empty()) {
            if (used_ == capacity_ && !flush()) return false;
            const std::size_t n = std::min(capacity_ - used_, bytes.size());
            std::memcpy(data_ + used_, bytes.data(), n);
            used_ += n;
            buffered_lines_ += static_cast<std::uint64_t>(std::count(bytes.data(), bytes.data() + n, last_byte_));
            bytes.remove_prefix(n);
        }
        return true;
    }
    // A large stretch goes straight to the file rather than through the buffer.
    const bool straight = bytes.size() >= capacity_ / 8;
    if ((straight || used_ + bytes.size() > capacity_) && !flush()) return false;
    if (straight) return write_all(bytes.data(), bytes.size(), lines);
    std::memcpy(data_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    buffered_lines_ += lines;
    return true;
}

bool OutputWriter::write_start(std::string_view bytes) {
    if (error_ != 0) return false;
    reserve();
    if (used_ + bytes.size() > capacity_ && !flush()) return false;
    std::memcpy(data_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return true;
}

int OutputWriter::finish_writing() {
    if (fd_ < 0) return error_;
    flush();
    if (on_thread()) {
        stop_thread();
        take_thread_error();
    }
    return error_;
}

int OutputWriter::close() {
    if (fd_ < 0) return error_;
    finish_writing();
    std::lock_guard gate(gate_);
    // The room set aside past the file's end is given back: the same size again frees it.
    if (reserved_to_ > 0) {
        struct stat st {};
        // Failing that, the lines written stand all the same.
        [[maybe_unused]] const bool released = ::fstat(fd_, &st) == 0 && ::ftruncate(fd_, st.st_size) == 0;
    }
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    return error_;
}

void OutputWriter::write_on_thread() {
    if (on_thread()) return;
    const std::size_t quarter = capacity / buffers_on_thread;
    std::unique_ptr<char[]> first(new char[quarter + 2 * alignment]);
    // What was written before, such as a byte-order mark, stays first (flushed if it would not fit).
    if (used_ > quarter) flush();
    const std::unique_ptr<char[]> before = std::exchange(buffer_, std::move(first));
    const char* const held = data_;
    place_buffer();
    if (before && used_ > 0) std::memcpy(data_, held, used_);
    capacity_ = quarter;
    for (std::size_t i = 1; i < buffers_on_thread; ++i) free_.emplace_back(new char[quarter + 2 * alignment]);
    free_count_ = free_.size();
    thread_ = std::thread([this] { serve(); });
}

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

bool OutputWriter::wait_until_written(std::chrono::milliseconds timeout) {
    if (!on_thread() || !take_thread_error()) return true;
    std::unique_lock lock(mutex_);
    const auto done = [this] { return all_written_locked() || thread_error_ != 0; };
    if (used_ > 0) {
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

void OutputWriter::hand_over_locked() {
    handed_over_.push_back({std::move(buffer_), data_, used_, buffered_lines_, last_byte_});
    next_at_ += used_;
    buffer_ = std::move(free_.back());
    free_.pop_back();
    place_buffer();
    free_count_ = free_.size();
    used_ = 0;
    buffered_lines_ = 0;
    changed_.notify_all();
}

void OutputWriter::stop_thread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void OutputWriter::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !handed_over_.empty() || stopping_; });
        if (handed_over_.empty()) return;
        HandedOver buffer = std::move(handed_over_.front());
        handed_over_.pop_front();
        lock.unlock();
        // After a failure nothing more is written, so that the file holds whole lines in order.
        if (thread_error_.load(std::memory_order_relaxed) == 0)
            if (const int error = write_all(buffer.data, buffer.size, buffer.lines, buffer.last_byte); error != 0)
                thread_error_.store(error, std::memory_order_release);
        lock.lock();
        free_.push_back(std::move(buffer.storage));
        free_count_ = free_.size();
        changed_.notify_all();
    }
}

WritingThread::WritingThread(OutputWriter& out, std::size_t most_waiting)
    : out_(out),
      most_waiting_(most_waiting < 1 ? 1 : most_waiting),
      position_(out.next_position()),
      gather_(out.to_regular_file() && !out.writes_on_its_thread()),
      written_to_(position_),
      thread_([this] { serve(); }) {}

std::size_t WritingThread::align(std::string& bytes) const {
    // Gathered, every stretch but a small one goes from where it stands.
    if (gather_ ? bytes.size() < 4096 : !out_.goes_straight(bytes.size())) return 0;
    constexpr std::size_t alignment = OutputWriter::alignment;
    const auto misfit = [&] { return (position_ - reinterpret_cast<std::uintptr_t>(bytes.data())) % alignment; };
    if (misfit() == 0) return 0;
    // Room for the move without taking new memory the next time this storage comes round.
    if (bytes.capacity() < bytes.size() + alignment) bytes.reserve(bytes.size() + alignment);
    const std::size_t lead = misfit();
    bytes.insert(0, lead, '\0');
    return lead;
}

bool WritingThread::write(std::string& bytes, std::uint64_t lines) {
    // Out of the lock, on the caller's thread: the writing thread is the one to keep busy.
    const std::size_t lead = align(bytes);
    position_ += bytes.size() - lead;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() < most_waiting_ || failed_; });
    if (failed_) return false;
    waiting_.push_back({std::move(bytes), lines, lead});
    all_wanted_ = false;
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

bool WritingThread::wait_until_written(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // What is held back goes out, and what waits too once taken up.
    if (!all_wanted_) {
        all_wanted_ = true;
        changed_.notify_all();
    }
    return changed_.wait_for(lock, timeout,
                             [this] { return (waiting_.empty() && held_.empty() && !writing_) || failed_; });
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
        changed_.wait(lock, [this] { return !waiting_.empty() || stopping_ || (all_wanted_ && !held_.empty()); });
        if (waiting_.empty() && held_.empty()) return;
        if (gather_) {
            write_gathered(lock);
            continue;
        }
        Stretch stretch = std::move(waiting_.front());
        waiting_.pop_front();
        writing_ = true;
        // Room for the next stretch already.
        changed_.notify_all();
        lock.unlock();
        if (!failed_ && !out_.write_lines(std::string_view(stretch.bytes).substr(stretch.lead), stretch.lines))
            failed_ = true;
        stretch.bytes.clear();
        lock.lock();
        writing_ = false;
        spare_.push_back(std::move(stretch.bytes));
        changed_.notify_all();
    }
}

void WritingThread::write_gathered(std::unique_lock<std::mutex>& lock) {
    while (!waiting_.empty()) {
        Stretch& next = waiting_.front();
        // A stretch without lines (a chunk that kept none) has nothing to write.
        if (next.bytes.size() == next.lead) {
            next.bytes.clear();
            spare_.push_back(std::move(next.bytes));
        } else {
            held_.push_back(std::move(next));
        }
        waiting_.pop_front();
    }
    // Many small stretches are not held back for long: memory stays bounded by their count.
    const bool all = stopping_ || all_wanted_ || held_.size() > 4 * most_waiting_;
    writing_ = true;
    changed_.notify_all();
    lock.unlock();
    std::size_t whole = 0;  // stretches written whole, from the first held
    std::size_t from = held_from_;
    if (!failed_) {
        std::uint64_t total = 0;
        for (const Stretch& h : held_) total += h.bytes.size() - h.lead;
        total -= held_from_;
        std::uint64_t end = written_to_ + total;
        if (!all) end -= end % gathered;
        if (end > written_to_) {
            // held_ is the writing thread's own; the caller reads only whether it is empty.
            std::vector<iovec> pieces;
            pieces.reserve(held_.size());
            std::uint64_t want = end - written_to_, lines = 0;
            std::size_t last_from = 0;
            for (std::size_t k = 0; k < held_.size() && want > 0; ++k) {
                const Stretch& h = held_[k];
                const std::size_t begin = h.lead + (k == 0 ? held_from_ : 0);
                const std::size_t take =
                    static_cast<std::size_t>(std::min<std::uint64_t>(h.bytes.size() - begin, want));
                pieces.push_back({const_cast<char*>(h.bytes.data() + begin), take});
                want -= take;
                if (begin + take == h.bytes.size()) {
                    lines += h.lines;
                    ++whole;
                    last_from = 0;
                } else {
                    last_from = begin + take - h.lead;
                }
            }
            std::size_t reached = 0;
            if (out_.write_pieces(pieces.data(), pieces.size(), lines, held_[pieces.size() - 1].bytes.back(),
                                  reached) != 0) {
                failed_ = true;
                // The lines whose terminator reached the file, of the stretches written in part:
                // the first counted from its start, parts of it having gone out before.
                std::uint64_t cut = 0;
                for (std::size_t k = 0; k < pieces.size() && (k == 0 || reached > 0); ++k) {
                    const Stretch& h = held_[k];
                    const auto* begin = static_cast<const char*>(pieces[k].iov_base);
                    const std::size_t got = std::min(reached, pieces[k].iov_len);
                    reached -= got;
                    const char* const start = k == 0 ? h.bytes.data() + h.lead : begin;
                    if (start < begin + got)
                        cut += static_cast<std::uint64_t>(std::count(start, begin + got, h.bytes.back()));
                }
                out_.count_lines(cut);
            } else {
                written_to_ = end;
                from = last_from;
            }
        }
    }
    lock.lock();
    if (failed_) {
        whole = held_.size();
        from = 0;
    }
    for (std::size_t k = 0; k < whole; ++k) {
        held_.front().bytes.clear();
        spare_.push_back(std::move(held_.front().bytes));
        held_.pop_front();
    }
    held_from_ = held_.empty() ? 0 : from;
    writing_ = false;
    changed_.notify_all();
}

}  // namespace tarvolen

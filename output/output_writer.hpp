// SPDX-License-Identifier: MIT
#pragma once
// The output file: lines written through a large buffer, every write checked, the first
// failure kept, a count of what has reached the file, and where its last whole line ends.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct iovec;

namespace tarvolen {

class OutputWriter {
public:
    OutputWriter() = default;
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;
    ~OutputWriter();

    // Opens (creating when missing) without emptying, so that the caller can compare the file
    // with the list before anything changes. Returns 0 or an errno value.
    int open(std::u16string_view path);
    // Writes to a file opened elsewhere, from where it stands; the writer closes it.
    void adopt(int fd);
    // Takes the buffer's memory, which open() does itself; throws std::bad_alloc.
    void reserve();
    int fd() const { return fd_; }
    // Empties a regular file; other kinds (a pipe, a terminal) are left as they are.
    int truncate();

    // Appends one line and its terminator. Every line ends in the same terminator.
    bool write_line(std::string_view bytes, std::string_view terminator) {
        if (error_ != 0) return false;
        const std::size_t total = bytes.size() + terminator.size();
        if (used_ + total > capacity_) return write_line_slow(bytes, terminator);
        char* const out = data_ + used_;
        copy_bytes(out, bytes.data(), bytes.size());
        copy_bytes(out + bytes.size(), terminator.data(), terminator.size());
        used_ += total;
        ++buffered_lines_;
        last_byte_ = terminator.back();
        return true;
    }
    // Appends `lines` whole lines as they stand, each ended by the same terminator as the others.
    bool write_lines(std::string_view bytes, std::uint64_t lines) {
        // A few lines that fit go into the buffer here: a walk over lines kept with gaps
        // between them hands over many such.
        const std::size_t n = bytes.size();
        if (error_ != 0 || n == 0 || used_ + n > capacity_ || n >= capacity_ / 8) return write_lines_slow(bytes, lines);
        copy_bytes(data_ + used_, bytes.data(), n);
        used_ += n;
        buffered_lines_ += lines;
        last_byte_ = bytes.back();
        return true;
    }
    // Appends bytes that are no line, before any line: the byte-order mark an output starts with.
    bool write_start(std::string_view bytes);
    // Writes out what is buffered and closes the file; 0 or the first errno value met.
    int close();
    // Writes out what is buffered and ends the writer's own thread, leaving the file open; 0 or
    // the first errno value met.
    int finish_writing();
    // Cuts a regular file back to the end of the last line whose terminator reached it, never
    // below where it stood when opened or adopted; once nothing is being written.
    void cut_to_whole_lines();
    // From any thread: waits for a write in flight, cuts the file back as cut_to_whole_lines()
    // does and lets no write or close follow, ever; for a process about to end by a signal.
    // A pipe or a terminal is left as it is at once, since a write to it may never return.
    void stop_for_good();
    int error() const { return error_; }

    // From here on the buffer goes out in quarters on a thread of the writer's own, so that a
    // write() that the kernel holds up (throttled while too much of the page cache waits for
    // the disk, or a pipe nobody reads) holds up only that thread; the caller waits only once
    // every quarter is out, and can ask first with has_room(). Called once, before any byte is
    // written. A failure on that thread shows in error() from the next call that waits or asks.
    void write_on_thread();
    // Whether what is buffered can go out without waiting for the writing thread: always
    // without one, and after a failure (writing then fails at once).
    bool has_room();
    // Waits at most `timeout` until has_room(); returns has_room().
    bool wait_for_room(std::chrono::milliseconds timeout);
    // Hands what is buffered to the writing thread and waits at most `timeout` until every
    // byte handed over is written; true when it is, or when a write failed.
    bool wait_until_written(std::chrono::milliseconds timeout);

    // The kernel copies bytes into the file's pages fastest, by far, when they stand in memory
    // at the same offset within this many bytes as in the file; the buffer's bytes are placed so.
    static constexpr std::size_t alignment = 64;
    // Where in the file the next byte written goes (from where it stood when adopted, 0 when
    // that is unknown); only without a writing thread of the writer's own.
    std::uint64_t next_position() const { return next_at_ + used_; }
    // Whether write_lines() writes `size` bytes straight from where they stand rather than
    // through the buffer.
    bool goes_straight(std::size_t size) const {
        return !on_thread() && size >= (capacity_ > 0 ? capacity_ : capacity) / 8;
    }
    // Whether the output is a regular file (once opened or adopted), and whether the writer
    // writes on a thread of its own (see write_on_thread()).
    bool to_regular_file() const { return regular_; }
    bool writes_on_its_thread() const { return on_thread(); }
    // Writes what is buffered, then the pieces in turn from where they stand, all of them or up
    // to a failure, counting `lines` written once all are; not on a writing thread of the
    // writer's own. Returns 0 or the errno value (kept as error()), and in `reached` how many
    // bytes of the pieces reached the file.
    // `last_byte` is the last byte of the terminator of the last piece's lines.
    int write_pieces(const iovec* pieces, std::size_t count, std::uint64_t lines, char last_byte, std::size_t& reached);
    // Lines whose terminator reached the file in a failed write_pieces(), as the caller counted them.
    void count_lines(std::uint64_t lines) { lines_written_ += lines; }

    // The lines and bytes that have reached the file; a line cut by a failed write is not counted.
    std::uint64_t lines_written() const { return lines_written_; }
    std::uint64_t bytes_written() const { return bytes_written_; }

private:
    static constexpr std::size_t capacity = std::size_t{1} << 20;

    // A line is mostly under 32 bytes: two overlapping fixed-size copies from its two ends,
    // inlined, cost less than a call to memcpy that then sorts out the size.
    static void copy_bytes(char* out, const char* in, std::size_t n) noexcept;

    bool write_line_slow(std::string_view bytes, std::string_view terminator);
    bool write_lines_slow(std::string_view bytes, std::uint64_t lines);
    bool flush();
    // Writes everything, or returns the errno value it failed with; counts the bytes that reached
    // the file, and the lines of `lines` (ended by `last_byte`) whose terminator did.
    int write_all(const char* data, std::size_t size, std::uint64_t lines, char last_byte);
    // The same on the caller's side, where the file's position is followed.
    bool write_all(const char* data, std::size_t size, std::uint64_t lines) {
        next_at_ += size;
        if (const int error = write_all(data, size, lines, last_byte_); error != 0) error_ = error;
        return error_ == 0;
    }

    // The writing thread's side: buffers handed over, written in turn, and given back.
    struct HandedOver {
        std::unique_ptr<char[]> storage;
        const char* data = nullptr;  // in storage
        std::size_t size = 0;
        std::uint64_t lines = 0;
        char last_byte = '\n';
    };
    bool on_thread() const { return thread_.joinable(); }
    // Hands the buffer over once a free one can take its place; false after a failure.
    bool hand_over();
    void hand_over_locked();
    // The first failure of the writing thread, as the caller's own.
    bool take_thread_error() {
        if (const int error = thread_error_.load(std::memory_order_acquire); error != 0 && error_ == 0) error_ = error;
        return error_ == 0;
    }
    bool all_written_locked() const { return free_.size() + 1 == buffers_on_thread; }
    // Waits until everything handed over is written, then ends the thread.
    void stop_thread();
    void serve();
    static constexpr std::size_t buffers_on_thread = 4;

    // Under gate_: `size` bytes written from `data` at `at` in the file; the line ends among
    // them move whole_end_. `next` is the byte that follows them in memory, or -1 when none does
    // and `last_byte`, the end of their lines' terminator, tells a lone CR from half a CRLF.
    void note_written(std::uint64_t at, const char* data, std::size_t size, int next, char last_byte);
    void cut_locked();

    // Places data_ in buffer_ so that its first byte meets the file at next_at_'s offset
    // within `alignment` bytes; buffer_ holds 2 * alignment bytes more than capacity_ for it.
    void place_buffer() noexcept;
    // Whether to set room aside in the file ahead of the writes (on a file system that writes
    // faster into it), and doing so up to past `end`.
    void decide_on_reserving();
    void reserve_ahead(std::uint64_t end);

    int fd_ = -1;
    int error_ = 0;
    std::unique_ptr<char[]> buffer_;
    char* data_ = nullptr;  // where the buffered bytes begin, in buffer_
    // Where in the file data_'s first byte goes: after every byte flushed, handed over or
    // written straight so far.
    std::uint64_t next_at_ = 0;
    // Where the file stood when it was opened or adopted, and how far room is set aside in it:
    // on the side that writes.
    std::uint64_t written_from_ = 0;
    bool reserves_ = false;
    std::uint64_t reserved_to_ = 0;
    bool regular_ = false;
    bool appends_ = false;  // open for appending: every write goes to the file's end
    // Held across every write to the file, the cut and the close, so that a stop from another
    // thread finds no write in flight; whole_end_ is where the last whole line ends in the file.
    std::mutex gate_;
    std::uint64_t whole_end_ = 0;
    std::size_t capacity_ = 0;  // 0 until reserve()
    std::size_t used_ = 0;
    std::uint64_t buffered_lines_ = 0;
    char last_byte_ = '\n';  // the last byte of the terminator: one per line written
    // Counted on the writing thread when there is one.
    std::atomic<std::uint64_t> lines_written_{0};
    std::atomic<std::uint64_t> bytes_written_{0};

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<HandedOver> handed_over_;         // oldest first
    std::vector<std::unique_ptr<char[]>> free_;  // written, for the caller to fill again
    std::atomic<std::size_t> free_count_{0};     // free_.size(), read without the lock
    std::atomic<int> thread_error_{0};
    bool stopping_ = false;
    std::thread thread_;
};

// Writes stretches of whole lines through an OutputWriter on a thread of its own, in the order
// they were handed over, so that a run on several threads reads on while they go out. The
// writer is the thread's until finish(); after a failed write nothing more is written, so the
// file holds whole lines in their order only.
class WritingThread {
public:
    // At most `most_waiting` stretches wait to be written at once.
    WritingThread(OutputWriter& out, std::size_t most_waiting);
    WritingThread(const WritingThread&) = delete;
    WritingThread& operator=(const WritingThread&) = delete;
    ~WritingThread() { finish(); }

    // Hands over `bytes`, `lines` whole lines, and gives back in it the emptied storage of a
    // stretch written earlier; waits while most_waiting stretches still wait. False once a
    // write failed.
    bool write(std::string& bytes, std::uint64_t lines);
    // Waits at most `timeout` until write() would not wait; true when it would not (or a write
    // failed, so that it returns at once).
    bool wait_for_room(std::chrono::milliseconds timeout);
    // Waits at most `timeout` until every stretch handed over is written; true when it is (or a
    // write failed).
    bool wait_until_written(std::chrono::milliseconds timeout);
    // Waits until every stretch handed over is written or dropped, and ends the thread.
    void finish();

    // To a regular file the thread writes what it holds in one call up to a multiple of this
    // from the file's start, and keeps the rest for the next: the kernel then fills the file's
    // pages in large pieces, a quarter faster than in pieces cut anywhere.
    static constexpr std::size_t gathered = std::size_t{1} << 18;

private:
    struct Stretch {
        std::string bytes;
        std::uint64_t lines = 0;
        std::size_t lead = 0;  // bytes before the lines in `bytes`
    };
    void serve();
    // The regular file's side of serve(), with the lock held: the stretches waiting are taken
    // up and written with those held, up to a multiple of `gathered` unless the caller waits for
    // all; those written whole go back to spare_.
    void write_gathered(std::unique_lock<std::mutex>& lock);
    // Moves `bytes` up within their storage, when they go to the file straight, so that they meet
    // the file at the same offset within OutputWriter::alignment bytes; returns by how much.
    std::size_t align(std::string& bytes) const;

    OutputWriter& out_;
    std::size_t most_waiting_;
    std::uint64_t position_;  // where in the file the next stretch handed over goes
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Stretch> waiting_;
    std::vector<std::string> spare_;
    bool stopping_ = false;
    bool writing_ = false;  // a stretch taken from waiting_ is being written
    std::atomic<bool> failed_{false};
    // To a regular file: the stretches taken up and not yet written whole (the first from
    // held_from_ bytes after its lead), where in the file the first of them goes on, and whether
    // the caller waits for all of them.
    const bool gather_;
    std::deque<Stretch> held_;
    std::size_t held_from_ = 0;
    std::uint64_t written_to_;
    bool all_wanted_ = false;
    std::thread thread_;
};

inline void OutputWriter::copy_bytes(char* out, const char* in, std::size_t n) noexcept {
    if (n >= 8 && n <= 16) {
        std::memcpy(out, in, 8);
        std::memcpy(out + n - 8, in + n - 8, 8);
    } else if (n > 16 && n <= 32) {
        std::memcpy(out, in, 16);
        std::memcpy(out + n - 16, in + n - 16, 16);
    } else if (n >= 2 && n < 8) {
        if (n >= 4) {
            std::memcpy(out, in, 4);
            std::memcpy(out + n - 4, in + n - 4, 4);
        } else {
            std::memcpy(out, in, 2);
            out[n - 1] = in[n - 1];
        }
    } else if (n == 1) {
        out[0] = in[0];
    } else if (n > 32) {
        std::memcpy(out, in, n);
    }
}

}  // namespace tarvolen

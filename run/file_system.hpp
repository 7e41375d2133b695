// SPDX-License-Identifier: MIT
#pragma once
// The list and output files: existence checks, a list stream that hands out lines as byte
// ranges of large blocks, and an output stream that writes them back in large blocks.
// Paths are UTF-16 as the window holds them; errors are errno values, described in Chinese.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarvolen {

// The path as the system takes it (UTF-8).
std::string native_path(std::u16string_view path);

// Whether a file stands at the path; a folder is not a file.
bool file_exists(std::u16string_view path);

// The system's reason for an errno value, in Chinese.
std::u16string describe_error(int error);

// Reads the list one line at a time, without terminators. LF, CRLF and a lone CR each end a
// line; a terminator at the very end yields no extra empty line. Memory stays at one block,
// or at the longest line when that is longer.
class ListStream {
public:
    ListStream() = default;
    ListStream(const ListStream&) = delete;
    ListStream& operator=(const ListStream&) = delete;
    ~ListStream();

    // Returns 0, or the errno value of the failure.
    int open(std::u16string_view path);
    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }  // at opening; 0 when unknown

    // Hands out the next line, valid until the next call. False at the end and on a read
    // error; error() tells which.
    bool next_line(std::string_view& line) {
        // Inline for most lines: they end in the chunk scanned last, in an LF or a CRLF whose
        // two bytes were both read.
        if (chunk_ != no_chunk && begin_ - chunk_ < 64 && terminator_known_) {
            const std::uint64_t bits = mask_ >> (begin_ - chunk_);
            if (bits != 0 && take_line_ending_at(begin_ + static_cast<std::size_t>(std::countr_zero(bits)), line))
                return true;
        }
        return next_line_slow(line);
    }
    int error() const { return error_; }
    // Bytes of the file handed out so far, terminators included.
    std::uint64_t bytes_consumed() const { return consumed_; }
    // The first terminator found in the list; LF while none was found.
    std::string_view terminator() const { return terminator_; }

    // Passes over whole lines that do not hold `needle`, at most `max_lines` of them, as if
    // next_line had handed each out; returns how many. Only lines already read into the
    // block and ended by a terminator whose bytes are all known are passed over, so it may
    // stop short of a line without the needle; it never reads the file.
    std::uint64_t skip_lines_without(std::string_view needle, std::uint64_t max_lines);
    // Passes over whole lines that the filter rejects for the domain kind `kind` (not empty,
    // and no end deletion) or, when length_limit is not 0, for the name's length, at most
    // `max_lines` of them, as if next_line had handed each out; returns how many. A line is
    // passed over when its bytes do not end in `kind`, or when they do and are all ASCII and
    // the bytes before the kind fail the length; never a line that is empty or begins or
    // ends in what trimming could take away (a space, a tab, a byte of 0x80 or more) where
    // that matters. It stops at the first other line; only lines already read into the
    // block, after the first line was handed out, are passed over; it never reads the file.
    std::uint64_t skip_lines_failing_kind(std::string_view kind, std::size_t length_limit, bool at_most,
                                          std::uint64_t max_lines);

    // Hands out, as one range of bytes with their terminators, the whole lines from the next
    // one on that the every-test-off filter writes back as they stand: all bytes ASCII, not
    // beginning or ending in a space or a tab, each ended by the list's first terminator. At
    // most `max_lines`, only after the first line was handed out, only lines already read into
    // the block; returns how many (0 leaves `bytes` as it was).
    std::uint64_t take_plain_lines(std::uint64_t max_lines, std::string_view& bytes);

private:
    // Hands out the current line when the terminator at `stop` is an LF, or a CR followed by
    // an LF already read; false, changing nothing, for any other CR.
    bool take_line_ending_at(std::size_t stop, std::string_view& line) noexcept {
        const char* const data = buffer_.get();
        const bool lf = data[stop] == '\n';
        if (!lf && !(stop + 1 < end_ && data[stop + 1] == '\n')) return false;
        const std::size_t next = stop + (lf ? 1 : 2);
        line = std::string_view(data + begin_, stop - begin_);
        consumed_ += next - begin_;
        begin_ = next;
        return true;
    }
    bool next_line_slow(std::string_view& line);
    bool refill();
    std::size_t find_terminator(std::size_t from) noexcept;

    int fd_ = -1;
    int error_ = 0;
    bool eof_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t consumed_ = 0;
    std::string_view terminator_ = "\n";
    bool terminator_known_ = false;
    std::unique_ptr<char, void (*)(void*)> buffer_{nullptr, std::free};
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;  // next line starts here
    std::size_t end_ = 0;    // bytes read up to here
    // Terminator bits (CR or LF) of the 64 bytes from chunk_; chunk_ is no_chunk when stale.
    static constexpr std::size_t no_chunk = static_cast<std::size_t>(-1);
    std::size_t chunk_ = no_chunk;
    std::uint64_t mask_ = 0;
    // Where the needle of the last skip was first found at or after hit_from_ (end_ for
    // nowhere); valid until the block is refilled.
    bool hit_valid_ = false;
    std::size_t hit_from_ = 0;
    std::size_t hit_ = 0;
    std::string hit_needle_;
};

// Writes lines through a large buffer. Every write is checked; the first failure sticks.
class OutputStream {
public:
    OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    ~OutputStream();

    // Opens (creating when missing) without emptying, so that the caller can compare the file
    // with the list before anything changes. Returns 0 or an errno value.
    int open(std::u16string_view path);
    int fd() const { return fd_; }
    // Empties a regular file; other kinds (a pipe, a terminal) are left as they are.
    int truncate();

    bool write_line(std::string_view bytes, std::string_view terminator);
    // Writes bytes as they stand.
    bool write_bytes(std::string_view bytes);
    // Writes out what is buffered and closes the file; 0 or the first errno value met.
    int close();
    int error() const { return error_; }

private:
    bool flush();
    bool write_all(const char* data, std::size_t size);

    int fd_ = -1;
    int error_ = 0;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

// Whether the two open files are one regular file (the same device and inode).
bool same_file(int fd_a, int fd_b);
// Whether the two paths name one existing regular file, through whatever spelling or link.
bool same_file(std::u16string_view a, std::u16string_view b);

}  // namespace tarvolen

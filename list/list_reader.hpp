// SPDX-License-Identifier: MIT
#pragma once
// The list reader: the bytes of a source, read in large blocks, handed out as whole lines.
// It knows lines and nothing else: not the filter, not where the bytes come from.
//
// LF, CRLF and a lone CR each end a line; a terminator at the very end yields no extra empty
// line. A line is handed out as a range of bytes inside the block, without copying, valid
// until the reader is next asked for bytes. Memory stays at one block, or at the longest line
// when that is longer; a line longer than the reader's line limit ends the reading instead, so
// that a list of one endless line (a device of zeros, say) cannot take every byte of memory.

#include "list/byte_source.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace tarvolen {

// What error() tells, no errno value, when a line is longer than the line limit. Above the
// errno values and every failure of a source.
constexpr int line_too_long = 0x20001;

// The longest line a run reads: 1 GiB, or an eighth of the machine's memory when that is less,
// but never less than 64 MiB, far above any block or chunk the runs read at once.
std::size_t default_line_limit();

// A block of memory the reader reads into, which a caller may take over with the lines in it.
struct ReaderBlock {
    std::unique_ptr<char, void (*)(void*)> bytes{nullptr, std::free};
    std::size_t capacity = 0;
};

class ListReader {
public:
    // `block` is how much it reads at once, 1 MiB unless a caller wants its blocks smaller.
    explicit ListReader(ByteSource& source, std::size_t block = std::size_t{1} << 20)
        : source_(source), block_(block > 0 ? block : 1) {}
    ListReader(const ListReader&) = delete;
    ListReader& operator=(const ListReader&) = delete;

    // Takes the memory of the first block: 0, or ENOMEM.
    int reserve();

    // The longest line, in bytes without its terminator, that the reader reads on for; a longer
    // one is the error line_too_long once the reader has read past the limit. Only the lines
    // that make the reader read on are measured, so a limit below the block size holds only
    // for the lines that cross a block's end.
    void set_line_limit(std::size_t bytes) noexcept { line_limit_ = bytes; }
    std::size_t line_limit() const noexcept { return line_limit_; }

    // Hands out the next line, without its terminator; its terminator follows it, and
    // bytes_consumed() tells where that ends. False at the end and on a read error; error()
    // tells which.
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

    // The whole lines already read after the ones handed out, each with its terminator: an LF,
    // a CRLF, or a CR known to stand alone because a byte other than LF follows it or the list
    // ends after it. Empty when the block holds no whole line; it never reads the source.
    std::string_view whole_lines() const noexcept {
        return whole_end_ > begin_ ? std::string_view(buffer_.get() + begin_, whole_end_ - begin_) : std::string_view();
    }
    // Passes over the first `bytes` of whole_lines(), which the caller has judged and which hold
    // `lines` lines, as if next_line had handed each of them out.
    void consume(std::size_t bytes, std::uint64_t lines) noexcept {
        begin_ += bytes;
        consumed_ += bytes;
        lines_ += lines;
    }
    // Reads more of the source, so that whole_lines() holds more; false at the end of the data
    // or on a read error. The lines it held stay, but no longer where they were.
    bool read_more() { return refill(); }
    // Passes over whole_lines() as consume() would, with the block that holds them given to the
    // caller, so that they stay where they are without a copy for as long as it keeps it; the
    // reader reads on into `spare` in exchange, which then holds the unfinished line after
    // them and room for at least `room` more bytes. Returns those lines, inside `spare`.
    std::string_view hand_over_whole_lines(ReaderBlock& spare, std::uint64_t lines, std::size_t room);
    int error() const { return error_; }
    // A failed read made for the reader elsewhere (by a chunk read at an offset): error() tells it.
    void fail(int error) noexcept {
        if (error_ == 0) error_ = error;
    }
    // Whether the list's first terminator is known, which it is once a whole line was read.
    bool terminator_known() const noexcept { return terminator_known_; }
    // Bytes handed out or passed over so far, terminators included, and the lines among them.
    std::uint64_t bytes_consumed() const { return consumed_; }
    std::uint64_t lines_read() const { return lines_; }
    // The first terminator of the list; LF while none is known.
    std::string_view terminator() const { return terminator_; }

    // For progress: how far into the source's file the lines handed out reach, and its size
    // (0 when unknown).
    std::uint64_t file_position() const { return source_.file_position(consumed_); }
    std::uint64_t file_position(std::uint64_t consumed) const { return source_.file_position(consumed); }
    std::uint64_t file_size() const { return source_.file_size(); }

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
        ++lines_;
        begin_ = next;
        return true;
    }
    bool next_line_slow(std::string_view& line);
    bool refill();
    // Finds where the whole lines end after `old_end` bytes became end_ bytes.
    void note_whole_lines(std::size_t old_end) noexcept;
    void learn_terminator() noexcept;
    std::size_t find_terminator(std::size_t from) noexcept;

    // Whether the line that begins at `line_start`, of which bytes up to `old_end` were read
    // before the last read, is longer than the limit.
    bool line_over_limit(std::size_t line_start, std::size_t old_end) const noexcept;

    ByteSource& source_;
    std::size_t block_;
    std::size_t line_limit_ = default_line_limit();
    int error_ = 0;
    bool eof_ = false;
    std::uint64_t consumed_ = 0;
    std::uint64_t lines_ = 0;
    std::string_view terminator_ = "\n";
    bool terminator_known_ = false;
    std::unique_ptr<char, void (*)(void*)> buffer_{nullptr, std::free};
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;      // the next line starts here
    std::size_t end_ = 0;        // bytes read up to here
    std::size_t whole_end_ = 0;  // the whole lines end here
    // Terminator bits (CR or LF) of the 64 bytes from chunk_; chunk_ is no_chunk when stale.
    static constexpr std::size_t no_chunk = static_cast<std::size_t>(-1);
    std::size_t chunk_ = no_chunk;
    std::uint64_t mask_ = 0;
};

}  // namespace tarvolen

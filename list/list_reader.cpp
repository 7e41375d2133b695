// SPDX-License-Identifier: MIT
#include "list/list_reader.hpp"

#include "bytes/byte_masks.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace tarvolen {
namespace {

// A line longer than the buffer grows it by a block at a time, and by no less than this.
constexpr std::size_t least_growth = std::size_t{1} << 12;

// The last CR or LF of p[0, n), or n when there is none.
std::size_t last_terminator(const char* p, std::size_t n) noexcept {
    const auto at = [p, n](char c) {
        const void* found = ::memrchr(p, c, n);
        return found == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(found) - p);
    };
    const std::size_t lf = at('\n'), cr = at('\r');
    return lf == n ? cr : cr == n ? lf : lf > cr ? lf : cr;
}

}  // namespace

std::size_t default_line_limit() {
    static const std::size_t limit = [] {
        constexpr std::uint64_t most = std::uint64_t{1} << 30, least = std::uint64_t{64} << 20;
        const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGE_SIZE);
        if (pages <= 0 || page <= 0) return static_cast<std::size_t>(most);
        const std::uint64_t eighth = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) / 8;
        return static_cast<std::size_t>(std::clamp(eighth, least, most));
    }();
    return limit;
}

int ListReader::reserve() {
    if (buffer_) return 0;
    buffer_.reset(static_cast<char*>(std::malloc(block_)));
    if (!buffer_) return ENOMEM;
    capacity_ = block_;
    return 0;
}

// Moves the unfinished line to the front, grows the buffer when that line fills it, and reads
// one more block. False at the end of the data or on an error.
bool ListReader::refill() {
    if (eof_ || error_ != 0) return false;
    if (const int error = reserve(); error != 0) {
        error_ = error;
        return false;
    }
    chunk_ = no_chunk;
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        whole_end_ = whole_end_ > begin_ ? whole_end_ - begin_ : 0;
        begin_ = 0;
    }
    if (end_ == capacity_) {
        // Grow by a block at a time, so one very long line costs about its own size.
        const std::size_t growth = std::max(block_, least_growth);
        void* grown = std::realloc(buffer_.get(), capacity_ + growth);
        if (grown == nullptr) {
            error_ = ENOMEM;
            return false;
        }
        (void)buffer_.release();
        buffer_.reset(static_cast<char*>(grown));
        capacity_ += growth;
    }
    // A block at a time, even into a buffer grown for a long line.
    const std::ptrdiff_t n = source_.read(buffer_.get() + end_, std::min(capacity_ - end_, block_));
    if (n > 0) {
        const std::size_t old_end = end_;
        end_ += static_cast<std::size_t>(n);
        // The unfinished line is the only one the read can have made long: the lines after it
        // in the new bytes are no longer than a block.
        const std::size_t line_start = std::max(begin_, whole_end_);
        if (end_ - line_start > line_limit_ && line_over_limit(line_start, old_end)) {
            error_ = line_too_long;
            return false;
        }
        note_whole_lines(old_end);
        return true;
    }
    if (n == 0) {
        eof_ = true;
        // A CR as the last byte of the list stands alone.
        if (end_ > begin_ && buffer_.get()[end_ - 1] == '\r') {
            whole_end_ = end_;
            learn_terminator();
        }
        return false;
    }
    error_ = static_cast<int>(-n);
    return false;
}

bool ListReader::line_over_limit(std::size_t line_start, std::size_t old_end) const noexcept {
    // Before the last read the line held no terminator but perhaps a CR as its last byte.
    const char* const data = buffer_.get();
    std::size_t stop = std::max(line_start, old_end > 0 ? old_end - 1 : 0);
    while (stop < end_ && data[stop] != '\n' && data[stop] != '\r') ++stop;
    return stop - line_start > line_limit_;
}

std::string_view ListReader::hand_over_whole_lines(ReaderBlock& spare, std::uint64_t lines, std::size_t room) {
    const std::size_t rest = end_ - whole_end_;  // the unfinished line after the whole ones
    if (spare.capacity < rest + room) {
        spare.bytes.reset(static_cast<char*>(std::malloc(rest + room)));
        if (!spare.bytes) throw std::bad_alloc();
        spare.capacity = rest + room;
    }
    std::memcpy(spare.bytes.get(), buffer_.get() + whole_end_, rest);
    const std::string_view whole(buffer_.get() + begin_, whole_end_ - begin_);
    std::swap(buffer_, spare.bytes);
    std::swap(capacity_, spare.capacity);
    consumed_ += whole.size();
    lines_ += lines;
    begin_ = whole_end_ = 0;
    end_ = rest;
    chunk_ = no_chunk;
    return whole;
}

// The one place that decides how far the whole lines reach: a CR as the last byte read may be
// the first half of a CRLF, so its line is not whole until the next byte is known.
void ListReader::note_whole_lines(std::size_t old_end) noexcept {
    const char* const data = buffer_.get();
    // Only the new bytes can end a line, and the last old one, a CR whose LF may just have come.
    const std::size_t from = old_end > begin_ ? old_end - 1 : begin_;
    std::size_t last = from + last_terminator(data + from, end_ - from);
    if (last + 1 == end_ && data[last] == '\r') {
        // Its line waits; the lines before it end at the terminator before it, if one was read.
        const std::size_t before = from + last_terminator(data + from, last - from);
        last = before == last ? end_ : before;
    }
    if (last < end_) whole_end_ = last + 1;
    learn_terminator();
}

// The first whole line is the list's first line: its terminator is the list's.
void ListReader::learn_terminator() noexcept {
    if (terminator_known_ || whole_end_ <= begin_) return;
    const char* const data = buffer_.get();
    std::size_t t = begin_;
    while (data[t] != '\n' && data[t] != '\r') ++t;
    terminator_ = data[t] == '\n' ? "\n" : t + 1 < end_ && data[t + 1] == '\n' ? "\r\n" : "\r";
    terminator_known_ = true;
}

// The first CR or LF at or after `from`, or end_. Keeps the bits of one 64-byte chunk, so a
// block is scanned once however short its lines are.
std::size_t ListReader::find_terminator(std::size_t from) noexcept {
    const char* const data = buffer_.get();
    for (;;) {
        if (chunk_ != no_chunk && from >= chunk_ && from - chunk_ < 64) {
            const std::uint64_t bits = mask_ & (~std::uint64_t{0} << (from - chunk_));
            if (bits != 0) return chunk_ + static_cast<std::size_t>(std::countr_zero(bits));
            from = chunk_ + 64;
        }
        if (from >= end_) return end_;
        const std::size_t n = end_ - from < 64 ? end_ - from : 64;
        chunk_ = from;
        mask_ = masks::terminator_bits(data + from, n);
        if (n < 64 && mask_ == 0) {
            // A short tail chunk is stale once more bytes arrive; refill() drops it.
            return end_;
        }
    }
}

bool ListReader::next_line_slow(std::string_view& line) {
    if (terminator_known_ && (chunk_ == no_chunk || begin_ - chunk_ >= 64) && begin_ + 64 <= end_) {
        // After lines were passed over, the chunk scanned last lies behind: scan the one the
        // line starts in, which the buffer holds whole.
        chunk_ = begin_;
        mask_ = masks::Block64(buffer_.get() + begin_).equal('\r', '\n');
        if (mask_ != 0 && take_line_ending_at(begin_ + static_cast<std::size_t>(std::countr_zero(mask_)), line))
            return true;
    }
    // The line may still end in the chunk scanned last, or in the next one.
    if (chunk_ != no_chunk && begin_ - chunk_ < 64 && terminator_known_) {
        const char* const data = buffer_.get();
        std::uint64_t bits = mask_ >> (begin_ - chunk_);
        std::size_t from = begin_;
        if (bits == 0 && chunk_ + 128 <= end_) {
            // The chunk was a full one and holds no more terminators: scan the next one, which
            // the buffer holds whole.
            chunk_ += 64;
            mask_ = masks::Block64(data + chunk_).equal('\r', '\n');
            bits = mask_;
            from = chunk_;
        }
        if (bits != 0 && take_line_ending_at(from + static_cast<std::size_t>(std::countr_zero(bits)), line))
            return true;
    }
    std::size_t from = begin_;  // no terminator of the current line lies before this point
    for (;;) {
        const std::size_t stop = buffer_ ? find_terminator(from) : end_;
        if (stop < end_) {
            std::size_t next = stop + 1;
            std::string_view found = "\n";
            if (buffer_.get()[stop] == '\r') {
                // A CR at the end of what was read may be the first half of a CRLF.
                // refill() moves the line to the front, so look for the CR again afterwards.
                if (next == end_ && !eof_) {
                    const std::size_t offset = stop - begin_;
                    refill();
                    if (error_ != 0) return false;
                    from = begin_ + offset;
                    continue;
                }
                if (next < end_ && buffer_.get()[next] == '\n') {
                    next += 1;
                    found = "\r\n";
                } else {
                    found = "\r";
                }
            }
            if (!terminator_known_) {
                terminator_ = found;
                terminator_known_ = true;
            }
            line = std::string_view(buffer_.get() + begin_, stop - begin_);
            consumed_ += next - begin_;
            ++lines_;
            begin_ = next;
            return true;
        }
        const std::size_t offset = end_ - begin_;
        if (!refill()) {
            if (error_ != 0 || begin_ == end_) return false;
            // The rest of this line was cut off the file for good: it is a piece of a line,
            // not a line of the list.
            if (source_.cut_short()) return false;
            // The last line has no terminator.
            line = std::string_view(buffer_.get() + begin_, end_ - begin_);
            consumed_ += end_ - begin_;
            ++lines_;
            begin_ = end_;
            return true;
        }
        from = begin_ + offset;
    }
}

}  // namespace tarvolen

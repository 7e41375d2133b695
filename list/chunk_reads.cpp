// SPDX-License-Identifier: MIT
#include "list/chunk_reads.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace tarvolen {
namespace {

// The first CR or LF of d[from, end), or end.
std::size_t first_terminator(const char* d, std::size_t from, std::size_t end) noexcept {
    for (std::size_t i = from; i < end; ++i)
        if (d[i] == '\n' || d[i] == '\r') return i;
    return end;
}

// One past the last CR or LF of d[from, end), or `from` when there is none.
std::size_t after_last_terminator(const char* d, std::size_t from, std::size_t end) noexcept {
    for (std::size_t i = end; i > from; --i)
        if (d[i - 1] == '\n' || d[i - 1] == '\r') return i;
    return from;
}

}  // namespace

ChunkRead read_chunk(const ListFile& file, std::uint64_t start, std::size_t size, bool start_is_line_start,
                     ReaderBlock& block) {
    ChunkRead r;
    size = std::max<std::size_t>(size, 1);
    // One byte back tells whether a line begins at `start`.
    const std::uint64_t lo = start_is_line_start || start == 0 ? start : start - 1;
    const std::size_t stop = static_cast<std::size_t>(start - lo) + size;  // lines that begin before it are ours
    // Most last lines end within a few bytes of the chunk's end: read those with the chunk.
    const std::size_t slack = std::clamp<std::size_t>(size / 8, 64, 16384);
    std::size_t have = 0;
    bool eof = false;
    bool cut = false;  // the file was cut below its size at opening before `have` was read
    // The kernel copies from the page cache several times faster into memory that stands at the
    // same offset within 64 bytes as the file: the bytes read begin at `d`, placed so in the block.
    constexpr std::size_t alignment = 64;
    const std::uint64_t from = file.bias + lo;
    const auto placed = [&](char* storage) {
        return storage + (from - reinterpret_cast<std::uintptr_t>(storage)) % alignment;
    };
    char* d = block.bytes ? placed(block.bytes.get()) : nullptr;
    // Reads up to `want` more bytes after the `have` held; false on a failed read.
    const auto read_more = [&](std::size_t want) {
        if (d == nullptr || static_cast<std::size_t>(d - block.bytes.get()) + have + want > block.capacity) {
            const std::size_t capacity = have + want + alignment;
            std::unique_ptr<char, void (*)(void*)> grown(static_cast<char*>(std::malloc(capacity)), std::free);
            if (!grown) throw std::bad_alloc();
            char* const moved = placed(grown.get());
            if (have > 0) std::memcpy(moved, d, have);
            block.bytes = std::move(grown);
            block.capacity = capacity;
            d = moved;
        }
        while (want > 0) {
            const ssize_t n = ::pread(file.fd, d + have, want, static_cast<off_t>(from + have));
            if (n < 0) {
                if (errno == EINTR) continue;
                r.error = errno;
                return false;
            }
            if (n == 0) {
                eof = true;
                // A file whose size says nothing of its length still reports what it did at opening.
                struct stat st {};
                cut = from + have < file.size_at_open && ::fstat(file.fd, &st) == 0 &&
                      static_cast<std::uint64_t>(st.st_size) < file.size_at_open;
                return true;
            }
            have += static_cast<std::size_t>(n);
            want -= static_cast<std::size_t>(n);
        }
        return true;
    };
    if (!read_more(stop + slack)) return r;
    // When the data ended at a cut within the chunk's lines, its whole lines come out, and then
    // the failure; bytes read past its lines before the cut are the next chunk's to tell.
    const auto cut_here = [&](ChunkRead& read) -> ChunkRead& {
        if (!cut || !read.final) return read;
        read.error = file_cut_short;
        read.final = true;
        read.last = {};
        read.has_last = false;
        return read;
    };

    // Where our first line begins: after the first terminator from the byte before `start`.
    std::size_t first = 0;
    if (lo < start) {
        const std::size_t t = first_terminator(d, 0, std::min(have, stop - 1));
        // A terminator before the chunk's last byte: the byte after it was read, unless the data
        // ended there.
        if (t < std::min(have, stop - 1)) first = t + 1 < have && d[t] == '\r' && d[t + 1] == '\n' ? t + 2 : t + 1;
        if (t == std::min(have, stop - 1) || first >= stop) {
            // No line begins in the chunk: a line begun before it runs on through it, and its
            // chunk reads it to its end.
            r.at = lo + std::min(have, stop);
            r.final = eof && have <= stop;
            return cut_here(r);
        }
    }
    r.at = lo + first;

    // Where our last line ends: after the first terminator from the chunk's last byte on.
    std::size_t end = 0;
    bool found = false;
    // Where the last line begins, once it has made the chunk read on: only such a line is measured
    // against the limit, the others being no longer than the chunk.
    std::size_t last_start = 0;
    bool measured = false;
    const auto too_long = [&](std::size_t line_end) {
        if (line_end - last_start <= file.line_limit) return false;
        r.lines = std::string_view(d + first, last_start - first);
        r.error = line_too_long;
        return true;
    };
    for (std::size_t from_byte = stop - 1;;) {
        const std::size_t t = first_terminator(d, std::min(from_byte, have), have);
        if (t < have) {
            if (d[t] == '\n' || t + 1 < have || eof) {
                end = t + 1 + (d[t] == '\r' && t + 1 < have && d[t + 1] == '\n' ? 1 : 0);
                found = true;
                if (measured && too_long(t)) return r;
                break;
            }
            from_byte = t;  // a CR whose LF may come next
        } else {
            if (eof) break;
            from_byte = have;
        }
        if (!measured) last_start = after_last_terminator(d, first, std::min(stop - 1, have));
        measured = true;
        if (too_long(from_byte)) return r;
        // Longer lines read on in steps that double, so a very long one costs about its size.
        if (!read_more(std::max(slack, have))) return r;
    }
    if (found) {
        r.lines = std::string_view(d + first, end - first);
        r.final = eof && end == have;
        return cut_here(r);
    }
    if (measured && too_long(have)) return r;
    // The data ended within our last line: the lines before it are whole, and after them comes a
    // last line without a terminator, unless the file was cut.
    r.final = true;
    const std::size_t whole = after_last_terminator(d, first, have);
    r.lines = std::string_view(d + first, whole - first);
    if (whole == have || cut) return cut_here(r);
    struct stat st {};
    if (::fstat(file.fd, &st) == 0) {
        const auto now = static_cast<std::uint64_t>(st.st_size);
        if (now < file.bias + lo + have && now < file.size_at_open) return r;
    }
    r.last = std::string_view(d + whole, have - whole);
    r.has_last = true;
    return r;
}

}  // namespace tarvolen

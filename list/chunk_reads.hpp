// SPDX-License-Identifier: MIT
#pragma once
// A plain list read at offsets, so that the workers of a run on threads each read their own
// chunks instead of waiting for one thread that reads them all. The text is cut at fixed
// offsets; a chunk owns the lines that begin in it, looking one byte back to see whether a line
// begins at its first byte and reading on past its end to finish its last line, so the chunks
// side by side hold every line once. Reads are read() calls at an offset (pread), never a
// mapping of the file, so that a list cut while it is read ends the run like any short read.

#include "list/file_source.hpp"
#include "list/list_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarvolen {

// The list's file as the chunks read it.
struct ListFile {
    int fd = -1;
    std::uint64_t bias = 0;          // where the text begins in the file: after a byte-order mark taken off
    std::uint64_t size_at_open = 0;  // for telling a file cut short from one that ends there
    std::size_t line_limit = default_line_limit();  // the longest line a chunk reads on for
};

// What a chunk holds once read.
struct ChunkRead {
    std::string_view lines;  // the whole lines that begin in the chunk, each with its terminator
    std::uint64_t at = 0;    // where they begin in the text
    // The list's last line, without a terminator, when the list ends in it; empty otherwise.
    std::string_view last;
    bool has_last = false;
    bool final = false;  // the list ends in this chunk: no chunk after it holds a line
    // The errno value of a failed read, then nothing else holds; or file_cut_short, or
    // line_too_long, after the whole lines before the cut or the long line.
    int error = 0;
    // Where the chunk's lines end in the text, the last line's included.
    std::uint64_t end() const noexcept { return at + lines.size() + last.size(); }
};

// Reads the lines that begin in [start, start + size) of the text into `block`, which grows
// for a line longer than it; `start_is_line_start` when a line is known to begin at `start`
// (the first chunk, or one that follows lines already read). A piece of a line after the last
// terminator is the list's last line, unless the file is now shorter than both what was read
// and its size at opening: then it is what a cut left of a longer line, and no line. A file that
// ends before its size at opening and now reports less was cut while it was read: the error
// file_cut_short after the whole lines. A last line that runs on past the line limit is the
// error line_too_long after the lines before it.
ChunkRead read_chunk(const ListFile& file, std::uint64_t start, std::size_t size, bool start_is_line_start,
                     ReaderBlock& block);

}  // namespace tarvolen

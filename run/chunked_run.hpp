// SPDX-License-Identifier: MIT
#pragma once
// Lines judged on a pool of threads a chunk at a time, in order. The chunks are whole lines:
// the blocks the reader reads and hands over (not copies) or, for a plain regular file, pieces of
// the list the workers read themselves at offsets the calling thread hands out in order (see
// chunk_reads.hpp), so that reading spreads over the threads too. The calling thread gives the
// chunks out with the settings of their stretch, takes them back in the list's order and has
// their kept lines written by a thread of its own; after each chunk it has its turn. When the settings changed at a
// turn, the chunks given after it are judged again, so a change takes effect from the line after the turn. At most two
// chunks a thread are out at once, so memory is bounded by the threads and the chunk size, never by the list.
//
// While the oldest chunk keeps it waiting, the calling thread has its turn every few
// milliseconds all the same, at the edge of the last chunk written: a window stays live however
// slowly a chunk is judged.
//
// One thread writes: writes to one file go one at a time in the kernel (the file's lock), so
// that workers writing at their own places would only wait there, spinning, instead of judging.
//
// The pool is the standard library's rather than a pipeline library's: the turns (a window's
// event processing among them) and the order of the chunks must stay with the calling thread,
// while a pipeline runs its serial stages on whichever worker is free.

#include "kernels/line_judge.hpp"
#include "list/chunk_reads.hpp"
#include "list/list_reader.hpp"
#include "output/output_writer.hpp"
#include "run/ordered_work.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tarvolen {

// What a turn after a chunk decided.
enum class AfterChunk {
    go_on,
    judge_again,  // the settings changed: the chunks after this one are judged by the new ones
    stop,         // the run ends here (a closing window)
};

// What a chunked run did, for the report.
struct ChunkedLines {
    std::uint64_t lines = 0;  // of the chunks taken back
    std::uint64_t bytes = 0;
    bool write_failed = false;
    bool stopped = false;
    // The chunks read the list at offsets to its end, its last line included: the reader holds
    // nothing more of it.
    bool read_to_end = false;
};

// `Settings` is what a chunk is judged by, shared by the chunks of one stretch. `judge`
// (Settings, lines, at, terminator, kept, worker) judges a chunk's whole lines on worker
// `worker`, writing what it keeps to `kept`, and returns what it judged; `judge_last` (Settings,
// line, terminator, kept, worker) the list's last line when it has no terminator and a chunk
// read at an offset holds it. `turn` (lines, end, settings) is called after each chunk is
// written, with its lines and where it ends in the list, and with no lines as chunks are given
// out and while a chunk or the output keeps it waiting (still at the end of the last chunk
// written); when it returns judge_again, it has put the new settings into `settings`, which holds
// the last ones when the run returns. With `file`, the chunks after the first whole lines the
// reader has are read at offsets from it; a failed read is the reader's error(), after the whole
// lines the failing chunk holds.
template <typename Settings>
ChunkedLines judge_in_chunks(
    ListReader& reader, OutputWriter& output, unsigned threads, std::size_t chunk_bytes,
    std::shared_ptr<const Settings>& settings,
    const std::function<Passed(const Settings&, std::string_view, std::uint64_t, std::string_view, LineBlock&,
                               unsigned)>& judge,
    const std::function<void(const Settings&, std::string_view, std::string_view, LineBlock&, unsigned)>& judge_last,
    const std::function<AfterChunk(std::uint64_t, std::uint64_t, std::shared_ptr<const Settings>&)>& turn,
    const ListFile* file = nullptr) {
    chunk_bytes = chunk_bytes > 0 ? chunk_bytes : 1;
    struct Chunk {
        ReaderBlock block;
        std::string_view lines;  // in block, or in its worker's block while it is judged
        std::uint64_t at = 0;    // where its lines begin in the list
        std::string_view terminator;
        std::shared_ptr<const Settings> settings;
        std::uint64_t generation = 0;
        LineBlock kept;
        Passed judged;
        // Read by its worker at an offset: from where, whether a line is known to begin there,
        // and what it found (its lines only while it is judged).
        bool at_offset = false;
        std::uint64_t start = 0;
        bool line_start = false;
        bool read = false;
        ChunkRead found;
        std::uint64_t end() const { return at_offset ? found.end() : at + lines.size(); }
    };
    ChunkedLines done;
    std::uint64_t generation = 0;
    // Each worker reads its chunks into a block of its own, used again at once, so that what it
    // reads stays in its core's cache while it is judged; only the kept lines outlive the job.
    std::vector<ReaderBlock> worker_blocks(std::max(threads, 1u));
    OrderedWork<Chunk> work(threads, 2 * std::size_t{threads}, [&](Chunk& chunk, unsigned worker) {
        if (chunk.at_offset && !chunk.read) {
            chunk.found = read_chunk(*file, chunk.start, chunk_bytes, chunk.line_start, worker_blocks[worker]);
            chunk.read = true;
            chunk.lines = chunk.found.lines;
            chunk.at = chunk.found.at;
        }
        chunk.kept.clear();
        chunk.judged = {};
        if (!chunk.lines.empty())
            chunk.judged = judge(*chunk.settings, chunk.lines, chunk.at, chunk.terminator, chunk.kept, worker);
        if (chunk.at_offset && chunk.found.has_last) {
            judge_last(*chunk.settings, chunk.found.last, chunk.terminator, chunk.kept, worker);
            ++chunk.judged.lines;
        }
    });
    // Once the reader knows the list's terminator, the chunks are read at offsets from here on.
    bool at_offsets = false;
    std::uint64_t next_at = 0, first_at = 0;
    const auto read_at_offsets_from = [&](std::uint64_t at) {
        at_offsets = true;
        next_at = first_at = at;
    };
    // Gives `chunk` the whole lines of the block the reader read last, or one longer line, or
    // the next piece of the list to read at its offset; false when there are none (the list's
    // end, or a read error).
    const auto next_chunk = [&](Chunk& chunk) {
        chunk.at_offset = false;
        chunk.terminator = reader.terminator();
        if (!at_offsets) {
            if (file != nullptr && reader.terminator_known() && reader.whole_lines().empty()) {
                read_at_offsets_from(reader.bytes_consumed());
            } else {
                while (reader.whole_lines().empty())
                    if (!reader.read_more()) return false;
                chunk.at = reader.bytes_consumed();
                chunk.terminator = reader.terminator();
                // Its lines are counted once judged.
                chunk.lines = reader.hand_over_whole_lines(chunk.block, 0, chunk_bytes);
                if (file != nullptr && reader.terminator_known()) read_at_offsets_from(reader.bytes_consumed());
                return true;
            }
        }
        chunk.at_offset = true;
        chunk.read = false;
        chunk.start = next_at;
        chunk.line_start = next_at == first_at;
        chunk.lines = {};
        next_at += chunk_bytes;
        return true;
    };
    // Done with the output when this function returns.
    WritingThread writer(output, 4);
    const auto end = [&] {
        writer.finish();
        done.write_failed = done.write_failed || output.error() != 0;
        return done;
    };
    std::uint64_t written_to = reader.bytes_consumed();  // the end of the last chunk written
    const auto after_turn = [&](AfterChunk after) {
        if (after == AfterChunk::judge_again) ++generation;
        if (after == AfterChunk::stop) done.stopped = true;
        return !done.stopped;
    };
    constexpr auto a_while = std::chrono::milliseconds(4);
    for (bool more = true;;) {
        while (more && work.can_give()) {
            Chunk& chunk = work.next();
            more = next_chunk(chunk);
            if (!more) break;
            chunk.settings = settings;
            chunk.generation = generation;
            work.give();
            // Reading the first chunks into fresh memory takes long enough to be felt.
            if (!after_turn(turn(0, written_to, settings))) return end();
        }
        if (work.all_taken()) break;
        Chunk* const oldest = work.oldest_for(a_while);
        if (oldest == nullptr) {
            if (!after_turn(turn(0, written_to, settings))) return end();
            continue;
        }
        Chunk& chunk = *oldest;
        if (chunk.generation != generation) {
            // Judged by settings that changed at a turn before its lines; read again, its lines
            // being gone with its worker's next job.
            chunk.settings = settings;
            chunk.generation = generation;
            chunk.read = false;
            work.give_oldest_again();
            continue;
        }
        // While the output is held up, the turns go on; one that changed the settings has this
        // chunk judged again, since they apply from its first line.
        if (!writer.wait_for_room(a_while)) {
            if (!after_turn(turn(0, written_to, settings))) return end();
            continue;
        }
        const bool last = chunk.at_offset && chunk.found.final;
        // A chunk whose read failed has its whole lines before the failure written first (a cut
        // or a line too long leaves some; a failed read none).
        const int failure = chunk.at_offset ? chunk.found.error : 0;
        const std::uint64_t lines = chunk.judged.lines;
        done.lines += lines;
        done.bytes += chunk.end() - chunk.at;
        // A chunk that a longer line runs through ends before the chunk before it.
        written_to = std::max(written_to, chunk.end());
        const bool written = writer.write(chunk.kept.storage(), chunk.kept.lines());
        work.take();
        if (!written) {
            done.write_failed = true;
            return end();
        }
        if (failure != 0) {
            reader.fail(failure);
            return end();
        }
        if (!after_turn(turn(lines, written_to, settings))) return end();
        if (last) {
            done.read_to_end = true;
            break;
        }
    }
    while (!writer.wait_until_written(a_while))
        if (!after_turn(turn(0, written_to, settings))) return end();
    return end();
}

}  // namespace tarvolen

// SPDX-License-Identifier: MIT
#pragma once
// Lines judged on a pool of threads a chunk at a time, in order: the calling thread reads the
// list in chunks of whole lines (each a block the reader hands over, not a copy), gives them to
// the workers with the settings of their stretch, takes them back in the list's order and has
// them written by a thread of its own while it reads on; after each chunk it has its turn.
// When the settings changed at a turn, the chunks given after it are judged again, so a change
// takes effect from the line after the turn. At most two chunks a thread are out at once, so
// memory is bounded by the threads and the chunk size, never by the list.
//
// While the oldest chunk keeps it waiting, the calling thread has its turn every few
// milliseconds all the same, at the edge of the last chunk written: a window stays live however
// slowly a chunk is judged.
//
// The pool is the standard library's rather than a pipeline library's: the reading, the turns
// (a window's event processing among them) and the order of the writes must stay with the
// calling thread, while a pipeline runs its serial stages on whichever worker is free.

#include "run/line_judge.hpp"
#include "run/list_reader.hpp"
#include "run/ordered_work.hpp"
#include "run/output_writer.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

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
};

// `Settings` is what a chunk is judged by, shared by the chunks of one stretch. `judge`
// (Settings, lines, at, terminator, kept, worker) judges a chunk's lines on worker `worker`,
// writing what it keeps to `kept`, and returns what it judged. `turn` (lines, end, settings)
// is called after each chunk is written, with its lines and where it ends in the list, and with
// no lines as chunks are read and while a chunk or the output keeps it waiting (still at the end
// of the last chunk written); when it returns judge_again, it has put the new
// settings into `settings`, which holds the last ones when the run returns.
template <typename Settings>
ChunkedLines judge_in_chunks(
    ListReader& reader, OutputWriter& output, unsigned threads, std::size_t chunk_bytes,
    std::shared_ptr<const Settings>& settings,
    const std::function<Passed(const Settings&, std::string_view, std::uint64_t, std::string_view, LineBlock&,
                               unsigned)>& judge,
    const std::function<AfterChunk(std::uint64_t, std::uint64_t, std::shared_ptr<const Settings>&)>& turn) {
    struct Chunk {
        ReaderBlock block;
        std::string_view lines;  // in block
        std::uint64_t at = 0;    // where its lines begin in the list
        std::string_view terminator;
        std::shared_ptr<const Settings> settings;
        std::uint64_t generation = 0;
        LineBlock kept;
        Passed judged;
    };
    ChunkedLines done;
    std::uint64_t generation = 0;
    OrderedWork<Chunk> work(threads, 2 * std::size_t{threads}, [&judge](Chunk& chunk, unsigned worker) {
        chunk.kept.clear();
        chunk.judged = judge(*chunk.settings, chunk.lines, chunk.at, chunk.terminator, chunk.kept, worker);
    });
    // Gives `chunk` the whole lines of the block the reader read last, or one longer line;
    // false when there are none (the list's end, or a read error).
    const auto next_chunk = [&](Chunk& chunk) {
        while (reader.whole_lines().empty())
            if (!reader.read_more()) return false;
        chunk.at = reader.bytes_consumed();
        chunk.terminator = reader.terminator();
        // Its lines are counted once judged.
        chunk.lines = reader.hand_over_whole_lines(chunk.block, 0, chunk_bytes > 0 ? chunk_bytes : 1);
        return true;
    };
    // Done with the output when this function returns.
    WritingThread writer(output, 4);
    std::uint64_t written_to = reader.bytes_consumed();  // the end of the last chunk written
    const auto after_turn = [&](AfterChunk after) {
        if (after == AfterChunk::judge_again) ++generation;
        if (after == AfterChunk::stop) done.stopped = true;
        return !done.stopped;
    };
    for (bool more = true;;) {
        while (more && work.can_give()) {
            Chunk& chunk = work.next();
            more = next_chunk(chunk);
            if (!more) break;
            chunk.settings = settings;
            chunk.generation = generation;
            work.give();
            // Reading the first chunks into fresh memory takes long enough to be felt.
            if (!after_turn(turn(0, written_to, settings))) return done;
        }
        if (work.all_taken()) break;
        Chunk* const oldest = work.oldest_for(std::chrono::milliseconds(4));
        if (oldest == nullptr) {
            if (!after_turn(turn(0, written_to, settings))) return done;
            continue;
        }
        Chunk& chunk = *oldest;
        if (chunk.generation != generation) {
            // Judged by settings that changed at a turn before its lines.
            chunk.settings = settings;
            chunk.generation = generation;
            work.give_oldest_again();
            continue;
        }
        // While the output is held up, the turns go on; one that changed the settings has this
        // chunk judged again, since they apply from its first line.
        if (!writer.wait_for_room(std::chrono::milliseconds(4))) {
            if (!after_turn(turn(0, written_to, settings))) return done;
            continue;
        }
        const bool written = writer.write(chunk.kept.storage(), chunk.kept.lines());
        done.lines += chunk.judged.lines;
        done.bytes += chunk.lines.size();
        const std::uint64_t lines = chunk.judged.lines;
        written_to = chunk.at + chunk.lines.size();
        work.take();
        if (!written) {
            done.write_failed = true;
            return done;
        }
        if (!after_turn(turn(lines, written_to, settings))) return done;
    }
    while (!writer.wait_until_written(std::chrono::milliseconds(4)))
        if (!after_turn(turn(0, written_to, settings))) return done;
    writer.finish();
    done.write_failed = output.error() != 0;
    return done;
}

}  // namespace tarvolen

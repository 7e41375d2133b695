// SPDX-License-Identifier: MIT
// Runs whose output the kernel holds up (here a pipe nobody reads for a while, as a disk that
// throttles its writers would): the window keeps its turns meanwhile, on one thread and on
// several; settings changed at such a turn apply from the next line, and a window closed at one
// keeps whole lines in order.

#include "run/run_generation.hpp"
#include "run/tests/plain_model.hpp"
#include "testing/files.hpp"
#include "testing/held_pipe.hpp"
#include "testing/random_lists.hpp"
#include "testing/scripted_host.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tarvolen {
namespace {

using testing::expected_output;
using testing::ScriptedHost;
using testing::TempDir;
using testing::u16;
using testing::Window;
using testing::write_file;

const Window every_test_off{};

// The list's first terminator, which every kept line ends in.
std::string first_terminator(const std::string& bytes) {
    const std::size_t at = bytes.find_first_of("\r\n");
    if (at == std::string::npos || bytes[at] == '\n') return "\n";
    return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? "\r\n" : "\r";
}
const Window start_criteria{.include_str = u"7qarn", .domain_kind = u".com.cn"};

TEST(HeldOutput, TheWindowKeepsItsTurnsAndTheirEditsApplyFromTheNextLine) {
    TempDir dir;
    const auto list = dir / "list.txt";
    std::mt19937 random(31);
    for (const unsigned threads : {1u, 3u}) {
        for (const Window& after : {start_criteria, Window{.domain_kind = u".cn", .bit = 3}}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            // Every line kept at first: a few mebibytes of output, far more than the writer holds.
            const std::string bytes = testing::domain_list(random, 4000000, "", "\n", ".com.cn");
            ASSERT_GT(bytes.size(), std::size_t{3} << 20);
            write_file(list, bytes);
            testing::HeldPipe pipe;
            ASSERT_TRUE(pipe.opened());
            ScriptedHost host;
            every_test_off.set(host);
            host.texts_[TextBox::file_name] = u16(list);
            host.save_answer = u16(dir / "out.txt");
            bool edited = false;
            std::uint64_t edited_at = 0;
            int held_turns = 0;
            host.on_waiting_turn = [&](std::int64_t, std::uint64_t bytes_read) {
                // Turns while chunks are read count only once the output is held up.
                if (!pipe.full()) return Turn::unchanged;
                if (!edited) {
                    edited = true;
                    edited_at = bytes_read;
                    after.set(host);
                    return Turn::changed;
                }
                if (++held_turns == 3) pipe.release();
                return Turn::unchanged;
            };
            const RunReport report = run_generation(
                host, RunOptions{.output_fd = pipe.take_write_end(), .threads = threads, .chunk_bytes = 4096});
            const std::string output = pipe.take();
            EXPECT_EQ(report.end, RunEnd::finished);
            EXPECT_TRUE(pipe.released_by_test()) << "turns came while the output was held up";
            ASSERT_TRUE(edited);
            EXPECT_GE(held_turns, 3);
            ASSERT_GT(edited_at, 0u);
            ASSERT_LT(edited_at, bytes.size());
            const std::size_t at = edited_at;
            EXPECT_TRUE(bytes[at - 1] == '\n' || (bytes[at - 1] == '\r' && bytes[at] != '\n'))
                << "a turn falls on a line's end";
            const std::string terminator = first_terminator(bytes);
            const std::string expected = expected_output(bytes.substr(0, at), every_test_off, terminator) +
                                         expected_output(bytes.substr(at), after, terminator, &every_test_off);
            EXPECT_TRUE(output == expected) << output.size() << " bytes, want " << expected.size();
            if (threads == 1) {
                EXPECT_EQ(static_cast<std::uint64_t>(host.turns), report.lines_read)
                    << "the turns of the lines stay one for every line";
            }
        }
    }
}

TEST(HeldOutput, AWindowClosedMeanwhileKeepsWholeLinesInOrder) {
    TempDir dir;
    const auto list = dir / "list.txt";
    std::mt19937 random(37);
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const std::string bytes = testing::domain_list(random, 4000000, "", "\r\n", ".com.cn");
        write_file(list, bytes);
        testing::HeldPipe pipe;
        ASSERT_TRUE(pipe.opened());
        ScriptedHost host;
        every_test_off.set(host);
        host.texts_[TextBox::file_name] = u16(list);
        host.save_answer = u16(dir / "out.txt");
        host.on_waiting_turn = [&](std::int64_t, std::uint64_t) {
            if (!pipe.full()) return Turn::unchanged;
            // What the run still has to write goes out as it ends.
            pipe.release();
            return Turn::closing;
        };
        const RunReport report = run_generation(
            host, RunOptions{.output_fd = pipe.take_write_end(), .threads = threads, .chunk_bytes = 8192});
        const std::string output = pipe.take();
        EXPECT_EQ(report.end, RunEnd::window_closed);
        EXPECT_TRUE(host.messages.empty());
        EXPECT_TRUE(pipe.released_by_test());
        const std::string terminator = first_terminator(bytes);
        const std::string whole = expected_output(bytes, every_test_off, terminator);
        ASSERT_LT(output.size(), whole.size()) << "the run stopped";
        ASSERT_GT(output.size(), 0u);
        EXPECT_TRUE(whole.compare(0, output.size(), output) == 0) << "in order";
        EXPECT_TRUE(output.ends_with(terminator)) << "whole lines only";
        EXPECT_EQ(report.bytes_written, output.size());
    }
}

}  // namespace
}  // namespace tarvolen

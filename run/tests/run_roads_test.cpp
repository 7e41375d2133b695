// SPDX-License-Identifier: MIT
// Whole runs on the fast roads against the plain road: the run that passes over lines between
// the window's far-apart turns, rejects lines from their bytes and judges ASCII lines from
// masks writes the very bytes of the run that hands every line to the decoded filter.

#include "list/code_page.hpp"
#include "list/encoding.hpp"
#include "rules/filter_line.hpp"
#include "run/run_generation.hpp"
#include "run/tests/plain_model.hpp"
#include "testing/files.hpp"
#include "testing/list_run.hpp"
#include "testing/oracle.hpp"
#include "testing/random_lists.hpp"
#include "testing/scripted_host.hpp"
#include "testing/text_lengths.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace tarvolen {
namespace {

using testing::block;
using testing::DeferringHost;
using testing::domain_list;
using testing::expected_output;
using testing::read_file;
using testing::ScriptedHost;
using testing::TempDir;
using testing::u16;
using testing::Window;
using testing::write_file;

class SkippingRun : public ::testing::Test {
protected:
    SkippingRun() {
        std::mt19937 random(7);
        for (int i = 0; i < 400000; ++i) {
            std::string line = "n" + std::to_string(random() % 100000);
            if (i % 97 == 0) line += "7qarn";
            if (i % 89 == 0) line += "zz";
            line += i % 5 == 0 ? ".cn" : ".com.cn";
            lines.push_back(line);
            bytes += line;
            bytes += i % 3 == 0 ? "\r\n" : "\n";
            ends.push_back(bytes.size());
        }
        write_file(list, bytes);
    }

    void set_up(DeferringHost& host) const {
        host.texts_[TextBox::file_name] = u16(list);
        host.save_answer = u16(output);
        host.spans = {5000, 1, 7, 30000, 2, 12345};
    }

    // What the filter keeps of lines [from, to) under the required text `include`.
    std::string kept(std::size_t from, std::size_t to, std::u16string_view include) const {
        FilterSettings s;
        s.include_str = include;
        s.domain_kind = u".com.cn";
        s.domain_kind_length = 7;
        std::string out;
        for (std::size_t i = from; i < to; ++i) {
            const testing::Verdict v = testing::plain_verdict(testing::Rules::of_window(s), lines[i]);
            if (v.kept) out += std::string(v.cleaned(lines[i])) + "\r\n";
        }
        return out;
    }

    // Every turn came where the spans put it, with the bytes of the lines read so far.
    void expect_turns_in_place(const DeferringHost& host) const {
        std::int64_t line = 1;
        for (std::size_t t = 0; t < host.turn_lines.size(); ++t) {
            ASSERT_EQ(host.turn_lines[t], line) << "turn " << t;
            EXPECT_EQ(host.turn_bytes[t], ends[static_cast<std::size_t>(line - 1)]) << "turn " << t;
            line += host.spans[t % host.spans.size()];
        }
    }

    TempDir dir;
    std::filesystem::path list = dir / "list.txt";
    std::filesystem::path output = dir / "out.txt";
    std::vector<std::string> lines;
    std::vector<std::size_t> ends;  // bytes up to the end of each line
    std::string bytes;
};

TEST_F(SkippingRun, ChangeOfTheRequiredTextTakesEffectFromTheLineAfterTheTurn) {
    const struct {
        const char* name;
        std::u16string before, after;
    } rows[] = {
        {"another text", u"7qarn", u"zz"},
        {"text emptied: the skips stop", u"7qarn", u""},
        {"text set: the skips start", u"", u"7qarn"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DeferringHost host;
        set_up(host);
        host.texts_[TextBox::include_str] = row.before;
        std::int64_t changed_at = 0;
        // The turn after 5001 + 1 + 7 lines, well inside the list and after a long stretch.
        host.at_turn = [&](std::int64_t line) {
            if (line != 5009) return Turn::unchanged;
            changed_at = line;
            host.texts_[TextBox::include_str] = row.after;
            return Turn::changed;
        };
        run_generation(host);
        ASSERT_EQ(host.messages, std::vector<std::u16string>{u"生成完毕！"});
        ASSERT_EQ(changed_at, 5009);
        const auto at = static_cast<std::size_t>(changed_at);
        EXPECT_EQ(read_file(output), kept(0, at, row.before) + kept(at, lines.size(), row.after));
        expect_turns_in_place(host);
        EXPECT_GT(host.turn_lines.size(), 20u);
    }
}

TEST_F(SkippingRun, ClosingAtATurnStopsAfterItsLine) {
    DeferringHost host;
    set_up(host);
    host.at_turn = [](std::int64_t line) { return line == 35009 + 2 ? Turn::closing : Turn::unchanged; };
    run_generation(host);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(read_file(output), kept(0, 35011, u"7qarn"));
    expect_turns_in_place(host);
    EXPECT_EQ(host.turn_lines.back(), 35011);
}

// Whole runs on a list rich in what trimming takes away at the lines' ends: the run that
// passes over lines between the window's far-apart turns writes the same bytes as the plain
// road with a turn after every line, under filters with and without a kind, and when the
// window changes the kind at a turn.
TEST(SkipLinesFailingKind, RunsWriteWhatThePlainRoadWrites) {
    TempDir dir;
    const auto list = dir / "list.txt";
    std::mt19937 random(11);
    const std::string first_lines[] = {"a.com\n", "b.cn\r\n", "c7qarn.com.cn\r", "d.\xD6\xD0 \n"};
    write_file(list, first_lines[0] + first_lines[1] + first_lines[2] + first_lines[3] +
                         domain_list(random, block * 2 + 777,
                                     "x.c"
                                     "om\r\n7qarn.com.cn \r\n",
                                     nullptr, ".website"));
    const struct {
        const char* name;
        std::u16string include, kind, last_del, pre_del;
        int bit;
        bool check1;
        int option1;
        std::u16string changed_kind;  // set at the turn after line 5009 when not empty
    } rows[] = {
        {"kind .com, at most 4, letters", u"", u".com", u"", u"", 4, true, 3, u""},
        {"kind .cn, exactly 5, digits", u"", u".cn", u"", u"", 5, false, 2, u""},
        {"kind alone", u"", u".com", u"", u"", 0, true, 0, u""},
        {"kind and required text", u"7q", u".com.cn", u"", u"", 0, true, 0, u""},
        {"kind with an end deletion", u"", u".co", u"m", u"", 0, true, 0, u""},
        {"kind with a start deletion", u"", u".com", u"", u"a", 0, true, 0, u""},
        {"start deletion and a length", u"", u".com", u"", u"a", 3, false, 0, u""},
        {"GBK kind", u"", u".\u4e2d", u"", u"", 0, true, 0, u""},
        {"kind changed at a turn", u"", u".com", u"", u"", 0, true, 0, u".cn"},
        {"kind emptied at a turn", u"", u".cn", u"", u"", 0, true, 0, u"-"},
        {"kind of eight bytes", u"", u".website", u"", u"", 0, true, 0, u""},
        {"kind of eight bytes, at most 5, letters", u"", u".website", u"", u"", 5, true, 3, u""},
        {"kind of eight bytes with a start deletion", u"", u".website", u"", u"a", 0, true, 0, u""},
        {"kind of seven bytes and an end deletion", u"", u".websit", u"e", u"", 0, true, 0, u""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string outputs[2];
        for (int road = 0; road < 2; ++road) {
            DeferringHost deferring;
            ScriptedHost plain;
            ScriptedHost& host = road == 0 ? static_cast<ScriptedHost&>(plain) : deferring;
            deferring.spans = {5000, 1, 7, 30000, 2, 12345};
            host.texts_[TextBox::file_name] = u16(list);
            host.texts_[TextBox::include_str] = row.include;
            host.texts_[TextBox::domain_kind] = row.kind;
            host.texts_[TextBox::last_del] = row.last_del;
            host.texts_[TextBox::pre_del] = row.pre_del;
            host.bit = row.bit;
            host.check1 = row.check1;
            host.option1 = row.option1;
            const auto output = dir / ("out" + std::to_string(road) + ".txt");
            host.save_answer = u16(output);
            const auto at_turn = [&host, &row](std::int64_t line) {
                if (row.changed_kind.empty() || line != 5009) return Turn::unchanged;
                host.texts_[TextBox::domain_kind] = row.changed_kind == u"-" ? u"" : row.changed_kind;
                return Turn::changed;
            };
            plain.on_turn = at_turn;
            deferring.at_turn = at_turn;
            run_generation(host, RunOptions{.plain_road = road == 0});
            ASSERT_EQ(host.messages, std::vector<std::u16string>{u"生成完毕！"});
            outputs[road] = read_file(output);
            if (road == 1) {
                EXPECT_GT(deferring.turn_lines.size(), 8u);
            }
        }
        EXPECT_FALSE(outputs[0].empty());
        EXPECT_TRUE(outputs[0] == outputs[1])
            << outputs[0].size() << " bytes on the plain road, " << outputs[1].size() << " when passing over lines";
    }
}

// Whole runs with every test off write what the plain road writes, with one terminator or
// several, and when the window turns a test on or a deletion on at a turn.
TEST(TakePlainLines, RunsWriteWhatThePlainRoadWrites) {
    TempDir dir;
    const auto list = dir / "list.txt";
    const char* const mains[] = {nullptr, "\n", "\r\n", "\r"};
    const struct {
        const char* name;
        TextBox box;  // set at the turn after line 5009 when its text is not empty
        std::u16string text;
    } changes[] = {{"nothing changed", TextBox::include_str, u""},
                   {"required text set", TextBox::include_str, u"a"},
                   {"kind set", TextBox::domain_kind, u".com"},
                   {"start deletion set", TextBox::pre_del, u"a"}};
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        write_file(list, domain_list(random, block * 2 + 999,
                                     "a.com\r"
                                     "\nb \r\n",
                                     mains[seed % 4]));
        const auto& change = changes[(seed / 4 + seed) % 4];
        SCOPED_TRACE(change.name);
        std::string outputs[2];
        for (int road = 0; road < 2; ++road) {
            DeferringHost deferring;
            ScriptedHost plain;
            ScriptedHost& host = road == 0 ? static_cast<ScriptedHost&>(plain) : deferring;
            deferring.spans = {5000, 1, 7, 30000, 2, 12345};
            host.texts_[TextBox::file_name] = u16(list);
            host.texts_[TextBox::include_str] = u"";
            host.texts_[TextBox::domain_kind] = u"";
            const auto output = dir / ("out" + std::to_string(road) + ".txt");
            host.save_answer = u16(output);
            const auto at_turn = [&host, &change](std::int64_t line) {
                if (change.text.empty() || line != 5009) return Turn::unchanged;
                host.texts_[change.box] = change.text;
                return Turn::changed;
            };
            plain.on_turn = at_turn;
            deferring.at_turn = at_turn;
            run_generation(host, RunOptions{.plain_road = road == 0});
            ASSERT_EQ(host.messages, std::vector<std::u16string>{u"生成完毕！"});
            outputs[road] = read_file(output);
        }
        EXPECT_FALSE(outputs[0].empty());
        EXPECT_TRUE(outputs[0] == outputs[1]) << outputs[0].size() << " bytes on the plain road, " << outputs[1].size()
                                              << " when taking lines as they stand";
    }
}

// The run takes short cuts on the way from a list to its output (a line handed out from the
// chunk scanned last, lines passed over or rejected from their bytes alone, the masked filter
// of short ASCII lines). Here whole runs over random lists, GBK bytes, spaces and every line
// end included, on each road, are checked against a model of their own: split, decode,
// filter, write the bytes back.
std::u16string widen(const std::string& text) { return {text.begin(), text.end()}; }

// The list at `list_path` run by window `w` on each road gives `expected`: a window that takes
// its turn after every line, one that lets long stretches pass between its turns, the plain
// road, and the lines judged on threads in chunks so small that lines cross their edges.
void expect_every_road_writes(const std::filesystem::path& list_path, const std::filesystem::path& output_path,
                              std::size_t list_size, const Window& w, const std::string& expected,
                              std::mt19937_64& random, int round) {
    for (int road = 0; road < 4; ++road) {
        DeferringHost deferring;
        deferring.spans = {1, 3, 100, 2};
        ScriptedHost every_line;
        ScriptedHost& host = road == 1 ? deferring : every_line;
        w.set(host);
        host.texts_[TextBox::file_name] = u16(list_path);
        const RunOptions options{
            .plain_road = road == 2,
            .threads = road == 3 ? 2 + static_cast<unsigned>(random() % 3) : 1,
            .chunk_bytes = road == 3 ? 1 + static_cast<std::size_t>(random() % (1 + list_size / 8)) : 1 << 18};
        const testing::ListRun run = testing::run_list(host, output_path, options);
        ASSERT_EQ(run.messages, std::vector<std::u16string>{u"生成完毕！"});
        ASSERT_EQ(run.output, expected) << "round " << round << ", road " << road;
    }
}

TEST(RunFastPaths, RandomListsAgreeWithThePlainRoad) {
    TempDir dir;
    const std::filesystem::path list_path = dir / "list.txt", output_path = dir / "output.txt";

    std::mt19937_64 random(11);
    // Pieces of lines: names, suffixes, spaces, GBK characters (U+3000 is A1 A1), a lead byte
    // whose second byte is ASCII, lone high bytes, and the line ends.
    const char* const pieces[] = {"abc", "7qarn", "7q",       "12345",    "a-b",   ".com",  ".cn",  ".com.cn", ".",
                                  " ",   "\t",    "\xA1\xA1", "\xB0\xA1", "\xB0m", "\x81.", "\x80", "\xFF",    "m",
                                  "n",   "new-",  "]",        "\r\n",     "\r\n",  "\n",    "\r"};
    const std::u16string texts[] = {u"",  u"7qarn", u"7q", u".com", u".cn", u".com.cn",
                                    u"m", u"new-",  u"]",  u"中",   u"-"};
    // Half the time a text of any length up to past 64, of ASCII characters as the quick
    // rejections need them; its bytes then become pieces of the list too, so lines end in it.
    const std::string text_alphabet = "ab7qarn09.-m";
    // Each text is left empty a third of the time, so that every test and deletion is drawn on
    // and off; and whole lines that meet the drawn texts are among the pieces.
    const auto pick = [&](bool kind) {
        if (random() % 3 == 0) return std::u16string();
        if (random() % 2 == 0) return texts[random() % std::size(texts)];
        return widen(testing::drawn_text(random, testing::text_length(random), text_alphabet, kind));
    };
    const auto narrow = [](const std::u16string& text) {
        std::string out;
        for (const char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
        return out;
    };
    for (int round = 0; round < 1000; ++round) {
        const std::u16string pre_del = pick(false), last_del = random() % 3 == 0 ? pick(false) : u"",
                             include_str = pick(false), domain_kind = pick(true);
        std::vector<std::string> round_pieces(std::begin(pieces), std::end(pieces));
        for (const std::u16string* text : {&pre_del, &last_del, &include_str, &domain_kind})
            if (text->size() > 2 && (*text)[0] < 0x80)
                for (int copies = 0; copies < 4; ++copies) round_pieces.push_back(narrow(*text));
        for (const char* name : {"12", "x", "abcd", "7qarn"})
            round_pieces.push_back("\n" + narrow(pre_del) + name + narrow(include_str) + narrow(domain_kind) +
                                   narrow(last_del) + "\n");
        std::string list;
        for (int i = 0, n = static_cast<int>(random() % 400); i < n; ++i)
            list += round_pieces[random() % round_pieces.size()];
        Window w{.pre_del = pre_del,
                 .last_del = last_del,
                 .include_str = include_str,
                 .domain_kind = domain_kind,
                 .bit = static_cast<int>(random() % 4 == 0 ? random() % 8 : 0),
                 .check1 = random() % 2 == 0,
                 .option1 = static_cast<int>(std::array{0, 2, 3}[random() % 3])};
        write_file(list_path, list);
        const std::string expected = expected_output(list, w);
        ASSERT_NO_FATAL_FAILURE(
            expect_every_road_writes(list_path, output_path, list.size(), w, expected, random, round));
    }
}

// Lists of GBK names that mostly pass the quick tests, under the window's defaults and other
// settings that ask only for a required text and a kind: each line is then judged from the
// masks of the walk's window. Lines of every length up to past 64 bytes, with pairs whose
// trail bytes are letters, lone lead bytes, A1 A1 and blanks at either end, on each road.
TEST(RunFastPaths, GbkListsAgreeWithThePlainRoad) {
    TempDir dir;
    const std::filesystem::path list_path = dir / "list.txt", output_path = dir / "output.txt";
    std::mt19937_64 random(12);
    const char* const pieces[] = {"\xD6\xD0",
                                  "\xCE\xC4",
                                  "\xB0m",
                                  "\xB0"
                                  "7",
                                  "\xA1\xA1",
                                  "\xB0\xA1",
                                  "\x81",
                                  "\x80",
                                  "\xFF",
                                  "7",
                                  "12",
                                  "q",
                                  ".",
                                  "-",
                                  " ",
                                  "7qarn"};
    const char* const terminators[] = {"\r\n", "\n", "\r"};
    const struct {
        std::u16string include, kind;
    } settings[] = {{u"7qarn", u".com.cn"}, {u"", u".cn"}, {u"7q", u""}, {u"-", u".cn"}, {u"7qarn7qarn", u"n.com.cn"}};
    for (int round = 0; round < 60; ++round) {
        const auto& chosen = settings[random() % std::size(settings)];
        std::string list;
        const std::string tail = std::string(chosen.kind.begin(), chosen.kind.end());
        for (int i = 0; i < 300; ++i) {
            // Every length up to 70, the word-size boundaries as often as the rest.
            const std::size_t size = random() % 2 == 0
                                         ? testing::boundary_lengths[random() % std::size(testing::boundary_lengths)]
                                         : random() % 71;
            std::string line;
            if (random() % 3 != 0) line += "7qarn";
            while (line.size() + tail.size() < size) line += pieces[random() % std::size(pieces)];
            if (random() % 4 != 0) line += tail;
            if (random() % 8 == 0) line.insert(random() % (line.size() + 1), pieces[random() % std::size(pieces)]);
            list += line;
            list += terminators[random() % 3 == 0 ? random() % 3 : 0];
        }
        Window w{.include_str = chosen.include, .domain_kind = chosen.kind};
        write_file(list_path, list);
        const std::string expected = expected_output(list, w);
        ASSERT_NO_FATAL_FAILURE(
            expect_every_road_writes(list_path, output_path, list.size(), w, expected, random, round));
    }
}

// Bracketed lists under settings that delete a text from each end and ask for a kind and a
// length: lines the filter rejects are passed over by the pass that reads the kind before the
// deleted text. Lines with both brackets, one or none, with blanks, GBK or UTF-8 characters
// (a GBK one whose trail byte is the deleted text's last, the ideographic space) and every line
// end; names of every length around the limit and the word sizes; deletions and kinds of 1 to
// 9 bytes, on each road.
TEST(RunFastPaths, BracketedListsAgreeWithThePlainRoad) {
    TempDir dir;
    const std::filesystem::path list_path = dir / "list.txt", output_path = dir / "output.txt";
    std::mt19937_64 random(13);
    // GBK lists, and UTF-8 ones (chosen so from their bytes), whose characters take up to two
    // and three bytes.
    const char* const gbk_pieces[] = {"\xD6\xD0", "\xB0]", "\xA1\xA1", " ", "\t", "-", ".", "7", "[", "]"};
    const char* const utf8_pieces[] = {
        "\xE4\xB8\xAD", "\xE6\x96\x87", "\xE3\x80\x80", " ", "\t", "-", ".", "7", "[", "]"};
    const char* const terminators[] = {"\r\n", "\n", "\r"};
    const std::string alphabet = "[]ab7.n";
    const auto text = [&](std::size_t length) { return testing::drawn_text(random, length, alphabet); };
    for (int round = 0; round < 40; ++round) {
        const auto& pieces = round % 2 == 0 ? gbk_pieces : utf8_pieces;
        const std::string pre = random() % 4 == 0 ? "" : random() % 2 == 0 ? "[" : text(1 + random() % 9);
        const std::string last = random() % 2 == 0 ? "]" : text(1 + random() % 9);
        const std::string kind =
            random() % 2 == 0 ? ".cn" : testing::drawn_text(random, 1 + random() % 9, std::string("cnom.]"), true);
        const int limit = static_cast<int>(random() % 3 == 0 ? 0 : 1 + random() % 20);
        std::string list;
        for (int i = 0; i < 1500; ++i) {
            const std::size_t length = random() % 2 == 0
                                           ? testing::boundary_lengths[random() % std::size(testing::boundary_lengths)]
                                           : random() % static_cast<std::size_t>(limit + 4);
            std::string name;
            while (name.size() < length)
                name +=
                    random() % 10 == 0 ? pieces[random() % std::size(pieces)] : std::string(1, "abq7x"[random() % 5]);
            std::string line = (random() % 10 != 0 ? pre : "") + name + (random() % 8 != 0 ? kind : "") +
                               (random() % 10 != 0 ? last : "");
            if (random() % 20 == 0) line = pieces[random() % std::size(pieces)] + line;
            if (random() % 20 == 0) line += pieces[random() % std::size(pieces)];
            list += line;
            list += terminators[random() % 5 == 0 ? random() % 3 : 0];
        }
        const auto widen16 = [](const std::string& t) { return std::u16string(t.begin(), t.end()); };
        Window w{.pre_del = widen16(pre),
                 .last_del = widen16(last),
                 .domain_kind = widen16(kind),
                 .bit = limit,
                 .check1 = random() % 4 != 0};
        write_file(list_path, list);
        // The model reads GBK; a UTF-8 list is held to the plain road's own output.
        std::string expected;
        if (round % 2 == 0) {
            expected = expected_output(list, w);
        } else {
            ASSERT_EQ(choose_encoding(list, true), Encoding::utf8) << "round " << round;
            ScriptedHost plain;
            w.set(plain);
            plain.texts_[TextBox::file_name] = u16(list_path);
            const testing::ListRun run = testing::run_list(plain, output_path, RunOptions{.plain_road = true});
            ASSERT_EQ(run.messages, std::vector<std::u16string>{u"生成完毕！"});
            expected = run.output;
        }
        ASSERT_NO_FATAL_FAILURE(
            expect_every_road_writes(list_path, output_path, list.size(), w, expected, random, round));
    }
}

}  // namespace
}  // namespace tarvolen

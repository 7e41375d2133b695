// SPDX-License-Identifier: MIT
// With only the options the window has, tarvolen-filter writes what the window's run writes:
// the same cleaned lines, byte for byte, on random GBK lists and random choices of the fields.

#include "run/run_generation.hpp"
#include "subprocess.hpp"
#include "testing/files.hpp"
#include "testing/list_run.hpp"
#include "testing/scripted_host.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace tarvolen::cli::testing {
namespace {

namespace support = ::tarvolen::testing;

// A GBK list of domain-like lines: CNNIC's brackets now and then, blanks around, GBK names.
std::string random_list(std::mt19937& random) {
    // The GBK characters are spelled as escaped bytes, so the list holds those exact bytes
    // whatever the encoding of this source.
    const char* const pieces[] = {"a", "b", "7", "q", "r", "n", "0", "-", ".", "\xD6\xD0", "\xCE\xC4", " ", "e"};
    const char* const suffixes[] = {".com", ".cn", ".com.cn", ".net", "", ".\xD6\xD0\xB9\xFA"};
    const char* const terminators[] = {"\r\n", "\n", "\r"};
    // Drawn once per list, so a list never mixes line endings.
    const char* const terminator = terminators[random() % 3];
    std::string list;
    // The count runs from 0 to 2999, so an empty list is a possible input too.
    for (std::size_t n = random() % 3000; n > 0; --n) {
        std::string line;
        if (random() % 4 == 0) line += "[";
        // With zero pieces and the empty suffix a line can come out blank, or as bare brackets.
        for (std::size_t i = random() % 12; i > 0; --i) line += pieces[random() % std::size(pieces)];
        line += suffixes[random() % std::size(suffixes)];
        if (random() % 4 == 0) line += "]";
        if (random() % 20 == 0) line = "  " + line + " ";
        list += line + terminator;
    }
    return list;
}

TEST(SameAsWindow, WindowOptionsGiveTheWindowsOutput) {
    // The fixed seed makes each run repeat the same rounds. Adding, removing or reordering a draw,
    // here or in random_list, changes all the rounds after it.
    std::mt19937 random(1414);
    support::TempDir dir;
    const std::u16string texts[] = {u"", u"", u"7", u"a", u"中", u"ab", u"qr"};
    const std::u16string kinds[] = {u"", u".com", u".cn", u".com.cn", u".中国"};
    const std::u16string deletions[] = {u"", u"[", u"]"};
    int compared = 0, kept_some = 0;
    for (int round = 0; round < 40; ++round) {
        // A batch.txt left from an earlier round would fail the check below that a refused run
        // writes no file.
        std::filesystem::remove(dir / "batch.txt");
        support::write_file(dir / "list.txt", random_list(random));
        const std::u16string include = texts[random() % std::size(texts)];
        const std::u16string kind = kinds[random() % std::size(kinds)];
        // The leading deletion is drawn from the first two entries only, so it is empty or "[";
        // the trailing one can also be "]".
        const std::u16string pre = deletions[random() % 2], last = deletions[random() % 3];
        // Zero stands for no length condition and comes up in about a third of rounds; otherwise
        // the length is 1 to 20.
        const int bit = random() % 3 == 0 ? 0 : 1 + static_cast<int>(random() % 20);
        const bool at_most = random() % 2 == 0;
        const int style = static_cast<int>(random() % 3);

        support::ScriptedHost host;
        host.texts_[TextBox::file_name] = support::u16(dir / "list.txt");
        host.texts_[TextBox::pre_del] = pre;
        host.texts_[TextBox::last_del] = last;
        host.texts_[TextBox::include_str] = include;
        host.texts_[TextBox::domain_kind] = kind;
        host.bit = bit;
        host.check1 = at_most;
        // Styles 0, 1 and 2 become option1 values 0, 2 and 3; below, 2 is paired with --digits and
        // 3 with --letters.
        host.option1 = style == 0 ? 0 : style + 1;
        const support::ListRun window = support::run_list(host, dir / "window.txt");
        ASSERT_EQ(window.report.end, RunEnd::finished);

        // Handles ASCII and the two Chinese characters used in the tables above. Any other
        // character would be cut to a single byte, so a new one in those tables needs its own case
        // here.
        auto utf8 = [](std::u16string_view text) {
            std::string out;
            for (const char16_t c : text)
                out += c == u'中' ? "中" : c == u'国' ? "国" : std::string(1, static_cast<char>(c));
            return out;
        };
        std::vector<std::string> args{dir / "list.txt", "-o", dir / "batch.txt"};
        // An empty field leaves its option out altogether instead of passing an empty value.
        if (!include.empty()) args.insert(args.end(), {"--contains", utf8(include)});
        if (!kind.empty()) args.insert(args.end(), {"--kind", utf8(kind)});
        if (!pre.empty()) args.insert(args.end(), {"--pre-del", utf8(pre)});
        if (!last.empty()) args.insert(args.end(), {"--last-del", utf8(last)});
        if (bit != 0) args.insert(args.end(), {"--length", std::to_string(bit)});
        // At-most is what --length means alone, so --exact is added only when a length is set and
        // check1 is off.
        if (bit != 0 && !at_most) args.push_back("--exact");
        if (style == 1) args.push_back("--digits");
        if (style == 2) args.push_back("--letters");
        const Outcome batch = run_filter({.args = args});
        std::string described;
        for (const std::string& a : args) described += " " + a;
        if (batch.status == 2) {
            // Options that let no line through are refused before any file is touched; the
            // window, which has no such check, keeps nothing with them.
            ASSERT_NE(batch.err.find("no line can pass these options"), std::string::npos) << batch.err << described;
            ASSERT_EQ(window.output, "") << described;
            ASSERT_FALSE(exists(dir / "batch.txt")) << described;
            continue;
        }
        // Exit status 0 means at least one line was kept, 1 that the run worked but kept none.
        ASSERT_EQ(batch.status, window.report.lines_kept > 0 ? 0 : 1) << batch.err << described;
        ASSERT_EQ(support::read_file(dir / "batch.txt"), window.output) << described;
        ++compared;
        kept_some += window.output.empty() ? 0 : 1;
    }
    // Refused rounds skip the counters, so these floors stop the test from passing with little
    // compared: at most 15 of the 40 rounds may be refused, and at least 15 must yield some
    // output.
    EXPECT_GE(compared, 25);
    EXPECT_GE(kept_some, 15);
}

}  // namespace
}  // namespace tarvolen::cli::testing

// SPDX-License-Identifier: MIT
#include "run/run_generation.hpp"
#include "testing/files.hpp"
#include "testing/scripted_host.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarvolen {
namespace {

using testing::read_file;
using testing::ScriptedHost;
using testing::TempDir;
using testing::u16;
using testing::write_file;

namespace fs = std::filesystem;

// Runs whole generations against a scripted window and real files in a temporary directory. The
// host supplies the box texts, the options and the save dialog's answer, and records messages,
// button changes and progress for the test to check afterwards. Its hooks act in the middle of a
// run, on the disk while the save dialog is open or on the settings between two lines. Those
// records build up in the host, so tests that loop over cases make a fresh one for each. This text
// is the single message expected of a run that completes.
const std::u16string finished = u"生成完毕！";

class RunGeneration : public ::testing::Test {
protected:
    // Sets just the two paths; the other settings stay as the scripted host starts them, and tests
    // that do not call all_tests_off() depend on those.
    RunGeneration() {
        host.texts_[TextBox::file_name] = u16(list);
        host.save_answer = u16(output);
    }

    // Every test off, as with empty boxes, "不限" and style "不限".
    void all_tests_off() {
        // The deletion boxes are left alone, so a test sets them itself where it needs them.
        host.texts_[TextBox::include_str] = u"";
        host.texts_[TextBox::domain_kind] = u"";
        host.bit = 0;
        host.option1 = 0;
    }

    // The run ended as every run must: button enabled again, after it was disabled.
    void expect_clean_end() {
        // The whole sequence is compared, so a second disable or a missing enable fails too. A run
        // that ends before its progress starts passes the next check with 0 and 0.
        ASSERT_EQ(host.command2_calls, (std::vector<bool>{false, true}));
        EXPECT_EQ(host.started, host.finished);
    }

    // Must stay before `list` and `output`, whose initializers build on it.
    TempDir dir;
    fs::path list = dir / "list.txt";
    fs::path output = dir / "out.txt";
    ScriptedHost host;
};

TEST_F(RunGeneration, EmptyListBoxIsToldAndNothingIsTouched) {
    host.texts_[TextBox::file_name] = u"";
    // The blanks are the probe: had the run trimmed its boxes before checking the list, they would
    // be gone.
    host.texts_[TextBox::pre_del] = u"  new-  ";
    run_generation(host);
    EXPECT_EQ(host.messages, std::vector<std::u16string>{u"请先选择域名列表文件！"});
    EXPECT_TRUE(host.command2_calls.empty());
    EXPECT_TRUE(host.boxes_written.empty());
    EXPECT_EQ(host.texts_[TextBox::pre_del], u"  new-  ");
    EXPECT_EQ(host.save_dialogs, 0);
}

TEST_F(RunGeneration, MissingListIsToldBeforeAnyTrim) {
    write_file(list, "abc.com\n");
    fs::create_directory(dir / "folder");
    // A stray leading space, a missing file and a folder all get the same message. The first shows
    // that the list's path is used exactly as typed, although the file without the space exists.
    const std::u16string paths[] = {u" " + u16(list), u16(dir / "missing.txt"), u16(dir / "folder")};
    for (const std::u16string& path : paths) {
        ScriptedHost fresh;
        fresh.texts_[TextBox::file_name] = path;
        fresh.texts_[TextBox::last_del] = u" x ";
        run_generation(fresh);
        EXPECT_EQ(fresh.messages, std::vector<std::u16string>{u"指定域名列表文件不存在！"});
        EXPECT_TRUE(fresh.command2_calls.empty());
        EXPECT_EQ(fresh.texts_[TextBox::file_name], path);
        EXPECT_EQ(fresh.texts_[TextBox::last_del], u" x ");
        EXPECT_EQ(fresh.save_dialogs, 0);
    }
}

TEST_F(RunGeneration, CancelledSaveDialogEndsSilentlyWithBoxesTrimmed) {
    write_file(list, "abc.com\n");
    host.texts_[TextBox::pre_del] = u"\tnew- ";
    // U+3000, the ideographic space, is trimmed like the ordinary space after it.
    host.texts_[TextBox::include_str] = u"\u3000 7qarn";
    // An empty answer stands for a cancelled dialog.
    host.save_answer = u"";
    run_generation(host);
    EXPECT_TRUE(host.messages.empty());
    expect_clean_end();
    EXPECT_EQ(host.started, 0);
    // Five writes are expected although this test puts blanks into only two boxes.
    EXPECT_EQ(host.boxes_written.size(), 5u);
    EXPECT_EQ(host.texts_[TextBox::pre_del], u"new-");
    EXPECT_EQ(host.texts_[TextBox::include_str], u"7qarn");
    // The list is still the one entry in the folder, so cancelling leaves no new file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(RunGeneration, EmptyListGivesAnEmptyOutput) {
    write_file(list, "");
    // Old contents make it visible that the output is emptied even when there is no line to write.
    write_file(output, "old contents\n");
    run_generation(host);
    EXPECT_EQ(host.messages, std::vector<std::u16string>{finished});
    EXPECT_EQ(read_file(output), "");
    expect_clean_end();
}

TEST_F(RunGeneration, DefaultCriteriaKeepOnlyTheirLines) {
    // Three of the eight lines pass: the first, the second once its outer spaces are trimmed, and
    // the last, which has no terminator. The others fail on a different ending, a further dot
    // before the kind, a missing kind or an empty line.
    write_file(list,
               "x7qarn.com.cn\r\n"
               "  7qarnabc.com.cn  \r\n"
               "x7qarn.cn\r\n"
               "abc.7qarn.com.cn\r\n"
               "a.b7qarn.com.cn\r\n"
               "7qarn\r\n"
               "\r\n"
               "77qarn.com.cn");
    // Longer than the new output, so that bytes left from the old file would show at its end.
    write_file(output, "an older, longer output that must go entirely\n");
    run_generation(host);
    EXPECT_EQ(host.messages, std::vector<std::u16string>{finished});
    // The last line gets "\r\n" although it had no terminator in the list.
    EXPECT_EQ(read_file(output), "x7qarn.com.cn\r\n7qarnabc.com.cn\r\n77qarn.com.cn\r\n");
    expect_clean_end();
    EXPECT_EQ(host.turns, 8);  // one yield for every line, accepted or not
    // Progress has to reach the full size, with the rejected lines and the unterminated last line
    // counted.
    EXPECT_EQ(host.last_bytes_read, host.last_bytes_total);
    EXPECT_EQ(host.last_bytes_total, fs::file_size(list));
}

TEST_F(RunGeneration, OutputHoldsTheCleanedLines) {
    write_file(list, "new-abc.com\nabc.com\nnew-new-x.cn\n[y.cn]\n");
    all_tests_off();
    // The box is trimmed to "new-" before use; with its leading space it would match no line here.
    // The deletion is made once for each line, so "new-new-x.cn" becomes "new-x.cn".
    host.texts_[TextBox::pre_del] = u" new- ";
    run_generation(host);
    EXPECT_EQ(read_file(output), "abc.com\nabc.com\nnew-x.cn\n[y.cn]\n");
    EXPECT_EQ(host.texts_[TextBox::pre_del], u"new-");
}

TEST_F(RunGeneration, GbkLinesAndInvalidBytesComeThroughByteForByte) {
    // Literals are split after some escapes because a hex escape takes in all hex digits that
    // follow: "\xFFb" would be read as one escape.
    write_file(list,
               "\xD6\xD0\xCE\xC4.cn\n"  // 中文.cn
               "[\xD6\xD0\xCE\xC4"
               "1.cn]\n"  // [中文1.cn]
               " [a\x81\xFF"
               "b.cn] \n"     // a lone lead byte, then 0xFF: four characters
               "[\xB0.cn]\n"  // a lone lead before the dot
               "[\xC4\xE3\xBA\xC3"
               "ab.net]\n"      // 你好ab.net
               "[abc\x81]\n");  // a lone lead at the end
    all_tests_off();
    host.texts_[TextBox::pre_del] = u"[";
    host.texts_[TextBox::last_del] = u"]";
    host.option1 = 3;  // letters only
    // The limit counts decoded characters, not bytes: 你好ab is six bytes but four characters and
    // passes, while 中文 is four bytes but two characters and fails.
    host.bit = 4;
    host.check1 = false;  // exactly 4
    run_generation(host);
    EXPECT_EQ(host.messages, std::vector<std::u16string>{finished});
    // Kept lines carry the list's own bytes. 0x81 and 0xFF form no GBK character, so decoding and
    // encoding again could not be relied on to return them.
    EXPECT_EQ(read_file(output),
              "a\x81\xFF"
              "b.cn\n\xC4\xE3\xBA\xC3"
              "ab.net\n");
}

// A domain kind of every length up to past the 64-byte word, those of exactly one, two, four and
// eight bytes and their neighbours among them, with and without each deletion: the lines that
// end in the kind right after the name are kept, whatever the kind's length.
TEST_F(RunGeneration, KindsOfEveryLengthKeepTheirLines) {
    // Has 77 characters, enough for the 71 the longest kind takes. Raising the loop's limit past
    // 78 would need a longer text, since substr() would silently return a shorter kind.
    const std::string letters = "websiteabcdefghijklmnopqrstuvwxyz0123456789-websiteabcdefghijklmnopqrstuvwxyz";
    const struct {
        const char* name;
        std::u16string pre_del, last_del;
    } deletions[] = {{"no deletion", u"", u""},
                     {"front deletion", u"[", u""},
                     {"end deletion", u"", u"]"},
                     {"both deletions", u"[", u"]"}};
    for (std::size_t k = 1; k <= 72; ++k) {
        const std::string kind = "." + letters.substr(0, k - 1);
        for (const auto& d : deletions) {
            SCOPED_TRACE("kind of " + std::to_string(k) + " characters, " + d.name);
            ScriptedHost fresh;
            // Replaces the whole map, so none of the host's starting texts, the required text
            // among them, can reject a line.
            fresh.texts_ = {{TextBox::file_name, u16(list)},
                            {TextBox::domain_kind, std::u16string(kind.begin(), kind.end())},
                            {TextBox::pre_del, d.pre_del},
                            {TextBox::last_del, d.last_del}};
            fresh.save_answer = u16(output);
            const std::string plain = "ab" + kind, front = "[ab" + kind, end = "ab" + kind + "]",
                              both = "[ab" + kind + "]";
            // Beside the four bracket forms stand a name with a dot in it and a kind short of its
            // last character, both to be rejected, and the kind alone, which is kept with an empty
            // name.
            write_file(list, plain + "\n" + front + "\n" + end + "\n" + both + "\n" + "x.ab" + kind + "\n" + "ab" +
                                 kind.substr(0, k - 1) + "\n" + kind + "\n");
            run_generation(fresh);
            EXPECT_EQ(fresh.messages, std::vector<std::u16string>{finished});
            // "[" and "]" are characters of the name and the kind like any other when not deleted.
            const std::string front_kept = d.pre_del.empty() ? front : plain;
            // For the kind ".web" with both deletions this builds "ab.web" four times and then
            // ".web"; with no deletion it is "ab.web", "[ab.web" and ".web", as a line ending in
            // "]" no longer ends in the kind.
            std::string expected = plain + "\n" + front_kept + "\n";
            if (!d.last_del.empty()) expected += plain + "\n" + front_kept + "\n";
            expected += kind + "\n";
            EXPECT_EQ(read_file(output), expected);
        }
    }
}

TEST_F(RunGeneration, ChineseTextsFromTheWindowMatchGbkLines) {
    // Just the first line holds 文, the bytes CE C4. 中国 lacks it, and zhongwen shows that the sound
    // in Latin letters does not count.
    write_file(list, "\xD6\xD0\xCE\xC4\xCD\xF8.cn\n\xD6\xD0\xB9\xFA.cn\nzhongwen.cn\n");  // 中文网, 中国
    all_tests_off();
    host.texts_[TextBox::include_str] = u"文";
    host.texts_[TextBox::domain_kind] = u".cn";
    run_generation(host);
    EXPECT_EQ(read_file(output), "\xD6\xD0\xCE\xC4\xCD\xF8.cn\n");
}

TEST_F(RunGeneration, EachOutputLineEndsWithTheListsFirstTerminator) {
    // In "mixed" the first terminator, CRLF, also replaces the later LF and CR. A list with no
    // terminator at all falls back to LF, and empty lines are kept when every test is off.
    const struct {
        const char* name;
        std::string list;
        std::string output;
    } rows[] = {
        {"lf", "a.cn\nb.cn\n", "a.cn\nb.cn\n"},
        {"crlf", "a.cn\r\nb.cn", "a.cn\r\nb.cn\r\n"},
        {"lone cr", "a.cn\rb.cn\r", "a.cn\rb.cn\r"},
        {"mixed", "a.cn\r\nb.cn\nc.cn\r", "a.cn\r\nb.cn\r\nc.cn\r\n"},
        {"none", "a.cn", "a.cn\n"},
        {"only empty lines", "\n\n", "\n\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedHost fresh;
        fresh.texts_ = {{TextBox::file_name, u16(list)}};
        fresh.save_answer = u16(output);
        write_file(list, row.list);
        run_generation(fresh);
        EXPECT_EQ(fresh.messages, std::vector<std::u16string>{finished});
        EXPECT_EQ(read_file(output), row.output);
    }
}

TEST_F(RunGeneration, ChangeDuringARunTakesEffectFromTheNextLine) {
    write_file(list, "a.com\nb.cn\nc.com\nd.cn\n");
    all_tests_off();
    host.texts_[TextBox::domain_kind] = u".com";
    host.on_turn = [this](std::int64_t line) {
        if (line != 2) return Turn::unchanged;
        host.texts_[TextBox::domain_kind] = u".cn.";  // same length as the captured one
        host.option1 = 3;
        return Turn::changed;
    };
    run_generation(host);
    // Lines 1 and 2 under ".com", lines 3 and 4 under ".cn." (length 4 as captured): none.
    EXPECT_EQ(read_file(output), "a.com\n");

    host.texts_[TextBox::domain_kind] = u".com";
    // The same host serves a second run, so the settings changed by the first hook and the turn
    // count are put back first.
    host.option1 = 0;
    host.turns = 0;
    host.on_turn = [this](std::int64_t line) {
        if (line != 1) return Turn::unchanged;
        // The line "b.cn" tells the two behaviours apart. With the length taken anew its name "b"
        // would fit the limit of exactly 1 and be kept; with 4 as captured, its last four
        // characters are "b.cn", which is not ".cn".
        host.texts_[TextBox::domain_kind] = u".cn";
        host.bit = 1;
        host.check1 = false;
        return Turn::changed;
    };
    write_file(list, "a.com\nb.cn\nccc.cn\nd.com\n");
    run_generation(host);
    // The captured length stays 4, so ".cn" (3 long) matches no later line.
    EXPECT_EQ(read_file(output), "a.com\n");
}

TEST_F(RunGeneration, EmptyingTheDomainKindMidRunRejectsTheRest) {
    write_file(list, "x7qarn.com.cn\ny7qarn.com.cn\nz7qarn.com.cn\n");
    host.on_turn = [this](std::int64_t line) {
        if (line != 1) return Turn::unchanged;
        host.texts_[TextBox::domain_kind] = u"";
        return Turn::changed;
    };
    run_generation(host);
    EXPECT_EQ(read_file(output), "x7qarn.com.cn\n");
    EXPECT_EQ(host.messages, std::vector<std::u16string>{finished});
}

TEST_F(RunGeneration, ClosingTheWindowStopsQuietlyKeepingWhatWasWritten) {
    write_file(list, "a.cn\nb.cn\nc.cn\nd.cn\n");
    all_tests_off();
    host.on_turn = [](std::int64_t line) { return line == 2 ? Turn::closing : Turn::unchanged; };
    run_generation(host);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(read_file(output), "a.cn\nb.cn\n");
    EXPECT_EQ(host.turns, 2);
    expect_clean_end();
    // Progress is ended exactly once even though the run stops early.
    EXPECT_EQ(host.finished, 1);
}

TEST_F(RunGeneration, WriteFailureIsToldAndNotCalledFinished) {
    write_file(list, "a.cn\n");
    all_tests_off();
    // On Linux this device can be opened, but writes to it fail with ENOSPC. That leads past the
    // creation of the output to the failure of writing, whose message gives the disk-full reason.
    host.save_answer = u"/dev/full";
    run_generation(host);
    EXPECT_EQ(host.messages, std::vector<std::u16string>{u"写入输出文件失败：/dev/full\n（磁盘空间不足）"});
    expect_clean_end();
}

TEST_F(RunGeneration, ListGoneDuringTheSaveDialogLeavesTheOutputAlone) {
    write_file(list, "a.cn\n");
    write_file(output, "keep me\n");
    // The list still exists when the run first checks it and vanishes while the dialog is open, so
    // the failure comes from opening it.
    host.on_save_dialog = [this] { fs::remove(list); };
    run_generation(host);
    EXPECT_EQ(host.messages,
              std::vector<std::u16string>{u"无法打开域名列表文件：" + u16(list) + u"\n（文件或文件夹不存在）"});
    // Holds only if the list is opened before the output is emptied; the other order would destroy
    // the old output for nothing.
    EXPECT_EQ(read_file(output), "keep me\n");
    expect_clean_end();

    ScriptedHost fresh;
    fresh.texts_[TextBox::file_name] = u16(list);
    fresh.save_answer = u16(dir / "new.txt");
    write_file(list, "a.cn\n");
    // A folder now bears the list's name, so the path exists but cannot serve as a list.
    fresh.on_save_dialog = [this] {
        fs::remove(list);
        fs::create_directory(list);
    };
    run_generation(fresh);
    // Must stop the test here on a mismatch, because the next line indexes the first message.
    ASSERT_EQ(fresh.messages.size(), 1u);
    // Position 0 means the message begins with this text; the reason after it is left open.
    EXPECT_EQ(fresh.messages[0].rfind(u"无法打开域名列表文件：", 0), 0u);
    EXPECT_FALSE(fs::exists(dir / "new.txt"));
}

TEST_F(RunGeneration, OutputThatCannotBeCreatedIsTold) {
    write_file(list, "a.cn\n");
    fs::create_directory(dir / "folder");
    // The two rows fail for different reasons, a parent folder that does not exist and a path that
    // is itself a folder, and the message has to tell them apart.
    const struct {
        fs::path output;
        std::u16string message;
    } rows[] = {
        {dir / "missing" / "out.txt",
         u"无法创建输出文件：" + u16(dir / "missing" / "out.txt") + u"\n（文件或文件夹不存在）"},
        {dir / "folder", u"无法创建输出文件：" + u16(dir / "folder") + u"\n（该路径是一个文件夹）"},
    };
    for (const auto& row : rows) {
        ScriptedHost fresh;
        fresh.texts_[TextBox::file_name] = u16(list);
        fresh.save_answer = u16(row.output);
        run_generation(fresh);
        EXPECT_EQ(fresh.messages, std::vector<std::u16string>{row.message});
        // The button is enabled again after a failed creation too.
        EXPECT_EQ(fresh.command2_calls, (std::vector<bool>{false, true}));
    }
    EXPECT_EQ(read_file(list), "a.cn\n");
}

TEST_F(RunGeneration, OutputThatIsTheListIsRefused) {
    const std::string bytes = "x7qarn.com.cn\nabc.com\n";
    write_file(list, bytes);
    fs::create_directory(dir / "sub");
    fs::create_symlink(list, dir / "link.txt");
    fs::create_hard_link(list, dir / "hard.txt");
    // Comparing path texts would catch just the first of these. The others reach the same file
    // through "..", a symbolic link and a hard link.
    const fs::path spellings[] = {list, dir / "sub" / ".." / "list.txt", dir / "link.txt", dir / "hard.txt"};
    for (const fs::path& spelling : spellings) {
        SCOPED_TRACE(spelling.string());
        ScriptedHost fresh;
        fresh.texts_[TextBox::file_name] = u16(list);
        fresh.save_answer = u16(spelling);
        run_generation(fresh);
        EXPECT_EQ(fresh.messages, std::vector<std::u16string>{u"输出文件不能是域名列表文件本身！"});
        EXPECT_EQ(fresh.command2_calls, (std::vector<bool>{false, true}));
        // The refusal has to come before the output is opened for writing, since that would empty
        // the list itself.
        EXPECT_EQ(read_file(list), bytes);
    }
}

TEST_F(RunGeneration, LongListsStreamThroughManyBlocks) {
    std::string bytes, expected;
    // Makes well over five megabytes. The numbers grow from one digit to six, so line lengths vary
    // and lines are cut at different places where one block ends and the next begins.
    for (int i = 0; i < 300000; ++i) {
        const std::string line = (i % 3 == 0 ? "n" : "") + std::to_string(i) + "7qarn.com.cn";
        bytes += line + "\n";
        // A line to be rejected follows most of the kept ones, but not where i is a multiple of 7,
        // so the two kinds do not simply alternate. For i = 0 there is "n07qarn.com.cn" alone; for
        // i = 1, "17qarn.com.cn" and then "  1.cn  ".
        if (i % 7 != 0) bytes += "  " + std::to_string(i) + ".cn  \n";
        expected += line + "\n";
    }
    write_file(list, bytes);
    run_generation(host);
    EXPECT_EQ(host.messages, std::vector<std::u16string>{finished});
    EXPECT_EQ(read_file(output), expected);
}

}  // namespace
}  // namespace tarvolen

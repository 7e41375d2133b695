// SPDX-License-Identifier: MIT
// Whole runs on lists as they come: compressed lists give the plain list's output byte for
// byte, on both roads; their failures end the run with the reason and keep what was written;
// UTF-8 lists are judged as UTF-8 and written back as their bytes; GBK lists stay GBK.

#include "run/run_generation.hpp"
#include "testing/files.hpp"
#include "testing/scripted_host.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tarvolen {
namespace {

using testing::utf8_of;

using testing::DeferringHost;
using testing::read_file;
using testing::ScriptedHost;
using testing::TempDir;
using testing::u16;
using testing::write_file;
namespace fs = std::filesystem;

const std::u16string finished = u"生成完毕！";

void shell(const fs::path& dir, const std::string& command) {
    const std::string line = "cd '" + dir.string() + "' && { " + command + "; } >/dev/null 2>&1";
    ASSERT_EQ(std::system(line.c_str()), 0) << command;
}

// A GBK list like the daily ones, with what each setting below looks for.
std::string gbk_list(std::size_t lines, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    const char* const suffixes[] = {".com", ".cn", ".com.cn", ".net"};
    std::string out;
    for (std::size_t i = 0; i < lines; ++i) {
        if (rng() % 50 == 0) out += ' ';
        const std::size_t length = 1 + rng() % 12;
        if (rng() % 8 == 0) {
            for (std::size_t k = 0; k < length / 2 + 1; ++k) {
                out += static_cast<char>(0xB0 + rng() % 0x28);
                out += static_cast<char>(0xA1 + rng() % 0x5E);
            }
        } else {
            for (std::size_t k = 0; k < length; ++k) out += "abcdefghij0123456789-"[rng() % 21];
        }
        if (rng() % 40 == 0) out += "7qarn";
        out += suffixes[rng() % 4];
        out += "\r\n";
    }
    return out;
}

struct Settings {
    const char* name;
    std::function<void(ScriptedHost&)> apply;
};

const std::vector<Settings>& settings_table() {
    static const std::vector<Settings> table = {
        {"the window's start", [](ScriptedHost&) {}},
        {"every test off", [](ScriptedHost& h) { testing::all_tests_off(h); }},
        {"letters, at most 5, .com",
         [](ScriptedHost& h) {
             testing::all_tests_off(h);
             h.texts_[TextBox::domain_kind] = u".com";
             h.bit = 5;
             h.option1 = 3;
         }},
        {"a Chinese required text, front deletion",
         [](ScriptedHost& h) {
             testing::all_tests_off(h);
             h.texts_[TextBox::include_str] = u"啊";
             h.texts_[TextBox::pre_del] = u"a";
         }},
    };
    return table;
}

struct Outcome {
    RunReport report;
    std::vector<std::u16string> messages;
    std::string output;
};

Outcome run(const fs::path& list, const fs::path& output, const Settings& settings, bool plain_road,
            EncodingOption encoding = EncodingOption::automatic) {
    DeferringHost host;
    host.texts_[TextBox::file_name] = u16(list);
    host.save_answer = u16(output);
    settings.apply(host);
    Outcome out;
    out.report = run_generation(host, RunOptions{.plain_road = plain_road, .encoding = encoding});
    out.messages = host.messages;
    out.output = read_file(output);
    return out;
}

// Each compression and archive kind holding the same GBK list gives the plain list's output,
// byte for byte, on the fast roads and on the plain one.
TEST(CompressedLists, GiveThePlainListsOutput) {
    TempDir dir;
    const std::string list = gbk_list(40000, 11);
    write_file(dir / "list.txt", list);
    const std::size_t half = list.find("\r\n", list.size() / 2) + 2;
    write_file(dir / "a.txt", list.substr(0, half));
    write_file(dir / "b.txt", list.substr(half));
    const struct {
        const char* name;
        const char* command;
    } kinds[] = {
        {"gzip", "gzip -c list.txt > f"},
        {"bzip2", "bzip2 -c list.txt > f"},
        {"xz", "xz -c list.txt > f"},
        {"zstd", "zstd -q -c list.txt > f"},
        {"lz4", "lz4 -q -c list.txt > f"},
        {"zip", "zip -q f.zip list.txt && mv f.zip f"},
        {"zip of two members", "zip -q f.zip a.txt b.txt && mv f.zip f"},
        {"7z", "7z a -bd f.7z a.txt b.txt && mv f.7z f"},
        {"tar", "tar -cf f list.txt"},
        {"tar.gz", "tar -czf f a.txt b.txt"},
    };
    std::vector<Outcome> plain;
    for (const Settings& s : settings_table()) {
        plain.push_back(run(dir / "list.txt", dir / "plain.out", s, false));
        ASSERT_EQ(plain.back().messages, std::vector<std::u16string>{finished});
    }
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        fs::remove(dir / "f");
        shell(dir.path(), kind.command);
        for (std::size_t i = 0; i < settings_table().size(); ++i) {
            SCOPED_TRACE(settings_table()[i].name);
            for (const bool plain_road : {false, true}) {
                const Outcome got = run(dir / "f", dir / "out", settings_table()[i], plain_road);
                EXPECT_EQ(got.messages, std::vector<std::u16string>{finished});
                EXPECT_TRUE(got.output == plain[i].output)
                    << got.output.size() << " bytes, not " << plain[i].output.size();
                EXPECT_EQ(got.report.lines_read, plain[i].report.lines_read);
                EXPECT_EQ(got.report.lines_kept, plain[i].report.lines_kept);
            }
        }
    }
}

// Progress counts the compressed bytes read, up to the compressed file's size.
TEST(CompressedLists, ProgressCountsCompressedBytes) {
    TempDir dir;
    write_file(dir / "list.txt", gbk_list(200000, 12));
    shell(dir.path(), "gzip -c list.txt > list.gz");
    DeferringHost host;
    host.texts_[TextBox::file_name] = u16(dir / "list.gz");
    host.save_answer = u16(dir / "out");
    host.spans = {3000};
    testing::all_tests_off(host);
    ASSERT_EQ(run_generation(host, RunOptions{}).end, RunEnd::finished);
    const std::uint64_t size = fs::file_size(dir / "list.gz");
    ASSERT_GT(host.turn_bytes.size(), 10u);
    for (std::size_t i = 1; i < host.turn_bytes.size(); ++i) EXPECT_LE(host.turn_bytes[i - 1], host.turn_bytes[i]);
    EXPECT_LE(host.turn_bytes.back(), size);
    EXPECT_GT(host.turn_bytes.back(), size / 2);

    ScriptedHost scripted;
    scripted.texts_[TextBox::file_name] = u16(dir / "list.gz");
    scripted.save_answer = u16(dir / "out");
    ASSERT_EQ(run_generation(scripted, RunOptions{}).end, RunEnd::finished);
    EXPECT_EQ(scripted.last_bytes_total, size);
    EXPECT_LE(scripted.last_bytes_read, size);
}

// Each member is a run of lines; a member without a final terminator still ends its last line.
TEST(CompressedLists, AMemberWithoutAFinalTerminator) {
    TempDir dir;
    write_file(dir / "a.txt", "a.com\r\nb.com");
    write_file(dir / "b.txt", "c.com\r\n");
    shell(dir.path(), "zip -q f.zip a.txt b.txt");
    Settings off{"off", [](ScriptedHost& h) { testing::all_tests_off(h); }};
    const Outcome got = run(dir / "f.zip", dir / "out", off, false);
    EXPECT_EQ(got.messages, std::vector<std::u16string>{finished});
    EXPECT_EQ(got.output, "a.com\r\nb.com\r\nc.com\r\n");
    EXPECT_EQ(got.report.lines_read, 3u);
}

// A compressed list that cannot be read to its end: the reason, the lines written before it
// kept, and never the finished message; on both roads.
TEST(CompressedLists, FailuresKeepTheLinesBeforeAndSayWhy) {
    TempDir dir;
    const std::string list = gbk_list(60000, 13);
    write_file(dir / "list.txt", list);
    write_file(dir / "small.txt", "a.com\r\nb.com\r\n");
    fs::create_directory(dir / "only");
    shell(dir.path(),
          "gzip -c list.txt > l.gz && zip -q two.zip small.txt list.txt && zip -q -P pw enc.zip small.txt && "
          "zip -q -r dir.zip only");
    const std::string gz = read_file(dir / "l.gz");
    write_file(dir / "cut.gz", gz.substr(0, gz.size() * 2 / 3));
    std::string zip = read_file(dir / "two.zip");
    for (std::size_t i = 0; i < 64; ++i) zip[zip.size() / 2 + i] = static_cast<char>(zip[zip.size() / 2 + i] ^ 0x5A);
    write_file(dir / "corrupt.zip", zip);
    write_file(dir / "empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    const Settings off{"off", [](ScriptedHost& h) { testing::all_tests_off(h); }};
    const std::string whole = run(dir / "list.txt", dir / "out", off, false).output;
    const struct {
        const char* file;
        std::u16string reason;
        std::string kept;  // the output starts with this
    } rows[] = {
        {"cut.gz", u"压缩数据已损坏或不完整", whole.substr(0, whole.size() / 4)},
        {"corrupt.zip", u"压缩数据已损坏或不完整", "a.com\r\nb.com\r\n"},
        {"enc.zip", u"压缩包中的文件已加密，无法读取", ""},
        {"dir.zip", u"压缩包中没有普通文件", ""},
        {"empty.zip", u"压缩包中没有普通文件", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        for (const bool plain_road : {false, true}) {
            // With no earlier output, the lines written before the failure are put in place.
            fs::remove(dir / "out");
            const Outcome got = run(dir / row.file, dir / "out", off, plain_road);
            EXPECT_EQ(got.report.end, RunEnd::list_not_read);
            EXPECT_EQ(got.messages, std::vector<std::u16string>{u"读取域名列表文件失败：" + u16(dir / row.file) +
                                                                u"\n（" + row.reason + u"）"});
            EXPECT_TRUE(got.output.starts_with(row.kept)) << got.output.size();
            // Whole lines only, each of them a line of the list, in order.
            EXPECT_TRUE(got.output.empty() || got.output.ends_with("\r\n"));
            EXPECT_TRUE(std::string_view(row.file) != "cut.gz" || whole.starts_with(got.output));
        }
    }
}

const std::string mark = "\xEF\xBB\xBF";

// A UTF-8 list is judged as UTF-8: a character is a code point, the output is the list's own
// bytes of each kept range, with and without a mark, with CRLF, with invalid bytes (which,
// without a mark, make the first block no UTF-8: they come with a mark here).
TEST(Utf8Lists, JudgedAsUtf8AndWrittenAsTheirBytes) {
    TempDir dir;
    const std::string lines =
        utf8_of(u"中国.cn\r\n中文网.com\r\nab.cn\r\n  空格.cn  \r\n7qarn中.com.cn\r\n新-1.cn\r\n");
    const std::string invalid = "\xFF\xE4\xB8\xAD.cn\r\n";  // an invalid byte, then 中
    const struct {
        const char* name;
        std::function<void(ScriptedHost&)> apply;
        std::string kept;
        bool keeps_invalid;
    } rows[] = {
        {"required 中, kind .cn",
         [](ScriptedHost& h) {
             testing::all_tests_off(h);
             h.texts_[TextBox::include_str] = u"中";
             h.texts_[TextBox::domain_kind] = u".cn";
         },
         utf8_of(u"中国.cn\r\n"), true},
        {"exactly 2 characters",
         [](ScriptedHost& h) {
             testing::all_tests_off(h);
             h.bit = 2;
             h.check1 = false;
         },
         utf8_of(u"中国.cn\r\nab.cn\r\n空格.cn\r\n"), true},
        {"letters only, .com",
         [](ScriptedHost& h) {
             testing::all_tests_off(h);
             h.texts_[TextBox::domain_kind] = u".com";
             h.option1 = 3;
         },
         utf8_of(u"中文网.com\r\n"), false},
        {"the window's start", [](ScriptedHost&) {}, utf8_of(u"7qarn中.com.cn\r\n"), false},
        {"front deletion of a Chinese text",
         [](ScriptedHost& h) {
             testing::all_tests_off(h);
             h.texts_[TextBox::pre_del] = u"中";
             h.bit = 1;
             h.check1 = false;
         },
         utf8_of(u"国.cn\r\n"), false},
    };
    write_file(dir / "plain.txt", lines);
    write_file(dir / "marked.txt", mark + lines + invalid);
    shell(dir.path(), "gzip -c marked.txt > marked.gz && zstd -q -c plain.txt > plain.zst");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Settings s{row.name, row.apply};
        for (const bool plain_road : {false, true}) {
            // Without a mark the list's own bytes decide.
            for (const char* file : {"plain.txt", "plain.zst"}) {
                const Outcome unmarked = run(dir / file, dir / "out", s, plain_road);
                EXPECT_EQ(unmarked.messages, std::vector<std::u16string>{finished});
                EXPECT_EQ(unmarked.output, row.kept) << file;
            }
            // With one, the output starts with it, and the first line is judged without it.
            for (const char* file : {"marked.txt", "marked.gz"}) {
                const Outcome marked = run(dir / file, dir / "out", s, plain_road);
                EXPECT_EQ(marked.output, mark + row.kept + (row.keeps_invalid ? invalid : "")) << file;
            }
            // The batch command's --encoding utf-8 reads the same.
            EXPECT_EQ(run(dir / "plain.txt", dir / "out", s, plain_road, EncodingOption::utf8).output, row.kept);
        }
    }
    // Read as GBK, which the list is not, 中 is nowhere.
    const Settings han{"中", [](ScriptedHost& h) {
                           testing::all_tests_off(h);
                           h.texts_[TextBox::include_str] = u"中";
                       }};
    EXPECT_EQ(run(dir / "plain.txt", dir / "out", han, false, EncodingOption::cp936).output, "");
    // Without its mark, the invalid byte in the first block makes the list GBK, as it was.
    write_file(dir / "invalid.txt", lines + invalid);
    EXPECT_EQ(run(dir / "invalid.txt", dir / "out", han, false).output, "");
    EXPECT_EQ(run(dir / "invalid.txt", dir / "out", han, false, EncodingOption::utf8).output,
              utf8_of(u"中国.cn\r\n中文网.com\r\n7qarn中.com.cn\r\n") + invalid);
    // A list read as GBK keeps the mark's bytes as those of its first line; read as UTF-8 its
    // output starts with the mark all the same.
    const Settings off{"off", [](ScriptedHost& h) { testing::all_tests_off(h); }};
    const std::string cleaned =
        utf8_of(u"中国.cn\r\n中文网.com\r\nab.cn\r\n空格.cn\r\n7qarn中.com.cn\r\n新-1.cn\r\n") + invalid;
    EXPECT_EQ(run(dir / "marked.txt", dir / "out", off, false, EncodingOption::cp936).output, mark + cleaned);
    EXPECT_EQ(run(dir / "marked.txt", dir / "out", off, false).output, mark + cleaned);
    // A length test on the first line: with the mark taken off, 中国 is 2 characters.
    const Settings two{"2", [](ScriptedHost& h) {
                           testing::all_tests_off(h);
                           h.bit = 2;
                           h.check1 = false;
                           h.texts_[TextBox::domain_kind] = u".cn";
                       }};
    EXPECT_EQ(run(dir / "marked.txt", dir / "out", two, false).output,
              mark + utf8_of(u"中国.cn\r\nab.cn\r\n空格.cn\r\n") + invalid);
}

// The code page is chosen from the first block: a UTF-8 list whose first megabyte is ASCII is
// read as GBK, as before, and --encoding utf-8 reads it right.
TEST(Utf8Lists, ChosenFromTheFirstBlock) {
    TempDir dir;
    std::string list;
    for (int i = 0; i < 200000; ++i) list += "n" + std::to_string(i) + ".cn\n";
    const std::string chinese = utf8_of(u"中国.cn\n中文.cn\n");
    write_file(dir / "late.txt", list + chinese);
    write_file(dir / "early.txt", chinese + list);
    const Settings han{"中", [](ScriptedHost& h) {
                           testing::all_tests_off(h);
                           h.texts_[TextBox::include_str] = u"中";
                       }};
    for (const bool plain_road : {false, true}) {
        EXPECT_EQ(run(dir / "early.txt", dir / "out", han, plain_road).output, chinese);
        EXPECT_EQ(run(dir / "late.txt", dir / "out", han, plain_road).output, "");
        EXPECT_EQ(run(dir / "late.txt", dir / "out", han, plain_road, EncodingOption::utf8).output, chinese);
    }
}

// GBK lists stay GBK, also where their bytes happen to be valid UTF-8: the same output as read
// as GBK by force, and their characters found.
TEST(Utf8Lists, GbkListsWhoseBytesAreUtf8InPlacesStayGbk) {
    TempDir dir;
    // 模 (C4 A3) reads as U+0123, 锟斤拷 as two U+FFFD, and (E4 A1)(B0 E4)(B0 A1) as two
    // ideographs: each well-formed UTF-8; with ordinary GBK names around them, or alone.
    const std::string odd = "\xC4\xA3.cn\r\n\xEF\xBF\xBD\xEF\xBF\xBD.cn\r\n\xE4\xA1\xB0\xE4\xB0\xA1.cn\r\n";
    const std::string lists[] = {odd, odd + gbk_list(2000, 14), gbk_list(2000, 15) + odd,
                                 "\xE4\xA1\xB0\xE4\xB0\xA1.cn\r\n"};
    const Settings mo{"模", [](ScriptedHost& h) {
                          testing::all_tests_off(h);
                          h.texts_[TextBox::include_str] = u"模";
                      }};
    for (const std::string& list : lists) {
        write_file(dir / "list.txt", list);
        for (const Settings& s : settings_table()) {
            SCOPED_TRACE(s.name);
            EXPECT_EQ(run(dir / "list.txt", dir / "out", s, false).output,
                      run(dir / "list.txt", dir / "gbk", s, false, EncodingOption::cp936).output);
        }
        if (list.find("\xC4\xA3") != std::string::npos) {
            EXPECT_EQ(run(dir / "list.txt", dir / "out", mo, false).output, "\xC4\xA3.cn\r\n");
        }
    }
}

// Random UTF-8 lists, invalid bytes among them, on the fast roads and on the plain one.
TEST(Utf8Lists, FastRoadsAgreeWithThePlainRoad) {
    TempDir dir;
    std::mt19937_64 rng(16);
    const std::vector<std::string> parts = {"a",
                                            "7",
                                            "-",
                                            ".",
                                            " ",
                                            "7qarn",
                                            ".com",
                                            ".cn",
                                            ".com.cn",
                                            utf8_of(u"中"),
                                            utf8_of(u"国"),
                                            utf8_of(u"　"),
                                            utf8_of(u"ａ"),
                                            "\xFF",
                                            "\xE4\xB8",
                                            "\xC3\xA9",
                                            "\r\n",
                                            "\n",
                                            "\r"};
    for (int round = 0; round < 12; ++round) {
        std::string list = mark;
        for (int i = 0; i < 4000; ++i) list += parts[rng() % parts.size()];
        write_file(dir / "list.txt", list);
        for (const Settings& s : settings_table()) {
            SCOPED_TRACE(s.name);
            EXPECT_EQ(run(dir / "list.txt", dir / "fast", s, false).output,
                      run(dir / "list.txt", dir / "plain", s, true).output);
        }
    }
}

}  // namespace
}  // namespace tarvolen

// SPDX-License-Identifier: MIT
// tarvolen-filter on lists as they come: compressed files and compressed standard input, UTF-8
// lists, --encoding, and the failures of a compressed list.

#include "subprocess.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tarvolen::cli::testing {
namespace {

// Runs the filter as a separate program on compressed, encrypted, damaged and UTF-8 lists and
// checks its output, messages and exit status. A test first writes a plain list into a folder of
// its own, then lets command line tools make the other forms from it, so the plain list says what
// the output must be. The same bytes may reach the program by file name, as redirected standard
// input or through a pipe. Fixtures have to exist before the run that reads them, and the folder
// goes away with its object at the end of the test.
class Folder {
public:
    Folder() : path_(make_temp_dir()) {}
    ~Folder() { remove_tree(path_); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    // The / operator binds tighter than +, so the long messages below can join text and paths
    // without parentheses.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

    // A fixture made by the Debian tools in the folder.
    void shell(const std::string& command) const {
        // The braces make the redirection cover the whole chain of commands, and the && keeps them
        // from running in another folder when cd fails.
        const std::string line = "cd '" + path_ + "' && { " + command + "; } >/dev/null 2>&1";
        // ASSERT_EQ returns from the function it stands in, which is why this one returns void.
        // The failure shows the command without the wrapping.
        ASSERT_EQ(std::system(line.c_str()), 0) << command;
    }

private:
    std::string path_;
};

// GBK, CRLF; "中文" is D6D0 CEC4.
std::string gbk_list(int lines) {
    std::string out;
    for (int i = 0; i < lines; ++i) {
        out += i % 7 == 0 ? "\xD6\xD0\xCE\xC4" + std::to_string(i) : "n" + std::to_string(i);
        out += i % 3 == 0 ? ".cn\r\n" : ".com\r\n";
    }
    return out;
}

TEST(CompressedLists, FromAFileAndFromStandardInput) {
    Folder dir;
    const std::string list = gbk_list(50000);
    write_file(dir / "list.txt", list);
    dir.shell(
        "gzip -c list.txt > list.gz && xz -c list.txt > list.xz && zstd -q -c list.txt > list.zst && "
        "zip -q list.zip list.txt");
    // Only numbers divisible by both 7 and 3 pass, that is every 21st line: 2381 of the 50000.
    const std::vector<std::string> criteria = {"--contains", "中", "--kind", ".cn", "--stats"};
    auto args = criteria;
    args.push_back(dir / "list.txt");
    const Outcome plain = run_filter({.args = args});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The plain run is the yardstick for the compressed ones, so it must have kept something;
    // otherwise empty outputs would agree with each other.
    ASSERT_FALSE(plain.out.empty());
    for (const char* file : {"list.gz", "list.xz", "list.zst", "list.zip"}) {
        SCOPED_TRACE(file);
        // Starts again from the criteria, because the pass before left "-" in the last place.
        args = criteria;
        args.push_back(dir / file);
        const Outcome named = run_filter({.args = args});
        EXPECT_EQ(named.status, 0) << named.err;
        EXPECT_EQ(named.out, plain.out);
        EXPECT_EQ(named.err, plain.err);  // the same "read N lines, kept M"
        args.back() = "-";
        // Here standard input is the compressed file itself, while the run after it gets the same
        // bytes through a pipe.
        const Outcome piped = run_filter({.args = args, .stdin_path = dir / file});
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.out, plain.out);
        // Through a pipe, as "curl … | tarvolen-filter -" brings it.
        const Outcome streamed = run_filter({.args = args, .stdin_chunks = {{read_file(dir / file), 0}}});
        EXPECT_EQ(streamed.status, 0) << streamed.err;
        EXPECT_EQ(streamed.out, plain.out);
    }
}

TEST(CompressedLists, AFailureNamesTheReasonAndKeepsTheLinesBefore) {
    Folder dir;
    const std::string list = gbk_list(200000);
    write_file(dir / "list.txt", list);
    dir.shell("gzip -c list.txt > list.gz && zip -q -P pw enc.zip list.txt");
    const std::string gz = read_file(dir / "list.gz");
    // Half of the gzip data decodes to a good part of the list and then breaks off without the
    // stream's end.
    write_file(dir / "cut.gz", gz.substr(0, gz.size() / 2));
    const Outcome cut = run_filter({.args = {"--stats", dir / "cut.gz", "-o", dir / "out.txt"}});
    EXPECT_EQ(cut.status, 2);
    const std::string message = "tarvolen-filter: 读取域名列表文件失败：" + dir / "cut.gz" +
                                "（压缩数据已损坏或不完整） (cannot read the list file " + dir / "cut.gz" +
                                ": the compressed data is damaged or incomplete)\n";
    // Only the start is compared, because the --stats line follows the message.
    EXPECT_TRUE(cut.err.starts_with(message)) << cut.err;
    const std::string kept = read_file(dir / "out.txt");
    // A quarter of the list is a loose lower bound for what half the compressed data yields. It
    // shows that lines decoded before the damage reach the output.
    EXPECT_GT(kept.size(), list.size() / 4);
    EXPECT_TRUE(list.starts_with(kept));
    std::size_t kept_lines = 0;
    for (const char c : kept) kept_lines += c == '\n';
    const std::string stats = cut.err.substr(message.size());
    // How many lines were read depends on where decoding stopped, so that number is left open. The
    // kept number must match the line ends counted in the output.
    EXPECT_TRUE(stats.starts_with("read ") && stats.ends_with(" lines, kept " + std::to_string(kept_lines) + "\n"))
        << stats;

    const Outcome encrypted = run_filter({.args = {dir / "enc.zip", "-o", dir / "out.txt"}});
    EXPECT_EQ(encrypted.status, 2);
    EXPECT_EQ(encrypted.err, "tarvolen-filter: 读取域名列表文件失败：" + dir / "enc.zip" +
                                 "（压缩包中的文件已加密，无法读取） (cannot read the list file " + dir / "enc.zip" +
                                 ": a file of the archive is encrypted)\n");
}

// Through a pipe too, a compressed list is read to its end: a zip short of its last byte, bytes
// after a tar or after a tar's compressed stream end the run with their reason, status 2 and
// only lines of the list written.
TEST(CompressedLists, OnAPipeTheDataEndsWhereTheFileDoes) {
    Folder dir;
    const std::string list = gbk_list(20000);
    write_file(dir / "list.txt", list);
    dir.shell("zip -q l.zip list.txt && tar -cf l.tar list.txt && tar -cjf l.tbz2 list.txt");
    const std::string damaged =
        "（压缩数据已损坏或不完整） (cannot read the list file /dev/stdin: the compressed data is damaged or "
        "incomplete)\n";
    const std::string trailing =
        "（压缩数据之后还有多余的字节） (cannot read the list file /dev/stdin: bytes follow the compressed data)\n";
    // The reasons are references to the two strings above, which therefore have to outlive the
    // rows.
    const struct {
        const char* name;
        std::string bytes;
        const std::string& reason;
    } rows[] = {
        {"zip short of its last byte", read_file(dir / "l.zip").substr(0, read_file(dir / "l.zip").size() - 1),
         damaged},
        {"tar and bytes after it", read_file(dir / "l.tar") + "no data\n", trailing},
        {"tar.bz2 and bytes after it", read_file(dir / "l.tbz2") + "no data\n", trailing},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome out = run_filter({.args = {"-", "-o", dir / "out.txt"}, .stdin_chunks = {{row.bytes, 0}}});
        EXPECT_EQ(out.status, 2);
        // A list read from "-" is named /dev/stdin in the message.
        EXPECT_TRUE(out.err.ends_with(row.reason)) << out.err;
        // An empty output passes as well, as does any run of bytes from the list's start.
        EXPECT_TRUE(list.starts_with(read_file(dir / "out.txt")));
    }
}

// libarchive and ISA-L are loaded only for a compressed list: with a library of neither kind in
// their place, a plain list is read as ever, and a compressed one fails with the library named.
TEST(CompressedLists, AMissingLibraryIsNamedWithItsPackage) {
    Folder dir;
    const std::string list = gbk_list(1000);
    write_file(dir / "list.txt", list);
    dir.shell("gzip -c list.txt > list.gz && xz -c list.txt > list.xz && tar -czf list.tgz list.txt");
    // One and the same file is copied under both library names. The loader finds it there by name,
    // but it offers nothing the program can use.
    const std::string libraries = dir / "libraries";
    dir.shell("mkdir libraries && cp '" TARVOLEN_STAND_IN_PATH "' libraries/" TARVOLEN_ARCHIVE_SONAME
              " && cp '" TARVOLEN_STAND_IN_PATH "' libraries/" TARVOLEN_INFLATE_SONAME);
    // The loader searches LD_LIBRARY_PATH before the system's own folders, so the copies win over
    // installed libraries.
    const std::vector<std::string> environment = {"LD_LIBRARY_PATH=" + libraries};

    const Outcome plain = run_filter({.args = {dir / "list.txt"}, .environment = environment});
    EXPECT_EQ(plain.status, 0) << plain.err;
    // Without criteria and with nothing to trim, the output equals the list byte for byte, CRLF
    // included.
    EXPECT_EQ(plain.out, list);

    const std::string archive_reason =
        "无法加载解压缩所需的库 " TARVOLEN_ARCHIVE_SONAME "，请安装软件包 " TARVOLEN_ARCHIVE_PACKAGE;
    const std::string inflate_reason =
        "无法加载解压缩所需的库 " TARVOLEN_INFLATE_SONAME "，请安装软件包 " TARVOLEN_INFLATE_PACKAGE;
    const std::string archive_english = "cannot load the decompression library " TARVOLEN_ARCHIVE_SONAME
                                        "; install the package " TARVOLEN_ARCHIVE_PACKAGE;
    const std::string inflate_english = "cannot load the decompression library " TARVOLEN_INFLATE_SONAME
                                        "; install the package " TARVOLEN_INFLATE_PACKAGE;
    // The .tgz row expects the inflater's name, not the archive library's: the gzip layer is
    // opened first, so its library is the first to be missed.
    const struct {
        const char* file;
        const std::string& reason;
        const std::string& english;
    } rows[] = {{"list.gz", inflate_reason, inflate_english},
                {"list.xz", archive_reason, archive_english},
                {"list.tgz", inflate_reason, inflate_english}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const Outcome failed =
            run_filter({.args = {dir / row.file, "-o", dir / "out.txt"}, .environment = environment});
        EXPECT_EQ(failed.status, 2);
        EXPECT_EQ(failed.err, "tarvolen-filter: 读取域名列表文件失败：" + dir / row.file + "（" + row.reason +
                                  "） (cannot read the list file " + dir / row.file + ": " + row.english + ")\n");
        EXPECT_EQ(read_file(dir / "out.txt"), "");
        // From standard input the same.
        const Outcome piped = run_filter({.args = {"-"}, .stdin_path = dir / row.file, .environment = environment});
        EXPECT_EQ(piped.status, 2);
        EXPECT_NE(piped.err.find("（" + row.reason + "）"), std::string::npos) << piped.err;
        EXPECT_EQ(piped.out, "");
    }
    // A gzip file holding an archive needs libarchive too, once the inflater is there.
    const std::string inflate_only = dir / "inflate-only";
    dir.shell("mkdir inflate-only && cp '" TARVOLEN_STAND_IN_PATH "' inflate-only/" TARVOLEN_ARCHIVE_SONAME);
    // Only the archive library is replaced in this folder, so the gzip layer opens and the failure
    // moves on to the tar inside.
    const Outcome tgz = run_filter({.args = {dir / "list.tgz"}, .environment = {"LD_LIBRARY_PATH=" + inflate_only}});
    EXPECT_EQ(tgz.status, 2);
    EXPECT_NE(tgz.err.find("（" + archive_reason + "）"), std::string::npos) << tgz.err;
    // With the same libraries a gzip file that holds a plain list works, which shows that the
    // archive library is asked for only when an archive is found.
    const Outcome gz = run_filter({.args = {dir / "list.gz"}, .environment = {"LD_LIBRARY_PATH=" + inflate_only}});
    EXPECT_EQ(gz.status, 0) << gz.err;
    EXPECT_EQ(gz.out, list);
}

TEST(Utf8Lists, EncodingOption) {
    Folder dir;
    // UTF-8: 中国.cn, 中文网.com, ab.cn
    const std::string list = "\xE4\xB8\xAD\xE5\x9B\xBD.cn\n\xE4\xB8\xAD\xE6\x96\x87\xE7\xBD\x91.com\nab.cn\n";
    write_file(dir / "list.txt", list);
    // Length counts characters, not bytes: 中文网 is 3 long although it takes 9 bytes in UTF-8. Read
    // as GBK, the same bytes pair up differently and none of the pairs is 中, so the last row keeps
    // nothing.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string out;
    } rows[] = {
        {"auto", {"--contains", "中", "--length", "2"}, "\xE4\xB8\xAD\xE5\x9B\xBD.cn\n"},
        {"utf-8", {"--encoding", "utf-8", "--contains", "中", "--length", "2"}, "\xE4\xB8\xAD\xE5\x9B\xBD.cn\n"},
        {"UTF-8 in capitals",
         {"--encoding=UTF-8", "--length", "3", "--exact"},
         "\xE4\xB8\xAD\xE6\x96\x87\xE7\xBD\x91.com\n"},
        {"gbk: nothing is 中", {"--encoding", "gbk", "--contains", "中"}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto args = row.args;
        args.push_back(dir / "list.txt");
        const Outcome outcome = run_filter({.args = args});
        // grep's exit status: 1 when no line was kept.
        EXPECT_EQ(outcome.status, row.out.empty() ? 1 : 0) << outcome.err;
        EXPECT_EQ(outcome.out, row.out);
    }
    const Outcome wrong = run_filter({.args = {"--encoding", "big5", dir / "list.txt"}});
    EXPECT_EQ(wrong.status, 2);
    // The message repeats the refused value after the accepted ones.
    EXPECT_NE(wrong.err.find("--encoding takes auto, gbk or utf-8): big5"), std::string::npos) << wrong.err;
}

}  // namespace
}  // namespace tarvolen::cli::testing

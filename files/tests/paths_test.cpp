// SPDX-License-Identifier: MIT
#include "files/paths.hpp"
#include "testing/files.hpp"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>

namespace tarvolen {
namespace {

using testing::TempDir;
using testing::u16;
using testing::write_file;

// Writes each byte as a decimal number and a space, for failure messages: "\xE4." becomes "228 46
// ". The cast keeps bytes from 0x80 up from showing as negative.
std::string hex_of(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) out += std::to_string(static_cast<unsigned char>(c)) + " ";
    return out;
}

// ICU's converting functions, which the conversions must agree with: U+FFFD for each
// ill-formed piece of UTF-8 and for each lone surrogate.
std::u16string icu_utf16(std::string_view text) {
    // A byte of UTF-8 never makes more than one UTF-16 unit: four bytes make a pair, and an
    // ill-formed piece of one byte or more makes one U+FFFD. The extra unit is for the terminating
    // zero.
    std::u16string out(text.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    EXPECT_TRUE(U_SUCCESS(status));
    // The length ICU gives leaves out the terminating zero, so this cuts it off along with the
    // unused room.
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string icu_utf8(std::u16string_view text) {
    // One unit takes at most three bytes, U+FFFD for a lone surrogate included; a pair takes four
    // for its two units. The extra byte is for the terminating zero.
    std::string out(text.size() * 3 + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                       reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &status);
    EXPECT_TRUE(U_SUCCESS(status));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Random texts of every length up to 70, the word sizes among them, from pieces that make
// well-formed and ill-formed sequences of every kind: cut, overlong, surrogates, beyond U+10FFFF.
TEST(TextConversion, AgreesWithIcu) {
    // Pieces also join with their neighbours: "\xE0\xA0" before "\x80" is a well-formed U+0800,
    // while "\xED\xA0" before "\x80" would be a surrogate and is ill-formed.
    const std::string_view bytes[] = {"a",
                                      ".",
                                      "\x80",
                                      "\xBF",
                                      "\xC0",
                                      "\xC1",
                                      "\xC2",
                                      "\xDF",
                                      "\xE0",
                                      "\xE0\xA0",
                                      "\xED",
                                      "\xED\x9F",
                                      "\xED\xA0",
                                      "\xEF\xBF",
                                      "\xF0",
                                      "\xF0\x90",
                                      "\xF4\x8F",
                                      "\xF4\x90",
                                      "\xF5",
                                      "\xFF",
                                      "\xE4\xB8\xAD",
                                      "\xF0\x9F\x98\x80"};
    // These lie on both sides of the borders where the UTF-8 length changes, such as 0x7F with one
    // byte and 0x80 with two, and at the ends of the surrogate ranges. 0xD800 followed by 0xDC00
    // makes the pair for U+10000; in another order they stand alone.
    const char16_t units[] = {u'a',   u'.',   0x7F,   0x80,   0x7FF,  0x800,  0x4E2D, 0xD7FF,
                              0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF};
    // The fixed seed gives the same texts in each run, so a failure can be repeated.
    std::mt19937 random(12);
    // For UTF-8 the length counts pieces of one to four bytes, so 70 of them can reach 280 bytes;
    // for UTF-16 it counts units. Length 0 tries the empty text.
    for (std::size_t length = 0; length <= 70; ++length)
        for (int round = 0; round < 40; ++round) {
            std::string utf8;
            std::u16string utf16;
            for (std::size_t i = 0; i < length; ++i) {
                utf8 += bytes[random() % std::size(bytes)];
                utf16 += units[random() % std::size(units)];
            }
            ASSERT_EQ(utf16_text(utf8), icu_utf16(utf8)) << hex_of(utf8);
            ASSERT_EQ(utf8_text(utf16), icu_utf8(utf16)) << length << " " << round;
            // Well-formed text goes there and back unchanged.
            const std::u16string clean = icu_utf16(utf8);
            // The round trip starts from ICU's output because the random units may hold lone
            // surrogates, which would come back as U+FFFD.
            ASSERT_EQ(utf16_text(utf8_text(clean)), clean);
        }
}

TEST(FileSystem, ExistsAndSameFile) {
    TempDir dir;
    write_file(dir / "list.txt", "a\n");
    // The same contents as list.txt, so that only the identity of the file can tell the two apart.
    write_file(dir / "other.txt", "a\n");
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink(dir / "list.txt", dir / "link.txt");
    std::filesystem::create_hard_link(dir / "list.txt", dir / "hard.txt");
    // This name is found only if the path is turned into the right UTF-8 bytes.
    write_file(dir / "中文.txt", "x");

    EXPECT_TRUE(file_exists(u16(dir / "list.txt")));
    EXPECT_TRUE(file_exists(u16(dir / "中文.txt")));
    EXPECT_FALSE(file_exists(u16(dir / "missing.txt")));
    EXPECT_FALSE(file_exists(u16(dir / "sub")));
    EXPECT_FALSE(file_exists(u""));
    // A space at the front belongs to the name and is not trimmed away, so this is another file,
    // which does not exist.
    EXPECT_FALSE(file_exists(u16(dir.path() / " list.txt")));

    const std::u16string list = u16(dir / "list.txt");
    // The folder "sub" has to exist for the system to resolve the ".." after it.
    EXPECT_TRUE(same_file(list, u16(dir / "sub" / ".." / "list.txt")));
    EXPECT_TRUE(same_file(list, u16(dir / "link.txt")));
    EXPECT_TRUE(same_file(list, u16(dir / "hard.txt")));
    EXPECT_FALSE(same_file(list, u16(dir / "other.txt")));
    // A path that cannot be looked up is the same as no other, so the answer is false rather than
    // an error.
    EXPECT_FALSE(same_file(list, u16(dir / "missing.txt")));
}

TEST(FileSystem, ReasonsInChineseAndEnglish) {
    const struct {
        int error;
        std::u16string_view chinese;
        std::u16string_view english;
    } rows[] = {
        {ENOENT, u"文件或文件夹不存在", u"no such file or folder"},
        {EACCES, u"没有访问权限", u"permission denied"},
        {EISDIR, u"该路径是一个文件夹", u"the path is a folder"},
        {ENOSPC, u"磁盘空间不足", u"no space left on the disk"},
        // Any other value by its number, in English whatever the locale.
        {EOVERFLOW, u"系统错误 75：", u"system error 75: Value too large for defined data type"},
    };
    for (const auto& row : rows) {
        // All rows share the same checks, so the errno value is added to tell which row failed.
        SCOPED_TRACE(row.error);
        // Only the start is compared: for a value outside the table, the Chinese message ends in
        // strerror's text, which depends on the locale. The English text does not, so it is
        // compared whole.
        EXPECT_TRUE(describe_error(row.error).starts_with(row.chinese));
        EXPECT_EQ(describe_error_english(row.error), row.english);
    }
}

TEST(FileSystem, FileErrorTellsAFolderFromNothing) {
    TempDir dir;
    write_file(dir / "list.txt", "a.cn\n");
    std::filesystem::create_directory(dir / "folder");
    EXPECT_EQ(file_error(u16(dir / "list.txt")), 0);
    EXPECT_EQ(file_error(u16(dir / "folder")), EISDIR);
    EXPECT_EQ(file_error(u16(dir / "missing.txt")), ENOENT);
    // A regular file stands where a folder is needed, which the system tells apart from a missing
    // name.
    EXPECT_EQ(file_error(u16(dir / "list.txt" / "below")), ENOTDIR);
    // The empty path is answered before the system is asked.
    EXPECT_EQ(file_error(u""), ENOENT);
}

}  // namespace
}  // namespace tarvolen

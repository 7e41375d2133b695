// SPDX-License-Identifier: MIT
#include "run/paths.hpp"
#include "testing/files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace tarvolen {
namespace {

using testing::TempDir;
using testing::u16;
using testing::write_file;

// The tests check the path helpers against a real folder and against errno values. file_exists
// must accept files only, under the exact name given, and same_file must tell one file under
// several names from two files with equal contents. The links and the subfolder have to exist
// before the checks use them.
TEST(FileSystem, ExistsAndSameFile) {
    TempDir dir;
    write_file(dir / "list.txt", "a\n");
    write_file(dir / "other.txt", "a\n");
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink(dir / "list.txt", dir / "link.txt");
    std::filesystem::create_hard_link(dir / "list.txt", dir / "hard.txt");
    write_file(dir / "中文.txt", "x");

    EXPECT_TRUE(file_exists(u16(dir / "list.txt")));
    EXPECT_TRUE(file_exists(u16(dir / "中文.txt")));
    EXPECT_FALSE(file_exists(u16(dir / "missing.txt")));
    EXPECT_FALSE(file_exists(u16(dir / "sub")));
    EXPECT_FALSE(file_exists(u""));
    // A leading blank is part of the name and is not trimmed away.
    EXPECT_FALSE(file_exists(u16(dir.path() / " list.txt")));

    const std::u16string list = u16(dir / "list.txt");
    EXPECT_TRUE(same_file(list, u16(dir / "sub" / ".." / "list.txt")));
    EXPECT_TRUE(same_file(list, u16(dir / "link.txt")));
    // A hard link has a path of its own, so comparing resolved paths would not find this match.
    EXPECT_TRUE(same_file(list, u16(dir / "hard.txt")));
    EXPECT_FALSE(same_file(list, u16(dir / "other.txt")));
    EXPECT_FALSE(same_file(list, u16(dir / "missing.txt")));
}

TEST(FileSystem, ReasonsInChinese) {
    EXPECT_EQ(describe_error(ENOENT), u"文件或文件夹不存在");
    EXPECT_EQ(describe_error(ENOSPC), u"磁盘空间不足");
    // An error without a text of its own still gets the general words for a system error.
    EXPECT_NE(describe_error(EOVERFLOW).find(u"系统错误"), std::u16string::npos);
}

}  // namespace
}  // namespace tarvolen

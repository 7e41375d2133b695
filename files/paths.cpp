// SPDX-License-Identifier: MIT
#include "files/paths.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tarvolen {
namespace {

// Only a regular file can be emptied by opening it for writing; a terminal or pipe named
// twice is not the list overwritten.
bool same_inode(const struct stat& a, const struct stat& b) {
    return S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int file_error(std::u16string_view path) {
    if (path.empty()) return ENOENT;
    struct stat st {};
    if (::stat(native_path(path).c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? EISDIR : 0;
}

bool file_exists(std::u16string_view path) { return file_error(path) == 0; }

namespace {

struct ErrorText {
    int error;
    const char16_t* chinese;
    const char16_t* english;
};

// The reasons a user can act on, in both languages; any other errno value is named by its
// number and the C library's text.
constexpr ErrorText error_texts[] = {
    {ENOENT, u"文件或文件夹不存在", u"no such file or folder"},
    {EACCES, u"没有访问权限", u"permission denied"},
    {EPERM, u"没有访问权限", u"permission denied"},
    {EISDIR, u"该路径是一个文件夹", u"the path is a folder"},
    {ENOTDIR, u"路径中的某一部分不是文件夹", u"a part of the path is not a folder"},
    {ENOSPC, u"磁盘空间不足", u"no space left on the disk"},
    {EDQUOT, u"超出磁盘配额", u"disk quota exceeded"},
    {EROFS, u"文件系统是只读的", u"read-only file system"},
    {EIO, u"输入输出错误", u"input/output error"},
    {EMFILE, u"打开的文件过多", u"too many open files"},
    {ENFILE, u"打开的文件过多", u"too many open files"},
    {ENAMETOOLONG, u"文件名过长", u"file name too long"},
    {ELOOP, u"符号链接的层数过多", u"too many levels of symbolic links"},
    {EFBIG, u"文件过大", u"file too large"},
    {ETXTBSY, u"文件正被使用", u"the file is in use"},
    {ENXIO, u"设备不存在", u"no such device"},
    {ENODEV, u"设备不存在", u"no such device"},
    {ENOMEM, u"内存不足", u"out of memory"},
    {EPIPE, u"管道已被关闭", u"the pipe was closed"},
};

const ErrorText* error_text(int error) {
    for (const ErrorText& text : error_texts)
        if (text.error == error) return &text;
    return nullptr;
}

}  // namespace

std::u16string describe_error(int error) {
    if (const ErrorText* text = error_text(error)) return text->chinese;
    return u"系统错误 " + utf16_text(std::to_string(error)) + u"：" + utf16_text(std::strerror(error));
}

std::u16string describe_error_english(int error) {
    if (const ErrorText* text = error_text(error)) return text->english;
    // strerrordesc_np is the C library's English text whatever the locale.
    const char* description = ::strerrordesc_np(error);
    return u"system error " + utf16_text(std::to_string(error)) +
           (description ? u": " + utf16_text(description) : std::u16string());
}

bool same_file(int fd_a, int fd_b) {
    struct stat a {
    }, b{};
    return ::fstat(fd_a, &a) == 0 && ::fstat(fd_b, &b) == 0 && same_inode(a, b);
}

bool same_file(std::u16string_view a, std::u16string_view b) {
    struct stat sa {
    }, sb{};
    return ::stat(native_path(a).c_str(), &sa) == 0 && ::stat(native_path(b).c_str(), &sb) == 0 && same_inode(sa, sb);
}

}  // namespace tarvolen

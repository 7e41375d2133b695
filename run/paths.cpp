// SPDX-License-Identifier: MIT
#include "run/paths.hpp"

#include <sys/stat.h>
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

// The empty path is refused before the system is asked. A link is followed, so a dangling one
// counts as no file, while a device or pipe counts as a file because only folders are excluded.
bool file_exists(std::u16string_view path) {
    struct stat st {};
    return !path.empty() && ::stat(native_path(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::u16string describe_error(int error) {
    switch (error) {
        case ENOENT: return u"文件或文件夹不存在";
        case EACCES:
        case EPERM: return u"没有访问权限";
        case EISDIR: return u"该路径是一个文件夹";
        case ENOTDIR: return u"路径中的某一部分不是文件夹";
        case ENOSPC: return u"磁盘空间不足";
        case EDQUOT: return u"超出磁盘配额";
        case EROFS: return u"文件系统是只读的";
        case EIO: return u"输入输出错误";
        case EMFILE:
        case ENFILE: return u"打开的文件过多";
        case ENAMETOOLONG: return u"文件名过长";
        case ELOOP: return u"符号链接的层数过多";
        case EFBIG: return u"文件过大";
        case ETXTBSY: return u"文件正被使用";
        case ENXIO:
        case ENODEV: return u"设备不存在";
        case ENOMEM: return u"内存不足";
        case EPIPE: return u"管道已被关闭";
        // The number stays in the text, so an error without a phrase here can still be told apart.
        default: return u"系统错误 " + utf16_text(std::to_string(error)) + u"：" + utf16_text(std::strerror(error));
    }
}

// False also covers a descriptor that cannot be examined, such as -1, so it does not prove that
// the files differ.
bool same_file(int fd_a, int fd_b) {
    struct stat a {
    }, b{};
    return ::fstat(fd_a, &a) == 0 && ::fstat(fd_b, &b) == 0 && same_inode(a, b);
}

// An output that does not exist yet fails its stat and gives false, which lets a new file pass the
// check.
bool same_file(std::u16string_view a, std::u16string_view b) {
    struct stat sa {
    }, sb{};
    return ::stat(native_path(a).c_str(), &sa) == 0 && ::stat(native_path(b).c_str(), &sb) == 0 && same_inode(sa, sb);
}

}  // namespace tarvolen

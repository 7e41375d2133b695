// SPDX-License-Identifier: MIT
#include "list/file_source.hpp"

#include "files/paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace tarvolen {

// Owns one descriptor, which open() acquires and the destructor closes. open() also notes the size
// of a regular file; read() counts its bytes against that, and cut_short() compares both with the
// present size.
FileSource::~FileSource() {
    if (fd_ >= 0) ::close(fd_);
}

int FileSource::open(std::u16string_view path) {
    const int fd = ::open(native_path(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // The error is saved before close() can change errno. st starts zeroed, so a failed fstat
        // is not taken for a folder.
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return error;
    }
    fd_ = fd;
    regular_ = S_ISREG(st.st_mode);
    size_ = regular_ ? static_cast<std::uint64_t>(st.st_size) : 0;
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return 0;
}

std::u16string cut_short_reason() { return u"文件在读取过程中变短了"; }
std::u16string cut_short_reason_english() { return u"the file became shorter while it was read"; }

std::ptrdiff_t FileSource::read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        // With 100 bytes at opening and 60 read, an end here is a cut if fstat now reports 60, but
        // a plain end if it still reports 100.
        if (n == 0 && regular_ && read_ < size_) {
            // A file whose size says nothing of its length still reports what it did at opening.
            struct stat st {};
            if (::fstat(fd_, &st) == 0 && static_cast<std::uint64_t>(st.st_size) < size_) return -file_cut_short;
        }
        if (n >= 0) {
            read_ += static_cast<std::uint64_t>(n);
            return n;
        }
        if (errno != EINTR) return -errno;
    }
}

bool FileSource::cut_short() const {
    struct stat st {};
    if (!regular_ || ::fstat(fd_, &st) != 0) return false;
    const auto now = static_cast<std::uint64_t>(st.st_size);
    // Opened at 100, read 100, now 80: cut. Opened at 0, read 50, still 0: not cut.
    return now < read_ && now < size_;
}

}  // namespace tarvolen

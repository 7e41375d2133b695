// SPDX-License-Identifier: MIT
#pragma once
// The list as a plain file, read with read(): a regular file, a pipe, a terminal, a device.

#include "run/byte_source.hpp"

#include <cstdint>
#include <string_view>

namespace tarvolen {

class FileSource final : public ByteSource {
public:
    FileSource() = default;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() override;

    // Opens the file for reading; a folder is refused with EISDIR. Returns 0 or an errno value.
    int open(std::u16string_view path);
    int fd() const { return fd_; }
    bool regular() const { return regular_; }

    std::ptrdiff_t read(char* buffer, std::size_t size) override;
    // A regular file was cut when it now reports less than both what was read and what it
    // reported at opening. A file whose size says nothing of its length (procfs, sysfs, some
    // network and FUSE file systems) reports no less than at opening, and is read to its end
    // like a pipe.
    bool cut_short() const override;
    // A regular file's size at opening; 0 for any other kind of file.
    std::uint64_t file_size() const override { return size_; }

private:
    int fd_ = -1;
    bool regular_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t read_ = 0;  // bytes read so far
};

}  // namespace tarvolen

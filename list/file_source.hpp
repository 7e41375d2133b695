// SPDX-License-Identifier: MIT
#pragma once
// The list as a plain file, read with read(): a regular file, a pipe, a terminal, a device.

#include "list/byte_source.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvolen {

// A failure that is no errno value, as read() and the chunks read at offsets return it: a regular
// file ended before the size it had at opening and now reports less, so it was cut while it was
// read and what stood beyond the cut is lost. Above the errno values and the failures of a
// compressed list (list_source.cpp).
constexpr int file_cut_short = 0x20000;

// The reason, in Chinese and in English, for file_cut_short.
std::u16string cut_short_reason();
std::u16string cut_short_reason_english();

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

    // At the end of a regular file that now reports less than its size at opening, before that
    // size was read: minus file_cut_short.
    std::ptrdiff_t read(char* buffer, std::size_t size) override;
    std::u16string failure_reason(int error) const override {
        return error == file_cut_short ? cut_short_reason() : std::u16string();
    }
    std::u16string failure_reason_english(int error) const override {
        return error == file_cut_short ? cut_short_reason_english() : std::u16string();
    }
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

// SPDX-License-Identifier: MIT
#pragma once
// Where the list reader takes its bytes from: the bytes of the list as they come, whatever the
// file they come from. The plain file is one such source; the reader knows nothing of files.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvolen {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Reads up to `size` bytes into `buffer`. Returns how many, 0 at the end of the data, or
    // minus the errno value of a failure. Called again after 0 or a failure, it may return the
    // same again.
    virtual std::ptrdiff_t read(char* buffer, std::size_t size) = 0;

    // Asked once read() returned 0 while the reader holds a piece of a line without a
    // terminator: whether the data ended there only because its file was cut below what was
    // read, so that the piece is what is left of a longer line, and no line of the list.
    virtual bool cut_short() const { return false; }

    // For progress: how far into the underlying file the first `consumed` bytes of the data
    // reach (for a plain file the same number), and that file's size, 0 when unknown.
    virtual std::uint64_t file_position(std::uint64_t consumed) const { return consumed; }
    virtual std::uint64_t file_size() const = 0;

    // The reason, in Chinese, for a failure that read() returned as minus `error`, when the
    // source has one of its own (compressed data that is damaged, say); empty when `error` is
    // an errno value, whose reason the system gives.
    virtual std::u16string failure_reason(int error) const {
        (void)error;
        return {};
    }
    // The same reason in English, for the batch command; empty where failure_reason is.
    virtual std::u16string failure_reason_english(int error) const {
        (void)error;
        return {};
    }
};

}  // namespace tarvolen

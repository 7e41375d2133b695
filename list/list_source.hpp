// SPDX-License-Identifier: MIT
#pragma once
// The list as it comes: a plain file read as it stands, or a compressed one (gzip, bzip2, xz,
// zstd, lz4, zip, 7z, tar) read as the text it holds, told apart by the file's first bytes, so
// that a plain list keeps its road: one look at its first bytes, nothing more. The code page
// is chosen here, once: UTF-8 for a byte-order mark at the start of the text, which is taken
// off (it is no part of the first line), otherwise from the first block the reader reads
// (choose_encoding), unless the user chose one.

#include "list/byte_source.hpp"
#include "list/compressed_source.hpp"
#include "list/encoding.hpp"
#include "list/file_source.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarvolen {

class ListSource final : public ByteSource {
public:
    ListSource() = default;
    ListSource(const ListSource&) = delete;
    ListSource& operator=(const ListSource&) = delete;
    ~ListSource() override;

    // Opens the file, reads its first bytes and, when they show a compressed file, starts
    // decompressing it. A byte-order mark that starts the text is taken off unless the list is
    // to be read as GBK, which keeps its bytes as they are. Returns 0 or an errno value; a
    // failure to read the first bytes is one of read(), after them.
    int open(std::u16string_view path, EncodingOption encoding);
    int fd() const { return file_.fd(); }
    // Whether the list may be read at offsets, by several threads at once (see chunk_reads.hpp):
    // a plain regular file that tells its size, not standard input. Then its text begins at
    // file_position(0).
    bool reads_at_offsets() const {
        return !compressed_ && !standard_input_ && file_.regular() && file_.file_size() > 0;
    }
    bool compressed() const { return compressed_ != nullptr; }
    // Whether the text started with UTF-8's byte-order mark, which was taken off.
    bool had_mark() const { return mark_ > 0; }
    // The list's code page; chosen for good once read() has handed out bytes.
    Encoding encoding() const { return encoding_; }

    std::ptrdiff_t read(char* buffer, std::size_t size) override;
    // A compressed file cut short is damaged data, a failure of read(); only a plain file can
    // be cut below what was read.
    bool cut_short() const override { return !compressed_ && file_.cut_short(); }
    // Of a compressed file, the compressed bytes read so far, whatever the text handed out.
    std::uint64_t file_position(std::uint64_t consumed) const override;
    std::uint64_t file_size() const override { return compressed_ ? compressed_->size() : file_.file_size(); }
    std::u16string failure_reason(int error) const override;
    std::u16string failure_reason_english(int error) const override;

private:
    std::ptrdiff_t read_more(char* buffer, std::size_t size);

    FileSource file_;
    std::unique_ptr<CompressedSource> compressed_;
    // What was read at opening and is still to be handed out: the file's first bytes, or the
    // text's when the file is compressed.
    std::string head_;
    std::size_t head_at_ = 0;
    std::size_t mark_ = 0;
    std::ptrdiff_t pending_ = 0;  // a failure met at opening, handed out after the head
    bool eof_ = false;            // the end was met
    bool chosen_ = false;         // the code page
    bool standard_input_ = false;
    Encoding encoding_ = Encoding::cp936;
};

}  // namespace tarvolen

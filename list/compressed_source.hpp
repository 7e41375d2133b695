// SPDX-License-Identifier: MIT
#pragma once
// A compressed list read as the text it holds: gzip, bzip2, xz, zstd and lz4 files, and zip,
// 7z and tar archives (compressed or not), recognised by their first bytes, never by a name.
//
// An archive is read member after member in its stored order, regular files only, each member
// a run of lines: a member whose last line has no terminator gets an LF, so that line ends
// there (one that ends in a lone CR keeps it, and the next member's first LF then gets an LF
// before it, so that the two never join into one CRLF). Memory stays constant: the data is decompressed a slot at a
// time on a thread of its own, a few slots ahead of the reader, so decompressing and filtering overlap as they would in
// "gzip -dc list.gz | tarvolen-filter -". gzip goes through ISA-L's inflater, which is about twice as fast as zlib;
// everything else, and whatever a gzip file holds, through libarchive. Both are loaded the first time a list needs
// them (list/compression_libraries.hpp).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarvolen {

enum class Compression { none, gzip, bzip2, xz, zstd, lz4, zip, seven_zip, tar };

// The kind of file whose first bytes are `head`. A tar archive is only recognised in 263 bytes
// or more; every other kind in its first eight. A plain list is `none`: it starts with none of
// these signatures, all of which hold a byte no list line starts with.
Compression detect_compression(std::string_view head) noexcept;

// Whether bytes after `head`, the first bytes of a file for which detect_compression says
// `none`, could still make it say otherwise: `head` is the start of a signature, or too short
// for a tar header and holds no line end. A list's first line settles it at once.
bool more_could_show_compression(std::string_view head) noexcept;

// Why a compressed list could not be read to its end.
struct SourceError {
    enum class Kind {
        none,
        system,           // reading the file failed; `error` is the errno value
        damaged,          // the compressed data is damaged or cut off
        trailing_bytes,   // bytes follow the compressed data that are no part of it
        encrypted,        // a member is encrypted
        unsupported,      // a compression or archive feature that cannot be read
        no_regular_file,  // an archive without a single regular file
        needs_file,       // a 7z archive read from a pipe: it can only be read from a file
        // The library the list needs could not be loaded: libarchive, or ISA-L for gzip.
        archive_library_missing,
        inflate_library_missing,
    };
    Kind kind = Kind::none;
    int error = 0;

    bool operator==(const SourceError&) const = default;
};

// The reason, in Chinese, for the message "读取域名列表文件失败：<path>\n（<reason>）".
std::u16string describe(const SourceError& error);
// The same reason in English, for the batch command.
std::u16string describe_english(const SourceError& error);

class CompressedSource {
public:
    CompressedSource();
    CompressedSource(const CompressedSource&) = delete;
    CompressedSource& operator=(const CompressedSource&) = delete;
    // Stops the decompressing thread, also while it waits for a pipe.
    ~CompressedSource();

    // Starts reading the file open at `fd`, which stays the caller's and must stay open while
    // this source lives. `head` holds the bytes already read from fd, from its first byte on
    // (they are read again from there, so a pipe works as well as a file); `kind` is what
    // detect_compression said of them. Returns 0, or an errno value when no thread could be
    // started.
    int open(int fd, std::string head, Compression kind);

    // Copies up to `size` bytes of the text into `buffer`; returns how many, 0 at the end, or
    // -1 when reading failed (error() says why; the bytes before were all handed out).
    std::ptrdiff_t read(char* buffer, std::size_t size);

    // Bytes of the compressed file read so far, for progress; size() at the end.
    std::uint64_t bytes_consumed() const noexcept { return consumed_; }
    // The compressed file's size when it is a regular file, 0 when unknown.
    std::uint64_t size() const noexcept { return size_; }
    const SourceError& error() const noexcept { return error_; }

    struct Shared;

private:
    std::unique_ptr<Shared> shared_;
    std::uint64_t consumed_ = 0;
    std::uint64_t size_ = 0;
    SourceError error_;
    // The slot being handed out, and how far.
    int slot_ = -1;
    std::size_t offset_ = 0;
};

}  // namespace tarvolen

// SPDX-License-Identifier: MIT
#include "list/list_source.hpp"

#include "list/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarvolen {
namespace {

// Enough to tell every kind apart, a tar archive's header included.
constexpr std::size_t head_size = 512;

// The failures of a compressed file that are no errno value, as read() returns them: above the
// range of errno values and below file_cut_short, so that none of them meet.
constexpr int own_failures = 0x10000;

std::ptrdiff_t failure_of(const SourceError& error) {
    if (error.kind == SourceError::Kind::system) return -error.error;
    return -(own_failures + static_cast<int>(error.kind));
}

}  // namespace

ListSource::~ListSource() = default;

int ListSource::open(std::u16string_view path, EncodingOption encoding) {
    if (const int error = file_.open(path); error != 0) return error;
    standard_input_ = path == u"/dev/stdin";
    head_.resize(head_size);
    std::size_t have = 0;
    // A pipe may bring a few bytes at a time: read on only while they leave the kind open.
    while (have < head_.size() && (have == 0 || more_could_show_compression(std::string_view(head_.data(), have)))) {
        const std::ptrdiff_t n = file_.read(head_.data() + have, head_.size() - have);
        if (n <= 0) {
            pending_ = n;
            eof_ = n == 0;
            break;
        }
        have += static_cast<std::size_t>(n);
    }
    head_.resize(have);
    if (const Compression kind = detect_compression(head_); kind != Compression::none) {
        compressed_ = std::make_unique<CompressedSource>();
        if (const int error = compressed_->open(file_.fd(), std::move(head_), kind); error != 0) return error;
        // The text's first bytes, for the mark.
        head_.assign(utf8::bom.size(), '\0');
        have = 0;
        pending_ = 0;
        eof_ = false;
        while (have < head_.size()) {
            const std::ptrdiff_t n = read_more(head_.data() + have, head_.size() - have);
            if (n <= 0) {
                pending_ = n;
                eof_ = n == 0;
                break;
            }
            have += static_cast<std::size_t>(n);
        }
        head_.resize(have);
    }
    if (encoding != EncodingOption::cp936 && utf8::starts_with_bom(head_)) {
        mark_ = head_at_ = utf8::bom.size();
        encoding = EncodingOption::utf8;
    }
    chosen_ = encoding != EncodingOption::automatic;
    encoding_ = encoding == EncodingOption::utf8 ? Encoding::utf8 : Encoding::cp936;
    return 0;
}

std::ptrdiff_t ListSource::read_more(char* buffer, std::size_t size) {
    if (!compressed_) return file_.read(buffer, size);
    const std::ptrdiff_t n = compressed_->read(buffer, size);
    return n < 0 ? failure_of(compressed_->error()) : n;
}

std::ptrdiff_t ListSource::read(char* buffer, std::size_t size) {
    if (head_at_ < head_.size()) {
        // The head, and in the same call as much more as one read brings, so that the reader's
        // first block is as full as it would be without the look at the head.
        std::size_t n = std::min(size, head_.size() - head_at_);
        std::memcpy(buffer, head_.data() + head_at_, n);
        head_at_ += n;
        if (n < size && head_at_ == head_.size() && pending_ == 0 && !eof_) {
            const std::ptrdiff_t more = read_more(buffer + n, size - n);
            if (more > 0) n += static_cast<std::size_t>(more);
            if (more <= 0) pending_ = more;
            eof_ = more == 0;
        }
        // The first block chooses the code page; both roads see the same one.
        if (!chosen_) {
            encoding_ = choose_encoding(std::string_view(buffer, n), eof_);
            chosen_ = true;
        }
        return static_cast<std::ptrdiff_t>(n);
    }
    if (pending_ != 0) return pending_;
    const std::ptrdiff_t n = read_more(buffer, size);
    if (!chosen_ && n > 0) {
        encoding_ = choose_encoding(std::string_view(buffer, static_cast<std::size_t>(n)), false);
        chosen_ = true;
    }
    return n;
}

std::uint64_t ListSource::file_position(std::uint64_t consumed) const {
    return compressed_ ? compressed_->bytes_consumed() : consumed + mark_;
}

std::u16string ListSource::failure_reason(int error) const {
    if (error == file_cut_short) return file_.failure_reason(error);
    if (error <= own_failures) return {};
    return describe(SourceError{static_cast<SourceError::Kind>(error - own_failures), 0});
}

std::u16string ListSource::failure_reason_english(int error) const {
    if (error == file_cut_short) return file_.failure_reason_english(error);
    if (error <= own_failures) return {};
    return describe_english(SourceError{static_cast<SourceError::Kind>(error - own_failures), 0});
}

}  // namespace tarvolen

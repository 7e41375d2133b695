// SPDX-License-Identifier: MIT
#include "list/compressed_source.hpp"

#include "files/paths.hpp"
#include "list/compression_libraries.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace tarvolen {

Compression detect_compression(std::string_view head) noexcept {
    const auto starts = [head](std::string_view magic) { return head.substr(0, magic.size()) == magic; };
    using namespace std::string_view_literals;
    if (starts("\x1F\x8B"sv)) return Compression::gzip;
    // "BZh", the block size, then the magic of a first block or of an empty stream's end.
    if (head.size() >= 10 && starts("BZh"sv) && head[3] >= '1' && head[3] <= '9' &&
        (head.substr(4, 6) == "\x31\x41\x59\x26\x53\x59"sv || head.substr(4, 6) == "\x17\x72\x45\x38\x50\x90"sv))
        return Compression::bzip2;
    if (starts("\xFD\x37\x7A\x58\x5A\x00"sv)) return Compression::xz;
    if (starts("\x28\xB5\x2F\xFD"sv)) return Compression::zstd;
    if (starts("\x04\x22\x4D\x18"sv) || starts("\x02\x21\x4C\x18"sv)) return Compression::lz4;
    // A local file header, an empty archive's end record, or a split archive's marker.
    if (starts("PK\x03\x04"sv) || starts("PK\x05\x06"sv) || starts("PK\x07\x08"sv)) return Compression::zip;
    if (starts("7z\xBC\xAF\x27\x1C"sv)) return Compression::seven_zip;
    // POSIX ("ustar\0") and GNU ("ustar  \0") headers; the name field starts the record.
    if (head.size() >= 263 && (head.substr(257, 6) == "ustar\0"sv || head.substr(257, 6) == "ustar "sv) &&
        head[0] != '\0')
        return Compression::tar;
    return Compression::none;
}

bool more_could_show_compression(std::string_view head) noexcept {
    using namespace std::string_view_literals;
    if (head.size() < 263 && head.find_first_of("\r\n"sv) == std::string_view::npos) return true;
    const auto starts_one = [head](std::string_view magic) {
        return head.size() < magic.size() && magic.substr(0, head.size()) == head;
    };
    for (const std::string_view magic :
         {"\x1F\x8B"sv, "\xFD\x37\x7A\x58\x5A\x00"sv, "\x28\xB5\x2F\xFD"sv, "\x04\x22\x4D\x18"sv, "\x02\x21\x4C\x18"sv,
          "PK\x03\x04"sv, "PK\x05\x06"sv, "PK\x07\x08"sv, "7z\xBC\xAF\x27\x1C"sv, "BZh1\x31\x41\x59\x26\x53\x59"sv,
          "BZh1\x17\x72\x45\x38\x50\x90"sv})
        if (starts_one(magic)) return true;
    // bzip2's fourth byte is any block size.
    if (head.size() >= 4 && head.size() < 10 && head.starts_with("BZh"sv) && head[3] >= '1' && head[3] <= '9') {
        const std::string_view rest = head.substr(4);
        return "\x31\x41\x59\x26\x53\x59"sv.starts_with(rest) || "\x17\x72\x45\x38\x50\x90"sv.starts_with(rest);
    }
    return false;
}

std::u16string describe(const SourceError& error) {
    switch (error.kind) {
        case SourceError::Kind::none: return u"";
        case SourceError::Kind::system: return describe_error(error.error);
        case SourceError::Kind::damaged: return u"压缩数据已损坏或不完整";
        case SourceError::Kind::trailing_bytes: return u"压缩数据之后还有多余的字节";
        case SourceError::Kind::encrypted: return u"压缩包中的文件已加密，无法读取";
        case SourceError::Kind::unsupported: return u"不支持的压缩方式";
        case SourceError::Kind::no_regular_file: return u"压缩包中没有普通文件";
        case SourceError::Kind::needs_file: return u"7z 压缩包只能从文件读取，不能从管道读取";
        case SourceError::Kind::archive_library_missing: return missing_library_reason(archive_library_name);
        case SourceError::Kind::inflate_library_missing: return missing_library_reason(inflate_library_name);
    }
    return u"";
}

std::u16string describe_english(const SourceError& error) {
    switch (error.kind) {
        case SourceError::Kind::none: return u"";
        case SourceError::Kind::system: return describe_error_english(error.error);
        case SourceError::Kind::damaged: return u"the compressed data is damaged or incomplete";
        case SourceError::Kind::trailing_bytes: return u"bytes follow the compressed data";
        case SourceError::Kind::encrypted: return u"a file of the archive is encrypted";
        case SourceError::Kind::unsupported: return u"unsupported compression";
        case SourceError::Kind::no_regular_file: return u"the archive holds no regular file";
        case SourceError::Kind::needs_file: return u"a 7z archive can only be read from a file, not from a pipe";
        case SourceError::Kind::archive_library_missing: return missing_library_reason_english(archive_library_name);
        case SourceError::Kind::inflate_library_missing: return missing_library_reason_english(inflate_library_name);
    }
    return u"";
}

namespace {

constexpr std::size_t slot_size = std::size_t{256} << 10;
constexpr int slot_count = 4;
constexpr std::size_t input_block = std::size_t{256} << 10;

using Kind = SourceError::Kind;

// The compressed bytes: first the head the caller already read, then the file. A file that can
// seek is read with lseek; anything else (a pipe, a terminal) waits in poll, together with the
// wake-up that ends the wait when the source is destroyed.
class Input {
public:
    Input(int fd, std::string head, int wake_fd) : fd_(fd), wake_fd_(wake_fd), head_(std::move(head)) {
        struct stat st {};
        seekable_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::lseek(fd, 0, SEEK_CUR) >= 0;
    }

    bool seekable() const { return seekable_; }
    std::uint64_t position() const { return position_; }
    int error() const { return error_; }

    // A block of the next bytes; 0 at the end, -1 on failure (error() says which).
    std::ptrdiff_t read(const char** data) {
        if (head_at_ < head_.size()) {
            *data = head_.data() + head_at_;
            const std::size_t n = head_.size() - head_at_;
            head_at_ = head_.size();
            return handed_out(*data, n);
        }
        if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(input_block);
        for (;;) {
            if (!seekable_ && !wait_readable()) return -1;
            const ssize_t n = ::read(fd_, buffer_.get(), input_block);
            if (n >= 0) {
                *data = buffer_.get();
                return handed_out(*data, static_cast<std::size_t>(n));
            }
            if (errno != EINTR && errno != EAGAIN) {
                error_ = errno;
                return -1;
            }
        }
    }

    // The bytes of the last block handed out from `at` in the file on, while it stands; empty
    // when `at` is not in it.
    std::string_view last_block_from(std::uint64_t at) const {
        const std::uint64_t start = position_ - last_.size();
        return at >= start && at <= position_ ? last_.substr(static_cast<std::size_t>(at - start)) : std::string_view();
    }

    // From here on the last bytes handed out are kept, as many as a zip's end record may span:
    // a pipe cannot be read again to find it.
    void keep_tail() { keeps_tail_ = true; }

    // Only for a file that can seek; the head is then read afresh from the file.
    std::int64_t seek(std::int64_t offset, int whence) {
        if (whence == SEEK_CUR) {
            offset += static_cast<std::int64_t>(position_);
            whence = SEEK_SET;
        }
        const off_t at = ::lseek(fd_, offset, whence);
        if (at < 0) {
            error_ = errno;
            return -1;
        }
        head_at_ = head_.size();
        position_ = static_cast<std::uint64_t>(at);
        last_ = {};
        return at;
    }

    // From the start of the file, when it can seek; the head stands for it otherwise.
    void rewind() {
        if (seekable_ && ::lseek(fd_, 0, SEEK_SET) == 0) {
            head_at_ = head_.size();
            position_ = 0;
        }
    }

    // Whether the file ends in a zip archive's end record, its comment included: a zip cut
    // short loses it first, and libarchive then reads the members all the same. A pipe is read
    // to its end for it, once keep_tail() kept the bytes it needs.
    bool ends_in_zip_end_record() {
        if (!seekable_) {
            for (const char* data = nullptr;;) {
                const std::ptrdiff_t n = read(&data);
                if (n == 0) break;
                if (n < 0) return false;
            }
            return zip_end_record_ends(tail_);
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return false;
        const auto size = static_cast<std::uint64_t>(st.st_size);
        const std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(size, zip_tail));
        std::string tail(tail_size, '\0');
        if (::pread(fd_, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())) !=
            static_cast<ssize_t>(tail.size()))
            return false;
        return zip_end_record_ends(tail);
    }

private:
    static constexpr std::size_t zip_record = 22, zip_tail = zip_record + 65535;  // the longest comment

    static bool zip_end_record_ends(std::string_view tail) {
        for (std::size_t at = tail.size() >= zip_record ? tail.size() - zip_record + 1 : 0; at-- > 0;) {
            if (tail.compare(at, 4, "PK\x05\x06") != 0) continue;
            const std::size_t comment = static_cast<unsigned char>(tail[at + 20]) |
                                        static_cast<std::size_t>(static_cast<unsigned char>(tail[at + 21])) << 8;
            if (at + zip_record + comment == tail.size()) return true;
        }
        return false;
    }

    std::ptrdiff_t handed_out(const char* data, std::size_t n) {
        position_ += n;
        last_ = {data, n};
        if (keeps_tail_) {
            if (n >= zip_tail) {
                tail_.assign(data + n - zip_tail, zip_tail);
            } else {
                tail_.append(data, n);
                if (tail_.size() > 2 * zip_tail) tail_.erase(0, tail_.size() - zip_tail);
            }
        }
        return static_cast<std::ptrdiff_t>(n);
    }

    bool wait_readable() {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) >= 0) break;
            if (errno != EINTR) {
                error_ = errno;
                return false;
            }
        }
        if (fds[1].revents != 0) {
            error_ = ECANCELED;
            return false;
        }
        return true;
    }

    int fd_;
    int wake_fd_;
    bool seekable_ = false;
    std::string head_;
    std::size_t head_at_ = 0;
    std::uint64_t position_ = 0;
    int error_ = 0;
    std::unique_ptr<char[]> buffer_;
    std::string_view last_;  // the last block handed out, in head_ or buffer_
    bool keeps_tail_ = false;
    std::string tail_;  // the last bytes handed out, at least zip_tail of them when there are
};

// gzip through ISA-L, member after member as gzip -dc reads them; bytes after the last member
// that do not start another one are no gzip data, and fail the read rather than pass unseen.
class Inflater {
public:
    Inflater(const InflateLibrary& lib, Input& input)
        : lib_(lib), input_(input), state_(std::make_unique<inflate_state>()) {
        start_member();
    }

    SourceError error() const { return error_; }
    // The compressed bytes the inflater has taken in.
    std::uint64_t position() const { return input_.position() - state_->avail_in; }

    // Decompressed bytes into `out`; 0 at the end, -1 on failure.
    std::ptrdiff_t read(char* out, std::size_t size) {
        inflate_state& s = *state_;
        s.next_out = reinterpret_cast<std::uint8_t*>(out);
        s.avail_out = static_cast<std::uint32_t>(size);
        if (error_.kind != Kind::none) return -1;
        while (s.avail_out == size) {
            if (finished_) return 0;
            if (s.block_state == ISAL_BLOCK_FINISH) {
                if (!next_member()) return finished_ ? 0 : -1;
                continue;
            }
            const std::uint32_t avail_in = s.avail_in;
            const int result = lib_.isal_inflate(&s);
            if (result < 0) {
                error_ = {result == ISAL_UNSUPPORTED_METHOD ? Kind::unsupported : Kind::damaged, 0};
                return -1;
            }
            if (s.avail_out < size || s.block_state == ISAL_BLOCK_FINISH) continue;
            if (s.avail_in == 0) {
                // The member needs more input than the file holds: it was cut off.
                if (!refill()) {
                    if (error_.kind == Kind::none) error_ = {Kind::damaged, 0};
                    return -1;
                }
            } else if (s.avail_in == avail_in) {
                error_ = {Kind::damaged, 0};  // no progress on input that is there
                return -1;
            }
        }
        return static_cast<std::ptrdiff_t>(size - s.avail_out);
    }

private:
    void start_member() {
        lib_.isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_GZIP;
    }

    // Takes in the next block; false at the end of the file or on a failure.
    bool refill() {
        const char* data = nullptr;
        const std::ptrdiff_t n = input_.read(&data);
        if (n < 0) error_ = {Kind::system, input_.error()};
        if (n <= 0) return false;
        state_->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(data));
        state_->avail_in = static_cast<std::uint32_t>(n);
        return true;
    }

    // After a member: starts the next one when another gzip header follows, and ends the text
    // otherwise.
    bool next_member() {
        inflate_state& s = *state_;
        const auto end = [this] {
            finished_ = error_.kind == Kind::none;
            return false;
        };
        const auto trailing = [this] {
            if (error_.kind == Kind::none) error_ = {Kind::trailing_bytes, 0};
            return false;
        };
        if (s.avail_in == 0 && !refill()) return end();
        if (s.next_in[0] != 0x1F) return trailing();
        if (s.avail_in == 1) {
            // The header's second byte starts the next block: the two go on together.
            joined_.assign(1, '\x1F');
            if (!refill()) return trailing();
            joined_.append(reinterpret_cast<const char*>(s.next_in), s.avail_in);
            s.next_in = reinterpret_cast<std::uint8_t*>(joined_.data());
            s.avail_in = static_cast<std::uint32_t>(joined_.size());
        }
        if (s.next_in[1] != 0x8B) return trailing();
        // A fresh state for the member, reading on from the same input into the same output.
        std::uint8_t* const next_in = s.next_in;
        const std::uint32_t avail_in = s.avail_in;
        std::uint8_t* const next_out = s.next_out;
        const std::uint32_t avail_out = s.avail_out;
        start_member();
        s.next_in = next_in;
        s.avail_in = avail_in;
        s.next_out = next_out;
        s.avail_out = avail_out;
        return true;
    }

    const InflateLibrary& lib_;
    Input& input_;
    std::unique_ptr<inflate_state> state_;
    SourceError error_;
    bool finished_ = false;
    std::string joined_;
};

}  // namespace

// What the decompressing thread and the reader share: the slots, and how the thread ended.
struct CompressedSource::Shared {
    struct Slot {
        std::unique_ptr<char[]> data = std::make_unique_for_overwrite<char[]>(slot_size);
        std::size_t size = 0;
        std::uint64_t position = 0;
    };

    Slot slots[slot_count];
    std::mutex mutex;
    std::condition_variable filled, freed;
    std::uint64_t produced = 0;  // slots handed over by the thread
    std::uint64_t released = 0;  // slots given back by the reader
    bool done = false;
    bool stop = false;
    SourceError error;
    std::uint64_t end_position = 0;
    int wake_fd = -1;
    std::thread thread;

    ~Shared() {
        if (thread.joinable()) {
            {
                const std::lock_guard lock(mutex);
                stop = true;
            }
            freed.notify_all();
            const std::uint64_t one = 1;
            ssize_t ignored = ::write(wake_fd, &one, sizeof one);
            (void)ignored;
            thread.join();
        }
        if (wake_fd >= 0) ::close(wake_fd);
    }
};

namespace {

// libarchive over the input, or over the inflater when the file is gzip; it hands out the text
// of the regular members one after another.
class Archive {
public:
    // `replay` is the start of the inflater's text, already taken from it.
    Archive(const ArchiveLibrary& lib, Input& input, Inflater* inflater, std::string replay, Compression kind)
        : lib_(lib),
          input_(input),
          inflater_(inflater),
          replay_(std::move(replay)),
          kind_(kind),
          archive_(lib.archive_read_new(), lib.archive_read_free) {}

    SourceError error() const { return error_; }
    std::uint64_t position() const { return inflater_ ? inflater_->position() : input_.position(); }

    bool open() {
        archive* a = archive_.get();
        if (a == nullptr) {
            fail({Kind::system, ENOMEM});
            return false;
        }
        const bool archive_kind =
            kind_ == Compression::zip || kind_ == Compression::seven_zip || kind_ == Compression::tar;
        // Only libraries, never an outside program: each of these links its own in Debian.
        lib_.archive_read_support_filter_bzip2(a);
        lib_.archive_read_support_filter_xz(a);
        lib_.archive_read_support_filter_zstd(a);
        lib_.archive_read_support_filter_lz4(a);
        if (!inflater_) lib_.archive_read_support_filter_gzip(a);
        lib_.archive_read_support_format_zip(a);
        lib_.archive_read_support_format_7zip(a);
        lib_.archive_read_support_format_tar(a);
        // Compressed data that is no archive is one member; an archive's signature without an
        // archive behind it is damaged, never text.
        if (!archive_kind) {
            lib_.archive_read_support_format_raw(a);
            lib_.archive_read_support_format_empty(a);  // compressed nothing: an empty list
        }
        // A tar inside a compression of libarchive's own is read to the end of its stream, past
        // the tar's end blocks and padding (and any tar that follows), so that the stream's end
        // and what follows it are seen as a compressed stream's are.
        reads_whole_tars_ =
            !inflater_ && !archive_kind &&
            lib_.archive_read_set_format_option(a, "tar", "read_concatenated_archives", "1") == ARCHIVE_OK;
        if (kind_ == Compression::zip && !input_.seekable()) input_.keep_tail();

        lib_.archive_read_set_callback_data(a, this);
        lib_.archive_read_set_read_callback(a, &Archive::read_callback);
        if (!inflater_ && input_.seekable()) {
            input_.rewind();
            lib_.archive_read_set_seek_callback(a, &Archive::seek_callback);
            lib_.archive_read_set_skip_callback(a, &Archive::skip_callback);
        }
        if (lib_.archive_read_open1(a) == ARCHIVE_OK) return true;
        fail(classify());
        return false;
    }

    // Text into `out`; 0 at the end, -1 on failure.
    std::ptrdiff_t read(char* out, std::size_t size) {
        archive* a = archive_.get();
        for (;;) {
            if (pending_lf_) {
                pending_lf_ = false;
                out[0] = '\n';
                return 1;
            }
            if (!in_member_) {
                archive_entry* entry = nullptr;
                const int r = lib_.archive_read_next_header(a, &entry);
                if (r == ARCHIVE_EOF && base_format(a) == ARCHIVE_FORMAT_EMPTY && !inflater_ &&
                    lib_.archive_filter_count(a) < 2)
                    return fail({Kind::damaged, 0});
                if (r == ARCHIVE_EOF && (raw_ || saw_regular_ || base_format(a) == ARCHIVE_FORMAT_EMPTY))
                    return read_to_the_end() ? 0 : -1;
                if (r == ARCHIVE_EOF) return fail({Kind::no_regular_file, 0});
                // A warning here is about a name or other metadata; the data is still whole.
                if (r < ARCHIVE_WARN) return fail(classify());
                raw_ = base_format(a) == ARCHIVE_FORMAT_RAW;
                // The signature promised a compression that libarchive did not take up: the
                // bytes are no text.
                if (raw_ && !inflater_ && lib_.archive_filter_count(a) < 2) return fail({Kind::damaged, 0});
                // Links and folders hold no lines of their own; their data is passed over.
                if (lib_.archive_entry_filetype(entry) != AE_IFREG || lib_.archive_entry_hardlink(entry) != nullptr)
                    continue;
                saw_regular_ = true;
                if (lib_.archive_entry_is_data_encrypted(entry)) return fail({Kind::encrypted, 0});
                in_member_ = true;
                last_ = '\n';
            }
            // After a member that ended in a CR, an LF that starts the next one must not join
            // it into a CRLF: the member's empty first line gets an LF of its own in front.
            const bool after_cr = pending_cr_ && size > 1;
            la_ssize_t n = lib_.archive_read_data(a, out + (after_cr ? 1 : 0), size - (after_cr ? 1 : 0));
            if (n > 0) {
                if (after_cr) {
                    pending_cr_ = false;
                    if (out[1] == '\n') {
                        out[0] = '\n';
                        ++n;
                    } else {
                        std::memmove(out, out + 1, static_cast<std::size_t>(n));
                    }
                }
                last_ = out[n - 1];
                return n;
            }
            // A warning from the data is a wrong checksum or size: the member is damaged.
            if (n < 0) return fail(classify());
            in_member_ = false;
            // A last line without a terminator ends with the member; a lone CR already ends it.
            if (last_ == '\r') {
                pending_cr_ = true;
            } else if (last_ != '\n') {
                pending_lf_ = true;
            }
        }
    }

private:
    int base_format(archive* a) const { return lib_.archive_format(a) & ARCHIVE_FORMAT_BASE_MASK; }

    // Once libarchive has handed out the last member, whether the file ends where its data does:
    // libarchive stops at the end of what it needs (a tar's end blocks, a compressed stream's
    // end), so that data cut off after that point, or bytes that follow it, would pass unseen.
    bool read_to_the_end() {
        if (inflater_) {
            // The gzip file around the archive, read to its end: its last member and what follows.
            if (!inflated_) inflated_ = std::make_unique_for_overwrite<char[]>(slot_size);
            for (;;) {
                const std::ptrdiff_t n = inflater_->read(inflated_.get(), slot_size);
                if (n == 0) return true;
                if (n < 0) return failed(inflater_->error());
            }
        }
        if (raw_ || (reads_whole_tars_ && base_format(archive_.get()) == ARCHIVE_FORMAT_TAR)) {
            // One compressed stream, read to its end (a tar in it too, see open()): every byte of
            // the file must be one libarchive took in.
            for (const char* data = nullptr;;) {
                const std::ptrdiff_t n = input_.read(&data);
                if (n == 0) break;
                if (n < 0) return failed({Kind::system, input_.error()});
            }
            const la_int64_t taken = lib_.archive_filter_bytes(archive_.get(), -1);
            if (taken >= 0 && static_cast<std::uint64_t>(taken) < input_.position())
                return failed({Kind::trailing_bytes, 0});
            return true;
        }
        if (kind_ == Compression::tar) return only_padding_follows();
        if (kind_ == Compression::zip && !input_.ends_in_zip_end_record())
            return failed(input_.error() != 0 ? SourceError{Kind::system, input_.error()}
                                              : SourceError{Kind::damaged, 0});
        return true;
    }

    // After a plain tar's end blocks only the zeros that pad it to a whole record may follow.
    bool only_padding_follows() {
        const auto zeros = [](std::string_view bytes) { return bytes.find_first_not_of('\0') == bytes.npos; };
        const la_int64_t taken = lib_.archive_filter_bytes(archive_.get(), 0);
        // What libarchive was handed beyond the end blocks is the end of the last block.
        if (taken >= 0 && !zeros(input_.last_block_from(static_cast<std::uint64_t>(taken))))
            return failed({Kind::trailing_bytes, 0});
        for (const char* data = nullptr;;) {
            const std::ptrdiff_t n = input_.read(&data);
            if (n == 0) return true;
            if (n < 0) return failed({Kind::system, input_.error()});
            if (!zeros({data, static_cast<std::size_t>(n)})) return failed({Kind::trailing_bytes, 0});
        }
    }

    static la_ssize_t read_callback(archive*, void* self, const void** buffer) {
        auto& me = *static_cast<Archive*>(self);
        if (me.inflater_ && !me.replay_.empty()) {
            // Handed out once; it stays alive until the next call, as libarchive needs.
            me.replayed_ = std::move(me.replay_);
            me.replay_.clear();
            *buffer = me.replayed_.data();
            return static_cast<la_ssize_t>(me.replayed_.size());
        }
        if (me.inflater_) {
            if (!me.inflated_) me.inflated_ = std::make_unique_for_overwrite<char[]>(slot_size);
            const std::ptrdiff_t n = me.inflater_->read(me.inflated_.get(), slot_size);
            *buffer = me.inflated_.get();
            return n;
        }
        const char* data = nullptr;
        const std::ptrdiff_t n = me.input_.read(&data);
        *buffer = data;
        return n;
    }
    static la_int64_t seek_callback(archive*, void* self, la_int64_t offset, int whence) {
        return static_cast<Archive*>(self)->input_.seek(offset, whence);
    }
    static la_int64_t skip_callback(archive*, void* self, la_int64_t request) {
        auto& input = static_cast<Archive*>(self)->input_;
        const std::uint64_t from = input.position();
        return input.seek(request, SEEK_CUR) < 0 ? 0 : static_cast<la_int64_t>(input.position() - from);
    }

    // Keeps the first failure; -1 for read, false for open and the checks at the end.
    int fail(SourceError error) {
        if (error_.kind == Kind::none) error_ = error;
        return -1;
    }
    bool failed(SourceError error) {
        fail(error);
        return false;
    }

    // Why libarchive stopped: the file or the inflater below it first, then libarchive's own
    // words, which are the only account it gives of an encrypted or unsupported member.
    SourceError classify() const {
        if (input_.error() != 0) return {Kind::system, input_.error()};
        if (inflater_ && inflater_->error().kind != Kind::none) return inflater_->error();
        archive* a = archive_.get();
        if (lib_.archive_errno(a) == ENOMEM) return {Kind::system, ENOMEM};
        const char* text = lib_.archive_error_string(a);
        const std::string_view message = text ? text : "";
        const auto says = [message](std::string_view word) { return message.find(word) != std::string_view::npos; };
        if (says("ncrypt") || says("assphrase")) return {Kind::encrypted, 0};
        if (kind_ == Compression::seven_zip && !input_.seekable()) return {Kind::needs_file, 0};
        if (says("nsupported") || says("not supported") || says("nknown codec")) return {Kind::unsupported, 0};
        return {Kind::damaged, 0};
    }

    const ArchiveLibrary& lib_;
    Input& input_;
    Inflater* inflater_;
    std::string replay_, replayed_;
    Compression kind_;
    std::unique_ptr<archive, int (*)(archive*)> archive_;
    std::unique_ptr<char[]> inflated_;
    SourceError error_;
    bool raw_ = false;
    bool reads_whole_tars_ = false;  // a tar in a compressed stream is read to the stream's end
    bool saw_regular_ = false;
    bool in_member_ = false;
    bool pending_lf_ = false;
    bool pending_cr_ = false;
    char last_ = '\n';
};

// What fills the slots: the inflater alone when a gzip file holds plain text, libarchive for
// everything else.
class Text {
public:
    // Each library is loaded the first time a list needs it: a gzip file of plain text needs
    // only the inflater.
    Text(Input& input, Compression kind) : input_(input) {
        if (kind != Compression::gzip) {
            open_archive(nullptr, std::string(), kind);
            return;
        }
        const InflateLibrary* const inflate = inflate_library();
        if (inflate == nullptr) {
            missing_ = {Kind::inflate_library_missing, 0};
            return;
        }
        inflater_ = std::make_unique<Inflater>(*inflate, input);
        // The start of the text says whether libarchive has anything to add: a tar or zip
        // archive, or another compression inside.
        start_.resize(4096);
        std::size_t have = 0;
        for (std::ptrdiff_t n = 1; have < start_.size() && n > 0; have += n > 0 ? static_cast<std::size_t>(n) : 0)
            n = inflater_->read(start_.data() + have, start_.size() - have);
        start_.resize(have);
        // Cut short by a failure, the start cannot say what the text is: none of it is given.
        if (inflater_->error().kind != Kind::none) start_.clear();
        if (detect_compression(start_) != Compression::none) {
            open_archive(inflater_.get(), std::move(start_), kind);
            start_.clear();
        }
    }

    bool open() { return missing_.kind == Kind::none && (!archive_ || archive_->open()); }

    // Text into `out`; 0 at the end, -1 on failure.
    std::ptrdiff_t read(char* out, std::size_t size) {
        if (missing_.kind != Kind::none) return -1;
        if (archive_) return archive_->read(out, size);
        std::ptrdiff_t n = 0;
        if (handed_ < start_.size()) {
            n = static_cast<std::ptrdiff_t>(std::min(size, start_.size() - handed_));
            std::memcpy(out, start_.data() + handed_, static_cast<std::size_t>(n));
            handed_ += static_cast<std::size_t>(n);
        } else {
            n = inflater_->read(out, size);
        }
        if (n > 0) {
            last_ = out[n - 1];
        } else if (n == 0 && last_ != '\n' && last_ != '\r') {
            // The one member ends its last line, as libarchive's members do.
            last_ = out[0] = '\n';
            n = 1;
        }
        return n;
    }

    std::uint64_t position() const {
        return archive_ ? archive_->position() : inflater_ ? inflater_->position() : input_.position();
    }
    SourceError error() const {
        return missing_.kind != Kind::none ? missing_ : archive_ ? archive_->error() : inflater_->error();
    }

private:
    void open_archive(Inflater* inflater, std::string replay, Compression kind) {
        const ArchiveLibrary* const library = archive_library();
        if (library == nullptr) {
            missing_ = {Kind::archive_library_missing, 0};
            return;
        }
        archive_ = std::make_unique<Archive>(*library, input_, inflater, std::move(replay), kind);
    }

    Input& input_;
    SourceError missing_;  // a library the list needs that could not be loaded
    std::unique_ptr<Inflater> inflater_;
    std::unique_ptr<Archive> archive_;
    std::string start_;
    std::size_t handed_ = 0;
    char last_ = '\n';
};

// The decompressing thread: fills the free slots in turn until the text ends or fails.
void decompress(CompressedSource::Shared& shared, int fd, std::string head, Compression kind) {
    SourceError error;
    std::uint64_t position = 0;
    try {
        Input input(fd, std::move(head), shared.wake_fd);
        Text text(input, kind);
        bool end = !text.open();
        for (std::uint64_t index = 0; !end; ++index) {
            {
                std::unique_lock lock(shared.mutex);
                shared.freed.wait(lock, [&] { return shared.stop || shared.produced - shared.released < slot_count; });
                if (shared.stop) break;
            }
            auto& slot = shared.slots[index % slot_count];
            slot.size = 0;
            while (slot.size < slot_size) {
                const std::ptrdiff_t n = text.read(slot.data.get() + slot.size, slot_size - slot.size);
                if (n <= 0) {
                    end = true;
                    break;
                }
                slot.size += static_cast<std::size_t>(n);
            }
            slot.position = text.position();
            if (slot.size > 0) {
                {
                    const std::lock_guard lock(shared.mutex);
                    ++shared.produced;
                }
                shared.filled.notify_one();
            }
        }
        error = text.error();
        position = text.position();
    } catch (const std::bad_alloc&) {
        error = {Kind::system, ENOMEM};
    }
    {
        const std::lock_guard lock(shared.mutex);
        shared.done = true;
        shared.error = error;
        shared.end_position = position;
    }
    shared.filled.notify_one();
}

}  // namespace

CompressedSource::CompressedSource() = default;
CompressedSource::~CompressedSource() = default;

int CompressedSource::open(int fd, std::string head, Compression kind) {
    struct stat st {};
    size_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    try {
        auto shared = std::make_unique<Shared>();
        shared->wake_fd = ::eventfd(0, EFD_CLOEXEC);
        if (shared->wake_fd < 0) return errno;
        shared->thread = std::thread(decompress, std::ref(*shared), fd, std::move(head), kind);
        shared_ = std::move(shared);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (const std::system_error& e) {
        return e.code().value() != 0 ? e.code().value() : EAGAIN;
    }
    return 0;
}

std::ptrdiff_t CompressedSource::read(char* buffer, std::size_t size) {
    if (!shared_) return -1;
    Shared& s = *shared_;
    std::size_t copied = 0;
    while (copied < size) {
        if (slot_ < 0) {
            std::unique_lock lock(s.mutex);
            const std::uint64_t next = s.released;
            // Once something is copied, only take a slot that is ready.
            if (copied == 0) s.filled.wait(lock, [&] { return s.produced > next || s.done; });
            if (s.produced == next) {
                if (copied > 0 || !s.done) break;
                error_ = s.error;
                consumed_ = error_.kind == Kind::none && size_ > 0 ? size_ : s.end_position;
                return error_.kind == Kind::none ? 0 : -1;
            }
            slot_ = static_cast<int>(next % slot_count);
            offset_ = 0;
            consumed_ = s.slots[slot_].position;
        }
        const Shared::Slot& slot = s.slots[slot_];
        const std::size_t n = std::min(size - copied, slot.size - offset_);
        std::memcpy(buffer + copied, slot.data.get() + offset_, n);
        copied += n;
        offset_ += n;
        if (offset_ == slot.size) {
            slot_ = -1;
            {
                const std::lock_guard lock(s.mutex);
                ++s.released;
            }
            s.freed.notify_one();
        }
    }
    return static_cast<std::ptrdiff_t>(copied);
}

}  // namespace tarvolen

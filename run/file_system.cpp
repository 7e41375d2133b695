// SPDX-License-Identifier: MIT
#include "run/file_system.hpp"

#include <unicode/ustring.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tarvolen {
namespace {

constexpr std::size_t block_size = std::size_t{1} << 20;

// Only a regular file can be emptied by opening it for writing; a terminal or pipe named
// twice is not the list overwritten.
bool same_inode(const struct stat& a, const struct stat& b) {
    return S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::u16string from_utf8(const char* text) {
    std::u16string out(std::strlen(text) + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, text, -1,
                         0xFFFD, nullptr, &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

}  // namespace

std::string native_path(std::u16string_view path) {
    std::string out(path.size() * 3 + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                       reinterpret_cast<const UChar*>(path.data()), static_cast<int32_t>(path.size()), 0xFFFD, nullptr,
                       &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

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
        default:
            return u"系统错误 " + from_utf8(std::to_string(error).c_str()) + u"：" + from_utf8(std::strerror(error));
    }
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

// ListStream

ListStream::~ListStream() {
    if (fd_ >= 0) ::close(fd_);
}

int ListStream::open(std::u16string_view path) {
    const int fd = ::open(native_path(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return error;
    }
    buffer_.reset(static_cast<char*>(std::malloc(block_size)));
    if (!buffer_) {
        ::close(fd);
        return ENOMEM;
    }
    fd_ = fd;
    capacity_ = block_size;
    size_ = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return 0;
}

// Moves the unfinished line to the front, grows the buffer when that line fills it, and reads
// one more block. False at the end of the file or on an error.
bool ListStream::refill() {
    if (eof_ || error_ != 0) return false;
    chunk_ = no_chunk;
    hit_valid_ = false;
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == capacity_) {
        // Grow by a block at a time, so one very long line costs about its own size.
        void* grown = std::realloc(buffer_.get(), capacity_ + block_size);
        if (grown == nullptr) {
            error_ = ENOMEM;
            return false;
        }
        (void)buffer_.release();
        buffer_.reset(static_cast<char*>(grown));
        capacity_ += block_size;
    }
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.get() + end_, capacity_ - end_);
        if (n > 0) {
            end_ += static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) {
            eof_ = true;
            return false;
        }
        if (errno != EINTR) {
            error_ = errno;
            return false;
        }
    }
}

namespace {

// Bit i is set when p[i] is CR or LF; n is at most 64.
std::uint64_t terminator_bits(const char* p, std::size_t n) noexcept {
    std::uint64_t bits = 0;
#ifdef __SSE2__
    if (n == 64) {
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        for (int i = 0; i < 4; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            const int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
            bits |= static_cast<std::uint64_t>(static_cast<unsigned>(m)) << (16 * i);
        }
        return bits;
    }
#endif
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] == '\n' || p[i] == '\r') bits |= std::uint64_t{1} << i;
    return bits;
}

}  // namespace

// The first CR or LF at or after `from`, or end_. Keeps the bits of one 64-byte chunk, so a
// block is scanned once however short its lines are.
std::size_t ListStream::find_terminator(std::size_t from) noexcept {
    const char* const data = buffer_.get();
    for (;;) {
        if (chunk_ != no_chunk && from >= chunk_ && from - chunk_ < 64) {
            const std::uint64_t bits = mask_ & (~std::uint64_t{0} << (from - chunk_));
            if (bits != 0) return chunk_ + static_cast<std::size_t>(std::countr_zero(bits));
            from = chunk_ + 64;
        }
        if (from >= end_) return end_;
        const std::size_t n = end_ - from < 64 ? end_ - from : 64;
        chunk_ = from;
        mask_ = terminator_bits(data + from, n);
        if (n < 64 && mask_ == 0) {
            // A short tail chunk is stale once more bytes arrive; refill() drops it.
            return end_;
        }
    }
}

bool ListStream::next_line_slow(std::string_view& line) {
    // The line may still end in the chunk scanned last, or in the next one.
    if (chunk_ != no_chunk && begin_ - chunk_ < 64 && terminator_known_) {
        const char* const data = buffer_.get();
        std::uint64_t bits = mask_ >> (begin_ - chunk_);
        std::size_t from = begin_;
        if (bits == 0 && chunk_ + 128 <= end_) {
            // The chunk was a full one and holds no more terminators: scan the next one, which
            // the buffer holds whole.
            chunk_ += 64;
            mask_ = terminator_bits(data + chunk_, 64);
            bits = mask_;
            from = chunk_;
        }
        if (bits != 0 && take_line_ending_at(from + static_cast<std::size_t>(std::countr_zero(bits)), line))
            return true;
    }
    if (buffer_ == nullptr) return false;
    std::size_t from = begin_;  // no terminator of the current line lies before this point
    for (;;) {
        const std::size_t stop = find_terminator(from);
        if (stop < end_) {
            std::size_t next = stop + 1;
            std::string_view found = "\n";
            if (buffer_.get()[stop] == '\r') {
                // A CR at the end of what was read may be the first half of a CRLF.
                // refill() moves the line to the front, so look for the CR again afterwards.
                if (next == end_ && !eof_) {
                    const std::size_t offset = stop - begin_;
                    refill();
                    if (error_ != 0) return false;
                    from = begin_ + offset;
                    continue;
                }
                if (next < end_ && buffer_.get()[next] == '\n') {
                    next += 1;
                    found = "\r\n";
                } else {
                    found = "\r";
                }
            }
            if (!terminator_known_) {
                terminator_ = found;
                terminator_known_ = true;
            }
            line = std::string_view(buffer_.get() + begin_, stop - begin_);
            consumed_ += next - begin_;
            begin_ = next;
            return true;
        }
        const std::size_t offset = end_ - begin_;
        if (!refill()) {
            if (error_ != 0 || begin_ == end_) return false;
            // A file cut below what was read leaves the rest of this line unread for good:
            // it is a fragment, not a line of the list. A file that shrank is one that now
            // reports less than both what was read and what it reported at opening; one whose
            // size says nothing of its length (procfs, sysfs, some network and FUSE file
            // systems) reports no less than at opening, and is read to its end like a pipe.
            struct stat st {};
            if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) &&
                static_cast<std::uint64_t>(st.st_size) < consumed_ + (end_ - begin_) &&
                static_cast<std::uint64_t>(st.st_size) < size_)
                return false;
            // The last line has no terminator.
            line = std::string_view(buffer_.get() + begin_, end_ - begin_);
            consumed_ += end_ - begin_;
            begin_ = end_;
            return true;
        }
        from = begin_ + offset;
    }
}

namespace {

// Bit i is set when p[i] is c; n is at most 64.
std::uint64_t byte_bits(const char* p, std::size_t n, char c) noexcept {
    std::uint64_t bits = 0;
#ifdef __SSE2__
    if (n == 64) {
        const __m128i wanted = _mm_set1_epi8(c);
        for (int i = 0; i < 4; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted))))
                    << (16 * i);
        }
        return bits;
    }
#endif
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] == c) bits |= std::uint64_t{1} << i;
    return bits;
}

// Where `needle` (not empty) first starts in data[from, to), or `to`. Candidates are the
// places where both its first and its last byte match, sixteen places at a time.
std::size_t find_bytes(const char* data, std::size_t from, std::size_t to, std::string_view needle) noexcept {
    const std::size_t k = needle.size();
    if (to - from < k) return to;
    const char* const p = data + from;
    const std::size_t starts = to - from - k + 1;  // places where the needle could start
    if (k == 1) {
        const void* const found = std::memchr(p, needle[0], starts);
        return found == nullptr ? to : from + static_cast<std::size_t>(static_cast<const char*>(found) - p);
    }
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[k - 1]);
    for (; i + 16 <= starts; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + k - 1));
        auto m =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (m != 0) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(m));
            if (std::memcmp(p + at + 1, needle.data() + 1, k - 2) == 0) return from + at;
            m &= m - 1;
        }
    }
#endif
    for (; i < starts; ++i)
        if (p[i] == needle[0] && std::memcmp(p + i + 1, needle.data() + 1, k - 1) == 0) return from + i;
    return to;
}

}  // namespace

std::uint64_t ListStream::skip_lines_without(std::string_view needle, std::uint64_t max_lines) {
    if (needle.empty() || max_lines == 0 || begin_ >= end_) return 0;
    const char* const data = buffer_.get();
    // A search that ran past the current line's start is reused, so that a small max_lines
    // does not scan the same bytes again and again.
    if (!hit_valid_ || begin_ < hit_from_ || begin_ > hit_ || needle != hit_needle_) {
        hit_ = find_bytes(data, begin_, end_, needle);
        hit_from_ = begin_;
        hit_needle_.assign(needle);
        hit_valid_ = true;
    }
    // A line that ends before the needle's first byte cannot hold it. A CR as the last byte
    // read may be the first half of a CRLF, so its line waits until the next byte is known.
    std::size_t limit = hit_;
    if (limit == end_ && !eof_ && data[end_ - 1] == '\r') limit = end_ - 1;

    std::uint64_t skipped = 0;
    std::size_t next = begin_;  // where the first line not passed over starts
    for (std::size_t pos = begin_; pos < limit && skipped < max_lines;) {
        const std::size_t n = limit - pos < 64 ? limit - pos : 64;
        const std::uint64_t lf = byte_bits(data + pos, n, '\n');
        const std::uint64_t cr = byte_bits(data + pos, n, '\r');
        // Bit i: the byte after p[i] is LF. A CR so followed is the first half of a CRLF.
        std::uint64_t lf_after = lf >> 1;
        if (pos + n < end_ && data[pos + n] == '\n') lf_after |= std::uint64_t{1} << (n - 1);
        std::uint64_t ends = lf | (cr & ~lf_after);  // the last byte of each line's terminator
        const auto count = static_cast<std::uint64_t>(std::popcount(ends));
        if (count <= max_lines - skipped) {
            skipped += count;
            if (ends != 0) next = pos + static_cast<std::size_t>(63 - std::countl_zero(ends)) + 1;
            pos += n;
            continue;
        }
        for (std::uint64_t r = max_lines - skipped; r > 1; --r) ends &= ends - 1;
        next = pos + static_cast<std::size_t>(std::countr_zero(ends)) + 1;
        skipped = max_lines;
    }
    if (skipped == 0) return 0;
    if (!terminator_known_) {
        std::size_t t = begin_;
        while (data[t] != '\n' && data[t] != '\r') ++t;
        terminator_ = data[t] == '\n' ? "\n" : t + 1 < end_ && data[t + 1] == '\n' ? "\r\n" : "\r";
        terminator_known_ = true;
    }
    consumed_ += next - begin_;
    begin_ = next;
    return skipped;
}

namespace {

bool ascii_bytes(const char* p, std::size_t n) noexcept {
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p + i, 8);
        high |= word;
    }
    for (; i < n; ++i) high |= static_cast<unsigned char>(p[i]);
    return (high & 0x8080808080808080u) == 0;
}

}  // namespace

namespace {

// The bits of one 64-byte chunk that skip_lines_failing_kind decides on: LF, CR, bytes of 0x80
// or more, spaces and tabs, and the places where the kind's last (up to eight) bytes end, a
// superset of where the whole kind ends. p[-8, 64) must be readable.
struct KindChunk {
    std::uint64_t lf, cr, high, blank, kind_ends;  // blank: a space or a tab
};

// The kind's last (up to eight) bytes, last first, each in every byte of a vector.
struct KindBytes {
    std::size_t count = 0;
    char bytes[8] = {};
#ifdef __SSE2__
    __m128i wanted[8];
#endif
    explicit KindBytes(std::string_view kind) noexcept : count(kind.size() < 8 ? kind.size() : 8) {
        for (std::size_t i = 0; i < count; ++i) {
            bytes[i] = kind[kind.size() - 1 - i];
#ifdef __SSE2__
            wanted[i] = _mm_set1_epi8(bytes[i]);
#endif
        }
    }
};

KindChunk kind_chunk(const char* p, const KindBytes& kind) noexcept {
    const std::size_t k = kind.count;
    KindChunk c{};
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
        const char* const at = p + 16 * q;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        __m128i match = _mm_cmpeq_epi8(v, kind.wanted[0]);
        for (std::size_t i = 1; i < k; ++i)
            match = _mm_and_si128(
                match, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at - i)), kind.wanted[i]));
        const int shift = 16 * q;
        c.lf |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))} << shift;
        c.cr |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))} << shift;
        c.high |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(v))} << shift;
        const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab));
        c.blank |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(blank))} << shift;
        c.kind_ends |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(match))} << shift;
    }
#else
    for (std::size_t j = 0; j < 64; ++j) {
        const auto b = static_cast<unsigned char>(p[j]);
        const std::uint64_t bit = std::uint64_t{1} << j;
        if (b == '\n') c.lf |= bit;
        if (b == '\r') c.cr |= bit;
        if (b >= 0x80) c.high |= bit;
        if (b == ' ' || b == '\t') c.blank |= bit;
        bool match = true;
        for (std::size_t i = 0; i < k && match; ++i)
            match = p[static_cast<std::ptrdiff_t>(j) - static_cast<std::ptrdiff_t>(i)] == kind.bytes[i];
        if (match) c.kind_ends |= bit;
    }
#endif
    return c;
}

// Set bits of x, without the library call std::popcount becomes where the processor's own
// instruction is not assumed.
inline unsigned count_bits(std::uint64_t x) noexcept {
#ifdef __POPCNT__
    return static_cast<unsigned>(std::popcount(x));
#else
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<unsigned>((x * 0x0101010101010101u) >> 56);
#endif
}

}  // namespace

std::uint64_t ListStream::skip_lines_failing_kind(std::string_view kind, std::size_t length_limit, bool at_most,
                                                  std::uint64_t max_lines) {
    // Only once a line was handed out, so that the list's first terminator is known.
    if (kind.empty() || max_lines == 0 || !terminator_known_ || begin_ >= end_) return 0;
    const char* const data = buffer_.get();
    const std::size_t k = kind.size();
    // A CR as the last byte read may be the first half of a CRLF: its line waits for next_line.
    const std::size_t limit = data[end_ - 1] == '\r' ? end_ - 1 : end_;
    // A kind of up to eight bytes is compared as one word with the eight bytes before a line's end.
    const bool word_compare = k <= 8 && std::endian::native == std::endian::little;
    std::uint64_t kind_word = 0;
    if (word_compare) std::memcpy(&kind_word, kind.data(), k);

    // The line ending at `stop` (its bytes [line, stop)) is one that may pass: look at it whole.
    const auto may_pass = [&](std::size_t line, std::size_t stop) {
        if (stop == line) return true;
        const auto last = static_cast<unsigned char>(data[stop - 1]);
        if (last >= 0x80 || last == ' ' || last == '\t') return true;
        if (stop - line < k) return false;
        if (word_compare && stop >= 8) {
            std::uint64_t tail_word = 0;
            std::memcpy(&tail_word, data + stop - 8, 8);
            if ((tail_word >> (64 - 8 * k)) != kind_word) return false;
        } else if (std::memcmp(data + stop - k, kind.data(), k) != 0) {
            return false;
        }
        // A line of ASCII bytes that trimming leaves whole has a name of as many characters
        // as bytes before the kind.
        if (length_limit == 0) return true;
        const std::size_t name = stop - line - k;
        if (at_most ? name <= length_limit : name == length_limit) return true;
        const auto first = static_cast<unsigned char>(data[line]);
        return first >= 0x80 || first == ' ' || first == '\t' || !ascii_bytes(data + line, name);
    };

    // With a length limit, a line ending in the kind whose bytes are all ASCII and that does not
    // begin in a blank fails when no line ends where its name would have to begin. That is
    // told from the line ends of this chunk and the one before, when the name, the kind and
    // the terminator before them fit into 64 bytes.
    const bool length_bits = length_limit != 0 && k + length_limit + 1 <= 64;
    const std::size_t reach = k + length_limit + 1;  // from a line's end back to the end before a passing name

    const KindBytes kind_bytes(kind);
    std::uint64_t skipped = 0;
    std::size_t line = begin_;  // where the first line not passed over starts
    // Bit 0 of the next chunk's "byte before" masks: the chunk before's bit 63. The first
    // chunk begins a line, so that its bit 0 is looked at whatever these say.
    std::uint64_t term_carry = 1, trim_carry = 0, kind_carry = 0;
    // The line ends (last terminator bytes) of the chunk before, and whether it held a byte of
    // 0x80 or more or a line beginning in a blank. Before the first chunk: one line end, just
    // before it.
    std::uint64_t ends_before = std::uint64_t{1} << 63;
    bool odd_before = false;
    alignas(16) char tail[8 + 64];
    for (std::size_t pos = begin_; pos < limit;) {
        const std::size_t n = limit - pos < 64 ? limit - pos : 64;
        const char* base = data + pos;
        if (n < 64 || pos < 8) {
            // Near either end of the bytes read: a copy, padded with zeros, that may be read whole.
            const std::size_t before = pos < 8 ? pos : 8;
            std::memset(tail, 0, sizeof tail);
            std::memcpy(tail + 8 - before, data + pos - before, before + n);
            base = tail + 8;
        }
        const KindChunk c = kind_chunk(base, kind_bytes);
        const std::uint64_t valid = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
        const std::uint64_t cr_before = (c.cr << 1) | (pos > begin_ && data[pos - 1] == '\r' ? 1 : 0);
        const std::uint64_t lf_after =
            (c.lf >> 1) | (pos + n < end_ && data[pos + n] == '\n' ? std::uint64_t{1} << (n - 1) : 0);
        // The first terminator byte of each line, and the last.
        std::uint64_t stops = (c.cr | (c.lf & ~cr_before)) & valid;
        const std::uint64_t ends = (c.lf | (c.cr & ~lf_after)) & valid;
        const std::uint64_t term = c.lf | c.cr;
        const std::uint64_t trimmable = c.high | c.blank;
        // A line may pass only when it is empty, or when its bytes end in what trimming could
        // take away or in the kind's last bytes; every other line is passed over unseen.
        std::uint64_t looks = stops & ((term << 1) | term_carry | (trimmable << 1) | trim_carry);
        std::uint64_t in_kind = stops & ((c.kind_ends << 1) | kind_carry);
        const std::uint64_t starts = (ends << 1) | (ends_before >> 63);
        const bool odd = ((c.high | (c.blank & starts)) & valid) != 0;
        if (in_kind != 0 && length_bits && !odd && !odd_before) {
            __extension__ typedef unsigned __int128 u128;
            const u128 history = (static_cast<u128>(ends) << 64) | ends_before;
            u128 near;
            if (at_most) {
                // Bit i: a line end among the length_limit + 1 places up to i.
                near = history;
                std::size_t span = 1;
                for (; span * 2 <= length_limit + 1; span *= 2) near |= near << span;
                if (span < length_limit + 1) near |= near << (length_limit + 1 - span);
                near <<= k + 1;
            } else {
                near = history << reach;
            }
            std::uint64_t passing = static_cast<std::uint64_t>(near >> 64);
            // A line that began before the chunk before is longer than these bits tell.
            if (ends_before == 0) passing |= stops & (~stops + 1);
            in_kind &= passing;
        }
        looks |= in_kind;
        ends_before = ends;
        odd_before = odd;
        term_carry = term >> 63;
        trim_carry = trimmable >> 63;
        kind_carry = c.kind_ends >> 63;
        if (n == 64) {
            // next_line goes on from the chunk scanned last.
            chunk_ = pos;
            mask_ = term;
        }
        while (stops != 0) {
            // The lines up to the next one looked at are passed over, as many as there is room for.
            std::uint64_t unseen = looks == 0 ? stops : stops & ((looks & (~looks + 1)) - 1);
            if (unseen != 0) {
                const std::uint64_t count = count_bits(unseen);
                if (count > max_lines - skipped) {
                    for (std::uint64_t r = max_lines - skipped; r > 1; --r) unseen &= unseen - 1;
                    unseen &= ~unseen + 1;
                    skipped = max_lines;
                } else {
                    skipped += count;
                }
                const std::size_t stop = pos + static_cast<std::size_t>(63 - std::countl_zero(unseen));
                line = stop + (data[stop] == '\r' && data[stop + 1] == '\n' ? 2 : 1);
                if (skipped == max_lines) goto done;
                stops &= ~unseen;
            }
            if (looks == 0) break;
            const std::size_t stop = pos + static_cast<std::size_t>(std::countr_zero(looks));
            if (may_pass(line, stop)) goto done;
            line = stop + (data[stop] == '\r' && data[stop + 1] == '\n' ? 2 : 1);
            if (++skipped == max_lines) goto done;
            const std::uint64_t through = (looks & (~looks + 1));
            stops &= ~(through | (through - 1));
            looks &= looks - 1;
        }
        pos += n;
    }
done:
    consumed_ += line - begin_;
    begin_ = line;
    return skipped;
}

namespace {

// Bit i is set when p[i] is 0x80 or more; n is at most 64.
std::uint64_t high_bits(const char* p, std::size_t n) noexcept {
    std::uint64_t bits = 0;
#ifdef __SSE2__
    if (n == 64) {
        for (int i = 0; i < 4; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))) << (16 * i);
        }
        return bits;
    }
#endif
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) bits |= std::uint64_t{1} << i;
    return bits;
}

}  // namespace

std::uint64_t ListStream::take_plain_lines(std::uint64_t max_lines, std::string_view& bytes) {
    if (max_lines == 0 || !terminator_known_ || begin_ >= end_) return 0;
    const char* const data = buffer_.get();
    const char kind = terminator_.size() == 2 ? 'x' : terminator_[0];  // 'x' for CRLF
    // A CR as the last byte read may be the first half of a CRLF: its line waits for next_line.
    std::size_t limit = end_;
    if (!eof_ && data[end_ - 1] == '\r') limit = end_ - 1;

    std::uint64_t taken = 0;
    std::size_t next = begin_;  // where the first line not taken starts
    // Sixty-four bytes at a time: a byte is bad when it is not ASCII, when it is a space or a
    // tab that begins or ends a line, or when it is a terminator byte other than the list's.
    for (std::size_t pos = begin_; pos < limit && taken < max_lines;) {
        const std::size_t n = limit - pos < 64 ? limit - pos : 64;
        const std::uint64_t lf = byte_bits(data + pos, n, '\n');
        const std::uint64_t cr = byte_bits(data + pos, n, '\r');
        const std::uint64_t space = byte_bits(data + pos, n, ' ') | byte_bits(data + pos, n, '\t');
        const std::uint64_t high = high_bits(data + pos, n);
        const std::uint64_t term = lf | cr;
        const bool term_after = pos + n < end_ && (data[pos + n] == '\n' || data[pos + n] == '\r');
        const bool line_at_pos = pos == begin_ || data[pos - 1] == '\n' || data[pos - 1] == '\r';
        const std::uint64_t starts = (term << 1) | (line_at_pos ? 1 : 0);  // the first byte of each line
        const std::uint64_t before_end = (term >> 1) | (term_after ? std::uint64_t{1} << (n - 1) : 0);
        std::uint64_t bad = high | (space & (starts | before_end));
        // Bit i: the byte after p[i] is LF, so that a CR there is the first half of a CRLF.
        const std::uint64_t lf_after =
            (lf >> 1) | (pos + n < end_ && data[pos + n] == '\n' ? std::uint64_t{1} << (n - 1) : 0);
        std::uint64_t ends;
        if (kind == '\n') {
            bad |= cr;
            ends = lf;
        } else if (kind == '\r') {
            bad |= lf | (cr & lf_after);
            ends = cr;
        } else {
            const std::uint64_t cr_before = (cr << 1) | (pos > begin_ && data[pos - 1] == '\r' ? 1 : 0);
            bad |= (cr & ~lf_after) | (lf & ~cr_before);
            ends = lf;
        }
        if (n < 64) ends &= (std::uint64_t{1} << n) - 1;
        if (bad != 0) ends &= (std::uint64_t{1} << std::countr_zero(bad)) - 1;
        auto count = static_cast<std::uint64_t>(std::popcount(ends));
        if (count > max_lines - taken) {
            std::uint64_t kept = 0;  // the first line ends only
            for (std::uint64_t r = max_lines - taken; r > 0; --r) {
                kept |= ends & (~ends + 1);
                ends &= ends - 1;
            }
            ends = kept;
            count = max_lines - taken;
        }
        taken += count;
        if (ends != 0) next = pos + static_cast<std::size_t>(63 - std::countl_zero(ends)) + 1;
        if (bad != 0) break;
        pos += n;
    }
    if (taken == 0) return 0;
    bytes = std::string_view(data + begin_, next - begin_);
    consumed_ += next - begin_;
    begin_ = next;
    return taken;
}

// OutputStream

namespace {

// A line is mostly under 32 bytes: two overlapping fixed-size copies from its two ends, inlined,
// cost less than a call to memcpy that then sorts out the size.
inline void copy_bytes(char* out, const char* in, std::size_t n) noexcept {
    if (n >= 8 && n <= 16) {
        std::memcpy(out, in, 8);
        std::memcpy(out + n - 8, in + n - 8, 8);
    } else if (n > 16 && n <= 32) {
        std::memcpy(out, in, 16);
        std::memcpy(out + n - 16, in + n - 16, 16);
    } else if (n >= 2 && n < 8) {
        if (n >= 4) {
            std::memcpy(out, in, 4);
            std::memcpy(out + n - 4, in + n - 4, 4);
        } else {
            std::memcpy(out, in, 2);
            out[n - 1] = in[n - 1];
        }
    } else if (n == 1) {
        out[0] = in[0];
    } else if (n > 32) {
        std::memcpy(out, in, n);
    }
}

}  // namespace

OutputStream::OutputStream() : buffer_(new char[block_size]) {}

OutputStream::~OutputStream() {
    if (fd_ >= 0) ::close(fd_);
}

int OutputStream::open(std::u16string_view path) {
    const int fd = ::open(native_path(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    fd_ = fd;
    return 0;
}

int OutputStream::truncate() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return errno;
    if (S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) return errno;
    return 0;
}

bool OutputStream::write_all(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool OutputStream::flush() {
    if (error_ != 0) return false;
    const bool ok = write_all(buffer_.get(), used_);
    used_ = 0;
    return ok;
}

bool OutputStream::write_line(std::string_view bytes, std::string_view terminator) {
    if (error_ != 0) return false;
    const std::size_t total = bytes.size() + terminator.size();
    if (used_ + total > block_size && !flush()) return false;
    if (total > block_size)
        return write_all(bytes.data(), bytes.size()) && write_all(terminator.data(), terminator.size());
    char* const out = buffer_.get() + used_;
    copy_bytes(out, bytes.data(), bytes.size());
    copy_bytes(out + bytes.size(), terminator.data(), terminator.size());
    used_ += total;
    return true;
}

bool OutputStream::write_bytes(std::string_view bytes) {
    if (error_ != 0) return false;
    if (used_ + bytes.size() > block_size && !flush()) return false;
    if (bytes.size() > block_size) return write_all(bytes.data(), bytes.size());
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return true;
}

int OutputStream::close() {
    if (fd_ < 0) return error_;
    flush();
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    return error_;
}

}  // namespace tarvolen

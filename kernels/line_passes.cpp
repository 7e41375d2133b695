// SPDX-License-Identifier: MIT
#include "kernels/line_passes.hpp"

#include "bytes/byte_masks.hpp"

#include <bit>
#include <cstring>
#include <utility>
#include <vector>

namespace tarvolen {
namespace {

// The lowest set bit of x, alone.
constexpr std::uint64_t lowest(std::uint64_t x) noexcept { return x & (~x + 1); }

// Keeps the first `count` set bits of x (count below the number of set bits).
constexpr std::uint64_t first_bits(std::uint64_t x, std::uint64_t count) noexcept {
    std::uint64_t kept = 0;
    for (; count > 0; --count) {
        kept |= lowest(x);
        x &= x - 1;
    }
    return kept;
}

// Where the line whose terminator begins at `stop` ends.
std::size_t after_terminator(std::string_view lines, std::size_t stop) noexcept {
    return stop + (lines[stop] == '\r' && stop + 1 < lines.size() && lines[stop + 1] == '\n' ? 2 : 1);
}

// Where the line whose terminator is `bit` of the 64 line ends `stops` at `pos` begins: after
// the line end before it among them; after `last_stop` when it is the first and follows a line
// end there (`after_stop`); otherwise where it began already (`line_start`).
[[gnu::always_inline]] inline std::size_t start_of_line(std::string_view lines, std::size_t pos, std::uint64_t stops,
                                                        std::uint64_t bit, bool after_stop, std::size_t last_stop,
                                                        std::size_t line_start) noexcept {
    if (const std::uint64_t before = stops & (bit - 1); before != 0)
        return after_terminator(lines, pos + 63 - static_cast<std::size_t>(std::countl_zero(before)));
    return after_stop ? after_terminator(lines, last_stop) : line_start;
}

}  // namespace

namespace {

// Candidates are the places where both the needle's first and its last byte match, sixteen
// places at a time.
template <KernelLevel level>
[[gnu::always_inline]] inline std::size_t find_bytes_at(std::string_view bytes, std::string_view needle) noexcept {
    const std::size_t k = needle.size();
    const std::size_t size = bytes.size();
    if (k == 0) return 0;
    if (size < k) return size;
    const char* const p = bytes.data();
    const std::size_t starts = size - k + 1;  // places where the needle could start
    if (k == 1) {
        const void* const found = std::memchr(p, needle[0], starts);
        return found == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(found) - p);
    }
    std::size_t i = 0;
#ifdef TARVOLEN_KERNELS_X86
    if constexpr (level != KernelLevel::scalar) {
        const __m128i first = _mm_set1_epi8(needle[0]);
        const __m128i last = _mm_set1_epi8(needle[k - 1]);
        for (; i + 16 <= starts; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + k - 1));
            auto m = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
            while (m != 0) {
                const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(m));
                if (std::memcmp(p + at + 1, needle.data() + 1, k - 2) == 0) return at;
                m &= m - 1;
            }
        }
    }
#endif
    for (; i < starts; ++i)
        if (p[i] == needle[0] && std::memcmp(p + i + 1, needle.data() + 1, k - 1) == 0) return i;
    return size;
}

template <KernelLevel level>
[[gnu::always_inline]] inline Passed lines_ending_before_at(std::string_view lines, std::size_t stop,
                                                            std::uint64_t max_lines) noexcept {
    const char* const data = lines.data();
    const std::size_t size = lines.size();
    Passed passed;
    for (std::size_t pos = 0; pos < stop && passed.lines < max_lines;) {
        const std::size_t n = stop - pos < 64 ? stop - pos : 64;
        const std::uint64_t lf = masks::equal_bits<level>(data + pos, n, '\n');
        const std::uint64_t cr = masks::equal_bits<level>(data + pos, n, '\r');
        // Bit i: the byte after p[i] is LF. A CR so followed is the first half of a CRLF.
        std::uint64_t lf_after = lf >> 1;
        if (pos + n < size && data[pos + n] == '\n') lf_after |= std::uint64_t{1} << (n - 1);
        std::uint64_t ends = lf | (cr & ~lf_after);  // the last byte of each line's terminator
        const std::uint64_t count = masks::count_bits<level>(ends);
        if (count > max_lines - passed.lines) {
            ends = first_bits(ends, max_lines - passed.lines);
            passed.lines = max_lines;
        } else {
            passed.lines += count;
        }
        if (ends != 0) passed.bytes = pos + static_cast<std::size_t>(63 - std::countl_zero(ends)) + 1;
        pos += n;
    }
    return passed;
}

template <KernelLevel level>
[[gnu::always_inline]] inline Passed lines_failing_kind_at(std::string_view lines, const LineConditions& conditions,
                                                           std::uint64_t max_lines) noexcept {
    const std::string_view kind = conditions.kind();
    const char* const data = lines.data();
    const std::size_t size = lines.size();
    if (kind.empty() || max_lines == 0 || size == 0) return {};
    const std::size_t k = kind.size();
    const std::size_t length_limit = conditions.name_limit();
    const bool at_most = conditions.at_most();

    // With a length limit, a line ending in the kind whose bytes are all ASCII and that does not
    // begin in a blank fails when no line ends where its name would have to begin. That is
    // told from the line ends of this chunk and the one before, when the name, the kind and
    // the terminator before them fit into 64 bytes.
    const bool length_bits = length_limit != 0 && k + length_limit + 1 <= 64;
    const std::size_t reach = k + length_limit + 1;  // from a line's end back to the end before a passing name

    const masks::BasicTextEnds<level> kind_ends(kind.data(), kind.size());
    std::uint64_t passed = 0;
    std::size_t line = 0;  // where the first line not passed over starts
    // Bit 0 of the next chunk's "byte before" masks: the chunk before's bit 63. The first
    // chunk begins a line, so that its bit 0 is looked at whatever these say.
    std::uint64_t term_carry = 1, trim_carry = 0, kind_carry = 0;
    // The line ends (last terminator bytes) of the chunk before, and whether it held a byte of
    // 0x80 or more or a line beginning in a blank. Before the first chunk: one line end, just
    // before it.
    std::uint64_t ends_before = std::uint64_t{1} << 63;
    bool odd_before = false;
    alignas(16) char tail[8 + 64];
    for (std::size_t pos = 0; pos < size;) {
        const std::size_t n = size - pos < 64 ? size - pos : 64;
        const char* base = data + pos;
        if (n < 64) {
            // At the span's end: a copy, padded with zeros, that may be read whole.
            const std::size_t before = pos < 8 ? pos : 8;
            std::memset(tail, 0, sizeof tail);
            std::memcpy(tail + 8 - before, data + pos - before, before + n);
            base = tail + 8;
        }
        // Before the first chunk nothing may be read. The span begins a line there, so a line
        // that ends within the kind's length of its start is too short to end in the kind
        // whatever stood before it.
        const masks::LineBits c = kind_ends.bits(base, pos == 0 && n == 64);
        const std::uint64_t valid = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
        const std::uint64_t cr_before = (c.cr << 1) | (pos > 0 && data[pos - 1] == '\r' ? 1 : 0);
        const std::uint64_t lf_after =
            (c.lf >> 1) | (pos + n < size && data[pos + n] == '\n' ? std::uint64_t{1} << (n - 1) : 0);
        // The first terminator byte of each line, and the last.
        std::uint64_t stops = (c.cr | (c.lf & ~cr_before)) & valid;
        const std::uint64_t ends = (c.lf | (c.cr & ~lf_after)) & valid;
        const std::uint64_t term = c.lf | c.cr;
        const std::uint64_t trimmable = c.high | c.blank;
        // A line may pass only when it is empty, or when its bytes end in what trimming could
        // take away or in the kind's last bytes; every other line is passed over unseen.
        std::uint64_t looks = stops & ((term << 1) | term_carry | (trimmable << 1) | trim_carry);
        std::uint64_t in_kind = stops & ((c.text_ends << 1) | kind_carry);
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
            if (ends_before == 0) passing |= lowest(stops);
            in_kind &= passing;
        }
        looks |= in_kind;
        ends_before = ends;
        odd_before = odd;
        term_carry = term >> 63;
        trim_carry = trimmable >> 63;
        kind_carry = c.text_ends >> 63;
        while (stops != 0) {
            // The lines up to the next one looked at are passed over, as many as there is room for.
            std::uint64_t unseen = looks == 0 ? stops : stops & (lowest(looks) - 1);
            if (unseen != 0) {
                const std::uint64_t count = masks::count_bits<level>(unseen);
                if (count > max_lines - passed) {
                    for (std::uint64_t r = max_lines - passed; r > 1; --r) unseen &= unseen - 1;
                    unseen = lowest(unseen);
                    passed = max_lines;
                } else {
                    passed += count;
                }
                const std::size_t stop = pos + static_cast<std::size_t>(63 - std::countl_zero(unseen));
                line = after_terminator(lines, stop);
                if (passed == max_lines) goto done;
                stops &= ~unseen;
            }
            if (looks == 0) break;
            const std::size_t stop = pos + static_cast<std::size_t>(std::countr_zero(looks));
            if (!conditions.fails_kind(lines.substr(line, stop - line))) goto done;
            line = after_terminator(lines, stop);
            if (++passed == max_lines) goto done;
            const std::uint64_t through = lowest(looks);
            stops &= ~(through | (through - 1));
            looks &= looks - 1;
        }
        pos += n;
    }
done:
    return {passed, line};
}

template <KernelLevel level>
[[gnu::always_inline]] inline Passed plain_lines_at(std::string_view lines, std::string_view terminator,
                                                    std::uint64_t max_lines) noexcept {
    const char* const data = lines.data();
    const std::size_t size = lines.size();
    const char kind = terminator.size() == 2 ? 'x' : terminator[0];  // 'x' for CRLF

    Passed taken;
    // Sixty-four bytes at a time: a byte is bad when it is not ASCII, when it is a space or a
    // tab that begins or ends a line, or when it is a terminator byte other than the list's.
    for (std::size_t pos = 0; pos < size && taken.lines < max_lines;) {
        const std::size_t n = size - pos < 64 ? size - pos : 64;
        const std::uint64_t lf = masks::equal_bits<level>(data + pos, n, '\n');
        const std::uint64_t cr = masks::equal_bits<level>(data + pos, n, '\r');
        const std::uint64_t space = masks::equal_bits<level>(data + pos, n, ' ', '\t');
        const std::uint64_t high = masks::high_bits<level>(data + pos, n);
        const std::uint64_t term = lf | cr;
        const bool term_after = pos + n < size && (data[pos + n] == '\n' || data[pos + n] == '\r');
        const bool line_at_pos = pos == 0 || data[pos - 1] == '\n' || data[pos - 1] == '\r';
        const std::uint64_t starts = (term << 1) | (line_at_pos ? 1 : 0);  // the first byte of each line
        const std::uint64_t before_end = (term >> 1) | (term_after ? std::uint64_t{1} << (n - 1) : 0);
        std::uint64_t bad = high | (space & (starts | before_end));
        // Bit i: the byte after p[i] is LF, so that a CR there is the first half of a CRLF.
        const std::uint64_t lf_after =
            (lf >> 1) | (pos + n < size && data[pos + n] == '\n' ? std::uint64_t{1} << (n - 1) : 0);
        std::uint64_t ends;
        if (kind == '\n') {
            bad |= cr;
            ends = lf;
        } else if (kind == '\r') {
            bad |= lf | (cr & lf_after);
            ends = cr;
        } else {
            const std::uint64_t cr_before = (cr << 1) | (pos > 0 && data[pos - 1] == '\r' ? 1 : 0);
            bad |= (cr & ~lf_after) | (lf & ~cr_before);
            ends = lf;
        }
        if (n < 64) ends &= (std::uint64_t{1} << n) - 1;
        if (bad != 0) ends &= (std::uint64_t{1} << std::countr_zero(bad)) - 1;
        std::uint64_t count = masks::count_bits<level>(ends);
        if (count > max_lines - taken.lines) {
            ends = first_bits(ends, max_lines - taken.lines);
            count = max_lines - taken.lines;
        }
        taken.lines += count;
        if (ends != 0) taken.bytes = pos + static_cast<std::size_t>(63 - std::countl_zero(ends)) + 1;
        if (bad != 0) break;
        pos += n;
    }
    return taken;
}

// The masks of 64 bytes that the walk judges lines by: bit i stands for the byte i.
struct WalkMasks {
    std::uint64_t cr, lf, dot, high, blank, forbidden;
};

// The forbidden ASCII bytes, as ranges and as a table of nibbles: bit h of by_low[l] is set
// when the byte 16 h + l is forbidden.
struct ForbiddenBytes {
    explicit ForbiddenBytes(const BatchConditions& c) : ForbiddenBytes(c.forbidden_ranges()) {}
    // Ranges [first, last] of bytes below 0x80.
    explicit ForbiddenBytes(std::vector<std::pair<char, char>> forbidden) : ranges(std::move(forbidden)) {
        for (const auto& [first, last] : ranges)
            for (auto byte = static_cast<unsigned>(first); byte <= static_cast<unsigned>(last); ++byte)
                by_low[byte & 15] = static_cast<char>(by_low[byte & 15] | (1 << (byte >> 4)));
    }
    std::vector<std::pair<char, char>> ranges;
    alignas(16) char by_low[16] = {};
};

// Builds the masks from 64 readable bytes with the instructions of any x86-64 processor (or
// byte by byte at the scalar level): each forbidden range as one unsigned comparison.
template <KernelLevel level>
class BaseLoader {
public:
    explicit BaseLoader(const ForbiddenBytes& f) {
        for (const auto& [first, last] : f.ranges) {
            Range r;
            r.first = first;
            r.width = static_cast<char>(last - first);
#ifdef TARVOLEN_KERNELS_X86
            r.first_v = _mm_set1_epi8(first);
            r.width_v = _mm_set1_epi8(r.width);
#endif
            ranges_.push_back(r);
        }
    }

    static unsigned count(std::uint64_t x) noexcept { return masks::count_bits<level>(x); }

    WalkMasks load(const char* p) const noexcept {
        WalkMasks m{};
#ifdef TARVOLEN_KERNELS_X86
        if constexpr (level != KernelLevel::scalar) {
            const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), dot = _mm_set1_epi8('.');
            const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
            __m128i v[4];
            for (int q = 0; q < 4; ++q) {
                v[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * q));
                const int shift = 16 * q;
                m.cr |= masks::movemask(_mm_cmpeq_epi8(v[q], cr)) << shift;
                m.lf |= masks::movemask(_mm_cmpeq_epi8(v[q], lf)) << shift;
                m.dot |= masks::movemask(_mm_cmpeq_epi8(v[q], dot)) << shift;
                m.high |= masks::movemask(v[q]) << shift;
                m.blank |= masks::movemask(_mm_or_si128(_mm_cmpeq_epi8(v[q], space), _mm_cmpeq_epi8(v[q], tab)))
                           << shift;
            }
            __m128i forbidden[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
            for (const Range& r : ranges_) {
                for (int q = 0; q < 4; ++q) {
                    // v - first, as an unsigned byte, is at most the width only inside the range.
                    const __m128i offset = _mm_sub_epi8(v[q], r.first_v);
                    forbidden[q] = _mm_or_si128(forbidden[q], _mm_cmpeq_epi8(_mm_min_epu8(offset, r.width_v), offset));
                }
            }
            for (int q = 0; q < 4; ++q) m.forbidden |= masks::movemask(forbidden[q]) << (16 * q);
            return m;
        }
#endif
        for (std::size_t i = 0; i < 64; ++i) {
            const auto b = static_cast<unsigned char>(p[i]);
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (b == '\r') m.cr |= bit;
            if (b == '\n') m.lf |= bit;
            if (b == '.') m.dot |= bit;
            if (b >= 0x80) m.high |= bit;
            if (b == ' ' || b == '\t') m.blank |= bit;
            for (const Range& r : ranges_)
                if (static_cast<unsigned char>(b - static_cast<unsigned char>(r.first)) <=
                    static_cast<unsigned char>(r.width))
                    m.forbidden |= bit;
        }
        return m;
    }

private:
    struct Range {
        char first = 0, width = 0;
#ifdef TARVOLEN_KERNELS_X86
        __m128i first_v, width_v;
#endif
    };
    std::vector<Range> ranges_;
};

#ifdef TARVOLEN_KERNELS_X86

// The same masks with 32 bytes to an instruction, the forbidden bytes looked up by nibbles
// whatever their number.
class Avx2Loader {
public:
    explicit Avx2Loader(const ForbiddenBytes& f) : f_(f) {}

    TARVOLEN_TARGET_AVX2 static unsigned count(std::uint64_t x) noexcept {
        return static_cast<unsigned>(__builtin_popcountll(x));
    }

    TARVOLEN_TARGET_AVX2 WalkMasks load(const char* p) const noexcept {
        const __m256i by_low = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(f_.by_low)));
        // Bit h for a high nibble h below 8; none for the bytes of 0x80 or more.
        const __m256i by_high = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16,
                                                 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m256i low_nibble = _mm256_set1_epi8(0x0F);
        WalkMasks m{};
        for (int h = 0; h < 2; ++h) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * h));
            m.cr |= bits(h, _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')));
            m.lf |= bits(h, _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')));
            m.dot |= bits(h, _mm256_cmpeq_epi8(v, _mm256_set1_epi8('.')));
            m.high |= bits(h, v);
            m.blank |= bits(h, _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')),
                                               _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\t'))));
            const __m256i row = _mm256_shuffle_epi8(by_low, _mm256_and_si256(v, low_nibble));
            const __m256i column = _mm256_shuffle_epi8(by_high, _mm256_and_si256(_mm256_srli_epi16(v, 4), low_nibble));
            m.forbidden |= ~bits(h, _mm256_cmpeq_epi8(_mm256_and_si256(row, column), _mm256_setzero_si256())) &
                           (std::uint64_t{0xFFFFFFFF} << (32 * h));
        }
        return m;
    }

private:
    TARVOLEN_TARGET_AVX2 static std::uint64_t bits(int h, __m256i x) noexcept {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(x))) << (32 * h);
    }

    const ForbiddenBytes& f_;
};

#endif

// The kinds as words of up to eight bytes, compared at once with the eight bytes that end a
// line; longer kinds, or a line end too near the span's start, go through the conditions.
class KindWords {
public:
    explicit KindWords(const BatchConditions& c) {
        usable_ = little_endian && !c.kinds().empty() && c.kinds().size() <= 8;
        for (const std::string& kind : c.kinds()) {
            if (kind.empty() || kind.size() > 8 || kind.find_first_of("\r\n") != std::string::npos) usable_ = false;
            if (!usable_) break;
            Kind k;
            k.size = kind.size();
            for (std::size_t i = 0; i < kind.size(); ++i) {
                const auto b = static_cast<unsigned char>(kind[i]);
                k.word |= std::uint64_t{b} << (8 * i);
                // With fold, a letter of the kind (in lower case) takes either case of the byte.
                if (c.fold() && detail::is_ascii_letter(b)) k.fold |= std::uint64_t{0x20} << (8 * i);
            }
            kinds_[count_++] = k;
        }
    }

    bool usable() const noexcept { return usable_; }
    // Whether the line whose terminator begins at `stop` ends in one of the kinds, begun where
    // its name part ends, which `name_ends_at(k)` tells of the byte k before `stop`; the
    // eight bytes before `stop` must be readable.
    template <typename NameEndsAt>
    [[gnu::always_inline]] bool ends_in_kind(const char* stop, NameEndsAt name_ends_at) const noexcept {
        std::uint64_t tail;
        std::memcpy(&tail, stop - 8, 8);
        for (std::size_t i = 0; i < count_; ++i) {
            const Kind& k = kinds_[i];
            if (((tail >> (64 - 8 * k.size)) | k.fold) == k.word && name_ends_at(k.size)) return true;
        }
        return false;
    }

private:
    static constexpr bool little_endian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    struct Kind {
        std::uint64_t word = 0, fold = 0;
        std::size_t size = 0;
    };
    Kind kinds_[8];
    std::size_t count_ = 0;
    bool usable_ = false;
};

// The bytes a name part of `min` to `max` bytes (max below 64) may end at, told from the line
// starts of two 64-bit words (lower, upper): in the upper word, every bit from `min` to `max`
// after a start. A start nearer before it than the line's own would be in the line, so a "."
// outside them ends a name part of another length; inside them, a nearer start may have put
// it there, which only the line's own length tells.
class LengthBand {
public:
    LengthBand(std::size_t min, std::size_t max) : min_(static_cast<unsigned>(min)) {
        // Spread over the width by doubling: the starts moved by 0 to width - 1.
        const std::size_t width = max - min + 1;
        std::size_t have = 1;
        for (; have * 2 <= width; have *= 2) shifts_[count_++] = static_cast<unsigned>(have);
        if (have < width) shifts_[count_++] = static_cast<unsigned>(width - have);
    }
    std::uint64_t upper(std::uint64_t lower, std::uint64_t upper) const noexcept {
        if (min_ > 0) {
            upper = (upper << min_) | (lower >> (64 - min_));
            lower <<= min_;
        }
        for (unsigned i = 0; i < count_; ++i) {
            const unsigned shift = shifts_[i];  // 1 to 63
            upper |= (upper << shift) | (lower >> (64 - shift));
            lower |= lower << shift;
        }
        return upper;
    }

private:
    unsigned min_;
    unsigned shifts_[7] = {};
    unsigned count_ = 0;
};

// The places that have a line start among the `reach` places up to them (1 to 64), told from
// the line starts of a word and the word before: the word's starts spread upwards, and the
// last start of the word before, which reaches the first places of the word.
class StartsWithin {
public:
    explicit StartsWithin(std::size_t reach) : reach_(static_cast<int>(reach)) {
        std::size_t have = 1;
        for (; have * 2 <= reach; have *= 2) shifts_[count_++] = static_cast<unsigned>(have);
        if (have < reach) shifts_[count_++] = static_cast<unsigned>(reach - have);
    }
    std::uint64_t bits(std::uint64_t before, std::uint64_t starts) const noexcept {
        for (unsigned i = 0; i < count_; ++i) starts |= starts << shifts_[i];
        // The last start before stands countl_zero + 1 places before the word's first place
        // (none at all for no start), so it reaches that many places fewer than `reach` into it.
        const int reached = reach_ - 1 - std::countl_zero(before);
        return starts | (reached > 0 ? (std::uint64_t{1} << reached) - 1 : 0);
    }

private:
    int reach_;
    unsigned shifts_[7] = {};
    unsigned count_ = 0;
};

// x - y - borrow, and whether it borrowed beyond the top bit.
[[gnu::always_inline]] inline std::uint64_t subtract(std::uint64_t x, std::uint64_t y, std::uint64_t& borrow) noexcept {
#ifdef __x86_64__
    // One subtraction with borrow.
    unsigned long long d;
    borrow = _subborrow_u64(static_cast<unsigned char>(borrow), x, y, &d);
    return d;
#else
    std::uint64_t d, e;
    const bool b1 = __builtin_sub_overflow(x, y, &d);
    const bool b2 = __builtin_sub_overflow(d, borrow, &e);
    borrow = b1 || b2 ? 1 : 0;
    return e;
#endif
}

// The line ends of `stops` (the first terminator byte of each line) whose line holds a bit of
// `marks`: a line's bits lie after the stop before it, up to its own stop. Marks after the
// last stop carry into the next 64 bytes through `borrow`. Each line's stop less its marks
// below it borrows from that stop's bit alone, which is then clear.
[[gnu::always_inline]] inline std::uint64_t lines_marked(std::uint64_t stops, std::uint64_t marks,
                                                         std::uint64_t& borrow) noexcept {
    return (stops & ~subtract(stops, marks & ~stops, borrow)) | (marks & stops);
}

// The bytes from the first "." of the line at [start, stop), which holds one, to its end.
std::string_view from_first_dot(std::string_view lines, std::size_t start, std::size_t stop) noexcept {
    const std::string_view line = lines.substr(start, stop - start);
    return line.substr(line.find('.'));
}

// The settings the masks judge by, read once for a walk.
struct WalkSettings {
    explicit WalkSettings(const BatchConditions& c)
        : conditions(c),
          forbidden(c),
          kinds(c),
          needs_dot(c.needs_dot()),
          // Without the front kept, only the "." is known from the bytes.
          name_tests(c.front_kept() && c.name_tests()),
          any_kind(c.front_kept() && !c.kinds().empty()),
          exact(c.front_kept() && c.exact()),
          high_forbidden(c.high_forbidden()),
          too_long(c.length_test() && c.length_max() < 64),
          too_short(c.length_test() && !c.at_most() && c.length_min() > 0),
          // With forbidden bytes, which leave few lines to look at, the length is told for
          // those alone; without, the masks first leave the lines that may have it.
          band_test(c.forbidden_ranges().empty() && too_long),
          min(too_short ? c.length_min() : 0),
          max(too_long ? c.length_max() : ~std::size_t{0}),
          band(min, too_long ? max : min) {}

    const BatchConditions& conditions;
    ForbiddenBytes forbidden;
    KindWords kinds;
    bool needs_dot, name_tests, any_kind, exact, high_forbidden, too_long, too_short, band_test;
    std::size_t min, max;  // 0 and SIZE_MAX: no limit
    LengthBand band;
};

// Every line is judged from masks of 64 bytes at once: the name part of every line (its bytes
// from its start to its first "." or terminator) comes from one subtraction, its forbidden
// bytes and the lengths it may have from that mask, and each line's verdict from subtractions
// that tell which lines hold a mark. Only the lines that stay are looked at one by one, for
// their name's length and their kind.
// Built for each pair of the two settings that most change what is carried from one 64 bytes
// to the next, so that a walk without them carries none of their masks.
template <typename Loader, bool band_test, bool high_forbidden>
[[gnu::always_inline]] inline Passed walk_with(std::string_view lines, const WalkSettings& s, const Loader& loader,
                                               std::uint64_t max_lines, UndecidedLines& undecided) {
    Passed passed;
    const char* const data = lines.data();
    const std::size_t size = lines.size();
    alignas(32) char padded[64];
    // The settings as values of their own, which the calls to `undecided` cannot change.
    const bool needs_dot = s.needs_dot, name_tests = s.name_tests, any_kind = s.any_kind, exact = s.exact,
               too_long = s.too_long, too_short = s.too_short;
    const LengthBand band = s.band;
    const bool length_test = name_tests && (too_long || too_short);
    const bool has_shape = s.conditions.has_shape();
    const std::size_t min = s.min, max = s.max;

    // Carried from one 64 bytes to the next: bits of their last byte, the name parts and the
    // ends of name parts (each line's first "." or terminator) of the 64 before, the borrows.
    std::uint64_t cr_carry = 0, start_carry = 1, trim_carry = 0;
    std::uint64_t name_before = 0, name_ends_before = 0, starts_before = 0;
    std::uint64_t name_borrow = 0, odd_borrow = 0, marked_borrow = 0, front_borrow = 0;
    // Where the line of the next stop starts: after the stop before it, once that is asked.
    std::size_t line_start = 0, last_stop = 0;
    bool after_stop = false;
    for (std::size_t pos = 0; pos < size; pos += 64) {
        const char* block = data + pos;
        if (size - pos < 64) {
            // The span's last bytes, padded with zeros, which are neither terminators, dots,
            // blanks nor high bytes: past the span's last terminator no line is judged.
            std::memset(padded, 0, sizeof padded);
            std::memcpy(padded, block, size - pos);
            block = padded;
        }
        const WalkMasks m = loader.load(block);
        const std::uint64_t cr_before = (m.cr << 1) | cr_carry;
        const std::uint64_t terminators = m.cr | m.lf;
        // The first terminator byte of each line.
        std::uint64_t stops = m.cr | (m.lf & ~cr_before);
        // A line starts after each terminator byte, but for the LF of a CR LF.
        const std::uint64_t starts = ((terminators << 1) | start_carry) & ~(m.lf & cr_before);
        // Each line start less the first "." or terminator from it on sets the bits between.
        const std::uint64_t dot_or_end = m.dot | terminators;
        const std::uint64_t name = subtract(dot_or_end, starts, name_borrow) & ~dot_or_end;
        const std::uint64_t name_ends = dot_or_end & ((name << 1) | (name_before >> 63) | starts);
        const std::uint64_t no_dot = name_ends & stops;
        const std::uint64_t trimmable = m.high | m.blank;
        const std::uint64_t end_trimmed = stops & ((trimmable << 1) | trim_carry);
        const std::uint64_t high_name = m.high & name;
        const std::uint64_t front_trimmed = starts & trimmable;
        // Lines whose name part is not their ASCII bytes before the first ".".
        const std::uint64_t odd = lines_marked(stops, front_trimmed | high_name, odd_borrow);
        std::uint64_t rejected = needs_dot ? no_dot : 0;
        if (name_tests) {
            std::uint64_t marks = m.forbidden & name;
            if constexpr (band_test) marks |= name_ends & m.dot & ~band.upper(starts_before, starts);
            std::uint64_t unknown = odd;
            if constexpr (high_forbidden) {
                marks |= high_name;
                unknown = lines_marked(stops, front_trimmed, front_borrow);
            }
            rejected |= lines_marked(stops, marks, marked_borrow) & ~unknown & ~no_dot;
        }
        const std::uint64_t name_ends_earlier = name_ends_before;
        name_before = name;
        starts_before = starts;
        name_ends_before = name_ends;
        cr_carry = m.cr >> 63;
        start_carry = terminators >> 63;
        trim_carry = trimmable >> 63;
        if (stops == 0) continue;

        // At most the lines there is room for.
        bool last = false;
        if (const std::uint64_t room = max_lines - passed.lines, count = Loader::count(stops); count >= room) {
            if (count > room) stops = first_bits(stops, room);
            last = true;
        }
        for (std::uint64_t looked = stops & ~rejected; looked != 0; looked &= looked - 1) {
            const std::uint64_t bit = lowest(looked);
            const std::size_t stop = pos + static_cast<std::size_t>(std::countr_zero(looked));
            line_start = start_of_line(lines, pos, stops, bit, after_stop, last_stop, line_start);
            after_stop = false;
            bool kept = false;
            if ((no_dot & bit) == 0) {
                if (length_test && (odd & bit) == 0) {
                    // An ASCII name part, from the line's start to the first name end from it
                    // on: among these 64 bytes, the 64 before, or further back.
                    std::size_t name_end;
                    if (line_start >= pos) {
                        name_end =
                            line_start + static_cast<std::size_t>(std::countr_zero(name_ends >> (line_start - pos)));
                    } else if (line_start + 64 < pos) {
                        name_end = line_start + std::string_view(data + line_start, stop - line_start).find('.');
                    } else if (const std::uint64_t earlier = name_ends_earlier >> (line_start + 64 - pos);
                               earlier != 0) {
                        name_end = line_start + static_cast<std::size_t>(std::countr_zero(earlier));
                    } else {
                        name_end = pos + static_cast<std::size_t>(std::countr_zero(name_ends));
                    }
                    if (const std::size_t length = name_end - line_start; length < min || length > max) continue;
                    if (has_shape &&
                        s.conditions.fails_shape(std::string_view(data + line_start, name_end - line_start)))
                        continue;
                }
                if (any_kind && (end_trimmed & bit) == 0) {
                    // Whether the name part ends k bytes before the stop (k at most 8).
                    const auto name_ends_at = [=](std::size_t k) {
                        return k <= stop - pos ? (name_ends >> (stop - pos - k)) & 1
                                               : (name_ends_earlier >> (stop - pos + 64 - k)) & 1;
                    };
                    const bool in_kind = s.kinds.usable() && stop >= 8
                                             ? s.kinds.ends_in_kind(data + stop, name_ends_at)
                                             : s.conditions.is_kind(from_first_dot(lines, line_start, stop));
                    if (!in_kind) continue;
                }
                kept = exact && ((odd | end_trimmed) & bit) == 0;
            }
            const std::size_t next = after_terminator(lines, stop);
            const UndecidedLines::Next go = undecided.take(std::string_view(data + line_start, stop - line_start),
                                                           std::string_view(data + stop, next - stop), kept);
            if (go == UndecidedLines::Next::stop_before) {
                passed.lines += Loader::count(stops & (bit - 1));
                passed.bytes = line_start;
                return passed;
            }
            if (go == UndecidedLines::Next::stop_after) {
                passed.lines += Loader::count(stops & (bit - 1)) + 1;
                passed.bytes = next;
                return passed;
            }
        }
        passed.lines += Loader::count(stops);
        last_stop = pos + 63 - static_cast<std::size_t>(std::countl_zero(stops));
        after_stop = true;
        if (last) break;
    }
    if (passed.lines > 0) passed.bytes = after_terminator(lines, last_stop);
    return passed;
}

template <typename Loader>
[[gnu::always_inline]] inline Passed walk_built(std::string_view lines, const WalkSettings& s, const Loader& loader,
                                                std::uint64_t max_lines, UndecidedLines& undecided) {
    if (s.band_test)
        return s.high_forbidden ? walk_with<Loader, true, true>(lines, s, loader, max_lines, undecided)
                                : walk_with<Loader, true, false>(lines, s, loader, max_lines, undecided);
    return s.high_forbidden ? walk_with<Loader, false, true>(lines, s, loader, max_lines, undecided)
                            : walk_with<Loader, false, false>(lines, s, loader, max_lines, undecided);
}

// Where the last bytes of the kind (all but its first, the ".") end among 64 bytes, whose seven
// bytes before must be readable too: bit i when the bytes up to p[i] are those bytes.
struct KindTail {
    explicit KindTail(std::string_view kind) : count(kind.empty() ? 0 : (kind.size() < 8 ? kind.size() : 8) - 1) {
        for (std::size_t i = 0; i < count; ++i) bytes[i] = kind[kind.size() - 1 - i];
    }
    std::size_t count;   // 0 to 7
    char bytes[8] = {};  // the kind's last bytes, last first
};

template <KernelLevel level>
std::uint64_t kind_tail_base(const char* p, const KindTail& t) noexcept {
    if (t.count == 0) return ~std::uint64_t{0};
    std::uint64_t bits = 0;
#ifdef TARVOLEN_KERNELS_X86
    if constexpr (level != KernelLevel::scalar) {
        for (int q = 0; q < 4; ++q) {
            const char* const at = p + 16 * q;
            __m128i match =
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), _mm_set1_epi8(t.bytes[0]));
            for (std::size_t i = 1; i < t.count; ++i)
                match = _mm_and_si128(match, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at - i)),
                                                            _mm_set1_epi8(t.bytes[i])));
            bits |= masks::movemask(match) << (16 * q);
        }
        return bits;
    }
#endif
    for (std::size_t j = 0; j < 64; ++j) {
        bool match = true;
        for (std::size_t i = 0; i < t.count && match; ++i)
            match = p[static_cast<std::ptrdiff_t>(j) - static_cast<std::ptrdiff_t>(i)] == t.bytes[i];
        if (match) bits |= std::uint64_t{1} << j;
    }
    return bits;
}

#ifdef TARVOLEN_KERNELS_X86
// The same with `count` (t.count) known when built, so that its loads are laid out in a row,
// and the bytes held where the walk's calls cannot change them.
template <std::size_t count>
class Avx2Tail {
public:
    TARVOLEN_TARGET_AVX2 explicit Avx2Tail(const KindTail& t) noexcept {
        for (std::size_t i = 0; i < count; ++i) wanted_[i] = _mm256_set1_epi8(t.bytes[i]);
    }
    TARVOLEN_TARGET_AVX2 std::uint64_t operator()(const char* p) const noexcept {
        if constexpr (count == 0) {
            return ~std::uint64_t{0};
        } else {
            std::uint64_t bits = 0;
            for (int h = 0; h < 2; ++h) {
                const char* const at = p + 32 * h;
                __m256i match = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), wanted_[0]);
                for (std::size_t i = 1; i < count; ++i)
                    match = _mm256_and_si256(
                        match,
                        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - i)), wanted_[i]));
                bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(match))) << (32 * h);
            }
            return bits;
        }
    }

private:
    __m256i wanted_[count == 0 ? 1 : count];
};
#endif

}  // namespace

// The window's tests as the masks judge them.
struct KindWalk::Tests {
    explicit Tests(const LineConditions& c)
        : forbidden(
              c.name_style() == NameStyle::LettersOnly  ? std::vector<std::pair<char, char>>{{'-', '-'}, {'0', '9'}}
              : c.name_style() == NameStyle::DigitsOnly ? std::vector<std::pair<char, char>>{{'\0', '/'}, {':', '\x7F'}}
                                                        : std::vector<std::pair<char, char>>{}),
          tail(c.kind()),
          kind(c.kind()),
          k(c.kind().size()),
          length_test(c.name_limit() != 0),
          at_most(c.at_most()),
          style(c.name_style() != NameStyle::Any),
          digits_only(c.name_style() == NameStyle::DigitsOnly),
          front_kept(c.front_kept()),
          exact(c.exact()),
          limit(c.name_limit()),
          // Digits only, exactly: a line that passes holds the kind right after that many
          // digits, and before them its start or what a front trimming leaves.
          lean_start(length_test && !at_most && digits_only ? k + limit + 1 : 0) {}

    ForbiddenBytes forbidden;  // the bytes the style keeps out of a name part
    KindTail tail;
    std::string kind;
    std::size_t k;  // the kind's bytes, 1 to 8
    bool length_test, at_most, style, digits_only, front_kept, exact;
    std::size_t limit;       // with a limit (length_test), the walk of walk_lean_with
    std::size_t lean_start;  // 0, or the bytes before a stop where a passing line's name starts, less one

    // Whether a byte below 0x80 is one the style keeps out of a name part.
    bool forbids(unsigned char b) const noexcept {
        return ((static_cast<unsigned char>(forbidden.by_low[b & 15]) >> (b >> 4)) & 1) != 0;
    }
};

namespace {

// Without a name limit every line is judged from the masks of 64 bytes at once, as walk_with
// judges the batch command's: the name part of every line from one subtraction; the kind from
// where the kind's last bytes end and where the line's first "." stands; the style from the
// bytes the name part holds. Only the lines the masks cannot reject are looked at one by one.
template <typename Loader, typename Tail>
[[gnu::always_inline]] inline Passed walk_kind_with(std::string_view lines, const KindWalk::Tests& t,
                                                    const Loader& loader, const Tail& kind_tail,
                                                    std::uint64_t max_lines, UndecidedLines& undecided) {
    Passed passed;
    const char* const data = lines.data();
    const std::size_t size = lines.size();
    // Eight bytes before the 64 that are read, for the kind's last bytes: a copy where the span
    // begins (zeros before it, so that no line within its first bytes ends in them) and where
    // it ends (zeros after it, which are neither terminators, dots, blanks nor high bytes).
    alignas(32) char padded[8 + 64];
    const std::size_t k = t.k;
    const bool style = t.style, digits_only = t.digits_only, front_kept = t.front_kept, exact = t.exact;
    const bool plain_test = style || exact;

    std::uint64_t cr_carry = 0, start_carry = 1, trim_carry = 0;
    std::uint64_t name_before = 0, kind_dots_before = 0, tail_before = 0;
    std::uint64_t name_borrow = 0, plain_borrow = 0, failing_borrow = 0;
    std::size_t line_start = 0, last_stop = 0;
    bool after_stop = false;
    for (std::size_t pos = 0; pos < size; pos += 64) {
        const char* block = data + pos;
        if (pos == 0 || size - pos < 64) {
            std::memset(padded, 0, sizeof padded);
            const std::size_t before = pos < 8 ? pos : 8;
            std::memcpy(padded + 8 - before, block - before, before + (size - pos < 64 ? size - pos : 64));
            block = padded + 8;
        }
        const WalkMasks m = loader.load(block);
        const std::uint64_t tail = kind_tail(block);
        const std::uint64_t cr_before = (m.cr << 1) | cr_carry;
        const std::uint64_t terminators = m.cr | m.lf;
        std::uint64_t stops = m.cr | (m.lf & ~cr_before);
        const std::uint64_t starts = ((terminators << 1) | start_carry) & ~(m.lf & cr_before);
        const std::uint64_t dot_or_end = m.dot | terminators;
        const std::uint64_t name = subtract(dot_or_end, starts, name_borrow) & ~dot_or_end;
        const std::uint64_t name_ends = dot_or_end & ((name << 1) | (name_before >> 63) | starts);
        const std::uint64_t first_dots = name_ends & m.dot;
        const std::uint64_t trimmable = m.high | m.blank;
        const std::uint64_t end_trimmed = stops & ((trimmable << 1) | trim_carry);
        const std::uint64_t front_trimmed = starts & trimmable;
        const std::uint64_t high_name = m.high & name;
        // The line ends in the kind's last bytes, right after a "." k bytes before: its first one,
        // unless a front deletion may take the bytes before the kind.
        const std::uint64_t kind_dots = front_kept ? first_dots : m.dot;
        const std::uint64_t in_kind =
            stops & ((tail << 1) | (tail_before >> 63)) & ((kind_dots << k) | (kind_dots_before >> (64 - k)));
        // A line without a "." fails the kind whatever trimming takes; one ending in what
        // trimming could take may be cut to end in the kind.
        std::uint64_t rejected = (name_ends & stops) | (stops & ~in_kind & ~end_trimmed);
        // Lines whose bytes show their name part and count its characters: it is ASCII, and the
        // line does not begin in what trimming could take. With digits only a character above
        // U+007F fails the style wherever it stands in the name, so only the front counts.
        // Such lines are few: mostly no mark and no borrow, and then no line.
        std::uint64_t not_plain = 0, failing = 0;
        if (const std::uint64_t odd = digits_only ? front_trimmed : front_trimmed | high_name;
            plain_test && (odd | plain_borrow) != 0)
            not_plain = lines_marked(stops, odd, plain_borrow);
        if (style) {
            std::uint64_t marks = m.forbidden & name;
            // A character above U+007F is no digit, and digits only wants a name.
            if (digits_only) marks |= high_name | (first_dots & starts);
            failing = lines_marked(stops, marks, failing_borrow);
            rejected |= failing & ~not_plain;
        }
        // A line that ends in the kind ends in none of what trimming could take.
        const std::uint64_t told = in_kind & ~failing & ~not_plain;
        const std::uint64_t kept = exact ? told : 0;
        name_before = name;
        kind_dots_before = kind_dots;
        tail_before = tail;
        cr_carry = m.cr >> 63;
        start_carry = terminators >> 63;
        trim_carry = trimmable >> 63;
        if (stops == 0) continue;

        bool last = false;
        if (const std::uint64_t room = max_lines - passed.lines, count = Loader::count(stops); count >= room) {
            if (count > room) stops = first_bits(stops, room);
            last = true;
        }
        for (std::uint64_t looked = stops & ~rejected; looked != 0; looked &= looked - 1) {
            const std::uint64_t bit = lowest(looked);
            const std::size_t stop = pos + static_cast<std::size_t>(std::countr_zero(looked));
            line_start = start_of_line(lines, pos, stops, bit, after_stop, last_stop, line_start);
            after_stop = false;
            const std::size_t next = after_terminator(lines, stop);
            const UndecidedLines::Next go =
                undecided.take(std::string_view(data + line_start, stop - line_start),
                               std::string_view(data + stop, next - stop), (kept & bit) != 0);
            if (go == UndecidedLines::Next::stop_before) {
                passed.lines += Loader::count(stops & (bit - 1));
                passed.bytes = line_start;
                return passed;
            }
            if (go == UndecidedLines::Next::stop_after) {
                passed.lines += Loader::count(stops & (bit - 1)) + 1;
                passed.bytes = next;
                return passed;
            }
        }
        passed.lines += Loader::count(stops);
        last_stop = pos + 63 - static_cast<std::size_t>(std::countl_zero(stops));
        after_stop = true;
        if (last) break;
    }
    if (passed.lines > 0) passed.bytes = after_terminator(lines, last_stop);
    return passed;
}

// The masks of 64 bytes a walk with a name limit needs: the first terminator byte of each
// line, and of those the ones whose line may pass (its bytes end in the kind, or in what
// trimming could take), with the high bytes; the eight bytes before must be readable.
struct LeanBits {
    std::uint64_t stops, candidates, high;
    // With a name limit whose bytes may stand anywhere before the kind: of the stops, those
    // after what trimming could take, and every byte that may stand right before a name part
    // (a terminator, a blank or a byte of 0x80 or more), with the other bytes below the blank,
    // which one signed comparison takes in with them.
    std::uint64_t trimmed, edges;
};

// With `start`, a line that ends in the kind is one only when the byte `start` bytes before
// its stop may stand right before its name part: a terminator, a blank or a byte of 0x80 or
// more, which is all a front trimming leaves there (or any other byte below the blank).
template <KernelLevel level>
LeanBits lean_bits_base(const char* p, std::string_view kind, std::size_t start) noexcept {
    LeanBits b{};
    const std::size_t k = kind.size();
#ifdef TARVOLEN_KERNELS_X86
    if constexpr (level != KernelLevel::scalar) {
        for (int q = 0; q < 4; ++q) {
            const char* const at = p + 16 * q;
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1));
            const __m128i stop = _mm_or_si128(
                _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                _mm_andnot_si128(_mm_cmpeq_epi8(w, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
            __m128i match = _mm_cmpeq_epi8(w, _mm_set1_epi8(kind[k - 1]));
            for (std::size_t i = 1; i < k; ++i)
                match =
                    _mm_and_si128(match, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1 - i)),
                                                        _mm_set1_epi8(kind[k - 1 - i])));
            if (start != 0) {
                const __m128i lead = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - start));
                match = _mm_and_si128(match, _mm_cmpgt_epi8(_mm_set1_epi8(0x21), lead));
            }
            // The sign bit of w is set for a byte of 0x80 or more, which trimming may take.
            const __m128i trim = _mm_or_si128(
                w, _mm_or_si128(_mm_cmpeq_epi8(w, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(w, _mm_set1_epi8('\t'))));
            const int shift = 16 * q;
            b.stops |= masks::movemask(stop) << shift;
            b.candidates |= masks::movemask(_mm_and_si128(stop, _mm_or_si128(match, trim))) << shift;
            b.trimmed |= masks::movemask(_mm_and_si128(stop, trim)) << shift;
            b.edges |= masks::movemask(_mm_cmpgt_epi8(_mm_set1_epi8(0x21), v)) << shift;
            b.high |= masks::movemask(v) << shift;
        }
        return b;
    }
#endif
    for (std::size_t i = 0; i < 64; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        const auto before = static_cast<unsigned char>(p[static_cast<std::ptrdiff_t>(i) - 1]);
        const std::uint64_t bit = std::uint64_t{1} << i;
        const bool stop = c == '\r' || (c == '\n' && before != '\r');
        const bool trim = before >= 0x80 || before == ' ' || before == '\t';
        const auto lead =
            static_cast<unsigned char>(p[static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(start)]);
        const bool match =
            std::memcmp(p + static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(k), kind.data(), k) == 0 &&
            (start == 0 || lead == '\r' || lead == '\n' || lead == ' ' || lead == '\t' || lead >= 0x80);
        if (stop) b.stops |= bit;
        if (stop && (trim || match)) b.candidates |= bit;
        if (stop && trim) b.trimmed |= bit;
        if (c <= ' ' || c >= 0x80) b.edges |= bit;
        if (c >= 0x80) b.high |= bit;
    }
    return b;
}

#ifdef TARVOLEN_KERNELS_X86
// The same with the kind's length known when built, its bytes held where the walk's calls
// cannot change them.
template <std::size_t k, bool start_test, bool wide>
class Avx2Lean {
public:
    TARVOLEN_TARGET_AVX2 Avx2Lean(std::string_view kind, std::size_t start) noexcept : start_(start) {
        for (std::size_t i = 0; i < k; ++i) wanted_[i] = _mm256_set1_epi8(kind[k - 1 - i]);
    }
    TARVOLEN_TARGET_AVX2 static unsigned count(std::uint64_t x) noexcept {
        return static_cast<unsigned>(__builtin_popcountll(x));
    }
    TARVOLEN_TARGET_AVX2 LeanBits operator()(const char* p) const noexcept {
        LeanBits b{};
        for (int h = 0; h < 2; ++h) {
            const char* const at = p + 32 * h;
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 1));
            const __m256i stop = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')),
                                                 _mm256_andnot_si256(_mm256_cmpeq_epi8(w, _mm256_set1_epi8('\r')),
                                                                     _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'))));
            __m256i match = _mm256_cmpeq_epi8(w, wanted_[0]);
            for (std::size_t i = 1; i < k; ++i)
                match = _mm256_and_si256(
                    match,
                    _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 1 - i)), wanted_[i]));
            if constexpr (start_test) {
                const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - start_));
                match = _mm256_and_si256(match, _mm256_cmpgt_epi8(_mm256_set1_epi8(0x21), s));
            }
            const __m256i trim = _mm256_or_si256(w, _mm256_or_si256(_mm256_cmpeq_epi8(w, _mm256_set1_epi8(' ')),
                                                                    _mm256_cmpeq_epi8(w, _mm256_set1_epi8('\t'))));
            b.stops |= bits(h, stop);
            b.candidates |= bits(h, _mm256_and_si256(stop, _mm256_or_si256(match, trim)));
            if constexpr (wide) {
                b.trimmed |= bits(h, _mm256_and_si256(stop, trim));
                b.edges |= bits(h, _mm256_cmpgt_epi8(_mm256_set1_epi8(0x21), v));
            }
            b.high |= bits(h, v);
        }
        return b;
    }

private:
    TARVOLEN_TARGET_AVX2 static std::uint64_t bits(int h, __m256i x) noexcept {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(x))) << (32 * h);
    }
    __m256i wanted_[k];
    std::size_t start_;
};
#endif

// Whether a bit of `before` (the 64 bytes at pos - 64) or `now` (those at pos) stands for a
// byte in [from, to), where from + 64 >= to and to <= stop, a byte of the 64 at pos.
inline bool any_between(std::uint64_t before, std::uint64_t now, std::size_t pos, std::size_t stop, std::size_t from,
                        std::size_t to) noexcept {
    // The 64 bytes before the stop, the last as the top bit.
    const auto at = static_cast<unsigned>(stop - pos);
    const std::uint64_t last = at == 0 ? before : (now << (64 - at)) | (before >> at);
    const auto low = static_cast<unsigned>(64 - (stop - from)), high = static_cast<unsigned>(64 - (stop - to));
    const std::uint64_t below_high = high == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << high) - 1;
    return (last & below_high & ~((std::uint64_t{1} << low) - 1)) != 0;
}

// With a name limit every line that may pass ends in the kind or in what trimming could take,
// which one comparison of each byte with the bytes before it tells; of those few lines the name
// part is then told from where the line starts: its length the bytes before the kind's ".",
// and only the names of a length that passes are read, for a "." before the kind's, a high
// byte and the style.
template <bool digits_only, bool wide, typename Lean>
[[gnu::always_inline]] inline Passed walk_lean_with(std::string_view lines, const KindWalk::Tests& t, const Lean& lean,
                                                    std::uint64_t max_lines, UndecidedLines& undecided) {
    Passed passed;
    const char* const data = lines.data();
    const std::size_t size = lines.size();
    // The bytes before the 64 that the loads read: a copy where the span begins (line ends
    // before it, so that a line at its start may begin there) and where it ends (zeros after
    // it, which are neither terminators, blanks nor high bytes).
    constexpr std::size_t room_before = 128;
    alignas(32) char padded[room_before + 64];
    const std::size_t k = t.k, limit = t.limit;
    const bool at_most = t.at_most, style = t.style, exact = t.exact;
    const std::size_t reach = t.lean_start != 0 ? t.lean_start : 8;
    std::uint64_t high_before = 0;
    // The place before the span may stand before a name part.
    std::uint64_t edges_before = std::uint64_t{1} << 63, near_before = std::uint64_t{1} << 63;
    const StartsWithin within(limit + 1);
    std::size_t line_start = 0, last_stop = 0;
    bool after_stop = false;
    for (std::size_t pos = 0; pos < size; pos += 64) {
        const char* block = data + pos;
        if (pos < reach || size - pos < 64) {
            std::memset(padded, '\n', room_before);
            std::memset(padded + room_before, 0, 64);
            const std::size_t before = pos < room_before ? pos : room_before;
            std::memcpy(padded + room_before - before, block - before, before + (size - pos < 64 ? size - pos : 64));
            block = padded + room_before;
        }
        const LeanBits b = lean(block);
        std::uint64_t stops = b.stops;
        std::uint64_t candidates = b.candidates;
        if constexpr (wide) {
            // A name of at most `limit` characters has its first byte, or a byte of 0x80 or
            // more, among the limit + 1 bytes before the kind's ".": else the last limit + 1
            // bytes of the name part are single-byte characters. Bit i: such a byte among the
            // limit + 1 bytes up to i.
            const std::uint64_t near = within.bits(edges_before, b.edges);
            candidates = (candidates & ((near << (k + 1)) | (near_before >> (63 - k)))) | b.trimmed;
            edges_before = b.edges;
            near_before = near;
        }
        if (stops == 0) {
            high_before = b.high;
            continue;
        }
        bool last = false;
        if (const std::uint64_t room = max_lines - passed.lines, count = Lean::count(stops); count >= room) {
            if (count > room) {
                stops = first_bits(stops, room);
                candidates &= stops;
            }
            last = true;
        }
        for (std::uint64_t looked = candidates; looked != 0; looked &= looked - 1) {
            const std::uint64_t bit = lowest(looked);
            const std::size_t stop = pos + static_cast<std::size_t>(std::countr_zero(looked));
            line_start = start_of_line(lines, pos, stops, bit, after_stop, last_stop, line_start);
            after_stop = false;
            const auto first = static_cast<unsigned char>(data[line_start]);
            const auto end = static_cast<unsigned char>(data[stop - 1]);
            bool kept = false;
            if (end >= 0x80 || end == ' ' || end == '\t') {
                // Trimming may take the line's end: it fails only without any ".".
                if (std::string_view(data + line_start, stop - line_start).find('.') == std::string_view::npos)
                    continue;
            } else if (first >= 0x80 || first == ' ' || first == '\t') {
                // Trimming may take the line's front: the kind's "." must still be its first.
                if (std::string_view(data + line_start, stop - k - line_start).find('.') != std::string_view::npos)
                    continue;
            } else {
                // The line is its own cleaned text: its name part is the bytes before the kind's
                // ".", which must be its first.
                const std::size_t name_end = stop - k, length = name_end - line_start;
                if (at_most ? length > limit : length != limit) {
                    // An ASCII name fails the limit, and a character above U+007F is no digit;
                    // other names count characters, which the line's own judge tells.
                    if (digits_only) continue;
                    const bool high = stop - line_start <= 64
                                          ? any_between(high_before, b.high, pos, stop, line_start, name_end)
                                          : !masks::ascii_bytes(data + line_start, length);
                    if (!high) continue;
                } else {
                    bool dot = false, high = false, forbidden = digits_only && length == 0;
                    for (std::size_t i = line_start; i < name_end; ++i) {
                        const auto c = static_cast<unsigned char>(data[i]);
                        dot |= c == '.';
                        high |= c >= 0x80;
                        forbidden |= style && c < 0x80 && t.forbids(c);
                    }
                    if (dot || (high && digits_only)) continue;
                    if (!high) {
                        if (forbidden) continue;
                        kept = exact;
                    }
                }
            }
            const std::size_t next = after_terminator(lines, stop);
            const UndecidedLines::Next go = undecided.take(std::string_view(data + line_start, stop - line_start),
                                                           std::string_view(data + stop, next - stop), kept);
            if (go == UndecidedLines::Next::stop_before) {
                passed.lines += Lean::count(stops & (bit - 1));
                passed.bytes = line_start;
                return passed;
            }
            if (go == UndecidedLines::Next::stop_after) {
                passed.lines += Lean::count(stops & (bit - 1)) + 1;
                passed.bytes = next;
                return passed;
            }
        }
        passed.lines += Lean::count(stops);
        last_stop = pos + 63 - static_cast<std::size_t>(std::countl_zero(stops));
        after_stop = true;
        high_before = b.high;
        if (last) break;
    }
    if (passed.lines > 0) passed.bytes = after_terminator(lines, last_stop);
    return passed;
}

template <KernelLevel level>
struct BaseLean {
    std::string_view kind;
    std::size_t start;
    static unsigned count(std::uint64_t x) noexcept { return masks::count_bits<level>(x); }
    LeanBits operator()(const char* p) const noexcept { return lean_bits_base<level>(p, kind, start); }
};

template <KernelLevel level>
struct BaseTail {
    const KindTail& tail;
    std::uint64_t operator()(const char* p) const noexcept { return kind_tail_base<level>(p, tail); }
};

template <KernelLevel level>
[[gnu::always_inline]] inline Passed walk_kind_on_base(std::string_view lines, const KindWalk::Tests& t,
                                                       std::uint64_t max_lines, UndecidedLines& undecided) {
    using Lean = BaseLean<level>;
    if (t.length_test)
        return t.lean_start != 0
                   ? walk_lean_with<true, false>(lines, t, Lean{t.kind, t.lean_start}, max_lines, undecided)
               : t.digits_only ? walk_lean_with<true, true>(lines, t, Lean{t.kind, 0}, max_lines, undecided)
                               : walk_lean_with<false, true>(lines, t, Lean{t.kind, 0}, max_lines, undecided);
    return walk_kind_with(lines, t, BaseLoader<level>(t.forbidden), BaseTail<level>{t.tail}, max_lines, undecided);
}

#ifdef TARVOLEN_KERNELS_X86
template <std::size_t count>
TARVOLEN_TARGET_AVX2 Passed walk_kind_avx2_of(std::string_view lines, const KindWalk::Tests& t, std::uint64_t max_lines,
                                              UndecidedLines& undecided) {
    return walk_kind_with(lines, t, Avx2Loader(t.forbidden), Avx2Tail<count>(t.tail), max_lines, undecided);
}

// Built for each length of the kind.
template <std::size_t k>
TARVOLEN_TARGET_AVX2 Passed walk_lean_avx2_of(std::string_view lines, const KindWalk::Tests& t, std::uint64_t max_lines,
                                              UndecidedLines& undecided) {
    if (t.lean_start != 0)
        return walk_lean_with<true, false>(lines, t, Avx2Lean<k, true, false>(t.kind, t.lean_start), max_lines,
                                           undecided);
    return t.digits_only
               ? walk_lean_with<true, true>(lines, t, Avx2Lean<k, false, true>(t.kind, 0), max_lines, undecided)
               : walk_lean_with<false, true>(lines, t, Avx2Lean<k, false, true>(t.kind, 0), max_lines, undecided);
}

TARVOLEN_TARGET_AVX2 Passed walk_kind_on_avx2(std::string_view lines, const KindWalk::Tests& t, std::uint64_t max_lines,
                                              UndecidedLines& undecided) {
    if (t.length_test) {
        switch (t.k) {
            case 1: return walk_lean_avx2_of<1>(lines, t, max_lines, undecided);
            case 2: return walk_lean_avx2_of<2>(lines, t, max_lines, undecided);
            case 3: return walk_lean_avx2_of<3>(lines, t, max_lines, undecided);
            case 4: return walk_lean_avx2_of<4>(lines, t, max_lines, undecided);
            case 5: return walk_lean_avx2_of<5>(lines, t, max_lines, undecided);
            case 6: return walk_lean_avx2_of<6>(lines, t, max_lines, undecided);
            case 7: return walk_lean_avx2_of<7>(lines, t, max_lines, undecided);
            default: return walk_lean_avx2_of<8>(lines, t, max_lines, undecided);
        }
    }
    switch (t.tail.count) {
        case 0: return walk_kind_avx2_of<0>(lines, t, max_lines, undecided);
        case 1: return walk_kind_avx2_of<1>(lines, t, max_lines, undecided);
        case 2: return walk_kind_avx2_of<2>(lines, t, max_lines, undecided);
        case 3: return walk_kind_avx2_of<3>(lines, t, max_lines, undecided);
        case 4: return walk_kind_avx2_of<4>(lines, t, max_lines, undecided);
        case 5: return walk_kind_avx2_of<5>(lines, t, max_lines, undecided);
        case 6: return walk_kind_avx2_of<6>(lines, t, max_lines, undecided);
        default: return walk_kind_avx2_of<7>(lines, t, max_lines, undecided);
    }
}
#endif

}  // namespace

// The passes of each level. The scalar and sse2 ones take the instructions the build assumes;
// the avx2 ones take its own, and its walks build their masks with them.
#define TARVOLEN_LINE_PASSES(level, target, walk, kind_walk)                                                           \
    namespace kernels::level {                                                                                         \
    target std::size_t find_bytes(std::string_view bytes, std::string_view needle) noexcept {                          \
        return find_bytes_at<KernelLevel::level>(bytes, needle);                                                       \
    }                                                                                                                  \
    target Passed lines_ending_before(std::string_view lines, std::size_t stop, std::uint64_t max_lines) noexcept {    \
        return lines_ending_before_at<KernelLevel::level>(lines, stop, max_lines);                                     \
    }                                                                                                                  \
    target Passed lines_failing_kind(std::string_view lines, const LineConditions& c,                                  \
                                     std::uint64_t max_lines) noexcept {                                               \
        return lines_failing_kind_at<KernelLevel::level>(lines, c, max_lines);                                         \
    }                                                                                                                  \
    target Passed plain_lines(std::string_view lines, std::string_view terminator, std::uint64_t max_lines) noexcept { \
        return plain_lines_at<KernelLevel::level>(lines, terminator, max_lines);                                       \
    }                                                                                                                  \
    target Passed walk_lines(std::string_view lines, const WalkSettings& s, std::uint64_t max_lines,                   \
                             UndecidedLines& undecided) {                                                              \
        return walk;                                                                                                   \
    }                                                                                                                  \
    target Passed walk_kind(std::string_view lines, const KindWalk::Tests& t, std::uint64_t max_lines,                 \
                            UndecidedLines& undecided) {                                                               \
        return kind_walk;                                                                                              \
    }                                                                                                                  \
    }

TARVOLEN_LINE_PASSES(scalar, , walk_built(lines, s, BaseLoader<KernelLevel::scalar>(s.forbidden), max_lines, undecided),
                     walk_kind_on_base<KernelLevel::scalar>(lines, t, max_lines, undecided))
TARVOLEN_LINE_PASSES(sse2, , walk_built(lines, s, BaseLoader<KernelLevel::sse2>(s.forbidden), max_lines, undecided),
                     walk_kind_on_base<KernelLevel::sse2>(lines, t, max_lines, undecided))
#ifdef TARVOLEN_KERNELS_X86
TARVOLEN_LINE_PASSES(avx2, TARVOLEN_TARGET_AVX2, walk_built(lines, s, Avx2Loader(s.forbidden), max_lines, undecided),
                     walk_kind_on_avx2(lines, t, max_lines, undecided))
#else
TARVOLEN_LINE_PASSES(avx2, , walk_built(lines, s, BaseLoader<KernelLevel::scalar>(s.forbidden), max_lines, undecided),
                     walk_kind_on_base<KernelLevel::scalar>(lines, t, max_lines, undecided))
#endif
#undef TARVOLEN_LINE_PASSES

// The kernel `name`, of signature `signature`, of the chosen level.
#define TARVOLEN_CHOSEN(signature, name) \
    ChosenKernel<signature>::Of<kernels::scalar::name, kernels::sse2::name, kernels::avx2::name>::call

std::size_t find_bytes(std::string_view bytes, std::string_view needle) noexcept {
    return TARVOLEN_CHOSEN(std::size_t(std::string_view, std::string_view), find_bytes)(bytes, needle);
}

Passed lines_ending_before(std::string_view lines, std::size_t stop, std::uint64_t max_lines) noexcept {
    return TARVOLEN_CHOSEN(Passed(std::string_view, std::size_t, std::uint64_t), lines_ending_before)(lines, stop,
                                                                                                      max_lines);
}

Passed lines_failing_kind(std::string_view lines, const LineConditions& conditions, std::uint64_t max_lines) noexcept {
    return TARVOLEN_CHOSEN(Passed(std::string_view, const LineConditions&, std::uint64_t), lines_failing_kind)(
        lines, conditions, max_lines);
}

Passed plain_lines(std::string_view lines, std::string_view terminator, std::uint64_t max_lines) noexcept {
    return TARVOLEN_CHOSEN(Passed(std::string_view, std::string_view, std::uint64_t), plain_lines)(lines, terminator,
                                                                                                   max_lines);
}

Passed walk_lines(std::string_view lines, const BatchConditions& c, std::uint64_t max_lines,
                  UndecidedLines& undecided) {
    if (max_lines == 0 || lines.empty()) return {};
    return TARVOLEN_CHOSEN(Passed(std::string_view, const WalkSettings&, std::uint64_t, UndecidedLines&), walk_lines)(
        lines, WalkSettings(c), max_lines, undecided);
}

Passed lines_rejected(std::string_view lines, const BatchConditions& c, std::uint64_t max_lines) noexcept {
    // The lines the masks leave undecided are judged on their bytes alone.
    class Rejected final : public UndecidedLines {
    public:
        explicit Rejected(const BatchConditions& conditions) : c_(conditions) {}
        Next take(std::string_view line, std::string_view, bool kept) override {
            return !kept && c_.rejects(line) ? Next::walk_on : Next::stop_before;
        }

    private:
        const BatchConditions& c_;
    };
    if (!c.any()) return {};
    Rejected rejected(c);
    return walk_lines(lines, c, max_lines, rejected);
}

KindWalk::KindWalk() noexcept = default;
KindWalk::KindWalk(KindWalk&&) noexcept = default;
KindWalk& KindWalk::operator=(KindWalk&&) noexcept = default;
KindWalk::~KindWalk() = default;

KindWalk::KindWalk(const LineConditions& c) {
    const std::string_view kind = c.kind();
    // The kind's bytes end a line where they stand, and its "." is the line's first; a limit
    // beyond the masks' reach is left to the lines' own bytes.
    if (kind.empty() || kind.size() > 8 || kind[0] != '.' || c.name_limit() >= 64 ||
        kind.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return;
    tests_ = std::make_unique<const Tests>(c);
}

Passed KindWalk::walk(std::string_view lines, std::uint64_t max_lines, UndecidedLines& undecided) const {
    if (tests_ == nullptr || max_lines == 0 || lines.empty()) return {};
    return TARVOLEN_CHOSEN(Passed(std::string_view, const Tests&, std::uint64_t, UndecidedLines&), walk_kind)(
        lines, *tests_, max_lines, undecided);
}

std::size_t NeedleSearch::find(std::string_view lines, std::uint64_t at, std::string_view needle) {
    const std::uint64_t end = at + lines.size();
    // Still true from any point up to hit_, while the needle was found there or the lines
    // searched have not grown.
    if (needle != needle_ || at < from_ || at > hit_ || (!found_ && hit_ != end)) {
        const std::size_t index = find_bytes(lines, needle);
        needle_.assign(needle);
        from_ = at;
        hit_ = at + index;
        found_ = index < lines.size();
    }
    return hit_ - at < lines.size() ? static_cast<std::size_t>(hit_ - at) : lines.size();
}

}  // namespace tarvolen

// SPDX-License-Identifier: MIT
#include "run/line_passes.hpp"

#include "filter/byte_masks.hpp"

#include <bit>
#include <cstring>

namespace tarvolen {
namespace {

using masks::count_bits;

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

}  // namespace

// Candidates are the places where both the needle's first and its last byte match, sixteen
// places at a time.
std::size_t find_bytes(std::string_view bytes, std::string_view needle) noexcept {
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
            if (std::memcmp(p + at + 1, needle.data() + 1, k - 2) == 0) return at;
            m &= m - 1;
        }
    }
#endif
    for (; i < starts; ++i)
        if (p[i] == needle[0] && std::memcmp(p + i + 1, needle.data() + 1, k - 1) == 0) return i;
    return size;
}

Passed lines_ending_before(std::string_view lines, std::size_t stop, std::uint64_t max_lines) noexcept {
    const char* const data = lines.data();
    const std::size_t size = lines.size();
    Passed passed;
    for (std::size_t pos = 0; pos < stop && passed.lines < max_lines;) {
        const std::size_t n = stop - pos < 64 ? stop - pos : 64;
        const std::uint64_t lf = masks::equal_bits(data + pos, n, '\n');
        const std::uint64_t cr = masks::equal_bits(data + pos, n, '\r');
        // Bit i: the byte after p[i] is LF. A CR so followed is the first half of a CRLF.
        std::uint64_t lf_after = lf >> 1;
        if (pos + n < size && data[pos + n] == '\n') lf_after |= std::uint64_t{1} << (n - 1);
        std::uint64_t ends = lf | (cr & ~lf_after);  // the last byte of each line's terminator
        const std::uint64_t count = count_bits(ends);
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

Passed lines_failing_kind(std::string_view lines, const LineConditions& conditions, std::uint64_t max_lines) noexcept {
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

    const masks::TextEnds kind_ends(kind.data(), kind.size());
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
                const std::uint64_t count = count_bits(unseen);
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

Passed plain_lines(std::string_view lines, std::string_view terminator, std::uint64_t max_lines) noexcept {
    const char* const data = lines.data();
    const std::size_t size = lines.size();
    const char kind = terminator.size() == 2 ? 'x' : terminator[0];  // 'x' for CRLF

    Passed taken;
    // Sixty-four bytes at a time: a byte is bad when it is not ASCII, when it is a space or a
    // tab that begins or ends a line, or when it is a terminator byte other than the list's.
    for (std::size_t pos = 0; pos < size && taken.lines < max_lines;) {
        const std::size_t n = size - pos < 64 ? size - pos : 64;
        const std::uint64_t lf = masks::equal_bits(data + pos, n, '\n');
        const std::uint64_t cr = masks::equal_bits(data + pos, n, '\r');
        const std::uint64_t space = masks::equal_bits(data + pos, n, ' ', '\t');
        const std::uint64_t high = masks::high_bits(data + pos, n);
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
        std::uint64_t count = count_bits(ends);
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

}  // namespace tarvolen

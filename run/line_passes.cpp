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

namespace {

// The masks of the 128 bytes from a chunk's start: two chunks, so that a line starting in the
// first is judged from masks while it ends in either.
struct Window {
    __extension__ typedef unsigned __int128 Bits;
    Bits terminators = 0, dots = 0, high = 0;

    static Bits range(std::size_t begin, std::size_t end) noexcept {
        const Bits below_end = end >= 128 ? ~Bits{0} : (Bits{1} << end) - 1;
        return below_end & ~((Bits{1} << begin) - 1);
    }
    static std::size_t lowest(Bits b) noexcept {
        const auto low = static_cast<std::uint64_t>(b);
        return low != 0 ? static_cast<std::size_t>(std::countr_zero(low))
                        : 64 + static_cast<std::size_t>(std::countr_zero(static_cast<std::uint64_t>(b >> 64)));
    }
    // The masks of 64 readable bytes at p, as the first or the second chunk.
    void put(const char* p, int half) noexcept {
        const masks::Block64 block(p);
        const int shift = 64 * half;
        terminators |= static_cast<Bits>(block.equal('\r', '\n')) << shift;
        dots |= static_cast<Bits>(block.equal('.')) << shift;
        high |= static_cast<Bits>(block.high()) << shift;
    }
    void slide() noexcept {
        terminators >>= 64;
        dots >>= 64;
        high >>= 64;
    }
};

// The kinds as words of up to eight bytes, compared at once with the eight bytes from a line's
// first "."; longer kinds, or a "." too near the span's end, go through the conditions.
class KindWords {
public:
    explicit KindWords(const BatchConditions& c) : c_(c) {
        usable_ = !c.kinds().empty() && c.kinds().size() <= 8;
        for (const std::string& kind : c.kinds()) {
            if (kind.size() > 8) usable_ = false;
            if (!usable_) break;
            Kind k;
            k.size = kind.size();
            for (std::size_t i = 0; i < kind.size(); ++i) {
                const auto b = static_cast<unsigned char>(kind[i]);
                k.word |= std::uint64_t{b} << (8 * i);
                // With fold, a letter of the kind (in lower case) takes either case of the byte.
                if (c.fold() && detail::is_ascii_letter(b)) k.fold |= std::uint64_t{0x20} << (8 * i);
            }
            k.mask = kind.size() == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * kind.size())) - 1;
            kinds_[count_++] = k;
        }
    }

    // Whether the `size` bytes at p are one of the kinds; `room`: 8 bytes at p are readable.
    bool is_kind(const char* p, std::size_t size, bool room) const noexcept {
        if (!usable_ || !room || !little_endian) return c_.is_kind(std::string_view(p, size));
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        for (std::size_t i = 0; i < count_; ++i) {
            const Kind& k = kinds_[i];
            if (k.size == size && ((word | k.fold) & k.mask) == k.word) return true;
        }
        return false;
    }

private:
    static constexpr bool little_endian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    struct Kind {
        std::uint64_t word = 0, mask = 0, fold = 0;
        std::size_t size = 0;
    };
    const BatchConditions& c_;
    Kind kinds_[8];
    std::size_t count_ = 0;
    bool usable_ = false;
};

enum class Verdict { rejected, unknown, kept };

bool trimmable(char c) noexcept { return c == ' ' || c == '\t' || static_cast<unsigned char>(c) >= 0x80; }

// The settings the masks judge by, read once for a walk.
struct MaskJudge {
    explicit MaskJudge(const BatchConditions& c)
        : conditions(c),
          kinds(c),
          needs_dot(c.needs_dot()),
          front_kept(c.front_kept()),
          name_tests(c.name_tests()),
          length_test(c.length_test()),
          at_most(c.at_most()),
          high_forbidden(c.high_forbidden()),
          any_kind(!c.kinds().empty()),
          any_forbidden(!c.forbidden_ranges().empty()),
          exact(c.exact()),
          min(c.length_min()),
          max(c.length_max()) {}

    // The verdict on the line at [a, b) of masks whose bit 0 is the byte at `at` (b its first
    // terminator byte); `end` the span's end.
    template <typename Bits>
    Verdict judge(const Bits& dots_all, const Bits& high_all, std::size_t a, std::size_t b, const char* at,
                  const char* end) const noexcept {
        const Bits one = 1;
        const Bits from_a = ~((one << a) - 1);
        const Bits below_b = b >= sizeof(Bits) * 8 ? ~Bits{0} : (one << b) - 1;
        const Bits dots = dots_all & below_b & from_a;
        if (dots == 0) return needs_dot ? Verdict::rejected : Verdict::unknown;
        if (!front_kept) return Verdict::unknown;
        std::size_t d;
        if constexpr (sizeof(Bits) == 8) {
            d = static_cast<std::size_t>(std::countr_zero(static_cast<std::uint64_t>(dots)));
        } else {
            d = Window::lowest(dots);
        }
        const char* const line = at + a;
        const bool front_trimmed = trimmable(line[0]);
        bool ascii_name = false;
        if (!front_trimmed) {
            const std::size_t length = d - a;
            if ((high_all & ((one << d) - 1) & from_a) != 0) {
                // A character above U+007F in the name part; its bytes do not count characters.
                if (name_tests && high_forbidden) return Verdict::rejected;
            } else {
                // An ASCII name part is its bytes, one character each.
                ascii_name = true;
                if (name_tests) {
                    if (length_test && (at_most ? length > max : length < min || length > max))
                        return Verdict::rejected;
                    if (any_forbidden && forbidden_in(line, length, end)) return Verdict::rejected;
                }
            }
        }
        // With no deletion at either end and nothing trimmed from the end, the bytes from the
        // first "." on are the cleaned line's.
        const bool end_trimmed = trimmable(at[b - 1]);
        if (any_kind && !end_trimmed) {
            const char* const suffix = at + d;
            if (!kinds.is_kind(suffix, b - d, end - suffix >= 8)) return Verdict::rejected;
        }
        // A line judged whole by exact conditions, which it meets: kept as its bytes stand.
        if (exact && ascii_name && !end_trimmed) return Verdict::kept;
        return Verdict::unknown;
    }

    // Whether a forbidden byte stands among the `length` ASCII bytes at p. A short name is
    // looked up without branches from one load of 8 bytes, when they are readable.
    bool forbidden_in(const char* p, std::size_t length, const char* end) const noexcept {
        if (length <= 8 && end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            bool bad = false;
            for (std::size_t i = 0; i < 8; ++i) {
                const auto byte = static_cast<unsigned char>(word >> (8 * i)) & 0x7F;
                bad |= i < length && table[byte];
            }
            return bad;
        }
        for (std::size_t i = 0; i < length; ++i)
            if (conditions.forbidden(static_cast<unsigned char>(p[i]))) return true;
        return false;
    }

    const BatchConditions& conditions;
    const bool* table = conditions.forbidden_table();
    KindWords kinds;
    bool needs_dot, front_kept, name_tests, length_test, at_most, high_forbidden, any_kind, any_forbidden, exact;
    std::size_t min, max;
};

}  // namespace

Passed walk_lines(std::string_view lines, const BatchConditions& c, std::uint64_t max_lines,
                  UndecidedLines& undecided) {
    Passed passed;
    if (max_lines == 0 || lines.empty()) return passed;
    const char* const data = lines.data();
    const std::size_t size = lines.size();
    const MaskJudge judge(c);
    alignas(16) char padded[64];
    auto put = [&](Window& w, std::size_t at, int half) {
        if (at >= size) return;
        if (size - at >= 64) return w.put(data + at, half);
        // The span's last bytes, padded with zeros, which are neither terminators, dots nor
        // high bytes: past the span's last terminator no line is judged.
        std::memset(padded, 0, sizeof padded);
        std::memcpy(padded, data + at, size - at);
        w.put(padded, half);
    };
    Window w;
    std::size_t base = 0;
    put(w, 0, 0);
    put(w, 64, 1);
    std::size_t start = 0;
    while (passed.lines < max_lines && start < size) {
        if (start >= base + 64) {
            // Slide by whole chunks, reusing the second chunk's masks where it stays.
            const std::size_t steps = (start - base) / 64;
            if (steps == 1) {
                w.slide();
            } else {
                w = Window{};
                put(w, base + 64 * steps, 0);
            }
            base += 64 * steps;
            put(w, base + 64, 1);
        }
        const std::size_t a = start - base;
        std::size_t stop;
        Verdict verdict = Verdict::unknown;
        const auto first_ends = static_cast<std::uint64_t>(w.terminators) & (~std::uint64_t{0} << a);
        if (first_ends != 0) {
            // The line ends within the first chunk: 64-bit masks.
            const std::size_t b = static_cast<std::size_t>(std::countr_zero(first_ends));
            stop = base + b;
            verdict = judge.judge<std::uint64_t>(static_cast<std::uint64_t>(w.dots), static_cast<std::uint64_t>(w.high),
                                                 a, b, data + base, data + size);
        } else if (const Window::Bits ends = w.terminators & Window::range(a, 128); ends != 0) {
            const std::size_t b = Window::lowest(ends);
            stop = base + b;
            verdict = judge.judge<Window::Bits>(w.dots, w.high, a, b, data + base, data + size);
        } else {
            // A line longer than the window: its end found byte by byte.
            stop = start;
            while (stop < size && data[stop] != '\n' && data[stop] != '\r') ++stop;
            if (stop >= size) break;
        }
        const std::size_t next = after_terminator(lines, stop);
        if (verdict != Verdict::rejected) {
            const UndecidedLines::Next go =
                undecided.take(std::string_view(data + start, stop - start), std::string_view(data + stop, next - stop),
                               verdict == Verdict::kept);
            if (go == UndecidedLines::Next::stop_before) break;
            ++passed.lines;
            passed.bytes = next;
            if (go == UndecidedLines::Next::stop_after) break;
        } else {
            ++passed.lines;
            passed.bytes = next;
        }
        start = next;
    }
    return passed;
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

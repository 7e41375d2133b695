// SPDX-License-Identifier: MIT
#include "kernels/cp936_filter.hpp"

#include "bytes/byte_masks.hpp"
#include "list/code_page.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace tarvolen::cp936 {
namespace {

using masks::bit_range;

// What the filter asks of a line's bytes, bit i for byte i, from 32 or 64 readable bytes; bits
// past the line may be set.
struct ByteBits {
    std::uint64_t high = 0;   // 0x80 or more
    std::uint64_t ff = 0;     // 0xFF, neither a lead nor a trail
    std::uint64_t odd = 0;    // 0x80, no lead, or 0x7F, no trail
    std::uint64_t low = 0;    // below 0x40, or 0x80 or more: below 0x40 as a signed byte
    std::uint64_t dot = 0;    // "."
    std::uint64_t first = 0;  // the required text's first byte
};

// The masks of p[0, 32 * blocks), which may reach past the line within its page: one load of
// each 16 bytes, or byte by byte at the scalar level.
template <KernelLevel level, int blocks>
[[gnu::always_inline]] inline ByteBits bits_of(const char* p, char first) noexcept {
    ByteBits b;
#ifdef TARVOLEN_KERNELS_X86
    if constexpr (level != KernelLevel::scalar) {
        const __m128i x40 = _mm_set1_epi8(0x40), xff = _mm_set1_epi8(-1), x80 = _mm_set1_epi8(-128);
        const __m128i x7f = _mm_set1_epi8(0x7F), dot = _mm_set1_epi8('.'), wanted = _mm_set1_epi8(first);
        for (int q = 0; q < 2 * blocks; ++q) {
            const __m128i v = masks::load16_past_end(p + 16 * q);
            const int shift = 16 * q;
            b.high |= masks::movemask(v) << shift;
            b.ff |= masks::movemask(_mm_cmpeq_epi8(v, xff)) << shift;
            b.odd |= masks::movemask(_mm_or_si128(_mm_cmpeq_epi8(v, x80), _mm_cmpeq_epi8(v, x7f))) << shift;
            b.low |= masks::movemask(_mm_cmplt_epi8(v, x40)) << shift;
            b.dot |= masks::movemask(_mm_cmpeq_epi8(v, dot)) << shift;
            b.first |= masks::movemask(_mm_cmpeq_epi8(v, wanted)) << shift;
        }
        return b;
    }
#endif
    char bytes[64];
    masks::copy_past_end<32 * blocks>(bytes, p);
    for (int i = 0; i < 32 * blocks; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (c >= 0x80) b.high |= bit;
        if (c == 0xFF) b.ff |= bit;
        if (c == 0x80 || c == 0x7F) b.odd |= bit;
        if (c < 0x40 || c >= 0x80) b.low |= bit;
        if (c == '.') b.dot |= bit;
        if (bytes[i] == first) b.first |= bit;
    }
    return b;
}

// Only the "." and the required text's first byte, for the lean form.
template <KernelLevel level, int blocks>
[[gnu::always_inline]] inline ByteBits dots_of(const char* p, char first) noexcept {
    ByteBits b;
#ifdef TARVOLEN_KERNELS_X86
    if constexpr (level != KernelLevel::scalar) {
        const __m128i dot = _mm_set1_epi8('.'), wanted = _mm_set1_epi8(first);
        for (int q = 0; q < 2 * blocks; ++q) {
            const __m128i v = masks::load16_past_end(p + 16 * q);
            const int shift = 16 * q;
            b.dot |= masks::movemask(_mm_cmpeq_epi8(v, dot)) << shift;
            b.first |= masks::movemask(_mm_cmpeq_epi8(v, wanted)) << shift;
        }
        return b;
    }
#endif
    char bytes[64];
    masks::copy_past_end<32 * blocks>(bytes, p);
    for (int i = 0; i < 32 * blocks; ++i) {
        if (bytes[i] == '.') b.dot |= std::uint64_t{1} << i;
        if (bytes[i] == first) b.first |= std::uint64_t{1} << i;
    }
    return b;
}

// Whether the line's bytes from `at` on are `text`, which fits within the line; `base` holds
// the line, readable for 64 bytes.
[[gnu::always_inline]] inline bool holds_at(const char* base, std::size_t at, std::string_view text,
                                            ByteSettings::Word word) noexcept {
    if (text.size() <= 8 && at <= 56) {
        const std::uint64_t bytes = masks::word_past_end(base + at);
        return ((bytes ^ word.bytes) & word.mask) == 0;
    }
    for (std::size_t i = 0; i < text.size(); ++i)
        if (base[at + i] != text[i]) return false;
    return true;
}

// Whether trimming would take the line's first or last character: a space, a tab, or the
// ideographic space, the pair A1 A1.
[[gnu::always_inline]] inline bool trimmed_at_an_end(std::string_view line, std::uint64_t pairs) noexcept {
    const std::size_t n = line.size();
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (blank(line.front()) || blank(line.back())) return true;
    if (n < 2) return false;
    // A1 is a lead byte, so a line that begins in A1 A1 begins in that pair; at the end the two
    // bytes are one character when a pair begins at the second-last.
    if (line[0] == '\xA1' && line[1] == '\xA1') return true;
    return line[n - 2] == '\xA1' && line[n - 1] == '\xA1' && (pairs >> (n - 2) & 1) != 0;
}

// The name style on the bytes [begin, dot) of a name part, ASCII bytes being characters of
// their own and a byte of 0x80 or more part of a character that is neither a digit nor "-".
bool passes_style(const char* name, std::size_t size, bool has_dot, NameStyle style) noexcept {
    if (style == NameStyle::DigitsOnly) {
        if (!has_dot || size == 0) return false;
        for (std::size_t i = 0; i < size; ++i)
            if (!detail::is_digit(static_cast<unsigned char>(name[i]))) return false;
    } else if (style == NameStyle::LettersOnly) {
        for (std::size_t i = 0; i < size; ++i)
            if (name[i] == '-' || detail::is_digit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

// The filter's steps on the masks of the line, which `base` holds readable for 64 bytes, in the
// order of basic_filter_line, which stays their definition.
template <KernelLevel level, int blocks>
[[gnu::always_inline]] inline std::optional<AsciiFilterResult> judge_all(std::string_view line, const char* base,
                                                                         const ByteSettings& b) noexcept {
    const FilterSettings& s = b.settings();
    const std::string_view include = b.include(), kind = b.kind();
    const std::size_t n = line.size();
    const ByteBits m = bits_of<level, blocks>(base, include.empty() ? '\0' : include[0]);
    const std::uint64_t in_line = bit_range(0, n);
    const std::uint64_t lead = m.high & ~m.odd & ~m.ff & in_line;
    const std::uint64_t trail = ~(((m.low | m.odd) & ~m.high) | m.ff) & in_line;
    const std::uint64_t pairs = pairs_of(lead, trail);
    if (trimmed_at_an_end(line, pairs)) return std::nullopt;
    const std::uint64_t starts = in_line & ~(pairs << 1);

    // A deletion compares ASCII bytes: bytes equal to them are as many characters when the
    // first begins a character, as the line's first byte does; a byte further on may be the
    // trail of a pair.
    std::size_t begin = detail::front_deletion(line, s), end = n;
    if (const std::size_t back = s.last_del_length;
        back > 0 && end - begin >= back && (starts >> (end - back) & 1) != 0)
        end -= detail::end_deletion(line.substr(begin), s);
    const std::string_view cleaned = line.substr(begin, end - begin);

    const std::uint64_t dots = m.dot & bit_range(begin, end);
    const bool has_dot = dots != 0;
    const std::size_t dot = has_dot ? static_cast<std::size_t>(std::countr_zero(dots)) : end;  // in the line

    bool accepted = true;
    if (!include.empty()) {
        // Starts below the first "." where a character begins: the ASCII bytes after an ASCII
        // one are characters of their own too. Without a "." none can.
        bool found = false;
        const std::uint64_t candidates = has_dot ? m.first & starts & bit_range(begin, dot) : 0;
        for (std::uint64_t at = candidates; at != 0 && !found; at &= at - 1) {
            const auto q = static_cast<std::size_t>(std::countr_zero(at));
            found = q + include.size() <= end && holds_at(base, q, include, b.include_word());
        }
        if (!found) accepted = false;
    }
    // The kind passes where it ends the line and its first byte is the first ".": its bytes,
    // ASCII after a ".", are then characters of their own, and the first-dot position the
    // one the kind's length leaves.
    if (accepted && !kind.empty())
        accepted = has_dot && dot + kind.size() == end && holds_at(base, dot, kind, b.kind_word());
    if (accepted && s.length_limit > 0) {
        // A character of two bytes counts once.
        const std::int64_t name_length =
            has_dot ? static_cast<std::int64_t>(masks::count_bits<level>(starts & bit_range(begin, dot))) : -1;
        accepted = detail::passes_length(name_length, s);
    }
    if (s.style != NameStyle::Any && !passes_style(line.data() + begin, has_dot ? dot - begin : 0, has_dot, s.style))
        accepted = false;
    return AsciiFilterResult{accepted, cleaned};
}

// The same for lean settings (see ByteSettings::lean()), which ask only where the first "."
// is and where the required text's first byte stands, both bytes below 0x40 and so never the
// trail of a pair: what characters the other bytes make does not count, but for a line that
// ends in A1 A1, which may or may not be the ideographic space.
template <KernelLevel level, int blocks>
[[gnu::always_inline]] inline std::optional<AsciiFilterResult> judge_lean(std::string_view line, const char* base,
                                                                          const ByteSettings& b) noexcept {
    const std::string_view include = b.include(), kind = b.kind();
    const std::size_t n = line.size();
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (blank(line.front()) || blank(line.back())) return std::nullopt;
    if (n >= 2 && line[0] == '\xA1' && line[1] == '\xA1') return std::nullopt;
    if (n >= 2 && line[n - 2] == '\xA1' && line[n - 1] == '\xA1') return judge_all<level, blocks>(line, base, b);

    const ByteBits m = dots_of<level, blocks>(base, include.empty() ? '\0' : include[0]);
    const std::uint64_t dots = m.dot & bit_range(0, n);
    const bool has_dot = dots != 0;
    const std::size_t dot = has_dot ? static_cast<std::size_t>(std::countr_zero(dots)) : n;
    bool accepted = true;
    if (!include.empty()) {
        bool found = false;
        const std::uint64_t candidates = has_dot ? m.first & bit_range(0, dot) : 0;
        for (std::uint64_t at = candidates; at != 0 && !found; at &= at - 1) {
            const auto q = static_cast<std::size_t>(std::countr_zero(at));
            found = q + include.size() <= n && holds_at(base, q, include, b.include_word());
        }
        if (!found) accepted = false;
    }
    if (accepted && !kind.empty())
        accepted = has_dot && dot + kind.size() == n && holds_at(base, dot, kind, b.kind_word());
    return AsciiFilterResult{accepted, line};
}

template <KernelLevel level, int blocks>
[[gnu::always_inline]] inline std::optional<AsciiFilterResult> judge(std::string_view line, const char* base,
                                                                     const ByteSettings& b) noexcept {
    return b.lean() ? judge_lean<level, blocks>(line, base, b) : judge_all<level, blocks>(line, base, b);
}

}  // namespace

ByteSettings::ByteSettings(const FilterSettings& s) : settings_(s) {
    usable_ = s.pre_del_length == s.pre_del.size() && s.last_del_length == s.last_del.size() &&
              s.domain_kind_length == s.domain_kind.size();
    for (const std::u16string_view text : {s.pre_del, s.last_del, s.include_str, s.domain_kind})
        for (const char16_t c : text) usable_ = usable_ && c < 0x80;
    if (!usable_) return;
    include_.assign(s.include_str.begin(), s.include_str.end());
    kind_.assign(s.domain_kind.begin(), s.domain_kind.end());
    lean_ = s.pre_del_length == 0 && s.last_del_length == 0 && s.length_limit == 0 && s.style == NameStyle::Any &&
            (include_.empty() || static_cast<unsigned char>(include_[0]) < 0x40);
    for (auto [text, word] : {std::pair{&include_, &include_word_}, std::pair{&kind_, &kind_word_}})
        if (text->size() <= 8) {
            std::memcpy(&word->bytes, text->data(), text->size());
            std::memset(&word->mask, 0xFF, text->size());
        }
}

namespace {

template <KernelLevel level>
[[gnu::always_inline]] inline std::optional<AsciiFilterResult> filter_bytes_at(std::string_view line,
                                                                               const ByteSettings& b) noexcept {
    const std::size_t n = line.size();
    if (n == 0 || n >= 64 || !b.usable()) return std::nullopt;
    // Bytes past the line are masked away, and a load within the line's page cannot fault.
    const char* base = line.data();
    alignas(16) char copy[64];
    if (!masks::can_load_wide(base, 64)) {
        std::memset(copy, 0, sizeof copy);
        std::memcpy(copy, line.data(), n);
        base = copy;
    }
    // Most names fit 32 bytes.
    return n <= 32 ? judge<level, 1>(line, base, b) : judge<level, 2>(line, base, b);
}

}  // namespace

#define TARVOLEN_FILTER_BYTES(level, target)                                                                      \
    namespace kernels::level {                                                                                    \
    target std::optional<AsciiFilterResult> filter_bytes(std::string_view line, const ByteSettings& b) noexcept { \
        return filter_bytes_at<KernelLevel::level>(line, b);                                                      \
    }                                                                                                             \
    }
TARVOLEN_FILTER_BYTES(scalar, )
TARVOLEN_FILTER_BYTES(sse2, )
TARVOLEN_FILTER_BYTES(avx2, TARVOLEN_TARGET_AVX2)
#undef TARVOLEN_FILTER_BYTES

std::optional<AsciiFilterResult> filter_bytes(std::string_view line, const ByteSettings& b) noexcept {
    using Chosen = ChosenKernel<std::optional<AsciiFilterResult>(std::string_view, const ByteSettings&)>::Of<
        kernels::scalar::filter_bytes, kernels::sse2::filter_bytes, kernels::avx2::filter_bytes>;
    return Chosen::call(line, b);
}

}  // namespace tarvolen::cp936

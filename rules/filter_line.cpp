// SPDX-License-Identifier: MIT
#include "rules/filter_line.hpp"

#include "bytes/byte_masks.hpp"

#include <bit>
#include <cstdint>

namespace tarvolen {

bool is_numeric_text(std::u16string_view text) noexcept {
    if (text.empty()) return false;
    for (const char16_t c : text)
        if (!detail::is_digit(c)) return false;
    return true;
}

FilterResult filter_line(std::u16string_view line, const FilterSettings& settings) noexcept {
    return basic_filter_line(line, settings);
}

#ifdef TARVOLEN_KERNELS_X86
namespace {

// A short line judged from bit masks of one 32-byte load instead of loops over its bytes: a
// list line is mostly 10 to 25 bytes, and a loop's exit mispredicts once per line and test.
// The steps and their order are those of basic_filter_line, which stays the definition; the
// steps that compare rather than search are the very same functions.
constexpr std::size_t wide = 32;

// Bits [begin, end) set; the bytes past the line are masked away with it before anything
// looks at them.
constexpr std::uint32_t bit_range(std::size_t begin, std::size_t end) noexcept {
    return static_cast<std::uint32_t>(masks::bit_range(begin, end));
}

struct Wide {
    __m128i lo, hi;
    explicit Wide(const char* p) noexcept : lo(masks::load16_past_end(p)), hi(masks::load16_past_end(p + 16)) {}
    static std::uint32_t bits(__m128i l, __m128i h) noexcept {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(l)) | static_cast<std::uint32_t>(_mm_movemask_epi8(h))
                                                                      << 16;
    }
    std::uint32_t equal(char c) const noexcept {
        const __m128i v = _mm_set1_epi8(c);
        return bits(_mm_cmpeq_epi8(lo, v), _mm_cmpeq_epi8(hi, v));
    }
    // Bytes 0x30..0x39; a byte of 0x80 or more is negative here and so never a digit.
    std::uint32_t digits() const noexcept {
        const __m128i below = _mm_set1_epi8('0' - 1), above = _mm_set1_epi8('9' + 1);
        return bits(_mm_and_si128(_mm_cmpgt_epi8(lo, below), _mm_cmplt_epi8(lo, above)),
                    _mm_and_si128(_mm_cmpgt_epi8(hi, below), _mm_cmplt_epi8(hi, above)));
    }
};

AsciiFilterResult masked_filter_line(std::string_view line, const FilterSettings& s) noexcept {
    using detail::unit;
    const char* const p = line.data();
    const Wide w(p);

    std::size_t begin = 0;
    std::size_t end = line.size();
    // Few lines carry spaces at either end: two byte tests spare the masks for the rest.
    if (detail::is_space(unit(p[0])) || detail::is_space(unit(p[end - 1]))) {
        const std::uint32_t text = ~(w.equal(' ') | w.equal('\t')) & bit_range(0, line.size());
        begin = text == 0 ? line.size() : static_cast<std::size_t>(std::countr_zero(text));
        end = text == 0 ? line.size() : wide - static_cast<std::size_t>(std::countl_zero(text));
        line = line.substr(begin, end - begin);
    }

    const std::size_t front = detail::front_deletion(line, s);
    line.remove_prefix(front);
    begin += front;
    const std::size_t back = detail::end_deletion(line, s);
    line.remove_suffix(back);
    end -= back;

    const std::size_t len = line.size();
    const std::uint32_t dots = w.equal('.') & bit_range(begin, end);
    const bool has_dot = dots != 0;
    const std::size_t dot = has_dot ? static_cast<std::size_t>(std::countr_zero(dots)) - begin : len;
    const std::int64_t d = has_dot ? static_cast<std::int64_t>(dot) + 1 : 0;
    const std::int64_t name_length = d - 1;
    const std::uint32_t name = has_dot ? bit_range(begin, begin + dot) : 0;

    bool accepted = true;
    if (!s.include_str.empty()) {
        const std::u16string_view needle = s.include_str;
        bool found = false;
        if (has_dot && needle.size() <= len && needle[0] <= 0xFF) {
            // Starts below the first '.' where the whole needle still fits.
            const std::size_t last_start = len - needle.size();
            const std::size_t stop = dot <= last_start ? dot : last_start + 1;
            std::uint32_t starts = w.equal(static_cast<char>(needle[0])) & bit_range(begin, begin + stop);
            for (; starts != 0 && !found; starts &= starts - 1) {
                const std::size_t at = static_cast<std::size_t>(std::countr_zero(starts)) - begin;
                found = detail::equal(line.substr(at, needle.size()), needle);
            }
        }
        if (!found) accepted = false;
    }
    if (accepted && !detail::passes_kind(line, d, s)) accepted = false;
    if (accepted && !detail::passes_length(name_length, s)) accepted = false;
    if (s.style == NameStyle::DigitsOnly) {
        if (name == 0 || (~w.digits() & name) != 0) accepted = false;
    } else if (s.style == NameStyle::LettersOnly) {
        if (((w.digits() | w.equal('-')) & name) != 0) accepted = false;
    }
    return {accepted, line};
}

}  // namespace
#endif

AsciiFilterResult filter_line(std::string_view ascii_line, const FilterSettings& settings) noexcept {
#ifdef TARVOLEN_KERNELS_X86
    // An empty line's data may point just past readable memory; a line of one byte or more
    // makes its whole page readable.
    if (!ascii_line.empty() && ascii_line.size() <= wide && masks::can_load_wide(ascii_line.data(), wide))
        return masked_filter_line(ascii_line, settings);
#endif
    return basic_filter_line(ascii_line, settings);
}

}  // namespace tarvolen

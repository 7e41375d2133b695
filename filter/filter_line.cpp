// SPDX-License-Identifier: MIT
#include "filter/filter_line.hpp"

#include <bit>
#include <cstdint>

// AddressSanitizer would see the bytes a wide load reads past a line, so sanitized builds
// take the plain loops.
#if defined(__SSE2__) && !defined(__SANITIZE_ADDRESS__)
#if !defined(__has_feature)
#define TARVOLEN_ASCII_MASKS 1
#elif !__has_feature(address_sanitizer)
#define TARVOLEN_ASCII_MASKS 1
#endif
#endif

#ifdef TARVOLEN_ASCII_MASKS
#include <emmintrin.h>
#endif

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

#ifdef TARVOLEN_ASCII_MASKS
namespace {

// A short line judged from bit masks of one 32-byte load instead of loops over its bytes: a
// list line is mostly 10 to 25 bytes, and a loop's exit mispredicts once per line and test.
// The steps and their order are those of basic_filter_line, which stays the definition.
constexpr std::size_t wide = 32;

// A load that stays within one page cannot fault, whatever lies after the line; the bytes
// past the line are masked away before anything looks at them.
bool can_load_wide(const char* p) noexcept { return (reinterpret_cast<std::uintptr_t>(p) & 4095) <= 4096 - wide; }

// Bits [begin, end) set.
constexpr std::uint32_t bit_range(std::size_t begin, std::size_t end) noexcept {
    return static_cast<std::uint32_t>(((std::uint64_t{1} << end) - 1) & ~((std::uint64_t{1} << begin) - 1));
}

struct Wide {
    __m128i lo, hi;
    explicit Wide(const char* p) noexcept
        : lo(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
          hi(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))) {}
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

    if (s.pre_del_length > 0) {
        const auto head = line.substr(0, s.pre_del_length);
        if (detail::equal(head, s.pre_del)) {
            line.remove_prefix(head.size());
            begin += head.size();
        }
    }
    if (s.last_del_length > 0) {
        const std::size_t n = s.last_del_length < line.size() ? s.last_del_length : line.size();
        if (detail::equal(line.substr(line.size() - n), s.last_del)) {
            line.remove_suffix(n);
            end -= n;
        }
    }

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
    if (accepted && s.domain_kind_length > 0) {
        const auto kind_length = static_cast<std::int64_t>(s.domain_kind_length);
        const std::size_t n = s.domain_kind_length < len ? s.domain_kind_length : len;
        if (d != static_cast<std::int64_t>(len) - kind_length + 1 ||
            !detail::equal(line.substr(len - n), s.domain_kind))
            accepted = false;
    }
    if (accepted && s.length_limit != 0) {
        const auto limit = static_cast<std::int64_t>(s.length_limit);
        if (s.at_most ? limit < name_length : limit != name_length) accepted = false;
    }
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
#ifdef TARVOLEN_ASCII_MASKS
    // An empty line's data may point just past readable memory; a line of one byte or more
    // makes its whole page readable.
    if (!ascii_line.empty() && ascii_line.size() <= wide && can_load_wide(ascii_line.data()))
        return masked_filter_line(ascii_line, settings);
#endif
    return basic_filter_line(ascii_line, settings);
}

}  // namespace tarvolen

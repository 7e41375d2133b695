// SPDX-License-Identifier: MIT
#pragma once
// The line filter: cleans one line of a domain list and judges it against the criteria.
// Pure functions: no I/O, no allocation, no state kept between calls.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarvolen {

enum class NameStyle { Any, DigitsOnly, LettersOnly };

// The criteria for one line. The three lengths are captured once at the start of a run and
// may differ from their texts when the window was edited during it: the lengths decide where
// the filter cuts, counts and positions, the texts what it compares against.
struct FilterSettings {
    std::u16string_view pre_del;
    std::size_t pre_del_length = 0;
    std::u16string_view last_del;
    std::size_t last_del_length = 0;
    std::u16string_view include_str;
    std::u16string_view domain_kind;
    std::size_t domain_kind_length = 0;
    std::size_t length_limit = 0;  // 0: no length test
    bool at_most = true;
    NameStyle style = NameStyle::Any;
};

// `cleaned` is a view into the line that was judged: the line after trimming and the two
// deletions, which only ever cut at its ends.
template <typename Char>
struct BasicFilterResult {
    bool accepted = false;
    std::basic_string_view<Char> cleaned;
};
using FilterResult = BasicFilterResult<char16_t>;
using AsciiFilterResult = BasicFilterResult<char>;

// True exactly for a non-empty run of the ASCII digits 0 to 9, of any length.
bool is_numeric_text(std::u16string_view text) noexcept;

namespace detail {

constexpr std::uint32_t unit(char c) noexcept { return static_cast<unsigned char>(c); }
constexpr std::uint32_t unit(char16_t c) noexcept { return c; }

constexpr bool is_space(std::uint32_t u) noexcept { return u == 0x20 || u == 0x09 || u == 0x3000; }
constexpr bool is_digit(std::uint32_t u) noexcept { return u >= u'0' && u <= u'9'; }
// ASCII upper-case letters to lower case; every other unit as it is.
constexpr std::uint32_t fold_ascii(std::uint32_t u) noexcept { return u - u'A' < 26 ? u + 32 : u; }
constexpr bool is_ascii_letter(std::uint32_t u) noexcept { return fold_ascii(u) - u'a' < 26; }
// a e i o u, in either case.
constexpr bool is_vowel(std::uint32_t u) noexcept {
    const std::uint32_t f = fold_ascii(u);
    return f == u'a' || f == u'e' || f == u'i' || f == u'o' || f == u'u';
}

template <typename Char>
constexpr bool equal(std::basic_string_view<Char> part, std::u16string_view text) noexcept {
    if (part.size() != text.size()) return false;
    for (std::size_t i = 0; i < part.size(); ++i)
        if (unit(part[i]) != text[i]) return false;
    return true;
}

// Whether `needle` (not empty) occurs in `line` starting at an index below `limit`.
template <typename Char>
constexpr bool occurs_before(std::basic_string_view<Char> line, std::u16string_view needle,
                             std::size_t limit) noexcept {
    if (needle.size() > line.size()) return false;
    const std::size_t last_start = line.size() - needle.size();
    const std::size_t end = limit <= last_start ? limit : last_start + 1;
    const std::uint32_t first = needle[0];
    for (std::size_t s = 0; s < end; ++s) {
        if (unit(line[s]) != first) continue;
        if (equal(line.substr(s, needle.size()), needle)) return true;
    }
    return false;
}

template <typename Char>
constexpr std::basic_string_view<Char> trim(std::basic_string_view<Char> text) noexcept {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_space(unit(text[begin]))) ++begin;
    while (end > begin && is_space(unit(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// The steps of filter_line that both of its forms take as they stand; each is the one home of
// its rule. A deletion compares the line as a whole when it is shorter than the captured
// length, and never cuts past either end.

// The front deletion: how many characters the front deletion takes from the trimmed line.
template <typename Char>
constexpr std::size_t front_deletion(std::basic_string_view<Char> line, const FilterSettings& s) noexcept {
    if (s.pre_del_length == 0) return 0;
    const auto head = line.substr(0, s.pre_del_length);
    return equal(head, s.pre_del) ? head.size() : 0;
}

// The end deletion: how many characters it takes from the line after the front deletion.
template <typename Char>
constexpr std::size_t end_deletion(std::basic_string_view<Char> line, const FilterSettings& s) noexcept {
    if (s.last_del_length == 0) return 0;
    const std::size_t n = s.last_del_length < line.size() ? s.last_del_length : line.size();
    return equal(line.substr(line.size() - n), s.last_del) ? n : 0;
}

// The kind test, on the cleaned line whose first-dot position is d (1-based, 0 for none): the line
// ends in the domain kind, and its first "." is the one at which the kind begins.
template <typename Char>
constexpr bool passes_kind(std::basic_string_view<Char> line, std::int64_t d, const FilterSettings& s) noexcept {
    if (s.domain_kind_length == 0) return true;
    const std::size_t len = line.size();
    const auto kind_length = static_cast<std::int64_t>(s.domain_kind_length);
    const std::size_t n = s.domain_kind_length < len ? s.domain_kind_length : len;
    return d == static_cast<std::int64_t>(len) - kind_length + 1 && equal(line.substr(len - n), s.domain_kind);
}

// The length test, on the name length d - 1 (-1 for a line without a ".").
constexpr bool passes_length(std::int64_t name_length, const FilterSettings& s) noexcept {
    if (s.length_limit == 0) return true;
    const auto limit = static_cast<std::int64_t>(s.length_limit);
    return s.at_most ? name_length <= limit : name_length == limit;
}

}  // namespace detail

// The filter over any character type whose units are the decoded characters: char16_t for
// decoded text, char for a line whose bytes are all below 0x80 (each byte its own character).
template <typename Char>
constexpr BasicFilterResult<Char> basic_filter_line(std::basic_string_view<Char> line,
                                                    const FilterSettings& s) noexcept {
    using detail::unit;
    line = detail::trim(line);
    line.remove_prefix(detail::front_deletion(line, s));
    line.remove_suffix(detail::end_deletion(line, s));

    const std::size_t len = line.size();
    std::size_t dot = 0;  // index of the first '.', len when there is none
    while (dot < len && unit(line[dot]) != u'.') ++dot;
    const bool has_dot = dot < len;
    // First-dot position (1-based, 0 when absent) and name length, as signed numbers.
    const std::int64_t d = has_dot ? static_cast<std::int64_t>(dot) + 1 : 0;
    const std::int64_t name_length = d - 1;
    const auto name = line.substr(0, has_dot ? dot : 0);

    bool accepted = true;
    if (!s.include_str.empty()) {
        // The first occurrence must start before the first '.'; without a '.' none can.
        if (!has_dot || !detail::occurs_before(line, s.include_str, dot)) accepted = false;
    }
    if (accepted && !detail::passes_kind(line, d, s)) accepted = false;
    if (accepted && !detail::passes_length(name_length, s)) accepted = false;
    if (s.style == NameStyle::DigitsOnly) {
        // A line without a '.' has no name part, so it cannot be digits only.
        bool digits = has_dot && !name.empty();
        for (std::size_t i = 0; digits && i < name.size(); ++i) digits = detail::is_digit(unit(name[i]));
        if (!digits) accepted = false;
    } else if (s.style == NameStyle::LettersOnly) {
        for (const Char c : name) {
            const std::uint32_t u = unit(c);
            if (u == u'-' || detail::is_digit(u)) {
                accepted = false;
                break;
            }
        }
    }
    return {accepted, line};
}

FilterResult filter_line(std::u16string_view line, const FilterSettings& settings) noexcept;

// For a line whose bytes are all below 0x80; gives the same verdict and range as the decoded form.
// It does as well for bytes each of which stands for one character, as long as those of 0x80 or
// more stand for characters that no text of the settings holds and that are not blanks.
AsciiFilterResult filter_line(std::string_view ascii_line, const FilterSettings& settings) noexcept;

}  // namespace tarvolen

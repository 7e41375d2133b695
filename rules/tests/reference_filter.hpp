// SPDX-License-Identifier: MIT
#pragma once
// A slow, literal model of the line filter, written rule by rule with 1-based positions and
// signed lengths, as an oracle for the real filter. Only the tests and fuzz targets use it.

#include "rules/filter_line.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvolen::reference {

struct Result {
    bool accepted = false;
    std::u16string cleaned;
};

inline bool is_space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\u3000'; }

inline bool is_numeric(const std::u16string& text) {
    if (text.empty()) return false;
    for (const char16_t c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// Mid(text, start, count) with 1-based start, clamped to the text as a string function would.
inline std::u16string mid(const std::u16string& text, std::int64_t start, std::int64_t count) {
    const auto size = static_cast<std::int64_t>(text.size());
    if (start < 1) start = 1;
    if (start > size || count <= 0) return {};
    if (count > size - start + 1) count = size - start + 1;
    return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}
inline std::u16string left(const std::u16string& text, std::int64_t count) { return mid(text, 1, count); }
inline std::u16string right(const std::u16string& text, std::int64_t count) {
    const auto size = static_cast<std::int64_t>(text.size());
    if (count >= size) return text;
    return mid(text, size - count + 1, count);
}
// 1-based position of the first occurrence, 0 when none.
inline std::int64_t instr(const std::u16string& text, const std::u16string& needle) {
    const auto at = text.find(needle);
    return at == std::u16string::npos ? 0 : static_cast<std::int64_t>(at) + 1;
}

inline Result filter_line(std::u16string_view input, const FilterSettings& s) {
    std::u16string line(input);
    const std::u16string pre_del(s.pre_del), last_del(s.last_del), include_str(s.include_str),
        domain_kind(s.domain_kind);
    const auto pre_del_length = static_cast<std::int64_t>(s.pre_del_length);
    const auto last_del_length = static_cast<std::int64_t>(s.last_del_length);
    const auto domain_kind_length = static_cast<std::int64_t>(s.domain_kind_length);
    const auto length_limit = static_cast<std::int64_t>(s.length_limit);

    // 1. Trim.
    while (!line.empty() && is_space(line.front())) line.erase(0, 1);
    while (!line.empty() && is_space(line.back())) line.pop_back();
    // 2. Front deletion.
    if (pre_del_length > 0 && left(line, pre_del_length) == pre_del) line = mid(line, pre_del_length + 1, 1 << 30);
    // 3. End deletion.
    if (last_del_length > 0 && right(line, last_del_length) == last_del)
        line = left(line, static_cast<std::int64_t>(line.size()) - last_del_length);
    // 4.
    bool accepted = true;
    const std::int64_t d = instr(line, u".");
    const auto length = static_cast<std::int64_t>(line.size());
    const std::u16string name = d > 0 ? left(line, d - 1) : std::u16string();
    // 5.
    if (!include_str.empty()) {
        const std::int64_t p = instr(line, include_str);
        if (p == 0 || p >= d) accepted = false;
    }
    // 6.
    if (accepted && domain_kind_length > 0) {
        if (d != length - domain_kind_length + 1 || right(line, domain_kind_length) != domain_kind) accepted = false;
    }
    // 7.
    if (accepted && length_limit != 0) {
        const std::int64_t n = d - 1;
        if (s.at_most && length_limit < n) accepted = false;
        if (!s.at_most && length_limit != n) accepted = false;
    }
    // 8. A line without a '.' has no name part and cannot be digits only.
    if (s.style == NameStyle::DigitsOnly) {
        if (d == 0 || !is_numeric(name) || name.find(u'e') != std::u16string::npos) accepted = false;
    }
    // 9.
    if (s.style == NameStyle::LettersOnly) {
        for (std::int64_t i = 1; i <= d - 1; ++i) {
            const std::u16string c = mid(line, i, 1);
            if (c == u"-" || is_numeric(c)) accepted = false;
        }
    }
    return {accepted, line};
}

}  // namespace tarvolen::reference

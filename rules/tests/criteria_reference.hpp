// SPDX-License-Identifier: MIT
#pragma once
// A slow, literal model of the batch command's criteria, written rule by rule on copies of
// the text with 1-based positions, as an oracle for Criteria. Only the tests use it.
//
// Its regex is std::wregex (ECMAScript) on the line's characters, and -i lower-cases the
// pattern's ASCII letters along with the line's: that agrees with RE2 only for the patterns the
// tests generate (literals, ".", "\.", classes without ranges, anchors, groups, "|" and the
// quantifiers ?, *, + and {m,n}).

#include "rules/criteria.hpp"
#include "rules/tests/reference_filter.hpp"

#include <cstdint>
#include <regex>
#include <string>
#include <string_view>

namespace tarvolen::reference {

// With -i, ASCII letters compare without case: both sides in lower case; nothing else changes.
inline std::u16string lower_ascii(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

inline bool is_ascii_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
inline bool is_ascii_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
// a e i o u, in either case.
inline bool is_vowel(char16_t c) {
    const char16_t l = lower_ascii(std::u16string(1, c))[0];
    return l == u'a' || l == u'e' || l == u'i' || l == u'o' || l == u'u';
}

// The line's characters for std::wregex: a unit standing for a byte CP936 does not map (a lone
// surrogate) as U+FFFD.
inline std::wstring wide(std::u16string_view text) {
    std::wstring out;
    for (const char16_t c : text) out += static_cast<wchar_t>(c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
    return out;
}

inline std::wstring wide_from_utf8(const std::string& text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        std::uint32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (int k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out += static_cast<wchar_t>(c);
        i += static_cast<std::size_t>(n);
    }
    return out;
}

inline bool criteria_accept(std::u16string_view cleaned, const CriteriaRequest& s) {
    const bool i = s.ignore_case;
    auto f = [i](std::u16string_view text) { return i ? lower_ascii(text) : std::u16string(text); };
    const std::u16string line(cleaned);
    const std::int64_t d = instr(line, u".");
    // The name part is the line before its first "."; a line without one has none.
    const bool has_name = d > 0;
    const std::u16string name = has_name ? left(line, d - 1) : std::u16string();
    const auto n = static_cast<std::int64_t>(name.size());

    const bool new_option = s.length == LengthForm::range || !s.exclude.empty() || !s.starts_with.empty() ||
                            !s.ends_with.empty() || s.ascii_letters || s.no_digits || s.no_hyphen ||
                            s.without.has_value() || s.shape.has_value() || s.mask.has_value() || s.regex.has_value();
    // A line without a "." fails every test of the options the window does not have.
    if (new_option && !has_name) return false;

    // --contains: each text's first occurrence starts before the first ".".
    for (const std::u16string& text : s.contains) {
        const std::int64_t p = instr(f(line), f(text));
        if (p == 0 || p >= d) return false;
    }
    // --exclude: the name part contains none of them.
    for (const std::u16string& text : s.exclude)
        if (instr(f(name), f(text)) != 0) return false;
    // --starts-with / --ends-with: the name part starts (ends) with one of the texts.
    if (!s.starts_with.empty()) {
        bool one = false;
        for (const std::u16string& text : s.starts_with) one = one || f(name).starts_with(f(text));
        if (!one) return false;
    }
    if (!s.ends_with.empty()) {
        bool one = false;
        for (const std::u16string& text : s.ends_with) one = one || f(name).ends_with(f(text));
        if (!one) return false;
    }
    // --kind: the part from the first "." on is exactly one of them.
    if (!s.kinds.empty()) {
        if (d == 0) return false;
        bool one = false;
        for (const std::u16string& kind : s.kinds) one = one || f(mid(line, d, 1 << 30)) == f(kind);
        if (!one) return false;
    }
    // --length: at most N or exactly N as the window has it (the name length d - 1 is -1 for a
    // line without a "."); MIN-MAX: the name part has MIN to MAX characters.
    const auto lo = static_cast<std::int64_t>(s.length_min);
    const auto hi = static_cast<std::int64_t>(s.length_max);
    if (s.length == LengthForm::at_most && hi < d - 1) return false;
    if (s.length == LengthForm::exactly && hi != d - 1) return false;
    if (s.length == LengthForm::range && (n < lo || n > hi)) return false;
    // --digits, --letters: the window's digits-only and letters-only tests.
    if (s.style == NameStyle::DigitsOnly && (d == 0 || !is_numeric(name) || name.find(u'e') != std::u16string::npos))
        return false;
    if (s.style == NameStyle::LettersOnly)
        for (std::int64_t k = 1; k <= d - 1; ++k) {
            const std::u16string c = mid(line, k, 1);
            if (c == u"-" || is_numeric(c)) return false;
        }
    // --ascii-letters: the name part is only a-z and A-Z (and so not empty).
    if (s.ascii_letters) {
        if (name.empty()) return false;
        for (const char16_t c : name)
            if (!is_ascii_letter(c)) return false;
    }
    if (s.no_digits)
        for (const char16_t c : name)
            if (is_ascii_digit(c)) return false;
    if (s.no_hyphen && name.find(u'-') != std::u16string::npos) return false;
    // --without: the name part holds none of these characters.
    if (s.without)
        for (const char16_t c : f(name))
            if (f(*s.without).find(c) != std::u16string::npos) return false;
    // --shape: the pattern's length; same letters, same characters; different letters, different ones.
    if (s.shape) {
        const std::u16string& p = *s.shape;
        const std::u16string fn = f(name);
        if (fn.size() != p.size()) return false;
        for (std::size_t a = 0; a < p.size(); ++a)
            for (std::size_t b = 0; b < p.size(); ++b)
                if ((p[a] == p[b]) != (fn[a] == fn[b])) return false;
    }
    // --mask: the mask's length; L letter, N digit, C consonant, V vowel, ? any, others themselves.
    if (s.mask) {
        const std::u16string& m = *s.mask;
        if (name.size() != m.size()) return false;
        for (std::size_t k = 0; k < m.size(); ++k) {
            const char16_t c = name[k];
            bool ok = false;
            switch (m[k]) {
                case u'L': ok = is_ascii_letter(c); break;
                case u'N': ok = is_ascii_digit(c); break;
                case u'C': ok = is_ascii_letter(c) && !is_vowel(c); break;
                case u'V': ok = is_ascii_letter(c) && is_vowel(c); break;
                case u'?': ok = true; break;
                default: ok = f(std::u16string(1, c)) == f(std::u16string(1, m[k]));
            }
            if (!ok) return false;
        }
    }
    // --regex: the whole cleaned line matches somewhere.
    if (s.regex) {
        std::wstring pattern = wide_from_utf8(*s.regex);
        std::wstring text = wide(line);
        if (i) {
            for (wchar_t& c : pattern)
                if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
            for (wchar_t& c : text)
                if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        }
        if (!std::regex_search(text, std::wregex(pattern, std::regex::ECMAScript))) return false;
    }
    return true;
}

}  // namespace tarvolen::reference

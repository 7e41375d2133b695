// SPDX-License-Identifier: MIT
#include "plan/conditions.hpp"

namespace tarvolen {
namespace {

bool is_ascii(std::u16string_view text) noexcept {
    for (const char16_t c : text)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

LineConditions::LineConditions(const FilterSettings& s) {
    if (!s.include_str.empty() && is_ascii(s.include_str)) required_.assign(s.include_str.begin(), s.include_str.end());
    // While the box's text and its captured length differ, the kind test compares a text of another
    // length than it counts: the kind's bytes say nothing then.
    if (s.domain_kind_length > 0 && s.domain_kind.size() == s.domain_kind_length && s.last_del_length == 0 &&
        is_ascii(s.domain_kind))
        kind_.assign(s.domain_kind.begin(), s.domain_kind.end());
    if (kind_.size() <= 8)
        for (std::size_t i = 0; i < kind_.size(); ++i)
            kind_word_ |= std::uint64_t{static_cast<unsigned char>(kind_[i])} << (8 * i);
    name_limit_ = s.pre_del_length == 0 ? s.length_limit : 0;
    at_most_ = s.at_most;
    front_kept_ = s.pre_del_length == 0;
    name_style_ = front_kept_ ? s.style : NameStyle::Any;
    exact_ = !kind_.empty() && s.pre_del_length == 0 && s.include_str.empty();
    copies_all_ = s.include_str.empty() && s.domain_kind_length == 0 && s.length_limit == 0 &&
                  s.style == NameStyle::Any && s.pre_del_length == 0 && s.last_del_length == 0;
}

namespace {

// What trimming may take from either end of a line: a space, a tab, or a character above
// U+007F (the ideographic space among them), whose last byte is 0x80 or more unless it is a
// CP936 pair with an ASCII trail byte, which is no space.
bool trimmable(char c) noexcept { return c == ' ' || c == '\t' || static_cast<unsigned char>(c) >= 0x80; }

}  // namespace

bool BatchConditions::holds(std::string_view bytes, std::string_view text) const noexcept {
    if (!fold_) return bytes.find(text) != std::string_view::npos;
    // The text's letters are in lower case; a trail byte that happens to match only makes
    // this say "holds" where the decoded line may not, which never rejects a line it keeps.
    if (text.size() > bytes.size()) return false;
    for (std::size_t s = 0; s + text.size() <= bytes.size(); ++s) {
        std::size_t i = 0;
        while (i < text.size() &&
               detail::fold_ascii(static_cast<unsigned char>(bytes[s + i])) == static_cast<unsigned char>(text[i]))
            ++i;
        if (i == text.size()) return true;
    }
    return false;
}

bool BatchConditions::is_kind(std::string_view suffix) const noexcept {
    for (const std::string& kind : kinds_)
        if (kind.size() == suffix.size() && holds(suffix, kind)) return true;
    return false;
}

bool BatchConditions::lacks_required(std::string_view line) const noexcept {
    for (const std::string& text : required_)
        if (!holds(line, text)) return true;
    return false;
}

bool BatchConditions::fails_kinds(std::string_view line) const noexcept {
    if (kinds_.empty()) return false;
    // An empty line has no "." and so no kind.
    if (line.empty()) return true;
    if (trimmable(line.back())) return false;
    for (const std::string& kind : kinds_)
        if (kind.size() <= line.size() && holds(line.substr(line.size() - kind.size()), kind)) return false;
    return true;
}

bool BatchConditions::fails_name(std::string_view line) const noexcept {
    const std::size_t dot = line.find('.');
    // No "." byte, no "." character, before or after any deletion.
    if (dot == std::string_view::npos) return needs_dot_;
    if (!name_tests_ || trimmable(line.front())) return false;
    const std::string_view name = line.substr(0, dot);
    // A byte of 0x80 or more belongs to a character above U+007F in the name part; beside it
    // an ASCII byte may be a trail byte, and the bytes do not count the characters.
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return high_forbidden_;
    // An ASCII name part is its bytes, one character each.
    if (name_fails(name)) return true;
    for (const std::string& text : excluded_)
        if (holds(name, text)) return true;
    return false;
}

bool BatchConditions::rejects(std::string_view line) const noexcept {
    return any_ && (fails_kinds(line) || fails_name(line) || lacks_required(line));
}

}  // namespace tarvolen

// SPDX-License-Identifier: MIT
#include "filter/batch_conditions.hpp"

#include <algorithm>

namespace tarvolen {
namespace {

bool is_ascii(std::u16string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

std::string bytes_of(std::u16string_view ascii) { return std::string(ascii.begin(), ascii.end()); }

bool has_letter(std::string_view text) noexcept {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return detail::is_ascii_letter(static_cast<unsigned char>(c)); });
}

// What trimming may take from either end of a line: a space, a tab, or a character above
// U+007F (the ideographic space among them), whose last byte is 0x80 or more unless it is a
// CP936 pair with an ASCII trail byte, which is no space.
bool trimmable(char c) noexcept { return c == ' ' || c == '\t' || static_cast<unsigned char>(c) >= 0x80; }

}  // namespace

BatchConditions::BatchConditions(const FilterSettings& cleaning, const Criteria& c) {
    fold_ = c.ignore_case();
    needs_dot_ = c.needs_dot();

    // Each required text occurs in the cleaned line, a range of the line's characters, and an
    // ASCII character is its own byte: bytes that lack an ASCII text's bytes lack the text.
    for (const std::u16string& text : c.contains())
        if (is_ascii(text)) required_.push_back(bytes_of(text));
    // The block pass looks for exact bytes: under -i, only a text without letters.
    for (const std::string& text : required_)
        if ((!fold_ || !has_letter(text)) && text.size() > needle_.size()) needle_ = text;

    // The part from the first "." on is one of the kinds, so the cleaned line ends in one. With
    // no end deletion the cleaned line ends where the bytes end, unless trimming took their
    // end. A kind that is not ASCII could end a line in bytes of its own: then nothing is known.
    const bool kinds_ascii = std::all_of(c.kinds().begin(), c.kinds().end(), [](auto& k) { return is_ascii(k); });
    if (cleaning.last_del_length == 0 && kinds_ascii)
        for (const std::u16string& kind : c.kinds()) kinds_.push_back(bytes_of(kind));

    // With no front deletion, a line that begins in nothing trimming could take has its name
    // part in the bytes before its first ".", as long as the end deletion leaves that "."; when
    // the deletion takes it, the cleaned line has no "." and so no name part at all.
    name_tests_ = cleaning.pre_del_length == 0;
    length_min_ = c.name_min();
    length_max_ = c.name_max();
    // Without a test that needs a ".", only the window's at-most length and letters-only tests
    // look at the name, and a line the end deletion leaves without a "." passes both: their
    // conditions hold only with no end deletion.
    const bool window_name_tests = needs_dot_ || cleaning.last_del_length == 0;
    length_test_ = window_name_tests && (length_min_ > 0 || length_max_ != static_cast<std::size_t>(-1));
    at_most_ = !needs_dot_;
    if (window_name_tests) {
        for (std::size_t b = 0; b < 0x80; ++b) forbidden_[b] = b != '.' && !c.name_may_hold(static_cast<char16_t>(b));
        high_forbidden_ = !c.name_may_hold_non_ascii();
    }
    for (const std::u16string& text : c.exclude())
        if (is_ascii(text)) excluded_.push_back(bytes_of(text));
    const bool character_test =
        high_forbidden_ || std::find(forbidden_.begin(), forbidden_.end(), true) != forbidden_.end();
    name_tests_ = name_tests_ && (length_test_ || character_test || !excluded_.empty());
    any_ = needs_dot_ || !required_.empty() || !kinds_.empty() || name_tests_;
}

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
    bool high = false, forbidden = false;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        high = high || b >= 0x80;
        forbidden = forbidden || (b < 0x80 && forbidden_[b]);
    }
    // A byte of 0x80 or more belongs to a character above U+007F in the name part; beside it
    // an ASCII byte may be a trail byte, and the bytes do not count the characters.
    if (high) return high_forbidden_;
    // An ASCII name part is its bytes, one character each.
    if (length_test_ && (at_most_ ? name.size() > length_max_ : name.size() < length_min_ || name.size() > length_max_))
        return true;
    if (forbidden) return true;
    for (const std::string& text : excluded_)
        if (holds(name, text)) return true;
    return false;
}

bool BatchConditions::rejects(std::string_view line) const noexcept {
    return any_ && (fails_kinds(line) || fails_name(line) || lacks_required(line));
}

}  // namespace tarvolen

// SPDX-License-Identifier: MIT
#include "plan/batch_conditions.hpp"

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

}  // namespace

BatchConditions batch_conditions(const FilterSettings& cleaning, const Criteria& c) {
    BatchConditions b;
    b.fold_ = c.ignore_case();
    b.needs_dot_ = c.needs_dot();

    // Each required text occurs in the cleaned line, a range of the line's characters, and an
    // ASCII character is its own byte: bytes that lack an ASCII text's bytes lack the text.
    for (const std::u16string& text : c.contains())
        if (is_ascii(text)) b.required_.push_back(bytes_of(text));
    // The block pass looks for exact bytes: under -i, only a text without letters.
    for (const std::string& text : b.required_)
        if ((!b.fold_ || !has_letter(text)) && text.size() > b.needle_.size()) b.needle_ = text;

    // The part from the first "." on is one of the kinds, so the cleaned line ends in one. With
    // no end deletion the cleaned line ends where the bytes end, unless trimming took their
    // end. A kind that is not ASCII could end a line in bytes of its own: then nothing is known.
    const bool kinds_ascii = std::all_of(c.kinds().begin(), c.kinds().end(), [](auto& k) { return is_ascii(k); });
    if (cleaning.last_del_length == 0 && kinds_ascii)
        for (const std::u16string& kind : c.kinds()) b.kinds_.push_back(bytes_of(kind));

    // With no front deletion, a line that begins in nothing trimming could take has its name
    // part in the bytes before its first ".", as long as the end deletion leaves that "."; when
    // the deletion takes it, the cleaned line has no "." and so no name part at all.
    b.front_kept_ = cleaning.pre_del_length == 0;
    b.name_tests_ = b.front_kept_;
    b.length_min_ = c.name_min();
    b.length_max_ = c.name_max();
    // Without a test that needs a ".", only the window's at-most length and letters-only tests
    // look at the name, and a line the end deletion leaves without a "." passes both: their
    // conditions hold only with no end deletion.
    const bool window_name_tests = b.needs_dot_ || cleaning.last_del_length == 0;
    b.length_test_ = window_name_tests && (b.length_min_ > 0 || b.length_max_ != static_cast<std::size_t>(-1));
    b.at_most_ = !b.needs_dot_;
    if (window_name_tests) {
        for (std::size_t byte = 0; byte < 0x80; ++byte)
            b.forbidden_[byte] = byte != '.' && !c.name_may_hold(static_cast<char16_t>(byte));
        b.high_forbidden_ = !c.name_may_hold_non_ascii();
    }
    // The shape compares the name part's characters, which for an ASCII name part are its bytes.
    b.shape_groups_ = c.shape_groups();
    b.shape_firsts_ = c.shape_firsts();
    for (const std::u16string& text : c.exclude())
        if (is_ascii(text)) b.excluded_.push_back(bytes_of(text));
    const bool character_test =
        b.high_forbidden_ || std::find(b.forbidden_.begin(), b.forbidden_.end(), true) != b.forbidden_.end();
    b.name_tests_ = b.name_tests_ && (b.length_test_ || character_test || !b.excluded_.empty());
    b.any_ = b.needs_dot_ || !b.required_.empty() || !b.kinds_.empty() || b.name_tests_;
    // Nothing deleted, only tests the conditions hold in full, every kind among them.
    b.exact_ = b.front_kept_ && cleaning.last_del_length == 0 && c.only_character_tests() && b.needs_dot_ &&
               b.kinds_.size() == c.kinds().size();
    // The forbidden bytes as ranges, for the passes that build masks of them.
    for (std::size_t byte = 0; byte < 0x80; ++byte) {
        if (!b.forbidden_[byte]) continue;
        if (!b.ranges_.empty() && static_cast<std::size_t>(b.ranges_.back().second) + 1 == byte)
            b.ranges_.back().second = static_cast<char>(byte);
        else
            b.ranges_.emplace_back(static_cast<char>(byte), static_cast<char>(byte));
    }
    return b;
}

}  // namespace tarvolen

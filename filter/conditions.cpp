// SPDX-License-Identifier: MIT
#include "filter/conditions.hpp"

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
    // While the box's text and its captured length differ, step 6 compares a text of another
    // length than it counts: the kind's bytes say nothing then.
    if (s.domain_kind_length > 0 && s.domain_kind.size() == s.domain_kind_length && s.last_del_length == 0 &&
        is_ascii(s.domain_kind))
        kind_.assign(s.domain_kind.begin(), s.domain_kind.end());
    if (kind_.size() <= 8)
        for (std::size_t i = 0; i < kind_.size(); ++i)
            kind_word_ |= std::uint64_t{static_cast<unsigned char>(kind_[i])} << (8 * i);
    name_limit_ = s.pre_del_length == 0 ? s.length_limit : 0;
    at_most_ = s.at_most;
    copies_all_ = s.include_str.empty() && s.domain_kind_length == 0 && s.length_limit == 0 &&
                  s.style == NameStyle::Any && s.pre_del_length == 0 && s.last_del_length == 0;
}

}  // namespace tarvolen

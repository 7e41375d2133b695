// SPDX-License-Identifier: MIT
#include "plan/deletion_conditions.hpp"

namespace tarvolen {
namespace {

// The bytes of an ASCII text without a line end; false for any other.
bool plain_bytes(std::u16string_view text, std::string& out) {
    out.clear();
    for (const char16_t c : text) {
        if (c >= 0x80 || c == u'\r' || c == u'\n') return false;
        out += static_cast<char>(c);
    }
    return true;
}

bool ends_in_blank(const std::string& text) { return !text.empty() && (text.back() == ' ' || text.back() == '\t'); }

}  // namespace

DeletionConditions::DeletionConditions(const FilterSettings& s) {
    std::string pre;
    // The order matters: each plain_bytes call fills its string before the size comparisons
    // further on read it.
    usable_ = s.last_del_length > 0 && s.domain_kind_length > 0 && plain_bytes(s.pre_del, pre) &&
              plain_bytes(s.last_del, last_) && plain_bytes(s.domain_kind, kind_) && s.pre_del_length == pre.size() &&
              s.last_del_length == last_.size() && s.domain_kind_length == kind_.size() && pre.size() <= 8 &&
              last_.size() <= 8 && !ends_in_blank(last_) && !ends_in_blank(kind_);
    if (!usable_) {
        // A text refused midway leaves its leading characters behind, so both strings are emptied;
        // the words and lengths still hold their zero defaults.
        kind_.clear();
        last_.clear();
        return;
    }
    // Eight bytes at most keeps every shift within 56 bits. Kind ".cn" with end text "]" gives
    // 0x6E632E and 0x5D6E632E.
    if (kind_.size() + last_.size() <= 8) {
        const std::string both = kind_ + last_;
        for (std::size_t i = 0; i < both.size(); ++i) {
            const std::uint64_t byte = static_cast<unsigned char>(both[i]);
            if (i < kind_.size()) kind_word_ |= byte << (8 * i);
            both_word_ |= byte << (8 * i);
        }
    }
    length_test_ = s.length_limit > 0;
    const std::size_t k = kind_.size(), deleted = pre.size() + last_.size();
    // With "[", "]", ".cn" and limit 5, the range is 3 to 10 bytes for at most, 8 to 10 for exact;
    // "[abcde.cn]" has 10.
    length_min_ = s.at_most ? k : s.length_limit + k;
    length_max_ = s.length_limit + k + deleted;
    length_limit_ = s.length_limit;
    texts_ = k + deleted;
}

}  // namespace tarvolen

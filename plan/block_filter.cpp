// SPDX-License-Identifier: MIT
#include "plan/block_filter.hpp"

namespace tarvolen {

BlockFilter::BlockFilter(const FilterSettings& s) : limit_(s.length_limit), at_most_(s.at_most), style_(s.style) {
    // The bytes of an ASCII text; false for a text with a character above U+007F.
    const auto bytes = [](std::u16string_view text, std::string& out) {
        out.clear();
        for (const char16_t c : text) {
            if (c >= 0x80) return false;
            out += static_cast<char>(c);
        }
        return true;
    };
    std::string pre, last, include, kind;
    usable_ = bytes(s.pre_del, pre) && bytes(s.last_del, last) && bytes(s.include_str, include) &&
              bytes(s.domain_kind, kind) && s.pre_del_length == pre.size() && s.last_del_length == last.size() &&
              s.domain_kind_length == kind.size();
    pre_.set(pre);
    last_.set(last);
    include_.set(include);
    kind_.set(kind);
    deletes_ = pre_.size != 0 || last_.size != 0;
}

}  // namespace tarvolen

// SPDX-License-Identifier: MIT
#pragma once
// Settings for the filter's tests, each deletion and the kind with their own lengths, as the
// window's boxes give them at the start of a run.

#include "rules/filter_line.hpp"

#include <cstddef>
#include <string_view>

namespace tarvolen::testing {

inline FilterSettings make(std::u16string_view pre, std::u16string_view last, std::u16string_view include,
                           std::u16string_view kind, std::size_t limit, bool at_most, NameStyle style) {
    return {.pre_del = pre,
            .pre_del_length = pre.size(),
            .last_del = last,
            .last_del_length = last.size(),
            .include_str = include,
            .domain_kind = kind,
            .domain_kind_length = kind.size(),
            .length_limit = limit,
            .at_most = at_most,
            .style = style};
}

}  // namespace tarvolen::testing

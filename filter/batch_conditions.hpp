// SPDX-License-Identifier: MIT
#pragma once
// Conditions on a line's bytes that every line the batch command's criteria keep meets,
// derived from the cleaning settings and the criteria in this one place, each with the rule
// that implies it. A line that fails one is rejected whatever else it holds; of a line that
// meets them all they say nothing.
//
// They rest on what CP936 and UTF-8 share: a character below 0x80 is the single byte of that
// value; a byte of 0x80 or more always belongs to a character above 0x7F; a trail byte below
// 0x80 (CP936 has them) is never a space, a tab or a ".". So the "." character is exactly the
// byte 0x2E, and a cleaned line is a range of the line's characters.

#include "filter/criteria.hpp"
#include "filter/filter_line.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolen {

class BatchConditions {
public:
    BatchConditions() = default;
    // `cleaning` holds the two deletions, its tests off.
    BatchConditions(const FilterSettings& cleaning, const Criteria& criteria);

    // The bytes of the longest required text a block pass can look for exactly (empty for none).
    std::string_view required() const noexcept { return needle_; }
    // Whether any condition can reject a line.
    bool any() const noexcept { return any_; }

    bool rejects(std::string_view line) const noexcept;

private:
    bool lacks_required(std::string_view line) const noexcept;
    bool fails_kinds(std::string_view line) const noexcept;
    bool fails_name(std::string_view line) const noexcept;
    bool holds(std::string_view bytes, std::string_view text) const noexcept;

    bool fold_ = false;
    bool any_ = false;
    bool needs_dot_ = false;
    std::string needle_;
    std::vector<std::string> required_;
    std::vector<std::string> kinds_;
    // The name part's tests, judged on the bytes before the first ".".
    bool name_tests_ = false;
    bool length_test_ = false;
    bool at_most_ = false;  // the window's form, which a line without a "." passes
    std::size_t length_min_ = 0;
    std::size_t length_max_ = 0;
    bool high_forbidden_ = false;
    std::array<bool, 128> forbidden_{};
    std::vector<std::string> excluded_;
};

}  // namespace tarvolen

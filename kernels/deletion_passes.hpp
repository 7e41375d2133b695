// SPDX-License-Identifier: MIT
#pragma once
// A pass over whole lines for settings that delete a text from a line's end: the lines whose
// bytes show that the filter rejects them, told 64 bytes at a time (see line_passes.hpp for
// what a span of whole lines is).

#include "kernels/line_passes.hpp"
#include "plan/deletion_conditions.hpp"

#include <cstdint>
#include <string_view>

namespace tarvolen {

// The first whole lines, at most max_lines, that the conditions reject (conditions.usable()):
// the lines up to the first one of which conditions.fails(line, character_bytes) does not say so.
Passed lines_failing_deleted_kind(std::string_view lines, const DeletionConditions& conditions, std::uint64_t max_lines,
                                  std::size_t character_bytes) noexcept;

}  // namespace tarvolen

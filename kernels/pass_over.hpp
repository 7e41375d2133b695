// SPDX-License-Identifier: MIT
#pragma once
// Passing over a list reader's whole lines with the pure passes of line_passes: the lines the
// conditions on their bytes reject, a stretch at a time, and with every test off the lines
// that are written as they stand. What the window's run and the batch run share between two
// of their turns.

#include "kernels/line_passes.hpp"
#include "list/list_reader.hpp"
#include "output/output_writer.hpp"
#include "plan/conditions.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvolen {

// Passes over the reader's first whole lines, at most `room` of them, that lack the required
// text or fail the kind and the name's length, as long as either pass finds some; returns
// how many lines it passed over.
std::uint64_t pass_over_rejected(ListReader& reader, NeedleSearch& search, const LineConditions& conditions,
                                 std::uint64_t room);

// With every test off: the reader's first whole lines, at most `room`, that trimming leaves
// whole and that end in the list's first terminator, written as they stand. Returns how many
// lines it took; `written` turns false when the write failed.
std::uint64_t copy_plain_lines(ListReader& reader, OutputWriter& output, std::uint64_t room, bool& written);

}  // namespace tarvolen

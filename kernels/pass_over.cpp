// SPDX-License-Identifier: MIT
#include "kernels/pass_over.hpp"

namespace tarvolen {

std::uint64_t pass_over_rejected(ListReader& reader, NeedleSearch& search, const LineConditions& conditions,
                                 std::uint64_t room) {
    const std::string_view needle = conditions.required();
    const std::string_view kind = conditions.kind();
    auto consume = [&](const Passed& p) {
        reader.consume(p.bytes, p.lines);
        return p.lines;
    };
    std::uint64_t total = 0;
    while (room > total && (!needle.empty() || !kind.empty())) {
        std::uint64_t passed = 0;
        if (!needle.empty())
            passed += consume(lines_ending_before(reader.whole_lines(),
                                                  search.find(reader.whole_lines(), reader.bytes_consumed(), needle),
                                                  room - total));
        if (!kind.empty() && room - total > passed)
            passed += consume(lines_failing_kind(reader.whole_lines(), conditions, room - total - passed));
        total += passed;
        // With one condition alone a second pass would find nothing more to pass over.
        if (passed == 0 || needle.empty() || kind.empty()) break;
    }
    return total;
}

std::uint64_t copy_plain_lines(ListReader& reader, OutputWriter& output, std::uint64_t room, bool& written) {
    if (room == 0) return 0;
    const std::string_view lines = reader.whole_lines();
    const Passed taken = plain_lines(lines, reader.terminator(), room);
    if (taken.lines == 0) return 0;
    reader.consume(taken.bytes, taken.lines);
    written = output.write_lines(lines.substr(0, taken.bytes), taken.lines);
    return taken.lines;
}

}  // namespace tarvolen

// SPDX-License-Identifier: MIT
#pragma once
// What a generation run reports when it ends, and the message the window shows for it.

#include <cstdint>
#include <string>
#include <vector>

namespace tarvolen {

// How a run ended.
enum class RunEnd {
    finished,            // every line read, every accepted line written
    no_list_named,       // the list box was empty
    list_missing,        // no file at the list path
    cancelled,           // the save dialog was cancelled
    output_is_list,      // the output chosen is the list itself
    list_not_opened,     // the list could not be opened
    output_not_created,  // a new output could not be created
    output_not_opened,   // an existing output could not be opened or emptied
    list_not_read,       // reading the list failed
    line_too_long,       // a line of the list is longer than the line limit
    output_not_written,  // writing the output failed, its last flush and closing included
    window_closed,       // the window closed during the run
    out_of_memory,       // memory ran out
};

// A list the batch command passed over, missing or not to be opened, while it read the others.
struct SkippedList {
    RunEnd end = RunEnd::list_missing;  // list_missing or list_not_opened
    std::u16string path;
    int error = 0;  // of a missing list, EISDIR when the path is a folder
};

struct RunReport {
    RunEnd end = RunEnd::finished;
    // The file that failed and the errno value of its failure, for the ends that name one.
    std::u16string path;
    int error = 0;
    // The reason, in Chinese, when it is not the system's reason for `error` (then 0): a
    // compressed list whose data is damaged, say.
    std::u16string reason = {};
    std::u16string reason_english = {};  // the same in English, for the batch command
    // Of a line too long: its number in its list, from 1, and the limit it is longer than, in bytes.
    std::uint64_t line = 0;
    std::uint64_t line_limit = 0;
    // Whether the run got as far as reading the list.
    bool started = false;
    std::uint64_t lines_read = 0;
    // The lines and bytes that reached the output; a line cut by a failed write is not counted.
    std::uint64_t lines_kept = 0;
    std::uint64_t bytes_read = 0;  // of the list, the lines read with their terminators
    std::uint64_t bytes_written = 0;
    // Of several lists, those passed over, in their order; when none could be read, the run's
    // end is the first of them.
    std::vector<SkippedList> skipped = {};
};

// The message the window shows at the end, in Chinese; empty for the ends it says nothing of
// (a cancelled save dialog, a closed window).
std::u16string end_message(const RunReport& report);

// The same message in English, for the batch command, which tells it beside the Chinese one;
// a failed file is named with its reason after a colon.
std::u16string end_message_english(const RunReport& report);

}  // namespace tarvolen

// SPDX-License-Identifier: MIT
#pragma once
// The window operations through which the generation run reads and changes the window and
// shows its dialogs and messages. The main window provides them; tests script them.

#include "run/run_report.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarvolen {

enum class TextBox { file_name, pre_del, last_del, include_str, domain_kind };

// What the window reports after it had its turn to process events.
enum class Turn {
    unchanged,  // no event was processed, so nothing the run reads can have changed
    changed,    // events were processed: the run reads its settings afresh
    closing,    // the window is closing: the run stops at once
};

class WindowHost {
public:
    virtual ~WindowHost() = default;

    virtual std::u16string text(TextBox box) const = 0;
    virtual void set_text(TextBox box, std::u16string_view text) = 0;
    // Every text box of the window (the drop-down list is not one).
    virtual std::span<const TextBox> text_boxes() const = 0;

    // Index 0 is the first entry, "不限".
    virtual int bit_index() const = 0;
    virtual std::u16string bit_text() const = 0;
    virtual bool check1_checked() const = 0;
    // index is 0, 2 or 3, as in the option group.
    virtual bool option1_selected(int index) const = 0;

    virtual void set_command2_enabled(bool enabled) = 0;

    // Modal, OK only, captioned with the application's title; returns when dismissed.
    virtual void show_message(std::u16string_view text) = 0;
    // Tells the user how a run ended, once, before run_finished(): by default the report's
    // message in a message box, and nothing for an end that has none.
    virtual void show_end(const RunReport& report) {
        if (const std::u16string text = end_message(report); !text.empty()) show_message(text);
    }
    // The save dialog with an empty file name, all files shown, asking before it replaces
    // a file. Returns the chosen path, or an empty text when the user cancelled.
    virtual std::u16string show_save_dialog() = 0;

    // The yield after every line of a run. It costs a counter decrement until the window
    // asked for its next turn; `bytes_read` of `bytes_total` lets the window show progress.
    Turn process_pending_events(std::uint64_t bytes_read, std::uint64_t bytes_total) {
        if (--lines_until_turn_ > 0) return Turn::unchanged;
        lines_until_turn_ = 1;
        lines_since_turn_ = deferred_;
        deferred_ = 1;
        return take_turn(bytes_read, bytes_total);
    }

    // The turn after a stretch of `lines` lines that the run judged at once, on several threads,
    // without a yield for each: it comes at the stretch's end whatever the window deferred, and
    // settings read at it apply from the next line on.
    Turn process_pending_events_after(std::uint64_t lines, std::uint64_t bytes_read, std::uint64_t bytes_total) {
        lines_until_turn_ = 1;
        lines_since_turn_ = lines;
        deferred_ = 1;
        return take_turn(bytes_read, bytes_total);
    }

    // The turn while the run waits, between two lines, for its output or its chunks to take or
    // give more: settings read at it apply from the next line, and the yields still to come
    // before the next turn stay as they were. It lets the window process its events while a
    // write is held up, at the window's own pace.
    Turn process_pending_events_while_waiting(std::uint64_t bytes_read, std::uint64_t bytes_total) {
        const std::int64_t until_turn = lines_until_turn_, deferred = deferred_, since_turn = lines_since_turn_;
        lines_since_turn_ = 0;
        const Turn turn = take_waiting_turn(bytes_read, bytes_total);
        lines_until_turn_ = until_turn;
        deferred_ = deferred;
        lines_since_turn_ = since_turn;
        return turn;
    }

    // How many of the coming yields are sure to return Turn::unchanged without a turn.
    std::int64_t lines_before_turn() const { return lines_until_turn_ - 1; }
    // Stands for `lines` such yields at once, for lines the run passed over without looking at
    // each one; `lines` is at most lines_before_turn(), so no turn is ever jumped over.
    void skip_lines(std::int64_t lines) { lines_until_turn_ -= lines; }

    // Called once when a run starts reading its list and once when it ends, however it ends.
    virtual void run_started() {}
    virtual void run_finished() {}
    // Called when the run has read its last line or stopped reading, before it shows the
    // message that tells how it ended, so that the window no longer shows the run's progress.
    virtual void reading_ended() {}

protected:
    // Processes pending events, or decides that it is not yet time to. An implementation may
    // call defer_turns(n) so that the next n - 1 yields return Turn::unchanged at once; it
    // must then itself be sure that nothing the run reads changes in between.
    virtual Turn take_turn(std::uint64_t bytes_read, std::uint64_t bytes_total) = 0;
    // The same for a turn while the run waits; by default a turn like the others.
    virtual Turn take_waiting_turn(std::uint64_t bytes_read, std::uint64_t bytes_total) {
        return take_turn(bytes_read, bytes_total);
    }
    void defer_turns(std::int64_t lines) { deferred_ = lines_until_turn_ = lines > 0 ? lines : 1; }
    // In take_turn: the lines read since the turn before.
    std::uint64_t lines_since_turn() const { return static_cast<std::uint64_t>(lines_since_turn_); }

private:
    std::int64_t lines_until_turn_ = 1;
    std::int64_t deferred_ = 1, lines_since_turn_ = 0;
};

}  // namespace tarvolen

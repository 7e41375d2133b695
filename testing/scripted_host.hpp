// SPDX-License-Identifier: MIT
#pragma once
// WindowHosts for the tests: a scripted one that holds the window's state in plain fields,
// answers the save dialog from a script, records what the run showed and did, and can act at
// a chosen turn; and one that lets long stretches of lines pass between its turns.

#include "run/window_host.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tarvolen::testing {

class ScriptedHost : public WindowHost {
public:
    ScriptedHost() {
        texts_[TextBox::include_str] = u"7qarn";
        texts_[TextBox::domain_kind] = u".com.cn";
    }

    // The window's state.
    std::map<TextBox, std::u16string> texts_;
    int bit = 0;  // 0 is "不限", i is the number i
    bool check1 = true;
    int option1 = 0;  // 0, 2 or 3

    // The script.
    std::u16string save_answer;
    std::function<void()> on_save_dialog;
    // Called at each turn with the number of lines read so far (from 1).
    std::function<Turn(std::int64_t line)> on_turn;
    // Called at each turn while the run waits for its output, with how many such turns came
    // (from 1) and how far the run had read; these are not counted in `turns`, which stays one
    // for every line.
    std::function<Turn(std::int64_t turn, std::uint64_t bytes_read)> on_waiting_turn;

    // What the run did.
    std::vector<std::u16string> messages;
    std::vector<RunReport> reports;  // one for each run
    std::vector<bool> command2_calls;
    std::vector<TextBox> boxes_written;
    int save_dialogs = 0;
    std::int64_t turns = 0;
    std::int64_t waiting_turns = 0;
    int started = 0, finished = 0;
    std::uint64_t last_bytes_read = 0, last_bytes_total = 0;

    bool command2_enabled() const { return command2_calls.empty() || command2_calls.back(); }

    std::u16string text(TextBox box) const override {
        const auto it = texts_.find(box);
        return it == texts_.end() ? std::u16string() : it->second;
    }
    void set_text(TextBox box, std::u16string_view text) override {
        texts_[box] = std::u16string(text);
        boxes_written.push_back(box);
    }
    std::span<const TextBox> text_boxes() const override { return boxes_; }
    int bit_index() const override { return bit; }
    std::u16string bit_text() const override {
        if (bit == 0) return u"不限";
        std::u16string out;
        for (const char c : std::to_string(bit)) out += static_cast<char16_t>(c);
        return out;
    }
    bool check1_checked() const override { return check1; }
    bool option1_selected(int index) const override { return option1 == index; }
    void set_command2_enabled(bool enabled) override { command2_calls.push_back(enabled); }
    void show_message(std::u16string_view text) override { messages.emplace_back(text); }
    void show_end(const RunReport& report) override {
        reports.push_back(report);
        WindowHost::show_end(report);
    }
    std::u16string show_save_dialog() override {
        ++save_dialogs;
        if (on_save_dialog) on_save_dialog();
        return save_answer;
    }
    void run_started() override { ++started; }
    void run_finished() override { ++finished; }

protected:
    Turn take_turn(std::uint64_t bytes_read, std::uint64_t bytes_total) override {
        ++turns;
        last_bytes_read = bytes_read;
        last_bytes_total = bytes_total;
        return on_turn ? on_turn(turns) : Turn::unchanged;
    }
    Turn take_waiting_turn(std::uint64_t bytes_read, std::uint64_t) override {
        ++waiting_turns;
        return on_waiting_turn ? on_waiting_turn(waiting_turns, bytes_read) : Turn::unchanged;
    }

private:
    static constexpr std::array<TextBox, 5> boxes_ = {TextBox::file_name, TextBox::pre_del, TextBox::last_del,
                                                      TextBox::include_str, TextBox::domain_kind};
};

// Every test off, as with empty boxes, "不限" and style "不限".
inline void all_tests_off(ScriptedHost& host) {
    host.texts_[TextBox::include_str] = u"";
    host.texts_[TextBox::domain_kind] = u"";
    host.bit = 0;
    host.option1 = 0;
}

// A window that, like the real one, lets long stretches of lines pass between its turns, so
// that the run passes over lines a stretch at a time.
class DeferringHost : public ScriptedHost {
public:
    std::vector<std::int64_t> spans{5000, 1, 7, 30000, 2, 12345};  // lines from one turn to the next, over and over
    std::function<Turn(std::int64_t line)> at_turn;                // called with the lines read so far
    std::vector<std::int64_t> turn_lines;
    std::vector<std::uint64_t> turn_bytes;

protected:
    Turn take_turn(std::uint64_t bytes_read, std::uint64_t) override {
        line_ += span_;
        turn_lines.push_back(line_);
        turn_bytes.push_back(bytes_read);
        const Turn turn = at_turn ? at_turn(line_) : Turn::unchanged;
        span_ = spans[next_++ % spans.size()];
        defer_turns(span_);
        return turn;
    }

private:
    std::int64_t line_ = 0, span_ = 1;
    std::size_t next_ = 0;
};

}  // namespace tarvolen::testing

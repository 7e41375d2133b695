#pragma once
// A scripted window for the fault tests: holds the settings in plain fields (every test off
// unless a test sets one), answers the save dialog, records every call the run makes in order,
// and can act on the files from the save dialog or at a chosen turn.

#include "run/window_host.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvolen::faults {

class FaultHost : public WindowHost {
public:
    std::array<std::u16string, 5> boxes{};  // by TextBox
    int bit = 0;                             // 0 is "不限", i the number i
    bool check1 = true;
    int option1 = 0;  // 0, 2 or 3

    std::u16string save_answer;
    std::function<void()> on_save_dialog;
    // Called at each turn with its number, from 1; the default lets the run go on.
    std::function<Turn(std::int64_t turn)> on_turn;

    // The calls the run made, in order: "command2 off", "command2 on", "save dialog",
    // "message: <text>", "started", "finished".
    std::vector<std::u16string> calls;
    std::vector<std::u16string> messages;
    std::int64_t turns = 0;

    std::u16string& box(TextBox which) { return boxes[static_cast<std::size_t>(which)]; }

    // The run ended as every run must: the start button enabled again as the last thing done.
    bool ended_cleanly() const {
        return !calls.empty() && calls.back() == u"command2 on" && count(u"command2 off") == 1 &&
               count(u"command2 on") == 1 && count(u"started") == count(u"finished");
    }
    int count(std::u16string_view call) const {
        int n = 0;
        for (const auto& c : calls) n += c == call ? 1 : 0;
        return n;
    }

    std::u16string text(TextBox which) const override { return boxes[static_cast<std::size_t>(which)]; }
    void set_text(TextBox which, std::u16string_view text) override { box(which) = text; }
    std::span<const TextBox> text_boxes() const override { return all_boxes; }
    int bit_index() const override { return bit; }
    std::u16string bit_text() const override {
        if (bit == 0) return u"不限";
        std::u16string out;
        for (const char c : std::to_string(bit)) out += static_cast<char16_t>(c);
        return out;
    }
    bool check1_checked() const override { return check1; }
    bool option1_selected(int index) const override { return option1 == index; }
    void set_command2_enabled(bool enabled) override { calls.emplace_back(enabled ? u"command2 on" : u"command2 off"); }
    void show_message(std::u16string_view text) override {
        messages.emplace_back(text);
        calls.push_back(u"message: " + std::u16string(text));
    }
    std::u16string show_save_dialog() override {
        calls.emplace_back(u"save dialog");
        if (on_save_dialog) on_save_dialog();
        return save_answer;
    }
    void run_started() override { calls.emplace_back(u"started"); }
    void run_finished() override { calls.emplace_back(u"finished"); }

protected:
    Turn take_turn(std::uint64_t, std::uint64_t) override {
        ++turns;
        return on_turn ? on_turn(turns) : Turn::unchanged;
    }

private:
    static constexpr std::array<TextBox, 5> all_boxes = {TextBox::file_name, TextBox::pre_del, TextBox::last_del,
                                                         TextBox::include_str, TextBox::domain_kind};
};

}  // namespace tarvolen::faults

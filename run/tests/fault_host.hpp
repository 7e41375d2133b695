// SPDX-License-Identifier: MIT
#pragma once
// The scripted window of the run's tests, for the fault tests: every test off unless a test
// sets one, and every call the run makes recorded in order, so a test can see what came last.

#include "testing/scripted_host.hpp"

#include <string>
#include <vector>

namespace tarvolen::faults {

class FaultHost : public testing::ScriptedHost {
public:
    FaultHost() { texts_.clear(); }

    // The calls the run made, in order: "command2 off", "command2 on", "save dialog",
    // "message: <text>", "started", "finished".
    std::vector<std::u16string> calls;

    std::u16string& box(TextBox which) { return texts_[which]; }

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

    void set_command2_enabled(bool enabled) override {
        ScriptedHost::set_command2_enabled(enabled);
        calls.emplace_back(enabled ? u"command2 on" : u"command2 off");
    }
    void show_message(std::u16string_view text) override {
        ScriptedHost::show_message(text);
        calls.push_back(u"message: " + std::u16string(text));
    }
    std::u16string show_save_dialog() override {
        calls.emplace_back(u"save dialog");
        return ScriptedHost::show_save_dialog();
    }
    void run_started() override {
        ScriptedHost::run_started();
        calls.emplace_back(u"started");
    }
    void run_finished() override {
        ScriptedHost::run_finished();
        calls.emplace_back(u"finished");
    }
};

}  // namespace tarvolen::faults

// SPDX-License-Identifier: MIT
#pragma once
// The window's settings for the tests of whole runs, and what a run must write for them: the
// oracle's output of the list.

#include "rules/filter_line.hpp"
#include "testing/oracle.hpp"
#include "testing/scripted_host.hpp"

#include <string>
#include <string_view>

namespace tarvolen::testing {

struct Window {
    std::u16string pre_del{}, last_del{}, include_str{}, domain_kind{};
    int bit = 0;
    bool check1 = true;
    int option1 = 0;

    void set(ScriptedHost& host) const {
        host.texts_[TextBox::pre_del] = pre_del;
        host.texts_[TextBox::last_del] = last_del;
        host.texts_[TextBox::include_str] = include_str;
        host.texts_[TextBox::domain_kind] = domain_kind;
        host.bit = bit;
        host.check1 = check1;
        host.option1 = option1;
    }
};

// The filter's settings for the window `w`; `captured` is the window as the run started, whose
// boxes' lengths it cuts by throughout. Views into both.
inline FilterSettings settings_of(const Window& w, const Window* captured = nullptr) {
    const Window& start = captured != nullptr ? *captured : w;
    return {.pre_del = w.pre_del,
            .pre_del_length = start.pre_del.size(),
            .last_del = w.last_del,
            .last_del_length = start.last_del.size(),
            .include_str = w.include_str,
            .domain_kind = w.domain_kind,
            .domain_kind_length = start.domain_kind.size(),
            .length_limit = static_cast<std::size_t>(w.bit),
            .at_most = w.check1,
            .style = w.option1 == 2   ? NameStyle::DigitsOnly
                     : w.option1 == 3 ? NameStyle::LettersOnly
                                      : NameStyle::Any};
}

// What the plain road writes of `list`; each kept line ends in `list_terminator`, or when that
// is empty in the first terminator of `list`.
inline std::string expected_output(const std::string& list, const Window& w, std::string_view list_terminator = {},
                                   const Window* captured = nullptr) {
    return plain_output(Rules::of_window(settings_of(w, captured)), list, list_terminator);
}

}  // namespace tarvolen::testing

// SPDX-License-Identifier: MIT
#pragma once
// The plain road as a model of its own for the tests of whole runs: the window's settings,
// and what a run must write for them: split, decode, filter, write the bytes back.

#include "list/code_page.hpp"
#include "rules/filter_line.hpp"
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

// The plain road, with the decoded form of the filter for every line; each kept line ends in
// `list_terminator`, or when that is empty in the first terminator of `list`.
// `captured` is the window as the run started, whose boxes' lengths it cuts by throughout.
inline std::string expected_output(const std::string& list, const Window& w, std::string_view list_terminator = {},
                                   const Window* captured = nullptr) {
    const Window& start = captured != nullptr ? *captured : w;
    const FilterSettings s{.pre_del = w.pre_del,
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
    std::string out;
    std::string_view terminator = list_terminator;
    std::u16string decoded;
    for (std::size_t begin = 0; begin < list.size();) {
        std::size_t end = list.find_first_of("\r\n", begin);
        std::size_t next = end;
        std::string_view found = "\n";
        if (end == std::string::npos) {
            end = next = list.size();
        } else if (list[end] == '\r' && end + 1 < list.size() && list[end + 1] == '\n') {
            next = end + 2;
            found = "\r\n";
        } else {
            next = end + 1;
            found = list[end] == '\r' ? "\r" : "\n";
        }
        if (terminator.empty() && end < list.size()) terminator = found;
        const std::string_view line(list.data() + begin, end - begin);
        begin = next;
        cp936::decode(line, decoded);
        const FilterResult r = filter_line(std::u16string_view(decoded), s);
        if (!r.accepted) continue;
        const auto first = static_cast<std::size_t>(r.cleaned.data() - decoded.data());
        const std::size_t from = cp936::byte_offset(line, first);
        const std::size_t size = cp936::byte_offset(line.substr(from), r.cleaned.size());
        out.append(line.substr(from, size));
        out += terminator.empty() ? "\n" : terminator;
    }
    return out;
}

}  // namespace tarvolen::testing

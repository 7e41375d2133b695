// SPDX-License-Identifier: MIT
#pragma once
// The filters the benchmarks run, spelled once for each way of running them: the line filter's
// settings, the window's controls, the batch command's options and the equivalent regular
// expressions for grep -E and ripgrep (C locale), which select the same lines of the generated
// lists: where a filter counts characters, a GBK character is one pair of bytes to them. F5 and
// F6 only the batch command has.

#include "rules/filter_line.hpp"

#include <array>
#include <string_view>

namespace tarvolen::bench {

struct BenchFilter {
    std::string_view name;
    std::string_view description;
    bool window;    // whether the window has it, and so its controls and the line filter's settings
    bool compared;  // whether grep -E and ripgrep run it too
    // The window's controls.
    std::u16string_view include_str;
    std::u16string_view domain_kind;
    int bit_index;  // 0 is "不限", i is the length i
    bool check1;    // at most
    int option1;    // 0, 2 (digits only) or 3 (letters only)
    // The batch command's options: the first cli_option_count entries.
    std::array<std::string_view, 12> cli_options;
    std::size_t cli_option_count;
    // grep -E takes a literal CR where ripgrep reads \r; (?-u) makes ripgrep match bytes as grep
    // does in the C locale; an empty pattern matches every line.
    std::string_view grep_pattern;
    std::string_view rg_pattern;
    // The window's two deletions.
    std::u16string_view pre_del = u"";
    std::u16string_view last_del = u"";

    FilterSettings settings() const {
        return FilterSettings{.pre_del = pre_del,
                              .pre_del_length = pre_del.size(),
                              .last_del = last_del,
                              .last_del_length = last_del.size(),
                              .include_str = include_str,
                              .domain_kind = domain_kind,
                              .domain_kind_length = domain_kind.size(),
                              .length_limit = static_cast<std::size_t>(bit_index),
                              .at_most = check1,
                              .style = option1 == 2   ? NameStyle::DigitsOnly
                                       : option1 == 3 ? NameStyle::LettersOnly
                                                      : NameStyle::Any};
    }
};

// Where a filter counts characters, a name's character is to grep and ripgrep a GBK pair
// ([\x81-\xfe][\x40-\x7e\x80-\xfe]) or any other byte but "." and the line's end.
// F1-F4 run on the mixed lists, F7 and F8 on a list of .cn names bare and in brackets, F9 and
// F10 on a list of Chinese names; F5 and F6 belong to the batch command's own criteria.
inline constexpr auto bench_filters = std::to_array<BenchFilter>({
    {"F1",
     "the window's defaults: contains 7qarn, kind .com.cn",
     true,
     true,
     u"7qarn",
     u".com.cn",
     0,
     true,
     0,
     {"--contains", "7qarn", "--kind", ".com.cn"},
     4,
     "^ *[^.]*7qarn[^.]*\\.com\\.cn *\r?$",
     "(?-u)^ *[^.]*7qarn[^.]*\\.com\\.cn *\\r?$"},
    {"F2",
     "kind .com, at most 4, letters only",
     true,
     true,
     u"",
     u".com",
     4,
     true,
     3,
     {"--kind", ".com", "--length", "4", "--letters"},
     5,
     "^ *([^.0-9\r\x81-\xfe-]|[\x81-\xfe][\x40-\x7e\x80-\xfe]){1,4}\\.com *\r?$",
     "(?-u)^ *(?:[^.0-9\\r\\n\\x81-\\xFE-]|[\\x81-\\xFE][\\x40-\\x7E\\x80-\\xFE]){1,4}\\.com *\\r?$"},
    {"F3",
     "kind .cn, exactly 5, digits only",
     true,
     true,
     u"",
     u".cn",
     5,
     false,
     2,
     {"--kind", ".cn", "--length", "5", "--exact", "--digits"},
     6,
     "^ *[0-9]{5}\\.cn *\r?$",
     "(?-u)^ *[0-9]{5}\\.cn *\\r?$"},
    {"F4", "every test off: every line, cleaned", true, true, u"", u"", 0, true, 0, {}, 0, "", ""},
    {"F7",
     "kind .cn",
     true,
     true,
     u"",
     u".cn",
     0,
     true,
     0,
     {"--kind", ".cn"},
     2,
     "^ *[^.]*\\.cn *\r?$",
     "(?-u)^ *[^.]*\\.cn *\\r?$"},
    {"F8",
     "pre-del [, last-del ], kind .cn, at most 5",
     true,
     true,
     u"",
     u".cn",
     5,
     true,
     0,
     {"--pre-del", "[", "--last-del", "]", "--kind", ".cn", "--length", "5"},
     8,
     "^ *\\[?([^.\r\x81-\xfe]|[\x81-\xfe][\x40-\x7e\x80-\xfe]){0,5}\\.cn\\]? *\r?$",
     "(?-u)^ *\\[?(?:[^.\\r\\n\\x81-\\xFE]|[\\x81-\\xFE][\\x40-\\x7E\\x80-\\xFE]){0,5}\\.cn\\]? *\\r?$",
     u"[",
     u"]"},
    {"F9",
     "kind .cn",
     true,
     true,
     u"",
     u".cn",
     0,
     true,
     0,
     {"--kind", ".cn"},
     2,
     "^ *[^.]*\\.cn *\r?$",
     "(?-u)^ *[^.]*\\.cn *\\r?$"},
    {"F10",
     "the window's defaults: contains 7qarn, kind .com.cn",
     true,
     true,
     u"7qarn",
     u".com.cn",
     0,
     true,
     0,
     {"--contains", "7qarn", "--kind", ".com.cn"},
     4,
     "^ *[^.]*7qarn[^.]*\\.com\\.cn *\r?$",
     "(?-u)^ *[^.]*7qarn[^.]*\\.com\\.cn *\\r?$"},
    {"F5",
     "kinds .com .net .cn, 3 to 6 long, without aeiouv04-",
     false,
     true,
     u"",
     u"",
     0,
     true,
     0,
     {"--kind", ".com", "--kind", ".net", "--kind", ".cn", "--length", "3-6", "--without", "aeiouv04-"},
     10,
     "^ *([^.aeiouv04 \r\x81-\xfe-]|[\x81-\xfe][\x40-\x7e\x80-\xfe]){3,6}\\.(com|net|cn) *\r?$",
     "(?-u)^ *(?:[^.aeiouv04 \\r\\n\\x81-\\xFE-]|[\\x81-\\xFE][\\x40-\\x7E\\x80-\\xFE]){3,6}\\.(com|net|cn) *\\r?$"},
    {"F6",
     "shape ABAB, kind .com",
     false,
     false,
     u"",
     u"",
     0,
     true,
     0,
     {"--shape", "ABAB", "--kind", ".com"},
     4,
     "",
     ""},
});

// The filter of that name, or nullptr.
inline const BenchFilter* find_bench_filter(std::string_view name) {
    for (const BenchFilter& f : bench_filters)
        if (f.name == name) return &f;
    return nullptr;
}

}  // namespace tarvolen::bench

// SPDX-License-Identifier: MIT
#pragma once
// The plain road as the oracle of every test and fuzz target of the fast roads: a line's bytes
// decoded in the list's code page, cleaned and judged by the window's rules or by the batch
// command's criteria, and the cleaned text's bytes found again in the line. The comparisons
// return what differs as a message naming the line's bytes and the rules, empty when they
// agree, so that tests and fuzz targets alike can use them.

#include "list/code_page.hpp"
#include "list/encoding.hpp"
#include "rules/criteria.hpp"
#include "rules/filter_line.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolen::testing {

// What a line is judged by. With `criteria`, the window's settings only clean the line (its
// two deletions) and the criteria judge the cleaned text, as the batch command does; without,
// filter_line judges it by all of them, as the window's run does. The views must outlive it.
struct Rules {
    FilterSettings window{};
    const Criteria* criteria = nullptr;
    Encoding encoding = Encoding::cp936;
    std::string description{};  // how a failure names the criteria, which cannot tell themselves

    static Rules of_window(const FilterSettings& settings, Encoding encoding = Encoding::cp936) {
        return {.window = settings, .encoding = encoding};
    }
    static Rules of_batch(std::u16string_view pre_del, std::u16string_view last_del, const Criteria& criteria,
                          std::string description = {}, Encoding encoding = Encoding::cp936) {
        FilterSettings cleaning;
        cleaning.pre_del = pre_del;
        cleaning.pre_del_length = pre_del.size();
        cleaning.last_del = last_del;
        cleaning.last_del_length = last_del.size();
        return {.window = cleaning, .criteria = &criteria, .encoding = encoding, .description = std::move(description)};
    }
};

// The plain road's verdict on a line, and where its cleaned text stands among the line's bytes.
struct Verdict {
    bool kept = false;
    std::size_t begin = 0, size = 0;

    bool operator==(const Verdict&) const = default;
    std::string_view cleaned(std::string_view line) const { return line.substr(begin, size); }
    // Whether the line is kept as it stands, every byte of it.
    bool kept_whole(std::string_view line) const { return kept && begin == 0 && size == line.size(); }
};

inline Verdict plain_verdict(const Rules& rules, std::string_view line) {
    LineDecoder decoder;
    const std::u16string_view text = decoder.decode(line, rules.encoding);
    const FilterResult result = filter_line(text, rules.window);
    const bool kept = rules.criteria != nullptr ? rules.criteria->matches(result.cleaned) : result.accepted;
    const std::string_view cleaned = decoder.bytes_of(line, result.cleaned);
    return {kept, static_cast<std::size_t>(cleaned.data() - line.data()), cleaned.size()};
}

// Bytes as C escapes them: printable ASCII as it is, every other byte in hex.
inline std::string escaped(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return '"' + out + '"';
}

inline std::string escaped(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) {
        if (c >= 0x20 && c < 0x7F && c != u'\\' && c != u'"') {
            out += static_cast<char>(c);
        } else {
            char hex[7];
            std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
            out += hex;
        }
    }
    return "u\"" + out + '"';
}

inline std::string describe(const Rules& rules) {
    const FilterSettings& s = rules.window;
    std::string out = rules.encoding == Encoding::utf8 ? "utf-8" : "cp936";
    const auto text = [&](const char* name, std::u16string_view value, std::size_t length) {
        if (value.empty() && length == 0) return;
        out += std::string(" ") + name + ' ' + escaped(value);
        if (length != value.size()) out += " (cut by " + std::to_string(length) + ")";
    };
    text("pre", s.pre_del, s.pre_del_length);
    text("last", s.last_del, s.last_del_length);
    if (rules.criteria != nullptr) return out + " criteria {" + rules.description + "}";
    text("include", s.include_str, s.include_str.size());
    text("kind", s.domain_kind, s.domain_kind_length);
    if (s.length_limit != 0) out += (s.at_most ? " at most " : " exactly ") + std::to_string(s.length_limit);
    if (s.style != NameStyle::Any) out += s.style == NameStyle::DigitsOnly ? " digits only" : " letters only";
    return out;
}

// The request's options as the command's would read, for a failure's message.
inline std::string describe(const CriteriaRequest& r) {
    std::string out;
    const auto texts = [&](const char* name, const std::vector<std::u16string>& values) {
        for (const std::u16string& v : values) out += std::string(" ") + name + ' ' + escaped(v);
    };
    texts("contains", r.contains);
    texts("exclude", r.exclude);
    texts("starts-with", r.starts_with);
    texts("ends-with", r.ends_with);
    texts("kind", r.kinds);
    const std::size_t min = r.length_min, max = r.length_max;
    if (r.length == LengthForm::at_most) out += " length at most " + std::to_string(max);
    if (r.length == LengthForm::exactly) out += " length " + std::to_string(max);
    if (r.length == LengthForm::range) out += " length " + std::to_string(min) + "-" + std::to_string(max);
    if (r.style != NameStyle::Any) out += r.style == NameStyle::DigitsOnly ? " digits-only" : " letters-only";
    if (r.ascii_letters) out += " ascii-letters";
    if (r.no_digits) out += " no-digits";
    if (r.no_hyphen) out += " no-hyphen";
    if (r.without) out += " without " + escaped(*r.without);
    if (r.shape) out += " shape " + escaped(*r.shape);
    if (r.mask) out += " mask " + escaped(*r.mask);
    if (r.regex) out += " regex " + escaped(std::string_view(*r.regex));
    if (r.ignore_case) out += " ignore-case";
    return out;
}

inline std::string describe(const Verdict& v) {
    return std::string(v.kept ? "kept" : "rejected") + " [" + std::to_string(v.begin) + ", +" + std::to_string(v.size) +
           ")";
}

// Empty when `got` is the plain road's verdict on `line`; a rejected line's range is not compared.
inline std::string disagreement(const Rules& rules, std::string_view line, const Verdict& got) {
    const Verdict want = plain_verdict(rules, line);
    if (got.kept == want.kept && (!want.kept || got == want)) return {};
    return "line " + escaped(line) + " under " + describe(rules) + ": the plain road says " + describe(want) +
           ", the fast road " + describe(got);
}

// The same for a fast road that gives the cleaned bytes of a kept line, a view into it.
inline std::string disagreement(const Rules& rules, std::string_view line, std::optional<std::string_view> kept) {
    if (!kept) return disagreement(rules, line, Verdict{});
    if (kept->data() < line.data() || kept->data() + kept->size() > line.data() + line.size())
        return "line " + escaped(line) + " under " + describe(rules) + ": the fast road keeps " + escaped(*kept) +
               ", which is not a range of the line";
    return disagreement(rules, line, Verdict{true, static_cast<std::size_t>(kept->data() - line.data()), kept->size()});
}

// Empty when the plain road rejects the line, which a fast road passed over unseen.
inline std::string passed_over_disagreement(const Rules& rules, std::string_view line) {
    const Verdict want = plain_verdict(rules, line);
    if (!want.kept) return {};
    return "line " + escaped(line) + " under " + describe(rules) + " passed over, which the plain road keeps as " +
           escaped(want.cleaned(line));
}

// Empty when the plain road keeps the line as it stands, as a fast road said from its bytes.
inline std::string kept_whole_disagreement(const Rules& rules, std::string_view line) {
    const Verdict want = plain_verdict(rules, line);
    if (want.kept_whole(line)) return {};
    return "line " + escaped(line) + " under " + describe(rules) + " kept as it stands, which the plain road " +
           (want.kept ? "cuts to " + escaped(want.cleaned(line)) : std::string("rejects"));
}

// A line of a list and the terminator after it, as the list reader splits them: LF, CR LF or
// a lone CR; the last line may have none.
struct ListLine {
    std::string_view line, terminator;
};

inline std::vector<ListLine> split_lines(std::string_view list) {
    std::vector<ListLine> lines;
    for (std::size_t begin = 0; begin < list.size();) {
        const std::size_t end = std::min(list.find_first_of("\r\n", begin), list.size());
        std::size_t next = end;
        if (end < list.size()) next += list[end] == '\r' && end + 1 < list.size() && list[end + 1] == '\n' ? 2 : 1;
        lines.push_back({list.substr(begin, end - begin), list.substr(end, next - end)});
        begin = next;
    }
    return lines;
}

// The cleaned bytes of the lines the plain road keeps, in order, each ended by `terminator`, or
// when that is empty by the list's first terminator ("\n" for a list without one).
inline std::string plain_output(const Rules& rules, std::string_view list, std::string_view terminator = {}) {
    const std::vector<ListLine> lines = split_lines(list);
    if (terminator.empty()) terminator = lines.empty() || lines[0].terminator.empty() ? "\n" : lines[0].terminator;
    std::string out;
    for (const ListLine& l : lines) {
        const Verdict v = plain_verdict(rules, l.line);
        if (!v.kept) continue;
        out += v.cleaned(l.line);
        out += terminator;
    }
    return out;
}

// Empty when `output` is what the plain road writes of `list`; else the first line at which
// they part, and the rules.
inline std::string output_disagreement(const Rules& rules, std::string_view list, std::string_view output,
                                       std::string_view terminator = {}) {
    const std::string want = plain_output(rules, list, terminator);
    if (output == want) return {};
    std::size_t at = 0;
    while (at < want.size() && at < output.size() && want[at] == output[at]) ++at;
    const std::size_t line_start = want.find_last_of("\r\n", at == 0 ? 0 : at - 1);
    const std::size_t from = at == 0 || line_start == std::string::npos ? 0 : line_start + 1;
    const auto piece = [&](std::string_view bytes) { return escaped(bytes.substr(from, 80)); };
    return "output of " + std::to_string(output.size()) + " bytes, the plain road's of " + std::to_string(want.size()) +
           " under " + describe(rules) + "; they part at byte " + std::to_string(at) + ": the plain road writes " +
           piece(want) + ", the fast road " + piece(output);
}

// A line a walk over whole lines handed on, as a view into the span it walked, and whether the
// walk said it is kept as it stands.
struct Handed {
    std::string_view line;
    bool kept = false;
};

// Empty when a walk over `span` handed on its lines in order, each once and each whole, and
// every line it did not hand on, and every one it called kept, is what the plain road says.
inline std::string walk_disagreement(const Rules& rules, std::string_view span, const std::vector<Handed>& handed) {
    std::size_t next = 0, index = 0;
    for (const ListLine& l : split_lines(span)) {
        const std::string where = "line " + std::to_string(index++) + " of the span: ";
        if (next < handed.size() && handed[next].line.data() == l.line.data()) {
            const Handed& h = handed[next++];
            if (h.line.size() != l.line.size())
                return where + escaped(l.line) + " handed on as " + escaped(h.line) + " under " + describe(rules);
            if (std::string d = h.kept ? kept_whole_disagreement(rules, l.line) : std::string(); !d.empty())
                return where + d;
        } else if (std::string d = passed_over_disagreement(rules, l.line); !d.empty()) {
            return where + d;
        }
    }
    if (next != handed.size())
        return "a line handed on twice, out of order or not at a line's start: " + escaped(handed[next].line) +
               " under " + describe(rules);
    return {};
}

}  // namespace tarvolen::testing

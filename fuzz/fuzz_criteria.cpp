// SPDX-License-Identifier: MIT
// Fuzzes the batch command's criteria and the conditions on bytes derived from them. On every
// input: a line the conditions reject, and every line the walk over a span of lines passes
// over unseen, is rejected by the oracle (the plain road: decoded, cleaned, judged); the walk
// hands on the other lines in their order, and what it keeps from its masks the oracle keeps
// as it stands; and on an ASCII line the 8-bit and the decoded verdicts agree.
//
// The option set and the lines are drawn from a small alphabet of GBK and ASCII bytes that the
// tests look at, so that texts, kinds, shapes and masks meet the lines.

#include "kernels/line_passes.hpp"
#include "list/code_page.hpp"
#include "plan/batch_conditions.hpp"
#include "rules/criteria.hpp"
#include "rules/filter_line.hpp"
#include "testing/oracle.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace tarvolen;

const char* const pieces[] = {"a",        "b",        "c",        "e",    "o",    "x",    "A",   "B",   "0", "4",
                              "8",        "-",        ".",        " ",    "\t",   "7",    "q",   "z",   "n", "\xA1\xA1",
                              "\xD6\xD0", "\xCE\xC4", "\x81\x63", "\x81", "\xFF", ".com", ".cn", ".COM"};
const char* const terminators[] = {"\n", "\r\n", "\r"};

std::string piece_string(FuzzedDataProvider& data, std::size_t max_pieces) {
    std::string out;
    for (std::size_t n = data.ConsumeIntegralInRange<std::size_t>(0, max_pieces); n > 0; --n)
        out += pieces[data.ConsumeIntegralInRange<std::size_t>(0, std::size(pieces) - 1)];
    return out;
}

std::u16string text(FuzzedDataProvider& data, std::size_t max_pieces) {
    std::u16string out;
    cp936::decode(piece_string(data, max_pieces), out);
    const std::u16string trimmed(detail::trim(std::u16string_view(out)));
    return trimmed.empty() ? u"a" : trimmed;
}

CriteriaRequest request_from(FuzzedDataProvider& data) {
    CriteriaRequest s;
    const auto flags = data.ConsumeIntegral<std::uint32_t>();
    auto on = [&](int bit) { return (flags >> bit & 1) != 0; };
    if (on(0)) s.contains.push_back(text(data, 3));
    if (on(1)) s.exclude.push_back(text(data, 2));
    if (on(2)) s.starts_with.push_back(text(data, 2));
    if (on(3)) s.ends_with.push_back(text(data, 2));
    if (on(4)) s.kinds.push_back(u"." + text(data, 2));
    if (on(5)) s.kinds.push_back(on(6) ? u".com" : u".cn");
    if (on(7)) {
        s.length = static_cast<LengthForm>(data.ConsumeIntegralInRange<int>(1, 3));
        s.length_max = data.ConsumeIntegralInRange<std::size_t>(1, 63);
        s.length_min = data.ConsumeIntegralInRange<std::size_t>(1, s.length_max);
    }
    if (on(8)) s.style = on(9) ? NameStyle::DigitsOnly : NameStyle::LettersOnly;
    s.ascii_letters = on(10);
    s.no_digits = on(11);
    s.no_hyphen = on(12);
    if (on(13)) s.without = text(data, 3);
    if (on(14)) {
        std::u16string shape;
        for (std::size_t n = data.ConsumeIntegralInRange<std::size_t>(1, 9); n > 0; --n)
            shape += static_cast<char16_t>(u'A' + data.ConsumeIntegralInRange<int>(0, 3));
        s.shape = shape;
    }
    if (on(15)) {
        std::u16string mask;
        for (std::size_t n = data.ConsumeIntegralInRange<std::size_t>(1, 9); n > 0; --n)
            mask += u"LNCV?ab8中"[data.ConsumeIntegralInRange<int>(0, 8)];
        s.mask = mask;
    }
    if (on(16)) s.regex = on(17) ? "^[a-z0-9]+\\." : "a.?b";
    s.ignore_case = on(18);
    return s;
}

[[noreturn]] void fault(const char* what, std::string_view line) {
    std::fprintf(stderr, "%s: %s\n", what, testing::escaped(line).c_str());
    std::abort();
}

void fault_unless_empty(const std::string& disagreement) {
    if (disagreement.empty()) return;
    std::fprintf(stderr, "%s\n", disagreement.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const CriteriaRequest wanted = request_from(data);
    const CompiledCriteria compiled = Criteria::compile(wanted);
    const std::string pre = data.ConsumeBool() ? piece_string(data, 2) : std::string();
    const std::string last = data.ConsumeBool() ? piece_string(data, 2) : std::string();
    if (!compiled.criteria) return 0;
    const Criteria& criteria = *compiled.criteria;
    std::u16string pre16, last16;
    cp936::decode(pre, pre16);
    cp936::decode(last, last16);
    const std::u16string pre_del(detail::trim(std::u16string_view(pre16)));
    const std::u16string last_del(detail::trim(std::u16string_view(last16)));
    const testing::Rules rules = testing::Rules::of_batch(pre_del, last_del, criteria, testing::describe(wanted));
    const BatchConditions conditions = batch_conditions(rules.window, criteria);

    std::vector<std::string> lines;
    std::string span;
    while (data.remaining_bytes() > 0 && lines.size() < 200) {
        std::string line = data.ConsumeBool() ? pre : std::string();
        line += piece_string(data, data.ConsumeBool() ? 12 : 90);
        if (data.ConsumeBool()) line += last;
        // A lone CR never comes right before an LF, or the two would be one terminator.
        const bool after_cr = !span.empty() && span.back() == '\r';
        span += line;
        span += after_cr && line.empty() ? "\r\n" : terminators[data.ConsumeIntegralInRange<int>(0, 2)];
        lines.push_back(std::move(line));
    }

    for (const std::string& line : lines) {
        if (conditions.rejects(line)) fault_unless_empty(testing::passed_over_disagreement(rules, line));
        if (cp936::is_ascii(line)) {
            std::u16string wide(line.begin(), line.end());
            if (criteria.matches(std::string_view(line)) != criteria.matches(std::u16string_view(wide)))
                fault("the 8-bit and the decoded verdicts differ", line);
        }
    }

    // The walk: every line it does not hand on is rejected, every one it keeps from its masks is
    // kept as it stands; the ones it hands on come in order, each once.
    class Collect final : public UndecidedLines {
    public:
        Next take(std::string_view line, std::string_view, bool kept) override {
            handed.push_back({line, kept});
            return Next::walk_on;
        }
        std::vector<testing::Handed> handed;
    } collect;
    const Passed walked = walk_lines(span, conditions, lines.size(), collect);
    if (walked.lines != lines.size() || walked.bytes != span.size()) fault("the walk stopped early", span);
    fault_unless_empty(testing::walk_disagreement(rules, span, collect.handed));
    return 0;
}

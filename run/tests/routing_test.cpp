// SPDX-License-Identifier: MIT
// Every option reaches every road: for each of the batch command's criteria and each of the
// window's fields, a run of a random list on the fast roads writes the oracle's output, which
// that option changes from the output without it; a road that silently left the option out
// would write the other one.

#include "rules/criteria.hpp"
#include "run/batch_run.hpp"
#include "run/tests/plain_model.hpp"
#include "testing/files.hpp"
#include "testing/list_run.hpp"
#include "testing/oracle.hpp"
#include "testing/random_lists.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tarvolen {
namespace {

using testing::Rules;

// A random list of domain-like lines (see domain_list), some of its q upper case, long enough
// that the passes over whole lines start.
std::string routing_list(unsigned seed) {
    // The fixed seed gives the same list on each run, so a failing case can be repeated.
    std::mt19937 random(seed);
    std::string list = testing::domain_list(random, 200000, "", nullptr, ".cn");
    // With both q and Q in the list, the case that ignores case keeps lines which the same search
    // for Q alone rejects. A random number is drawn only for a q.
    for (char& c : list)
        if (c == 'q' && random() % 3 == 0) c = 'Q';
    return list;
}

// One option under test: `with` has it, `without` is the same request lacking it. The deletions
// belong to the `with` side alone and stay empty in rows that test a criterion.
struct BatchCase {
    const char* name;
    CriteriaRequest with, without;
    std::u16string pre_del{}, last_del{};
};

// A row that needs a second setting to show its option has that setting on both sides, so the
// option stays the only difference. In the end deletion row, cutting `m` turns a name ending in
// .com into one ending in .co, the kind asked for.
std::vector<BatchCase> batch_cases() {
    return {
        {"contains", {.contains = {u"q"}}, {}},
        {"exclude", {.exclude = {u"z"}}, {}},
        {"starts with", {.starts_with = {u"a"}}, {}},
        {"ends with", {.ends_with = {u"7"}}, {}},
        {"kinds", {.kinds = {u".cn", u".net"}}, {}},
        {"length at most", {.length = LengthForm::at_most, .length_max = 2}, {}},
        {"length exactly", {.length = LengthForm::exactly, .length_max = 3}, {}},
        {"length range", {.length = LengthForm::range, .length_min = 2, .length_max = 4}, {}},
        {"digits only", {.style = NameStyle::DigitsOnly}, {}},
        {"letters only", {.style = NameStyle::LettersOnly}, {}},
        {"ASCII letters", {.ascii_letters = true}, {}},
        {"no digits", {.no_digits = true}, {}},
        {"no hyphen", {.no_hyphen = true}, {}},
        {"without", {.without = u"z0"}, {}},
        {"shape", {.shape = u"ABA"}, {}},
        {"mask", {.mask = u"LNL"}, {}},
        {"regex", {.regex = "^a[^.]*\\.cn$"}, {}},
        {"ignore case", {.contains = {u"Q"}, .ignore_case = true}, {.contains = {u"Q"}}},
        {"front deletion", {.kinds = {u".cn"}}, {.kinds = {u".cn"}}, u"a"},
        {"end deletion", {.kinds = {u".co"}}, {.kinds = {u".co"}}, u"", u"m"},
    };
}

TEST(Routing, EveryCriterionReachesTheBatchRoads) {
    const std::string list = routing_list(31);
    testing::TempDir dir;
    testing::write_file(dir / "list.txt", list);
    for (const BatchCase& c : batch_cases()) {
        SCOPED_TRACE(c.name);
        const CompiledCriteria with = Criteria::compile(c.with), without = Criteria::compile(c.without);
        // This stops the test before a request that did not compile is dereferenced below, and
        // prints the compiler's reason.
        ASSERT_TRUE(with.criteria && without.criteria) << with.error.english << without.error.english;
        // The deletions are the option of the last two cases; their run without it deletes nothing.
        const Rules rules = Rules::of_batch(c.pre_del, c.last_del, *with.criteria, testing::describe(c.with));
        const Rules rules_without = Rules::of_batch(u"", u"", *without.criteria, testing::describe(c.without));
        // The expected bytes come from the oracle, not from a run, so a mistake shared by the fast
        // roads cannot hide in them.
        const std::string want = testing::plain_output(rules, list);
        // Were both outputs equal, a road that ignores the option would pass unnoticed. An empty
        // output is ruled out next, as a road that writes nothing would match it.
        ASSERT_NE(want, testing::plain_output(rules_without, list)) << "the list cannot tell the option";
        ASSERT_NE(want, "");
        // One thread and several are both tried. The runs write to the same out.txt, so each must
        // also replace what the run before it left there.
        for (const unsigned threads : {1u, 3u}) {
            // The small chunks cut the list into many pieces, so lines fall across their edges.
            // The encoding is fixed rather than chosen from the bytes. `criteria` points into
            // `with`, which must therefore outlive the run.
            const BatchRunSettings settings{.lists = {testing::u16(dir / "list.txt")},
                                            .output = testing::u16(dir / "out.txt"),
                                            .pre_del = c.pre_del,
                                            .last_del = c.last_del,
                                            .criteria = &*with.criteria,
                                            .encoding = EncodingOption::cp936,
                                            .threads = threads,
                                            .chunk_bytes = 4096};
            ASSERT_EQ(run_batch(settings).end, RunEnd::finished);
            // An empty answer means that the output agrees with the rules; otherwise the text
            // tells where they part.
            EXPECT_EQ(testing::output_disagreement(rules, list, testing::read_file(dir / "out.txt")), "")
                << "on " << threads << " threads";
        }
    }
}

// The same pairing for the window's fields; here the deletions are fields of Window, so both sides
// carry their own.
struct WindowCase {
    const char* name;
    testing::Window with, without;
};

TEST(Routing, EveryWindowFieldReachesTheWindowsRoads) {
    const std::string list = routing_list(32);
    testing::TempDir dir;
    testing::write_file(dir / "list.txt", list);
    // The first row is turned round: the blank window is the one under test, and the required text
    // on the other side only proves that the list has lines it would drop. For "length exactly"
    // both sides have the limit 3, and a name of 2 characters passes at most 3 but not exactly 3.
    const WindowCase cases[] = {
        {"nothing", {}, {.include_str = u"q"}},
        {"front deletion", {.pre_del = u"a"}, {}},
        {"end deletion", {.last_del = u"n"}, {}},
        {"front and end deletion with a kind",
         {.pre_del = u"a", .last_del = u"n", .domain_kind = u".c"},
         {.domain_kind = u".c"}},
        {"required text", {.include_str = u"q"}, {}},
        {"domain kind", {.domain_kind = u".cn"}, {}},
        {"length", {.bit = 3}, {}},
        {"length exactly", {.bit = 3, .check1 = false}, {.bit = 3}},
        {"digits only", {.option1 = 2}, {}},
        {"letters only", {.option1 = 3}, {}},
        {"kind with a length and a style",
         {.domain_kind = u".cn", .bit = 2, .option1 = 3},
         {.domain_kind = u".cn", .bit = 2}},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // settings_of returns views into `c.with`, which lives in `cases` for the whole loop. No
        // second window is passed, because the settings do not change during these runs.
        const Rules rules = Rules::of_window(testing::settings_of(c.with));
        const std::string want = testing::plain_output(rules, list);
        ASSERT_NE(want, testing::plain_output(Rules::of_window(testing::settings_of(c.without)), list))
            << "the list cannot tell the field";
        ASSERT_NE(want, "");
        for (const unsigned threads : {1u, 3u}) {
            // A new host for each run keeps texts and state of an earlier run out of this one.
            testing::ScriptedHost host;
            // The run gets the fields through the host's boxes while the oracle gets them through
            // settings_of, so a field lost on the run's side shows as a difference. `set` leaves
            // the file name alone, so it is filled in separately.
            c.with.set(host);
            host.texts_[TextBox::file_name] = testing::u16(dir / "list.txt");
            const testing::ListRun run = testing::run_list(
                host, dir / "out.txt",
                RunOptions{.threads = threads, .chunk_bytes = 4096, .encoding = EncodingOption::cp936});
            // Checked first, since the output of a run that stopped early would only give a
            // misleading difference.
            ASSERT_EQ(run.report.end, RunEnd::finished);
            EXPECT_EQ(testing::output_disagreement(rules, list, run.output), "") << "on " << threads << " threads";
        }
    }
}

}  // namespace
}  // namespace tarvolen

// SPDX-License-Identifier: MIT
// Tables of rules, a line's bytes and the verdict with the cleaned range that the plain road
// owes them, written out by hand; each row is checked against the plain road, then every fast
// road is checked against the plain road on it: the line alone, and within lists where it
// stands at every place in the 64-byte blocks, after each terminator, on the kernel level the
// test runs at.

#include "kernels/cp936_filter.hpp"
#include "kernels/line_judge.hpp"
#include "kernels/line_passes.hpp"
#include "kernels/tests/walk_takers.hpp"
#include "plan/batch_conditions.hpp"
#include "plan/conditions.hpp"
#include "plan/deletion_conditions.hpp"
#include "rules/criteria.hpp"
#include "run/batch_run.hpp"
#include "run/tests/plain_model.hpp"
#include "testing/files.hpp"
#include "testing/list_run.hpp"
#include "testing/oracle.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvolen {
namespace {

using testing::Rules;
using testing::Verdict;
using testing::Window;

// One hand-written case. An empty `criteria` makes it a case of the window's rules, a filled one a
// case of the batch command, and `check_rows` chooses the checks by that alone. The defaults carry
// meaning: a row that leaves out `kept` expects a rejection, and one that leaves out `begin`
// expects the cleaned text to start at the line's first byte.
struct Row {
    std::string name{};
    // In a batch row a kind, required text, length or style set here has no effect, since
    // `rules_of` and `check_batch_roads` read just `pre_del` and `last_del`; those rules belong in
    // `criteria`.
    Window window{};                            // the window's rules; with `criteria`, only its deletions
    std::optional<CriteriaRequest> criteria{};  // the batch command's criteria
    Encoding encoding = Encoding::cp936;
    std::string line{};
    // The verdict and the range are compared together, so a rejected row must also state the range
    // left after trimming and deletions: "[abc.com]" with the brackets deleted is rejected for its
    // kind, yet owes begin 1 and size 7.
    bool kept = false;
    // Both count bytes of the raw line, not characters. For "  abc.com\t" the two blanks give
    // begin 2, and the seven bytes of "abc.com" give size 7, with the tab left out.
    std::size_t begin = 0, size = 0;  // the cleaned text's bytes
};

// Two bytes each, so a name of `gbk_zhong + gbk_wen` is 4 bytes long but counts as 2 characters
// against a length limit. `gbk_zhong` is the byte form of the 中 that some rules spell as UTF-16
// text, and the two must stay the same character for those rows to hold.
const std::string gbk_zhong = "\xD6\xD0", gbk_wen = "\xCE\xC4", ideographic_space = "\xA1\xA1";

// The window's rows: trimming, the deletions, the kind, the required text, the length, the
// styles, GBK pairs and invalid bytes.
std::vector<Row> window_rows() {
    const Window com{.domain_kind = u".com"};
    // Pairs are read from the left, which decides several rows. In A1 61 62 63 the letter a is the
    // trail of the first pair, so a required "a" is missing while "b" is found. In B0 A1 A1 the
    // first two bytes pair up and the last A1 stands alone, so nothing is trimmed. With
    // overlapping deletions "ab" and "bc" on "abc", the front one leaves "c", which no longer ends
    // in "bc", so the result is begin 2, size 1.
    std::vector<Row> rows = {
        {.name = "blanks about the line", .window = com, .line = "  abc.com\t", .kept = true, .begin = 2, .size = 7},
        {.name = "ideographic spaces about the line",
         .window = com,
         .line = ideographic_space + "abc.com" + ideographic_space,
         .kept = true,
         .begin = 2,
         .size = 7},
        {.name = "an ideographic space, then a pair whose trail is a letter",
         .window = com,
         .line = ideographic_space + "\xA1"
                                     "abc.com",
         .kept = true,
         .begin = 2,
         .size = 8},
        {.name = "an ideographic space inside the name counts as a character",
         .window = {.domain_kind = u".com", .bit = 5, .check1 = false},
         .line = "ab" + ideographic_space + "cd.com",
         .kept = true,
         .begin = 0,
         .size = 10},
        {.name = "A1 A1 across two characters is no blank",
         .window = com,
         .line = "abc.com\xB0\xA1\xA1",
         .kept = false,
         .begin = 0,
         .size = 10},
        {.name = "a trail byte that is the required letter",
         .window = {.include_str = u"a", .domain_kind = u".com"},
         .line = "\xA1"
                 "abc.com",
         .kept = false,
         .begin = 0,
         .size = 8},
        {.name = "the required letter after a pair whose trail is a letter",
         .window = {.include_str = u"b", .domain_kind = u".com"},
         .line = "\xA1"
                 "abc.com",
         .kept = true,
         .begin = 0,
         .size = 8},
        {.name = "a GBK name is letters only",
         .window = {.domain_kind = u".com", .option1 = 3},
         .line = gbk_zhong + gbk_wen + ".com",
         .kept = true,
         .begin = 0,
         .size = 8},
        {.name = "GBK characters count one each",
         .window = {.domain_kind = u".com", .bit = 2, .check1 = false},
         .line = gbk_zhong + gbk_wen + ".com",
         .kept = true,
         .begin = 0,
         .size = 8},
        {.name = "an invalid byte is one character",
         .window = {.domain_kind = u".com", .bit = 1, .check1 = false},
         .line = "\x81.com",
         .kept = true,
         .begin = 0,
         .size = 5},
        {.name = "an invalid byte is no digit",
         .window = {.domain_kind = u".com", .option1 = 2},
         .line = "1\xFF.com",
         .kept = false,
         .begin = 0,
         .size = 6},
        {.name = "a lead byte before a dot stands alone",
         .window = {.domain_kind = u".com", .bit = 2, .check1 = false},
         .line = "a\xD6.com",
         .kept = true,
         .begin = 0,
         .size = 6},
        {.name = "deletions that overlap: the front one first",
         .window = {.pre_del = u"ab", .last_del = u"bc"},
         .line = "abc",
         .kept = true,
         .begin = 2,
         .size = 1},
        {.name = "a front deletion that takes the whole line",
         .window = {.pre_del = u"ab", .last_del = u"b"},
         .line = "ab",
         .kept = true,
         .begin = 2,
         .size = 0},
        {.name = "an end deletion longer than what the front one left",
         .window = {.pre_del = u"a.", .last_del = u".com", .domain_kind = u".com"},
         .line = "a.com",
         .kept = false,
         .begin = 2,
         .size = 3},
        {.name = "deletions after trimming",
         .window = {.pre_del = u"[", .last_del = u"]", .domain_kind = u".cn"},
         .line = "  [abc.cn] ",
         .kept = true,
         .begin = 3,
         .size = 6},
        {.name = "deletions, then another kind",
         .window = {.pre_del = u"[", .last_del = u"]", .domain_kind = u".cn"},
         .line = "[abc.com]",
         .kept = false,
         .begin = 1,
         .size = 7},
        {.name = "deletions, then a name past the limit",
         .window = {.pre_del = u"[", .last_del = u"]", .domain_kind = u".cn", .bit = 3},
         .line = "[abcd.cn]",
         .kept = false,
         .begin = 1,
         .size = 7},
        {.name = "a deletion of GBK text",
         .window = {.pre_del = u"中", .domain_kind = u".cn"},
         .line = gbk_zhong + "abc.cn",
         .kept = true,
         .begin = 2,
         .size = 6},
        {.name = "the kind without a name", .window = com, .line = ".com", .kept = true, .begin = 0, .size = 4},
        {.name = "the kind without a name is no digits",
         .window = {.domain_kind = u".com", .option1 = 2},
         .line = ".com",
         .kept = false,
         .begin = 0,
         .size = 4},
        {.name = "the kind after a second dot", .window = com, .line = "a.b.com", .kept = false, .begin = 0, .size = 7},
        {.name = "a kind of two parts",
         .window = {.domain_kind = u".com.cn"},
         .line = "abc.com.cn",
         .kept = true,
         .begin = 0,
         .size = 10},
        {.name = "a kind in another case",
         .window = {.domain_kind = u".COM"},
         .line = "abc.com",
         .kept = false,
         .begin = 0,
         .size = 7},
        {.name = "required text across the first dot",
         .window = {.include_str = u"a.c"},
         .line = "ba.com",
         .kept = true,
         .begin = 0,
         .size = 6},
        {.name = "required text only after the first dot",
         .window = {.include_str = u"q"},
         .line = "a.q.com",
         .kept = false,
         .begin = 0,
         .size = 7},
        {.name = "required text in a line without a dot",
         .window = {.include_str = u"q"},
         .line = "aq",
         .kept = false,
         .begin = 0,
         .size = 2},
        {.name = "at most: a line without a dot",
         .window = {.bit = 3},
         .line = "abcdef",
         .kept = true,
         .begin = 0,
         .size = 6},
        {.name = "exactly: a line without a dot",
         .window = {.bit = 3, .check1 = false},
         .line = "abc",
         .kept = false,
         .begin = 0,
         .size = 3},
        {.name = "at most 3, a name of 4",
         .window = {.domain_kind = u".com", .bit = 3},
         .line = "abcd.com",
         .kept = false,
         .begin = 0,
         .size = 8},
        {.name = "exactly 3, a name of 2",
         .window = {.domain_kind = u".com", .bit = 3, .check1 = false},
         .line = "ab.com",
         .kept = false,
         .begin = 0,
         .size = 6},
        {.name = "at most 63, a name of 63",
         .window = {.domain_kind = u".com", .bit = 63},
         .line = std::string(63, 'a') + ".com",
         .kept = true,
         .begin = 0,
         .size = 67},
        {.name = "at most 63, a name of 64",
         .window = {.domain_kind = u".com", .bit = 63},
         .line = std::string(64, 'a') + ".com",
         .kept = false,
         .begin = 0,
         .size = 68},
        {.name = "a pair across byte 64, at most 64",
         .window = {.domain_kind = u".com", .bit = 64},
         .line = std::string(63, 'a') + "\xB0\xA1.com",
         .kept = true,
         .begin = 0,
         .size = 69},
        {.name = "digits only",
         .window = {.domain_kind = u".com", .option1 = 2},
         .line = "123.com",
         .kept = true,
         .begin = 0,
         .size = 7},
        {.name = "digits only, a letter",
         .window = {.option1 = 2},
         .line = "12a.com",
         .kept = false,
         .begin = 0,
         .size = 7},
        {.name = "digits only, no dot", .window = {.option1 = 2}, .line = "123", .kept = false, .begin = 0, .size = 3},
        {.name = "letters only, a hyphen",
         .window = {.option1 = 3},
         .line = "ab-c.com",
         .kept = false,
         .begin = 0,
         .size = 8},
        {.name = "letters only, a digit",
         .window = {.option1 = 3},
         .line = "ab7.com",
         .kept = false,
         .begin = 0,
         .size = 7},
        {.name = "letters only, no dot", .window = {.option1 = 3}, .line = "a-7", .kept = true, .begin = 0, .size = 3},
        {.name = "UTF-8: the ideographic space trimmed",
         .window = com,
         .encoding = Encoding::utf8,
         .line = "\xE3\x80\x80"
                 "a.com",
         .kept = true,
         .begin = 3,
         .size = 5},
        {.name = "UTF-8: a character of three bytes is one",
         .window = {.domain_kind = u".com", .bit = 1, .check1 = false},
         .encoding = Encoding::utf8,
         .line = "\xE4\xB8\xAD.com",
         .kept = true,
         .begin = 0,
         .size = 7},
        {.name = "UTF-8: an invalid byte is one character",
         .window = {.domain_kind = u".com", .bit = 2, .check1 = false},
         .encoding = Encoding::utf8,
         .line = "\xE4\xB8.com",
         .kept = true,
         .begin = 0,
         .size = 6},
    };
    // Lines of the lengths around the word sizes and the 64-byte blocks: kept at the name's
    // limit, rejected one below it, kept cut with a blank after them.
    for (const std::size_t length : {7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65}) {
        // The name takes `length - 4` bytes so that ".com" brings the line to exactly `length`: 7
        // gives "aaa.com", 64 gives sixty letters and the kind. The rows below cut pieces from
        // this string, the largest cut being 6 bytes, so a length under 6 would make the
        // subtraction wrap around.
        const std::string line = std::string(length - 4, 'a') + ".com";
        const int name = static_cast<int>(length - 4);
        const std::string n = std::to_string(length) + " bytes";
        // The limit equals the name's length, the last value that still keeps it: a 64-byte line
        // has a name of 60 and a limit of 60.
        rows.push_back({.name = n + ", at the limit",
                        .window = {.domain_kind = u".com", .bit = name},
                        .line = line,
                        .kept = true,
                        .begin = 0,
                        .size = length});
        // The same line with the limit lowered by one, so the two rows together pin the boundary
        // on both sides. The range stays the full line, because the length is judged after
        // cleaning and does not change what was cleaned.
        rows.push_back({.name = n + ", one past the limit",
                        .window = {.domain_kind = u".com", .bit = name - 1},
                        .line = line,
                        .kept = false,
                        .begin = 0,
                        .size = length});
        // Dropping one letter makes room for the tab, so the raw line keeps its length while the
        // cleaned text is one byte shorter. At 64 the text fills bytes 0 to 62 and the tab is byte
        // 63, so trimming has to look at the last byte of a block when the line starts one.
        rows.push_back({.name = n + " with a tab, its last",
                        .window = com,
                        .line = line.substr(1) + "\t",
                        .kept = true,
                        .begin = 0,
                        .size = length - 1});
        // The single "b" replaces the last letter of the name, directly before the dot. At 64 it
        // is byte 59, after 59 letters that do not match, so a search that stops a byte early
        // misses it and wrongly rejects the line.
        rows.push_back({.name = n + ", the required text last in the name",
                        .window = {.include_str = u"b", .domain_kind = u".com"},
                        .line = line.substr(0, length - 5) + "b.com",
                        .kept = true,
                        .begin = 0,
                        .size = length});
        // The cut starts at byte 2 and takes `length - 6` letters, which stops right before the
        // dot; two bytes of the pair and four of the kind restore the length. At 7 this is one
        // letter, the pair and ".com". The letters-only style must accept the pair, although its
        // bytes are not ASCII letters.
        rows.push_back({.name = n + ", a GBK character last",
                        .window = {.domain_kind = u".com", .option1 = 3},
                        .line = line.substr(2, length - 6) + gbk_zhong + ".com",
                        .kept = true,
                        .begin = 0,
                        .size = length});
    }
    return rows;
}

// The batch command's rows: each criterion kept and rejected, with the deletions, GBK pairs
// whose trail is ASCII and invalid bytes.
std::vector<Row> batch_rows() {
    // `std::optional` is not an aggregate, so a designated list cannot initialize it directly. The
    // list initializes this lambda's parameter instead, and the request is then moved into the
    // optional.
    const auto c = [](CriteriaRequest r) { return std::optional<CriteriaRequest>(std::move(r)); };
    // Name criteria look at the text before the first dot: "x.ab.com" fails a required "ab" and
    // passes an excluded one, since its name is "x". A length counts characters: two GBK pairs and
    // one invalid byte are 3 characters in 5 bytes, so a range of 2 to 3 keeps the line at its
    // top, and with ".com" the size is 9.
    return {
        {.name = "contains", .criteria = c({.contains = {u"ab"}}), .line = "xab.com", .kept = true, .size = 7},
        {.name = "contains, after the dot", .criteria = c({.contains = {u"ab"}}), .line = "x.ab.com", .size = 8},
        {.name = "contains a trail byte",
         .criteria = c({.contains = {u"a"}}),
         .line = "\xA1"
                 "abc.com",
         .size = 8},
        {.name = "exclude", .criteria = c({.exclude = {u"ab"}}), .line = "xab.com", .size = 7},
        {.name = "exclude, after the dot",
         .criteria = c({.exclude = {u"ab"}}),
         .line = "x.ab.com",
         .kept = true,
         .size = 8},
        {.name = "starts with", .criteria = c({.starts_with = {u"ab"}}), .line = "abx.com", .kept = true, .size = 7},
        {.name = "starts with, after a blank",
         .criteria = c({.starts_with = {u"ab"}}),
         .line = " \tabx.com",
         .kept = true,
         .begin = 2,
         .size = 7},
        {.name = "starts with a trail byte",
         .criteria = c({.starts_with = {u"b"}}),
         .line = "\xA1"
                 "bc.com",
         .size = 7},
        {.name = "ends with", .criteria = c({.ends_with = {u"ab"}}), .line = "xab.com", .kept = true, .size = 7},
        {.name = "ends with, not the name", .criteria = c({.ends_with = {u"ab"}}), .line = "abx.com", .size = 7},
        {.name = "kinds", .criteria = c({.kinds = {u".com", u".cn"}}), .line = "a.cn", .kept = true, .size = 4},
        {.name = "kinds, a longer one", .criteria = c({.kinds = {u".com", u".cn"}}), .line = "a.com.cn", .size = 8},
        {.name = "kinds, a blank after",
         .criteria = c({.kinds = {u".cn"}}),
         .line = "a.cn" + ideographic_space,
         .kept = true,
         .size = 4},
        {.name = "at most, no dot",
         .criteria = c({.length = LengthForm::at_most, .length_max = 2}),
         .line = "abcd",
         .kept = true,
         .size = 4},
        {.name = "exactly",
         .criteria = c({.length = LengthForm::exactly, .length_max = 2}),
         .line = "ab.com",
         .kept = true,
         .size = 6},
        {.name = "range, below",
         .criteria = c({.length = LengthForm::range, .length_min = 2, .length_max = 3}),
         .line = "a.com",
         .size = 5},
        {.name = "range, at the top",
         .criteria = c({.length = LengthForm::range, .length_min = 2, .length_max = 3}),
         .line = gbk_zhong + gbk_wen + "\x81.com",
         .kept = true,
         .size = 9},
        {.name = "range, no dot",
         .criteria = c({.length = LengthForm::range, .length_min = 1, .length_max = 3}),
         .line = "ab",
         .size = 2},
        {.name = "range, 63",
         .criteria = c({.length = LengthForm::range, .length_min = 63, .length_max = 63}),
         .line = std::string(63, 'z') + ".net",
         .kept = true,
         .size = 67},
        {.name = "digits only",
         .criteria = c({.style = NameStyle::DigitsOnly}),
         .line = "12.com",
         .kept = true,
         .size = 6},
        {.name = "letters only", .criteria = c({.style = NameStyle::LettersOnly}), .line = "a-b.com", .size = 7},
        {.name = "ASCII letters", .criteria = c({.ascii_letters = true}), .line = "Ab.com", .kept = true, .size = 6},
        {.name = "ASCII letters, GBK", .criteria = c({.ascii_letters = true}), .line = gbk_zhong + ".com", .size = 6},
        {.name = "ASCII letters, an empty name", .criteria = c({.ascii_letters = true}), .line = ".com", .size = 4},
        {.name = "no digits", .criteria = c({.no_digits = true}), .line = "a1.com", .size = 6},
        {.name = "no digits, an invalid byte",
         .criteria = c({.no_digits = true}),
         .line = "a\x81.com",
         .kept = true,
         .size = 6},
        {.name = "no hyphen", .criteria = c({.no_hyphen = true}), .line = "a-b.com", .size = 7},
        {.name = "no hyphen, after the dot",
         .criteria = c({.no_hyphen = true}),
         .line = "ab.c-m",
         .kept = true,
         .size = 6},
        {.name = "without", .criteria = c({.without = u"xz"}), .line = "axe.com", .size = 7},
        {.name = "without, none of them",
         .criteria = c({.without = u"xz"}),
         .line = "abe.com",
         .kept = true,
         .size = 7},
        {.name = "without a GBK character",
         .criteria = c({.without = u"中"}),
         .line = "a" + gbk_zhong + ".com",
         .size = 7},
        {.name = "shape", .criteria = c({.shape = u"ABAB"}), .line = "xyxy.com", .kept = true, .size = 8},
        {.name = "shape, another", .criteria = c({.shape = u"ABAB"}), .line = "xxyy.com", .size = 8},
        {.name = "shape of GBK characters",
         .criteria = c({.shape = u"ABAB"}),
         .line = gbk_zhong + gbk_wen + gbk_zhong + gbk_wen + ".com",
         .kept = true,
         .size = 12},
        {.name = "mask", .criteria = c({.mask = u"LNV"}), .line = "a1e.com", .kept = true, .size = 7},
        {.name = "mask, a consonant for a vowel", .criteria = c({.mask = u"LNV"}), .line = "a1b.com", .size = 7},
        {.name = "regex", .criteria = c({.regex = "^[a-z]+\\.cn$"}), .line = "abc.cn", .kept = true, .size = 6},
        {.name = "regex, a digit", .criteria = c({.regex = "^[a-z]+\\.cn$"}), .line = "ab1.cn", .size = 6},
        {.name = "ignore case, contains",
         .criteria = c({.contains = {u"AB"}, .ignore_case = true}),
         .line = "xab.com",
         .kept = true,
         .size = 7},
        {.name = "ignore case, kinds",
         .criteria = c({.kinds = {u".COM"}, .ignore_case = true}),
         .line = "a.com",
         .kept = true,
         .size = 5},
        {.name = "case, kinds", .criteria = c({.kinds = {u".COM"}}), .line = "a.com", .size = 5},
        {.name = "deletions, then kinds",
         .window = {.pre_del = u"[", .last_del = u"]"},
         .criteria = c({.kinds = {u".cn"}}),
         .line = "[abc.cn]",
         .kept = true,
         .begin = 1,
         .size = 6},
        {.name = "deletions that overlap, then the length",
         .window = {.pre_del = u"ab", .last_del = u"bc"},
         .criteria = c({.length = LengthForm::at_most, .length_max = 1}),
         .line = "abc",
         .kept = true,
         .begin = 2,
         .size = 1},
        {.name = "UTF-8: contains a character of three bytes",
         .criteria = c({.contains = {u"中"}}),
         .encoding = Encoding::utf8,
         .line = "\xE4\xB8\xAD"
                 "a.com",
         .kept = true,
         .size = 8},
    };
}

// Builds the rules that the plain road and the comparisons use. `criteria` must be the compiled
// form of `row.criteria`: the second return dereferences both, which holds because `check_rows`
// fills the one exactly when the other is set.
Rules rules_of(const Row& row, const std::optional<Criteria>& criteria) {
    if (!criteria) return Rules::of_window(testing::settings_of(row.window), row.encoding);
    return Rules::of_batch(row.window.pre_del, row.window.last_del, *criteria, testing::describe(*row.criteria),
                           row.encoding);
}

// The row's line within a list, after lines of every length to past a block, each time after
// another terminator, and three times in a row.
std::string list_around(const std::string& line) {
    // Two terminators are taken in each round, one after the filler and one after the line, and
    // three are in rotation. The line therefore ends with "\r\n", then "\n", then "\r", while the
    // filler before it ends with "\n", "\r", "\r\n", and the pattern repeats. A row's line must
    // hold no terminator itself, and an empty one could let a "\r" before it join a "\n" after it.
    const char* const terminators[] = {"\n", "\r\n", "\r"};
    std::string list;
    int t = 0;
    // These are filler lengths, not offsets; the line's place also depends on what has built up
    // before it. The first copy starts at byte 2, after "z\n", and the second at its own length
    // plus 7, so byte 14 for a 7-byte line. Rows of different lengths thus land on different
    // places in the blocks.
    for (const std::size_t before : {1, 2, 7, 8, 15, 31, 32, 55, 62, 63, 64, 100}) {
        // The filler lines are judged too, and some rules keep them: a limit of the at-most form
        // passes a line without a dot. That is why the checks hand the whole list to the
        // comparison instead of expecting just copies of the row's line.
        list += std::string(before, 'z') + terminators[t++ % 3];
        list += line + terminators[t++ % 3];
    }
    // Direct repeats, with no filler between them, test the step from one line of the same outcome
    // to the next. The list ends with a terminator, so the last line is complete.
    for (int i = 0; i < 3; ++i) list += line + "\r\n";
    return list;
}

// The fast roads of the window's rules on the row: the line judge's verdict and its judging of
// a list, the byte form, the conditions on bytes and the walk over the kind.
void check_window_roads(const Row& row, const Rules& rules, const std::string& list) {
    const Window& w = row.window;
    const FilterSettings& s = rules.window;
    // The sizes given here belong to the same three texts that `set` then receives. The length
    // limit, the form of the limit and the style come from `rules.window`, so the fast roads work
    // with the same converted values as the plain road. The settings are filled before the judge
    // is built from them, and the judge gets its encoding before its first verdict.
    LineSettings settings(w.pre_del.size(), w.last_del.size(), w.domain_kind.size());
    settings.set(w.pre_del, w.last_del, w.include_str, w.domain_kind, s.length_limit, s.at_most, s.style);
    LineJudge judge(settings);
    judge.set_encoding(row.encoding);
    // `disagreement` returns an empty text when the verdicts match, so a failure prints the
    // difference itself. The checks here use EXPECT, which lets one row report several roads that
    // go wrong.
    EXPECT_EQ(testing::disagreement(rules, row.line, judge.verdict(row.line)), "") << "the line judge";
    LineBlock block;
    // The list mixes three terminators, but the kept lines are written with "\n", and the
    // comparison below is told the same ending. The byte count is checked apart from the output,
    // because a judge that stopped early among rejected lines could still give the right output.
    const Passed all = judge.judge(list, 0, ~std::uint64_t{0}, "\n", block);
    EXPECT_EQ(all.bytes, list.size());
    EXPECT_EQ(testing::output_disagreement(rules, list, block.bytes(), "\n"), "") << "the line judge on a list";

    // The byte form is tried on cp936 lines under 64 bytes, so of the generated lengths 63 is
    // covered here and 64 and 65 are left to the other roads.
    if (row.encoding == Encoding::cp936 && row.line.size() < 64) {
        const cp936::ByteSettings bytes(s);
        // There are two ways to get no answer: settings the byte form cannot use, and a line it
        // declines. Both give an empty optional and skip the comparison, so only an answer that
        // was actually given has to match.
        if (const auto r = bytes.usable() ? cp936::filter_bytes(row.line, bytes) : std::nullopt) {
            // The start is a pointer difference, which needs `cleaned` to be a view into
            // `row.line` itself. For "  abc.com\t" it points at the a, two bytes in.
            const Verdict got{r->accepted, static_cast<std::size_t>(r->cleaned.data() - row.line.data()),
                              r->cleaned.size()};
            EXPECT_EQ(testing::disagreement(rules, row.line, got), "") << "the byte form";
        }
    }
    // This check runs one way. A rejection must agree with the plain road, but a line that is not
    // rejected proves nothing, because these conditions may leave a line for a fuller check.
    if (settings.conditions().rejects(row.line)) {
        EXPECT_EQ(testing::passed_over_disagreement(rules, row.line), "") << "the conditions on bytes";
    }
    const DeletionConditions& deletions = settings.deletion_conditions();
    // The most bytes one character takes: four in UTF-8, two in cp936.
    const std::size_t character_bytes = row.encoding == Encoding::utf8 ? 4 : 2;
    if (deletions.usable() && deletions.fails(row.line, character_bytes)) {
        EXPECT_EQ(testing::passed_over_disagreement(rules, row.line), "") << "the deletion conditions";
    }
    // Unlike the batch walk, this one also runs for UTF-8 rows whenever the settings allow it.
    // `taken` collects the lines handed over and is set to let the walk go on, so the walk must
    // reach the end of the list, which the byte count confirms before the lines are compared.
    if (settings.kind_walk().usable()) {
        testing::Take taken(0, UndecidedLines::Next::walk_on);
        const Passed walked = settings.kind_walk().walk(list, ~std::uint64_t{0}, taken);
        EXPECT_EQ(walked.bytes, list.size());
        EXPECT_EQ(testing::walk_disagreement(rules, list, testing::handed(taken.taken)), "")
            << "the walk over the kind";
    }
}

// The window's run of the list, on the fast roads, on one thread and on several.
void check_window_run(const Row& row, const Rules& rules, const std::string& list) {
    testing::TempDir dir;
    testing::write_file(dir / "list.txt", list);
    // The run is told the row's encoding outright. It has to match the one inside `rules`, or the
    // run and the expected output would read the same bytes as different characters.
    const EncodingOption encoding = row.encoding == Encoding::utf8 ? EncodingOption::utf8 : EncodingOption::cp936;
    for (const unsigned threads : {1u, 3u}) {
        // A new host for each thread count, so nothing from the first run is carried into the
        // second.
        testing::ScriptedHost host;
        row.window.set(host);
        host.texts_[TextBox::file_name] = testing::u16(dir / "list.txt");
        // Blocks of 40 bytes are shorter than some of the lines, so lines cross from one block
        // into the next. The filler alone comes to 440 bytes, enough for more than ten such
        // blocks, so three threads have work to share and their results must come out in the
        // list's order.
        const testing::ListRun run = testing::run_list(
            host, dir / "out.txt", RunOptions{.threads = threads, .chunk_bytes = 40, .encoding = encoding});
        // A fatal failure returns from this function alone: the output of an unfinished run is not
        // compared, the remaining thread count is skipped, and `check_rows` goes on to the next
        // row.
        ASSERT_EQ(run.report.end, RunEnd::finished);
        EXPECT_EQ(testing::output_disagreement(rules, list, run.output), "") << "the window's run on " << threads;
    }
}

// The batch command's fast roads on the row: the conditions on bytes, the walk and the run.
void check_batch_roads(const Row& row, const Rules& rules, const Criteria& criteria, const std::string& list) {
    // Built from two sources, as the rules are: the window's settings bring the deletions and
    // `criteria` the rest. As in the window's check, just a rejection is compared, since a line
    // let through is not yet decided.
    const BatchConditions conditions = batch_conditions(rules.window, criteria);
    if (conditions.rejects(row.line)) {
        EXPECT_EQ(testing::passed_over_disagreement(rules, row.line), "") << "the conditions on bytes";
    }
    // The walk is checked on cp936 rows; UTF-8 rows are covered by the conditions above and the
    // run below.
    if (row.encoding == Encoding::cp936) {
        testing::Take taken(0, UndecidedLines::Next::walk_on);
        const Passed walked = walk_lines(list, conditions, ~std::uint64_t{0}, taken);
        EXPECT_EQ(walked.bytes, list.size());
        EXPECT_EQ(testing::walk_disagreement(rules, list, testing::handed(taken.taken)), "") << "the walk";
    }
    testing::TempDir dir;
    testing::write_file(dir / "list.txt", list);
    for (const unsigned threads : {1u, 3u}) {
        // `criteria` goes in as a plain pointer, so the object must outlive the run; it belongs to
        // the loop body in `check_rows`, which is still waiting for this function. Both thread
        // counts write to the same output path.
        const BatchRunSettings settings{
            .lists = {testing::u16(dir / "list.txt")},
            .output = testing::u16(dir / "out.txt"),
            .pre_del = row.window.pre_del,
            .last_del = row.window.last_del,
            .criteria = &criteria,
            .encoding = row.encoding == Encoding::utf8 ? EncodingOption::utf8 : EncodingOption::cp936,
            .threads = threads,
            .chunk_bytes = 40};
        // Checked before the file is read, since after a failed second run "out.txt" could still
        // hold the result of the first.
        ASSERT_EQ(run_batch(settings).end, RunEnd::finished);
        EXPECT_EQ(testing::output_disagreement(rules, list, testing::read_file(dir / "out.txt")), "")
            << "the batch run on " << threads;
    }
}

// Works through a table in two steps. The row's written verdict is checked against the plain road,
// and the fast roads are then compared with the plain road, not with the row. The order matters:
// if the plain road were wrong, agreement with it would prove nothing.
void check_rows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        // Names the row in every failure below, including those inside the helpers. The line is
        // escaped because many rows hold bytes that are not printable text.
        SCOPED_TRACE(row.name + ": " + testing::escaped(row.line));
        std::optional<Criteria> criteria;
        if (row.criteria) {
            CompiledCriteria compiled = Criteria::compile(*row.criteria);
            // A fatal failure here, or in the comparison with the written verdict below, leaves
            // the whole loop, so later rows of the table are not checked in that run.
            ASSERT_TRUE(compiled.criteria.has_value()) << compiled.error.english;
            criteria = std::move(compiled.criteria);
        }
        const Rules rules = rules_of(row, criteria);
        // Both sides are turned into text before comparing, so a failure shows the expected and
        // the actual verdict with their ranges.
        ASSERT_EQ(testing::describe(testing::plain_verdict(rules, row.line)),
                  testing::describe(Verdict{row.kept, row.begin, row.size}))
            << "the plain road, under " << testing::describe(rules);
        const std::string list = list_around(row.line);
        // The two kinds of rows share the list but not the checks: a batch row goes through the
        // batch conditions, walk and run, a window row through the line judge and its parts and
        // then a full run.
        if (criteria) {
            check_batch_roads(row, rules, *criteria, list);
        } else {
            check_window_roads(row, rules, list);
            check_window_run(row, rules, list);
        }
    }
}

TEST(OracleTables, WindowRulesOnEveryRoad) { check_rows(window_rows()); }

TEST(OracleTables, BatchCriteriaOnEveryRoad) { check_rows(batch_rows()); }

}  // namespace
}  // namespace tarvolen

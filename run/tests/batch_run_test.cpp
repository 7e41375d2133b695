// SPDX-License-Identifier: MIT
// The batch run: what the conditions on bytes and the passes over whole lines pass over, the
// plain filter rejects too; the fast roads write the very bytes of the plain road; with only
// the window's options the output is the window run's; several lists go into one output.

#include "run/batch_run.hpp"
#include "kernels/line_passes.hpp"
#include "kernels/tests/walk_takers.hpp"
#include "list/code_page.hpp"
#include "plan/batch_conditions.hpp"
#include "rules/criteria.hpp"
#include "rules/filter_line.hpp"
#include "testing/files.hpp"
#include "testing/list_run.hpp"
#include "testing/oracle.hpp"
#include "testing/random_lists.hpp"
#include "testing/scripted_host.hpp"
#include "testing/text_lengths.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace tarvolen {
namespace {

using testing::expect_room_and_stops_kept;
using testing::read_file;
using testing::Take;
using testing::Taken;
using testing::TempDir;
using testing::u16;
using testing::write_file;

// Pieces of list lines as bytes: ASCII, what trimming takes (spaces, tabs, the ideographic
// space A1 A1), GBK characters, a pair whose trail byte is an ASCII letter, and bytes CP936
// does not map.
const char* const pieces[] = {"a", "b", "c",        "e",        "o",        "x",        "z",    "A",    "B",
                              "0", "1", "4",        "8",        "-",        ".",        " ",    "\t",   "\xA1\xA1",
                              "7", "q", "\xD6\xD0", "\xCE\xC4", "\x81\x63", "\x81\x41", "\x81", "\xFF", "n"};
// Besides ordinary suffixes there are a bare dot, an upper-case one, one in GBK bytes and none at
// all, so that some lines have no dot and others differ from a kind only by case.
const char* const suffixes[] = {".com", ".cn", ".com.cn", ".net", ".COM", ".\xD6\xD0", ".", ".c", ""};
// The kind in Chinese has the same character as the GBK suffix above, so a kind outside ASCII can
// be met by a generated line.
const std::u16string kinds[] = {u".com", u".cn", u".com.cn", u".net", u".COM", u".中", u".c"};
// The empty text stands here twice, so two draws in seven delete nothing and the conditions that
// need an untouched front or end get their turn.
const std::u16string deletions[] = {u"", u"", u"[", u"]", u"ab", u"中", u".cn"};
// The order matters to one caller, which takes index 1, the CR LF pair, as its usual terminator.
const char* const terminators[] = {"\n", "\r\n", "\r"};

// Draws lines and the criteria to try on them from one random engine. Because every draw moves
// that engine on, a fixed seed repeats a whole test, and adding or removing a single draw changes
// all the cases after it. Criteria are mostly cut out of a line's own text, since unrelated ones
// would almost never keep anything.
class Lines {
public:
    explicit Lines(std::uint64_t seed) : random_(seed) {}

    // Gives 0 to n - 1. For n = 0 it gives 0 without drawing, which avoids a division by zero but
    // is then no valid index into an empty container.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random_() % n); }
    // The draw runs from 0 to 99, so 0 percent never holds and 100 always does.
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }

    // A line's bytes: a name of pieces, often from a small set so that shapes repeat, a suffix,
    // now and then the deletions' texts and blanks around it.
    std::string line(const std::string& pre, const std::string& last) {
        std::string out;
        if (chance(5)) out += chance(50) ? " " : "\xA1\xA1";
        if (chance(30)) out += pre;
        // Seven names in ten have at most 8 pieces, the rest up to 39. A piece may be two bytes
        // long, so this counts neither bytes nor characters exactly.
        const std::size_t n = chance(70) ? below(9) : below(40);
        std::vector<const char*> small;
        // Three pieces drawn once and then reused for the whole name make repeated characters
        // likely, which the shape criteria need in order to be met.
        if (chance(30))
            for (int i = 0; i < 3; ++i) small.push_back(pieces[below(std::size(pieces))]);
        for (std::size_t i = 0; i < n; ++i)
            out += small.empty() ? pieces[below(std::size(pieces))] : small[below(small.size())];
        out += suffixes[below(std::size(suffixes))];
        if (chance(30)) out += last;
        if (chance(5)) out += chance(50) ? "  " : "\t";
        return out;
    }

    // A text drawn from a line's characters, so that the criteria meet the lines.
    std::u16string text_from(const std::u16string& text, std::size_t max) {
        // An empty source still has to give a usable text, as the criteria drawn from it are not
        // meant to be empty.
        if (text.empty()) return u"a";
        const std::size_t at = below(text.size());
        // The length is 1 up to the smaller of max and what is left: from 5 characters at position
        // 3 with max 4, only 2 are left, so the text has 1 or 2.
        return text.substr(at, 1 + below(std::min(max, text.size() - at)));
    }

    // Builds a request out of the line it is given: the line is decoded and trimmed, the name is
    // what stands before the first dot, and each test drawn takes its value from there or from a
    // fixed fallback. Tests may contradict one another, so callers must expect that the request
    // does not compile.
    CriteriaRequest wanted(const std::string& seed_bytes) {
        std::u16string seed;
        cp936::decode(seed_bytes, seed);
        const std::u16string trimmed(detail::trim(std::u16string_view(seed)));
        const std::size_t dot = trimmed.find(u'.');
        // Without a dot the name is empty, and the cases below then use their fallback texts.
        const std::u16string name = trimmed.substr(0, dot == std::u16string::npos ? 0 : dot);
        CriteriaRequest s;
        s.ignore_case = chance(25);
        // One to four draws. The same test may come up twice: texts and kinds pile up in their
        // lists, while a length, shape, mask or regex replaces the earlier one.
        for (std::size_t n = 1 + below(4); n > 0; --n) switch (below(14)) {
                case 0:
                    // The source reaches one character past the dot, so a text may cross it: from
                    // "ab.cn" it is cut out of "ab.c".
                    s.contains.push_back(text_from(trimmed.substr(0, dot == std::u16string::npos ? 0 : dot + 2), 4));
                    break;
                case 1: s.exclude.push_back(text_from(chance(50) ? name : u"4x-", 2)); break;
                case 2: s.starts_with.push_back(name.empty() ? u"a" : name.substr(0, 1 + below(name.size()))); break;
                case 3:
                    // A tail of 1 to all characters: for "abc" the start is 2, 1 or 0, giving "c",
                    // "bc" or "abc".
                    s.ends_with.push_back(name.empty() ? u"a" : name.substr(name.size() - 1 - below(name.size())));
                    break;
                case 4:
                    // Half the time the line's own suffix from its first dot on, so that
                    // "a.com.cn" asks for ".com.cn" and not ".cn".
                    s.kinds.push_back(chance(50) && dot != std::u16string::npos ? trimmed.substr(dot)
                                                                                : kinds[below(std::size(kinds))]);
                    break;
                case 5: {
                    // Lands on or next to the name's own length, where a wrong bound would show: 5
                    // characters give 4, 5 or 6. The clamp keeps the result between 1 and 63, also
                    // for an empty name.
                    const std::size_t k = std::clamp<std::size_t>(name.size() + below(3), 2, 64) - 1;
                    s.length = static_cast<LengthForm>(1 + below(3));
                    // Subtracting less than k leaves a lower bound from 1 to k, so the range is
                    // never upside down.
                    s.length_min = s.length == LengthForm::range ? std::max<std::size_t>(1, k - below(k)) : 0;
                    s.length_max = std::min<std::size_t>(k, 63);
                    break;
                }
                case 6: s.style = chance(50) ? NameStyle::DigitsOnly : NameStyle::LettersOnly; break;
                case 7: s.ascii_letters = true; break;
                case 8: s.no_digits = true; break;
                case 9: s.no_hyphen = true; break;
                case 10: s.without = text_from(chance(50) ? name : u"aeiou04-", 3); break;
                case 11: {
                    std::u16string shape;
                    // Each character becomes the letter of the place where it first occurs, so
                    // equal characters get equal letters: "8c8c" gives 0, 1, 0, 1 and so "ABAB",
                    // while "aab" gives "AAC". The limit of 26 characters keeps the places within
                    // A to Z.
                    for (std::size_t i = 0; i < name.size() && i < 26; ++i)
                        shape += static_cast<char16_t>(u'A' + name.find(name[i]) % 26);
                    s.shape = shape.empty() ? u"AB" : shape;
                    break;
                }
                case 12: {
                    // The name itself is the mask, with about two characters in five replaced by a
                    // mask character; the ones left standing keep it close to the line it came
                    // from.
                    std::u16string mask = name.substr(0, 20);
                    for (char16_t& c : mask)
                        if (chance(40)) c = u"LNCV?"[below(5)];
                    s.mask = mask.empty() ? u"?" : mask;
                    break;
                }
                default: {
                    std::string regex = chance(40) ? "^" : "";
                    // Anything but a lower-case ASCII letter or a digit becomes a dot. That keeps
                    // regex operators out of the pattern and avoids narrowing a Chinese character
                    // to one byte: "a-中" turns into "a..".
                    for (const char16_t c : text_from(name, 3))
                        regex += (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ? static_cast<char>(c) : '.';
                    // The escaped dot asks for a real one right after the text, which ties the
                    // pattern to the end of a name part.
                    s.regex = regex + (chance(30) ? "\\." : "");
                }
            }
        // Texts drawn from a name hold no ".", but a contains text may start at one.
        for (std::u16string& t : s.contains)
            if (t.front() == u'.') t.insert(0, u"a");
        if (s.without) std::replace(s.without->begin(), s.without->end(), u'.', u'x');
        return s;
    }

    // The drawn texts also go to the caller's strings, because callers put the same texts around
    // the lines they generate. Some callers want only the texts and drop the settings. The strings
    // should live as long as the settings made from them.
    FilterSettings cleaning(std::u16string& pre, std::u16string& last) {
        pre = deletions[below(std::size(deletions))];
        last = deletions[below(std::size(deletions))];
        FilterSettings c;
        c.pre_del = pre;
        c.pre_del_length = pre.size();
        c.last_del = last;
        c.last_del_length = last.size();
        return c;
    }

    std::mt19937_64& random() { return random_; }

private:
    std::mt19937_64 random_;
};

std::string gbk(std::u16string_view text) {
    // The deletions' texts as the list holds them.
    std::string out;
    // Only 中 has its two bytes here; every other character is narrowed to one byte, which is right
    // for ASCII and so for the texts in the deletions table. A new non-ASCII deletion would need
    // its bytes added.
    for (const char16_t c : text) out += c == u'中' ? std::string("\xD6\xD0") : std::string(1, static_cast<char>(c));
    return out;
}

// The oracle's rules for the cleaning and the criteria compiled from `wanted`.
testing::Rules rules_of(const FilterSettings& cleaning, const Criteria& criteria, const CriteriaRequest& wanted) {
    return testing::Rules::of_batch(cleaning.pre_del, cleaning.last_del, criteria, testing::describe(wanted));
}

TEST(BatchConditions, RejectOnlyWhatThePlainFilterRejects) {
    Lines g(1414);
    std::uint64_t lines = 0, rejected = 0, kept = 0, requests = 0;
    for (int round = 0; round < 6000; ++round) {
        std::u16string pre, last;
        const FilterSettings cleaning = g.cleaning(pre, last);
        const std::string seed = g.line(gbk(pre), gbk(last));
        const CriteriaRequest wanted = g.wanted(seed);
        const CompiledCriteria compiled = Criteria::compile(wanted);
        if (!compiled.criteria) continue;
        ++requests;
        const testing::Rules rules = rules_of(cleaning, *compiled.criteria, wanted);
        const BatchConditions conditions = batch_conditions(cleaning, *compiled.criteria);
        for (int i = 0; i < 12; ++i) {
            const std::string bytes = i == 0 ? seed : g.line(gbk(pre), gbk(last));
            ++lines;
            kept += testing::plain_verdict(rules, bytes).kept ? 1 : 0;
            if (!conditions.rejects(bytes)) continue;
            ++rejected;
            ASSERT_EQ(testing::passed_over_disagreement(rules, bytes), "");
        }
    }
    // Only meaningful when the conditions pass over many lines and the filter keeps some.
    EXPECT_GT(requests, 3000u);
    EXPECT_GT(rejected, lines / 5);
    EXPECT_GT(kept, lines / 50);
    std::printf("%llu lines, %llu passed over by the conditions, %llu kept\n", static_cast<unsigned long long>(lines),
                static_cast<unsigned long long>(rejected), static_cast<unsigned long long>(kept));
}

// The lines where a condition on bytes would most easily claim too much.
TEST(BatchConditions, EdgesOfWhatTheBytesTell) {
    const struct {
        const char* name;
        CriteriaRequest wanted;
        std::u16string pre, last;
        std::string line;
        bool rejected;  // what the conditions say; a kept line is never rejected
    } cases[] = {
        {"letters, the end deletion takes the dot", {.style = NameStyle::LettersOnly}, u"", u".cn", "a1.cn", false},
        {"letters, no end deletion", {.style = NameStyle::LettersOnly}, u"", u"", "a1.cn", true},
        {"at most 2, the end deletion takes the dot",
         {.length = LengthForm::at_most, .length_max = 2},
         u"",
         u".cn",
         "abcd.cn",
         false},
        {"at most 2, no end deletion", {.length = LengthForm::at_most, .length_max = 2}, u"", u"", "abcd.cn", true},
        {"range, the end deletion takes the dot: no name part either way",
         {.length = LengthForm::range, .length_min = 1, .length_max = 2},
         u"",
         u".cn",
         "abcd.cn",
         true},
        {"kind with an end deletion", {.kinds = {u".com"}}, u"", u"]", "x.com]", false},
        {"kind, the bytes end in a blank", {.kinds = {u".com"}}, u"", u"", "x.com 	", false},
        {"kind, the bytes end in the ideographic space", {.kinds = {u".com"}}, u"", u"", "x.com¡¡", false},
        {"kind fails", {.kinds = {u".com"}}, u"", u"", "x.cn", true},
        {"kind under -i", {.kinds = {u".COM"}, .ignore_case = true}, u"", u"", "x.Com", false},
        {"required text under -i", {.contains = {u"AB"}, .ignore_case = true}, u"", u"", "xab.com", false},
        {"required text lacking", {.contains = {u"ab"}}, u"", u"", "xa.bcom", true},
        {"an exclusion in a trail byte", {.exclude = {u"c"}}, u"", u"", "\x81\x63.com", false},
        {"an exclusion in ASCII", {.exclude = {u"c"}}, u"", u"", "abc.com", true},
        {"an exclusion under a front deletion", {.exclude = {u"c"}}, u"c", u"", "cab.com", false},
        {"length counts characters, not bytes",
         {.length = LengthForm::exactly, .length_max = 2},
         u"",
         u"",
         "\xD6\xD0\xD6\xD0.cn",
         false},
        {"leading blank: the name starts later", {.no_digits = true}, u"", u"", " a.com", false},
        {"leading blank, a digit",
         {.length = LengthForm::range, .length_min = 2, .length_max = 2},
         u"",
         u"",
         " a.com",
         false},
        {"a byte of 0x80 or more under ascii letters", {.ascii_letters = true}, u"", u"", "a\xD6\xD0.com", true},
        {"a byte of 0x80 or more under digits", {.style = NameStyle::DigitsOnly}, u"", u"", "1\xD6\xD0.com", true},
        {"no dot with a name test", {.no_hyphen = true}, u"", u"", "abc", true},
        {"no dot under letters alone", {.style = NameStyle::LettersOnly}, u"", u"", "a1", false},
        {"shape broken", {.shape = u"ABAB"}, u"", u"", "abba.com", true},
        {"shape with two groups alike", {.shape = u"ABAB"}, u"", u"", "aaaa.com", true},
        {"shape met", {.shape = u"ABAB"}, u"", u"", "8c8c.com", false},
        {"shape under -i", {.shape = u"ABAB", .ignore_case = true}, u"", u"", "aBAb.com", false},
        {"shape without -i", {.shape = u"ABAB"}, u"", u"", "aBAb.com", true},
        {"shape of GBK characters, four bytes too many",
         {.shape = u"ABAB"},
         u"",
         u"",
         "\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4.com",
         false},
        {"shape, a leading blank", {.shape = u"ABAB"}, u"", u"", " abab.com", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CompiledCriteria compiled = Criteria::compile(c.wanted);
        ASSERT_TRUE(compiled.criteria.has_value()) << compiled.error.english;
        FilterSettings cleaning;
        cleaning.pre_del = c.pre;
        cleaning.pre_del_length = c.pre.size();
        cleaning.last_del = c.last;
        cleaning.last_del_length = c.last.size();
        const BatchConditions conditions = batch_conditions(cleaning, *compiled.criteria);
        EXPECT_EQ(conditions.rejects(c.line), c.rejected);
        if (conditions.rejects(c.line)) {
            EXPECT_EQ(testing::passed_over_disagreement(rules_of(cleaning, *compiled.criteria, c.wanted), c.line), "");
        }
    }
}

TEST(BatchConditions, PassOverWholeLinesOnlyWhatThePlainFilterRejects) {
    Lines g(2828);
    for (int round = 0; round < 3000; ++round) {
        std::u16string pre, last;
        const FilterSettings cleaning = g.cleaning(pre, last);
        std::vector<std::string> lines;
        std::string span;
        for (std::size_t n = 1 + g.below(40); n > 0; --n) {
            lines.push_back(g.line(gbk(pre), gbk(last)));
            // A lone CR never comes right before an LF: the two would be one terminator.
            const bool after_cr = span.ends_with('\r');
            span += lines.back();
            span += after_cr && lines.back().empty() ? "\r\n" : terminators[g.below(3)];
        }
        const CriteriaRequest wanted = g.wanted(lines[g.below(lines.size())]);
        const CompiledCriteria compiled = Criteria::compile(wanted);
        if (!compiled.criteria) continue;
        const testing::Rules rules = rules_of(cleaning, *compiled.criteria, wanted);
        const BatchConditions conditions = batch_conditions(cleaning, *compiled.criteria);
        const std::uint64_t max = g.chance(20) ? g.below(lines.size()) : lines.size();
        const Passed passed = lines_rejected(span, conditions, max);
        ASSERT_LE(passed.lines, max);
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < passed.lines; ++i) {
            ASSERT_EQ(testing::passed_over_disagreement(rules, lines[i]), "");
            bytes += lines[i].size();
            bytes += span[bytes] == '\r' && bytes + 1 < span.size() && span[bytes + 1] == '\n' ? 2 : 1;
        }
        ASSERT_EQ(passed.bytes, bytes);
        // It stops at the first line the conditions do not reject.
        if (passed.lines < max) {
            ASSERT_FALSE(conditions.rejects(lines[passed.lines])) << lines[passed.lines];
        }
    }
}

// With only the kinds, the length and the per-character tests and nothing deleted, the walk
// keeps lines from their masks: each is one the plain road keeps, as its bytes stand; and every
// line it neither keeps nor hands on, the plain road rejects.
TEST(BatchConditions, WalkKeepsFromMasksOnlyWhatThePlainRoadKeepsAsItStands) {
    Lines g(5656);
    std::uint64_t kept_from_masks = 0, lines_seen = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> lines;
        std::string span;
        for (std::size_t n = 1 + g.below(40); n > 0; --n) {
            lines.push_back(g.line("", ""));
            const bool after_cr = span.ends_with('\r');
            span += lines.back();
            span += after_cr && lines.back().empty() ? "\r\n" : terminators[g.below(3)];
        }
        CriteriaRequest wanted = g.wanted(lines[g.below(lines.size())]);
        wanted.contains.clear();
        wanted.exclude.clear();
        wanted.starts_with.clear();
        wanted.ends_with.clear();
        wanted.shape.reset();
        wanted.mask.reset();
        wanted.regex.reset();
        if (g.chance(50)) wanted.kinds = {u".com", u".cn", u".COM"};
        const CompiledCriteria compiled = Criteria::compile(wanted);
        if (!compiled.criteria) continue;
        const FilterSettings cleaning;
        const BatchConditions conditions = batch_conditions(cleaning, *compiled.criteria);
        const testing::Rules rules = rules_of(cleaning, *compiled.criteria, wanted);
        Take all(0, UndecidedLines::Next::walk_on);
        const Passed walked = walk_lines(span, conditions, lines.size(), all);
        ASSERT_EQ(walked.lines, lines.size());
        lines_seen += lines.size();
        for (const Taken& t : all.taken) kept_from_masks += t.kept ? 1 : 0;
        ASSERT_EQ(testing::walk_disagreement(rules, span, testing::handed(all.taken)), "");
        if (::testing::Test::HasFailure()) return;
    }
    // Meaningful only when the masks keep a good share of the lines themselves.
    EXPECT_GT(kept_from_masks, lines_seen / 50);
}

// What the walk may tell of one line from its bytes, written out line by line: a line without
// a "." is rejected when the criteria need one; with the front kept, an ASCII name part (the
// line does not begin in what trimming takes) is judged by its length and its forbidden bytes,
// a name part holding a byte of 0x80 or more is rejected when no such character may be in it,
// and a line not ending in what trimming takes is judged by its kind; a line exact conditions
// judge whole and meets is kept as it stands.
enum class WalkVerdict { rejected, handed, kept };

WalkVerdict walk_model(std::string_view line, const BatchConditions& c) {
    // Any byte of 0x80 or more counts as possibly trimmed, although only the ideographic space is:
    // one byte at a line's edge does not tell which character it belongs to. The model then leaves
    // the line undecided.
    const auto trimmable = [](char b) { return b == ' ' || b == '\t' || static_cast<unsigned char>(b) >= 0x80; };
    const std::size_t dot = line.find('.');
    // Nothing below applies without a dot, as both the name part and the kind are measured from
    // the first one.
    if (dot == std::string_view::npos) return c.needs_dot() ? WalkVerdict::rejected : WalkVerdict::handed;
    // A front deletion can change where the name begins and even which dot is the first, so the
    // bytes alone decide nothing more.
    if (!c.front_kept()) return WalkVerdict::handed;
    bool ascii_name = false;
    // The dot found above guarantees at least one byte, so the first and the last one can be read.
    if (!trimmable(line.front())) {
        const std::string_view name = line.substr(0, dot);
        if (std::any_of(name.begin(), name.end(), [](char b) { return static_cast<unsigned char>(b) >= 0x80; })) {
            // A name with high bytes is not checked for length or forbidden bytes: its bytes
            // outnumber its characters, and a trail byte may look like an ASCII letter. It is
            // rejected only when no high byte is allowed at all.
            if (c.name_tests() && c.high_forbidden()) return WalkVerdict::rejected;
        } else {
            ascii_name = true;
            if (c.name_tests() && c.name_fails(name)) return WalkVerdict::rejected;
        }
    }
    const bool end_trimmed = trimmable(line.back());
    // The kind is everything from the first dot on, so "a.com.cn" is judged as ".com.cn". An end
    // that trimming may shorten is left undecided.
    if (!c.kinds().empty() && !end_trimmed && !c.is_kind(line.substr(dot))) return WalkVerdict::rejected;
    // Keeping asks for more than not rejecting: the conditions must be exact, the name plain ASCII
    // and neither edge open to trimming. If one of these is missing, the full filter has the last
    // word.
    return c.exact() && ascii_name && !end_trimmed ? WalkVerdict::kept : WalkVerdict::handed;
}

// Lines whose name parts and suffixes take every length up to past 64 bytes, the word-size
// boundaries as often as the rest, each line starting anywhere in the masks' 64 bytes.
std::string walk_line(Lines& g) {
    // The first eight entries are single ASCII letters, and half the lines use only those. An
    // entry inserted among them changes how many lines meet the criteria.
    static const char* const name_bytes[] = {"a", "b", "e", "o", "v",  "x",        "z",        "A",        "0", "4",
                                             "7", "-", "_", " ", "\t", "\xD6\xD0", "\x81\x63", "\xA1\xA1", "."};
    // Blanks after a suffix, odd upper case, bare dots and no suffix at all stand among the
    // ordinary endings, and some endings are long enough to carry a line over another boundary.
    static const char* const endings[] = {".com", ".net", ".cn", ".com.cn", ".COM",        ".website", ".example.com",
                                          ".c",   ".",    "",    ".com ",   ".cn\xA1\xA1", ".Net"};
    std::string line;
    if (g.chance(5)) line += g.chance(50) ? " " : "\xA1\xA1";
    // Two lines in five take a length from the boundary table. Of the others most stay below 10
    // bytes and the rest go up to 79.
    const std::size_t length = g.chance(40) ? testing::boundary_lengths[g.below(std::size(testing::boundary_lengths))]
                                            : g.below(g.chance(70) ? 10 : 80);
    // Mostly plain letters and digits, so that many lines meet the criteria.
    const std::size_t alphabet = g.chance(50) ? 8 : std::size(name_bytes);
    while (line.size() < length) line += name_bytes[g.below(alphabet)];
    // The loop above may overshoot by one byte with a two-byte piece. Cutting back leaves a lone
    // lead byte, which the ending's first byte then follows.
    if (g.chance(10)) line.resize(length);  // now and then half a GBK pair
    return line + endings[g.below(std::size(endings))];
}

// A request of the tests the walk judges from masks, or now and then of others.
CriteriaRequest walk_request(Lines& g) {
    static const std::u16string walk_kinds[] = {u".com",     u".net",         u".cn", u".com.cn",
                                                u".website", u".example.com", u".c"};
    CriteriaRequest r;
    r.ignore_case = g.chance(25);
    // None to three kinds, repeats allowed, so the walk meets an empty list as well as several
    // candidates of different lengths.
    for (std::size_t n = g.below(4); n > 0; --n) r.kinds.push_back(walk_kinds[g.below(std::size(walk_kinds))]);
    if (g.chance(70)) {
        const auto bound = [&] {
            // The cap of 63 is needed because the table holds lengths of lines, which may be
            // greater than a name part can have.
            return g.chance(40) ? std::min<std::size_t>(
                                      63, testing::boundary_lengths[g.below(std::size(testing::boundary_lengths))])
                                : 1 + g.below(12);
        };
        r.length = g.chance(50) ? LengthForm::range : static_cast<LengthForm>(1 + g.below(2));
        r.length_max = bound();
        // The lower bound is drawn up to the upper one, which has to be set first: with 5 above,
        // it is 1 to 5.
        r.length_min = r.length == LengthForm::range ? 1 + g.below(r.length_max) : 0;
    }
    if (g.chance(40)) r.without = g.chance(50) ? u"aeiouv04-" : u"x7";
    if (g.chance(15)) r.no_digits = true;
    if (g.chance(15)) r.no_hyphen = true;
    if (g.chance(10)) r.ascii_letters = true;
    if (g.chance(10)) r.style = g.chance(50) ? NameStyle::DigitsOnly : NameStyle::LettersOnly;
    // These last tests are rarer, as they go beyond lengths, character classes and kinds; too many
    // of them would leave few lines for the walk to keep by itself.
    if (g.chance(10)) r.exclude.push_back(u"ab");
    if (g.chance(10)) r.shape = u"ABAB";
    if (g.chance(5)) r.contains.push_back(u"o");
    return r;
}

// The walk tells every line what the line-by-line model tells it, wherever the line stands in
// the span and at each kernel level the test runs at: a line split across two 64-byte masks
// or carried through several gets the verdict it gets alone. Then room for fewer lines, and a
// taker that stops the walk, leave it where they say.
TEST(BatchConditions, WalkTellsEachLineWhatItsBytesAloneTell) {
    Lines g(7272);
    std::uint64_t verdicts[3] = {};
    for (int round = 0; round < 4000; ++round) {
        std::u16string pre, last;
        FilterSettings cleaning;
        if (g.chance(15)) cleaning = g.cleaning(pre, last);
        const CompiledCriteria compiled = Criteria::compile(walk_request(g));
        if (!compiled.criteria) continue;
        const BatchConditions conditions = batch_conditions(cleaning, *compiled.criteria);
        std::vector<std::string> lines;
        std::string span;
        for (std::size_t n = 1 + g.below(60); n > 0; --n) {
            lines.push_back(walk_line(g));
            const bool after_cr = span.ends_with('\r');
            span += lines.back();
            span += after_cr && lines.back().empty() ? "\r\n" : terminators[g.below(3)];
        }
        std::vector<WalkVerdict> wanted;
        for (const std::string& line : lines) {
            wanted.push_back(walk_model(line, conditions));
            ++verdicts[static_cast<int>(wanted.back())];
        }
        {
            // Every line.
            Take all(0, UndecidedLines::Next::walk_on);
            const Passed walked = walk_lines(span, conditions, lines.size(), all);
            ASSERT_EQ(walked.lines, lines.size());
            ASSERT_EQ(walked.bytes, span.size());
            std::size_t next = 0, at = 0;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const std::size_t stop = at + lines[i].size();
                const std::size_t end =
                    stop + (span[stop] == '\r' && stop + 1 < span.size() && span[stop + 1] == '\n' ? 2 : 1);
                if (wanted[i] != WalkVerdict::rejected) {
                    ASSERT_LT(next, all.taken.size()) << "line " << i << " '" << lines[i] << "' not handed on";
                    const Taken& t = all.taken[next++];
                    ASSERT_EQ(t.line.data(), span.data() + at) << "line " << i << " '" << lines[i] << "'";
                    ASSERT_EQ(t.line.size(), lines[i].size());
                    ASSERT_EQ(t.terminator, std::string_view(span).substr(stop, end - stop));
                    ASSERT_EQ(t.kept, wanted[i] == WalkVerdict::kept) << "line " << i << " '" << lines[i] << "'";
                } else if (next < all.taken.size()) {
                    ASSERT_NE(all.taken[next].line.data(), span.data() + at)
                        << "line " << i << " '" << lines[i] << "' handed on, rejected alone";
                }
                at = end;
            }
            ASSERT_EQ(next, all.taken.size());

            // Room for fewer lines, and a taker that stops the walk.
            const std::size_t room = 1 + g.below(lines.size());
            const std::size_t stop_at = all.taken.empty() ? 0 : 1 + g.below(all.taken.size());
            const bool after = stop_at > 0 && g.chance(50);
            expect_room_and_stops_kept(
                span, lines, all.taken,
                [&](std::uint64_t max_lines, UndecidedLines& taker) {
                    return walk_lines(span, conditions, max_lines, taker);
                },
                room, stop_at, after);
        }
        if (::testing::Test::HasFailure()) return;
    }
    // Meaningful only when each verdict comes often.
    for (const std::uint64_t n : verdicts) EXPECT_GT(n, 2000u);
    std::printf("walk verdicts: %llu rejected, %llu handed on, %llu kept\n",
                static_cast<unsigned long long>(verdicts[0]), static_cast<unsigned long long>(verdicts[1]),
                static_cast<unsigned long long>(verdicts[2]));
}

// A progress whose turns come after chosen numbers of lines.
class ScriptedTurns final : public BatchTurns {
public:
    // The list must not be empty, because the position in it is taken modulo its size.
    explicit ScriptedTurns(std::vector<std::int64_t> spans) : spans_(std::move(spans)) {}
    std::int64_t turn(std::uint64_t bytes_read, std::uint64_t bytes_total, std::uint64_t lines_read) override {
        // Progress may stand still between two turns but never go back; the last values seen are
        // kept for this and for the tests to read afterwards.
        EXPECT_GE(lines_read, last_lines);
        EXPECT_GE(bytes_read, last_bytes);
        // A total of 0 is left out of the comparison, as any byte read would exceed it.
        if (bytes_total != 0) {
            EXPECT_LE(bytes_read, bytes_total);
        }
        last_lines = lines_read;
        last_bytes = bytes_read;
        ++turns;
        // The numbers come round again in order: 1, 5000, 3 is followed by 1. Mixing very short
        // and long spans makes turns fall both inside and beyond a stretch of lines.
        return spans_[next_++ % spans_.size()];
    }
    void reading_started() override { ++started; }
    void reading_ended() override { ++ended; }

    std::uint64_t last_lines = 0, last_bytes = 0;
    int turns = 0, started = 0, ended = 0;

private:
    std::vector<std::int64_t> spans_;
    std::size_t next_ = 0;
};

struct Outcome {
    RunReport report;
    std::string output;
};

// The settings come by value, so setting the output here leaves the caller's copy alone and one
// set can serve several runs.
Outcome run(BatchRunSettings settings, const std::filesystem::path& output, BatchTurns* turns = nullptr) {
    settings.output = u16(output);
    Outcome out;
    out.report = run_batch(settings, turns);
    // The marker stands for no regular file at that path, a folder or device included. A file left
    // by an earlier run would be read as if new, so a test that expects no output needs a name no
    // other run writes.
    out.output = std::filesystem::is_regular_file(output) ? read_file(output) : "<none>";
    return out;
}

TEST(BatchRun, FastRoadsWriteThePlainRoadsBytes) {
    Lines g(4242);
    TempDir dir;
    for (int round = 0; round < 400; ++round) {
        std::u16string pre, last;
        // Only the two texts are wanted; the run's settings get them directly.
        g.cleaning(pre, last);
        std::vector<std::u16string> lists;
        for (std::size_t l = 0, n = 1 + g.below(3); l < n; ++l) {
            std::string bytes;
            // Now and then one list beyond the reader's first block.
            const std::size_t size = round % 50 == 0 && l == 0 ? testing::block + 5000 : 200 + g.below(6000);
            const char* main = terminators[g.below(3)];
            while (bytes.size() < size) {
                bytes += g.line(gbk(pre), gbk(last));
                // Here a CR, an empty line and an LF may melt into one terminator. That does no
                // harm, as no list of lines is kept and both roads read the same bytes.
                bytes += g.chance(95) ? main : terminators[g.below(3)];
            }
            if (g.chance(30)) bytes += g.line(gbk(pre), gbk(last));  // the last line without a terminator
            const auto path = dir / ("list" + std::to_string(l) + ".txt");
            write_file(path, bytes);
            lists.push_back(u16(path));
        }
        // The request comes from a fresh line and not from one in the lists, so some rounds keep
        // few lines or none.
        const CompiledCriteria compiled = Criteria::compile(g.wanted(g.line(gbk(pre), gbk(last))));
        if (!compiled.criteria) continue;
        // The settings hold a pointer to the criteria, so the compiled result has to outlive every
        // run of this round.
        BatchRunSettings settings{.lists = lists, .pre_del = pre, .last_del = last, .criteria = &*compiled.criteria};
        settings.plain_road = true;
        const Outcome plain = run(settings, dir / "plain.txt");
        settings.plain_road = false;
        ScriptedTurns turns({1, 5000, 3, 70000, 17});
        // Half the fast runs have no turns at all, which lets stretches grow without being cut.
        // The output may not depend on that.
        const Outcome fast = run(settings, dir / "fast.txt", g.chance(50) ? &turns : nullptr);
        ASSERT_EQ(plain.report.end, RunEnd::finished);
        ASSERT_EQ(fast.report.end, RunEnd::finished);
        ASSERT_EQ(fast.output, plain.output) << "round " << round;
        ASSERT_EQ(fast.report.lines_read, plain.report.lines_read);
        ASSERT_EQ(fast.report.lines_kept, plain.report.lines_kept);
        ASSERT_EQ(fast.report.bytes_read, plain.report.bytes_read);
        // Ties the count to the file itself and not only to the other road's count.
        ASSERT_EQ(fast.report.bytes_written, fast.output.size());
        // Without turns handed to the run, nothing was started or ended and there is nothing to
        // check.
        if (turns.turns > 0) {
            EXPECT_EQ(turns.started, 1);
            EXPECT_EQ(turns.ended, 1);
            EXPECT_LE(turns.last_lines, fast.report.lines_read) << "turns never run ahead of the lines read";
        }
        // On threads, in chunks so small that lines cross their edges: the very same bytes.
        settings.threads = 2 + static_cast<unsigned>(g.below(3));
        // Even rounds use chunks of 1 to 64 bytes, often shorter than a line, and odd ones up to
        // 3000, where a chunk holds many lines.
        settings.chunk_bytes = 1 + g.below(round % 2 == 0 ? 64 : 3000);
        ScriptedTurns chunk_turns({1, 5000, 3});
        const Outcome threaded = run(settings, dir / "threaded.txt", g.chance(50) ? &chunk_turns : nullptr);
        ASSERT_EQ(threaded.report.end, RunEnd::finished);
        ASSERT_EQ(threaded.output, plain.output) << "round " << round << ", on threads";
        EXPECT_EQ(threaded.report.lines_read, plain.report.lines_read);
        EXPECT_EQ(threaded.report.lines_kept, plain.report.lines_kept);
        EXPECT_EQ(threaded.report.bytes_read, plain.report.bytes_read);
        if (chunk_turns.turns > 0) {
            EXPECT_LE(chunk_turns.last_lines, threaded.report.lines_read) << "turns never run ahead of the lines read";
        }
        // Back to one thread, since the same settings go on to the counting runs below.
        settings.threads = 1;

        // Counting or stopping at the first kept line opens no output.
        settings.keep = BatchRunSettings::Keep::count;
        const Outcome counted = run(settings, dir / "counted.txt");
        EXPECT_EQ(counted.report.lines_kept, plain.report.lines_kept);
        EXPECT_EQ(counted.output, "<none>");
        settings.keep = BatchRunSettings::Keep::first;
        const Outcome first = run(settings, dir / "first.txt");
        // One if anything is kept at all, otherwise 0; the plain run tells which.
        EXPECT_EQ(first.report.lines_kept, std::min<std::uint64_t>(1, plain.report.lines_kept));
        EXPECT_EQ(first.output, "<none>");
        if (plain.report.lines_kept > 0) {
            EXPECT_LE(first.report.lines_read, plain.report.lines_read);
        }
    }
}

// With only the window's options, the batch run writes what the window's run writes.
TEST(BatchRun, WindowOptionsWriteTheWindowsOutput) {
    Lines g(777);
    TempDir dir;
    for (int round = 0; round < 300; ++round) {
        std::u16string pre, last;
        g.cleaning(pre, last);
        std::string bytes;
        // Every sixtieth round goes beyond one block, for the same reason as in the test of the
        // roads.
        const std::size_t size = round % 60 == 0 ? testing::block + 3000 : 100 + g.below(8000);
        while (bytes.size() < size) bytes += g.line(gbk(pre), gbk(last)) + terminators[g.chance(90) ? 1 : g.below(3)];
        write_file(dir / "list.txt", bytes);

        CriteriaRequest wanted;
        const std::string seed = g.line(gbk(pre), gbk(last));
        std::u16string text;
        cp936::decode(seed, text);
        // Trimmed, as the command trims its texts and the window its boxes.
        if (const std::u16string t(detail::trim(std::u16string_view(g.text_from(text, 3)))); g.chance(50) && !t.empty())
            wanted.contains.push_back(t);
        // A text that begins at the dot gets an "a" in front, so ".c" becomes "a.c", as in the
        // generated requests.
        if (!wanted.contains.empty() && wanted.contains[0].front() == u'.') wanted.contains[0].insert(0, u"a");
        if (g.chance(60)) wanted.kinds.push_back(kinds[g.below(std::size(kinds))]);
        if (g.chance(40)) {
            wanted.length = g.chance(50) ? LengthForm::at_most : LengthForm::exactly;
            wanted.length_max = 1 + g.below(20);
        }
        wanted.style = static_cast<NameStyle>(g.below(3));
        const CompiledCriteria compiled = Criteria::compile(wanted);
        if (!compiled.criteria) continue;
        // Makes sure that the window can express this request; otherwise the two runs would be
        // given different conditions and a comparison would mean nothing.
        ASSERT_TRUE(compiled.criteria->window_fields().has_value());

        testing::ScriptedHost host;
        host.texts_[TextBox::file_name] = u16(dir / "list.txt");
        host.texts_[TextBox::pre_del] = pre;
        host.texts_[TextBox::last_del] = last;
        host.texts_[TextBox::include_str] = wanted.contains.empty() ? u"" : wanted.contains[0];
        host.texts_[TextBox::domain_kind] = wanted.kinds.empty() ? u"" : wanted.kinds[0];
        // 0 is the entry for no length test. The lengths drawn above stay within 1 to 20, the
        // numbers the window's list offers.
        host.bit = wanted.length == LengthForm::any ? 0 : static_cast<int>(wanted.length_max);
        // Cleared only for an exact length. With any length its state should not matter, as the
        // length is then 0.
        host.check1 = wanted.length != LengthForm::exactly;
        // The window's run takes 2 for digits and 3 for letters; with neither selected it applies
        // no style.
        host.option1 = wanted.style == NameStyle::DigitsOnly ? 2 : wanted.style == NameStyle::LettersOnly ? 3 : 0;
        const testing::ListRun window = testing::run_list(host, dir / "window.txt");
        ASSERT_EQ(window.report.end, RunEnd::finished);

        const BatchRunSettings settings{
            .lists = {u16(dir / "list.txt")}, .pre_del = pre, .last_del = last, .criteria = &*compiled.criteria};
        const Outcome batch = run(settings, dir / "batch.txt");
        ASSERT_EQ(batch.report.end, RunEnd::finished);
        ASSERT_EQ(batch.output, window.output)
            << "round " << round << ": contains '" << gbk(host.texts_[TextBox::include_str]) << "' kind '"
            << gbk(host.texts_[TextBox::domain_kind]) << "' bit " << host.bit << " check1 " << host.check1
            << " option1 " << host.option1 << " pre '" << gbk(pre) << "' last '" << gbk(last) << "'";
        // Equal bytes could still hide a different count of lines passed over, so the counts are
        // compared as well.
        ASSERT_EQ(batch.report.lines_read, window.report.lines_read);
        ASSERT_EQ(batch.report.lines_kept, window.report.lines_kept);
    }
}

// UTF-8 lists, marked or not, chosen or told: the fast roads write the plain road's bytes, and
// an output that begins with a marked list begins with the mark.
TEST(BatchRun, Utf8ListsOnBothRoads) {
    const char* const utf8_pieces[] = {
        "a",    "b",    "7",  "-", ".", " ", "\xE4\xB8\xAD", "\xE6\x96\x87", "\xE3\x80\x80", "\xF0\x9F\x98\x80",
        "\xFF", ".com", ".cn"};
    std::mt19937 random(99);
    TempDir dir;
    // The last text is one character but two UTF-16 units, and the third from the end of the
    // others is a digit, so texts inside and outside ASCII both reach the search.
    const std::u16string texts[] = {u"中", u"a", u"7", u"中文", u"😀"};
    for (int round = 0; round < 200; ++round) {
        // Every third list starts with the UTF-8 mark, which the check at the end of the round
        // relies on.
        std::string bytes = round % 3 == 0 ? "\xEF\xBB\xBF" : "";
        while (bytes.size() < 3000) {
            for (int n = static_cast<int>(random() % 8); n > 0; --n)
                bytes += utf8_pieces[random() % std::size(utf8_pieces)];
            bytes += random() % 2 == 0 ? ".com\n" : ".cn\n";
        }
        write_file(dir / "u.txt", bytes);
        CriteriaRequest wanted;
        if (random() % 2 == 0) wanted.contains.push_back(texts[random() % std::size(texts)]);
        if (random() % 2 == 0) wanted.kinds = {u".cn", u".com"};
        if (random() % 2 == 0)
            wanted.length = LengthForm::range, wanted.length_min = 1, wanted.length_max = 1 + random() % 5;
        // The anchor belongs to the first alternative only: a Chinese character must come first,
        // while the emoji may stand anywhere.
        if (random() % 3 == 0) wanted.regex = std::string("^\\p{Han}|\xF0\x9F\x98\x80");
        if (random() % 3 == 0) wanted.without = u"b";
        const CompiledCriteria compiled = Criteria::compile(wanted);
        if (!compiled.criteria) continue;  // a text longer than the length allows
        BatchRunSettings settings{.lists = {u16(dir / "u.txt")}, .criteria = &*compiled.criteria};
        // Even rounds leave the choice of the code page to the run, so unmarked lists must be
        // recognised from their bytes; odd rounds name UTF-8.
        settings.encoding = round % 2 == 0 ? EncodingOption::automatic : EncodingOption::utf8;
        settings.plain_road = true;
        const Outcome plain = run(settings, dir / "plain.txt");
        settings.plain_road = false;
        const Outcome fast = run(settings, dir / "fast.txt");
        ASSERT_EQ(plain.report.end, RunEnd::finished);
        ASSERT_EQ(fast.output, plain.output) << "round " << round;
        ASSERT_EQ(fast.report.lines_kept, plain.report.lines_kept);
        // Checks both directions: a marked list gives a marked output, even if no line is kept,
        // and an unmarked one gives none.
        EXPECT_EQ(fast.output.starts_with("\xEF\xBB\xBF"), round % 3 == 0);
    }
    // Two marked lists: one mark, at the start.
    write_file(dir / "a.txt", "\xEF\xBB\xBF\xE4\xB8\xAD.cn\n");
    // This list is marked too, so joining the lists byte for byte would put a second mark in the
    // middle of the output.
    write_file(dir / "b.txt", "\xEF\xBB\xBF\xE6\x96\x87.cn\n");
    const CompiledCriteria cn = Criteria::compile({.kinds = {u".cn", u".net"}});
    const Outcome both =
        run({.lists = {u16(dir / "a.txt"), u16(dir / "b.txt")}, .criteria = &*cn.criteria}, dir / "o.txt");
    EXPECT_EQ(both.output, "\xEF\xBB\xBF\xE4\xB8\xAD.cn\n\xE6\x96\x87.cn\n");
}

// An empty request sets no test, so both lines of a list come through and the failures below do
// not depend on any condition.
CompiledCriteria every_line() { return Criteria::compile({}); }

TEST(BatchRun, SeveralListsIntoOneOutputEachLineWithItsListsTerminator) {
    TempDir dir;
    // The last line has no terminator of its own and is written with the list's first one, CR LF.
    write_file(dir / "a.txt", "a.cn\r\nb.com\r\nc.cn");
    write_file(dir / "b.txt", "d.cn\ne.cn\n");
    // An empty list in the middle must neither end the run nor add a line.
    write_file(dir / "c.txt", "");
    write_file(dir / "d.txt", "f.cn\rg.net\r");
    const CompiledCriteria cn = Criteria::compile({.kinds = {u".cn"}});
    const BatchRunSettings settings{
        .lists = {u16(dir / "a.txt"), u16(dir / "b.txt"), u16(dir / "c.txt"), u16(dir / "d.txt")},
        .criteria = &*cn.criteria};
    const Outcome out = run(settings, dir / "out.txt");
    EXPECT_EQ(out.report.end, RunEnd::finished);
    // Each kept line ends as its own list does: CR LF from the first, LF from the second, CR from
    // the last.
    EXPECT_EQ(out.output, "a.cn\r\nc.cn\r\nd.cn\ne.cn\nf.cn\r");
    // 3 + 2 + 0 + 2 lines are read. The two that end in .com and .net are dropped, which leaves 5.
    EXPECT_EQ(out.report.lines_read, 7u);
    EXPECT_EQ(out.report.lines_kept, 5u);
    // The first list has 6 + 7 + 4 bytes. The terminator added to its last line counts as written
    // but not as read.
    EXPECT_EQ(out.report.bytes_read, std::uint64_t{17 + 10 + 0 + 11});
}

TEST(BatchRun, FailuresNameTheirFileAndKeepWhatWasWritten) {
    TempDir dir;
    write_file(dir / "a.txt", "a.cn\nb.cn\n");
    std::filesystem::create_directory(dir / "folder");
    const CompiledCriteria all = every_line();
    auto settings_for = [&](std::vector<std::u16string> lists) {
        return BatchRunSettings{.lists = std::move(lists), .criteria = &*all.criteria};
    };

    // No list there: nothing is created.
    const Outcome none = run(settings_for({u16(dir / "none.txt"), u16(dir / "folder")}), dir / "out.txt");
    EXPECT_EQ(none.report.end, RunEnd::list_missing);
    EXPECT_EQ(none.report.path, u16(dir / "none.txt"));
    ASSERT_EQ(none.report.skipped.size(), 2u);
    // The folder is told apart from the path where nothing is.
    EXPECT_EQ(none.report.skipped[0].error, 0);
    EXPECT_EQ(none.report.skipped[1].end, RunEnd::list_missing);
    EXPECT_EQ(none.report.skipped[1].error, EISDIR);
    EXPECT_EQ(none.output, "<none>");
    EXPECT_FALSE(none.report.started);
    // A missing list beside one that is there: passed over, the other read.
    for (const auto& lists : {std::vector<std::u16string>{u16(dir / "a.txt"), u16(dir / "none.txt")},
                              std::vector<std::u16string>{u16(dir / "folder"), u16(dir / "a.txt")}}) {
        const Outcome out = run(settings_for(lists), dir / "out.txt");
        EXPECT_EQ(out.report.end, RunEnd::finished);
        ASSERT_EQ(out.report.skipped.size(), 1u);
        EXPECT_EQ(out.report.skipped[0].end, RunEnd::list_missing);
        EXPECT_NE(out.report.skipped[0].path, u16(dir / "a.txt"));
        EXPECT_EQ(out.output, "a.cn\nb.cn\n");
    }
    // The output is one of the lists: refused before anything changes.
    const Outcome onto = run(settings_for({u16(dir / "a.txt"), u16(dir / "a.txt")}), dir / "a.txt");
    EXPECT_EQ(onto.report.end, RunEnd::output_is_list);
    EXPECT_EQ(read_file(dir / "a.txt"), "a.cn\nb.cn\n");
    // A write that fails is told with the output's name, and counts only what reached it.
    const Outcome full = run(settings_for({u16(dir / "a.txt")}), "/dev/full");
    EXPECT_EQ(full.report.end, RunEnd::output_not_written);
    EXPECT_EQ(full.report.path, u"/dev/full");
    EXPECT_EQ(full.report.lines_kept, 0u);
    // Standard output given as an open file is written from where it stands.
    write_file(dir / "shared.txt", "before\n");
    const int fd = ::open((dir / "shared.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    BatchRunSettings to_fd = settings_for({u16(dir / "a.txt")});
    to_fd.output_fd = fd;
    const Outcome appended = run(to_fd, dir / "unused.txt");
    EXPECT_EQ(appended.report.end, RunEnd::finished);
    EXPECT_EQ(read_file(dir / "shared.txt"), "before\na.cn\nb.cn\n");
    EXPECT_EQ(appended.output, "<none>");
}

// A line longer than the line limit ends the run with its number, whichever road reads it and
// wherever it stands; the lines before it are written, and a line of the limit's very length
// is read as any other.
TEST(BatchRun, ALineLongerThanTheLimitEndsTheRun) {
    TempDir dir;
    constexpr std::size_t limit = std::size_t{256} << 10;  // above the one-thread reader's block
    std::string before, after;
    for (int i = 0; i < 20000; ++i) (i < 10000 ? before : after) += "n" + std::to_string(i) + ".cn\n";
    const std::string at_limit = std::string(limit, 'a') + "\n";
    const std::string over = std::string(limit + 1, 'b');
    const struct {
        const char* name;
        std::string list;
        std::uint64_t line;  // 0: no line too long
        std::string kept;
    } rows[] = {
        {"the first line", over + "\n" + before, 1, ""},
        {"a line in the middle", before + at_limit + over + "\r\n" + after, 10002, before + at_limit},
        {"the last line, without a terminator", before + over, 10001, before},
        {"a line of the limit's length", before + at_limit + after, 0, before + at_limit + after},
    };
    const CompiledCriteria all = every_line();
    for (const unsigned threads : {1u, 4u}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (threads == 1 ? ", one thread" : ", chunks read at offsets"));
            write_file(dir / "list.txt", row.list);
            // With no earlier output, the lines before the long one are put in place.
            std::filesystem::remove(dir / "out.txt");
            const Outcome out = run({.lists = {u16(dir / "list.txt")},
                                     .criteria = &*all.criteria,
                                     .threads = threads,
                                     .chunk_bytes = 4096,
                                     .line_limit = limit},
                                    dir / "out.txt");
            EXPECT_EQ(out.report.end, row.line == 0 ? RunEnd::finished : RunEnd::line_too_long);
            EXPECT_EQ(out.report.line, row.line);
            EXPECT_TRUE(out.output == row.kept) << out.output.size() << " bytes instead of " << row.kept.size();
            if (row.line != 0) {
                EXPECT_EQ(out.report.path, u16(dir / "list.txt"));
                EXPECT_EQ(end_message(out.report), u"域名列表文件第 " + u16(std::to_string(row.line)) +
                                                       u" 行太长（超过 262144 字节），生成已中止：" +
                                                       u16(dir / "list.txt"));
                EXPECT_EQ(end_message_english(out.report), u"line " + u16(std::to_string(row.line)) +
                                                               u" of the list file " + u16(dir / "list.txt") +
                                                               u" is longer than 262144 bytes; the run stopped");
            }
        }
    }
}

// A folder that takes no new file, holding a file the user may write: the file is written in
// place, with no hidden file left beside it. A run that fails there cannot keep the earlier
// file, which was emptied to be written; it leaves the whole lines written before the failure.
// Run in a child that is no one in particular (uid and gid 65534) when the tests run as root,
// whom permissions do not stop; otherwise in a folder the user has made read-only.
TEST(BatchRun, AFolderThatTakesNoNewFileHasItsFileWrittenInPlace) {
    TempDir dir;
    const auto folder = dir / "locked";
    const auto output = folder / "out.txt";
    constexpr std::size_t limit = std::size_t{256} << 10;
    std::string before;
    for (int i = 0; i < 5000; ++i) before += "n" + std::to_string(i) + ".cn\r\n";
    const struct {
        const char* name;
        std::string list;
        RunEnd end;
        std::string left;  // what the output holds afterwards
    } rows[] = {
        {"a run that finishes", before, RunEnd::finished, before},
        {"a run ended by a line too long", before + std::string(limit + 1, 'b') + "\n", RunEnd::line_too_long, before},
    };
    const CompiledCriteria all = every_line();
    const bool root = ::geteuid() == 0;
    for (const unsigned threads : {1u, 4u}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (threads == 1 ? ", one thread" : ", in chunks"));
            std::filesystem::remove_all(folder);
            std::filesystem::create_directory(folder);
            write_file(dir / "list.txt", row.list);
            // Longer than what is written, so that a file not emptied first shows.
            std::string yesterday;
            for (int i = 0; i < 10000; ++i) yesterday += "yesterday.cn\r\n";
            write_file(output, yesterday);
            // The list readable and the output writable by the child, the folder not.
            std::filesystem::permissions(dir.path(), std::filesystem::perms::others_exec,
                                         std::filesystem::perm_options::add);
            std::filesystem::permissions(dir / "list.txt", std::filesystem::perms::others_read,
                                         std::filesystem::perm_options::add);
            std::filesystem::permissions(output, std::filesystem::perms::all, std::filesystem::perm_options::add);
            if (!root)
                std::filesystem::permissions(
                    folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
            constexpr int cannot_drop = 120, folder_takes_files = 121;
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(cannot_drop);
                // A user whom the folder still lets in (one with the power to override it) tests nothing.
                const std::string probe = (folder / "probe").string();
                if (const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) {
                    ::close(fd);
                    ::unlink(probe.c_str());
                    ::_exit(folder_takes_files);
                }
                const RunReport report = run_batch({.lists = {u16(dir / "list.txt")},
                                                    .output = u16(output),
                                                    .criteria = &*all.criteria,
                                                    .threads = threads,
                                                    .chunk_bytes = 4096,
                                                    .line_limit = limit});
                ::_exit(static_cast<int>(report.end));
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
            ASSERT_TRUE(WIFEXITED(status));
            if (WEXITSTATUS(status) == cannot_drop || WEXITSTATUS(status) == folder_takes_files)
                GTEST_SKIP() << (WEXITSTATUS(status) == cannot_drop
                                     ? "could not run as an unprivileged user"
                                     : "this user may create files in a read-only folder");
            EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(row.end));
            EXPECT_TRUE(read_file(output) == row.left) << read_file(output).size() << " bytes";
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                names.push_back(entry.path().filename().string());
            EXPECT_EQ(names, std::vector<std::string>{"out.txt"}) << "nothing beside the file";
        }
    }
}

}  // namespace
}  // namespace tarvolen

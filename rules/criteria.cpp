// SPDX-License-Identifier: MIT
#include "rules/criteria.hpp"

#include "files/unicode_text.hpp"

#include <re2/re2.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <map>

namespace tarvolen {
namespace {

using detail::fold_ascii;
using detail::is_ascii_letter;
using detail::is_digit;
using detail::is_vowel;
using detail::unit;

// With ignore_case the regex is matched case-insensitively by RE2, which folds by Unicode's
// rules. So that only ASCII letters pair up, every other character reaches RE2 as a caseless
// private-use character of plane 15, in the pattern and in the line alike; the mapping keeps
// the order of code points, so a class range keeps the characters it held. Characters beyond
// the BMP, rare in a list and never in a GBK one, all become U+10FFFF, in the pattern and in the
// line: under -i the regex does not tell them apart.
constexpr UChar32 caseless(UChar32 c) noexcept { return c < 0x80 ? c : c <= 0xFFFF ? c + 0xF0000 : 0x10FFFF; }

// The line as RE2 reads it: UTF-8, a surrogate pair as its one character, a lone surrogate
// (a byte the list's code page does not map) as U+FFFD.
template <typename Out>
void regex_text(std::u16string_view line, bool ignore_case, Out& out) {
    // One character leaves per turn. The units D83D DE00 go out as the single character U+1F600,
    // so a "." in the regex consumes the pair at once.
    for (std::size_t i = 0; i < line.size(); ++i) {
        UChar32 c = line[i];
        if (U16_IS_LEAD(c) && i + 1 < line.size() && U16_IS_TRAIL(line[i + 1])) {
            c = U16_GET_SUPPLEMENTARY(c, line[i + 1]);
            // Steps over the trail unit, which would otherwise be read again on the next turn as a
            // lone surrogate.
            ++i;
        } else if (U_IS_SURROGATE(c)) {
            c = 0xFFFD;
        }
        // Comes after the surrogate handling, because the mapping works on whole code points. The
        // Kelvin sign U+212A, which RE2 would pair with "k", becomes U+F212A and pairs with
        // nothing.
        if (ignore_case) c = caseless(c);
        char bytes[U8_MAX_LENGTH];
        std::size_t n = 0;
        U8_APPEND_UNSAFE(bytes, n, c);
        out.append(bytes, n);
    }
}

// A fixed buffer for the usual short line, so that a regex on a decoded line costs no allocation.
class SmallText {
public:
    // A non-empty heap_ doubles as the flag that the text has outgrown the array. From then on
    // even a piece that would fit the array goes to the heap, or the order of the bytes would be
    // lost.
    void append(const char* bytes, std::size_t n) {
        if (heap_.empty() && size_ + n <= stack_.size()) {
            std::copy(bytes, bytes + n, stack_.data() + size_);
            size_ += n;
            return;
        }
        // The bytes gathered so far move over first. With 510 bytes in the array and 4 more to
        // come, 514 exceeds 512, so heap_ receives the 510 and then the 4.
        if (heap_.empty()) heap_.assign(stack_.data(), size_);
        heap_.append(bytes, n);
    }
    // The view points into this object: it holds only until the next append and no longer than the
    // object lives.
    re2::StringPiece view() const {
        return heap_.empty() ? re2::StringPiece(stack_.data(), size_) : re2::StringPiece(heap_);
    }

private:
    // Left uninitialised; only the first size_ bytes have been written and may be read.
    std::array<char, 512> stack_;
    std::size_t size_ = 0;
    std::string heap_;
};

// Whether the pattern names a character above U+007F by number or by property, or uses \C:
// with ignore_case such a character no longer reaches RE2 as itself.
bool names_non_ascii(std::string_view pattern) {
    // Gives -1 for a character that is no hex digit, which ends the digit loops below.
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '\\' || i + 1 >= pattern.size()) continue;
        // Consumes the escaped character along with its backslash. In \\p the second backslash is
        // used up here, so the p after it counts as plain text and not as a property escape.
        const char e = pattern[++i];
        if (e == 'Q') {
            // Literal text up to \E.
            const std::size_t end = pattern.find("\\E", i + 1);
            // Without a closing \E the literal text runs to the end of the pattern, so no escape
            // can follow.
            if (end == std::string_view::npos) return false;
            // Lands on the E; the loop's own increment then moves past it.
            i = end + 1;
        } else if (e == 'p' || e == 'P' || e == 'C') {
            return true;
        } else if (e == 'x') {
            long value = 0;
            if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
                // Stops as soon as the value reaches 0x80, since the answer is then known and a
                // long run of digits cannot overflow. For \x{4E2D} the value goes 4, 4E, 4E2 and
                // the loop ends there.
                for (std::size_t j = i + 2; j < pattern.size() && hex(pattern[j]) >= 0 && value < 0x80; ++j)
                    value = value * 16 + hex(pattern[j]);
            } else {
                // The form without braces takes at most two digits: \x7F gives 127 and is
                // accepted, \x80 gives 128 and is reported.
                for (std::size_t j = i + 1; j < i + 3 && j < pattern.size() && hex(pattern[j]) >= 0; ++j)
                    value = value * 16 + hex(pattern[j]);
            }
            if (value >= 0x80) return true;
        } else if (e >= '0' && e <= '7') {
            long value = 0;
            // Starts at e itself, the first of up to three octal digits: \177 is 127 and is
            // accepted, \200 is 128 and is reported.
            for (std::size_t j = i; j < i + 3 && j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '7'; ++j)
                value = value * 8 + (pattern[j] - '0');
            if (value >= 0x80) return true;
        }
    }
    return false;
}

// U8_NEXT advances i and gives a negative c for an ill-formed sequence. caseless_pattern relies on
// this check having passed, because it encodes c again without looking at its sign.
bool valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

// Needs valid UTF-8. Only characters written out in the pattern are mapped: "é" becomes U+F00E9,
// but an escape such as \xE9 is spelled in ASCII and stays as it is, so it could not meet the
// mapped line. That is why names_non_ascii refuses such escapes under ignore_case.
std::string caseless_pattern(std::string_view pattern) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(pattern.data());
    const auto n = static_cast<int32_t>(pattern.size());
    std::string out;
    for (int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        c = caseless(c);
        char bytes[U8_MAX_LENGTH];
        std::size_t k = 0;
        U8_APPEND_UNSAFE(bytes, k, c);
        out.append(bytes, k);
    }
    return out;
}

// Works unit by unit, so the length stays the same and the length bounds computed from folded
// texts hold for the texts as given.
std::u16string folded(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = static_cast<char16_t>(fold_ascii(c));
    return out;
}

bool has_dot(std::u16string_view text) { return text.find(u'.') != std::u16string_view::npos; }

bool occurs_in(std::u16string_view text, std::u16string_view part) {
    return text.find(part) != std::u16string_view::npos;
}

// A set of characters one position of a name part may hold. Non-ASCII characters are either
// all but finitely many (`any_other`) or at most one named one.
struct CharSet {
    // One bit per ASCII character: word u >> 6, bit u & 63. The letter "a", 97, is bit 33 of word
    // 1. Both helpers below need u under 128.
    std::uint64_t ascii[2] = {0, 0};
    bool any_other = false;
    std::optional<char16_t> other;

    bool empty() const { return ascii[0] == 0 && ascii[1] == 0 && !any_other && !other; }
    bool has_ascii(std::uint32_t u) const { return (ascii[u >> 6] >> (u & 63) & 1) != 0; }
    void add_ascii(std::uint32_t u) { ascii[u >> 6] |= std::uint64_t{1} << (u & 63); }
    // A named non-ASCII character survives if the other side names the same one or admits any
    // other: "é" with any_other gives "é", while "é" with "ü" gives nothing.
    CharSet operator&(const CharSet& o) const {
        CharSet r;
        r.ascii[0] = ascii[0] & o.ascii[0];
        r.ascii[1] = ascii[1] & o.ascii[1];
        r.any_other = any_other && o.any_other;
        if (other && (o.any_other || o.other == other)) r.other = other;
        if (o.other && any_other) r.other = o.other;
        return r;
    }
};

}  // namespace

// Checks a request and fills a Criteria from it; each check names the option at fault.
class CriteriaCompiler {
public:
    explicit CriteriaCompiler(const CriteriaRequest& wanted) : wanted_(wanted) {}

    // The order matters: build relies on what the two checks established, check_satisfiable reads
    // the fields build filled, and the regex is compiled last. It is meant for one call per
    // object, since the result or the error is moved out.
    CompiledCriteria run() {
        if (!check_texts() || !check_forms()) return refused();
        build();
        // When no option needs a dot, a line without one can still pass, so there is no conflict
        // to look for in the name part.
        if (c_.needs_dot_ && !check_satisfiable()) return refused();
        if (wanted_.regex && !compile_regex()) return refused();
        return CompiledCriteria{std::move(c_), {}};
    }

private:
    CompiledCriteria refused() { return CompiledCriteria{std::nullopt, std::move(error_)}; }

    // Returns false so that a check can record its error and give up in one return statement.
    bool fail(std::string chinese, std::string english, std::string value = {}) {
        error_ = {std::move(chinese), std::move(english), std::move(value)};
        return false;
    }
    bool no_line(const std::string& chinese, const std::string& english, std::string value = {}) {
        return fail("这些条件不会让任何一行通过：" + chinese, "no line can pass these options: " + english,
                    std::move(value));
    }

    // Emptiness is tested before anything else because the later loops call front(), which needs a
    // text with at least one character.
    bool check_texts() {
        const std::pair<const std::vector<std::u16string>*, const char*> lists[] = {
            {&wanted_.contains, "--contains"},
            {&wanted_.exclude, "--exclude"},
            {&wanted_.starts_with, "--starts-with"},
            {&wanted_.ends_with, "--ends-with"},
            {&wanted_.kinds, "--kind"}};
        for (const auto& [texts, option] : lists)
            for (const std::u16string& text : *texts)
                if (text.empty()) return empty_text(option);
        const std::pair<const std::optional<std::u16string>*, const char*> singles[] = {
            {&wanted_.without, "--without"}, {&wanted_.shape, "--shape"}, {&wanted_.mask, "--mask"}};
        for (const auto& [text, option] : singles)
            if (*text && (*text)->empty()) return empty_text(option);
        if (wanted_.regex && wanted_.regex->empty()) return empty_text("--regex");

        for (const std::u16string& kind : wanted_.kinds)
            if (kind.front() != u'.')
                return fail("--kind 必须以“.”开头，例如 .com.cn", "--kind must begin with \".\", as in .com.cn",
                            utf8_text(kind));
        // judge looks for an occurrence that starts inside the name part, and a text beginning
        // with "." could not start there. A dot further on is allowed, so "abc.c" may run over
        // into the suffix.
        for (const std::u16string& text : wanted_.contains)
            if (text.front() == u'.')
                return fail("--contains 不能以“.”开头", "--contains cannot begin with \".\"", utf8_text(text));
        const std::pair<const std::vector<std::u16string>*, const char*> name_lists[] = {
            {&wanted_.exclude, "--exclude"},
            {&wanted_.starts_with, "--starts-with"},
            {&wanted_.ends_with, "--ends-with"}};
        for (const auto& [texts, option] : name_lists)
            for (const std::u16string& text : *texts)
                if (has_dot(text)) return dot_in_name(option, text);
        if (wanted_.without && has_dot(*wanted_.without)) return dot_in_name("--without", *wanted_.without);
        if (wanted_.mask && has_dot(*wanted_.mask)) return dot_in_name("--mask", *wanted_.mask);
        return true;
    }

    bool empty_text(const std::string& option) {
        return fail(option + " 的文字不能为空", option + " takes a text that is not empty");
    }
    bool dot_in_name(const std::string& option, std::u16string_view text) {
        return fail(option + " 只看域名主体（第一个“.”之前），其中不会有“.”",
                    option + " looks at the name part (before the first \".\"), which never holds \".\"",
                    utf8_text(text));
    }

    // Establishes the ranges build depends on: a shape made of A-Z only, which indexes a table of
    // 26, and at most 63 positions in shape and mask, so positions fit in a std::uint8_t.
    bool check_forms() {
        const std::size_t lo = wanted_.length_min, hi = wanted_.length_max;
        switch (wanted_.length) {
            case LengthForm::any: break;
            case LengthForm::at_most:
            case LengthForm::exactly:
                // Both forms carry their single number in length_max; length_min is not read for
                // them.
                if (hi < 1 || hi > max_name_length)
                    return fail("--length 必须是 1 到 63 的整数", "--length takes a whole number from 1 to 63",
                                std::to_string(hi));
                break;
            case LengthForm::range:
                if (lo < 1 || hi > max_name_length)
                    return fail("--length 的范围必须在 1 到 63 之内", "--length takes a range within 1 to 63",
                                std::to_string(lo) + "-" + std::to_string(hi));
                // Together with the check above this gives 1 <= lo <= hi <= 63. A range such as
                // 5-0 gets past the first check and is caught here.
                if (lo > hi)
                    return fail("--length 的范围颠倒了，MIN 不能大于 MAX",
                                "--length takes MIN-MAX with MIN not above MAX",
                                std::to_string(lo) + "-" + std::to_string(hi));
                break;
        }
        if (wanted_.shape) {
            const std::u16string& shape = *wanted_.shape;
            const bool letters =
                std::all_of(shape.begin(), shape.end(), [](char16_t c) { return c >= u'A' && c <= u'Z'; });
            if (!letters || shape.size() > max_name_length)
                return fail("--shape 只能是 1 到 63 个大写字母 A–Z，例如 AABB",
                            "--shape takes 1 to 63 letters A-Z, as in AABB", utf8_text(shape));
        }
        if (wanted_.mask && wanted_.mask->size() > max_name_length)
            return fail("--mask 最多 63 个字符", "--mask takes at most 63 characters", utf8_text(*wanted_.mask));
        if (wanted_.style == NameStyle::DigitsOnly && wanted_.ascii_letters)
            return fail("--digits 与 --ascii-letters 只能选一个", "--digits and --ascii-letters exclude each other");
        if (wanted_.style == NameStyle::DigitsOnly && wanted_.no_digits)
            return fail("--digits 与 --no-digits 只能选一个", "--digits and --no-digits exclude each other");
        return true;
    }

    // Cannot fail. It turns the checked request into the form judge reads, then derives the flags
    // and the length bounds, which depend on the fields set before them.
    void build() {
        const bool fold = wanted_.ignore_case;
        // The option texts are folded once here, so judge has to fold only the characters of the
        // line.
        auto texts = [&](const std::vector<std::u16string>& given) {
            std::vector<std::u16string> out;
            for (const std::u16string& text : given) out.push_back(fold ? folded(text) : text);
            return out;
        };
        c_.ignore_case_ = fold;
        c_.contains_ = texts(wanted_.contains);
        c_.exclude_ = texts(wanted_.exclude);
        c_.starts_with_ = texts(wanted_.starts_with);
        c_.ends_with_ = texts(wanted_.ends_with);
        c_.kinds_ = texts(wanted_.kinds);
        c_.length_form_ = wanted_.length;
        // The bounds by form: "exactly 5" gives 5 and 5, the range 3-6 gives 3 and 6, and "at most
        // 5" first gets 5 and 5, after which the lower bound is reset to 0 below.
        c_.length_min_ = wanted_.length == LengthForm::range ? wanted_.length_min : wanted_.length_max;
        c_.length_max_ = wanted_.length_max;
        if (wanted_.length == LengthForm::at_most) c_.length_min_ = 0;
        c_.style_ = wanted_.style;
        c_.ascii_letters_ = wanted_.ascii_letters;

        // Under ignore_case both cases of a letter are marked, so character_allowed can look a
        // character up as it stands in the line, without folding it.
        auto forbid = [&](std::uint32_t u) {
            if (u < 0x80) {
                c_.forbidden_ascii_[u >> 6] |= std::uint64_t{1} << (u & 63);
                if (fold && is_ascii_letter(u)) {
                    // The two cases of an ASCII letter differ only in bit 0x20: "a" is 0x61 and
                    // "A" is 0x41.
                    const std::uint32_t other = u ^ 0x20;
                    c_.forbidden_ascii_[other >> 6] |= std::uint64_t{1} << (other & 63);
                }
            } else {
                c_.forbidden_non_ascii_ += static_cast<char16_t>(u);
            }
        };
        if (wanted_.no_digits)
            for (char16_t d = u'0'; d <= u'9'; ++d) forbid(d);
        if (wanted_.no_hyphen) forbid(u'-');
        if (wanted_.without)
            for (const char16_t ch : *wanted_.without) forbid(ch);
        if (wanted_.ascii_letters) {
            // Forbids digits, the hyphen and the remaining ASCII non-letters; non-ASCII characters
            // are closed off by a flag instead of a list.
            for (std::uint32_t u = 0; u < 0x80; ++u)
                if (!is_ascii_letter(u)) forbid(u);
            c_.forbid_non_ascii_ = true;
        }
        // character_allowed searches this string with a binary search, which needs it sorted.
        std::sort(c_.forbidden_non_ascii_.begin(), c_.forbidden_non_ascii_.end());
        // Lets judge skip the per-character loop when nothing was forbidden.
        c_.character_test_ = wanted_.no_digits || wanted_.no_hyphen || wanted_.without || wanted_.ascii_letters;

        if (wanted_.mask) {
            using Kind = Criteria::MaskSlot::Kind;
            for (const char16_t ch : *wanted_.mask) {
                Criteria::MaskSlot slot;
                // Only the capitals L, N, C, V and "?" are codes; anything else stands for itself.
                // The mask "LL88" asks for two letters followed by two literal 8s, and a
                // lower-case "l" is a literal.
                switch (ch) {
                    case u'L': slot.kind = Kind::letter; break;
                    case u'N': slot.kind = Kind::digit; break;
                    case u'C': slot.kind = Kind::consonant; break;
                    case u'V': slot.kind = Kind::vowel; break;
                    case u'?': slot.kind = Kind::any; break;
                    default:
                        slot.kind = Kind::literal;
                        // Folded like the option texts, since judge compares it with a folded
                        // character of the line.
                        slot.literal = fold ? static_cast<char16_t>(fold_ascii(ch)) : ch;
                }
                c_.mask_.push_back(slot);
            }
        }
        if (wanted_.shape) {
            // Letters are numbered in the order they first appear, and the position of each first
            // appearance is kept. AABB gives the groups 0,0,1,1 with firsts 0,2; ABBA gives
            // 0,1,1,0 with firsts 0,1.
            std::array<int, 26> group_of{};
            group_of.fill(-1);
            for (std::size_t i = 0; i < wanted_.shape->size(); ++i) {
                int& group = group_of[static_cast<std::size_t>((*wanted_.shape)[i] - u'A')];
                if (group < 0) {
                    group = static_cast<int>(c_.shape_firsts_.size());
                    c_.shape_firsts_.push_back(static_cast<std::uint8_t>(i));
                }
                c_.shape_groups_.push_back(static_cast<std::uint8_t>(group));
            }
        }

        // Options that window_fields can express and that also demand a dot. "At most" and
        // LettersOnly are left out because a line without a dot can pass them.
        const bool window_dot = !wanted_.contains.empty() || !wanted_.kinds.empty() ||
                                wanted_.length == LengthForm::exactly || wanted_.style == NameStyle::DigitsOnly;
        // Options for which window_fields fills no field; one of them is enough to rule that form
        // out. An option added to the request belongs here if it needs a dot and has no such
        // field.
        const bool new_test = wanted_.length == LengthForm::range || !wanted_.exclude.empty() ||
                              !wanted_.starts_with.empty() || !wanted_.ends_with.empty() || c_.character_test_ ||
                              wanted_.shape || wanted_.mask || wanted_.regex;
        c_.needs_dot_ = window_dot || new_test;
        // True when no option depends on the order or combination of the name's characters or on a
        // regex. Length, kind and style may still be set.
        c_.only_character_tests_ = wanted_.contains.empty() && wanted_.exclude.empty() && wanted_.starts_with.empty() &&
                                   wanted_.ends_with.empty() && !wanted_.shape && !wanted_.mask && !wanted_.regex;
        // window_fields hands over only the first text and the first kind and says nothing about
        // case, so more than one of either, or ignore_case, must clear this flag.
        c_.window_only_ =
            !new_test && wanted_.contains.size() <= 1 && wanted_.kinds.size() <= 1 && !wanted_.ignore_case;
        name_bounds();
        // Kinds and contained texts need no mention, because either of them already sets
        // needs_dot_.
        c_.tests_nothing_ = !c_.needs_dot_ && wanted_.length == LengthForm::any && wanted_.style == NameStyle::Any;
    }

    // A character the per-character options let into the name part. A one-character
    // exclusion keeps that character out as surely as --without does.
    bool allowed(std::uint32_t u) const {
        if (!c_.name_may_hold(static_cast<char16_t>(u))) return false;
        // Only exclusions of length one can be decided for a single character. Longer ones depend
        // on the neighbours and are looked at in text_fits.
        for (const std::u16string& text : c_.exclude_)
            if (text.size() == 1 && text[0] == (c_.ignore_case_ ? fold_ascii(u) : u)) return false;
        return true;
    }

    // Characters stand for themselves; with ignore_case a lower-case letter stands for both cases.
    CharSet base_set() const {
        CharSet set;
        // Under ignore_case the capitals are left out. The subtraction is unsigned, so a character
        // below "A" wraps to a huge number and the one comparison covers both ends of the range.
        for (std::uint32_t u = 0; u < 0x80; ++u)
            if (allowed(u) && !(c_.ignore_case_ && u - u'A' < 26)) set.add_ascii(u);
        // Stays true even if some non-ASCII characters are forbidden, since that list is finite.
        // Whoever asks about a particular character must therefore also call allowed, as holds and
        // slot_set do.
        set.any_other = c_.name_may_hold_non_ascii();
        return set;
    }

    // Narrows the base set to what one mask position accepts. Letter, digit, vowel and consonant
    // slots hold ASCII only; a non-ASCII character can come in through "?" or as a literal.
    CharSet slot_set(const CharSet& base, const Criteria::MaskSlot& slot) const {
        using Kind = Criteria::MaskSlot::Kind;
        if (slot.kind == Kind::any) return base;
        CharSet set;
        if (slot.kind == Kind::literal) {
            if (slot.literal < 0x80) {
                if (base.has_ascii(slot.literal)) set.add_ascii(slot.literal);
            } else if (allowed(slot.literal)) {
                set.other = slot.literal;
            }
            return set;
        }
        for (std::uint32_t u = 0; u < 0x80; ++u) {
            if (!base.has_ascii(u)) continue;
            const bool in = slot.kind == Kind::digit    ? is_digit(u)
                            : slot.kind == Kind::letter ? is_ascii_letter(u)
                            : slot.kind == Kind::vowel  ? is_vowel(u)
                                                        : is_ascii_letter(u) && !is_vowel(u);
            if (in) set.add_ascii(u);
        }
        return set;
    }

    // Expects c already folded when ignore_case is on, because the sets then hold no capitals.
    bool holds(const CharSet& set, char16_t c) const {
        return c < 0x80 ? set.has_ascii(c) : set.other == c || (set.any_other && allowed(c));
    }

    // Whether `text` can stand in the name part at `offset` of the positions' sets.
    bool fits_at(const std::vector<CharSet>& sets, std::u16string_view text, std::size_t offset) const {
        // The caller must make sure that offset plus the length of the text does not exceed the
        // number of positions.
        for (std::size_t i = 0; i < text.size(); ++i)
            if (!holds(sets[offset + i], text[i])) return false;
        return true;
    }

    // Whether the text can stand in the name part of the fixed positions' sets (anywhere, at the
    // start, at the end), or in any name part when the positions are not fixed.
    enum class Place { anywhere, start, end };
    bool text_fits(std::u16string_view text, Place place, const CharSet& base, const std::vector<CharSet>& sets,
                   std::size_t hi) const {
        if (text.size() > hi) return false;
        // A text that itself contains an excluded text can never be in a passing name: with "b"
        // excluded, "abc" is impossible wherever it stands.
        for (const std::u16string& excluded : c_.exclude_)
            if (occurs_in(text, excluded)) return false;
        // With no fixed positions the place makes no difference, and the characters alone decide.
        if (sets.empty()) {
            for (const char16_t c : text)
                if (!holds(base, c)) return false;
            return true;
        }
        // Cannot wrap: positions are fixed only when lo equals hi, so hi is sets.size() and the
        // first test has already turned away longer texts.
        const std::size_t last = sets.size() - text.size();
        if (place == Place::start) return fits_at(sets, text, 0);
        if (place == Place::end) return fits_at(sets, text, last);
        // For the text "88" and the mask "LL88", last is 2. Offsets 0 and 1 fail because a letter
        // slot cannot hold 8, and offset 2 fits.
        for (std::size_t offset = 0; offset <= last; ++offset)
            if (fits_at(sets, text, offset)) return true;
        return false;
    }

    // Different letters of the shape need different characters: a matching of the shape's
    // groups to characters, by augmenting paths. Groups that may take any of unboundedly many
    // non-ASCII characters always find one of their own.
    static bool distinct_characters(const std::vector<CharSet>& groups) {
        // Maps a character to the group that holds it at the moment; an augmenting step may hand
        // it to another group.
        std::map<std::uint32_t, std::size_t> owner;
        auto candidates = [&](std::size_t g) {
            std::vector<std::uint32_t> out;
            for (std::uint32_t u = 0; u < 0x80; ++u)
                if (groups[g].has_ascii(u)) out.push_back(u);
            if (groups[g].other) out.push_back(*groups[g].other);
            return out;
        };
        std::vector<std::vector<std::uint32_t>> options(groups.size());
        for (std::size_t g = 0; g < groups.size(); ++g) options[g] = candidates(g);
        std::vector<bool> seen;
        // Finds a character for group g, moving earlier owners if needed. With group 0 able to
        // take a or b and group 1 only a, group 0 first takes a; group 1 then asks for a, group 0
        // moves to b, and both are served.
        auto augment = [&](auto&& self, std::size_t g) -> bool {
            for (const std::uint32_t c : options[g]) {
                // A character is tried once per search, which keeps the recursion from going round
                // in circles.
                if (seen[c]) continue;
                seen[c] = true;
                const auto it = owner.find(c);
                if (it == owner.end() || self(self, it->second)) {
                    owner[c] = g;
                    return true;
                }
            }
            return false;
        };
        for (std::size_t g = 0; g < groups.size(); ++g) {
            if (groups[g].any_other) continue;
            // Reset for each new group. It is indexed by character, and a UTF-16 unit can be as
            // high as 0xFFFF, hence the size.
            seen.assign(0x10000, false);
            if (!augment(augment, g)) return false;
        }
        return true;
    }

    // The name lengths every option allows a line that has a name part.
    void name_bounds() {
        // The largest size_t stands for "no upper limit".
        std::size_t lo = 0, hi = static_cast<std::size_t>(-1);
        auto narrow = [&](std::size_t a, std::size_t b) {
            lo = std::max(lo, a);
            hi = std::min(hi, b);
        };
        // These fields hold a meaningful range only when a length option was given.
        if (c_.length_form_ != LengthForm::any) narrow(c_.length_min_, c_.length_max_);
        // A mask and a shape each fix the length exactly. A mask of 4 with a shape of 3 leaves lo
        // at 4 and hi at 3, which check_satisfiable reports as a conflict.
        if (!c_.mask_.empty()) narrow(c_.mask_.size(), c_.mask_.size());
        if (!c_.shape_groups_.empty()) narrow(c_.shape_groups_.size(), c_.shape_groups_.size());
        // judge turns away an empty name for these two options, so the name needs at least one
        // character.
        if (c_.style_ == NameStyle::DigitsOnly || c_.ascii_letters_) narrow(1, hi);
        // Each contained text is required, so the longest name portion among them sets the lower
        // bound.
        for (const std::u16string& text : c_.contains_) narrow(name_part_of(text).size(), hi);
        auto shortest = [](const std::vector<std::u16string>& texts) {
            std::size_t n = static_cast<std::size_t>(-1);
            for (const std::u16string& t : texts) n = std::min(n, t.size());
            return n;
        };
        // The texts are alternatives and one of them is enough, so only the shortest may raise the
        // lower bound.
        if (!c_.starts_with_.empty()) narrow(shortest(c_.starts_with_), hi);
        if (!c_.ends_with_.empty()) narrow(shortest(c_.ends_with_), hi);
        c_.name_min_ = lo;
        c_.name_max_ = hi;
    }

    // Looks for conflicts that rule out each line with a dot. Returning true means none was found,
    // not that some line must pass: for example, two --contains texts are tested one at a time,
    // not against each other.
    bool check_satisfiable() {
        const std::size_t lo = c_.name_min_, hi = c_.name_max_;
        if (lo > hi)
            return no_line("没有一个名称长度同时满足 --length、--shape、--mask 和各文字的长度",
                           "no name length meets --length, --shape, --mask and the lengths of the texts together");

        const CharSet base = base_set();
        std::vector<CharSet> sets;  // one per position when the length is fixed by a mask or a shape
        if (!c_.mask_.empty() || !c_.shape_groups_.empty()) {
            // With a mask or a shape lo equals hi here and is the length of whichever was given,
            // so indexing the mask and the shape groups by i stays in range.
            for (std::size_t i = 0; i < lo; ++i) {
                sets.push_back(c_.mask_.empty() ? base : slot_set(base, c_.mask_[i]));
                if (sets.back().empty())
                    return no_line(c_.mask_.empty() ? "没有字符能同时满足各字符条件"
                                                    : "--mask 第 " + std::to_string(i + 1) + " 位放不下任何字符",
                                   c_.mask_.empty()
                                       ? "no character meets every character option"
                                       : "no character can stand at position " + std::to_string(i + 1) + " of --mask");
            }
            if (!c_.shape_groups_.empty()) {
                std::vector<CharSet> groups(c_.shape_firsts_.size());
                for (std::size_t g = 0; g < groups.size(); ++g) groups[g] = sets[c_.shape_firsts_[g]];
                for (std::size_t i = 0; i < sets.size(); ++i)
                    groups[c_.shape_groups_[i]] = groups[c_.shape_groups_[i]] & sets[i];
                const bool each =
                    std::none_of(groups.begin(), groups.end(), [](const CharSet& g) { return g.empty(); });
                if (!each || !distinct_characters(groups))
                    return no_line("--shape 要求的各个字符无法同时满足其他条件",
                                   "the characters --shape asks for cannot meet the other options");
            }
        } else if (lo >= 1 && base.empty()) {
            // Only an error if at least one character is required: with lo at 0, a name that is
            // empty, as in ".com", needs no character at all.
            return no_line("没有字符能同时满足各字符条件", "no character meets every character option");
        }

        for (const std::u16string& text : c_.contains_) {
            const std::u16string_view part = name_part_of(text);
            const bool crosses = part.size() < text.size();
            // A text that runs past the dot pins its name portion to the end of the name: for
            // "abc.c" the name must end in "abc". Otherwise the text may stand anywhere.
            if (!text_fits(part, crosses ? Place::end : Place::anywhere, base, sets, hi))
                return no_line("--contains 的文字在域名主体中放不下（与其他条件冲突）",
                               "the text of --contains cannot stand in the name part with the other options",
                               utf8_text(text));
            if (crosses && !c_.kinds_.empty()) {
                const std::u16string_view tail = std::u16string_view(text).substr(part.size());
                // The suffix of a passing line equals one of the kinds in full, so the tail must
                // be the start of one: ".c" agrees with ".com", ".n" does not.
                const bool begins_a_kind = std::any_of(c_.kinds_.begin(), c_.kinds_.end(),
                                                       [&](const std::u16string& k) { return k.starts_with(tail); });
                if (!begins_a_kind)
                    return no_line("--contains 从“.”起的部分不是任何 --kind 的开头",
                                   "no --kind begins with the part of --contains from its \".\"", utf8_text(text));
            }
        }
        const std::pair<const std::vector<std::u16string>*, Place> groups[] = {{&c_.starts_with_, Place::start},
                                                                               {&c_.ends_with_, Place::end}};
        for (const auto& group : groups) {
            const std::vector<std::u16string>* const texts = group.first;
            const Place place = group.second;
            if (texts->empty()) continue;
            // One usable text is enough here, while each --contains text above has to fit.
            const bool one = std::any_of(texts->begin(), texts->end(),
                                         [&](const std::u16string& t) { return text_fits(t, place, base, sets, hi); });
            const std::string option = place == Place::start ? "--starts-with" : "--ends-with";
            if (!one)
                return no_line("没有一个 " + option + " 的文字能与其他条件同时满足",
                               "no text of " + option + " can meet the other options");
        }
        return true;
    }

    // The part of a --contains text that lies in the name part: all of it, or up to its first ".".
    static std::u16string_view name_part_of(std::u16string_view text) { return text.substr(0, text.find(u'.')); }

    bool compile_regex() {
        const std::string& given = *wanted_.regex;
        // Must come before caseless_pattern, which decodes without checking for errors.
        if (!valid_utf8(given)) return fail("--regex 不是有效的 UTF-8 文字", "--regex is not valid UTF-8");
        if (wanted_.ignore_case && names_non_ascii(given))
            return fail("与 -i 同用时，--regex 不能用 \\p、\\P、\\C，也不能用大于 7F 的 \\x 或八进制转义",
                        "with -i, --regex cannot use \\p, \\P, \\C, or a \\x or octal escape above 7F", given);
        RE2::Options options;
        options.set_encoding(RE2::Options::EncodingUTF8);
        // The failure is reported through fail, so RE2 is kept from writing its own message to the
        // log.
        options.set_log_errors(false);
        options.set_case_sensitive(!wanted_.ignore_case);
        // The pattern is mapped exactly when regex_text maps the line. The two sides must change
        // together, or non-ASCII characters would stop matching.
        auto regex = std::make_shared<const RE2>(wanted_.ignore_case ? caseless_pattern(given) : given, options);
        if (!regex->ok()) {
            // The reason as RE2 gives it for the pattern as the user wrote it.
            const RE2 plain(given, options);
            // RE2's reason quotes the part of the pattern at fault.
            return fail("RE2 不接受这个正则表达式：" + plain.error(), "RE2 refuses the regex: " + plain.error());
        }
        // Set only for a regex that compiled, so judge can take a non-null regex_ as ready to use.
        c_.regex_ = std::move(regex);
        return true;
    }

    // A reference, not a copy: the request must outlive the compiler, which holds in
    // Criteria::compile, where the compiler is a temporary.
    const CriteriaRequest& wanted_;
    Criteria c_;
    CriteriaError error_;
};

CompiledCriteria Criteria::compile(const CriteriaRequest& wanted) { return CriteriaCompiler(wanted).run(); }

// Gives a value only when these fields express the criteria in full; otherwise the caller gets
// nullopt and has to use matches.
std::optional<WindowFields> Criteria::window_fields() const {
    if (!window_only_) return std::nullopt;
    WindowFields fields;
    if (!contains_.empty()) fields.include_str = contains_[0];
    if (!kinds_.empty()) fields.domain_kind = kinds_[0];
    if (length_form_ != LengthForm::any) fields.length_limit = length_max_;
    // True also when no length was asked for; length_limit then keeps the default of WindowFields.
    fields.at_most = length_form_ != LengthForm::exactly;
    fields.style = style_;
    return fields;
}

// Answers for one character on its own, combining the forbidden characters with the style. The dot
// is refused because the name ends before the first one.
bool Criteria::name_may_hold(char16_t c) const {
    if (c == u'.' || !character_allowed(c)) return false;
    if (style_ == NameStyle::DigitsOnly) return is_digit(c);
    if (style_ == NameStyle::LettersOnly) return !is_digit(c) && c != u'-';
    return true;
}

bool Criteria::name_may_hold_non_ascii() const { return !forbid_non_ascii_ && style_ != NameStyle::DigitsOnly; }

template <typename Char>
bool Criteria::character_allowed(Char c) const {
    const std::uint32_t u = unit(c);
    if (u < 0x80) return (forbidden_ascii_[u >> 6] >> (u & 63) & 1) == 0;
    // The flag is tested first; the list only matters while non-ASCII characters are admitted at
    // all.
    return !forbid_non_ascii_ && !std::binary_search(forbidden_non_ascii_.begin(), forbidden_non_ascii_.end(), u);
}

template <typename Char>
bool Criteria::judge(std::basic_string_view<Char> line) const {
    // Without this return the tests below would be walked through for nothing, since none of them
    // can fail.
    if (tests_nothing_) return true;
    const bool fold = ignore_case_;
    // Folds the line's side only, because build has already folded the option texts.
    auto same = [fold](Char c, char16_t t) { return (fold ? fold_ascii(unit(c)) : unit(c)) == t; };
    auto equal_at = [&](std::basic_string_view<Char> text, std::size_t at, std::u16string_view part) {
        // Testing at first keeps the subtraction from wrapping, and comparing this way round
        // avoids a sum that could overflow.
        if (at > text.size() || part.size() > text.size() - at) return false;
        for (std::size_t i = 0; i < part.size(); ++i)
            if (!same(text[at + i], part[i])) return false;
        return true;
    };
    // Whether `part` occurs in `text` starting below `limit`.
    auto starts_below = [&](std::basic_string_view<Char> text, std::u16string_view part, std::size_t limit) {
        if (part.size() > text.size()) return false;
        // The last possible start is text.size() - part.size(); adding 1 makes it an exclusive
        // bound. The size test above keeps the subtraction from wrapping.
        const std::size_t end = std::min(limit, text.size() - part.size() + 1);
        for (std::size_t s = 0; s < end; ++s)
            if (equal_at(text, s, part)) return true;
        return false;
    };

    const std::size_t len = line.size();
    std::size_t dot = 0;
    while (dot < len && unit(line[dot]) != u'.') ++dot;
    const bool has_dot = dot < len;
    if (needs_dot_ && !has_dot) return false;
    // A line without a dot has an empty name, not one that spans the whole line. Such a line gets
    // this far only if no option needs a dot.
    const auto name = line.substr(0, has_dot ? dot : 0);
    const std::size_t n = name.size();

    switch (length_form_) {
        case LengthForm::any: break;
        case LengthForm::at_most:
            if (has_dot && n > length_max_) return false;
            break;
        case LengthForm::exactly:
        case LengthForm::range:
            // Both forms set needs_dot_, so n is the length of a real name here; for "exactly" the
            // two bounds are equal.
            if (n < length_min_ || n > length_max_) return false;
            break;
    }
    if (!kinds_.empty()) {
        // Runs from the first dot to the end of the line and must equal a kind in full, so the
        // kind ".com" does not accept a line ending in ".com.cn".
        const auto suffix = line.substr(dot);
        if (std::none_of(kinds_.begin(), kinds_.end(), [&](const std::u16string& kind) {
                return kind.size() == suffix.size() && equal_at(suffix, 0, kind);
            }))
            return false;
    }
    // The occurrence must start before the dot but may run past it. In "abc.com" the text "c.c"
    // starts at 2, below the dot at 3, and counts; "com" starts at 4 and does not.
    for (const std::u16string& text : contains_)
        if (!starts_below(line, text, dot)) return false;

    if (style_ == NameStyle::DigitsOnly) {
        if (n == 0) return false;
        for (const Char c : name)
            if (!is_digit(unit(c))) return false;
    } else if (style_ == NameStyle::LettersOnly) {
        // Refuses digits and hyphens only, so non-ASCII characters pass, and so does an empty
        // name.
        for (const Char c : name)
            if (unit(c) == u'-' || is_digit(unit(c))) return false;
    }
    // The character loop below runs zero times on an empty name and would let it through.
    if (ascii_letters_ && n == 0) return false;
    if (character_test_)
        for (const Char c : name)
            if (!character_allowed(c)) return false;
    // Searches the name alone, so an excluded text that occurs only in the suffix does no harm.
    for (const std::u16string& text : exclude_)
        if (starts_below(name, text, n)) return false;
    if (!starts_with_.empty() && std::none_of(starts_with_.begin(), starts_with_.end(),
                                              [&](const std::u16string& t) { return equal_at(name, 0, t); }))
        return false;
    if (!ends_with_.empty() && std::none_of(ends_with_.begin(), ends_with_.end(), [&](const std::u16string& t) {
            // The size test must come first, or n - t.size() would wrap for a text longer than the
            // name.
            return t.size() <= n && equal_at(name, n - t.size(), t);
        }))
        return false;

    if (!mask_.empty()) {
        // Also keeps mask_[i] in range in the loop below.
        if (n != mask_.size()) return false;
        using Kind = MaskSlot::Kind;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t u = unit(name[i]);
            const MaskSlot& slot = mask_[i];
            const bool ok = slot.kind == Kind::letter      ? is_ascii_letter(u)
                            : slot.kind == Kind::digit     ? is_digit(u)
                            : slot.kind == Kind::consonant ? is_ascii_letter(u) && !is_vowel(u)
                            : slot.kind == Kind::vowel     ? is_vowel(u)
                            : slot.kind == Kind::any       ? true
                                                           : same(name[i], slot.literal);
            if (!ok) return false;
        }
    }
    if (!shape_groups_.empty()) {
        if (n != shape_groups_.size()) return false;
        auto key = [&](std::size_t i) { return fold ? fold_ascii(unit(name[i])) : unit(name[i]); };
        // Compares each position with the first position of its group; for AABB, positions 0 and 1
        // are checked against 0, and 2 and 3 against 2.
        for (std::size_t i = 0; i < n; ++i)
            if (key(i) != key(shape_firsts_[shape_groups_[i]])) return false;
        // Different letters must stand for different characters: for AABB the name "8866" passes,
        // while "8888" fails because positions 0 and 2 hold the same character.
        for (std::size_t g = 0; g < shape_firsts_.size(); ++g)
            for (std::size_t h = g + 1; h < shape_firsts_.size(); ++h)
                if (key(shape_firsts_[g]) == key(shape_firsts_[h])) return false;
    }
    // Comes last, so a decoded line is converted to UTF-8 only after it has passed the other
    // tests.
    if (regex_ && !regex_matches(line)) return false;
    return true;
}

// ASCII bytes are already valid UTF-8, and caseless leaves them unchanged, so the line goes to RE2
// without a copy. This holds only while the bytes stay below 0x80.
bool Criteria::regex_matches(std::string_view ascii_line) const {
    return RE2::PartialMatch(re2::StringPiece(ascii_line.data(), ascii_line.size()), *regex_);
}

// Passes the same ignore_case_ that decided whether the pattern was mapped. The buffer is local
// and outlives the match that reads its view.
bool Criteria::regex_matches(std::u16string_view line) const {
    SmallText text;
    regex_text(line, ignore_case_, text);
    return RE2::PartialMatch(text.view(), *regex_);
}

// Both overloads run the same judge, once for UTF-16 units and once for single bytes, so a rule
// changed there changes for both kinds of line.
bool Criteria::matches(std::u16string_view cleaned) const { return judge(cleaned); }
bool Criteria::matches(std::string_view ascii_cleaned) const { return judge(ascii_cleaned); }

}  // namespace tarvolen

// SPDX-License-Identifier: MIT
#pragma once
// The batch command's criteria: compiled once from its options, then judged on each cleaned
// line, the line as filter_line returns it after trimming and the two deletions. Every test
// must hold. The name part is the cleaned line before its first "."; a line without a "." has
// no name part and fails every test the window does not have (the window's own tests keep
// their rules for such a line). Letters, digits, vowels and consonants are ASCII only: any
// other character is none of them, and is itself for a literal.

#include "rules/filter_line.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace tarvolen {

enum class LengthForm {
    any,
    at_most,  // the window's form: the name has at most length_max characters; a line without a "." passes
    exactly,  // the window's exact form: exactly length_max characters
    range,    // length_min to length_max characters
};

// The criteria as the options state them. Texts are taken as they stand (the command trims
// them as the window trims its boxes); with ignore_case, ASCII letters compare without case
// in every text, suffix, mask literal, the characters of `without`, the shape and the regex.
struct CriteriaRequest {
    std::vector<std::u16string> contains{};     // each: its first occurrence starts before the first "."
    std::vector<std::u16string> exclude{};      // the name part holds none of them
    std::vector<std::u16string> starts_with{};  // the name part starts with one of them
    std::vector<std::u16string> ends_with{};    // the name part ends with one of them
    std::vector<std::u16string> kinds{};        // the part from the first "." on is exactly one of them
    LengthForm length = LengthForm::any;
    std::size_t length_min = 0;
    std::size_t length_max = 0;
    NameStyle style = NameStyle::Any;         // the window's digits-only and letters-only tests
    bool ascii_letters = false;               // the name part is only a-z and A-Z, and not empty
    bool no_digits = false;                   // no 0-9 in the name part
    bool no_hyphen = false;                   // no "-" in the name part
    std::optional<std::u16string> without{};  // the name part holds none of these characters
    std::optional<std::u16string> shape{};    // letters A-Z: same letter, same character; different, different
    std::optional<std::u16string> mask{};     // L letter, N digit, C consonant, V vowel, ? any, else itself
    std::optional<std::string> regex{};       // UTF-8; the whole cleaned line matches it somewhere (RE2)
    bool ignore_case = false;
};

// Longest name part the length options, shapes and masks can ask for.
constexpr std::size_t max_name_length = 63;

// Why a set of criteria was refused: a wrong form, or options that let no line through.
struct CriteriaError {
    std::string chinese;  // UTF-8
    std::string english;
    std::string value;  // the text at fault, when there is one
};

struct CompiledCriteria;

// The criteria as the window's fields hold them: a required text, a domain kind, the length in
// the window's two forms, a style. Views into the Criteria they came from.
struct WindowFields {
    std::u16string_view include_str;
    std::u16string_view domain_kind;
    std::size_t length_limit = 0;  // 0: no length test
    bool at_most = true;
    NameStyle style = NameStyle::Any;
};

class Criteria {
public:
    // Checks the request and builds what the line tests need; refuses a wrong form (an empty text,
    // a length outside 1 to 63 or reversed, a shape or mask of a wrong form, a regex RE2
    // refuses) and options that let no line through.
    static CompiledCriteria compile(const CriteriaRequest& wanted);

    // The verdict on a cleaned line. The two forms give the same verdict on the same text; the
    // 8-bit one is for a line whose bytes are all below 0x80, each its own character.
    bool matches(std::u16string_view cleaned) const;
    bool matches(std::string_view ascii_cleaned) const;

    // Whether every line passes.
    bool tests_nothing() const { return tests_nothing_; }
    // The same tests as the window's fields, when the options are only the window's: at most
    // one required text and one kind, no range, no test of the name part's own, no -i. With
    // them, filter_line gives the verdict of matches() on the line it cleans.
    std::optional<WindowFields> window_fields() const;
    // The texts as compared: with ignore_case, their ASCII letters in lower case.
    const std::vector<std::u16string>& contains() const { return contains_; }
    const std::vector<std::u16string>& exclude() const { return exclude_; }
    const std::vector<std::u16string>& kinds() const { return kinds_; }
    LengthForm length_form() const { return length_form_; }
    std::size_t length_min() const { return length_min_; }
    std::size_t length_max() const { return length_max_; }
    bool ignore_case() const { return ignore_case_; }
    // Whether a line without a "." fails.
    bool needs_dot() const { return needs_dot_; }
    // Whether every test is one of the kinds, the length and the per-character tests, which
    // look at a line's characters one by one and at where its first "." is.
    bool only_character_tests() const { return only_character_tests_; }
    // The name lengths the options leave to a line that has a name part (name_max() is
    // SIZE_MAX when they set no limit): a necessary condition, not the whole length test.
    std::size_t name_min() const { return name_min_; }
    std::size_t name_max() const { return name_max_; }
    // Whether the per-character tests (no digits, no hyphen, without, ASCII letters, the
    // window's styles) let the character into a name part.
    bool name_may_hold(char16_t c) const;
    // Whether they let some character above U+007F into a name part.
    bool name_may_hold_non_ascii() const;
    // The shape: the group of each position of the name part, numbered by first appearance,
    // and the first position of each group (both empty without a shape).
    const std::vector<std::uint8_t>& shape_groups() const { return shape_groups_; }
    const std::vector<std::uint8_t>& shape_firsts() const { return shape_firsts_; }

private:
    Criteria() = default;
    template <typename Char>
    bool judge(std::basic_string_view<Char> line) const;
    template <typename Char>
    bool character_allowed(Char c) const;
    bool regex_matches(std::string_view ascii_line) const;
    bool regex_matches(std::u16string_view line) const;

    // One position of a mask.
    struct MaskSlot {
        enum class Kind : std::uint8_t { letter, digit, consonant, vowel, any, literal } kind = Kind::any;
        char16_t literal = 0;  // folded with ignore_case
    };

    std::vector<std::u16string> contains_, exclude_, starts_with_, ends_with_, kinds_;
    LengthForm length_form_ = LengthForm::any;
    std::size_t length_min_ = 0;
    std::size_t length_max_ = 0;
    NameStyle style_ = NameStyle::Any;
    bool ascii_letters_ = false;
    // The characters no-digits, no-hyphen, without and ascii-letters keep out of the name part:
    // ASCII ones as bits, others as a sorted list or, for ascii-letters, all of them.
    bool character_test_ = false;
    std::uint64_t forbidden_ascii_[2] = {0, 0};
    bool forbid_non_ascii_ = false;
    std::u16string forbidden_non_ascii_;
    std::vector<MaskSlot> mask_;
    std::vector<std::uint8_t> shape_groups_;  // the group of each position, numbered by first appearance
    std::vector<std::uint8_t> shape_firsts_;  // the first position of each group
    std::shared_ptr<const re2::RE2> regex_;
    bool ignore_case_ = false;
    bool needs_dot_ = false;
    bool tests_nothing_ = true;
    bool window_only_ = false;
    bool only_character_tests_ = false;
    std::size_t name_min_ = 0;
    std::size_t name_max_ = static_cast<std::size_t>(-1);

    friend class CriteriaCompiler;
};

struct CompiledCriteria {
    std::optional<Criteria> criteria;  // empty when refused
    CriteriaError error;
};

}  // namespace tarvolen

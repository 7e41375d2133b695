// SPDX-License-Identifier: MIT
// Fuzzes the line filter against the literal model of its rules, for the decoded (UTF-16) and
// the ASCII overload. On every input: the two overloads and the model agree on the verdict and
// the cleaned line, the cleaned line is a range of the line that was handed in, and the
// conditions on bytes that the run's quick rejection rests on never reject a line it keeps.
//
// Lines and texts are drawn mostly from a small alphabet of the characters the rules look at,
// so that matches, dots and deletions are common; some inputs use raw 16-bit units instead.
// Texts take every length from 0 to past 64, the word-size boundaries often, and lines are
// now and then built around them, so that long deletions and kinds match.
// Every text lives in a heap block of exactly its size, so a read past its end is caught.

#include "plan/conditions.hpp"
#include "plan/deletion_conditions.hpp"
#include "rules/filter_line.hpp"
#include "rules/tests/reference_filter.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

using tarvolen::FilterSettings;
using tarvolen::NameStyle;

constexpr std::array<char16_t, 22> alphabet = {
    u'.', u'.',  u'-',      u'e',      u'E',      u'd',    u'0',
    u'1', u'9',  u'a',      u'b',      u'c',      u'x',    u' ',
    u' ', u'\t', u'\u3000', u'\u4E2D', u'\u20AC', u'\xA0', char16_t{0xDC81},
    u'/',
};

// A text in a block of exactly its own size.
struct Text {
    std::unique_ptr<char16_t[]> data;
    std::size_t size = 0;
    std::u16string_view view() const { return {data.get(), size}; }
};

class Source {
public:
    Source(const std::uint8_t* data, std::size_t size) : provider_(data, size) {
        raw_ = provider_.ConsumeIntegralInRange<int>(0, 7) == 0;
    }

    char16_t character() {
        if (raw_) return provider_.ConsumeIntegral<char16_t>();
        return alphabet[provider_.ConsumeIntegralInRange<std::size_t>(0, alphabet.size() - 1)];
    }

    // Empty, short, of any length up to past 64, or of a word-size boundary's length, where a
    // mask or a shift by a whole word hides.
    std::size_t text_length() {
        static constexpr std::size_t boundaries[] = {7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65};
        switch (provider_.ConsumeIntegralInRange<int>(0, 3)) {
            case 0: return 0;
            case 1: return boundaries[provider_.ConsumeIntegralInRange<std::size_t>(0, std::size(boundaries) - 1)];
            case 2: return provider_.ConsumeIntegralInRange<std::size_t>(1, 72);
            default: return provider_.ConsumeIntegralInRange<std::size_t>(1, 6);
        }
    }

    Text text() {
        Text t;
        t.size = text_length();
        t.data = std::make_unique<char16_t[]>(t.size);
        for (std::size_t i = 0; i < t.size; ++i) t.data[i] = character();
        return t;
    }

    // Mostly the text's own length; sometimes another one, as when the box changed mid-run.
    std::size_t captured_length(const Text& t) {
        if (provider_.ConsumeIntegralInRange<int>(0, 3) != 0) return t.size;
        return provider_.ConsumeIntegralInRange<std::size_t>(0, 72);
    }

    std::size_t length_limit() {
        switch (provider_.ConsumeIntegralInRange<int>(0, 7)) {
            case 0: return 0;
            case 1: return provider_.ConsumeIntegralInRange<std::size_t>(0, 100000);
            default: return provider_.ConsumeIntegralInRange<std::size_t>(0, 21);
        }
    }

    bool flag() { return provider_.ConsumeBool(); }
    int choice(int last) { return provider_.ConsumeIntegralInRange<int>(0, last); }
    NameStyle style() {
        switch (provider_.ConsumeIntegralInRange<int>(0, 2)) {
            case 1: return NameStyle::DigitsOnly;
            case 2: return NameStyle::LettersOnly;
            default: return NameStyle::Any;
        }
    }

    // The rest of the input, one character per byte (two bytes per unit in raw mode), between
    // `front` and `back`, so that a long deletion or kind can match the line.
    Text rest(std::u16string_view front, std::u16string_view back) {
        Text t;
        const std::size_t n = provider_.remaining_bytes() / (raw_ ? 2 : 1);
        t.size = front.size() + n + back.size();
        t.data = std::make_unique<char16_t[]>(t.size);
        std::copy(front.begin(), front.end(), t.data.get());
        for (std::size_t i = 0; i < n; ++i) t.data[front.size() + i] = character();
        std::copy(back.begin(), back.end(), t.data.get() + front.size() + n);
        return t;
    }

private:
    FuzzedDataProvider provider_;
    bool raw_ = false;
};

void print_text(const char* name, std::u16string_view text) {
    std::fprintf(stderr, "%s (%zu):", name, text.size());
    for (const char16_t c : text) std::fprintf(stderr, " %04X", static_cast<unsigned>(c));
    std::fprintf(stderr, "\n");
}

[[noreturn]] void fail(const char* what, std::u16string_view line, const FilterSettings& s) {
    std::fprintf(stderr, "filter disagreement: %s\n", what);
    print_text("line", line);
    print_text("pre_del", s.pre_del);
    print_text("last_del", s.last_del);
    print_text("include_str", s.include_str);
    print_text("domain_kind", s.domain_kind);
    std::fprintf(stderr,
                 "pre_del_length %zu last_del_length %zu domain_kind_length %zu length_limit %zu at_most %d style %d\n",
                 s.pre_del_length, s.last_del_length, s.domain_kind_length, s.length_limit, s.at_most ? 1 : 0,
                 static_cast<int>(s.style));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Source source(data, size);
    const Text pre_del = source.text();
    const Text last_del = source.text();
    const Text include_str = source.text();
    Text domain_kind = source.text();
    if (domain_kind.size > 0 && source.flag()) domain_kind.data[0] = u'.';
    FilterSettings s;
    s.pre_del = pre_del.view();
    s.pre_del_length = source.captured_length(pre_del);
    s.last_del = last_del.view();
    s.last_del_length = source.captured_length(last_del);
    s.include_str = include_str.view();
    s.domain_kind = domain_kind.view();
    s.domain_kind_length = source.captured_length(domain_kind);
    s.length_limit = source.length_limit();
    s.at_most = source.flag();
    s.style = source.style();
    // Mostly the line is built around the texts: the front deletion, then the fuzzed characters,
    // then the required text, the domain kind and the end deletion, one or two of them left out.
    const int shape = source.choice(3);
    std::u16string front, back;
    if (shape != 0) {
        if (shape != 2) front = pre_del.view();
        if (shape != 3) back += include_str.view();
        back += domain_kind.view();
        if (shape != 2) back += last_del.view();
    }
    const Text line_text = source.rest(front, back);
    const std::u16string_view line = line_text.view();

    const tarvolen::FilterResult got = tarvolen::filter_line(line, s);
    const tarvolen::reference::Result want = tarvolen::reference::filter_line(line, s);
    if (got.accepted != want.accepted) fail("verdict", line, s);
    if (got.cleaned != std::u16string_view(want.cleaned)) fail("cleaned line", line, s);
    const auto begin = static_cast<std::size_t>(got.cleaned.data() - line.data());
    if (got.cleaned.data() < line.data() || begin > line.size() || got.cleaned.size() > line.size() - begin)
        fail("cleaned line is not a range of the line", line, s);

    bool ascii = true;
    for (const char16_t c : line) ascii = ascii && c < 0x80;
    if (ascii) {
        const auto bytes = std::make_unique<char[]>(line.size());
        for (std::size_t i = 0; i < line.size(); ++i) bytes[i] = static_cast<char>(line[i]);
        const std::string_view ascii_line(bytes.get(), line.size());
        const tarvolen::AsciiFilterResult narrow = tarvolen::filter_line(ascii_line, s);
        if (narrow.accepted != got.accepted) fail("ASCII overload verdict", line, s);
        if (narrow.cleaned.data() < ascii_line.data() ||
            static_cast<std::size_t>(narrow.cleaned.data() - ascii_line.data()) != begin ||
            narrow.cleaned.size() != got.cleaned.size())
            fail("ASCII overload range", line, s);
        // The conditions on bytes that the run's quick rejection and passes rest on.
        if (got.accepted && tarvolen::LineConditions(s).rejects(ascii_line))
            fail("the quick rejection rejects a line the filter keeps", line, s);
        if (const tarvolen::DeletionConditions deletion(s);
            got.accepted && deletion.usable() && deletion.fails(ascii_line))
            fail("the conditions of an end deletion reject a line the filter keeps", line, s);
    }
    return 0;
}

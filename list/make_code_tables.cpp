// SPDX-License-Identifier: MIT
// Writes the source file of the tables in list/code_tables.hpp from ICU's converters, at build
// time: make_code_tables OUTPUT.

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/uversion.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using Converter = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

// The range holds 126 lead bytes; 0x80 and 0xFF lie outside it and decode as single bytes.
constexpr bool is_lead(unsigned b) { return b >= 0x81 && b <= 0xFE; }
// A low surrogate standing alone is no character, so the byte stays recognisable in the decoded
// text: 0x81 becomes 0xDC81.
constexpr char16_t invalid_byte(unsigned b) { return static_cast<char16_t>(0xDC00 + b); }

// ICU's converter of that name, stopping rather than substituting on an unmapped sequence.
Converter open_converter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter cnv(ucnv_open(name, &status), ucnv_close);
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "make_code_tables: ICU has no %s converter\n", name);
        std::exit(1);
    }
    // With ICU's default callback an unmapped sequence would come back as U+FFFD with a success
    // status: convert() would not return its fallback, and add_common() would mark U+FFFD as
    // common.
    ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    return cnv;
}

// One byte sequence through the converter: its one UTF-16 unit, or `fallback`.
char16_t convert(UConverter* cnv, const char* bytes, int32_t length, char16_t fallback) {
    ucnv_reset(cnv);
    UChar out[4];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(cnv, out, 4, bytes, length, &status);
    // A character beyond U+FFFF takes two units, so n is 2 and it gets the fallback, as an
    // unmapped or truncated sequence does through its status.
    return U_SUCCESS(status) && n == 1 ? static_cast<char16_t>(out[0]) : fallback;
}

// The tables start zeroed: add_common() only sets bits, and a `pair` slot that is no well-formed
// pair stays 0.
struct Tables {
    std::array<char16_t, 256> single{};
    // Indexed by lead and trail as one number: D6 D0 is slot 0xD6D0, which holds U+4E2D.
    std::array<char16_t, 65536> pair{};
    // One bit for each UTF-16 unit, 1024 words of 64.
    std::array<std::uint64_t, 1024> common{};
};

void fill_cp936(Tables& t) {
    const Converter cnv = open_converter("windows-936");
    for (unsigned b = 0; b < 0x80; ++b) t.single[b] = static_cast<char16_t>(b);
    for (unsigned b = 0x80; b < 0x100; ++b) {
        const char byte = static_cast<char>(b);
        t.single[b] = is_lead(b) ? invalid_byte(b) : convert(cnv.get(), &byte, 1, invalid_byte(b));
    }
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            // A well-formed pair that ICU leaves unmapped is still one character.
            t.pair[lead << 8 | trail] = convert(cnv.get(), bytes, 2, u'\uFFFD');
        }
}

// Each pair of the given rows and cells that the converter maps to a character outside the
// private-use area.
void add_common(Tables& t, const char* converter, unsigned lead_from, unsigned lead_to, unsigned trail_from,
                unsigned trail_to) {
    const Converter cnv = open_converter(converter);
    for (unsigned lead = lead_from; lead <= lead_to; ++lead)
        for (unsigned trail = trail_from; trail <= trail_to; ++trail) {
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const char16_t c = convert(cnv.get(), bytes, 2, 0);
            // U+4E2D sets bit 45 of word 312. A character reached through both converters sets the
            // same bit again, which changes nothing.
            if (c != 0 && !(c >= 0xE000 && c <= 0xF8FF)) t.common[c >> 6] |= std::uint64_t{1} << (c & 63);
        }
}

// Serves both element types, since each value is widened to match %llx; the comma after the last
// one is allowed in an initializer.
template <typename Array>
void print(std::FILE* out, const Array& values, int per_line) {
    for (std::size_t i = 0; i < values.size(); ++i)
        std::fprintf(out, "%s0x%llx,", i % per_line == 0 ? "\n    " : " ", static_cast<unsigned long long>(values[i]));
    std::fputs("\n", out);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: make_code_tables OUTPUT\n", stderr);
        return 2;
    }
    Tables t;
    fill_cp936(t);
    // The symbol rows of GB 2312, then its ideographs.
    add_common(t, "windows-936", 0xA1, 0xA9, 0xA1, 0xFE);
    add_common(t, "windows-936", 0xB0, 0xF7, 0xA1, 0xFE);
    // The frequently used characters of Big5, whose trail bytes come in two ranges; the last row,
    // 0xC6, ends at 0x7E.
    add_common(t, "windows-950", 0xA4, 0xC5, 0x40, 0x7E);
    add_common(t, "windows-950", 0xA4, 0xC5, 0xA1, 0xFE);
    add_common(t, "windows-950", 0xC6, 0xC6, 0x40, 0x7E);

    const std::string path = argv[1];
    // OUTPUT is replaced only by the rename at the end, so an interrupted run leaves it as it was.
    const std::string partial = path + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "w");
    if (out == nullptr) {
        std::perror(partial.c_str());
        return 1;
    }
    std::fprintf(out, "// Written by make_code_tables from ICU %s's converters when the program was built.\n",
                 U_ICU_VERSION);
    // The initializer is positional: `single` has to come before `pair`, in the order of Table's
    // members.
    std::fputs("#include \"list/code_tables.hpp\"\n\nnamespace tarvolen::cp936 {\n\nconst Table decoding_table = {{",
               out);
    print(out, t.single, 16);
    std::fputs("}, {", out);
    print(out, t.pair, 16);
    std::fputs(
        "}};\n\n}  // namespace tarvolen::cp936\n\nnamespace tarvolen {\n\n"
        "const std::array<std::uint64_t, 1024> common_character_bits = {",
        out);
    print(out, t.common, 4);
    std::fputs("};\n\n}  // namespace tarvolen\n", out);
    // Closing writes out what is still buffered, so the rename is tried only once that has
    // succeeded.
    if (std::fclose(out) != 0 || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        return 1;
    }
    return 0;
}

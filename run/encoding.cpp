// SPDX-License-Identifier: MIT
#include "run/encoding.hpp"

#include "run/code_page.hpp"
#include "run/utf8.hpp"

#include <unicode/ucnv.h>

#include <bitset>
#include <cstddef>
#include <memory>
#include <string>

namespace tarvolen {
namespace {

// Each pair of bytes of the given rows and cells through ICU's converter of that name.
void add_pairs(std::bitset<65536>& bits, const char* converter, unsigned lead_from, unsigned lead_to,
               unsigned trail_from, unsigned trail_to) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, decltype(&ucnv_close)> cnv(ucnv_open(converter, &status), ucnv_close);
    if (U_FAILURE(status)) return;
    ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (unsigned lead = lead_from; lead <= lead_to; ++lead)
        for (unsigned trail = trail_from; trail <= trail_to; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            UChar out[2];
            UErrorCode s = U_ZERO_ERROR;
            ucnv_reset(cnv.get());
            if (ucnv_toUChars(cnv.get(), out, 2, pair, 2, &s) == 1 && U_SUCCESS(s) &&
                !(out[0] >= 0xE000 && out[0] <= 0xF8FF))
                bits.set(out[0]);
        }
}

// The characters in common use: those of GB2312 (its symbol rows A1..A9 and hanzi rows
// B0..F7) and Big5's level one of frequent hanzi (A440..C67E), so that a list in traditional
// characters counts as common as one in simplified.
const std::bitset<65536>& common_characters() {
    static const std::unique_ptr<std::bitset<65536>> set = [] {
        auto bits = std::make_unique<std::bitset<65536>>();
        add_pairs(*bits, "windows-936", 0xA1, 0xA9, 0xA1, 0xFE);
        add_pairs(*bits, "windows-936", 0xB0, 0xF7, 0xA1, 0xFE);
        add_pairs(*bits, "windows-950", 0xA4, 0xC5, 0x40, 0x7E);
        add_pairs(*bits, "windows-950", 0xA4, 0xC5, 0xA1, 0xFE);
        add_pairs(*bits, "windows-950", 0xC6, 0xC6, 0x40, 0x7E);
        return bits;
    }();
    return *set;
}

bool common(char32_t c) { return c <= 0xFFFF && common_characters().test(c); }

struct Reading {
    bool plausible = true;
    std::size_t characters = 0;  // beyond ASCII
    std::size_t common = 0;      // of those, in common use
};

bool well_formed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const std::size_t length = utf8::sequence_at(bytes.substr(i), cp);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// The UTF-8 reading; not plausible when ill-formed or holding a character rule 2 refuses.
Reading read_utf8(std::string_view bytes) {
    Reading r;
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = utf8::sequence_at(bytes.substr(i), cp);
        if (length == 0 || !plausible_in_list(cp)) {
            r.plausible = false;
            return r;
        }
        ++r.characters;
        if (common(cp)) ++r.common;
        i += length;
    }
    return r;
}

// The CP936 reading, judged leniently: whatever real GBK text holds is plausible, only invalid
// or unmapped bytes and the private-use area (user-defined pairs, the lone 0xFF) are not.
Reading read_cp936(std::string_view bytes) {
    Reading r;
    std::u16string text;
    cp936::decode(bytes, text);
    for (const char16_t c : text) {
        if (c < 0x80) continue;
        if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0xE000 && c <= 0xF8FF) || c == u'\uFFFD') r.plausible = false;
        ++r.characters;
        if (common(c)) ++r.common;
    }
    return r;
}

}  // namespace

bool plausible_in_list(char32_t c) noexcept {
    return (c >= 0x3000 && c <= 0x30FF)      // CJK symbols and punctuation, hiragana, katakana
           || (c >= 0x3400 && c <= 0x4DBF)   // CJK extension A
           || (c >= 0x4E00 && c <= 0x9FFF)   // CJK unified ideographs
           || (c >= 0xF900 && c <= 0xFAFF)   // CJK compatibility ideographs
           || (c >= 0xFF01 && c <= 0xFFEF);  // full-width and half-width forms
}

Encoding choose_encoding(std::string_view sample, bool ends_list) {
    if (!ends_list) {
        // Judge whole lines only: a character cut at the end would read as ill-formed.
        const std::size_t last = sample.find_last_of("\r\n");
        if (last != std::string_view::npos) sample = sample.substr(0, last + 1);
    }
    if (utf8::starts_with_bom(sample)) {
        // The mark decides, unless what follows it is no UTF-8 and the whole reads as GBK of
        // common characters: a GBK list whose first name starts with 锘 (EF BB) and a
        // character whose first byte is BF.
        if (well_formed(sample.substr(utf8::bom.size()))) return Encoding::utf8;
        const Reading g = read_cp936(sample);
        return g.plausible && g.common == g.characters ? Encoding::cp936 : Encoding::utf8;
    }
    const Reading u = read_utf8(sample);
    if (!u.plausible || u.characters == 0) return Encoding::cp936;
    const Reading g = read_cp936(sample);
    if (!g.plausible) return Encoding::utf8;
    // Shares compared without division: u.common / u.characters > g.common / g.characters.
    return u.common * g.characters > g.common * u.characters ? Encoding::utf8 : Encoding::cp936;
}

}  // namespace tarvolen

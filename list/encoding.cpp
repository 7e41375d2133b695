// SPDX-License-Identifier: MIT
#include "list/encoding.hpp"

#include "list/code_page.hpp"
#include "list/code_tables.hpp"
#include "list/utf8.hpp"

#include <cstddef>
#include <string>

namespace tarvolen {
namespace {

// Whether the character is in common use (list/code_tables.hpp).
bool common(char32_t c) { return c <= 0xFFFF && (common_character_bits[c >> 6] >> (c & 63) & 1) != 0; }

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

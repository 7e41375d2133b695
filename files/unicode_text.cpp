// SPDX-License-Identifier: MIT
#include "files/unicode_text.hpp"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace tarvolen {

// ICU's macros, which need no library: U+FFFD for a lone surrogate and for each ill-formed
// piece of UTF-8, as ICU's converting functions substitute.
std::string utf8_text(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c;
        U16_NEXT(text.data(), i, text.size(), c);
        if (U_IS_SURROGATE(c)) c = 0xFFFD;
        char bytes[U8_MAX_LENGTH];
        std::size_t n = 0;
        U8_APPEND_UNSAFE(bytes, n, c);
        out.append(bytes, n);
    }
    return out;
}

namespace {

// Appends the UTF-16 of `text` to `out`; each ill-formed piece becomes U+FFFD, or, when
// `strict`, ends the conversion with false.
bool append_utf16(std::string_view text, bool strict, std::u16string& out) {
    out.reserve(out.size() + text.size());
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c;
        U8_NEXT(text.data(), i, text.size(), c);
        if (c < 0) {
            if (strict) return false;
            c = 0xFFFD;
        }
        if (U_IS_BMP(c)) {
            out += static_cast<char16_t>(c);
        } else {
            out += static_cast<char16_t>(U16_LEAD(c));
            out += static_cast<char16_t>(U16_TRAIL(c));
        }
    }
    return true;
}

}  // namespace

std::u16string utf16_text(std::string_view text) {
    std::u16string out;
    append_utf16(text, false, out);
    return out;
}

std::optional<std::u16string> well_formed_utf16_text(std::string_view text) {
    std::u16string out;
    if (!append_utf16(text, true, out)) return std::nullopt;
    return out;
}

}  // namespace tarvolen

// SPDX-License-Identifier: MIT
#include "filter/unicode_text.hpp"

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

std::u16string utf16_text(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c;
        U8_NEXT_OR_FFFD(text.data(), i, text.size(), c);
        if (U_IS_BMP(c)) {
            out += static_cast<char16_t>(c);
        } else {
            out += static_cast<char16_t>(U16_LEAD(c));
            out += static_cast<char16_t>(U16_TRAIL(c));
        }
    }
    return out;
}

}  // namespace tarvolen

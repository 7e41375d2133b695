// SPDX-License-Identifier: MIT
#include "list/utf8.hpp"

namespace tarvolen::utf8 {
namespace {

constexpr bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the sequence at p (n >= 1 bytes available), 0 when ill-formed.
std::size_t sequence(const unsigned char* p, std::size_t n, char32_t& cp) noexcept {
    const unsigned char b = p[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    // The second byte's range depends on the first, which rules out overlong forms,
    // surrogates and code points above U+10FFFF (the well-formed table of Unicode 3.9).
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        cp = b & 0x0Fu;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        cp = b & 0x07u;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (n < length || p[1] < low || p[1] > high) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (!is_continuation(p[i])) return 0;
        cp = cp << 6 | (p[i] & 0x3Fu);
    }
    return length;
}

constexpr char16_t invalid_byte(unsigned char b) { return static_cast<char16_t>(0xDC00 + b); }

std::size_t character_count(const unsigned char* p, std::size_t n) noexcept {
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++count) {
        char32_t cp = 0;
        const std::size_t length = p[i] < 0x80 ? 1 : sequence(p + i, n - i, cp);
        i += length == 0 ? 1 : length;
    }
    return count;
}

}  // namespace

std::size_t sequence_at(std::string_view bytes, char32_t& code_point) noexcept {
    return sequence(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), code_point);
}

void decode(std::string_view bytes, std::u16string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    // A long line is counted first, so that its text takes two bytes a character rather than
    // two bytes a byte; a short one is not worth the extra pass.
    constexpr std::size_t long_line = std::size_t{1} << 16;
    out.resize(n > long_line ? character_count(p, n) : n);
    std::size_t count = 0;
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            out[count++] = p[i++];
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = sequence(p + i, n - i, cp);
        if (length == 0) {
            out[count++] = invalid_byte(p[i]);
            i += 1;
        } else {
            out[count++] = cp > 0xFFFF ? u'\uFFFF' : static_cast<char16_t>(cp);
            i += length;
        }
    }
    out.resize(count);
}

std::size_t byte_offset(std::string_view bytes, std::size_t index) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    for (; index > 0 && i < n; --index) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = sequence(p + i, n - i, cp);
        i += length == 0 ? 1 : length;
    }
    return i;
}

}  // namespace tarvolen::utf8

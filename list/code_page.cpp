// SPDX-License-Identifier: MIT
#include "list/code_page.hpp"

#include "bytes/byte_masks.hpp"
#include "list/code_tables.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

namespace tarvolen::cp936 {
namespace {

constexpr bool is_lead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
constexpr bool is_trail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// The table is ICU's, taken when the program was built (list/code_tables.hpp).
const Table& table() { return decoding_table; }

constexpr char16_t no_sequence = 0xFFFF, several_sequences = 0xFFFE;

constexpr char16_t unit_of(unsigned lead, unsigned trail) {
    const unsigned pair = lead << 8 | trail;
    return pair == 0xA1A1 ? u'\u3000' : static_cast<char16_t>(pair);
}

// For each character, the unit of the one byte sequence that decodes to it. Built the first
// time a text that is not ASCII is put in units.
std::unique_ptr<std::array<char16_t, 65536>> build_units_of_characters() {
    const Table& t = table();
    auto units = std::make_unique<std::array<char16_t, 65536>>();
    units->fill(no_sequence);
    const auto note = [&](char16_t character, char16_t unit) {
        char16_t& entry = (*units)[character];
        entry = entry == no_sequence ? unit : several_sequences;
    };
    for (unsigned b = 0; b < 0x100; ++b) note(t.single[b], static_cast<char16_t>(b));
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F) note(t.pair[lead << 8 | trail], unit_of(lead, trail));
    return units;
}

const std::array<char16_t, 65536>& units_of_characters() {
    static const std::unique_ptr<std::array<char16_t, 65536>> instance = build_units_of_characters();
    return *instance;
}

std::size_t character_count(const unsigned char* p, std::size_t n) noexcept {
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++count) i += is_lead(p[i]) && i + 1 < n && is_trail(p[i + 1]) ? 2 : 1;
    return count;
}

}  // namespace

bool is_ascii(std::string_view bytes) noexcept {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
#ifdef TARVOLEN_KERNELS_X86
    // Most list lines fit one 32-byte load; one that stays within the page of the line's first
    // byte cannot fault, and the bytes past the line are masked away.
    if (n - 1 < 32 && masks::can_load_wide(p, 32)) {
        const auto lo = static_cast<std::uint32_t>(_mm_movemask_epi8(masks::load16_past_end(p)));
        const auto hi = static_cast<std::uint32_t>(_mm_movemask_epi8(masks::load16_past_end(p + 16)));
        const std::uint64_t line = (std::uint64_t{1} << n) - 1;
        return ((lo | std::uint64_t{hi} << 16) & line) == 0;
    }
#endif
    return masks::ascii_bytes(p, n);
}

void decode(std::string_view bytes, std::u16string& out) {
    const Table& t = table();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    // A long line is counted first, so that its text takes two bytes a character rather than
    // two bytes a byte; a short one is not worth the extra pass.
    constexpr std::size_t long_line = std::size_t{1} << 16;
    out.resize(n > long_line ? character_count(p, n) : n);
    std::size_t count = 0;
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (is_lead(b) && i + 1 < n && is_trail(p[i + 1])) {
            out[count++] = t.pair[static_cast<std::size_t>(b) << 8 | p[i + 1]];
            i += 2;
        } else {
            out[count++] = t.single[b];
            i += 1;
        }
    }
    out.resize(count);
}

std::size_t byte_offset(std::string_view bytes, std::size_t index) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    for (; index > 0 && i < n; --index) i += is_lead(p[i]) && i + 1 < n && is_trail(p[i + 1]) ? 2 : 1;
    return i;
}

namespace {

// For a line of 1 to 63 bytes: bit i is set where a character of two bytes begins (see
// pairs_of). `base` holds the line and may be read for 64 bytes.
std::uint64_t pair_starts(const char* base, std::size_t n) noexcept {
    const masks::Block64 b(base, masks::past_end);
    const std::uint64_t line = masks::bit_range(0, n);
    const std::uint64_t high = b.high(), x80_or_xff = b.equal('\x80', '\xFF'), xff = b.equal('\xFF');
    const std::uint64_t lead = high & ~x80_or_xff & line;
    const std::uint64_t trail = ((high & ~xff) | (b.from(0x40) & ~b.equal('\x7F'))) & line;
    return pairs_of(lead, trail);
}

// The line's bytes where 64 may be read: the line itself when that stays within its page, else
// a copy padded with zeros.
const char* readable(std::string_view bytes, char (&copy)[64]) noexcept {
    if (masks::can_load_wide(bytes.data(), 64)) return bytes.data();
    std::memset(copy, 0, sizeof copy);
    std::memcpy(copy, bytes.data(), bytes.size());
    return copy;
}

}  // namespace

std::size_t units(std::string_view bytes, char16_t* out, std::uint16_t* starts) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t count = 0;
    if (n > 0 && n < 64) {
        alignas(16) char copy[64];
        const char* const base = readable(bytes, copy);
        const std::uint64_t pairs = pair_starts(base, n);
        const auto* q = reinterpret_cast<const unsigned char*>(base);
        for (std::uint64_t chars = masks::bit_range(0, n) & ~(pairs << 1); chars != 0; chars &= chars - 1) {
            const auto i = static_cast<unsigned>(std::countr_zero(chars));
            starts[count] = static_cast<std::uint16_t>(i);
            out[count++] = (pairs >> i) & 1 ? unit_of(q[i], q[i + 1]) : static_cast<char16_t>(q[i]);
        }
        starts[count] = static_cast<std::uint16_t>(n);
        return count;
    }
    for (std::size_t i = 0; i < n; ++count) {
        starts[count] = static_cast<std::uint16_t>(i);
        if (is_lead(p[i]) && i + 1 < n && is_trail(p[i + 1])) {
            out[count] = unit_of(p[i], p[i + 1]);
            i += 2;
        } else {
            out[count] = p[i];
            i += 1;
        }
    }
    starts[count] = static_cast<std::uint16_t>(n);
    return count;
}

std::size_t first_bytes(std::string_view bytes, char* out, std::uint16_t* starts, bool& ideographic_space) noexcept {
    alignas(16) char copy[64];
    const char* const base = readable(bytes, copy);
    const std::size_t n = bytes.size();
    const std::uint64_t pairs = pair_starts(base, n);
    const std::uint64_t a1 = masks::Block64(base, masks::past_end).equal('\xA1');
    ideographic_space = (pairs & a1 & (a1 >> 1)) != 0;
    std::size_t count = 0;
    for (std::uint64_t chars = masks::bit_range(0, n) & ~(pairs << 1); chars != 0; chars &= chars - 1) {
        const auto i = static_cast<unsigned>(std::countr_zero(chars));
        starts[count] = static_cast<std::uint16_t>(i);
        out[count++] = base[i];
    }
    starts[count] = static_cast<std::uint16_t>(n);
    return count;
}

bool to_units(std::u16string_view text, std::u16string& out) {
    out.clear();
    // Every character below 0x80 is its own single byte in CP936, so plain text needs no table.
    for (const char16_t c : text) {
        const char16_t unit = c < 0x80 ? c : units_of_characters()[c];
        if (unit == several_sequences) return false;
        out += unit;
    }
    return true;
}

}  // namespace tarvolen::cp936

// SPDX-License-Identifier: MIT
#pragma once
// Bit masks over the bytes of a line or a block, one bit per byte, and the guard for loads
// that may read past the bytes they are about: what the filter's masked form, the code page's
// ASCII test, the list reader and the passes over whole lines all build on.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes/kernel_level.hpp"

// A sanitized build: AddressSanitizer or ThreadSanitizer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVOLEN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARVOLEN_SANITIZED 1
#endif
#endif

// A load that may read past the end of the bytes it is about, within their page (see
// can_load_wide), the bytes past them masked away afterwards. A sanitizer would report it, so
// in a sanitized build it is a call of its own that the sanitizer leaves unchecked, while
// every other access around it is still checked.
#ifndef TARVOLEN_SANITIZED
#define TARVOLEN_PAST_END [[gnu::always_inline]] inline
#elif defined(__clang__)
#define TARVOLEN_PAST_END __attribute__((noinline, no_sanitize("address", "thread"))) inline
#else
#define TARVOLEN_PAST_END __attribute__((noinline, no_sanitize_address, no_sanitize_thread)) inline
#endif

#ifdef TARVOLEN_KERNELS_X86
#include <immintrin.h>
#endif

namespace tarvolen::masks {

// The level of the code outside the kernels: the instructions every processor of the
// architecture has.
#ifdef TARVOLEN_KERNELS_X86
inline constexpr KernelLevel base_level = KernelLevel::sse2;
#else
inline constexpr KernelLevel base_level = KernelLevel::scalar;
#endif

// Eight bytes from p as a word, the first lowest, that may reach past the bytes p is about.
TARVOLEN_PAST_END std::uint64_t word_past_end(const char* p) noexcept {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// The n bytes from p (a multiple of 8) copied into `out`, reading past them within their page:
// eight at a time, so that no call of the library's memcpy (which a sanitizer checks) is made.
template <std::size_t n>
TARVOLEN_PAST_END void copy_past_end(char* out, const char* p) noexcept {
#pragma GCC unroll 8
    for (std::size_t i = 0; i < n; i += 8) {
        const std::uint64_t word = word_past_end(p + i);
        std::memcpy(out + i, &word, 8);
    }
}

#ifdef TARVOLEN_KERNELS_X86
TARVOLEN_PAST_END __m128i load16_past_end(const char* p) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The top bits of the 16 bytes of v, as bits 0 to 15.
inline std::uint64_t movemask(__m128i v) noexcept {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
}
#endif

// Whether `width` bytes from p stay within p's page of 4096 bytes, so that loading them cannot
// fault whatever lies after the bytes that matter; those must be masked away afterwards.
inline bool can_load_wide(const void* p, std::size_t width) noexcept {
    return (reinterpret_cast<std::uintptr_t>(p) & 4095) <= 4096 - width;
}

// Bits [begin, end) set; end at most 63.
constexpr std::uint64_t bit_range(std::size_t begin, std::size_t end) noexcept {
    return ((std::uint64_t{1} << end) - 1) & ~((std::uint64_t{1} << begin) - 1);
}

// The past_end tag: the 64 bytes may reach past the bytes the masks are about, within their page.
struct PastEnd {};
inline constexpr PastEnd past_end{};

// The masks of 64 bytes p[0, 64), all readable: bit i stands for p[i]. One load of each 16
// bytes at the SIMD levels, the bytes one by one at the scalar level.
template <KernelLevel level>
class BasicBlock64 {
public:
    explicit BasicBlock64(const char* p) noexcept { std::memcpy(bytes_, p, 64); }
    BasicBlock64(const char* p, PastEnd) noexcept { copy_past_end<64>(bytes_, p); }
    std::uint64_t equal(char c) const noexcept { return equal(c, c); }
    std::uint64_t equal(char a, char b) const noexcept {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < 64; ++i)
            if (bytes_[i] == a || bytes_[i] == b) bits |= std::uint64_t{1} << i;
        return bits;
    }
    std::uint64_t high() const noexcept {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < 64; ++i)
            if (static_cast<unsigned char>(bytes_[i]) >= 0x80) bits |= std::uint64_t{1} << i;
        return bits;
    }
    std::uint64_t from(char c) const noexcept {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < 64; ++i)
            if (static_cast<signed char>(bytes_[i]) >= c) bits |= std::uint64_t{1} << i;
        return bits;
    }

private:
    char bytes_[64];
};

#ifdef TARVOLEN_KERNELS_X86
template <KernelLevel level>
requires(level != KernelLevel::scalar) class BasicBlock64<level> {
public:
    explicit BasicBlock64(const char* p) noexcept {
        for (int q = 0; q < 4; ++q) v_[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * q));
    }
    BasicBlock64(const char* p, PastEnd) noexcept {
        for (int q = 0; q < 4; ++q) v_[q] = load16_past_end(p + 16 * q);
    }
    // Bytes equal to c.
    std::uint64_t equal(char c) const noexcept {
        const __m128i wanted = _mm_set1_epi8(c);
        std::uint64_t bits = 0;
        for (int q = 0; q < 4; ++q) bits |= movemask(_mm_cmpeq_epi8(v_[q], wanted)) << (16 * q);
        return bits;
    }
    // Bytes equal to a or to b.
    std::uint64_t equal(char a, char b) const noexcept {
        const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
        std::uint64_t bits = 0;
        for (int q = 0; q < 4; ++q)
            bits |= movemask(_mm_or_si128(_mm_cmpeq_epi8(v_[q], va), _mm_cmpeq_epi8(v_[q], vb))) << (16 * q);
        return bits;
    }
    // Bytes of 0x80 or more.
    std::uint64_t high() const noexcept {
        std::uint64_t bits = 0;
        for (int q = 0; q < 4; ++q) bits |= movemask(v_[q]) << (16 * q);
        return bits;
    }
    // Bytes from c (below 0x80) up to 0x7F.
    std::uint64_t from(char c) const noexcept {
        const __m128i below = _mm_set1_epi8(static_cast<char>(c - 1));
        std::uint64_t bits = 0;
        for (int q = 0; q < 4; ++q) bits |= movemask(_mm_cmpgt_epi8(v_[q], below)) << (16 * q);
        return bits;
    }

private:
    __m128i v_[4];
};
#endif

// The masks as the code outside the kernels builds them.
using Block64 = BasicBlock64<base_level>;

// The same masks of the n bytes p[0, n), n at most 64, reading nothing past them: a whole
// block through BasicBlock64, a shorter one byte by byte.
template <KernelLevel level = base_level>
std::uint64_t equal_bits(const char* p, std::size_t n, char c) noexcept {
    if (n == 64) return BasicBlock64<level>(p).equal(c);
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] == c) bits |= std::uint64_t{1} << i;
    return bits;
}

template <KernelLevel level = base_level>
std::uint64_t equal_bits(const char* p, std::size_t n, char a, char b) noexcept {
    if (n == 64) return BasicBlock64<level>(p).equal(a, b);
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] == a || p[i] == b) bits |= std::uint64_t{1} << i;
    return bits;
}

template <KernelLevel level = base_level>
std::uint64_t high_bits(const char* p, std::size_t n) noexcept {
    if (n == 64) return BasicBlock64<level>(p).high();
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) bits |= std::uint64_t{1} << i;
    return bits;
}

// CR or LF: the bytes that end a line.
inline std::uint64_t terminator_bits(const char* p, std::size_t n) noexcept { return equal_bits(p, n, '\r', '\n'); }

// What a pass over lines asks of 64 bytes at once, from one load of each 16: the line ends (LF,
// CR), the bytes trimming could take (a space or a tab, a byte of 0x80 or more), and where the
// last (up to eight) bytes of a text end, a superset of where the whole text ends.
struct LineBits {
    std::uint64_t lf, cr, high, blank, text_ends;
};

template <KernelLevel level>
class BasicTextEnds {
public:
    explicit BasicTextEnds(const char* text, std::size_t size) noexcept : count_(size < 8 ? size : 8) {
        for (std::size_t i = 0; i < count_; ++i) {
            bytes_[i] = text[size - 1 - i];
#ifdef TARVOLEN_KERNELS_X86
            if constexpr (simd) wanted_[i] = _mm_set1_epi8(bytes_[i]);
#endif
        }
    }

    // The bits of p[0, 64), which must be readable, and p[-8, 0) too unless `first`: then the
    // text's ends among the first bytes are told as if zeros stood before them.
    LineBits bits(const char* p, bool first = false) const noexcept {
        LineBits c{};
#ifdef TARVOLEN_KERNELS_X86
        if constexpr (simd) {
            const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
            const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
#pragma GCC unroll 4
            for (int q = 0; q < 4; ++q) {
                const char* const at = p + 16 * q;
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
                __m128i match = _mm_cmpeq_epi8(v, wanted_[0]);
                for (std::size_t i = 1; i < count_; ++i) {
                    const __m128i before =
                        q == 0 && first ? shifted(v, i) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - i));
                    match = _mm_and_si128(match, _mm_cmpeq_epi8(before, wanted_[i]));
                }
                const int shift = 16 * q;
                c.lf |= movemask(_mm_cmpeq_epi8(v, lf)) << shift;
                c.cr |= movemask(_mm_cmpeq_epi8(v, cr)) << shift;
                c.high |= movemask(v) << shift;
                c.blank |= movemask(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab))) << shift;
                c.text_ends |= movemask(match) << shift;
            }
            return c;
        }
#endif
        for (std::size_t j = 0; j < 64; ++j) {
            const auto b = static_cast<unsigned char>(p[j]);
            const std::uint64_t bit = std::uint64_t{1} << j;
            if (b == '\n') c.lf |= bit;
            if (b == '\r') c.cr |= bit;
            if (b >= 0x80) c.high |= bit;
            if (b == ' ' || b == '\t') c.blank |= bit;
            bool match = true;
            for (std::size_t i = 0; i < count_ && match; ++i)
                match = (first && i > j ? '\0' : p[static_cast<std::ptrdiff_t>(j) - static_cast<std::ptrdiff_t>(i)]) ==
                        bytes_[i];
            if (match) c.text_ends |= bit;
        }
        return c;
    }

private:
    static constexpr bool simd = level != KernelLevel::scalar;
#ifdef TARVOLEN_KERNELS_X86
    // v moved up by i bytes (1 to 7), zeros coming in below.
    static __m128i shifted(__m128i v, std::size_t i) noexcept {
        switch (i) {
            case 1: return _mm_slli_si128(v, 1);
            case 2: return _mm_slli_si128(v, 2);
            case 3: return _mm_slli_si128(v, 3);
            case 4: return _mm_slli_si128(v, 4);
            case 5: return _mm_slli_si128(v, 5);
            case 6: return _mm_slli_si128(v, 6);
            default: return _mm_slli_si128(v, 7);
        }
    }
    __m128i wanted_[8];
#endif
    std::size_t count_ = 0;
    char bytes_[8] = {};  // the text's last bytes, last first
};

// Whether all n bytes are below 0x80, reading nothing past them.
inline bool ascii_bytes(const char* p, std::size_t n) noexcept {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        any |= word;
    }
    for (; i < n; ++i) any |= static_cast<unsigned char>(p[i]);
    return (any & 0x8080808080808080ULL) == 0;
}

// Set bits of x: the processor's own instruction at the avx2 level, else without the library
// call std::popcount becomes where that instruction is not assumed.
template <KernelLevel level = base_level>
inline unsigned count_bits(std::uint64_t x) noexcept {
    if constexpr (level == KernelLevel::avx2) {
        return static_cast<unsigned>(__builtin_popcountll(x));
    } else {
        x -= (x >> 1) & 0x5555555555555555u;
        x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
        x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
        return static_cast<unsigned>((x * 0x0101010101010101u) >> 56);
    }
}

}  // namespace tarvolen::masks

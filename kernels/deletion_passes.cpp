// SPDX-License-Identifier: MIT
#include "kernels/deletion_passes.hpp"

#include "bytes/byte_masks.hpp"

#include <bit>
#include <cstring>

namespace tarvolen {
namespace {

constexpr bool little_endian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// A space, a tab or a byte of 0x80 or more, from one test of a bit for the bytes below 64.
bool trimmable(char c) noexcept {
    const auto b = static_cast<unsigned char>(c);
    return b < 64 ? ((std::uint64_t{1} << b) & ((std::uint64_t{1} << ' ') | (std::uint64_t{1} << '\t'))) != 0
                  : b >= 0x80;
}

// The line ends come from masks of 64 bytes at a time, and each line is told from a few loads:
// its last byte, the eight bytes before its end as one word against the kind and the kind with
// the end text, its length, its first byte, and its bytes of 0x80 or more from the masks. That
// is conditions.fails() itself, in the form a walk over a span can take.
template <KernelLevel level>
[[gnu::always_inline]] inline Passed lines_failing_deleted_kind_at(std::string_view lines,
                                                                   const DeletionConditions& conditions,
                                                                   std::uint64_t max_lines,
                                                                   std::size_t character_bytes) noexcept {
    const char* const data = lines.data();
    const std::size_t size = lines.size();
    if (!conditions.usable() || max_lines == 0 || size == 0) return {};
    const std::string_view kind = conditions.kind(), text = conditions.end_text();
    const std::size_t k = kind.size(), both = k + text.size();
    const bool words = little_endian && both <= 8;
    const std::uint64_t kind_word = conditions.kind_word(), both_word = conditions.both_word();
    const unsigned kind_shift = words ? static_cast<unsigned>(64 - 8 * k) : 0;
    const unsigned both_shift = words ? static_cast<unsigned>(64 - 8 * both) : 0;
    // Without a length test every length is in the range.
    const std::size_t min = conditions.length_test() ? conditions.length_min() : 0;
    const std::size_t range = conditions.length_test() ? conditions.length_max() - min : ~std::size_t{0};
    // The same for a line with a byte of 0x80 or more: from min to length_max_wide(), or from min
    // on when the code page is not known.
    const std::size_t wide_range =
        character_bytes > 0 ? conditions.length_max_wide(character_bytes) - min : ~std::size_t{0} - min;

    std::uint64_t passed = 0;
    std::size_t start = 0;       // of the first line not passed over
    std::uint64_t cr_carry = 0;  // the byte before these 64 is a CR
    std::uint64_t high = 0, high_before = 0;
    std::size_t pos = 0;
    // Whether the bytes show that the filter rejects the line [start, stop) of these 64 bytes.
    const auto rejects = [&](std::size_t stop) {
        const std::size_t n = stop - start;
        if (!words || stop < 8) return conditions.fails(lines.substr(start, n), character_bytes);
        // The eight bytes before the line's end, its last byte the highest; those before the
        // line's start belong to lines before it, and an empty line ends in none of the texts.
        std::uint64_t word;
        std::memcpy(&word, data + stop - 8, 8);
        // A line ending in either text ends in no blank (see usable()).
        if (!((word >> both_shift) == both_word && n >= both) && !((word >> kind_shift) == kind_word && n >= k))
            return n == 0 || !trimmable(static_cast<char>(word >> 56));
        if (n - min <= range || trimmable(data[start])) return false;
        // The line's bytes of 0x80 or more: in these 64 bytes, the 64 before, or further back.
        const std::uint64_t up_to_stop = high & ((std::uint64_t{1} << (stop - pos)) - 1);
        const bool ascii = start >= pos        ? (up_to_stop >> (start - pos)) == 0
                           : start + 64 >= pos ? up_to_stop == 0 && (high_before >> (start + 64 - pos)) == 0
                                               : masks::ascii_bytes(data + start, n);
        return ascii || n - min > wide_range;
    };
    alignas(16) char tail[64];
    for (; pos < size; pos += 64) {
        const std::size_t n = size - pos < 64 ? size - pos : 64;
        const char* block = data + pos;
        if (n < 64) {
            // At the span's end: a copy, padded with zeros, that may be read whole.
            std::memset(tail, 0, sizeof tail);
            std::memcpy(tail, block, n);
            block = tail;
        }
        const masks::BasicBlock64<level> bytes(block);
        const std::uint64_t cr = bytes.equal('\r'), lf = bytes.equal('\n');
        high = bytes.high();
        // The first terminator byte of each line: an LF just after a CR is the second of CR LF.
        std::uint64_t stops = cr | (lf & ~((cr << 1) | cr_carry));
        cr_carry = cr >> 63;
        // The CRs that begin a CR LF, whose line ends a byte later; one as the last of these 64
        // bytes is told from the byte after them.
        const std::uint64_t lf_after =
            (lf >> 1) | (pos + 64 < size && data[pos + 64] == '\n' ? std::uint64_t{1} << 63 : 0);
        const std::uint64_t pairs = cr & lf_after;
        for (; stops != 0; stops &= stops - 1) {
            const auto bit = static_cast<unsigned>(std::countr_zero(stops));
            const std::size_t stop = pos + bit;
            if (!rejects(stop)) goto done;
            start = stop + 1 + ((pairs >> bit) & 1);
            if (++passed == max_lines) goto done;
        }
        high_before = high;
    }
done:
    return {passed, start};
}

}  // namespace

#define TARVOLEN_DELETION_PASS(level, target)                                                                    \
    namespace kernels::level {                                                                                   \
    target Passed lines_failing_deleted_kind(std::string_view lines, const DeletionConditions& conditions,       \
                                             std::uint64_t max_lines, std::size_t character_bytes) noexcept {    \
        return lines_failing_deleted_kind_at<KernelLevel::level>(lines, conditions, max_lines, character_bytes); \
    }                                                                                                            \
    }
TARVOLEN_DELETION_PASS(scalar, )
TARVOLEN_DELETION_PASS(sse2, )
TARVOLEN_DELETION_PASS(avx2, TARVOLEN_TARGET_AVX2)
#undef TARVOLEN_DELETION_PASS

Passed lines_failing_deleted_kind(std::string_view lines, const DeletionConditions& conditions, std::uint64_t max_lines,
                                  std::size_t character_bytes) noexcept {
    using Chosen = ChosenKernel<Passed(std::string_view, const DeletionConditions&, std::uint64_t, std::size_t)>::Of<
        kernels::scalar::lines_failing_deleted_kind, kernels::sse2::lines_failing_deleted_kind,
        kernels::avx2::lines_failing_deleted_kind>;
    return Chosen::call(lines, conditions, max_lines, character_bytes);
}

}  // namespace tarvolen

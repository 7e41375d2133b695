// SPDX-License-Identifier: MIT
#pragma once
// Lengths for the texts that tests draw (required texts, domain kinds, deletions): every
// length from 1 to past 64, and the word-size boundaries, where a mask or a shift by a whole
// word hides, drawn as often as all the other lengths together.

#include <cstddef>
#include <string>

namespace tarvolen::testing {

inline constexpr std::size_t boundary_lengths[] = {7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65};
inline constexpr std::size_t longest_text = 72;

template <typename Random>
std::size_t text_length(Random& random) {
    return random() % 2 == 0 ? boundary_lengths[random() % std::size(boundary_lengths)]
                             : 1 + static_cast<std::size_t>(random() % longest_text);
}

// A text of `length` characters drawn from `alphabet`; a domain kind begins with its ".".
template <typename Random, typename String>
String drawn_text(Random& random, std::size_t length, const String& alphabet, bool kind = false) {
    String text;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    if (kind && length > 0) text[0] = '.';
    return text;
}

}  // namespace tarvolen::testing

// SPDX-License-Identifier: MIT
#pragma once
// The choice of code page for one list, made once from a sample of its bytes.
//
// UTF-8 when the sample starts with UTF-8's byte-order mark, unless the bytes after the mark
// are not UTF-8 and the whole sample reads as GBK of characters in common use (rule 3's
// words). Without a mark, UTF-8 only when all of these hold, and CP936 in every other case:
//  1. the sample holds a byte of 0x80 or more, and is well-formed UTF-8;
//  2. every character it holds beyond ASCII is one a domain list plausibly holds: a CJK
//     ideograph (the unified block, extension A, the compatibility block), CJK symbols and
//     punctuation, kana, or a full-width or half-width form; nothing of two bytes (Latin,
//     Greek, Cyrillic...), nothing beyond the BMP, no private use;
//  3. read as CP936, the sample is either not plausible text (an invalid or unmapped byte, or a
//     character of the private-use area), or a smaller share of its characters beyond ASCII is
//     in common use than of the UTF-8 reading's. In common use: the characters of GB2312 and
//     the frequent hanzi of Big5 (its level one).
// Rule 3 is what keeps a GBK list GBK: a list of Chinese names whose characters are all in
// common use has a share of 1 and cannot lose, however its bytes line up; and GBK bytes that
// happen to be well-formed UTF-8 decode to ideographs picked at random, of which fewer than
// half are in common use. A UTF-8 list's own GBK reading is mostly rare characters, user-defined
// pairs and stray bytes, so it loses as soon as the sample holds a few names.

#include "list/text_encoding.hpp"

#include <string_view>

namespace tarvolen {

// `sample` is the start of the list, or the first stretch of it that holds a byte of 0x80 or
// more (a byte-order mark is only looked for at its start). Unless `ends_list`, a line cut at
// the sample's end is left out of the judgement.
Encoding choose_encoding(std::string_view sample, bool ends_list);

// Whether the character is one rule 2 accepts beyond ASCII.
bool plausible_in_list(char32_t code_point) noexcept;

}  // namespace tarvolen

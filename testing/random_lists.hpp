// SPDX-License-Identifier: MIT
#pragma once
// Random lists for the tests of the passes over whole lines and of whole runs: short lines
// dense in every terminator, with the required text, the domain kind and what trimming takes
// away where the passes must notice them, and chosen bytes across the first block's end.

#include <cstddef>
#include <random>
#include <string>

namespace tarvolen::testing {

inline constexpr std::size_t block = std::size_t{1} << 20;  // what the list reader reads at once

// A list of short lines dense in LF, CRLF and lone CR, with the needle in some lines and cut
// into halves across line ends in others, and with chosen bytes at the first block's end.
inline std::string needle_list(std::mt19937& random, const std::string& needle, std::size_t size,
                               const std::string& at_block_end) {
    const char* const terminators[] = {"\n", "\r\n", "\r", "\n", "\r\n"};
    std::string out;
    while (out.size() < size) {
        if (out.size() < block && out.size() + 64 > block - at_block_end.size() / 2 && !at_block_end.empty()) {
            out.resize(block - at_block_end.size() / 2, 'b');
            out += at_block_end;
            continue;
        }
        const unsigned kind = random() % 100;
        std::string line(random() % 24, 'a');
        for (char& c : line) c = static_cast<char>('a' + random() % 26);
        if (kind < 4)
            line.insert(random() % (line.size() + 1), needle);
        else if (kind < 8)
            line += needle.substr(0, 1 + random() % (needle.size() - 1));  // a half, then the line ends
        else if (kind < 10)
            line.clear();
        out += line;
        out += terminators[random() % 5];
        if (kind >= 10 && kind < 12) out += needle.substr(random() % needle.size());  // the other half begins a line
    }
    if (random() % 2 == 0) out += "tail";
    return out;
}

// A domain kind of `length` bytes: ".", then letters.
inline std::string word_kind(std::size_t length) {
    std::string kind = ".";
    while (kind.size() < length) kind += "comnet"[kind.size() % 6];
    return kind;
}

// A list of domain-like lines: names of letters, digits, hyphens, spaces, tabs and GBK
// characters (the ideographic space among them), ending in the kind, in a part of it, in
// other kinds, with spaces, tabs or GBK bytes after them, in LF, CRLF and lone CR, and with
// chosen bytes across the first block's end.
// With `main` set, nearly every line ends in that terminator instead.
inline std::string domain_list(std::mt19937& random, std::size_t size, const std::string& at_block_end,
                               const char* main = nullptr, const std::string& kind = ".com") {
    const char* const terminators[] = {"\n", "\r\n", "\r", "\n", "\r\n"};
    const char* const pieces[] = {"a", "q", "z", "7", "0", "-", ".", " ", "\t", "\xA1\xA1", "\xB0\xA1", "\xD6\xD0"};
    const char* const suffixes[] = {".com", ".cn", ".com.cn", ".co", "com", ".net", ".cn.com", "m", ""};
    const char* const trails[] = {" ", "\t", "  ", "\xA1\xA1", "\xB0\xA1", "\x81", " \t"};
    std::string out;
    while (out.size() < size) {
        if (out.size() < block && out.size() + 64 > block - at_block_end.size() / 2 && !at_block_end.empty()) {
            out.resize(block - at_block_end.size() / 2, 'b');
            out += at_block_end;
            continue;
        }
        std::string line;
        const unsigned length = random() % 12;
        for (unsigned i = 0; i < length; ++i) line += random() % 4 == 0 ? pieces[random() % 12] : pieces[random() % 5];
        // The kind under test as often as any other suffix; a part of it now and then.
        const unsigned suffix = random() % 11;
        line += suffix < 9 ? std::string(suffixes[suffix]) : suffix == 9 ? kind : kind.substr(random() % kind.size());
        if (random() % 8 == 0) line += trails[random() % 7];
        if (random() % 40 == 0) line.clear();
        out += line;
        out += main != nullptr && random() % 50 != 0 ? main : terminators[random() % 5];
    }
    if (random() % 2 == 0) out += "tail.com";
    return out;
}

// Lines up to a few chunks long, so that kinds, names and line starts fall across the 64-byte
// chunks the skip decides on, and length limits around what one chunk and the one before can
// tell: the name, the kind and the terminator before them just fitting into 64 bytes, or not.
inline std::string long_line_list(std::mt19937& random, std::size_t size, const std::string& kind) {
    const char* const terminators[] = {"\n", "\r\n", "\r", "\r\n", "\r\n"};
    const char* const odd[] = {" ", "\t", "\xD6\xD0", "\xA1\xA1", "-", "7"};
    std::string out;
    while (out.size() < size) {
        std::string line;
        const unsigned shape = random() % 10;
        const std::size_t length = shape < 6 ? random() % 70 : random() % 200;
        for (std::size_t i = 0; i < length; ++i) line += static_cast<char>('a' + random() % 26);
        // Now and then a byte that keeps the line from being passed over on its length, near
        // its start or far from its end.
        if (random() % 12 == 0 && !line.empty())
            line.insert(random() % 3 == 0 ? 0 : random() % line.size(), odd[random() % 6]);
        if (random() % 4 != 0) line += kind;
        if (random() % 30 == 0) line += " ";
        if (random() % 50 == 0) line.clear();
        out += line;
        out += terminators[random() % 5];
    }
    return out;
}

}  // namespace tarvolen::testing

// SPDX-License-Identifier: MIT
#include "bench/list_generator.hpp"

#include <array>
#include <string_view>

namespace tarvolen::bench {
namespace {

constexpr std::array<std::string_view, 8> suffixes{".com", ".cn", ".com.cn", ".net", ".org", ".top", ".xyz", ".net.cn"};
// Per thousand lines.
constexpr std::array<std::uint32_t, 8> suffix_weights{500, 130, 100, 90, 60, 50, 40, 30};

// Weights of the name lengths 1 to 20, peaking at 7.
constexpr std::array<std::uint32_t, 20> length_weights{2,  5,  10, 30, 60, 95, 120, 110, 95, 80,
                                                       65, 50, 38, 28, 20, 15, 11,  8,   6,  4};

constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view digits = "0123456789";
constexpr std::string_view required = "7qarn";

template <std::size_t N>
std::size_t pick(const std::array<std::uint32_t, N>& weights, std::uint32_t r) {
    for (std::size_t i = 0; i < N; ++i) {
        if (r < weights[i]) return i;
        r -= weights[i];
    }
    return N - 1;
}

template <std::size_t N>
constexpr std::uint32_t total(const std::array<std::uint32_t, N>& weights) {
    std::uint32_t sum = 0;
    for (const std::uint32_t w : weights) sum += w;
    return sum;
}

}  // namespace

// splitmix64: small, fast and the same everywhere.
std::uint64_t ListGenerator::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::uint32_t ListGenerator::below(std::uint32_t n) { return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32); }

ListGenerator::Kind ListGenerator::pick_kind() {
    const std::uint32_t r = below(1000);
    if (r < 600) return Kind::letters;
    if (r < 750) return Kind::digits;
    if (r < 850) return Kind::hyphen;
    if (r < 990) return Kind::mixed;
    return Kind::gbk;
}

void ListGenerator::append_line(std::string& out) { append_line(out, pick_kind()); }

void ListGenerator::append_line(std::string& out, Kind kind) {
    const std::string_view suffix = suffixes[pick(suffix_weights, below(total(suffix_weights)))];
    std::size_t length = pick(length_weights, below(total(length_weights))) + 1;

    const std::uint32_t spaces = below(1000);
    if (spaces < 3) out.append(1 + below(2), ' ');

    const std::size_t start = out.size();
    switch (kind) {
        case Kind::letters:
            for (std::size_t i = 0; i < length; ++i) out += letters[below(26)];
            break;
        case Kind::digits:
            for (std::size_t i = 0; i < length; ++i) out += digits[below(10)];
            break;
        case Kind::hyphen: {
            if (length < 3) length = 3;
            const std::size_t at = 1 + below(static_cast<std::uint32_t>(length - 2));
            for (std::size_t i = 0; i < length; ++i)
                out += i == at ? '-' : below(5) == 0 ? digits[below(10)] : letters[below(26)];
            break;
        }
        case Kind::mixed: {
            if (length < 2) length = 2;
            // At least one letter and one digit.
            const std::size_t letter_at = below(static_cast<std::uint32_t>(length));
            const std::size_t digit_at = (letter_at + 1 + below(static_cast<std::uint32_t>(length - 1))) % length;
            for (std::size_t i = 0; i < length; ++i) {
                const bool digit = i == digit_at || (i != letter_at && below(3) == 0);
                out += digit ? digits[below(10)] : letters[below(26)];
            }
            break;
        }
        case Kind::gbk: {
            // One to six characters of GB2312's level-one hanzi, sometimes after a few letters.
            const std::size_t hanzi = 1 + below(6);
            if (below(4) == 0)
                for (std::uint32_t i = 1 + below(3); i > 0; --i) out += letters[below(26)];
            for (std::size_t i = 0; i < hanzi; ++i) {
                out += static_cast<char>(0xB0 + below(0xD7 - 0xB0 + 1));
                out += static_cast<char>(0xA1 + below(0xFE - 0xA1 + 1));
            }
            break;
        }
    }
    if (kind != Kind::gbk && below(1000) == 0) {
        const std::size_t name_length = out.size() - start;
        if (name_length < required.size()) out.append(required.size() - name_length, letters[below(26)]);
        const std::size_t room = out.size() - start - required.size();
        out.replace(start + below(static_cast<std::uint32_t>(room + 1)), required.size(), required);
    }

    out += suffix;
    if (spaces >= 3 && spaces < 6) out.append(1 + below(2), ' ');
    out += "\r\n";
}

}  // namespace tarvolen::bench

// SPDX-License-Identifier: MIT
#include "bench/list_generator.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace tarvolen::bench {
namespace {

// Weights of the name lengths 1 to 20, peaking at 7.
constexpr std::array<std::uint32_t, 20> length_weights{2,  5,  10, 30, 60, 95, 120, 110, 95, 80,
                                                       65, 50, 38, 28, 20, 15, 11,  8,   6,  4};

// append_line() and append_mixed_gbk_name() index these two alphabets with below(26) and
// below(10), so the bounds of those draws must follow their sizes.
constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view digits = "0123456789";
constexpr std::string_view required = "7qarn";

// Walks the weights, taking each one off r until r falls inside one, and returns that index. With
// length_weights and r = 20 the steps leave 18, 13 and 3; 3 is below 30, so the index is 3 and
// callers add 1 for a length of 4.
template <std::size_t N>
std::size_t pick(const std::array<std::uint32_t, N>& weights, std::uint32_t r) {
    for (std::size_t i = 0; i < N; ++i) {
        if (r < weights[i]) return i;
        r -= weights[i];
    }
    // Not reached while r is below the sum of the weights, which callers ensure by drawing it from
    // below(total(weights)).
    return N - 1;
}

template <std::size_t N>
constexpr std::uint32_t total(const std::array<std::uint32_t, N>& weights) {
    std::uint32_t sum = 0;
    for (const std::uint32_t w : weights) sum += w;
    return sum;
}

// True only if the whole text is one decimal number that fits 32 bits: empty text, a sign, a
// space, trailing characters or overflow fail. "12x" fails although value has already become 12,
// so look at the result first.
bool parse_number(std::string_view text, std::uint32_t& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<ListShape> ListShape::parse(const std::vector<std::string_view>& knobs, std::string& reason) {
    ListShape shape;
    for (std::size_t i = 0; i < knobs.size(); i += 2) {
        const std::string_view knob = knobs[i];
        if (i + 1 == knobs.size()) {
            reason = std::string(knob) + " needs a value";
            return std::nullopt;
        }
        const std::string_view value = knobs[i + 1];
        if (knob == "--suffixes") {
            // The first --suffixes replaces the default mix, and a repeated one replaces the mix
            // before it.
            shape.suffixes.clear();
            std::uint64_t sum = 0;
            // The <= lets an empty value, or the empty piece after a trailing comma, come through
            // as an empty item and be refused. After the last real item begin is size + 1, which
            // ends the loop.
            for (std::size_t begin = 0; begin <= value.size();) {
                std::size_t end = value.find(',', begin);
                if (end == std::string_view::npos) end = value.size();
                const std::string_view item = value.substr(begin, end - begin);
                // The last '=' splits the item, so a suffix may itself hold one: "a=b=3" is suffix
                // "a=b" with weight 3.
                const std::size_t eq = item.rfind('=');
                std::uint32_t weight = 0;
                if (eq == std::string_view::npos || eq == 0 || !parse_number(item.substr(eq + 1), weight) ||
                    weight == 0 || item.find_first_of("\r\n") != std::string_view::npos) {
                    reason = "--suffixes takes SUFFIX=WEIGHT,... with weights above 0, not " + std::string(item);
                    return std::nullopt;
                }
                shape.suffixes.push_back({std::string(item.substr(0, eq)), weight});
                sum += weight;
                begin = end + 1;
            }
            // The generator keeps the total in 32 bits. Summing in 64 bits here catches weights
            // that fit one by one but not together, such as 4294967295 and 1.
            if (sum >= (std::uint64_t{1} << 32)) {
                reason = "--suffixes: the weights add up to too much";
                return std::nullopt;
            }
        } else if (knob == "--gbk" || knob == "--required") {
            std::uint32_t n = 0;
            // The upper limit matters beyond the message: pick_kind() computes 1000 - gbk
            // unsigned, which would wrap for a larger share.
            if (!parse_number(value, n) || n > 1000) {
                reason = std::string(knob) + " takes a share per thousand, 0 to 1000, not " + std::string(value);
                return std::nullopt;
            }
            (knob == "--gbk" ? shape.gbk_per_thousand : shape.required_per_thousand) = n;
        } else if (knob == "--gbk-names" && (value == "hanzi" || value == "mixed")) {
            shape.gbk_names = value == "hanzi" ? GbkNames::hanzi : GbkNames::mixed;
        } else if (knob == "--form" && (value == "bare" || value == "brackets")) {
            shape.form = value == "bare" ? Form::bare : Form::brackets;
        } else {
            reason = "unknown knob or value: " + std::string(knob) + " " + std::string(value);
            return std::nullopt;
        }
    }
    return shape;
}

std::string ListShape::describe() const {
    std::string text = "--suffixes ";
    for (const Suffix& s : suffixes) {
        // Compares addresses, not contents, so a suffix listed twice still gets its comma.
        if (&s != &suffixes.front()) text += ',';
        text += s.text + '=' + std::to_string(s.weight);
    }
    text += " --gbk " + std::to_string(gbk_per_thousand);
    text += " --required " + std::to_string(required_per_thousand);
    text += gbk_names == GbkNames::hanzi ? " --gbk-names hanzi" : " --gbk-names mixed";
    text += form == Form::bare ? " --form bare" : " --form brackets";
    return text;
}

ListGenerator::ListGenerator(std::uint64_t seed, ListShape shape) : state_(seed), shape_(std::move(shape)) {
    // append_line() draws below the total and falls back on suffixes.back(), so the list must not
    // be empty.
    if (shape_.suffixes.empty()) shape_.suffixes.push_back({".com", 1});
    for (const ListShape::Suffix& s : shape_.suffixes) suffix_total_ += s.weight;
}

// splitmix64: small, fast and the same everywhere.
std::uint64_t ListGenerator::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Scales the upper 32 bits of one draw to the range: an upper half of 0x80000000 with n = 1000
// gives 500. Each call advances the state once, so adding, dropping or reordering calls changes
// the bytes that follow.
std::uint32_t ListGenerator::below(std::uint32_t n) { return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32); }

ListGenerator::Kind ListGenerator::pick_kind() {
    std::uint32_t r = below(1000);
    const std::uint32_t gbk = shape_.gbk_per_thousand;
    // With a share of 1000 this holds for every r, so the division below never sees a zero
    // divisor. With 900, r is at most 99 after it, and r = 60 becomes 60 * 990 / 100 = 594, a
    // letters name.
    if (r >= 1000 - gbk) return Kind::gbk;
    // The other kinds keep their proportions among themselves; with the default 10 per
    // thousand the draw is used as it stands, so the default list keeps its bytes.
    r = r * 990 / (1000 - gbk);
    if (r < 600) return Kind::letters;
    if (r < 750) return Kind::digits;
    if (r < 850) return Kind::hyphen;
    return Kind::mixed;
}

void ListGenerator::append_line(std::string& out) { append_line(out, pick_kind()); }

void ListGenerator::append_hanzi(std::string& out, std::size_t count) {
    // GB2312's level-one hanzi: both bytes 0xA1 or more, so no byte of a name is ASCII.
    for (std::size_t i = 0; i < count; ++i) {
        // The lead byte falls in 0xB0 to 0xD7 and the second in 0xA1 to 0xFE. Separate statements
        // fix which draw makes which byte.
        out += static_cast<char>(0xB0 + below(0xD7 - 0xB0 + 1));
        out += static_cast<char>(0xA1 + below(0xFE - 0xA1 + 1));
    }
}

void ListGenerator::append_mixed_gbk_name(std::string& out, bool with_required) {
    // Runs of hanzi, digits and letters, hanzi first, until the drawn number of characters.
    const std::size_t length = pick(length_weights, below(total(length_weights))) + 1;
    // Offsets into out just after each run. A run has at least one character and a name at most
    // 20, so 24 entries are enough.
    std::array<std::size_t, 24> boundaries{};
    std::size_t runs = 0;
    for (std::size_t chars = 0; chars < length && runs < boundaries.size();) {
        // The first run is hanzi without a draw, which makes the name GBK whatever follows. Later
        // runs are hanzi for 0 to 5, digits for 6 to 8 and letters for 9.
        const std::uint32_t r = runs == 0 ? 0 : below(10);
        const std::size_t run = std::min<std::size_t>(1 + below(3), length - chars);
        if (r < 6) {
            append_hanzi(out, run);
        } else if (r < 9) {
            for (std::size_t i = 0; i < run; ++i) out += digits[below(10)];
        } else {
            for (std::size_t i = 0; i < run; ++i) out += letters[below(26)];
        }
        chars += run;
        // The space is not counted in chars, and is added only if another run follows, so a name
        // cannot end in one.
        if (chars < length && below(20) == 0) out += ' ';
        boundaries[runs++] = out.size();
    }
    if (with_required) {
        // The loop runs at least once, so there is a boundary to draw. Inserting at one keeps both
        // bytes of a hanzi together, and makes the name longer than the drawn length.
        const std::size_t at = boundaries[below(static_cast<std::uint32_t>(runs))];
        out.insert(at, required);
    }
}

void ListGenerator::append_line(std::string& out, Kind kind) {
    const std::string_view suffix = [&] {
        std::uint32_t r = below(suffix_total_);
        for (const ListShape::Suffix& s : shape_.suffixes) {
            if (r < s.weight) return std::string_view(s.text);
            r -= s.weight;
        }
        return std::string_view(shape_.suffixes.back().text);
    }();
    // Drawn for GBK names too, which do not use it; moving it into the cases would shift the later
    // draws.
    std::size_t length = pick(length_weights, below(total(length_weights))) + 1;

    // One draw settles both ends: 0 to 2 puts spaces in front, 3 to 5 behind, so a line never gets
    // both.
    const std::uint32_t spaces = below(1000);
    if (spaces < 3) out.append(1 + below(2), ' ');
    if (shape_.form == ListShape::Form::brackets) out += '[';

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
            // Keeps the hyphen off both ends: for length 7 it lands on index 1 to 5. Below length
            // 3 there would be no such place.
            const std::size_t at = 1 + below(static_cast<std::uint32_t>(length - 2));
            for (std::size_t i = 0; i < length; ++i)
                out += i == at ? '-' : below(5) == 0 ? digits[below(10)] : letters[below(26)];
            break;
        }
        case Kind::mixed: {
            if (length < 2) length = 2;
            // At least one letter and one digit.
            const std::size_t letter_at = below(static_cast<std::uint32_t>(length));
            // The offset from letter_at is 1 to length - 1, so the two places always differ. With
            // length 5, letter_at 3 and a draw of 2, digit_at is (3 + 1 + 2) % 5 = 1.
            const std::size_t digit_at = (letter_at + 1 + below(static_cast<std::uint32_t>(length - 1))) % length;
            for (std::size_t i = 0; i < length; ++i) {
                const bool digit = i == digit_at || (i != letter_at && below(3) == 0);
                out += digit ? digits[below(10)] : letters[below(26)];
            }
            break;
        }
        case Kind::gbk: {
            if (shape_.gbk_names == ListShape::GbkNames::mixed) {
                append_mixed_gbk_name(out, below(1000) < shape_.required_per_thousand);
                break;
            }
            // One to six characters of hanzi, sometimes after a few letters.
            const std::size_t hanzi = 1 + below(6);
            if (below(4) == 0)
                for (std::uint32_t i = 1 + below(3); i > 0; --i) out += letters[below(26)];
            append_hanzi(out, hanzi);
            break;
        }
    }
    // GBK names are left out because overwriting bytes at any offset could split a two-byte
    // character.
    if (kind != Kind::gbk && below(1000) < shape_.required_per_thousand) {
        const std::size_t name_length = out.size() - start;
        // Shorter names are padded to exactly five bytes, which the replacement then covers whole.
        // A name of 7 has room 2, so the text starts at offset 0, 1 or 2 and the length stays 7.
        if (name_length < required.size()) out.append(required.size() - name_length, letters[below(26)]);
        const std::size_t room = out.size() - start - required.size();
        out.replace(start + below(static_cast<std::uint32_t>(room + 1)), required.size(), required);
    }

    out += suffix;
    if (shape_.form == ListShape::Form::brackets) out += ']';
    if (spaces >= 3 && spaces < 6) out.append(1 + below(2), ' ');
    out += "\r\n";
}

}  // namespace tarvolen::bench

// SPDX-License-Identifier: MIT
#pragma once
// A deterministic generator of domain lists shaped like the daily deleted-name lists: a fixed
// seed always gives the same bytes, on every platform, since it uses its own random numbers.
//
// Per line, with the default shape: suffix .com about half, then .cn, .com.cn, .net, .org,
// .top, .xyz, .net.cn; a name of 1 to 20 characters peaking near 7; about 60 % letters only,
// 15 % digits only, 10 % with a hyphen, 14 % letters and digits, 1 % with GBK Chinese
// characters; about 0.1 % hold "7qarn"; a few carry leading or trailing spaces; every line
// ends in CRLF. A ListShape changes the suffix mix, the share of GBK names, the share of names
// holding "7qarn", what a GBK name looks like and the line's form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolen::bench {

struct ListShape {
    struct Suffix {
        std::string text;
        std::uint32_t weight;  // relative to the other suffixes' weights
    };
    std::vector<Suffix> suffixes{{".com", 500}, {".cn", 130}, {".com.cn", 100}, {".net", 90},
                                 {".org", 60},  {".top", 50}, {".xyz", 40},     {".net.cn", 30}};
    std::uint32_t gbk_per_thousand = 10;      // names with GBK Chinese characters
    std::uint32_t required_per_thousand = 1;  // names holding "7qarn"
    // Hanzi only, sometimes after a few letters; or hanzi mixed with runs of digits and
    // letters, now and then a space, and "7qarn" among them as often as in other names.
    enum class GbkNames { hanzi, mixed } gbk_names = GbkNames::hanzi;
    // A bare domain, or one in square brackets as some registries' lists give them: "[abc.cn]".
    enum class Form { bare, brackets } form = Form::bare;

    // A shape from knobs such as "--suffixes .cn=6,.com.cn=3 --gbk 20 --form brackets";
    // nullopt and a reason for a knob or value it does not know.
    static std::optional<ListShape> parse(const std::vector<std::string_view>& knobs, std::string& reason);
    // The knobs that give this shape, in the form parse() reads.
    std::string describe() const;
};

class ListGenerator {
public:
    enum class Kind { letters, digits, hyphen, mixed, gbk };

    explicit ListGenerator(std::uint64_t seed, ListShape shape = {});

    // Appends one line, CRLF included.
    void append_line(std::string& out);
    // Appends one line of the given kind, CRLF included.
    void append_line(std::string& out, Kind kind);

private:
    std::uint64_t next();
    // Uniform in [0, n) for n below 2^32.
    std::uint32_t below(std::uint32_t n);
    Kind pick_kind();
    void append_hanzi(std::string& out, std::size_t count);
    // A GBK name of hanzi mixed with digits and letters; `required` goes in between two runs.
    void append_mixed_gbk_name(std::string& out, bool required);

    std::uint64_t state_;
    ListShape shape_;
    std::uint32_t suffix_total_ = 0;
};

}  // namespace tarvolen::bench

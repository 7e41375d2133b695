// SPDX-License-Identifier: MIT
#pragma once
// A deterministic generator of domain lists shaped like the daily deleted-name lists: a fixed
// seed always gives the same bytes, on every platform, since it uses its own random numbers.
//
// Per line: suffix .com about half, then .cn, .com.cn, .net, .org, .top, .xyz, .net.cn; a name
// of 1 to 20 characters peaking near 7; about 60 % letters only, 15 % digits only, 10 % with a
// hyphen, 14 % letters and digits, 1 % with GBK Chinese characters; about 0.1 % hold "7qarn";
// a few carry leading or trailing spaces; every line ends in CRLF.

#include <cstdint>
#include <string>

namespace tarvolen::bench {

class ListGenerator {
public:
    enum class Kind { letters, digits, hyphen, mixed, gbk };

    explicit ListGenerator(std::uint64_t seed) : state_(seed) {}

    // Appends one line, CRLF included.
    void append_line(std::string& out);
    // Appends one line of the given kind, CRLF included.
    void append_line(std::string& out, Kind kind);

private:
    std::uint64_t next();
    // Uniform in [0, n) for n below 2^32.
    std::uint32_t below(std::uint32_t n);
    Kind pick_kind();

    std::uint64_t state_;
};

}  // namespace tarvolen::bench

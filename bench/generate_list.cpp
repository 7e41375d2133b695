// SPDX-License-Identifier: MIT
// Writes a generated domain list: tarvolen_bench_list [--seed S] [KNOBS] LINES OUTPUT
// The same seed, knobs and line count always give the same file. The knobs shape the list:
//   --suffixes .com=250,.cn=250,...   the suffix mix (relative weights)
//   --gbk N                           names with GBK Chinese characters, per thousand
//   --required N                      names holding "7qarn", per thousand
//   --gbk-names hanzi|mixed           GBK names of hanzi alone, or mixed with digits and letters
//   --form bare|brackets              "abc.cn" or "[abc.cn]"

#include "bench/list_generator.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool parse(std::string_view text, std::uint64_t& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

int usage(const std::string& reason = {}) {
    if (!reason.empty()) std::fprintf(stderr, "tarvolen_bench_list: %s\n", reason.c_str());
    std::fputs(
        "usage: tarvolen_bench_list [--seed S] [--suffixes S=W,...] [--gbk N] [--required N]\n"
        "                           [--gbk-names hanzi|mixed] [--form bare|brackets] LINES OUTPUT\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t seed = 20240601;
    std::vector<std::string_view> knobs;
    int arg = 1;
    for (; arg + 2 < argc; arg += 2) {
        const std::string_view key = argv[arg];
        if (key == "--seed") {
            if (!parse(argv[arg + 1], seed)) return usage("--seed takes a whole number");
        } else {
            knobs.push_back(key);
            knobs.push_back(argv[arg + 1]);
        }
    }
    if (argc - arg != 2) return usage();
    std::uint64_t lines = 0;
    if (!parse(argv[arg], lines)) return usage("LINES takes a whole number");
    std::string reason;
    const std::optional<tarvolen::bench::ListShape> shape = tarvolen::bench::ListShape::parse(knobs, reason);
    if (!shape) return usage(reason);

    std::FILE* out = std::fopen(argv[arg + 1], "wb");
    if (out == nullptr) {
        std::perror(argv[arg + 1]);
        return 1;
    }
    tarvolen::bench::ListGenerator generator(seed, *shape);
    std::string block;
    block.reserve(std::size_t{1} << 21);
    for (std::uint64_t i = 0; i < lines; ++i) {
        generator.append_line(block);
        if (block.size() >= (std::size_t{1} << 20) || i + 1 == lines) {
            if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) break;
            block.clear();
        }
    }
    if (std::fclose(out) != 0 || !block.empty()) {
        std::perror(argv[arg + 1]);
        return 1;
    }
    return 0;
}

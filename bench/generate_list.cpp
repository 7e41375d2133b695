// SPDX-License-Identifier: MIT
// Writes a generated domain list: tarvolen_bench_list [--seed S] LINES OUTPUT
// The same seed and line count always give the same file.

#include "bench/list_generator.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool parse(std::string_view text, std::uint64_t& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

int usage() {
    std::fputs("usage: tarvolen_bench_list [--seed S] LINES OUTPUT\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t seed = 20240601;
    int arg = 1;
    if (arg + 1 < argc && std::string_view(argv[arg]) == "--seed") {
        if (!parse(argv[arg + 1], seed)) return usage();
        arg += 2;
    }
    if (argc - arg != 2) return usage();
    std::uint64_t lines = 0;
    if (!parse(argv[arg], lines)) return usage();

    std::FILE* out = std::fopen(argv[arg + 1], "wb");
    if (out == nullptr) {
        std::perror(argv[arg + 1]);
        return 1;
    }
    tarvolen::bench::ListGenerator generator(seed);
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

// SPDX-License-Identifier: MIT
// Cost of filter_line per line (one iteration is one line, so Time is the time per line), on ASCII lines as the run
// hands them over (bytes, no decoding) and on GBK lines (decoded beforehand, and with the decoding counted), for the
// four filters.

#include "bench/filters.hpp"
#include "bench/list_generator.hpp"
#include "filter/filter_line.hpp"
#include "run/code_page.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using tarvolen::bench::bench_filters;
using tarvolen::bench::ListGenerator;

constexpr std::size_t pool_size = 4096;  // a power of two, and small enough to stay in cache

// Lines without their CRLF, as the list stream hands them out.
std::vector<std::string> make_lines(bool gbk) {
    ListGenerator generator(7);
    std::vector<std::string> lines;
    while (lines.size() < pool_size) {
        std::string line;
        if (gbk)
            generator.append_line(line, ListGenerator::Kind::gbk);
        else
            generator.append_line(line);
        line.resize(line.size() - 2);
        if (gbk || tarvolen::cp936::is_ascii(line)) lines.push_back(std::move(line));
    }
    return lines;
}

// Argument F is 1 to 4, for F1 to F4.
tarvolen::FilterSettings filter(const benchmark::State& state) {
    return bench_filters[static_cast<std::size_t>(state.range(0) - 1)].settings();
}

void BM_filter_ascii(benchmark::State& state) {
    static const std::vector<std::string> lines = make_lines(false);
    const auto settings = filter(state);
    std::size_t i = 0, accepted = 0;
    for (auto _ : state) {
        const auto result = tarvolen::filter_line(std::string_view(lines[i++ & (pool_size - 1)]), settings);
        accepted += result.accepted;
        benchmark::DoNotOptimize(result);
    }
    benchmark::DoNotOptimize(accepted);
}

void BM_filter_gbk_decoded(benchmark::State& state) {
    static const std::vector<std::u16string> lines = [] {
        std::vector<std::u16string> decoded;
        for (const std::string& line : make_lines(true)) {
            std::u16string text;
            tarvolen::cp936::decode(line, text);
            decoded.push_back(std::move(text));
        }
        return decoded;
    }();
    const auto settings = filter(state);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto result = tarvolen::filter_line(std::u16string_view(lines[i++ & (pool_size - 1)]), settings);
        benchmark::DoNotOptimize(result);
    }
}

// What the run does with a line that has a byte of 0x80 or more: test, decode, filter.
void BM_decode_and_filter_gbk(benchmark::State& state) {
    static const std::vector<std::string> lines = make_lines(true);
    const auto settings = filter(state);
    std::u16string decoded;
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& line = lines[i++ & (pool_size - 1)];
        benchmark::DoNotOptimize(tarvolen::cp936::is_ascii(line));
        tarvolen::cp936::decode(line, decoded);
        const auto result = tarvolen::filter_line(std::u16string_view(decoded), settings);
        benchmark::DoNotOptimize(result);
    }
}

void filter_names(benchmark::internal::Benchmark* b) {
    b->ArgName("F");
    for (int f = 0; f < static_cast<int>(bench_filters.size()); ++f)
        if (bench_filters[static_cast<std::size_t>(f)].window) b->Arg(f + 1);
}

}  // namespace

BENCHMARK(BM_filter_ascii)->Apply(filter_names);
BENCHMARK(BM_filter_gbk_decoded)->Apply(filter_names);
BENCHMARK(BM_decode_and_filter_gbk)->Apply(filter_names);

BENCHMARK_MAIN();

// SPDX-License-Identifier: MIT
// Cost of filter_line per line (one iteration is one line, so Time is the time per line), on ASCII lines as the run
// hands them over (bytes, no decoding) and on GBK lines (decoded beforehand, with the decoding counted, and judged on
// their bytes), for the benchmark's filters.

#include "bench/filters.hpp"
#include "bench/list_generator.hpp"
#include "kernels/cp936_filter.hpp"
#include "list/code_page.hpp"
#include "rules/filter_line.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <utility>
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

tarvolen::FilterSettings filter(std::size_t index) { return bench_filters[index].settings(); }

void BM_filter_ascii(benchmark::State& state, std::size_t f) {
    static const std::vector<std::string> lines = make_lines(false);
    const auto settings = filter(f);
    std::size_t i = 0, accepted = 0;
    for (auto _ : state) {
        const auto result = tarvolen::filter_line(std::string_view(lines[i++ & (pool_size - 1)]), settings);
        accepted += result.accepted;
        benchmark::DoNotOptimize(result);
    }
    benchmark::DoNotOptimize(accepted);
}

void BM_filter_gbk_decoded(benchmark::State& state, std::size_t f) {
    static const std::vector<std::u16string> lines = [] {
        std::vector<std::u16string> decoded;
        for (const std::string& line : make_lines(true)) {
            std::u16string text;
            tarvolen::cp936::decode(line, text);
            decoded.push_back(std::move(text));
        }
        return decoded;
    }();
    const auto settings = filter(f);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto result = tarvolen::filter_line(std::u16string_view(lines[i++ & (pool_size - 1)]), settings);
        benchmark::DoNotOptimize(result);
    }
}

// What the run does with a line that has a byte of 0x80 or more: test, decode, filter.
void BM_decode_and_filter_gbk(benchmark::State& state, std::size_t f) {
    static const std::vector<std::string> lines = make_lines(true);
    const auto settings = filter(f);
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

// What the run does with a short GBK line when the settings' texts are ASCII: judge it on its
// bytes, and decode only a line that form leaves to the decoded filter.
void BM_gbk_on_bytes(benchmark::State& state, std::size_t f) {
    static const std::vector<std::string> lines = make_lines(true);
    const auto settings = filter(f);
    const tarvolen::cp936::ByteSettings bytes(settings);
    std::u16string decoded;
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& line = lines[i++ & (pool_size - 1)];
        if (const auto result = tarvolen::cp936::filter_bytes(line, bytes)) {
            benchmark::DoNotOptimize(result);
            continue;
        }
        tarvolen::cp936::decode(line, decoded);
        const auto result = tarvolen::filter_line(std::u16string_view(decoded), settings);
        benchmark::DoNotOptimize(result);
    }
}

}  // namespace

// Each benchmark once for every filter, named after it: BM_filter_ascii/F1.
int main(int argc, char** argv) {
    const std::pair<const char*, void (*)(benchmark::State&, std::size_t)> benchmarks[] = {
        {"BM_filter_ascii", BM_filter_ascii},
        {"BM_filter_gbk_decoded", BM_filter_gbk_decoded},
        {"BM_decode_and_filter_gbk", BM_decode_and_filter_gbk},
        {"BM_gbk_on_bytes", BM_gbk_on_bytes},
    };
    for (const auto& [name, function] : benchmarks)
        for (std::size_t f = 0; f < bench_filters.size(); ++f)
            if (bench_filters[f].window)
                benchmark::RegisterBenchmark((std::string(name) + "/" + std::string(bench_filters[f].name)).c_str(),
                                             function, f);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

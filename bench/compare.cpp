// SPDX-License-Identifier: MIT
// Runs our two front ends and the usual command-line tools over the same generated list,
// interleaved and repeated, and prints wall time, throughput and peak memory side by side.
//
//   tarvolen_bench_compare --list FILE --small-list FILE --work DIR [--runs N]
//                          [--batch PROGRAM] [--window PROGRAM]
//
// Every contender writes its output to a new file in DIR (wc -l excepted). Wall time is the
// whole process, from spawn to reaping; peak memory is the child's own maximum resident set
// as the kernel accounts it (wait4).

#include "bench/filters.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

using tarvolen::bench::bench_filters;

// The filter's name, or "" for none; the names are literals, so their data is terminated.
const char* filter_name(int filter) {
    return filter >= 0 ? bench_filters[static_cast<std::size_t>(filter)].name.data() : "";
}

enum class Tool { window, batch, grep, rg, wc, cat };

struct Contender {
    Tool tool;
    int filter;  // index into bench_filters, -1 for wc and cat
    std::string label() const {
        switch (tool) {
            case Tool::window: return "window";
            case Tool::batch: return "batch command";
            case Tool::grep: return "grep -E";
            case Tool::rg: return "ripgrep";
            case Tool::wc: return "wc -l";
            case Tool::cat: return "cat > file";
        }
        return "?";
    }
};

struct Sample {
    double wall = 0;          // seconds, the whole process
    long peak_kib = 0;        // maximum resident set
    double run_seconds = -1;  // the window's own click-to-message time, when reported
    double max_gap_ms = -1;   // the window's largest gap between event-processing turns
};

struct Options {
    std::string list, small_list, work, batch, window;
    int runs = 3;
};

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::uint64_t file_size(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::uint64_t count_lines(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    std::vector<char> block(std::size_t{1} << 20);
    std::uint64_t lines = 0;
    for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), f)) > 0;)
        lines += static_cast<std::uint64_t>(std::count(block.data(), block.data() + n, '\n'));
    std::fclose(f);
    return lines;
}

std::string read_file(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// The number after "key=" in a report line, when present.
std::optional<double> report_value(const std::string& report, const std::string& key) {
    const std::size_t at = report.find(key + "=");
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(report.c_str() + at + key.size() + 1, nullptr);
}

// The command line of one contender on one list; its standard output goes to `stdout_path`.
std::vector<std::string> command(const Options& o, const Contender& c, const std::string& list,
                                 const std::string& output, std::string& stdout_path, const std::string& log) {
    stdout_path = output;
    switch (c.tool) {
        case Tool::window: {
            stdout_path = log;
            return {o.window, std::string(bench_filters[static_cast<std::size_t>(c.filter)].name), list, output};
        }
        case Tool::batch: {
            stdout_path = log;
            std::vector<std::string> argv{o.batch, "--no-progress", "-o", output};
            const auto& filter = bench_filters[static_cast<std::size_t>(c.filter)];
            for (std::size_t i = 0; i < filter.cli_option_count; ++i) argv.emplace_back(filter.cli_options[i]);
            argv.push_back(list);
            return argv;
        }
        case Tool::grep:
            return {"grep", "-E", "-e", std::string(bench_filters[static_cast<std::size_t>(c.filter)].grep_pattern),
                    "--",   list};
        case Tool::rg:
            return {"rg",
                    "--no-config",
                    "--no-line-number",
                    "--no-filename",
                    "-e",
                    std::string(bench_filters[static_cast<std::size_t>(c.filter)].rg_pattern),
                    "--",
                    list};
        case Tool::wc: stdout_path = log; return {"wc", "-l", list};
        case Tool::cat: return {"cat", list};
    }
    return {};
}

// The environment with LC_ALL=C, under which grep and ripgrep match bytes.
char** c_locale_environment() {
    static std::vector<std::string> storage;
    static std::vector<char*> env;
    if (env.empty()) {
        for (char** e = environ; *e != nullptr; ++e)
            if (!std::string_view(*e).starts_with("LC_ALL=")) storage.emplace_back(*e);
        storage.emplace_back("LC_ALL=C");
        for (std::string& s : storage) env.push_back(s.data());
        env.push_back(nullptr);
    }
    return env.data();
}

Sample run_once(const Options& o, const Contender& c, const std::string& list, const std::string& output) {
    const std::string log = o.work + "/report.txt";
    std::string stdout_path;
    const std::vector<std::string> args = command(o, c, list, output, stdout_path, log);
    ::unlink(output.c_str());
    ::unlink(log.c_str());

    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    Sample sample;
    const double start = now();
    pid_t pid = 0;
    char** env = c.tool == Tool::window || c.tool == Tool::batch ? environ : c_locale_environment();
    if (const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env); error != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(error));
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    sample.wall = now() - start;
    posix_spawn_file_actions_destroy(&actions);
    sample.peak_kib = usage.ru_maxrss;
    // Exit status 1 says that no line was kept, for the batch command as for grep and ripgrep.
    const bool no_match = (c.tool == Tool::grep || c.tool == Tool::rg || c.tool == Tool::batch) && WIFEXITED(status) &&
                          WEXITSTATUS(status) == 1;
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && !no_match)) {
        std::fprintf(stderr, "%s %s failed (status %d):\n%s\n", c.label().c_str(), filter_name(c.filter), status,
                     read_file(log).c_str());
        std::exit(1);
    }
    if (c.tool == Tool::window) {
        const std::string report = read_file(log);
        sample.run_seconds = report_value(report, "run_seconds").value_or(-1);
        sample.max_gap_ms = report_value(report, "max_gap_ms").value_or(-1);
    }
    return sample;
}

struct Series {
    Contender contender;
    std::vector<Sample> samples;
    std::uint64_t output_lines = 0;

    double min_wall() const {
        double m = samples.front().wall;
        for (const Sample& s : samples) m = std::min(m, s.wall);
        return m;
    }
    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double median_wall() const {
        std::vector<double> v;
        for (const Sample& s : samples) v.push_back(s.wall);
        return median(v);
    }
    long max_peak_kib() const {
        long m = 0;
        for (const Sample& s : samples) m = std::max(m, s.peak_kib);
        return m;
    }
    double median_run() const {
        std::vector<double> v;
        for (const Sample& s : samples) v.push_back(s.run_seconds);
        return median(v);
    }
    double max_gap() const {
        double m = -1;
        for (const Sample& s : samples) m = std::max(m, s.max_gap_ms);
        return m;
    }
};

int usage() {
    std::fputs(
        "usage: tarvolen_bench_compare --list FILE --small-list FILE --work DIR [--runs N] "
        "[--batch PROGRAM] [--window PROGRAM]\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--list")
            o.list = value;
        else if (key == "--small-list")
            o.small_list = value;
        else if (key == "--work")
            o.work = value;
        else if (key == "--runs")
            o.runs = std::atoi(value);
        else if (key == "--batch")
            o.batch = value;
        else if (key == "--window")
            o.window = value;
        else
            return usage();
    }
    if (argc % 2 == 0 || o.list.empty() || o.work.empty() || o.runs < 1) return usage();

    const std::string output = o.work + "/output.txt";
    const std::uint64_t list_bytes = file_size(o.list);
    const double list_mb = static_cast<double>(list_bytes) / 1e6;
    const std::uint64_t list_lines = count_lines(o.list);

    std::vector<Series> table;
    for (int f = 0; f < static_cast<int>(bench_filters.size()); ++f) {
        const auto& filter = bench_filters[static_cast<std::size_t>(f)];
        if (!o.window.empty() && filter.window) table.push_back({{Tool::window, f}, {}, 0});
        if (!o.batch.empty()) table.push_back({{Tool::batch, f}, {}, 0});
        if (!filter.compared) continue;
        table.push_back({{Tool::grep, f}, {}, 0});
        table.push_back({{Tool::rg, f}, {}, 0});
    }
    table.push_back({{Tool::wc, -1}, {}, 0});
    table.push_back({{Tool::cat, -1}, {}, 0});

    std::printf(
        "list: %s\n      %llu lines, %.1f MB; each row run %d times, interleaved, warm cache, output to a "
        "new file\n",
        o.list.c_str(), static_cast<unsigned long long>(list_lines), list_mb, o.runs);
    std::fflush(stdout);
    // Warm the cache with the list.
    run_once(o, {Tool::cat, -1}, o.list, output);

    for (int run = 0; run < o.runs; ++run) {
        for (Series& s : table) {
            s.samples.push_back(run_once(o, s.contender, o.list, output));
            if (run == 0 && s.contender.tool != Tool::wc) s.output_lines = count_lines(output);
        }
        std::fprintf(stderr, "  round %d of %d done\n", run + 1, o.runs);
    }
    ::unlink(output.c_str());

    std::printf("\n%-14s %-3s %9s %9s %8s %9s %12s\n", "row", "", "min s", "median s", "MB/s", "peak MB",
                "output lines");
    for (const Series& s : table) {
        const double median = s.median_wall();
        std::printf("%-14s %-3s %9.3f %9.3f %8.0f %9.1f %12s\n", s.contender.label().c_str(),
                    filter_name(s.contender.filter), s.min_wall(), median, list_mb / median,
                    static_cast<double>(s.max_peak_kib()) / 1024.0,
                    s.contender.tool == Tool::wc ? "-" : std::to_string(s.output_lines).c_str());
    }

    std::printf(
        "\nspeed-up: median time of the faster of grep -E and ripgrep / our median time (goal: 3.0x or more)\n");
    for (int f = 0; f < static_cast<int>(bench_filters.size()); ++f) {
        const auto find = [&](Tool tool) -> const Series* {
            for (const Series& s : table)
                if (s.contender.tool == tool && s.contender.filter == f) return &s;
            return nullptr;
        };
        if (!bench_filters[static_cast<std::size_t>(f)].compared) {
            // Neither grep -E nor ripgrep has a pattern for it: the batch command's figures alone.
            if (const Series* b = find(Tool::batch))
                std::printf("  %s (%s): ours alone, batch %.3f s, %.0f MB/s\n", filter_name(f),
                            bench_filters[static_cast<std::size_t>(f)].description.data(), b->median_wall(),
                            list_mb / b->median_wall());
            continue;
        }
        const double grep = find(Tool::grep)->median_wall();
        const double rg = find(Tool::rg)->median_wall();
        const double best = std::min(grep, rg);
        std::printf("  %s (%s): faster tool %s %.3f s", filter_name(f),
                    bench_filters[static_cast<std::size_t>(f)].description.data(), grep <= rg ? "grep" : "ripgrep",
                    best);
        if (const Series* w = find(Tool::window)) {
            std::printf("; window %.1fx", best / w->median_wall());
            if (w->median_run() > 0) std::printf(" (run alone %.3f s: %.1fx)", w->median_run(), best / w->median_run());
        }
        if (const Series* b = find(Tool::batch)) std::printf("; batch %.1fx", best / b->median_wall());
        std::printf("\n");
    }

    if (!o.window.empty()) {
        std::printf("\nlargest gap between two event-processing turns of the window (goal: 50 ms or less):\n ");
        for (const Series& s : table)
            if (s.contender.tool == Tool::window)
                std::printf(" %s %.1f ms", filter_name(s.contender.filter), s.max_gap());
        std::printf("\n");
    }

    if (!o.small_list.empty() && (!o.batch.empty() || !o.window.empty())) {
        const std::uint64_t small_lines = count_lines(o.small_list);
        std::printf(
            "\npeak memory, MB, largest of %d runs (goals: batch below 16, window below 80, "
            "difference below 1):\n",
            o.runs);
        std::printf("  %-24s %14llu lines %14llu lines %12s\n", "", static_cast<unsigned long long>(small_lines),
                    static_cast<unsigned long long>(list_lines), "difference");
        for (const Tool tool : {Tool::batch, Tool::window}) {
            if ((tool == Tool::batch ? o.batch : o.window).empty()) continue;
            for (const int f : {0, 3}) {
                long small_peak = 0, big_peak = 0;
                for (int run = 0; run < o.runs; ++run)
                    small_peak = std::max(small_peak, run_once(o, {tool, f}, o.small_list, output).peak_kib);
                for (const Series& s : table)
                    if (s.contender.tool == tool && s.contender.filter == f) big_peak = s.max_peak_kib();
                const std::string row =
                    Contender{tool, f}.label() + " " + std::string(bench_filters[static_cast<std::size_t>(f)].name);
                std::printf("  %-24s %20.2f %20.2f %12.2f\n", row.c_str(), static_cast<double>(small_peak) / 1024.0,
                            static_cast<double>(big_peak) / 1024.0,
                            static_cast<double>(big_peak - small_peak) / 1024.0);
            }
        }
        ::unlink(output.c_str());
    }
    ::unlink((o.work + "/report.txt").c_str());
    return 0;
}

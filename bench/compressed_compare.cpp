// SPDX-License-Identifier: MIT
// The batch command on compressed copies of the bench list, side by side with the pipe a user
// would write instead ("gzip -dc list.gz | tarvolen-filter -"), and on the plain list: wall
// time, throughput of the list's text and peak memory, interleaved and repeated.
//
//   tarvolen_bench_compressed --list FILE --work DIR --batch PROGRAM [--runs N]
//
// The compressed copies are made in DIR with the Debian tools (gzip -6, xz -6 on every core,
// zstd -3); every row writes its output to a new file in DIR.

#include "bench/filters.hpp"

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
#include <string>
#include <string_view>
#include <vector>

// Compresses the list with three tools, then times the batch command in turn on the plain list, on
// each compressed copy, and at the end of a pipe from the matching decompressor. Every step is a
// line of text handed to sh, so paths are quoted and success is read from the shell's exit status.
// The rows are laid out so that each pipe row directly follows the row that reads the same copy
// itself; the final ratios depend on that order. A step that fails ends the program.
extern char** environ;

namespace {

using tarvolen::bench::bench_filters;

// The zero point of the monotonic clock is arbitrary, so only the difference between two calls is
// a time.
double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::uint64_t file_size(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// A quoted word for sh.
std::string quoted(std::string_view word) {
    // Single quotes stop sh from interpreting anything inside them, so just the quote itself needs
    // care: close, add an escaped quote, open again. The word it's becomes 'it'\''s'.
    std::string out = "'";
    for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Sample {
    double wall = 0;
    long peak_kib = 0;  // the largest of the shell's processes, as wait4 reports them
};

// The child inherits this program's standard streams, so messages from the tools reach the
// terminal unless the command redirects them. The time includes the shell's own start.
Sample run_shell(const std::string& command) {
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    Sample sample;
    const double start = now();
    pid_t pid = 0;
    if (const int error = posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ); error != 0) {
        std::fprintf(stderr, "cannot start sh: %s\n", std::strerror(error));
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    sample.wall = now() - start;
    sample.peak_kib = usage.ru_maxrss;
    // The shell's status is that of the last command on the line. Any status but 0 stops the
    // program, so a command for which 1 is a normal result has to map it to 0 itself.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed (status %d): %s\n", status, command.c_str());
        std::exit(1);
    }
    return sample;
}

struct Row {
    std::string label;
    std::string command;
    std::vector<Sample> samples;

    // With an even number of runs this is the mean of the middle two. It needs at least one
    // sample, which the check on runs in main ensures.
    double median() const {
        std::vector<double> v;
        for (const Sample& s : samples) v.push_back(s.wall);
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    double min() const {
        double m = samples.front().wall;
        for (const Sample& s : samples) m = std::min(m, s.wall);
        return m;
    }
    long peak() const {
        long m = 0;
        for (const Sample& s : samples) m = std::max(m, s.peak_kib);
        return m;
    }
};

int usage() {
    std::fputs("usage: tarvolen_bench_compressed --list FILE --work DIR --batch PROGRAM [--runs N]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string list, work, batch;
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view key = argv[i];
        if (key == "--list")
            list = argv[i + 1];
        else if (key == "--work")
            work = argv[i + 1];
        else if (key == "--batch")
            batch = argv[i + 1];
        else if (key == "--runs")
            runs = std::atoi(argv[i + 1]);
        else
            return usage();
    }
    // An even argc means that the last option has no value; the loop skips it and this test
    // refuses it.
    if (argc % 2 == 0 || list.empty() || work.empty() || batch.empty() || runs < 1) return usage();

    // Both commands are left open at the end: the file's path is appended to them. decompress also
    // appears in the row's label.
    struct Kind {
        const char* name;
        const char* compress;
        const char* decompress;
    };
    const Kind kinds[] = {
        {"gzip", "gzip -6 -c", "gzip -dc"}, {"xz", "xz -6 -T0 -c", "xz -dc"}, {"zstd", "zstd -q -3 -c", "zstd -q -dc"}};
    const double text_mb = static_cast<double>(file_size(list)) / 1e6;
    std::printf("list: %s, %.1f MB of text\n", list.c_str(), text_mb);
    std::vector<std::string> copies;
    for (const Kind& k : kinds) {
        // The copy is named after the tool, as in "list.gzip", not with the tool's usual suffix.
        const std::string copy = work + "/list." + k.name;
        const double start = now();
        run_shell(std::string(k.compress) + " " + quoted(list) + " > " + quoted(copy));
        std::printf("  %-5s copy: %.1f MB, made in %.1f s\n", k.name, static_cast<double>(file_size(copy)) / 1e6,
                    now() - start);
        // Keeps the order of kinds, so copies[k] was made by kinds[k]; the rows below rely on
        // that.
        copies.push_back(copy);
    }
    std::fflush(stdout);

    const std::string output = work + "/compressed-output.txt";
    // Each option is preceded by a space, so the result can be appended directly to a command. f
    // is an index into bench_filters.
    const auto filter_words = [](int f) {
        std::string words;
        const auto& filter = bench_filters[static_cast<std::size_t>(f)];
        for (std::size_t i = 0; i < filter.cli_option_count; ++i) words += " " + quoted(filter.cli_options[i]);
        return words;
    };
    std::vector<Row> rows;
    for (const int f : {0, 3}) {
        // Exit status 1 (no line kept) is no failure here.
        const std::string ours = quoted(batch) + " --no-progress -o " + quoted(output) + filter_words(f);
        // The test turns statuses 0 and 1 into success and leaves 2 and above a failure, which
        // run_shell then reports. In the piped rows $? is the status of the filter, the last
        // command of the pipe.
        const auto status_ok = [](const std::string& command) { return command + "; [ $? -le 1 ]"; };
        const std::string name = bench_filters[static_cast<std::size_t>(f)].name.data();
        rows.push_back({name + " plain list", status_ok(ours + " " + quoted(list)), {}});
        for (std::size_t k = 0; k < copies.size(); ++k) {
            rows.push_back(
                {name + " tarvolen-filter list." + kinds[k].name, status_ok(ours + " " + quoted(copies[k])), {}});
            rows.push_back({name + " " + kinds[k].decompress + " | tarvolen-filter -",
                            status_ok(std::string(kinds[k].decompress) + " " + quoted(copies[k]) + " | " + ours + " -"),
                            {}});
        }
    }
    // Reads the plain list once, so that the first timed row does not pay for loading it from
    // disk.
    run_shell("cat " + quoted(list) + " > /dev/null");
    for (int run = 0; run < runs; ++run) {
        for (Row& row : rows) row.samples.push_back(run_shell(row.command));
        std::fprintf(stderr, "  round %d of %d done\n", run + 1, runs);
    }
    ::unlink(output.c_str());
    for (const std::string& copy : copies) ::unlink(copy.c_str());

    std::printf("\n%-40s %8s %9s %11s %8s\n", "row", "min s", "median s", "text MB/s", "peak MB");
    // Throughput is counted in the list's uncompressed text for all rows, so plain, compressed and
    // piped rows can be compared directly.
    for (const Row& row : rows)
        std::printf("%-40s %8.3f %9.3f %11.0f %8.1f\n", row.label.c_str(), row.min(), row.median(),
                    text_mb / row.median(), static_cast<double>(row.peak()) / 1024.0);
    std::printf("\nthe pipe's median time / ours (goal: 1.0x or more)\n");
    // A label with " | " marks a pipe row, and the row before it reads the same copy directly, so
    // i - 1 is its partner. A pipe median of 1.2 s against 0.8 s prints 1.50x.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].label.find(" | ") != std::string::npos)
            std::printf("  %-40s %.2fx\n", rows[i].label.c_str(), rows[i].median() / rows[i - 1].median());
    return 0;
}

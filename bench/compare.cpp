// SPDX-License-Identifier: MIT
// Runs our two front ends and the usual command-line tools over the same generated lists,
// interleaved and repeated, and prints wall time, throughput, time per line and peak memory
// side by side, then each of our rows as a ratio to the faster of grep -E and ripgrep.
//
//   tarvolen_bench_compare --list NAME:F1,F2,...:FILE [--list ...] --work DIR [--runs N]
//                          [--small-list FILE] [--batch PROGRAM] [--window PROGRAM]
//                          [--threads 1,2,4,15]
//
// Every contender writes its output to a new file in DIR (wc -l excepted). Wall time is the
// whole process, from spawn to reaping; peak memory is the child's own maximum resident set
// as the kernel accounts it (wait4). The batch command runs once for each thread count given,
// when it takes --threads; without the option it runs once, as it is.

#include "bench/filters.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Parses the options, builds a table of contender rows (program, list, filter, thread count) and
// times them in rounds, each run a child process that is reaped before the next one starts.
// Samples collect in their row, and the first round's output is also digested, so that the
// summaries can check that the programs kept the same lines. Rows point into the option lists and
// are looked up by those pointers, so the lists must be complete before the table is built and
// stay in place afterwards. A child that cannot start or is judged to have failed ends the whole
// program.
extern char** environ;

namespace {

using tarvolen::bench::BenchFilter;

enum class Tool { window, batch, grep, rg, wc, cat };

// bytes and lines stay 0 until main measures the file, after the options are parsed and before the
// rounds start; the throughput and per-line figures rest on them.
struct List {
    std::string name, path;
    std::vector<const BenchFilter*> filters{};
    std::uint64_t bytes = 0, lines = 0;
    // Decimal megabytes of 10^6 bytes. The peak memory columns divide KiB by 1024 instead, so the
    // two kinds of MB differ by about 5 percent.
    double mb() const { return static_cast<double>(bytes) / 1e6; }
};

// The identity of a table row. Both pointers are borrowed, and Table::find compares them by
// address, so an equal copy of a List would not match the rows of the original.
struct Contender {
    Tool tool;
    const List* list;
    const BenchFilter* filter;  // nullptr for wc and cat
    int threads = 0;            // the batch command's --threads, 0 for none given

    // The thread count is part of the text because the reports print it to tell rows of the same
    // tool apart: 0 gives the bare name, 1 the singular, and 4 on the batch command "batch 4
    // threads".
    std::string label() const {
        switch (tool) {
            case Tool::window:
                return threads == 0   ? std::string("window")
                       : threads == 1 ? std::string("window 1 thread")
                                      : "window " + std::to_string(threads) + " threads";
            case Tool::batch:
                return threads == 0   ? std::string("batch")
                       : threads == 1 ? std::string("batch 1 thread")
                                      : "batch " + std::to_string(threads) + " threads";
            case Tool::grep: return "grep -E";
            case Tool::rg: return "ripgrep";
            case Tool::wc: return "wc -l";
            case Tool::cat: return "cat > file";
        }
        return "?";
    }
    // The result goes to printf as a C string, so the filter's name must be null-terminated; rows
    // without a filter print an empty column.
    const char* filter_name() const { return filter != nullptr ? filter->name.data() : ""; }
    bool ours() const { return tool == Tool::window || tool == Tool::batch; }
};

// The fields that start at -1 mean "not reported". run_once fills them for window runs alone, and
// a figure absent from the report stays at -1.
struct Sample {
    double wall = 0;          // seconds, the whole process
    long peak_kib = 0;        // maximum resident set
    double run_seconds = -1;  // the window's own time from the save dialog to the message, when reported
    double max_gap_ms = -1;   // the window's largest gap between event-processing turns
    double max_gap_at = -1;   // when it ended, seconds into the run
    double turns = -1;        // how many turns the window had during the run
};

// What the batch command given understands; it is asked once, through its --help.
struct BatchDialect {
    bool takes_threads = false;
    bool no_progress = false;    // --no-progress hides the bar (else --quiet does)
    bool output_option = false;  // -o FILE names the output (else it is the second argument)
};

struct Options {
    std::vector<List> lists;
    std::string small_list, work, batch, window;
    std::vector<int> threads;
    int runs = 3;
    BatchDialect dialect;
};

// Seconds on the monotonic clock, which setting the system time does not move. Its zero point is
// arbitrary, so only differences between two calls mean anything.
double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A file that cannot be examined counts as 0 bytes, the same as an empty one.
std::uint64_t file_size(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// The number of LF bytes and an FNV-1a hash of the whole file.
struct FileDigest {
    std::uint64_t lines = 0;
    std::uint64_t hash = 14695981039346656037ULL;
};

// Reads in blocks of 1 MiB, so a large list is not held in memory; the hash carries over from
// block to block and does not depend on where they split. A file that cannot be opened gives the
// same digest as an empty one. The hash costs a step per byte, so callers that need just the line
// count turn it off.
FileDigest digest(const std::string& path, bool with_hash) {
    FileDigest d;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return d;
    std::vector<char> block(std::size_t{1} << 20);
    for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), f)) > 0;) {
        // Counts LF bytes as wc -l does: a last line without a newline is not counted, so "a\nb"
        // gives 1.
        d.lines += static_cast<std::uint64_t>(std::count(block.data(), block.data() + n, '\n'));
        if (with_hash)
            for (std::size_t i = 0; i < n; ++i)
                d.hash = (d.hash ^ static_cast<unsigned char>(block[i])) * 1099511628211ULL;
    }
    std::fclose(f);
    return d;
}

// Returns an empty string when the file cannot be opened, so a failure message can include logs
// that may not exist.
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
    // Takes the first match anywhere in the text, so no key may be the tail of another key that
    // stands earlier in the report.
    const std::size_t at = report.find(key + "=");
    if (at == std::string::npos) return std::nullopt;
    // strtod stops at the first character that is not part of the number: with key "max_gap_ms",
    // the text "max_gap_ms=12.5 turns=40" gives 12.5. Text that is no number gives 0, not an
    // absent value.
    return std::strtod(report.c_str() + at + key.size() + 1, nullptr);
}

// The command line of one contender on one list; its standard output goes to `stdout_path`.
std::vector<std::string> command(const Options& o, const Contender& c, const std::string& list,
                                 const std::string& output, std::string& stdout_path, const std::string& log) {
    // grep, ripgrep and cat deliver their result on standard output, so that is the default. Our
    // programs get the output path as an argument and wc prints only a count, so those cases send
    // standard output to the log instead.
    stdout_path = output;
    switch (c.tool) {
        case Tool::window: {
            stdout_path = log;
            std::vector<std::string> argv{o.window};
            // The option goes before the three positional arguments, and is left out altogether
            // when the count is 0.
            if (c.threads > 0) argv.insert(argv.end(), {"--threads", std::to_string(c.threads)});
            argv.insert(argv.end(), {std::string(c.filter->name), list, output});
            return argv;
        }
        case Tool::batch: {
            stdout_path = log;
            // The dialect decides the shape. With both options known and 4 threads: PROGRAM
            // --no-progress --threads 4, the filter's options, -o OUTPUT LIST. With neither known:
            // PROGRAM --quiet, the filter's options, LIST OUTPUT.
            std::vector<std::string> argv{o.batch, o.dialect.no_progress ? "--no-progress" : "--quiet"};
            if (c.threads > 0) argv.insert(argv.end(), {"--threads", std::to_string(c.threads)});
            for (std::size_t i = 0; i < c.filter->cli_option_count; ++i) argv.emplace_back(c.filter->cli_options[i]);
            if (o.dialect.output_option) argv.insert(argv.end(), {"-o", output});
            argv.push_back(list);
            if (!o.dialect.output_option) argv.push_back(output);
            return argv;
        }
        // -e keeps a pattern that begins with "-" from being read as an option, and "--" does the
        // same for the list's path.
        case Tool::grep: return {"grep", "-E", "-e", std::string(c.filter->grep_pattern), "--", list};
        case Tool::rg:
            // --no-config makes ripgrep ignore the user's configuration file, which could
            // otherwise add options and change both the output and the time.
            return {"rg", "--no-config", "--no-line-number", "--no-filename", "-e", std::string(c.filter->rg_pattern),
                    "--", list};
        case Tool::wc: stdout_path = log; return {"wc", "-l", list};
        case Tool::cat: return {"cat", list};
    }
    return {};
}

// The environment with LC_ALL=C, under which grep and ripgrep match bytes.
char** c_locale_environment() {
    // Both vectors are static because the returned array points into them and must outlive the
    // call. The array is built on the first call and reused, so later changes to the environment
    // are not picked up.
    static std::vector<std::string> storage;
    static std::vector<char*> env;
    if (env.empty()) {
        for (char** e = environ; *e != nullptr; ++e)
            if (!std::string_view(*e).starts_with("LC_ALL=")) storage.emplace_back(*e);
        storage.emplace_back("LC_ALL=C");
        // Pointers are taken only once storage is complete: growing the vector moves its strings,
        // and the characters of a short string move with it.
        for (std::string& s : storage) env.push_back(s.data());
        // The array has no length of its own; the null pointer marks its end for the spawned
        // program.
        env.push_back(nullptr);
    }
    return env.data();
}

// Runs argv with its standard output and error in the given files; returns the wait status.
int spawn(const std::vector<std::string>& args, const std::string& stdout_path, const std::string& stderr_path,
          char** env, Sample& sample) {
    // argv borrows the characters of args, which must stay unchanged until the child has started.
    // The null pointer at the end is required by the exec convention.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, so a program that tries to read it sees end of file at once
    // instead of waiting on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // The clock starts after the argument list and file actions are prepared, so this program's
    // own setup is not charged to the contender.
    const double start = now();
    pid_t pid = 0;
    // The program is looked up in PATH unless its name contains a slash. posix_spawnp returns the
    // error number itself rather than setting errno, which is why strerror gets that value.
    if (const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env); error != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(error));
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    // Waits again when a signal interrupts the call. This one call both reaps the child and fills
    // in its resource usage, so nothing else may wait for this pid first.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    sample.wall = now() - start;
    posix_spawn_file_actions_destroy(&actions);
    // Linux reports ru_maxrss in KiB, the unit that peak_kib and the later divisions by 1024
    // assume.
    sample.peak_kib = usage.ru_maxrss;
    return status;
}

// The exit status of --help is not looked at; just the text counts. Each feature is found by a
// plain substring search, and finding "--output" is what switches command() to the -o form.
BatchDialect ask_batch(const Options& o) {
    const std::string help = o.work + "/help.txt";
    Sample ignored;
    spawn({o.batch, "--help"}, help, help, environ, ignored);
    const std::string text = read_file(help);
    ::unlink(help.c_str());
    return {.takes_threads = text.find("--threads") != std::string::npos,
            .no_progress = text.find("--no-progress") != std::string::npos,
            .output_option = text.find("--output") != std::string::npos};
}

// The one path through which contenders run, both in the timed rounds and in the memory section.
// The list is passed apart from c.list, so a row can be run on another file without changing its
// identity.
Sample run_once(const Options& o, const Contender& c, const std::string& list, const std::string& output) {
    const std::string log = o.work + "/report.txt";
    const std::string errors = o.work + "/errors.txt";
    std::string stdout_path;
    // command() also sets stdout_path, so it has to come before spawn. The old output and log are
    // then removed, so that each run creates its output anew and a failure message cannot show a
    // report left by an earlier run.
    const std::vector<std::string> args = command(o, c, list, output, stdout_path, log);
    ::unlink(output.c_str());
    ::unlink(log.c_str());

    Sample sample;
    // Our programs inherit the environment unchanged; the standard tools get the copy with
    // LC_ALL=C.
    const int status = spawn(args, stdout_path, errors, c.ours() ? environ : c_locale_environment(), sample);
    // Status 1 is "no line kept" to grep, ripgrep and a batch command that follows them; a
    // batch command that says nothing on its standard error has not failed.
    const bool none_kept =
        WIFEXITED(status) && WEXITSTATUS(status) == 1 &&
        (c.tool == Tool::grep || c.tool == Tool::rg || (c.tool == Tool::batch && file_size(errors) == 0));
    // status is the raw wait status, so on Linux an exit code of 2 is printed as 512. A child
    // killed by a signal fails WIFEXITED and ends up here too.
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && !none_kept)) {
        std::fprintf(stderr, "%s %s on %s failed (status %d):\n%s%s\n", c.label().c_str(), c.filter_name(),
                     list.c_str(), status, read_file(log).c_str(), read_file(errors).c_str());
        std::exit(1);
    }
    ::unlink(errors.c_str());
    if (c.tool == Tool::window) {
        // The window's report is its standard output, which command() sent to the log. It has to
        // be read now, since the next run deletes the file.
        const std::string report = read_file(log);
        sample.run_seconds = report_value(report, "run_seconds").value_or(-1);
        sample.max_gap_ms = report_value(report, "max_gap_ms").value_or(-1);
        sample.max_gap_at = report_value(report, "max_gap_at").value_or(-1);
        sample.turns = report_value(report, "turns").value_or(-1);
    }
    return sample;
}

// Takes a copy, so the caller's order survives the sort. An even count averages the middle pair:
// {4, 1, 2, 3} sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5. The vector must not be empty,
// which the check that --runs is at least 1 guarantees.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One table row: a contender, a sample per round, and the digest of its first round's output. The
// statistics read samples.front() or a median, so they may be called only after the first round.
struct Series {
    Contender contender;
    std::vector<Sample> samples;
    FileDigest output;

    double min_wall() const {
        double m = samples.front().wall;
        for (const Sample& s : samples) m = std::min(m, s.wall);
        return m;
    }
    // The pointer to member picks the figure, so the same code serves the wall time and the
    // window's own run time.
    double median_of(double Sample::*field) const {
        std::vector<double> v;
        for (const Sample& s : samples) v.push_back(s.*field);
        return median(v);
    }
    double median_wall() const { return median_of(&Sample::wall); }
    // The time the figures are judged by: the window's own run where it reports one.
    double judged() const {
        // A median of -1 means that the window did not report its time, and the whole process is
        // judged instead. With three runs of -1, 2.0 and 2.1 s the median is 2.0, so one absent
        // report does not force the fallback.
        const double run = contender.tool == Tool::window ? median_of(&Sample::run_seconds) : -1;
        return run > 0 ? run : median_wall();
    }
    long max_peak_kib() const {
        long m = 0;
        for (const Sample& s : samples) m = std::max(m, s.peak_kib);
        return m;
    }
    // The sample with the largest gap between two window turns.
    const Sample& worst_gap() const {
        // Returns the whole sample rather than the gap alone, so that the moment of the gap, the
        // run's length and the turns printed with it come from the same run. Equal gaps keep the
        // earlier run.
        const Sample* worst = &samples.front();
        for (const Sample& s : samples)
            if (s.max_gap_ms > worst->max_gap_ms) worst = &s;
        return *worst;
    }
};

struct Table {
    std::vector<Series> rows;

    // Returns the first row that matches, or nullptr; a negative thread count matches any. The
    // pointer leads into rows and would dangle if a row were added later, so main calls this only
    // once the table is complete.
    const Series* find(const List* list, const BenchFilter* filter, Tool tool, int threads = -1) const {
        for (const Series& s : rows)
            if (s.contender.list == list && s.contender.filter == filter && s.contender.tool == tool &&
                (threads < 0 || s.contender.threads == threads))
                return &s;
        return nullptr;
    }
};

// Returns the exit status for main to pass on, so a bad option can be rejected with a single
// return.
int usage(const char* reason) {
    std::fprintf(stderr,
                 "tarvolen_bench_compare: %s\n"
                 "usage: tarvolen_bench_compare --list NAME:F1,F2:FILE [--list ...] --work DIR [--runs N]\n"
                 "       [--small-list FILE] [--batch PROGRAM] [--window PROGRAM] [--threads 1,2,4,N]\n",
                 reason);
    return 2;
}

// The parts are views into text, which must outlive them. Empty parts are kept: "1,,4" gives "1",
// "" and "4", and an empty text gives one empty part, so the result has at least one element.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t begin = 0;;) {
        const std::size_t end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end == std::string_view::npos ? end : end - begin));
        if (end == std::string_view::npos) return parts;
        begin = end + 1;
    }
}

// "3.4x" with the goal's verdict: reached, or missed by how much of the goal.
std::string against(double ratio, double goal) {
    // The goal is tested on the unrounded ratio, and the shortfall is a share of the goal: 2.4
    // against 3.0 gives "2.40x (goal 3.0x: MISSED by 20 %)", from 100 * 0.6 / 3.0.
    char text[96];
    if (ratio >= goal)
        std::snprintf(text, sizeof text, "%.2fx (goal %.1fx: reached)", ratio, goal);
    else
        std::snprintf(text, sizeof text, "%.2fx (goal %.1fx: MISSED by %.0f %%)", ratio, goal,
                      100.0 * (goal - ratio) / goal);
    return text;
}

// Counts the processors online now; if the system cannot tell, the program goes on as if there
// were one.
int cores() {
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // Options come in pairs of key and value. A last key without a value is not visited here, but
    // it makes argc even, which the check after the loop rejects.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view key = argv[i];
        const std::string_view value = argv[i + 1];
        if (key == "--list") {
            // NAME:FILTERS:PATH, the path last so that it may hold a ":".
            const std::size_t a = value.find(':');
            // For "big:F1,F4:/tmp/a:b", a is 3 and b is 9: the name is "big", the filters are
            // "F1,F4", and the path "/tmp/a:b" keeps its colon. With no first colon b is npos as
            // well, so one test covers both mistakes.
            const std::size_t b = a == std::string_view::npos ? a : value.find(':', a + 1);
            if (b == std::string_view::npos) return usage("--list takes NAME:F1,F2,...:FILE");
            List list{.name = std::string(value.substr(0, a)), .path = std::string(value.substr(b + 1))};
            for (const std::string_view name : split(value.substr(a + 1, b - a - 1), ',')) {
                const BenchFilter* filter = tarvolen::bench::find_bench_filter(name);
                if (filter == nullptr) return usage("--list names a filter that bench/filters.hpp lacks");
                list.filters.push_back(filter);
            }
            o.lists.push_back(std::move(list));
        } else if (key == "--small-list") {
            o.small_list = value;
        } else if (key == "--work") {
            o.work = value;
        } else if (key == "--runs") {
            o.runs = std::atoi(argv[i + 1]);
        } else if (key == "--batch") {
            o.batch = value;
        } else if (key == "--window") {
            o.window = value;
        } else if (key == "--threads") {
            for (const std::string_view n : split(value, ',')) {
                // atoi needs a terminated string, hence the copy of the view. Text that is no
                // number, an empty part included, gives 0 and is refused by the next line.
                const int threads = std::atoi(std::string(n).c_str());
                if (threads < 1) return usage("--threads takes counts of 1 or more");
                o.threads.push_back(threads);
            }
        } else {
            return usage("unknown option");
        }
    }
    if (argc % 2 == 0 || o.lists.empty() || o.work.empty() || o.runs < 1) return usage("a list and --work are needed");

    // The work directory must already exist, since the help text is written there. Without a batch
    // command the dialect keeps its defaults, so takes_threads stays false.
    if (!o.batch.empty()) o.dialect = ask_batch(o);
    // A count of 0 means that no --threads option is passed, the one row for a batch command that
    // does not know it.
    std::vector<int> batch_threads{0};
    if (o.dialect.takes_threads) {
        batch_threads = o.threads.empty() ? std::vector<int>{1, cores()} : o.threads;
    } else if (!o.threads.empty() && !o.batch.empty()) {
        std::printf("(the batch command takes no --threads: it runs once, single-threaded)\n");
    }
    // The largest count asked for, which need not be the number of cores: with --threads 1,2,4 the
    // batch row on 4 threads is the one held to the every-core goals.
    const int all_threads = *std::max_element(batch_threads.begin(), batch_threads.end());
    // The window on one thread and on every core.
    const std::vector<int> window_threads = cores() > 1 ? std::vector<int>{1, cores()} : std::vector<int>{1};
    // The batch row the single-threaded figures are judged by.
    const int single = o.dialect.takes_threads ? 1 : 0;

    const std::string output = o.work + "/output.txt";
    Table table;
    // Iterates by reference because the measurements are stored in the list itself and the rows
    // keep its address. o.lists must not grow from here on.
    for (List& list : o.lists) {
        list.bytes = file_size(list.path);
        list.lines = digest(list.path, false).lines;
        for (const BenchFilter* f : list.filters) {
            if (!o.window.empty() && f->window)
                for (const int t : window_threads) table.rows.push_back({{Tool::window, &list, f, t}, {}, {}});
            if (!o.batch.empty())
                for (const int t : batch_threads) table.rows.push_back({{Tool::batch, &list, f, t}, {}, {}});
            // Filters not marked as compared get no grep or ripgrep row; the summary tests the
            // same flag before it looks those rows up.
            if (!f->compared) continue;
            table.rows.push_back({{Tool::grep, &list, f}, {}, {}});
            table.rows.push_back({{Tool::rg, &list, f}, {}, {}});
        }
        // wc and cat use no filter, so they get one row for each list rather than one for each
        // filter.
        table.rows.push_back({{Tool::wc, &list, nullptr}, {}, {}});
        table.rows.push_back({{Tool::cat, &list, nullptr}, {}, {}});
    }

    std::printf("lists (each row run %d times, interleaved, warm cache, output to a new file):\n", o.runs);
    for (const List& list : o.lists) {
        std::printf("  %-14s %10llu lines %8.1f MB  %s\n", list.name.c_str(),
                    static_cast<unsigned long long>(list.lines), list.mb(), list.path.c_str());
        // Warm the cache with the list.
        run_once(o, {Tool::cat, &list, nullptr}, list.path, output);
    }
    // Flushed before the long rounds, so the list table shows up at once even when standard output
    // is a pipe or a file.
    std::fflush(stdout);

    for (int run = 0; run < o.runs; ++run) {
        // The rows are the inner loop, so a slow spell of the machine is spread over the
        // contenders instead of falling on all the runs of one.
        for (Series& s : table.rows) {
            s.samples.push_back(run_once(o, s.contender, s.contender.list->path, output));
            // All rows share one output path, so the digest must be taken before the next row
            // replaces the file. Only the first round is checked. The hash is computed for our
            // rows alone, as grep and ripgrep are compared by line count; wc writes no output
            // file.
            if (run == 0 && s.contender.tool != Tool::wc) s.output = digest(output, s.contender.ours());
        }
        std::fprintf(stderr, "  round %d of %d done\n", run + 1, o.runs);
    }
    ::unlink(output.c_str());

    std::printf(
        "\nns/line: our median time (the window's own run) per line of the list; gap: the window's largest gap "
        "between two event-processing turns\n");
    std::printf("%-14s %-17s %-4s %8s %8s %7s %8s %8s %10s %8s\n", "list", "row", "", "min s", "median s", "MB/s",
                "ns/line", "peak MB", "out lines", "gap ms");
    for (const Series& s : table.rows) {
        const Contender& c = s.contender;
        const double judged = s.judged();
        // A dash stands in each column that does not apply to the row; the lines below overwrite
        // it where there is a figure.
        char per_line[16] = "-", gap[16] = "-", lines[24] = "-";
        // An empty list would divide by zero, so it keeps the dash. Otherwise 0.5 s over
        // 10,000,000 lines is 0.5 * 1e9 / 1e7 = 50.0 ns.
        if (c.ours() && c.list->lines > 0)
            std::snprintf(per_line, sizeof per_line, "%.1f", judged * 1e9 / static_cast<double>(c.list->lines));
        if (c.tool == Tool::window) std::snprintf(gap, sizeof gap, "%.1f", s.worst_gap().max_gap_ms);
        if (c.tool != Tool::wc)
            std::snprintf(lines, sizeof lines, "%llu", static_cast<unsigned long long>(s.output.lines));
        std::printf("%-14s %-17s %-4s %8.3f %8.3f %7.0f %8s %8.1f %10s %8s\n", c.list->name.c_str(), c.label().c_str(),
                    c.filter_name(), s.min_wall(), s.median_wall(), c.list->mb() / judged, per_line,
                    static_cast<double>(s.max_peak_kib()) / 1024.0, lines, gap);
    }

    std::printf(
        "\nspeed-up: median time of the faster of grep -E and ripgrep / our median time (the window: from the save "
        "dialog accepted to the finished message)\n"
        "goals: one thread 3.0x on every row; every core 10.0x on F1-F3 and F7-F10, and F4 at 0.8x the speed of "
        "cat > file\n");
    for (const List& list : o.lists) {
        for (const BenchFilter* f : list.filters) {
            if (!f->compared) {
                // Neither grep -E nor ripgrep has a pattern for it: the batch command's figures alone.
                std::printf("  %s %s (%s): ours alone\n", list.name.c_str(), f->name.data(), f->description.data());
                for (const int t : batch_threads)
                    if (const Series* b = table.find(&list, f, Tool::batch, t))
                        std::printf("    %-17s %.3f s, %.0f MB/s\n", b->contender.label().c_str(), b->judged(),
                                    list.mb() / b->judged());
                continue;
            }
            // These two lookups are not checked for nullptr: every compared filter was given a
            // grep and a ripgrep row on each of its lists when the table was built.
            const double grep = table.find(&list, f, Tool::grep)->median_wall();
            const double rg = table.find(&list, f, Tool::rg)->median_wall();
            // Our rows are measured against whichever tool was faster on this list and filter, so
            // the reference can change from one line to the next.
            const double best = std::min(grep, rg);
            std::printf("  %s %s (%s): faster tool %s %.3f s\n", list.name.c_str(), f->name.data(),
                        f->description.data(), grep <= rg ? "grep" : "ripgrep", best);
            // Every row of ours must keep the same bytes; grep and ripgrep the same number of lines.
            std::vector<const Series*> ours;
            // The window row may be absent, as when no window program was given or the filter is
            // not offered there, so these lookups are tested. The first row found serves as the
            // reference for the others.
            for (const int t : window_threads)
                if (const Series* w = table.find(&list, f, Tool::window, t)) ours.push_back(w);
            for (const int t : batch_threads)
                if (const Series* b = table.find(&list, f, Tool::batch, t)) ours.push_back(b);
            for (const Series* s : ours)
                if (s->output.hash != ours.front()->output.hash || s->output.lines != ours.front()->output.lines)
                    std::printf("    !! %s wrote other bytes than %s\n", s->contender.label().c_str(),
                                ours.front()->contender.label().c_str());
            if (!ours.empty() && table.find(&list, f, Tool::grep)->output.lines != ours.front()->output.lines)
                std::printf("    !! grep -E kept %llu lines, we kept %llu: the expressions differ from the filter\n",
                            static_cast<unsigned long long>(table.find(&list, f, Tool::grep)->output.lines),
                            static_cast<unsigned long long>(ours.front()->output.lines));
            const bool is_f4 = f->name == "F4";
            const double cat = table.find(&list, nullptr, Tool::cat)->median_wall();
            for (const Series* s : ours) {
                const Contender& c = s->contender;
                // Above 1 means that we are faster. With grep at 1.2 s, ripgrep at 0.9 s and our
                // row at 0.25 s, best is 0.9 and the ratio 3.6; with cat at 0.18 s, of_cat is
                // 0.72.
                const double ratio = best / s->judged();
                const double of_cat = cat / s->judged();
                char plain[48];
                std::snprintf(plain, sizeof plain, "%.1fx", ratio);
                std::string verdict = plain;
                // The tools count differently: a window row is on one thread at 1, a batch row at
                // the value of single, which is 0 for a command without --threads.
                const bool one_thread = c.tool == Tool::window ? c.threads == 1 : c.threads == single;
                // The second half of each test leaves out the case where the largest count is also
                // the single-threaded one, so a row is not given both roles.
                const bool every_core = c.tool == Tool::window ? c.threads == cores() && c.threads > 1
                                                               : c.threads == all_threads && all_threads != single;
                if (one_thread)
                    verdict = against(ratio, 3.0);
                else if (every_core && !is_f4)
                    verdict = against(ratio, 10.0);
                if (is_f4) {
                    // verdict holds its own copy of the first ratio, so the buffer can be used
                    // again for the ratio to cat.
                    std::snprintf(plain, sizeof plain, "%.2fx", of_cat);
                    verdict += "; the speed of cat: ";
                    // Just the batch row on the most threads is held to the 0.8x goal; the other
                    // F4 rows print the plain ratio to cat.
                    verdict += c.tool == Tool::batch && c.threads == all_threads && all_threads != single
                                   ? against(of_cat, 0.8)
                                   : plain;
                }
                std::printf("    %-17s %s\n", c.label().c_str(), verdict.c_str());
            }
        }
    }

    if (!o.window.empty()) {
        std::printf(
            "\nlargest gap between two event-processing turns of the window, worst of %d runs (goal: 50 ms or "
            "less):\n",
            o.runs);
        for (const Series& s : table.rows) {
            if (s.contender.tool != Tool::window) continue;
            const Sample& worst = s.worst_gap();
            std::printf("  %-14s %-4s %-17s %7.1f ms %s, %.2f s into a run of %.2f s with %.0f turns\n",
                        s.contender.list->name.c_str(), s.contender.filter_name(), s.contender.label().c_str(),
                        worst.max_gap_ms, worst.max_gap_ms <= 50 ? "(reached)" : "(MISSED)", worst.max_gap_at,
                        worst.run_seconds, worst.turns);
        }
    }

    if (!o.small_list.empty() && (!o.batch.empty() || !o.window.empty())) {
        // The memory rows run the first list's F1 and F4 on a small list of the same shape.
        const List& big = o.lists.front();
        List small{.name = "small", .path = o.small_list};
        // Only the line count is needed for the heading, so the small list's bytes stay 0.
        small.lines = digest(small.path, false).lines;
        std::printf(
            "\npeak memory, MB, largest of %d runs (goals: batch with one thread below 6, with every core below 64, "
            "window below 80; difference below 1):\n",
            o.runs);
        std::printf("  %-28s %14llu lines %14llu lines %12s\n", "", static_cast<unsigned long long>(small.lines),
                    static_cast<unsigned long long>(big.lines), "difference");
        std::vector<Contender> rows;
        for (const BenchFilter* f : big.filters) {
            // The memory table has no rows unless the first list was given F1 or F4.
            if (f->name != "F1" && f->name != "F4") continue;
            if (!o.batch.empty()) {
                rows.push_back({Tool::batch, &big, f, single});
                if (all_threads != single) rows.push_back({Tool::batch, &big, f, all_threads});
            }
            if (!o.window.empty())
                for (const int t : window_threads) rows.push_back({Tool::window, &big, f, t});
        }
        for (const Contender& c : rows) {
            long small_peak = 0;
            // c still names the big list; the path argument is what sends these runs to the small
            // one. The largest peak counts, not the median, because the goals are upper limits.
            for (int run = 0; run < o.runs; ++run)
                small_peak = std::max(small_peak, run_once(o, c, small.path, output).peak_kib);
            const long big_peak = table.find(&big, c.filter, c.tool, c.threads)->max_peak_kib();
            const std::string row = c.label() + " " + c.filter_name();
            std::printf("  %-28s %20.2f %20.2f %12.2f\n", row.c_str(), static_cast<double>(small_peak) / 1024.0,
                        static_cast<double>(big_peak) / 1024.0, static_cast<double>(big_peak - small_peak) / 1024.0);
        }
        ::unlink(output.c_str());
    }
    ::unlink((o.work + "/report.txt").c_str());
    return 0;
}

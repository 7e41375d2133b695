// SPDX-License-Identifier: MIT
#include "subprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

// POSIX leaves it to the program to declare this variable; run_filter copies the test's own
// variables from it.
extern char** environ;

namespace tarvolen::cli::testing {
namespace {

// The message carries errno as a number, so a caller must come here before another call can change
// it.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::to_string(errno)); }

void make_pipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) fail("pipe");
}

// A pseudo-terminal: the program gets the subsidiary end, the test reads the main end.
void make_terminal(int& main_fd, int& sub_fd, int columns) {
    // O_NOCTTY, here and at the open below, keeps this terminal from becoming the controlling
    // terminal of the test.
    main_fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The subsidiary end can be opened only after grantpt and unlockpt have gone through.
    if (main_fd < 0 || ::grantpt(main_fd) != 0 || ::unlockpt(main_fd) != 0) fail("posix_openpt");
    char name[128];
    if (::ptsname_r(main_fd, name, sizeof name) != 0) fail("ptsname");
    sub_fd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (sub_fd < 0) fail("open pty");
    // The size is set before the program starts, so its first question about the width already
    // gets `columns`.
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    ::ioctl(sub_fd, TIOCSWINSZ, &size);
}

}  // namespace

Outcome run_filter(const Launch& launch) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);

    // -1 marks a pipe that was not made; the closing, feeding and reading below go by it. A file
    // at stdin_path wins over stdin_chunks, which are then not used.
    int in_pipe[2] = {-1, -1};
    if (!launch.stdin_path.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, launch.stdin_path.c_str(), O_RDONLY, 0);
    } else {
        make_pipe(in_pipe);
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    }
    int out_pipe[2] = {-1, -1};
    // stdout_fd comes before stdout_path, and that before the pipe. The descriptor stays the
    // caller's: nothing here closes it.
    if (launch.stdout_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, launch.stdout_fd, 1);
    } else if (!launch.stdout_path.empty()) {
        const int flags = O_WRONLY | O_CREAT | (launch.stdout_append ? O_APPEND : O_TRUNC);
        posix_spawn_file_actions_addopen(&actions, 1, launch.stdout_path.c_str(), flags, 0644);
    } else {
        make_pipe(out_pipe);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    }
    int err_read = -1, err_write = -1;
    if (launch.stderr_terminal) {
        make_terminal(err_read, err_write, launch.columns);
    } else {
        int err_pipe[2];
        make_pipe(err_pipe);
        err_read = err_pipe[0];
        err_write = err_pipe[1];
    }
    posix_spawn_file_actions_adddup2(&actions, err_write, 2);

    std::vector<std::string> args{TARVOLEN_FILTER_PATH};
    args.insert(args.end(), launch.args.begin(), launch.args.end());
    // The pointers lead into the strings of `args`, which must stay unchanged until the start; the
    // same holds for `envp` and `environment`. A null pointer ends each list.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The launch's variables stand before the inherited ones, so where a name occurs twice, a
    // lookup that takes the first match, as glibc's getenv does, finds the launch's value.
    std::vector<std::string> environment = launch.environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigemptyset(&none);
    // Ignored signals stay ignored in a started program, so these four are put back to their
    // defaults. The one to be ignored is left out, or the start would undo the ignoring.
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ})
        if (s != launch.ignored_signal) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Blocked signals are inherited too; the empty mask lets `signal` reach the program even if
    // the calling thread blocks it.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // An ignored signal and a file size limit pass to the program from the test's own process,
    // for the moment of the start only.
    struct sigaction ignore {
    }, before_ignoring{};
    ignore.sa_handler = SIG_IGN;
    if (launch.ignored_signal != 0) ::sigaction(launch.ignored_signal, &ignore, &before_ignoring);
    rlimit limit_before{};
    ::getrlimit(RLIMIT_FSIZE, &limit_before);
    if (launch.file_size_limit != 0) {
        rlimit limit = limit_before;
        // Only the soft limit changes: the hard one stays, so the old value can be put back
        // without privileges.
        limit.rlim_cur = launch.file_size_limit;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) fail("setrlimit");
    }
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, TARVOLEN_FILTER_PATH, &actions, &attributes, argv.data(), envp.data());
    // Both are put back before the result is looked at, so a start that fails leaves them as they
    // were too.
    if (launch.file_size_limit != 0) ::setrlimit(RLIMIT_FSIZE, &limit_before);
    if (launch.ignored_signal != 0) ::sigaction(launch.ignored_signal, &before_ignoring, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The program has its own copies by now. If the test kept a write end open, reading would
    // never come to the end of the stream; if it kept the read end of standard input, a write to a
    // program that has gone would wait instead of failing.
    if (in_pipe[0] >= 0) ::close(in_pipe[0]);
    if (out_pipe[1] >= 0) ::close(out_pipe[1]);
    ::close(err_write);
    if (spawned != 0) {
        // posix_spawn returns its error instead of setting errno, which is where fail looks.
        errno = spawned;
        fail("posix_spawn");
    }

    // Feeding has its own thread because the program may fill its output pipes before it has read
    // all its input; a single thread could then wait on it forever.
    std::thread feeder;
    if (in_pipe[1] >= 0) {
        feeder = std::thread([fd = in_pipe[1], chunks = launch.stdin_chunks] {
            // The program may stop reading early; a write to its closed pipe must not end the test.
            ::signal(SIGPIPE, SIG_IGN);
            for (const auto& [bytes, pause] : chunks) {
                std::size_t done = 0;
                while (done < bytes.size()) {
                    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                    if (n <= 0) break;
                    done += static_cast<std::size_t>(n);
                }
                // The pause follows the last chunk too and delays the end of input. With {"a\n",
                // 200} and {"b\n", 0}, "a\n" goes at once, "b\n" 200 ms later, and then the pipe
                // closes. With no chunks it closes at once.
                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            }
            ::close(fd);
        });
    }

    std::thread meddler;
    if (launch.while_running) meddler = std::thread(launch.while_running, static_cast<int>(pid));
    std::thread signaller;
    if (launch.signal != 0) {
        signaller = std::thread([pid, signal = launch.signal, after = launch.signal_after_ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(after));
            ::kill(pid, signal);
        });
    }

    Outcome outcome;
    struct Stream {
        int fd;
        std::string* into;
    };
    // Standard output is read here only when it is a pipe; otherwise Outcome::out stays empty.
    std::vector<Stream> open{{err_read, &outcome.err}};
    if (out_pipe[0] >= 0) open.push_back({out_pipe[0], &outcome.out});
    // One limit for all the reading, however often output arrives. A program ended by the kill
    // below is reported as 137, which is 128 + 9.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!open.empty()) {
        std::vector<pollfd> fds;
        for (const Stream& s : open) fds.push_back({s.fd, POLLIN, 0});
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
        // Waking at least once a second lets the deadline be noticed while the program is silent.
        // After EINTR every revents is still 0, so the round does nothing.
        if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) fail("poll");
        // Going backwards, an erase moves only entries already dealt with, so fds[i] and open[i]
        // stay the same stream.
        for (std::size_t i = fds.size(); i-- > 0;) {
            // A hang-up is reported without being asked for; it leads to the read too, which takes
            // what is left before it meets the end.
            if (fds[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                open[i].into->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // A terminal's main end reports EIO once the program has closed its end.
                ::close(open[i].fd);
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    // Streams are left here only when the deadline cut the loop short.
    for (const Stream& s : open) ::close(s.fd);

    // Done with the process before it is reaped, so that its id cannot stand for another one.
    if (meddler.joinable()) meddler.join();
    // Before the wait, so that a signal sent late finds the program's own process, ended or not.
    if (signaller.joinable()) signaller.join();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // Joined after the wait: the ended program has let go of its end of the pipe, so a write that
    // was held up by it can fail and let the thread finish.
    if (feeder.joinable()) feeder.join();
    // Exit status 2 gives 2; an end by SIGTERM, 15, gives 143.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

std::string make_temp_dir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the X's within this string, so it then
    // holds the new folder's name.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tarvolen-filter-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
    return pattern;
}

void remove_tree(const std::string& path) {
    // With an error code given, remove_all reports failures there rather than throwing, so
    // cleaning up does not fail a test.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    if (!file) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Folders count as well; a symbolic link is followed, so one that leads nowhere does not.
bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace tarvolen::cli::testing

// SPDX-License-Identifier: MIT
#include "output/ending_signals.hpp"

#include "output/output_file.hpp"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <thread>

namespace tarvolen {
namespace {

// Filled before the watching thread starts and not changed after, so it is read without a lock.
sigset_t watched;
void (*words)() = nullptr;

[[noreturn]] void watch() {
    int signal = 0;
    while (::sigwait(&watched, &signal) != 0) {}
    stop_every_output_for_good();
    if (words != nullptr) words();
    // This thread inherited the block, so without the unblocking below, raise would leave the
    // signal pending and the process would end by _exit, not by the signal.
    std::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    std::raise(signal);
    // Not reached: the signal's default action ends the process.
    ::_exit(128 + signal);
}

}  // namespace

void watch_ending_signals(void (*last_words)()) {
    std::signal(SIGXFSZ, SIG_IGN);
    sigemptyset(&watched);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) sigaddset(&watched, signal);
    }
    words = last_words;
    ::pthread_sigmask(SIG_BLOCK, &watched, nullptr);
    std::thread(watch).detach();
}

EndingSignalsUnblocked::EndingSignalsUnblocked() { ::pthread_sigmask(SIG_UNBLOCK, &watched, nullptr); }

// Blocks the whole watched set instead of restoring an earlier mask, so of two nested objects the
// inner one's end blocks the signals for both.
EndingSignalsUnblocked::~EndingSignalsUnblocked() { ::pthread_sigmask(SIG_BLOCK, &watched, nullptr); }

}  // namespace tarvolen

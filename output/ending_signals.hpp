// SPDX-License-Identifier: MIT
#pragma once
// The signals that end a program (SIGINT, SIGTERM, SIGHUP) taken by one thread that waits for
// them, rather than by a handler that may do almost nothing: it stops every output with whole
// lines only, an earlier file kept, and then lets the signal end the process as it would have.

namespace tarvolen {

// Called first in main, before any thread starts, so that every thread has the signals blocked
// and only the watching thread takes them. A signal ignored at the start (under nohup) stays
// ignored. SIGXFSZ is ignored too, so that a write past the file size limit fails as any write
// can. `last_words`, when given, runs on the watching thread once the outputs are stopped.
void watch_ending_signals(void (*last_words)() = nullptr);

// While it lives, the calling thread takes the ending signals as a program without the watcher
// does, so that a program it starts inherits none of them blocked.
class EndingSignalsUnblocked {
public:
    EndingSignalsUnblocked();
    ~EndingSignalsUnblocked();
    EndingSignalsUnblocked(const EndingSignalsUnblocked&) = delete;
    EndingSignalsUnblocked& operator=(const EndingSignalsUnblocked&) = delete;
};

}  // namespace tarvolen

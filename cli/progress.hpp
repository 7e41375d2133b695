// SPDX-License-Identifier: MIT
#pragma once
// The progress bar of a run on a terminal: one line on standard error, redrawn a few times a
// second over itself and blanked at the end.

#include "run/batch_run.hpp"

#include <chrono>
#include <cstdint>
#include <string>

namespace tarvolen::cli {

struct ProgressFigures {
    std::uint64_t bytes_read = 0;
    std::uint64_t bytes_total = 0;  // 0 when the size of the list is unknown (a pipe)
    std::uint64_t lines = 0;
    double seconds = 0;  // since the list was opened
};

// One line of at most `columns` - 1 characters, such as
// " 37% [#########---------------]  101.2/274.0 MiB  3.2M lines/s  ETA 0:04";
// without a known size, the bytes read and the rate only.
std::string format_progress(const ProgressFigures& figures, int columns);

class ProgressBar {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressBar(int fd);
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    ~ProgressBar();

    void start();
    // Called at a turn of the run, `lines` counting the lines read so far. Redraws when it is
    // time to, and returns how many lines to let pass before the next turn, so that turns come
    // about every few milliseconds whatever the length of the lines.
    std::int64_t turn(std::uint64_t bytes_read, std::uint64_t bytes_total, std::uint64_t lines);
    // Blanks the bar, leaving the cursor at the start of the line.
    void clear();

private:
    int columns() const;
    void draw(const std::string& line);

    int fd_;
    Clock::time_point start_{};
    Clock::time_point last_turn_{};
    Clock::time_point last_draw_{};
    bool drawn_once_ = false;
    std::int64_t span_ = 1;
    std::size_t drawn_length_ = 0;
};

// Blanks the bar drawn on the terminal, if any, from any thread, and draws none after; for a
// process about to end by a signal.
void blank_bar_for_good();

// The bar as the batch run's turns.
class BarTurns final : public BatchTurns {
public:
    explicit BarTurns(int fd) : bar_(fd) {}
    std::int64_t turn(std::uint64_t bytes_read, std::uint64_t bytes_total, std::uint64_t lines_read) override {
        return bar_.turn(bytes_read, bytes_total, lines_read);
    }
    void reading_started() override { bar_.start(); }
    void reading_ended() override { bar_.clear(); }

private:
    ProgressBar bar_;
};

}  // namespace tarvolen::cli

// SPDX-License-Identifier: MIT
#include "cli/progress.hpp"

#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>

namespace tarvolen::cli {
namespace {

using namespace std::chrono_literals;

// A short run shows no bar at all rather than a flash of one.
constexpr auto first_draw_after = 250ms;
constexpr auto redraw_every = 200ms;
// Much shorter than redraw_every, because a bar can only be redrawn at a turn; most turns just
// read the clock and set the next span.
constexpr auto turn_every = 5ms;
// Limits how many lines can pass without a turn when lines that were quick suddenly become slow.
constexpr std::int64_t longest_span = 65536;

std::string format_bytes(std::uint64_t bytes) {
    char text[32];
    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    if (mib < 1000)
        std::snprintf(text, sizeof text, "%.1f", mib);
    else
        std::snprintf(text, sizeof text, "%.0f", mib);
    return text;
}

// 3200000 gives "3.2M", 45300 gives "45k" and 870 stays "870".
std::string format_rate(double lines_per_second) {
    char text[32];
    if (lines_per_second >= 1e6)
        std::snprintf(text, sizeof text, "%.1fM", lines_per_second / 1e6);
    else if (lines_per_second >= 1e3)
        std::snprintf(text, sizeof text, "%.0fk", lines_per_second / 1e3);
    else
        std::snprintf(text, sizeof text, "%.0f", lines_per_second);
    return text;
}

std::string format_duration(double seconds) {
    char text[32];
    // Rounds to the nearest second: 3.6 becomes "0:04", and 3725 becomes "1:02:05".
    const auto total = static_cast<long long>(seconds + 0.5);
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}

// What an interrupted run leaves on the terminal is blanked from the thread that watches the
// signals; bar_length is 0 while a drawing is under way, and -1 once the bar is blanked for good.
std::atomic<int> bar_fd{-1};
std::atomic<int> bar_length{0};
constexpr char blanks[] =
    "\r                                                                "
    "                                                                "
    "                                                                "
    "                                                                ";

void blank(int fd, std::size_t length) {
    const std::size_t room = sizeof blanks - 1;
    // The limit keeps the write inside the array, whose terminating null is left out of room.
    length = std::min(length + 1, room);  // the carriage return and the spaces
    ssize_t ignored = ::write(fd, blanks, length);
    // The spaces have moved the cursor to the right; this returns it to the start of the line.
    ignored = ::write(fd, "\r", 1);
    (void)ignored;
}

}  // namespace

void blank_bar_for_good() {
    // Only a positive length means that a finished bar is on the terminal. 0 means none, or one
    // being written, and a second call gets the -1 of the first and writes nothing.
    const int length = bar_length.exchange(-1);
    if (const int fd = bar_fd.load(); fd >= 0 && length > 0) blank(fd, static_cast<std::size_t>(length));
}

std::string format_progress(const ProgressFigures& f, int columns) {
    // The last column stays free, since filling it can wrap the line, and the carriage return of
    // the next drawing would then start on the wrong row.
    const std::size_t width = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
    const double rate = f.seconds > 0 ? static_cast<double>(f.lines) / f.seconds : 0;
    std::string rate_text = "  " + format_rate(rate) + " lines/s";

    if (f.bytes_total == 0) {
        std::string line = format_bytes(f.bytes_read) + " MiB read" + rate_text;
        if (line.size() > width) line.resize(width);
        return line;
    }

    // The cap keeps the fraction at 1 or below, and keeps bytes_total - read from wrapping around
    // as an unsigned number.
    const std::uint64_t read = std::min(f.bytes_read, f.bytes_total);
    const double fraction = static_cast<double>(read) / static_cast<double>(f.bytes_total);
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100));
    std::string eta = "  ETA --:--";
    if (read > 0 && f.seconds > 0) {
        const double bytes_per_second = static_cast<double>(read) / f.seconds;
        // 100 of 300 MiB after 2 seconds is 50 MiB a second, so the other 200 MiB give "0:04".
        eta = "  ETA " + format_duration(static_cast<double>(f.bytes_total - read) / bytes_per_second);
    }
    const std::string tail = "  " + format_bytes(read) + "/" + format_bytes(f.bytes_total) + " MiB" + rate_text + eta;

    std::string line = percent;
    const std::size_t fixed = line.size() + 3 + tail.size();  // " [" and "]"
    // The bar needs at least 10 cells or is left out in favour of the figures. With a width of 79
    // and a tail of 41 characters, fixed is 48 and 31 cells remain; more than 40 are not used.
    if (width >= fixed + 10) {
        const std::size_t cells = std::min<std::size_t>(width - fixed, 40);
        const auto full = static_cast<std::size_t>(fraction * static_cast<double>(cells));
        line += " [" + std::string(full, '#') + std::string(cells - full, '-') + "]";
    }
    line += tail;
    if (line.size() > width) line.resize(width);
    return line;
}

ProgressBar::ProgressBar(int fd) : fd_(fd) {}

// The bar is blanked while its descriptor is still published; afterwards -1 keeps
// blank_bar_for_good from writing to it.
ProgressBar::~ProgressBar() {
    clear();
    bar_fd = -1;
}

void ProgressBar::start() {
    start_ = last_turn_ = Clock::now();
    // One line only, so that the first turn comes at once and gives a time to scale from.
    span_ = 1;
    bar_fd = fd_;
}

std::int64_t ProgressBar::turn(std::uint64_t bytes_read, std::uint64_t bytes_total, std::uint64_t lines) {
    const Clock::time_point now = Clock::now();
    // Aim the next span at the time between turns that the last one took, at most doubling it.
    const auto took = now - last_turn_;
    std::int64_t next = span_ * 2;
    // At half the target or less, doubling is the limit anyway, and skipping the division avoids a
    // time near zero. From a span of 1000, 10 ms gives 500, 4 ms gives 1250 and 1 ms gives 2000.
    if (took > turn_every / 2) {
        const auto scaled =
            span_ * std::chrono::duration<double>(turn_every).count() / std::chrono::duration<double>(took).count();
        next = std::min(next, static_cast<std::int64_t>(scaled));
    }
    // A very slow span can scale down to 0, which doubling could never raise again, hence at least
    // 1.
    span_ = std::clamp<std::int64_t>(next, 1, longest_span);
    last_turn_ = now;

    const bool due = drawn_once_ ? now - last_draw_ >= redraw_every : now - start_ >= first_draw_after;
    if (due) {
        const ProgressFigures figures{bytes_read, bytes_total, lines,
                                      std::chrono::duration<double>(now - start_).count()};
        draw(format_progress(figures, columns()));
        last_draw_ = now;
        drawn_once_ = true;
    }
    return span_;
}

int ProgressBar::columns() const {
    struct winsize size {};
    // Asked anew at each drawing, so a resized window is followed; without a usable answer, 80
    // columns are assumed.
    if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void ProgressBar::draw(const std::string& line) {
    std::string out = "\r" + line;
    // Spaces over what is left of a longer earlier line.
    if (line.size() < drawn_length_) out.append(drawn_length_ - line.size(), ' ');
    // The exchange succeeds only while bar_length still equals drawn_length_, and the 0 it leaves
    // marks the line as being written.
    int expected = static_cast<int>(drawn_length_);
    if (!bar_length.compare_exchange_strong(expected, 0)) return;  // blanked for good
    ssize_t ignored = ::write(fd_, out.data(), out.size());
    (void)ignored;
    // Keeps the longest length: 40 characters over 50 are written with 10 spaces, so the line
    // still covers 50.
    drawn_length_ = std::max(drawn_length_, line.size());
    bar_length = static_cast<int>(drawn_length_);
}

void ProgressBar::clear() {
    if (drawn_length_ == 0) return;
    int expected = static_cast<int>(drawn_length_);
    if (!bar_length.compare_exchange_strong(expected, 0)) return;  // blanked for good
    blank(fd_, drawn_length_);
    // Both lengths are now 0, which is what the next draw() expects to find.
    drawn_length_ = 0;
}

}  // namespace tarvolen::cli

// SPDX-License-Identifier: MIT
#pragma once
// A window whose lines take a set time each, and a hook that acts inside its event processing:
// what the window tests use to do something while a run is under way.

#include "window/form1.hpp"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace tarvolen::testing {

// The window with lines that take at least `line_cost` each, so that a run lasts long enough
// for the test to act inside its event processing; it tells when it is processing them and
// what progress it was told last.
class SlowForm : public Form1 {
public:
    std::chrono::microseconds line_cost{200};
    bool in_turn = false;
    std::uint64_t turn_bytes_read = 0;
    std::uint64_t turn_bytes_total = 0;

protected:
    Turn take_turn(std::uint64_t bytes_read, std::uint64_t bytes_total) override {
        std::this_thread::sleep_for(line_cost);
        in_turn = true;
        turn_bytes_read = bytes_read;
        turn_bytes_total = bytes_total;
        const Turn turn = Form1::take_turn(bytes_read, bytes_total);
        in_turn = false;
        return turn;
    }
};

// Calls `action` from inside the window's event processing during a run, until it returns true.
class InsideRun : public QObject {
public:
    InsideRun(SlowForm& form, std::function<bool()> action) {
        connect(&timer_, &QTimer::timeout, this, [&form, this, action = std::move(action)] {
            if (!done_ && form.in_turn) done_ = action();
        });
        timer_.start(1);
    }
    bool done() const { return done_; }

private:
    QTimer timer_;
    bool done_ = false;
};

}  // namespace tarvolen::testing

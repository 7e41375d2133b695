// SPDX-License-Identifier: MIT
#pragma once
// The generation run for a terminal or a script: the criteria come from the command line, the
// save dialog answers with the output path, a failed run's message goes to standard error and
// the yield draws a progress bar there.

#include "run/window_host.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/progress.hpp"

namespace tarvolen::cli {

// What the boxes and choices of the window would hold; the texts as the user typed them.
struct ConsoleSettings {
    std::u16string list_path;    // "/dev/stdin" for standard input
    std::u16string output_path;  // "/dev/stdout" for standard output
    std::u16string contains;
    std::u16string kind;
    std::u16string pre_del;
    std::u16string last_del;
    int length = 0;  // 0: any length
    bool exact = false;
    int style = 0;  // the option button: 0 any, 2 digits only, 3 letters only
    bool quiet = false;
    bool stats = false;
};

class ConsoleHost final : public WindowHost {
public:
    // `progress_fd` receives the progress bar, or -1 for none; messages go to `message_fd`.
    ConsoleHost(const ConsoleSettings& settings, int message_fd, int progress_fd);

    std::u16string text(TextBox box) const override;
    void set_text(TextBox box, std::u16string_view text) override;
    std::span<const TextBox> text_boxes() const override;
    int bit_index() const override;
    std::u16string bit_text() const override;
    bool check1_checked() const override;
    bool option1_selected(int index) const override;
    void set_command2_enabled(bool enabled) override;
    // One line on the message descriptor.
    void show_message(std::u16string_view text) override;
    // A run that finished says nothing; the exit status tells.
    void show_end(const RunReport& report) override;
    std::u16string show_save_dialog() override;
    void run_started() override;
    void run_finished() override;

protected:
    Turn take_turn(std::uint64_t bytes_read, std::uint64_t bytes_total) override;

private:
    void write_message(std::u16string_view text);

    std::u16string boxes_[5];
    int length_;
    bool exact_;
    int style_;
    std::u16string output_path_;
    int message_fd_;

    // For the bar, lines are counted per turn: `counted_` up to the last turn, `span_` the
    // number of yields from it to the next one, so that the yields in between cost nothing.
    std::uint64_t counted_ = 0;
    std::int64_t span_ = 1;

    std::optional<ProgressBar> progress_;
};

}  // namespace tarvolen::cli

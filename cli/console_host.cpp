// SPDX-License-Identifier: MIT
#include "cli/console_host.hpp"

#include <unicode/ustring.h>

#include <unistd.h>
#include <array>
#include <cerrno>
#include <string>

namespace tarvolen::cli {
namespace {

// Lets a generation run work from fixed settings instead of a window. The constructor copies the
// settings into five text boxes and a few choices, and the getters answer from those copies.
// Messages go to one descriptor as single lines, and an optional bar goes to another. The bar is
// started with the run, redrawn in take_turn and cleared before a message and at the end, so the
// two do not mix on a terminal. The counters that take_turn keeps link one turn to the next.
constexpr std::array<TextBox, 5> all_boxes{TextBox::file_name, TextBox::pre_del, TextBox::last_del,
                                           TextBox::include_str, TextBox::domain_kind};

// Without a bar to keep up to date, a turn every so many lines costs nothing worth measuring.
constexpr std::int64_t quiet_span = 65536;

// The enum value is used directly as the index into boxes_, which has five places, so the boxes
// named above must have values 0 to 4.
std::size_t index_of(TextBox box) { return static_cast<std::size_t>(box); }

std::string to_utf8(std::u16string_view text) {
    // One UTF-16 unit needs at most three bytes, and a surrogate pair takes four for two units.
    // The extra byte leaves room for a terminator.
    std::string out(text.size() * 3 + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                       reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &status);
    // A failed conversion gives an empty string, never a half-written buffer.
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // Gives up silently: the caller gets no sign that a message was cut short.
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

ConsoleHost::ConsoleHost(const ConsoleSettings& settings, int message_fd, int progress_fd)
    : length_(settings.length),
      exact_(settings.exact),
      style_(settings.style),
      output_path_(settings.output_path),
      message_fd_(message_fd) {
    boxes_[index_of(TextBox::file_name)] = settings.list_path;
    boxes_[index_of(TextBox::pre_del)] = settings.pre_del;
    boxes_[index_of(TextBox::last_del)] = settings.last_del;
    boxes_[index_of(TextBox::include_str)] = settings.contains;
    boxes_[index_of(TextBox::domain_kind)] = settings.kind;
    // A negative descriptor leaves progress_ empty, and each later use tests for that.
    if (progress_fd >= 0) progress_.emplace(progress_fd);
}

std::u16string ConsoleHost::text(TextBox box) const { return boxes_[index_of(box)]; }

void ConsoleHost::set_text(TextBox box, std::u16string_view text) { boxes_[index_of(box)] = text; }

std::span<const TextBox> ConsoleHost::text_boxes() const { return all_boxes; }

int ConsoleHost::bit_index() const { return length_; }

std::u16string ConsoleHost::bit_text() const {
    if (length_ == 0) return u"不限";
    std::u16string text;
    // std::to_string yields only ASCII here, so widening each char gives the right UTF-16 unit.
    for (const char c : std::to_string(length_)) text += static_cast<char16_t>(c);
    return text;
}

bool ConsoleHost::check1_checked() const { return !exact_; }

bool ConsoleHost::option1_selected(int index) const { return index == style_; }

void ConsoleHost::set_command2_enabled(bool) {}

void ConsoleHost::show_message(std::u16string_view text) { write_message(text); }

void ConsoleHost::show_end(const RunReport& report) {
    if (report.end != RunEnd::finished) WindowHost::show_end(report);
}

void ConsoleHost::write_message(std::u16string_view text) {
    if (progress_) progress_->clear();
    // One line per message, as a log wants it: the reason the window shows below the path
    // follows it here on the same line.
    std::u16string line;
    for (const char16_t c : text)
        if (c != u'\n') line += c;
    write_all(message_fd_, "tarvolen-filter: " + to_utf8(line) + "\n");
}

std::u16string ConsoleHost::show_save_dialog() { return output_path_; }

void ConsoleHost::run_started() {
    if (progress_) progress_->start();
}

void ConsoleHost::run_finished() {
    if (progress_) progress_->clear();
}

Turn ConsoleHost::take_turn(std::uint64_t bytes_read, std::uint64_t bytes_total) {
    // span_ still holds the distance chosen at the previous turn, so it is added before being
    // replaced. Without a bar the count goes 1, 65537, 131073.
    counted_ += static_cast<std::uint64_t>(span_);
    span_ = progress_ ? progress_->turn(bytes_read, bytes_total, counted_) : quiet_span;
    // Nothing the run reads ever changes here, so the yields up to the next turn may be skipped.
    defer_turns(span_);
    return Turn::unchanged;
}

}  // namespace tarvolen::cli

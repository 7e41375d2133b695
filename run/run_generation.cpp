// SPDX-License-Identifier: MIT
#include "run/run_generation.hpp"

#include "filter/conditions.hpp"
#include "filter/filter_line.hpp"
#include "run/code_page.hpp"
#include "run/line_passes.hpp"
#include "run/list_reader.hpp"
#include "run/list_source.hpp"
#include "run/output_writer.hpp"
#include "run/pass_over.hpp"
#include "run/paths.hpp"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

namespace tarvolen {
namespace {

// The settings one line is judged by, read from the window only when it may have changed,
// into buffers that outlive the views handed to the filter, with the conditions on bytes
// that follow from them.
class LineSettings {
public:
    LineSettings(std::size_t pre_del_length, std::size_t last_del_length, std::size_t domain_kind_length) {
        settings_.pre_del_length = pre_del_length;
        settings_.last_del_length = last_del_length;
        settings_.domain_kind_length = domain_kind_length;
    }

    void read(const WindowHost& host) {
        pre_del_ = host.text(TextBox::pre_del);
        last_del_ = host.text(TextBox::last_del);
        include_str_ = host.text(TextBox::include_str);
        domain_kind_ = host.text(TextBox::domain_kind);
        settings_.pre_del = pre_del_;
        settings_.last_del = last_del_;
        settings_.include_str = include_str_;
        settings_.domain_kind = domain_kind_;
        settings_.length_limit = host.bit_index() == 0 ? 0 : number_of(host.bit_text());
        settings_.at_most = host.check1_checked();
        settings_.style = host.option1_selected(2)   ? NameStyle::DigitsOnly
                          : host.option1_selected(3) ? NameStyle::LettersOnly
                                                     : NameStyle::Any;
        conditions_ = LineConditions(settings_);
    }

    const FilterSettings& get() const { return settings_; }
    const LineConditions& conditions() const { return conditions_; }

private:
    // The entries of `bit` read "1" to "20"; anything that is not a number means no length test.
    static std::size_t number_of(std::u16string_view text) {
        if (!is_numeric_text(text) || text.size() > 9) return 0;
        std::size_t value = 0;
        for (const char16_t c : text) value = value * 10 + static_cast<std::size_t>(c - u'0');
        return value;
    }

    std::u16string pre_del_, last_del_, include_str_, domain_kind_;
    FilterSettings settings_;
    LineConditions conditions_;
};

// The yield after every line: a counter decrement until the window's next turn is due, so the
// progress it is told is worked out only then.
inline Turn yield(WindowHost& host, const ListReader& reader, std::uint64_t bytes_total) {
    if (host.lines_before_turn() > 0) {
        host.skip_lines(1);
        return Turn::unchanged;
    }
    return host.process_pending_events(reader.file_position(), bytes_total);
}

// One generation run from the trimming of the boxes to the closing of the output, each step
// one function; the report says how it ended.
class Run {
public:
    Run(WindowHost& host, const RunOptions& options, RunReport& report)
        : host_(host), options_(options), report_(report), reader_(source_) {
        if (options.output_fd >= 0) output_.adopt(options.output_fd);
    }

    void go() {
        tidy_boxes();
        if (!ask_for_output()) return;
        if (!open_files()) return;
        filter_lines();
        report_end();
    }

    // What was read and written, however far the run came.
    void count() {
        report_.lines_read = reader_.lines_read();
        report_.bytes_read = reader_.bytes_consumed();
        report_.lines_kept = output_.lines_written();
        report_.bytes_written = output_.bytes_written();
    }

private:
    bool ends(RunEnd end, std::u16string_view path = {}, int error = 0) {
        report_.end = end;
        report_.path = path;
        report_.error = error;
        return false;
    }

    // Every text box trimmed as a list line is, and written back, changed or not.
    void tidy_boxes() {
        for (const TextBox box : host_.text_boxes()) {
            const std::u16string text = host_.text(box);
            host_.set_text(box, detail::trim(std::u16string_view(text)));
        }
    }

    // The save dialog, then the lengths the whole run cuts by.
    bool ask_for_output() {
        output_path_ = host_.show_save_dialog();
        if (output_path_.empty()) return ends(RunEnd::cancelled);
        domain_kind_length_ = host_.text(TextBox::domain_kind).size();
        last_del_length_ = host_.text(TextBox::last_del).size();
        pre_del_length_ = host_.text(TextBox::pre_del).size();
        list_path_ = host_.text(TextBox::file_name);
        return true;
    }

    // The list is opened first, so that a list that cannot be read leaves every file as it
    // was; writing into the list would empty it before it is read.
    bool open_files() {
        if (same_file(list_path_, output_path_)) return ends(RunEnd::output_is_list);
        if (const int error = source_.open(list_path_, options_.encoding); error != 0)
            return ends(RunEnd::list_not_opened, list_path_, error);
        if (const int error = reader_.reserve(); error != 0) return ends(RunEnd::list_not_opened, list_path_, error);
        const bool adopted = output_.fd() >= 0;
        output_.reserve();
        if (!adopted) {
            const bool existed = file_exists(output_path_);
            if (const int error = output_.open(output_path_); error != 0)
                return ends(existed ? RunEnd::output_not_opened : RunEnd::output_not_created, output_path_, error);
        }
        // Checked again on the open files, in case a path changed since the first check.
        if (same_file(source_.fd(), output_.fd())) return ends(RunEnd::output_is_list);
        if (!adopted)
            if (const int error = output_.truncate(); error != 0)
                return ends(RunEnd::output_not_opened, output_path_, error);
        return true;
    }

    // Every line through the filter, the accepted ones into the output, the window's turn after
    // each; stops at the end of the list, at a failure, or when the window closes.
    void filter_lines() {
        report_.started = true;
        host_.run_started();
        LineSettings settings(pre_del_length_, last_del_length_, domain_kind_length_);
        settings.read(host_);
        const std::uint64_t bytes_total = reader_.file_size();
        const bool plain_road = options_.plain_road;
        // The output of a list that started with the mark starts with it too.
        if (source_.had_mark() && !output_.write_start(utf8::bom)) return;
        std::string_view line;
        for (;;) {
            if (!plain_road && !pass_over_lines(settings.conditions())) return;
            if (!reader_.next_line(line)) return;
            bool written = true;
            if (plain_road) {
                written = write_decoded(line, settings.get());
            } else if (settings.conditions().rejects(line)) {
                // Nothing to write.
            } else if (cp936::is_ascii(line)) {
                const AsciiFilterResult result = filter_line(line, settings.get());
                if (result.accepted) written = output_.write_line(result.cleaned, reader_.terminator());
            } else {
                written = write_decoded(line, settings.get());
            }
            if (!written) return;
            switch (yield(host_, reader_, bytes_total)) {
                case Turn::unchanged: break;
                case Turn::changed: settings.read(host_); break;
                case Turn::closing: closing_ = true; return;
            }
        }
    }

    bool write_decoded(std::string_view line, const FilterSettings& settings) {
        const FilterResult result = filter_line(decoder_.decode(line, source_.encoding()), settings);
        return !result.accepted || output_.write_line(decoder_.bytes_of(line, result.cleaned), reader_.terminator());
    }

    // The whole lines up to the window's next turn that the settings reject from their bytes
    // alone are passed over a stretch at a time; with every test off, those trimming leaves
    // whole are written as they stand. False when that write failed.
    bool pass_over_lines(const LineConditions& conditions) {
        if (const std::int64_t room = host_.lines_before_turn(); room > 0) {
            const std::uint64_t passed =
                pass_over_rejected(reader_, needle_search_, conditions, static_cast<std::uint64_t>(room));
            host_.skip_lines(static_cast<std::int64_t>(passed));
        }
        if (conditions.copies_all()) {
            if (const std::int64_t room = host_.lines_before_turn(); room > 0) {
                bool written = true;
                const std::uint64_t taken =
                    copy_plain_lines(reader_, output_, static_cast<std::uint64_t>(room), written);
                if (!written) return false;
                host_.skip_lines(static_cast<std::int64_t>(taken));
            }
        }
        return true;
    }

    // The end: a closing window keeps what was written and says nothing; otherwise the first
    // failure, and the finished message only once every byte has reached the file.
    void report_end() {
        if (closing_) {
            output_.close();
            ends(RunEnd::window_closed);
        } else if (const int error = output_.error(); error != 0) {
            output_.close();
            ends(RunEnd::output_not_written, output_path_, error);
        } else if (const int read_error = reader_.error(); read_error != 0) {
            output_.close();
            // A compressed list that cannot be read to its end has a reason of its own.
            report_.reason = source_.failure_reason(read_error);
            ends(RunEnd::list_not_read, list_path_, report_.reason.empty() ? read_error : 0);
        } else if (const int closed = output_.close(); closed != 0) {
            ends(RunEnd::output_not_written, output_path_, closed);
        } else {
            ends(RunEnd::finished);
        }
    }

    WindowHost& host_;
    const RunOptions& options_;
    RunReport& report_;
    std::u16string list_path_, output_path_;
    std::size_t pre_del_length_ = 0, last_del_length_ = 0, domain_kind_length_ = 0;
    ListSource source_;
    ListReader reader_;
    OutputWriter output_;
    LineDecoder decoder_;
    NeedleSearch needle_search_;
    bool closing_ = false;
};

// Whatever way the run ends after it disabled the start button, the window hears of the end
// and the button comes back, in that order.
class EndOfRun {
public:
    EndOfRun(WindowHost& host, const RunReport& report) : host_(host), report_(report) {}
    EndOfRun(const EndOfRun&) = delete;
    EndOfRun& operator=(const EndOfRun&) = delete;
    ~EndOfRun() {
        if (report_.started) host_.run_finished();
        host_.set_command2_enabled(true);
    }

private:
    WindowHost& host_;
    const RunReport& report_;
};

// Steps 1 and 2: both checks see the box as typed, before any trimming.
bool list_found(const WindowHost& host, RunReport& report) {
    const std::u16string list = host.text(TextBox::file_name);
    if (list.empty()) {
        report.end = RunEnd::no_list_named;
        return false;
    }
    if (!file_exists(list)) {
        report.end = RunEnd::list_missing;
        return false;
    }
    return true;
}

}  // namespace

RunReport run_generation(WindowHost& host, const RunOptions& options) {
    RunReport report;
    if (!list_found(host, report)) {
        host.show_end(report);
        return report;
    }
    host.set_command2_enabled(false);
    const EndOfRun end_of_run(host, report);
    {
        Run run(host, options, report);
        try {
            run.go();
        } catch (const std::bad_alloc&) {
            report.end = RunEnd::out_of_memory;
        }
        run.count();
    }
    // The window drops the run's progress before it tells how the run ended.
    if (report.started) host.reading_ended();
    host.show_end(report);
    return report;
}

void run_generation(WindowHost& host) { run_generation(host, RunOptions{}); }

}  // namespace tarvolen

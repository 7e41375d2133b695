// SPDX-License-Identifier: MIT
#include "run/run_generation.hpp"

#include "files/paths.hpp"
#include "kernels/line_judge.hpp"
#include "list/code_page.hpp"
#include "list/list_reader.hpp"
#include "list/list_source.hpp"
#include "output/output_file.hpp"
#include "output/output_writer.hpp"
#include "plan/conditions.hpp"
#include "rules/filter_line.hpp"
#include "run/chunked_run.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarvolen {
namespace {

// The entries of `bit` read "1" to "20"; anything that is not a number means no length test.
std::size_t number_of(std::u16string_view text) {
    if (!is_numeric_text(text) || text.size() > 9) return 0;
    std::size_t value = 0;
    for (const char16_t c : text) value = value * 10 + static_cast<std::size_t>(c - u'0');
    return value;
}

// The settings as the window holds them now, into buffers that outlive the views handed to the
// filter; read only when they may have changed.
void read_settings(const WindowHost& host, LineSettings& settings) {
    settings.set(host.text(TextBox::pre_del), host.text(TextBox::last_del), host.text(TextBox::include_str),
                 host.text(TextBox::domain_kind), host.bit_index() == 0 ? 0 : number_of(host.bit_text()),
                 host.check1_checked(),
                 host.option1_selected(2)   ? NameStyle::DigitsOnly
                 : host.option1_selected(3) ? NameStyle::LettersOnly
                                            : NameStyle::Any);
}

// The yield after every line: a counter decrement until the window's next turn is due, so the
// progress it is told is worked out only then.
inline Turn yield(WindowHost& host, const ListReader& reader, std::uint64_t bytes_total) {
    if (host.lines_before_turn() > 0) {
        host.skip_lines(1);
        return Turn::unchanged;
    }
    return host.process_pending_events(reader.file_position(), bytes_total);
}

// How long the run waits for its output before the window has a turn (which then processes
// events only if it is time to).
constexpr std::chrono::milliseconds waiting_turn_interval{4};

// One generation run from the trimming of the boxes to the closing of the output, each step
// one function; the report says how it ended.
class Run {
public:
    Run(WindowHost& host, const RunOptions& options, RunReport& report)
        : host_(host),
          options_(options),
          report_(report),
          // On threads each block the reader reads becomes a chunk.
          reader_(source_,
                  options.threads != 1 && options.chunk_bytes > 0 ? options.chunk_bytes : std::size_t{1} << 20) {
        if (options.output_fd >= 0) file_.adopt(options.output_fd);
        if (options.line_limit > 0) reader_.set_line_limit(options.line_limit);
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
        // On threads the reader runs ahead of the lines judged and written.
        report_.lines_read = reader_.lines_read() + chunked_lines_;
        report_.bytes_read =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(reader_.bytes_consumed()) - read_ahead_);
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
            if (const int error = file_.open(output_path_); error != 0)
                return ends(existed ? RunEnd::output_not_opened : RunEnd::output_not_created, output_path_, error);
        }
        // Checked again on the open files, in case a path changed since the first check.
        if (file_.is_same_file(source_.fd())) return ends(RunEnd::output_is_list);
        if (const int error = file_.empty_in_place(); error != 0)
            return ends(RunEnd::output_not_opened, output_path_, error);
        return true;
    }

    // Every line through the filter, the accepted ones into the output, the window's turn after
    // each; stops at the end of the list, at a failure, or when the window closes.
    void filter_lines() {
        report_.started = true;
        host_.run_started();
        const unsigned threads =
            options_.threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : options_.threads;
        // A list of a few chunks is over before threads would pay, and keeps a turn after every line.
        const std::uint64_t size = reader_.file_size();
        const bool long_list = size == 0 || size / 8 >= options_.chunk_bytes;
        const bool on_threads = threads > 1 && long_list && !options_.plain_road;
        // On one thread the output goes out on a thread of its own, so that a write the kernel
        // holds up leaves the window its turns; on threads the chunks' writing thread does that.
        if (!on_threads) output_.write_on_thread();
        // The output of a list that started with the mark starts with it too.
        if (source_.had_mark() && !output_.write_start(utf8::bom)) return;
        if (on_threads) return filter_lines_on_threads(threads);
        LineSettings settings(pre_del_length_, last_del_length_, domain_kind_length_);
        read_settings(host_, settings);
        LineJudge judge(settings);
        const std::uint64_t bytes_total = reader_.file_size();
        const bool plain_road = options_.plain_road;
        std::string_view line;
        for (;;) {
            if (!output_.has_room() && !wait_for_output(settings, judge, bytes_total)) return;
            // The whole lines up to the window's next turn are judged a stretch at a time.
            judge.set_encoding(source_.encoding());
            if (const std::int64_t room = host_.lines_before_turn(); room > 0 && !plain_road) {
                const Passed judged = judge.judge(reader_.whole_lines(), reader_.bytes_consumed(),
                                                  static_cast<std::uint64_t>(room), reader_.terminator(), output_);
                reader_.consume(judged.bytes, judged.lines);
                host_.skip_lines(static_cast<std::int64_t>(judged.lines));
                if (output_.error() != 0) return;
            }
            // The line of the turn, and any line the reader still has to read whole.
            if (!reader_.next_line(line)) return finish_writing(bytes_total);
            judge.set_encoding(source_.encoding());
            bool written = true;
            if (plain_road) {
                written = write_decoded(line, settings.text());
            } else if (const std::optional<std::string_view> cleaned = judge.verdict(line)) {
                written = output_.write_line(*cleaned, reader_.terminator());
            }
            if (!written) return;
            switch (yield(host_, reader_, bytes_total)) {
                case Turn::unchanged: break;
                case Turn::changed:
                    read_settings(host_, settings);
                    judge.use(settings);
                    break;
                case Turn::closing: closing_ = true; return;
            }
        }
    }

    // While the output's every buffer waits to be written, the window has its turns between
    // two lines; false when the run stops instead (a failed write, a closing window).
    bool wait_for_output(LineSettings& settings, LineJudge& judge, std::uint64_t bytes_total) {
        while (!output_.wait_for_room(waiting_turn_interval)) {
            switch (host_.process_pending_events_while_waiting(reader_.file_position(), bytes_total)) {
                case Turn::unchanged: break;
                case Turn::changed:
                    read_settings(host_, settings);
                    judge.use(settings);
                    break;
                case Turn::closing: closing_ = true; return false;
            }
        }
        return output_.error() == 0;
    }

    // The last of the output written before the run tells how it ended, with the window's
    // turns meanwhile.
    void finish_writing(std::uint64_t bytes_total) {
        while (!output_.wait_until_written(waiting_turn_interval)) {
            if (host_.process_pending_events_while_waiting(reader_.file_position(), bytes_total) == Turn::closing) {
                closing_ = true;
                return;
            }
        }
    }

    // The same on threads, a chunk of whole lines at a time; the window has its turn at each
    // chunk's edge.
    void filter_lines_on_threads(unsigned threads) {
        const std::uint64_t bytes_total = reader_.file_size();
        const auto read_now = [this] {
            auto settings = std::make_shared<LineSettings>(pre_del_length_, last_del_length_, domain_kind_length_);
            read_settings(host_, *settings);
            return settings;
        };
        std::shared_ptr<const LineSettings> settings = read_now();
        std::vector<LineJudge> judges(threads, LineJudge(*settings));
        const std::uint64_t bytes_before = reader_.bytes_consumed();
        // A plain file is read at offsets by the workers once the reader has read its first block,
        // which chooses the code page.
        std::optional<ListFile> file;
        if (source_.reads_at_offsets()) {
            if (reader_.whole_lines().empty()) reader_.read_more();
            file = ListFile{source_.fd(), source_.file_position(0), source_.file_size(), reader_.line_limit()};
        }
        const ChunkedLines done = judge_in_chunks<LineSettings>(
            reader_, output_, threads, options_.chunk_bytes, settings,
            [this, &judges](const LineSettings& s, std::string_view lines, std::uint64_t at,
                            std::string_view terminator, LineBlock& kept, unsigned worker) {
                LineJudge& judge = judges[worker];
                judge.use(s);
                // Chosen for good by the first read, before any chunk was given.
                judge.set_encoding(source_.encoding());
                return judge.judge(lines, at, ~std::uint64_t{0}, terminator, kept);
            },
            [this, &judges](const LineSettings& s, std::string_view line, std::string_view terminator, LineBlock& kept,
                            unsigned worker) {
                LineJudge& judge = judges[worker];
                judge.use(s);
                judge.set_encoding(source_.encoding());
                if (const std::optional<std::string_view> cleaned = judge.verdict(line))
                    kept.write_line(*cleaned, terminator);
            },
            [&](std::uint64_t lines, std::uint64_t end, std::shared_ptr<const LineSettings>& current) {
                const std::uint64_t at = reader_.file_position(end);
                switch (lines == 0 ? host_.process_pending_events_while_waiting(at, bytes_total)
                                   : host_.process_pending_events_after(lines, at, bytes_total)) {
                    case Turn::unchanged: break;
                    case Turn::changed:
                        if (std::shared_ptr<const LineSettings> fresh = read_now(); !fresh->same_as(*current)) {
                            current = std::move(fresh);
                            return AfterChunk::judge_again;
                        }
                        break;
                    case Turn::closing: return AfterChunk::stop;
                }
                return AfterChunk::go_on;
            },
            file ? &*file : nullptr);
        chunked_lines_ = done.lines;
        read_ahead_ =
            static_cast<std::int64_t>(reader_.bytes_consumed() - bytes_before) - static_cast<std::int64_t>(done.bytes);
        closing_ = done.stopped;
        // A last line without a terminator, once every chunk before it is written.
        if (done.stopped || done.write_failed || done.read_to_end || reader_.error() != 0) return;
        std::string_view line;
        if (!reader_.next_line(line)) return;
        LineJudge judge(*settings);
        judge.set_encoding(source_.encoding());
        if (const std::optional<std::string_view> cleaned = judge.verdict(line))
            output_.write_line(*cleaned, reader_.terminator());
    }

    bool write_decoded(std::string_view line, const FilterSettings& settings) {
        const FilterResult result = filter_line(decoder_.decode(line, source_.encoding()), settings);
        return !result.accepted || output_.write_line(decoder_.bytes_of(line, result.cleaned), reader_.terminator());
    }

    // The end: a closing window says nothing; otherwise the first failure, and the finished
    // message only once every byte has reached the file and the file its place. A run that did
    // not finish leaves an earlier output as it was, or whole lines only.
    void report_end() {
        if (closing_) {
            file_.abandon();
            ends(RunEnd::window_closed);
        } else if (const int error = output_.error(); error != 0) {
            file_.abandon();
            ends(RunEnd::output_not_written, output_path_, error);
        } else if (const int read_error = reader_.error(); read_error == line_too_long) {
            file_.abandon();
            // Every line before it was read.
            report_.line = reader_.lines_read() + chunked_lines_ + 1;
            report_.line_limit = reader_.line_limit();
            ends(RunEnd::line_too_long, list_path_);
        } else if (read_error != 0) {
            file_.abandon();
            // A compressed list that cannot be read to its end has a reason of its own.
            report_.reason = source_.failure_reason(read_error);
            report_.reason_english = source_.failure_reason_english(read_error);
            ends(RunEnd::list_not_read, list_path_, report_.reason.empty() ? read_error : 0);
        } else if (const int closed = file_.finish(); closed != 0) {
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
    OutputFile file_;
    OutputWriter& output_ = file_.writer();
    LineDecoder decoder_;
    bool closing_ = false;
    // On threads: the lines of the chunks judged and taken back, and the bytes the reader read
    // ahead of them into chunks still out (below zero when the chunks read on at offsets past
    // what the reader handed out).
    std::uint64_t chunked_lines_ = 0;
    std::int64_t read_ahead_ = 0;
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

// Both checks of the list box see it as typed, before any trimming.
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

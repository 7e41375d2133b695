// SPDX-License-Identifier: MIT
#include "run/batch_run.hpp"

#include "files/paths.hpp"
#include "kernels/line_judge.hpp"
#include "kernels/line_passes.hpp"
#include "kernels/pass_over.hpp"
#include "list/code_page.hpp"
#include "list/list_reader.hpp"
#include "list/list_source.hpp"
#include "list/utf8.hpp"
#include "output/output_file.hpp"
#include "output/output_writer.hpp"
#include "plan/batch_conditions.hpp"
#include "plan/conditions.hpp"
#include "rules/filter_line.hpp"
#include "run/chunked_run.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace tarvolen {
namespace {

// Whether the file at `path` is the regular file open as `fd`.
bool same_file_as(std::u16string_view path, int fd) {
    struct stat a {
    }, b{};
    return ::stat(native_path(path).c_str(), &a) == 0 && ::fstat(fd, &b) == 0 && S_ISREG(a.st_mode) &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The size of every list when each is a regular file; 0 when any size is unknown. A list that
// is not there is passed over and has none.
std::uint64_t total_size(const std::vector<std::u16string>& lists) {
    std::uint64_t total = 0;
    for (const std::u16string& list : lists) {
        struct stat st {};
        if (::stat(native_path(list).c_str(), &st) != 0) continue;
        if (!S_ISREG(st.st_mode)) return 0;
        total += static_cast<std::uint64_t>(st.st_size);
    }
    return total;
}

// How a line is judged: with only the window's options, exactly as the window judges it, on
// the window's own fast roads; otherwise cleaned as the window cleans it, then judged by the
// criteria, with the conditions on bytes that follow from them.
class Judge {
public:
    Judge(const BatchRunSettings& s) : criteria_(*s.criteria) {
        cleaning_.pre_del = s.pre_del;
        cleaning_.pre_del_length = s.pre_del.size();
        cleaning_.last_del = s.last_del;
        cleaning_.last_del_length = s.last_del.size();
        if (const std::optional<WindowFields> fields = criteria_.window_fields()) {
            window_ = cleaning_;
            window_->include_str = fields->include_str;
            window_->domain_kind = fields->domain_kind;
            window_->domain_kind_length = fields->domain_kind.size();
            window_->length_limit = fields->length_limit;
            window_->at_most = fields->at_most;
            window_->style = fields->style;
            window_conditions_ = LineConditions(*window_);
        } else {
            conditions_ = batch_conditions(cleaning_, criteria_);
        }
    }

    // Passes over the reader's whole lines the conditions reject, at most `room`, and hands
    // `undecided` the others in their turn; with every test off and `output` given, writes
    // those that stand as they are. Returns how many lines it took.
    std::uint64_t pass_over(ListReader& reader, NeedleSearch& search, std::uint64_t room, OutputWriter* output,
                            bool& written, UndecidedLines& undecided) const {
        if (!window_) {
            std::uint64_t passed = 0;
            if (const std::string_view needle = conditions_.required(); !needle.empty()) {
                const Passed p = lines_ending_before(
                    reader.whole_lines(), search.find(reader.whole_lines(), reader.bytes_consumed(), needle), room);
                reader.consume(p.bytes, p.lines);
                passed += p.lines;
            }
            if (room > passed) {
                const Passed p = walk_lines(reader.whole_lines(), conditions_, room - passed, undecided);
                reader.consume(p.bytes, p.lines);
                passed += p.lines;
            }
            return passed;
        }
        std::uint64_t passed = pass_over_rejected(reader, search, window_conditions_, room);
        if (output != nullptr && window_conditions_.copies_all() && room > passed)
            passed += copy_plain_lines(reader, *output, room - passed, written);
        return passed;
    }

    // Whether the line is kept, and the bytes of its cleaned text. `quick`: try the quick
    // rejection first, which a line the passes handed on has had already.
    bool keeps(std::string_view line, bool plain_road, std::string_view& cleaned, bool quick = true) {
        return keeps(line, plain_road, cleaned, quick, encoding_);
    }
    // The code page of the list being read.
    void set_encoding(Encoding encoding) { encoding_ = encoding; }

    // With only the window's options: the window's settings, for judging chunks of lines on
    // threads the way the window's run does.
    std::shared_ptr<const LineSettings> window_settings() const {
        if (!window_) return nullptr;
        auto settings = std::make_shared<LineSettings>(window_->pre_del_length, window_->last_del_length,
                                                       window_->domain_kind_length);
        settings->set(std::u16string(window_->pre_del), std::u16string(window_->last_del),
                      std::u16string(window_->include_str), std::u16string(window_->domain_kind), window_->length_limit,
                      window_->at_most, window_->style);
        return settings;
    }

    // The criteria's road over a chunk of whole lines: the lines that lack the required text,
    // then the walk, whose undecided lines are judged here; the kept ones go to `kept`, each
    // followed by `terminator`. Returns what it judged.
    Passed judge_lines(std::string_view lines, std::string_view terminator, LineBlock& kept) {
        class Keep final : public UndecidedLines {
        public:
            Keep(Judge& judge, std::string_view terminator, LineBlock& kept)
                : judge_(judge), terminator_(terminator), kept_(kept) {}
            Next take(std::string_view text, std::string_view, bool kept_whole) override {
                // A line the masks keep whole is written as it stands.
                std::string_view cleaned = text;
                if (kept_whole || judge_.keeps(text, false, cleaned, false)) kept_.write_line(cleaned, terminator_);
                return Next::walk_on;
            }

        private:
            Judge& judge_;
            std::string_view terminator_;
            LineBlock& kept_;
        } keep(*this, terminator, kept);
        constexpr std::uint64_t all = ~std::uint64_t{0};
        Passed done;
        while (done.bytes < lines.size()) {
            const std::string_view rest = lines.substr(done.bytes);
            Passed p{};
            if (const std::string_view needle = conditions_.required(); !needle.empty())
                p = lines_ending_before(rest, find_bytes(rest, needle), all);
            const Passed walked = walk_lines(rest.substr(p.bytes), conditions_, all, keep);
            p.lines += walked.lines;
            p.bytes += walked.bytes;
            if (p.lines == 0) {
                // A line the walk did not take: judged on its own.
                const std::size_t stop = rest.find_first_of("\r\n");
                const std::size_t next =
                    stop + (rest[stop] == '\r' && stop + 1 < rest.size() && rest[stop + 1] == '\n' ? 2 : 1);
                std::string_view cleaned;
                if (keeps(rest.substr(0, stop), false, cleaned)) kept.write_line(cleaned, terminator);
                p = {1, next};
            }
            done.lines += p.lines;
            done.bytes += p.bytes;
        }
        return done;
    }

private:
    bool keeps(std::string_view line, bool plain_road, std::string_view& cleaned, bool quick, Encoding encoding) {
        if (!plain_road && quick && (window_ ? window_conditions_.rejects(line) : conditions_.rejects(line)))
            return false;
        if (!plain_road && cp936::is_ascii(line)) {
            const AsciiFilterResult result = filter_line(line, window_ ? *window_ : cleaning_);
            cleaned = result.cleaned;
            return window_ ? result.accepted : criteria_.matches(result.cleaned);
        }
        const FilterResult result = filter_line(decoder_.decode(line, encoding), window_ ? *window_ : cleaning_);
        if (window_ ? !result.accepted : !criteria_.matches(result.cleaned)) return false;
        cleaned = decoder_.bytes_of(line, result.cleaned);
        return true;
    }

    const Criteria& criteria_;
    FilterSettings cleaning_;
    std::optional<FilterSettings> window_;
    LineConditions window_conditions_;
    BatchConditions conditions_;
    LineDecoder decoder_;
    Encoding encoding_ = Encoding::cp936;
};

class BatchRun {
public:
    BatchRun(const BatchRunSettings& settings, BatchTurns* turns, RunReport& report)
        : s_(settings), turns_(turns), report_(report), judge_(settings) {
        if (settings.output_fd >= 0) file_.adopt(settings.output_fd);
    }

    void go() {
        if (!check_lists()) return;
        for (std::size_t i = 0; i < s_.lists.size(); ++i) {
            // A list that is missing or cannot be opened is told and passed over, and the others
            // read, as a script that names a day's lists wants it.
            if (missing_[i]) continue;
            ListSource source;
            if (const int error = source.open(s_.lists[i], s_.encoding); error != 0) {
                skip(RunEnd::list_not_opened, s_.lists[i], error);
                continue;
            }
            // On threads each block the reader reads becomes a chunk. One thread reads 128 KiB
            // at a time: as fast as 1 MiB, with less memory.
            ListReader reader(source,
                              s_.threads != 1 && writes() && !s_.plain_road ? s_.chunk_bytes : std::size_t{1} << 17);
            if (const int error = reader.reserve(); error != 0)
                return void(ends(RunEnd::list_not_opened, s_.lists[i], error));
            if (s_.line_limit > 0) reader.set_line_limit(s_.line_limit);
            // The output only once a list is open, so that lists that cannot be read leave every
            // file as it was.
            const bool first = !report_.started;
            if (first && !open_output()) return;
            if (writes() && file_.is_same_file(source.fd())) return void(ends(RunEnd::output_is_list));
            if (first) start_reading();
            chunk_lines_ = 0;
            read_ahead_ = 0;
            const bool go_on = filter(reader, source, first);
            // On threads the reader runs ahead of the lines judged.
            done_lines_ += reader.lines_read() + chunk_lines_;
            const auto consumed =
                static_cast<std::uint64_t>(static_cast<std::int64_t>(reader.bytes_consumed()) - read_ahead_);
            done_bytes_ += consumed;
            done_position_ += reader.file_position(consumed);
            if (reader.error() == line_too_long) {
                // Every line of the list before it was read.
                report_.line = reader.lines_read() + chunk_lines_ + 1;
                report_.line_limit = reader.line_limit();
                return void(ends(RunEnd::line_too_long, s_.lists[i]));
            }
            if (const int error = reader.error(); error != 0) {
                // A compressed list that cannot be read to its end has a reason of its own.
                report_.reason = source.failure_reason(error);
                report_.reason_english = source.failure_reason_english(error);
                return void(ends(RunEnd::list_not_read, s_.lists[i], report_.reason.empty() ? error : 0));
            }
            if (!go_on) break;
        }
        // With no list read, the run ends as the first list passed over.
        if (!report_.started && !report_.skipped.empty()) {
            const SkippedList& first = report_.skipped.front();
            return void(ends(first.end, first.path, first.error));
        }
        finish();
    }

    // What was read and kept, however far the run came.
    void count() {
        report_.lines_read = done_lines_;
        report_.bytes_read = done_bytes_;
        report_.lines_kept = writes() ? output_.lines_written() : kept_;
        report_.bytes_written = output_.bytes_written();
    }

    // A run that did not finish leaves an earlier output as it was, or whole lines only.
    void close_output() {
        if (output_open_) file_.abandon();
    }

private:
    bool writes() const { return s_.keep == BatchRunSettings::Keep::lines; }

    bool ends(RunEnd end, std::u16string_view path = {}, int error = 0) {
        report_.end = end;
        report_.path = path;
        report_.error = error;
        return false;
    }

    void skip(RunEnd end, std::u16string_view path, int error = 0) {
        report_.skipped.push_back({.end = end, .path = std::u16string(path), .error = error});
    }

    // None of the lists is the output; those missing are told before any is read, so that a
    // run that stops at its first kept line tells them too.
    bool check_lists() {
        missing_.assign(s_.lists.size(), false);
        for (std::size_t i = 0; i < s_.lists.size(); ++i)
            if (const int error = file_error(s_.lists[i]); error != 0) {
                missing_[i] = true;
                // A folder is no list file either, but is told as a folder.
                skip(RunEnd::list_missing, s_.lists[i], error == EISDIR ? EISDIR : 0);
            }
        if (writes())
            for (const std::u16string& list : s_.lists)
                if (s_.output_fd >= 0 ? same_file_as(list, s_.output_fd) : same_file(list, s_.output))
                    return ends(RunEnd::output_is_list);
        return true;
    }

    bool open_output() {
        if (!writes()) return true;
        output_open_ = true;
        if (s_.output_fd >= 0) {
            output_.reserve();
            return true;
        }
        const bool existed = file_exists(s_.output);
        if (const int error = file_.open(s_.output); error != 0)
            return ends(existed ? RunEnd::output_not_opened : RunEnd::output_not_created, s_.output, error);
        // Checked again on the open output, in case a path changed since the first check.
        for (const std::u16string& list : s_.lists)
            if (file_.is_same_file(list)) return ends(RunEnd::output_is_list);
        if (const int error = file_.empty_in_place(); error != 0)
            return ends(RunEnd::output_not_opened, s_.output, error);
        return true;
    }

    void start_reading() {
        report_.started = true;
        bytes_total_ = total_size(s_.lists);
        if (turns_ != nullptr) turns_->reading_started();
        take_turn(0, 0);
    }

    void take_turn(std::uint64_t position, std::uint64_t lines) {
        const std::int64_t next =
            turns_ != nullptr ? turns_->turn(done_position_ + position, bytes_total_, done_lines_ + lines) : 0;
        until_turn_ = next > 0 ? static_cast<std::uint64_t>(next) : no_turns;
    }

    // The lines of one list; false when the run ends before the next list (a failed write,
    // or the first kept line when that is all that was asked).
    bool filter(ListReader& reader, const ListSource& source, bool first) {
        NeedleSearch search;
        OutputWriter* const output = writes() ? &output_ : nullptr;
        std::string_view line, cleaned;
        // The code page is chosen once the source has handed out its first bytes.
        const bool any_line = reader.next_line(line);
        judge_.set_encoding(source.encoding());
        // An output that begins with the first list begins with its byte-order mark too.
        if (first && source.had_mark() && output != nullptr && !output->write_start(utf8::bom)) return false;
        // A line kept: counted, then written, or the end of the run when only the first was asked.
        auto keep = [&](std::string_view bytes) {
            ++kept_;
            if (s_.keep == BatchRunSettings::Keep::first) return false;
            return output == nullptr || output->write_line(bytes, reader.terminator());
        };
        // The lines the passes hand on are judged where they stand, in their turn.
        class Undecided final : public UndecidedLines {
        public:
            Undecided(Judge& judge, decltype(keep)& keep_line) : judge_(judge), keep_(keep_line) {}
            Next take(std::string_view text, std::string_view, bool kept_whole) override {
                std::string_view kept = text;
                if (!kept_whole && !judge_.keeps(text, false, kept, false)) return Next::walk_on;
                if (keep_(kept)) return Next::walk_on;
                stopped = true;
                return Next::stop_after;
            }
            bool stopped = false;

        private:
            Judge& judge_;
            decltype(keep)& keep_;
        } undecided(judge_, keep);

        if (!any_line) return true;
        // The first line, taken to learn the code page, is judged before the rest.
        if (judge_.keeps(line, s_.plain_road, cleaned) && !keep(cleaned)) return false;
        if (--until_turn_ == 0) take_turn(reader.file_position(), reader.lines_read());
        const unsigned threads = s_.threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : s_.threads;
        if (threads > 1 && !s_.plain_road && output != nullptr) return filter_on_threads(reader, source, threads);
        // With only the window's options, the window's road between two turns.
        if (const std::shared_ptr<const LineSettings> window = judge_.window_settings();
            window && !s_.plain_road && output != nullptr) {
            LineJudge judge(*window);
            judge.set_encoding(source.encoding());
            for (;;) {
                const Passed judged = judge.judge(reader.whole_lines(), reader.bytes_consumed(), until_turn_,
                                                  reader.terminator(), *output);
                reader.consume(judged.bytes, judged.lines);
                until_turn_ -= judged.lines;
                if (output->error() != 0) return false;
                if (until_turn_ == 0) take_turn(reader.file_position(), reader.lines_read());
                if (!reader.next_line(line)) return true;
                if (const std::optional<std::string_view> kept = judge.verdict(line); kept && !keep(*kept))
                    return false;
                if (--until_turn_ == 0) take_turn(reader.file_position(), reader.lines_read());
            }
        }
        for (;;) {
            if (!s_.plain_road) {
                bool written = true;
                until_turn_ -= judge_.pass_over(reader, search, until_turn_, output, written, undecided);
                if (!written || undecided.stopped) return false;
                if (until_turn_ == 0) take_turn(reader.file_position(), reader.lines_read());
            }
            if (!reader.next_line(line)) return true;
            if (judge_.keeps(line, s_.plain_road, cleaned) && !keep(cleaned)) return false;
            if (--until_turn_ == 0) take_turn(reader.file_position(), reader.lines_read());
        }
    }

    // The rest of the list in chunks of whole lines judged on threads and written in order, as
    // the window's run does; the run's turns show progress after each chunk.
    bool filter_on_threads(ListReader& reader, const ListSource& source, unsigned threads) {
        const Encoding encoding = source.encoding();
        std::shared_ptr<const LineSettings> window = judge_.window_settings();
        // The same settings throughout: the window's, or none, the criteria's judges holding theirs.
        std::shared_ptr<const LineSettings> settings = window ? window : std::make_shared<const LineSettings>(0, 0, 0);
        std::vector<LineJudge> window_judges(window ? threads : 0, LineJudge(*settings));
        std::vector<Judge> judges(window ? 0 : threads, judge_);
        for (LineJudge& j : window_judges) j.set_encoding(encoding);
        for (Judge& j : judges) j.set_encoding(encoding);
        const std::uint64_t lines_before = reader.lines_read();
        const std::uint64_t bytes_before = reader.bytes_consumed();
        // A plain file is read at offsets by the workers after the reader's first block.
        std::optional<ListFile> file;
        if (source.reads_at_offsets())
            file = ListFile{source.fd(), source.file_position(0), source.file_size(), reader.line_limit()};
        const ChunkedLines done = judge_in_chunks<LineSettings>(
            reader, output_, threads, s_.chunk_bytes, settings,
            [&](const LineSettings& s, std::string_view lines, std::uint64_t at, std::string_view terminator,
                LineBlock& kept, unsigned worker) {
                if (window) {
                    LineJudge& judge = window_judges[worker];
                    judge.use(s);
                    return judge.judge(lines, at, ~std::uint64_t{0}, terminator, kept);
                }
                return judges[worker].judge_lines(lines, terminator, kept);
            },
            [&](const LineSettings& s, std::string_view line, std::string_view terminator, LineBlock& kept,
                unsigned worker) {
                std::string_view cleaned;
                if (window) {
                    LineJudge& judge = window_judges[worker];
                    judge.use(s);
                    if (const std::optional<std::string_view> kept_line = judge.verdict(line))
                        kept.write_line(*kept_line, terminator);
                } else if (judges[worker].keeps(line, false, cleaned)) {
                    kept.write_line(cleaned, terminator);
                }
            },
            [&](std::uint64_t lines, std::uint64_t end, std::shared_ptr<const LineSettings>&) {
                chunk_lines_ += lines;
                take_turn(reader.file_position(end), lines_before + chunk_lines_);
                return AfterChunk::go_on;
            },
            file ? &*file : nullptr);
        chunk_lines_ = done.lines;
        read_ahead_ =
            static_cast<std::int64_t>(reader.bytes_consumed() - bytes_before) - static_cast<std::int64_t>(done.bytes);
        if (done.write_failed || reader.error() != 0) return false;
        if (done.read_to_end) return true;
        // A last line without a terminator, once every chunk before it is written.
        std::string_view line, cleaned;
        if (!reader.next_line(line)) return true;
        if (window) {
            LineJudge judge(*window);
            judge.set_encoding(encoding);
            if (const std::optional<std::string_view> kept = judge.verdict(line))
                return output_.write_line(*kept, reader.terminator());
            return true;
        }
        return !judge_.keeps(line, false, cleaned) || output_.write_line(cleaned, reader.terminator());
    }

    // The first failure of the output, or the end; every byte has reached the file and the file
    // its place first.
    void finish() {
        if (!writes()) return void(ends(RunEnd::finished));
        output_open_ = false;
        if (const int error = output_.error(); error != 0) {
            file_.abandon();
            ends(RunEnd::output_not_written, s_.output, error);
        } else if (const int closed = file_.finish(); closed != 0) {
            ends(RunEnd::output_not_written, s_.output, closed);
        } else {
            ends(RunEnd::finished);
        }
    }

    // Without turns, the passes may take every line they can.
    static constexpr std::uint64_t no_turns = std::uint64_t{1} << 62;

    const BatchRunSettings& s_;
    BatchTurns* turns_;
    RunReport& report_;
    Judge judge_;
    OutputFile file_;
    OutputWriter& output_ = file_.writer();
    bool output_open_ = false;
    std::vector<bool> missing_;  // of the lists, at the start
    std::uint64_t until_turn_ = no_turns;
    std::uint64_t bytes_total_ = 0;
    std::uint64_t done_lines_ = 0, done_bytes_ = 0, done_position_ = 0;
    std::uint64_t kept_ = 0;
    // Of the list being read on threads: the lines of the chunks judged, and the bytes the reader
    // read ahead of them into chunks never taken back (below zero when the chunks read on at
    // offsets past what the reader handed out).
    std::uint64_t chunk_lines_ = 0;
    std::int64_t read_ahead_ = 0;
};

}  // namespace

RunReport run_batch(const BatchRunSettings& settings, BatchTurns* turns) {
    RunReport report;
    {
        BatchRun run(settings, turns, report);
        try {
            run.go();
        } catch (const std::bad_alloc&) {
            report.end = RunEnd::out_of_memory;
        }
        // A failed run keeps what reached the output.
        run.close_output();
        run.count();
    }
    if (report.started && turns != nullptr) turns->reading_ended();
    return report;
}

}  // namespace tarvolen

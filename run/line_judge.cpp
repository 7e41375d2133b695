// SPDX-License-Identifier: MIT
#include "run/line_judge.hpp"

#include "filter/byte_masks.hpp"
#include "run/output_writer.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace tarvolen {

LineSettings::LineSettings(std::size_t pre_del_length, std::size_t last_del_length, std::size_t domain_kind_length) {
    text_.pre_del_length = pre_del_length;
    text_.last_del_length = last_del_length;
    text_.domain_kind_length = domain_kind_length;
    units_ = text_;
}

void LineSettings::set(std::u16string pre_del, std::u16string last_del, std::u16string include_str,
                       std::u16string domain_kind, std::size_t length_limit, bool at_most, NameStyle style) {
    pre_del_ = std::move(pre_del);
    last_del_ = std::move(last_del);
    include_str_ = std::move(include_str);
    domain_kind_ = std::move(domain_kind);
    text_.pre_del = pre_del_;
    text_.last_del = last_del_;
    text_.include_str = include_str_;
    text_.domain_kind = domain_kind_;
    text_.length_limit = length_limit;
    text_.at_most = at_most;
    text_.style = style;
    conditions_ = LineConditions(text_);
    kind_walk_ = KindWalk(conditions_);
    block_filter_ = BlockFilter(text_);
    // Units stand for characters one for one, so the captured lengths count them as they do
    // the characters.
    in_units_ = cp936::to_units(pre_del_, unit_texts_[0]) && cp936::to_units(last_del_, unit_texts_[1]) &&
                cp936::to_units(include_str_, unit_texts_[2]) && cp936::to_units(domain_kind_, unit_texts_[3]);
    ascii_texts_ = true;
    for (const std::u16string* text : {&pre_del_, &last_del_, &include_str_, &domain_kind_})
        for (const char16_t c : *text) ascii_texts_ = ascii_texts_ && c < 0x80;
    bytes_ = cp936::ByteSettings(text_);
    units_ = text_;
    units_.pre_del = unit_texts_[0];
    units_.last_del = unit_texts_[1];
    units_.include_str = unit_texts_[2];
    units_.domain_kind = unit_texts_[3];
}

bool LineSettings::same_as(const LineSettings& other) const noexcept {
    const FilterSettings &a = text_, &b = other.text_;
    return a.pre_del == b.pre_del && a.pre_del_length == b.pre_del_length && a.last_del == b.last_del &&
           a.last_del_length == b.last_del_length && a.include_str == b.include_str && a.domain_kind == b.domain_kind &&
           a.domain_kind_length == b.domain_kind_length && a.length_limit == b.length_limit && a.at_most == b.at_most &&
           a.style == b.style;
}

namespace {

// The verdict of a line that the conditions on bytes let through; `ascii` when all its bytes are.
std::optional<std::string_view> judge_line(const LineSettings& settings, LineDecoder& decoder, std::string_view line,
                                           bool ascii, Encoding encoding) {
    if (ascii) {
        const AsciiFilterResult r = filter_line(line, settings.text());
        return r.accepted ? std::optional(r.cleaned) : std::nullopt;
    }
    // Units and first bytes are CP936's; a line of another code page is decoded.
    if (encoding != Encoding::cp936) {
        const FilterResult r = filter_line(decoder.decode(line, encoding), settings.text());
        return r.accepted ? std::optional(decoder.bytes_of(line, r.cleaned)) : std::nullopt;
    }
    if (settings.ascii_texts() && !line.empty() && line.size() < 64) {
        if (const cp936::ByteSettings* bytes = settings.bytes())
            if (const std::optional<AsciiFilterResult> r = cp936::filter_bytes(line, *bytes))
                return r->accepted ? std::optional(r->cleaned) : std::nullopt;
        if (const std::optional<std::string_view> first = decoder.first_bytes(line)) {
            const AsciiFilterResult r = filter_line(*first, settings.text());
            return r.accepted ? std::optional(decoder.bytes_of_first_bytes(line, r.cleaned)) : std::nullopt;
        }
    }
    if (const FilterSettings* units = settings.units(); units != nullptr && line.size() <= LineDecoder::unit_line) {
        const FilterResult r = filter_line(decoder.units(line), *units);
        return r.accepted ? std::optional(decoder.bytes_of_units(line, r.cleaned)) : std::nullopt;
    }
    const FilterResult r = filter_line(decoder.decode(line), settings.text());
    return r.accepted ? std::optional(decoder.bytes_of(line, r.cleaned)) : std::nullopt;
}

// Whether the required text starts at one of the places of `firsts` (its first byte's places in
// a window of the lines) where it fits within the line [begin, end) of the window at `window`.
bool holds_required(const char* window, std::uint64_t firsts, std::size_t begin, std::size_t end,
                    std::string_view required) noexcept {
    const std::size_t k = required.size();
    if (end - begin < k) return false;
    for (std::uint64_t at = firsts & masks::bit_range(begin, end - k + 1); at != 0; at &= at - 1) {
        const char* const p = window + std::countr_zero(at);
        std::size_t i = 1;
        while (i < k && p[i] == required[i]) ++i;
        if (i == k) return true;
    }
    return false;
}

// What a walk over lines has counted so far, held in locals while it runs: stores through the
// walk's results or the bytes would otherwise make the compiler load every count again.
struct WalkCounts {
    std::uint64_t judged = 0;      // lines
    std::size_t judged_bytes = 0;  // with their terminators
    std::uint64_t streak = 0;      // lines in a row a block pass would have passed over
    std::size_t kept = 0;          // entries of the walk's results done
    // The open entry of lines kept whole: bytes [run_from, run_to) of the span, `run` lines,
    // the last of them the run_through-th judged.
    std::size_t run_from = 0, run_to = 0;
    std::uint64_t run = 0, run_through = 0;

    void close_run(const char* data, LineJudge::Walk& walk) noexcept {
        if (run == 0) return;
        walk.cleaned[kept] = std::string_view(data + run_from, run_to - run_from);
        walk.whole[kept] = run;
        walk.through[kept] = Passed{run_through, run_to};
        ++kept;
        run = 0;
    }
    // Keeps the line [from, stop) of the span, just judged, with its cleaned bytes; `next` is
    // where the line after it starts. A line kept whole whose terminator is the output's
    // joins the open entry when that ends where it starts.
    void keep(const char* data, std::size_t from, std::size_t stop, std::string_view cleaned, std::size_t next,
              std::string_view terminator, LineJudge::Walk& walk) noexcept {
        if (cleaned.data() == data + from && cleaned.size() == stop - from && !terminator.empty() &&
            next - stop == terminator.size() && data[stop] == terminator[0] &&
            (terminator.size() == 1 || data[stop + 1] == terminator[1])) {
            if (run == 0 || run_to != from) {
                close_run(data, walk);
                run_from = from;
            }
            run_to = next;
            ++run;
            run_through = judged;
            return;
        }
        close_run(data, walk);
        walk.cleaned[kept] = cleaned;
        walk.whole[kept] = 0;
        walk.through[kept] = Passed{judged, next};
        ++kept;
    }
    // Whether the walk goes on after a line; an open entry counts as one.
    bool go_on(std::uint64_t max_lines, std::uint64_t streak_limit) const noexcept {
        return judged < max_lines && kept + (run != 0 ? 1 : 0) < LineJudge::batch && streak < streak_limit;
    }
};

// The line [from, stop) of `lines` by the conditions on bytes and then the filter, or by the
// lean verdict when `known` (kept as it stands when true); `next` is where the line after it
// starts. Apart from the walk, as few lines take it.
[[gnu::noinline]] void look_at(std::string_view lines, std::size_t from, std::size_t stop, std::size_t next, bool ascii,
                               bool lacks_required, std::optional<bool> known, const LineSettings& settings,
                               LineDecoder& decoder, Encoding encoding, std::string_view terminator, WalkCounts& counts,
                               LineJudge::Walk& walk) {
    const LineConditions& conditions = settings.conditions();
    const std::string_view line = lines.substr(from, stop - from);
    ++counts.judged;
    counts.judged_bytes = next;
    if (known ? !*known : lacks_required || conditions.fails_kind(line)) {
        ++counts.streak;
    } else if (const std::optional<std::string_view> cleaned =
                   known ? std::optional(line) : judge_line(settings, decoder, line, ascii, encoding)) {
        counts.keep(lines.data(), from, stop, *cleaned, next, terminator, walk);
        counts.streak = conditions.copies_all() && ascii && cleaned->size() == line.size() ? counts.streak + 1 : 0;
    } else {
        counts.streak = 0;
    }
}

// Looks at the lines one by one from the first, at most max_lines, until LineJudge::batch are
// kept or the lines just rejected on their bytes (or, with every test off, taken whole) make a
// block pass worth trying. Each line is told from the masks of 64 bytes from a line's start:
// its end, whether its bytes are all ASCII, where the required text's first byte stands, and
// for a short ASCII line the block filter's verdict from the same masks.
TARVOLEN_CPU_CLONES
void walk_stretch(std::string_view lines, std::uint64_t max_lines, const LineSettings& settings, LineDecoder& decoder,
                  Encoding encoding, std::string_view terminator, LineJudge::Streak& streak, LineJudge::Walk& walk) {
    const char* const data = lines.data();
    const std::size_t size = lines.size();
    const LineConditions& conditions = settings.conditions();
    const std::string_view required = conditions.required();
    const bool copies_all = conditions.copies_all();
    const bool kind_passes = !conditions.kind().empty();
    const BlockFilter quick = settings.block_filter();
    const bool quick_ascii = quick.usable();
    const std::uint64_t streak_limit = streak.limit;
    // Settings under which a short CP936 line is judged from the window's masks (see
    // cp936::lean_verdict); a line they reject counts as one a block pass would pass over, as
    // nearly all such are.
    const cp936::ByteSettings* const lean =
        encoding == Encoding::cp936 && settings.bytes() != nullptr && settings.bytes()->lean() ? settings.bytes()
                                                                                               : nullptr;

    WalkCounts counts;
    counts.streak = streak.lines;
    // The slow road works on a copy, so that the counts stay where the compiler put them.
    const auto look = [&](std::size_t from, std::size_t stop, std::size_t next, bool ascii, bool lacks_required,
                          std::optional<bool> known = std::nullopt) {
        WalkCounts c = counts;
        look_at(lines, from, stop, next, ascii, lacks_required, known, settings, decoder, encoding, terminator, c,
                walk);
        counts = c;
        return counts.go_on(max_lines, streak_limit);
    };
    const auto finish = [&] {
        counts.close_run(data, walk);
        walk.kept = counts.kept;
        walk.judged = Passed{counts.judged, counts.judged_bytes};
        streak.lines = counts.streak;
    };
    // Where the line whose terminator begins at `stop` ends.
    const auto after = [&](std::size_t stop) {
        return stop + (data[stop] == '\r' && stop + 1 < size && data[stop + 1] == '\n' ? 2 : 1);
    };

    alignas(16) char tail[64];
    for (std::size_t pos = 0; pos < size && counts.judged < max_lines;) {
        // A window of 64 bytes from a line's start; at the span's end a copy padded with zeros,
        // so that nothing past the span is read.
        const char* window = data + pos;
        if (size - pos < 64) {
            std::memset(tail, 0, sizeof tail);
            std::memcpy(tail, window, size - pos);
            window = tail;
        }
        const masks::Block64 bytes(window);
        const std::uint64_t ends = bytes.equal('\r', '\n');
        const std::uint64_t high = bytes.high();
        BlockFilter::Masks quick_masks(bytes, quick);
        // The required text's bytes are the block filter's, when that is usable.
        const std::uint64_t firsts = required.empty() ? 0
                                     : quick_ascii    ? quick_masks.firsts()
                                                      : bytes.equal(required[0]);
        std::uint64_t dots = 0;  // taken for the first line that is not ASCII
        bool dots_taken = false;
        std::size_t begin = 0;  // in the window
        while (begin < 64) {
            const std::uint64_t ahead = ends & (~std::uint64_t{0} << begin);
            if (ahead == 0) break;
            const auto end = static_cast<std::size_t>(std::countr_zero(ahead));
            // A CR LF within the window is told from the window's bytes, which past the span
            // are zeros.
            const std::size_t next =
                end < 63 ? end + (window[end] == '\r' && window[end + 1] == '\n' ? 2 : 1) : after(pos + end) - pos;
            const bool ascii = (high & masks::bit_range(begin, end)) == 0;
            const auto lacks = [&] {
                return !required.empty() && !holds_required(data + pos, firsts, begin, end, required);
            };
            if (quick_ascii && ascii) {
                const BlockFilter::Result r = quick.judge(window, quick_masks, begin, end);
                if (r.verdict != BlockFilter::Verdict::undecided) {
                    ++counts.judged;
                    counts.judged_bytes = pos + next;
                    if (r.verdict == BlockFilter::Verdict::kept) {
                        counts.keep(data, pos + begin, pos + end,
                                    std::string_view(data + pos + r.begin, r.end - r.begin), pos + next, terminator,
                                    walk);
                        counts.streak = copies_all && r.begin == begin && r.end == end ? counts.streak + 1 : 0;
                    } else {
                        // What a block pass would pass over lengthens the streak: a line that
                        // fails the kind, when a pass looks for that, or lacks the required text.
                        const bool passable = r.verdict == BlockFilter::Verdict::passable ? kind_passes : lacks();
                        counts.streak = passable ? counts.streak + 1 : 0;
                    }
                    begin = next;
                    if (!counts.go_on(max_lines, streak_limit)) return finish();
                    continue;
                }
            }
            std::optional<bool> known;
            if (!ascii && lean != nullptr) {
                if (!dots_taken) dots = bytes.equal('.');
                dots_taken = true;
                const std::uint64_t in_line = masks::bit_range(0, end - begin);
                known = cp936::lean_verdict(std::string_view(data + pos + begin, end - begin), dots >> begin & in_line,
                                            firsts >> begin & in_line, *lean);
            }
            const bool more = look(pos + begin, pos + end, pos + next, ascii, !known && lacks(), known);
            begin = next;
            if (!more) return finish();
        }
        if (begin == 0) {
            // A line longer than the window: its end, 64 bytes at a time. The span's last byte
            // ends a line, so one is found.
            std::size_t stop = pos + 64;
            for (;;) {
                const std::size_t n = size - stop < 64 ? size - stop : 64;
                if (const std::uint64_t found = masks::terminator_bits(data + stop, n); found != 0) {
                    stop += static_cast<std::size_t>(std::countr_zero(found));
                    break;
                }
                stop += n;
            }
            const std::string_view line(data + pos, stop - pos);
            const bool more = look(pos, stop, after(stop), cp936::is_ascii(line), conditions.lacks_required(line));
            pos = after(stop);
            if (!more) return finish();
            continue;
        }
        pos += begin;
    }
    finish();
}

// Takes the lines a walk over the kind's tests hands on: those the masks found kept as they
// stand are written; the others, while few, are judged where they stand by `verdict` (a
// LineJudge's, or none), and the walk stops before one that follows another within a few
// lines, where judging them one by one pays better.
template <typename Output, typename Verdict>
class KeptAsTheyStand final : public UndecidedLines {
public:
    KeptAsTheyStand(Output& out, std::string_view terminator, Verdict* verdict)
        : out_(out), terminator_(terminator), verdict_(verdict) {}
    Next take(std::string_view line, std::string_view, bool kept) override {
        std::string_view cleaned = line;
        if (!kept) {
            const auto at = reinterpret_cast<std::uintptr_t>(line.data());
            if (verdict_ == nullptr) return Next::stop_before;
            if (at < dense_until_) {
                dense = true;
                return Next::stop_before;
            }
            dense_until_ = at + line.size() + dense_bytes;
            const std::optional<std::string_view> judged = (*verdict_)(line);
            if (!judged) return Next::walk_on;
            cleaned = *judged;
        }
        if (out_.write_line(cleaned, terminator_)) return Next::walk_on;
        failed = true;
        return Next::stop_after;
    }
    bool failed = false;
    bool dense = false;  // stopped before a line that followed another judged here

private:
    // The bytes after a line judged here within which the next such line stops the walk.
    static constexpr std::uintptr_t dense_bytes = 64;
    Output& out_;
    std::string_view terminator_;
    Verdict* verdict_;
    std::uintptr_t dense_until_ = 0;
};

}  // namespace

std::optional<std::string_view> LineJudge::verdict(std::string_view line) {
    const LineConditions& conditions = settings_->conditions();
    if (conditions.rejects(line)) return std::nullopt;
    return judge_line(*settings_, decoder_, line, cp936::is_ascii(line), encoding_);
}

template <typename Output>
Passed LineJudge::block_pass(std::string_view lines, std::uint64_t at, std::uint64_t max_lines,
                             std::string_view terminator, Output& out, bool& failed) {
    const LineConditions& conditions = settings_->conditions();
    if (conditions.copies_all()) {
        const Passed taken = plain_lines(lines, terminator, max_lines);
        if (taken.lines > 0 && !out.write_lines(lines.substr(0, taken.bytes), taken.lines)) failed = true;
        return taken;
    }
    const std::string_view needle = conditions.required();
    const std::string_view kind = conditions.kind();
    Passed done;
    const auto add = [&done](const Passed& passed) {
        done.lines += passed.lines;
        done.bytes += passed.bytes;
        return passed.lines;
    };
    while (done.lines < max_lines) {
        std::uint64_t passed = 0;
        if (!needle.empty()) {
            const std::string_view rest = lines.substr(done.bytes);
            passed += add(lines_ending_before(
                rest, needle_search_.find(rest, at + done.bytes, settings_->conditions().required()),
                max_lines - done.lines));
        }
        if (!kind.empty() && done.lines < max_lines) {
            if (const KindWalk& walk = settings_->kind_walk(); walk.usable()) {
                // With a required text the search for it passes over the lines that lack it
                // faster than a judge of each.
                auto verdict = [this](std::string_view line) { return this->verdict(line); };
                KeptAsTheyStand<Output, decltype(verdict)> kept(out, terminator, needle.empty() ? &verdict : nullptr);
                passed += add(walk.walk(lines.substr(done.bytes), max_lines - done.lines, kept));
                walk_met_many_ = kept.dense;
                if (kept.failed) {
                    failed = true;
                    return done;
                }
            } else {
                passed += add(lines_failing_kind(lines.substr(done.bytes), conditions, max_lines - done.lines));
            }
        }
        // With one condition alone a second round would find nothing more to pass over.
        if (passed == 0 || needle.empty() || kind.empty()) break;
    }
    return done;
}

template <typename Output>
Passed LineJudge::judge(std::string_view lines, std::uint64_t at, std::uint64_t max_lines, std::string_view terminator,
                        Output& out) {
    Passed done;
    while (done.lines < max_lines && done.bytes < lines.size()) {
        const std::string_view rest = lines.substr(done.bytes);
        const std::uint64_t room = max_lines - done.lines;
        if (streak_.lines >= streak_.limit) {
            bool failed = false;
            walk_met_many_ = false;
            const Passed passed = block_pass(rest, at + done.bytes, room, terminator, out, failed);
            // A walk that stopped where the lines it could not tell came thick paid no better
            // than the lines one by one, however far it went.
            if (!walk_met_many_ || passed.lines < streak_.limit)
                streak_.limit = passed.lines >= streak_.limit ? (streak_.limit + 1) / 2
                                : streak_.limit < 64          ? streak_.limit * 2
                                                              : 64;
            streak_.lines = 0;
            done.lines += passed.lines;
            done.bytes += passed.bytes;
            if (failed) return done;
            continue;
        }
        Walk walk;
        walk_stretch(rest, room, *settings_, decoder_, encoding_, terminator, streak_, walk);
        for (std::size_t i = 0; i < walk.kept; ++i)
            if (walk.whole[i] > 0 ? !out.write_lines(walk.cleaned[i], walk.whole[i])
                                  : !out.write_line(walk.cleaned[i], terminator)) {
                done.lines += walk.through[i].lines;
                done.bytes += walk.through[i].bytes;
                return done;
            }
        done.lines += walk.judged.lines;
        done.bytes += walk.judged.bytes;
    }
    return done;
}

template Passed LineJudge::judge(std::string_view, std::uint64_t, std::uint64_t, std::string_view, LineBlock&);
template Passed LineJudge::judge(std::string_view, std::uint64_t, std::uint64_t, std::string_view, OutputWriter&);

}  // namespace tarvolen

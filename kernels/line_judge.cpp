// SPDX-License-Identifier: MIT
#include "kernels/line_judge.hpp"

#include "bytes/byte_masks.hpp"
#include "kernels/deletion_passes.hpp"
#include "output/output_writer.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <utility>

namespace tarvolen {

namespace {

// A number no settings had before.
std::uint64_t new_stamp() noexcept {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

LineSettings::LineSettings(std::size_t pre_del_length, std::size_t last_del_length, std::size_t domain_kind_length)
    : stamp_(new_stamp()) {
    text_.pre_del_length = pre_del_length;
    text_.last_del_length = last_del_length;
    text_.domain_kind_length = domain_kind_length;
    units_ = text_;
}

void LineSettings::set(std::u16string pre_del, std::u16string last_del, std::u16string include_str,
                       std::u16string domain_kind, std::size_t length_limit, bool at_most, NameStyle style) {
    stamp_ = new_stamp();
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
    deletion_conditions_ = DeletionConditions(text_);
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

// The most bytes one character of the code page takes.
constexpr std::size_t most_character_bytes(Encoding encoding) noexcept { return encoding == Encoding::cp936 ? 2 : 4; }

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

// Lean settings (see cp936::lean_verdict) as a walk judges a short line with them from the
// masks of a window of 64 readable bytes: a plain object of words, for the walk to hold where
// its stores cannot touch it.
class LeanTexts {
public:
    // `cleaned`: kept once trimmed, which the walk tells.
    enum class Verdict : std::uint8_t { kept, rejected, undecided, cleaned };

    explicit LeanTexts(const cp936::ByteSettings& lean) noexcept
        : kind_(lean.kind().data()),
          include_(lean.include().data()),
          kind_size_(lean.kind().size()),
          include_size_(lean.include().size()),
          kind_word_(lean.kind_word().bytes),
          include_word_(lean.include_word().bytes),
          include_mask_(lean.include_word().mask) {}

    // The places in the window where the required text may start: its first byte's.
    template <typename Block>
    std::uint64_t firsts(const Block& bytes) const noexcept {
        return include_size_ == 0 ? 0 : bytes.equal(include_[0]);
    }

    // The line [begin, end) of the window, end - begin at least 1 and end at most 63, from the
    // window's "." bytes and `firsts`; undecided when an end of the line is a blank or A1, for
    // the slow road to judge.
    [[gnu::always_inline]] Verdict judge(const char* window, std::size_t begin, std::size_t end, std::uint64_t dots,
                                         std::uint64_t firsts) const noexcept {
        if ((cp936::lean::at_an_end[static_cast<unsigned char>(window[begin])] |
             cp936::lean::at_an_end[static_cast<unsigned char>(window[end - 1])]) != 0)
            return Verdict::undecided;
        const std::uint64_t line_dots = dots & masks::bit_range(begin, end);
        const std::size_t dot = line_dots != 0 ? static_cast<std::size_t>(std::countr_zero(line_dots)) : end;
        if (const std::size_t k = kind_size_; k != 0) {
            // The kind ends the line and begins at its first ".".
            if (dot + k != end) return Verdict::rejected;
            if (little_endian && k <= 8) {
                std::uint64_t tail;
                std::memcpy(&tail, window + (end >= 8 ? end - 8 : 0), 8);
                if (end < 8) tail <<= 8 * (8 - end);
                if (tail >> (64 - 8 * k) != kind_word_) return Verdict::rejected;
            } else if (std::memcmp(window + dot, kind_, k) != 0) {
                return Verdict::rejected;
            }
        }
        if (const std::size_t r = include_size_; r != 0) {
            // It starts before the first "." and fits in the line; without a "." it cannot.
            if (line_dots == 0 || end - begin < r) return Verdict::rejected;
            const std::size_t stop = dot < end - r + 1 ? dot : end - r + 1;
            for (std::uint64_t at = firsts & masks::bit_range(begin, stop); at != 0; at &= at - 1) {
                const auto q = static_cast<std::size_t>(std::countr_zero(at));
                if (little_endian && r <= 8) {
                    const std::size_t from = q < 56 ? q : 56;
                    std::uint64_t w;
                    std::memcpy(&w, window + from, 8);
                    if ((((w >> (8 * (q - from))) ^ include_word_) & include_mask_) == 0) return Verdict::kept;
                } else if (std::memcmp(window + q, include_, r) == 0) {
                    return Verdict::kept;
                }
            }
            return Verdict::rejected;
        }
        return Verdict::kept;
    }

private:
    static constexpr bool little_endian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    const char *kind_, *include_;
    std::size_t kind_size_, include_size_;
    std::uint64_t kind_word_, include_word_, include_mask_;
};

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

// The line [from, stop) of `lines` by the conditions on bytes and then the filter; `next` is
// where the line after it starts. Apart from the walks, as few lines take it.
[[gnu::noinline]] void look_at(std::string_view lines, std::size_t from, std::size_t stop, std::size_t next, bool ascii,
                               bool lacks_required, const LineSettings& settings, LineDecoder& decoder,
                               Encoding encoding, std::string_view terminator, WalkCounts& counts,
                               LineJudge::Walk& walk) {
    const LineConditions& conditions = settings.conditions();
    const std::string_view line = lines.substr(from, stop - from);
    ++counts.judged;
    counts.judged_bytes = next;
    if (lacks_required || conditions.fails_kind(line) ||
        (settings.deletion_conditions().usable() &&
         settings.deletion_conditions().fails(line, most_character_bytes(encoding)))) {
        ++counts.streak;
    } else if (const std::optional<std::string_view> cleaned = judge_line(settings, decoder, line, ascii, encoding)) {
        counts.keep(lines.data(), from, stop, *cleaned, next, terminator, walk);
        counts.streak = conditions.copies_all() && ascii && cleaned->size() == line.size() ? counts.streak + 1 : 0;
    } else {
        counts.streak = 0;
    }
}

// What both walks share: the span, the slow road for the lines their masks leave, the lines
// longer than a window, and the results.
struct WalkRoad {
    std::string_view lines;
    std::uint64_t max_lines;
    const LineSettings& settings;
    LineDecoder& decoder;
    Encoding encoding;
    std::string_view terminator;
    LineJudge::Streak& streak;
    LineJudge::Walk& walk;

    // The slow road works on a copy, so that the walk's counts stay where the compiler put them.
    bool look(WalkCounts& counts, std::size_t from, std::size_t stop, std::size_t next, bool ascii,
              bool lacks_required) const {
        WalkCounts c = counts;
        look_at(lines, from, stop, next, ascii, lacks_required, settings, decoder, encoding, terminator, c, walk);
        counts = c;
        return counts.go_on(max_lines, streak.limit);
    }
    void finish(WalkCounts& counts) const {
        counts.close_run(lines.data(), walk);
        walk.kept = counts.kept;
        walk.judged = Passed{counts.judged, counts.judged_bytes};
        streak.lines = counts.streak;
    }
    // Where the line whose terminator begins at `stop` ends.
    std::size_t after(std::size_t stop) const noexcept {
        return stop + (lines[stop] == '\r' && stop + 1 < lines.size() && lines[stop + 1] == '\n' ? 2 : 1);
    }
    // A line at `pos` longer than the window of 64 bytes from there, judged on the slow road;
    // where the next line starts is put in `pos`. The span's last byte ends a line, so an end
    // is found, 64 bytes at a time.
    bool look_at_long(WalkCounts& counts, std::size_t& pos) const {
        const char* const data = lines.data();
        std::size_t stop = pos + 64;
        for (;;) {
            const std::size_t n = lines.size() - stop < 64 ? lines.size() - stop : 64;
            if (const std::uint64_t found = masks::terminator_bits(data + stop, n); found != 0) {
                stop += static_cast<std::size_t>(std::countr_zero(found));
                break;
            }
            stop += n;
        }
        const std::string_view line(data + pos, stop - pos);
        const std::size_t from = pos;
        pos = after(stop);
        return look(counts, from, stop, pos, cp936::is_ascii(line), settings.conditions().lacks_required(line));
    }
    // The window of 64 bytes from `pos`: the span's own bytes, or at its end a copy in `tail`
    // padded with zeros, so that nothing past the span is read.
    const char* window(std::size_t pos, char (&tail)[64]) const noexcept {
        if (lines.size() - pos >= 64) return lines.data() + pos;
        std::memset(tail, 0, sizeof tail);
        std::memcpy(tail, lines.data() + pos, lines.size() - pos);
        return tail;
    }
};

// Looks at the lines one by one from the first, at most max_lines, until LineJudge::batch are
// kept or the lines just rejected on their bytes (or, with every test off, taken whole) make a
// block pass worth trying. Each line is told from the masks of 64 bytes from a line's start:
// its end, whether its bytes are all ASCII, where the required text's first byte stands, and
// for a short ASCII line the block filter's verdict from the same masks.
// Built with and without the pass of an end deletion, so that a walk without it tests nothing for it.
template <KernelLevel level, bool deletion_passes>
[[gnu::always_inline]] inline void walk_stretch_with(const WalkRoad& road) {
    const char* const data = road.lines.data();
    const std::size_t size = road.lines.size();
    const std::uint64_t max_lines = road.max_lines;
    const std::string_view terminator = road.terminator;
    LineJudge::Walk& walk = road.walk;
    const LineConditions& conditions = road.settings.conditions();
    const std::string_view required = conditions.required();
    const bool copies_all = conditions.copies_all();
    const bool kind_passes = !conditions.kind().empty();
    // With an end deletion the kind cannot be told from a line's last bytes, so that the block
    // passes find nothing to pass over; lines that fail it or the length are passed over by a
    // pass of their own from within the walk, started after each line the block filter judges:
    // most lines such a list keeps stand between long runs of lines it rejects.
    const DeletionConditions& deletion = road.settings.deletion_conditions();
    // Lines judged by the block filter still to go before the next try of that pass, and the
    // wait after a try that passed over nothing (doubled each time, up to 64).
    std::uint64_t deletion_wait = 0, deletion_backoff = 1;
    const std::size_t character_bytes = most_character_bytes(road.encoding);
    const BlockFilter quick = road.settings.block_filter();
    const bool quick_ascii = quick.usable();
    const std::uint64_t streak_limit = road.streak.limit;

    WalkCounts counts;
    counts.streak = road.streak.lines;
    alignas(16) char tail[64];
    for (std::size_t pos = 0; pos < size && counts.judged < max_lines;) {
        const char* const window = road.window(pos, tail);
        const masks::BasicBlock64<level> bytes(window);
        const std::uint64_t ends = bytes.equal('\r', '\n');
        const std::uint64_t high = bytes.high();
        BlockFilter::BasicMasks<masks::BasicBlock64<level>> quick_masks(bytes, quick);
        // The required text's bytes are the block filter's, when that is usable.
        const std::uint64_t firsts = required.empty() ? 0
                                     : quick_ascii    ? quick_masks.firsts()
                                                      : bytes.equal(required[0]);
        std::size_t begin = 0;  // in the window
        while (begin < 64) {
            const std::uint64_t ahead = ends & (~std::uint64_t{0} << begin);
            if (ahead == 0) break;
            const auto end = static_cast<std::size_t>(std::countr_zero(ahead));
            // A CR LF within the window is told from the window's bytes, which past the span
            // are zeros.
            const std::size_t next =
                end < 63 ? end + (window[end] == '\r' && window[end + 1] == '\n' ? 2 : 1) : road.after(pos + end) - pos;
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
                    if (!counts.go_on(max_lines, streak_limit)) return road.finish(counts);
                    if (deletion_passes && deletion_wait-- == 0) {
                        const Passed p = lines_failing_deleted_kind(road.lines.substr(pos + begin), deletion,
                                                                    max_lines - counts.judged, character_bytes);
                        deletion_backoff = p.lines > 0 ? 1 : std::min<std::uint64_t>(deletion_backoff * 2, 64);
                        deletion_wait = p.lines > 0 ? 0 : deletion_backoff;
                        if (p.lines > 0) {
                            counts.judged += p.lines;
                            counts.judged_bytes = pos + begin + p.bytes;
                            if (counts.judged == max_lines) return road.finish(counts);
                            // A new window from the line the pass stopped at.
                            begin += p.bytes;
                            break;
                        }
                    }
                    continue;
                }
            }
            const bool more = road.look(counts, pos + begin, pos + end, pos + next, ascii, lacks());
            begin = next;
            if (!more) return road.finish(counts);
        }
        if (begin == 0) {
            if (!road.look_at_long(counts, pos)) return road.finish(counts);
            continue;
        }
        pos += begin;
    }
    road.finish(counts);
}

template <KernelLevel level>
[[gnu::always_inline]] inline void walk_stretch_at(const WalkRoad& road) {
    if (road.settings.deletion_conditions().usable()) return walk_stretch_with<level, true>(road);
    walk_stretch_with<level, false>(road);
}

// The same walk under lean settings on a CP936 list (see cp936::lean_verdict), for settings
// that test something: every short line, ASCII or not, is judged from the window's masks alone
// and kept as it stands, most of them joining the stretch of lines kept whole just before
// them at the cost of a count. A line that the lean settings reject counts as one a block
// pass would pass over, as nearly all such are.
template <KernelLevel level>
[[gnu::always_inline]] inline void walk_lean_at(const WalkRoad& road, const cp936::ByteSettings& lean) {
    const char* const data = road.lines.data();
    const std::size_t size = road.lines.size();
    const std::uint64_t max_lines = road.max_lines;
    LineJudge::Walk& walk = road.walk;
    const std::uint64_t streak_limit = road.streak.limit;
    const LeanTexts texts(lean);
    // Which line ends are the output's terminator, so that a line kept with it is kept whole.
    enum class Ends : std::uint8_t { cr_lf, lf, cr, other };
    const std::string_view terminator = road.terminator;
    const Ends output_ends = terminator == "\r\n" ? Ends::cr_lf
                             : terminator == "\n" ? Ends::lf
                             : terminator == "\r" ? Ends::cr
                                                  : Ends::other;

    // The open entry of lines kept whole: from run_from up to the line being judged, `run`
    // lines, the last of them the last judged. It is closed before any other line is judged,
    // so that it needs no more than a count for each line it takes.
    std::uint64_t run = 0;
    std::size_t run_from = 0;
    WalkCounts counts;
    counts.streak = road.streak.lines;
    const auto close_run = [&](std::size_t at) {
        if (run == 0) return;
        walk.cleaned[counts.kept] = std::string_view(data + run_from, at - run_from);
        walk.whole[counts.kept] = run;
        walk.through[counts.kept] = Passed{counts.judged, at};
        ++counts.kept;
        run = 0;
    };
    // `at`: where the first line not judged starts.
    const auto finish = [&](std::size_t at) {
        close_run(at);
        counts.judged_bytes = at;
        road.finish(counts);
    };
    // The slow road may keep its line whole, opening an entry that this walk then carries on.
    const auto take_run = [&] {
        if (counts.run == 0) return;
        run = counts.run;
        run_from = counts.run_from;
        counts.run = 0;
    };
    alignas(16) char tail[64];
    std::size_t pos = 0;
    while (pos < size && counts.judged < max_lines) {
        const char* const window = road.window(pos, tail);
        const masks::BasicBlock64<level> bytes(window);
        // A line ending in a CR followed by an LF ends a byte further on.
        const std::uint64_t crs = bytes.equal('\r'), lfs = bytes.equal('\n');
        const std::uint64_t ends = crs | lfs, cr_lfs = crs & lfs >> 1;
        // Where a line ends in the output's terminator (none told in the last byte).
        const std::uint64_t whole_ends = output_ends == Ends::cr_lf ? cr_lfs
                                         : output_ends == Ends::lf  ? lfs
                                         : output_ends == Ends::cr  ? crs & ~(lfs >> 1) & ~(std::uint64_t{1} << 63)
                                                                    : 0;
        const std::uint64_t dots = bytes.equal('.');
        const std::uint64_t firsts = texts.firsts(bytes);
        std::size_t begin = 0;  // in the window
        while (begin < 64) {
            const std::uint64_t ahead = ends & (~std::uint64_t{0} << begin);
            if (ahead == 0) break;
            const auto end = static_cast<std::size_t>(std::countr_zero(ahead));
            // A CR in the window's last byte may be followed by an LF past it.
            const std::size_t next = end < 63 ? end + 1 + (cr_lfs >> end & 1) : road.after(pos + end) - pos;
            LeanTexts::Verdict verdict =
                begin < end ? texts.judge(window, begin, end, dots, firsts) : LeanTexts::Verdict::undecided;
            if (verdict == LeanTexts::Verdict::kept && (whole_ends >> end & 1) != 0) {
                // Kept whole: the open entry takes it, or it opens one.
                if (run == 0) {
                    if (counts.kept + 1 >= LineJudge::batch) return finish(pos + begin);
                    run_from = pos + begin;
                    counts.streak = 0;
                }
                ++run;
                ++counts.judged;
                begin = next;
                if (counts.judged < max_lines) continue;
                return finish(pos + next);
            }
            close_run(pos + begin);
            // The cleaned line when trimming takes spaces or tabs from its ends (bytes that are
            // never part of a GBK character).
            std::size_t from = begin, stop = end;
            if (verdict == LeanTexts::Verdict::undecided) {
                const auto blank = [](char c) { return c == ' ' || c == '\t'; };
                while (from < stop && blank(window[from])) ++from;
                while (stop > from && blank(window[stop - 1])) --stop;
                if (from < stop && (from != begin || stop != end)) {
                    verdict = texts.judge(window, from, stop, dots, firsts);
                    if (verdict == LeanTexts::Verdict::kept) verdict = LeanTexts::Verdict::cleaned;
                }
            }
            if (verdict == LeanTexts::Verdict::undecided) {
                const std::string_view line(data + pos + begin, end - begin);
                const bool more = road.look(counts, pos + begin, pos + end, pos + next, cp936::is_ascii(line),
                                            road.settings.conditions().lacks_required(line));
                take_run();
                begin = next;
                if (!more) return finish(pos + next);
                continue;
            }
            ++counts.judged;
            if (verdict != LeanTexts::Verdict::rejected) {
                // Trimmed, or ended by another terminator than the output's.
                walk.cleaned[counts.kept] = std::string_view(data + pos + from, stop - from);
                walk.whole[counts.kept] = 0;
                walk.through[counts.kept] = Passed{counts.judged, pos + next};
                ++counts.kept;
                counts.streak = 0;
            } else {
                ++counts.streak;
            }
            begin = next;
            if (!counts.go_on(max_lines, streak_limit)) return finish(pos + next);
        }
        if (begin == 0) {
            close_run(pos);
            const bool more = road.look_at_long(counts, pos);
            take_run();
            if (!more) return finish(pos);
            continue;
        }
        pos += begin;
    }
    finish(pos);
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

#define TARVOLEN_WALKS(level, target)                                                             \
    namespace kernels::level {                                                                    \
    target void walk_stretch(const WalkRoad& road) { walk_stretch_at<KernelLevel::level>(road); } \
    target void walk_lean(const WalkRoad& road, const cp936::ByteSettings& lean) {                \
        walk_lean_at<KernelLevel::level>(road, lean);                                             \
    }                                                                                             \
    }
TARVOLEN_WALKS(scalar, )
TARVOLEN_WALKS(sse2, )
TARVOLEN_WALKS(avx2, TARVOLEN_TARGET_AVX2)
#undef TARVOLEN_WALKS

void walk_stretch(const WalkRoad& road) {
    ChosenKernel<void(const WalkRoad&)>::Of<kernels::scalar::walk_stretch, kernels::sse2::walk_stretch,
                                            kernels::avx2::walk_stretch>::call(road);
}

void walk_lean(const WalkRoad& road, const cp936::ByteSettings& lean) {
    ChosenKernel<void(const WalkRoad&, const cp936::ByteSettings&)>::Of<
        kernels::scalar::walk_lean, kernels::sse2::walk_lean, kernels::avx2::walk_lean>::call(road, lean);
}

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
    const DeletionConditions& deletion = settings_->deletion_conditions();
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
        // Only with an end deletion, so never beside the passes above.
        if (deletion.usable() && done.lines < max_lines)
            passed += add(lines_failing_deleted_kind(lines.substr(done.bytes), deletion, max_lines - done.lines,
                                                     most_character_bytes(encoding_)));
        // With one condition alone a second round would find nothing more to pass over.
        if (passed == 0 || needle.empty() || (kind.empty() && !deletion.usable())) break;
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
        Walk& walk = walk_;
        const WalkRoad road{rest, room, *settings_, decoder_, encoding_, terminator, streak_, walk};
        if (const cp936::ByteSettings* bytes = settings_->bytes(); bytes != nullptr && bytes->lean() &&
                                                                   encoding_ == Encoding::cp936 &&
                                                                   !settings_->conditions().copies_all()) {
            walk_lean(road, *bytes);
        } else {
            walk_stretch(road);
        }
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

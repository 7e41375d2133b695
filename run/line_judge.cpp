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

// Looks at the lines one by one from the first, at most max_lines, until LineJudge::batch are
// kept or the lines just rejected on their bytes (or, with every test off, taken whole) make a
// block pass worth trying. Each line is told from the masks of 64 bytes from a line's start:
// its end, whether its bytes are all ASCII, where the required text's first byte stands.
TARVOLEN_CPU_CLONES
void walk_stretch(std::string_view lines, std::uint64_t max_lines, const LineSettings& settings, LineDecoder& decoder,
                  Encoding encoding, LineJudge::Streak& streak, LineJudge::Walk& walk) {
    const char* const data = lines.data();
    const std::size_t size = lines.size();
    const LineConditions& conditions = settings.conditions();
    const std::string_view required = conditions.required();
    const bool copies_all = conditions.copies_all();
    // Settings under which a short CP936 line is judged from the window's masks (see
    // cp936::lean_verdict); a line they reject counts as one a block pass would pass over, as
    // nearly all such are.
    const cp936::ByteSettings* const lean =
        encoding == Encoding::cp936 && settings.bytes() != nullptr && settings.bytes()->lean() ? settings.bytes()
                                                                                               : nullptr;
    // The verdict on one line, `known` when told already; false when the walk is to stop after it.
    const auto look_at = [&](std::string_view line, std::size_t next, bool ascii, bool lacks_required,
                             std::optional<bool> known = std::nullopt) {
        ++walk.judged.lines;
        walk.judged.bytes = next;
        if (known ? !*known : lacks_required || conditions.fails_kind(line)) {
            ++streak.lines;
        } else if (const std::optional<std::string_view> cleaned =
                       known ? std::optional(line) : judge_line(settings, decoder, line, ascii, encoding)) {
            walk.cleaned[walk.kept] = *cleaned;
            walk.through[walk.kept] = walk.judged;
            ++walk.kept;
            streak.lines = copies_all && ascii && cleaned->size() == line.size() ? streak.lines + 1 : 0;
        } else {
            streak.lines = 0;
        }
        return walk.judged.lines < max_lines && walk.kept < LineJudge::batch && streak.lines < streak.limit;
    };
    // Where the line whose terminator begins at `stop` ends.
    const auto after = [&](std::size_t stop) {
        return stop + (data[stop] == '\r' && stop + 1 < size && data[stop + 1] == '\n' ? 2 : 1);
    };

    alignas(16) char tail[64];
    for (std::size_t pos = 0; pos < size && walk.judged.lines < max_lines;) {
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
        const std::uint64_t firsts = required.empty() ? 0 : bytes.equal(required[0]);
        std::uint64_t dots = 0;  // taken for the first line that is not ASCII
        bool dots_taken = false;
        std::size_t begin = 0;  // in the window
        while (begin < 64) {
            const std::uint64_t ahead = ends & (~std::uint64_t{0} << begin);
            if (ahead == 0) break;
            const auto end = static_cast<std::size_t>(std::countr_zero(ahead));
            const std::size_t next = after(pos + end) - pos;
            const std::string_view line(data + pos + begin, end - begin);
            const bool ascii = (high & masks::bit_range(begin, end)) == 0;
            std::optional<bool> known;
            if (!ascii && lean != nullptr) {
                if (!dots_taken) dots = bytes.equal('.');
                dots_taken = true;
                const std::uint64_t in_line = masks::bit_range(0, end - begin);
                known = cp936::lean_verdict(line, dots >> begin & in_line, firsts >> begin & in_line, *lean);
            }
            const bool lacks = !known && !required.empty() && !holds_required(data + pos, firsts, begin, end, required);
            const bool go_on = look_at(line, pos + next, ascii, lacks, known);
            begin = next;
            if (!go_on) return;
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
            const bool go_on = look_at(line, after(stop), cp936::is_ascii(line), conditions.lacks_required(line));
            pos = after(stop);
            if (!go_on) return;
            continue;
        }
        pos += begin;
    }
}

// Writes the lines a walk over `lines` kept, each followed by `terminator`; the index of the
// one whose write failed, or walk.kept. Lines kept as they stand in the list, each followed
// there by the terminator and the next right after it, go out as one stretch: mostly all
// of them, on a list whose lines pass.
template <typename Output>
std::size_t write_kept(const LineJudge::Walk& walk, std::string_view lines, std::string_view terminator, Output& out) {
    const char* const lines_end = lines.data() + lines.size();
    const std::size_t t = terminator.size();
    const auto end_of = [&](std::size_t k) { return walk.cleaned[k].data() + walk.cleaned[k].size(); };
    // Whether the bytes at p, t of which are readable, are the terminator: CR LF or LF mostly.
    const char first = t > 0 ? terminator[0] : '\0', second = t > 1 ? terminator[1] : '\0';
    const auto is_terminator = [&](const char* p) {
        if (t == 2) return p[0] == first && p[1] == second;
        if (t == 1) return p[0] == first;
        return std::equal(terminator.begin(), terminator.end(), p);
    };
    // Whether line k is followed by the terminator and line k + 1 right after it.
    const auto joins = [&](std::size_t k) {
        const char* const p = end_of(k);
        return walk.cleaned[k + 1].data() == p + t && is_terminator(p);
    };
    const auto ends_in_terminator = [&](std::size_t k) {
        const char* const p = end_of(k);
        return static_cast<std::size_t>(lines_end - p) >= t && is_terminator(p);
    };
    for (std::size_t i = 0; i < walk.kept;) {
        std::size_t last = i;
        while (last + 1 < walk.kept && joins(last)) ++last;
        if (last > i && !ends_in_terminator(last)) --last;
        const bool written =
            last == i
                ? out.write_line(walk.cleaned[i], terminator)
                : out.write_lines(std::string_view(walk.cleaned[i].data(),
                                                   static_cast<std::size_t>(end_of(last) + t - walk.cleaned[i].data())),
                                  last - i + 1);
        if (!written) return last;
        i = last + 1;
    }
    return walk.kept;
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
        if (!kind.empty() && done.lines < max_lines)
            passed += add(lines_failing_kind(lines.substr(done.bytes), conditions, max_lines - done.lines));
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
            const Passed passed = block_pass(rest, at + done.bytes, room, terminator, out, failed);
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
        walk_stretch(rest, room, *settings_, decoder_, encoding_, streak_, walk);
        if (const std::size_t failed = write_kept(walk, rest, terminator, out); failed < walk.kept) {
            done.lines += walk.through[failed].lines;
            done.bytes += walk.through[failed].bytes;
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

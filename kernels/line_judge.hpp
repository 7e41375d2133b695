// SPDX-License-Identifier: MIT
#pragma once
// Judging whole lines with settings that stay as they are: what every road but the plain one
// does between two of the window's turns. The lines the conditions on bytes reject are passed
// over, a block at a time where that pays; every other line goes to filter_line, from its bytes
// when they are all ASCII and from its units when not; the accepted ones go to an output. A
// run on one thread judges the stretches between turns with it, each worker of a run on many
// the chunks it is given.

#include "kernels/cp936_filter.hpp"
#include "kernels/line_passes.hpp"
#include "list/code_page.hpp"
#include "list/encoding.hpp"
#include "plan/block_filter.hpp"
#include "plan/conditions.hpp"
#include "plan/deletion_conditions.hpp"
#include "rules/filter_line.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvolen {

// The settings lines are judged by, owning the texts the filter's views point into, with the
// conditions on bytes that follow from them and, for lines that are not all ASCII, the same
// settings with their texts in units (see cp936::units).
class LineSettings {
public:
    // The three lengths the whole run cuts by, captured at its start.
    LineSettings(std::size_t pre_del_length, std::size_t last_del_length, std::size_t domain_kind_length);
    LineSettings(const LineSettings&) = delete;
    LineSettings& operator=(const LineSettings&) = delete;

    void set(std::u16string pre_del, std::u16string last_del, std::u16string include_str, std::u16string domain_kind,
             std::size_t length_limit, bool at_most, NameStyle style);

    const FilterSettings& text() const noexcept { return text_; }
    // The settings for a line's units; nullptr when a text has a character whose units could
    // stand for another, so that such lines are decoded instead.
    const FilterSettings* units() const noexcept { return in_units_ ? &units_ : nullptr; }
    // Whether every text is ASCII, so that a short line may be judged by its characters'
    // first bytes (see cp936::first_bytes).
    bool ascii_texts() const noexcept { return ascii_texts_; }
    // The settings for judging a short CP936 line on its bytes; nullptr when they cannot.
    const cp936::ByteSettings* bytes() const noexcept { return bytes_.usable() ? &bytes_ : nullptr; }
    const LineConditions& conditions() const noexcept { return conditions_; }
    // The walk that passes over the lines the kind, the name limit and the style reject.
    const KindWalk& kind_walk() const noexcept { return kind_walk_; }
    // The filter for ASCII lines inside a walk's blocks of 64 bytes; not usable() for texts
    // that are not ASCII or whose captured lengths differ from them.
    const BlockFilter& block_filter() const noexcept { return block_filter_; }
    // The conditions on bytes for settings with an end deletion and a kind; not usable() otherwise.
    const DeletionConditions& deletion_conditions() const noexcept { return deletion_conditions_; }

    // Whether lines are judged alike under both.
    bool same_as(const LineSettings& other) const noexcept;
    // Which settings these are: a number no other object, nor this one before its last set(),
    // ever had, so that a judge can tell the settings it learnt under from any others.
    std::uint64_t stamp() const noexcept { return stamp_; }

private:
    std::u16string pre_del_, last_del_, include_str_, domain_kind_;
    std::u16string unit_texts_[4];
    FilterSettings text_, units_;
    bool in_units_ = false;
    bool ascii_texts_ = false;
    cp936::ByteSettings bytes_;
    LineConditions conditions_;
    KindWalk kind_walk_;
    BlockFilter block_filter_;
    DeletionConditions deletion_conditions_;
    std::uint64_t stamp_;
};

// An output that holds lines in memory: what a worker writes a chunk's accepted lines to,
// before the run writes them to the file in the list's order.
class LineBlock {
public:
    bool write_line(std::string_view bytes, std::string_view terminator) {
        bytes_.append(bytes);
        bytes_.append(terminator);
        ++lines_;
        return true;
    }
    bool write_lines(std::string_view bytes, std::uint64_t lines) {
        bytes_.append(bytes);
        lines_ += lines;
        return true;
    }
    void clear() noexcept {
        bytes_.clear();
        lines_ = 0;
    }
    std::string_view bytes() const noexcept { return bytes_; }
    std::uint64_t lines() const noexcept { return lines_; }
    // Its bytes, for an output to take over; emptied when it does.
    std::string& storage() noexcept { return bytes_; }

private:
    std::string bytes_;
    std::uint64_t lines_ = 0;
};

class LineJudge {
public:
    // The settings are used until the next use(); they must stay alive and unchanged meanwhile.
    explicit LineJudge(const LineSettings& settings) : settings_(&settings), learnt_under_(settings.stamp()) {}
    // The list's code page, once it is known (see ListSource::encoding()).
    void set_encoding(Encoding encoding) noexcept { encoding_ = encoding; }
    // Judges by these settings from now on, or by the same object changed since. What it
    // learnt of which road pays is kept while they are the settings it learnt it under, so
    // that the chunks of a run on threads judged one after another by one worker go on from
    // where the last left off; other settings learn it afresh.
    void use(const LineSettings& settings) noexcept {
        settings_ = &settings;
        if (settings.stamp() == learnt_under_) return;
        learnt_under_ = settings.stamp();
        streak_ = {};
    }

    // Judges the first whole lines of `lines` (a span as the list reader's whole_lines() gives
    // it), at most max_lines, and writes the cleaned bytes of those the filter accepts to `out`,
    // each followed by `terminator`. `at` is where the span begins in the list: a stretch
    // judged again from there finds what an earlier call found. Stops after a line whose write
    // failed. Output is LineBlock or OutputWriter.
    template <typename Output>
    Passed judge(std::string_view lines, std::uint64_t at, std::uint64_t max_lines, std::string_view terminator,
                 Output& out);

    // One line without its terminator: the cleaned bytes when the filter accepts it.
    std::optional<std::string_view> verdict(std::string_view line);

    // What one walk over lines found: the lines judged, and those kept among them. Lines kept
    // whole one after the other, each ended by the output's terminator, are one entry: the
    // bytes of `whole` lines with their terminators, written as they stand.
    static constexpr std::size_t batch = 32;
    struct Walk {
        Passed judged;
        std::size_t kept = 0;
        std::string_view cleaned[batch];
        std::uint64_t whole[batch];  // 0: one cleaned line, its terminator still to add
        Passed through[batch];       // the lines judged up to and with each kept one
    };
    // The lines in a row just met that a block pass would have passed over, and how many such
    // make it worth starting one.
    struct Streak {
        std::uint64_t lines = 0, limit = 1;
    };
    // What it has learnt so far of which road pays, for tests.
    const Streak& learnt() const noexcept { return streak_; }

private:
    // The lines a block pass passes over (or takes, for the every-test-off filter, which it
    // then writes).
    template <typename Output>
    Passed block_pass(std::string_view lines, std::uint64_t at, std::uint64_t max_lines, std::string_view terminator,
                      Output& out, bool& failed);

    const LineSettings* settings_;
    std::uint64_t learnt_under_;  // the stamp() of the settings streak_ was learnt under
    Encoding encoding_ = Encoding::cp936;
    LineDecoder decoder_;
    // The limit is halved when a block pass paid, doubled when it did not, and kept as it is
    // when a walk over the kind's tests stopped where the lines it could not tell came thick.
    Streak streak_;
    bool walk_met_many_ = false;  // whether the last block pass stopped so
    NeedleSearch needle_search_;
    // The results of the walk under way, built once with the judge rather than at every walk:
    // zeroing their kilobyte each time cost a walk that often stops after a few lines dearly.
    Walk walk_;
};

}  // namespace tarvolen

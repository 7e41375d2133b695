// SPDX-License-Identifier: MIT
// The generation run with nothing around it, for profiling: tarvolen_bench_run F LIST OUTPUT
// [THREADS] runs filter F (as bench/filters.hpp spells them) through a window that holds fixed
// settings and is never edited, so that perf or callgrind see the run itself and not a front
// end; on one thread, as the window's start button does by default, or on THREADS (0: one for
// each core).

#include "bench/filters.hpp"
#include "run/run_generation.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

using tarvolen::TextBox;
using tarvolen::Turn;

std::u16string widen(std::string_view text) { return {text.begin(), text.end()}; }

class FixedHost : public tarvolen::WindowHost {
public:
    FixedHost(const tarvolen::bench::BenchFilter& filter, std::u16string list, std::u16string output)
        : filter_(filter), list_(std::move(list)), output_(std::move(output)) {}

    std::u16string text(TextBox box) const override {
        switch (box) {
            case TextBox::file_name: return list_;
            case TextBox::pre_del: return std::u16string(filter_.pre_del);
            case TextBox::last_del: return std::u16string(filter_.last_del);
            case TextBox::include_str: return std::u16string(filter_.include_str);
            case TextBox::domain_kind: return std::u16string(filter_.domain_kind);
        }
        return {};
    }
    void set_text(TextBox, std::u16string_view) override {}
    std::span<const TextBox> text_boxes() const override { return {}; }
    int bit_index() const override { return filter_.bit_index; }
    std::u16string bit_text() const override { return widen(std::to_string(filter_.bit_index)); }
    bool check1_checked() const override { return filter_.check1; }
    bool option1_selected(int index) const override { return filter_.option1 == index; }
    void set_command2_enabled(bool) override {}
    void show_message(std::u16string_view text) override { message_ = std::u16string(text); }
    std::u16string show_save_dialog() override { return output_; }
    const std::u16string& message() const { return message_; }

protected:
    // Nothing can change, so the run may go on for a long stretch between turns.
    Turn take_turn(std::uint64_t, std::uint64_t) override {
        defer_turns(std::int64_t{1} << 20);
        return Turn::unchanged;
    }

private:
    const tarvolen::bench::BenchFilter& filter_;
    std::u16string list_, output_, message_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fputs("usage: tarvolen_bench_run F LIST OUTPUT [THREADS]\n", stderr);
        return 2;
    }
    tarvolen::RunOptions options;
    if (argc == 5) {
        const std::string_view threads = argv[4];
        unsigned n = 0;
        if (threads.empty() || std::from_chars(threads.data(), threads.data() + threads.size(), n).ptr !=
                                   threads.data() + threads.size()) {
            std::fputs("THREADS is a whole number\n", stderr);
            return 2;
        }
        options.threads = n;
    }
    for (const auto& filter : tarvolen::bench::bench_filters) {
        if (filter.name != argv[1]) continue;
        FixedHost host(filter, widen(argv[2]), widen(argv[3]));
        tarvolen::run_generation(host, options);
        if (host.message() != u"生成完毕！") {
            std::fputs("the run did not finish\n", stderr);
            return 1;
        }
        return 0;
    }
    std::fputs("unknown filter\n", stderr);
    return 2;
}

// SPDX-License-Identifier: MIT
// The generation run takes short cuts on the way from a list to its output (a line handed out
// from the chunk scanned last, lines rejected from their bytes alone, the masked filter of
// short ASCII lines). Here whole runs over random lists, GBK bytes, spaces and every line end
// included, are checked against the plain road: split, decode, filter, write the bytes back.

#include "filter/filter_line.hpp"
#include "filter/tests/text_lengths.hpp"
#include "run/code_page.hpp"
#include "run/run_generation.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace tarvolen {
namespace {

struct Window {
    std::u16string pre_del, last_del, include_str, domain_kind;
    int bit = 0;
    bool check1 = true;
    int option1 = 0;
};

class FixedHost : public WindowHost {
public:
    FixedHost(const Window& w, std::u16string list, std::u16string output)
        : w_(w), list_(std::move(list)), output_(std::move(output)) {}
    std::u16string text(TextBox box) const override {
        switch (box) {
            case TextBox::file_name: return list_;
            case TextBox::pre_del: return w_.pre_del;
            case TextBox::last_del: return w_.last_del;
            case TextBox::include_str: return w_.include_str;
            case TextBox::domain_kind: return w_.domain_kind;
        }
        return {};
    }
    void set_text(TextBox, std::u16string_view) override {}
    std::span<const TextBox> text_boxes() const override { return {}; }
    int bit_index() const override { return w_.bit; }
    std::u16string bit_text() const override {
        const std::string digits = std::to_string(w_.bit);
        return {digits.begin(), digits.end()};
    }
    bool check1_checked() const override { return w_.check1; }
    bool option1_selected(int index) const override { return w_.option1 == index; }
    void set_command2_enabled(bool) override {}
    void show_message(std::u16string_view text) override { message = text; }
    std::u16string show_save_dialog() override { return output_; }
    std::u16string message;

protected:
    Turn take_turn(std::uint64_t, std::uint64_t) override { return Turn::unchanged; }

private:
    Window w_;
    std::u16string list_, output_;
};

// The plain road, with the decoded form of the filter for every line.
std::string expected_output(const std::string& list, const Window& w) {
    const FilterSettings s{.pre_del = w.pre_del,
                           .pre_del_length = w.pre_del.size(),
                           .last_del = w.last_del,
                           .last_del_length = w.last_del.size(),
                           .include_str = w.include_str,
                           .domain_kind = w.domain_kind,
                           .domain_kind_length = w.domain_kind.size(),
                           .length_limit = static_cast<std::size_t>(w.bit),
                           .at_most = w.check1,
                           .style = w.option1 == 2   ? NameStyle::DigitsOnly
                                    : w.option1 == 3 ? NameStyle::LettersOnly
                                                     : NameStyle::Any};
    std::string out;
    std::string_view terminator;
    std::u16string decoded;
    for (std::size_t begin = 0; begin < list.size();) {
        std::size_t end = list.find_first_of("\r\n", begin);
        std::size_t next = end;
        std::string_view found = "\n";
        if (end == std::string::npos) {
            end = next = list.size();
        } else if (list[end] == '\r' && end + 1 < list.size() && list[end + 1] == '\n') {
            next = end + 2;
            found = "\r\n";
        } else {
            next = end + 1;
            found = list[end] == '\r' ? "\r" : "\n";
        }
        if (terminator.empty() && end < list.size()) terminator = found;
        const std::string_view line(list.data() + begin, end - begin);
        begin = next;
        cp936::decode(line, decoded);
        const FilterResult r = filter_line(std::u16string_view(decoded), s);
        if (!r.accepted) continue;
        const auto first = static_cast<std::size_t>(r.cleaned.data() - decoded.data());
        const std::size_t from = cp936::byte_offset(line, first);
        const std::size_t size = cp936::byte_offset(line.substr(from), r.cleaned.size());
        out.append(line.substr(from, size));
        out += terminator.empty() ? "\n" : terminator;
    }
    return out;
}

std::u16string widen(const std::string& text) { return {text.begin(), text.end()}; }

TEST(RunFastPaths, RandomListsAgreeWithThePlainRoad) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tarvolen-fast-paths-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string list_path = (dir / "list.txt").string(), output_path = (dir / "output.txt").string();

    std::mt19937_64 random(11);
    // Pieces of lines: names, suffixes, spaces, GBK characters (U+3000 is A1 A1), a lead byte
    // whose second byte is ASCII, lone high bytes, and the line ends.
    const char* const pieces[] = {"abc", "7qarn", "7q",       "12345",    "a-b",   ".com",  ".cn",  ".com.cn", ".",
                                  " ",   "\t",    "\xA1\xA1", "\xB0\xA1", "\xB0m", "\x81.", "\x80", "\xFF",    "m",
                                  "n",   "new-",  "]",        "\r\n",     "\r\n",  "\n",    "\r"};
    const std::u16string texts[] = {u"",  u"7qarn", u"7q", u".com", u".cn", u".com.cn",
                                    u"m", u"new-",  u"]",  u"中",   u"-"};
    // Half the time a text of any length up to past 64, of ASCII characters as the quick
    // rejections need them; its bytes then become pieces of the list too, so lines end in it.
    const std::string text_alphabet = "ab7qarn09.-m";
    // Each text is left empty a third of the time, so that every test and deletion is drawn on
    // and off; and whole lines that meet the drawn texts are among the pieces.
    const auto pick = [&](bool kind) {
        if (random() % 3 == 0) return std::u16string();
        if (random() % 2 == 0) return texts[random() % std::size(texts)];
        return widen(testing::drawn_text(random, testing::text_length(random), text_alphabet, kind));
    };
    const auto narrow = [](const std::u16string& text) {
        std::string out;
        for (const char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
        return out;
    };
    for (int round = 0; round < 1000; ++round) {
        const std::u16string pre_del = pick(false), last_del = random() % 3 == 0 ? pick(false) : u"",
                             include_str = pick(false), domain_kind = pick(true);
        std::vector<std::string> round_pieces(std::begin(pieces), std::end(pieces));
        for (const std::u16string* text : {&pre_del, &last_del, &include_str, &domain_kind})
            if (text->size() > 2 && (*text)[0] < 0x80)
                for (int copies = 0; copies < 4; ++copies) round_pieces.push_back(narrow(*text));
        for (const char* name : {"12", "x", "abcd", "7qarn"})
            round_pieces.push_back("\n" + narrow(pre_del) + name + narrow(include_str) + narrow(domain_kind) +
                                   narrow(last_del) + "\n");
        std::string list;
        for (int i = 0, n = static_cast<int>(random() % 400); i < n; ++i)
            list += round_pieces[random() % round_pieces.size()];
        Window w{.pre_del = pre_del,
                 .last_del = last_del,
                 .include_str = include_str,
                 .domain_kind = domain_kind,
                 .bit = static_cast<int>(random() % 4 == 0 ? random() % 8 : 0),
                 .check1 = random() % 2 == 0,
                 .option1 = static_cast<int>(std::array{0, 2, 3}[random() % 3])};
        std::ofstream(list_path, std::ios::binary) << list;
        FixedHost host(w, widen(list_path), widen(output_path));
        run_generation(host);
        ASSERT_EQ(host.message, u"生成完毕！");
        std::ifstream in(output_path, std::ios::binary);
        const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(got, expected_output(list, w)) << "round " << round;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarvolen

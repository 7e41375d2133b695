// SPDX-License-Identifier: MIT
#include "run/run_generation.hpp"

#include "filter/filter_line.hpp"
#include "run/code_page.hpp"
#include "run/file_system.hpp"

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace tarvolen {
namespace {

std::u16string_view trimmed(std::u16string_view text) { return detail::trim(text); }

// Whatever way the run ends, the start button comes back and the window hears of the end.
class EndOfRun {
public:
    explicit EndOfRun(WindowHost& host) : host_(host) {}
    EndOfRun(const EndOfRun&) = delete;
    EndOfRun& operator=(const EndOfRun&) = delete;
    ~EndOfRun() {
        if (started_) host_.run_finished();
        host_.set_command2_enabled(true);
    }
    void started() {
        started_ = true;
        host_.run_started();
    }

private:
    WindowHost& host_;
    bool started_ = false;
};

// Tells from a line's bytes alone that the filter would reject it, so that most lines of a
// list need neither the ASCII test, nor decoding, nor the filter; of any other line it says
// nothing. It rests on CP936: a character below 0x80 is always the single byte of that value,
// and a byte below 0x80 that ends a line is either such a character or the second byte of a
// two-byte character, which is never a space. So a cleaned line that holds the required text,
// or ends in the domain kind, in ASCII characters, comes from bytes that hold those bytes.
class QuickReject {
public:
    void set(const FilterSettings& s) {
        needle_.clear();
        kind_.clear();
        if (!s.include_str.empty() && ascii(s.include_str)) needle_.assign(s.include_str.begin(), s.include_str.end());
        // An end deletion could move the end of the cleaned line, so the kind is only used without one.
        if (s.domain_kind_length > 0 && s.domain_kind.size() == s.domain_kind_length && s.last_del_length == 0 &&
            ascii(s.domain_kind))
            kind_.assign(s.domain_kind.begin(), s.domain_kind.end());
        length_limit_ = s.pre_del_length == 0 ? s.length_limit : 0;
        copies_all_ = s.include_str.empty() && s.domain_kind_length == 0 && s.length_limit == 0 &&
                      s.style == NameStyle::Any && s.pre_del_length == 0 && s.last_del_length == 0;
        kind_word_ = 0;
        if (kind_.size() <= 8)
            for (std::size_t i = 0; i < kind_.size(); ++i)
                kind_word_ |= std::uint64_t{static_cast<unsigned char>(kind_[i])} << (8 * i);
    }

    bool rejects(std::string_view line) const noexcept {
        const std::size_t n = line.size();
        if (!kind_.empty() && n > 0) {
            // The cleaned line ends where the bytes end unless they end in a space or a byte of 0x80 or more.
            const auto last = static_cast<unsigned char>(line[n - 1]);
            if (last < 0x80 && last != ' ' && last != '\t') {
                const std::size_t k = kind_.size();
                if (n < k) return true;
                if (k <= 8 && n >= 8) {
                    std::uint64_t tail = 0;
                    std::memcpy(&tail, line.data() + n - 8, 8);
                    // The last k bytes moved down to the low end: a shift of 0 to 56 bits.
                    if (std::endian::native == std::endian::little && (tail >> (64 - 8 * k)) != kind_word_) return true;
                } else if (line.substr(n - k) != kind_) {
                    return true;
                }
            }
        }
        return !needle_.empty() && line.find(needle_) == std::string_view::npos;
    }

    // The required text's bytes, when a line that lacks them is rejected whatever else it holds.
    std::string_view needle() const noexcept { return needle_; }
    // The domain kind's bytes, when a line whose bytes do not end in them is rejected unless
    // they end in a space, a tab or a byte of 0x80 or more.
    std::string_view kind() const noexcept { return kind_; }
    // The name's length limit for such a line, 0 for none; a start deletion could shorten the
    // name, so then none.
    std::size_t length_limit() const noexcept { return length_limit_; }
    // Whether every test is off, so that a line trimming leaves whole is written as it stands.
    bool copies_all() const noexcept { return copies_all_; }

private:
    static bool ascii(std::u16string_view text) {
        for (const char16_t c : text)
            if (c >= 0x80) return false;
        return true;
    }

    std::string needle_, kind_;
    std::uint64_t kind_word_ = 0;  // kind_ in the low bytes of a little-endian word
    std::size_t length_limit_ = 0;
    bool copies_all_ = false;
};

// The settings one line is judged by, read from the window only when it may have changed,
// into buffers that outlive the views handed to the filter.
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
        quick_.set(settings_);
    }

    const FilterSettings& get() const { return settings_; }
    const QuickReject& quick() const { return quick_; }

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
    QuickReject quick_;
};

std::u16string failure(std::u16string_view what, std::u16string_view path, int error) {
    std::u16string text(what);
    text += path;
    text += u"\n（";
    text += describe_error(error);
    text += u"）";
    return text;
}

}  // namespace

void run_generation(WindowHost& host) {
    // The two checks see the box as typed, before any trimming.
    if (host.text(TextBox::file_name).empty()) {
        host.show_message(u"请先选择域名列表文件！");
        return;
    }
    if (!file_exists(host.text(TextBox::file_name))) {
        host.show_message(u"指定域名列表文件不存在！");
        return;
    }

    host.set_command2_enabled(false);
    EndOfRun end_of_run(host);

    try {
        for (const TextBox box : host.text_boxes()) {
            const std::u16string text = host.text(box);
            host.set_text(box, trimmed(text));
        }

        const std::u16string output_path = host.show_save_dialog();
        if (output_path.empty()) return;

        const std::size_t domain_kind_length = host.text(TextBox::domain_kind).size();
        const std::size_t last_del_length = host.text(TextBox::last_del).size();
        const std::size_t pre_del_length = host.text(TextBox::pre_del).size();
        const std::u16string list_path = host.text(TextBox::file_name);

        // Writing into the list would empty it before it is read.
        if (same_file(list_path, output_path)) {
            host.show_message(u"输出文件不能是域名列表文件本身！");
            return;
        }

        // The list is opened first, so that a list that cannot be read leaves every file as it was.
        ListStream list;
        if (const int error = list.open(list_path); error != 0) {
            host.show_message(failure(u"无法打开域名列表文件：", list_path, error));
            return;
        }

        OutputStream output;
        const bool output_existed = file_exists(output_path);
        if (const int error = output.open(output_path); error != 0) {
            host.show_message(
                failure(output_existed ? u"无法打开输出文件：" : u"无法创建输出文件：", output_path, error));
            return;
        }
        // Checked again on the open files, in case a path changed since the first check.
        if (same_file(list.fd(), output.fd())) {
            host.show_message(u"输出文件不能是域名列表文件本身！");
            return;
        }
        if (const int error = output.truncate(); error != 0) {
            host.show_message(failure(u"无法打开输出文件：", output_path, error));
            return;
        }

        end_of_run.started();
        LineSettings settings(pre_del_length, last_del_length, domain_kind_length);
        settings.read(host);
        const std::uint64_t bytes_total = list.size();
        std::u16string decoded;
        std::string_view line;
        bool closing = false;

        while (!closing) {
            // Lines without the required text, or whose bytes end neither in the domain kind
            // nor in what trimming would take away, or plain ASCII lines whose name before the
            // kind fails the length, are rejected whatever else they hold: pass over them a
            // block at a time, but never over the window's next turn.
            const std::string_view needle = settings.quick().needle();
            const std::string_view kind = settings.quick().kind();
            if (!needle.empty() || !kind.empty()) {
                for (std::int64_t room = host.lines_before_turn(); room > 0;) {
                    std::uint64_t skipped = 0;
                    if (!needle.empty()) skipped += list.skip_lines_without(needle, static_cast<std::uint64_t>(room));
                    if (!kind.empty() && static_cast<std::uint64_t>(room) > skipped)
                        skipped +=
                            list.skip_lines_failing_kind(kind, settings.quick().length_limit(), settings.get().at_most,
                                                         static_cast<std::uint64_t>(room) - skipped);
                    if (skipped == 0) break;
                    host.skip_lines(static_cast<std::int64_t>(skipped));
                    room -= static_cast<std::int64_t>(skipped);
                    // With one test alone a second pass would find nothing more to pass over.
                    if (needle.empty() || kind.empty()) break;
                }
            }
            // With every test off, lines trimming leaves whole and ended by the list's first
            // terminator are written as they stand, a stretch at a time.
            if (settings.quick().copies_all()) {
                if (const std::int64_t room = host.lines_before_turn(); room > 0) {
                    std::string_view stretch;
                    if (const std::uint64_t taken = list.take_plain_lines(static_cast<std::uint64_t>(room), stretch);
                        taken > 0) {
                        if (!output.write_bytes(stretch)) break;
                        host.skip_lines(static_cast<std::int64_t>(taken));
                    }
                }
            }
            if (!list.next_line(line)) break;
            bool written = true;
            if (settings.quick().rejects(line)) {
                // Nothing to write.
            } else if (cp936::is_ascii(line)) {
                const AsciiFilterResult result = filter_line(line, settings.get());
                if (result.accepted) written = output.write_line(result.cleaned, list.terminator());
            } else {
                cp936::decode(line, decoded);
                const FilterResult result = filter_line(std::u16string_view(decoded), settings.get());
                if (result.accepted) {
                    // The cleaned text is a range of characters; write the bytes they came from.
                    const auto first = static_cast<std::size_t>(result.cleaned.data() - decoded.data());
                    const std::size_t begin = cp936::byte_offset(line, first);
                    const std::size_t size = cp936::byte_offset(line.substr(begin), result.cleaned.size());
                    written = output.write_line(line.substr(begin, size), list.terminator());
                }
            }
            if (!written) break;
            switch (host.process_pending_events(list.bytes_consumed(), bytes_total)) {
                case Turn::unchanged: break;
                case Turn::changed: settings.read(host); break;
                case Turn::closing: closing = true; break;
            }
        }
        host.reading_ended();

        if (closing) {
            // The window is going away: keep what was written, say nothing.
            output.close();
            return;
        }
        if (output.error() != 0) {
            const int error = output.error();
            output.close();
            host.show_message(failure(u"写入输出文件失败：", output_path, error));
            return;
        }
        if (list.error() != 0) {
            output.close();
            host.show_message(failure(u"读取域名列表文件失败：", list_path, list.error()));
            return;
        }
        // The finished message only once every byte has reached the file.
        if (const int error = output.close(); error != 0) {
            host.show_message(failure(u"写入输出文件失败：", output_path, error));
            return;
        }
        host.show_message(u"生成完毕！");
    } catch (const std::bad_alloc&) {
        host.reading_ended();
        host.show_message(u"内存不足，生成已中止。");
    }
}

}  // namespace tarvolen

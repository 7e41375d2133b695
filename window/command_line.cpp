// SPDX-License-Identifier: MIT
#include "window/command_line.hpp"

#include "files/paths.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace tarvolen {
namespace {

using Outcome = WindowCommandLine::Outcome;

// Decides which arguments belong to an option. take_option switches on it, so that a value is
// stepped over and not mistaken for the list file: in "tarvolen -platform xcb a.txt", xcb goes
// with -platform and a.txt is the list.
enum class Takes {
    nothing,            // a flag
    value,              // the next argument, as Qt reads it
    value_or_attached,  // the next argument, or attached as -name=value
    attached_only,      // only as -name=value
};

// One option as the parser reads it and the help shows it.
struct Entry {
    const char* name;  // without dashes
    Takes takes;
    // For attached_only the text itself starts with "=", because entry_text then puts no space
    // before it.
    const char* argument;  // shown after the name; nullptr for none
    const char* chinese;
    const char* english;
};

// Ours, written -h or --help: one dash for a letter, two for a word.
struct Own {
    Outcome outcome;
    bool all;  // --help-all
    Entry entry;
    const char* letter;  // the one-letter spelling, or nullptr
};

// Searched before qt_options, and printed by the help in this order.
const Own own_options[] = {
    {Outcome::help, false, {"help", Takes::nothing, nullptr, "显示本帮助", "show this help"}, "h"},
    {Outcome::help,
     true,
     {"help-all", Takes::nothing, nullptr, "同上，并列出窗口程序接受的 Qt 选项",
      "the same, with the options of Qt the window takes"},
     nullptr},
    {Outcome::version, false, {"version", Takes::nothing, nullptr, "显示版本", "show the version"}, "V"},
};

// Qt's options, which QGuiApplication and QApplication take off the command line, written with
// one dash or two as Qt accepts them; the list file is whatever is left.
const Entry qt_options[] = {
    {"platform", Takes::value, "NAME", "显示窗口的平台插件，如 xcb、wayland、offscreen",
     "the platform plugin that shows the window: xcb, wayland, offscreen"},
    {"platformpluginpath", Takes::value, "PATH", "平台插件所在的文件夹", "the folder of the platform plugins"},
    {"platformtheme", Takes::value, "NAME", "平台主题插件", "the platform theme plugin"},
    {"plugin", Takes::value, "NAME", "再加载一个输入设备插件", "load one more input device plugin"},
    {"display", Takes::value, "DISPLAY", "X11：窗口所在的显示", "X11: the display that shows the window"},
    {"qwindowgeometry", Takes::value, "GEOMETRY", "窗口的大小和位置，如 +100+100",
     "the window's size and place, as in +100+100"},
    {"geometry", Takes::value, "GEOMETRY", "X11：同 -qwindowgeometry", "X11: the same as -qwindowgeometry"},
    {"qwindowtitle", Takes::value, "TITLE", "窗口的标题", "the window's title"},
    {"title", Takes::value, "TITLE", "X11：同 -qwindowtitle", "X11: the same as -qwindowtitle"},
    {"qwindowicon", Takes::value, "ICON", "窗口的图标", "the window's icon"},
    {"icon", Takes::value, "ICON", "X11：同 -qwindowicon", "X11: the same as -qwindowicon"},
    {"session", Takes::value, "ID", "恢复会话管理器保存的会话", "restore a session the session manager saved"},
    {"style", Takes::value_or_attached, "STYLE", "Qt 的样式（窗口总使用自己的经典样式）",
     "Qt's style (the window always keeps its classic one)"},
    {"stylesheet", Takes::value_or_attached, "FILE", "Qt 的样式表", "a Qt style sheet"},
    {"reverse", Takes::nothing, nullptr, "从右到左排列界面", "lay the interface out right to left"},
    {"widgetcount", Takes::nothing, nullptr, "退出时报告剩下的控件数", "report the widgets left at the end"},
    {"nograb", Takes::nothing, nullptr, "X11：从不独占鼠标和键盘", "X11: never grab the mouse and the keyboard"},
    {"dograb", Takes::nothing, nullptr, "X11：允许独占鼠标和键盘", "X11: allow grabbing the mouse and keyboard"},
    {"qmljsdebugger", Takes::attached_only, "=PORT", "QML 调试器（本程序没有 QML）",
     "the QML debugger (the program has no QML)"},
};

const char* const help_head =
    "用法 / usage: tarvolen [选项 / options] [列表文件 / LIST]\n"
    "\n"
    "按条件筛选域名列表文件的窗口程序，界面为简体中文；同样的筛选（条件更多）\n"
    "由命令 tarvolen-filter 完成。给出的列表文件在窗口出现后填入“列表文件...”\n"
    "旁的文本框，生成仍由“开 始  生 成”开始。\n"
    "A window that filters a domain-name list file, its interface in Simplified\n"
    "Chinese; the command tarvolen-filter does the same filtering with more criteria.\n"
    "A LIST given goes into the box beside 列表文件... once the window is up; the run\n"
    "still starts only from 开 始  生 成.\n";

// The statuses listed here must agree with what answer_on_terminal returns.
const char* const help_tail =
    "\n"
    "退出状态 / exit status:\n"
    "  0  关闭了窗口，或显示了帮助或版本 / the window was closed, or help or version shown\n"
    "  2  选项有误 / a wrong option\n";

// The column is counted in bytes, which works because names, letters and argument labels are plain
// ASCII. "  -h, --help" is 12 bytes and is padded to 24; "  -platformpluginpath PATH" is 26, so
// its descriptions begin on the next line.
std::string entry_text(const Entry& e, const char* letter, const char* dashes) {
    std::string label = "  ";
    if (letter) label += std::string("-") + letter + ", ";
    label += dashes;
    label += e.name;
    if (e.argument) label += (e.takes == Takes::attached_only ? "" : " ") + std::string(e.argument);
    // The descriptions start in one column, as in tarvolen-filter's help; a longer label has a line of its own.
    if (label.size() < 24)
        label.resize(24, ' ');
    else
        label += "\n" + std::string(24, ' ');
    return label + e.chinese + "\n" + std::string(24, ' ') + e.english + "\n";
}

// Gives, for instance, "无法识别的选项 (unknown option): --foo". It has no program name and no newline;
// answer_on_terminal adds both.
std::string usage_text(const char* chinese, const char* english, std::string_view value) {
    return std::string(chinese) + " (" + english + "): " + std::string(value);
}

// The option as written, up to a "=" that attaches its value.
std::string_view option_name(std::string_view written) { return written.substr(0, written.find('=')); }

// Made for one pass: read() walks the arguments while take_option moves the same index i_ past
// values and records what it finds in the members. The flags and line_ are not reset, so each
// command line needs a new Reader, and the arguments must outlive it because only a span is held.
class Reader {
public:
    explicit Reader(std::span<const std::string> arguments) : arguments_(arguments) {}

    WindowCommandLine read() {
        bool lists_only = false;
        bool list_seen = false;
        // Starts past the program's name. With no arguments at all the loop does not run and the
        // outcome stays run.
        for (i_ = 1; i_ < arguments_.size(); ++i_) {
            const std::string& argument = arguments_[i_];
            // An empty argument or a lone "-" is too short to be an option and counts as a list
            // name, as does everything after "--".
            const bool option = !lists_only && argument.size() > 1 && argument.front() == '-';
            if (!option) {
                // Only the first list is taken, as a file manager passes one.
                if (!list_seen) line_.list = argument;
                // A flag of its own, not a test for an empty line_.list: an empty first name still
                // counts as the first, so a later one does not replace it.
                list_seen = true;
                continue;
            }
            // Only the first "--" gets here; a second one is already read as a list name.
            if (argument == "--") {
                lists_only = true;
                continue;
            }
            // The first wrong option ends the reading, so "--help --foo" is a usage error and
            // shows no help.
            if (!take_option(argument)) return line_;
        }
        // Answered only after every argument has been checked. Help wins over version in whichever
        // order they were written.
        if (help_) {
            line_.outcome = Outcome::help;
            line_.text = window_help_text(help_all_);
        } else if (version_) {
            line_.outcome = Outcome::version;
            line_.text = window_version_text();
        }
        return line_;
    }

private:
    // False after a usage error.
    bool take_option(std::string_view written) {
        const std::string_view name = option_name(written);
        // A bare "=" is enough: "--style=" counts as attached, with an empty value.
        const bool attached = name.size() != written.size();
        for (const Own& own : own_options) {
            // The dashes must match exactly here, unlike for Qt's options: "-help" is not taken as
            // "--help" and ends up as an unknown option.
            const bool spelled =
                name == std::string("--") + own.entry.name || (own.letter && name == std::string("-") + own.letter);
            if (!spelled) continue;
            if (attached) return error("这个选项不带值", "this option takes no value", name);
            if (own.outcome == Outcome::help) help_ = true;
            if (own.outcome == Outcome::version) version_ = true;
            // Kept once set, so "--help-all --help" still lists Qt's options.
            help_all_ = help_all_ || own.all;
            return true;
        }
        // The name starts with "-" whenever read() calls this, so the cut stays in range; "--=x"
        // merely leaves an empty name, which matches no entry.
        const std::string_view bare = name.substr(name.starts_with("--") ? 2 : 1);
        for (const Entry& qt : qt_options) {
            if (bare != qt.name) continue;
            switch (qt.takes) {
                case Takes::nothing:
                    if (attached) return error("这个选项不带值", "this option takes no value", name);
                    return true;
                // A value, if there is one, sits in this same argument, so the next one is left
                // alone.
                case Takes::attached_only: return true;
                case Takes::value_or_attached:
                    // "-style=x" is complete in itself; a plain "-style" goes on to take the next
                    // argument.
                    if (attached) return true;
                    [[fallthrough]];
                case Takes::value:
                    // Qt reads the next argument whatever it is, so a value may start with "-".
                    if (attached)
                        return error("Qt 的选项的值要另给一个参数", "Qt's option takes its value as the next argument",
                                     name);
                    // Moves i_ onto the value, and the loop in read() then steps past it: with
                    // -platform at 1 and xcb at 2, reading resumes at 3. If -platform is the last
                    // argument, i_ reaches the size and the value is missing.
                    if (++i_ >= arguments_.size()) return error("选项缺少值", "the option needs a value", name);
                    return true;
            }
        }
        // Shows the argument whole, with any attached value, where the other errors show just the
        // name.
        return error("无法识别的选项", "unknown option", written);
    }

    // Always returns false, so that take_option can fill in the error and stop in one statement.
    bool error(const char* chinese, const char* english, std::string_view value) {
        line_.outcome = Outcome::usage_error;
        line_.text = usage_text(chinese, english, value);
        return false;
    }

    std::span<const std::string> arguments_;
    std::size_t i_ = 1;
    WindowCommandLine line_;
    bool help_ = false, help_all_ = false, version_ = false;
};

}  // namespace

WindowCommandLine read_window_command_line(std::span<const std::string> arguments) { return Reader(arguments).read(); }

// Shows Qt's options with one dash and the program's own with two, though take_option accepts
// either for Qt's.
std::string window_help_text(bool with_qt_options) {
    std::string text = help_head;
    text += "\n选项 / options:\n";
    for (const Own& own : own_options) text += entry_text(own.entry, own.letter, "--");
    if (with_qt_options) {
        text += "\nQt 的选项（一个或两个“-”）/ Qt's options (one \"-\" or two):\n";
        for (const Entry& qt : qt_options) text += entry_text(qt, nullptr, "-");
    }
    text += help_tail;
    return text;
}

// The literals are joined at compile time, so TARVOLEN_VERSION must itself be a string literal.
std::string window_version_text() { return "tarvolen " TARVOLEN_VERSION "\n"; }

int answer_on_terminal(const WindowCommandLine& line) {
    switch (line.outcome) {
        case Outcome::help:
        // A failed write gives 2, so a script does not take cut-off help for success.
        case Outcome::version: return write_all(STDOUT_FILENO, line.text) ? 0 : 2;
        // The result of this write is not looked at, since the status is 2 either way.
        case Outcome::usage_error:
            write_all(STDERR_FILENO,
                      "tarvolen: " + line.text + "\n请用 tarvolen --help 查看用法 (see tarvolen --help)\n");
            return 2;
        // Nothing to print: the outcome run returns 0 without writing.
        case Outcome::run: break;
    }
    return 0;
}

}  // namespace tarvolen

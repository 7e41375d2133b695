// SPDX-License-Identifier: MIT
#include "cli/qt_options.hpp"

#include "filter/filter_line.hpp"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

namespace tarvolen::cli {
namespace {

using Outcome = ParsedOptions::Outcome;
using namespace Qt::StringLiterals;

const char* const description =
    "按条件筛选域名列表文件（GBK 编码，每行一个域名），\n"
    "把符合条件的行按原顺序写到输出文件。\n"
    "Filters a domain list file (GBK text, one domain per line) into OUTPUT,\n"
    "keeping the lines that meet every criterion given, in their order.\n"
    "\n"
    "不给任何条件时保留每一行（去掉首尾空格和要删除的文字）。\n"
    "With no criterion every line is kept, trimmed and stripped of the texts\n"
    "given to --pre-del and --last-del.\n"
    "\n"
    "退出状态 / exit status:\n"
    "  0  生成完毕 / finished\n"
    "  1  文件出错，原因写在标准错误 / a file failed; the reason is on stderr\n"
    "  2  选项或参数有误 / a wrong option or value\n"
    "\n"
    "示例 / examples:\n"
    "  tarvolen-filter --pre-del \"[\" --last-del \"]\" --kind .cn deleted.txt cn.txt\n"
    "  tarvolen-filter --kind .com --length 4 --exact --letters zone.txt four.txt";

// Puts the Chinese text on one line and the English on the next, as the help shows them for an
// option or argument.
QString both(const char* chinese, const char* english) {
    return QString::fromUtf8(chinese) + u'\n' + QString::fromUtf8(english);
}

// QString already holds UTF-16, so the units are copied without any decoding.
std::u16string to_u16(const QString& text) { return text.toStdU16String(); }

// The text as the run will see it once it has trimmed the box.
std::u16string_view trimmed(const std::u16string& text) { return detail::trim(std::u16string_view(text)); }

// Builds "Chinese (English): value", leaving out the colon when the value is empty. There is no
// newline at the end, unlike in the version text.
ParsedOptions usage_error(const char* chinese, const char* english, const QString& value = {}) {
    ParsedOptions parsed;
    parsed.outcome = Outcome::usage_error;
    parsed.text = QString::fromUtf8(chinese) + u" ("_s + QString::fromUtf8(english) + u')';
    if (!value.isEmpty()) parsed.text += u": "_s + value;
    return parsed;
}

}  // namespace

// Works in stages, each returning at once: syntax, help, version, positional arguments, then the
// values. After a usage error the settings may be partly filled, so the outcome has to be looked
// at first.
ParsedOptions parse_options(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(description));
    // Help and version are ordinary options here, answered through the outcome further down; the
    // parser itself neither prints nor exits for them.
    const QCommandLineOption help(QStringList{u"h"_s, u"help"_s}, both("显示本帮助", "show this help"));
    const QCommandLineOption version(QStringList{u"v"_s, u"version"_s}, both("显示版本", "show the version"));

    const QCommandLineOption contains(u"contains"_s,
                                      both("包含字符：域名主体（第一个“.”之前）含有的文字",
                                           "text that must occur in the name part, starting before the first \".\""),
                                      u"TEXT"_s);
    const QCommandLineOption kind(u"kind"_s,
                                  both("域名种类：第一个“.”起的部分恰好是它，如 .com.cn",
                                       "domain kind: the rest of the line from the first \".\" must be exactly this"),
                                  u"SUFFIX"_s);
    const QCommandLineOption length(
        u"length"_s,
        both("域名位数：域名主体的字数，1 到 20；缺省不限", "name length, 1 to 20 characters; absent: any length"),
        u"N"_s);
    const QCommandLineOption exact(u"exact"_s, both("恰好 --length 位（缺省为“包含小于”）",
                                                    "the name part is exactly --length long (default: at most)"));
    const QCommandLineOption digits(u"digits"_s, both("域名样式：纯数字", "domain style: digits only"));
    const QCommandLineOption letters(
        u"letters"_s, both("域名样式：纯字母（不含数字和“-”）", "domain style: letters only (no digit, no \"-\")"));
    const QCommandLineOption pre_del(
        u"pre-del"_s, both("前删除：行首的这段文字被删去", "text deleted from the front of each line"), u"TEXT"_s);
    const QCommandLineOption last_del(
        u"last-del"_s, both("后删除：行尾的这段文字被删去", "text deleted from the end of each line"), u"TEXT"_s);
    const QCommandLineOption quiet(QStringList{u"q"_s, u"quiet"_s}, both("不显示进度条", "show no progress bar"));
    const QCommandLineOption stats(u"stats"_s,
                                   both("最后在标准错误写一行 \"read N lines, kept M\"",
                                        "print \"read N lines, kept M\" as the last line on standard error"));
    // An option has to be in this list to be recognised: one that is declared above but left out
    // would be refused as unknown on the command line.
    for (const QCommandLineOption* option :
         {&help, &version, &contains, &kind, &length, &exact, &digits, &letters, &pre_del, &last_del, &quiet, &stats})
        parser.addOption(*option);
    // Positional arguments declared here shape the help text alone; the parser does not enforce
    // their number, which is why it is checked by hand below.
    parser.addPositionalArgument(u"LIST"_s,
                                 both("域名列表文件；- 为标准输入", "the domain list file; - reads standard input"));
    parser.addPositionalArgument(
        u"OUTPUT"_s, both("输出文件；不给出或 - 为标准输出", "the output file; absent or - writes standard output"),
        u"[OUTPUT]"_s);

    // Fails on an unknown option or a missing value. This comes before the help test, so a wrong
    // option is reported even when --help stands beside it.
    if (!parser.parse(arguments)) return usage_error("选项有误", "wrong option", parser.errorText());

    ParsedOptions parsed;
    // Tested ahead of the positional arguments, so that --help works without a LIST; it also wins
    // over --version.
    if (parser.isSet(help)) {
        parsed.outcome = Outcome::help;
        // Named as the program is installed, not by the path it was started through.
        parsed.text = parser.helpText();
        // The list must not be empty for first(), hence the guard. replace() changes each
        // occurrence in the text.
        if (!arguments.isEmpty()) parsed.text.replace(arguments.first(), QCoreApplication::applicationName());
        return parsed;
    }
    if (parser.isSet(version)) {
        parsed.outcome = Outcome::version;
        parsed.text = QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n';
        return parsed;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) return usage_error("缺少域名列表文件 LIST", "LIST is missing");
    // mid(2) quotes just the surplus: for the arguments a b c d the message ends in "c d".
    if (positional.size() > 2) return usage_error("参数过多", "too many arguments", positional.mid(2).join(u' '));
    // An empty argument still counts as one, for instance a quoted shell variable that is unset,
    // so the count above does not catch it.
    if (positional[0].isEmpty()) return usage_error("域名列表文件名为空", "LIST is empty");
    if (positional.size() == 2 && positional[1].isEmpty()) return usage_error("输出文件名为空", "OUTPUT is empty");

    ConsoleSettings& s = parsed.settings;
    // The standard streams become device paths, so the settings carry a path in each case. A
    // missing OUTPUT and "-" come out the same.
    s.list_path = positional[0] == u"-" ? u"/dev/stdin" : to_u16(positional[0]);
    s.output_path = positional.size() < 2 || positional[1] == u"-" ? u"/dev/stdout" : to_u16(positional[1]);
    // value() gives an empty string for an option that was not set, so leaving out --contains and
    // giving it an empty text look alike from here on. For a repeated option the last value
    // counts.
    s.contains = to_u16(parser.value(contains));
    s.kind = to_u16(parser.value(kind));
    s.pre_del = to_u16(parser.value(pre_del));
    s.last_del = to_u16(parser.value(last_del));
    s.exact = parser.isSet(exact);
    s.quiet = parser.isSet(quiet);
    s.stats = parser.isSet(stats);

    // Without --length the field keeps the default that ConsoleSettings gives it.
    if (parser.isSet(length)) {
        bool ok = false;
        // Base 10 is fixed, so " 08 " is read as 8 while "0x10" is refused. Text that is no number
        // leaves ok false, and the message quotes the value as typed, before trimming.
        const int n = parser.value(length).trimmed().toInt(&ok, 10);
        if (!ok || n < 1 || n > 20)
            return usage_error("--length 必须是 1 到 20 的整数", "--length takes a whole number from 1 to 20",
                               parser.value(length));
        s.length = n;
    }
    // Has to precede the style below, which would otherwise let --digits win silently when both
    // are set.
    if (parser.isSet(digits) && parser.isSet(letters))
        return usage_error("--digits 与 --letters 只能选一个", "--digits and --letters exclude each other");
    // 2 stands for --digits, 3 for --letters and 0 for neither.
    s.style = parser.isSet(digits) ? 2 : parser.isSet(letters) ? 3 : 0;

    // Either would let no line through at all: the suffix starts at the first ".", and the
    // required text must start before it.
    if (const auto text = trimmed(s.kind); !text.empty() && text.front() != u'.')
        return usage_error("--kind 必须以“.”开头，例如 .com.cn", "--kind must begin with \".\", as in .com.cn",
                           parser.value(kind));
    // Only the first character is tested, after trimming: " .com" is refused, while "a.b" passes
    // because it can start before the first ".". A text that trims to nothing passes too. The
    // message quotes the untrimmed value.
    if (const auto text = trimmed(s.contains); !text.empty() && text.front() == u'.')
        return usage_error("--contains 不能以“.”开头", "--contains cannot begin with \".\"", parser.value(contains));
    // The outcome is still run, its initial value, since no branch above has returned.
    return parsed;
}

}  // namespace tarvolen::cli

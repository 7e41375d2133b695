// SPDX-License-Identifier: MIT
#include "cli/options.hpp"

#include "files/unicode_text.hpp"
#include "rules/filter_line.hpp"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <set>
#include <string_view>

namespace tarvolen::cli {
namespace {

using Outcome = ParsedOptions::Outcome;

// Codes getopt_long returns: the short letter where an option has one, else one of these.
enum Code : int {
    // With a "-" at the head of its option string, getopt_long returns 1 for an argument that is
    // no option, so this value is fixed by getopt and lists pass through Reader::take like
    // options.
    list_argument = 1,
    // Counting from 256 keeps these codes clear of every short letter; option_label and
    // parse_options rely on that when they test a code against 256.
    contains = 256,
    exclude,
    starts_with,
    ends_with,
    kind,
    length,
    exact,
    digits,
    letters,
    ascii_letters,
    no_digits,
    no_hyphen,
    without,
    shape,
    mask,
    regex,
    pre_del,
    last_del,
    encoding,
    threads,
    no_progress,
    stats,
    // From here on the values must agree with the letters in the option string given to
    // getopt_long. Short and long form then return the same code, and one case in Reader::take
    // serves both.
    ignore_case = 'i',
    output = 'o',
    count = 'c',
    quiet = 'q',
    version = 'V',
    help = 'h',
};

// One option as getopt_long reads it and as the help shows it. `marked` options are the
// name-part tests that a line without a "." always fails.
struct Entry {
    const char* name;
    Code code;
    const char* argument;  // nullptr for a flag
    // Only the help reads this, to print the star; changing it changes no test.
    bool marked;
    const char* chinese;
    const char* english;
    const char* example;
};

// An entry in these tables makes an option known to getopt_long and to the help, but its effect
// needs a Code and a case in Reader::take, whose default accepts an unhandled code without a word.
// A value wanted as decoded text also needs its code in takes_text, and one that may be given only
// once needs it in once_.
const Entry cleaning[] = {
    {"pre-del", pre_del, "TEXT", false, "前删除：行首的这段文字被删去", "TEXT is deleted from the front of a line",
     "--pre-del \"[\""},
    {"last-del", last_del, "TEXT", false, "后删除：行尾的这段文字被删去", "TEXT is deleted from the end of a line",
     "--last-del \"]\""},
};

const Entry reading[] = {
    {"encoding", encoding, "ENCODING", false, "列表的编码：auto（缺省，按每个列表的内容判断）、gbk 或 utf-8",
     "the lists' encoding: auto (the default: judged from each list), gbk or utf-8", "--encoding utf-8"},
    {"threads", threads, "N", false, "用 N 个线程筛选（缺省为处理器核数；1 为单线程）；输出不变",
     "judge the lines on N threads (default: one for each core; 1: a single thread); the output is the same",
     "--threads 4"},
};

// "length" stands here twice, since its two forms differ in their help and in the star. Both carry
// the same code and both take a value, so long_options can register the first and pass over the
// second.
const Entry criteria[] = {
    {"contains", contains, "TEXT", false, "包含字符：TEXT 在第一个“.”之前开始；可重复，每个都要有",
     "TEXT occurs starting before the first \".\"; repeatable, each must occur", "--contains 88 --contains cn"},
    {"exclude", exclude, "TEXT", true, "域名主体不含 TEXT；可重复", "the name part holds no TEXT; repeatable",
     "--exclude 4 --exclude sb"},
    {"starts-with", starts_with, "TEXT", true, "域名主体以其中一个 TEXT 开头；可重复",
     "the name part starts with one of the TEXTs; repeatable", "--starts-with 88 --starts-with 66"},
    {"ends-with", ends_with, "TEXT", true, "域名主体以其中一个 TEXT 结尾；可重复",
     "the name part ends with one of the TEXTs; repeatable", "--ends-with 8"},
    {"kind", kind, "SUFFIX", false, "域名种类：第一个“.”起的部分恰好是其中之一；可重复，或用逗号分开",
     "domain kind: the part from the first \".\" on is exactly one of them; repeatable or comma-separated",
     "--kind .com,.net --kind .cn"},
    {"length", length, "N", false, "域名位数：域名主体最多 N 个字（1 到 63）；没有“.”的行也算通过",
     "the name part has at most N characters (1 to 63); a line without a \".\" passes", "--length 5"},
    {"length", length, "MIN-MAX", true, "域名主体有 MIN 到 MAX 个字", "the name part has MIN to MAX characters",
     "--length 3-6"},
    {"exact", exact, nullptr, false, "与 --length N 同用：恰好 N 个字", "with --length N: exactly N characters",
     "--length 4 --exact"},
    {"digits", digits, nullptr, false, "域名样式：纯数字", "domain style: digits only", "--digits --kind .com"},
    {"letters", letters, nullptr, false, "域名样式：纯字母（不含数字和“-”，汉字也算）",
     "domain style: no digit and no \"-\" (Chinese counts as letters)", "--letters --kind .cn"},
    {"ascii-letters", ascii_letters, nullptr, true, "域名主体只有英文字母 a–z、A–Z",
     "the name part is only a-z and A-Z", "--ascii-letters --length 4 --exact"},
    {"no-digits", no_digits, nullptr, true, "域名主体不含数字 0–9", "no digit 0-9 in the name part",
     "--no-digits --kind .cn"},
    {"no-hyphen", no_hyphen, nullptr, true, "域名主体不含“-”", "no \"-\" in the name part", "--no-hyphen --digits"},
    {"without", without, "CHARS", true, "域名主体不含这些字符中的任何一个",
     "the name part holds none of these characters", "--without aeiouv04"},
    {"shape", shape, "PATTERN", true, "字形（大写字母 A–Z）：同字母同字符，不同字母不同字符",
     "letters A-Z: same letter, same character; different letters, different ones",
     "--shape AABB  (88cc.com, aabb.com; not aaaa.com)"},
    {"mask", mask, "MASK", true, "逐位：L 字母，N 数字，C 辅音，V 元音 a e i o u，? 任意，其他字符代表自己",
     "per position: L letter, N digit, C consonant, V vowel a e i o u, ? any, others themselves",
     "--mask CVCV   --mask 8NN8   --mask LLNN"},
    {"regex", regex, "RE", true, "清理后的整行某处匹配 RE（RE2 语法，线性时间）",
     "the cleaned line matches RE somewhere (RE2 syntax, linear time)", "--regex '^[0-9]+(88|66)\\.'"},
    {"ignore-case", ignore_case, nullptr, false,
     "英文字母不分大小写（各文字、种类、掩码、--without、--shape、--regex）；输出保持原样",
     "ASCII letters compare without case in every text and test; the output keeps its bytes", "-i --contains ABC"},
};

const Entry outputs[] = {
    {"output", output, "FILE", false, "写到 FILE（缺省为标准输出）；不能是域名列表文件本身",
     "write to FILE (default: standard output); never one of the lists", "-o kept.txt"},
    {"count", count, nullptr, false, "只在标准输出写出保留的行数", "print the number of kept lines instead",
     "-c --kind .cn"},
    {"quiet", quiet, nullptr, false, "什么也不写，只给出退出状态", "write nothing; only the exit status tells",
     "-q --shape AAAA"},
    {"no-progress", no_progress, nullptr, false, "不显示进度条", "show no progress bar", "--no-progress"},
    {"stats", stats, nullptr, false, "最后在标准错误写一行 \"read N lines, kept M\"",
     "print \"read N lines, kept M\" as the last line on standard error", "--stats"},
    {"help", help, nullptr, false, "显示本帮助", "show this help", "--help"},
    {"version", version, nullptr, false, "显示版本", "show the version", "-V"},
};

// The span only refers to its table; the tables have static storage, so it stays valid for the
// whole process.
struct Section {
    const char* title;
    std::span<const Entry> entries;
};

// The order here is the order of the help. The same array feeds long_options, name_of and
// abbreviates_several, so a new table has to be listed here before its options are recognised.
const Section sections[] = {
    {"列表 / lists:", reading},
    {"清理 / cleaning (每行先去掉首尾空格 / every line is trimmed first):", cleaning},
    {"条件 / criteria (都要满足 / all must hold):", criteria},
    {"输出 / output:", outputs},
};

const char* const help_head =
    "用法 / usage: tarvolen-filter [选项 / options] [LIST...]\n"
    "\n"
    "按条件筛选域名列表文件（GBK 或 UTF-8 编码，每行一个域名；也可以是 gzip、bzip2、\n"
    "xz、zstd、lz4 压缩文件或 zip、7z、tar 压缩包），把符合全部条件的行按原顺序写出。\n"
    "多个 LIST 依次读入同一个输出；不给 LIST 或给 - 时读标准输入。\n"
    "Filters domain lists (GBK or UTF-8 text, one domain per line; plain, or compressed:\n"
    "gzip, bzip2, xz, zstd, lz4, zip, 7z, tar), writing the lines that meet every\n"
    "criterion in their order. Several LISTs are read in turn into one output; none,\n"
    "or -, reads standard input.\n"
    "\n"
    "域名主体是清理后的行中第一个“.”之前的部分。没有“.”的行没有域名主体，\n"
    "标有 * 的条件都不通过。\n"
    "The name part is the cleaned line before its first \".\". A line without a \".\"\n"
    "has none and fails every criterion marked *.\n";

const char* const help_tail =
    "\n"
    "退出状态 / exit status:\n"
    "  0  至少保留了一行 / a line was kept\n"
    "  1  一行也没有保留 / no line was kept\n"
    "  2  出错：文件出错或选项有误 / trouble: a file failed, or a wrong option\n"
    "\n"
    "示例 / examples:\n"
    "  tarvolen-filter --pre-del \"[\" --last-del \"]\" --kind .cn -o cn.txt deleted.txt\n"
    "  tarvolen-filter --kind .com --kind .net --length 3-6 --without aeiouv04- zone.txt\n"
    "  tarvolen-filter --shape ABAB --kind .com -c zone1.txt zone2.txt\n";

// Builds the left column of the help, for example "  -o, --output FILE" for an option with a
// letter and "  --contains TEXT" for one without.
std::string option_label(const Entry& e) {
    std::string label = "  ";
    // list_argument is below 256 too, but 1 is no letter to print.
    const bool has_short = e.code < 256 && e.code != list_argument;
    if (has_short) label += std::string("-") + static_cast<char>(e.code) + ", ";
    label += std::string("--") + e.name;
    if (e.argument) label += std::string(" ") + e.argument;
    return label;
}

// Puts both languages on one line and adds the offending value only when there is one: an unknown
// --foo ends in "(unknown option): --foo", while an empty value leaves no dangling colon.
std::string usage_text(const char* chinese, const char* english, std::string_view value = {}) {
    std::string text = std::string(chinese) + " (" + english + ")";
    if (!value.empty()) text += ": " + std::string(value);
    return text;
}

// "N" or "MIN-MAX", whole numbers of at most six digits.
std::optional<std::pair<std::size_t, std::optional<std::size_t>>> read_length(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Six digits at most keep the value to 999999, so the multiplication cannot overflow. An empty
    // text, a sign or an inner space is refused. No range is tested here: 0 and 99 both come
    // through as numbers.
    auto number = [](std::string_view digits) -> std::optional<std::size_t> {
        if (digits.empty() || digits.size() > 6) return std::nullopt;
        std::size_t value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::size_t>(c - '0');
        }
        return value;
    };
    // Without a dash, find gives npos and substr takes the whole text, so "5" and the "3" of "3-6"
    // go through the same call. A leading dash, as in "-5", leaves an empty first number and is
    // refused.
    const std::size_t dash = text.find('-');
    const auto first = number(text.substr(0, dash));
    if (!first) return std::nullopt;
    if (dash == std::string_view::npos) return std::pair{*first, std::optional<std::size_t>()};
    // All that follows the first dash has to be digits: "3-" leaves nothing and "3-6-9" leaves
    // "6-9", so both are refused. Which of the two numbers is larger is not compared here.
    const auto second = number(text.substr(dash + 1));
    if (!second) return std::nullopt;
    return std::pair{*first, std::optional<std::size_t>(*second)};
}

// Gathers one command line: take() is called for each option and list in their order and writes
// straight into the result, then finish() is called once. What depends on several options waits in
// the flags below until finish(), so that the order in which the user gives them does not matter.
class Reader {
public:
    // o_ and c_ are references into parsed, so parsed has to outlive the reader and stay where it
    // is while the reader is used.
    explicit Reader(ParsedOptions& parsed) : parsed_(parsed), o_(parsed.options), c_(parsed.options.criteria) {}

    // One option with its value (empty for a flag); false after a usage error.
    bool take(int code, const char* name, std::string_view value) {
        // The set holds codes, not names, so "-o a --output b" counts as a repeat. Codes outside
        // once_ are not recorded, and flags such as -c may be repeated without harm.
        if (once_.contains(code) && !seen_.insert(code).second)
            return error(usage_text((std::string("--") + name + " 只能给一次").c_str(),
                                    (std::string("--") + name + " may be given once").c_str()));
        // Stays empty for the codes that takes_text leaves out; their cases read the raw value
        // instead.
        std::u16string text;
        if (takes_text(code)) {
            const auto decoded = well_formed_utf16_text(value);
            if (!decoded)
                return error(usage_text((std::string("--") + name + " 的值不是 UTF-8 文字").c_str(),
                                        (std::string("the value of --") + name + " is not UTF-8").c_str()));
            // Texts are trimmed as the window trims its boxes; a regex is taken as it stands.
            text = code == regex ? *decoded : std::u16string(detail::trim(std::u16string_view(*decoded)));
        }
        switch (code) {
            case list_argument: o_.lists.emplace_back(value); break;
            case contains: c_.contains.push_back(text); break;
            case exclude: c_.exclude.push_back(text); break;
            case starts_with: c_.starts_with.push_back(text); break;
            case ends_with: c_.ends_with.push_back(text); break;
            case kind: split_kinds(text); break;
            case length: return read_length_option(value);
            case exact: exact_ = true; break;
            case digits: digits_ = true; break;
            case letters: letters_ = true; break;
            case ascii_letters: c_.ascii_letters = true; break;
            case no_digits: c_.no_digits = true; break;
            case no_hyphen: c_.no_hyphen = true; break;
            case without: c_.without = text; break;
            case shape: c_.shape = text; break;
            case mask: c_.mask = text; break;
            // The pattern is stored as the bytes that were given; decoding it above served only to
            // refuse a value that is not UTF-8.
            case regex: c_.regex = std::string(value); break;
            case ignore_case: c_.ignore_case = true; break;
            case pre_del: o_.pre_del = text; break;
            case encoding: return read_encoding(text);
            case threads: return read_threads(value);
            case last_del: o_.last_del = text; break;
            case output:
                // In o_.output an empty name already means standard output, so an empty value has
                // to be refused here or "--output=" would be taken for it.
                if (value.empty()) return error(usage_text("输出文件名为空", "the output file name is empty"));
                o_.output = value == "-" ? "" : std::string(value);
                // Remembered apart from the name, which is empty after "-o -"; finish() can so
                // refuse -q or -c together with any -o, even that one.
                output_given_ = true;
                break;
            case count: o_.count = true; break;
            case quiet: o_.quiet = true; break;
            case no_progress: o_.no_progress = true; break;
            case stats: o_.stats = true; break;
            // Help does not end the reading: a usage error in a later option still wins, and
            // finish() decides between help and version.
            case help: help_ = true; break;
            case version: version_ = true; break;
            default: break;
        }
        return true;
    }

    // Sets the outcome and its reason together, and returns false so that a case can refuse and
    // leave take() in one statement.
    bool error(std::string text) {
        parsed_.outcome = Outcome::usage_error;
        parsed_.text = std::move(text);
        return false;
    }
    // The same for finish(), which returns nothing: "return fail(...)" is allowed there because
    // both are void.
    void fail(std::string text) { error(std::move(text)); }

    // The checks that need the whole command line, then the criteria compiled.
    void finish() {
        // Help comes before version and before every check below, so "--help --digits --letters"
        // shows the help rather than a conflict. The criteria stay unset on these two paths.
        if (help_) {
            parsed_.outcome = Outcome::help;
            parsed_.text = help_text();
            return;
        }
        if (version_) {
            parsed_.outcome = Outcome::version;
            parsed_.text = version_text();
            return;
        }
        // The test stands here and not in take(), so that an empty list name does not get in the
        // way of --help or --version.
        for (const std::string& list : o_.lists)
            if (list.empty()) return fail(usage_text("域名列表文件名为空", "a LIST name is empty"));
        if (digits_ && letters_)
            return fail(usage_text("--digits 与 --letters 只能选一个", "--digits and --letters exclude each other"));
        // With both flags ruled out together above, the order of the two tests does not matter;
        // neither flag means any style.
        c_.style = digits_ ? NameStyle::DigitsOnly : letters_ ? NameStyle::LettersOnly : NameStyle::Any;
        if (c_.length == LengthForm::range && exact_)
            return fail(usage_text("--exact 不能与范围 --length MIN-MAX 同用",
                                   "--exact cannot go with a range --length MIN-MAX"));
        // Done only now because --exact may come before --length. For "--length 4 --exact",
        // read_length_option stored at_most with length_max 4, and only the form changes here; the
        // number stays.
        if (c_.length == LengthForm::at_most && exact_) c_.length = LengthForm::exactly;
        if (o_.quiet && output_given_)
            return fail(usage_text("-q 什么也不写，不能与 -o 同用", "-q writes nothing, so it cannot go with -o"));
        if (o_.count && output_given_)
            return fail(usage_text("-c 把行数写到标准输出，不能与 -o 同用",
                                   "-c prints the count on standard output, so it cannot go with -o"));
        // Compiled after the conflicts between options are ruled out, so those are reported first.
        // A request that cannot be compiled comes back without criteria, and its error already has
        // both languages and the value for usage_text.
        CompiledCriteria compiled = Criteria::compile(c_);
        if (!compiled.criteria)
            return fail(
                usage_text(compiled.error.chinese.c_str(), compiled.error.english.c_str(), compiled.error.value));
        // The only way through finish() that leaves the outcome at its default, run; a caller
        // seeing run may therefore rely on the criteria being set.
        parsed_.criteria = std::move(compiled.criteria);
    }

private:
    // Lengths and thread counts are left out because they are parsed from the raw characters, and
    // lists and the output because a file name is kept as its bytes, whether or not they are
    // UTF-8.
    static bool takes_text(int code) {
        switch (code) {
            case contains:
            case exclude:
            case starts_with:
            case ends_with:
            case kind:
            case without:
            case shape:
            case mask:
            case regex:
            case pre_del:
            case last_del:
            case encoding: return true;
            default: return false;
        }
    }

    // Several suffixes in one value, separated by commas, each trimmed.
    void split_kinds(std::u16string_view text) {
        // For ".com,.net" the first comma is at 4, giving ".com", and the search goes on from 5.
        // There it finds none: comma is npos, and substr cuts the oversized length down to the
        // rest, ".net". Empty pieces are kept, so ".com," adds ".com" and an empty kind. Repeated
        // --kind options add to the same list.
        for (std::size_t from = 0;;) {
            const std::size_t comma = text.find(u',', from);
            c_.kinds.emplace_back(detail::trim(text.substr(from, comma - from)));
            if (comma == std::u16string_view::npos) break;
            from = comma + 1;
        }
    }

    bool read_encoding(const std::u16string& text) {
        // The comparison uses a folded copy, so that the message below can still show the value in
        // the user's own spelling.
        std::u16string name = text;
        for (char16_t& c : name) c = static_cast<char16_t>(detail::fold_ascii(c));
        if (name == u"auto") {
            o_.encoding = EncodingOption::automatic;
        } else if (name == u"gbk") {
            o_.encoding = EncodingOption::cp936;
        } else if (name == u"utf-8") {
            o_.encoding = EncodingOption::utf8;
        } else {
            std::string value;
            // Each UTF-16 unit outside ASCII becomes one "?", which keeps the message plain text
            // without converting back; a character made of a surrogate pair shows as two.
            for (const char16_t c : text) value += c < 0x80 ? static_cast<char>(c) : '?';
            return error(
                usage_text("--encoding 只能是 auto、gbk 或 utf-8", "--encoding takes auto, gbk or utf-8", value));
        }
        return true;
    }

    bool read_threads(std::string_view value) {
        unsigned n = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // from_chars stops at the first character that is no digit and skips no leading space, so
        // the end has to be compared as well: "4x" stops after the 4 and is refused. A number too
        // large for unsigned arrives as an error in ec. 0 is refused because BatchOptions uses it
        // for one thread per core.
        if (ec != std::errc() || end != value.data() + value.size() || n < 1 || n > 1024)
            return error(usage_text("--threads 必须是 1 到 1024 的整数",
                                    "--threads takes a whole number from 1 to 1024", value));
        o_.threads = n;
        return true;
    }

    bool read_length_option(std::string_view value) {
        const auto read = read_length(value);
        if (!read)
            return error(usage_text("--length 必须是 1 到 63 的整数 N，或范围 MIN-MAX，例如 3-6",
                                    "--length takes a whole number N from 1 to 63, or a range MIN-MAX such as 3-6",
                                    value));
        // A second number, and not its size, makes a range: "4-4" is one too, and finish() will
        // not let it go with --exact. For a plain N, length_min is left as it was.
        if (read->second) {
            c_.length = LengthForm::range;
            c_.length_min = read->first;
            c_.length_max = *read->second;
        } else {
            c_.length = LengthForm::at_most;
            c_.length_max = read->first;
        }
        return true;
    }

    ParsedOptions& parsed_;
    BatchOptions& o_;
    CriteriaRequest& c_;
    // Options with a single place for their value, where a second one would silently replace the
    // first. The repeatable texts and kinds are left out because they add up, and flags because
    // repeating them changes nothing.
    const std::set<int> once_{length, without, shape, mask, regex, pre_del, last_del, output, encoding, threads};
    std::set<int> seen_;
    bool exact_ = false, digits_ = false, letters_ = false, help_ = false, version_ = false, output_given_ = false;
};

// Makes getopt_long's table from the help's tables, so the two cannot name different options. The
// null flag pointer makes getopt_long return the entry's code. The names are string literals, so
// the pointers outlive this function.
std::vector<option> long_options() {
    std::vector<option> out;
    for (const Section& section : sections)
        for (const Entry& e : section.entries)
            if (std::none_of(out.begin(), out.end(),
                             [&](const option& o) { return std::string_view(o.name) == e.name; }))
                out.push_back(option{e.name, e.argument ? required_argument : no_argument, nullptr, e.code});
    // getopt_long finds the end of the table by this entry of zeros. It is added after the loop,
    // since the search for a name already present would otherwise build a string_view from its
    // null name.
    out.push_back(option{nullptr, 0, nullptr, 0});
    return out;
}

// Gives the long name for messages, also when the short letter was used: a repeated -o is reported
// as --output. A list has no entry and gets the empty name, which take() does not print for it.
const char* name_of(int code) {
    for (const Section& section : sections)
        for (const Entry& e : section.entries)
            if (e.code == code) return e.name;
    return "";
}

// The option as the user wrote it, without a value joined to it by "=".
std::string as_written(const char* argument) {
    const std::string_view text(argument);
    // "--length=70" gives "--length", and "--len" has no "=" and stays whole. With a single dash,
    // only the dash and the first letter are kept.
    return std::string(text.substr(0, text.starts_with("--") ? text.find('=') : 2));
}

// Whether "--name" is the beginning of more than one long option.
bool abbreviates_several(std::string_view written) {
    if (!written.starts_with("--")) return false;
    const std::string_view name = written.substr(2);
    // A set, so that the two "length" entries count as one: "--len" fits a single option, while
    // "--le" fits length and letters.
    std::set<std::string_view> names;
    for (const Section& section : sections)
        for (const Entry& e : section.entries)
            if (std::string_view(e.name).starts_with(name)) names.insert(e.name);
    return names.size() > 1;
}

}  // namespace

std::string help_text() {
    std::string text = help_head;
    for (const Section& section : sections) {
        text += "\n";
        text += section.title;
        text += "\n";
        for (const Entry& e : section.entries) {
            // Every label fits in 21 columns; the mark of a name-part test follows it.
            std::string label = option_label(e);
            // resize cuts as well as pads. "  --encoding ENCODING" fills the 21 columns exactly,
            // so a longer label would lose its end unless this number grows.
            label.resize(21, ' ');
            label += e.marked ? "*  " : "   ";
            // Measured while the label is still ASCII, where bytes and columns agree; after the
            // Chinese text is added they no longer do.
            const std::string indent(label.size(), ' ');
            text += label + e.chinese + "\n";
            text += indent + e.english + "\n";
            text += indent + "例 / e.g.  " + e.example + "\n";
        }
    }
    text += help_tail;
    return text;
}

// The pieces are joined by the compiler, so TARVOLEN_VERSION has to be defined as a string
// literal.
std::string version_text() { return "tarvolen-filter " TARVOLEN_VERSION "\n"; }

// Feeds each argument to a Reader and returns at the first usage error, which the reader has
// already written into the result. finish() runs only when every argument was accepted.
ParsedOptions parse_options(std::span<const std::string> arguments) {
    ParsedOptions parsed;
    // getopt_long wants pointers to writable text, hence the copies. The pointers in argv refer
    // into these strings, so storage must not change once they have been collected.
    std::vector<std::string> storage(arguments.begin(), arguments.end());
    // getopt_long starts reading after argv[0], so even an empty argument list needs a program
    // name in that place.
    if (storage.empty()) storage.emplace_back("tarvolen-filter");
    std::vector<char*> argv;
    for (std::string& argument : storage) argv.push_back(argument.data());
    // Ends the array as C's argv ends; it is not counted in argc, which is taken from storage.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());
    const std::vector<option> longs = long_options();

    Reader reader(parsed);
    // "-": lists come back in their place among the options, whatever POSIXLY_CORRECT says;
    // ":": a missing value is told apart from an unknown option. optind 0 starts afresh.
    optind = 0;
    // Silences getopt's own messages, since each error is worded here in both languages and
    // returned as text.
    opterr = 0;
    for (;;) {
        const int code = getopt_long(argc, argv.data(), "-:o:cqiVh", longs.data(), nullptr);
        if (code == -1) break;
        // For a long option that is refused, optind has already moved past it, so this is the
        // argument as typed. When a separate value was read it would be that value, but only the
        // two error branches look at it.
        const char* const written = argv[static_cast<std::size_t>(optind - 1)];
        // For a long option, optopt holds the code of a flag that was given a value, and 0 when
        // the name is unknown or ambiguous. So "--count=5", "--le" and "--foo" get three different
        // messages.
        if (code == '?') {
            if (optopt != 0 && optopt != '?' && std::string_view(written).starts_with("--"))
                reader.error(usage_text("这个选项不带值", "this option takes no value", as_written(written)));
            else if (optopt == 0 && abbreviates_several(as_written(written)))
                reader.error(
                    usage_text("选项的缩写不唯一", "the abbreviation fits several options", as_written(written)));
            else
                reader.error(
                    usage_text("无法识别的选项", "unknown option",
                               optopt != 0 ? std::string("-") + static_cast<char>(optopt) : as_written(written)));
            return parsed;
        }
        // optopt is the code of the option left without its value. From 256 on it is no letter, so
        // a final "--length" is shown as written, while a final "--output" is shown as "-o".
        if (code == ':') {
            reader.error(usage_text(
                "选项缺少值", "the option needs a value",
                optopt != 0 && optopt < 256 ? std::string("-") + static_cast<char>(optopt) : as_written(written)));
            return parsed;
        }
        // optarg is null for a flag, and a string_view must not be built from a null pointer, so a
        // flag passes an empty value. For a list, optarg is the list's name.
        if (!reader.take(code, name_of(code), optarg ? std::string_view(optarg) : std::string_view())) return parsed;
    }
    // What follows "--" is lists, every one.
    for (int i = optind; i < argc; ++i)
        if (!reader.take(list_argument, "", argv[static_cast<std::size_t>(i)])) return parsed;
    reader.finish();
    return parsed;
}

}  // namespace tarvolen::cli

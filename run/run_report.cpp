// SPDX-License-Identifier: MIT
#include "run/run_report.hpp"

#include "files/paths.hpp"

#include <string_view>

namespace tarvolen {
namespace {

// What failed, the path, and the system's reason below it.
std::u16string failure(std::u16string_view what, const RunReport& report) {
    std::u16string text(what);
    text += report.path;
    text += u"\n（";
    // A reason the run set itself wins over the system's text; report.error is then 0 and would
    // describe nothing useful, so describe_error is called only when reason is empty.
    text += report.reason.empty() ? describe_error(report.error) : report.reason;
    text += u"）";
    return text;
}

// What failed, the path, and after a colon the reason.
std::u16string failure_english(std::u16string_view what, const RunReport& report) {
    std::u16string text(what);
    text += report.path;
    text += u": ";
    // The English reason is tested on its own: whoever sets reason must set reason_english too, or
    // this falls back to the description of an error that is 0.
    text += report.reason_english.empty() ? describe_error_english(report.error) : report.reason_english;
    return text;
}

// A number as the message shows it.
std::u16string decimal(std::uint64_t n) {
    std::u16string text;
    // Digits come out lowest first, so each goes in at the front: 407 gives "7", "07", "407". The
    // test stands after the body so that 0 still yields "0" and not an empty text.
    do text.insert(text.begin(), static_cast<char16_t>(u'0' + n % 10));
    while ((n /= 10) != 0);
    return text;
}

// "域名列表文件第 N 行太长（超过 X MiB），生成已中止：<path>"; a limit of no whole MiB, as tests
// set it, in bytes.
std::u16string line_too_long(const RunReport& report) {
    constexpr std::uint64_t mib = std::uint64_t{1} << 20;
    // The first comparison keeps a limit of 0 from counting as whole, since 0 % mib is 0 too.
    // 2097152 is shown as 2 MiB, while 262144 and 1572864 stay in bytes.
    const bool whole_mib = report.line_limit >= mib && report.line_limit % mib == 0;
    return u"域名列表文件第 " + decimal(report.line) + u" 行太长（超过 " +
           (whole_mib ? decimal(report.line_limit / mib) + u" MiB" : decimal(report.line_limit) + u" 字节") +
           u"），生成已中止：" + report.path;
}

// The limit in whole MiB, or in bytes when it is no whole number of them.
std::u16string limit_english(std::uint64_t limit) {
    constexpr std::uint64_t mib = std::uint64_t{1} << 20;
    return limit >= mib && limit % mib == 0 ? decimal(limit / mib) + u" MiB" : decimal(limit) + u" bytes";
}

}  // namespace

std::u16string end_message(const RunReport& report) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when RunEnd gains one; end_message_english needs the same new case.
    switch (report.end) {
        case RunEnd::finished: return u"生成完毕！";
        case RunEnd::no_list_named: return u"请先选择域名列表文件！";
        case RunEnd::list_missing: return u"指定域名列表文件不存在！";
        case RunEnd::cancelled:
        case RunEnd::window_closed: return {};
        case RunEnd::output_is_list: return u"输出文件不能是域名列表文件本身！";
        // The texts given to failure end in their own colon, because it appends the path directly.
        case RunEnd::list_not_opened: return failure(u"无法打开域名列表文件：", report);
        case RunEnd::output_not_created: return failure(u"无法创建输出文件：", report);
        case RunEnd::output_not_opened: return failure(u"无法打开输出文件：", report);
        case RunEnd::list_not_read: return failure(u"读取域名列表文件失败：", report);
        case RunEnd::line_too_long: return line_too_long(report);
        case RunEnd::output_not_written: return failure(u"写入输出文件失败：", report);
        case RunEnd::out_of_memory: return u"内存不足，生成已中止。";
    }
    // Reached only if end holds a value that is none of the enumerators, as each case above
    // returns.
    return {};
}

std::u16string end_message_english(const RunReport& report) {
    switch (report.end) {
        case RunEnd::finished: return u"finished";
        case RunEnd::no_list_named: return u"choose a list file first";
        case RunEnd::list_missing: return u"the list file does not exist";
        case RunEnd::cancelled:
        case RunEnd::window_closed: return {};
        case RunEnd::output_is_list: return u"the output file cannot be the list file itself";
        // The texts given to failure_english end in a space, which is all that parts them from the
        // path.
        case RunEnd::list_not_opened: return failure_english(u"cannot open the list file ", report);
        case RunEnd::output_not_created: return failure_english(u"cannot create the output file ", report);
        case RunEnd::output_not_opened: return failure_english(u"cannot open the output file ", report);
        case RunEnd::list_not_read: return failure_english(u"cannot read the list file ", report);
        case RunEnd::line_too_long:
            return u"line " + decimal(report.line) + u" of the list file " + report.path + u" is longer than " +
                   limit_english(report.line_limit) + u"; the run stopped";
        case RunEnd::output_not_written: return failure_english(u"cannot write the output file ", report);
        case RunEnd::out_of_memory: return u"out of memory; the run stopped";
    }
    return {};
}

}  // namespace tarvolen

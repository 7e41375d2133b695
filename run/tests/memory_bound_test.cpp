// SPDX-License-Identifier: MIT
// Memory is bounded by the threads and the block size, never by the threads times one line:
// a run on many threads of a list that starts with a long line finishes within a data limit
// a few times that line's size, on the window's rules and on criteria only the batch command has.

#include "rules/criteria.hpp"
#include "run/batch_run.hpp"
#include "testing/files.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace tarvolen {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::u16;
using testing::write_file;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool limits_hold = false;  // the sanitizer's shadow memory is far above any such limit
#else
constexpr bool limits_hold = true;
#endif

constexpr std::size_t line_mib = 32;

// Runs the list on `threads` threads in a child whose data may not exceed `limit_mib`; true
// when the run finished.
bool finishes_within(const std::string& list, const std::string& output, const CriteriaRequest& wanted,
                     unsigned threads, std::size_t limit_mib) {
    const CompiledCriteria compiled = Criteria::compile(wanted);
    if (!compiled.criteria) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit limit{limit_mib << 20, limit_mib << 20};
        ::setrlimit(RLIMIT_DATA, &limit);
        BatchRunSettings settings;
        settings.lists = {u16(list)};
        settings.output = u16(output);
        settings.criteria = &*compiled.criteria;
        settings.threads = threads;
        settings.chunk_bytes = 1 << 16;
        const RunReport report = run_batch(settings);
        ::_exit(report.end == RunEnd::finished ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(MemoryBound, LongFirstLineIsNotCopiedForEveryThread) {
    if (!limits_hold) GTEST_SKIP() << "no data limit under the address sanitizer";
    TempDir dir;
    struct Case {
        const char* name;
        std::string first;  // the long line's first character
    };
    const Case codes[] = {{"GBK", "\xD6\xD0"}, {"UTF-8", "\xE4\xB8\xAD"}};
    CriteriaRequest window_rules;
    window_rules.kinds = {u".com"};
    window_rules.contains = {u"b"};
    CriteriaRequest criteria_only;
    criteria_only.no_digits = true;
    for (const Case& code : codes) {
        std::string list = code.first + std::string(line_mib << 20, 'a') + ".com\nb.com\n";
        for (int i = 0; i < 20000; ++i) list += "b" + std::to_string(i) + ".com\nbb.com\n";
        const std::string path = (dir / "list.txt").string();
        write_file(path, list);
        for (const CriteriaRequest* wanted : {&window_rules, &criteria_only}) {
            // The line, its decoded text, a few blocks and the threads' stacks fit; fifteen copies of
            // the line and its text do not.
            EXPECT_TRUE(finishes_within(path, (dir / "out.txt").string(), *wanted, 15, 16 * line_mib))
                << code.name << (wanted == &criteria_only ? " --no-digits" : " window's rules");
            EXPECT_NE(read_file(dir / "out.txt").find("\nbb.com\n"), std::string::npos) << code.name;
        }
    }
}

}  // namespace
}  // namespace tarvolen

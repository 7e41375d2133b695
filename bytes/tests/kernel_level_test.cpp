// SPDX-License-Identifier: MIT
// The kernel level: the one TARVOLEN_KERNELS names is the one the run takes, a name that is
// no level or a level the processor cannot run is refused, and without a name the processor's
// best is taken.

#include "bytes/kernel_level.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tarvolen {
namespace {

// Checks the level at three depths: what this process settled on under its real environment, the
// name lookup and choose_kernel_level as plain functions, and the exit of a refused run in a child
// process. The first two tests depend on the machine and environment they run in; the table of
// choices does not, since it passes in the best level.
TEST(KernelLevel, RunsAtTheLevelTheEnvironmentNames) {
    const char* const forced = std::getenv("TARVOLEN_KERNELS");
    if (forced == nullptr || *forced == '\0') {
        EXPECT_EQ(kernel_level(), best_kernel_level());
        return;
    }
    const std::optional<KernelLevel> named = kernel_level_named(forced);
    // Stops the test here on an unknown name, because the next line dereferences the optional.
    ASSERT_TRUE(named.has_value()) << forced;
    EXPECT_EQ(kernel_level(), *named);
    EXPECT_EQ(kernel_level_name(kernel_level()), forced);
}

TEST(KernelLevel, BestLevelHasTheArchitecturesInstructions) {
#if defined(__x86_64__)
    EXPECT_GE(best_kernel_level(), KernelLevel::sse2);
#else
    EXPECT_EQ(best_kernel_level(), KernelLevel::scalar);
#endif
}

TEST(KernelLevel, NamesAreTheLevels) {
    for (const KernelLevel level : {KernelLevel::scalar, KernelLevel::sse2, KernelLevel::avx2})
        EXPECT_EQ(kernel_level_named(kernel_level_name(level)), level);
    EXPECT_EQ(kernel_level_named("AVX2"), std::nullopt);
    // The lookup itself knows no empty name; choose_kernel_level treats empty as unset before it
    // gets that far.
    EXPECT_EQ(kernel_level_named(""), std::nullopt);
    EXPECT_EQ(kernel_level_named("avx"), std::nullopt);
}

struct ChoiceCase {
    const char* forced;
    KernelLevel best;
    KernelLevel level;  // when chosen
    bool refused;
};

TEST(KernelLevel, ChoiceTakesANamedLevelUpToTheBestAndRefusesTheRest) {
    using enum KernelLevel;
    // Because best is an argument, a row such as avx2 on sse2 exercises the refusal even on a
    // processor that has AVX2. The last row's trailing space shows that names are not trimmed.
    const ChoiceCase cases[] = {
        {nullptr, avx2, avx2, false},    {"", sse2, sse2, false},        {nullptr, scalar, scalar, false},
        {"scalar", avx2, scalar, false}, {"sse2", avx2, sse2, false},    {"avx2", avx2, avx2, false},
        {"scalar", sse2, scalar, false}, {"sse2", sse2, sse2, false},    {"scalar", scalar, scalar, false},
        {"avx2", sse2, sse2, true},      {"sse2", scalar, scalar, true}, {"avx2", scalar, scalar, true},
        {"fast", avx2, avx2, true},      {"AVX2", avx2, avx2, true},     {"avx2 ", avx2, avx2, true},
    };
    for (const ChoiceCase& c : cases) {
        // A null pointer cannot be made into a std::string, hence the substitute text.
        SCOPED_TRACE(std::string(c.forced == nullptr ? "(none)" : c.forced) + " on " +
                     std::string(kernel_level_name(c.best)));
        const KernelChoice choice = choose_kernel_level(c.forced, c.best);
        EXPECT_EQ(!choice.refusal.empty(), c.refused) << choice.refusal;
        if (c.refused) {
            // The refusal names what was asked for.
            EXPECT_NE(choice.refusal.find(std::string("TARVOLEN_KERNELS=") + c.forced), std::string::npos)
                << choice.refusal;
        } else {
            EXPECT_EQ(choice.level, c.level);
        }
    }
}

TEST(KernelLevelDeathTest, ARefusedNameEndsTheProgramWithItsStatus) {
    // This style starts the test binary anew for the child, and the variable is set only there,
    // leaving the parent's environment alone. The statement calls kernel_level_from_environment
    // directly, since kernel_level() keeps the level it settled on first and would not read the
    // variable again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("TARVOLEN_KERNELS", "fastest", 1);
            kernel_level_from_environment();
        },
        ::testing::ExitedWithCode(kernel_level_refused_status), "TARVOLEN_KERNELS=fastest names no level");
}

}  // namespace
}  // namespace tarvolen

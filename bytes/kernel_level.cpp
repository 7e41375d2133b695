// SPDX-License-Identifier: MIT
#include "bytes/kernel_level.hpp"

#include <cstdio>
#include <cstdlib>

namespace tarvolen {

// Maps level names to levels and back, and settles the level the program runs at.
// kernel_level_from_environment passes the variable's text and the processor's best level to
// choose_kernel_level, which only decides; printing the refusal and exiting are left to the
// caller. The constant at the end calls kernel_level() during static initialisation, so that
// decision normally falls before main.
std::string_view kernel_level_name(KernelLevel level) noexcept {
    switch (level) {
        case KernelLevel::avx2: return "avx2";
        case KernelLevel::sse2: return "sse2";
        default: return "scalar";
    }
}

std::optional<KernelLevel> kernel_level_named(std::string_view name) noexcept {
    // Compares against kernel_level_name's own spellings, exactly and with case. A level missing
    // from this list could not be asked for by name.
    for (const KernelLevel level : {KernelLevel::scalar, KernelLevel::sse2, KernelLevel::avx2})
        if (name == kernel_level_name(level)) return level;
    return std::nullopt;
}

KernelLevel best_kernel_level() noexcept {
#ifdef TARVOLEN_KERNELS_X86
    // The library's answers, which also ask the system whether it saves the wide registers.
    __builtin_cpu_init();
#if defined(__clang__)
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
#else
    const bool avx2 = __builtin_cpu_supports("x86-64-v3");
#endif
    return avx2 ? KernelLevel::avx2 : KernelLevel::sse2;
#else
    return KernelLevel::scalar;
#endif
}

KernelChoice choose_kernel_level(const char* forced, KernelLevel best) {
    // A variable set to nothing counts as unset, so it is not refused as an unknown name.
    if (forced == nullptr || *forced == '\0') return {best, {}};
    const std::optional<KernelLevel> named = kernel_level_named(forced);
    if (!named) return {best, "TARVOLEN_KERNELS=" + std::string(forced) + " names no level (scalar, sse2 or avx2)"};
    // Relies on the enumerators standing in ascending order: with best sse2 (1), avx2 (2) is
    // refused and scalar (0) accepted.
    if (*named > best)
        return {best, "TARVOLEN_KERNELS=" + std::string(forced) +
                          ": this processor cannot run that level (its best is " +
                          std::string(kernel_level_name(best)) + ")"};
    return {*named, {}};
}

KernelLevel kernel_level_from_environment() {
    const KernelChoice choice = choose_kernel_level(std::getenv("TARVOLEN_KERNELS"), best_kernel_level());
    if (!choice.refusal.empty()) {
        std::fprintf(stderr, "%s\n", choice.refusal.c_str());
        std::exit(kernel_level_refused_status);
    }
    return choice.level;
}

namespace {

// Chosen as the program starts, so that a refused level ends it before it does anything.
[[maybe_unused]] const KernelLevel level_at_start = kernel_level();

}  // namespace

}  // namespace tarvolen

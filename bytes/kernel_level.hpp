// SPDX-License-Identifier: MIT
#pragma once
// The processor level the hot loops over bytes run at, chosen once when the program starts:
// the best this processor has, or the one TARVOLEN_KERNELS names (scalar, sse2, avx2). A named
// level the processor cannot run, or a name that is no level, is refused: the program says so
// on its error output and ends with status 2 before it reads or writes anything, rather than
// run other kernels than those asked for. Nothing else asks the processor what it can do.
//
// Each kernel is written once, as a template over the level, and built for each level in a
// namespace of its own (kernels::scalar, kernels::sse2, kernels::avx2) whose functions carry
// that level's instructions; its public function calls the one of the chosen level.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarvolen {

// avx2: AVX2 with BMI1, BMI2 and POPCNT. GCC builds it for x86-64-v3, which has LZCNT, MOVBE,
// FMA and F16C too, and asks the processor for that whole level; clang for the four alone.
// sse2: any x86-64 processor. scalar: any processor.
enum class KernelLevel { scalar, sse2, avx2 };

// The status a program ends with when the level asked for is refused.
inline constexpr int kernel_level_refused_status = 2;

std::string_view kernel_level_name(KernelLevel level) noexcept;
std::optional<KernelLevel> kernel_level_named(std::string_view name) noexcept;

// The best level this processor and its system can run.
KernelLevel best_kernel_level() noexcept;

// The level asked for by `forced` (TARVOLEN_KERNELS; empty or null for none) on a processor
// whose best level is `best`, or why it is refused.
struct KernelChoice {
    KernelLevel level;
    std::string refusal;  // empty when chosen
};
KernelChoice choose_kernel_level(const char* forced, KernelLevel best);

// The choice from the environment now; a refusal is told and ends the program.
KernelLevel kernel_level_from_environment();

// The level every kernel runs at, the same for the whole run.
inline KernelLevel kernel_level() noexcept {
    static const KernelLevel level = kernel_level_from_environment();
    return level;
}

// The instructions of the avx2 level, for the functions built for it.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TARVOLEN_KERNELS_X86 1
#if defined(__clang__)
#define TARVOLEN_TARGET_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))
#else
#define TARVOLEN_TARGET_AVX2 __attribute__((target("arch=x86-64-v3")))
#endif
#else
#define TARVOLEN_TARGET_AVX2
#endif

// The kernel of the chosen level among the three built; where only scalar ones are built the
// others are never chosen.
template <typename Kernel>
Kernel kernel_of_level(Kernel scalar, Kernel sse2, Kernel avx2) noexcept {
    switch (kernel_level()) {
        case KernelLevel::avx2: return avx2;
        case KernelLevel::sse2: return sse2;
        default: return scalar;
    }
}

// One kernel of the three levels', R(A...) the signature, called through a pointer that the
// first call sets to the chosen level's: after it a call costs a load and a jump, as a call
// through the dynamic linker's table would. The pointer needs no initialising at start, so
// that a kernel may be called at any time.
template <typename Signature>
struct ChosenKernel;

template <typename R, typename... A>
struct ChosenKernel<R(A...)> {
    using Kernel = R (*)(A...);
    template <Kernel scalar, Kernel sse2, Kernel avx2>
    struct Of {
        static R call(A... args) { return kernel.load(std::memory_order_relaxed)(std::forward<A>(args)...); }

    private:
        static R first(A... args) {
            const Kernel chosen = kernel_of_level(scalar, sse2, avx2);
            kernel.store(chosen, std::memory_order_relaxed);
            return chosen(std::forward<A>(args)...);
        }
        static inline std::atomic<Kernel> kernel{&first};
    };
};

}  // namespace tarvolen

#include "platform/VectorState.h"

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Only this function may use an AVX instruction, and only after the processor
// said it has them; the rest of the program stays plain x86-64, so it runs on
// any of them. Building the whole program for AVX, or cloning functions for it,
// would not reach the SSE code of the libraries it calls.
__attribute__((target("avx"), noinline)) void ZeroUpperHalves() { __builtin_ia32_vzeroupper(); }

bool HaveAvx() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return have;
}

} // namespace

void platform::CleanVectorState() {
    if (HaveAvx()) ZeroUpperHalves();
}

#else

void platform::CleanVectorState() {}

#endif

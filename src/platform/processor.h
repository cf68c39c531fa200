// What the processor offers beyond the baseline that every build targets, asked once.
#pragma once

// AVX2 code is built wherever the compiler can target it; it runs only where the processor has it.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZYRA_BUILDS_AVX2 1
#else
#define ZYRA_BUILDS_AVX2 0
#endif

// The functions between ZYRA_AVX2_BEGIN and ZYRA_AVX2_END are compiled for AVX2, so that its
// intrinsics inline there; the code around them stays at the baseline.
#if ZYRA_BUILDS_AVX2 && defined(__clang__)
#define ZYRA_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define ZYRA_AVX2_END _Pragma("clang attribute pop")
#elif ZYRA_BUILDS_AVX2
#define ZYRA_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define ZYRA_AVX2_END _Pragma("GCC pop_options")
#endif

namespace zyra {

// True where the processor runs AVX2 code; false where the compiler cannot ask.
inline bool processor_has_avx2() {
#if ZYRA_BUILDS_AVX2
  static const bool supported = [] {
    __builtin_cpu_init();  // may run before the runtime's own constructors
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return supported;
#else
  return false;
#endif
}

}  // namespace zyra

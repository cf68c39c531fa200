// What the processor offers beyond the baseline that every build targets, asked once.
#pragma once

namespace zyra {

// True where the processor runs AVX2 code; false where the compiler cannot ask.
inline bool processor_has_avx2() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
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

// The row conversions compiled for AVX2, apart from the plain ones so that the two build side by side.
#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frames/copy_filters.h"
#include "frames/copy_kernel_parts.h"
#include "frames/copy_kernels.h"
#include "platform/processor.h"

namespace zyra {

#if ZYRA_HAS_AVX2_KERNELS
ZYRA_AVX2_BEGIN
namespace copy_parts::avx2 {
#include "frames/copy_kernels.inc"
}  // namespace copy_parts::avx2
ZYRA_AVX2_END
#endif

const copy_engine* avx2_copy_engine() {
#if ZYRA_HAS_AVX2_KERNELS
  static const copy_engine engine{
      .name = "avx2", .convert_rows = copy_parts::avx2::convert_rows, .filter = filter_avx2, .remap = remap_avx2};
  static const bool supported = [] {
    __builtin_cpu_init();  // may run before the runtime's own constructors
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return supported ? &engine : nullptr;
#else
  return nullptr;
#endif
}

}  // namespace zyra

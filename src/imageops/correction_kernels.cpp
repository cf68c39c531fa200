#include "imageops/correction_kernels.h"

#include <type_traits>

#include "imageops/image_loops.h"
#include "imageops/pixel_rules.h"
#include "platform/processor.h"

namespace zyra {
namespace {

// Calls visit(pixel_tag<T>) for the four arithmetic pixel types; no loops for any other.
template <class Visit>
chain_row_kernels with_arith_type(int32_t pixeltype, Visit&& visit) {
  switch (pixeltype) {
    case IMGTYPE_F64:
      return visit(pixel_tag<double>{});
    case IMGTYPE_S32:
      return visit(pixel_tag<int32_t>{});
    case IMGTYPE_U16:
      return visit(pixel_tag<uint16_t>{});
    case IMGTYPE_U8:
      return visit(pixel_tag<uint8_t>{});
    default:
      return {};
  }
}

}  // namespace

namespace chain_plain {
#include "imageops/correction_kernels.inc"
}  // namespace chain_plain

#if ZYRA_BUILDS_AVX2
#pragma GCC push_options
#pragma GCC target("avx2")
namespace chain_avx2 {
#include "imageops/correction_kernels.inc"
}  // namespace chain_avx2
#pragma GCC pop_options
#endif

const chain_kernel_engine& plain_chain_engine() {
  static const chain_kernel_engine engine{.name = "plain", .kernels = chain_plain::kernels};
  return engine;
}

const chain_kernel_engine* avx2_chain_engine() {
#if ZYRA_BUILDS_AVX2
  static const chain_kernel_engine engine{.name = "avx2", .kernels = chain_avx2::kernels};
  return processor_has_avx2() ? &engine : nullptr;
#else
  return nullptr;
#endif
}

const chain_kernel_engine& best_chain_engine() {
  const chain_kernel_engine* fast = avx2_chain_engine();
  return fast ? *fast : plain_chain_engine();
}

}  // namespace zyra

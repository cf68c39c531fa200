#include "imageops/correction_kernels.h"

#include <cmath>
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

bool whole_dark_pixel(double dark, int32_t& whole) {
  constexpr double fraction_margin = 1.0 / whole_dark_limit;
  if (!(std::abs(dark) <= whole_dark_limit)) return false;  // NaN too
  const double floor = std::floor(dark);
  const double fraction = dark - floor;  // exact
  if (fraction != 0 && (fraction < fraction_margin || fraction > 1 - fraction_margin)) return false;
  const auto ceiling = static_cast<int32_t>(fraction != 0 ? floor + 1 : floor);
  whole = 2 * ceiling + (fraction != 0 ? 1 : 0);
  return true;
}

bool is_whole_offset(double offset) { return std::abs(offset) <= whole_dark_limit && offset == std::trunc(offset); }

const chain_kernel_engine& plain_chain_engine() {
  static const chain_kernel_engine engine{
      .name = "plain", .kernels = chain_plain::kernels, .whole_dark_kernels = chain_plain::whole_dark_kernels};
  return engine;
}

const chain_kernel_engine* avx2_chain_engine() {
#if ZYRA_BUILDS_AVX2
  static const chain_kernel_engine engine{
      .name = "avx2", .kernels = chain_avx2::kernels, .whole_dark_kernels = chain_avx2::whole_dark_kernels};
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

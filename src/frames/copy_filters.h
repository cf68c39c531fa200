// The 3x3 neighbourhood filters and the coordinate resampling of the frame copier, plainly compiled
// and compiled for AVX2 with the same results. The copier reaches them through its `copy_engine`.
#pragma once

#include "frames/copy_kernels.h"

namespace zyra {

void filter_plain(const filter_plan& plan);
void remap_plain(const remap_plan& plan);
#if ZYRA_HAS_AVX2_KERNELS
void filter_avx2(const filter_plan& plan);
void remap_avx2(const remap_plan& plan);
#endif

}  // namespace zyra

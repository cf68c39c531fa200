// The factories of the flexible-area sensors: a free subarray through FHO, FHW, FVO and FVW, the
// readout letter through SMD, binning codes through SPX, and per-binning timing from which the
// frame-rate limits of the window follow; some with a flexible window and automatic gain.
#pragma once

#include <memory>

#include "flatpanel/models/sensor_model.h"

namespace zyra {

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_183(flags<mode_bit> mask);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_199(flags<mode_bit> mask);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_200(flags<mode_bit> mask);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_204(flags<mode_bit> mask);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_206(flags<mode_bit> mask);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_207(flags<mode_bit> mask);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_213(flags<mode_bit> mask);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_214(flags<mode_bit> mask);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_216(int32_t type);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_217(flags<mode_bit> mask);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_219(flags<mode_bit> mask);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_220(flags<mode_bit> mask);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_222(int32_t type);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_225(int32_t type);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_246(int32_t type);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_258(int32_t type);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_261(flags<mode_bit> mask);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_262(flags<mode_bit> mask);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_263(int32_t type);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_266(int32_t type);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_279(int32_t type);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_281(int32_t type);

}  // namespace zyra

// What the timing tests share: a camera state with the commands a test needs switched on,
// and a model that has one frame table.
#pragma once

#include <array>

#include "../state_fixture.h"
#include "vexa/commands/camera_state.h"
#include "vexa/commands/timinginfo.h"

namespace zyra {

inline void use_kind(vexa_camstate& camera, int32_t kind) {
  camera.m_exposureKindInternal = static_cast<exposure_kind>(kind);
}

// One leading line (81100 clocks), 1050 counted lines of 104500 and a counted line of 127900,
// then further lines of 104500: N = 1052 counted lines, E = 109934000 clocks.
inline constexpr std::array<timingstep, 5> k_counted_frame = {{
    {0x4000000, 0, 0, 0, 0, 81100},
    {0x5000000, 1050, 0, 0, 0, 104500},
    {0x5000000, 1, 0, 0, 0, 127900},
    {0x5200000, 0, 0, 0, 0, 104500},
    {},
}};
inline constexpr double k_counted_frame_clocks = 81100 + 1050 * 104500.0 + 127900;

struct counted_frame_model : timinginfo {
  timing_table get_sequence(sequence_kind, const vexa_camstate&) const override { return k_counted_frame; }
};

}  // namespace zyra

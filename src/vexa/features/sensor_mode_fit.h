// What a split-frame model fits after its sensor-mode letters went out: the subarray in the units of
// the new readout (or the two views' regions), the trigger or line delay, and the delays and sources
// of the output triggers that HSYNC starts.
#pragma once

#include <cstdint>

#include "vexa/driver/group_context.h"
#include "vexa/features/sensor_mode_set.h"

namespace zyra {

// `sent_clean`: the last letter went out without error; `apply_flag`: model 102 sends the vertical
// subarray. Every send lands in `record`.
void refit_after_switch(const group_context& context, int32_t mode, bool sent_clean, bool apply_flag,
                        send_record& record);

}  // namespace zyra

// The older trigger requests of a VEXA camera: the delay and exposure ranges of the "USO"/"USW"
// window, and the small trigger-parameter record that reads and writes the exposure mode, the
// delay and the exposure width. Times in the records are seconds.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "vexa/driver/group_context.h"
#include "viewcore/view_types.h"

namespace zyra {

// Request bits of the trigger-information record.
inline constexpr uint32_t k_triggerinfo_unanswered = 0x1c;
inline constexpr uint32_t k_triggerinfo_delay = 0xe0;
inline constexpr uint32_t k_triggerinfo_exposure = 0x700;

// The trigger modes the model announces; ZYRAERR_NOTSUPPORT when it announces none.
result get_vexa_triggermodes(const vexa_camstate& camera, uint32_t& modes);
// Fills the delay and exposure ranges that the request word asks for; a command the camera lacks
// clears its bits. ZYRAERR_INVALIDPARAM for a record too short to hold them.
result fill_vexa_triggerinfo(const vexa_camstate& camera, std::span<uint8_t> record);
result fill_vexa_triggerparams(const vexa_camstate& camera, trigger_params_record& record);
// Applies what the request word asks for; the result word keeps only the items that reached the
// camera.
result apply_vexa_triggerparams(const group_context& context, trigger_params_record& record);

}  // namespace zyra

// The settings a test gives every simulated channel through the environment, each read once as
// the channel is made: its grabber's state after a stop, the words of its record, the values its
// items, registers and GenICam features answer, and the faults of its GenICam camera. A malformed
// setting is refused whole, with a line on standard error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/cameras/genicam_device.h"
#include "sim/cameras/sim_settings.h"
#include "zyra/bridge.h"

namespace zyra::sim {

bool grabber_stuck_from_environment();
std::vector<channel_word> channel_words_from_environment();
scripted_values<int32_t, int32_t> item_values_from_environment();
scripted_values<uint64_t, uint32_t> register_values_from_environment();
scripted_values<std::string, std::string> feature_values_from_environment(const genicam_device& device);
// ZYRA_SIM_GENICAM_FAULTS, given as `text`.
void inject_genicam_faults(genicam_device& device, std::string_view text);

// The name a GenICam value record carries; none when the record is too short to hold it.
std::optional<std::string> feature_name_of(const grab_block& request);

}  // namespace zyra::sim

// The host's trigger vocabulary on a VEXA camera. The camera runs in one of its modes, chosen by the
// letters of "AMD", "EMD", "TMD", "LSM" and "WMD"; the model offers a mode by filling its pattern
// slot. Here the slots a model fills become the values TRIGGER SOURCE, TRIGGER ACTIVE and TRIGGER
// MODE offer in the present sensor mode, and the present mode code becomes their values.
#pragma once

#include <cstdint>
#include <optional>

#include "vexa/commands/mode_patterns.h"
#include "vexa/driver/group_context.h"

namespace zyra {

// A pattern slot number, 0 to 71. Mode codes are plain integers from `get_modecode`; the two never
// mix, so a slot is its own type.
enum class pattern_slot : uint8_t {};
constexpr pattern_slot slot_number(int n) { return static_cast<pattern_slot>(n); }
constexpr int slot_index(pattern_slot slot) { return static_cast<int>(slot); }

// The pattern in the slot; none when the model does not offer it.
const std::optional<vexa_modepattern>& pattern_in(const vexa_camstate& camera, pattern_slot slot);
inline bool has_pattern(const vexa_camstate& camera, pattern_slot slot) { return pattern_in(camera, slot).has_value(); }

// The model offers the pattern and its commands take every letter it names; an internal pattern
// always counts, since the camera runs on it untold, except the three on which the driver starts
// the frames over an external trigger. The built-in external and software patterns
// name an "EMD" letter, which a model without "EMD" can neither send nor report: there they offer
// nothing, and a pattern whose letter its command lacks is neither offered nor chosen.
bool can_take_pattern(const vexa_camstate& camera, pattern_slot slot);

// The same for the first slot of a mode code; false for a code without one.
bool can_take_mode(const vexa_camstate& camera, int mode_code);

// The trigger that a mode code stands for; 0 where the code names none.
struct trigger_values {
  int32_t source = 0;
  int32_t active = 0;
  int32_t mode = 0;
};

// The sensor mode the trigger choice is made for: PROGRESSIVE stands in for AREA on the models
// whose area mode reads progressively.
int32_t trigger_sensor_mode(const group_context& context);

// The source, active and mode of the present mode code.
trigger_values current_trigger_values(const group_context& context);

// The channel flag that moves the trigger polarity handling to the grabber.
inline constexpr uint32_t k_channel_polarity_on_grabber = 0x2000000;
bool has_grabber_polarity(const group_context& context);

// Rebuilds the value lists of the three mode properties (attributes) and shows the present mode
// code as their values, telling the grabber how frames are started (values). Does nothing when
// both are false.
void update_triggermode_properties(const group_context& context, bool values, bool attributes);

}  // namespace zyra

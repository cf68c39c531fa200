// The trigger group of a VEXA camera: the trigger source, mode and active that the mode letters
// stand for, and the properties behind single trigger commands (polarity, connector, count, delay,
// global exposure, trigger enable, impedance and threshold). The update mirrors the commands into
// the properties; a set of a mode property picks the model's pattern for the whole trigger setting
// and sends its letters.
#pragma once

#include <cstdint>
#include <optional>

#include "base/result.h"
#include "vexa/driver/group_context.h"
#include "vexa/features/trigger_modes.h"

namespace zyra {

class trigger_group final : public feature_group {
 public:
  explicit trigger_group(const group_context& context) : m_context(context) {}
  result update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  result read(zyra_property& property, int32_t option) override;

 private:
  group_context m_context;
};

// Brings the trigger properties up to date: `values` from the command states, `attributes` their
// access, lists and ranges. Sends only "ATG" and "ATC", to keep them with the trigger mode.
void update_trigger_group(const group_context& context, bool values, bool attributes);

// Re-reads TRIGGER SOURCE from the "AMD" letter and the mode command it names.
result read_trigger_property(const group_context& context, zyra_property& property);

result set_trigger_property(const group_context& context, zyra_property& property, double value);

// What the whole trigger setting needs of the model: the pattern slot (none when the model has
// nothing for it), whether TRIGGER TIMES and TRIGGER DELAY go to the camera with it.
struct trigger_choice {
  std::optional<pattern_slot> slot;
  bool count = false;
  bool delay = false;
  bool markTriggerAttributes = false;  // the PIV choice narrows the actives offered
};

// The present trigger setting, as the pattern choice reads it.
struct trigger_request {
  int32_t sensorMode = 0;
  int32_t source = 0;
  int32_t mode = 0;
  int32_t active = 0;
  std::optional<int32_t> internalHandling;  // INTERNAL TRIGGER HANDLING while readable
  bool emulated = false;                    // the view emulates the internal trigger
  bool frameEvents = false;
};

trigger_choice choose_trigger_pattern(const group_context& context, const trigger_request& request);

// Sets a mode property (source, mode, active, count, internal handling, a window-unit delay) and
// sends the pattern that the whole setting selects.
result apply_trigger_mode(const group_context& context, zyra_property& property, double value);

// A delay in whole microseconds on the camera's 10 us grid, rounded to nearest.
int32_t trigger_delay_micros(double seconds);

}  // namespace zyra

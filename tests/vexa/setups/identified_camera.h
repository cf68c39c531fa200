// A camera state identified and set up as the view does it: the answers of identification first,
// then the setup of the camera type, then every command at the default the view would send.
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "vexa/setups/dispatch.h"

namespace zyra::identified_setup {

// What identification read from the camera before the setup runs.
struct identified_camera {
  int32_t type = 0;
  const char* model = nullptr;
  const char* version = nullptr;
  const char* options = "";  // the "CAI O" text
  int32_t width = 0;         // "CAI H" and "CAI V"
  int32_t height = 0;
};

inline void report_sensor_size(cmd_long& size, int32_t value) {
  size.set_range(1, 65535, 1, 1);
  size.store_value(value);
}

inline std::unique_ptr<vexa_camstate> set_up(const identified_camera& id, bool* accepted = nullptr) {
  auto camera = std::make_unique<vexa_camstate>();
  camera->m_cmdCAI_O.m_state.set(cmd_state::readable);
  camera->m_cmdCAI_O.store_value(id.options);
  if (id.width > 0) report_sensor_size(camera->m_cmdCAI_H, id.width);
  if (id.height > 0) report_sensor_size(camera->m_cmdCAI_V, id.height);
  bool ok = setup_model(*camera, {.model = id.model, .version = id.version, .typeCode = id.type});
  if (accepted) *accepted = ok;
  return camera;
}

// The view's first synchronisation sends every default; the camera then holds them.
inline void take_defaults(vexa_camstate& camera) {
  for (command* cmd : camera.commands()) {
    if (!cmd->is_supported()) continue;
    if (auto* number = dynamic_cast<cmd_long*>(cmd)) {
      number->store_value(number->get_default());
    } else if (auto* letter = dynamic_cast<cmd_char*>(cmd)) {
      letter->store_value(letter->get_default());
    }
  }
}

struct offered_range {
  int32_t min, max, step, initial;
  bool operator==(const offered_range&) const = default;
};

inline offered_range limits_of(const cmd_long& command) {
  auto range = command.get_range();
  if (!range) return {0, 0, 0, command.get_default()};
  return {range->min, range->max, range->step, command.get_default()};
}

inline bool is_read_only(const command& cmd) { return cmd.is_readable() && !cmd.is_writable(); }

inline std::optional<vexa_modepattern> pattern_of_mode(const vexa_camstate& camera, int mode_code) {
  return camera.m_modePatterns[static_cast<size_t>(*slot_of_mode(mode_code))];
}

}  // namespace zyra::identified_setup

// A camera state set up as identification leaves it: the model and firmware texts, the answers
// that some setups read ("CAI O", "CAI C", "INF", "ORG", "CAI H"), then the setup of the type.
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "vexa/setups/dispatch.h"

namespace zyra::sheet_test {

struct camera_answers {
  const char* option = nullptr;   // "CAI O"
  const char* cooling = nullptr;  // "CAI C"
  const char* info = nullptr;     // "INF"
  const char* org = nullptr;      // "ORG"
  const char* unit = nullptr;     // "CAI T/1"
  int32_t width = 0;              // "CAI H"
  int32_t height = 0;             // "CAI V"
};

inline void answer_text(cmd_text& command, const char* text) {
  if (!text) return;
  command.m_state.set(cmd_state::readable);
  command.store_value(text);
}

inline void answer_value(cmd_long& command, int32_t value) {
  if (value == 0) return;
  command.set_values({value});
  command.store_value(value);
}

inline std::unique_ptr<vexa_camstate> set_up(int32_t type, const char* model, const char* firmware = "1.00",
                                             const camera_answers& answers = {}) {
  auto camera = std::make_unique<vexa_camstate>();
  answer_text(camera->m_cmdCAI_O, answers.option);
  answer_text(camera->m_cmdCAI_C, answers.cooling);
  answer_text(camera->m_cmdINF, answers.info);
  answer_text(camera->m_cmdORG, answers.org);
  answer_text(camera->m_cmdCAI_T1, answers.unit);
  answer_value(camera->m_cmdCAI_H, answers.width);
  answer_value(camera->m_cmdCAI_V, answers.height);
  EXPECT_TRUE(setup_model(*camera, {.model = model, .version = firmware, .typeCode = type})) << type << " " << model;
  return camera;
}

inline bool readable(const command& cmd) { return cmd.m_state.has(cmd_state::readable); }
inline bool writable(const command& cmd) { return cmd.m_state.has(cmd_state::writable); }
inline bool write_only(const command& cmd) { return writable(cmd) && !readable(cmd); }
inline bool read_only(const command& cmd) { return readable(cmd) && !writable(cmd); }

// The command's range as the camera would state it, "min..max/step"; "none" without one.
inline std::string range_of(const cmd_long& command) {
  auto range = command.get_range();
  if (!range) return "none";
  std::string text = std::to_string(range->min);
  text.append("..").append(std::to_string(range->max));
  text.append("/").append(std::to_string(range->step));
  return text;
}

inline std::string values_of(const cmd_long& command) {
  std::string text;
  for (int32_t value : command.get_valuelist()) {
    if (!text.empty()) text.push_back(',');
    text.append(std::to_string(value));
  }
  return text;
}

// "min..max/step" of a range written as numbers.
inline std::string range_text(int32_t min, int32_t max, int32_t step) {
  std::string text = std::to_string(min);
  text.append("..").append(std::to_string(max));
  text.append("/").append(std::to_string(step));
  return text;
}

// The exposure range a host would be offered: present, finite and ordered.
inline void expect_finite_exposure(const vexa_camstate& camera, const char* what) {
  timing_range range;
  ASSERT_TRUE(camera.get_exposure_range(range)) << what;
  EXPECT_TRUE(std::isfinite(range.min) && std::isfinite(range.max)) << what;
  EXPECT_LE(range.min, range.max) << what;
}

}  // namespace zyra::sheet_test

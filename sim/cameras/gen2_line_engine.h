// The second-generation line sensors that take two-letter commands, behind the seam of the camera
// engines: their text commands go to the line sensor (gen2_line_camera.h), and their frames are as
// wide as its binning leaves the line, as many lines as the grabber gathers in a line readout and
// the window's lines in an area readout. A camera whose line rate waits for the trigger input
// sends a frame for each grabber trigger.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/cameras/gen2_line_camera.h"
#include "sim/cameras/sim_camera_engine.h"

namespace zyra::sim {

class gen2_line_engine final : public sim_camera_engine {
 public:
  gen2_line_engine(const engine_camera& camera, const gen2_line_model& model);

  command_answer answer(std::string_view line) override;
  std::optional<camera_frames> frames(int32_t regionLines) const override;
  camera_trigger trigger() const override;
  void describe_channel(grab_channel_info& info) const override;
  std::optional<int32_t> camera_block(int32_t code, const grab_block& request) override;

  gen2_line_camera& camera() { return m_camera; }

  // The bridge names the camera itself: its model and firmware texts come from the grabber.
  void name_through_bridge() { m_namedByBridge = true; }
  // The `nth` command (1 the first) that begins with `prefix`, or each one when `nth` is 0, hangs
  // for `ms` milliseconds and then gets no reply.
  void hang_on(std::string_view prefix, int32_t nth, uint32_t ms);

 private:
  bool hangs(std::string_view line);

  const gen2_line_model& m_model;
  gen2_line_camera m_camera;  // locks itself
  const std::string m_modelText;
  const std::string m_firmware;
  bool m_namedByBridge = false;  // set before the channel asks anything
  struct hang {
    std::string prefix;
    int32_t nth = 0;
    int32_t seen = 0;
    uint32_t ms = 0;
  };
  std::mutex m_lock;  // the hangs
  std::vector<hang> m_hangs;
};

// The engine of a second-generation line sensor's model text; null for a text no model has. It
// takes ZYRA_SIM_GEN2_FAULTS and ZYRA_SIM_GEN2_VALUES.
std::unique_ptr<sim_camera_engine> make_gen2_line_engine(const engine_camera& camera, const engine_settings& settings);

}  // namespace zyra::sim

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
  // What the line does with a command in place of the camera's answer.
  enum class line_fault {
    hang,         // it hangs for a long while and brings no reply
    read_fault,   // the reply cannot be read
    write_fault,  // the command cannot be written
  };
  // The `nth` command (1 the first) that begins with `prefix`, or each one when `nth` is 0, meets
  // the fault.
  void fail_on(std::string_view prefix, int32_t nth, line_fault fault);

 private:
  std::optional<command_answer> line_failure(std::string_view line);

  const gen2_line_model& m_model;
  gen2_line_camera m_camera;  // locks itself
  const std::string m_modelText;
  const std::string m_firmware;
  bool m_namedByBridge = false;  // set before the channel asks anything
  struct planned_line_fault {
    std::string prefix;
    int32_t nth = 0;
    int32_t seen = 0;
    line_fault fault = line_fault::hang;
  };
  std::mutex m_lock;  // the line's faults
  std::vector<planned_line_fault> m_lineFaults;
};

// The engine of a second-generation line sensor's model text; null for a text no model has. It
// takes ZYRA_SIM_GEN2_FAULTS and ZYRA_SIM_GEN2_VALUES.
std::unique_ptr<sim_camera_engine> make_gen2_line_engine(const engine_camera& camera, const engine_settings& settings);

}  // namespace zyra::sim

// The first-generation line sensors behind the seam of the camera engines: their text commands go
// to the line sensor engine (gen1_line_camera.h), and their frames are as wide as its binning and
// output mode leave the line, as many lines as the grabber asks for unless its frame mode or line
// count says otherwise. A sensor whose line is stopped sends nothing. While the grabber's tap block
// asks for packing, only the taps' used pixels come, one tap after the other; packed or not, once
// the grabber has a tap block each line is painted as the sensor reads the scene: every tap its
// line offset behind.
#pragma once

#include <atomic>
#include <memory>

#include "sim/cameras/gen1_line_camera.h"
#include "sim/cameras/sim_camera_engine.h"

namespace zyra::sim {

class gen1_line_engine final : public sim_camera_engine {
 public:
  gen1_line_engine(const engine_camera& camera, const line_sensor_model& model);

  command_answer answer(std::string_view line) override;
  std::optional<camera_frames> frames(int32_t regionLines) const override;
  camera_trigger trigger() const override;
  bool keeps_unread() const override { return true; }
  // The grabber's line-count item, which takes the counts and row bytes it is handed unchanged,
  // and the camera record of a channel of the line sensor's own kind.
  std::optional<int32_t> camera_block(int32_t code, const grab_block& request) override;
  // With packed taps, line l of the capture shows the scene's line l times the vertical binning.
  bool paint_frame(int64_t frame, uint8_t* destination, int32_t rowBytes, const camera_frames& window,
                   int32_t sampleBytes) const override;

  line_sensor_camera& camera() { return m_camera; }

 private:
  const line_sensor_model& m_model;
  line_sensor_camera m_camera;                   // locks itself
  std::atomic<bool> m_packTaps{false};           // the flag of the grabber's tap block
  std::atomic<bool> m_tapsLaidOut{false};        // the grabber's tap block gives taps used pixels
  mutable std::atomic<int32_t> m_frameLines{1};  // the lines of the frames it sends now
};

// The engine of a first-generation line sensor's model text, of the firmware it reports when a
// row has both; null for a text no model has.
std::unique_ptr<sim_camera_engine> make_gen1_line_engine(const engine_camera& camera, const engine_settings& settings);

}  // namespace zyra::sim

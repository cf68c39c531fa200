// The IIDC cameras on IEEE 1394 behind the seam of the camera engines: one engine runs every
// model's description (iidc_camera.h). The camera answers its identity texts, value items, size
// and rectangle blocks, features, bridge-side properties and vendor registers; its frames are the
// binned subarray it was sent, at the depth of its colour coding, and it takes the grabber's
// triggers once its trigger mode leaves the internal one.
#pragma once

#include <memory>
#include <string>

#include "sim/cameras/iidc_camera.h"
#include "sim/cameras/sim_camera_engine.h"

namespace zyra::sim {

class iidc_engine final : public sim_camera_engine {
 public:
  iidc_engine(const engine_camera& camera, const iidc_model& model);

  int32_t read_register(uint64_t address, uint32_t& value) override;
  int32_t write_register(uint64_t address, uint32_t value) override;
  std::optional<camera_frames> frames(int32_t regionLines) const override;
  camera_trigger trigger() const override;
  std::optional<int32_t> camera_value(int32_t item) const override;
  std::optional<int32_t> set_camera_value(int32_t item, int32_t value) override;
  std::optional<int32_t> camera_block(int32_t code, const grab_block& request) override;
  void fill_footer(std::span<uint8_t> slot, int64_t frame) const override;
  void on_frame_sent(int64_t frame) override;
  bool reports_exposure_end() const override;
  int32_t event_number(int64_t frame) const override;
  void fill_trailer(std::span<uint8_t> trailer, int64_t frame) const override;
  bool paint_frame(int64_t frame, uint8_t* destination, int32_t rowBytes, const camera_frames& window,
                   int32_t sampleBytes) const override;

  iidc_camera& camera() { return m_camera; }

 private:
  const std::string m_answeredModel;  // the model text it answers in place of its row's; empty: the row's
  iidc_camera m_camera;               // locks itself
};

// The engine of an IIDC model text, of the firmware it reports when a model has several; null for
// a text no IIDC model has. A camera given a model text to answer names itself so. It takes
// ZYRA_SIM_IIDC_FAULTS, where "scene:dark" and "scene:bright" set what a focus unit looks at.
std::unique_ptr<sim_camera_engine> make_iidc_engine(const engine_camera& camera, const engine_settings& settings);

}  // namespace zyra::sim

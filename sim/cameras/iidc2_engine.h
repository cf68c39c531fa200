// The IIDC2 register cameras behind the seam of the camera engines: register words go to the
// simulated register camera (iidc2_camera.h), its frames are what its image size, pixel size and
// binning registers say, a software trigger it takes brings one frame, and after each frame its
// footer goes into the module's ring of per-frame data.
#pragma once

#include <memory>
#include <mutex>

#include "sim/cameras/iidc2_camera.h"
#include "sim/cameras/sim_camera_engine.h"

namespace zyra::sim {

class iidc2_engine final : public sim_camera_engine {
 public:
  iidc2_engine(const engine_camera& camera, const iidc2_model& model);

  int32_t read_register(uint64_t address, uint32_t& value) override;
  int32_t write_register(uint64_t address, uint32_t value) override;
  std::optional<camera_frames> frames(int32_t regionLines) const override;
  camera_trigger trigger() const override;
  int32_t take_triggers() override;
  void fill_footer(std::span<uint8_t> slot, int64_t frame) const override;
  // A coaxial camera's footer line below the pixels of each frame.
  bool paint_frame(int64_t frame, uint8_t* destination, int32_t rowBytes, const camera_frames& window,
                   int32_t sampleBytes) const override;
  void describe_channel(grab_channel_info& info) const override;
  std::optional<int32_t> camera_value(int32_t item) const override;
  std::optional<int32_t> set_camera_value(int32_t item, int32_t value) override;
  // The grabber holds line bundles of any height it is asked for.
  std::optional<int32_t> camera_block(int32_t code, const grab_block& request) override;
  // A confocal unit's memory pages.
  std::optional<int32_t> param_block(const grab_paramblock& request) override;

  // Faults of the camera's transfers, as iidc2_camera::inject_faults takes them.
  void inject_faults(std::string_view text);

 private:
  mutable std::mutex m_lock;  // guards the camera: the host's threads and the frame thread meet here
  iidc2_camera m_camera;
  int32_t m_triggersTaken = 0;  // the camera's software triggers already handed to the grabber
  bool m_coaxial = false;       // its grabber is a coaxial link's
};

// The engine of an IIDC2 model text, with the faults of ZYRA_SIM_IIDC2_FAULTS; null for a text no
// model has.
std::unique_ptr<sim_camera_engine> make_iidc2_engine(const engine_camera& camera, const engine_settings& settings);

}  // namespace zyra::sim

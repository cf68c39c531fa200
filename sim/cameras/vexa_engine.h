// The VEXA cameras behind the seam of the camera engines: one engine runs every model's
// description (vexa_camera.h). Beside its text commands it says its trigger, its cable's state,
// whether its grabber writes frames straight into the host's buffers, the features and bundle
// limits of its channel record, and keeps the device-buffer layout the driver hands its grabber;
// its readout, bundles and extraction are reached through `vexa()`.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "sim/cameras/sim_camera_engine.h"
#include "sim/cameras/vexa_camera.h"

namespace zyra::sim {

// The bytes of bundled frames that the grabber of a VEXA model holds: as many of its camera's
// whole frames, two bytes a pixel, as it bundles; 0 when it bundles none.
int32_t vexa_bundle_memory(const vexa_model& model);

class vexa_engine final : public sim_camera_engine {
 public:
  vexa_engine(const engine_camera& camera, const vexa_model& model);

  command_answer answer(std::string_view line) override;
  camera_trigger trigger() const override;
  std::optional<int32_t> camera_value(int32_t item) const override;
  void describe_channel(grab_channel_info& info) const override;
  std::optional<int32_t> camera_block(int32_t code, const grab_block& request) override;
  bool keeps_unread() const override { return true; }
  vexa_camera* vexa() override { return &m_camera; }

 private:
  vexa_camera m_camera;                      // locks itself
  std::mutex m_lock;                         // the layout
  std::array<uint8_t, 16> m_bufferLayout{};  // GRABITEM_DEVICEBUFFER_LAYOUT as last given
};

// The engine of a VEXA model text; null for a text no VEXA model has. It takes
// ZYRA_SIM_VEXA_FAULTS and ZYRA_SIM_VEXA_VALUES.
std::unique_ptr<sim_camera_engine> make_vexa_engine(const engine_camera& camera, const engine_settings& settings);

}  // namespace zyra::sim

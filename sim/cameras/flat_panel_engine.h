// The flat panels behind the seam of the camera engines: their three-letter commands go to the
// panel (flat_panel_camera.h), which sizes its frames from the frame, window and binning commands
// it took, or from the grabber's readout items for the panels whose readout the grabber selects.
// The grabber holds the exposure and its half as real items and reads them back, keeps the frame
// memory of the panels that have one, and reports each frame's exposure end unless a test asks it
// not to.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "sim/cameras/flat_panel_camera.h"
#include "sim/cameras/sim_camera_engine.h"

namespace zyra::sim {

// How the grabber reports the ends of the panel's exposures (ZYRA_SIM_PANEL_EVENTS).
enum class panel_events {
  exposure_end,  // announced on the channel and sent before each frame
  none,          // neither, unless the module asks for the pipeline's event
  lost,          // announced, and never sent
};

// The panel's frame memory as the grabber reports it: most frames, base bytes, frame bytes and
// granule; or the grabber's refusal.
struct panel_frame_memory {
  std::array<int64_t, 4> words{};
  bool refused = false;
};

class flat_panel_engine final : public sim_camera_engine {
 public:
  flat_panel_engine(const engine_camera& camera, const flat_panel_model& model, panel_events events,
                    std::optional<panel_frame_memory> memory, bool sendsFrames);

  command_answer answer(std::string_view line) override;
  std::optional<camera_frames> frames(int32_t regionLines) const override;
  camera_trigger trigger() const override;
  void describe_channel(grab_channel_info& info) const override;
  std::optional<int32_t> camera_value(int32_t item) const override;
  std::optional<int32_t> set_camera_value(int32_t item, int32_t value) override;
  std::optional<double> camera_real(int32_t item) const override;
  std::optional<int32_t> set_camera_real(int32_t item, double value) override;
  std::optional<int32_t> camera_block(int32_t code, const grab_block& request) override;
  bool reports_exposure_end() const override;

  flat_panel_camera& camera() { return m_camera; }

 private:
  const flat_panel_model& m_model;
  flat_panel_camera m_camera;  // locks itself
  const panel_events m_events;
  const std::optional<panel_frame_memory> m_memory;
  const bool m_sendsFrames;
  mutable std::mutex m_lock;  // guards the grabber's items below
  std::map<int32_t, int32_t> m_values;
  std::map<int32_t, double> m_reals;
};

// The engine of a flat panel's model key, of the firmware it reports when several rows share the
// key; null for a key no model has.
std::unique_ptr<sim_camera_engine> make_flat_panel_engine(const engine_camera& camera, const engine_settings& settings);

}  // namespace zyra::sim

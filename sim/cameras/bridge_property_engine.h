// The cameras whose bridge carries every feature itself, behind the seam of the camera engines:
// the bridge answers each feature by the host's property id (its range and default, its value),
// and one item the sensor's size and window steps. Frames are 16-bit samples of the whole sensor;
// the grabber cuts the window. A test names the requests that fail with
// ZYRA_SIM_BRIDGE_PROPERTY_FAULTS: "set:ID" refuses the writes of a property, "attr:ID" gives it
// no range, "geometry" fails the size item (IDs in hexadecimal).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string_view>

#include "sim/cameras/sim_camera_engine.h"

namespace zyra::sim {

// A feature as the bridge keeps it.
struct bridge_feature {
  uint32_t id = 0;
  double min = 0;
  double max = 0;
  double step = 0;
  double initial = 0;
};

struct bridge_property_model {
  std::string_view model;
  int32_t width = 640;
  int32_t height = 512;
  std::array<int32_t, 4> steps{};  // horizontal and vertical position steps, then size steps
};

std::span<const bridge_property_model> bridge_property_models();

class bridge_property_engine final : public sim_camera_engine {
 public:
  bridge_property_engine(const engine_camera& camera, const bridge_property_model& model);

  std::optional<camera_frames> frames(int32_t regionLines) const override;
  std::optional<int32_t> camera_block(int32_t code, const grab_block& request) override;

  // The value of a feature, as the camera has it now.
  std::optional<double> value(uint32_t id) const;
  void refuse_writes(uint32_t id);
  void hide_range(uint32_t id);
  void fail_geometry() { m_geometryFails = true; }

 private:
  int32_t range_of(const grab_block& request) const;
  int32_t value_block(int32_t code, const grab_block& request);
  int32_t geometry_of(const grab_block& request) const;

  const bridge_property_model& m_model;
  mutable std::mutex m_lock;
  std::map<uint32_t, double> m_values;
  std::set<uint32_t> m_refusedWrites;
  std::set<uint32_t> m_hiddenRanges;
  bool m_geometryFails = false;
};

std::unique_ptr<sim_camera_engine> make_bridge_property_engine(const engine_camera& camera,
                                                               const engine_settings& settings);

}  // namespace zyra::sim

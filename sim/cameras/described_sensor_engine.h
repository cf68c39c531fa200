// The sensors that their bridge describes, behind the seam of the camera engines: the record,
// the description and every setting travel as grabber items and blocks to the sensor
// (described_sensor.h). Its frames are the region the module last gave, binned as it said; until
// then the whole sensor.
#pragma once

#include <memory>

#include "sim/cameras/described_sensor.h"
#include "sim/cameras/sim_camera_engine.h"

namespace zyra::sim {

class described_sensor_engine final : public sim_camera_engine {
 public:
  described_sensor_engine(const engine_camera& camera, const described_model& model);

  std::optional<camera_frames> frames(int32_t regionLines) const override;
  std::optional<int32_t> camera_value(int32_t item) const override;
  std::optional<int32_t> set_camera_value(int32_t item, int32_t value) override;
  std::optional<double> camera_real(int32_t item) const override;
  std::optional<int32_t> set_camera_real(int32_t item, double value) override;
  std::optional<int32_t> camera_block(int32_t code, const grab_block& request) override;

  described_sensor& sensor() { return m_sensor; }

 private:
  const described_model& m_model;
  mutable described_sensor m_sensor;  // locks itself
};

// The engine of a described sensor's model text, of the firmware it reports when several rows
// share the text; null for a text no model has.
std::unique_ptr<sim_camera_engine> make_described_sensor_engine(const engine_camera& camera,
                                                                const engine_settings& settings);

}  // namespace zyra::sim

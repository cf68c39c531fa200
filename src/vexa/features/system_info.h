// The system group: what describes the camera system rather than the picture. The primary buffer
// choice, whether the camera is alive, the detector's pixel counts and pixel size, the grabber's
// CC2 line and attach-buffer target, the test pattern, the line time stamp, the factor between
// counts and electrons, and the number of views.
#pragma once

#include "vexa/driver/group_context.h"

namespace zyra {

class system_group final : public feature_group {
 public:
  explicit system_group(const group_context& context) : m_context(context) {}
  result update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  // SYSTEM ALIVE: the grabber's connection state, else whether the camera answers "VER".
  result read(zyra_property& property, int32_t option) override;

 private:
  zyra_property& property(size_t index) const { return *m_context.property(index); }
  bool primary_direct_possible() const;
  void offer_primary_buffer();
  void offer_system_alive();
  void offer_detector_size();
  void show_detector_size();
  void update_primary_effective();
  void offer_grabber_lines();
  void offer_test_pattern();
  void offer_time_stamp();
  void offer_conversion_factor();
  void offer_number_of_view();
  void update_initial_values();
  void update_target_count();
  void update_conversion_factor();
  void update_number_of_view();
  result set_attach_target(zyra_property& target, double value);
  result set_output_intensity(zyra_property& intensity, double value);
  result set_test_pattern(zyra_property& kind, double value);

  group_context m_context;
};

}  // namespace zyra

// The feature groups of a VEXA camera and how requests reach them. Each group is a small object
// that brings its properties up to date from the command states, sends a new property value to the
// camera and re-reads a volatile one. The view keeps one object per group slot, runs the updates in
// one fixed order, because later groups read what earlier ones decided (the readout before the
// exposure, the exposure before the timing), and sends each write and read to the group that owns
// the property's group bit.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "base/flags.h"
#include "base/result.h"
#include "vexa/commands/camera_state.h"
#include "viewcore/change_groups.h"
#include "viewcore/property.h"
#include "viewcore/view_base.h"

namespace zyra {

// One feature group. Its object is handed the camera state and the command channel when it is
// made, and knows nothing of the view.
class feature_group {
 public:
  virtual ~feature_group() = default;
  // Called on every pass, also when both of the group's bits are clear. Only the exposure and
  // timing groups' answers reach the caller.
  virtual result update(const group_changes& changes) = 0;
  // `option`: bits 24-27 name a view (0 for all); some groups read more of it.
  virtual result set(zyra_property& property, int32_t option, double value) = 0;
  virtual result read(zyra_property& property, int32_t option) = 0;
};

// The group objects of a view. A few groups only update, and the frame-bundle object's update is
// the frame bundle sizes, which depend on the image format's groups.
enum class feature_slot : uint8_t {
  system,
  sensor_mode,
  trigger,
  light_mode,
  sensitivity,
  em_gain_warning,
  temperature,
  mechanical_shutter,
  contrast_gain,
  colour,
  readout_speed,
  output_data,
  binning,
  corrections,
  data_reduction,
  exposure,
  output_trigger,
  master_pulse,
  frame_bundle,
  timing,
  image_format,
  record_sizes,
};
inline constexpr size_t k_feature_slots = static_cast<size_t>(feature_slot::record_sizes) + 1;

// Who answers a write or a read of a property of one group.
enum class answered_by : uint8_t {
  group,                   // the group's own object
  nobody,                  // not served: ZYRAERR_UNREACH, and the caller falls back where it can
  grabber_corrections,     // the grabber view's correction setter
  grabber_data_reduction,  // the grabber view's compression and extraction setter
  correction_status,       // the grabber view's re-read of the correction status
  calibration_status,      // the grabber view's calibration status
};

// The grabber view's own answers to the groups that it serves.
class grabber_group_requests {
 public:
  virtual result grabber_set(answered_by who, zyra_property& property, int32_t option, double value) = 0;
  virtual result grabber_read(answered_by who, zyra_property& property, int32_t option) = 0;

 protected:
  ~grabber_group_requests() = default;
};

// One row of the request table: a group bit, its object, and who answers its writes and reads.
struct group_dispatch_row {
  prop_group group;
  std::optional<feature_slot> slot;
  answered_by set = answered_by::group;
  answered_by read = answered_by::group;
};
std::span<const group_dispatch_row> group_dispatch_table();

class feature_groups {
 public:
  void install(feature_slot slot, std::unique_ptr<feature_group> group) { m_groups[index(slot)] = std::move(group); }
  feature_group* find(feature_slot slot) const { return m_groups[index(slot)].get(); }

 private:
  static size_t index(feature_slot slot) { return static_cast<size_t>(slot); }
  std::array<std::unique_ptr<feature_group>, k_feature_slots> m_groups;
};

// One pass over every group with the masks taken from the view. While the camera is not ready for
// feature access only the timing, image-format and record-size updates run. The answer is the
// exposure update's failure, else the timing update's, else ZYRA_OK.
result run_feature_updates(const feature_groups& groups, vexa_camstate& camera, const group_changes& changes);

// A write or read of a property sent to its group. ZYRAERR_INVALIDPROPERTY while the camera is not
// ready for feature access; ZYRAERR_UNREACH for a group that the driver does not serve.
result dispatch_set(const feature_groups& groups, grabber_group_requests& grabber, const vexa_camstate& camera,
                    zyra_property& property, int32_t option, double value);
result dispatch_read(const feature_groups& groups, grabber_group_requests& grabber, const vexa_camstate& camera,
                     zyra_property& property, int32_t option);

// What the older trigger-mode codes become on a VEXA camera, which decides SYNCREADOUT and TDI by
// the modes the model offers.
struct legacy_trigger_facts {
  bool softwareSyncReadout = false;  // the exposure is the fixed frame interval
  bool offersPivSyncReadout = false;
  bool offersSensorTdi = false;
  bool offersInternalTdi = false;
  bool tdiAsExtended = false;  // the setting asks for TDI EXTENDED, and SENSOR MODE offers it
};
legacy_trigger_facts legacy_trigger_facts_of(const vexa_camstate& camera, bool tdi_extended_wanted,
                                             bool tdi_extended_offered);
result vexa_triggermode_to_properties(int32_t code, const legacy_trigger_facts& facts,
                                      triggermode_properties& properties);

}  // namespace zyra

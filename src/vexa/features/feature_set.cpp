// The group objects of a VEXA view, one per slot. Each group decides for itself, from the camera
// state, which of its properties the model offers; a slot left empty is a group that no model of
// the family has yet.
#include <memory>

#include "vexa/driver/group_context.h"
#include "vexa/features/binning_group.h"
#include "vexa/features/colour.h"
#include "vexa/features/contrast_gain.h"
#include "vexa/features/corrections_update.h"
#include "vexa/features/data_reduction_group.h"
#include "vexa/features/em_protection.h"
#include "vexa/features/exposure_update.h"
#include "vexa/features/frame_bundle.h"
#include "vexa/features/image_format.h"
#include "vexa/features/master_pulse.h"
#include "vexa/features/output_data.h"
#include "vexa/features/output_trigger.h"
#include "vexa/features/readout_speed.h"
#include "vexa/features/sensitivity.h"
#include "vexa/features/sensor_mode_update.h"
#include "vexa/features/shutter_and_light.h"
#include "vexa/features/system_info.h"
#include "vexa/features/temperature.h"
#include "vexa/features/timing_update.h"
#include "vexa/features/trigger_group.h"

namespace zyra {

// Builds one group object for each slot named here and hands it over as a unique_ptr, so `groups`
// becomes the sole owner and nothing is kept in this function. No condition guards any line: the
// same set is installed whatever the camera is, and a group that does not apply has to find that
// out in its own update, as the bundle group does when it returns at once for a bundle kind it
// does not know. Slot and type names do not always match, for example em_gain_warning with
// em_protection_group, so go by the pair on the line.
void install_feature_groups(feature_groups& groups, const group_context& context) {
  groups.install(feature_slot::system, std::make_unique<system_group>(context));
  groups.install(feature_slot::sensor_mode, std::make_unique<sensor_mode_group>(context));
  groups.install(feature_slot::trigger, std::make_unique<trigger_group>(context));
  groups.install(feature_slot::light_mode, std::make_unique<light_mode_group>(context));
  groups.install(feature_slot::sensitivity, std::make_unique<sensitivity_group>(context));
  groups.install(feature_slot::em_gain_warning, std::make_unique<em_protection_group>(context));
  groups.install(feature_slot::temperature, std::make_unique<temperature_group>(context));
  groups.install(feature_slot::mechanical_shutter, std::make_unique<shutter_group>(context));
  groups.install(feature_slot::contrast_gain, std::make_unique<contrast_gain_group>(context));
  groups.install(feature_slot::colour, std::make_unique<colour_group>(context));
  groups.install(feature_slot::readout_speed, std::make_unique<readout_speed_group>(context));
  groups.install(feature_slot::output_data, std::make_unique<output_data_group>(context));
  groups.install(feature_slot::binning, std::make_unique<binning_group>(context));
  groups.install(feature_slot::corrections, std::make_unique<corrections_group>(context));
  groups.install(feature_slot::data_reduction, std::make_unique<data_reduction_group>(context));
  // exposure_group stores its own copy of the context, but the camera inside is a reference, so
  // the camera state has to outlive the group.
  groups.install(feature_slot::exposure, std::make_unique<exposure_group>(context));
  groups.install(feature_slot::output_trigger, std::make_unique<output_trigger_group>(context));
  groups.install(feature_slot::master_pulse, std::make_unique<master_pulse_group>(context));
  // The only group here built from two objects. The group's set and read pass their calls on to
  // the frame_bundle_writes object; without it set would answer ZYRAERR_UNREACH and read
  // ZYRAERR_NOTIMPLEMENT, while update would still work.
  groups.install(feature_slot::frame_bundle,
                 std::make_unique<frame_bundle_group>(context, std::make_unique<frame_bundle_writes>(context)));
  groups.install(feature_slot::timing, std::make_unique<timing_group>(context));
  groups.install(feature_slot::image_format, std::make_unique<image_format_group>(context));
  // Has a slot of its own, apart from frame_bundle, so the record sizes are updated even when the
  // bundle group returns early.
  groups.install(feature_slot::record_sizes, std::make_unique<record_sizes_group>(context));
}

}  // namespace zyra

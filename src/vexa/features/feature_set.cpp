// The group objects of a VEXA view, one per slot. Each group decides for itself, from the camera
// state, which of its properties the model offers; a slot left empty is a group that no model of
// the family has yet.
#include "vexa/driver/group_context.h"
#include "vexa/features/exposure_update.h"
#include "vexa/features/sensor_mode_update.h"

namespace zyra {

void install_feature_groups(feature_groups& groups, const group_context& context) {
  groups.install(feature_slot::sensor_mode, std::make_unique<sensor_mode_group>(context));
  groups.install(feature_slot::exposure, std::make_unique<exposure_group>(context));
}

}  // namespace zyra

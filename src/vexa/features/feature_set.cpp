// The group objects of a VEXA view, one per slot. Each group decides for itself, from the camera
// state, which of its properties the model offers; a slot left empty is a group that no model of
// the family has yet.
#include <memory>

#include "vexa/driver/group_context.h"
#include "vexa/features/corrections_update.h"
#include "vexa/features/data_reduction_group.h"

namespace zyra {

void install_feature_groups(feature_groups& groups, const group_context& context) {
  groups.install(feature_slot::corrections, std::make_unique<corrections_group>(context));
  groups.install(feature_slot::data_reduction, std::make_unique<data_reduction_group>(context));
}

}  // namespace zyra

// What a feature group is handed when the view makes it. A group works on the camera state through
// the command calls, keeps its properties in the device table, raises the groups that its changes
// move, and asks the base view only what any view answers (trigger source, sensor mode, capture
// status, per-view copies). It never sees the VEXA view itself.
#pragma once

#include "vexa/commands/camera_state.h"
#include "vexa/driver/command_execution.h"
#include "vexa/driver/group_dispatch.h"
#include "vexa/driver/property_binding.h"
#include "vexa/driver/view_settings.h"
#include "viewcore/change_groups.h"
#include "viewcore/grab_view.h"
#include "viewcore/property_table.h"

namespace zyra {

struct group_context {
  vexa_camstate& camera;
  command_execution& commands;  // sends now, or marks pending for the flush
  command_sends& sends;         // the same channel, as the property-binding calls take it
  property_table& properties;   // the device table of the view
  change_groups& changes;       // atomic; raised from any thread
  viewgrab& view;               // the base view's own answers
  vexa_view_facts& facts;       // what identification decided
  // The view's groups, for a step that needs another group's offer built first.
  const feature_groups* groups = nullptr;

  // The device property at `index`; null when the view has none.
  zyra_property* property(size_t index) const { return properties.device(index); }
};

// Rebuilds at once the attributes of the group in `slot` (its group bit `bits`), as the next update
// pass would, for a step that works on what that group offers. Nothing happens without the groups.
inline void rebuild_group_attributes(const group_context& context, feature_slot slot, prop_group bits) {
  feature_group* group = context.groups != nullptr ? context.groups->find(slot) : nullptr;
  if (group != nullptr) group->update({.values = {}, .attributes = bits}).ignore();  // updates report nothing
}

// The per-view copies that the split-frame models keep of one property: what a single view shows,
// what both views show together, and view 1 and view 2. All null where the model keeps none.
struct view_copies {
  zyra_property* single = nullptr;
  zyra_property* both = nullptr;
  zyra_property* first = nullptr;
  zyra_property* second = nullptr;
  bool exist() const { return single != nullptr; }
};

inline view_copies view_copies_of(const group_context& context, view_copy_block block) {
  const auto first = static_cast<size_t>(block);
  const property_table& table = context.properties;
  return {.single = table.view_copy(first),
          .both = table.view_copy(first + 1),
          .first = table.view_copy(first + 2),
          .second = table.view_copy(first + 3)};
}

// Puts the group objects of a VEXA view in their slots. The groups live with the feature code; the
// view calls this once, when it is made.
void install_feature_groups(feature_groups& groups, const group_context& context);

}  // namespace zyra

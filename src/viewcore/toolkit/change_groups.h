// What a driver's group update is made of: take both change masks at once, then run an ordered
// table of updaters, each with its own bits of the two masks. Setters go to their group's writer
// through a second table. Bits raised while the updaters run stay in the masks for the next pass,
// and setters may run the update again from inside an updater, so nothing here holds state.
#pragma once

#include <optional>
#include <span>

#include "base/flags.h"
#include "base/result.h"
#include "viewcore/change_groups.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/view_base.h"

namespace zyra {

// What opening means to a view's masks: while it opens, every group is out of date; a view in a
// configuration mode refreshes nothing then.
enum class opening_rule { every_group, no_group };

// Both masks, cleared in one step.
group_changes take_group_changes(viewbase& view, opening_rule rule = opening_rule::every_group);

// One updater of a view: the groups it answers for (a row may name several, and a group may have
// several rows), called with the row's bits of both masks, also when both are clear.
template <class View>
struct group_updater_row {
  flags<prop_group> groups;
  result (View::*update)(const group_changes& changes);
};

// Runs every row in order; the first failure is answered once all have run, so that one refused
// camera read leaves no later group stale.
template <class View>
result run_group_updaters(View& view, const group_changes& changes, std::span<const group_updater_row<View>> rows) {
  result answer = ZYRA_OK;
  for (const group_updater_row<View>& row : rows) {
    const group_changes mine{.values = changes.values & row.groups, .attributes = changes.attributes & row.groups};
    const result done = (view.*row.update)(mine);
    if (done.failed() && !answer.failed()) answer = done;
  }
  return answer;
}

// The writer of a group's properties.
template <class View>
struct group_setter_row {
  flags<prop_group> groups;
  result (View::*set)(zyra_property& property, uint32_t element, double value);
};

// The answer of the writer of the property's group; none when no row has that group.
template <class View>
std::optional<result> set_by_group(View& view, std::span<const group_setter_row<View>> rows, zyra_property& property,
                                   uint32_t element, double value) {
  const flags<prop_group> group{property.get_group()};
  for (const group_setter_row<View>& row : rows) {
    if (row.groups.has_any(group)) return (view.*row.set)(property, element, value);
  }
  return std::nullopt;
}

}  // namespace zyra

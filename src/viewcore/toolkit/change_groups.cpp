#include "viewcore/toolkit/change_groups.h"

namespace zyra {

group_changes take_group_changes(viewbase& view, opening_rule rule) {
  const bool opening = view.m_opening;
  group_changes taken = view.m_changes.take(opening && rule == opening_rule::every_group);
  if (opening && rule == opening_rule::no_group) return {};
  return taken;
}

}  // namespace zyra

/*
 * Passes the group's update and writes on to the base view, with separate flags for changed values
 * and changed attributes; a read has nothing to ask and answers ZYRAERR_UNREACH.
 */
#include "vexa/features/data_reduction_group.h"

namespace zyra {

result data_reduction_group::update(const group_changes& changes) {
  return m_context.view.update_datareduction(changes.values.has(prop_group::data_reduction),
                                             changes.attributes.has(prop_group::data_reduction));
}

result data_reduction_group::set(zyra_property& property, int32_t /*option*/, double value) {
  return m_context.view.set_datareduction_property(&property, value);
}

result data_reduction_group::read(zyra_property& /*property*/, int32_t /*option*/) { return ZYRAERR_UNREACH; }

}  // namespace zyra

#include "iidc2/common/mode_settings.h"

#include "base/whole_number.h"

namespace zyra {
namespace {

// The groups a restored trigger and image format change.
constexpr flags<prop_group> k_restoredGroups = prop_group::system | prop_group::trigger;

// The property takes the value and the host's request for it before the camera is told, since the
// camera's rectangle is built from the properties; a refusal puts both back.
void restore_value(const mode_restore_steps& steps, uint32_t index, double value) {
  zyra_property& property = steps.property(index);
  const double before = property.get_value();
  const double requestBefore = property.get_aux_value();
  property.set_value(value, 0, true);
  property.set_aux_value(value, true);
  if (steps.apply(property, value).failed()) {
    property.set_value(before, 0, true);
    property.set_aux_value(requestBefore, true);
  }
}

}  // namespace

void restore_mode_settings(const iidc2formatinfo& record, const mode_restore_steps& steps,
                           const mode_restore_rule& rule) {
  steps.select_datatype(record.pixelType);
  steps.refresh();
  if (rule.bitsPerChannel && steps.property(prop_index::bit_per_channel).is_writable()) {
    steps.apply_bits(record.bits);
    steps.refresh();
  }
  const double subarrayMode = steps.property(prop_index::subarray_mode).get_value();
  restore_value(steps, prop_index::binning, record.verticalBinning);
  if (rule.refreshAfterBinning) {
    steps.raise(prop_group::subarray);
    steps.refresh();
  }
  restore_value(steps, prop_index::subarray_mode, propvalue::off_on::off);
  restore_value(steps, prop_index::subarray_hsize, record.area[1]);
  restore_value(steps, prop_index::subarray_hpos, record.area[0]);
  restore_value(steps, prop_index::subarray_vsize, record.area[3]);
  restore_value(steps, prop_index::subarray_vpos, record.area[2]);
  restore_value(steps, prop_index::subarray_mode, subarrayMode);
  steps.apply_trigger(truncated_int(record.triggerSource), truncated_int(record.triggerMode),
                      truncated_int(record.triggerActive));
  steps.raise(k_restoredGroups);
  steps.refresh();
}

}  // namespace zyra

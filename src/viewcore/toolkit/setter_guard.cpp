#include "viewcore/toolkit/setter_guard.h"

#include <algorithm>
#include <cmath>

namespace zyra {
namespace {

bool status_is(viewbase& view, capture_status wanted) {
  int32_t status = 0;
  if (view.get_capturestatus(status, true).failed()) return false;
  return status == static_cast<int32_t>(wanted);
}

}  // namespace

result check_writable(const zyra_property& property) {
  return property.is_writable() ? result{ZYRA_OK} : result{ZYRAERR_NOTWRITABLE};
}

result check_valid(const zyra_property& property, double value, int32_t refusal) {
  return property.is_validvalue(value) ? result{ZYRA_OK} : result{refusal};
}

bool rounds_onto_range(const zyra_property& property) {
  return property.get_attribute().has(prop_attr::round_up) && property.has_range() &&
         property.get_min() <= property.get_max();
}

result check_valid_onto_range(const zyra_property& property, double& value, int32_t refusal) {
  if (rounds_onto_range(property)) {
    value = std::clamp(value, property.get_min(), property.get_max());
  } else if (std::isinf(value)) {
    return refusal;
  }
  return check_valid(property, value, refusal);
}

result check_not_busy(viewbase& view) {
  return status_is(view, capture_status::busy) ? result{ZYRAERR_BUSY} : result{ZYRA_OK};
}

result check_not_ready(viewbase& view) {
  return status_is(view, capture_status::ready) ? result{ZYRAERR_NOTSTABLE} : result{ZYRA_OK};
}

result check_idle(viewbase& view) {
  if (const result busy = check_not_busy(view); busy.failed()) return busy;
  return check_not_ready(view);
}

result set_single_choice(viewgrab& view, zyra_property& property, uint32_t element, double value) {
  if (const result valid = check_valid(property, value, ZYRAERR_NOTSUPPORT); valid.failed()) return valid;
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (value != std::trunc(property.get_elementvalue(0))) {
    property.set_value(value);
    view.m_changes.raise(flags<prop_group>{property.get_group()});
  }
  return view.viewgrab::set_propertyvalue(&property, element, value);
}

}  // namespace zyra

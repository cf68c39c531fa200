// The checks a driver's setter makes before it touches the camera, one call each, since their
// order and the code for a refused value differ from view to view; `value_rollback`, which puts a
// property's value and requested value back unless the write went through; and the whole setter
// of a property that offers a single value.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "viewcore/grab_view.h"
#include "viewcore/property.h"
#include "viewcore/view_base.h"
#include "zyra/errors.h"

namespace zyra {

// ZYRAERR_NOTWRITABLE for a property the host may not write.
result check_writable(const zyra_property& property);
// `refusal` for a value the property does not allow.
result check_valid(const zyra_property& property, double value, int32_t refusal = ZYRAERR_INVALIDPARAM);
// The same for a setter that converts the value: a property that rounds any value onto its range
// takes one past an end, infinities too, as that end (`value` is moved there); any other property
// refuses an infinity, which no camera value stands for.
result check_valid_onto_range(const zyra_property& property, double& value, int32_t refusal = ZYRAERR_INVALIDPARAM);
// Whether the property rounds any value onto its range (an infinity then stands for an end).
bool rounds_onto_range(const zyra_property& property);
// ZYRAERR_BUSY while the view captures. A status that cannot be read passes: the camera's own
// answer to the write says more than a guess.
result check_not_busy(viewbase& view);
// ZYRAERR_NOTSTABLE while a capture is prepared.
result check_not_ready(viewbase& view);
// Both, as the geometry setters ask.
result check_idle(viewbase& view);

// A property that offers one value, which the camera fixes: ZYRAERR_NOTSUPPORT for any other
// value, then ZYRAERR_NOTWRITABLE when the host may not write it. A value other than the current
// one as a whole number is stored and marks the property's group in both masks; the grabber view's
// own write path finishes the write.
result set_single_choice(viewgrab& view, zyra_property& property, uint32_t element, double value);

class value_rollback {
 public:
  explicit value_rollback(zyra_property& property)
      : m_property(property), m_value(property.get_value()), m_requested(property.get_aux_value()) {}
  value_rollback(const value_rollback&) = delete;
  value_rollback& operator=(const value_rollback&) = delete;
  ~value_rollback() {
    if (m_dismissed) return;
    m_property.set_value(m_value, 0, true);
    m_property.set_aux_value(m_requested, true);
  }
  void dismiss() { m_dismissed = true; }

 private:
  zyra_property& m_property;
  double m_value;
  double m_requested;
  bool m_dismissed = false;
};

}  // namespace zyra

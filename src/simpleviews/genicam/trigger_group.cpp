// The trigger group of the GenICam view: TRIGGER SOURCE, MODE and ACTIVE follow which selector
// has "TriggerMode" on; the line trigger's polarity, connector and divider live under the selector
// the view keeps, the enable trigger's under "FrameBurstStart".
#include "simpleviews/genicam/feature_tables.h"
#include "simpleviews/genicam/genicam_view.h"
#include "simpleviews/genicam/group_attributes.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr int32_t k_single[] = {1};

struct current_trigger {
  int32_t source = trigger_code::source_internal;
  int32_t active = trigger_code::active_edge;
};

// "LineStart" wins when both line selectors have their trigger on; the selector stays on the last
// entry looked at.
current_trigger find_current_trigger(grabbase3& grabber) {
  current_trigger now;
  int32_t mode = 0;
  genicam_get_trigger_mode(grabber, now.source, mode, now.active);
  return now;
}

void publish_choice(zyra_property& property, const intset& values, flags<prop_attr> word,
                    std::optional<double> initial) {
  property.clear_valuelist();
  // The trigger may change while a capture is prepared or runs: the access of the attribute word stays.
  property.set_attribute(gc_attr::with_choice(word, values.count() > 1));
  property.set_valuelist(values.values());
  if (initial) property.set_default(*initial);
}

}  // namespace

result viewgenicam::update_trigger_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  const current_trigger now = find_current_trigger(*m_grabber);
  zyra_property& source = property_at(prop_index::trigger_source);
  zyra_property& mode = property_at(prop_index::trigger_mode);
  zyra_property& active = property_at(prop_index::trigger_active);
  if (attributes) {
    intset sources, modes, actives;
    if (!genicam_trigger_mode_values(*m_grabber, sources, modes, actives)) {
      sources = modes = actives = intset{};
      for (intset* each : {&sources, &modes, &actives}) each->insert(k_single[0]);
    }
    const bool external = now.source != trigger_code::source_internal;
    const bool wasVolatile = source.get_attribute().has(prop_attr::is_volatile);
    publish_choice(source, sources, gc_attr::readable, std::nullopt);
    if (wasVolatile) source.add_attribute(prop_attr::is_volatile);
    source.set_effective(true);
    publish_choice(mode, modes, gc_attr::readable, std::nullopt);
    mode.set_effective(external);
    publish_choice(active, actives, gc_attr::readable, std::nullopt);
    active.set_effective(external);
  }
  if (values) {
    source.set_value(now.source);
    mode.set_value(trigger_code::mode_normal);
    active.set_value(now.active);
    if (m_opening) {
      source.set_aux_value(now.source);
      mode.set_aux_value(trigger_code::mode_normal);
      active.set_aux_value(now.active);
    }
  }
  if (attributes) publish_trigger_effects();
  if (values) refresh_trigger_details();
  return ZYRA_OK;
}

// The line and enable trigger choices, built once while opening, and whether they take effect
// under the trigger now chosen.
void viewgenicam::publish_trigger_effects() {
  if (m_opening) publish_line_trigger_choices();
  if (m_opening) publish_enable_trigger_choices();
  const bool external = value_of(prop_index::trigger_source) == trigger_code::source_external;
  for (uint32_t index : {prop_index::trigger_polarity, prop_index::trigger_times, prop_index::trigger_connector}) {
    if (property_at(index).is_readable()) property_at(index).set_effective(external);
  }
  const int32_t enable = value_of(prop_index::trigger_enable_active);
  if (property_at(prop_index::trigger_enable_active).is_readable()) {
    property_at(prop_index::trigger_enable_active).set_effective(true);
  }
  for (uint32_t index : {prop_index::trigger_enable_polarity, prop_index::trigger_enable_source}) {
    if (property_at(index).is_readable()) property_at(index).set_effective(enable != trigger_code::enable_always);
  }
  if (property_at(prop_index::trigger_enable_burst_times).is_readable()) {
    property_at(prop_index::trigger_enable_burst_times).set_effective(enable == trigger_code::enable_burst);
  }
}

// The camera's line and enable trigger settings into the properties that show them.
void viewgenicam::refresh_trigger_details() {
  const auto refresh = [&](uint32_t index, auto read) {
    zyra_property& property = property_at(index);
    if (!property.is_readable()) return;
    double value = 0;
    if (read(value)) property.set_value(value);
  };
  refresh(prop_index::trigger_polarity, [&](double& v) {
    int32_t code = 0;
    const bool read = genicam_get_trigger_polarity(*m_grabber, m_trigger, code);
    v = code;
    return read;
  });
  refresh(prop_index::trigger_times, [&](double& v) { return genicam_get_trigger_divider(*m_grabber, m_trigger, v); });
  refresh(prop_index::trigger_connector, [&](double& v) {
    int32_t code = 0;
    const bool read = genicam_get_trigger_connector(*m_grabber, m_trigger, code);
    v = code;
    return read;
  });
  refresh(prop_index::trigger_enable_active, [&](double& v) {
    int32_t code = 0;
    const bool read = genicam_get_enable_active(*m_grabber, code);
    v = code;
    return read;
  });
  refresh(prop_index::trigger_enable_polarity, [&](double& v) {
    int32_t code = 0;
    const bool read = genicam_get_enable_polarity(*m_grabber, code);
    v = code;
    return read;
  });
  refresh(prop_index::trigger_enable_source, [&](double& v) {
    int32_t code = 0;
    const bool read = genicam_get_enable_source(*m_grabber, m_trigger, code);
    v = code;
    return read;
  });
  refresh(prop_index::trigger_enable_burst_times,
          [&](double& v) { return get_int_value(*m_grabber, genicam::burst_frame_count, v); });
}

// The line trigger's own properties: each keeps its attributes when its selector cannot be chosen.
void viewgenicam::publish_line_trigger_choices() {
  const char* selector = m_trigger.selector.data();
  intset polarities;
  if (genicam_select_trigger(*m_grabber, selector) &&
      genicam_trigger_polarity_values(*m_grabber, m_trigger, polarities)) {
    int32_t code = 0;
    const bool read = genicam_get_trigger_polarity(*m_grabber, m_trigger, code);
    publish_choice(property_at(prop_index::trigger_polarity), polarities, gc_attr::readable,
                   read ? std::optional<double>(code) : std::nullopt);
  }
  double min = 0, max = 0, step = 0;
  if (genicam_select_trigger(*m_grabber, selector) &&
      genicam_trigger_divider_range(*m_grabber, m_trigger, min, max, step)) {
    zyra_property& times = property_at(prop_index::trigger_times);
    times.clear_valuelist();
    times.set_attribute(gc_attr::with_choice(gc_attr::readable, step > 0));
    times.set_range(min, max, step);
    double divider = 0;
    if (genicam_get_trigger_divider(*m_grabber, m_trigger, divider)) times.set_default(divider);
  }
  intset connectors;
  if (genicam_select_trigger(*m_grabber, selector) &&
      genicam_trigger_connector_values(*m_grabber, m_trigger, connectors)) {
    int32_t code = 0;
    const bool read = genicam_get_trigger_connector(*m_grabber, m_trigger, code);
    publish_choice(property_at(prop_index::trigger_connector), connectors, gc_attr::readable,
                   read ? std::optional<double>(code) : std::nullopt);
  }
}

void viewgenicam::publish_enable_trigger_choices() {
  intset actives;
  if (genicam_enable_active_values(*m_grabber, actives)) {
    int32_t code = 0;
    const bool read = genicam_get_enable_active(*m_grabber, code);
    publish_choice(property_at(prop_index::trigger_enable_active), actives, gc_attr::readable,
                   read ? std::optional<double>(code) : std::nullopt);
  }
  intset polarities;
  if (genicam_enable_polarity_values(*m_grabber, polarities)) {
    int32_t code = 0;
    const bool read = genicam_get_enable_polarity(*m_grabber, code);
    publish_choice(property_at(prop_index::trigger_enable_polarity), polarities, gc_attr::readable,
                   read ? std::optional<double>(code) : std::nullopt);
  }
  intset sources;
  if (genicam_enable_source_values(*m_grabber, m_trigger, sources)) {
    int32_t code = 0;
    const bool read = genicam_get_enable_source(*m_grabber, m_trigger, code);
    publish_choice(property_at(prop_index::trigger_enable_source), sources, gc_attr::readable,
                   read ? std::optional<double>(code) : std::nullopt);
  }
  double min = 0, max = 0, step = 0;
  if (get_int_range(*m_grabber, genicam::burst_frame_count, min, max, step)) {
    zyra_property& burst = property_at(prop_index::trigger_enable_burst_times);
    burst.clear_valuelist();
    burst.set_attribute(gc_attr::with_choice(gc_attr::readable, step > 0));
    burst.set_range(min, max, step);
    double count = 0;
    if (get_int_value(*m_grabber, genicam::burst_frame_count, count)) burst.set_default(count);
  }
}

// ---- Writing ----

result viewgenicam::set_trigger_property(zyra_property& property, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  const uint32_t id = property.get_id();
  const auto is = [&](uint32_t index) { return id == property_at(index).get_id(); };
  const int32_t code = static_cast<int32_t>(value);
  bool sent = true;
  flags<prop_group> values_only;
  flags<prop_group> both;
  if (is(prop_index::trigger_polarity) && property.get_attribute2().has(prop_attr2::suspended)) {
    // Suspended: the request waits in the auxiliary value until the polarity takes effect again.
    property.set_aux_value(value);
    return ZYRA_OK;
  }
  if (is(prop_index::trigger_polarity)) {
    sent = genicam_set_trigger_polarity(*m_grabber, m_trigger, code);
  } else if (is(prop_index::trigger_times)) {
    sent = genicam_set_trigger_divider(*m_grabber, m_trigger, value);
  } else if (is(prop_index::trigger_connector)) {
    sent = genicam_set_trigger_connector(*m_grabber, m_trigger, code);
    values_only = prop_group::trigger;
  } else if (is(prop_index::trigger_enable_active)) {
    sent = genicam_set_enable_active(*m_grabber, code);
    both = prop_group::timing | prop_group::trigger;
  } else if (is(prop_index::trigger_enable_polarity)) {
    sent = genicam_set_enable_polarity(*m_grabber, code);
  } else if (is(prop_index::trigger_enable_source)) {
    sent = genicam_set_enable_source(*m_grabber, m_trigger, code);
    values_only = prop_group::trigger;
  } else if (is(prop_index::trigger_enable_burst_times)) {
    sent = set_int_value(*m_grabber, genicam::burst_frame_count, value);
  } else {
    return set_trigger_switch(property, value);
  }
  if (!sent) return ZYRAERR_INVALIDPARAM;
  property.set_value(value);
  if (!values_only.none()) m_changes.raise(values_only, {});
  if (!both.none()) m_changes.raise(both);
  return ZYRA_OK;
}

// TRIGGER SOURCE, MODE and ACTIVE: stored, then applied from the requested values of source and
// active while the property takes effect.
result viewgenicam::set_trigger_switch(zyra_property& property, double value) {
  const double old = property.get_value();
  const double oldAux = property.get_aux_value();
  property.set_value(value);
  if (!property.is_locked()) property.set_aux_value(value);
  if (!property.is_effective()) return ZYRA_OK;
  update_triggersource_volatile().ignore();  // the mark follows the value; nothing to fail
  const int32_t source = static_cast<int32_t>(property_at(prop_index::trigger_source).get_aux_value());
  const int32_t active = static_cast<int32_t>(property_at(prop_index::trigger_active).get_aux_value());
  if (genicam_apply_trigger(*m_grabber, m_trigger, source, active).failed()) {
    property.set_value(old, 0, true);
    property.set_aux_value(oldAux, true);
    return ZYRAERR_INVALIDPARAM;
  }
  m_changes.raise(prop_group::timing | prop_group::exposure | prop_group::trigger);
  return ZYRA_OK;
}

}  // namespace zyra

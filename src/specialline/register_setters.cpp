// The register line camera's writers: each group's properties become register writes, the
// written value shown once the camera took it.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>

#include "specialline/count_rounding.h"
#include "specialline/register_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

constexpr std::array<int32_t, 2> k_polarity_regs{0, 1};  // NEGATIVE, POSITIVE
constexpr std::array<int32_t, 3> k_connector_shown{propvalue::trigger_connector::singleend,
                                                   propvalue::trigger_connector::lvds,
                                                   propvalue::trigger_connector::photocoupler};
constexpr std::array<std::pair<int32_t, int32_t>, 4> k_patterns{{{propvalue::test_pattern_kind::vertgradation, 1},
                                                                 {propvalue::test_pattern_kind::horzgradation, 2},
                                                                 {propvalue::test_pattern_kind::pixel_increment, 3},
                                                                 {propvalue::test_pattern_kind::module_id, 16}}};

constexpr flags<prop_group> k_bundle_changes =
    prop_group::trigger | prop_group::subarray | prop_group::timing | prop_group::image_format;
constexpr flags<prop_group> k_region_changes = prop_group::subarray | prop_group::image_format;
constexpr flags<prop_group> k_timing_changes = prop_group::exposure | prop_group::timing;
constexpr flags<prop_group> k_component_changes =
    prop_group::subarray | prop_group::output_data | prop_group::image_format;
constexpr flags<prop_group> k_imageop_changes = prop_group::corrections | prop_group::timing;
constexpr flags<prop_group> k_page_changes = prop_group::trigger | prop_group::exposure | prop_group::contrast_gain |
                                             prop_group::subarray | prop_group::corrections | prop_group::output_data |
                                             prop_group::timing | prop_group::image_format | prop_group::system;

std::optional<int32_t> polarity_reg(int32_t shown) {
  if (shown == propvalue::trigger_polarity::negative) return k_polarity_regs[0];
  if (shown == propvalue::trigger_polarity::positive) return k_polarity_regs[1];
  return std::nullopt;
}

std::optional<int32_t> connector_reg(int32_t shown) {
  for (std::size_t i = 0; i < k_connector_shown.size(); ++i)
    if (k_connector_shown[i] == shown) return static_cast<int32_t>(i);
  return std::nullopt;
}

std::optional<int32_t> pattern_reg(int32_t kind) {
  for (const auto& [shown, reg] : k_patterns)
    if (shown == kind) return reg;
  return std::nullopt;
}

bool same_whole(const zyra_property& property, double value) {
  return static_cast<int32_t>(value) == property.get_int();
}

}  // namespace

const group_setter_row<viewdept46> viewdept46::k_setters[] = {
    {.groups = prop_group::sensor_mode, .set = &viewdept46::set_sensor_mode},
    {.groups = prop_group::trigger, .set = &viewdept46::set_trigger},
    {.groups = prop_group::exposure, .set = &viewdept46::set_exposure},
    {.groups = prop_group::contrast_gain, .set = &viewdept46::set_gain},
    {.groups = prop_group::subarray, .set = &viewdept46::set_region},
    {.groups = prop_group::corrections, .set = &viewdept46::set_imageproc},
    {.groups = prop_group::output_data, .set = &viewdept46::set_output_data},
    {.groups = prop_group::timing, .set = &viewdept46::set_timing},
    {.groups = prop_group::system, .set = &viewdept46::set_system},
};

result viewdept46::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  ZYRA_TRY(check_writable(*property));
  ZYRA_TRY(check_valid(*property, value));
  const std::optional<result> answer = set_by_group<viewdept46>(*this, k_setters, *property, element, value);
  if (!answer) return ZYRAERR_UNREACH;
  ZYRA_TRY(*answer);
  return viewgrab::set_propertyvalue(property, element, value);
}

result viewdept46::set_sensor_mode(zyra_property& property, uint32_t, double value) {
  if (same_whole(property, value)) return ZYRA_OK;
  if (!is_property(property, prop_index::sensor_mode_line_bundle_height)) return ZYRAERR_NOTSUPPORT;
  m_cmds.set_bundle_height(static_cast<int32_t>(value));
  property.set_value(value);
  m_changes.raise(k_bundle_changes);
  return ZYRA_OK;
}

result viewdept46::write_trigger_registers(int32_t source, int32_t enableActive) {
  const bool level = enableActive == propvalue::trigger_enable_active::level;
  if (source == propvalue::trigger_source::external) {
    ZYRA_TRY(set(d46reg::trigger_level_enable, level ? 1 : 0));
    ZYRA_TRY(set(d46reg::line_trigger, 1));
    return set(d46reg::trigger_input, 1);
  }
  if (level) {
    ZYRA_TRY(set(d46reg::trigger_level_enable, 1));
    ZYRA_TRY(set(d46reg::line_trigger, 0));
    return set(d46reg::trigger_input, 1);
  }
  ZYRA_TRY(set(d46reg::trigger_input, 0));
  ZYRA_TRY(set(d46reg::trigger_level_enable, 0));
  return set(d46reg::line_trigger, 0);
}

result viewdept46::set_trigger(zyra_property& property, uint32_t, double value) {
  if (same_whole(property, value)) return ZYRA_OK;
  const auto x = static_cast<int32_t>(value);
  if (is_property(property, prop_index::trigger_mode) || is_property(property, prop_index::trigger_active))
    return ZYRAERR_NOTSUPPORT;
  const auto write_mapped = [&](d46reg reg, std::optional<int32_t> code) -> result {
    if (!code) return ZYRAERR_INVALIDPARAM;
    return set(reg, *code);
  };
  if (is_property(property, prop_index::trigger_polarity)) {
    ZYRA_TRY(write_mapped(d46reg::trigger_polarity, polarity_reg(x)));
  } else if (is_property(property, prop_index::trigger_enable_polarity)) {
    ZYRA_TRY(write_mapped(d46reg::trigger_enable_polarity, polarity_reg(x)));
  } else if (is_property(property, prop_index::trigger_connector)) {
    ZYRA_TRY(write_mapped(d46reg::trigger_connector, connector_reg(x)));
  } else if (is_property(property, prop_index::trigger_source)) {
    ZYRA_TRY(write_trigger_registers(x, property_at(prop_index::trigger_enable_active).get_int()));
  } else if (is_property(property, prop_index::trigger_enable_active)) {
    ZYRA_TRY(write_trigger_registers(property_at(prop_index::trigger_source).get_int(), x));
  } else {
    return ZYRAERR_UNREACH;
  }
  property.set_value(value);
  // The exposure and the line timing count only with the internal trigger.
  m_changes.raise(k_timing_changes | prop_group::trigger);
  return ZYRA_OK;
}

result viewdept46::set_exposure(zyra_property& property, uint32_t, double value) {
  if (value == property.get_elementvalue(0)) return ZYRA_OK;
  if (!is_property(property, prop_index::exposure_time)) return ZYRAERR_NOTSUPPORT;
  if (!std::isfinite(value)) return ZYRAERR_INVALIDPARAM;
  const double seconds = std::clamp(value, property.get_min(), property.get_max());
  const int_limits counts = m_cmds.exposure_limits();
  const int32_t wanted = ceil_count(m_cmds.value(d46reg::clock) * seconds);
  ZYRA_TRY(set(d46reg::exposure, std::clamp(wanted, counts.min, std::max(counts.min, counts.max))));
  property.set_value(seconds);
  m_changes.raise(k_timing_changes);
  return ZYRA_OK;
}

result viewdept46::set_gain(zyra_property& property, uint32_t element, double value) {
  const uint32_t id = property.get_id() & prop_id_bits::catalogue;
  const uint32_t first = property_at(prop_index::tapcalib_gain).get_id() & prop_id_bits::catalogue;
  constexpr uint32_t k_id_step = 0x10;
  if (id < first || id >= first + k_id_step * static_cast<uint32_t>(k_d46_max_units)) return ZYRAERR_INVALIDPROPERTY;
  const auto index = static_cast<int32_t>((id - first) / k_id_step);
  const int32_t unit = m_unitCount > 1 ? index + 1 : 0;
  const auto x = static_cast<int32_t>(value);
  const int32_t component = static_cast<int32_t>(element & prop_id_bits::element);
  if (!property.has_elements()) {
    ZYRA_TRY(set_unit(d46reg::tap_gain, unit, x));
    property.set_value(value);
    return ZYRA_OK;
  }
  constexpr int32_t k_both = 0;
  constexpr int32_t k_first = 1;
  constexpr int32_t k_second = 2;
  if (component > k_second) return ZYRAERR_INVALIDPARAM;
  if (component == k_both || component == k_first) ZYRA_TRY(set_unit(d46reg::tap_gain, unit, x));
  if (component == k_both || component == k_second) ZYRA_TRY(set_unit(d46reg::tap_gain_second, unit, x));
  property.set_value(value, component);
  return ZYRA_OK;
}

result viewdept46::set_region(zyra_property& property, uint32_t, double value) {
  int32_t status = 0;
  ZYRA_TRY(get_capturestatus(status, false));
  if (status == static_cast<int32_t>(capture_status::busy)) return ZYRAERR_BUSY;
  if (status == static_cast<int32_t>(capture_status::ready)) return ZYRAERR_NOTSTABLE;
  if (same_whole(property, value)) return ZYRA_OK;
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  constexpr std::array<uint32_t, 5> k_subarray{prop_index::subarray_hpos, prop_index::subarray_hsize,
                                               prop_index::subarray_vpos, prop_index::subarray_vsize,
                                               prop_index::subarray_mode};
  if (std::ranges::none_of(k_subarray, [&](uint32_t index) { return is_property(property, index); }))
    return ZYRAERR_NOTSUPPORT;
  const auto after = [&](uint32_t index) {
    return is_property(property, index) ? static_cast<int32_t>(value) : property_at(index).get_int();
  };
  const bool on = after(prop_index::subarray_mode) == propvalue::off_on::on;
  const zyra_property& hsize = property_at(prop_index::subarray_hsize);
  const zyra_property& vsize = property_at(prop_index::subarray_vsize);
  if (on) {
    if (int64_t{after(prop_index::subarray_hpos)} + after(prop_index::subarray_hsize) > hsize.get_max() ||
        int64_t{after(prop_index::subarray_vpos)} + after(prop_index::subarray_vsize) > vsize.get_max())
      return ZYRAERR_INVALIDSUBARRAY;
    if (is_property(property, prop_index::subarray_mode) &&
        int64_t{after(prop_index::subarray_hpos)} + after(prop_index::subarray_hsize) > m_cmds.geometry().sensorWidth)
      return ZYRAERR_INVALIDSUBARRAY;
  }
  property.set_value(value);
  m_changes.raise(k_region_changes);
  return ZYRA_OK;
}

result viewdept46::set_imageproc(zyra_property& property, uint32_t, double value) {
  return set_imageproc_property(&property, value);
}

result viewdept46::set_output_data(zyra_property& property, uint32_t, double value) {
  return set_outputdata_orientation(&property, value);
}

result viewdept46::set_outputdata_orientation(zyra_property* property, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  constexpr uint32_t k_id_step = 0x10;
  constexpr uint32_t k_component_count = 16;
  const uint32_t id = property->get_id() & prop_id_bits::catalogue;
  const uint32_t first = property_at(prop_index::output_data_component).get_id() & prop_id_bits::catalogue;
  if (id < first || id >= first + k_id_step * k_component_count) return ZYRAERR_NOTSUPPORT;
  value_rollback undo{*property};
  property->set_value(value);
  const bool firstOn = property_at(prop_index::output_data_component).get_int() == propvalue::off_on::on;
  const bool secondOn = property_at(prop_index::output_data_component + 1).get_int() == propvalue::off_on::on;
  if (!firstOn && !secondOn) return ZYRAERR_INVALIDVALUE;
  const int32_t components = firstOn && secondOn ? 0 : (firstOn ? 1 : 2);
  ZYRA_TRY(set(d46reg::output_components, components));
  undo.dismiss();
  m_changes.raise(k_component_changes);
  return ZYRA_OK;
}

result viewdept46::set_imageop_mode(int32_t value) {
  const int32_t accumulate = value == propvalue::imageop_mode::line_accumulate
                                 ? property_at(prop_index::imageop_lines_accumulate).get_int()
                                 : 1;
  const int32_t average =
      value == propvalue::imageop_mode::line_averaging ? property_at(prop_index::imageop_lines_averaging).get_int() : 1;
  const int32_t oldAccumulate = m_cmds.value(d46reg::line_accumulation);
  if (m_cmds.number(d46reg::line_accumulation).is_writable()) ZYRA_TRY(set(d46reg::line_accumulation, accumulate));
  if (m_cmds.number(d46reg::line_averaging).is_writable()) {
    if (const result averaged = set(d46reg::line_averaging, average); averaged.failed()) {
      set(d46reg::line_accumulation, oldAccumulate).ignore();  // best effort: the camera may keep the new count
      return averaged;
    }
  }
  property_at(prop_index::imageop_mode).set_value(value);
  m_changes.raise(k_imageop_changes);
  return ZYRA_OK;
}

result viewdept46::set_imageop_lines(zyra_property* property, int32_t value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  const int32_t mode = property_at(prop_index::imageop_mode).get_int();
  value_rollback undo{*property};
  property->set_value(value);
  if (is_property(*property, prop_index::imageop_lines_accumulate)) {
    if (mode == propvalue::imageop_mode::line_accumulate) ZYRA_TRY(set(d46reg::line_accumulation, value));
  } else if (is_property(*property, prop_index::imageop_lines_averaging)) {
    if (mode == propvalue::imageop_mode::line_averaging) ZYRA_TRY(set(d46reg::line_averaging, value));
  } else {
    return ZYRAERR_NOTIMPLEMENT;
  }
  undo.dismiss();
  m_changes.raise(prop_group::timing);
  return ZYRA_OK;
}

result viewdept46::set_timing(zyra_property& property, uint32_t, double value) {
  const bool isInterval = is_property(property, prop_index::internal_line_interval);
  if (!isInterval && !is_property(property, prop_index::internal_line_rate)) return ZYRAERR_NOTSUPPORT;
  if (!std::isfinite(value)) return ZYRAERR_INVALIDPARAM;
  const double kept = std::clamp(value, property.get_min(), property.get_max());
  const double clock = m_cmds.value(d46reg::clock);
  if (kept <= 0) return ZYRAERR_INVALIDPARAM;
  const int_limits limits = m_cmds.line_period_limits();
  const int32_t wanted = isInterval ? ceil_count(clock * kept) : floor_count(clock / kept);
  const int32_t counts = std::clamp(wanted, limits.min, std::max(limits.min, limits.max));
  ZYRA_TRY(set(d46reg::line_period, counts));
  const double seconds = seconds_of(counts);
  property_at(prop_index::internal_line_interval).set_value(seconds);
  property_at(prop_index::internal_line_rate).set_value(1.0 / seconds);
  m_changes.raise(k_timing_changes);
  return ZYRA_OK;
}

result viewdept46::set_system(zyra_property& property, uint32_t, double value) {
  const auto x = static_cast<int32_t>(value);
  if (is_property(property, prop_index::output_intensity)) {
    int32_t pattern = 0;
    if (x == propvalue::output_intensity::testpattern) {
      const std::optional<int32_t> reg = pattern_reg(property_at(prop_index::test_pattern_kind).get_int());
      if (!reg) return ZYRAERR_INVALIDPARAM;
      pattern = *reg;
    }
    ZYRA_TRY(set(d46reg::test_pattern, pattern));
    property.set_value(value);
    m_changes.raise(prop_group::system);
    return ZYRA_OK;
  }
  if (is_property(property, prop_index::test_pattern_kind)) {
    if (property_at(prop_index::output_intensity).get_int() == propvalue::output_intensity::testpattern) {
      const std::optional<int32_t> reg = pattern_reg(x);
      if (!reg) return ZYRAERR_INVALIDPARAM;
      ZYRA_TRY(set(d46reg::test_pattern, *reg));
    }
    property.set_value(value);
    return ZYRA_OK;
  }
  if (is_property(property, prop_index::device_setting_load_from_page)) {
    if (x != 0 && x != 1) return ZYRAERR_INVALIDVALUE;
    ZYRA_TRY(set(d46reg::settings_page, x == 0 ? k_d46_page_load_0 : k_d46_page_load_1));
    m_changes.raise(k_page_changes);
    ZYRA_TRY(query(d46reg::settings_mismatch));
    if (m_cmds.value(d46reg::settings_mismatch) == 1) return ZYRAERR_MISMATCHCONFIG;
    ZYRA_TRY(d46_refresh_settings());
    property.set_value(value);  // the page whose settings the camera now runs on
    return ZYRA_OK;
  }
  if (is_property(property, prop_index::device_setting_store_to_page)) {
    if (x != 1) return ZYRAERR_INVALIDVALUE;
    return set(d46reg::settings_page, k_d46_page_store_1);
  }
  return ZYRAERR_NOTSUPPORT;
}

result viewdept46::d46_load_settings() {
  const result page = set(d46reg::settings_page, k_d46_page_load_1);
  if (page.failed() && !(page == k_d46err_page_unusable && set(d46reg::settings_page, k_d46_page_load_0).succeeded()))
    return ZYRAERR_UNREACH;
  ZYRA_TRY(d46_refresh_settings());
  return ZYRA_OK;
}

// ---- Re-reads ----

result viewdept46::read_propertyvalue(zyra_property* property, uint32_t) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  const uint32_t id = property->get_id() & prop_id_bits::catalogue;
  const uint32_t first = property_at(prop_index::diagnostic_temperature).get_id() & prop_id_bits::catalogue;
  constexpr uint32_t k_id_step = 0x10;
  if (id < first || id >= first + k_id_step * static_cast<uint32_t>(std::min(m_unitCount, k_d46_max_units)))
    return ZYRAERR_UNREACH;
  const auto unit = static_cast<int32_t>((id - first) / k_id_step) + 1;
  d46cmd_long& temperature = m_cmds.number(d46reg::unit_temperature);
  const result read = query_unit(d46reg::unit_temperature, unit);
  if (read.succeeded()) property->set_value(diagnostic_temperature(static_cast<uint32_t>(temperature.get_value())));
  temperature.select_element(0);
  return read;
}

}  // namespace zyra

// The register line camera's groups: what each property offers and shows, from the registers
// the command set holds, and the sub-array limits and regions of its one line or area sensor.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "specialline/region_fit.h"
#include "specialline/register_view.h"
#include "specialline/view_common.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/image_format_group.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {

namespace d46map {
// A register value and the property value that stands for it.
struct pair {
  int32_t reg;
  int32_t shown;
};
// In these tables the row order is also the order in which accepted() lists the values for the
// host.
inline constexpr std::array<pair, 2> polarity{
    {{0, propvalue::trigger_polarity::negative}, {1, propvalue::trigger_polarity::positive}}};
inline constexpr std::array<pair, 3> connector{{{0, propvalue::trigger_connector::singleend},
                                                {1, propvalue::trigger_connector::lvds},
                                                {2, propvalue::trigger_connector::photocoupler}}};
inline constexpr std::array<pair, 2> enable_active{
    {{0, propvalue::trigger_enable_active::always}, {1, propvalue::trigger_enable_active::level}}};
inline constexpr std::array<pair, 2> enable_polarity{
    {{0, propvalue::trigger_enable_polarity::negative}, {1, propvalue::trigger_enable_polarity::positive}}};
// The register values have gaps, so the rows are searched rather than indexed: 16 gives module_id
// and 4 gives nothing. Register value 0 has no row because update_system shows it as normal output
// intensity instead of a pattern.
inline constexpr std::array<pair, 4> test_pattern{{{1, propvalue::test_pattern_kind::vertgradation},
                                                   {2, propvalue::test_pattern_kind::horzgradation},
                                                   {3, propvalue::test_pattern_kind::pixel_increment},
                                                   {16, propvalue::test_pattern_kind::module_id}}};

// Callers treat an empty result as "leave the property as it is", so a register value without a
// row does not put an invented choice in front of the host.
inline std::optional<int32_t> shown_of(std::span<const pair> rows, int32_t reg) {
  for (const pair& row : rows)
    if (row.reg == reg) return row.shown;
  return std::nullopt;
}
inline std::optional<int32_t> reg_of(std::span<const pair> rows, int32_t shown) {
  for (const pair& row : rows)
    if (row.shown == shown) return row.reg;
  return std::nullopt;
}
}  // namespace d46map

namespace {

constexpr flags<prop_attr> k_readonly = prop_attr::readable;
constexpr flags<prop_attr> k_settable = prop_attr::readable | prop_attr::writable;
constexpr flags<prop_attr> k_device_readonly = prop_attr::readable | prop_attr::needs_device;
constexpr flags<prop_attr> k_device_settable = k_settable | prop_attr::needs_device;
constexpr flags<prop_attr> k_exposure_attr = k_settable | prop_attr::round_up;
constexpr flags<prop_attr> k_line_interval_attr = k_exposure_attr | prop_attr::not_fixed;
// The rate is the reciprocal of an evenly stepped interval, so its own steps are uneven: intervals
// of 1, 2 and 3 ms give 1000, 500 and about 333 lines a second.
constexpr flags<prop_attr> k_line_rate_attr = k_line_interval_attr | prop_attr::irregular;
constexpr flags<prop_attr> k_frame_time_attr = prop_attr::readable | prop_attr::not_fixed;
constexpr flags<prop_attr> k_page_attr = prop_attr::writable | prop_attr::write_always;
constexpr flags<prop_attr> k_temperature_attr = prop_attr::readable | prop_attr::is_volatile;

constexpr std::array<int32_t, 2> k_sources{propvalue::trigger_source::internal, propvalue::trigger_source::external};
constexpr std::array<int32_t, 1> k_normal{propvalue::trigger_mode::normal};
constexpr std::array<int32_t, 1> k_level{propvalue::trigger_active::level};
constexpr std::array<int32_t, 1> k_no_binning{propvalue::binning::v1x1};
constexpr std::array<int32_t, 2> k_off_on{propvalue::off_on::off, propvalue::off_on::on};
constexpr std::array<int32_t, 2> k_intensities{propvalue::output_intensity::normal,
                                               propvalue::output_intensity::testpattern};
constexpr std::array<uint32_t, 4> k_subarray_rect{prop_index::subarray_hpos, prop_index::subarray_vpos,
                                                  prop_index::subarray_hsize, prop_index::subarray_vsize};

constexpr int32_t k_components = 2;
constexpr double k_temperature_lowest = -256;
constexpr double k_temperature_highest = 255;
constexpr double k_temperature_step = 0.01;
// DIAGNOSTIC TEMPERATURE: hundredths of a degree in bits 0 to 23, below zero when bit 24 alone is above.
constexpr uint32_t k_magnitude_mask = 0xFFFFFF;
constexpr uint32_t k_negative_low = 0x1000000;
constexpr uint32_t k_negative_high = 0x1FFFFFF;
constexpr double k_hundredths = 100.0;

// Availability is tested first, so a register the camera lacks contributes no choices to any list
// built with this.
bool accepts(const d46cmd_long& cmd, int32_t value) { return cmd.is_available() && cmd.is_validvalue(value); }

// The property values whose register values the register accepts.
std::vector<int32_t> accepted(const d46cmd_long& cmd, std::span<const d46map::pair> rows) {
  std::vector<int32_t> values;
  for (const d46map::pair& row : rows)
    if (accepts(cmd, row.reg)) values.push_back(row.shown);
  return values;
}

// A list with one value leaves the host nothing to choose, so it is published as read-only. An
// empty list gets the same attributes.
flags<prop_attr> choice_attr(std::size_t count) { return count > 1 ? k_settable : k_readonly; }

}  // namespace

// The register holds sign and magnitude, not two's complement. 0x00009C4 is 2500 hundredths and
// gives 25.0; 0x10009C4 has the same magnitude with bit 24 set and gives -25.0; 0x20009C4 lies
// past the negative range and gives 25.0 again.
double diagnostic_temperature(uint32_t reg) {
  const double magnitude = static_cast<double>(reg & k_magnitude_mask) / k_hundredths;
  return reg >= k_negative_low && reg <= k_negative_high ? -magnitude : magnitude;
}

// Ties property groups to the methods that refresh them. An updater gets two sets of changes:
// attributes, meaning what can be chosen and within which range, and values, meaning what is shown
// now; while m_opening is set, most also publish their properties for the first time.
// update_imageproc is listed for every group and stands before update_timing, which reads the
// averaging properties that update_imageproc sets. Keep that dependency in mind when reordering
// rows.
const group_updater_row<viewdept46> viewdept46::k_updaters[] = {
    {.groups = prop_group::sensor_mode, .update = &viewdept46::update_sensor_mode},
    {.groups = prop_group::trigger, .update = &viewdept46::update_trigger},
    {.groups = prop_group::contrast_gain, .update = &viewdept46::update_gain},
    {.groups = prop_group::output_data, .update = &viewdept46::update_output_data},
    {.groups = prop_group::subarray, .update = &viewdept46::update_region},
    {.groups = prop_group::exposure, .update = &viewdept46::update_exposure},
    {.groups = every_prop_group, .update = &viewdept46::update_imageproc},
    {.groups = prop_group::timing | prop_group::exposure, .update = &viewdept46::update_timing},
    {.groups = prop_group::image_format, .update = &viewdept46::update_image_format},
    {.groups = prop_group::system, .update = &viewdept46::update_system},
    {.groups = prop_group::diagnostics, .update = &viewdept46::update_diagnostics},
};

// Settings page 1 is tried first, and page 0 only when the camera answers that page 1 is unusable.
// Any other failure skips the register refresh, so the held values stay as they were. None of this
// fails the opening; only update_properties and the base class can. The refresh must come before
// update_properties, which publishes initial values from the registers.
result viewdept46::init_propertylist() {
  const result page = set(d46reg::settings_page, k_d46_page_load_1);
  if (page.succeeded() || (page == k_d46err_page_unusable && set(d46reg::settings_page, k_d46_page_load_0).succeeded()))
    d46_refresh_settings().ignore();  // a register that cannot be read keeps the camera's start value
  update_capabilities().ignore();     // fixed words
  ZYRA_TRY(update_properties());
  return viewgrab::init_propertylist();
}

// Reads the listed registers into the command set in order and stops at the first read that fails,
// so the registers after it keep their held values.
result viewdept46::d46_refresh_settings() {
  constexpr std::array<d46reg, 14> k_settings{d46reg::test_pattern,
                                              d46reg::output_components,
                                              d46reg::tap_gain,
                                              d46reg::tap_gain_second,
                                              d46reg::trigger_input,
                                              d46reg::trigger_connector,
                                              d46reg::trigger_polarity,
                                              d46reg::line_trigger,
                                              d46reg::trigger_enable_polarity,
                                              d46reg::trigger_level_enable,
                                              d46reg::line_averaging,
                                              d46reg::line_accumulation,
                                              d46reg::exposure,
                                              d46reg::line_period};
  // A register the camera lacks is passed by, and told in the answer unless a later read succeeds.
  result status = ZYRA_OK;
  for (d46reg reg : k_settings) {
    d46cmd_long& cmd = m_cmds.number(reg);
    if (!cmd.is_available()) {
      status = ZYRAERR_NOTSUPPORT;
      continue;
    }
    result read = ZYRA_OK;
    if (cmd.m_flags.has(d46_flag::per_unit)) {
      // Units are numbered from 1 and read one at a time, ending at the first failure. Element 0
      // is selected again afterwards, so that later users of the command do not stay on the last
      // unit.
      for (int32_t unit = 1; unit <= m_unitCount && read.succeeded(); ++unit) read = query_unit(reg, unit);
      cmd.select_element(0);
    } else {
      read = query(cmd);
    }
    if (read.failed()) return read;
    status = read;
  }
  return status;
}

// Collects the pending group changes once and hands the same set to the updaters, so they all work
// from one picture of what changed.
result viewdept46::update_changedgroups() {
  const group_changes changes = take_group_changes(*this);
  if (m_opening) {
    zyra_property& mode = property_at(prop_index::sensor_mode);
    const int32_t shown = m_cmds.is_line_sensor() ? propvalue::sensor_mode::line : propvalue::sensor_mode::area;
    // The sensor kind is fixed by the camera, so the list holds that one mode and is published
    // once, at opening.
    const std::array<int32_t, 1> modes{shown};
    publish_modes(mode, modes, {.attributes = k_device_readonly, .access = capture_access::none, .initial = shown});
  }
  const result answer = run_group_updaters<viewdept46>(*this, changes, k_updaters);
  // Looks at the change flags as they stand after the updaters ran, not at the set handed to them.
  if (m_changes.peek().attributes.has(prop_group::trigger)) update_capabilities().ignore();
  return answer;
}

result viewdept46::update_sensor_mode(const group_changes& changes) {
  zyra_property& bundle = property_at(prop_index::sensor_mode_line_bundle_height);
  const d46_geometry& geometry = m_cmds.geometry();
  // An area sensor has no bundle of lines, so its bundle height property is not published and gets
  // no value below.
  if (m_cmds.is_line_sensor() && (m_opening || !changes.attributes.none())) {
    publish_range(bundle,
                  {.min = static_cast<double>(geometry.bundle.min),
                   .max = static_cast<double>(geometry.bundle.max),
                   .step = static_cast<double>(geometry.bundle.step)},
                  {.attributes = k_device_settable,
                   .access = capture_access::none,
                   .initial = static_cast<double>(geometry.bundleDefault)});
  }
  if (!changes.values.none()) {
    if (m_opening)
      property_at(prop_index::sensor_mode)
          .set_value(m_cmds.is_line_sensor() ? propvalue::sensor_mode::line : propvalue::sensor_mode::area);
    if (m_cmds.is_line_sensor()) bundle.set_value(geometry.bundleHeight);
  }
  return ZYRA_OK;
}

result viewdept46::update_trigger(const group_changes& changes) {
  zyra_property& source = property_at(prop_index::trigger_source);
  zyra_property& mode = property_at(prop_index::trigger_mode);
  zyra_property& active = property_at(prop_index::trigger_active);
  zyra_property& polarity = property_at(prop_index::trigger_polarity);
  zyra_property& connector = property_at(prop_index::trigger_connector);
  zyra_property& enableActive = property_at(prop_index::trigger_enable_active);
  zyra_property& enablePolarity = property_at(prop_index::trigger_enable_polarity);
  const d46cmd_long& levelEnable = m_cmds.number(d46reg::trigger_level_enable);
  // Joins a property to its register and translation table, so that publishing and showing values
  // run over the same rows and cannot drift apart.
  struct mapped {
    zyra_property& property;
    d46reg reg;
    std::span<const d46map::pair> rows;
  };
  std::vector<mapped> registers{{polarity, d46reg::trigger_polarity, d46map::polarity},
                                {enableActive, d46reg::trigger_level_enable, d46map::enable_active},
                                {connector, d46reg::trigger_connector, d46map::connector}};
  // The enable polarity has a meaning only where the camera has the level enable register, so
  // without that register its row is left out of both loops.
  if (levelEnable.is_available())
    registers.push_back({enablePolarity, d46reg::trigger_enable_polarity, d46map::enable_polarity});
  // The source shows as external only when the trigger input is used and line triggering is on.
  // With trigger_input 1 and line_trigger 0 the source reads internal, while mode and active still
  // count as effective.
  const bool inputUsed = m_cmds.value(d46reg::trigger_input) == 1;
  const bool externalLines = inputUsed && m_cmds.value(d46reg::line_trigger) != 0;
  const int32_t sourceShown = externalLines ? propvalue::trigger_source::external : propvalue::trigger_source::internal;
  if (m_opening) {
    publish_list(source, k_sources,
                 {.attributes = k_settable,
                  .initial = inputUsed ? propvalue::trigger_source::external : propvalue::trigger_source::internal});
    publish_list(mode, k_normal, {.attributes = k_readonly});
    publish_list(active, k_level, {.attributes = k_readonly});
    for (const mapped& row : registers) {
      const std::vector<int32_t> values = accepted(m_cmds.number(row.reg), row.rows);
      // When the register accepts none of the table's values, the property stays unpublished
      // rather than appearing with an empty list.
      if (values.empty()) continue;
      const std::optional<int32_t> current = d46map::shown_of(row.rows, m_cmds.value(row.reg));
      publish_list(row.property, values, {.attributes = choice_attr(values.size()), .initial = current});
    }
  }
  mode.set_effective(inputUsed);
  active.set_effective(inputUsed);
  polarity.set_effective(is_triggersource_external());
  // Register value 1 is the level row of enable_active; with the enable at "always" the polarity
  // changes nothing, so it is marked as without effect.
  enablePolarity.set_effective(m_cmds.value(d46reg::trigger_level_enable) == 1);
  if (!changes.values.none()) {
    if (m_opening) {
      mode.set_value(propvalue::trigger_mode::normal);
      active.set_value(propvalue::trigger_active::level);
    }
    source.set_value(sourceShown);
    for (const mapped& row : registers)
      if (const std::optional<int32_t> shown = d46map::shown_of(row.rows, m_cmds.value(row.reg)))
        row.property.set_value(*shown);
  }
  return ZYRA_OK;
}

// Shows the tap gains of the camera's units as a property array, one entry per unit, capped at
// k_d46_max_units. The gain commands hold a value per unit, so an element has to be selected
// before reading and set back to 0 at the end.
result viewdept46::update_gain(const group_changes& changes) {
  d46cmd_long& first = m_cmds.number(d46reg::tap_gain);
  d46cmd_long& second = m_cmds.number(d46reg::tap_gain_second);
  zyra_property& number = property_at(prop_index::number_of_tapcalib);
  const int32_t units = std::min(m_unitCount, k_d46_max_units);
  const bool twoGains = second.is_available();
  if (m_opening) {
    // Minimum and maximum are the same, so the host sees a fixed count.
    publish_range(number, {.min = static_cast<double>(units), .max = static_cast<double>(units), .step = 1},
                  {.attributes = k_readonly});
    if (units > 1) number.change_attribute2(prop_attr2::array_count, {});
    if (first.is_available()) {
      const std::optional<int_limits> range = first.get_limits();
      for (int32_t unit = 0; unit < units; ++unit) {
        zyra_property& gain = property_at(prop_index::tapcalib_gain + static_cast<uint32_t>(unit));
        if (twoGains) gain.set_elementcount(2);
        // With several units the elements run from 1, so three units use elements 1, 2 and 3. A
        // single unit uses element 0.
        first.select_element(units > 1 ? unit + 1 : 0);
        // A command without limits is published with a range of 0 to 0 and step 0 instead of being
        // left out.
        publish_range(gain,
                      {.min = range ? static_cast<double>(range->min) : 0,
                       .max = range ? static_cast<double>(range->max) : 0,
                       .step = range ? static_cast<double>(range->step) : 0},
                      {.attributes = k_settable, .initial = static_cast<double>(first.get_value())});
        // Entry 0 is marked as the head of the array and the entries after it as its continuation;
        // the number property published above gives their count.
        gain.change_attribute2(unit == 0 ? prop_attr2::array_first : prop_attr2::array_further, {});
      }
      first.select_element(0);
    }
  }
  if (!changes.values.none()) {
    if (m_opening) number.set_value(units);
    if (!first.is_available()) return ZYRA_OK;
    for (int32_t unit = 0; unit < units; ++unit) {
      zyra_property& gain = property_at(prop_index::tapcalib_gain + static_cast<uint32_t>(unit));
      const int32_t element = units > 1 ? unit + 1 : 0;
      first.select_element(element);
      if (!twoGains) {
        gain.set_value(first.get_value());
        continue;
      }
      second.select_element(element);
      // With two gains per unit, index 0 carries the first gain again beside the separate
      // elements: gains of 10 and 20 are stored as 10, 10 and 20 at indices 0, 1 and 2.
      gain.set_value(first.get_value(), 0);
      gain.set_value(first.get_value(), 1);
      gain.set_value(second.get_value(), 2);
    }
    // Puts both commands back on element 0; otherwise a later get_value would answer for the last
    // unit of the loop.
    first.select_element(0);
    second.select_element(0);
  }
  return ZYRA_OK;
}

result viewdept46::update_output_data(const group_changes& changes) {
  const d46cmd_long& components = m_cmds.number(d46reg::output_components);
  // A camera without the register has no selectable components, so the component properties are
  // left unpublished.
  if (!components.is_available()) return ZYRA_OK;
  zyra_property& number = property_at(prop_index::number_of_component);
  zyra_property& firstOn = property_at(prop_index::output_data_component);
  zyra_property& secondOn = property_at(prop_index::output_data_component + 1);
  const int32_t value = components.get_value();
  // Register value 1 means the first component alone and 2 the second alone; any other value shows
  // both as on. The two tests are therefore crosswise: the first is off at 2, the second is off at
  // 1.
  const int32_t firstShown = value == 2 ? propvalue::off_on::off : propvalue::off_on::on;
  const int32_t secondShown = value == 1 ? propvalue::off_on::off : propvalue::off_on::on;
  if (m_opening) {
    // Counts the components that exist, not those switched on, so it stays at 2 when one of them
    // is off.
    publish_range(number, {.min = k_components, .max = k_components, .step = 0}, {.attributes = k_readonly});
    // The components change the frame size: never while a capture runs or is prepared.
    publish_list(firstOn, k_off_on,
                 {.attributes = k_device_settable, .access = capture_access::none, .initial = firstShown});
    publish_list(secondOn, k_off_on,
                 {.attributes = k_device_settable, .access = capture_access::none, .initial = secondShown});
    firstOn.change_attribute2(prop_attr2::array_first, {});
    secondOn.change_attribute2(prop_attr2::array_further, {});
  }
  if (!changes.values.none()) {
    if (m_opening) number.set_value(k_components);
    firstOn.set_value(firstShown);
    secondOn.set_value(secondShown);
  }
  return ZYRA_OK;
}

result viewdept46::update_region(const group_changes& changes) {
  zyra_property& hpos = property_at(prop_index::subarray_hpos);
  zyra_property& hsize = property_at(prop_index::subarray_hsize);
  zyra_property& vpos = property_at(prop_index::subarray_vpos);
  zyra_property& vsize = property_at(prop_index::subarray_vsize);
  zyra_property& mode = property_at(prop_index::subarray_mode);
  if (m_opening) {
    zyra_property& binning = property_at(prop_index::binning);
    publish_list(binning, k_no_binning, {.attributes = k_device_readonly, .access = capture_access::none});
    binning.set_value(propvalue::binning::v1x1);
    // The camera sends every line and the grabber bundles them: the lines have no window a host
    // could set, so VPOS and VSIZE only show the whole bundle.
    for (uint32_t index : k_subarray_rect) {
      const bool lines = index == prop_index::subarray_vpos || index == prop_index::subarray_vsize;
      publish_attributes(property_at(index),
                         {.attributes = lines ? k_device_readonly : k_device_settable, .access = capture_access::none});
    }
    publish_list(mode, k_off_on, {.attributes = k_device_settable, .access = capture_access::none});
  }
  if (m_opening || !changes.attributes.none()) {
    // Asked for at 1x1, the single binning published above, so the limits are already in sensor
    // pixels.
    subarraylimits limits{};
    int32_t horizontal = 1;
    int32_t vertical = 1;
    get_subarray_limits(limits, horizontal, vertical).ignore();  // the geometry always answers
    publish_subarray_ranges(*this, limits);
    // While opening, the mode property gets its value only further down, so the subarray counts as
    // off without reading it.
    const bool on = !m_opening && mode.get_int() == propvalue::off_on::on;
    hpos.set_effective(on);
    hsize.set_effective(on);
    vpos.set_effective(false);  // the camera sends every line: the grabber bundles them
    vsize.set_effective(false);
  }
  if (!changes.values.none()) {
    vpos.set_value(0);
    // The vertical size follows the bundle height, so a changed bundle shows here even though the
    // host cannot write the property.
    vsize.set_value(m_cmds.is_line_sensor() ? m_cmds.geometry().bundleHeight : m_cmds.geometry().sensorHeight);
    if (m_opening) {
      mode.set_value(propvalue::off_on::off);
      hpos.set_value(0);
      hsize.set_value(hsize.get_max());
    } else if (hsize.get_int() > hsize.get_max() || hpos.get_int() + hsize.get_int() > hsize.get_max()) {
      // The maximum can shrink after the host chose its subarray. The size is cut first, and the
      // position goes to 0 only if the window still passes the end. With a maximum of 4096,
      // position 1000 and size 3500 end at 4500, so the size stays 3500 and the position becomes
      // 0.
      hsize.set_value(std::min(hsize.get_int(), static_cast<int32_t>(hsize.get_max())));
      if (hpos.get_int() + hsize.get_int() > hsize.get_max()) hpos.set_value(0);
    }
  }
  if (m_opening) update_capabilities().ignore();
  return ZYRA_OK;
}

// The register counts in clock steps, so limits, step and value all pass through seconds_of, and
// the step is the length of one count.
result viewdept46::update_exposure(const group_changes& changes) {
  const d46cmd_long& exposure = m_cmds.number(d46reg::exposure);
  if (!exposure.is_available()) return ZYRA_OK;
  zyra_property& property = property_at(prop_index::exposure_time);
  if (!changes.attributes.none()) {
    const int_limits counts = m_cmds.exposure_limits();
    // The default is taken from the register once, at opening. A later change of the limits hands
    // back the existing default, so the host's current exposure does not become the default.
    const double initial = m_opening ? seconds_of(exposure.get_value()) : property.get_default();
    publish_range(property, {.min = seconds_of(counts.min), .max = seconds_of(counts.max), .step = seconds_of(1)},
                  {.attributes = k_exposure_attr, .initial = initial});
    // With an external trigger source the exposure time is shown but marked as having no effect.
    property.set_effective(is_triggersource_internal());
  }
  if (!changes.values.none()) property.set_value(seconds_of(exposure.get_value()));
  return ZYRA_OK;
}

// Tells how many sensor lines go into one output line: the averaging or accumulation count of the
// selected mode, or 1 when lines pass through. It reads the properties, not the registers, so
// update_imageproc has to have set them first.
double viewdept46::averaging_factor() {
  const int32_t mode = property_at(prop_index::imageop_mode).get_int();
  if (mode == propvalue::imageop_mode::line_averaging)
    return property_at(prop_index::imageop_lines_averaging).get_int();
  if (mode == propvalue::imageop_mode::line_accumulate)
    return property_at(prop_index::imageop_lines_accumulate).get_int();
  return 1;
}

// Derives all four timing properties from the line period register, so that the intervals and the
// rates stay reciprocals of each other.
result viewdept46::update_timing(const group_changes& changes) {
  // An area sensor has no line timing: its four properties stay unavailable.
  if (m_cmds.is_area_sensor()) return ZYRA_OK;
  const d46cmd_long& period = m_cmds.number(d46reg::line_period);
  if (!period.is_available()) return ZYRA_OK;
  zyra_property& interval = property_at(prop_index::internal_line_interval);
  zyra_property& rate = property_at(prop_index::internal_line_rate);
  zyra_property& frameInterval = property_at(prop_index::internal_frame_interval);
  zyra_property& frameRate = property_at(prop_index::internal_frame_rate);
  // A line count that has not been set yet can read 0, which would make the frame times 0 and
  // their reciprocals infinite; at least 1 is used.
  const double factor = std::max(averaging_factor(), 1.0);
  const d46_geometry& geometry = m_cmds.geometry();
  const double clock = m_cmds.value(d46reg::clock);
  if (!changes.attributes.none()) {
    const int_limits counts = m_cmds.line_period_limits();
    const double shortest = seconds_of(counts.min);
    const double longest = seconds_of(counts.max);
    const double intervalDefault = m_opening ? seconds_of(period.get_value()) : interval.get_default();
    publish_range(interval, {.min = shortest, .max = longest, .step = 1.0 / clock},
                  {.attributes = k_line_interval_attr, .initial = intervalDefault});
    // The limits swap places because the longest interval gives the lowest rate. The step is the
    // rate gained by shortening the longest interval by one clock: at 10 ms with a 1 ms clock the
    // rate goes from 100 to about 111.1, a step of about 11.1.
    publish_range(rate,
                  {.min = 1.0 / longest, .max = 1.0 / shortest, .step = 1.0 / (longest - 1.0 / clock) - 1.0 / longest},
                  {.attributes = k_line_rate_attr, .initial = intervalDefault > 0 ? 1.0 / intervalDefault : 0});
    // The shortest frame is the smallest bundle at the shortest period: 8 lines at 10 us with 4
    // averaged lines give 8 * 10 * 4 = 320 us. The longest frame pairs the largest bundle with the
    // longest period in the same way.
    const double frameShortest = geometry.bundle.min * shortest * factor;
    const double frameLongest = geometry.bundle.max * longest * factor;
    publish_range(frameInterval,
                  {.min = frameShortest, .max = frameLongest, .step = geometry.bundle.step / clock * factor},
                  {.attributes = k_frame_time_attr});
    // Rates taken from evenly spaced frame times are not evenly spaced themselves, and this range
    // is published with step 0.
    publish_range(frameRate, {.min = 1.0 / frameLongest, .max = 1.0 / frameShortest, .step = 0},
                  {.attributes = k_frame_time_attr});
    const bool internal = is_triggersource_internal();
    for (zyra_property* property : {&interval, &rate, &frameInterval, &frameRate}) property->set_effective(internal);
  }
  if (!changes.values.none()) {
    // Shows the time between output lines rather than between sensor lines. A period of 20 us with
    // a factor of 4 reads 80 us, and a bundle of 100 such lines reads 8 ms, or 125 frames a
    // second.
    const double seconds = seconds_of(period.get_value()) * factor;
    interval.set_value(seconds);
    // A period of 0 has no rate, so the last rate stays in place instead of a division by zero.
    if (seconds > 0) rate.set_value(1.0 / seconds);
    const double frame = seconds * geometry.bundleHeight;
    frameInterval.set_value(frame);
    if (frame > 0) frameRate.set_value(1.0 / frame);
  }
  return ZYRA_OK;
}

result viewdept46::update_imageproc(const group_changes& changes) {
  // This updater runs for every group, so the lists are rebuilt only when the corrections group
  // changed, while the values are refreshed on any value change.
  const bool attributes = changes.attributes.has(prop_group::corrections);
  const bool values = !changes.values.none();
  const d46cmd_long& command = m_cmds.number(d46reg::calibration_command);
  // The status word tells which calibration data the camera holds, and that decides below which
  // calibrations and corrections are offered.
  const uint32_t status = cached_status();
  const bool darkData = (status & static_cast<uint32_t>(d46_status::dark_data)) != 0;
  const bool shadingData = (status & static_cast<uint32_t>(d46_status::shading_data)) != 0;
  const d46cmd_long& corrections = m_cmds.number(d46reg::corrections);
  const d46cmd_long& averaging = m_cmds.number(d46reg::line_averaging);
  const d46cmd_long& accumulation = m_cmds.number(d46reg::line_accumulation);
  zyra_property& captureMode = property_at(prop_index::capture_mode);
  zyra_property& subtract = property_at(prop_index::subtract);
  zyra_property& shading = property_at(prop_index::shading_correction);
  zyra_property& imageopMode = property_at(prop_index::imageop_mode);
  zyra_property& averagingLines = property_at(prop_index::imageop_lines_averaging);
  zyra_property& accumulateLines = property_at(prop_index::imageop_lines_accumulate);
  // Averaging is asked first, so it wins when both registers default to more than one line, in the
  // same order as the current mode is chosen further down.
  const auto mode_of_defaults = [&] {
    if (averaging.is_available() && averaging.get_default() > 1) return propvalue::imageop_mode::line_averaging;
    if (accumulation.is_available() && accumulation.get_default() > 1) return propvalue::imageop_mode::line_accumulate;
    return propvalue::imageop_mode::through;
  };
  // Lists the line counts a register allows. An explicit value list is taken as it is; otherwise
  // the range is expanded from one step above its minimum, so 1 to 4 in steps of 1 gives 2, 3 and
  // 4.
  const auto counts_of = [](const d46cmd_long& cmd) {
    std::vector<int32_t> values(cmd.values().values().begin(), cmd.values().values().end());
    if (values.empty()) {
      if (const std::optional<int_limits> range = cmd.get_limits()) {
        // A step of 0 would keep the loop from advancing, so at least 1 is used. The loop variable
        // is 64 bits wide, so adding the step near the top of the int32_t range cannot overflow.
        const int32_t step = std::max(range->step, 1);
        for (int64_t v = int64_t{range->min} + step; v <= range->max; v += step)
          values.push_back(static_cast<int32_t>(v));
      }
    }
    return values;
  };
  if (attributes) {
    std::vector<int32_t> modes{propvalue::capture_mode::normal_data};
    if (accepts(command, k_d46_calibrate_dark)) modes.push_back(propvalue::capture_mode::dark_calibration);
    // A shading calibration runs with the dark subtraction kept on, so it is offered only once the
    // camera reports dark data.
    if (accepts(command, k_d46_calibrate_shading) && darkData)
      modes.push_back(propvalue::capture_mode::shading_calibration);
    publish_list(captureMode, modes,
                 {.attributes = choice_attr(modes.size()), .initial = propvalue::capture_mode::normal_data});
    const auto on_off = [&](zyra_property& property, d46_correction bit, bool present) {
      // When the register does not take this bit, the camera lacks the correction and the property
      // stays unpublished.
      if (!corrections.is_available() || !corrections.is_validvalue(static_cast<int32_t>(bit))) return;
      std::vector<int32_t> values{propvalue::off_on::off};
      // ON is offered only when the camera has the matching data. Without it the list holds OFF
      // alone and choice_attr makes the property read-only, until a finished calibration raises
      // the corrections group.
      if (present) values.push_back(propvalue::off_on::on);
      publish_list(property, values, {.attributes = choice_attr(values.size()), .initial = propvalue::off_on::off});
    };
    on_off(subtract, d46_correction::dark_subtraction, darkData);
    on_off(shading, d46_correction::shading, shadingData);
    std::vector<int32_t> imageopModes{propvalue::imageop_mode::through};
    if (averaging.is_available()) imageopModes.push_back(propvalue::imageop_mode::line_averaging);
    if (accumulation.is_available()) imageopModes.push_back(propvalue::imageop_mode::line_accumulate);
    publish_list(imageopMode, imageopModes,
                 {.attributes = choice_attr(imageopModes.size()), .initial = mode_of_defaults()});
    const auto lines = [&](zyra_property& property, const d46cmd_long& cmd) {
      if (!cmd.is_available()) return;
      const std::vector<int32_t> values = counts_of(cmd);
      if (values.empty()) return;
      // A default below 2 means no averaging and belongs to the THROUGH mode, so the first listed
      // count is used instead.
      const double initial = cmd.get_default() >= 2 ? cmd.get_default() : values.front();
      publish_list(property, values, {.attributes = k_settable, .initial = initial});
    };
    lines(averagingLines, averaging);
    lines(accumulateLines, accumulation);
    averagingLines.set_effective(averaging.get_default() > 0);
    accumulateLines.set_effective(averaging.get_default() == 1 && accumulation.get_default() > 1);
  }
  if (values) {
    const auto held = static_cast<uint32_t>(corrections.get_value());
    // The corrections are taken from the register only at opening; afterwards set_subtract and
    // set_shading keep the properties. A running calibration clears bits in the register for a
    // while, and copying them here would show the host a correction as off that it had left on.
    if (m_opening) {
      captureMode.set_value(propvalue::capture_mode::normal_data);
      m_captureModeSnapshot = propvalue::capture_mode::normal_data;
      subtract.set_value((held & static_cast<uint32_t>(d46_correction::dark_subtraction)) != 0
                             ? propvalue::off_on::on
                             : propvalue::off_on::off);
      shading.set_value((held & static_cast<uint32_t>(d46_correction::shading)) != 0 ? propvalue::off_on::on
                                                                                     : propvalue::off_on::off);
    }
    int32_t shownMode = propvalue::imageop_mode::through;
    // A count of 1 is the same as no averaging, so a mode is shown only for counts above 1, and
    // averaging wins over accumulation.
    if (averaging.is_available() && averaging.get_value() > 1) {
      shownMode = propvalue::imageop_mode::line_averaging;
    } else if (accumulation.is_available() && accumulation.get_value() > 1) {
      shownMode = propvalue::imageop_mode::line_accumulate;
    }
    imageopMode.set_value(shownMode);
    // Below 2 the mode already reads THROUGH, and the line count keeps its last value.
    if (averaging.get_value() >= 2) averagingLines.set_value(averaging.get_value());
    if (accumulation.get_value() >= 2) accumulateLines.set_value(accumulation.get_value());
  }
  return ZYRA_OK;
}

result viewdept46::update_image_format(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  // The qualification is needed: inside this method the unqualified name finds the member and
  // hides the free function that does the common part.
  zyra::update_image_format(*this, values, attributes, {.bitDepth = 16, .bufferRowsAsImage = true});
  publish_stamp_producers(*this, values, attributes);
  // Cameras with selectable components report a fixed channel count of 2, whichever components are
  // switched on.
  if (m_componentsSelectable) {
    zyra_property& channels = property_at(prop_index::number_of_channel);
    if (attributes)
      publish_range(channels, {.min = k_components, .max = k_components, .step = 0}, {.attributes = k_readonly});
    if (values) channels.set_value(k_components);
  }
  return ZYRA_OK;
}

result viewdept46::update_system(const group_changes& changes) {
  const d46cmd_long& pattern = m_cmds.number(d46reg::test_pattern);
  const d46cmd_long& page = m_cmds.number(d46reg::settings_page);
  zyra_property& intensity = property_at(prop_index::output_intensity);
  zyra_property& kind = property_at(prop_index::test_pattern_kind);
  zyra_property& load = property_at(prop_index::device_setting_load_from_page);
  zyra_property& store = property_at(prop_index::device_setting_store_to_page);
  if (m_opening && pattern.is_available()) {
    publish_list(intensity, k_intensities, {.attributes = k_settable});
    const std::vector<int32_t> kinds = accepted(pattern, d46map::test_pattern);
    // With the pattern switched off the register holds 0, which has no row, so the initial kind
    // falls back to the vertical gradation.
    const std::optional<int32_t> current = d46map::shown_of(d46map::test_pattern, pattern.get_value());
    publish_list(kind, kinds,
                 {.attributes = kinds.size() > 1 ? k_device_settable : k_device_readonly,
                  .initial = current.value_or(propvalue::test_pattern_kind::vertgradation)});
  }
  if (m_opening && page.is_available()) {
    std::vector<int32_t> loads;
    // The host sees plain page numbers, not the register's command codes. Loading can offer pages
    // 0 and 1, storing page 1 alone, and a page whose code the register refuses is left out.
    if (accepts(page, k_d46_page_load_0)) loads.push_back(0);
    if (accepts(page, k_d46_page_load_1)) loads.push_back(1);
    publish_list(load, loads, {.attributes = k_page_attr});
    std::vector<int32_t> stores;
    if (accepts(page, k_d46_page_store_1)) stores.push_back(1);
    publish_list(store, stores, {.attributes = k_page_attr});
  }
  if (pattern.is_available()) kind.set_effective(intensity.get_int() == propvalue::output_intensity::testpattern);
  if (!changes.values.none()) {
    if (m_opening) {
      load.set_value(1);
      store.set_value(1);
    }
    if (pattern.is_available()) {
      // One register feeds two properties: a nonzero value means that a test pattern is on and
      // selects its kind, 0 means the normal image. A nonzero value without a row, such as 4,
      // shows the pattern as on and leaves the kind unchanged.
      if (pattern.get_value() != 0) {
        intensity.set_value(propvalue::output_intensity::testpattern);
        if (const std::optional<int32_t> shown = d46map::shown_of(d46map::test_pattern, pattern.get_value()))
          kind.set_value(*shown);
      } else {
        intensity.set_value(propvalue::output_intensity::normal);
        // With no pattern running there is no kind to read, so the default is shown at opening;
        // later the kind last shown stays for the next time a pattern is switched on.
        if (m_opening) kind.set_value(kind.get_default());
      }
    }
  }
  return ZYRA_OK;
}

// Shows one temperature per unit, up to k_d46_max_units, from the values the command holds; no
// read is sent to the camera here.
result viewdept46::update_diagnostics(const group_changes& changes) {
  d46cmd_long& temperature = m_cmds.number(d46reg::unit_temperature);
  if (!temperature.is_readable()) return ZYRA_OK;
  const int32_t units = std::min(m_unitCount, k_d46_max_units);
  zyra_property& number = property_at(prop_index::diagnostic_number_of_temperature);
  if (m_opening) {
    publish_range(number, {.min = static_cast<double>(units), .max = static_cast<double>(units), .step = 0},
                  {.attributes = k_readonly});
    for (int32_t unit = 0; unit < units; ++unit) {
      zyra_property& property = property_at(prop_index::diagnostic_temperature + static_cast<uint32_t>(unit));
      publish_range(property, {.min = k_temperature_lowest, .max = k_temperature_highest, .step = k_temperature_step},
                    {.attributes = k_temperature_attr});
      property.change_attribute2(unit == 0 ? prop_attr2::array_first : prop_attr2::array_further, {});
    }
  }
  if (!changes.values.none()) {
    if (m_opening) number.set_value(units);
    for (int32_t unit = 0; unit < units; ++unit) {
      // Elements run from 1 even for a single unit, unlike the gains in update_gain, where a
      // single unit uses element 0.
      temperature.select_element(unit + 1);
      property_at(prop_index::diagnostic_temperature + static_cast<uint32_t>(unit))
          .set_value(diagnostic_temperature(static_cast<uint32_t>(temperature.get_value())));
    }
    // Leaves the command on element 0 again, so that the unit of the last pass does not stay
    // selected.
    temperature.select_element(0);
  }
  return ZYRA_OK;
}

// ---- Limits and regions ----

result viewdept46::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  // Cleared before the checks, so a caller that ignores the failure finds empty limits instead of
  // old ones.
  limits = subarraylimits{};
  // Both factors at 0 mean unbinned. A single 0 or a negative factor is an error, so 0 and 0
  // become 1 and 1, while 0 and 2 end in ZYRAERR_UNREACH.
  if (horizontal == 0 && vertical == 0) {
    horizontal = 1;
    vertical = 1;
  }
  if (horizontal < 1 || vertical < 1) return ZYRAERR_UNREACH;
  const int32_t width = m_cmds.output_width();
  // Before the grabber has its say the width is a single value, the camera's present output width,
  // with step 0 to mark it as fixed.
  limits.h_size = {.min = width, .max = width, .step = 0};
  if (m_cmds.is_line_sensor()) {
    // On a line sensor the image height is the number of lines bundled, so it runs over the bundle
    // limits in steps of 1; on an area sensor it is the sensor height and cannot move.
    limits.v_size = {.min = m_cmds.geometry().bundle.min, .max = m_cmds.geometry().bundle.max, .step = 1};
  } else {
    limits.v_size = {.min = m_cmds.geometry().sensorHeight, .max = m_cmds.geometry().sensorHeight, .step = 0};
  }
  imageformat format{};
  // Must precede the call below, because the grabber's width alignment depends on the bits per
  // pixel.
  get_device_pixelformat(format).ignore();  // always fills the format
  binned_region_limits(limits, {.horizontal = horizontal, .vertical = vertical}, format, m_grabber,
                       m_channelInfo.width_alignment);
  return ZYRA_OK;
}

// Gives the limits in sensor pixels by multiplying the binned ones back. The binning arguments are
// also outputs: a caller passing 0 and 0 finds 1 and 1 there afterwards. A binned width of 2048 at
// horizontal binning 2 comes back as 4096, and a step of 0 stays 0, so a fixed axis remains fixed.
result viewdept46::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  if (horizontal == 0 && vertical == 0) {
    horizontal = 1;
    vertical = 1;
  }
  ZYRA_TRY(get_binned_subarraylimits(limits, horizontal, vertical));
  const auto scale = [](int_limits& axis, int32_t factor) {
    axis.min *= factor;
    axis.max *= factor;
    axis.step *= factor;
  };
  scale(limits.h_position, horizontal);
  scale(limits.h_size, horizontal);
  scale(limits.v_position, vertical);
  scale(limits.v_size, vertical);
  return ZYRA_OK;
}

// Works out the grabber's window in `full` and the acquisition region inside it from the camera's
// present geometry and the subarray properties. On false the regions are not to be used.
bool viewdept46::calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) {
  const d46_geometry& geometry = m_cmds.geometry();
  const int32_t width = m_cmds.output_width();
  const int32_t height = m_cmds.is_line_sensor() ? geometry.bundleHeight : geometry.sensorHeight;
  // Refuses geometry that contradicts itself, an output wider than the sensor or a bundle above
  // its maximum, before any of it reaches the grabber.
  if (width > geometry.sensorWidth || (m_cmds.is_line_sensor() && height > geometry.bundle.max)) return false;
  // Binning and fit are left at their defaults, 1x1 and inside, so a requested subarray has to lie
  // wholly within the camera's image.
  region_request request{.camera = {.x = 0, .y = 0, .width = width, .height = height},
                         .subarray = property_at(prop_index::subarray_mode).get_int() == propvalue::off_on::on,
                         .horizontal = stepped_axis::aligned_window,
                         .vertical = stepped_axis::aligned_window};
  get_device_pixelformat(request.format).ignore();  // always fills the format
  // `wanted` is filled only for a requested subarray; without one it stays empty and must not be
  // read as a region.
  if (request.subarray) request.wanted = requested_subarray(*this, {.width = width, .height = height});
  if (!fit_regions(request, limits, m_grabber, full, region)) return false;
  // The acquisition region takes over the window's count, so that both describe the same number of
  // frames in a grabber frame.
  region.frames_per_grabber_frame = full.frames_per_grabber_frame;
  return true;
}

}  // namespace zyra

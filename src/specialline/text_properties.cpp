// The text camera's properties: what it offers while it opens, how each setting becomes the
// camera's commands, and the groups that follow a change.
#include <algorithm>
#include <array>
#include <cmath>

#include "specialline/count_rounding.h"
#include "specialline/text_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/image_format_group.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr flags<prop_attr> k_settable = prop_attr::readable | prop_attr::writable;
constexpr flags<prop_attr> k_device_settable = k_settable | prop_attr::needs_device;
// Times with this attribute reach the camera through ticks_up, so a request between two ticks
// becomes the longer one.
constexpr flags<prop_attr> k_rounded_time = k_settable | prop_attr::round_up;
constexpr flags<prop_attr> k_rounded_rate = k_rounded_time | prop_attr::irregular;
constexpr flags<prop_attr> k_alive = prop_attr::readable | prop_attr::is_volatile | prop_attr::not_fixed;

constexpr double k_longest_time = 5.0;  // seconds, of the exposure and the frame interval
// Doubles as the lowest rate offered: 0.2 Hz is one frame in 5 s, the reciprocal of
// k_longest_time, so the rate and interval ranges in update_timing agree at their slow end. Change
// the two constants together.
constexpr double k_rate_step = 0.2;     // Hz
constexpr int32_t k_gain_default = 2;
// Serves as the top of the gain range, so update_gain offers 0 to 3 in steps of 1.
constexpr int32_t k_gain_levels = 3;
constexpr int32_t k_bit_depth = 10;

constexpr std::array<int32_t, 1> k_area{propvalue::sensor_mode::area};
constexpr std::array<int32_t, 2> k_area_overscan{propvalue::sensor_mode::area, propvalue::sensor_mode::overscan};
constexpr std::array<int32_t, 2> k_shutters{propvalue::shutter_mode::global, propvalue::shutter_mode::rolling};
constexpr std::array<int32_t, 2> k_sources{propvalue::trigger_source::internal, propvalue::trigger_source::external};
constexpr std::array<int32_t, 1> k_normal{propvalue::trigger_mode::normal};
constexpr std::array<int32_t, 1> k_no_binning{propvalue::binning::v1x1};
constexpr std::array<int32_t, 2> k_off_on{propvalue::off_on::off, propvalue::off_on::on};
constexpr std::array<int32_t, 2> k_alive_states{propvalue::system_alive::offline, propvalue::system_alive::online};
constexpr std::array<int32_t, 1> k_bits{k_bit_depth};
// The four rectangle settings get their attributes together and become effective together, and
// update_subarray walks this list for both.
constexpr std::array<uint32_t, 4> k_subarray_rect{prop_index::subarray_hpos, prop_index::subarray_vpos,
                                                  prop_index::subarray_hsize, prop_index::subarray_vsize};

// A DCG setting: its command, and whether it is an OFF/ON choice sent as value - 1 or a number
// sent as it stands.
struct dcg_row {
  // Index of the property; set_dcg finds its row by comparing this with the written property
  // through is_property.
  uint32_t property;
  text_cmd cmd;
  // When true the property is published as the list k_off_on and max is not read.
  bool offOn = false;
  int32_t max = 0;  // of a number, from 0
};

// Drives both directions: update_dcg publishes each row whose command the table has, and set_dcg
// looks up the command to send. A row's max is the upper bound of the published range. dcg_ramp
// has no row because it has no command of its own; it travels as one flag of the readout byte
// built by apply_flag_rule.
constexpr std::array<dcg_row, 9> k_dcg_rows{{
    {.property = prop_index::dcg_imaging, .cmd = text_cmd::dcg_imaging, .offOn = true},
    {.property = prop_index::dcg_mode, .cmd = text_cmd::dcg_mode, .offOn = true},
    {.property = prop_index::dcg_spi_format, .cmd = text_cmd::dcg_spi_format, .offOn = true},
    {.property = prop_index::dcg_position_x, .cmd = text_cmd::dcg_position_x, .max = 60},
    {.property = prop_index::dcg_position_y, .cmd = text_cmd::dcg_position_y, .max = 40},
    {.property = prop_index::dcg_skip_top_lines, .cmd = text_cmd::dcg_skip_top_lines, .max = 2},
    {.property = prop_index::dcg_param_a, .cmd = text_cmd::dcg_param_a, .max = 255},
    {.property = prop_index::dcg_param_r, .cmd = text_cmd::dcg_param_r, .max = 15},
    {.property = prop_index::dcg_param_w, .cmd = text_cmd::dcg_param_w, .max = 15},
}};

// An OFF/ON choice is one above the camera's 0 and 1.
constexpr int32_t k_choice_offset = 1;

// Raised after a write that can move or resize the image, so that update_subarray works out the
// limits again and update_image the format that depends on them.
constexpr flags<prop_group> k_geometry_changes = prop_group::subarray | prop_group::image_format;

int32_t ticks_up(double seconds) { return ceil_count(seconds / k_text_tick_seconds); }

// Keeps the catalogue bits of an id and drops the others, so two ids that differ only outside
// these bits name the same setting.
uint32_t catalogue_id(const zyra_property& property) { return property.get_id() & prop_id_bits::catalogue; }

}  // namespace

// Which updater answers for which property group. The sensor mode and the trigger share
// update_lists. An updater added here must not report a failure that matters, because
// update_changedgroups drops the results.
const group_updater_row<viewdept32> viewdept32::k_updaters[] = {
    {.groups = prop_group::sensor_mode | prop_group::trigger, .update = &viewdept32::update_lists},
    {.groups = prop_group::exposure, .update = &viewdept32::update_exposure},
    {.groups = prop_group::contrast_gain, .update = &viewdept32::update_gain},
    {.groups = prop_group::subarray, .update = &viewdept32::update_subarray},
    {.groups = prop_group::timing, .update = &viewdept32::update_timing},
    {.groups = prop_group::image_format, .update = &viewdept32::update_image},
    {.groups = prop_group::system, .update = &viewdept32::update_system},
    {.groups = prop_group::back_focus, .update = &viewdept32::update_dcg},
};

// Which writer takes a property, by its group. The image format and system groups have no row, as
// their properties are not written through this table.
const group_setter_row<viewdept32> viewdept32::k_setters[] = {
    {.groups = prop_group::sensor_mode, .set = &viewdept32::set_sensor_mode},
    {.groups = prop_group::trigger, .set = &viewdept32::set_trigger},
    {.groups = prop_group::exposure, .set = &viewdept32::set_exposure},
    {.groups = prop_group::contrast_gain, .set = &viewdept32::set_gain},
    {.groups = prop_group::subarray, .set = &viewdept32::set_subarray},
    {.groups = prop_group::timing, .set = &viewdept32::set_timing},
    {.groups = prop_group::back_focus, .set = &viewdept32::set_dcg},
};

// ---- Building and updating ----

result viewdept32::init_propertylist() {
  // The order matters: the start values fill the command table first, because the updaters run by
  // update_properties read the gain, the frame period and the DCG values out of that table. The
  // base class finishes the list once these properties are in place.
  viewdept32_apply_all();
  update_capabilities().ignore();  // fixed words
  ZYRA_TRY(update_properties());
  return viewgrab::init_propertylist();
}

result viewdept32::update_changedgroups() {
  const group_changes changes = take_group_changes(*this);
  run_group_updaters<viewdept32>(*this, changes, k_updaters).ignore();  // none of them fails
  return ZYRA_OK;
}

result viewdept32::update_lists(const group_changes&) {
  // The choices and their first values are set while the view opens. Without this test a later
  // change in either group would put the sensor mode back to area and the trigger source back to
  // internal.
  if (!m_opening) return ZYRA_OK;
  const bool overscan = m_table->model().overscanGroups > 0;
  zyra_property& mode = property_at(prop_index::sensor_mode);
  // A model without overscan groups has one mode to offer, so its property is readable but not
  // writable.
  if (overscan) {
    publish_list(mode, k_area_overscan, {.attributes = k_settable, .initial = propvalue::sensor_mode::area});
  } else {
    publish_list(mode, k_area, {.attributes = prop_attr::readable, .initial = propvalue::sensor_mode::area});
  }
  mode.set_value(propvalue::sensor_mode::area);
  zyra_property& source = property_at(prop_index::trigger_source);
  publish_list(source, k_sources, {.attributes = k_settable, .initial = propvalue::trigger_source::internal});
  source.set_value(propvalue::trigger_source::internal);
  zyra_property& triggerMode = property_at(prop_index::trigger_mode);
  // NORMAL is the one trigger mode offered, hence a list that can be read but not set.
  publish_list(triggerMode, k_normal, {.attributes = prop_attr::readable, .initial = propvalue::trigger_mode::normal});
  triggerMode.set_value(propvalue::trigger_mode::normal);
  return ZYRA_OK;
}

result viewdept32::update_exposure(const group_changes& changes) {
  zyra_property& exposure = property_at(prop_index::exposure_time);
  if (m_opening) {
    publish_range(exposure, {.min = k_text_tick_seconds, .max = k_longest_time, .step = k_text_tick_seconds},
                  {.attributes = k_rounded_time});
  } else if (!(changes.values | changes.attributes).none()) {
    // An external trigger makes the exposure time ineffective. set_trigger raises the exposure
    // group so that this line runs after a change of source.
    exposure.set_effective(is_triggersource_internal());
  }
  return ZYRA_OK;
}

result viewdept32::update_gain(const group_changes&) {
  if (!m_opening) return ZYRA_OK;
  zyra_property& gain = property_at(prop_index::contrast_gain);
  publish_range(gain, {.min = 0, .max = k_gain_levels, .step = 1},
                {.attributes = k_settable, .initial = k_gain_default});
  // The gain is a bit field inside a byte that carries other settings too, so it is shifted down
  // and masked before it is shown. set_gain does the reverse.
  gain.set_value((m_table->value(text_cmd::gain_byte) >> k_gain_shift) & k_gain_mask);
  return ZYRA_OK;
}

// Attribute changes rebuild the ranges and the effective flags, value changes fill in the first
// values. While the view opens the attribute part comes first, so the rectangle's values are set
// after its ranges.
result viewdept32::update_subarray(const group_changes& changes) {
  if (!changes.attributes.none()) {
    // Binning is published before the limits are asked for, because get_subarray_limits takes the
    // factors from this property when it is handed two zeros.
    zyra_property& binning = property_at(prop_index::binning);
    publish_list(binning, k_no_binning,
                 {.attributes = k_device_settable, .access = capture_access::none, .write = host_write::with_choice});
    if (m_opening) {
      for (uint32_t index : k_subarray_rect) publish_attributes(property_at(index), {.attributes = k_device_settable});
      publish_list(property_at(prop_index::subarray_mode), k_off_on, {.attributes = k_device_settable});
    }
    subarraylimits limits{};
    // Two zeros ask for the limits at the current binning; the call replaces them with the factors
    // it used.
    int32_t horizontal = 0;
    int32_t vertical = 0;
    get_subarray_limits(limits, horizontal, vertical).ignore();  // the table always answers
    publish_subarray_ranges(*this, limits);
    // The rectangle counts only while the subarray mode is ON. During opening the mode gets its
    // first value further down, so the rectangle is held ineffective here without asking for it.
    for (uint32_t index : k_subarray_rect)
      property_at(index).set_effective(!m_opening && is_on(prop_index::subarray_mode));
  }
  if (!changes.values.none()) {
    property_at(prop_index::binning).set_effective(true);
    // The first rectangle is the whole sensor with the mode OFF. Later value changes leave the
    // rectangle alone, since it then holds the host's choice.
    if (m_opening) {
      property_at(prop_index::subarray_mode).set_value(propvalue::off_on::off);
      property_at(prop_index::subarray_hpos).set_value(0);
      property_at(prop_index::subarray_vpos).set_value(0);
      property_at(prop_index::subarray_hsize).set_value(m_table->get_width());
      property_at(prop_index::subarray_vsize).set_value(m_table->get_height_max());
      update_capabilities().ignore();
    }
  }
  return ZYRA_OK;
}

// The interval and the rate are two views of one camera setting, the frame period in ticks. Both
// ranges come from the model's shortest period: if that were 0.01 s, the interval would start at
// 0.01 s and the rate would end at 100 Hz.
result viewdept32::update_timing(const group_changes& changes) {
  zyra_property& interval = property_at(prop_index::internal_frame_interval);
  zyra_property& rate = property_at(prop_index::internal_frame_rate);
  if (m_opening) {
    const double shortest = m_table->model().minPeriod * k_text_tick_seconds;
    publish_range(interval, {.min = shortest, .max = k_longest_time, .step = k_text_tick_seconds},
                  {.attributes = k_rounded_time});
    publish_range(rate, {.min = k_rate_step, .max = 1.0 / shortest, .step = k_rate_step},
                  {.attributes = k_rounded_rate});
    const double period = m_table->value(text_cmd::frame_period) * k_text_tick_seconds;
    interval.set_value(period);
    // A period of 0 in the table would make the reciprocal infinite, so the rate is then left
    // without a value from here.
    if (period > 0) rate.set_value(1.0 / period);
  }
  // Both settings are effective only with the internal trigger, as an external one paces the
  // frames itself. set_trigger raises the timing group to bring this up to date.
  if (!(changes.values | changes.attributes).none() && !m_opening) {
    const bool internal = is_triggersource_internal();
    interval.set_effective(internal);
    rate.set_effective(internal);
  }
  return ZYRA_OK;
}

// Runs on opening and again after each geometry write, so it passes on which kind of change
// occurred and the helpers redo just that part.
result viewdept32::update_image(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  update_image_format(*this, values, attributes, {.bitDepth = k_bit_depth, .bufferRowsAsImage = true});
  publish_stamp_producers(*this, values, attributes);
  if (attributes) {
    publish_list(property_at(prop_index::bit_per_channel), k_bits,
                 {.attributes = prop_attr::readable | prop_attr::needs_device, .access = capture_access::none});
  }
  return ZYRA_OK;
}

result viewdept32::update_system(const group_changes&) {
  // The online state is set once, while the view opens; later readings go through
  // read_propertyvalue, which asks update_systemalive.
  if (!m_opening) return ZYRA_OK;
  zyra_property& alive = property_at(prop_index::system_alive);
  publish_list(alive, k_alive_states, {.attributes = k_alive, .initial = propvalue::system_alive::online});
  alive.set_value(propvalue::system_alive::online);
  return ZYRA_OK;
}

result viewdept32::update_dcg(const group_changes&) {
  if (!m_opening) return ZYRA_OK;
  for (const dcg_row& row : k_dcg_rows) {
    // Models differ in the DCG commands they have. A command missing from the table leaves its
    // property unpublished.
    if (!m_table->is_present(row.cmd)) continue;
    zyra_property& property = property_at(row.property);
    const int32_t value = m_table->value(row.cmd);
    if (row.offOn) {
      publish_list(property, k_off_on, {.attributes = k_settable});
      // The camera's 0 and 1 are shown as the choices 1 and 2, so a table value of 1 reads as ON.
      // set_dcg takes the offset off again.
      property.set_value(value + k_choice_offset);
    } else {
      publish_range(property, {.min = 0, .max = static_cast<double>(row.max), .step = 1}, {.attributes = k_settable});
      property.set_value(value);
    }
  }
  // The ramp's start value is a fixed OFF and is not read back, as there is no separate command
  // whose value could be looked up.
  if (m_table->model().modelBits.has(text_model_feature::dcg_ramp)) {
    zyra_property& ramp = property_at(prop_index::dcg_ramp);
    publish_list(ramp, k_off_on, {.attributes = k_settable, .initial = propvalue::off_on::off});
    ramp.set_value(propvalue::off_on::off);
  }
  if (m_table->model().modelBits.has(text_model_feature::shutter_mode))
    publish_list(property_at(prop_index::shutter_mode), k_shutters, {.attributes = k_settable});
  return ZYRA_OK;
}

// ---- Writing ----

result viewdept32::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  // The checks run before any command is sent. The group's writer then talks to the camera and
  // stores the value, and the base class is told last, so a refused write ends here with the
  // writer's code and the base does not see it.
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  ZYRA_TRY(check_writable(*property));
  ZYRA_TRY(check_valid(*property, value));
  const std::optional<result> answer = set_by_group<viewdept32>(*this, k_setters, *property, element, value);
  // No writer answered for the property's group, so nothing was sent.
  if (!answer) return ZYRAERR_UNREACH;
  ZYRA_TRY(*answer);
  return viewgrab::set_propertyvalue(property, element, value);
}

bool viewdept32::is_property(const zyra_property& property, uint32_t index) {
  return catalogue_id(property) == catalogue_id(property_at(index));
}

// Guards the writes that change the image's size or position, so that the geometry stays fixed
// from the moment a capture is prepared.
result viewdept32::check_capture_idle() {
  int32_t status = 0;
  ZYRA_TRY(get_capturestatus(status, false));
  if (status == static_cast<int32_t>(capture_status::busy)) return ZYRAERR_BUSY;
  if (status == static_cast<int32_t>(capture_status::ready)) return ZYRAERR_NOTSTABLE;
  return ZYRA_OK;
}

// The result is dropped on purpose of the signature: callers learn whether their own setting was
// accepted, not whether the apply command was.
void viewdept32::apply() { static_cast<void>(m_table->commands_set(text_cmd::apply, k_apply_value)); }

// A refused setting is not followed by an apply, so the camera goes on with what it was using.
bool viewdept32::set_and_apply(text_cmd cmd, int32_t value) {
  if (!m_table->commands_set(cmd, value)) return false;
  apply();
  return true;
}

// The three settings share one command, so the whole byte is built anew from the properties each
// time. The new value must therefore be stored in its property before the call. A property that is
// not readable on this model counts as global shutter, internal trigger or ramp OFF. Each flag is
// added at most once, which keeps the sum equal to a bitwise or.
result viewdept32::apply_flag_rule() {
  const zyra_property& shutter = property_at(prop_index::shutter_mode);
  const zyra_property& source = property_at(prop_index::trigger_source);
  const zyra_property& ramp = property_at(prop_index::dcg_ramp);
  int32_t flags = shutter.is_readable() && shutter.get_int() == propvalue::shutter_mode::rolling ? k_readout_rolling
                                                                                                 : k_readout_global;
  if (source.is_readable() && source.get_int() == propvalue::trigger_source::external)
    flags += k_readout_external_trigger;
  if (ramp.is_readable() && ramp.get_int() == propvalue::off_on::on) flags += k_readout_dcg_ramp;
  // A refused flag byte leaves the camera as it was: the caller puts the property back.
  if (!set_and_apply(text_cmd::readout_flags, flags)) return ZYRAERR_CAMERAWRITEFAIL;
  return ZYRA_OK;
}

// Works from the stored properties and not from arguments, so callers store the new value first
// and roll it back on failure. Only the vertical position and size become commands; the horizontal
// ones take effect in calc_binned_regions.
result viewdept32::apply_subarray_rule() {
  const text_camera_model& model = m_table->model();
  const bool overscan = property_at(prop_index::sensor_mode).get_int() == propvalue::sensor_mode::overscan;
  if (overscan) {
    // The overscan readout takes no height: its groups are fixed.
    if (m_table->value(text_cmd::start_group) != k_overscan_start_group &&
        !m_table->commands_set(text_cmd::start_group, k_overscan_start_group))
      return ZYRAERR_CAMERAWRITEFAIL;
    apply();
    return ZYRA_OK;
  }
  // With the subarray OFF these model values stand, whatever the rectangle properties hold.
  int32_t start = model.minStart;
  int32_t groups = model.maxGroups;
  if (is_on(prop_index::subarray_mode)) {
    // Lines become groups by integer division. With three lines to a group, a position of 30 and a
    // size of 90 give the first start group plus 10 and a height of 30 groups.
    start = property_at(prop_index::subarray_vpos).get_int() / k_lines_per_group + k_first_start_group;
    groups = property_at(prop_index::subarray_vsize).get_int() / k_lines_per_group;
    const int32_t most = model.overscanGroups != 0 ? model.overscanGroups : model.maxGroups;
    // Tested before anything is sent, so a refused window leaves the camera's old one in place.
    // The sum is taken in 64 bits, where two 32-bit numbers cannot overflow.
    if (int64_t{start} + groups > most) return ZYRAERR_INVALIDSUBARRAY;
  }
  // The old pair comes from the table, which holds what the camera accepted. write_window_pair
  // needs it to choose which of the two commands goes first, because the camera passes through a
  // mix of old and new between them.
  const window_pair pair{.start = start,
                         .length = groups,
                         .oldStart = m_table->value(text_cmd::start_group),
                         .oldLength = m_table->value(text_cmd::height_groups)};
  if (pair.start != pair.oldStart || pair.length != pair.oldLength) {
    // Makes a sender for one command, turning the table's true or false into the result code that
    // write_window_pair expects.
    const auto send = [this](text_cmd cmd) {
      return [this, cmd](int32_t value) {
        return m_table->commands_set(cmd, value) ? result{ZYRA_OK} : result{ZYRAERR_CAMERAWRITEFAIL};
      };
    };
    ZYRA_TRY(write_window_pair(pair, pair_sends::both, send(text_cmd::start_group), send(text_cmd::height_groups)));
  }
  apply();
  return ZYRA_OK;
}

// Serves two properties of the group: the sensor mode, which moves the window and needs an idle
// capture, and the shutter mode, which is a flag of the readout byte and may change during a
// capture.
result viewdept32::set_sensor_mode(zyra_property& property, uint32_t, double value) {
  const bool isMode = is_property(property, prop_index::sensor_mode);
  const bool isShutter = is_property(property, prop_index::shutter_mode);
  if (isMode) ZYRA_TRY(check_capture_idle());
  if (value == property.get_elementvalue(0)) return ZYRA_OK;
  // Puts the old value back on each return before dismiss. The new value has to be stored early
  // because both rules read it from the property.
  value_rollback undo{property};
  property.set_value(value);
  if (!isMode && !isShutter) return ZYRAERR_NOTSUPPORT;
  ZYRA_TRY(isMode ? apply_subarray_rule() : apply_flag_rule());
  undo.dismiss();
  m_changes.raise(k_geometry_changes);
  return ZYRA_OK;
}

result viewdept32::set_trigger(zyra_property& property, uint32_t, double value) {
  // The trigger mode has a single choice, so the source is the one setting of this group that can
  // be written.
  if (!is_property(property, prop_index::trigger_source)) return ZYRAERR_NOTSUPPORT;
  ZYRA_TRY(store_with_flag_rule(property, value));
  // The exposure and the frame interval count only while the trigger is internal.
  m_changes.raise(prop_group::exposure | prop_group::timing);
  return ZYRA_OK;
}

result viewdept32::store_with_flag_rule(zyra_property& property, double value) {
  // An unchanged value sends nothing and counts as success.
  if (value == property.get_elementvalue(0)) return ZYRA_OK;
  value_rollback undo{property};
  property.set_value(value);
  ZYRA_TRY(apply_flag_rule());
  undo.dismiss();
  return ZYRA_OK;
}

result viewdept32::set_exposure(zyra_property& property, uint32_t, double value) {
  if (!is_property(property, prop_index::exposure_time)) return ZYRAERR_NOTSUPPORT;
  // NaN compares false with both bounds and would slip through the clamp into the tick count, so
  // it is turned away first, together with the infinities.
  if (!std::isfinite(value)) return ZYRAERR_INVALIDPARAM;
  const double t = std::clamp(value, property.get_min(), property.get_max());
  if (t == property.get_elementvalue(0)) return ZYRA_OK;
  // The frame period must outlast the exposure, so it is sent as one tick more, but not below the
  // model's minimum. With a minimum of 100 ticks, an exposure of 250 gives a period of 251 and one
  // of 40 gives 100.
  const int32_t ticks = ticks_up(t);
  if (!m_table->commands_set(text_cmd::exposure, ticks) ||
      !m_table->commands_set(text_cmd::frame_period, std::max(ticks + 1, m_table->model().minPeriod)))
    return ZYRAERR_INVALIDVALUE;
  apply();
  // The property keeps the requested time within its range, not the time rounded to ticks.
  property.set_value(t);
  return ZYRA_OK;
}

result viewdept32::set_gain(zyra_property& property, uint32_t, double value) {
  if (!is_property(property, prop_index::contrast_gain)) return ZYRAERR_NOTSUPPORT;
  const auto gain = static_cast<int32_t>(value);
  if (gain == property.get_int()) return ZYRA_OK;
  // The byte's other bits are kept and only the gain field is replaced. If the field were bits 4
  // and 5, a byte of 0x25 with a new gain of 1 would become 0x15.
  const int32_t others = m_table->value(text_cmd::gain_byte) & ~(k_gain_mask << k_gain_shift);
  if (!set_and_apply(text_cmd::gain_byte, others | (gain << k_gain_shift))) return ZYRAERR_NOTSUPPORT;
  property.set_value(gain);
  return ZYRA_OK;
}

// Takes the subarray mode as well as the rectangle. The value is stored first because
// apply_subarray_rule reads it back; a refusal there, such as a window that is too tall, restores
// the old value through the rollback.
result viewdept32::set_subarray(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_capture_idle());
  if (value == property.get_elementvalue(0)) return ZYRA_OK;
  value_rollback undo{property};
  property.set_value(value);
  ZYRA_TRY(apply_subarray_rule());
  undo.dismiss();
  // Raised after success only, so a refused write does not set off new limits.
  m_changes.raise(k_geometry_changes);
  return ZYRA_OK;
}

result viewdept32::set_timing(zyra_property& property, uint32_t, double value) {
  zyra_property& interval = property_at(prop_index::internal_frame_interval);
  zyra_property& rate = property_at(prop_index::internal_frame_rate);
  const bool isInterval = is_property(property, prop_index::internal_frame_interval);
  if (!isInterval && !is_property(property, prop_index::internal_frame_rate)) return ZYRAERR_NOTSUPPORT;
  if (!std::isfinite(value)) return ZYRAERR_INVALIDPARAM;
  const double kept = std::clamp(value, property.get_min(), property.get_max());
  // Either setting leads to one period: a rate of 50 Hz gives 0.02 s. The published rate range
  // starts above 0, so the clamped value is fit to divide by.
  const double period = isInterval ? kept : 1.0 / kept;
  // Rounding the ticks up keeps the camera from running faster than asked: with a tick of 10
  // microseconds, 60 Hz comes to 1666.7 ticks and is sent as 1667.
  if (!set_and_apply(text_cmd::frame_period, ticks_up(period))) return ZYRAERR_CAMERAWRITEFAIL;
  // Both properties are stored after the camera accepted the period, so that they stay reciprocals
  // of each other whichever was written.
  interval.set_value(period);
  rate.set_value(1.0 / period);
  return ZYRA_OK;
}

result viewdept32::set_dcg(zyra_property& property, uint32_t, double value) {
  // The ramp is a flag of the readout byte, so it takes the same path as the trigger source and is
  // rolled back on refusal.
  if (is_property(property, prop_index::dcg_ramp)) return store_with_flag_rule(property, value);
  for (const dcg_row& row : k_dcg_rows) {
    if (!is_property(property, row.property)) continue;
    if (value == property.get_elementvalue(0)) return ZYRA_OK;
    const auto chosen = static_cast<int32_t>(value);
    // An OFF/ON choice goes out one lower, ON as 1; a number goes out unchanged. The property is
    // stored only after the command was accepted, so no rollback is needed here.
    if (!set_and_apply(row.cmd, row.offOn ? chosen - k_choice_offset : chosen)) return ZYRAERR_CAMERAWRITEFAIL;
    property.set_value(value);
    return ZYRA_OK;
  }
  return ZYRAERR_UNREACH;
}

}  // namespace zyra

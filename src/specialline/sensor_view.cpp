#include "specialline/sensor_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "bridge/serial_transaction.h"
#include "platform/time.h"
#include "specialline/grabber_params.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/change_groups.h"
#include "viewcore/toolkit/command_retry.h"
#include "viewcore/toolkit/image_format_group.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr std::string_view k_model = "CMOS-AIS-001";
constexpr std::size_t k_model_copy_max = 127;
constexpr int32_t k_camera_kind = 1;
constexpr int32_t k_command_timeout_ms = 100;
constexpr std::size_t k_reply_room = 64;
constexpr int32_t k_range_attempts = 3;
constexpr double k_real_tolerance = 1e-10;

// Capability words of the older calls: the trigger kinds the camera offers.
constexpr uint32_t k_function_caps_extra = 0x30000;
constexpr uint32_t k_edge_trigger_caps = 0x100;
constexpr uint32_t k_level_trigger_caps = 0x200;

// The properties the camera fixes: read-only, checked with the device.
constexpr std::array<uint32_t, 8> k_fixed_properties{
    prop_index::bit_per_channel,        prop_index::colortype,       prop_index::image_width,
    prop_index::image_height,           prop_index::image_rowbytes,  prop_index::image_framebytes,
    prop_index::image_top_offset_bytes, prop_index::image_pixel_type};

// Command state bits and the property attributes they give.
struct state_attribute {
  cmd_state state;
  prop_attr attribute;
};
constexpr std::array<state_attribute, 7> k_state_attributes{{
    {cmd_state::readable, prop_attr::readable},
    {cmd_state::writable, prop_attr::writable},
    {cmd_state::volatile_value, prop_attr::is_volatile},
    {cmd_state::initial_mark_a, prop_attr::needs_device},
    {cmd_state::initial_mark_b, prop_attr::ready_access},
    {cmd_state::initial_mark_c, prop_attr::busy_access},
    {cmd_state::always_send, prop_attr::write_always},
}};

// Error lines of the camera.
constexpr int32_t k_cooling_error = 0;
constexpr int32_t k_temperature_error = 8;

void pause_ms(int64_t ms) { platform::sleep_ms(static_cast<uint32_t>(ms)); }

}  // namespace

void sensor_propcmd::assign(const zyra_property& other) {
  zyra_propcmd::assign(other);
  if (const auto* bound = dynamic_cast<const sensor_propcmd*>(&other)) m_setter = bound->m_setter;
}

view_cmd::view_cmd() { m_commandMutex.create(); }

view_cmd::~view_cmd() {
  stop_workers(false);
  stop_pipelink();
}

std::unique_ptr<view_cmd> view_cmd::create(grabbase3* grabber, std::string_view model, std::string_view sensorCode) {
  const std::string modelText(model.substr(0, std::min(model.size(), k_model_copy_max)));
  if (modelText != k_model) return nullptr;
  auto camera = std::make_unique<camera_dept41>(modelText);
  if (!camera->build_commands(sensorCode)) return nullptr;
  if (grabber == nullptr) return nullptr;
  grabber->set_camera_kind(k_camera_kind).ignore();  // the bridge keeps what it knew
  auto view = std::make_unique<view_cmd>();
  view->m_releaseOnStop = true;
  if (!view->attach_grabber(grabber, nullptr) || view->m_grabber == nullptr) return nullptr;
  camera->m_view = view.get();
  view->m_camera = std::move(camera);
  if (view->m_camera->init_camera().failed()) {
    view->m_camera.reset();
    return nullptr;
  }
  for (uint32_t index : k_fixed_properties)
    view->property_at(index).set_attribute(prop_attr::readable | prop_attr::needs_device);
  view->m_texts.read(*view, view->m_camera->m_modelText.data(), view->m_camera->m_versionText.data());
  return view;
}

std::unique_ptr<zyra_property> view_cmd::new_propcmd(const zyra_propdef& description) {
  std::unique_ptr<zyra_property> described = viewgrab::new_propcmd(description);
  auto property = std::make_unique<sensor_propcmd>();
  property->assign(*described);
  return property;
}

std::unique_ptr<zyra_property> view_cmd::new_empty_propcmd() { return std::make_unique<sensor_propcmd>(); }

// ---- Exchanges ----

result view_cmd::exchange(std::string_view text, std::span<char> reply) {
  const std::string line(text);
  sync_lock held(m_commandMutex);
  return serial_sendrecvf(*m_grabber, k_command_timeout_ms, reply, "%s\r", line.c_str());
}

bool view_cmd::send_command(result& answer, command& cmd, std::string_view text) {
  std::array<char, k_reply_room> reply{};
  const auto send = [&]() -> result { return exchange(text, reply); };
  const auto check = [&]() -> result { return cmd.check_setreply(reply.data()); };
  answer = command_retry(
      {.attempts = cmd.m_retryCount, .otherErrors = other_transport_error::ends_loop, .pause = pause_ms}, send, check);
  if (answer.failed()) return false;
  if (cmd.m_state.has_any(cmd_state::pending | cmd_state::dirty)) cmd.m_state.clear(cmd_state::dirty);
  m_changes.raise(cmd.m_changeMask, cmd.m_changeMask2 | cmd.m_changeMask);
  return true;
}

// Stores the value, sends it, and puts the one before back when the camera does not take it.
template <class Command, class Value>
result view_cmd::store_and_send(Command& cmd, Value value, Value before) {
  if (!cmd.needs_send(value)) return ZYRA_OK;
  const std::string text = cmd.format_setvalue(value);
  cmd.store_value(value);
  result answer;
  if (!send_command(answer, cmd, text)) cmd.store_value(before);
  return answer;
}

result view_cmd::set_long_command(cmd_long& cmd, int32_t value) {
  if (!cmd.is_value_allowed(value)) return ZYRAERR_INVALIDPARAM;
  return store_and_send(cmd, value, cmd.get_adjustedvalue());
}

result view_cmd::set_char_command(cmd_char& cmd, int32_t letter) {
  if (!cmd.is_allowed(letter)) return ZYRAERR_INVALIDPARAM;
  return store_and_send(cmd, letter, cmd.get_effectivevalue());
}

result view_cmd::set_real_command(cmd_real& cmd, double value) {
  const cmd_real::range range = cmd.get_range();
  if (!std::isfinite(value) || value < range.min - k_real_tolerance || value > range.max + k_real_tolerance)
    return ZYRAERR_INVALIDPARAM;
  return store_and_send(cmd, value, cmd.get_value());
}

result view_cmd::query_command_range(command& cmd) {
  const std::optional<std::string> query = cmd.format_rangequery();
  if (!query || query->empty()) return ZYRAERR_UNREACH;
  std::array<char, k_reply_room> reply{};
  const auto send = [&]() -> result { return exchange(*query, reply); };
  const auto check = [&]() -> result {
    reply_cursor cursor(reply.data());
    return cmd.parse_rangereply(cursor);
  };
  return command_retry(
      {.attempts = k_range_attempts, .otherErrors = other_transport_error::ends_loop, .pause = pause_ms}, send, check);
}

// ---- Binding ----

result view_cmd::update_property_attribute(uint32_t index, const command& cmd, property_setter setter) {
  auto* property = dynamic_cast<sensor_propcmd*>(m_properties.device(index));
  if (property == nullptr) return ZYRAERR_UNREACH;
  property->m_setter = setter;
  flags<prop_attr> word;
  if (cmd.m_state.has_any(cmd_state::readable | cmd_state::writable)) {
    for (const state_attribute& row : k_state_attributes)
      if (cmd.m_state.has(row.state)) word |= row.attribute;
  }
  property->set_attribute(word | flags<prop_attr>::from_word(static_cast<uint32_t>(property->get_type())));
  // Only the capture access that the command's own marks give: a command without them is refused
  // by the core while a capture runs or is prepared.
  property->clear_accessflags();
  property->add_attribute(word & access_flags);
  return ZYRA_OK;
}

result view_cmd::update_property_from_char(uint32_t index, const cmd_char& cmd, std::span<const cmdcharvalue> table) {
  zyra_property* property = m_properties.device(index);
  if (property == nullptr) return ZYRAERR_UNREACH;
  std::vector<int32_t> values;
  double initial = 0;
  for (const cmdcharvalue& row : table) {
    if (cmd.is_allowed(row.letter)) values.push_back(static_cast<int32_t>(row.value));
    if (row.letter == cmd.get_default()) initial = row.value;
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  property->set_valuelist(values);
  property->set_default(initial);
  return ZYRA_OK;
}

result view_cmd::update_property_from_long(uint32_t index, const cmd_long& cmd) {
  zyra_property* property = m_properties.device(index);
  if (property == nullptr) return ZYRAERR_UNREACH;
  if (!cmd.get_valuelist().empty()) {
    property->set_valuelist(cmd.get_valuelist());
  } else {
    const std::optional<cmd_long::range> range = cmd.get_range();
    if (!range) return ZYRAERR_UNREACH;
    if (property->get_type() == prop_type::real) {
      property->set_range(range->min, range->max, range->step);
    } else {
      property->set_longrange(range->min, range->max, range->step);
    }
  }
  if (cmd.is_readable()) property->set_default(cmd.get_default());
  return ZYRA_OK;
}

// ---- Properties ----

result view_cmd::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  if (property == nullptr) return ZYRAERR_UNREACH;
  auto* bound = dynamic_cast<sensor_propcmd*>(property);
  if (bound == nullptr || bound->m_setter == nullptr) return ZYRAERR_WRONGHANDSHAKE;
  ZYRA_TRY(bound->m_setter(*m_camera, *property, value));
  property->set_value(value);
  return viewgrab::set_propertyvalue(property, element, value);
}

result view_cmd::read_propertyvalue(zyra_property*, uint32_t) { return ZYRAERR_NOTIMPLEMENT; }

// The commands went out when the camera object was made; opening runs every group once more, so
// that what only the first build publishes (the fixed depth and colour type) is there.
result view_cmd::init_propertylist() {
  ZYRA_TRY(update_properties());
  return viewgrab::init_propertylist();
}

result view_cmd::update_changedgroups() {
  const group_changes changes = take_group_changes(*this);
  const auto mine = [&changes](flags<prop_group> groups) {
    return std::pair{changes.values & groups, changes.attributes & groups};
  };
  camera_base& c = *m_camera;
  result running = ZYRA_OK;
  const auto run = [&](auto hook, flags<prop_group> groups) {
    const auto [values, attributes] = mine(groups);
    running = (c.*hook)(running, values, attributes);
  };
  // The capabilities come from the camera's commands alone; the image format offers the pixel
  // types they give, so they go first.
  if (changes.attributes.has(prop_group::trigger)) update_capabilities().ignore();
  run(&camera_base::update_sensormode_group, prop_group::sensor_mode);
  run(&camera_base::update_trigger_group, prop_group::trigger);
  run(&camera_base::update_gain_group, prop_group::contrast_gain);
  run(&camera_base::update_outputformat_group, prop_group::output_data);
  run(&camera_base::update_binning_group, prop_group::subarray);
  run(&camera_base::update_exposure_group, prop_group::exposure);
  running = c.update_correction_group(running, changes.values & every_prop_group,
                                      changes.attributes & prop_group::corrections);
  run(&camera_base::update_timing_group, prop_group::timing | prop_group::exposure);
  run(&camera_base::update_imageformat_group, prop_group::image_format);
  run(&camera_base::update_system_group, prop_group::system);
  if (m_changes.peek().attributes.has(prop_group::trigger)) update_capabilities().ignore();
  return running;
}

result view_cmd::update_image_group(result running, flags<prop_group> values, flags<prop_group> attributes) {
  subarraylimits limits{};
  frameregion full{};
  frameregion region{};
  if (get_binned_subarraylimits(limits, 0, 0).failed() || !calc_binned_regions(limits, full, region))
    return running.failed() ? running : result{ZYRAERR_UNREACH};
  const imageformat format = m_camera->get_pixelformat();
  update_image_format(
      *this, !values.none(), !attributes.none(),
      {.bitDepth = static_cast<int32_t>(format.code & pixelcode::sample_bits_mask), .bufferRowsAsImage = true});
  publish_stamp_producers(*this, !values.none(), !attributes.none());
  return running;
}

result view_cmd::update_capabilities() {
  uint32_t extra = k_function_caps_extra;
  if (m_camera != nullptr && m_camera->supports_edge_trigger()) extra |= k_edge_trigger_caps;
  if (m_camera != nullptr && m_camera->supports_level_trigger()) extra |= k_level_trigger_caps;
  set_mono16_capabilities(*this, extra);
  m_bitstype = 1;
  return ZYRA_OK;
}

// ---- Geometry ----

void view_cmd::get_currentbinning(int32_t& horizontal, int32_t& vertical) {
  const region_binning binning = m_camera->get_binning();
  horizontal = binning.horizontal;
  vertical = binning.vertical;
}

result view_cmd::get_device_pixelformat(imageformat& format) {
  format = m_camera->get_pixelformat();
  return ZYRA_OK;
}

result view_cmd::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  const bool current = horizontal == 0 && vertical == 0;
  if (!current && (horizontal < 1 || vertical < 1)) return ZYRAERR_UNREACH;
  const region_binning binning = current ? m_camera->get_binning() : region_binning{horizontal, vertical};
  limits = m_camera->get_region_limits();
  binned_region_limits(limits, binning, m_camera->get_pixelformat(), m_grabber, m_channelInfo.width_alignment);
  return ZYRA_OK;
}

result view_cmd::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  const region_binning binning = m_camera->get_binning();
  horizontal = binning.horizontal;
  vertical = binning.vertical;
  limits = m_camera->get_region_limits();
  limits.format = m_camera->get_pixelformat();
  limits.width_alignment = limits.reserved;
  limits.reserved = 0;
  return ZYRA_OK;
}

bool view_cmd::calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) {
  const camera_region camera = m_camera->get_region();
  region_request request{.camera = camera,
                         .subarray = property_at(prop_index::subarray_mode).get_int() == propvalue::off_on::on,
                         .format = m_camera->get_pixelformat()};
  if (request.subarray) {
    const zyra_property& hsize = property_at(prop_index::subarray_hsize);
    const zyra_property& vsize = property_at(prop_index::subarray_vsize);
    request.wanted = requested_subarray(*this, {.width = static_cast<int32_t>(hsize.get_default()),
                                                .height = static_cast<int32_t>(vsize.get_default())});
  }
  return fit_regions(request, limits, m_grabber, full, region);
}

// ---- Capture and host texts ----

result view_cmd::start_capture_hook(int32_t) { return m_camera->on_capture_start(); }
result view_cmd::stop_capture_hook(int32_t) { return m_camera->on_capture_stop(); }
result view_cmd::prepare_firetrigger() { return ZYRAERR_NOTIMPLEMENT; }
double view_cmd::get_frameperiod() { return 0.0; }
result view_cmd::set_readoutspeed(int32_t) { return ZYRAERR_NOTIMPLEMENT; }

result view_cmd::exec_textcommand(const char* command, char* reply, int32_t reply_size) {
  if (m_grabber == nullptr) return ZYRAERR_INVALIDPARAM;
  return pass_text_through(*m_grabber, m_commandMutex, command, reply, reply_size, k_command_timeout_ms);
}

result view_cmd::check_errorreply(std::string_view reply) {
  if (reply.size() < 2 || reply[0] != 'E' || reply[1] < '0' || reply[1] > '9') return ZYRA_OK;
  const int32_t number = reply[1] - '0';
  if (number == k_cooling_error) return ZYRAERR_COOLINGTROUBLE;
  if (number == k_temperature_error) return ZYRAERR_TEMPERATURETROUBLE;
  return ZYRAERR_WRONGHANDSHAKE;
}

}  // namespace zyra

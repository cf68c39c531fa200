/*
 * Identifies a register-protocol camera on its serial line, opens it and learns its units, limits
 * and texts before a view is handed out. create runs the path in order: dept46_identify finds the
 * model, attach_grabber supplies the grab object, and viewdept46_init stops capture, starts a
 * calibration and fills the command set m_cmds. Register traffic goes through m_link, which is
 * built on m_commandMutex, and the values read stay cached in m_cmds. Later steps lean on earlier
 * ones: the limits need the unit count, and every time needs the clock.
 */
#include "specialline/register_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "base/model_match.h"
#include "bridge/serial_transaction.h"
#include "platform/time.h"
#include "specialline/view_common.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// The model table: which model texts are this camera, with which code.
struct d46_model_row {
  const char* pattern;
  int32_t modelCode;
};
// The first matching row wins, so a narrower pattern has to stand before a wider one.
constexpr std::array<d46_model_row, 1> k_models{{{.pattern = "Z50171", .modelCode = k_z50171_model_code}}};

constexpr const char* k_serial_settings = "384,n,8,1";  // 38400 baud, no parity, 8 bits, 1 stop bit
constexpr int32_t k_identify_timeout_ms = 1000;
constexpr int32_t k_probe_timeout_ms = 300;
// Has to hold an answer head plus the longest text kept: 6 characters of "CAI T " and 127 of model
// make 133.
constexpr std::size_t k_reply_room = 256;
constexpr std::string_view k_model_answer = "CAI T ";
constexpr std::string_view k_version_answer = "VER ";
constexpr std::size_t k_model_max = 127;
constexpr std::size_t k_version_max = 63;
constexpr std::size_t k_unit_name_max = 63;
constexpr const char* k_model_value = "device.model";
constexpr int32_t k_camera_kind = 20;

constexpr const char* k_vendor = "Vantrel";
constexpr int32_t k_id_bytes = 32;
constexpr int32_t k_long_text_bytes = 256;
constexpr std::array<identity_row, 3> k_identity_rows{{
    {.stringId = GRABSTR_BUS, .text = identity_text::bus, .bytes = k_id_bytes},
    {.stringId = GRABSTR_DRIVERVERSION, .text = identity_text::driver_version, .bytes = k_id_bytes},
    {.stringId = GRABSTR_0109, .text = identity_text::text_0109, .bytes = k_long_text_bytes},
}};

// The second function word of the older calls.
constexpr uint32_t k_function_caps_extra = 0x130000;
constexpr int32_t k_stamp_at_transfer = 1;

// The pixel format: the bit depth, and the line-sensor mark.
constexpr uint32_t k_line_sensor_format = 0x4000'0000;
constexpr int32_t k_default_bits = 16;

// Returns what follows the head, cut to most characters, or an empty string when the reply starts
// differently. "CAI T Z50171" with the head "CAI T " gives "Z50171"; callers take an empty result
// as no answer.
std::string after(std::string_view reply, std::string_view head, std::size_t most) {
  if (!reply.starts_with(head)) return {};
  const std::string_view rest = reply.substr(head.size());
  return std::string(rest.substr(0, std::min(rest.size(), most)));
}

// The bits a pixel of the format code carries, as the camera's depth gives them.
uint32_t format_bits(int32_t bits, bool area) {
  switch (bits) {
    case 8:
    case 10:
    case 12:
    case 14:
      return static_cast<uint32_t>(bits);
    // Depths 13 and 15 keep their own code on an area sensor alone: 13 gives 13 there, but 16
    // otherwise.
    case 13:
    case 15:
      if (area) return static_cast<uint32_t>(bits);
      break;
    default:
      break;
  }
  // Any depth not returned above, such as 9, gets the 16-bit code.
  return k_default_bits;
}

}  // namespace

// The serial line is asked first, and the registry only while the model is still empty. On false,
// found.model still holds the text that no row matched, and modelCode has not been written.
bool dept46_identify(qRegistry& registry, grabbase3& grabber, d46_identification& found) {
  found.model.clear();
  // The channel is begun and ended inside this branch, so a grabber that refuses the settings goes
  // straight on to the registry.
  if (grabber.set_serial_settings(k_serial_settings).succeeded()) {
    grabber.begin_channel().ignore();  // the line may still answer
    static_cast<void>(grabber.exchange_serial_timeout(k_identify_timeout_ms));
    std::array<char, k_reply_room> reply{};
    if (serial_sendrecvf(grabber, k_probe_timeout_ms, reply, "?CAI T%s\r", "").succeeded()) {
      found.model = after(reply.data(), k_model_answer, k_model_max);
      if (!found.model.empty()) {
        // The buffer is read as a C string, so it is wiped to keep any rest of the model answer
        // out of the version. A failed version query does not undo the identification.
        reply.fill('\0');
        if (serial_sendrecv(grabber, k_probe_timeout_ms, reply, "?VER\r").succeeded())
          found.version = after(reply.data(), k_version_answer, k_version_max);
      }
    }
    grabber.end_channel(false).ignore();
  }
  if (found.model.empty()) {
    // One character more than the longest model, for the terminator.
    std::array<char, k_model_max + 1> text{};
    int32_t length = 0;
    if (registry.get_string(length, nullptr, k_model_value, text)) found.model = text.data();
  }
  for (const d46_model_row& row : k_models) {
    if (match_model_pattern(found.model, row.pattern)) {
      found.modelCode = row.modelCode;
      return true;
    }
  }
  return false;
}

// Both callbacks capture this, so the view must stay at one address for its whole life; create
// keeps it on the heap behind a unique_ptr.
viewdept46::viewdept46()
    : m_calibPoller([this] { return poll_calibration(); },
                    [this](calibration_poll state) { finish_calibration(state); }, poller_stop::poll_and_finish,
                    poller_first_look::at_once) {
  m_commandMutex.create();
}

viewdept46::~viewdept46() {
  // The poller reads registers under the command mutex: it goes before the mutex and the units.
  m_calibPoller.cancel();
  // Done here and not left to the base destructor, which runs when this class's members and
  // overrides are already gone.
  stop_workers(false);
  stop_pipelink();
}

// A null grabber, an unknown model, a failed attach or a failed open all give a null pointer. The
// grabber stays the caller's: it is passed on as a plain pointer and not deleted here on failure.
std::unique_ptr<viewdept46> viewdept46::create(const char* keyPath, grabbase3* grabber) {
  if (grabber == nullptr) return nullptr;
  qRegistry registry(keyPath != nullptr ? keyPath : "");
  d46_identification identity;
  // Identification needs no view, so an unknown camera is turned away before one is built.
  if (!dept46_identify(registry, *grabber, identity)) return nullptr;
  grabber->set_camera_kind(k_camera_kind).ignore();  // the bridge keeps what it knew
  auto view = std::make_unique<viewdept46>();
  // viewdept46_init refuses to run without m_grabber, so attaching comes first. When either step
  // fails, the unique_ptr destroys the partly opened view on return.
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  if (!view->viewdept46_init(identity)) return nullptr;
  return view;
}

// ---- Register access ----

result viewdept46::query(d46command& cmd) { return dept46_query(m_link, cmd); }

// The selected element outlives the call, so a caller that walks the units has to select element 0
// again afterwards. A unit that cannot be selected is reported as a read failure without any
// traffic.
result viewdept46::query_unit(d46reg reg, int32_t unit) {
  d46cmd_long& cmd = m_cmds.number(reg);
  if (!cmd.select_element(unit)) return ZYRAERR_CAMERAREADFAIL;
  return query(cmd);
}

result viewdept46::set(d46reg reg, int32_t value) { return dept46_set(m_link, m_cmds.number(reg), value); }

// As in query_unit, the unit stays selected afterwards, and one that cannot be selected fails
// before anything is sent.
result viewdept46::set_unit(d46reg reg, int32_t unit, int32_t value) {
  d46cmd_long& cmd = m_cmds.number(reg);
  if (!cmd.select_element(unit)) return ZYRAERR_CAMERAWRITEFAIL;
  return dept46_set(m_link, cmd, value);
}

uint32_t viewdept46::cached_status() {
  sync_lock held(m_commandMutex);
  return static_cast<uint32_t>(m_cmds.value(d46reg::status));
}

// The clock register counts per second: 50000 counts at a clock of 10000000 are 0.005 s.
// read_limits refuses a clock below 1, so an opened view does not divide by zero here.
double viewdept46::seconds_of(int64_t counts) const {
  return static_cast<double>(counts) / m_cmds.value(d46reg::clock);
}

// ---- Opening ----

bool viewdept46::viewdept46_init(const d46_identification& identity) {
  if (m_grabber == nullptr) return false;
  grab_channel_info info{};
  // The block is copied as raw bytes, so both types must have the same size. If the query fails,
  // m_channelInfo keeps what it had.
  static_assert(sizeof info == sizeof m_channelInfo);
  if (m_grabber->get_channel_info(&info).succeeded()) std::memcpy(&m_channelInfo, &info, sizeof m_channelInfo);
  // Every register access below goes through this link, so it has to be built before the first set
  // or query.
  m_link = serial_register_link(*m_grabber, m_commandMutex);
  set(d46reg::capture_stop, k_d46_command_go).ignore();                 // a camera that was not capturing refuses it
  d46_read_text(m_link, m_cmds.text(d46text::camera_text)).ignore();    // read once, never shown
  d46_read_text(m_link, m_cmds.text(d46text::serial_number)).ignore();  // an id without a number is still an id
  // Unlike the stop command above, this one has to be accepted, because the loop below waits for
  // the camera to report ready after it.
  if (set(d46reg::calibration_command, k_d46_command_go).failed()) return false;
  bool ready = false;
  // Sleeps before each look, so the first status read comes one interval after the command. A
  // failed read counts as not ready and uses up one poll; after k_poll_count polls the open fails.
  for (int32_t poll = 0; poll < d46cmdset::k_poll_count && !ready; ++poll) {
    platform::sleep_ms(d46cmdset::k_poll_interval_ms);
    ready = query(d46reg::status).succeeded() &&
            (static_cast<uint32_t>(m_cmds.value(d46reg::status)) & static_cast<uint32_t>(d46_status::ready)) != 0;
  }
  if (!ready) return false;
  read_units();
  m_cmds.configure(identity.modelCode);
  // Ends the open for a count that read_units could not use, such as 0 when neither group could be
  // read. Everything below relies on 1 to k_d46_max_units units.
  if (m_unitCount < 1 || m_unitCount > k_d46_max_units) return false;
  d46cmd_long& temperature = m_cmds.number(d46reg::unit_temperature);
  // The element count has to be set before the loop selects units 1 to m_unitCount.
  if (!temperature.set_elementcount(m_unitCount)) return false;
  for (int32_t unit = 1; unit <= m_unitCount; ++unit)
    if (query_unit(d46reg::unit_temperature, unit).failed()) return false;
  temperature.select_element(0);
  if (!read_limits()) return false;
  fill_identity(identity);
  return true;
}

// Fills m_firstUnits, m_secondUnits, m_unitCount and m_units. It reports no failure itself:
// viewdept46_init judges the count afterwards, and read_limits then uses it.
void viewdept46::read_units() {
  query(d46reg::camera_info).ignore();  // read once, never shown
  query(d46reg::first_units).ignore();  // a count that cannot be read stays 0
  query(d46reg::second_units).ignore();
  m_firstUnits = m_cmds.value(d46reg::first_units);
  m_secondUnits = m_cmds.value(d46reg::second_units);
  // Added in 64 bits and clamped to one step outside the valid range, so a wild count stays
  // invalid when narrowed. 2147483647 plus 1 becomes k_d46_max_units + 1, not a negative or
  // plausible number.
  const int64_t units = int64_t{m_firstUnits} + m_secondUnits;
  m_unitCount = static_cast<int32_t>(std::clamp<int64_t>(units, -1, k_d46_max_units + 1));
  if (m_unitCount > 0 && m_unitCount <= k_d46_max_units) {
    m_cmds.number(d46reg::unit_number).set_elementcount(m_unitCount);
    m_units.assign(static_cast<std::size_t>(m_unitCount), {});
    d46cmd_ascii& name = m_cmds.text(d46text::unit_name);
    for (int32_t unit = 1; unit <= m_unitCount; ++unit) {
      name.select_element(unit);
      // A unit whose name cannot be read keeps its place with an empty name and the number 0.
      if (d46_read_text(m_link, name).failed()) continue;
      // The register elements count from 1 and the vector from 0, so unit 3 is m_units[2].
      unit_record& record = m_units[static_cast<std::size_t>(unit - 1)];
      record.name = name.text().substr(0, k_unit_name_max);
      if (query_unit(d46reg::unit_number, unit).succeeded()) record.number = m_cmds.value(d46reg::unit_number);
    }
    name.select_element(0);
    m_cmds.number(d46reg::unit_number).select_element(0);
  }
  // What each group reports of itself is read once; a group without units has none.
  if (m_firstUnits > 0) {
    for (d46reg reg : {d46reg::first_group_info, d46reg::first_width, d46reg::sensor_height}) query(reg).ignore();
  }
  if (m_secondUnits > 0) {
    for (d46reg reg : {d46reg::second_group_info, d46reg::second_width, d46reg::second_height}) query(reg).ignore();
  }
}

bool viewdept46::read_limits() {
  // Reads one pair of limits from unit 1 and gives it to the gain register of all units. Returns
  // false when the minimum cannot be read, which the second gain below takes as not present.
  const auto unit_limits = [this](d46reg gain, d46reg min, d46reg max) {
    d46cmd_long& cmd = m_cmds.number(gain);
    cmd.set_elementcount(m_unitCount);
    m_cmds.number(min).set_elementcount(m_unitCount);
    m_cmds.number(max).set_elementcount(m_unitCount);
    if (query_unit(min, 1).failed()) return false;
    query_unit(max, 1).ignore();  // the maximum stays the minimum's when it cannot be read
    const int32_t lowest = m_cmds.number(min).get_value();
    const int32_t highest = m_cmds.number(max).get_value();
    // Runs from element 0 to m_unitCount inclusive, so the unselected state carries the same
    // limits as each unit. Equal limits, such as 5 and 5, get step 0 because there is nothing to
    // step through.
    for (int32_t unit = 0; unit <= m_unitCount; ++unit) {
      cmd.select_element(unit);
      cmd.set_limits(lowest, highest, lowest < highest ? 1 : 0, lowest);
    }
    cmd.select_element(0);
    m_cmds.number(min).select_element(0);
    m_cmds.number(max).select_element(0);
    return true;
  };
  d46cmd_long& components = m_cmds.number(d46reg::output_components);
  // Components become selectable on a successful read of 0 alone; a failed read leaves them fixed.
  if (query(d46reg::components_fixed).succeeded() && m_cmds.value(d46reg::components_fixed) == 0) {
    m_componentsSelectable = true;
    components.set_values({0, 1, 2});
  }
  unit_limits(d46reg::tap_gain, d46reg::tap_gain_min, d46reg::tap_gain_max);
  // A camera without second gains leaves that register unavailable.
  if (!unit_limits(d46reg::tap_gain_second, d46reg::tap_gain_second_min, d46reg::tap_gain_second_max)) {
    d46cmd_long& second = m_cmds.number(d46reg::tap_gain_second);
    second.m_flags.clear(d46_flag::readable);
    second.m_flags.clear(d46_flag::writable);
  }

  if (query(d46reg::averaging_max).succeeded() && m_cmds.value(d46reg::averaging_max) >= 1)
    m_cmds.number(d46reg::line_averaging).set_values(d46_averaging_counts(m_cmds.value(d46reg::averaging_max)));
  // A maximum of 1 offers no choice, so the register's limits are left alone; a maximum of 8 gives
  // 1 to 8 in steps of 1, starting at 1.
  if (query(d46reg::accumulation_max).succeeded() && m_cmds.value(d46reg::accumulation_max) > 1)
    m_cmds.number(d46reg::line_accumulation).set_limits(1, m_cmds.value(d46reg::accumulation_max), 1, 1);

  // In contrast to the optional registers above, one failed read here ends the open, since the
  // exposure and line period limits come from these values.
  for (d46reg reg : {d46reg::clock, d46reg::exposure_min, d46reg::exposure_max, d46reg::exposure_margin,
                     d46reg::limits_info, d46reg::line_period_min, d46reg::line_period_max})
    if (query(reg).failed()) return false;
  // Every time divides by the clock: a camera without one cannot be timed.
  if (m_cmds.value(d46reg::clock) < 1) return false;
  const auto limits_of = [this](d46reg reg, d46reg min, d46reg max) {
    const int32_t lowest = m_cmds.value(min);
    const int32_t highest = m_cmds.value(max);
    m_cmds.number(reg).set_limits(lowest, highest, lowest < highest ? 1 : 0, lowest);
  };
  limits_of(d46reg::exposure, d46reg::exposure_min, d46reg::exposure_max);
  limits_of(d46reg::line_period, d46reg::line_period_min, d46reg::line_period_max);
  return true;
}

void viewdept46::fill_identity(const d46_identification& identity) {
  const std::string firstUnit = m_units.empty() ? std::string() : m_units.front().name;
  m_modelText = identity.model + " with " + firstUnit;
  m_versionText = identity.version;
  m_cameraIdText = "S/N: " + m_cmds.text(d46text::serial_number).text();
  m_identity.read(*this, *m_grabber, k_identity_rows);
  m_textVendor = k_vendor;
  // These pointers borrow the buffers of the member strings, so the strings must not be changed
  // later without setting the pointers again.
  m_textModel = m_modelText.c_str();
  m_textCameraVersion = m_versionText.c_str();
  m_textCameraId = m_cameraIdText.c_str();
}

result viewdept46::close(bool force) {
  // A calibration still running winds up first: the corrections go back on.
  m_calibPoller.stop();
  return viewgrab::close(force);
}

// ---- Fixed answers ----

result viewdept46::prepare_firetrigger() { return ZYRAERR_NOTIMPLEMENT; }
double viewdept46::get_frameperiod() { return 0.0; }
result viewdept46::set_readoutspeed(int32_t) { return ZYRAERR_NOTIMPLEMENT; }

result viewdept46::get_timestamp_event(int32_t& event) {
  event = k_stamp_at_transfer;
  return ZYRA_OK;
}

// ---- Frame stamps ----

result viewdept46::on_frametransferred(viewbase*, uint32_t, double) {
  return stamp_frame_event(*this, host_event::frame_transferred);
}

void viewdept46::catch_up_devicestamps(int64_t end) { m_hostStamps.catch_up(*this, end); }

result viewdept46::push_frameindex(int32_t) { return push_frame_place(*this); }

void viewdept46::get_currentbinning(int32_t& horizontal, int32_t& vertical) {
  horizontal = 1;
  vertical = 1;
}

result viewdept46::update_capabilities() {
  set_mono16_capabilities(*this, k_function_caps_extra);
  return ZYRA_OK;
}

result viewdept46::get_device_pixelformat(imageformat& format) {
  const int32_t bits = m_cmds.geometry().pixelBits;
  // A depth of 0 is taken as 16. A line sensor at 12 bits gives 0x4000000C: the depth in the low
  // bits and the mark above it.
  format = {.flags = 0,
            .code = format_bits(bits == 0 ? k_default_bits : bits, m_cmds.is_area_sensor()) |
                    (m_cmds.is_line_sensor() ? k_line_sensor_format : 0u)};
  return ZYRA_OK;
}

bool viewdept46::is_property(const zyra_property& property, uint32_t index) {
  // Compares the catalogue bits alone, so ids that differ in other bits still match. The index
  // must name an existing device property, because property_at dereferences it unchecked.
  return (property.get_id() & prop_id_bits::catalogue) == (property_at(index).get_id() & prop_id_bits::catalogue);
}

// ---- Capture ----

result viewdept46::stop_capture_hook(int32_t reason) {
  // The stop goes out only while its register is writable. If the camera then refuses it, the
  // error returns at once and the base hook does not run.
  if (m_cmds.number(d46reg::capture_stop).is_writable()) ZYRA_TRY(set(d46reg::capture_stop, k_d46_command_go));
  return viewgrab::stop_capture_hook(reason);
}

}  // namespace zyra

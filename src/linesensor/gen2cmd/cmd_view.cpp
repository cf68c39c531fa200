/*
 * Runs a line camera whose settings travel as text commands over a serial port. The command
 * objects in m_commands hold the current and pending values, m_transport sends and queries them
 * and reaches the port through exchange(), and the group calls to raise() mark which host
 * properties need a refresh. identify_camera() has to come first, because init_device(),
 * read_capabilities() and make_id_strings() all branch on the temperature trouble it finds. After
 * configuration, mode and binning changes go to the camera first and then adjust the dependent
 * commands held here. Calibration runs beside this: a worker polls through get_calibstatus(), and
 * finish_calibration() refreshes the properties and tells the host.
 */
#include "linesensor/gen2cmd/cmd_view.h"

#include "linesensor/gen2base/line_buffer_fit.h"

#include <algorithm>
#include <cstring>

#include "base/clock.h"
#include "base/model_match.h"
#include "base/sync_objects.h"
#include "bridge/grab_object.h"
#include "bridge/serial_transaction.h"
#include "frames/frame_layout.h"
#include "platform/time.h"
#include "viewcore/device_values.h"
#include "viewcore/view_callback.h"
#include "zyra/bridge.h"

namespace zyra {

namespace {

namespace pi = prop_index;

// Bits of the flag word of the camera's type row.
constexpr int32_t k_flag_reads_trouble = 0x1;  // the camera reports a temperature trouble at `RW`
constexpr int32_t k_flag_has_name = 0x2;       // "?CAI N" names the camera
constexpr int32_t k_flag_output_bits = 0x4;    // the output bits come from "?CAI I"
constexpr int32_t k_flag_has_pitch = 0x8;      // `PP` reports the pixel pitch
// What a change of the newer code-308 firmware's data mode makes stale: in whole lines the sensor
// mode, subarray, corrections and system; in the other line modes the trigger and line delay as
// well; in area mode also the output orientation.
const flags<prop_group> k_whole_lines_datamode =
    prop_group::sensor_mode | prop_group::subarray | prop_group::corrections | prop_group::system;
const flags<prop_group> k_line_datamode = k_whole_lines_datamode | prop_group::trigger | prop_group::line_delay;
const flags<prop_group> k_area_datamode = k_line_datamode | prop_group::output_data;
// The camera's answers at identification.
constexpr int32_t k_reports_trouble = 1;  // `RW`
constexpr int32_t k_trouble = 2;          // `WF`
// The models whose sensor reads out as TDI until the camera says otherwise.
constexpr int32_t k_tdi_models[] = {cmd2_model::z50126_121,  cmd2_model::z50126_321, cmd2_model::z50126_322,
                                    cmd2_model::z50126_461b, cmd2_model::z50160,     cmd2_model::z50182};
constexpr int32_t k_cached_tdi = propvalue::sensor_mode::tdi;
constexpr int32_t k_cached_line = propvalue::sensor_mode::line;
// The identity texts read from the grabber, 32 characters each.
constexpr int32_t k_identity_bytes = 33;
// Each buffer has 33 bytes, the 32 characters and a closing zero.
constexpr identity_row k_identity_rows[] = {
    {.stringId = GRABSTR_BUS, .text = identity_text::bus, .bytes = k_identity_bytes},
    {.stringId = GRABSTR_CAMERAID, .text = identity_text::camera_id, .bytes = k_identity_bytes},
    {.stringId = GRABSTR_DRIVERVERSION, .text = identity_text::driver_version, .bytes = k_identity_bytes},
};
constexpr const char* k_vendor = "Vantrel";
// Stands in for the serial number while the camera is in temperature trouble, whatever `NS`
// replied.
constexpr const char* k_no_serial = "S/N: 00000";
constexpr const char* k_serial_prefix = "S/N: ";
constexpr uint32_t k_channel_kind_shift = 24;
constexpr uint32_t k_timed_channel_kind = 0x01;
// The module option that turns on the lower shading target.
constexpr uint32_t k_option_low_target = 0x1000000;
// The settle waits of a camera that is busy after a lookup table.
constexpr int64_t k_busy_wait_ms = 200;
// Text commands the driver answers itself, and the prefix of those it sends on.
constexpr std::string_view k_send_prefix = "SEND ";
constexpr std::string_view k_version_text = "VER";
// The lookup-table block as the host hands it: its kind, page, points and their bytes.
constexpr std::size_t k_lut_kind_at = 16;
constexpr std::size_t k_lut_page_at = 20;
constexpr std::size_t k_lut_points_at = 24;
// The 8-byte pointer at 24 ends at 32 and the 4-byte length there ends at 36, so 40 bytes cover
// every field that set_lutdata() reads.
constexpr std::size_t k_lut_bytes_at = 32;
constexpr std::size_t k_lut_block_bytes = 40;
constexpr uint32_t k_lut_point_bytes = 8;
// Two points of 8 bytes each, an input and an output of 4 bytes per point.
constexpr uint32_t k_lut_least_bytes = 16;
constexpr int32_t k_lut_page = 1;
// Capability bits of the lookup table and of the image stamp.
constexpr uint32_t k_lutcaps_points = 0x1;
// Already contains the other lookup-table bits: 0x1000001 | 0x2000000 = 0x3000001.
constexpr uint32_t k_lutcaps_busy = 0x3000001;
constexpr uint32_t k_lutcaps_ready = 0x1000001;
constexpr uint32_t k_lutcaps_during_capture = 0x2000000;
constexpr uint32_t k_function_image_stamp = 0x3;
// The two-tap 12-bit format that travels packed when the link is too slow for it unpacked.
constexpr uint32_t k_packed_family_clear = 0xCF80;
// Part of the nominal link rate that get_device_pixelformat() counts on: a rate of 1000 counts as
// 800.
constexpr double k_link_share = 0.8;

// Compares without regard to case. The sizes are compared first because std::equal would otherwise
// read past a shorter b, and the casts are needed because std::toupper is undefined for negative
// char values.
bool equals_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Copies the bytes instead of casting the pointer, since the host's block need not be aligned for
// T. There is no bounds check here: the caller must have made sure that at + sizeof(T) lies within
// the block.
template <typename T>
T field(std::span<const uint8_t> block, std::size_t at) {
  T value{};
  std::memcpy(&value, block.data() + at, sizeof value);
  return value;
}

}  // namespace

// Turns a property id into its index within an array property whose elements lie k_next_element
// apart: first gives 0, first + 2 * k_next_element gives 2. An id between two steps, below first,
// or at or beyond count gives no value. The test for id < first has to come before the
// subtraction, which would wrap around in unsigned arithmetic.
std::optional<int32_t> family_element(uint32_t id, uint32_t first, int32_t count) {
  constexpr uint32_t k_next_element = prop_id_bits::element + 1;
  if (id < first || (id - first) % k_next_element != 0) return std::nullopt;
  const uint32_t element = (id - first) / k_next_element;
  if (count < 1 || element >= static_cast<uint32_t>(count)) return std::nullopt;
  return static_cast<int32_t>(element);
}

// The wait is cast to 32 unsigned bits, so callers must pass a value that is not negative.
line_clock platform_line_clock() {
  return {.nowMs = [] { return clock_ms(false); },
          .sleepMs = [](int64_t ms) { platform::sleep_ms(static_cast<uint32_t>(ms)); }};
}

// The hooks capture this, so the object must stay at its address while the transport lives. The
// transport sees the time cut to 32 bits, which wraps after about 49.7 days.
viewxline2cmd::viewxline2cmd(line_clock clock)
    : m_clock(std::move(clock)),
      m_transport(*this, m_commands,
                  transport_hooks{.nowMs = [this] { return static_cast<uint32_t>(m_clock.nowMs()); },
                                  .pause = [this](int64_t ms) { m_clock.sleepMs(ms); },
                                  .keepTrying = {},
                                  .raise = [this](const group_changes& c) { m_changes.raise(c.values, c.attributes); }},
                  m_commandSuffix) {}

// The threads are ended in the body because members are destroyed only after it, and the worker
// still uses m_transport and m_commands.
viewxline2cmd::~viewxline2cmd() {
  // The worker's status query may outlast a bounded stop; it must be over before the commands go.
  m_CalibStatThread->cancel();
  stop_workers(false);
  stop_pipelink();
}

result viewxline2cmd::exchange(int32_t timeout_ms, std::string_view text, std::span<char> reply) {
  if (m_port == nullptr) return ZYRAERR_NOTREADY;
  // The copy supplies the closing zero that c_str() needs; a string_view need not end in one.
  const std::string line(text);
  const result answer = serial_sendrecv(*m_port, timeout_ms, reply, line.c_str());
  // A bridge tells a camera that said nothing in time by its time-out: nothing came, which the
  // transport asks again like a reply it could not read.
  return answer.code() == ZYRAERR_TIMEOUT ? result(ZYRAERR_CAMERAREADFAIL) : answer;
}

bool viewxline2cmd::is_model_308() const { return m_commands.model_code() == cmd2_model::z6111; }

// Looks at the top byte of the features alone: 0x01000010 >> 24 is 1 and passes, 0x03000000 gives
// 3 and does not.
bool viewxline2cmd::has_timed_channel() const {
  return (m_channelInfo.features >> k_channel_kind_shift) == k_timed_channel_kind;
}

// The fallback covers a property that is missing as well as one that cannot be read now, so
// callers need no null check.
int32_t viewxline2cmd::value_of(uint32_t index, int32_t fallback) const {
  return readable_int(m_properties, index).value_or(fallback);
}

// Reads element 0 whether or not the property is readable at the moment; a missing property gives
// 0.
double viewxline2cmd::current_real(uint32_t index) const {
  const zyra_property* property = m_properties.device(index);
  return property != nullptr ? property->get_elementvalue(0) : 0;
}

void viewxline2cmd::mark_stale(xcommand2& cmd) {
  if (cmd.is_present()) cmd.m_status.set(cmd2_status::stale);
}

// ---- initialisation ----

bool viewxline2cmd::identify_camera(int32_t flags) {
  xcmd2set& s = m_commands;
  // Trouble takes two answers: `RW` must say 1 before `WF` is asked, and `WF` must say 2. With
  // `RW` at 0 the second query is skipped. If either query gets no usable answer, identification
  // fails.
  if ((flags & k_flag_reads_trouble) != 0) {
    result slot = ZYRA_OK;
    if (!m_transport.query_command(slot, s.m_cmdRW)) return false;
    s.m_cmdRW.make_readable();
    if (s.m_cmdRW.reply_int() == k_reports_trouble) {
      if (!m_transport.query_command(slot, s.m_cmdWF)) return false;
      if (s.m_cmdWF.reply_int() == k_trouble) m_tempTrouble = 1;
    }
  }
  s.m_cmdGM.apply_pending();
  s.m_cmdDC.apply_pending();
  // An option of 0 leaves m_imageStamp as it was, so the option can turn the stamp on or change it
  // but not turn it off.
  if (m_cameraOptions != nullptr && m_cameraOptions->m_enableDept4Imagestamp != 0)
    m_imageStamp = m_cameraOptions->m_enableDept4Imagestamp;
  return true;
}

// Success is also returned for a camera in temperature trouble, so that opening can go on and its
// identity can still be read; check_camerastate() is what reports the trouble.
bool viewxline2cmd::init_device() {
  // A camera in temperature trouble is left alone: it is not opened.
  if (m_tempTrouble != 0) return true;
  restore_operating_mode().ignore();  // a camera that was idle has nothing to leave
  return m_transport.exec_command(m_commands.m_cmdIT).succeeded();
}

bool viewxline2cmd::read_capabilities(int32_t flags) {
  xcmd2set& s = m_commands;
  result slot = ZYRA_OK;
  // Each inquiry that the camera does not answer leaves its text empty.
  auto ask = [&](xcommand2& cmd) { m_transport.query_command(slot, cmd); };
  // In temperature trouble only the identity inquiries go out; the ones about the sensor are
  // skipped, and the function still succeeds.
  if (m_tempTrouble != 0) {
    ask(s.m_cmdCAIT);
    if ((flags & k_flag_has_name) != 0) ask(s.m_cmdCAIN);
    ask(s.m_cmdVER);
    ask(s.m_cmdNS);
    return true;
  }
  ask(s.m_cmdCT);
  s.m_cmdCT.make_readable();
  ask(s.m_cmdRR);
  ask(s.m_cmdNS);
  ask(s.m_cmdCAIT);
  ask(s.m_cmdCAII);
  s.m_cmdCAII.make_readable();
  ask(s.m_cmdCAIH);
  ask(s.m_cmdCAIV);
  ask(s.m_cmdCAIB);
  s.m_cmdCAIB.make_readable();
  if ((flags & k_flag_has_name) != 0) ask(s.m_cmdCAIN);
  ask(s.m_cmdVER);
  if ((flags & k_flag_has_pitch) != 0) ask(s.m_cmdPP);
  return true;
}

bool viewxline2cmd::configure_from_caminfo(const xline2caminfo& info, const char*, int32_t typecode,
                                           int32_t type_flags) {
  // The model flag and the options are filled in before configure() runs, so that it finds them in
  // place.
  if (m_cameraOptions != nullptr && m_cameraOptions->m_flags6.has(camera_flags6::host_model_flag))
    m_commands.m_modelFlags.set(line_model_flag::column_spans);
  flags<line_config> options;
  if ((type_flags & k_flag_output_bits) != 0) options.set(line_config::output_bits_from_info);
  const bool configured = m_commands.configure(info.model, typecode, options);
  // Whether `II` can be read is known only once the command set is configured for the model, so
  // this query cannot move up to the others in read_capabilities().
  if (configured && m_commands.m_cmdII.is_readable()) {
    result slot = ZYRA_OK;
    m_transport.query_command(slot, m_commands.m_cmdII);
  }
  if (m_grabber != nullptr) {
    m_grabber->set_item10011c1(1).ignore();  // a grabber without the item runs as before
    if (has_timed_channel()) m_grabber->set_item1800161(1).ignore();
  }
  return configured;
}

// m_textCameraId and m_textModel borrow the buffers of m_cameraId and m_modelText, so those must
// be filled first and must not be changed while the host uses the texts.
bool viewxline2cmd::make_id_strings() {
  if (m_grabber != nullptr) m_identity.read(*this, *m_grabber, k_identity_rows);
  m_cameraId = m_tempTrouble != 0 ? std::string(k_no_serial) : k_serial_prefix + m_commands.m_cmdNS.reply();
  const std::string& model = m_commands.m_cmdCAIT.reply();
  // A model name longer than the buffer is cut, leaving one byte for the closing zero.
  const std::size_t n = std::min(model.size(), sizeof m_modelText - 1);
  std::memcpy(m_modelText, model.data(), n);
  m_modelText[n] = '\0';
  m_textBus = m_identity.text(identity_text::bus);
  m_textCameraId = m_cameraId.c_str();
  m_textVendor = k_vendor;
  m_textModel = m_modelText;
  m_textCameraVersion = m_commands.m_cmdVER.reply().c_str();
  m_textDriverVersion = m_identity.text(identity_text::driver_version);
  load_model_features();
  return true;
}

// The frame heights the grabber's device buffer takes; with the image stamp each frame also
// gives lines to its stamp block.
void viewxline2cmd::refine_frame_heights(bool for_stamp) {
  xcmd2set& s = m_commands;
  // A maximum of 0 means there is no frame height to refine.
  if (s.m_frameHeightMax != 0) {
    imageformat device{};
    get_device_pixelformat(device).ignore();
    // Counted in the format that comes over the link, which may be packed and then has fewer bytes
    // per line than the configured format.
    const int64_t bytes = device_line_bytes(device.code, device.flags, s.m_width);
    // What the grabber's device buffer takes; without an answer it takes nothing.
    const line_buffer_heights taken =
        ask_line_buffer(m_grabber,
                        {.minimum = s.m_frameHeightMin, .maximum = s.m_frameHeightMax, .step = s.m_frameHeightStep},
                        bytes)
            .value_or(line_buffer_heights{});
    // Minimum and step are taken over as the grabber gives them, while the maximum can only
    // shrink: 8192 against a grabber limit of 4096 becomes 4096.
    s.m_frameHeightMin = taken.minimum;
    s.m_frameHeightMax = std::min(s.m_frameHeightMax, taken.maximum);
    s.m_frameHeightStep = taken.step;
    int32_t header = 0;
    // The stamp block of each frame takes lines of its own; without line bytes there is nothing to take.
    if (for_stamp && m_imageStamp != 0 && bytes > 0 && get_frameheader_bytes(header, false).succeeded() && header > 0) {
      // Rounded up to whole lines, then multiplied by the step so that the maximum keeps its
      // distance in whole steps. A header of 5000 bytes with 4096 bytes per line takes 2 lines;
      // with a step of 4, a maximum of 1024 drops to 1016. The result stops at 0.
      const int64_t lines = (header + bytes - 1) / bytes;
      s.m_frameHeightMax = static_cast<int32_t>(std::max<int64_t>(0, s.m_frameHeightMax - lines * s.m_frameHeightStep));
    }
  }
}

bool viewxline2cmd::detect_sensor_mode() {
  xcmd2set& s = m_commands;
  refine_frame_heights(true);
  if (s.m_cmdPY.is_present()) {
    const int32_t count = s.m_cmdPY.count();
    result slot = ZYRA_OK;
    for (int32_t i = 0; i < count; ++i) {
      // These four tables are read one element per query, so the index is set before each query.
      // All elements are fetched, even those beyond what m_units can hold.
      for (cmd2_xZigzag* table : {&s.m_cmdPS, &s.m_cmdPL, &s.m_cmdPY, &s.m_cmdPO}) {
        table->m_index = i;
        m_transport.query_command(slot, *table);
      }
    }
    // The table holds the first units; a camera that reports none has no unit layout.
    m_unitCount = std::min(count, k_max_units);
    // Divides by the full count, not by the limited m_unitCount: 8192 pixels over 4 units are 2048
    // each. A count of 0 is caught before the division.
    m_unitWidth = count > 0 ? s.m_width / count : 0;
    m_unitHeight = s.m_areaLines;
    int32_t lowest = 0;
    for (int32_t i = 0; i < m_unitCount; ++i) {
      m_units[i] = {.start = s.m_cmdPS.values()[i],
                    .length = s.m_cmdPL.values()[i],
                    .lineOffset = s.m_cmdPY.values()[i],
                    .overlapLeft = s.m_cmdPO.values()[i]};
      lowest = std::min(lowest, m_units[i].lineOffset);
    }
    // Shifts the offsets so that none is negative: -3, 0 and 2 become 0, 3 and 5. Because lowest
    // starts at 0, offsets that are all positive, such as 2 and 5, stay as they are.
    for (int32_t i = 0; i < m_unitCount; ++i) m_units[i].lineOffset -= lowest;
  }
  if (s.m_cmdFC.is_present()) {
    const int32_t all = s.m_cmdCL.value(0).max + 1;
    // The index used is one past the highest value of `CL`: with a maximum of 4 it is 5, provided
    // `FC` counts at least 5. Otherwise `FC` is queried with the index it already has.
    if (all >= 0 && s.m_cmdFC.count() >= all) s.m_cmdFC.m_index = all;
    result slot = ZYRA_OK;
    m_transport.query_command(slot, s.m_cmdFC);
  }
  const bool tdi =
      std::find(std::begin(k_tdi_models), std::end(k_tdi_models), s.model_code()) != std::end(k_tdi_models);
  // Only a starting value, chosen from the model code without asking the camera.
  m_driverWord = tdi ? k_cached_tdi : k_cached_line;
  return true;
}

void viewxline2cmd::apply_start_values() {
  std::array<xcommand2*, xcmd2set::k_command_count> all = m_commands.commands();
  // Runs from the last command to the first, so a command's values are applied after those of the
  // commands listed behind it. Keep this in mind when changing the order of the list.
  for (auto cmd = all.rbegin(); cmd != all.rend(); ++cmd) {
    // A command read through another gets its values from that reply.
    if ((*cmd)->m_status.has(cmd2_status::via_source)) continue;
    if ((*cmd)->m_options.has(cmd2_option::apply_at_init)) (*cmd)->apply_pending();
  }
}

bool viewxline2cmd::finish_init() {
  apply_start_values();
  return true;
}

// Takes over what the command set holds, so it gives useful sizes only after
// configure_from_caminfo().
result viewxline2cmd::load_sensor_info() {
  m_sensorWidth = m_commands.m_width;
  m_sensorHeight = m_commands.m_areaLines;
  return ZYRA_OK;
}

result viewxline2cmd::init_propertylist() {
  if (m_opened != 0) {
    init_device();  // a second build after the first open starts the camera again
    m_commands.m_frameHeight = m_commands.m_areaLines;
  }
  apply_start_values();
  // The camera is read before the base builds the properties, so that they start from its present
  // values. If the read fails, the list is not built and the error goes to the caller.
  const result read = m_transport.read_status_commands();
  if (read.failed()) return read;
  return viewxline2base::init_propertylist();
}

// ---- calibration status ----

std::optional<int32_t> viewxline2cmd::status_value() {
  // While a calibration is pending, the worker queries `SR` through get_calibstatus(), so the last
  // reply is used here instead of a second query. Otherwise the camera is asked, and no value
  // means that it did not answer.
  if (m_calibPending.load(std::memory_order_acquire) != 0) return m_commands.m_cmdSR.reply_int();
  result slot = ZYRA_OK;
  if (!m_transport.query_command(slot, m_commands.m_cmdSR)) return std::nullopt;
  return m_commands.m_cmdSR.reply_int();
}

int32_t viewxline2cmd::get_calibstatus() {
  constexpr int32_t k_running = 0;
  constexpr int32_t k_finished = 1;
  constexpr int32_t k_failed = -1;
  result slot = ZYRA_OK;
  // Once the worker is told to stop, a silent camera is not asked again.
  const calibration_status_worker& worker = *m_CalibStatThread;
  // No answer counts as still running, so one lost reply does not end a calibration as failed.
  if (!m_transport.query_command(slot, m_commands.m_cmdSR, [&worker] { return !worker.stop_requested(); }))
    return k_running;
  switch (m_commands.m_cmdSR.reply_int()) {
    // The busy status ends the calibration just like the two done states, whereas send_lut() takes
    // the same status as a reason to wait.
    case line_status::dark_done:
    case line_status::shading_done:
    case line_status::busy:
      return k_finished;
    case line_status::calibration_failed:
      return k_failed;
    default:
      return k_running;
  }
}

void viewxline2cmd::finish_calibration(int32_t) {
  // Without a calibration to take, nothing is changed and the host gets no event.
  if (!take_calibration()) return;
  // A calibration sampled through the grabber ends with the capture that samples it.
  if (readable_equals(m_properties, pi::output_data_sampling_calib, propvalue::off_on::on)) {
    // Returns without the refresh and the event below; here only the stop of the capture is
    // requested.
    if (m_owner != nullptr) m_owner->request_capture_stop().ignore();
    return;
  }
  {
    // Held over the camera exchange and the property update, so that no other holder of the mutex
    // sees a half-refreshed state. The block ends before the host is told, so the event handler
    // does not run under this lock.
    sync_lock held(m_viewMutex);
    restore_operating_mode().ignore();  // the refresh shows what the camera holds
    mark_stale(m_commands.m_cmdQF);
    // Marking `QF` stale and raising the groups must come before update_properties(), which is to
    // pick both up.
    raise(prop_group::corrections | prop_group::camera_status);
    update_properties().ignore();
  }
  // Also after a failed calibration: the host waits for it.
  if (m_owner != nullptr) m_owner->on_view_event(static_cast<uint32_t>(view_event::capture_stopped), 0);
}

// ---- host requests ----

result viewxline2cmd::exec_textcommand(const char* command, char* reply, int32_t reply_size) {
  if (command == nullptr || reply == nullptr || reply_size < 1) return ZYRAERR_INVALIDPARAM;
  std::string_view text(command);
  // The prefix is matched in any case and must include its space: "send ?VER" sends "?VER". "VER"
  // alone goes to the base class, and any other text goes to the camera unchanged.
  if (text.size() >= k_send_prefix.size() && equals_text(text.substr(0, k_send_prefix.size()), k_send_prefix)) {
    text.remove_prefix(k_send_prefix.size());
  } else if (equals_text(text, k_version_text)) {
    return viewxline2base::exec_textcommand(command, reply, reply_size);
  }
  return m_transport.send_text(text, std::span<char>(reply, static_cast<std::size_t>(reply_size)));
}

result viewxline2cmd::update_capabilities() {
  ZYRA_TRY(viewxline2base::update_capabilities());
  if (m_commands.m_cmdLG.is_present()) {
    m_lutDataCaps |= k_lutcaps_points;
    if (const zyra_property* mode = m_properties.device(pi::intensity_lut_mode)) {
      const flags<prop_attr> attr = mode->get_attribute();
      // Access while busy is the wider right and is tested first. With ready access alone, the
      // during-capture bit is added only if can_setdata_duringcapture() agrees, which brings the
      // bits to the same 0x3000001.
      if (attr.has(prop_attr::busy_access)) {
        m_lutDataCaps |= k_lutcaps_busy;
      } else if (attr.has(prop_attr::ready_access)) {
        m_lutDataCaps |= k_lutcaps_ready;
        if (can_setdata_duringcapture()) m_lutDataCaps |= k_lutcaps_during_capture;
      }
    }
  }
  if (m_imageStamp != 0) m_functionCaps |= k_function_image_stamp;
  return ZYRA_OK;
}

// set_lutdata() derives its size limit from this count: 2 points allow 16 bytes, and 0 points
// allow none, so without `LG` every table is refused.
int32_t viewxline2cmd::get_lutpointcount() { return m_commands.m_cmdLG.is_present() ? 2 : 0; }

result viewxline2cmd::set_lutdata(std::span<uint8_t> block) {
  ZYRA_TRY(viewxline2base::set_lutdata(block));
  // Must stand before the first field() call, which reads at fixed offsets without checking.
  if (block.size() < k_lut_block_bytes) return ZYRAERR_INVALIDPARAM;
  int32_t page = field<int32_t>(block, k_lut_page_at);
  // A page of 0 means the page selected in the properties. Whichever way it was found, only page 1
  // passes.
  if (page == 0) page = value_of(pi::intensity_lut_page, 0);
  if (page != k_lut_page) return ZYRAERR_INVALIDVALUE;
  // The block's table kind: one list of points on the page; the curve kind is not offered.
  const int32_t kind = field<int32_t>(block, k_lut_kind_at);
  // On page 1, kind 1 is the list of points and goes on, kind 2 is the curve and is reported as
  // not supported, and any other kind is an invalid value.
  if (kind == 2 * page) return ZYRAERR_NOTSUPPORT;
  if (kind != page) return ZYRAERR_INVALIDVALUE;
  const uint32_t bytes = field<uint32_t>(block, k_lut_bytes_at);
  const uint32_t most = k_lut_point_bytes * static_cast<uint32_t>(get_lutpointcount());
  // With two points both limits are 16 bytes, so exactly 16 pass. This is also what makes the copy
  // of four 32-bit values below fit the length the host declared.
  if (bytes < k_lut_least_bytes || bytes > most) return ZYRAERR_INVALIDVALUE;
  const auto* points = field<const uint8_t*>(block, k_lut_points_at);
  if (points == nullptr) return ZYRAERR_INVALIDVALUE;
  std::array<int32_t, 4> values{};
  std::memcpy(values.data(), points, sizeof values);  // input and output of the first two points
  // The gamma in force is sent along unchanged, since the block carries only points. Each failure,
  // a time-out included, reaches the host as an invalid parameter.
  if (send_lut(values, m_commands.m_cmdLG.gamma().current).failed()) return ZYRAERR_INVALIDPARAM;
  raise(prop_group::system);
  return ZYRA_OK;
}

result viewxline2cmd::apply_moduleoptions(uint32_t options) {
  // The flag is only set here; options without the bit do not clear it.
  if ((options & k_option_low_target) != 0) m_commands.m_modelFlags.set(line_model_flag::low_target_default);
  return ZYRA_OK;
}

// Reports what identify_camera() found; the camera is not asked again.
result viewxline2cmd::check_camerastate() {
  return m_tempTrouble != 0 ? result(ZYRAERR_TEMPERATURETROUBLE) : result(ZYRA_OK);
}

// ---- format and orientation ----

result viewxline2cmd::get_device_pixelformat(imageformat& format) {
  format = m_commands.get_imageformat();
  const uint32_t code = format.code;
  // 12-bit data is recognised by its container bits or, when those are empty, by a sample size of
  // 12.
  const bool twelve = (code & pixelcode::container_mask) == pixelcode::container_12bit ||
                      ((code & pixelcode::container_mask) == 0 && (code & pixelcode::sample_bits_mask) == 12);
  const double pixels = m_commands.m_pixelRate;
  // For a link rate of 1000 this gives 800. A pixel rate of 500 then packs, since 800 lies between
  // 500 and 1000. At 300 the link is fast enough unpacked, and at 900 it is too slow even for
  // packing, so both keep their format. A pixel rate below 1 counts as unknown and changes
  // nothing.
  const double link = k_link_share * m_channelInfo.link_rate;
  // A link between one and two times the pixel rate carries the two taps packed.
  if (imageformat_tap_count(code) == 2 && twelve && pixels >= 1 && link > pixels && link < 2 * pixels)
    format.code = (code & ~k_packed_family_clear) | pixelcode::family_packed;
  return ZYRA_OK;
}

// A missing or unreadable producer property reads as 0 and so gives no stamp.
stamp_kind viewxline2cmd::get_frameinfo_kind() {
  constexpr int32_t k_producer_camera = 4;
  constexpr int32_t k_producer_grabber = 2;
  const int32_t producer = value_of(pi::time_stamp_producer, 0);
  if (producer == k_producer_camera) return stamp_kind::unix_pair;
  if (producer == k_producer_grabber) return stamp_kind::host_counter;
  return stamp_kind::none;
}

bool viewxline2cmd::has_device_orientation(int32_t value) {
  constexpr int32_t k_mirror = 2;
  return value == k_mirror && m_commands.m_cmdDV.is_present();
}

result viewxline2cmd::update_orientation_choices(bool values, bool attributes) {
  const group_changes changes{
      .values = values ? flags<prop_group>(prop_group::output_data) : flags<prop_group>{},
      .attributes = attributes ? flags<prop_group>(prop_group::output_data) : flags<prop_group>{}};
  // Three ways lead to the choices: models other than 308 use the general rule, a 308 whose
  // orientation does not follow `TD` uses the one of viewgrab, and the rest is handled below.
  if (!is_model_308()) return update_orientation_general(m_commands, changes);
  const cmd2_xlong1& direction = m_commands.m_cmdTD;
  if (!direction.is_present() || !m_commands.m_modelFlags.has(line_model_flag::orientation_by_direction))
    return viewgrab::update_orientation_choices(values, attributes);
  zyra_property* orientation = m_properties.device(pi::output_data_orientation);
  if (orientation == nullptr) return ZYRA_OK;
  constexpr int32_t k_backward = 2;
  const int32_t shown = direction.current() == k_backward ? propvalue::output_data_orientation::mirror
                                                          : propvalue::output_data_orientation::normal;
  // The choices are built only while the view opens; later calls change just the value. The
  // property is read-only because it mirrors the scan direction and is not set by itself. Its
  // default comes from the pending direction, the shown value from the current one.
  if (m_opening && attributes) {
    orientation->set_attribute(prop_attr::readable);
    orientation->clear_accessflags();
    const int32_t choices[] = {propvalue::output_data_orientation::normal, propvalue::output_data_orientation::mirror};
    orientation->set_valuelist(choices);
    orientation->set_default(direction.pending() == k_backward ? propvalue::output_data_orientation::mirror
                                                               : propvalue::output_data_orientation::normal);
  }
  if (values) orientation->set_value(shown);
  return ZYRA_OK;
}

// ---- shared with the groups ----

result viewxline2cmd::restore_operating_mode() {
  xcmd2set& s = m_commands;
  // This result is what the caller gets, in area mode too; errors of the resends below are
  // dropped.
  const result stopped = m_transport.exec_command(s.m_cmdSP);
  if (!s.is_area_mode()) return stopped;
  // What the camera forgets when it enters area mode goes out again.
  if (s.m_cmdTD.m_options.has(cmd2_option::resend_in_area)) {
    // The value sent equals the current one, so the flag marks it as one that has to go out even
    // though nothing changed.
    s.m_cmdTD.m_status.set(cmd2_status::resend_once);
    m_transport.set_command_value(s.m_cmdTD, s.m_cmdTD.current()).ignore();
  }
  cmd2_xTP& pattern = s.m_cmdTP;
  if (pattern.m_options.has(cmd2_option::resend_in_area)) {
    pattern.m_status.set(cmd2_status::resend_once);
    // The option is stored per kind of pattern, so the kind is read first and used to look it up.
    // All four parts go out in one command.
    const int32_t kind = pattern.pattern_kind().current;
    m_transport
        .set_command_typed(pattern, {.enable = pattern.enable().current,
                                     .invert = pattern.invert().current,
                                     .kind = kind,
                                     .option = pattern.option(kind).current})
        .ignore();
  }
  return stopped;
}

result viewxline2cmd::set_sensormode_code(int32_t code) {
  xcmd2set& s = m_commands;
  // Refuses an absent command or a mode the camera does not offer before anything is sent, so a
  // refusal leaves its state untouched.
  if (!s.m_cmdGM.is_present() || !s.m_cmdGM.allows(code)) return ZYRAERR_NOTSUPPORT;
  // Cameras with `VC` leave operation with `SP` before the mode changes; the `CP` at the end is
  // the counterpart and must stay last, after the refresh.
  if (s.m_cmdVC.is_present() && s.m_cmdSP.is_present()) restore_operating_mode().ignore();
  ZYRA_TRY(m_transport.set_command_value(s.m_cmdGM, code));
  // These models need a `CP` after the mode was set and are then taken back out of operation at
  // once.
  if (s.m_modelFlags.has(line_model_flag::capture_after_mode)) {
    m_transport.exec_command(s.m_cmdCP).ignore();
    restore_operating_mode().ignore();
  }
  constexpr int32_t k_trigger_enable_mode = 18;
  if (code != k_trigger_enable_mode) refresh_after_datamode();
  if (s.m_cmdVC.is_present() && s.m_cmdCP.is_present()) m_transport.exec_command(s.m_cmdCP).ignore();
  return ZYRA_OK;
}

result viewxline2cmd::send_binning(int32_t binning) {
  xcmd2set& s = m_commands;
  if (!s.m_cmdBG.is_present()) return ZYRAERR_NOTSUPPORT;
  // On an error this returns before binning_changed(), so the dependent commands stay on the old
  // binning.
  ZYRA_TRY(m_transport.set_command_value(s.m_cmdBG, binning));
  return binning_changed(binning);
}

result viewxline2cmd::set_binning_pair(int32_t horizontal, int32_t vertical) {
  xcmd2set& s = m_commands;
  if (!s.m_cmdBG2.is_present()) return ZYRAERR_NOTSUPPORT;
  ZYRA_TRY(m_transport.set_command_pair(s.m_cmdBG2, horizontal, vertical));
  // Only the vertical factor is passed on, because the line rates and the `TI` grid are chosen by
  // it.
  return binning_changed(vertical);
}

result viewxline2cmd::binning_changed(int32_t vertical) {
  xcmd2set& s = m_commands;
  // Without `SS` the line time is held by the time commands, which just switch to their values for
  // the new binning, with nothing sent. With `SS`, something is sent only if m_binningResync is
  // set.
  if (!s.m_cmdSS.is_present()) {
    for (cmd2_xtime_sp1* rate : {&s.m_cmdSSTime, &s.m_cmdTE})
      if (rate->is_present()) rate->select_binning(vertical);
  } else if (s.m_cmdSS.m_binningResync) {
    // The camera keeps its rate per binning: the rate of the speed or exposure shown goes again.
    const std::optional<double> rate = s.m_cmdDC.is_present()
                                           ? s.linespeed_to_linerate(current_real(pi::internal_line_speed))
                                           : s.exposure_to_linerate(current_real(pi::exposure_time));
    // The rate was computed from the speed or exposure shown, so the host's setting holds under
    // the new binning. If no rate can be derived, nothing goes out.
    if (rate) m_transport.set_command_choice(s.m_cmdSS, s.m_cmdSS.mode(), *rate).ignore();
  }
  if (s.m_cmdTI.is_present() && s.m_cmdTI.m_linked) {
    // The pending values are taken before the grid, so that the grid of the new binning is applied
    // to them and not to the old values.
    s.m_cmdTI.apply_pending();
    s.m_cmdTI.apply_grid(vertical);
    raise(prop_group::sensor_mode);
  }
  return ZYRA_OK;
}

void viewxline2cmd::refresh_after_datamode() {
  xcmd2set& s = m_commands;
  // Other models and a 308 up to and including version 0.01.00 need none of this: an equal version
  // compares as 0 and returns here too.
  if (!is_model_308() || compare_version_text(s.m_cmdVER.reply(), "0.01.00") <= 0) return;
  auto take_pending = [&s](std::initializer_list<xcommand2*> cmds) {
    for (xcommand2* cmd : cmds) cmd->apply_pending();
    // Tested after the loop because `TI` is in both lists and may just have changed. The flag
    // makes the next clip_linedelay() send the delay instead of only adjusting the stored value.
    if (s.m_cmdTI.current(1) == 1) s.m_cmdLD.m_status.set(cmd2_status::resend_once);
  };
  if (s.is_area_mode()) {
    // Area mode takes the whole-line list plus `DF`, `TD` and `TR`. The other line modes take no
    // pending values and only raise their groups.
    take_pending({&s.m_cmdCF, &s.m_cmdTP, &s.m_cmdDF, &s.m_cmdBG2, &s.m_cmdOM, &s.m_cmdTD, &s.m_cmdTI, &s.m_cmdTR});
    raise(k_area_datamode);
  } else if (s.whole_lines()) {
    take_pending({&s.m_cmdCF, &s.m_cmdTP, &s.m_cmdBG2, &s.m_cmdOM, &s.m_cmdTI});
    raise(k_whole_lines_datamode);
  } else {
    raise(k_line_datamode);
  }
  if (s.m_cmdQH.is_present()) s.m_cmdQH.m_status.set(cmd2_status::stale);
  for (cmd2_xtime_sp1* rate : {&s.m_cmdSSTime, &s.m_cmdTE}) {
    // Comes after the branches above because `BG2` may have taken its pending binning there. The
    // clamp holds in whole-line mode only and is lifted in the others.
    rate->select_binning(s.m_cmdBG2.current(1));
    rate->set_clamp(s.whole_lines());
  }
  raise(prop_group::timing | prop_group::exposure);
}

result viewxline2cmd::clip_linedelay() {
  xcmd2set& s = m_commands;
  if (!s.m_cmdLD.is_present()) return ZYRA_OK;
  result sent = ZYRA_OK;
  // Without limits for the current trigger mode the line delay keeps its value.
  if (const std::optional<delay_limits> limits = s.get_linedelay_limits()) {
    cmd2_xLD& delay = s.m_cmdLD;
    // With limits of 0 to 100, a delay of 150 becomes 100. It is sent only if a resend is due;
    // otherwise just the stored value changes and the camera hears nothing.
    const int32_t clamped = clamp_into(delay.value().current, limits->min, limits->max);
    if (delay.m_status.has(cmd2_status::resend_once)) {
      sent = m_transport.set_command_delay(delay, clamped, delay.m_negative);
    } else {
      delay.value().current = clamped;
    }
  }
  // Raised even if the delay did not change, had no limits or could not be sent, so the property
  // is refreshed in each of these cases.
  raise(prop_group::line_delay);
  return sent;
}

result viewxline2cmd::send_multiline_regions() {
  xcmd2set& s = m_commands;
  if (!s.m_cmdTI4.is_present()) return ZYRAERR_NOTSUPPORT;
  // Held in 64 bits so that a top plus a height cannot overflow on large host values.
  const int64_t top0 = value_of(pi::multi_line_sensor_region_top, 0);
  const int64_t height0 = value_of(pi::multi_line_sensor_region_height, 0);
  const int64_t top1 = value_of(pi::multi_line_sensor_region_top + 1, 0);
  const int64_t height1 = value_of(pi::multi_line_sensor_region_height + 1, 0);
  const int64_t lines = s.m_areaLines;
  constexpr int32_t k_two_regions = 2;
  if (value_of(pi::number_of_multi_line_sensor_regions, 1) == k_two_regions) {
    // Both regions must end within the sensor and the second may start no earlier than the first
    // ends. With 128 lines and a first region of 0 + 64, a second top of 64 passes and 63 is
    // refused.
    if (top1 + height1 > lines || top0 + height0 > lines || top1 < top0 + height0)
      return ZYRAERR_INVALIDLINESENSORREGIONS;
    return m_transport.set_command_quad(s.m_cmdTI4, {static_cast<int32_t>(top0), static_cast<int32_t>(height0),
                                                     static_cast<int32_t>(top1), static_cast<int32_t>(height1)});
  }
  // With one region only the first is checked; the second goes out with a height of 0, which
  // leaves it without lines.
  if (top0 + height0 > lines) return ZYRAERR_INVALIDLINESENSORREGIONS;
  return m_transport.set_command_quad(
      s.m_cmdTI4, {static_cast<int32_t>(top0), static_cast<int32_t>(height0), static_cast<int32_t>(top1), 0});
}

result viewxline2cmd::send_lut(const std::array<int32_t, 4>& points, double gamma) {
  xcmd2set& s = m_commands;
  cmd2_xLG& lookup = s.m_cmdLG;
  const cmd2_xLG::request request{.values = points, .gamma = gamma};
  // Checked before sending, so a bad table is refused without an exchange with the camera.
  if (lookup.validate(request).failed()) return ZYRAERR_WRONGPROPERTYVALUE;
  ZYRA_TRY(m_transport.set_typed(lookup, request));
  const int64_t started = m_clock.nowMs();
  while (true) {
    const std::optional<int32_t> status = status_value();
    // Any status other than busy ends the wait, and so does a silent camera: the table itself was
    // already accepted.
    if (!status || *status != line_status::busy) return ZYRA_OK;
    // Tested before the sleep, so at least one status is read even with a limit of 0. With a limit
    // of 1000 ms and quick replies, the camera is asked at about 0, 200 and so on up to 1000,
    // where the wait gives up.
    if (m_clock.nowMs() - started >= s.m_settleTimeoutMs) return ZYRAERR_TIMEOUT;
    m_clock.sleepMs(k_busy_wait_ms);
  }
}

}  // namespace zyra

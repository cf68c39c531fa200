// The older host calls of the view: data type and display-bits type, the pixel type they stand for,
// binning from one value, the display ranges, readout speed and change flags; the capability words
// the drivers fill; the checks every lookup-table and memory block passes before a driver touches
// the camera; and the mode questions about the current sensor and trigger settings.

#include "viewcore/legacy_tables.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/wire_block.h"
#include "viewcore/device_values.h"
#include "viewcore/view_base.h"

namespace zyra {

namespace {

namespace px = propvalue::image_pixel_type;
namespace datatype = legacy_datatype;

// The attribute words of IMAGE PIXEL TYPE: readable, and writable when there is a choice.
inline constexpr flags<prop_attr> pixeltype_single = prop_attr::readable | prop_attr::not_fixed;
inline constexpr flags<prop_attr> pixeltype_choice = pixeltype_single | prop_attr::writable;

}  // namespace

// ---- Capability words ----

uint32_t viewbase::get_legacyfunctioncaps() {
  // The refresh has to come before the members are read, or the caller could get words from before
  // the last change. The same holds for the data type and display-bits words below; the remaining
  // getters return their members directly.
  refresh_stale_capabilities();
  return m_legacyCaps | m_legacyCapsExtra | m_binningCaps;
}
uint32_t viewbase::get_datatypecaps() {
  refresh_stale_capabilities();
  return m_datatypeCaps;
}
uint32_t viewbase::get_bitstypecaps() {
  refresh_stale_capabilities();
  return m_bitstypeCaps;
}
uint32_t viewbase::get_eventcaps() { return m_eventCaps.value(); }
// The span is accepted but not read, so the answer is the same for each argument.
uint32_t viewbase::get_functioncaps(std::span<const uint8_t>) { return m_functionCaps; }
uint32_t viewbase::get_regiondatacaps() { return m_regionDataCaps; }
uint32_t viewbase::get_lutdatacaps() { return m_lutDataCaps; }
uint32_t viewbase::get_devicememorycaps() { return m_deviceMemoryCaps; }
uint32_t viewbase::get_usermemorycaps() { return m_userMemoryCaps; }
uint32_t viewbase::get_grabberdatacaps() { return m_grabberDataCaps; }
uint32_t viewbase::get_frameoptioncaps() { return m_frameOptionCaps; }

// The outputs are zeroed along with the false answer, so a caller that overlooks it does not work
// with uninitialised numbers.
bool viewbase::get_regiondataunits(int32_t& horizontal, int32_t& vertical) {
  horizontal = 0;
  vertical = 0;
  return false;
}

// With this answer check_device_memory refuses blocks with ZYRAERR_NOTSUPPORT; device memory can
// be used only where a driver's own version reports a unit of at least 1.
bool viewbase::get_devicememoryinfo(int64_t& start, int64_t& size, int32_t& unit) {
  start = 0;
  size = 0;
  unit = 0;
  return false;
}

bool viewbase::can_setdata_duringcapture() {
  // The module option alone is not enough: an attached record file rules out changes during
  // capture.
  return m_moduleOptions.has(module_option::setdata_during_capture) && m_recordFile == nullptr;
}

// ---- Data type, display-bits type and pixel type ----

result viewbase::set_datatype(uint32_t type) {
  // Stored without a check. set_bitstype looks at this value to decide which display-bits types it
  // lets through, so the data type should be set first.
  m_datatype = type;
  return ZYRA_OK;
}

result viewbase::get_datatype(uint32_t& type, bool internal) {
  // Must run before m_datatype is read, because the group update can change it.
  update_properties().ignore();  // a failed group update leaves the last data type, still valid
  // Hosts of this older call cannot be given packed 12-bit data, so they get an error and type
  // stays unwritten. Callers inside the view pass internal as true and receive the value.
  if (!internal && m_datatype == datatype::packed12) return ZYRAERR_NEWAPIREQUIRED;
  type = m_datatype;
  return ZYRA_OK;
}

result viewbase::set_bitstype(uint32_t type) {
  const uint32_t allowed = allowed_bitstypes(m_datatype);
  // Two different refusals: ZYRAERR_UNREACH means the current data type permits no display-bits
  // type at all, ZYRAERR_NOTSUPPORT below means it permits others. If 0x6 is allowed, 0x2 is taken
  // and 0x1 is not.
  if (allowed == 0) return ZYRAERR_UNREACH;
  if ((type & allowed) == 0) return ZYRAERR_NOTSUPPORT;
  m_bitstype = type;
  return ZYRA_OK;
}

result viewbase::get_bitstype(uint32_t& type) {
  update_properties().ignore();  // the display-bits type does not depend on a group
  type = m_bitstype;
  return ZYRA_OK;
}

// Answers in two ways. With check_12bit on a 12-bit camera that has an extra pixel type, the
// answer follows from the capture path and m_datatype is not consulted; otherwise the stored data
// type is translated.
result viewbase::datatype_to_pixeltype(int32_t& pixel_type, bool check_12bit) {
  if (check_12bit && has_extrapixeltype() && current_int(m_properties, prop_index::bit_per_channel) == 12) {
    // A 12-bit camera delivers its packed type, unless the host asked for 16-bit words and the
    // frames pass through the copier, which unpacks them.
    const bool unpacked_by_copier = current_int(m_properties, prop_index::image_pixel_type) == px::mono16 &&
                                    !is_extraction_on() && !is_compression_on() &&
                                    !m_captureFlags.has(capture_flag::direct_to_host) &&
                                    (!is_directcapture_restricted() || !can_capturedirect(false));
    pixel_type = unpacked_by_copier ? px::mono16 : m_nativePixelType;
    return ZYRA_OK;
  }
  uint32_t type = 0;
  // Passing true matters: the external form would refuse packed 12-bit data and leave type at 0.
  get_datatype(type, true).ignore();  // the internal read always answers
  // The second argument is the native packed type where the camera has one, and mono16 where it
  // does not.
  pixel_type = pixeltype_of_datatype(type, has_extrapixeltype() ? m_nativePixelType : px::mono16);
  return ZYRA_OK;
}

// Maps a pixel type value to one data type bit. Both 12-bit layouts give packed12, so the way back
// needs m_nativePixelType to know which of them was meant. The value arrives as a double, as
// property values do, and is truncated before the comparison.
uint32_t viewbase::pixeltype_to_datatypebit(double pixel_type) {
  switch (truncated_int(pixel_type)) {
    case px::mono8:
      return datatype::mono8;
    case px::mono16:
      return datatype::mono16;
    case px::mono12:
    case px::mono12p:
      return datatype::packed12;
    case px::rgb24:
      return datatype::rgb24;
    case px::rgb48:
      return datatype::rgb48;
    case px::bgr24:
      return datatype::bgr24;
    case px::bgr48:
      return datatype::bgr48;
    // An unknown type gives no bit, which in a capability word adds nothing.
    default:
      return 0;
  }
}

// The two flags are independent, and the list is rebuilt before the value is set. A view without
// the property has nothing to update and reports success.
result viewbase::update_pixeltype_values(bool set_value, bool rebuild_list) {
  zyra_property* property = m_properties.device(prop_index::image_pixel_type);
  if (property == nullptr) return ZYRA_OK;
  if (rebuild_list) {
    const intset offered = offered_pixeltypes(m_datatypeCaps, has_extrapixeltype() ? m_nativePixelType : 0);
    // An empty offer leaves the former attributes, value list and default in place, so the
    // property does not end up without a legal value.
    if (!offered.empty()) {
      // With one offered type the property is read-only; from two on it also becomes writable.
      property->set_attribute(offered.count() == 1 ? pixeltype_single : pixeltype_choice);
      property->clear_accessflags();
      property->set_valuelist(offered.values());
      property->set_default(preferred_pixeltype(offered.values()));
    }
  }
  // While the view is opening, a data type of 0 means that none has been set yet, so the property
  // value is left alone. After opening, 0 is translated like any other value.
  if (set_value && !(m_opening && m_datatype == 0)) {
    const bool kvx_macro = current_int(m_properties, prop_index::sensor_mode) == propvalue::sensor_mode::kvx_macro;
    property->set_value(pixeltype_value_of_datatype(m_datatype, m_nativePixelType, kvx_macro), 0);
  }
  return ZYRA_OK;
}

result viewbase::fetch_changeflags(uint32_t& flags) {
  // Reads and clears in one step, so a flag raised at the same moment is either in this answer or
  // kept for the next one. Each raised flag is handed out once; a second reader would take flags
  // away from the first.
  flags = m_changeFlags.exchange(0);
  return ZYRA_OK;
}

// ---- Binning from one value ----

namespace {

// Example: 0x00040002 has 2 in the low half and 4 in the high half, which means vertical 2 and
// horizontal 4.
inline constexpr uint32_t binning_low_mask = 0xFFFF;
inline constexpr uint32_t binning_high_shift = 16;

}  // namespace

// The low half of a split value is the vertical factor, the high half the horizontal one. Each write
// that a later failure would leave half done is undone, in reverse order.
result viewbase::set_binning(uint32_t binning) {
  const auto write = [this](uint32_t id, double value) {
    return prop_setvalue(static_cast<int32_t>(id), value, 0, true);
  };
  // Records the value to go back to. A missing property gives 0.0.
  const auto noted = [this](uint32_t index) {
    const zyra_property* property = m_properties.device(index);
    return property != nullptr ? property->get_elementvalue(0) : 0.0;
  };
  const auto restore = [&](uint32_t id, double value) { write(id, value).ignore(); };  // best effort
  const double vertical = binning & binning_low_mask;
  const double horizontal = binning >> binning_high_shift;
  // A high half of zero makes the value a single factor: 0x00000002 goes to the common binning
  // property and not to the pair.
  const bool split = (binning >> binning_high_shift) != 0;

  const std::optional<int32_t> independent = readable_int(m_properties, prop_index::binning_independent);
  // Without a readable binning_independent property there are no separate factors to switch to, so
  // the word goes to the common property as it is and that property decides.
  if (!independent) return write(prop_id::binning, binning);

  // Independent binning is off. A single factor needs one write; a split value needs both factors
  // and then the switch, which comes last so that it takes effect with both factors in place.
  if (*independent == propvalue::off_on::off) {
    if (!split) return write(prop_id::binning, binning);
    const double old_vertical = noted(prop_index::binning_vert);
    ZYRA_TRY(write(prop_id::binning_vert, vertical));
    // Noted after the vertical write, so that an undo returns to the value which held just before
    // the horizontal one.
    const double old_horizontal = noted(prop_index::binning_horz);
    if (result done = write(prop_id::binning_horz, horizontal); done.failed()) {
      restore(prop_id::binning_vert, old_vertical);
      return done;
    }
    result done = write(prop_id::binning_independent, propvalue::off_on::on);
    if (done.failed()) {
      restore(prop_id::binning_horz, old_horizontal);
      restore(prop_id::binning_vert, old_vertical);
    }
    // The answer is that of the switch itself, not of the undo writes, whose own failures are
    // dropped.
    return done;
  }

  // Independent binning is on and one common factor is wanted: that factor is written first and
  // the switch is turned off afterwards, with the old factor put back if the switch fails.
  if (!split) {
    const double old_binning = noted(prop_index::binning);
    ZYRA_TRY(write(prop_id::binning, binning));
    result done = write(prop_id::binning_independent, propvalue::off_on::off);
    if (done.failed()) restore(prop_id::binning, old_binning);
    return done;
  }
  // The mode already fits a split value, so just the two factors are written. A failure of the
  // first has nothing to undo, and a failure of the second restores the first.
  const double old_vertical = noted(prop_index::binning_vert);
  ZYRA_TRY(write(prop_id::binning_vert, vertical));
  result done = write(prop_id::binning_horz, horizontal);
  if (done.failed()) restore(prop_id::binning_vert, old_vertical);
  return done;
}

// ---- Display ranges and readout speed ----

result viewbase::set_bitsinputrange(int32_t maximum, int32_t minimum) {
  // The maximum comes first in the argument list. Equal limits are refused as well, so a stored
  // range spans at least one step; 4095 and 0 pass, 100 and 100 do not.
  if (minimum >= maximum) return ZYRAERR_INVALIDPARAM;
  // The display table is marked invalid only on a real change, so setting the same range again
  // does not cost a rebuild.
  if (minimum != m_bitsInputLow || maximum != m_bitsInputHigh) {
    m_bitsInputLow = minimum;
    m_bitsInputHigh = maximum;
    m_displayTableValid = false;
  }
  return ZYRA_OK;
}

result viewbase::set_bitsoutputrange(uint8_t maximum, uint8_t minimum) {
  // Same rule as for the input range, on 8-bit values: 255 and 0 is the widest range that can be
  // set.
  if (minimum >= maximum) return ZYRAERR_INVALIDPARAM;
  if (minimum != m_bitsOutputLow || maximum != m_bitsOutputHigh) {
    m_bitsOutputLow = minimum;
    m_bitsOutputHigh = maximum;
    m_displayTableValid = false;
  }
  return ZYRA_OK;
}

result viewbase::get_readoutspeed(int32_t& speed) {
  // A camera without a readable readout speed is reported as having speed 1, and
  // get_readoutspeed_max answers 1 in the same case, so the host sees one valid step instead of an
  // error.
  speed = readable_int(m_properties, prop_index::readout_speed).value_or(1);
  return ZYRA_OK;
}

result viewbase::get_readoutspeed_max(int32_t& speed) {
  const zyra_property* property = m_properties.device(prop_index::readout_speed);
  speed = property != nullptr && property->is_readable() ? truncated_int(property->get_max()) : 1;
  return ZYRA_OK;
}

int32_t viewbase::get_coolerpropid() { return static_cast<int32_t>(prop_id::sensor_cooler); }

// ---- Checks of lookup-table and memory blocks ----

namespace {

// Capability bits of the data blocks besides the block types they accept.
inline constexpr uint32_t data_caps_while_busy = 0x2000000;
// These two bits share the capability word with the accepted block types. check_capture_state_for
// looks at them; a word without either limits transfers to states other than busy and ready.
inline constexpr uint32_t data_caps_while_ready = 0x1000000;

// Fields of the blocks, as offsets into them.
inline constexpr size_t block_type_at = 16;
inline constexpr size_t lut_points_at = 24;
inline constexpr size_t lut_bytes_at = 32;
inline constexpr int32_t lut_point_bytes = 8;  // input and output, an int32 each
inline constexpr size_t device_address_low_at = 28;
inline constexpr size_t device_data_at = 32;
inline constexpr size_t device_bytes_at = 40;
inline constexpr size_t user_buffer_at = 24;
inline constexpr size_t user_bytes_at = 32;
// Each block size reaches past the last field read from it: the byte count of a lookup table ends
// at 32 + 4 = 36, within 40, and that of a device block at 40 + 4 = 44, within 48. A new field
// must keep to this.
inline constexpr size_t lut_block_bytes = 40;
inline constexpr size_t device_block_bytes = 48;
inline constexpr size_t user_block_bytes = 40;
inline constexpr uint32_t lut_type_points = 1;

// The capability word must accept the block's type; a block too short to carry its type is refused
// as a bad parameter before its type is read.
result check_block_type(const wire_block& block, uint32_t caps) {
  // The type occupies bytes 16 to 19, so a block of 19 bytes is refused and one of 20 gets as far
  // as the type test.
  if (!block.fits<uint32_t>(block_type_at)) return ZYRAERR_INVALIDPARAM;
  if (caps == 0 || (caps & block.get<uint32_t>(block_type_at)) == 0) return ZYRAERR_NOTSUPPORT;
  return ZYRA_OK;
}

// Data may reach the camera while it captures only when its capability word allows that state.
result check_capture_state_for(viewbase& view, uint32_t caps) {
  int32_t status = 0;
  // If the status itself cannot be read, that error is returned and no transfer is allowed. A
  // status other than busy or ready passes without a look at the capability bits.
  ZYRA_TRY(view.get_capturestatus(status, true));
  if (status == capture_status_busy && (caps & data_caps_while_busy) == 0) return ZYRAERR_BUSY;
  if (status == capture_status_ready && (caps & data_caps_while_ready) == 0) return ZYRAERR_NOTSTABLE;
  return ZYRA_OK;
}

}  // namespace

// Checks the block in steps, each of which makes the next possible: type, size, pointer, point
// values. Nothing is sent to the camera here.
result viewbase::set_lutdata(std::span<uint8_t> bytes) {
  const wire_block block(bytes);
  const uint32_t caps = get_lutdatacaps();
  ZYRA_TRY(check_block_type(block, caps));
  if (block.size() < lut_block_bytes) return ZYRAERR_INVALIDPARAM;
  const auto* points = static_cast<const uint8_t*>(block.get<const void*>(lut_points_at));
  if (points == nullptr) return ZYRAERR_INVALIDVALUE;
  // Other accepted block types skip the check of single values, since their data is not laid out
  // as points.
  if (block.get<uint32_t>(block_type_at) == lut_type_points) {
    // The clamp keeps the shift below defined. A depth of 12 gives a highest value of 4095; at 32
    // the limit lies above every int32, so only negative values are refused.
    const int64_t bits = std::clamp(current_int(m_properties, prop_index::bit_per_channel), 0, 32);
    const int64_t highest = (int64_t{1} << bits) - 1;
    // The points the block holds, up to as many as the camera takes: never past the host's array.
    const int32_t held = std::max(block.get<int32_t>(lut_bytes_at), 0) / lut_point_bytes;
    // Whole points only: 100 bytes hold 12 points, and for a camera that takes 256 the loop reads
    // 12 * 2 = 24 numbers. The last 4 bytes are ignored. A zero or negative byte count gives 0
    // points and the loop does not run.
    const int32_t count = std::clamp(get_lutpointcount(), 0, held);
    for (int64_t i = 0; i < int64_t{count} * 2; ++i) {
      int32_t value;
      // Copied byte by byte because the host's array need not be aligned for int32.
      std::memcpy(&value, points + i * sizeof value, sizeof value);
      if (value < 0 || value > highest) return ZYRAERR_INVALIDVALUE;
    }
  }
  // Comes last, so a malformed table is reported as such even while the camera is busy.
  return check_capture_state_for(*this, caps);
}

namespace {

result check_device_memory(viewbase& view, const wire_block& block) {
  const uint32_t caps = view.get_devicememorycaps();
  ZYRA_TRY(check_block_type(block, caps));
  if (block.size() < device_block_bytes) return ZYRAERR_INVALIDPARAM;
  const int32_t bytes = block.get<int32_t>(device_bytes_at);
  if (block.get<const void*>(device_data_at) == nullptr || bytes < 1) return ZYRAERR_INVALIDVALUE;
  int64_t start = 0;
  int64_t size = 0;
  int32_t unit = 0;
  // The test for a unit below 1 has to precede the divisions by it in the next line.
  if (!view.get_devicememoryinfo(start, size, unit) || unit < 1) return ZYRAERR_NOTSUPPORT;
  // Length and address must both be multiples of the unit. With a unit of 4, 16 bytes at 0x1000
  // pass, while 16 bytes at 0x1002 or 10 bytes at 0x1000 do not.
  if (bytes % unit != 0 || block.get<uint32_t>(device_address_low_at) % static_cast<uint32_t>(unit) != 0)
    return ZYRAERR_INVALIDVALUE;
  return check_capture_state_for(view, caps);
}

}  // namespace

// Success means that the block may be transferred, not that it was: no data moves here. Reading
// goes through the same check, so a change to it affects both directions.
result viewbase::write_devicememory(std::span<uint8_t> block) { return check_device_memory(*this, wire_block(block)); }

result viewbase::read_devicememory(std::span<uint8_t> block) { return check_device_memory(*this, wire_block(block)); }

result viewbase::read_usermemory(std::span<uint8_t> bytes) {
  const wire_block block(bytes);
  const uint32_t caps = get_usermemorycaps();
  ZYRA_TRY(check_block_type(block, caps));
  if (block.size() < user_block_bytes) return ZYRAERR_INVALIDPARAM;
  // Needs a buffer and at least one byte; there is no unit to align to, unlike device memory.
  if (block.get<const void*>(user_buffer_at) == nullptr || block.get<int32_t>(user_bytes_at) < 1)
    return ZYRAERR_INVALIDVALUE;
  return check_capture_state_for(*this, caps);
}

// ---- Mode predicates ----

namespace {

namespace sensor = propvalue::sensor_mode;
namespace source = propvalue::trigger_source;

}  // namespace

bool viewbase::is_sensormode_area() { return current_int(m_properties, prop_index::sensor_mode) == sensor::area; }
bool viewbase::is_sensormode_line() { return current_int(m_properties, prop_index::sensor_mode) == sensor::line; }
// Covers both TDI variants, so code that must tell them apart has to read the sensor mode itself.
bool viewbase::is_sensormode_tdi() {
  const int32_t mode = current_int(m_properties, prop_index::sensor_mode);
  return mode == sensor::tdi || mode == sensor::tdi_extended;
}
bool viewbase::is_sensormode_progressive() {
  return current_int(m_properties, prop_index::sensor_mode) == sensor::progressive;
}
bool viewbase::is_splitview() { return readable_equals(m_properties, prop_index::sensor_mode, sensor::split_view); }
bool viewbase::is_sensormode_duallightsheet() {
  return readable_equals(m_properties, prop_index::sensor_mode, sensor::dual_light_sheet);
}
bool viewbase::is_sensormode_photonresolving() {
  return readable_equals(m_properties, prop_index::sensor_mode, sensor::photon_number_resolving);
}
bool viewbase::is_sensormode_selectedlines() {
  return readable_equals(m_properties, prop_index::sensor_mode, sensor::selected_lines);
}
bool viewbase::is_sensormode_roiswitching() {
  return readable_equals(m_properties, prop_index::sensor_mode, sensor::roi_switching);
}
bool viewbase::is_sensormode_cornerreadout() {
  return current_int(m_properties, prop_index::sensor_mode) == sensor::corner_readout;
}
// Split view and dual light sheet are the two modes that count as two views; is_multiview follows
// this answer, so a mode added here changes both.
bool viewbase::is_twoview_sensormode() { return is_splitview() || is_sensormode_duallightsheet(); }
bool viewbase::is_multiview() { return is_twoview_sensormode(); }

bool viewbase::is_triggersource_internal() {
  return current_int(m_properties, prop_index::trigger_source) == source::internal;
}
bool viewbase::is_triggersource_external() {
  return current_int(m_properties, prop_index::trigger_source) == source::external;
}
bool viewbase::is_triggersource_software() {
  return current_int(m_properties, prop_index::trigger_source) == source::software;
}
bool viewbase::is_triggersource_masterpulse() {
  return current_int(m_properties, prop_index::trigger_source) == source::master_pulse;
}

// Needs three things at once: a readable master pulse trigger source, the master pulse as the
// current trigger source, and software as the effective source of that pulse.
bool viewbase::is_masterpulse_software() {
  return readable_value(m_properties, prop_index::master_pulse_trigger_source).has_value() &&
         is_triggersource_masterpulse() &&
         effective_equals(m_properties, prop_index::master_pulse_trigger_source,
                          propvalue::master_pulse_trigger_source::software);
}

// With the internal trigger the answer is false whatever TRIGGER ACTIVE holds, since that setting
// describes an incoming trigger. The level test and the three trigger mode tests below follow the
// same rule.
bool viewbase::is_triggeractive_edge() {
  return !is_triggersource_internal() &&
         effective_equals(m_properties, prop_index::trigger_active, propvalue::trigger_active::edge);
}
bool viewbase::is_triggeractive_level() {
  return !is_triggersource_internal() &&
         effective_equals(m_properties, prop_index::trigger_active, propvalue::trigger_active::level);
}

// Stricter than the tests around it: only an external or master pulse trigger qualifies, so a
// software trigger gives false even with syncreadout selected, and the trigger mode must also be
// normal.
bool viewbase::is_syncreadout() {
  const int32_t trigger = current_int(m_properties, prop_index::trigger_source);
  return (trigger == source::external || trigger == source::master_pulse) &&
         readable_equals(m_properties, prop_index::trigger_mode, propvalue::trigger_mode::normal) &&
         readable_equals(m_properties, prop_index::trigger_active, propvalue::trigger_active::syncreadout);
}

bool viewbase::is_triggermode_normal() {
  return !is_triggersource_internal() &&
         readable_equals(m_properties, prop_index::trigger_mode, propvalue::trigger_mode::normal);
}
bool viewbase::is_triggermode_start() {
  return !is_triggersource_internal() &&
         readable_equals(m_properties, prop_index::trigger_mode, propvalue::trigger_mode::start);
}
bool viewbase::is_triggermode_sequential() {
  return !is_triggersource_internal() &&
         readable_equals(m_properties, prop_index::trigger_mode, propvalue::trigger_mode::sequential);
}
// Looks only at the trigger enable setting; unlike the trigger mode tests above, it can be true
// with the internal trigger.
bool viewbase::is_triggerenable_burst() {
  return readable_equals(m_properties, prop_index::trigger_enable_active, propvalue::trigger_enable_active::burst);
}

}  // namespace zyra

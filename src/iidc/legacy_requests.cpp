// How property requests reach the feature groups, the refresh of the dirty groups in their fixed
// order, and the older host requests.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/model_match.h"
#include "iidc/iidc_view.h"
#include "iidc/view_exposure_registers.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/change_groups.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// The one private request answered here; other codes go on to viewgrab.
constexpr int32_t k_privateControl = 4093;
constexpr flags<prop_group> k_controlChanges = prop_group::image_format | prop_group::subarray;
constexpr flags<prop_group> k_datatypeChanges =
    prop_group::image_format | prop_group::corrections | prop_group::subarray | prop_group::exposure;

// The refresh order, each slot with its change group bits. The EM-gain warning group runs on every
// pass; the orientation and record-size steps are the grabber view's.
struct refresh_row {
  // Empty for the two steps that the view carries out itself. The refresh loop dereferences it
  // only for the group step, so a row with that step must name a slot.
  std::optional<iidc_slot> slot;
  flags<prop_group> groups;
  enum class step { group, orientation, record_sizes } what = step::group;
};
// Rows rely on what earlier rows wrote. The image format reads the sensor mode and the bundle
// number, so it stays after both groups, and the record sizes follow the image format. Moving a
// row can make a later one work with old numbers for a whole pass.
constexpr std::array<refresh_row, 20> k_refreshOrder{{
    {.slot = iidc_slot::sensor_mode, .groups = prop_group::sensor_mode},
    {.slot = iidc_slot::trigger, .groups = prop_group::trigger},
    {.slot = iidc_slot::exposure, .groups = prop_group::exposure},
    {.slot = iidc_slot::output_trigger, .groups = prop_group::output_trigger},
    {.slot = iidc_slot::light_mode, .groups = prop_group::light_mode},
    {.slot = iidc_slot::sensitivity, .groups = prop_group::sensitivity},
    {.slot = iidc_slot::em_gain_warning, .groups = every_prop_group},
    {.slot = iidc_slot::cooling, .groups = prop_group::temperature},
    {.slot = iidc_slot::mechanical_shutter, .groups = prop_group::mechanical_shutter},
    {.slot = iidc_slot::contrast, .groups = prop_group::contrast_gain},
    {.slot = iidc_slot::readout_speed, .groups = prop_group::readout_speed},
    {.slot = std::nullopt, .groups = prop_group::output_data, .what = refresh_row::step::orientation},
    {.slot = iidc_slot::binning, .groups = prop_group::subarray},
    {.slot = iidc_slot::back_focus, .groups = prop_group::back_focus},
    {.slot = iidc_slot::corrections, .groups = prop_group::corrections},
    {.slot = iidc_slot::frame_bundle, .groups = prop_group::image_format},
    {.slot = iidc_slot::system, .groups = prop_group::system},
    {.slot = iidc_slot::timing, .groups = prop_group::timing | prop_group::exposure},
    {.slot = iidc_slot::image_format, .groups = prop_group::image_format},
    {.slot = std::nullopt, .groups = prop_group::image_format, .what = refresh_row::step::record_sizes},
}};

// Which slot writes the properties of a change group.
struct dispatch_row {
  // Compared with the group bits of a property; one shared bit is enough for a match.
  flags<prop_group> groups;
  iidc_slot slot;
};
// Writing and refreshing use different groups for some slots: a bundle property is found here by
// frame_bundle, while its slot is refreshed on image_format changes. Corrections and output data
// have no row, because set_propertyvalue handles them itself.
constexpr std::array<dispatch_row, 17> k_dispatch{{
    {.groups = prop_group::sensor_mode, .slot = iidc_slot::sensor_mode},
    {.groups = prop_group::trigger, .slot = iidc_slot::trigger},
    {.groups = prop_group::exposure, .slot = iidc_slot::exposure},
    {.groups = prop_group::output_trigger, .slot = iidc_slot::output_trigger},
    {.groups = prop_group::sensitivity, .slot = iidc_slot::sensitivity},
    {.groups = prop_group::mechanical_shutter, .slot = iidc_slot::mechanical_shutter},
    {.groups = prop_group::light_mode, .slot = iidc_slot::light_mode},
    {.groups = prop_group::temperature, .slot = iidc_slot::cooling},
    {.groups = prop_group::contrast_gain, .slot = iidc_slot::contrast},
    {.groups = prop_group::subarray, .slot = iidc_slot::binning},
    {.groups = prop_group::readout_speed, .slot = iidc_slot::readout_speed},
    {.groups = prop_group::frame_bundle, .slot = iidc_slot::frame_bundle},
    {.groups = prop_group::em_gain_warning, .slot = iidc_slot::em_gain_warning},
    {.groups = prop_group::timing, .slot = iidc_slot::timing},
    {.groups = prop_group::image_format, .slot = iidc_slot::image_format},
    {.groups = prop_group::back_focus, .slot = iidc_slot::back_focus},
    {.groups = prop_group::diagnostics, .slot = iidc_slot::diagnostics},
}};

// Legacy trigger codes of the derived trigger kinds.
struct trigger_code_row {
  int32_t kind;
  int32_t code;
};
// The codes follow no formula: kind 16 gives 512 while kind 32 gives 2. A kind without a row has
// no legacy code, and get_triggermode then answers that a newer interface is required.
constexpr std::array<trigger_code_row, 8> k_triggerCodes{
    {{1, 1}, {16, 512}, {32, 2}, {64, 64}, {128, 1024}, {256, 4}, {512, 2048}, {0x200000, 32}}};
// In this sensor mode get_triggermode folds the ordinary codes into one internal and one external
// code.
constexpr int32_t k_tdiSensorMode = 4;
constexpr int32_t k_tdiInternalCode = 256;
constexpr int32_t k_tdiExternalCode = 128;

// Trigger inquiry bits and the legacy function bits they give.
struct bit_row {
  uint32_t from;
  uint32_t to;
};
// An inquiry of 0x60 has bits 0x20 and 0x40, which give 0x100 and 0x2000; k_anyTriggerCaps is then
// added, for 0x32100 in all.
constexpr std::array<bit_row, 5> k_triggerCaps{
    {{0x20, 0x100}, {0x100, 0x200}, {0x40, 0x2000}, {0x10, 0x40000}, {0x80, 0x800000}}};
constexpr uint32_t k_anyTriggerCaps = 0x30000;
// Kept out of the table because a software trigger by itself does not bring in k_anyTriggerCaps.
constexpr bit_row k_softwareTriggerCap{0x200000, 0x1000};
constexpr uint32_t k_sensorModeLineInquiry = 0x8;
constexpr uint32_t k_lineCaps = 0x3C000;
constexpr uint32_t k_alwaysCaps = 0x100000;
// Maps the coding inquiry to data type bits. Two inquiry bits, 0x20 and 0x800, lead to the same
// data type, 0x2.
constexpr std::array<bit_row, 6> k_codingCaps{
    {{0x1, 0x1}, {0x4, 0x2000000}, {0x10, 0x40000}, {0x20, 0x2}, {0x40, 0x100000}, {0x800, 0x2}}};
constexpr uint32_t k_functionStamps = 0x2;
constexpr uint32_t k_functionCameraStamps = 0x4;
constexpr int32_t k_cameraStampBit = 0x4;

// Legacy data types and the IIDC colour codings that deliver them.
struct coding_row {
  uint32_t datatype;
  int32_t coding;
};
// The way back from a data type to the coding that is set. For these codings the inquiry bit is 1
// shifted left by the coding: coding 5 belongs to bit 0x20, and both tables tie it to data type
// 0x2. A change to one table has to be matched in the other.
constexpr std::array<coding_row, 5> k_datatypeCodings{
    {{0x1, 0}, {0x2, 5}, {0x2000000, 2}, {0x40000, 4}, {0x100000, 6}}};

// First word of the range record. The input value goes with the numbers in words 1 and 2, the
// output value with those in words 3 and 4; the other pair is sent as zeros.
constexpr uint32_t k_rangeInput = 0x3;
constexpr uint32_t k_rangeOutput = 0xC;
constexpr uint32_t k_triggerInquiryParams = 0x200;
// The two mode bits sit at bits 9 and 10 of the trigger inquiry. Bit 9 is also the one tested as
// k_triggerInquiryParams.
constexpr uint32_t k_triggerModesShift = 9;
constexpr uint32_t k_triggerModesMask = 0x3;
// Two bits compared as one field: the fan property is chosen for 0x40 alone, not when both bits
// are set.
constexpr uint32_t k_coolerFanMask = 0x60;
constexpr uint32_t k_coolerFanValue = 0x40;
constexpr uint32_t k_exposureControlFlag = 0x20000;
constexpr int32_t k_exposureFeature = iidc_feature::exposure;
constexpr int32_t k_onlySpeed = 1;

// Bridge items of the back focus. The target can be written and read, the current position is
// read, and load and store are written.
constexpr int32_t k_backFocusTarget = 0x00804010;
constexpr int32_t k_backFocusCurrent = 0x00804020;
constexpr int32_t k_backFocusLoad = 0x00804050;
constexpr int32_t k_backFocusStore = 0x00804060;

// The trigger-parameter items these cameras serve: the delay and the exposure, each in its own
// field of the record.
struct trigger_param_row {
  uint32_t bit;
  uint32_t id;
  // A pointer to the member, so that one loop can read or write whichever field belongs to the
  // item.
  double trigger_params_record::*field;
};
constexpr std::array<trigger_param_row, 2> k_triggerParamItems{{
    {trigger_param::delay, prop_id::trigger_delay, &trigger_params_record::delay},
    {trigger_param::exposure, prop_id::exposure_time, &trigger_params_record::exposure},
}};

}  // namespace

// The first row that shares a bit decides, even if its slot is empty, so the result may be null
// and the callers test it.
iidc_group* viewiidc::group_of(const zyra_property& property) const {
  const flags<prop_group> bits{property.get_group()};
  for (const dispatch_row& row : k_dispatch) {
    if (row.groups.has_any(bits)) return group(row.slot);
  }
  return nullptr;
}

result viewiidc::handle_privatemessage(const zyraparam& request) {
  if (request.code != k_privateControl) return viewgrab::handle_privatemessage(request);
  ZYRA_TRY(m_grabber->control_1c60());
  // The control call can affect format and region, so both are read again on the next refresh.
  m_changes.raise(k_controlChanges);
  return ZYRA_OK;
}

result viewiidc::update_changedgroups() {
  // The changes are taken once, before the loop. What a group raises during the pass, such as the
  // image format asking for a retry, is not in this copy and does not reach the later rows.
  const group_changes changes = take_group_changes(*this);
  for (const refresh_row& row : k_refreshOrder) {
    // Each row sees just its own bits. Groups are called even when nothing is left for them, so a
    // group has to return by itself on empty changes, as the image format and bundle groups do.
    const group_changes mine{.values = changes.values & row.groups, .attributes = changes.attributes & row.groups};
    switch (row.what) {
      case refresh_row::step::orientation:
        apply_orientation(!mine.values.none(), !mine.attributes.none()).ignore();  // the view keeps its layout
        break;
      case refresh_row::step::record_sizes:
        update_record_fixedbytes(!mine.values.none(), !mine.attributes.none());
        break;
      case refresh_row::step::group:
        // A camera without this feature has no group in the slot, and the row is skipped.
        if (iidc_group* owner = group(*row.slot)) owner->update(mine);
        break;
    }
  }
  // The legacy capability words are built partly from the trigger inquiry, so a trigger change has
  // them rebuilt.
  if (flags<prop_group>::from_word(m_changes.m_changedMask2.load()).has(prop_group::trigger)) {
    update_capabilities().ignore();  // the words are rebuilt from what the camera answers
  }
  return ZYRA_OK;
}

// The line modes take any exposure time; the frame rate and interval round as the timing group says.
result viewiidc::query_propertyvalue(zyra_property* property, double& value, int32_t option) {
  if (property->get_id() == prop_id::exposure_time && (is_sensormode_line() || is_sensormode_tdi())) return ZYRA_OK;
  const uint32_t id = property->get_id();
  if (id == prop_id::internal_frame_rate || id == prop_id::internal_frame_interval) {
    if (iidc_group* timing = group(iidc_slot::timing)) {
      // An empty answer means that the timing group does not handle the query, and the general
      // check below takes over.
      if (std::optional<result> rounded = timing->query(*property, value, option)) return *rounded;
    }
  }
  return viewbase::query_propertyvalue(property, value, option);
}

// Finds the writer of a property, from the special cases to the table. The order counts: back
// focus also has a row in k_dispatch, so its own branch has to come before group_of.
result viewiidc::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  const flags<prop_group> bits{property->get_group()};
  // This result stands if no branch finds a writer, so a property without an owner is refused.
  result written = ZYRAERR_UNREACH;
  if (bits.has_any(prop_group::corrections)) {
    written = set_imageproc_property(property, value);
  } else if (property->get_id() == prop_id::output_data_orientation ||
             property->get_id() == prop_id::output_data_rotation) {
    written = set_outputdata_orientation(property, value);
  } else if (bits.has_any(prop_group::back_focus)) {
    written = set_back_focus(*property, value);
  } else if (iidc_group* owner = group_of(*property)) {
    written = owner->set(*property, static_cast<int32_t>(element), value);
  } else if (bits.has_any(prop_group::output_data)) {
    // COLORTYPE and BIT PER CHANNEL belong to the image format's writer.
    if (iidc_group* format = group(iidc_slot::image_format)) {
      written = format->set(*property, static_cast<int32_t>(element), value);
    }
  }
  if (written.failed()) return written;
  // Reached only after the camera-side write succeeded; a failed write does not get to the grabber
  // view.
  return viewgrab::set_propertyvalue(property, element, value);
}

result viewiidc::set_back_focus(zyra_property& property, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid_onto_range(property, value); valid.failed()) return valid;
  switch (property.get_id()) {
    case prop_id::back_focus_position_target:
      ZYRA_TRY(m_grabber->set_property_value(k_backFocusTarget, value));
      break;
    case prop_id::back_focus_position_load_from_memory:
      ZYRA_TRY(m_grabber->set_property_value(k_backFocusLoad, value));
      // Loading from memory can move the position, so the back focus group is read again. Writing
      // the target or storing the position raises no change.
      m_changes.raise(prop_group::back_focus);
      break;
    case prop_id::back_focus_position_store_to_memory:
      ZYRA_TRY(m_grabber->set_property_value(k_backFocusStore, value));
      break;
    default:
      return ZYRAERR_UNREACH;
  }
  property.set_value(value);
  return ZYRA_OK;
}

result viewiidc::read_back_focus(zyra_property& property) {
  int32_t bridgeId = 0;
  if (property.get_id() == prop_id::back_focus_position_target) bridgeId = k_backFocusTarget;
  if (property.get_id() == prop_id::back_focus_position_current) bridgeId = k_backFocusCurrent;
  // Only the target and the current position have a bridge item to read, so zero marks the
  // properties that cannot be read this way.
  if (bridgeId == 0) return ZYRAERR_NOTIMPLEMENT;
  double value = 0;
  ZYRA_TRY(m_grabber->get_property_value(bridgeId, &value));
  property.set_value(value, 0, true);
  return ZYRA_OK;
}

// The groups with a reader of their own are tested first. Back focus has to be among them, because
// group_of would find its row in the table and send it to the slot's group.
result viewiidc::read_propertyvalue(zyra_property* property, uint32_t) {
  const flags<prop_group> bits{property->get_group()};
  if (bits.has_any(prop_group::corrections)) return reread_correction_status(property);
  if (bits.has_any(prop_group::system)) return update_systemalive(property);
  if (bits.has_any(prop_group::camera_status)) return update_calibstatus(property);
  if (bits.has_any(prop_group::back_focus)) return read_back_focus(*property);
  if (iidc_group* owner = group_of(*property)) return owner->read(*property, 0);
  return ZYRAERR_UNREACH;
}

// Marks the start of a batch of settings; end_update closes it and applies the trigger settings.
result viewiidc::begin_update() {
  m_inUpdate = 1;
  return ZYRA_OK;
}

result viewiidc::end_update() {
  // Cleared before the settings are applied, so that apply_trigger_settings runs with the view
  // already out of the update.
  m_inUpdate = 0;
  return apply_trigger_settings(false);
}

int32_t viewiidc::datatype_to_colorcoding(uint32_t type) {
  for (const coding_row& row : k_datatypeCodings) {
    if (row.datatype == type) return row.coding;
  }
  // An unknown data type falls back to coding 0, the same as data type 0x1.
  return 0;
}

// Needs an idle view, since the data type changes the size of the frames. The camera is set first
// and m_datatype last, so a refusal leaves the stored type alone. The raised image format change
// later has update_pixel_type derive the type again from the camera's format.
result viewiidc::set_datatype(uint32_t type) {
  if (const result idle = check_idle(*this); idle.failed()) return idle;
  ZYRA_TRY(m_grabber->set_item2007253(datatype_to_colorcoding(type)));
  m_changes.raise(k_datatypeChanges);
  m_datatype = type;
  return ZYRA_OK;
}

result viewiidc::get_triggermode(int32_t& code) {
  // Set at once, so that the failures below report zero rather than the caller's old number.
  code = 0;
  // A volatile source can change without a write from the host, so it is read again before the
  // kind is derived from it.
  if (property_at(prop_index::trigger_source).get_attribute().has(prop_attr::is_volatile)) reread_trigger_group();
  if (!m_trigger) return ZYRAERR_NOTSUPPORT;
  int32_t kind = 0;
  int32_t second = 0;
  ZYRA_TRY(m_trigger->derive_triggermode(kind, second));
  auto row = std::find_if(k_triggerCodes.begin(), k_triggerCodes.end(),
                          [kind](const trigger_code_row& entry) { return entry.kind == kind; });
  if (row == k_triggerCodes.end()) return ZYRAERR_NEWAPIREQUIRED;
  code = row->code;
  if (current_int(m_properties, prop_index::sensor_mode) != k_tdiSensorMode) return ZYRA_OK;
  // Kind 1 gives code 1 and becomes 256. Kinds 32, 128 and 256 give 2, 1024 and 4, and each
  // becomes 128. Kind 16 gives 512, which has no counterpart in this sensor mode, so the code goes
  // back to zero with an error.
  if (code == 1) {
    code = k_tdiInternalCode;
  } else if (code == 2 || code == 4 || code == 1024) {
    code = k_tdiExternalCode;
  } else {
    code = 0;
    return ZYRAERR_NEWAPIREQUIRED;
  }
  return ZYRA_OK;
}

void viewiidc::reread_trigger_group() {
  if (iidc_group* trigger = group(iidc_slot::trigger)) {
    trigger->read(property_at(prop_index::trigger_source), 0).ignore();  // a failed read keeps the source
  }
}

result viewiidc::get_bufferframebytes(int32_t& bytes, bool with_extra) {
  // With frame events or stamps embedded in the frames, the camera is asked for the size. This is
  // the one path on which with_extra has an effect.
  if (m_frameEventMode != 0 || m_frameTracking.has(frame_tracking::embedded_stamp)) {
    int32_t frame = 0;
    ZYRA_TRY(m_grabber->get_frame_bytes(&frame));
    int32_t extra = 0;
    if (with_extra) ZYRA_TRY(m_grabber->get_frame_extrabytes(&extra));
    bytes = frame + extra;
    return ZYRA_OK;
  }
  const int64_t image = m_imageFormatCache.image_frame_bytes;
  // Direct capture and 12-bit unpacking take one image whatever the number of stored views.
  // Otherwise an image of 1,000,000 bytes with two stored views needs 2,000,000, and a view count
  // of zero counts as one image.
  int64_t total = (can_capturedirect(false) || needs_unpack12bit()) ? image
                  : m_storedViews > 0                               ? image * m_storedViews
                                                                    : image;
  // The bundle multiplies the image bytes only; the headers are added afterwards.
  if (is_bundle_inonebuffer()) {
    double bundle = 1;
    ZYRA_TRY(prop_getvalue(prop_id::framebundle_number, bundle, 0, true));
    total *= static_cast<int64_t>(bundle);
  }
  int32_t header = 0;
  ZYRA_TRY(get_frameheader_bytes(header, false));
  // Widened before multiplying, so the product is worked out in 64 bits. Two views, three frames
  // and a header of 32 bytes add 192.
  total += int64_t{view_count(m_properties)} * m_frameCount * header;
  // A size that does not fit 32 bits is reported as lack of memory, and the caller's number is
  // left unchanged.
  if (total < 0 || total > INT32_MAX) return ZYRAERR_NOMEMORY;
  bytes = static_cast<int32_t>(total);
  return ZYRA_OK;
}

// The range is checked before it goes to the bridge, so a refused pair leaves the camera as it was.
result viewiidc::set_bitsinputrange(int32_t maximum, int32_t minimum) {
  if (minimum >= maximum) return ZYRAERR_INVALIDPARAM;
  // The record takes the minimum first, although the parameters come maximum first: a call with
  // 4095 and 0 sends {3, 0, 4095, 0, 0}.
  const std::array<int32_t, 5> record{static_cast<int32_t>(k_rangeInput), minimum, maximum, 0, 0};
  ZYRA_TRY(m_grabber->set_bits_range(record.data()));
  // The display table is marked stale only when the range really changed, so repeating the same
  // range costs no rebuild.
  if (minimum != m_bitsInputLow || maximum != m_bitsInputHigh) {
    m_bitsInputLow = minimum;
    m_bitsInputHigh = maximum;
    m_displayTableValid = false;
  }
  return ZYRA_OK;
}

result viewiidc::set_bitsoutputrange(uint8_t maximum, uint8_t minimum) {
  // Equal ends are refused as well as reversed ones, because the range must have some width.
  if (minimum >= maximum) return ZYRAERR_INVALIDPARAM;
  // The output pair goes into the last two words: a call with 255 and 0 sends {12, 0, 0, 0, 255}.
  const std::array<int32_t, 5> record{static_cast<int32_t>(k_rangeOutput), 0, 0, minimum, maximum};
  ZYRA_TRY(m_grabber->set_bits_range(record.data()));
  if (minimum != m_bitsOutputLow || maximum != m_bitsOutputHigh) {
    m_bitsOutputLow = minimum;
    m_bitsOutputHigh = maximum;
    m_displayTableValid = false;
  }
  return ZYRA_OK;
}

result viewiidc::set_readoutspeed(int32_t speed) {
  zyra_property& readout = property_at(prop_index::readout_speed);
  // A camera with a choice of speeds goes through the group, with its checks and change marks.
  // Without a choice, speed 1 is accepted as already set and anything else is out of range.
  if (readout.is_writable()) {
    iidc_group* owner = group(iidc_slot::readout_speed);
    return owner != nullptr ? owner->set(readout, 0, speed) : result{ZYRAERR_UNREACH};
  }
  return speed == k_onlySpeed ? result{ZYRA_OK} : result{ZYRAERR_OUTOFRANGE};
}

result viewiidc::get_frameinterval(double& seconds) {
  const std::optional<double> interval = readable_value(m_properties, prop_index::internal_frame_interval);
  // Taken from the property as last refreshed, not from the camera. If it is not readable, the
  // caller's number is left as it was.
  if (!interval) return ZYRAERR_NOTREADABLE;
  seconds = *interval;
  return ZYRA_OK;
}

int32_t viewiidc::get_coolerpropid() {
  int32_t inquiry = 0;
  // Zero tells the caller that there is no cooler property, as the camera did not answer.
  if (m_grabber->get_cooler_inq(&inquiry).failed()) return 0;
  return (static_cast<uint32_t>(inquiry) & k_coolerFanMask) == k_coolerFanValue ? prop_id::sensor_cooler_fan
                                                                                : prop_id::sensor_cooler;
}

int32_t viewiidc::get_exposurecontrolpropid() {
  int32_t flagsWord = 0;
  // Only the flags word is wanted; the other outputs are passed as null. Zero is returned both
  // when the read fails and when the flag is not set.
  if (m_grabber->get_feature_attr_by_index(k_exposureFeature, &flagsWord, nullptr, nullptr, nullptr, nullptr)
          .failed()) {
    return 0;
  }
  return (static_cast<uint32_t>(flagsWord) & k_exposureControlFlag) != 0 ? prop_id::exposure_time_control : 0;
}

result viewiidc::get_supportedtriggermodes(uint32_t& modes) {
  int32_t inquiry = 0;
  // Bits 9 and 10 of the inquiry come out as bits 1 and 2: bit 9 alone gives 2, bit 10 alone 4,
  // and both give 6. A failed inquiry reports no modes but still succeeds.
  modes = m_grabber->get_trigger_inq(&inquiry).failed()
              ? 0
              : 2 * ((static_cast<uint32_t>(inquiry) >> k_triggerModesShift) & k_triggerModesMask);
  return ZYRA_OK;
}

result viewiidc::get_triggermodeinfo(int32_t, std::span<uint8_t> detail) {
  constexpr size_t k_triggerInfoBytes = 96;
  // The bridge gets a bare pointer without a length, so the room has to be checked here.
  if (detail.size() < k_triggerInfoBytes) return ZYRAERR_INVALIDPARAM;
  return m_grabber->get_triggerinfo(detail.data());
}

// Only a bridge whose trigger inquiry offers the parameters serves them; each item asked for is
// read or written in its own field, and the request word becomes the items served.
result viewiidc::exchange_triggerparams(trigger_params_record& record, bool set) {
  int32_t inquiry = 0;
  if (m_grabber->get_trigger_inq(&inquiry).failed() || (static_cast<uint32_t>(inquiry) & k_triggerInquiryParams) == 0) {
    return ZYRAERR_NOTSUPPORT;
  }
  uint32_t served = 0;
  for (const trigger_param_row& item : k_triggerParamItems) {
    if ((record.mask & item.bit) == 0) continue;
    // A reference into the record, so a read lands directly in the caller's field.
    double& value = record.*item.field;
    const result done = set ? prop_setvalue(item.id, value, 0, true) : prop_getvalue(item.id, value, 0, true);
    // A failed item does not stop the others and is not returned as an error. If both are asked
    // for and the exposure fails, the call succeeds with the delay bit alone, so the caller has to
    // look at the mask.
    if (done.succeeded()) served |= item.bit;
  }
  record.mask = served;
  return ZYRA_OK;
}

result viewiidc::get_triggerparams(trigger_params_record& record) { return exchange_triggerparams(record, false); }

result viewiidc::set_triggerparams(trigger_params_record& record) { return exchange_triggerparams(record, true); }

result viewiidc::open_pipelink(int32_t kind) {
  const std::string_view id(m_cameraId);
  // Applies only when the caller left the kind open with a negative number; a kind given
  // explicitly is passed on unchanged.
  if (kind < 0 && match_model_pattern(m_model, "Z50116-10B*") && id.ends_with("/2")) kind = 1;
  return viewbase::open_pipelink(kind);
}

// Per-view entries exist only for the two-view cameras: exposure, corners, readout direction and
// the byte counts each view has, and one height for both.
void viewiidc::build_viewproperties() {
  if (!m_modelFlags2.has(iidc_model_flag2::two_views)) return;
  struct copy_row {
    iidc_view_copy block;
    uint32_t index;
    // How many copies are made. Their ids run on from the block's first id, so the values of
    // iidc_view_copy have to leave room for this many entries.
    int32_t entries;
    bool byteCount;
  };
  constexpr std::array<copy_row, 9> k_copies{{
      {iidc_view_copy::exposure_time, prop_index::exposure_time, iidc_view_copies_each, false},
      {iidc_view_copy::subarray_hpos, prop_index::subarray_hpos, iidc_view_copies_each, false},
      {iidc_view_copy::subarray_vpos, prop_index::subarray_vpos, iidc_view_copies_each, false},
      {iidc_view_copy::readout_direction, prop_index::readout_direction, iidc_view_copies_each, false},
      {iidc_view_copy::image_framebytes, prop_index::image_framebytes, iidc_view_copies_each, true},
      {iidc_view_copy::image_top_offset_bytes, prop_index::image_top_offset_bytes, iidc_view_copies_each, true},
      {iidc_view_copy::buffer_framebytes, prop_index::buffer_framebytes, iidc_view_copies_each, true},
      {iidc_view_copy::buffer_top_offset_bytes, prop_index::buffer_top_offset_bytes, iidc_view_copies_each, true},
      {iidc_view_copy::subarray_vsize, prop_index::subarray_vsize, 2, false},
  }};
  for (const copy_row& row : k_copies) {
    const zyra_property* source = m_properties.device(row.index);
    // A property that this camera lacks has nothing to copy from, so its block gets no entries.
    if (source == nullptr) continue;
    for (int32_t n = 0; n < row.entries; ++n) {
      zyra_property* copy = new_viewproperty(static_cast<int32_t>(row.block) + n, *source);
      // Only the second entry of a full block is marked as covering two views. The height row has
      // just two entries and is left out, as one height serves both views.
      if (copy == nullptr || n != 1 || row.entries != iidc_view_copies_each) continue;
      copy->enable_twoviews(true);
      copy->change_attribute2(row.byteCount ? flags<prop_attr2>{prop_attr2::per_view_bytes} : flags<prop_attr2>{},
                              row.byteCount ? flags<prop_attr2>{} : flags<prop_attr2>{prop_attr2::per_view_bytes});
    }
  }
  // Both views start from the camera's exposure.
  double exposure = 0;
  // The tests run in order and stop at the first failure: there must be copies, the camera must
  // know the exposure feature, and its value must be readable. Otherwise the registers are not
  // written.
  if (!has_view_copies() ||
      m_grabber->get_feature_attr_by_index(k_exposureFeature, nullptr, nullptr, nullptr, nullptr, nullptr).failed() ||
      m_grabber->get_feature_value_by_index(k_exposureFeature, &exposure).failed()) {
    return;
  }
  // The registers take the bit pattern of a 32-bit float, not a converted integer: an exposure of
  // 1.0 is sent as 0x3F800000.
  const auto word = std::bit_cast<uint32_t>(static_cast<float>(exposure));
  m_grabber->write_register(view_exposure_registers::first_view.value, static_cast<int32_t>(word))
      .ignore();  // the exposure group reads them back
  m_grabber->write_register(view_exposure_registers::second_view.value, static_cast<int32_t>(word)).ignore();
}

result viewiidc::update_pixeltype_values(bool set_value, bool rebuild_list) {
  // The capability words have to be rebuilt first, because the pixel type list is then made from
  // them.
  update_capabilities().ignore();  // from what the camera answers; a failed read offers less
  return viewbase::update_pixeltype_values(set_value, rebuild_list);
}

result viewiidc::update_capabilities() {
  // Cleared before anything is read, so a failed inquiry leaves its bits clear instead of keeping
  // those of an earlier state.
  m_legacyCaps = 0;
  m_datatypeCaps = 0;
  m_bitstypeCaps = 0;
  int32_t inquiry = 0;
  if (m_grabber->get_trigger_inq(&inquiry).succeeded()) {
    const auto bits = static_cast<uint32_t>(inquiry);
    bool any = false;
    for (const bit_row& row : k_triggerCaps) {
      if ((bits & row.from) == 0) continue;
      m_legacyCaps |= row.to;
      any = true;
    }
    // Added once when at least one bit of the table matched.
    if (any) m_legacyCaps |= k_anyTriggerCaps;
    if ((bits & k_softwareTriggerCap.from) != 0) m_legacyCaps |= k_softwareTriggerCap.to;
  }
  int32_t modes = 0;
  // The line bits need both a successful read and the line bit in the answer.
  if (m_grabber->get_item20071a0(&modes).succeeded() && (static_cast<uint32_t>(modes) & k_sensorModeLineInquiry) != 0) {
    m_legacyCaps |= k_lineCaps;
  }
  m_legacyCaps |= k_alwaysCaps;
  // Has to come after the words were cleared, or the bits it gives would be lost.
  update_binning_choices(false).ignore();  // the capability bits stay clear when the camera does not say
  int32_t codings = 0;
  if (m_grabber->get_item2007250(&codings).succeeded()) {
    for (const bit_row& row : k_codingCaps) {
      if ((static_cast<uint32_t>(codings) & row.from) != 0) m_datatypeCaps |= row.to;
    }
  }
  m_bitstypeCaps = 1;
  // Assigned rather than added to, so old function bits are dropped. With both kinds of stamps
  // present the word becomes 1 + 2 + 4 = 7.
  m_functionCaps = 1;
  int32_t event = 0;
  // An event counts only if it is among those the view supports, hence the comparison with
  // m_eventCaps.
  if (get_timestamp_event(event).succeeded() && (static_cast<uint32_t>(event) & m_eventCaps.value()) != 0) {
    m_functionCaps |= k_functionStamps;
  }
  int32_t extended = 0;
  if (m_grabber->get_extfeature_inq(&extended).succeeded() && (extended & k_cameraStampBit) != 0) {
    m_functionCaps |= k_functionCameraStamps;
  }
  m_legacyCapsExtra = 0;
  return ZYRA_OK;
}

}  // namespace zyra

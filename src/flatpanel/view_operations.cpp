// What a flat panel's view answers to the base classes besides its groups and timing: the
// property-list build that brings the panel to its defaults, capabilities, pixel format, the older
// calls, the device-buffer snapshot and the capture's start and end.
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "bridge/grab_object.h"
#include "flatpanel/panel_view.h"
#include "frames/frame_buffer_set.h"
#include "frames/image_format.h"
#include "platform/text.h"
#include "viewcore/legacy_tables.h"
#include "viewcore/property.h"
#include "viewcore/view_callback.h"

namespace zyra {

namespace {

// Legacy capability words.
namespace caps {
constexpr uint32_t trigger_base = 0x101000 | 0x10000;
constexpr uint32_t trigger_external = 0x800000;
constexpr uint32_t binning_2 = 2;
constexpr uint32_t binning_4 = 4;
constexpr uint32_t datatype_mono16 = legacy_datatype::mono16;
constexpr uint32_t bitstype = 1;
constexpr uint32_t frameinfo = 1;
constexpr uint32_t frameinfo_stamps = 2;
}  // namespace caps

// Legacy trigger-mode codes and the TRIGGER SOURCE they stand for.
struct trigger_code_row {
  int32_t code;
  int32_t source;
};
constexpr std::array<trigger_code_row, 3> k_trigger_codes{{{1, propvalue::trigger_source::internal},
                                                           {32, propvalue::trigger_source::software},
                                                           {1024, propvalue::trigger_source::external}}};
constexpr uint32_t k_trigger_source_id = 0x00100110;

// The image formats the grabber delivers, by taps and bit depth.
struct format_row {
  int32_t bits;
  uint32_t horizontalTaps;  // two or more horizontal taps
  uint32_t verticalTaps;    // one horizontal and two or more vertical taps
};
constexpr uint32_t k_format_fallback = 12;
constexpr std::array<format_row, 7> k_formats{{
    {8, 0x280008, k_format_fallback},
    {10, 0x28000A, k_format_fallback},
    {12, 0x28000C, 0x3000000C},
    {13, k_format_fallback, k_format_fallback},
    {14, 0x28000E, 0x3000000E},
    {15, k_format_fallback, k_format_fallback},
    {16, k_format_fallback, 0x30000010},
}};
// Format families that the grabber wants described before capture.
constexpr std::array<uint32_t, 4> k_described_families{2, 3, 8, 9};
constexpr uint32_t k_family_shift = 28;

// Bit depths of the sensor types whose records name none.
constexpr std::array<int32_t, 3> k_depths_12_13_16{12, 13, 16};
constexpr std::array<int32_t, 2> k_depths_14_15{14, 15};
struct type_depths {
  int32_t type;
  std::span<const int32_t> depths;
};
constexpr std::array<type_depths, 5> k_type_depths{{{157, k_depths_12_13_16},
                                                    {158, k_depths_12_13_16},
                                                    {185, k_depths_12_13_16},
                                                    {178, k_depths_14_15},
                                                    {182, k_depths_14_15}}};

// The corrections' model codes.
constexpr std::string_view k_line_model = "Z50104D-02-00";
constexpr std::array<std::string_view, 2> k_area_models{"Z50162DK-41", "Z50163DK-41"};
// The defect file of each binning of the area models; every other binning keeps the first file.
struct defect_file_row {
  int32_t binning;
  int32_t file;
};
constexpr std::array<defect_file_row, 3> k_area_defect_files{{{2, 2}, {102, 3}, {204, 4}}};

// The snapshot answers, which have no text.
constexpr int32_t k_snapshot_software = static_cast<int32_t>(0xE0100110u);
constexpr int32_t k_snapshot_too_many = static_cast<int32_t>(0x8000083Bu);
constexpr int32_t k_snapshot_too_few = static_cast<int32_t>(0x8000083Cu);

constexpr int32_t k_readout_speed = 1;
constexpr uint32_t k_datatype_mono16 = legacy_datatype::mono16;
constexpr uint32_t k_family1_byte = 0x01;
constexpr uint32_t k_family2_byte = 0x02;
constexpr uint32_t k_family_byte_shift = 24;

}  // namespace

// ---- Property list ----

result viewfps::init_propertylist() {
  if (!m_sensorInfo) return viewbase::init_propertylist();
  m_opening = true;
  m_sensorInfo->restore_defaults();
  const int32_t switch3 = m_sensorInfo->get_switchstate(fpsswitchset::k_readout_high);
  m_grabber->set_item1001261(switch3).ignore();  // the readout items are the bridge's own
  m_grabber->set_item1001161(grabber_binning_item(*m_sensorInfo)).ignore();
  m_transport->sync_fps_commands().ignore();  // a panel silent in the sweep keeps its defaults
  imageformat format{};
  get_device_pixelformat(format).ignore();
  const uint32_t family = format.code >> k_family_shift;
  if (std::find(k_described_families.begin(), k_described_families.end(), family) != k_described_families.end()) {
    m_grabber->setblock_item1001451(&format).ignore();
  }
  if (m_channelInfo.features >> k_family_byte_shift == k_family1_byte) {
    int32_t small = 0;
    if (m_grabber->get_item1001433(&small).succeeded() && small > 0) m_grabber->set_item1001433(0).ignore();
    int64_t large = 0;
    if (m_grabber->getint64_item1001463(&large).succeeded() && large > 0) m_grabber->setint64_item1001463(0).ignore();
  }
  get_exposure(m_exposure.applied).ignore();  // an unreadable pair is written anew
  get_half(m_exposure.appliedHalf).ignore();
  update_properties().ignore();  // a refused camera read leaves its property, not the list
  zyra_property& exposure = property_at(prop_index::exposure_time);
  const fps_exposure_limits limits = exposure_limits();
  exposure.set_attribute(prop_attr::readable | prop_attr::writable | prop_attr::round_up);
  if (m_initDone) exposure.clear_busyflag();
  exposure.set_range(limits.roundedMinimum, limits.maximum, limits.unit);
  exposure.set_value(limits.roundedMinimum);
  exposure.set_default(limits.roundedMinimum);

  zyra_property& colour = property_at(prop_index::colortype);
  colour.set_attribute(prop_attr::readable | prop_attr::needs_device);
  colour.add_modevalue(propvalue::colortype::b_w);
  colour.set_value(propvalue::colortype::b_w);
  zyra_property& bits = property_at(prop_index::bit_per_channel);
  bits.set_attribute(prop_attr::readable | prop_attr::needs_device);
  intset depths;
  std::vector<int32_t> offered;
  if (m_sensorInfo->collect_bitdepths(depths)) {
    offered.assign(depths.values().begin(), depths.values().end());
  } else {
    const int32_t type = m_sensorInfo->get_sensortype();
    const auto row = std::find_if(k_type_depths.begin(), k_type_depths.end(),
                                  [type](const type_depths& each) { return each.type == type; });
    if (row != k_type_depths.end()) {
      offered.assign(row->depths.begin(), row->depths.end());
    } else {
      offered.push_back(m_sensorInfo->get_bitdepth().value_or(0));
    }
  }
  bits.set_valuelist(offered);
  bits.set_value(m_sensorInfo->get_bitdepth().value_or(offered.empty() ? 0 : offered.front()));
  return viewbase::init_propertylist();
}

result viewfps::update_capabilities() {
  if (!m_sensorInfo) return 1;
  m_legacyCaps = caps::trigger_base | (m_sensorInfo->has_external_trigger() ? caps::trigger_external : 0);
  m_binningCaps = (m_sensorInfo->is_binning_supported(2) ? caps::binning_2 : 0) |
                  (m_sensorInfo->is_binning_supported(4) ? caps::binning_4 : 0);
  m_datatypeCaps = caps::datatype_mono16;
  m_bitstypeCaps = caps::bitstype;
  if (m_grabber->has_frameinfo() != 0) {
    int32_t event = 0;
    m_functionCaps = caps::frameinfo | (get_timestamp_event(event).succeeded() ? caps::frameinfo_stamps : 0);
  }
  return 1;
}

result viewfps::get_device_pixelformat(imageformat& format) {
  format = imageformat{};
  const int32_t bits = m_sensorInfo ? m_sensorInfo->get_bitdepth().value_or(0) : 0;
  const fps_taps taps = m_sensorInfo ? m_sensorInfo->get_taps().value_or(fps_taps{}) : fps_taps{};
  format.code = k_format_fallback;
  for (const format_row& row : k_formats) {
    if (row.bits != bits) continue;
    if (taps.horizontal >= 2) {
      format.code = row.horizontalTaps;
    } else if (taps.vertical >= 2) {
      format.code = row.verticalTaps;
    } else {
      format.code = static_cast<uint32_t>(bits);
    }
  }
  return 1;
}

bool viewfps::get_imageop_sensorinfo(imageop_sensorinfo& record) {
  const bool on = value_of(prop_index::subarray_mode) == propvalue::off_on::on;
  const zyra_property& hpos = property_at(prop_index::subarray_hpos);
  const zyra_property& vpos = property_at(prop_index::subarray_vpos);
  record.x_offset = on && hpos.is_effective() ? static_cast<int32_t>(hpos.get_elementvalue(0)) : 0;
  record.y_offset = on && vpos.is_effective() ? static_cast<int32_t>(vpos.get_elementvalue(0)) : 0;
  const int32_t code = value_of(prop_index::binning);
  const int32_t horizontal = code / binning::k_code_base;
  record.x_binning = horizontal >= 1 ? horizontal : code % binning::k_code_base;
  record.y_binning = code % binning::k_code_base;
  record.defect_file = 1;
  if (platform::equal_nocase(m_modelName.data(), k_line_model) && code == 2) record.defect_file = 2;
  for (const std::string_view model : k_area_models) {
    if (!platform::equal_nocase(m_modelName.data(), model)) continue;
    for (const defect_file_row& row : k_area_defect_files) {
      if (row.binning == code) record.defect_file = row.file;
    }
  }
  return true;
}

// ---- Older calls ----

result viewfps::set_triggermode(int32_t code) {
  for (const trigger_code_row& row : k_trigger_codes) {
    if (row.code == code) return prop_setvalue(k_trigger_source_id, row.source, 0, false);
  }
  return ZYRAERR_INVALIDPARAM;
}

result viewfps::get_triggermode(int32_t& code) {
  code = 1;
  for (const trigger_code_row& row : k_trigger_codes) {
    if (row.source == value_of(prop_index::trigger_source)) code = row.code;
  }
  return 1;
}

result viewfps::set_readoutspeed(int32_t speed) {
  return speed == k_readout_speed ? result{1} : result{ZYRAERR_OUTOFRANGE};
}

result viewfps::set_datatype(uint32_t type) {
  if (type != k_datatype_mono16) return ZYRAERR_INVALIDPARAM;
  m_datatype = type;
  return 1;
}

// ---- Stamps and frame information ----

result viewfps::get_timestamp_event(int32_t& event) {
  const flags<host_event> caps = flags<host_event>::from_word(get_eventcaps());
  if (m_grabber->has_frameinfo() != 0 || caps.has(host_event::exposure_end)) {
    event = static_cast<int32_t>(host_event::exposure_end);
  } else if (caps.has(host_event::frame_transferred)) {
    event = static_cast<int32_t>(host_event::frame_transferred);
  } else if (caps.has(host_event::frame_ready)) {
    event = static_cast<int32_t>(host_event::frame_ready);
  }
  return 1;
}

result viewfps::get_timestamp_kind(stamp_kind& kind) {
  kind = has_grabber_frameinfo() ? stamp_kind::unix_pair : stamp_kind::host_counter;
  return 1;
}

stamp_kind viewfps::get_frameinfo_kind() {
  return has_grabber_frameinfo() ? stamp_kind::unix_pair : stamp_kind::host_counter;
}

// ---- Buffers and snapshots ----

bool viewfps::uses_primarybuffer() {
  const uint32_t familyByte = m_channelInfo.features >> k_family_byte_shift;
  return is_directcapture_restricted() && (familyByte == k_family1_byte || familyByte == k_family2_byte) &&
         (property_at(prop_index::primary_buffer_totalbytes).is_readable() ||
          property_at(prop_index::primary_buffer_totalbytes_mb).is_readable());
}

bool viewfps::is_devicebuffer_snapshot(int32_t) {
  const zyra_property* mode = m_properties.device(prop_index::device_buffer_mode);
  if (mode == nullptr || !mode->is_readable()) return false;
  const auto value = static_cast<int32_t>(mode->get_value());
  return value == propvalue::device_buffer_mode::snapshot || value == propvalue::device_buffer_mode::snapshotex;
}

bool viewfps::uses_devicebuffer_snapshot() { return is_devicebuffer_snapshot(0); }

void viewfps::set_devicebuffer_framecount(int32_t frames) {
  // The grabber counts the frame it fills besides those it keeps.
  m_grabber->set_item2002093(frames > 0 ? frames + 1 : frames).ignore();
}

// ---- Capture ----

result viewfps::setup_captureformat(int32_t& frames) {
  const zyra_property& mode = property_at(prop_index::device_buffer_mode);
  if (mode.is_readable()) {
    const bool snapshot = is_devicebuffer_snapshot(0);
    if (snapshot) {
      if (m_triggerSoftware) return k_snapshot_software;
      if (frames > value_of(prop_index::device_buffer_frame_count_max)) return k_snapshot_too_many;
      if (frames < 1) return k_snapshot_too_few;
    }
    set_devicebuffer_framecount(snapshot ? frames : 0);
  }
  const zyra_property* captureMode = m_properties.device(prop_index::capture_mode);
  if (captureMode != nullptr && captureMode->is_readable() && m_imageProc && m_imageProc->is_calibration_active()) {
    frames = -1;
  }
  return viewgrab::setup_captureformat(frames);
}

bool viewfps::is_capturing() {
  if (viewgrab::is_capturing()) return true;
  if (m_transferAbort || !is_devicebuffer_snapshot(0) || m_frameBuffers == nullptr) return false;
  const int32_t newest = get_latestframe(false);
  for (int32_t frame = 0; frame <= newest; ++frame) {
    uint32_t word = 0;
    if (m_frameBuffers->get_status(frame, word) &&
        (word & frame_status_kind_mask) == static_cast<uint32_t>(frame_status::pending)) {
      return true;
    }
  }
  return false;
}

result viewfps::start_capture_hook(int32_t frames) { return viewgrab::start_capture_hook(frames); }

result viewfps::stop_capture_hook(int32_t) {
  m_moduleOptions.clear(module_option::draining);
  m_captureFrameCount = 0;
  m_trigger.wake();
  if (m_sensorInfo && m_sensorInfo->m_commands.m_ACT.is_writable()) {
    return m_transport->set_fps_command(m_sensorInfo->m_commands.m_ACT, 'S');
  }
  return 1;
}

result viewfps::prepare_stopcapture() {
  if (has_pendingframes() && value_of(prop_index::device_buffer_mode) == propvalue::device_buffer_mode::snapshot) {
    m_transferAbort = true;
  }
  return 1;
}

result viewfps::finish_capture() {
  if (has_pendingframes()) {
    transfer_pendingframes().ignore();  // frames that could not be fetched stay marked in their table
  } else if (m_channelInfo.features >> k_family_byte_shift == k_family1_byte) {
    int32_t lost = 0;
    if (m_grabber->get_item1001402(&lost).succeeded() && lost > 0 && m_owner != nullptr) {
      m_owner->on_view_event(make_view_event(view_event::capture_error), 0);
    }
  }
  return 1;
}

}  // namespace zyra

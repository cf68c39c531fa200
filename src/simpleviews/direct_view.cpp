/*
 * Presents a camera the module cannot talk to as a view whose geometry comes from a type table, a
 * registry width and the private geometry block. These end in the same members, from which pixel
 * format, limits and regions are computed anew on each call. Setters store a value and raise
 * property groups, a geometry write replaces the members and calls update_properties, and the
 * group updaters republish what depends on them. While m_opening is set, updaters also rebuild
 * attributes and reset values; a geometry write sets it again for that purpose.
 */
#include "simpleviews/direct_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/registry.h"
#include "platform/time.h"
#include "viewcore/legacy_tables.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/image_format_group.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Searched in order by key; the last row is the default and ends the search.
constexpr direct_type k_typeTable[] = {
    {.key = 0xD001,
     .width = 2048,
     .height = 1024,
     .bits = 12,
     .taps = 8,
     .tapArrangement = 0x10000,
     .colorKind = 0xD001},
    {.key = 0xD002, .width = 2048, .height = 1, .bits = 12, .taps = 2, .tapArrangement = 2, .sensorKind = 2},
    {.key = 0xD003, .width = 2048, .height = 1, .bits = 14, .sensorKind = 2},
    {.key = 0xD004, .width = 2048, .height = 1, .bits = 12, .taps = 2, .sensorKind = 2},
    {.key = 0, .width = 512, .height = 512, .bits = 8},
};

constexpr int32_t k_areaRows = 4;      // low bits of the row arrangement that mark an area format
constexpr int32_t k_mirroredTaps = 1;  // low bits of the tap arrangement
constexpr int32_t k_interleavedTaps = 2;
constexpr int32_t k_secondTapForm = 0x10000;  // bit of the tap arrangement
constexpr uint32_t k_packedFormat = 0x88D10C;
constexpr uint32_t k_packedFamily = 0xD000;
// Keeps the family bits and drops the bit depth in the low seven bits. For the packed format,
// 0x88D10C & 0xFC80 = 0xD000, which is k_packedFamily.
constexpr uint32_t k_familyMask = 0xFC80;
constexpr uint32_t k_tapCodeMask = 0xFF88FFFF;
constexpr uint32_t k_packedTapCode = 0x880000;
constexpr uint32_t k_lineCode = 0x40000000;
constexpr uint32_t k_areaRowCode = 0x30000000;
constexpr uint32_t k_mirrorCode = 0x1000000;
constexpr int32_t k_largestBundle = 128;
constexpr int32_t k_leastBundle = 8;
// An override width must stay below the table width plus this margin: for 2048 the limit is 2148,
// and the largest accepted multiple of 4 is 2144.
constexpr int32_t k_overrideMargin = 100;
constexpr uint32_t k_overrideAlignment = 4;
constexpr int32_t k_leastApiLevel = 310;
constexpr int32_t k_serialFeatureBits = 0x333F00;  // channel features that bring serial control
constexpr int32_t k_baudUnit = 100;
// The bit depth is OR-ed into the low seven bits of the format code. 127 fills them; 128 would set
// bit 0x80, which k_familyMask counts as part of the family.
constexpr int32_t k_largestBits = 127;
constexpr int32_t k_writeBlock = 0x1;
constexpr int32_t k_readBlock = 0x2;

// The packed format sends 5 bytes for every 8 pixels.
int32_t packed_width(int32_t width) { return width / 8 * 5; }

// The geometry block can set m_colorKind to other numbers too. Such a value matches no case in
// get_device_pixelformat and gets family 0, like mono.
enum class colour_kind : int32_t { mono = 1, colour_9000 = 2, colour_8000 = 3, packed = 0xD001 };

// The tap code of the pixel format, in its second form (bit 0x10000 of the arrangement) and its
// first.
struct tap_row {
  int32_t taps;
  uint32_t secondForm;
  uint32_t firstForm;
};
constexpr tap_row k_tapCodes[] = {
    {.taps = 1, .secondForm = 0, .firstForm = 0},
    {.taps = 2, .secondForm = 0x200000, .firstForm = 0x280000},
    {.taps = 4, .secondForm = 0x400000, .firstForm = 0x480000},
    {.taps = 8, .secondForm = 0x800000, .firstForm = 0x880000},
    {.taps = 10, .secondForm = 0xA00000, .firstForm = 0xA00000},
};
constexpr uint32_t k_interleavedTwoTaps = 0x240000;

// Two taps with arrangement 1 give 0x280000 + 0x1000000 = 0x1280000; eight taps with arrangement
// 0x10000 give 0x800000. Two interleaved taps have one code for both forms. A count without a row,
// such as 3, yields 0, the code of one plain tap.
uint32_t tap_code(int32_t taps, int32_t arrangement) {
  const int32_t kind = arrangement & 0x7;
  if (taps == 2 && kind == k_interleavedTaps) return k_interleavedTwoTaps;
  const tap_row* row = std::ranges::find(k_tapCodes, taps, &tap_row::taps);
  if (row == std::end(k_tapCodes)) return 0;
  const uint32_t mirror = kind == k_mirroredTaps ? k_mirrorCode : 0;
  return ((arrangement & k_secondTapForm) != 0 ? row->secondForm : row->firstForm) + mirror;
}

// The colour families whose frame holds three grabber rows for each image row.
constexpr std::array<uint32_t, 2> k_threeRowFamilies{0x9000, 0x9800};

char parity_letter(int32_t code) {
  switch (code) {
    case 1:
      return 'o';
    case 2:
      return 'e';
    case 3:
      return 'm';
    case 4:
      return 's';
    default:
      return 'n';
  }
}

// memcpy avoids an unaligned access, since the block may start at any address. A field that does
// not fit reads as 0: in a block of 6 bytes, offset 4 would need 8, so the id comes out as 0.
int32_t read_int(std::span<const uint8_t> block, int32_t offset) {
  int32_t value = 0;
  if (offset + 4 <= static_cast<int32_t>(block.size())) std::memcpy(&value, block.data() + offset, sizeof value);
  return value;
}

void write_int(std::span<uint8_t> block, int32_t offset, int32_t value) {
  if (offset + 4 <= static_cast<int32_t>(block.size())) std::memcpy(block.data() + offset, &value, sizeof value);
}

constexpr std::array<int32_t, 2> k_bufferModes{propvalue::primary_buffer_mode::auto_,
                                               propvalue::primary_buffer_mode::direct};
constexpr std::array<int32_t, 1> k_subarrayOff{propvalue::off_on::off};
constexpr std::array<int32_t, 2> k_subarrayOffOn{propvalue::off_on::off, propvalue::off_on::on};
constexpr std::array<uint32_t, 4> k_subarrayRect{prop_index::subarray_hpos, prop_index::subarray_vpos,
                                                 prop_index::subarray_hsize, prop_index::subarray_vsize};

constexpr publish_options k_fixed{.attributes = prop_attr::readable | prop_attr::needs_device,
                                  .access = capture_access::none};
constexpr publish_options k_choice{.attributes = prop_attr::readable | prop_attr::writable,
                                   .access = capture_access::none};

}  // namespace

// The rows follow what the updaters read: update_subarray_group looks at primary_buffer_mode, and
// update_image_attributes reaches the subarray mode and rectangle through calc_binned_regions. A
// new updater belongs after those whose properties it reads.
const group_updater_row<viewdirect> viewdirect::k_updaters[] = {
    {.groups = prop_group::system, .update = &viewdirect::update_primary_buffer},
    {.groups = prop_group::sensor_mode, .update = &viewdirect::update_sensor_mode},
    {.groups = prop_group::output_data, .update = &viewdirect::update_orientation},
    {.groups = prop_group::subarray, .update = &viewdirect::update_subarray_group},
    {.groups = prop_group::image_format, .update = &viewdirect::update_image_attributes},
    {.groups = prop_group::image_format, .update = &viewdirect::update_record_sizes},
};

const group_setter_row<viewdirect> viewdirect::k_setters[] = {
    {.groups = prop_group::sensor_mode, .set = &viewdirect::set_sensor_value},
    {.groups = prop_group::subarray, .set = &viewdirect::set_subarray_value},
    {.groups = prop_group::system, .set = &viewdirect::set_system_value},
    {.groups = prop_group::output_data, .set = &viewdirect::set_output_value},
};

// The order of the steps is fixed. The grabber must be attached before init_camera queries it, and
// take_type has to follow init_camera, which resets the geometry to 512 x 512 at 8 bits and picks
// a serial mode that a keyed row then replaces. Without a registry path the override is 0, meaning
// none.
std::unique_ptr<viewbase> viewdirect_create(const char* keyPath, grabbase3* grabber, const char* channelText,
                                            int32_t kind) {
  auto view = std::make_unique<viewdirect>();
  view->m_datatypeCaps = legacy_datatype::mono8 | legacy_datatype::mono16;
  view->m_bitstypeCaps = 1;
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  view->init_camera(channelText).ignore();  // always answers 1
  uint32_t overrideWidth = 0;
  if (keyPath != nullptr) {
    qRegistry registry(keyPath);
    overrideWidth = static_cast<uint32_t>(registry.get_dword(nullptr, "override.width", 0));
  }
  view->take_type(kind, overrideWidth);
  return view;
}

// Stops the workers and the pipelink while the members and overrides of viewdirect still exist;
// once this body has ended, virtual calls would reach only the base class.
viewdirect::~viewdirect() {
  stop_workers(false);
  stop_pipelink();
}

// Copies one table row into the live members. The search stops short of the last row, so an
// unknown kind ends at that default: 512 x 512, 8 bits and m_typeKey 0.
void viewdirect::take_type(int32_t kind, uint32_t overrideWidth) {
  const direct_type* row = std::find_if(std::begin(k_typeTable), std::end(k_typeTable) - 1,
                                        [kind](const direct_type& type) { return type.key == kind; });
  m_typeKey = row->key;
  m_width = row->width;
  m_height = row->height;
  m_bitDepth = row->bits;
  m_offsetX = row->offsetX;
  m_offsetY = row->offsetY;
  m_tapCount = row->taps;
  m_tapLayout = row->tapLayout;
  m_tapArrangement = row->tapArrangement;
  m_rowArrangement = row->rowArrangement;
  m_colorKind = row->colorKind;
  m_sensorKind = row->sensorKind;
  m_grabberOption = row->grabberOption;
  // A keyed row overrules the mode from init_camera: serial block requests are then refused with
  // ZYRAERR_NOTSUPPORT, and update_primary_buffer does not publish the buffer modes.
  if (m_typeKey != 0) m_serialMode = direct_serial::keyed_row;
  if (overrideWidth != 0 && overrideWidth < static_cast<uint32_t>(m_width) + k_overrideMargin &&
      overrideWidth >= k_overrideAlignment && overrideWidth % k_overrideAlignment == 0) {
    m_width = static_cast<int32_t>(overrideWidth);
  }
  m_sensorWidth = m_width;
  m_sensorHeight = m_height;
  // Depths of 9 to 15 bits need two bytes a sample, so mono8 is withdrawn; the 8-bit default keeps
  // both types set at creation.
  if (m_bitDepth >= 9 && m_bitDepth <= 15) m_datatypeCaps = legacy_datatype::mono16;
}

result viewdirect::init_camera(const char* channelText) {
  m_apiLevel = std::max(m_apiLevel, k_leastApiLevel);
  subarraylimits limits{};
  m_grabber->refine_region_limits(&limits);  // the answers are not kept
  frameregion settings{};
  m_grabber->refine_region_settings(&settings);

  constexpr int32_t textIds[] = {GRABSTR_BUS, GRABSTR_CAMERAID, GRABSTR_DRIVERVERSION, GRABSTR_VENDOR, GRABSTR_MODEL};
  for (size_t index = 0; index < m_identity.size(); ++index) {
    std::array<char, 32>& text = m_identity[index];
    text.fill(0);
    // A failed query may have written part of a text, so the buffer is emptied again. Zeroing the
    // last byte guarantees a terminator when a text fills all 32.
    if (m_grabber->get_string(textIds[index], text.data(), static_cast<int32_t>(text.size())).failed()) text.fill(0);
    text.back() = 0;
  }
  // These pointers refer to the buffers in m_identity, so the edits of camera id and model further
  // down show through them without another assignment. The indexes follow the order of textIds.
  m_textBus = m_identity[0].data();
  m_textCameraId = m_identity[1].data();
  m_textDriverVersion = m_identity[2].data();
  m_textVendor = m_identity[3].data();
  m_textModel = m_identity[4].data();
  m_textCameraVersion = "";

  m_width = m_height = 512;
  m_sensorWidth = m_sensorHeight = 512;
  m_offsetX = m_offsetY = 0;
  m_tapCount = m_tapLayout = 1;
  m_tapArrangement = m_rowArrangement = 0;
  m_bitDepth = 8;
  m_colorKind = m_sensorKind = m_grabberOption = 1;
  m_serialMode = direct_serial::private_block;

  if (channelText != nullptr) {
    grab_channel_info info{};
    m_grabber->get_channel_info(&info).ignore();  // no information: no serial control
    if ((info.feature_mask & k_serialFeatureBits) == 0) {
      m_serialMode = direct_serial::none;
      m_viewFlags.set(grab_view_flag::check_serial_blocked);
      if (m_port != nullptr && m_port != m_grabber) m_port->set_item10011e1(1).ignore();
      m_grabber->set_item10011e1(1).ignore();  // what the bridge makes of it is its own
    } else {
      m_viewFlags.clear(grab_view_flag::check_serial_blocked);
    }
    m_orientationSupport = 4;
    // Splits the text at its first colon: "cam1:left" makes the camera id "cam1" and appends
    // ":left", colon included, to the grabber's model text. Without a colon the whole text is the
    // id and the model stays as it is. Both results are cut to 31 characters plus the terminator.
    const std::string_view text{channelText};
    const size_t colon = text.find(':');
    const std::string_view id = text.substr(0, colon);
    std::array<char, 32>& cameraId = m_identity[1];
    const size_t idBytes = std::min(id.size(), cameraId.size() - 1);
    std::memcpy(cameraId.data(), id.data(), idBytes);
    cameraId[idBytes] = 0;
    if (colon != std::string_view::npos) {
      std::array<char, 32>& model = m_identity[4];
      const size_t used = std::strlen(model.data());
      const std::string_view suffix = text.substr(colon);
      const size_t room = model.size() - 1 - used;
      std::memcpy(model.data() + used, suffix.data(), std::min(room, suffix.size()));
      model[used + std::min(room, suffix.size())] = 0;
    }
  }

  m_serialBaud = 9600;
  m_serialParity = 0;
  m_serialDataBits = 8;
  m_serialStopBits = 0;

  zyra_property& source = property_at(prop_index::trigger_source);
  source.set_attribute(prop_attr::readable);
  source.add_modevalue(propvalue::trigger_source::internal);
  source.set_value(propvalue::trigger_source::internal);
  zyra_property& colour = property_at(prop_index::colortype);
  colour.set_attribute(prop_attr::readable | prop_attr::writable);
  colour.clear_accessflags();
  for (uint32_t index :
       {prop_index::image_width, prop_index::image_height, prop_index::image_rowbytes, prop_index::image_framebytes}) {
    property_at(index).set_attribute(prop_attr::readable | prop_attr::not_fixed);
  }
  publish_modes(property_at(prop_index::binning), std::array<int32_t, 1>{1}, k_fixed);

  if (m_channelInfo.features != 0)
    m_grabber->set_channel_features(static_cast<int32_t>(m_channelInfo.features)).ignore();
  return ZYRA_OK;
}

// ---- Opening and capture ----

result viewdirect::open(callback_fromview* owner) {
  // Set before the base class opens, so that group updates made during the opening publish
  // attributes and starting values instead of skipping them.
  m_opening = true;
  return viewgrab::open(owner);
}

result viewdirect::setup_capture(int32_t kind, int32_t frames) {
  if (is_capturing()) return ZYRAERR_BUSY;
  return viewgrab::setup_capture(kind, frames);
}

// A line sensor's bundle is as high as the grabber allows, but at most 128 lines. A height the
// bridge cannot mean is ignored.
result viewdirect::init_propertylist() {
  // Has to precede update_properties, which publishes ranges and sizes from these two members. If
  // the grabber allows 1024 lines, m_sensorHeight becomes 1024 and m_height starts at 128. When
  // the query fails, or the bytes of the largest bundle would not fit an int32_t, the height from
  // the type table stays.
  if (is_line_sensor()) {
    grab_channel_info info{};
    if (m_grabber->get_channel_info(&info).succeeded() && info.largest_bundle_number >= 1 &&
        int64_t{info.largest_bundle_number} * imageformat_transfer_rowbytes(device_format(), m_width) <= INT32_MAX) {
      m_sensorHeight = info.largest_bundle_number;
      m_height = std::min(info.largest_bundle_number, k_largestBundle);
    }
  }
  if (const result updated = update_properties(); updated.failed()) return updated;
  return viewbase::init_propertylist();
}

result viewdirect::prepare_firetrigger() {
  platform::sleep_ms(0);  // yields once; the grabber makes the trigger
  return ZYRA_OK;
}

double viewdirect::get_frameperiod() { return 1.0; }
result viewdirect::read_propertyvalue(zyra_property*, uint32_t) { return ZYRAERR_NOTIMPLEMENT; }
result viewdirect::set_readoutspeed(int32_t) { return ZYRAERR_NOTIMPLEMENT; }
result viewdirect::update_capabilities() { return ZYRA_OK; }

result viewdirect::set_datatype(uint32_t type) {
  m_datatype = type;
  return ZYRA_OK;
}

// ---- Geometry ----

imageformat viewdirect::device_format() {
  imageformat format{};
  get_device_pixelformat(format).ignore();  // always answers 1
  return format;
}

// Colour kind 2 without BGR order, at 12 bits with tap layout 1 and two interleaved taps, gives
// 0x9000 | 0xC | 0x240000 = 0x24900C before line or area bits and orientation. The packed kind
// leaves early with its fixed code, so none of these parts apply to it.
result viewdirect::get_device_pixelformat(imageformat& format) {
  format = imageformat{};
  const bool bgr = property_at(prop_index::colortype).get_int() == propvalue::colortype::bgr;
  uint32_t family = 0;
  switch (static_cast<colour_kind>(m_colorKind)) {
    case colour_kind::mono:
      break;
    case colour_kind::colour_9000:
      family = bgr ? 0x9800 : 0x9000;
      break;
    case colour_kind::colour_8000:
      family = bgr ? 0x8800 : 0x8000;
      break;
    case colour_kind::packed:
      format.code = k_packedFormat;
      return ZYRA_OK;
  }
  const uint32_t taps = m_tapLayout == 1 ? tap_code(m_tapCount, m_tapArrangement) : 0;
  uint32_t line = 0;
  if (is_line_sensor()) {
    line = k_lineCode;
  } else if ((m_rowArrangement & 0x7) == k_areaRows) {
    line = k_areaRowCode;
  }
  imageformat plain{.code = family | static_cast<uint32_t>(m_bitDepth) | line | taps};
  if (apply_orientation_to_format(format, plain).failed()) format = plain;  // no orientation: as sent
  return ZYRA_OK;
}

// Starts with minimum equal to maximum, the whole frame as the single size. update_subarray_group
// tests for that equality after the grabber's refinement and makes such an axis read-only. The
// binning arguments are ignored because binning 1 is the one mode published.
result viewdirect::get_binned_subarraylimits(subarraylimits& limits, int32_t, int32_t) {
  limits = subarraylimits{};
  limits.h_size = {.min = m_width, .max = m_width, .step = 0};
  limits.v_size = {.min = m_height, .max = m_height, .step = 0};
  m_grabber->refine_region_limits(&limits);  // the grabber may narrow them in place
  return ZYRA_OK;
}

// Reports binning 1 and, for the packed family, replaces the horizontal limits with the transfer
// width: 2048 pixels become 2048 / 8 * 5 = 1280. This comes after the grabber's refinement and
// overrides it on that axis.
result viewdirect::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  horizontal = vertical = 1;
  const result binned = get_binned_subarraylimits(limits, 1, 1);
  if ((device_format().code & k_familyMask) == k_packedFamily) {
    limits.h_position = {};
    limits.h_size = {.min = packed_width(m_width), .max = packed_width(m_width), .step = 0};
  }
  return binned;
}

// full is placed on the sensor: the subarray position is added to the geometry offset, so
// m_offsetX 16 and a horizontal position of 100 give full.x 116. region carries just the size. The
// packed family ignores the subarray.
bool viewdirect::calc_binned_regions(const subarraylimits&, frameregion& full, frameregion& region) {
  full = frameregion{.x = m_offsetX, .y = m_offsetY, .width = m_width, .height = m_height};
  imageformat format = device_format();
  if ((format.code & k_familyMask) == k_packedFamily) {
    region = frameregion{.width = packed_width(m_width), .height = m_height};
    format.code = (format.code & k_tapCodeMask) | k_packedTapCode;
  } else if (property_at(prop_index::subarray_mode).get_int() != propvalue::off_on::on) {
    region = frameregion{.width = m_width, .height = m_height};
  } else {
    const int32_t hsize = property_at(prop_index::subarray_hsize).get_int();
    const int32_t vsize = property_at(prop_index::subarray_vsize).get_int();
    full.x += property_at(prop_index::subarray_hpos).get_int();
    full.y += property_at(prop_index::subarray_vpos).get_int();
    full.width = hsize;
    full.height = vsize;
    region = frameregion{.width = hsize, .height = vsize};
  }
  // Only the flags in imageformat_copied_flags come over from the format. The region's other flags
  // are saved first, because the assignment of the whole format would overwrite them.
  const uint32_t regionFlags = full.format.flags & ~imageformat_copied_flags;
  full.format = format;
  full.format.flags = regionFlags | (format.flags & imageformat_copied_flags);
  const uint32_t family = format.code & k_familyMask;
  // Only the grabber's rows grow: 512 image rows become 1536 in full, while region keeps 512. This
  // has to happen before the grabber refines the settings, or it would be given a third of the
  // rows.
  if (std::ranges::find(k_threeRowFamilies, family) != k_threeRowFamilies.end()) full.height *= 3;
  m_grabber->refine_region_settings(&full);
  return true;
}

// ---- Group updates ----

result viewdirect::update_changedgroups() {
  const group_changes changes = take_group_changes(*this);
  run_group_updaters<viewdirect>(*this, changes, k_updaters).ignore();  // none of them fails
  return ZYRA_OK;
}

// While opening, a view without a keyed type offers auto and direct and starts at auto. For a
// keyed type no list is published, and the is_readable test guards the value. A geometry write
// sets m_opening too, so it also puts the mode back to auto.
result viewdirect::update_primary_buffer(const group_changes& changes) {
  zyra_property& mode = property_at(prop_index::primary_buffer_mode);
  if (!changes.attributes.none() && m_opening && m_serialMode != direct_serial::keyed_row) {
    publish_list(mode, k_bufferModes, k_choice);
  }
  if (!changes.values.none() && m_opening && mode.is_readable()) mode.set_value(propvalue::primary_buffer_mode::auto_);
  return ZYRA_OK;
}

result viewdirect::update_sensor_mode(const group_changes& changes) {
  zyra_property& mode = property_at(prop_index::sensor_mode);
  zyra_property& bundle = property_at(prop_index::sensor_mode_line_bundle_height);
  if (!changes.attributes.none() && m_opening) {
    const int32_t kind = is_line_sensor() ? propvalue::sensor_mode::line : propvalue::sensor_mode::area;
    // The geometry block can change the sensor kind, after which this updater runs again; clearing
    // first keeps the former kind out of the list.
    mode.clear_valuelist();
    publish_list(mode, std::array<int32_t, 1>{kind},
                 {.attributes = prop_attr::readable, .access = capture_access::none});
    if (is_line_sensor()) {
      // A grabber that takes fewer lines than the least bundle offers the lines it takes.
      const int32_t least = std::min(k_leastBundle, m_sensorHeight);
      publish_range(bundle, {.min = static_cast<double>(least), .max = static_cast<double>(m_sensorHeight), .step = 1},
                    {.attributes = prop_attr::readable | prop_attr::writable,
                     .access = capture_access::none,
                     .initial = m_height,
                     .effective = true});
    }
  }
  if (!changes.values.none()) {
    mode.set_value(is_line_sensor() ? propvalue::sensor_mode::line : propvalue::sensor_mode::area);
    // Readable here means the bundle height was published for a line sensor earlier. If the
    // geometry block has since made it an area sensor, the property stays but is marked not
    // effective.
    if (bundle.is_readable()) {
      bundle.set_value(m_height);
      bundle.set_effective(is_line_sensor());
    }
  }
  return ZYRA_OK;
}

result viewdirect::update_orientation(const group_changes& changes) {
  return apply_orientation(!changes.values.none(), !changes.attributes.none());
}

// The rectangle's attributes come first, because the choice of subarray modes asks whether one of
// the four can be written. They are set while opening; later runs refresh the modes, ranges,
// defaults and effective state.
result viewdirect::update_subarray_group(const group_changes& changes) {
  if (!changes.attributes.none()) {
    subarraylimits limits{};
    int32_t horizontal = 0;
    int32_t vertical = 0;
    get_subarray_limits(limits, horizontal, vertical).ignore();  // always answers 1
    const std::array<int_limits, 4> axes{limits.h_position, limits.v_position, limits.h_size, limits.v_size};
    if (m_opening) {
      for (size_t axis = 0; axis < axes.size(); ++axis) {
        const bool single = axes[axis].min == axes[axis].max;
        publish_attributes(property_at(k_subarrayRect[axis]), single ? k_fixed : k_choice);
      }
    }
    zyra_property& buffers = property_at(prop_index::primary_buffer_mode);
    const bool direct = buffers.is_readable() && buffers.get_int() == propvalue::primary_buffer_mode::direct;
    const bool anyWritable =
        std::ranges::any_of(k_subarrayRect, [&](uint32_t index) { return property_at(index).is_writable(); });
    zyra_property& mode = property_at(prop_index::subarray_mode);
    if (direct) {
      publish_list(mode, k_subarrayOff, k_fixed);
    } else {
      publish_list(mode, k_subarrayOffOn, anyWritable ? k_choice : k_fixed);
    }
    const bool effective = !m_opening && mode.get_int() == propvalue::off_on::on;
    for (size_t axis = 0; axis < axes.size(); ++axis) {
      zyra_property& property = property_at(k_subarrayRect[axis]);
      property.set_range(axes[axis].min, axes[axis].max, axes[axis].step);
      // A position defaults to its lowest value and a size to its largest, which together describe
      // the full frame.
      property.set_default(axis < 2 ? axes[axis].min : axes[axis].max);
      property.set_effective(effective);
    }
  }
  // Opening, or a geometry write, leaves the subarray off and covering the full frame, since an
  // old rectangle need not fit the new size.
  if (!changes.values.none() && m_opening) {
    property_at(prop_index::subarray_mode).set_value(propvalue::off_on::off);
    property_at(prop_index::subarray_hpos).set_value(0);
    property_at(prop_index::subarray_vpos).set_value(0);
    property_at(prop_index::subarray_hsize).set_value(m_width);
    property_at(prop_index::subarray_vsize).set_value(m_height);
  }
  return ZYRA_OK;
}

// Always the whole group: the host may have rewritten the geometry through the private block.
// The size ranges are the subarray's, so that the packed kind's image ranges over its packed width.
result viewdirect::update_image_attributes(const group_changes&) {
  image_geometry geometry;
  int32_t horizontal = 0;
  int32_t vertical = 0;
  if (get_subarray_limits(geometry.limits, horizontal, vertical).failed()) return ZYRA_OK;
  if (!calc_binned_regions(geometry.limits, geometry.full, geometry.region)) return ZYRA_OK;
  update_pixeltype_values(true, true).ignore();  // a view without pixel types keeps none
  geometry.bytes = describe_format(device_format(), 0);
  const image_format_options options{.bitDepth = m_bitDepth, .bufferProperties = false};
  const int32_t colour = geometry.bytes.colour ? propvalue::colortype::rgb : propvalue::colortype::b_w;

  publish_size_ranges(*this, geometry.limits, geometry.bytes, options);
  zyra_property& bits = property_at(prop_index::bit_per_channel);
  publish_list(bits, std::array<int32_t, 1>{m_bitDepth}, k_fixed);
  // The geometry block may have changed the colour kind: only the current one is offered.
  zyra_property& colourType = property_at(prop_index::colortype);
  colourType.clear_valuelist();
  publish_modes(colourType, std::array<int32_t, 1>{colour}, k_fixed);

  store_size_values(*this, geometry);
  if (m_opening) property_at(prop_index::image_top_offset_bytes).set_value(0);
  store_buffer_layout(*this, geometry);
  // Multiplies the frame bytes in place, which relies on store_buffer_layout having written the
  // single-frame value anew; otherwise the factor would pile up with each update. 1000 bytes in a
  // bundle of 4 become 4000.
  if (is_bundle_inonebuffer()) {
    zyra_property& frameBytes = property_at(prop_index::buffer_framebytes);
    frameBytes.set_value(frameBytes.get_value() * property_at(prop_index::framebundle_number).get_int());
  }
  store_imageformat(geometry.bytes.format, geometry.full, geometry.region, 0).ignore();
  colourType.set_value(colour);
  bits.set_value(m_bitDepth);
  store_current_datatype(*this, geometry.bytes);
  if (!m_opening) return ZYRA_OK;
  m_bitstype = geometry.bytes.colour ? 4 : 1;
  // The grabber's frames carry no stamps, and the module takes none.
  publish_stamp_producers(m_properties, propvalue::time_stamp_producer::none, propvalue::frame_stamp_producer::none,
                          true, true);
  return ZYRA_OK;
}

result viewdirect::update_record_sizes(const group_changes& changes) {
  update_record_fixedbytes(!changes.values.none(), !changes.attributes.none());
  return ZYRA_OK;
}

// ---- Writing ----

result viewdirect::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  const std::optional<result> answer = set_by_group<viewdirect>(*this, k_setters, *property, element, value);
  return answer.value_or(ZYRAERR_UNREACH);
}

constexpr flags<prop_group> k_bundleChanges =
    prop_group::sensor_mode | prop_group::trigger | prop_group::subarray | prop_group::image_format;
constexpr flags<prop_group> k_geometryChanges = prop_group::subarray | prop_group::image_format;

// The bundle height is the one sensor value that can be written. m_height changes before the
// groups are raised, so the updaters compute subarray ranges and image sizes from the new height.
result viewdirect::set_sensor_value(zyra_property& property, uint32_t element, double value) {
  if (const result valid = check_valid(property, value, ZYRAERR_INVALIDVALUE); valid.failed()) return valid;
  if (&property != &property_at(prop_index::sensor_mode_line_bundle_height)) return ZYRAERR_NOTSUPPORT;
  if (value != m_height) {
    if (value <= 0 || value > m_sensorHeight) return ZYRAERR_OUTOFRANGE;
    m_height = static_cast<int32_t>(value);
  }
  property.set_value(value);
  m_changes.raise(k_bundleChanges);
  return viewgrab::set_propertyvalue(&property, element, value);
}

result viewdirect::set_subarray_value(zyra_property& property, uint32_t element, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  if (const result idle = check_idle(*this); idle.failed()) return idle;
  // A repeated value needs no new regions, so it goes to the base class without raising a group.
  if (value == property.get_elementvalue(0)) return viewgrab::set_propertyvalue(&property, element, value);
  // The subarray is applied before the mode is set to on. If that fails, the mode keeps its old
  // value and no group is raised.
  if (&property == &property_at(prop_index::subarray_mode) && value == propvalue::off_on::on) {
    if (const result applied = apply_subarray(); applied.failed()) return applied;
  }
  property.set_value(value);
  m_changes.raise(k_geometryChanges, prop_group::subarray);
  return viewgrab::set_propertyvalue(&property, element, value);
}

// Both groups are raised because direct mode takes the on choice away from the subarray, and
// regions and image sizes depend on the subarray mode.
result viewdirect::set_system_value(zyra_property& property, uint32_t element, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  if (&property != &property_at(prop_index::primary_buffer_mode)) return ZYRAERR_NOTIMPLEMENT;
  property.set_value(value);
  m_changes.raise(k_geometryChanges);
  return viewgrab::set_propertyvalue(&property, element, value);
}

result viewdirect::set_output_value(zyra_property& property, uint32_t element, double value) {
  if (const result oriented = set_outputdata_orientation(&property, value); oriented.failed()) return oriented;
  return viewgrab::set_propertyvalue(&property, element, value);
}

// The colour type follows the camera kind; the bit depth is whatever the grabber is set up for.
result viewdirect::set_outputdata_orientation(zyra_property* property, double value) {
  if (const result writable = check_writable(*property); writable.failed()) return writable;
  if (const result valid = check_valid(*property, value); valid.failed()) return valid;
  if (property == &property_at(prop_index::colortype)) return ZYRAERR_NOTIMPLEMENT;
  if (property == &property_at(prop_index::bit_per_channel)) {
    property->set_value(value);
    return ZYRA_OK;
  }
  return viewgrab::set_outputdata_orientation(property, value);
}

// ---- Private blocks ----

result viewdirect::access_extparam(std::span<uint8_t> block, int32_t request) {
  const uint32_t id = static_cast<uint32_t>(read_int(block, 4));
  const bool serial = id == k_serialBlockId;
  if (id != k_geometryBlockId && !serial) return ZYRAERR_UNKNOWNPARAMID;
  if (serial) {
    if (static_cast<int32_t>(block.size()) < k_serialBlockLeast) return ZYRAERR_INVALIDPARAM;
    if (m_serialMode != direct_serial::private_block) return ZYRAERR_NOTSUPPORT;
  }
  result answer = ZYRA_OK;
  if ((request & k_writeBlock) != 0) answer = serial ? write_serial(block) : write_geometry(block);
  if (answer.succeeded() && (request & k_readBlock) != 0) answer = serial ? read_serial(block) : read_geometry(block);
  return answer.failed() ? result{ZYRAERR_UNKNOWNPARAMID} : answer;
}

namespace {

// A mask that selects none of the bits in 0x3FFF, such as the 0 of a freshly cleared block, asks
// for all fields.
uint32_t geometry_request(std::span<const uint8_t> block) {
  const uint32_t mask = static_cast<uint32_t>(read_int(block, k_requestMaskOffset));
  return (mask & k_geometryAllFields) == 0 ? k_geometryAllFields : mask;
}

// A block of 60 to 63 bytes is read as if its missing bytes were 0.
std::array<uint8_t, k_geometryBlockBytes> geometry_copy(std::span<const uint8_t> block) {
  std::array<uint8_t, k_geometryBlockBytes> copy{};
  std::memcpy(copy.data(), block.data(), std::min<size_t>(block.size(), copy.size()));
  return copy;
}

}  // namespace

// A geometry that would size frames by zero, overflow the frame bytes, or change the layout of
// frames the grabber is already set up for is refused whole.
bool viewdirect::geometry_acceptable(const geometry_values& proposed) {
  // proposed runs parallel to geometry_fields, so a member's row index is also the index of its
  // value. Ask only for members that have a row; otherwise the index lies past the last one.
  const auto value = [&](int32_t viewdirect::*member) {
    const std::span<const private_field> fields = geometry_fields();
    const auto found = std::ranges::find(fields, member, &private_field::member);
    return proposed[static_cast<size_t>(found - fields.begin())];
  };
  const int32_t width = value(&viewdirect::m_width);
  const int32_t height = value(&viewdirect::m_height);
  const int32_t bits = value(&viewdirect::m_bitDepth);
  if (width < 1 || height < 1 || bits < 1 || bits > k_largestBits) return false;
  // The widest row: three samples of a colour pixel, tripled again for the colour families.
  const int64_t sampleBytes = (bits - 1) / 8 + 1;
  // For 2048 x 1024 at 12 bits a sample takes (12 - 1) / 8 + 1 = 2 bytes, and 2048 * 1024 * 2 * 9
  // = 37,748,736 stays below INT32_MAX.
  if (int64_t{width} * height * sampleBytes * 3 * 3 > INT32_MAX) return false;
  // An idle view may take any geometry that passed the size tests. Otherwise a write may still
  // change offsets, taps or the grabber option, but not size, depth, colour kind or sensor kind.
  if (check_idle(*this).succeeded()) return true;
  const bool layoutChanged = width != m_width || height != m_height || bits != m_bitDepth ||
                             value(&viewdirect::m_colorKind) != m_colorKind ||
                             value(&viewdirect::m_sensorKind) != m_sensorKind;
  zyra_property& buffers = property_at(prop_index::primary_buffer_mode);
  // Even an unchanged layout is refused if the update after the write would reset something in
  // use: an active subarray would go off, and direct buffers back to auto.
  const bool rebuildResets = property_at(prop_index::subarray_mode).get_int() == propvalue::off_on::on ||
                             (buffers.is_readable() && buffers.get_int() == propvalue::primary_buffer_mode::direct);
  return !layoutChanged && !rebuildResets;
}

// Builds a full set of values, from the block where the mask selects a field and from the current
// member elsewhere, and judges it as a whole before a member changes. With mask 0x4 and a width of
// 1024, the new width is tested against the present height and depth.
result viewdirect::write_geometry(std::span<uint8_t> block) {
  if (static_cast<int32_t>(block.size()) < k_geometryBlockLeast) return ZYRAERR_UNKNOWNPARAMID;
  const std::array<uint8_t, k_geometryBlockBytes> copy = geometry_copy(block);
  const uint32_t mask = geometry_request(copy);
  const std::span<const private_field> fields = geometry_fields();
  geometry_values proposed{};
  for (size_t index = 0; index < fields.size(); ++index) {
    const private_field& field = fields[index];
    proposed[index] = (mask & field.bit) != 0 ? read_int(copy, field.offset) : this->*(field.member);
  }
  if (!geometry_acceptable(proposed)) return ZYRAERR_UNKNOWNPARAMID;
  if ((mask & fields.back().bit) != 0) {
    m_grabber->set_item10012f3(proposed.back()).ignore();  // what the bridge makes of it is its own
  }
  for (size_t index = 0; index < fields.size(); ++index) this->*(fields[index].member) = proposed[index];
  m_sensorWidth = m_width;
  m_sensorHeight = m_height;
  if (is_capturing()) {
    m_changes.m_pendingMask1 = every_prop_group.value();
    m_changes.m_pendingMask2 = every_prop_group.value();
  }
  // Setting m_opening makes the updaters rebuild attributes and reset values for the new geometry.
  // It is cleared again even if the update fails; the new members stay in that case.
  m_opening = true;
  const result updated = update_properties();
  m_opening = false;
  return updated.failed() ? updated : result{ZYRA_OK};
}

// Works on a padded copy and copies back no more than the block holds. A request mask of 0 comes
// back as 0x3FFF, and the twelve field bits, 0xFFF, are added to the answered mask the host passed
// in.
result viewdirect::read_geometry(std::span<uint8_t> block) {
  if (static_cast<int32_t>(block.size()) < k_geometryBlockLeast) return ZYRAERR_UNKNOWNPARAMID;
  std::array<uint8_t, k_geometryBlockBytes> copy = geometry_copy(block);
  const uint32_t mask = geometry_request(copy);
  uint32_t answered = static_cast<uint32_t>(read_int(copy, k_answeredMaskOffset));
  write_int(copy, k_requestMaskOffset, static_cast<int32_t>(mask));
  for (const private_field& field : geometry_fields()) {
    if ((mask & field.bit) == 0) continue;
    answered |= field.bit;
    write_int(copy, field.offset, this->*(field.member));
  }
  write_int(copy, k_answeredMaskOffset, static_cast<int32_t>(answered));
  std::memcpy(block.data(), copy.data(), std::min<size_t>(block.size(), copy.size()));
  if (block.size() > copy.size()) block[copy.size()] = 0;
  return ZYRA_OK;
}

// The port takes the setting as one text, so fields outside the mask are filled from the stored
// members. The answered mask is cleared first; after a refusal by the port the host finds no field
// marked.
result viewdirect::write_serial(std::span<uint8_t> block) {
  const uint32_t mask = static_cast<uint32_t>(read_int(block, k_requestMaskOffset)) & 0xFF;
  write_int(block, k_answeredMaskOffset, 0);
  std::array<int32_t, 4> settings{};
  const std::span<const private_field> fields = serial_fields();
  for (size_t index = 0; index < fields.size(); ++index) {
    settings[index] =
        (mask & fields[index].bit) != 0 ? read_int(block, fields[index].offset) : this->*(fields[index].member);
  }
  char text[64];
  // The baud rate goes out in hundreds: the starting values 9600, 0, 8 and 0 become "96,n,8,0". A
  // parity code without a letter of its own is sent as 'n'.
  std::snprintf(text, sizeof text, "%d,%c,%d,%d", settings[0] / k_baudUnit, parity_letter(settings[1]), settings[2],
                settings[3]);
  const result sent = m_port->set_serial_settings(text);
  if (sent.failed()) return sent;
  uint32_t answered = 0;
  // The members follow only after the port has accepted the text, so a refused setting does not
  // show up in read_serial.
  for (size_t index = 0; index < fields.size(); ++index) {
    if ((mask & fields[index].bit) == 0) continue;
    this->*(fields[index].member) = settings[index];
    answered |= fields[index].bit;
  }
  // The time-out lies at byte 32, just past the shortest block, and is taken from a block of
  // exactly 36 bytes. It is stored here and is not part of the text for the port.
  if (block.size() == k_serialBlockWithTimeout && (mask & k_serialTimeoutBit) != 0) {
    m_serialTimeout = read_int(block, k_serialTimeoutOffset);
    answered |= k_serialTimeoutBit;
  }
  write_int(block, k_answeredMaskOffset, static_cast<int32_t>(answered));
  return sent;
}

// Reports the stored members without asking the port. Unlike write_serial it keeps the answered
// bits the host passed in, so the host must clear them to tell which fields this call filled.
result viewdirect::read_serial(std::span<uint8_t> block) {
  const uint32_t mask = static_cast<uint32_t>(read_int(block, k_requestMaskOffset)) & 0xFF;
  uint32_t answered = static_cast<uint32_t>(read_int(block, k_answeredMaskOffset));
  for (const private_field& field : serial_fields()) {
    if ((mask & field.bit) == 0) continue;
    write_int(block, field.offset, this->*(field.member));
    answered |= field.bit;
  }
  if (block.size() == k_serialBlockWithTimeout && (mask & k_serialTimeoutBit) != 0) {
    write_int(block, k_serialTimeoutOffset, m_serialTimeout);
    answered |= k_serialTimeoutBit;
  }
  write_int(block, k_answeredMaskOffset, static_cast<int32_t>(answered));
  return ZYRA_OK;
}

}  // namespace zyra

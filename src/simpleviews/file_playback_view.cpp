#include "simpleviews/file_playback_view.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <type_traits>

#include "frames/frame_layout.h"
#include "viewcore/legacy_tables.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/fixed_sensor.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

// Vendor and model stay as the base view sets them; the camera version is the player's own.
constexpr int32_t k_identityBytes = 32;
constexpr std::array<identity_row, 3> k_identityRows{{
    {.stringId = GRABSTR_BUS, .text = identity_text::bus, .bytes = k_identityBytes},
    {.stringId = GRABSTR_CAMERAID, .text = identity_text::camera_id, .bytes = k_identityBytes},
    {.stringId = GRABSTR_DRIVERVERSION, .text = identity_text::driver_version, .bytes = k_identityBytes},
}};

constexpr int32_t k_leastApiLevel = 310;
constexpr int32_t k_regionStep = 8;
constexpr int32_t k_eightBits = 8;
constexpr uint32_t k_colourBitsType = 4;
constexpr uint32_t k_playbackFunctions = 0x101000;
constexpr int32_t k_legacySoftwareTrigger = 32;
// The bridge's event of a played frame: the frame bits and the request for the next.
constexpr uint32_t k_playedFrame = 0x80;
constexpr uint32_t k_nextFrameWanted = 0x2;

struct image_size_block {
  int32_t width;
  int32_t height;
  int32_t reserved[2];
};

// Records without padding compare byte for byte.
template <typename T>
bool same_bytes(const T& a, const T& b) {
  static_assert(std::has_unique_object_representations_v<T>);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool is_colour_family(const imageformat& format) { return imageformat_is_colour(format.code); }
int32_t format_bits(const imageformat& format) {
  return static_cast<int32_t>(format.code & pixelcode::sample_bits_mask);
}
uint32_t format_family(const imageformat& format) { return format.code & pixelcode::family_mask; }
bool is_bgr_datatype(uint32_t type) { return type == legacy_datatype::bgr24 || type == legacy_datatype::bgr48; }

// Bytes of one row: three samples a pixel in colour, each in whole bytes.
int64_t row_bytes(int32_t width, bool colour, int32_t bits) {
  const int64_t sampleBytes = ((std::max(bits, 1) - 1) >> 3) + 1;
  return (colour ? 3 : 1) * int64_t{width} * sampleBytes;
}

// The data types a colour file can be delivered in: the colour order, and whether the samples
// shrink to 8 bits or keep the file's.
struct colour_datatype {
  uint32_t type;
  int32_t colourType;
  bool eightBits;
};
constexpr colour_datatype k_colourDatatypes[] = {
    {.type = legacy_datatype::bgr24, .colourType = propvalue::colortype::bgr, .eightBits = true},
    {.type = legacy_datatype::bgr48, .colourType = propvalue::colortype::bgr, .eightBits = false},
    {.type = legacy_datatype::rgb24, .colourType = propvalue::colortype::rgb, .eightBits = true},
    {.type = legacy_datatype::rgb48, .colourType = propvalue::colortype::rgb, .eightBits = false},
};

constexpr std::array<int32_t, 2> k_triggerSources{propvalue::trigger_source::internal,
                                                  propvalue::trigger_source::software};
constexpr std::array<int32_t, 2> k_colourTypes{propvalue::colortype::rgb, propvalue::colortype::bgr};
constexpr flags<prop_attr> k_derived = prop_attr::readable | prop_attr::not_fixed;
constexpr publish_options k_fixed{.attributes = prop_attr::readable | prop_attr::needs_device,
                                  .access = capture_access::none};

}  // namespace

std::unique_ptr<viewbase> viewfile_create(grabbase3* grabber) {
  auto view = std::make_unique<viewfile>();
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  return view;
}

viewfile::viewfile() {
  m_state.set(view_state::legacy_inquiry_unsupported);
  m_viewFlags.set(grab_view_flag::callback_at_open);
  m_apiLevel = k_leastApiLevel;
}

viewfile::~viewfile() {
  stop_workers(false);
  stop_pipelink();
}

bool viewfile::attach_grabber(grabbase3* grabber, grabbase3* port) {
  if (!viewgrab::attach_grabber(grabber, port)) return false;
  m_identity.read(*this, *m_grabber, k_identityRows);
  m_textCameraVersion = "1.0";
  read_image_size();
  // The pixel types offered follow the capability words, so these come first: without them IMAGE
  // PIXEL TYPE stays unreadable and no capture could start before a frame has been played.
  update_capabilities().ignore();  // always answers 1
  update_image_attributes(true);
  publish_modes(property_at(prop_index::binning), std::array<int32_t, 1>{1}, k_fixed);
  publish_list(property_at(prop_index::trigger_source), k_triggerSources,
               {.attributes = prop_attr::readable | prop_attr::writable});
  m_bitstype = k_colourBitsType;
  return true;
}

// A size the bridge cannot mean keeps the default, or a frame would be sized by it.
void viewfile::read_image_size() {
  image_size_block size{};
  if (m_grabber->get_image_size(&size, sizeof size).failed()) return;
  if (size.width < 1 || size.height < 1) return;
  const imageformat format = bridge_format();
  if (row_bytes(size.width, is_colour_family(format), format_bits(format)) * size.height > INT32_MAX) return;
  m_width = size.width;
  m_height = size.height;
}

imageformat viewfile::bridge_format() {
  imageformat format{};
  if (m_grabber->get_pixel_format(&format).failed()) format = imageformat{};
  return format;
}

result viewfile::get_device_pixelformat(imageformat& format) {
  format = imageformat{};
  return m_grabber->get_pixel_format(&format);
}

// ---- Image properties ----

void viewfile::update_image_attributes(bool values) {
  imageformat format{};
  const bool formatRead = !m_grabber->get_pixel_format(&format).failed();
  if (!formatRead) format = imageformat{};
  const int32_t bits = format_bits(format);
  const bool colour = is_colour_family(format);

  zyra_property& colourType = property_at(prop_index::colortype);
  colourType.clear_valuelist();
  int32_t colourValue = propvalue::colortype::b_w;
  if (colour) {
    publish_modes(colourType, k_colourTypes,
                  {.attributes = prop_attr::readable | prop_attr::writable, .access = capture_access::none});
    colourValue = is_bgr_datatype(m_datatype) ? propvalue::colortype::bgr : propvalue::colortype::rgb;
  } else {
    publish_modes(colourType, std::array<int32_t, 1>{propvalue::colortype::b_w},
                  {.attributes = prop_attr::readable, .access = capture_access::none});
  }
  zyra_property& bitDepth = property_at(prop_index::bit_per_channel);
  bitDepth.clear_valuelist();
  publish_list(bitDepth, std::array<int32_t, 1>{std::max(bits, k_eightBits)}, k_fixed);
  bitDepth.set_value(bits);
  colourType.set_value(colourValue);
  update_pixeltype_values(true, true).ignore();  // a view without pixel types keeps none

  const int64_t rowBytes = row_bytes(m_width, colourValue != propvalue::colortype::b_w, bits);
  const auto show = [&](uint32_t index, double shown) {
    zyra_property& property = property_at(index);
    property.set_attribute(k_derived);
    property.set_value(shown);
  };
  for (uint32_t index : {prop_index::image_width, prop_index::frame_width}) show(index, m_width);
  for (uint32_t index : {prop_index::image_height, prop_index::frame_height}) show(index, m_height);
  for (uint32_t index : {prop_index::image_rowbytes, prop_index::frame_rowbytes}) {
    show(index, static_cast<double>(rowBytes));
  }
  for (uint32_t index : {prop_index::image_framebytes, prop_index::frame_framebytes}) {
    show(index, static_cast<double>(rowBytes * m_height));
  }
  publish_fixed(property_at(prop_index::image_top_offset_bytes), 0, {.attributes = k_derived});

  // The frame path reads the recorded geometry while a capture runs, and this rebuild comes with
  // every played frame: the capture keeps the geometry it was set up with, also while its stop
  // lets the record file's writer write the last frames, which a late played frame may overtake.
  if (!values || is_capturing() || is_record_linked()) return;
  // Without the bridge's format the frames would be sized for pixels of no bytes, while the bridge
  // still copies whole ones: the geometry stored before stays.
  if (!formatRead) return;
  subarraylimits limits{};
  frameregion full{};
  frameregion region{};
  if (get_binned_subarraylimits(limits, 0, 0).failed() || !calc_binned_regions(limits, full, region)) return;
  // The host locks frames without the view mutex and reads the recorded geometry then, while a
  // played frame brings this rebuild on the bridge's thread: the record is written only when it
  // changes, so frames of an unchanged format are never read against a write.
  const recorded_geometry geometry{.format = format, .full = full, .region = region};
  if (m_recordedGeometry && same_bytes(*m_recordedGeometry, geometry)) return;
  store_imageformat(format, full, region, 0).ignore();
  m_recordedGeometry = geometry;
}

result viewfile::update_changedgroups() {
  if (m_opening) {
    m_changes.take(false);
    update_image_attributes(true);
    return ZYRA_OK;
  }
  // The bridge may have changed its format since the last update, so the block is rebuilt every
  // time, and COLORTYPE follows the current data type again.
  const group_changes changes = m_changes.take(false);
  update_image_attributes(changes.values.has_any(prop_group::image_format));
  return ZYRA_OK;
}

result viewfile::update_capabilities() {
  const imageformat format = bridge_format();
  const bool eight = format_bits(format) == k_eightBits;
  uint32_t type = eight ? legacy_datatype::mono8 : legacy_datatype::mono16;
  if (format_family(format) == pixelcode::family_rgb) type = eight ? legacy_datatype::rgb24 : legacy_datatype::rgb48;
  if (format_family(format) == pixelcode::family_bgr) type = eight ? legacy_datatype::bgr24 : legacy_datatype::bgr48;
  m_datatype = m_datatypeCaps = type;
  m_legacyCaps = 0;
  m_functionCaps = k_playbackFunctions;
  m_bitstype = m_bitstypeCaps = k_colourBitsType;
  m_legacyCapsExtra = 0;
  return ZYRA_OK;
}

result viewfile::set_datatype(uint32_t type) {
  if ((type & m_datatypeCaps) == 0) return ZYRAERR_INVALIDPARAM;
  imageformat format{};
  if (const result read = m_grabber->get_pixel_format(&format); read.failed()) return read;
  int32_t colourType = propvalue::colortype::b_w;
  int32_t bits = format_bits(format);
  if (is_colour_family(format)) {
    const auto* row = std::find_if(std::begin(k_colourDatatypes), std::end(k_colourDatatypes),
                                   [type](const colour_datatype& each) { return each.type == type; });
    if (row == std::end(k_colourDatatypes)) return ZYRAERR_INVALIDPARAM;
    colourType = row->colourType;
    if (row->eightBits) bits = k_eightBits;
  }
  property_at(prop_index::colortype).set_value(colourType);
  property_at(prop_index::bit_per_channel).set_value(bits);
  m_datatype = type;
  return ZYRA_OK;
}

// ---- Geometry: the whole image, whatever the subarray says ----

result viewfile::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  limits = subarraylimits{};
  const bool current = horizontal == 0 && vertical == 0;
  if (!current && (horizontal < 1 || vertical < 1)) return ZYRAERR_UNREACH;
  limits.h_position = {.min = 0, .max = m_width - k_regionStep, .step = k_regionStep};
  limits.v_position = {.min = 0, .max = m_height - k_regionStep, .step = k_regionStep};
  limits.h_size = {.min = k_regionStep, .max = m_width, .step = k_regionStep};
  limits.v_size = {.min = k_regionStep, .max = m_height, .step = k_regionStep};
  return ZYRA_OK;
}

result viewfile::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  if (horizontal < 1 || vertical < 1) horizontal = vertical = 1;
  const result binned = get_binned_subarraylimits(limits, horizontal, vertical);
  scale_by_binning(limits, {.horizontal = horizontal, .vertical = vertical});
  if (binned.failed() || (limits.h_position.step == 0 && limits.h_size.step == 0)) {
    limits.h_position = {.min = 0, .max = m_width - 1, .step = 1};
    limits.h_size = {.min = 1, .max = m_width, .step = 1};
  }
  return binned;
}

bool viewfile::calc_binned_regions(const subarraylimits&, frameregion& full, frameregion& region) {
  full = frameregion{.width = m_width, .height = m_height};
  region = full;
  return true;
}

// ---- Property requests: the bridge first ----

result viewfile::prop_setvalue(uint32_t id, double value, int32_t option, bool all) {
  const result answer = m_grabber->set_property_value(static_cast<int32_t>(id), value);
  if (answer.code() == ZYRAERR_INVALIDPROPERTY) return viewgrab::prop_setvalue(id, value, option, all);
  return answer;
}

result viewfile::prop_getvalue(uint32_t id, double& value, int32_t option, bool all) {
  const result answer = m_grabber->get_property_value(static_cast<int32_t>(id), &value);
  if (answer.code() == ZYRAERR_INVALIDPROPERTY) return viewgrab::prop_getvalue(id, value, option, all);
  return answer;
}

result viewfile::read_hostvalue(uint32_t id, double& value, int32_t option, zyra_property*& read) {
  const result answer = m_grabber->get_property_value(static_cast<int32_t>(id), &value);
  if (answer.code() == ZYRAERR_INVALIDPROPERTY) return viewgrab::read_hostvalue(id, value, option, read);
  return answer;
}

result viewfile::prop_setgetvalue(uint32_t id, double& value, int32_t option, bool all) {
  const result set = m_grabber->set_property_value(static_cast<int32_t>(id), value);
  if (set.code() == ZYRAERR_INVALIDPROPERTY) return viewgrab::prop_setgetvalue(id, value, option, all);
  if (set.failed()) return set;
  return m_grabber->get_property_value(static_cast<int32_t>(id), &value);
}

// The caller's record may be shorter than ours; only what it holds is read and written back.
result viewfile::prop_getattr(std::span<uint8_t> block, bool all) {
  zyra_propattr record{};
  const size_t bytes = std::min(block.size(), sizeof record);
  std::memcpy(&record, block.data(), bytes);
  const result answer =
      m_grabber->get_property_attr(record.id, &record.min, &record.max, &record.step, &record.defaultValue);
  if (answer.code() == ZYRAERR_INVALIDPROPERTY) return viewgrab::prop_getattr(block, all);
  if (answer.succeeded()) std::memcpy(block.data(), &record, bytes);
  return answer;
}

result viewfile::forward_propertyitem(uint32_t id, void* item) {
  return m_grabber->setblock_item2007173(static_cast<int32_t>(id),
                                         static_cast<int64_t>(reinterpret_cast<intptr_t>(item)));
}

// The trigger source and colour type stay writable for the host's choice; the rest is the bridge's.
result viewfile::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  const bool ownChoice =
      property == &property_at(prop_index::trigger_source) || property == &property_at(prop_index::colortype);
  if (!ownChoice && !property->is_writable()) {
    return property->is_readable() ? ZYRAERR_NOTWRITABLE : ZYRAERR_NOTSUPPORT;
  }
  property->set_value(value, element);
  return viewbase::set_propertyvalue(property, element, value);
}

result viewfile::read_propertyvalue(zyra_property*, uint32_t) { return ZYRAERR_INVALIDPROPERTY; }

// ---- Triggers and pacing ----

result viewfile::triggermode_to_properties(int32_t code, triggermode_properties& properties) {
  properties = {.sensor_mode = propvalue::sensor_mode::area,
                .source = code == k_legacySoftwareTrigger ? propvalue::trigger_source::software
                                                          : propvalue::trigger_source::internal,
                .mode = 0,
                .active = 0};
  return ZYRA_OK;
}

result viewfile::fire_trigger(int32_t kind, int32_t argument) {
  if (argument != 0) return argument < 0 ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
  if (kind != 0 || !is_triggersource_software()) return ZYRAERR_NOTSUPPORT;
  return m_grabber->fire_trigger(0);
}

void viewfile::request_next_frame() {
  if (is_triggersource_internal() && is_capturing()) m_grabber->fire_trigger(0).ignore();  // a refusal ends playback
}

result viewfile::start_capture_hook(int32_t frames) {
  const result started = viewgrab::start_capture_hook(frames);
  if (started.failed()) return started;
  request_next_frame();
  return started;
}

// Runs on the bridge's thread. The rebuild takes the view mutex like any property change; the
// trigger and the owner are reached without it, since the bridge may report the next frame from
// inside the trigger.
void viewfile::on_grabber_event(uint32_t event, int32_t argument, double value) {
  if ((event & k_playedFrame) == 0) return viewgrab::on_grabber_event(event, argument, value);
  {
    sync_lock lock(m_viewMutex);
    update_image_attributes(true);
    update_capabilities().ignore();  // always answers 1
  }
  uint32_t remaining = event & ~k_playedFrame;
  if ((event & k_nextFrameWanted) != 0) {
    request_next_frame();
    remaining &= ~k_nextFrameWanted;
  }
  if (remaining != 0) viewgrab::on_grabber_event(remaining, argument, value);
}

result viewfile::prepare_firetrigger() { return ZYRA_OK; }
double viewfile::get_frameperiod() { return 0.0; }
result viewfile::set_readoutspeed(int32_t speed) { return speed == 1 ? result{ZYRA_OK} : result{ZYRAERR_OUTOFRANGE}; }
result viewfile::open_pipelink(int32_t kind) { return viewbase::open_pipelink(kind < 0 ? 1 : kind); }

}  // namespace zyra

/*
 * Presents a CoaXPress line-sensor camera as a view: it opens the camera behind a grabber, learns
 * what each sensor mode offers, works out windows and limits, and starts and stops capture. Model
 * flags, stamp settings and bundle heights gathered while opening steer the later geometry and
 * capture calls. The sensor-information step selects each image format in turn and stores its
 * calibration masks and test-pattern slots, which a later mode switch draws on. Region code
 * combines the register map's rectangle with the property table and then lets the grabber refine
 * the result. Capture setup leaves its outcome in m_acqCommand, which the start hook reads, so
 * setup has to come first.
 */
#include "linesensor/gen2iidc2/coax_line_view.h"

#include <algorithm>
#include <array>
#include <variant>

#include "base/camera_options.h"
#include "base/model_match.h"
#include "base/module_context.h"
#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "frames/frame_layout.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/subarray_geometry.h"
#include "linesensor/gen2base/line_buffer_fit.h"
#include "linesensor/gen2iidc2/line_capture.h"
#include "linesensor/gen2iidc2/line_limits.h"
#include "linesensor/gen2iidc2/model_settings.h"
#include "linesensor/gen2iidc2/view_rules.h"
#include "platform/time.h"
#include "viewcore/device_values.h"
#include "zyra/bridge.h"

namespace zyra {
namespace {

namespace pi = prop_index;

// The floor for m_apiLevel: a module level of 250 becomes 310, while 400 stays 400.
constexpr int32_t k_leastApiLevel = 310;
constexpr int32_t k_lostframeMarginMs = 100;
// Only models that match this pattern are looked up in the model table by finish_init().
constexpr std::string_view k_directModels = "Z50173-*";
// The channel's capability word: the grabber makes frame bundles itself.
constexpr uint32_t k_channelMakesBundles = 0x1000000;
// The older calls' function-domain words the host stamps give.
constexpr uint32_t k_functionStamps = 0x1 | 0x2;
// The register map's acquisition command that writes the stop (register value 1), and its
// capability bit.
constexpr int32_t k_commandStop = 2;
constexpr uint32_t k_commandStopCap = 0x2;
// This bit lies outside the low byte that start_capture_hook() tests, so 0x100 alone counts as "no
// frame count written" and 0x101 as "written".
constexpr uint16_t k_acqCountSet = 0x100;
constexpr uint16_t k_acqFrameCountWritten = 0x1;
// A new image format changes the window and the frame; a finished mode switch also changes what
// the mode decides: trigger, exposure, corrections and test pattern.
constexpr flags<prop_group> k_formatSwitched = prop_group::subarray | prop_group::image_format;
constexpr flags<prop_group> k_modeChanges = prop_group::sensor_mode | prop_group::trigger | prop_group::exposure |
                                            prop_group::subarray | prop_group::corrections | prop_group::image_format |
                                            prop_group::system;
// IMAGE SIZE information words.
constexpr size_t k_hsizeStepWord = 3;
constexpr size_t k_vsizeStepWord = 8;

// Every value of an axis in sensor pixels.
void scale_axis(int_limits& position, int_limits& size, int32_t factor) {
  // A step of 0 stays 0 after scaling, and get_subarray_limits() relies on that to recognise an
  // axis without a step. With factor 2, limits of 4 to 2048 in steps of 4 become 8 to 4096 in
  // steps of 8.
  for (int_limits* each : {&position, &size}) {
    each->min *= factor;
    each->max *= factor;
    each->step *= factor;
  }
}

// A position anywhere along the axis and any size from one pixel.
void single_steps(int_limits& position, int_limits& size) {
  // Reads size.max, so the size must already be scaled: a maximum of 4096 gives positions 0 to
  // 4095. The size's own maximum is kept.
  position = {.min = 0, .max = size.max - 1, .step = 1};
  size.min = size.step = 1;
}

}  // namespace

// Returns null on a missing grabber, an unreadable channel, a channel without the coaxial IIDC2
// feature, or a failed attach or open. In the last two cases the unique_ptr destroys the
// half-built view on the way out.
std::unique_ptr<viewbase> viewxline2coax::create(const char* registryPath, grabbase3* grabber) {
  if (grabber == nullptr) return nullptr;
  grab_channel_info channel{};
  if (grabber->get_channel_info(&channel).failed()) return nullptr;
  if ((static_cast<uint32_t>(channel.feature_mask) & GRABCHANNEL_COAXIAL_IIDC2) == 0) return nullptr;
  camera_options options{};
  // Set before the module options are loaded into the same object.
  options.m_lostframeMargin = k_lostframeMarginMs;
  load_module_options(registryPath != nullptr ? registryPath : "", nullptr, options, nullptr, true);
  xline2caminfo info{};
  // A camera that does not report its model or version is still opened; the failed read is
  // deliberately ignored.
  grabber->get_string(GRABSTR_MODEL, info.model, sizeof info.model).ignore();
  grabber->get_string(GRABSTR_CAMERAVERSION, info.version, sizeof info.version).ignore();
  // A reply that fills the whole buffer might lack a terminator, so the last byte is forced to
  // zero before the strings are used.
  info.model[sizeof info.model - 1] = '\0';
  info.version[sizeof info.version - 1] = '\0';
  auto view = std::make_unique<viewxline2coax>();
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  if (!view->open_camera(&options, info, 0)) return nullptr;
  return view;
}

viewxline2coax::viewxline2coax() = default;

// The calibration worker calls back into this view: it stops before the members go.
viewxline2coax::~viewxline2coax() { calibration_worker().cancel(); }

// The null test comes first because the model text may not be set yet; without one the answer is
// false.
bool viewxline2coax::is_z50173() const {
  return m_textModel != nullptr && match_model_pattern(m_textModel, k_directModels);
}

// After the base has identified the camera this cannot fail; what follows only gathers flags.
// Bundling by the grabber is the fallback, noted only when the camera's own frame bundle mode is
// absent or lacks a needed choice.
bool viewxline2coax::identify_camera(int32_t flags) {
  if (!viewxline2iidc2::identify_camera(flags)) return false;
  m_apiLevel = std::max(module_context::get().api_level(), k_leastApiLevel);
  const auto flags6 = m_cameraOptions->m_flags6;
  if (flags6.has(camera_flags6::device_memory_access)) m_modelFlags |= coax_model_flag::device_memory;
  if (flags6.has(camera_flags6::force_extra_primary_buffer)) m_modelFlags |= coax_model_flag::direct_when_recording;
  m_stampEnabled = m_cameraOptions->m_enableDept4Imagestamp != 0 ? 1 : 0;
  if (iidc2feature* bundles = m_regmap->feature(feature_id::frame_bundle_mode);
      bundles != nullptr && bundles->present()) {
    // The choices are read from the feature's cache below, so the cache is refreshed first.
    m_regmap->reload(*bundles);
    // With a gate both low bits must be offered, otherwise bit 0 is enough. A low word of 0x1
    // therefore passes without a gate, but with one 0x1 & 0x3 is not 0x3 and the grabber is
    // considered instead.
    const uint32_t needed = bundles->has(inquiry_bit::gate) ? 0x3u : 0x1u;
    const enum_cache* choices = std::get_if<enum_cache>(&bundles->cache);
    if (choices != nullptr && (choices->low_word() & needed) == needed) return true;
  }
  if ((m_channelInfo.features & k_channelMakesBundles) != 0) m_modelFlags |= coax_model_flag::grabber_bundles;
  return true;
}

bool viewxline2coax::read_capabilities(int32_t) {
  iidc2feature* gains = m_regmap->feature(feature_id::array_of_gain);
  const array_cache* array = gains != nullptr && gains->present() ? std::get_if<array_cache>(&gains->cache) : nullptr;
  // The number of dimension words is checked before the first dimension is read. A missing
  // feature, or a first dimension of 1 or less, leaves m_gainChannels as it was.
  if (array != nullptr && array->dimensionWords > 1 && array->dimensions[0] > 1)
    m_gainChannels = static_cast<int32_t>(array->dimensions[0]);
  return true;
}

bool viewxline2coax::make_id_strings() {
  read_iidc2_line_identity(m_identity, *this, *m_grabber, *m_regmap);
  load_model_features();
  return true;
}

bool viewxline2coax::detect_sensor_mode() {
  const uint32_t caps = m_regmap->get_image_format_caps();
  // TDI wins when the camera offers both TDI and line; with neither, m_driverWord keeps its value.
  if ((caps & mode_format::tdi_cap) != 0) {
    m_driverWord = line_sensor_mode::tdi;
  } else if ((caps & mode_format::line_cap) != 0) {
    m_driverWord = line_sensor_mode::line;
  }
  return true;
}

// Succeeds only if the acquisition command capabilities can be read; a mask of zero still counts
// as read.
bool viewxline2coax::finish_init() {
  if (const coax_model_row* row = is_z50173() ? find_coax_model(m_textModel) : nullptr) {
    m_modelFlags |= row->modelFlags;
    m_versionList = row->limitedVersions;
    m_unitAligned = row->unitAligned;
    // The override is kept apart from the current height because load_sensor_info() passes it to
    // offered_bundle_range() and may then replace m_linesPerFrame with the range's default.
    m_linesPerFrameOverride = row->linesPerFrame;
    m_linesPerFrame = row->linesPerFrame;
    m_stopDelayMs = row->stopDelayMs;
    // A row can only switch stamps on; a row without them leaves the option taken in
    // identify_camera() in force.
    if (row->stamps) m_stampEnabled = 1;
  }
  return m_regmap->get_acquisition_command_caps().has_value();
}

result viewxline2coax::load_device_block() { return keep_limited_version(m_versionList); }

// The order matters: visiting the modes can replace the unit size, the bundle range is computed
// from the resulting height, and the sensor size is copied from the unit size only after that.
result viewxline2coax::load_sensor_info() {
  if (m_opened != 0) m_regmap->load_all_features();
  const std::optional<iidc2regionlimits> info = m_regmap->get_image_size_info();
  if (!info) return ZYRAERR_UNREACH;
  const camera_size_info sizes = size_info_of(*info);
  m_unitWidth = sizes.hsizeMax;
  m_unitHeight = sizes.vsizeMax;
  const uint32_t caps = m_regmap->get_image_format_caps();
  if (caps != 0) record_mode_formats(caps);
  if (const std::optional<line_bundle_range> range =
          offered_bundle_range(caps, m_unitHeight, m_linesPerFrameOverride)) {
    m_lineBuffer = *range;
    m_linesPerFrame = range->defaultHeight;
    // Needs m_lineBuffer filled, and asks the register map for size and pixel format, so it runs
    // after record_mode_formats() has selected the camera's own format again.
    fit_line_buffer();
  }
  if (m_regmap->has_zigzag_sensor_config()) load_zigzag_geometry(*m_regmap, m_zigzag);
  m_sensorWidth = m_unitWidth;
  m_sensorHeight = m_unitHeight;
  finish_sensor_info();
  return ZYRA_OK;
}

// Each mode's image format is visited for what a mode switch gives back, then the camera's own
// format and test pattern are selected again.
void viewxline2coax::record_mode_formats(uint32_t formatCaps) {
  // Both are read before the loop, which changes the format as it goes; afterwards the camera's
  // own choice could no longer be told.
  const std::optional<int32_t> noted = m_regmap->get_image_format();
  const std::optional<int32_t> pattern = m_regmap->get_test_pattern();
  struct visit {
    uint32_t capability;
    int32_t type;
    line_mode_slot slot;
  };
  constexpr visit k_visits[] = {{mode_format::area_cap, mode_format::area_type, line_mode_slot::area},
                                {mode_format::line_cap, mode_format::line_type, line_mode_slot::line},
                                {mode_format::tdi_cap, mode_format::tdi_type, line_mode_slot::tdi}};
  bool selected = false;
  for (const visit& each : k_visits) {
    if ((formatCaps & each.capability) == 0) continue;
    // A format the camera refuses is skipped like one it does not offer, and its recorded slot
    // stays untouched.
    if (!m_regmap->set_image_format(each.type)) continue;
    selected = true;
    const auto slot = static_cast<size_t>(each.slot);
    record_mode_settings(*m_regmap, each.type, m_sensorModes[slot]);
    // A camera found in TDI takes its unit size from the area format, since the size read earlier
    // belonged to TDI. An unreadable starting format never compares equal, so the size is then
    // left alone.
    if (each.slot == line_mode_slot::area && noted == mode_format::tdi_type) {
      if (const std::optional<iidc2regionlimits> info = m_regmap->get_image_size_info()) {
        m_unitWidth = size_info_of(*info).hsizeMax;
        m_unitHeight = size_info_of(*info).vsizeMax;
      }
    }
    m_testPatternParams[slot] = load_test_pattern_slots(*m_regmap);
    // The masks name each control value by its own bit: 0x4 a calibration (16), 0x10 a store.
    const auto mask_of = [&](feature_id id) -> uint32_t {
      iidc2feature* control = m_regmap->feature(id);
      if (control == nullptr || !control->present()) return 0;
      // The capabilities belong to the format just selected, so the control is reloaded rather
      // than answered from what an earlier format left.
      m_regmap->reload(*control);
      return (id == feature_id::bgs_control ? m_regmap->get_bgs_control_caps() : m_regmap->get_shc_control_caps())
          .value_or(0);
    };
    const uint32_t bgs = mask_of(feature_id::bgs_control);
    const uint32_t shc = mask_of(feature_id::shc_control);
    // Index 0 is what calibration_caps() reads; index 2 keeps the area masks and index 1 the TDI
    // masks, for switch_sensor_mode() to copy into index 0.
    if (each.slot == line_mode_slot::area) {
      m_bgsCaps[2] = bgs;
      m_shcCaps[2] = shc;
    } else {
      m_bgsCaps[0] = bgs;
      m_shcCaps[0] = shc;
      if (each.slot == line_mode_slot::tdi) {
        m_bgsCaps[1] = bgs;
        m_shcCaps[1] = shc;
      }
    }
  }
  // Written back only if the loop really changed the format and the original is known. The test
  // pattern follows the format, and a pattern of 0 is not written.
  if (selected && noted) m_regmap->set_image_format(*noted);
  if (pattern && *pattern != 0) m_regmap->set_test_pattern(*pattern);
  // A height of 1 means no area size replaced the single line, so the height is derived from
  // exposure time and line interval instead.
  if (noted == mode_format::tdi_type && m_unitHeight == 1) {
    m_unitHeight = tdi_stage_count(m_regmap->get_value(feature_id::exposure_time), m_regmap->get_line_interval());
  }
}

// The grabber's line buffer bounds the bundle: its minimum and step hold, its maximum lowers ours.
void viewxline2coax::fit_line_buffer() {
  // A maximum of 0 means there is no bundle range to fit.
  if (m_lineBuffer.maximum == 0) return;
  const std::optional<iidc2regionlimits> info = m_regmap->get_image_size_info();
  frameregion line{};
  if (info) {
    line.width = static_cast<int32_t>((*info)[k_hsizeStepWord]);
    line.height = static_cast<int32_t>((*info)[k_vsizeStepWord]);
  }
  imageformat device{};
  get_device_pixelformat(device).ignore();
  line.format = device;
  if (m_grabber != nullptr) m_grabber->refine_region_settings(&line);  // a grabber that cannot keeps the line
  // The extra pixels may come from the grabber's refinement above, so the byte count is taken
  // after it. The braces widen the sum to 64 bits before adding.
  const int64_t pixels = int64_t{line.width} + line.row_extra_pixels;
  const int64_t bytes = device_line_bytes(device.code, device.flags, pixels);
  const line_buffer_heights asked{
      .minimum = m_lineBuffer.minimum, .maximum = m_lineBuffer.maximum, .step = m_lineBuffer.step};
  const std::optional<line_buffer_heights> fitted = ask_line_buffer(m_grabber, asked, bytes);
  // Stays empty when the grabber gives no answer, which fit_bundle_range() is told as such rather
  // than as zeros.
  std::optional<std::array<int32_t, 4>> answer;
  if (fitted) answer = std::array<int32_t, 4>{fitted->minimum, fitted->maximum, fitted->step, 0};
  m_lineBuffer = fit_bundle_range(m_lineBuffer, answer);
}

// Bundles exist where the camera offers a line or TDI mode; the height is not changed while a
// capture runs.
void viewxline2coax::update_bundle_height(const group_changes& changes) {
  zyra_property* bundle = m_properties.device(pi::sensor_mode_line_bundle_height);
  const zyra_property* mode = m_properties.device(pi::sensor_mode);
  // The property is published only while the view is opening; later group changes leave it alone.
  if (bundle == nullptr || mode == nullptr || !m_opening) return;
  if (!mode->is_validvalue(line_sensor_mode::line) && !mode->is_validvalue(line_sensor_mode::tdi)) return;
  if (!changes.attributes.none()) {
    // Access comes before the value, because the value step below is skipped while the property is
    // not readable.
    bundle->set_attribute(iidc2_attr::read_write);
    bundle->clear_accessflags();
    bundle->set_longrange(m_lineBuffer.minimum, m_lineBuffer.maximum, m_lineBuffer.step);
  }
  if (!changes.values.none() && bundle->is_readable()) {
    bundle->set_value(m_linesPerFrame, 0, true);
    bundle->set_default(m_lineBuffer.defaultHeight);
  }
}

// The camera takes the mode's image format; its calibrations are those the mode offers.
result viewxline2coax::switch_sensor_mode(int32_t mode) {
  const std::optional<line_mode_slot> slot = mode_slot_of(mode);
  if (!slot) return ZYRAERR_NOTSUPPORT;
  // Indexed by line_mode_slot, so the order here must follow that enumeration.
  constexpr int32_t k_formatOfSlot[] = {mode_format::area_type, mode_format::line_type, mode_format::tdi_type};
  // A refused format returns before any mask or change flag is touched, so the view still
  // describes the old mode.
  if (!m_regmap->set_image_format(k_formatOfSlot[static_cast<size_t>(*slot)])) return ZYRAERR_NOTSUPPORT;
  if (*slot == line_mode_slot::area) {
    m_bgsCaps[0] = m_bgsCaps[2];
    m_shcCaps[0] = m_shcCaps[2];
  } else if (*slot == line_mode_slot::tdi) {
    m_bgsCaps[0] = m_bgsCaps[1];
    m_shcCaps[0] = m_shcCaps[1];
  }
  update_capabilities().ignore();
  m_changes.raise(k_formatSwitched);
  restore_mode_settings().ignore();  // each setting answers for itself; the refresh reads them back
  // The camera is already in the new format when the test pattern fails, so the format groups are
  // raised even though an error is returned.
  if (result pattern = reapply_test_pattern(); pattern.failed()) {
    m_changes.raise(k_formatSwitched);
    return pattern;
  }
  m_changes.raise(k_modeChanges);
  return ZYRA_OK;
}

// The bundle acts through the property, which the regions, the line interval and the capture
// read; the camera is told nothing.
result viewxline2coax::set_bundle_height(int32_t lines) {
  m_linesPerFrame = lines;
  m_changes.raise(k_bundleChanges);
  return ZYRA_OK;
}

// No value means an area mode, where bundles do not apply; 0 means a line or TDI mode whose bundle
// property is missing or not readable. Callers must keep the two apart.
std::optional<int32_t> viewxline2coax::bundle_maximum() {
  if (!is_line_or_tdi_mode()) return std::nullopt;
  const zyra_property* bundle = m_properties.device(pi::sensor_mode_line_bundle_height);
  return bundle != nullptr && bundle->is_readable() ? truncated_int(bundle->get_max()) : 0;
}

result viewxline2coax::update_capabilities() {
  ZYRA_TRY(viewxline2base::update_capabilities());
  // Added after the base has worked out its own capabilities, and not at all if the base failed.
  if (m_stampEnabled != 0) m_functionCaps |= k_functionStamps;
  return ZYRA_OK;
}

result viewxline2coax::get_device_pixelformat(imageformat& format) {
  format = imageformat{};
  const int32_t type = pixel_format_type();
  const std::optional<int32_t> imageFormat = m_regmap->get_image_format();
  // An image format that cannot be read is treated as area.
  format.code =
      device_format_code(type, {.link = link_kind::coaxial,
                                .packed12Variant = (m_modelFlags & coax_model_flag::packed12_variant) != 0,
                                .areaFormat = imageFormat.value_or(mode_format::area_type) == mode_format::area_type});
  return ZYRA_OK;
}

void viewxline2coax::fill_region_limits(subarraylimits& limits, int32_t height) {
  // Without size information the limits are returned as they came in. The height counts only in
  // line and TDI modes, where vertical binning is also taken as 1.
  const std::optional<iidc2regionlimits> info = m_regmap->get_image_size_info();
  if (!info) return;
  int32_t h = 1;
  int32_t v = 1;
  get_currentbinning(h, v);
  if (is_line_or_tdi_mode()) v = 1;
  fill_binned_camera_limits(limits, size_info_of(*info), h, v,
                            is_line_or_tdi_mode() ? std::optional<int32_t>{height} : std::nullopt);
}

result viewxline2coax::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  limits = subarraylimits{};
  // Passing 0 for both factors asks for the current binning; a vertical factor still 0 after that
  // is refused.
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  if (vertical == 0) return ZYRAERR_UNREACH;
  const std::optional<iidc2regionlimits> info = m_regmap->get_image_size_info();
  if (!info) return ZYRAERR_UNREACH;
  fill_camera_limits(limits, size_info_of(*info), bundle_maximum());
  imageformat device{};
  get_device_pixelformat(device).ignore();
  limits.format = device;
  const int32_t sentStep = limits.h_size.step;
  if (m_grabber != nullptr) m_grabber->refine_region_limits(&limits);  // a grabber that cannot keeps them
  // The last position depends on the step, so it is recomputed if the grabber changed it. With a
  // maximum size of 4096 and a step raised from 4 to 16, it becomes 4080.
  if (limits.h_size.step != sentStep) limits.h_position.max = limits.h_size.max - limits.h_size.step;
  return ZYRA_OK;
}

result viewxline2coax::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  limits = subarraylimits{};
  // Both factors are written back to the caller, and one bad factor resets the pair: 0 and 2
  // become 1 and 1.
  if (horizontal < 1 || vertical < 1) horizontal = vertical = 1;
  ZYRA_TRY(get_binned_subarraylimits(limits, horizontal, vertical));
  // The limits arrive in binned pixels and leave in sensor pixels.
  scale_axis(limits.h_position, limits.h_size, horizontal);
  scale_axis(limits.v_position, limits.v_size, vertical);
  const bool area = !is_line_or_tdi_mode();
  int32_t unit = 0;
  if (area) {
    // An area window moves by the largest binning the camera offers.
    const zyra_property* binning = m_properties.device(pi::binning);
    // The unit is the product of both maxima: binning up to 4 and digital binning up to 2 give 8.
    // A height of 2048 then allows positions 0 to 2040 in steps of 8 and sizes from 8. An
    // unreadable binning gives 0, which the single-step rule below replaces.
    unit = binning != nullptr && binning->is_readable() ? truncated_int(binning->get_max()) : 0;
    if (const std::optional<double> digital = readable_value(m_properties, pi::digitalbinning_vert)) {
      const zyra_property* vert = m_properties.device(pi::digitalbinning_vert);
      unit *= truncated_int(vert->get_max());
    }
    limits.v_position = {.min = 0, .max = limits.v_size.max - unit, .step = unit};
    limits.v_size.min = limits.v_size.step = unit;
    if (limits.h_position.step == 0 && limits.h_size.step == 0) single_steps(limits.h_position, limits.h_size);
  }
  if (!area || (unit == 0 && limits.v_size.step == 0)) single_steps(limits.v_position, limits.v_size);
  return ZYRA_OK;
}

// Without a sub-array the window is the camera's image; a line bundle is as high as its property.
// The camera sends its image rectangle, which the binning group keeps at the subarray; the image
// is the subarray's place in it. Across, the grabber takes the whole of what the camera sends.
bool viewxline2coax::calc_binned_regions(const subarraylimits& limits, frameregion& window, frameregion& image) {
  // An unreadable rectangle gives a window of zero size, and a window still without width or
  // height at the end makes the call return false.
  const std::optional<iidc2rect> rect = m_regmap->get_image_rect();
  const int32_t width = rect ? static_cast<int32_t>(rect->hsize) : 0;
  const int32_t height =
      rect ? static_cast<int32_t>(std::max<uint32_t>(rect->vsize, m_regmap->stored_line_count())) : 0;
  const bool lines = is_line_or_tdi_mode();
  window.x = window.y = 0;
  window.width = width;
  window.height = height;
  image = window;
  if (readable_equals(m_properties, pi::subarray_mode, propvalue::off_on::on) &&
      !fit_subarray_window(limits, rect.value_or(iidc2rect{}), window, image))
    return false;
  // Done after the subarray is fitted, so in line and TDI modes the bundle height replaces
  // whatever height the fit produced.
  if (lines) window.height = image.height = current_int(m_properties, pi::sensor_mode_line_bundle_height);
  imageformat device{};
  get_device_pixelformat(device).ignore();
  window.format = device;
  if (m_grabber != nullptr && (device.code >> 28) != 0xA) m_grabber->refine_region_settings(&window);
  // The refinement may have narrowed the window, and the image must not reach beyond it.
  image.width = std::min(image.width, window.width);
  return window.width > 0 && window.height > 0;
}

// The subarray inside the camera's rectangle (x0, y0, Wc, Hc), all in binned pixels; false when
// it does not fit what the camera sends.
bool viewxline2coax::fit_subarray_window(const subarraylimits& limits, const iidc2rect& rect, frameregion& window,
                                         frameregion& image) {
  int32_t h = 1;
  int32_t v = 1;
  get_currentbinning(h, v);
  h = divisor_of(h);
  const bool lines = is_line_or_tdi_mode();
  v = lines ? 1 : divisor_of(v);
  // A property not in effect gives 0 for a position and its default for a size, which leaves that
  // axis unrestricted by a stale value; a missing property gives 0 for both.
  const auto effective_or = [&](uint32_t index, bool useDefault) -> int64_t {
    const zyra_property* property = m_properties.device(index);
    if (property == nullptr) return 0;
    if (property->is_effective()) return truncated_int(property->get_value());
    return useDefault ? truncated_int(property->get_default()) : 0;
  };
  const int64_t hpos = effective_or(pi::subarray_hpos, false);
  const int64_t vpos = effective_or(pi::subarray_vpos, false);
  const int64_t hsize = effective_or(pi::subarray_hsize, true);
  const int64_t vsize = effective_or(pi::subarray_vsize, true);
  const int64_t wc = window.width;
  const int64_t hc = window.height;
  // Compared in sensor pixels: 2048 binned pixels at binning 2 admit a width up to 4096. Line
  // modes skip the vertical test.
  if (hsize > wc * h || (!lines && vsize > hc * v)) return false;
  // Positions become relative to the camera's rectangle: 512 at binning 2 is 256, and with the
  // rectangle starting at 200 the image starts at 56.
  const int64_t x = hpos / h - rect.hpos;
  const int64_t y = vpos / v - rect.vpos;
  const int64_t w = hsize / h;
  const int64_t ht = vsize / v;
  // Down: the window starts on the position step and ends on the size step below the image.
  const int64_t pv = limits.v_position.step;
  const int64_t sv = limits.v_size.step;
  const int64_t bottom = y + ht;
  int64_t wy = 0;
  int64_t wh = hc;
  int64_t iy = y;
  if (pv != 0) {
    // Rounds down to the position step. Division in C++ truncates towards zero, so negatives need
    // their own branch: with step 4, 10 gives 8 and -3 gives -4.
    wy = y >= 0 ? y / pv * pv : -((-y + pv - 1) / pv * pv);
    iy = y - wy;
    wh = bottom - wy;
    if (sv != 0) {
      // Rounds the height up so the window still covers the image. For y 10, height 21 and
      // position step 4, the window starts at 8 and needs 23 lines; a size step of 8 makes that
      // 24.
      wh = (wh + sv - 1) / sv * sv;
      // An aligned window that would run past the limit falls back to the full height the camera
      // sends, with the image at its unshifted place.
      if (wy + wh > limits.v_size.max) {
        wy = 0;
        wh = hc;
        iy = y;
      }
    }
  } else if (sv != 0) {
    // Without a position step the window starts at 0, so it must reach the image's bottom edge: 31
    // lines with a size step of 8 become 32.
    wh = (bottom + sv - 1) / sv * sv;
  }
  // All checks come before the first write, so a false result leaves window and image as the
  // caller set them.
  if (x < 0 || y < 0 || w <= 0 || ht <= 0 || wy < 0 || wh < 0 || x + w > wc) return false;
  if (!lines && (wy + wh > hc || bottom > hc)) return false;
  window.x = 0;
  window.y = static_cast<int32_t>(wy);
  window.width = static_cast<int32_t>(wc);
  window.height = static_cast<int32_t>(wh);
  // The image is placed relative to the window: iy already has the window's start taken off.
  image.x = static_cast<int32_t>(x);
  image.y = static_cast<int32_t>(iy);
  image.width = static_cast<int32_t>(w);
  image.height = static_cast<int32_t>(ht);
  return true;
}

result viewxline2coax::setup_captureformat(int32_t& frames) {
  // Cleared first so that no bits from the previous capture survive; a negative frame count leaves
  // it at 0.
  m_acqCommand = 0;
  if (frames >= 0) {
    const std::optional<double> count = coax_frame_count(
        frames, is_line_or_tdi_mode(), readable_value(m_properties, pi::sensor_mode_line_bundle_height).value_or(1.0));
    m_acqCommand = k_acqCountSet;
    // A count that cannot be formed or written is no error here; the low byte just stays 0 and the
    // start command is chosen accordingly.
    if (count && m_regmap->set_acquisition_frame_count(*count)) m_acqCommand |= k_acqFrameCountWritten;
  }
  return viewgrab::setup_captureformat(frames);
}

result viewxline2coax::start_capture_hook(int32_t frames) {
  ZYRA_TRY(viewgrab::start_capture_hook(frames));
  ZYRA_TRY(start_calibration_capture());
  // The camera's command goes out last, once the base and any calibration capture have started
  // without error.
  const int32_t command = coax_start_command((m_acqCommand & 0xFF) == k_acqFrameCountWritten);
  if (!m_regmap->send_acquisition_command(command, false)) return line_camera_error(*m_regmap);
  return ZYRA_OK;
}

result viewxline2coax::stop_capture() {
  ZYRA_TRY(viewgrab::stop_capture());
  const std::optional<uint32_t> caps = m_regmap->get_acquisition_command_caps();
  // The stop is written only where the camera offers it, and its result does not change what this
  // method returns.
  if (caps && (*caps & k_commandStopCap) != 0) m_regmap->send_acquisition_command(k_commandStop, false);
  // Only models whose table row gives a delay wait here; the wait blocks the calling thread.
  if (m_stopDelayMs > 0) platform::sleep_ms(static_cast<uint32_t>(m_stopDelayMs));
  return ZYRA_OK;
}

stamp_kind viewxline2coax::get_frameinfo_kind() {
  return m_stampEnabled != 0 ? stamp_kind::host_counter : stamp_kind::none;
}

// The host stamps a bundle's frames at the event the stamp ring takes its moment from; the ring
// knows which that is and skips the other.
result viewxline2coax::on_exposureend(int32_t, double) {
  // The count passed on is 1 when a whole bundle shares one buffer, otherwise m_bufferLayoutB;
  // on_frametransferred() must use the same rule.
  m_hostStamps.on_event(*this, host_event::exposure_end, is_bundle_inonebuffer() ? 1 : m_bufferLayoutB);
  return ZYRA_OK;
}

result viewxline2coax::on_frametransferred(viewbase*, uint32_t, double) {
  m_hostStamps.on_event(*this, host_event::frame_transferred, is_bundle_inonebuffer() ? 1 : m_bufferLayoutB);
  return ZYRA_OK;
}

void viewxline2coax::catch_up_devicestamps(int64_t end) { m_hostStamps.catch_up(*this, end); }

result viewxline2coax::read_value_table(double& value, int32_t option, int32_t rate_flag) {
  // Any nonzero rate_flag counts as set, and snapping depends on the flags collected while the
  // camera was opened.
  return step_line_interval(value, option, rate_flag != 0, (m_modelFlags & coax_model_flag::interval_snapping) != 0);
}

}  // namespace zyra

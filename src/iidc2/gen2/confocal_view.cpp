// The confocal unit's identification, open and capture set-up. The unit is a USB 3 IIDC2 device:
// what it shares with the other USB 3 cameras is the USB view's, and only its subunits, its
// distortion tables and its own device-state rules are kept here.
#include "iidc2/gen2/confocal_view.h"

#include <algorithm>
#include <cstring>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/version_texts.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr int32_t k_distortionApiLevel = 400;  // hosts below it get no correction tables
constexpr int32_t k_lostframeMarginMs = 100;
constexpr double k_exposureEpsilon = 1e-8;  // seconds

// Module option bits for this unit.
constexpr uint32_t k_optionTablesOptional = 0x10000000;
constexpr uint32_t k_optionTablesSkipped = 0x20000000;
constexpr uint32_t k_optionAcceptConfiguring = 0x400;

// When the unit cannot tell its scan lines or channel width, it runs its full scan.
constexpr int32_t k_defaultScanLines = 960;
constexpr int32_t k_defaultChannelWidth = 1280;

// DEVICE STATUS ALL: ready, or still starting up, or in trouble.
constexpr uint32_t k_statusReady = 0x3;
constexpr uint32_t k_statusInitializing = 0x4;
constexpr uint32_t k_statusProblem = 0x8;

// The footer formats the unit's frames carry a known footer in: 127 and 126; for every other the
// footer's layout is unknown.
constexpr int32_t k_footerTypeLittleEndian = 31;
constexpr int32_t k_footerTypeFrameCount = 30;
constexpr uint32_t k_footerFormatUnknown = 0x1;

constexpr const char* k_unitLimitedVersions[] = {"1.00"};

// The extended parameter block that reads the unit's memory: 40 bytes, one page a request.
constexpr uint32_t k_memoryReadBlock = 0x801081A2;
constexpr uint32_t k_memoryReadBlockBytes = 40;
constexpr uint32_t k_memoryReadOption = 2;
constexpr uint32_t k_memoryReadSpace = 0xFFFF0000;
constexpr uint64_t k_memoryReadWords = k_distortionPageBytes / 4;
constexpr size_t k_memoryReadBuffer = 1024;
constexpr int32_t k_forwardRequest = 0;

void put_word(std::span<uint8_t> block, size_t at, uint32_t value) { std::memcpy(block.data() + at, &value, 4); }

}  // namespace

std::string confocal_model_suffix(std::string_view model) {
  model = model.substr(0, std::min<size_t>(model.size(), viewiidc2base::text_bytes));
  model = model.substr(0, model.find('\0'));
  const size_t hyphen = model.rfind('-');
  if (hyphen == std::string_view::npos) return "0";
  return std::string(model.substr(hyphen + 1, 3));
}

std::unique_ptr<viewbase> viewiidc2pelor::create(grabbase3* grabber, const camera_options* options) {
  if (grabber == nullptr) return nullptr;
  auto view = std::make_unique<viewiidc2pelor>();
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  camera_options defaults = default_camera_options();
  defaults.m_lostframeMargin = k_lostframeMarginMs;
  if (view->open_camera(options != nullptr ? *options : defaults).failed()) return nullptr;
  return view;
}

viewiidc2pelor::viewiidc2pelor() = default;

viewiidc2pelor::~viewiidc2pelor() {
  stop_workers(false);
  stop_pipelink();
}

// ---- Identification ----

// The USB identification first; then the unit's own: its subunits, its footer rule, the firmware
// it can be limited to, and that it records no files.
result viewiidc2pelor::open_camera(const camera_options& options) {
  ZYRA_TRY(viewiidc2usb::open_camera(options));
  m_distortionOption = options.m_writableDistortioncorrection;
  if (read_register_text(feature_id::sensor_info, m_sensorInfo)) m_text010D = m_sensorInfo.data();
  read_subunit_texts();
  m_limitedVersions = k_unitLimitedVersions;
  const std::optional<int32_t> footer =
      m_regmap->has(feature_id::footer_format) ? m_regmap->get_footer_format() : std::nullopt;
  if (footer != k_footerTypeLittleEndian && footer != k_footerTypeFrameCount) m_footerState |= k_footerFormatUnknown;
  m_exposureEpsilon = k_exposureEpsilon;
  m_moduleOptions |= module_option::no_recording;
  return ZYRA_OK;
}

// A subunit the unit can switch: its bit may change in OUTPUT CHANNEL ENABLE ALL.
bool viewiidc2pelor::subunit_offered(uint32_t subunit) {
  constexpr uint32_t k_switchable = 0x3;
  return m_regmap->get_output_channel_enable_caps(subunit) == k_switchable;
}

// Each offered subunit shows its model name and, behind it, "(S/N:" its id ")".
void viewiidc2pelor::read_subunit_texts() {
  m_subunitCount = subunit_slots;
  const std::array<const char**, subunit_slots> strings = {&m_text0110, &m_text0111, &m_text0112, &m_text0113};
  for (uint32_t u = 0; u < static_cast<uint32_t>(subunit_slots); ++u) {
    std::array<char, text_bytes>& text = m_subunitTexts[u];
    text.fill('\0');
    if (!subunit_offered(u)) continue;
    std::string shown;
    std::array<uint8_t, text_bytes> read{};
    std::array<char, text_bytes> piece{};
    if (m_regmap->read_subunit_string(read, feature_id::device_model_name_subunit, u)) {
      copy_camera_text(piece, read);
      shown += piece.data();
    }
    read.fill(0);
    if (m_regmap->read_subunit_string(read, feature_id::device_id_subunit, u)) {
      copy_camera_text(piece, read);
      shown += std::string("(S/N:") + piece.data() + ")";
    }
    shown.resize(std::min(shown.size(), text.size() - 1));
    std::copy(shown.begin(), shown.end(), text.begin());
    *strings[u] = text.data();
  }
}

result viewiidc2pelor::apply_moduleoptions(uint32_t options) {
  m_distortionOptional = false;
  m_distortionFailed = false;
  if ((options & k_optionTablesOptional) != 0) {
    m_distortionMode = distortion_need::optional;
    m_distortionOptional = true;
  } else if ((options & k_optionTablesSkipped) != 0) {
    m_distortionMode = distortion_need::skipped;
    m_distortionFailed = true;
  } else {
    m_distortionMode = distortion_need::required;
  }
  if (m_distortionOptional && m_distortionOption == 0) m_distortionOption = 2;
  m_acceptConfiguring = (options & k_optionAcceptConfiguring) != 0;
  return ZYRA_OK;
}

result viewiidc2pelor::check_camerastate() {
  const std::optional<uint32_t> status = m_regmap->get_device_status();
  if (!status || (*status & k_statusReady) != 0) return ZYRA_OK;
  if ((*status & k_statusInitializing) != 0) return ZYRAERR_INITIALIZING;
  if ((*status & k_statusProblem) != 0) return ZYRAERR_DEVICEPROBLEM;
  return ZYRA_OK;
}

bool viewiidc2pelor::supports_frameproc(int32_t code) {
  constexpr int32_t k_resampling = 32;
  return code == k_resampling;
}

// ---- Open ----

// The tables are read again at every open, for each offered subunit, with the scan the unit is
// set to and its mirrors.
result viewiidc2pelor::open(callback_fromview* owner) {
  if (m_apiLevel >= k_distortionApiLevel && m_distortionMode != distortion_need::skipped) {
    const int32_t scanLines = static_cast<int32_t>(m_regmap->get_scanlines().value_or(k_defaultScanLines));
    const int32_t width = static_cast<int32_t>(m_regmap->get_channel_width().value_or(k_defaultChannelWidth));
    // Only a mirror the unit reports off is left out.
    const bool mirrorX = m_regmap->get_reverse_x().value_or(propvalue::off_on::on) == propvalue::off_on::on;
    const bool mirrorY = m_regmap->get_reverse_y().value_or(propvalue::off_on::on) == propvalue::off_on::on;
    for (uint32_t u = 0; u < static_cast<uint32_t>(std::min(m_subunitCount, subunit_slots)); ++u) {
      if (!subunit_offered(u)) continue;
      if (read_distortion_table(u, scanLines, width, mirrorX, mirrorY)) continue;
      if (m_distortionMode != distortion_need::optional) return ZYRAERR_NOCORRECTIONDATA;
      m_distortionFailed = true;
      break;
    }
  }
  return viewiidc2usb::open(owner);
}

bool viewiidc2pelor::read_distortion_table(uint32_t subunit, int32_t scanLines, int32_t channelWidth, bool mirrorX,
                                           bool mirrorY) {
  const auto read_page = [this](uint32_t address, std::span<uint8_t> page) {
    std::array<uint8_t, k_memoryReadBuffer> text{};
    std::array<uint8_t, k_memoryReadBlockBytes> block{};
    put_word(block, 0, k_memoryReadBlockBytes);
    put_word(block, 4, k_memoryReadBlock);
    put_word(block, 8, k_memoryReadOption);
    put_word(block, 16, k_memoryReadSpace);
    put_word(block, 20, address);
    std::memcpy(block.data() + 24, &k_memoryReadWords, 8);
    uint8_t* buffer = text.data();
    std::memcpy(block.data() + 32, &buffer, sizeof buffer);
    if (access_extparam(block, k_forwardRequest).failed()) return false;
    std::copy_n(text.begin(), std::min(page.size(), text.size()), page.begin());
    return true;
  };
  const std::optional<std::vector<distortion_coefficients>> tables =
      read_distortion_text(subunit, scanLines, channelWidth, read_page);
  if (!tables) return false;
  std::vector<std::array<double, 2>> positions;
  for (size_t k = 0; k < tables->size(); ++k) {
    if (!distortion_coordinate_map((*tables)[k], positions)) return false;
    for (int32_t s = 0; s < k_distortionScales; ++s) {
      distortiontable& record = m_distortionTables[static_cast<size_t>(
          distortion_record_number(static_cast<int32_t>(subunit), static_cast<int32_t>(k), s))];
      if (!fill_distortion_record((*tables)[k], positions, s + 1, mirrorX, mirrorY, record)) return false;
    }
  }
  return true;
}

// Only the unit's memory block goes to the grabber.
result viewiidc2pelor::access_extparam(std::span<uint8_t> block, int32_t request) {
  uint32_t id = 0;
  if (block.size() < 8) return ZYRAERR_UNKNOWNPARAMID;
  std::memcpy(&id, block.data() + 4, sizeof id);
  if (id != k_memoryReadBlock) return ZYRAERR_UNKNOWNPARAMID;
  return m_grabber->forward_paramblock(block.data(), static_cast<int32_t>(block.size()), request);
}

// ---- Capture ----

// The unit scans each line in one direction: its frames are the USB format without the two-way
// readout flag, whatever READOUT DIRECTION says.
result viewiidc2pelor::get_device_pixelformat(imageformat& format) {
  constexpr uint32_t k_flagBidirectional = 0x4;
  ZYRA_TRY(viewiidc2usb::get_device_pixelformat(format));
  format.flags &= ~k_flagBidirectional;
  return ZYRA_OK;
}

// The camera's state is asked for but does not stop the capture. With DISTORTION CORRECTION ON the
// frame table is built before the first frame; a setting no table serves refuses the capture.
result viewiidc2pelor::setup_captureformat(int32_t& frames) {
  check_camerastate().ignore();
  m_correctionInUse = is_readable_as(prop_index::distortion_correction, propvalue::off_on::on);
  if (m_correctionInUse) ZYRA_TRY(build_capture_remap());
  return viewiidc2usb::setup_captureformat(frames);
}

result viewiidc2pelor::build_capture_remap() {
  const int32_t width = value_of(prop_index::image_width);
  const int32_t height = value_of(prop_index::image_height);
  capture_remap_request request{.frameWidth = width,
                                .frameHeight = height,
                                .scanLines = value_of(prop_index::confocal_scanlines),
                                .zoom = value_of(prop_index::confocal_zoom),
                                .binning = value_of(prop_index::binning)};
  // Each subunit that is on takes as many of the frame's columns as its IMAGE WIDTH element shows.
  const zyra_property& widths = property_at(prop_index::image_width);
  for (uint32_t u = 0; u < static_cast<uint32_t>(subunit_slots) && u < widths.elements().size(); ++u) {
    const bool on = subunit_element(prop_index::subunit_control, u).get_int() == propvalue::subunit_control::on;
    if (on) request.subunitWidths[u] = truncated_int(widths.elements()[u]->get_value());
  }
  remap_tables tables;
  ZYRA_TRY(m_copier->alloc_remap(width, height, {request.scanLines, request.zoom, request.binning}, tables));
  return zyra::build_capture_remap(m_distortionTables, request, tables);
}

}  // namespace zyra

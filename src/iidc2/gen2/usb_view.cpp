#include "iidc2/gen2/usb_view.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string_view>
#include <variant>

#include "base/model_match.h"
#include "base/model_tables.h"
#include "base/module_context.h"
#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/camera_versions.h"
#include "iidc2/common/version_texts.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace type = gen2_camera_type;

constexpr int32_t k_leastApiLevel = 310;
constexpr int32_t k_lostframeMarginMs = 100;
// The module option that lets a configuring camera open reduced.
constexpr uint32_t k_optionAcceptConfiguring = 0x400;
// The older calls' trigger-start option that makes every internal capture start with a software trigger.
constexpr int32_t k_softwareStartBit = 0x100;

// A camera that calls itself compatible keeps its own model, version and id in registers.
constexpr std::string_view k_compatiblePrefix = "Vantrel ZYRA";
constexpr std::string_view k_compatibleSuffix = " Compatible";
constexpr uint64_t k_compatModelRegister = 0x1000090;
constexpr uint64_t k_compatVersionRegister = 0x10000F0;
constexpr uint64_t k_compatIdRegister = 0x103109C;
constexpr uint64_t k_compatSerialRegister = 0x1000110;
constexpr size_t k_compatTextBytes = 16;
constexpr size_t k_compatWordBytes = 4;

// The model a type-130 camera with DIP switch 15 set stands in for.
constexpr std::string_view k_substitutedModel = "Z50145-20CU";
constexpr uint32_t k_dipSwitch14 = 1u << 14;
constexpr uint32_t k_dipSwitch15 = 1u << 15;

// IMAGE FOOTER FORMAT withdrawn from every host.
constexpr int32_t k_withdrawnLevel = 9999;
// View format flags of the line-footer cameras.
constexpr uint32_t k_formatLineCamera = 0x10;
constexpr uint32_t k_formatLineFooter = 0x100;
constexpr uint32_t k_orientationVerticalFlip = 0x100;

// FOOTER FORMAT types of the map, and the footer kinds they give the view.
constexpr int32_t k_footerDefaultKind = 2;
struct footer_kind_row {
  int32_t formatType;
  int32_t kind;
};
constexpr footer_kind_row k_footerKinds[] = {{31, 3}, {30, 4}, {1, 2}, {2, 2}};
constexpr uint32_t k_footerFormatUnknown = 0x1;

// FOOTER INQ ALL bits the view keeps, and the one that says a bidirectional readout's layout
// is in IMAGE ATTRIBUTE ALL.
constexpr uint32_t k_footerFlagsUsed = 0x47;
constexpr uint32_t k_footerBidirLayout = 0x40;

// The selected-lines properties: a count of up to sixteen lines, each a position and a height.
constexpr int32_t k_selectedLinesMode = 7;
constexpr int32_t k_selectedLineCount = 16;
constexpr flags<prop_attr2> k_lineCountMark = flags<prop_attr2>::from_word(0x10000000);
constexpr flags<prop_attr2> k_firstLineMark = flags<prop_attr2>::from_word(0x8000000);
constexpr flags<prop_attr2> k_laterLineMark = flags<prop_attr2>::from_word(0x4000000);
constexpr int32_t k_selectedLinesMaxPos = 255;
constexpr int32_t k_selectedLinesMaxSize = 256;

// The identity LUT a camera with a LUT starts with: two points over the 16-bit range, in bank 1.
constexpr iidc2lutpoint k_identityLut[] = {{.input = 0, .output = 0}, {.input = 0xFFFF, .output = 0xFFFF}};
constexpr int32_t k_firstLutBank = 1;
constexpr size_t k_imageFormatTypes = 8;
constexpr size_t k_maxWidthWord = 4;
constexpr size_t k_maxHeightWord = 9;

constexpr const char* k_usbLimitedVersions[] = {"1.00"};

// A printable first character other than a blank: the register holds a text.
bool holds_text(std::span<const uint8_t> bytes) { return !bytes.empty() && bytes[0] >= 0x21 && bytes[0] <= 0x7F; }

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

bool is_compatible_model(std::string_view model) {
  if (!starts_with_nocase(model, k_compatiblePrefix)) return false;
  const size_t blank = model.find(' ', k_compatiblePrefix.size());
  if (blank == std::string_view::npos) return false;
  const std::string_view rest = model.substr(blank);
  return rest.size() == k_compatibleSuffix.size() && starts_with_nocase(rest, k_compatibleSuffix);
}

// The first eight bytes of two version texts, byte by byte.
bool version_bytes_at_least(std::string_view version, std::string_view reference) {
  std::array<char, 8> a{};
  std::array<char, 8> b{};
  std::copy_n(version.begin(), std::min(version.size(), a.size()), a.begin());
  std::copy_n(reference.begin(), std::min(reference.size(), b.size()), b.begin());
  return std::memcmp(a.data(), b.data(), a.size()) >= 0;
}

}  // namespace

std::unique_ptr<viewbase> viewiidc2usb::create(grabbase3* grabber, const camera_options* options) {
  if (grabber == nullptr) return nullptr;
  auto view = std::make_unique<viewiidc2usb>();
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  camera_options defaults = default_camera_options();
  defaults.m_lostframeMargin = k_lostframeMarginMs;
  if (view->open_camera(options != nullptr ? *options : defaults).failed()) return nullptr;
  return view;
}

viewiidc2usb::viewiidc2usb() { m_releaseOnStop = true; }

viewiidc2usb::~viewiidc2usb() {
  stop_workers(false);
  stop_pipelink();
}

bool viewiidc2usb::dipswitch_bit14() const {
  return get_cameratype() == type::z50169 && (m_dipSwitches & k_dipSwitch14) != 0;
}

bool viewiidc2usb::dipswitch_bit15() const {
  return get_cameratype() == type::z50169 && (m_dipSwitches & k_dipSwitch15) != 0;
}

// ---- Identification ----

result viewiidc2usb::open_camera(const camera_options& options) {
  *m_options = options;
  if ((m_options->m_triggerSoftwarestart & k_softwareStartBit) != 0) {
    m_quirkFlags |= gen2_quirk::internal_as_software_start;
  }
  const flags<camera_flags6> flags6 = m_options->m_flags6;
  if (flags6.has(camera_flags6::v3emulation_use_scanspeed_superslow)) m_quirkFlags |= gen2_quirk::superslow_scanspeed;
  if (m_options->m_flags7.has(camera_flags7::support_idprop_photonnumberresolving_mode)) {
    m_quirkFlags |= gen2_quirk::photon_resolving_property;
  }
  m_quirkFlags.set(gen2_quirk::log_subarray_condition, flags6.has(camera_flags6::enable_log_subarraycondition));
  m_optionBits |= view_option_bit::device_exposure_event;
  m_apiLevel = std::max(module_context::get().api_level(), k_leastApiLevel);
  read_grabber_texts();
  if (is_compatible_model(m_identityText.model.data())) read_compatible_identity();
  m_textModel = m_identityText.model.data();
  m_textCameraVersion = m_identityText.cameraVersion.data();
  load_model_features();
  lookup_cameratype(m_identityText.model.data(), m_identityText.cameraVersion.data());
  m_regmap = std::make_unique<iidc2regmap>(*m_grabber, false);
  read_camera_texts();
  apply_model_quirks().ignore();  // always answers 1
  set_up_model_type();
  offer_selected_lines();
  return ZYRA_OK;
}

void viewiidc2usb::read_grabber_texts() {
  struct row {
    int32_t id;
    std::span<char> text;
  };
  const row rows[] = {
      {GRABSTR_MODEL, m_identityText.model},       {GRABSTR_CAMERAVERSION, m_identityText.cameraVersion},
      {GRABSTR_CAMERAID, m_identityText.cameraId}, {GRABSTR_BUS, m_identityText.bus},
      {GRABSTR_0109, m_identityText.text0109},     {GRABSTR_010B, m_identityText.text010B},
      {GRABSTR_VENDOR, m_identityText.vendor},     {GRABSTR_DRIVERVERSION, m_identityText.driverVersion},
  };
  for (const row& r : rows) read_grabber_text(r.id, r.text);
}

// Each register text is taken only when it holds one; the id only when all four words are read.
void viewiidc2usb::read_compatible_identity() {
  std::array<uint8_t, k_compatTextBytes> text{};
  const auto read_text = [&](uint64_t address, std::span<char> into) {
    text.fill(0);
    const result read =
        m_grabber->read_register_block(address, text.data(), static_cast<int32_t>(text.size()), no_timeout, 0);
    if (read.succeeded() && holds_text(text)) copy_camera_text(into, text);
  };
  read_text(k_compatModelRegister, m_identityText.model);
  read_text(k_compatVersionRegister, m_identityText.cameraVersion);
  uint32_t id = 0;
  if (m_grabber->read_register_block(k_compatIdRegister, &id, sizeof id, no_timeout, 0).succeeded()) m_compatId = id;
  text.fill(0);
  for (size_t word = 0; word < k_compatTextBytes / k_compatWordBytes; ++word) {
    const result read = m_grabber->read_register_block(k_compatSerialRegister + word * k_compatWordBytes,
                                                       text.data() + word * k_compatWordBytes,
                                                       static_cast<int32_t>(k_compatWordBytes), no_timeout, 0);
    if (read.failed()) return;
  }
  if (holds_text(text)) copy_camera_text(m_identityText.cameraId, text);
}

// The camera's own texts stand over what the grabber said; a text it cannot give keeps the
// grabber's.
void viewiidc2usb::read_camera_texts() {
  m_textBus = m_identityText.bus.data();
  m_text0109 = m_identityText.text0109.data();
  m_text010B = m_identityText.text010B.data();
  m_textVendor = m_identityText.vendor.data();
  m_textDriverVersion = m_identityText.driverVersion.data();
  m_textCameraId = m_identityText.cameraId.data();
  read_register_text(feature_id::device_firmware_version, m_identityText.cameraVersion);
  read_register_text(feature_id::minimum_zyra_version, m_identityText.requiredVersion);
  m_textRequiredVersion = m_identityText.requiredVersion.data();
  if (read_register_text(feature_id::original_model_name, m_identityText.originalModel)) {
    m_text012C = m_identityText.originalModel.data();
  }
}

result viewiidc2usb::apply_model_quirks() {
  read_device_options();
  apply_options();
  if (m_quirkFlags.has(gen2_quirk::multiframe_command) &&
      !m_options->m_flags6.has(camera_flags6::use_multiframe_in_snap)) {
    m_quirkFlags.clear(gen2_quirk::multiframe_command);
  }
  if (iidc2feature* dip = m_regmap->feature(feature_id::software_dipsw_all);
      dip != nullptr && dip->present() && dip->has(inquiry_bit::readable)) {
    m_dipSwitches = m_regmap->get_int(*dip).value_or(0);
  }
  m_limitedVersions = k_usbLimitedVersions;
  m_footerKind = k_footerDefaultKind;
  const std::optional<int32_t> footer =
      m_regmap->has(feature_id::footer_format) ? m_regmap->get_footer_format() : std::nullopt;
  const footer_kind_row* row = std::find_if(std::begin(k_footerKinds), std::end(k_footerKinds),
                                            [&](const footer_kind_row& r) { return footer == r.formatType; });
  if (row != std::end(k_footerKinds)) {
    m_footerKind = row->kind;
  } else {
    m_footerState |= k_footerFormatUnknown;
  }
  apply_type_quirks();
  return ZYRA_OK;
}

void viewiidc2usb::apply_type_quirks() {
  const std::string_view model{m_identityText.model.data()};
  const std::string_view version{m_identityText.cameraVersion.data()};
  constexpr double k_epsilon = 1e-8;
  switch (get_cameratype()) {
    case type::z50117_42:
      m_subarrayUnitH = 4;
      m_subarrayUnitV = 4;
      m_exposureEpsilon = k_epsilon;
      break;
    case type::z50169:
      m_subarrayUnitH = 1;
      m_subarrayUnitV = 4;
      m_exposureEpsilon = k_epsilon;
      if (compare_version_text(version, "1.22") < 0 && (m_dipSwitches & k_dipSwitch14) == 0) {
        m_modelFlags |= usb_model_flag::rewrite_rect;
      }
      if ((m_dipSwitches & k_dipSwitch15) != 0) substitute_model();
      break;
    case type::z50183:
      m_subarrayUnitH = 1;
      m_subarrayUnitV = 4;
      m_exposureEpsilon = k_epsilon;
      if (compare_version_text(version, "1.20") >= 0) m_quirkFlags |= gen2_quirk::offset_recalib_sweep;
      break;
    case type::z50184:
      m_subarrayUnitH = 1;
      m_subarrayUnitV = 4;
      m_exposureEpsilon = k_epsilon;
      if (model.starts_with("Z50184-23UP")) m_quirkFlags |= gen2_quirk::final_subarray_limits;
      break;
    case type::z50197:
    case type::z50210:
    case type::z50209:
      m_subarrayUnitH = 1;
      m_subarrayUnitV = 4;
      m_exposureEpsilon = k_epsilon;
      break;
    case type::z50200:
      m_exposureEpsilon = k_epsilon;
      break;
    case type::z50179_1:
    case type::z50179_2:
      m_rowAlign = 4;
      m_quirkFlags |= gen2_quirk::exposure_from_exposure_time;
      break;
    case type::z50181:
      if (model.starts_with("Z50194-") || model == "Z50194") {
        m_rowAlign = 4;
        m_regmap->m_optionFlags2 |= map_option2::line_bundle_interval;
        m_quirkFlags |= gen2_quirk::exposure_from_exposure_time;
      }
      break;
    case type::z50187:
      m_regmap->m_optionFlags2 |= map_option2::line_bundle_interval;
      if (version_bytes_at_least(version, "0.9.1.9")) {
        m_rowAlign = 4;
        m_quirkFlags |= gen2_quirk::exposure_from_exposure_time;
      }
      break;
    default:
      break;
  }
}

// The camera stands in for the model it replaces; what follows that model's name in its own text
// stays behind it.
void viewiidc2usb::substitute_model() {
  replace_model_text(k_substitutedModel, k_substitutedModel.size(), m_identityText.model.size() - 1);
}

// The line cameras: what each of the three types takes away from the host, and how its frames end.
void viewiidc2usb::set_up_model_type() {
  zyra_property& footerFormat = property_at(prop_index::image_footer_format);
  switch (get_cameratype()) {
    case type::z50180:
      m_orientationWord |= k_orientationVerticalFlip;
      m_quirkFlags |= gen2_quirk::subarray_step_rule;
      m_triggerQuirks |= trigger_quirk::clears_source_busy;
      m_openFlags |= usb_open_flag::type_z50180;
      m_modelFlags |= usb_model_flag::reset_acquisition;
      break;
    case type::z50181:
      footerFormat.set_level(k_withdrawnLevel);
      m_formatFlags |= k_formatLineCamera;
      m_quirkFlags |= gen2_quirk::subarray_step_rule | gen2_quirk::no_function_caps;
      m_triggerQuirks |= trigger_quirk::clears_source_busy;
      m_modelFlags |= usb_model_flag::reset_acquisition;
      m_properties.replace_property(&property_at(prop_index::readout_frequency),
                                    zyra_property_w_valuetable::clone_from(property_at(prop_index::readout_frequency)));
      break;
    case type::z50187:
      footerFormat.set_level(k_withdrawnLevel);
      m_triggerQuirks |= trigger_quirk::clears_source_busy;
      m_modelFlags |= usb_model_flag::reset_acquisition;
      m_quirkFlags |= gen2_quirk::subarray_step_rule | gen2_quirk::no_function_caps;
      m_formatFlags |= k_formatLineCamera | k_formatLineFooter;
      break;
    default:
      break;
  }
  if ((m_formatFlags & k_formatLineFooter) != 0)
    m_grabber->set_item2002153(1).ignore();  // a bridge without it has none
}

void viewiidc2usb::offer_selected_lines() {
  if (!property_at(prop_index::sensor_mode).is_validvalue(k_selectedLinesMode)) return;
  zyra_property& count = property_at(prop_index::number_of_selected_lines);
  count.set_attribute(iidc2_attr::device_choice);
  count.change_attribute2(k_lineCountMark, {});
  count.set_longrange(1, k_selectedLineCount, 1);
  count.set_value(1);
  count.set_default(1);
  for (int32_t line = 0; line < k_selectedLineCount; ++line) {
    const flags<prop_attr2> mark = line == 0 ? k_firstLineMark : k_laterLineMark;
    zyra_property& position = property_at(prop_index::selected_lines_vpos + static_cast<uint32_t>(line));
    position.set_attribute(iidc2_attr::device_choice);
    position.change_attribute2(mark, {});
    position.set_longrange(0, k_selectedLinesMaxPos, 1);
    zyra_property& size = property_at(prop_index::selected_lines_vsize + static_cast<uint32_t>(line));
    size.set_attribute(iidc2_attr::device_choice);
    size.change_attribute2(mark, {});
    size.set_longrange(1, k_selectedLinesMaxSize, 1);
    const int32_t height = line == 0 ? k_selectedLinesMaxSize : 1;
    size.set_value(height);
    size.set_default(height);
  }
}

// The USB cameras know only the plain software types, and step a sequential trigger through the
// presets from the start index the host chose.
result viewiidc2usb::apply_trigger(int32_t source, int32_t mode, int32_t active) {
  iidc2_trigger_request request = trigger_request_for(source, mode, active);
  request.rule = {.internalAsSoftwareStart = m_quirkFlags.has(gen2_quirk::internal_as_software_start)};
  request.checksPresets = true;
  request.presets = property_at(prop_index::sequential_trigger_number_of_preset).get_value();
  request.startIndex = property_at(prop_index::sequential_trigger_start_index).get_aux_value();
  return write_trigger_type(*m_regmap, request);
}

result viewiidc2usb::finish_open() {
  if (m_quirkFlags.has(gen2_quirk::internal_as_software_start) && is_triggersource_internal()) {
    apply_trigger(0, 0, 0).ignore();  // the open succeeds whatever the camera says
  }
  return ZYRA_OK;
}

result viewiidc2usb::apply_moduleoptions(uint32_t options) {
  m_acceptConfiguring = (options & k_optionAcceptConfiguring) != 0;
  return ZYRA_OK;
}

// ---- Open ----

// A camera that is still configuring itself opens only where the host allows it, and then reduced.
result viewiidc2usb::open(callback_fromview* owner) {
  if (m_openFlags.has(usb_open_flag::opened_before)) {
    m_regmap->load_all_features();
  } else {
    m_openFlags |= usb_open_flag::opened_before;
  }
  m_opening = true;
  if (m_regmap->is_configuration_pending()) {
    if (!m_acceptConfiguring) return ZYRAERR_CAMERACONFIGMODE;
    m_openFlags |= usb_open_flag::configuring;
  }
  if (const result limited = check_limitedversion(); limited.failed()) return limited;
  return viewgrab::open(owner);
}

result viewiidc2usb::init_propertylist() {
  if (m_openFlags.has(usb_open_flag::configuring)) {
    update_properties().ignore();  // a configuring camera refreshes nothing
    return viewbase::init_propertylist();
  }
  m_regmap->get_acquisition_command_caps();  // reads the commands into the map's cache
  iidc2regionlimits info{};
  if (const result size = get_imagesize_info(info); size.failed()) return size;
  m_regionDataWidth = static_cast<int32_t>(info[k_maxWidthWord]);
  m_regionDataHeight = static_cast<int32_t>(info[k_maxHeightWord]);
  m_sensorHeight = m_regionDataHeight;  // the lines SELECTED LINES chooses among
  m_regmap->clear_user_area();          // a camera without a user area keeps none
  if (has_lut()) m_regmap->set_lut_segments(k_firstLutBank, k_identityLut, false);
  if (m_deviceMemoryArea == nullptr) {
    auto record = std::make_unique<iidc2devicememory>();
    if (m_grabber
            ->read_register_block(iidc2_device_memory_record, record->bytes.data(),
                                  static_cast<int32_t>(record->bytes.size()), no_timeout, 1)
            .failed()) {
      record->bytes.fill(0);
    }
    m_deviceMemoryArea = std::move(record);
  }
  record_mode_settings();
  if (iidc2feature* header = m_regmap->feature(feature_id::header_size); header != nullptr && header->present()) {
    if (const std::optional<uint32_t> bytes = m_regmap->get_int(*header); bytes.has_value() && *bytes != 0) {
      m_headerSize = saturated_int(*bytes);
    }
  }
  read_footer_state();
  update_properties().ignore();  // a refused camera read leaves its group for the next refresh
  return viewbase::init_propertylist();
}

// Each offered image format is selected once and its settings noted; the camera ends in the
// format it had.
void viewiidc2usb::record_mode_settings() {
  uint32_t offered = 0;
  if (get_imageformat_caps(offered).failed()) return;
  const std::optional<int32_t> current = m_regmap->get_image_format();
  bool selected = false;
  for (size_t t = 1; t <= k_imageFormatTypes; ++t) {
    if ((offered & (1u << (t - 1))) == 0) continue;
    const auto formatType = static_cast<int32_t>(t);
    if (!m_regmap->set_image_format(formatType)) continue;
    selected = true;
    read_format_settings(*m_regmap, formatType, m_modeSettings[t - 1]);
  }
  if (selected && current.has_value()) m_regmap->set_image_format(*current);
}

void viewiidc2usb::read_footer_state() {
  iidc2feature* footer = m_regmap->feature(feature_id::footer_inq_all);
  if (footer == nullptr || !footer->present()) return;
  m_regmap->reload(*footer, true);
  const uint32_t bits = m_regmap->get_footer_inquiry().value_or(0) & k_footerFlagsUsed;
  if (bits == 0) return;
  m_footerFlags = bits;
  if ((bits & k_footerBidirLayout) == 0) return;
  m_bidirLayout = 0;
  if (m_regmap->has(feature_id::image_attribute_all)) {
    m_bidirLayout = static_cast<uint8_t>(m_regmap->get_image_attribute().value_or(0) & 0x1);
  }
}

// A camera that reads two views into one frame keeps a value of each view apart; a configuring
// camera has no per-view properties.
void viewiidc2usb::build_viewproperties() {
  if (m_openFlags.has(usb_open_flag::configuring)) return;
  uint32_t caps = 0;
  if (get_imageformat_caps(caps).failed() || (caps & iidc2_two_view_formats) == 0) return;
  build_iidc2_view_copies(*this);
}

}  // namespace zyra

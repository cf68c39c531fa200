// The USB 2 view's grabber set-up before its property list is built, its colour codings, and the
// writes it handles otherwise than the IIDC view: the readout speed clipped to its maximum, the
// frame-bundle mode as the bridge counts it, the output triggers only once counted, and the pixel
// type looked at again after a change of shutter mode, readout speed or binning.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>

#include "base/whole_number.h"
#include "iidc/usb/usb_view.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// The sensor-mode words of the set-up, by the capability bit that offers each, in the order of
// choice: the two-view word first on the models that take it.
constexpr int32_t k_twoViewWord = 0x8000;
constexpr std::array<int32_t, 3> k_plainWords{0x10000, 0x20000, 0x1};
constexpr int32_t k_leastCapability = 2;

// Colour codings by the inquiry bit, in the order of choice.
struct coding_choice {
  uint32_t bit;
  int32_t coding;
};
constexpr std::array<coding_choice, 4> k_codingChoices{{{0x800, 11}, {0x20, 5}, {0x10, 4}, {0x40, 6}}};

constexpr int32_t k_leastDepth = 8;
constexpr int32_t k_deepest = 16;
constexpr uint32_t k_depthBit8 = 0x100;
constexpr int32_t k_triggerModeNormal = 1;
constexpr int32_t k_polarityPositive = 2;
constexpr int32_t k_exposureFeature = iidc_feature::exposure;
constexpr int32_t k_rateFeature = iidc_feature::rate;
constexpr int32_t k_exposureByShutter = 0x1000000;
constexpr uint32_t k_rateFeatureWritable = 0x2;
constexpr std::array<int32_t, 6> k_startFeatures{2, 256, 14, 17, 18, 257};
constexpr uint32_t k_defectOn = 0x80000000u;
constexpr uint32_t k_defectSecondOn = 1u << 23;
constexpr uint16_t k_keepFirstDefect = 0x10;
constexpr uint16_t k_keepSecondDefect = 0x20;
constexpr uint64_t k_register3090 = 0x3090;
constexpr uint64_t k_register30A0 = 0x30A0;
constexpr uint32_t k_present = 0x80000000u;
constexpr uint32_t k_modeBits = 0x3;
constexpr uint32_t k_mode01 = 0x1;
constexpr uint32_t k_syncBit = 0x8000;

constexpr uint32_t k_lowHalf = 0xFFFF;

// Legacy data types and the colour codings of each.
constexpr uint32_t k_datatypeMono16 = 0x2;
constexpr uint32_t k_datatypeColour = 0x4;
constexpr uint32_t k_datatypeRgb24 = 0x40000;
constexpr uint32_t k_datatypeRgb48 = 0x100000;
constexpr uint32_t k_datatypeBgr = 0x2000000;
constexpr int32_t k_colourFlag4 = 4;

// The colour coding of each legacy data type, and the codings of the frame-event modes.
struct type_coding {
  uint32_t type;
  int32_t coding;
};
constexpr std::array<type_coding, 5> k_typeCodings{
    {{k_datatypeMono16, 5}, {k_datatypeColour, 11}, {k_datatypeRgb24, 4}, {k_datatypeRgb48, 6}, {k_datatypeBgr, 2}}};
constexpr int32_t k_eventCodingMode1 = 129;
constexpr int32_t k_eventCodingMode2 = 128;
constexpr int32_t k_eventCodingStep = 2;

}  // namespace

// Grabber settings the property list is built from: the camera's richest format, its fastest
// readout, its whole image, its deepest samples, the plain trigger and the features' defaults.
// Each step reads first and writes only what differs; a read that fails skips its step.
result viewiidcusb::init_propertylist() {
  grabbase3& grabber = *m_grabber;
  int32_t capability = 0;
  int32_t chosen = 0;
  if (grabber.get_item20071a0(&capability).succeeded() && capability >= k_leastCapability) {
    if (m_modelFlags2.has(iidc_model_flag2::normal_as_splitview) && (capability & k_twoViewWord) != 0) {
      chosen = k_twoViewWord;
    } else {
      for (int32_t word : k_plainWords) {
        if ((capability & word) != 0) {
          chosen = word;
          break;
        }
      }
    }
    int32_t current = 0;
    if (chosen != 0 && grabber.get_item20071a3(&current).succeeded() && current != chosen) {
      grabber.set_item20071a3(chosen).ignore();  // the camera keeps its format otherwise
    }
  }
  int32_t speeds = 0;
  int32_t fastest = 0;
  if (grabber.get_item20070a2(&speeds).succeeded() && speeds >= 2 &&
      grabber.get_readout_speed_max(&fastest).succeeded()) {
    grabber.set_readout_speed(fastest).ignore();
  }
  int32_t binnings = 0;
  if (grabber.get_item20070e2(&binnings).succeeded()) grabber.set_item20070f2(1).ignore();
  setup_whole_image(capability, chosen);
  setup_colour_and_depth();
  int32_t inquiry = 0;
  int32_t value = 0;
  if (grabber.get_trigger_inq(&inquiry).succeeded() && grabber.get_trigger_mode(&value).succeeded() &&
      value != k_triggerModeNormal) {
    grabber.set_trigger_mode(k_triggerModeNormal).ignore();
  }
  if (grabber.get_trigger_polarity_inq(&inquiry).succeeded() && grabber.get_trigger_polarity(&value).succeeded() &&
      value != k_polarityPositive) {
    grabber.set_trigger_polarity(k_polarityPositive).ignore();
  }
  double least = 0;
  double most = 0;
  double step = 0;
  double initial = 0;
  if (grabber.get_property_attr(prop_id::trigger_multi_frame_count, &least, &most, &step, &initial).succeeded()) {
    grabber.set_property_value(prop_id::trigger_multi_frame_count, initial).ignore();
  }
  setup_feature_defaults();
  setup_defect_correction();
  uint32_t word = 0;
  if (read_word(k_register3090, word).succeeded() && (word & k_present) != 0) {
    write_vendor_register(k_register3090, (word & ~k_modeBits) | k_mode01).ignore();
  }
  if (read_word(k_register30A0, word).succeeded() && (word & k_present) != 0) {
    const std::optional<int32_t> sync = readable_int(m_properties, prop_index::output_trigger_channel_sync);
    const bool wanted = sync == 2 || sync == 3;
    if (((word & k_syncBit) != 0) != wanted) {
      write_vendor_register(k_register30A0, wanted ? word | k_syncBit : word & ~k_syncBit).ignore();
    }
  }
  if (m_item20074a3 > 0) {
    constexpr int32_t k_highSpeedValue = 8;
    const int32_t item = m_modelFlags4.has(iidc_model_flag4::high_speed_timing) ? k_highSpeedValue : m_item20074a3;
    grabber.set_item20074a3(item).ignore();
  }
  return viewiidc::init_propertylist();
}

void viewiidcusb::setup_whole_image(int32_t capability, int32_t chosen) {
  std::array<int32_t, 6> size{};
  if (m_grabber->getblock_item2007032(1, &size).failed()) return;
  int32_t width = size[0];  // the image size of binning 1, then its steps
  int32_t height = size[1];
  std::array<int32_t, 4> region{};
  if (m_grabber->getblock_item2007043(&region).succeeded() &&
      !(region[0] == 0 && region[1] == 0 && region[2] == width && region[3] == height)) {
    m_grabber->setblock_item2007043(0, 0, width, height).ignore();  // the camera keeps its window otherwise
  }
  if ((capability & k_twoViewWord) == 0) return;
  if (chosen != k_twoViewWord) height /= 2;
  if (m_modelFlags2.has(iidc_model_flag2::two_views) && two_views_describe(width, height)) return;
  write_dualview_subarray(1, {0, 0}, {0, 0}, width, height).ignore();  // the views stay as the camera has them
}

// Whether the two-view registers already hold two views of `width` x `height` from line 0.
bool viewiidcusb::two_views_describe(int32_t width, int32_t height) {
  uint32_t rows = 0;
  uint32_t first = 0;
  uint32_t second = 0;
  uint32_t size = 0;
  if (read_word(iidc_register::two_view_height, rows).failed() ||
      read_word(iidc_register::view1_corner, first).failed() ||
      read_word(iidc_register::view2_corner, second).failed() ||
      read_word(iidc_register::two_view_size, size).failed()) {
    return false;
  }
  const auto sensorRows = static_cast<int32_t>(rows & k_lowHalf);
  const auto far1 = static_cast<int32_t>(first & k_lowHalf);
  const auto far2 = static_cast<int32_t>(second & k_lowHalf);
  return (first >> 16) == 0 && (second >> 16) == 0 && static_cast<int32_t>(size >> 16) == width &&
         static_cast<int32_t>(size & k_lowHalf) == height && far1 + height == sensorRows && far2 + height == sensorRows;
}

void viewiidcusb::setup_colour_and_depth() {
  int32_t inquiry = 0;
  if (m_grabber->get_item2007250(&inquiry).succeeded()) {
    int32_t coding = 0;
    for (const coding_choice& each : k_codingChoices) {
      if ((static_cast<uint32_t>(inquiry) & each.bit) != 0) {
        coding = each.coding;
        break;
      }
    }
    int32_t current = 0;
    if (m_grabber->get_item2007253(&current).succeeded() && current != coding) {
      m_grabber->set_item2007253(coding).ignore();
    }
  }
  int32_t depths = 0;
  if (m_grabber->get_bits_per_channel_inq(&depths).failed()) return;
  std::optional<int32_t> smallest;
  std::optional<int32_t> largest;
  int32_t offered = 0;
  for (int32_t depth = k_leastDepth; depth <= k_deepest; ++depth) {
    if ((static_cast<uint32_t>(depths) & (k_depthBit8 << (depth - k_leastDepth))) == 0) continue;
    if (!smallest) smallest = depth;
    largest = depth;
    ++offered;
  }
  if (offered < 2) return;
  const bool small =
      m_readoutVariant == usb_model::clocked_variant && (m_modelFlags5 & iidc_model_flag5_adjustment) == 0;
  m_grabber->set_bits_per_channel(small ? *smallest : *largest).ignore();
}

void viewiidcusb::setup_feature_defaults() {
  for (int32_t index : k_startFeatures) {
    if (index == k_exposureFeature) m_grabber->set_feature_int_by_index(index, k_exposureByShutter).ignore();
    int32_t bits = 0;
    double min = 0;
    double max = 0;
    double step = 0;
    double initial = 0;
    if (m_grabber->get_feature_attr_by_index(index, &bits, &min, &max, &step, &initial).failed()) continue;
    if (index == k_rateFeature && (static_cast<uint32_t>(bits) & k_rateFeatureWritable) == 0) continue;
    // The camera keeps its own start value, on whole milliseconds where it counts them.
    set_feature_value(index, initial).ignore();
  }
}

void viewiidcusb::setup_defect_correction() {
  int32_t inquiry = 0;
  if (m_grabber->get_defectcorrect_inq(&inquiry).failed()) return;
  uint32_t word = k_defectOn;
  if (m_modelFlags3.has(iidc_model_flag3::usb_4)) {
    word = 0;
  } else if (m_readoutVariant == usb_model::clocked_variant) {
    word = ((m_modelFlags5 & k_keepFirstDefect) == 0 ? k_defectOn : 0) |
           ((m_modelFlags5 & k_keepSecondDefect) == 0 ? k_defectSecondOn : 0);
  }
  m_grabber->set_defectcorrect(std::bit_cast<int32_t>(word)).ignore();
}

// ---- Colour codings ----

int32_t viewiidcusb::datatype_to_colorcoding(uint32_t type) {
  if (type == k_datatypeMono16) {
    int32_t current = 0;
    const bool flag4 =
        m_grabber->get_item2007253(&current).succeeded() && iidc_colorcoding_to_flag(current) == k_colourFlag4;
    if (flag4 ||
        (m_modelFlags.has(iidc_model_flag::colour_sensor) && current_int(m_properties, prop_index::binning) == 1))
      type = k_datatypeColour;
  }
  if (m_frameEventMode != 0 && (m_colorMode == 1 || m_colorMode == 2)) {
    // The frame-event codings: mono, colour, then any other type, one colour mode apart.
    const int32_t base = m_colorMode == 1 ? k_eventCodingMode1 : k_eventCodingMode2;
    if (type == k_datatypeMono16) return base;
    if (type == k_datatypeColour) return base + k_eventCodingStep;
    return base + 2 * k_eventCodingStep;
  }
  for (const type_coding& each : k_typeCodings) {
    if (each.type == type) return each.coding;
  }
  return 0;
}

// ---- Writes ----

result viewiidcusb::set_usb_property(zyra_property& property, uint32_t element, double value, bool& handled) {
  handled = true;
  const uint32_t id = property.get_id();
  if (flags<prop_group>{property.get_group()}.has(prop_group::output_trigger) && m_outputTriggerCount <= 0 &&
      m_strobeChannelCount <= 0) {
    return ZYRAERR_NOTSUPPORT;
  }
  if (id == prop_id::readout_speed) {
    ZYRA_TRY(check_writable(property));
    value = std::min(value, property.get_max());
    ZYRA_TRY(check_valid_onto_range(property, value));
    ZYRA_TRY(m_grabber->set_readout_speed(truncated_int(value)));
    property.set_value(value);
    if (m_modelFlags.has(iidc_model_flag::auto_corner_readout)) refresh_auto_cornerreadout().ignore();
    if (m_vendorRegs.triggerRegPresent) m_vendorRegs.triggerRegFlags = 1;
    m_changes.raise(flags<prop_group>::from_word(0x70184));
    refresh_pixeltype();
    return viewgrab::set_propertyvalue(&property, element, value);
  }
  if (id == prop_id::framebundle_mode) {
    ZYRA_TRY(check_writable(property));
    ZYRA_TRY(check_valid(property, value));
    constexpr int32_t k_off = 1;
    ZYRA_TRY(m_grabber->set_framebundle_mode(truncated_int(value) == k_off ? 1 : 2));
    property.set_value(value);
    m_changes.raise(flags<prop_group>::from_word(0x32002));
    return viewgrab::set_propertyvalue(&property, element, value);
  }
  handled = false;
  return ZYRA_OK;
}

// The pixel type again once a setting changed which codings the camera sends; the subarray is
// evaluated again by setting its mode to the other value and back.
void viewiidcusb::refresh_pixeltype() {
  zyra_property& pixelType = property_at(prop_index::image_pixel_type);
  if (pixelType.is_writable()) {
    update_capabilities().ignore();  // the words are rebuilt from what the camera answers
    struct type_bit {
      int32_t type;
      uint32_t bit;
    };
    constexpr std::array<type_bit, 5> k_types{
        {{1, 0x1}, {2, 0x2}, {33, 0x40000}, {34, 0x100000}, {0x2000000, 0x2000000}}};
    const int32_t current = current_int(m_properties, prop_index::image_pixel_type);
    for (const type_bit& each : k_types) {
      if (each.type == current && (m_datatypeCaps & each.bit) != 0) {
        if (iidc_group* format = group(iidc_slot::image_format)) format->set(pixelType, 0, current).ignore();
        break;
      }
    }
  }
  constexpr double k_off = 1;
  constexpr double k_on = 2;
  const double mode = property_at(prop_index::subarray_mode).get_elementvalue(0);
  prop_setvalue(prop_id::subarray_mode, mode == k_off ? k_on : k_off, 0, false).ignore();  // evaluated either way
  prop_setvalue(prop_id::subarray_mode, mode, 0, false).ignore();
}

}  // namespace zyra

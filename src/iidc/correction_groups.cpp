// Three groups of the camera's own functions: the corrections (image processing in the vendor
// registers, the intensity lookup table, capture mode, calibration status, defect correction), the
// system group (alive, cell size, conversion factor, number of views) and the back-focus
// positions of a motorised focus unit.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "iidc/iidc_groups.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/property_table.h"
#include "viewcore/toolkit/property_publishing.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace capmode = propvalue::capture_mode;

// Publishes what the camera offers for corrections, system data and back focus, each as a group
// whose update() treats attributes and values separately. Most of the work depends on state in the
// shared view: model flags, vendor registers and the status register, whose masked bits name the
// source of the conversion factor. The system group validates that source at initialisation and
// clears the bits if it is unusable, which switches off the later conversion updates. It also
// looks at the corrections and the lookup table mode before reporting a factor. The set() methods
// here refuse every write.
constexpr flags<prop_attr> k_writable = prop_attr::readable | prop_attr::writable;
constexpr flags<prop_attr> k_writeOnly = prop_attr::writable;
constexpr flags<prop_attr> k_volatile = prop_attr::readable | prop_attr::is_volatile;
constexpr flags<prop_attr> k_volatileWritable = k_volatile | prop_attr::writable;
constexpr flags<prop_attr> k_volatileDerived = k_volatile | prop_attr::not_fixed;
constexpr flags<prop_attr> k_derived = prop_attr::readable | prop_attr::not_fixed;

// The top five bits of a calibration register; the rest of the word is dropped before it is kept
// as the inquiry.
constexpr uint32_t k_inquiryBits = 0xF8000000u;
constexpr int32_t k_lutThrough = 1;
constexpr int32_t k_lutClip = 3;
constexpr std::array<int32_t, 2> k_lutModes{k_lutThrough, k_lutClip};
constexpr std::array<int32_t, 5> k_calibrationStates{1, 2, 7, 8, 9};
constexpr int32_t k_calibrationDone = 1;
constexpr int32_t k_defectOff = 1;
constexpr int32_t k_defectOn = 2;
constexpr std::array<int32_t, 2> k_defectModes{k_defectOff, k_defectOn};
constexpr uint32_t k_defectOnBit = 0x80000000u;

constexpr uint64_t k_conversionRegister = 0x1170;
constexpr uint64_t k_statusRegister1604 = 0x1604;
constexpr uint64_t k_register1174 = 0x1174;
// The conversion register packs three fields: a signed exponent in bits 28 to 31, a 12-bit
// mantissa in bits 16 to 27 and the offset in the low 16 bits.
constexpr uint32_t k_mantissaMask = 0x0FFF0000;
constexpr int32_t k_mantissaShift = 16;
// Also used to take the low half of the lookup table register and of register 0x1174.
constexpr uint32_t k_offsetMask = 0xFFFF;
constexpr int32_t k_exponentShift = 28;
constexpr uint32_t k_unusableFactor = 0x3C23D70A;  // 0.01 as a 32-bit real: no factor
// The largest number the 12 mantissa bits can hold; it sets the upper end of the coefficient's
// range.
constexpr double k_largestMantissa = 4095;
constexpr double k_offsetLimit = 65535;
// Pixel sizes are held in metres and published in micrometres: 6.5e-6 becomes 6.5.
constexpr double k_micrometres = 1e6;

constexpr std::array<int32_t, 2> k_aliveStates{1, 2};
constexpr int32_t k_online = 2;

constexpr int32_t k_backFocusTarget = 0x00804010;
constexpr int32_t k_backFocusCurrent = 0x00804020;
constexpr int32_t k_backFocusLoad = 0x00804050;
constexpr int32_t k_backFocusStore = 0x00804060;
// The banks a load lists, at most: a bridge range larger than this is not a bank list.
constexpr int64_t k_mostBanks = 1024;

// At most one of the loops runs, depending on the sign: 2 gives 100, -3 gives about 0.001, and 0
// skips both and gives 1.
double power_of_ten(int32_t exponent) {
  double d = 1;
  for (int32_t i = 0; i < exponent; ++i) d *= 10;
  for (int32_t i = 0; i > exponent; --i) d /= 10;
  return d;
}

struct bridge_range {
  double min = 0;
  double max = 0;
  double step = 0;
  double initial = 0;
};

// An empty result means the grabber could not describe the property, and callers then leave that
// property unpublished.
std::optional<bridge_range> bridge_attr(grabbase3& grabber, int32_t id) {
  bridge_range range;
  if (grabber.get_property_attr(id, &range.min, &range.max, &range.step, &range.initial).failed()) return std::nullopt;
  return range;
}

void set_bank_names(zyra_property& property) {
  const valuetext_table* banks = load_backfocus_banks();
  property.set_valuetexts(banks);
}

}  // namespace

// ---- Corrections ----

void iidc_correction_group::update(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  viewiidc& view = m_view;
  if (view.is_initialising()) read_calibration_inquiries();
  if (view.has_imageproc_option()) {
    view.update_imageproc_group(values, attributes);
    constexpr uint32_t k_statusFlags = 0xFFFF0000u;
    // The lookup table is handled during initialisation only, and only if the upper half of the
    // status register is nonzero.
    if (view.is_initialising() && (view.m_statusRegister & k_statusFlags) != 0) update_lut(values, attributes);
    return;
  }
  update_capture_and_defect(values, attributes);
}

void iidc_correction_group::read_calibration_inquiries() {
  viewiidc& view = m_view;
  for (iidc_calibration_fields* f : {&view.m_vendorRegs.dark, &view.m_vendorRegs.shading}) {
    if (!f->present) continue;
    // The loop runs over pointers to the view's own fields, so comparing addresses tells which
    // register belongs to the current one.
    const uint64_t offset = f == &view.m_vendorRegs.dark ? iidc_register::subtract : iidc_register::shading;
    int32_t word = 0;
    if (view.m_grabber->read_register(offset, &word).succeeded() &&
        (std::bit_cast<uint32_t>(word) & k_inquiryBits) != 0) {
      // Replaces the earlier inquiry only when the read succeeded and at least one of the top bits
      // is set; 0x98000003 is stored as 0x98000000. Otherwise the previous value stands.
      f->inquiry = std::bit_cast<uint32_t>(word) & k_inquiryBits;
    }
  }
}

void iidc_correction_group::update_lut(bool values, bool attributes) {
  viewiidc& view = m_view;
  zyra_property& mode = view.property_at(prop_index::intensity_lut_mode);
  zyra_property& white = view.property_at(prop_index::intensity_lut_white_clip);
  zyra_property& black = view.property_at(prop_index::intensity_lut_black_clip);
  if (attributes) {
    imageformat format{};
    constexpr uint32_t k_depthMask = 0x7F;
    // The low seven bits of the pixel format code give the sample depth. If the format can't be
    // obtained, 0 is used, which leads to a clip range of 0 to 0.
    const uint32_t bits = view.get_device_pixelformat(format).succeeded() ? format.code & k_depthMask : 0;
    constexpr uint32_t k_widestSample = 30;
    // Largest sample value for the depth: 12 bits give 4095 and 16 give 65535. The limit of 30
    // keeps the shift defined and the result within a signed 32-bit integer.
    const double top = bits > 0 && bits <= k_widestSample ? static_cast<double>((1u << bits) - 1) : 0;
    publish_list(mode, k_lutModes, {.attributes = k_writable, .initial = k_lutThrough});
    publish_range(white, {.min = 0, .max = top, .step = 1}, {.attributes = k_writable, .initial = top});
    publish_range(black, {.min = 0, .max = top, .step = 1}, {.attributes = k_writable, .initial = 0});
  }
  if (!values) return;
  view.set_intensitylut(&mode, mode.get_default()).ignore();  // the clips are read back below
  int32_t whiteClip = 0;
  int32_t blackClip = 0;
  // The clips are checked against the ranges of the white and black properties, so those must have
  // been published before this call. On failure, mode and clips keep their values.
  if (view.read_lut_clips(whiteClip, blackClip).failed()) return;
  // Clips at the two ends of the range change nothing, so that state is reported as pass-through.
  // At 16 bits, white 65535 with black 0 is pass-through, while white 4000 is clipping.
  const bool clipped = whiteClip != white.get_max() || blackClip != black.get_min();
  mode.set_value(clipped ? k_lutClip : k_lutThrough, 0, true);
  white.set_value(whiteClip, 0, true);
  black.set_value(blackClip, 0, true);
}

void iidc_correction_group::update_capture_and_defect(bool values, bool attributes) {
  viewiidc& view = m_view;
  zyra_property& capture = view.property_at(prop_index::capture_mode);
  zyra_property& status = view.property_at(prop_index::camera_status_calibration);
  zyra_property& defect = view.property_at(prop_index::defect_correct_mode);
  if (attributes && view.m_captureStateFlags.has(capture_state_flag::capturemode_without_imageproc)) {
    std::vector<int32_t> modes{capmode::normal_data};
    // Back focus calibration is offered at binning 1 only. With any other binning a single mode
    // remains, and the list stays cleared.
    if (current_int(view.m_properties, prop_index::binning) == 1) modes.push_back(capmode::back_focus_calibration);
    capture.clear_valuelist();
    if (modes.size() > 1) {
      capture.set_attribute(k_writable);
      capture.clear_busyflag();
      capture.set_valuelist(modes);
    }
    if (view.m_modelFlags.has(iidc_model_flag::second_head)) {
      publish_list(status, k_calibrationStates, {.attributes = k_volatile});
    }
  }
  if (attributes && view.is_initialising()) {
    int32_t inquiry = 0;
    // Bit 0 of the inquiry says that defect correction exists. It is on by default except for
    // cameras with the usb_4 flag.
    if (view.m_grabber->get_defectcorrect_inq(&inquiry).succeeded() && (inquiry & 0x1) != 0) {
      const int32_t initial = view.m_modelFlags3.has(iidc_model_flag3::usb_4) ? k_defectOff : k_defectOn;
      publish_list(defect, k_defectModes, {.attributes = k_writable, .initial = initial});
      defect.clear_busyflag();
    }
  }
  if (!values || !view.is_initialising()) return;
  // Capture mode and calibration status are given starting values here without asking the camera;
  // defect correction, by contrast, is read from it.
  if (capture.is_readable()) capture.set_value(capmode::normal_data, 0, true);
  if (status.is_readable()) {
    status.set_value(k_calibrationDone, 0, true);
    // The view keeps its own copy of the calibration status, so both are set together.
    view.m_backfocusStatus = k_calibrationDone;
  }
  if (int32_t word = 0; defect.is_readable() && view.m_grabber->get_defectcorrect(&word).succeeded()) {
    defect.set_value((std::bit_cast<uint32_t>(word) & k_defectOnBit) != 0 ? k_defectOn : k_defectOff, 0, true);
  }
}

result iidc_correction_group::set(zyra_property&, int32_t, double) { return ZYRAERR_UNREACH; }

// One register holds both clips, white in the upper half and black in the lower: 0x0FFF0010 gives
// white 4095 and black 16. The outputs are already assigned when the range check fails, so callers
// must look at the result before using them.
result viewiidc::read_lut_clips(int32_t& white, int32_t& black) {
  int32_t word = 0;
  ZYRA_TRY(m_grabber->read_register(iidc_register::intensity_lut, &word));
  const auto clips = std::bit_cast<uint32_t>(word);
  white = static_cast<int32_t>(clips >> 16);
  black = static_cast<int32_t>(clips & k_offsetMask);
  const zyra_property& whiteClip = property_at(prop_index::intensity_lut_white_clip);
  const zyra_property& blackClip = property_at(prop_index::intensity_lut_black_clip);
  if (white < whiteClip.get_min() || white > whiteClip.get_max() || black < blackClip.get_min() ||
      black > blackClip.get_max()) {
    return ZYRAERR_UNREACH;
  }
  return ZYRA_OK;
}

// Bit 31 marks the content as valid and the low 16 bits carry it: 0x80000123 gives 291. A failed
// read and a clear valid bit both return an empty result, so callers can't tell them apart.
std::optional<int32_t> viewiidc::read_register_1174() {
  int32_t word = 0;
  constexpr uint32_t k_validBit = 0x80000000u;
  if (m_grabber->read_register(k_register1174, &word).failed() || (std::bit_cast<uint32_t>(word) & k_validBit) == 0)
    return std::nullopt;
  return static_cast<int32_t>(std::bit_cast<uint32_t>(word) & k_offsetMask);
}

// ---- System ----

void iidc_system_group::update(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  viewiidc& view = m_view;
  zyra_property& width = view.property_at(prop_index::image_detector_pixel_width);
  zyra_property& height = view.property_at(prop_index::image_detector_pixel_height);
  // Both dimensions must be known; if either is missing, neither is published.
  const bool cells = view.m_pixelWidth > 0 && view.m_pixelHeight > 0;
  if (attributes && view.is_initialising()) {
    publish_list(view.property_at(prop_index::system_alive), k_aliveStates,
                 {.attributes = k_volatileDerived, .initial = k_online});
    if (cells) {
      publish_fixed(width, view.m_pixelWidth * k_micrometres, {.attributes = k_derived});
      publish_fixed(height, view.m_pixelHeight * k_micrometres, {.attributes = k_derived});
    }
    // Must run before the status register is examined below, because it may clear the bits that
    // select a conversion update.
    choose_conversion_source();
    if (view.m_modelFlags2.has(iidc_model_flag2::two_views)) {
      // A camera whose normal mode counts as split view has 2 as its minimum, so its range
      // collapses to 2 to 2; the others get 1 to 2.
      const double fewest = view.m_modelFlags2.has(iidc_model_flag2::normal_as_splitview) ? 2 : 1;
      publish_range(view.property_at(prop_index::number_of_view), {.min = fewest, .max = 2, .step = 1},
                    {.attributes = k_derived, .initial = fewest});
    }
  }
  if (values && view.is_initialising() && cells) {
    width.set_value(view.m_pixelWidth * k_micrometres, 0, true);
    height.set_value(view.m_pixelHeight * k_micrometres, 0, true);
  }
  // The masked bits are themselves a register address. 0x1170 leads to the packed register and
  // 0x1604 to the bridge; anything else skips both updates.
  const uint32_t kind = view.m_statusRegister & iidc_status_register_mask;
  if (kind == k_conversionRegister) update_conversionfactor_register(values, attributes);
  if (kind == k_statusRegister1604) update_conversionfactor_bridge(values, attributes);
  zyra_property& views = view.property_at(prop_index::number_of_view);
  if (values && views.is_readable()) views.set_value(view.is_splitview() ? 2 : 1, 0, true);
}

// The conversion factor comes from register 0x1170 or from the bridge; a camera whose register
// gives no usable factor shows none.
void iidc_system_group::choose_conversion_source() {
  viewiidc& view = m_view;
  const uint32_t kind = view.m_statusRegister & iidc_status_register_mask;
  if (kind != k_conversionRegister && kind != k_statusRegister1604) return;
  int32_t word = 0;
  const bool read = view.m_grabber->read_register(kind, &word).succeeded();
  const auto value = std::bit_cast<uint32_t>(word);
  bool usable = false;
  if (kind == k_conversionRegister) {
    // Both the mantissa and the offset must be nonzero, since either one alone doesn't make a
    // usable conversion.
    usable = read && (value & k_mantissaMask) != 0 && (value & k_offsetMask) != 0;
  } else {
    usable = read && value != 0 && value != k_unusableFactor;
  }
  if (!usable) {
    // Clearing the bits is what records the decision: update() then finds neither address and
    // leaves the two conversion properties alone.
    view.m_statusRegister &= ~iidc_status_register_mask;
    return;
  }
  view.property_at(prop_index::conversion_factor_coeff).set_attribute(k_volatileDerived);
  view.property_at(prop_index::conversion_factor_offset).set_attribute(k_volatileDerived);
}

// Coefficient = mantissa * 10^exponent * inverse gain. For 0xE0640064 the exponent is -2, the
// mantissa 100 and the offset 100, which gives a coefficient of 1.0 at gain 1.
void iidc_system_group::update_conversionfactor_register(bool values, bool attributes) {
  viewiidc& view = m_view;
  int32_t word = 0;
  if (view.m_grabber->read_register(k_conversionRegister, &word).failed()) return;
  const auto value = std::bit_cast<uint32_t>(word);
  uint32_t offset = value & k_offsetMask;
  uint32_t mantissa = (value & k_mantissaMask) >> k_mantissaShift;
  // A half-filled register is treated as having no factor, so both values are reported as 0.
  if (mantissa == 0 || offset == 0) mantissa = offset = 0;
  // The shift is done on the signed value so that the top four bits keep their sign: 0xE becomes
  // -2, not 14. The exponent therefore ranges from -8 to 7.
  const int32_t exponent = static_cast<int32_t>(std::bit_cast<int32_t>(value) >> k_exponentShift);
  const double scale = power_of_ten(exponent);
  // Without a known gain the factor is left unscaled.
  const double gain = view.get_inverse_emgain().value_or(1);
  zyra_property& coeff = view.property_at(prop_index::conversion_factor_coeff);
  zyra_property& offsetProperty = view.property_at(prop_index::conversion_factor_offset);
  if (attributes) {
    // The upper limit follows the gain, so the largest possible mantissa still falls inside the
    // range.
    coeff.set_range(0, scale * k_largestMantissa * gain, scale);
    offsetProperty.set_range(0, k_offsetLimit, 1);
  }
  if (values) {
    coeff.set_value(mantissa * scale * gain, 0, true);
    offsetProperty.set_value(offset, 0, true);
  }
}

// Here the grabber supplies coefficient and offset as ready numbers. Both must be available; if
// either call fails, the published range and values stay as they are.
void iidc_system_group::update_conversionfactor_bridge(bool values, bool attributes) {
  viewiidc& view = m_view;
  double coefficient = 0;
  double offset = 0;
  if (view.m_grabber->get_property_value(prop_id::conversion_factor_coeff, &coefficient).failed() ||
      view.m_grabber->get_property_value(prop_id::conversion_factor_offset, &offset).failed()) {
    return;
  }
  const double gain = view.get_inverse_emgain().value_or(1);
  // Rejects zero values, an offset of 65535 or more and a gain outside 0 to 1. The gain limit also
  // keeps the value within the range below: a coefficient of 0.5 at gain 0.25 gives 0.125, inside
  // 0 to 0.5.
  if (coefficient == 0 || offset == 0 || offset >= k_offsetLimit || gain <= 0 || gain > 1) coefficient = offset = 0;
  zyra_property& coeff = view.property_at(prop_index::conversion_factor_coeff);
  zyra_property& offsetProperty = view.property_at(prop_index::conversion_factor_offset);
  if (attributes) {
    coeff.set_rangenostep(0, coefficient);
    offsetProperty.set_range(0, k_offsetLimit, 1);
  }
  if (!values) return;
  const iidc_vendor_registers& regs = view.m_vendorRegs;
  // Once an arithmetic function, dark subtraction, shading or a lookup table other than
  // pass-through is active, pixel values no longer follow the sensor's conversion factor, so the
  // coefficient is reported as 0. The offset is published regardless.
  const bool corrected = regs.aluFunction != 0 || regs.dark.on || regs.shading.on ||
                         current_int(view.m_properties, prop_index::intensity_lut_mode) != k_lutThrough;
  coeff.set_value(corrected ? 0 : gain * coefficient, 0, true);
  offsetProperty.set_value(offset, 0, true);
}

result iidc_system_group::set(zyra_property&, int32_t, double) { return ZYRAERR_NOTWRITABLE; }

// ---- Back focus ----

void iidc_backfocus_group::update(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  viewiidc& view = m_view;
  grabbase3& grabber = *view.m_grabber;
  zyra_property& target = view.property_at(prop_index::back_focus_position_target);
  zyra_property& current = view.property_at(prop_index::back_focus_position_current);
  zyra_property& load = view.property_at(prop_index::back_focus_position_load_from_memory);
  zyra_property& store = view.property_at(prop_index::back_focus_position_store_to_memory);
  if (attributes) {
    // Cleared before the camera is asked, so no old list survives if the range is no longer
    // available.
    target.clear_valuelist();
    if (const std::optional<bridge_range> range = bridge_attr(grabber, k_backFocusTarget)) {
      publish_range(target, {.min = range->min, .max = range->max, .step = range->step},
                    {.attributes = k_volatileWritable, .initial = range->initial});
    }
    current.clear_valuelist();
    if (const std::optional<bridge_range> range = bridge_attr(grabber, k_backFocusCurrent)) {
      publish_range(current, {.min = range->min, .max = range->max, .step = range->step}, {.attributes = k_volatile});
    }
    if (const std::optional<bridge_range> range = bridge_attr(grabber, k_backFocusLoad)) {
      std::vector<int32_t> banks;
      // The limits are clamped before the cast, because converting a real outside the integer's
      // range is undefined. A range of 1 to 3 yields the banks 1, 2 and 3.
      const int64_t first = static_cast<int64_t>(std::max(range->min, static_cast<double>(INT32_MIN)));
      const int64_t last = static_cast<int64_t>(std::min(range->max, static_cast<double>(INT32_MAX)));
      // The 64-bit counter can step past INT32_MAX without overflowing. The count limit bounds the
      // list: a range of 0 to 5000 stops after bank 1023.
      for (int64_t bank = first; bank <= last && static_cast<int64_t>(banks.size()) < k_mostBanks; ++bank) {
        banks.push_back(static_cast<int32_t>(bank));
      }
      publish_list(load, banks, {.attributes = k_writable, .initial = range->initial});
      load.clear_busyflag();
      load.change_attribute2(prop_attr2::driver_mark | prop_attr2::write_unchanged, {});
      if (view.is_initialising()) set_bank_names(load);
    }
    double loaded = 0;
    // Storing is offered only if the grabber describes it and the loaded bank can be read, since
    // that bank becomes the entry added to the list.
    if (bridge_attr(grabber, k_backFocusStore) && grabber.get_property_value(k_backFocusLoad, &loaded).succeeded()) {
      store.clear_valuelist();
      store.set_attribute(k_writeOnly);
      store.add_modevalue(static_cast<int32_t>(loaded));
      store.change_attribute2(prop_attr2::driver_mark, {});
      if (view.is_initialising()) set_bank_names(store);
    }
  }
  if (!values) return;
  double position = 0;
  // position is reused for all three reads, and each result is stored only after its own read
  // succeeded, so a failed read can't pass on the previous number.
  if (grabber.get_property_value(k_backFocusTarget, &position).succeeded()) target.set_value(position, 0, true);
  if (grabber.get_property_value(k_backFocusCurrent, &position).succeeded()) current.set_value(position, 0, true);
  if (grabber.get_property_value(k_backFocusLoad, &position).succeeded()) {
    load.set_value(position, 0, true);
    // The store property has no reading of its own here; it follows the bank reported for loading.
    store.set_value(position, 0, true);
  }
}

result iidc_backfocus_group::set(zyra_property&, int32_t, double) { return ZYRAERR_UNREACH; }

// Each group is handed over as a unique_ptr and built on the view it is installed in, so it relies
// on that view for the grabber, the flags and the properties.
void install_correction_groups(viewiidc& view) {
  view.install_group(iidc_slot::corrections, std::make_unique<iidc_correction_group>(view));
  view.install_group(iidc_slot::system, std::make_unique<iidc_system_group>(view));
  view.install_group(iidc_slot::back_focus, std::make_unique<iidc_backfocus_group>(view));
}

}  // namespace zyra

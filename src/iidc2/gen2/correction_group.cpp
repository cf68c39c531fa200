// The correction group: the LUT, defect and hot-pixel corrections, and the properties of the
// camera's own calibrations (CAPTURE MODE, dark subtraction, shading correction and offset
// recalibration with their samples, banks and status). What they offer and their values are read
// in a full refresh; later passes follow which of them count in the capture mode, and the
// offset recalibration's status and data.
#include <algorithm>
#include <bit>
#include <vector>

#include "iidc2/common/attribute_words.h"
#include "iidc2/common/correction_choices.h"
#include "iidc2/gen2/view_base.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"

namespace zyra {
namespace {

namespace cm = propvalue::capture_mode;
namespace ors = propvalue::offset_recalib_status;

// Offered-value bits of BGS and SHC CONTROL for the register values 16, 24 and 25.
constexpr uint32_t k_offersStart = 0x4;
constexpr uint32_t k_offersStore = 0x10;
constexpr uint32_t k_offersLoad = 0x20;
constexpr uint32_t k_bgrOffersStart = 0x4;  // BGR CONTROL takes 16

// The bits of this word are not spelled out here; publish_bank_choices puts it on the store
// properties only, while the load properties get the ordinary read-write word.
constexpr flags<prop_attr> k_storeWord = flags<prop_attr>::from_word(0x20400);   // written, never read
constexpr flags<prop_attr> k_statusWord = flags<prop_attr>::from_word(0x90000);  // read, changed by the camera
// Bounds the doubling loop in publish_calibration_number. The last count it lets through is 2^29,
// whose double still fits an int32_t; without the bound, a range maximum near the top of the type
// would make the doubling overflow.
constexpr int32_t k_samplesLimit = 1 << 30;

// BGR STATUS's offered bits and the OFFSET RECALIB STATUS value each offers; NONE always.
struct status_choice {
  uint32_t bit;
  int32_t value;
};
// The order of the rows carries no meaning, since publish_recalibration sorts the values it
// gathers. A new status only needs its bit and its value here.
constexpr status_choice k_statusChoices[] = {
    {0x1, ors::good},        {0x2, ors::busy},       {0x10, ors::fail_get},         {0x20, ors::fail_make},
    {0x40, ors::fail_store}, {0x80, ors::fail_load}, {0x40000, ors::unstable_temp}, {0x20000, ors::not_dark},
};

constexpr iidc2_correction_row k_usbCorrections{.levelsIdleOnly = true};
// Both page rules are switched off explicitly for this camera, while the USB row above leaves them
// at the defaults of iidc2_correction_row. A changed default there therefore reaches the USB
// camera only.
constexpr iidc2_correction_row k_coaxCorrections{
    .pagesUpToBankCount = false, .pagesNeedLutMode = false, .levelsIdleOnly = true};

void offer_by_count(zyra_property& property, const std::vector<int32_t>& values, bool idleOnly) {
  offer_iidc2_choices(property, values, idleOnly);
}

// READOUT SPEED 1 to 3 each has a bit of BGR MODE; another speed has none.
bool has_recalib_speed(iidc2regmap& map) {
  // The speed is read from the camera at each call, and a failed read counts as a speed without a
  // bit. Offering the data switch in publish_recalibration and reading it in read_recalibration
  // both depend on this answer.
  const std::optional<int32_t> speed = map.get_readout_speed();
  return speed.has_value() && *speed >= 1 && *speed <= 3;
}

}  // namespace

// ---- The four corrections ----

iidc2_correction_caps viewiidc2base::correction_caps(bool everything) {
  // With everything false only the LUT enable bits are asked for, and the other fields keep their
  // initial state. That is the short form the coax updater uses once the camera is open.
  iidc2_correction_caps caps;
  uint32_t lut = 0;
  if (get_lutenable_caps(lut).succeeded()) caps.lutEnable = lut;
  if (!everything) return caps;
  // A failed read of the bank or defect bits becomes 0, whereas a failed LUT or white-noise query
  // leaves its field as it was initialised.
  caps.banks = m_regmap->get_lut_bank_caps().value_or(0);
  caps.defect = m_regmap->get_defect_pixel_correction_caps().value_or(0);
  uint32_t noise = 0;
  if (get_whitenoise_caps(noise).succeeded()) caps.whiteNoise = noise;
  return caps;
}

// The members are references to the view's own properties, not copies. That is why the updaters
// can hold the result as const and still publish, read and mark through it.
iidc2_corrections viewiidc2base::correction_properties() {
  return {.lutMode = property_at(prop_index::intensity_lut_mode),
          .lutPage = property_at(prop_index::intensity_lut_page),
          .defect = property_at(prop_index::defect_correct_mode),
          .hotPixel = property_at(prop_index::hot_pixel_correct_level)};
}

// Choices and values are handled only in the opening pass. Each later pass just works out again
// which properties count, then goes on to the calibration properties.
result viewiidc2base::update_usb_correction_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  const iidc2_corrections corrections = correction_properties();
  if (m_opening && attributes) {
    publish_corrections(corrections, correction_caps(true), k_usbCorrections,
                        propvalue::hot_pixel_correct_level::standard);
  }
  // The values have to be in place before the marks below, because the page and the hot-pixel
  // level are judged by the modes held at that moment.
  if (m_opening && values) read_corrections(corrections, *m_regmap);
  // Photon number resolving overrides the modes: a LUT mode of PAGE makes the page count in other
  // sensor modes, but here both the mode and its page stop counting.
  const bool counts = !is_sensormode_photonresolving();
  corrections.lutMode.set_effective(counts);
  corrections.lutPage.set_effective(counts && corrections.lutMode.get_int() == propvalue::intensity_lut_mode::page);
  // The camera corrects its defects whatever the property says; the hot-pixel level follows it.
  corrections.defect.set_effective(false);
  // Looks at the value of the defect property, not at whether it counts; the line above has just
  // marked it as not counting, and that must not silence the level.
  corrections.hotPixel.set_effective(counts && corrections.defect.get_int() == propvalue::defect_correct_mode::on);
  update_usb_calibration_properties(values, attributes);
  return ZYRA_OK;
}

// Unlike the USB updater, this one publishes again in every attribute pass, with the LUT enable
// bits alone after the open, and reads the LUT mode again in every value pass.
result viewiidc2base::update_coax_correction_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  const iidc2_corrections corrections = correction_properties();
  if (attributes) {
    // The camera's current level is the hot-pixel default; 0 when it cannot be told.
    const std::optional<int32_t> level = m_opening ? m_regmap->get_white_noise_correction_level() : std::nullopt;
    publish_corrections(corrections, correction_caps(m_opening), k_coaxCorrections, level.value_or(0));
    // A LUT mode that came out of publishing readable but not writable starts at THROUGH. This
    // stands before the value pass, so a mode read there can still replace it.
    if (m_opening && !corrections.lutMode.is_writable() && corrections.lutMode.is_readable()) {
      corrections.lutMode.set_value(propvalue::intensity_lut_mode::through, 0, true);
    }
    const bool counts = !is_sensormode_photonresolving();
    for (zyra_property* p : {&corrections.lutMode, &corrections.defect, &corrections.hotPixel}) {
      // A property that is not readable was not offered, and its mark is left alone.
      if (p->is_readable()) p->set_effective(counts);
    }
  }
  if (values) {
    if (m_opening) {
      read_corrections(corrections, *m_regmap);
    } else {
      // After the open the LUT mode is the only correction read again; the page's mark below
      // depends on it.
      read_lut_mode(corrections.lutMode, *m_regmap);
    }
  }
  // Stands outside both branches because either pass can change the LUT mode.
  corrections.lutPage.set_effective(corrections.lutMode.get_int() == propvalue::intensity_lut_mode::page);
  update_coax_calibration_properties(values, attributes);
  return ZYRA_OK;
}

// ---- Calibration properties ----

// A numeric feature's range as the host sees it, the current value clamped into it.
std::optional<gen2_range> viewiidc2base::calibration_range(feature_id id) {
  // Returns nothing when the feature has no range, and publish_calibration_number then leaves the
  // property as it is.
  std::optional<gen2_range> range = numeric_range(id);
  if (!range.has_value()) return std::nullopt;
  // The limits may arrive reversed, and std::clamp is undefined when its lower bound exceeds the
  // upper. A minimum of 10, a maximum of 0 and a value of 12 become the range 0 to 10 with the
  // value 10.
  if (range->minimum > range->maximum) std::swap(range->minimum, range->maximum);
  range->value = std::clamp(range->value, range->minimum, range->maximum);
  return range;
}

// Publishes a feature either as a list of sample counts or as a plain range with the camera's
// step. With idleOnly the property cannot be set during a capture; otherwise its access is kept as
// it stands.
void viewiidc2base::publish_calibration_number(uint32_t index, feature_id id, bool samples, bool idleOnly) {
  const std::optional<gen2_range> range = calibration_range(id);
  if (!range.has_value()) return;
  zyra_property& property = property_at(index);
  // A range of a single value leaves nothing to choose, so the property is offered as readable
  // only.
  const flags<prop_attr> word = range->minimum < range->maximum ? iidc2_attr::read_write : iidc2_attr::readable;
  const capture_access access = idleOnly ? capture_access::not_capturing : capture_access::kept;
  if (samples) {
    // The camera averages a power of two of frames.
    std::vector<int32_t> counts;
    // Starts from 1 rather than from the minimum, so that each count is a power of two even when
    // the minimum is not. A range of 3 to 20 offers 4, 8 and 16.
    for (int32_t n = 1; n <= range->maximum && n < k_samplesLimit; n *= 2) {
      if (n >= range->minimum) counts.push_back(n);
    }
    publish_list(property, counts, {.attributes = word, .access = access, .initial = range->value});
  } else {
    publish_range(property, {.min = range->minimum, .max = range->maximum, .step = range->step},
                  {.attributes = word, .access = access, .initial = range->value});
  }
}

// Publishes the property that loads a bank and the one that stores to it, each only if the control
// register offers its action. The stored flag says whether there is a finished calibration to
// store; until then the store property is offered but does not count.
void viewiidc2base::publish_bank_choices(uint32_t load, uint32_t store, uint32_t controlCaps,
                                         std::optional<uint32_t> bankCaps, bool stored) {
  if (!bankCaps.has_value() || *bankCaps == 0) return;
  std::vector<int32_t> banks;
  // The highest set bit gives the last bank: 0x7 has a bit width of 3, so banks 0, 1 and 2 are
  // listed. The zero mask is turned away above, as it would give -1.
  const auto highest = static_cast<int32_t>(std::bit_width(*bankCaps)) - 1;
  for (int32_t b = 0; b <= highest; ++b) banks.push_back(b);
  if ((controlCaps & k_offersLoad) != 0) {
    zyra_property& p = property_at(load);
    publish_list(p, banks, {.attributes = iidc2_attr::read_write, .initial = 0, .effective = true});
    p.change_attribute2(prop_attr2::driver_mark | prop_attr2::write_unchanged, {});
  }
  if ((controlCaps & k_offersStore) != 0) {
    zyra_property& p = property_at(store);
    publish_list(p, banks, {.attributes = k_storeWord, .initial = 0, .effective = stored});
    p.change_attribute2(prop_attr2::driver_mark, {});
  }
}

// A correction switch offers OFF and ON as its mode offers them.
void viewiidc2base::publish_correction_switch(uint32_t index, std::optional<uint32_t> caps) {
  // No answer means the camera lacks the mode, and the switch is then not offered at all.
  if (!caps.has_value()) return;
  offer_by_count(property_at(index), correction_choices(*caps, 2),
                 value_of(prop_index::capture_mode) != cm::normal_data);
}

// Builds the list from the control bits kept at the open, so those must be read first. NORMAL DATA
// is in the list whatever the camera answers. With samples false the dark and shading calibrations
// are left out, but offset recalibration still follows its own bit.
void viewiidc2base::publish_capture_modes(bool samples) {
  std::vector<int32_t> modes{cm::normal_data};
  if (samples && (m_bgsCaps & k_offersStart) != 0) modes.push_back(cm::dark_calibration);
  if (samples && (m_shcCaps & k_offersStart) != 0) modes.push_back(cm::shading_calibration);
  if ((m_bgrCaps & k_bgrOffersStart) != 0) modes.push_back(cm::offset_recalib);
  offer_by_count(property_at(prop_index::capture_mode), modes, false);
}

// The data flag is false for the coax camera, which offers the data switch itself; the status is
// handled alike for both.
void viewiidc2base::publish_recalibration(bool data) {
  if (data && m_regmap->has(feature_id::bgr_mode) && has_recalib_speed(*m_regmap)) {
    // A failed read leaves bit 0 alone set, so the property is still published, with the choices
    // that bit gives.
    const uint32_t caps = m_regmap->get_bgr_mode_caps().value_or(1);
    offer_by_count(property_at(prop_index::offset_recalib_data), correction_choices(caps, 2), true);
    property_at(prop_index::offset_recalib_data).set_effective(true);
  }
  if (m_regmap->has(feature_id::bgr_status)) {
    const uint32_t caps = m_regmap->get_bgr_status_caps().value_or(0);
    std::vector<int32_t> shown{ors::none};
    for (const status_choice& choice : k_statusChoices) {
      if ((caps & choice.bit) != 0) shown.push_back(choice.value);
    }
    std::ranges::sort(shown);
    zyra_property& status = property_at(prop_index::offset_recalib_status);
    publish_list(status, shown, {.attributes = k_statusWord});
    // The status is reported by the camera and published without an initial value, so it must not
    // claim a default.
    status.remove_attribute(prop_attr::has_default);
  }
}

// The status counts while a recalibration runs, as the capture mode read last says.
void viewiidc2base::mark_recalibration_status() {
  if (is_readable(prop_index::offset_recalib_status)) {
    property_at(prop_index::offset_recalib_status)
        .set_effective(value_of(prop_index::capture_mode) == cm::offset_recalib);
  }
}

// Called in every value pass, also after the open, so the status and the data switch keep
// following the camera.
void viewiidc2base::read_recalibration() {
  zyra_property& status = property_at(prop_index::offset_recalib_status);
  const uint32_t kind = m_calibKind;
  // NONE is written only at rest, or when the kind is exactly an offset recalibration that is
  // idle. For any other kind the status held before stays.
  if (status.is_readable() && (kind == gen2_calib::at_rest || kind == (gen2_calib::offset | gen2_calib::idle))) {
    status.set_value(ors::none);
  }
  zyra_property& data = property_at(prop_index::offset_recalib_data);
  if (data.is_readable() && has_recalib_speed(*m_regmap)) {
    // Everything but a clear ON shows as OFF, a failed read included.
    data.set_value(m_regmap->get_bgr_mode() == propvalue::off_on::on ? propvalue::off_on::on : propvalue::off_on::off);
  }
}

// Asked once at the open and kept, so later attribute passes publish without reading these
// registers again. A failed read counts as 0, which removes the calibrations and bank actions that
// depend on it.
void viewiidc2base::keep_calibration_caps() {
  m_bgsCaps = m_regmap->get_bgs_control_caps().value_or(0);
  m_shcCaps = m_regmap->get_shc_control_caps().value_or(0);
  m_bgrCaps = m_regmap->get_bgr_control_caps().value_or(0);
}

// The steps build on each other: the control bits first, then the choices that use them, then the
// values, which are set only on readable properties, and last the marks, which follow the values.
void viewiidc2base::update_usb_calibration_properties(bool values, bool attributes) {
  if (m_opening) keep_calibration_caps();
  if (attributes) {
    publish_capture_modes(true);
    // The register is asked for its bits only when the camera has the feature; otherwise the empty
    // answer keeps the switch from being offered.
    publish_correction_switch(prop_index::subtract,
                              m_regmap->has(feature_id::bgs_mode) ? m_regmap->get_bgs_mode_caps() : std::nullopt);
    publish_calibration_number(prop_index::subtract_offset, feature_id::bgs_offset, false, false);
    publish_calibration_number(prop_index::darkcalib_samples, feature_id::bgs_sampling, true, true);
    publish_bank_choices(prop_index::subtract_image_memory, prop_index::store_subtract_image_to_memory, m_bgsCaps,
                         m_regmap->get_bgs_bank_caps(), m_darkCalibDone.load() != 0);
    publish_correction_switch(prop_index::shading_correction,
                              m_regmap->has(feature_id::shc_mode) ? m_regmap->get_shc_mode_caps() : std::nullopt);
    // Bit 0 offers AVERAGE and bit 1 USE TARGET. With neither bit, or after a failed read, the
    // property is left unpublished instead of getting an empty list.
    if (m_regmap->has(feature_id::shc_method)) {
      const uint32_t caps = m_regmap->get_shc_method_support().value_or(0);
      std::vector<int32_t> methods;
      if ((caps & 0x1) != 0) methods.push_back(propvalue::shading_calib_method::average);
      if ((caps & 0x2) != 0) methods.push_back(propvalue::shading_calib_method::use_target);
      if (!methods.empty()) offer_by_count(property_at(prop_index::shading_calib_method), methods, false);
    }
    publish_calibration_number(prop_index::shading_calib_samples, feature_id::shc_sampling, true, true);
    publish_bank_choices(prop_index::shading_data_memory, prop_index::store_shading_data_to_memory, m_shcCaps,
                         m_regmap->get_shc_bank_caps(), m_shadingCalibDone.load() != 0);
    publish_recalibration(true);
  }
  // Has to run before read_recalibration: it sets the calibration kind to at rest, which is what
  // makes the status start at NONE.
  if (values && m_opening) read_calibration_values();
  if (values) read_recalibration();
  // Marked once the values are read: what counts follows those, not the ones held before.
  if (attributes) mark_usb_calibration_effects();
}

// Which calibration properties count, as the capture mode and the corrections now stand.
void viewiidc2base::mark_usb_calibration_effects() {
  const int32_t mode = value_of(prop_index::capture_mode);
  const auto on = [&](uint32_t index) { return value_of(index) == propvalue::off_on::on; };
  // Offset recalibration shows how the rows differ: dark subtraction still counts in it, as only
  // its own calibration excludes it, while shading correction does not, as it counts in NORMAL
  // DATA alone.
  const struct {
    uint32_t index;
    bool effective;
  } marks[] = {
      {prop_index::subtract, mode != cm::dark_calibration},
      {prop_index::subtract_offset, on(prop_index::subtract)},
      {prop_index::darkcalib_samples, mode == cm::dark_calibration},
      {prop_index::shading_correction, mode == cm::normal_data},
      {prop_index::shading_calib_method, on(prop_index::shading_correction)},
      {prop_index::shading_calib_samples, mode == cm::shading_calibration},
  };
  for (const auto& mark : marks)
    if (is_readable(mark.index)) property_at(mark.index).set_effective(mark.effective);
  // A correction switch is volatile while its own calibration runs with it off: the calibration
  // switches it.
  for (const auto& [index, calibration] : {std::pair{prop_index::subtract, cm::dark_calibration},
                                           std::pair{prop_index::shading_correction, cm::shading_calibration}}) {
    if (is_readable(index) && mode == calibration && value_of(index) == propvalue::off_on::off)
      property_at(index).add_attribute(prop_attr::is_volatile);
  }
  mark_recalibration_status();
}

// Runs at the open only. CAPTURE MODE is not read but set to NORMAL DATA, together with the kind
// at rest, so the two agree from the start.
void viewiidc2base::read_calibration_values() {
  if (is_readable(prop_index::capture_mode)) property_at(prop_index::capture_mode).set_value(cm::normal_data, 0, true);
  m_calibKind = gen2_calib::at_rest;
  const auto read_switch = [&](uint32_t index, std::optional<int32_t> type) {
    // A failed read or a register value other than OFF and ON leaves the property's value as it
    // was.
    if (is_readable(index) && (type == propvalue::off_on::off || type == propvalue::off_on::on)) {
      property_at(index).set_value(*type, 0, true);
    }
  };
  const auto read_number = [&](uint32_t index, std::optional<double> value) {
    if (is_readable(index) && value.has_value()) property_at(index).set_value(*value, 0, true);
  };
  read_switch(prop_index::subtract, m_regmap->get_bgs_mode());
  read_number(prop_index::subtract_offset, m_regmap->get_bgs_offset());
  read_number(prop_index::darkcalib_samples, m_regmap->get_bgs_sampling());
  read_switch(prop_index::shading_correction, m_regmap->get_shc_mode());
  const std::optional<int32_t> method = m_regmap->get_shc_method();
  // The register's 1 and 2 are translated to the property's values rather than passed on; any
  // other number is ignored.
  if (is_readable(prop_index::shading_calib_method) && method.has_value() && (*method == 1 || *method == 2)) {
    property_at(prop_index::shading_calib_method)
        .set_value(
            *method == 1 ? propvalue::shading_calib_method::average : propvalue::shading_calib_method::use_target, 0,
            true);
  }
  read_number(prop_index::shading_calib_samples, m_regmap->get_shc_sampling());
  // The bank properties take their own default here; no register is read for them.
  for (const uint32_t bank : {prop_index::subtract_image_memory, prop_index::shading_data_memory}) {
    if (is_readable(bank)) property_at(bank).set_value(property_at(bank).get_default(), 0, true);
  }
}

// The coax camera has only the offset recalibration of the three calibrations, so only its control
// bits are read. The order is that of the USB updater.
void viewiidc2base::update_coax_calibration_properties(bool values, bool attributes) {
  if (m_opening) m_bgrCaps = m_regmap->get_bgr_control_caps().value_or(0);
  if (attributes) {
    publish_capture_modes(false);
    // Offered whatever the readout speed, though read_recalibration still reads the switch only at
    // speeds 1 to 3.
    if (m_regmap->has(feature_id::bgr_mode)) {
      const uint32_t caps = m_regmap->get_bgr_mode_caps().value_or(1);
      offer_by_count(property_at(prop_index::offset_recalib_data), correction_choices(caps, 2), true);
    }
    publish_recalibration(false);
  }
  if (values && m_opening) {
    if (is_readable(prop_index::capture_mode)) {
      property_at(prop_index::capture_mode).set_value(cm::normal_data, 0, true);
    }
    // Must precede read_recalibration below, which tests the kind to reset the status.
    m_calibKind = gen2_calib::at_rest;
  }
  if (values) read_recalibration();
  // Marked once the values are read, as on the USB camera.
  if (attributes) mark_recalibration_status();
}

}  // namespace zyra

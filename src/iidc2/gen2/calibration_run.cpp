// The host's side of the camera's corrections and calibrations: CAPTURE MODE, the dark
// subtraction and shading correction with their sampling, banks and methods, the LUT, defect and
// hot-pixel corrections and the offset recalibration. The view base checks writability and the
// value first and stores the value after; each setter here only moves the camera.
//
// Locks: these run under the view mutex that the property request holds. A bank load or store
// waits there for the camera, 100 ms a look, as long as the camera takes.
#include "iidc2/common/camera_data_requests.h"
#include "iidc2/common/system_group.h"
#include "iidc2/gen2/view_base.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Control types of BGS and SHC CONTROL, for the register values 16, 24 and 25.
namespace control_type {
inline constexpr int32_t start = 3;
inline constexpr int32_t store = 5;
inline constexpr int32_t load = 6;
}  // namespace control_type

// A bank load or store that the camera has not finished within this long has failed.
inline constexpr uint32_t k_bankWaitMs = 10000;

// The offered-value bit of control value 16: the camera calibrates.
inline constexpr uint32_t k_calibrationOffered = 0x4;

// What CAPTURE MODE's values leave the calibration status word at.
struct capture_kind_row {
  int32_t mode;
  uint32_t kind;
};
constexpr capture_kind_row k_captureKinds[] = {
    {propvalue::capture_mode::normal_data, gen2_calib::none},
    {propvalue::capture_mode::dark_calibration, gen2_calib::dark},
    {propvalue::capture_mode::shading_calibration, gen2_calib::shading},
    {propvalue::capture_mode::offset_recalib, gen2_calib::offset},
};

bool is_off_on(int32_t type) { return type == propvalue::off_on::off || type == propvalue::off_on::on; }

}  // namespace

const gen2_calibration_row& viewiidc2base::calibration_row() const { return usb_calibration_row; }

result viewiidc2base::camera_write_failed() {
  return calibration_row().samples ? result{ZYRAERR_CAMERAWRITEFAIL} : translate_error(ZYRAERR_CAMERAWRITEFAIL);
}

// ---- CAPTURE MODE ----

result viewiidc2base::set_capturemode(int32_t mode) {
  for (const capture_kind_row& row : k_captureKinds) {
    const bool sampling = row.kind == gen2_calib::dark || row.kind == gen2_calib::shading;
    if (row.mode == mode && (!sampling || calibration_row().samples)) m_calibKind = row.kind | gen2_calib::idle;
  }
  if (m_quirkFlags.has(gen2_quirk::offset_recalib_sweep)) {
    constexpr int32_t k_withdraw = 1;
    constexpr int32_t k_giveBack = 2;
    if (mode == propvalue::capture_mode::offset_recalib) {
      m_effectiveSweep = k_withdraw;
    } else if (m_effectiveSweep == k_withdraw) {
      m_effectiveSweep = k_giveBack;
    }
  }
  return ZYRA_OK;
}

// ---- Dark subtraction ----

result viewiidc2base::set_subtract(int32_t value) {
  if (!is_off_on(value)) return ZYRAERR_INVALIDVALUE;
  return m_regmap->set_bgs_mode(value) ? result{ZYRA_OK} : result{ZYRAERR_CAMERAWRITEFAIL};
}

result viewiidc2base::set_subtractoffset(int32_t offset) {
  return m_regmap->set_bgs_offset(offset) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
}

result viewiidc2base::set_darkcalibsamples(int32_t samples) {
  return m_regmap->set_bgs_sampling(samples) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
}

result viewiidc2base::start_darkcalib() {
  return m_regmap->run_bgs_control(control_type::start, false, 0) ? result{ZYRA_OK} : result{ZYRAERR_CAMERAWRITEFAIL};
}

result viewiidc2base::set_subtractmemory(int32_t memory) { return load_bank(dark_sampling(), memory); }
result viewiidc2base::set_subtractstore(int32_t memory) { return store_bank(dark_sampling(), memory); }

bool viewiidc2base::is_darkcalib_available() { return (m_bgsCaps & k_calibrationOffered) != 0; }

// ---- Shading correction ----

result viewiidc2base::set_shading(int32_t value) {
  if (!is_off_on(value)) return ZYRAERR_INVALIDVALUE;
  return m_regmap->set_shc_mode(value) ? result{ZYRA_OK} : result{ZYRAERR_CAMERAWRITEFAIL};
}

// AVERAGE is SHC METHOD 0, USE TARGET 1.
result viewiidc2base::set_shadingcalibmethod(int32_t method) {
  namespace m = propvalue::shading_calib_method;
  if (method != m::average && method != m::use_target) return ZYRAERR_INVALIDVALUE;
  constexpr int32_t k_averageType = 1;
  constexpr int32_t k_targetType = 2;
  const bool written = m_regmap->set_shc_method(method == m::average ? k_averageType : k_targetType);
  return written ? result{ZYRA_OK} : result{ZYRAERR_CAMERAWRITEFAIL};
}

result viewiidc2base::set_shadingcalibsamples(int32_t samples) {
  return m_regmap->set_shc_sampling(samples) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
}

result viewiidc2base::start_shadingcalib() {
  return m_regmap->run_shc_control(control_type::start, false, 0) ? result{ZYRA_OK} : result{ZYRAERR_CAMERAWRITEFAIL};
}

result viewiidc2base::set_shadingmemory(int32_t memory) { return load_bank(shading_sampling(), memory); }
result viewiidc2base::set_shadingstore(int32_t memory) { return store_bank(shading_sampling(), memory); }

// Shading data is taken over a subtracted image: a dark bank must be in use first.
bool viewiidc2base::is_shadingcalib_available() {
  return (m_shcCaps & k_calibrationOffered) != 0 && m_darkCalibDone.load() != 0;
}

// ---- Banks ----

// The correction stays off while its bank loads and goes on again however the load ends; the
// first error is the answer.
result viewiidc2base::load_bank(const sampling_calibration& kind, int32_t bank) {
  iidc2regmap& map = *m_regmap;
  const bool wasOn = is_readable_as(kind.correction, propvalue::off_on::on);
  if (wasOn && !(map.*kind.setMode)(propvalue::off_on::off)) return ZYRAERR_CAMERAWRITEFAIL;
  result answer = ZYRA_OK;
  if (bank < 0 || !(map.*kind.setBank)(static_cast<uint32_t>(bank))) {
    answer = ZYRAERR_INVALIDPARAM;
  } else if (!(map.*kind.run)(control_type::load, true, k_bankWaitMs)) {
    answer = ZYRAERR_CAMERAWRITEFAIL;
  } else {
    this->*kind.available = 1;
  }
  if (wasOn && !(map.*kind.setMode)(propvalue::off_on::on) && answer.succeeded()) answer = ZYRAERR_CAMERAWRITEFAIL;
  return answer;
}

result viewiidc2base::store_bank(const sampling_calibration& kind, int32_t bank) {
  iidc2regmap& map = *m_regmap;
  if (bank < 0 || !(map.*kind.setBank)(static_cast<uint32_t>(bank))) return ZYRAERR_INVALIDPARAM;
  return (map.*kind.run)(control_type::store, true, k_bankWaitMs) ? result{ZYRA_OK} : result{ZYRAERR_CAMERAWRITEFAIL};
}

// ---- LUT, defect and hot-pixel corrections ----

result viewiidc2base::set_defectcorrect_mode(int32_t value) {
  if (!is_off_on(value)) return ZYRAERR_INVALIDVALUE;
  return m_regmap->set_defect_pixel_correction(value) ? result{ZYRA_OK} : camera_write_failed();
}

result viewiidc2base::set_hotpixelcorrect_level(int32_t value) {
  namespace level = propvalue::hot_pixel_correct_level;
  if (value < level::standard || value > level::aggressive) return ZYRAERR_INVALIDVALUE;
  return m_regmap->set_white_noise_correction_level(value) ? result{ZYRA_OK} : camera_write_failed();
}

// A coaxial refusal that the error translation answers as success still sets the property.
result viewiidc2base::set_intensitylut(zyra_property* property, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  const auto type = static_cast<int32_t>(value);
  bool written = false;
  if (property == &property_at(prop_index::intensity_lut_mode)) {
    if (type != propvalue::intensity_lut_mode::through && type != propvalue::intensity_lut_mode::page) {
      return ZYRAERR_INVALIDVALUE;
    }
    written = m_regmap->set_lut_enable(type, no_timeout);
  } else if (property == &property_at(prop_index::intensity_lut_page)) {
    constexpr int32_t k_pages = 4;
    if (type < 1 || type > k_pages) return ZYRAERR_INVALIDVALUE;
    written = m_regmap->set_lut_bank(type);
  } else {
    return ZYRAERR_INVALIDPROPERTY;
  }
  return written ? result{ZYRA_OK} : camera_write_failed();
}

// ---- Offset recalibration ----

result viewiidc2base::set_offsetrecalib_data(zyra_property* property, int32_t value) {
  if (property != &property_at(prop_index::offset_recalib_data)) return ZYRAERR_INVALIDPROPERTY;
  if (!is_off_on(value)) return ZYRAERR_INVALIDVALUE;
  return m_regmap->set_bgr_mode(value) ? result{ZYRA_OK} : camera_write_failed();
}

// ---- Values the camera changes by itself ----

result viewiidc2base::reread_correction_status(zyra_property* property) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  if (!property->is_readable()) return ZYRAERR_NOTREADABLE;
  if (property == &property_at(prop_index::offset_recalib_status)) return ZYRA_OK;
  if (!calibration_row().samples) return ZYRAERR_NOTSUPPORT;
  std::optional<int32_t> mode;
  if (property == &property_at(prop_index::subtract)) {
    mode = m_regmap->get_bgs_mode();
  } else if (property == &property_at(prop_index::shading_correction)) {
    mode = m_regmap->get_shc_mode();
  } else {
    return ZYRAERR_NOTSUPPORT;
  }
  if (mode.has_value() && is_off_on(*mode)) property->set_value(*mode);
  return ZYRA_OK;
}

// OFFSET RECALIB STATUS is shown by the calibration's own looks.
result viewiidc2base::update_calibstatus(zyra_property* property) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  return property->is_readable() ? result{ZYRA_OK} : result{ZYRAERR_NOTREADABLE};
}

result viewiidc2base::update_systemalive(zyra_property* property) {
  return read_system_alive(*m_grabber, property_at(prop_index::system_alive), property);
}

result viewiidc2base::access_extparam(std::span<uint8_t> block, int32_t request) {
  return forward_iidc2_paramblock(*m_grabber, block, request);
}

}  // namespace zyra

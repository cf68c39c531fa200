// The corrections of the USB 2 cameras that calibrate themselves, and the focus measurement of the
// slide scanners: the correction group's attributes and values, the four focus properties and
// their register, and how a calibration or focus capture ends frame by frame.
#include <algorithm>
#include <bit>
#include <vector>

#include "base/clock.h"
#include "base/whole_number.h"
#include "iidc/usb/usb_view.h"
#include "platform/time.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace capmode = propvalue::capture_mode;

constexpr int32_t k_off = 1;
constexpr int32_t k_on = 2;
constexpr int32_t k_kvxMacro = 15;
constexpr int32_t k_fine = 2;
constexpr int32_t k_coordinatesAndVariance = 1;
// The mask keeps bits 27 to 31 of a calibration register's word. A word of 0x88000001, for
// example, gives 0x88000000.
constexpr uint32_t k_inquiryBits = 0xF8000000u;
constexpr uint32_t k_defectOnBit = 0x80000000u;
constexpr flags<prop_attr> k_choice = prop_attr::readable | prop_attr::writable;
constexpr flags<prop_attr> k_fixed = prop_attr::readable;
// A frame-count property carrying this bit does not take the written count in set_focus_property;
// there the count goes to m_focus alone.
constexpr flags<prop_attr2> k_keepsStoredCount = flags<prop_attr2>::from_word(0x80000);
constexpr flags<prop_group> k_focusChanges = prop_group::corrections | prop_group::system;

// What a calibration capture answers for a frame.
constexpr int32_t k_calibrationEnded = static_cast<int32_t>(0x90000004u);
constexpr int32_t k_noFrame = static_cast<int32_t>(0x90000002u);
constexpr uint32_t k_phaseFinished = 0x4;
constexpr uint32_t k_phaseSampled = 0x10;  // the camera has its frames; the finish follows
constexpr int32_t k_calibrationPollMs = 1000;
// The limit is five minutes. It is tested after a one-second sleep, so a calibration that gives no
// other answer is given up roughly a second past it.
constexpr int64_t k_calibrationLimitMs = 300000;

constexpr uint32_t k_darkAndShading[] = {prop_index::subtract,
                                         prop_index::subtract_image_memory,
                                         prop_index::subtract_offset,
                                         prop_index::darkcalib_samples,
                                         prop_index::store_subtract_image_to_memory,
                                         prop_index::shading_correction,
                                         prop_index::shading_data_memory,
                                         prop_index::shading_calib_method,
                                         prop_index::shading_calib_target,
                                         prop_index::shading_calib_samples,
                                         prop_index::store_shading_data_to_memory};

}  // namespace

// Attributes come before values, because a value is placed in a list or range that the attribute
// pass sets. The registers are read while the view is opening; later calls work from the words
// kept in m_vendorRegs and from the properties.
void viewiidcusb::update_correction_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  zyra_property& defect = property_at(prop_index::defect_correct_mode);
  int32_t inquiry = 0;
  // The mode is offered when bit 0 of the inquiry is set and the camera is not the clocked
  // variant. If the inquiry fails, the property stays as it was.
  if (m_opening && attributes && m_grabber->get_defectcorrect_inq(&inquiry).succeeded() &&
      m_readoutVariant != usb_model::clocked_variant && (inquiry & 0x1) != 0) {
    defect.set_attribute(k_choice);
    const int32_t modes[] = {k_off, k_on};
    defect.set_valuelist(modes);
    defect.set_default(m_modelFlags3.has(iidc_model_flag3::usb_4) ? k_off : k_on);
  }
  // is_readable() ties this to the attribute set above: a camera that was not offered the mode is
  // not asked for its state here.
  if (int32_t word = 0;
      m_opening && values && defect.is_readable() && m_grabber->get_defectcorrect(&word).succeeded()) {
    defect.set_value((std::bit_cast<uint32_t>(word) & k_defectOnBit) != 0 ? k_on : k_off, 0, true);
  }
  iidc_vendor_registers& regs = m_vendorRegs;
  // Without dark calibration, shading calibration or the extended capture modes, nothing below
  // applies, but the defect correction above has already been handled.
  if (!regs.dark.present && !regs.shading.present && !regs.captureModeExt) return;
  if (m_opening) {
    for (iidc_calibration_fields* fields : {&regs.dark, &regs.shading}) {
      if (!fields->present) continue;
      uint32_t word = 0;
      const uint64_t offset = fields == &regs.dark ? iidc_register::subtract : iidc_register::shading;
      // A failed read, or a word with none of the inquiry bits, leaves the earlier inquiry in
      // place instead of clearing it.
      if (read_word(offset, word).succeeded() && (word & k_inquiryBits) != 0) fields->inquiry = word & k_inquiryBits;
    }
  }
  update_imageproc_group(values, attributes);
  const bool macro = current_int(m_properties, prop_index::sensor_mode) == k_kvxMacro;
  if (attributes) {
    zyra_property& capture = property_at(prop_index::capture_mode);
    // The macro sensor mode leaves normal capture as the one, read-only choice, and its branch
    // comes first so that no focus mode is added under it.
    if (macro) {
      const int32_t normal[] = {capmode::normal_data};
      capture.set_attribute(k_fixed);
      capture.set_valuelist(normal);
    } else if (regs.captureModeExt && has_imageproc()) {
      // The list is copied and extended because set_valuelist takes the whole list, so modes
      // already offered remain. At binning 2, kvx_focus is added without the imaging kind.
      std::vector<int32_t> modes(capture.get_valuelist().begin(), capture.get_valuelist().end());
      modes.push_back(capmode::kvx_focus);
      if (current_int(m_properties, prop_index::binning) == 1) modes.push_back(capmode::kvx_focus_imaging);
      capture.set_attribute(k_choice);
      capture.set_valuelist(modes);
    }
    for (uint32_t index : k_darkAndShading) {
      zyra_property& each = property_at(index);
      // The high attribute is written both ways, so leaving macro mode takes it back.
      // Effectiveness is just switched off here; this loop does not switch it on again.
      each.set_attribute2_high(macro);
      if (macro) each.set_effective(false);
    }
  }
  if (regs.captureModeExt) update_focus_group(changes);
}

void viewiidcusb::update_focus_group(const group_changes& changes) {
  const bool macro = current_int(m_properties, prop_index::sensor_mode) == k_kvxMacro;
  const int32_t capture = current_int(m_properties, prop_index::capture_mode);
  // The focus properties take effect while a focus capture mode is selected. Outside macro mode
  // they stay writable, so a host can set them beforehand.
  const bool focusing = !macro && (capture == capmode::kvx_focus || capture == capmode::kvx_focus_imaging);
  const flags<prop_attr> word = macro ? k_fixed : k_choice;
  zyra_property& mode = property_at(prop_index::kvx_focus_mode);
  zyra_property& vardata = property_at(prop_index::kvx_focus_vardata);
  zyra_property& frames = property_at(prop_index::kvx_focus_getfnum);
  zyra_property& outputs = property_at(prop_index::kvx_focus_outfnum);
  if (!changes.attributes.none()) {
    const int32_t modes[] = {1, 2};
    const int32_t kinds[] = {1, 2, 3};
    mode.set_attribute(word);
    mode.set_valuelist(modes);
    mode.set_effective(focusing);
    vardata.set_attribute(word);
    vardata.set_valuelist(kinds);
    vardata.set_effective(focusing);
    // This reads the property, not m_focus.kind. With coordinates and variance, both counts become
    // read-only with the range 1 to 1.
    const bool single = current_int(m_properties, prop_index::kvx_focus_vardata) == k_coordinatesAndVariance;
    constexpr int32_t k_mostFrames = 255;
    frames.set_attribute(single ? k_fixed : word);
    frames.set_range(1, single ? 1 : k_mostFrames, 1);
    frames.set_default(1);
    frames.set_effective(focusing);
    const double framesValue = frames.get_elementvalue(0);
    outputs.set_attribute(single ? k_fixed : word);
    // The output count cannot exceed the frame count: with 10 frames the range is 1 to 10. A frame
    // count below 1, or one that is not a number, gives 1 to 1.
    outputs.set_range(1, single ? 1 : (framesValue >= 1 ? framesValue : 1), 1);
    outputs.set_default(1);
    outputs.set_effective(focusing && capture == capmode::kvx_focus_imaging);
  }
  if (!changes.values.none()) {
    mode.set_value(m_focus.fine == 1 ? k_fine : 1, 0, true);
    // The register's kinds 0 to 2 are the property's values 1 to 3. A kind outside that range
    // leaves the property alone.
    if (m_focus.kind >= 0 && m_focus.kind <= 2) vardata.set_value(m_focus.kind + 1, 0, true);
    // The negated comparison also catches a value that is not a number. A count of at least 1 is
    // the host's or an earlier one and is not overwritten.
    if (!(frames.get_elementvalue(0) >= 1)) frames.set_value(m_focus.frames, 0, true);
    if (!(outputs.get_elementvalue(0) >= 1)) outputs.set_value(m_focus.outputs, 0, true);
  }
}

result viewiidcusb::set_imageproc_property(zyra_property* property, double value) {
  const uint32_t id = property->get_id();
  if (id != prop_id::kvx_focus_mode && id != prop_id::kvx_focus_vardata && id != prop_id::kvx_focus_getfnum &&
      id != prop_id::kvx_focus_outfnum) {
    return viewiidc::set_imageproc_property(property, value);
  }
  return set_focus_property(*property, value);
}

// Checks the value, translates it into m_focus, then stores it in the property and raises the
// changed groups. A refused value returns before any of these change.
result viewiidcusb::set_focus_property(zyra_property& property, double value) {
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid(property, value));
  const int32_t x = truncated_int(value);
  const zyra_property& frames = property_at(prop_index::kvx_focus_getfnum);
  const zyra_property& outputs = property_at(prop_index::kvx_focus_outfnum);
  // The lambda reads the value a property holds before this write, since set_value comes after the
  // switch.
  const auto stored = [](const zyra_property& p) { return truncated_int(p.get_elementvalue(0)); };
  switch (property.get_id()) {
    case prop_id::kvx_focus_mode:
      m_focus.fine = x == 1 ? 0 : 1;
      break;
    case prop_id::kvx_focus_vardata:
      m_focus.kind = x == 3 ? 2 : x == 2 ? 1 : 0;
      // The other kinds take their counts back from the properties, skipping a count of zero.
      // Stored counts of 5 frames and 8 outputs give 5 and 5.
      if (x != k_coordinatesAndVariance) {
        if (stored(frames) > 0) m_focus.frames = stored(frames);
        if (stored(outputs) > 0) m_focus.outputs = std::min(stored(outputs), m_focus.frames);
      } else {
        m_focus.frames = m_focus.outputs = 1;
      }
      break;
    case prop_id::kvx_focus_getfnum:
      m_focus.frames = x;
      // Fewer frames pull the outputs down with them: with 8 outputs stored, writing 5 frames
      // makes m_focus.outputs 5, while 3 stored outputs stay 3.
      if (x < stored(outputs)) {
        m_focus.outputs = x;
      } else if (stored(outputs) > 0) {
        m_focus.outputs = stored(outputs);
      }
      break;
    case prop_id::kvx_focus_outfnum:
      m_focus.outputs = x;
      break;
    default:
      // set_imageproc_property sends just the four focus ids here, so this answers a caller that
      // passes another property.
      return ZYRAERR_UNREACH;
  }
  const bool count = property.get_id() == prop_id::kvx_focus_getfnum || property.get_id() == prop_id::kvx_focus_outfnum;
  if (!count || !property.get_attribute2().has_any(k_keepsStoredCount)) property.set_value(value);
  if (property.get_id() == prop_id::kvx_focus_vardata) {
    property.set_value(value);
    if (m_trigger) m_trigger->apply_trigger_settings(false).ignore();  // the next capture applies them again
  }
  m_changes.raise(k_focusChanges);
  return ZYRA_OK;
}

// A calibration capture ends when the camera says its calibration is done; a focus capture after
// its one frame, which the imaging kind also delivers.
result viewiidcusb::process_calibframe(uint8_t* frame) {
  // The frame path reads the capture's snapshot, never a property a host's update may be writing.
  const int32_t mode = m_captureSnapshot.capture_mode;
  if (mode == capmode::normal_data) return viewgrab::process_calibframe(frame);
  switch (mode) {
    case capmode::dark_calibration:
    case capmode::shading_calibration: {
      const int64_t since = clock_ms(false);
      for (;;) {
        // The sleep precedes the first look at the state, so even a finished calibration is
        // answered after a second, and a stop can go unnoticed for as long.
        platform::sleep_ms(k_calibrationPollMs);
        // A stop marks the calibration and ends the wait; the frame path's own wait ends with it.
        const uint32_t phase = m_calibState.load() & calib_state_step_mask;
        if (phase == k_phaseFinished) return k_calibrationEnded;
        // Running and sampled keep the loop waiting. Another step, such as one left by
        // stop_capture marking the calibration failed, ends it without a frame.
        if ((phase != calib_state_running_step && phase != k_phaseSampled) || m_stopMarked) return k_noFrame;
        if (clock_ms(false) - since > k_calibrationLimitMs) return k_noFrame;
      }
    }
    case capmode::kvx_focus:
    case capmode::kvx_focus_imaging: {
      // The whole state word is compared, not its step alone, so a running dark or shading
      // calibration does not pass as a focus measurement.
      if (m_calibState.load() != static_cast<uint32_t>(calib_state::focus_running)) return k_noFrame;
      m_changes.raise({}, prop_group::corrections);
      // Moving the state to done makes the measurement end once: a further frame of the same
      // capture fails the test above and gets k_noFrame.
      m_calibState = static_cast<uint32_t>(calib_state::focus_done);
      m_focus.start = false;  // the host's next request refreshes the group, under the view mutex
      if (mode == capmode::kvx_focus_imaging) return viewgrab::process_calibframe(frame);
      return k_calibrationEnded;
    }
    case capmode::back_focus_calibration:
    default:
      return k_noFrame;
  }
}

}  // namespace zyra

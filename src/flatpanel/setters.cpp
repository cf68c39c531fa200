// The host's writes to a flat panel: each setter checks the value, drives the panel's commands, the
// grabber's readout switches and the sensor model, stores the value and raises what the next
// update pass must rebuild. A setter that stores first puts the old value back when the panel
// refuses; what it had sent before stays on the panel.
#include <algorithm>
#include <array>

#include "bridge/grab_object.h"
#include "flatpanel/panel_view.h"
#include "viewcore/property.h"
#include "viewcore/toolkit/setter_guard.h"

namespace zyra {

namespace {

// The switch that selects the readout together with the binning switch.
constexpr int32_t k_area_switch = fpsswitchset::k_readout_high;

// What a readout change makes stale: sensor mode, exposure, binning and subarray, image format;
// a binning change the system group besides.
constexpr flags<prop_group> k_readout_changes =
    prop_group::sensor_mode | prop_group::exposure | prop_group::subarray | prop_group::image_format;
constexpr flags<prop_group> k_binning_changes =
    prop_group::exposure | prop_group::subarray | prop_group::image_format | prop_group::system;

// Types whose readout select_area_switches chooses when they have no SPX. The second list differs
// in partial area mode, where neither switch is written.
constexpr std::array<int32_t, 3> k_switch_binned_types{157, 158, 182};
constexpr std::array<int32_t, 2> k_switch_binned_late_types{185, 178};
// The codes that the area switch and the binning switch must both report before
// select_readout_by_switches will touch them.
constexpr int32_t k_area_select_code = 6;
constexpr int32_t k_binning_code = 3;

bool in_list(std::span<const int32_t> list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// Routes the write by property group. The group's setter runs first, and a failure there keeps the
// value from the base class; after a success the base class gets the same call. The element index
// reaches the gain setter and the base class, as the other groups have one value per property
// here.
result viewfps::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  // The generic sensor has no model to write to.
  if (!m_sensorInfo) return ZYRAERR_NOTSUPPORT;
  result answer = ZYRAERR_UNREACH;
  switch (property->get_group()) {
    case prop_group::sensor_mode:
      answer = set_sensormode_property(*property, value);
      break;
    case prop_group::trigger:
      answer = set_trigger_property(*property, value);
      break;
    case prop_group::exposure:
      answer = set_exposure_property(*property, value);
      break;
    case prop_group::contrast_gain:
      answer = set_gain_property(*property, element, value);
      break;
    case prop_group::subarray:
      answer = set_binning_property(*property, value);
      break;
    case prop_group::system:
      answer = set_system_property(*property, value);
      break;
    case prop_group::corrections:
      answer = set_imageproc_property(property, value);
      break;
    default:
      return ZYRAERR_UNREACH;
  }
  if (answer.failed()) return answer;
  return viewgrab::set_propertyvalue(property, element, value);
}

// ---- Readout switches ----

result viewfps::apply_switch(int32_t which, int32_t state) {
  // The model's copy of the switch state decides whether the grabber is written at all, so the
  // copy must match the hardware: a wrong one would suppress a needed write.
  if (m_sensorInfo->get_switchstate(which) == state) return 1;
  if (which == k_binning_switch) {
    // The binning item takes a factor, so state 1 is sent as 2 and any other state as 1; the area
    // item takes the state itself.
    ZYRA_TRY(m_grabber->set_item1001161(state == 1 ? 2 : 1));
  } else {
    ZYRA_TRY(m_grabber->set_item1001261(state));
  }
  // Recorded after the grabber has accepted, so that a refused switch is tried again on the next
  // call.
  m_sensorInfo->set_switchstate(which, state);
  return 1;
}

bool viewfps::frame_pair_accepts(const fcmd_long& offset, const fcmd_long& size, int32_t offsetValue,
                                 int32_t sizeValue) const {
  // Each value can be allowed by itself while the pair is not: offset 600 and size 500 with a
  // largest size of 1000 end at 1100 and are refused. The sum is 64-bit so that it cannot
  // overflow.
  return offset.is_allowed(offsetValue) && size.is_allowed(sizeValue) &&
         int64_t{offsetValue} + sizeValue <= range_max(size);
}

result viewfps::write_frame_pair(fcmd_long& offset, fcmd_long& size, int32_t offsetValue, int32_t sizeValue) {
  // A narrower frame shrinks before it moves; a wider one moves first.
  if (sizeValue < size.get_effectivevalue()) {
    ZYRA_TRY(m_transport->set_fps_command(size, sizeValue));
    return m_transport->set_fps_command(offset, offsetValue);
  }
  ZYRA_TRY(m_transport->set_fps_command(offset, offsetValue));
  return m_transport->set_fps_command(size, sizeValue);
}

result viewfps::write_region_frames(bool withMargins) {
  fpscommandset& c = m_sensorInfo->m_commands;
  const std::optional<fpsmoderecord> record = m_sensorInfo->get_moderecord();
  // Region positions do not count the margins, so a readout that includes them needs the offset
  // moved: position 100 with a left margin of 8 is sent as 108. Without a mode record the margins
  // count as 0.
  const int32_t left = withMargins && record ? record->m_marginLeft : 0;
  const int32_t top = withMargins && record ? record->m_marginTop : 0;
  const int32_t x = value_of(prop_index::subarray_hpos) + left;
  const int32_t w = value_of(prop_index::subarray_hsize);
  const int32_t y = value_of(prop_index::subarray_vpos) + top;
  const int32_t h = value_of(prop_index::subarray_vsize);
  // The axes are independent, and a pair that is not accepted is skipped without an error. A
  // result of 1 therefore does not prove that both frames were written.
  if (frame_pair_accepts(c.m_FHO, c.m_FHW, x, w)) ZYRA_TRY(write_frame_pair(c.m_FHO, c.m_FHW, x, w));
  if (frame_pair_accepts(c.m_FVO, c.m_FVW, y, h)) ZYRA_TRY(write_frame_pair(c.m_FVO, c.m_FVW, y, h));
  return 1;
}

result viewfps::write_region_windows() {
  fpscommandset& c = m_sensorInfo->m_commands;
  fps_window window{};
  // As with the frames, a window that cannot be calculated is skipped and the panel keeps its
  // former one. Reusing one variable for both axes works because it is read only after its own
  // calculation has succeeded.
  if (calc_fdh_window(*m_sensorInfo, value_of(prop_index::subarray_hpos), value_of(prop_index::subarray_hsize), window)
          .succeeded()) {
    ZYRA_TRY(m_transport->set_fps_command(c.m_FDH, window));
  }
  if (calc_fdv_window(*m_sensorInfo, value_of(prop_index::subarray_vpos), value_of(prop_index::subarray_vsize), window)
          .succeeded()) {
    ZYRA_TRY(m_transport->set_fps_command(c.m_FDV, window));
  }
  return 1;
}

result viewfps::select_panoramic_window() {
  fpscommandset& c = m_sensorInfo->m_commands;
  // The panoramic readout is unbinned, so SPX goes to 1 before the letter or any frame. Where W is
  // allowed that is all this step does.
  if (c.m_SPX.get_effectivevalue() != 1) ZYRA_TRY(m_transport->set_fps_command(c.m_SPX, 1));
  if (smd_allows(smd_letter::window)) return 1;
  ZYRA_TRY(m_transport->set_fps_command(c.m_SMD, smd_letter::area));
  const std::optional<fpssensorinfo::window_frame> frame = m_sensorInfo->get_flexiblewindow_frame();
  if (!frame) return 1;
  // Both offsets go to 0 first, so that the new sizes fit whatever offsets were left from the
  // previous readout; the final offsets follow their sizes.
  ZYRA_TRY(m_transport->set_fps_command(c.m_FHO, 0));
  ZYRA_TRY(m_transport->set_fps_command(c.m_FVO, 0));
  ZYRA_TRY(m_transport->set_fps_command(c.m_FHW, frame->fhw));
  ZYRA_TRY(m_transport->set_fps_command(c.m_FHO, frame->fho));
  ZYRA_TRY(m_transport->set_fps_command(c.m_FVW, frame->fvw));
  return m_transport->set_fps_command(c.m_FVO, frame->fvo);
}

// Chooses the readout through the grabber's switches and uses SMD for the letter. The letter
// starts as N, or as A where A is allowed and N is not, and goes out last, when the frames,
// windows and switches it applies to are in place.
result viewfps::select_readout_by_spx(int32_t mode) {
  fpscommandset& c = m_sensorInfo->m_commands;
  char letter = !smd_allows(smd_letter::normal) && smd_allows(smd_letter::area) ? smd_letter::area : smd_letter::normal;
  property_at(prop_index::subarray_mode).set_value(propvalue::off_on::off);
  switch (mode) {
    case propvalue::sensor_mode::area:
      // SPX up to 100 holds one factor for both directions, and 2 is the one that turns the
      // binning switch on. A code such as 204 leaves that switch alone and opens the frames or
      // windows fully instead.
      if (c.m_SPX.get_effectivevalue() <= binning::k_code_base) {
        ZYRA_TRY(apply_switch(k_binning_switch, c.m_SPX.get_effectivevalue() == 2 ? 1 : 0));
        ZYRA_TRY(apply_switch(k_area_switch, 1));
      } else if (!c.m_FDH.is_supported()) {
        ZYRA_TRY(m_transport->set_fps_command(c.m_FHO, range_min(c.m_FHO)));
        ZYRA_TRY(m_transport->set_fps_command(c.m_FHW, range_max(c.m_FHW)));
        ZYRA_TRY(m_transport->set_fps_command(c.m_FVO, range_min(c.m_FVO)));
        ZYRA_TRY(m_transport->set_fps_command(c.m_FVW, range_max(c.m_FVW)));
        ZYRA_TRY(apply_switch(k_area_switch, 1));
        letter = smd_letter::area;
      } else {
        ZYRA_TRY(m_transport->set_fps_command(c.m_FDH, widest_window(c.m_FDH)));
        ZYRA_TRY(m_transport->set_fps_command(c.m_FDV, widest_window(c.m_FDV)));
        ZYRA_TRY(apply_switch(k_area_switch, 1));
        letter = smd_letter::window;
      }
      break;
    case propvalue::sensor_mode::partial_area:
      ZYRA_TRY(apply_switch(k_binning_switch, 1));
      ZYRA_TRY(apply_switch(k_area_switch, 0));
      break;
    default:
      if (m_sensorInfo->has_flexiblewindow()) {
        // The switch follows the window commands, and the window is marked active once all of them
        // have succeeded. A later start position change reads that mark to decide whether the
        // panel must be moved at once.
        ZYRA_TRY(select_panoramic_window());
        if (!smd_allows(smd_letter::window)) letter = smd_letter::area;
        ZYRA_TRY(apply_switch(k_area_switch, 1));
        m_sensorInfo->set_flexiblewindow_active(true);
      } else {
        ZYRA_TRY(apply_switch(k_binning_switch, 0));
        ZYRA_TRY(apply_switch(k_area_switch, 0));
      }
      break;
  }
  if (c.m_SMD.is_supported()) ZYRA_TRY(m_transport->set_fps_command(c.m_SMD, letter));
  return 1;
}

// Here both switches rest at 0 and the SMD letter alone selects the readout. It is sent at the end
// in every mode, after the frames or windows.
result viewfps::select_readout_by_smd(int32_t mode) {
  fpscommandset& c = m_sensorInfo->m_commands;
  property_at(prop_index::subarray_mode).set_value(propvalue::off_on::off);
  ZYRA_TRY(apply_switch(k_binning_switch, 0));
  ZYRA_TRY(apply_switch(k_area_switch, 0));
  char letter = smd_letter::normal;
  if (mode == propvalue::sensor_mode::area) {
    const bool a = smd_allows(smd_letter::area);
    const bool s = smd_allows(smd_letter::summed);
    const bool w = smd_allows(smd_letter::window);
    // With S allowed, SPX 1 gives N and any other value S. Without S the letter is A if allowed,
    // even at SPX 1, and W if it is the only one of the three.
    letter = c.m_SPX.get_effectivevalue() == 1 ? smd_letter::normal : smd_letter::summed;
    if (a && !s) letter = smd_letter::area;
    if (w && !s && !a) letter = smd_letter::window;
    if (!c.m_FDH.is_supported() && c.m_FVW.is_supported()) {
      ZYRA_TRY(m_transport->set_fps_command(c.m_FHO, range_min(c.m_FHO)));
      ZYRA_TRY(m_transport->set_fps_command(c.m_FHW, range_max(c.m_FHW)));
      ZYRA_TRY(m_transport->set_fps_command(c.m_FVO, range_min(c.m_FVO)));
      ZYRA_TRY(m_transport->set_fps_command(c.m_FVW, range_max(c.m_FVW)));
    } else if (c.m_FDH.is_supported()) {
      ZYRA_TRY(m_transport->set_fps_command(c.m_FDH, widest_window(c.m_FDH)));
      ZYRA_TRY(m_transport->set_fps_command(c.m_FDV, widest_window(c.m_FDV)));
    }
  } else if (mode == propvalue::sensor_mode::panoramic && m_sensorInfo->has_flexiblewindow()) {
    if (c.m_SPX.get_effectivevalue() != 1) ZYRA_TRY(m_transport->set_fps_command(c.m_SPX, 1));
    if (!smd_allows(smd_letter::window)) {
      letter = smd_letter::area;
      ZYRA_TRY(select_panoramic_window());
      m_sensorInfo->set_flexiblewindow_active(true);
    }
  }
  return m_transport->set_fps_command(c.m_SMD, letter);
}

result viewfps::select_area_switches(int32_t mode) {
  const int32_t code = value_of(prop_index::binning);
  switch (mode) {
    case propvalue::sensor_mode::area: {
      int32_t b = code;
      if (m_sensorInfo->get_switchstate(k_area_switch) != 1) {
        // The sensor is asked about the binning as if the area readout were already selected,
        // since its answer can depend on the switch state. The old state must be put back before
        // apply_switch, which would otherwise see no change and never write the grabber.
        const int32_t kept = m_sensorInfo->get_switchstate(k_area_switch);
        m_sensorInfo->set_switchstate(k_area_switch, 1);
        // BINNING 1 that the area readout cannot make becomes 2, and any other unsupported value
        // becomes 1.
        if (!m_sensorInfo->is_binning_supported(b)) b = b == 1 ? 2 : 1;
        m_sensorInfo->set_switchstate(k_area_switch, kept);
      }
      ZYRA_TRY(apply_switch(k_area_switch, 1));
      return apply_switch(k_binning_switch, b == 2 ? 1 : 0);
    }
    case propvalue::sensor_mode::partial_area:
      if (in_list(k_switch_binned_late_types, m_sensorInfo->get_sensortype())) return 1;
      ZYRA_TRY(apply_switch(k_binning_switch, 1));
      return apply_switch(k_area_switch, 0);
    default:
      // The pairs of binning and area switch are 1 and 0 for partial area, 0 and 0 for panoramic;
      // in area mode the area switch is 1 and the binning switch carries the factor.
      ZYRA_TRY(apply_switch(k_binning_switch, 0));
      return apply_switch(k_area_switch, 0);
  }
}

result viewfps::select_readout_by_switches(int32_t mode) {
  // A switch without a code reads as 0 and fails the comparison, so sensors with other wiring are
  // refused before anything is sent.
  if (m_sensorInfo->get_switchcode(k_binning_switch).value_or(0) != k_binning_code ||
      m_sensorInfo->get_switchcode(k_area_switch).value_or(0) != k_area_select_code) {
    return ZYRAERR_NOTSUPPORT;
  }
  switch (mode) {
    case propvalue::sensor_mode::area: {
      const bool area = m_sensorInfo->has_area();
      const bool binned = m_sensorInfo->has_binned_area();
      int32_t state = 0;
      // Where both area readouts exist, BINNING 2 picks the binned one unless test_binning_modes
      // answers true for the two modes. With just one of them the state is fixed, and with neither
      // the mode is invalid.
      if (area && binned) {
        state = !m_sensorInfo->test_binning_modes(mode_bit::area | mode_bit::binned_area) &&
                        value_of(prop_index::binning) == 2
                    ? 1
                    : 0;
      } else if (binned) {
        state = 1;
      } else if (!area) {
        return ZYRAERR_INVALIDVALUE;
      }
      ZYRA_TRY(apply_switch(k_area_switch, 1));
      return apply_switch(k_binning_switch, state);
    }
    case propvalue::sensor_mode::partial_area:
      if (!m_sensorInfo->has_partialarea()) return ZYRAERR_INVALIDVALUE;
      ZYRA_TRY(apply_switch(k_binning_switch, 1));
      return apply_switch(k_area_switch, 0);
    default:
      if (!m_sensorInfo->has_panoramic()) return ZYRAERR_INVALIDVALUE;
      ZYRA_TRY(apply_switch(k_binning_switch, 0));
      return apply_switch(k_area_switch, 0);
  }
}

result viewfps::select_readout(int32_t mode) {
  fpscommandset& c = m_sensorInfo->m_commands;
  const int32_t type = m_sensorInfo->get_sensortype();
  // The order of the tests matters: type 206 is taken out before the SPX test, as it may have SPX
  // and still needs its switches. After that SPX outranks the type lists, and the plain switches
  // are the last resort.
  if (type == k_type_four_modes) {
    property_at(prop_index::subarray_mode).set_value(propvalue::off_on::off);
    switch (mode) {
      case propvalue::sensor_mode::area:
        ZYRA_TRY(apply_switch(k_area_switch, 1));
        // A binning that SPX can make needs no binned readout, so the switch stays at 0; otherwise
        // the switch has to make it.
        return apply_switch(k_binning_switch, c.m_SPX.is_allowed(value_of(prop_index::binning)) ? 0 : 1);
      case propvalue::sensor_mode::partial_area:
        ZYRA_TRY(apply_switch(k_binning_switch, 1));
        return apply_switch(k_area_switch, 0);
      default:
        ZYRA_TRY(apply_switch(k_binning_switch, 0));
        return apply_switch(k_area_switch, 0);
    }
  }
  if (c.m_SPX.is_supported()) return is_smd_driven() ? select_readout_by_smd(mode) : select_readout_by_spx(mode);
  if (in_list(k_switch_binned_types, type) || in_list(k_switch_binned_late_types, type)) {
    return select_area_switches(mode);
  }
  return select_readout_by_switches(mode);
}

result viewfps::send_full_readout_size() {
  const std::optional<fpsmoderecord> record = m_sensorInfo->get_moderecord();
  // Does nothing, successfully, unless the frame size is being sent to the grabber and a mode
  // record exists. The size is undivided, which fits callers that have just reset the binning.
  if (!m_frameSizeSent || !record) return 1;
  return m_grabber->setblock_item1001441(record->full_width(), record->full_height());
}

// ---- Sensor mode ----

result viewfps::set_sensormode_property(zyra_property& property, double value) {
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  const auto x = static_cast<int32_t>(value);
  if (x == property.get_int()) return 1;
  // From here a failed return puts the old value back, until dismiss() is called.
  value_rollback undo(property);
  property.set_value(value);
  fpscommandset& c = m_sensorInfo->m_commands;
  if (&property == &property_at(prop_index::sensor_mode_panoramic_start_v)) {
    if (c.m_SVO.is_writable()) {
      ZYRA_TRY(m_transport->set_fps_command(c.m_SVO, x));
    } else if (m_sensorInfo->has_flexiblewindow()) {
      const int32_t old = m_sensorInfo->get_flexiblewindow_offset();
      // The frame is calculated from the model, so the new offset has to be stored before the
      // frame is asked for. If the panel refuses the move, the old offset returns to the model
      // along with the property. An inactive window just keeps the offset for its next selection.
      m_sensorInfo->set_flexiblewindow_offset(x);
      if (m_sensorInfo->is_flexiblewindow_active()) {
        const std::optional<fpssensorinfo::window_frame> frame = m_sensorInfo->get_flexiblewindow_frame();
        if (frame) {
          const result moved = m_transport->set_fps_command(c.m_FVO, frame->fvo);
          if (moved.failed()) {
            m_sensorInfo->set_flexiblewindow_offset(old);
            return moved;
          }
        }
      }
    } else {
      return ZYRAERR_NOTSUPPORT;
    }
    undo.dismiss();
    return 1;
  }
  if (&property != &property_at(prop_index::sensor_mode)) return ZYRAERR_NOTSUPPORT;
  const bool flexible = m_sensorInfo->has_flexiblewindow();
  // Cleared before the readout changes, so that a failed selection does not leave the former
  // window marked as active.
  if (flexible) m_sensorInfo->set_flexiblewindow_active(false);
  ZYRA_TRY(select_readout(x));
  // The readout has changed by now, so a failure further down keeps the new mode, and the update
  // groups are raised before those steps can return early.
  undo.dismiss();
  m_changes.raise(k_readout_changes);
  if (flexible) {
    // Sets the mark for all the selection paths at once; without SPX a flexible window never
    // counts as active.
    m_sensorInfo->set_flexiblewindow_active(x == propvalue::sensor_mode::panoramic && c.m_SPX.is_supported());
  }
  if (m_sensorInfo->m_flags.has(panel_sensor_flag::ceg_follows_mode) && c.m_CEG.is_supported()) {
    // The gain the sensor requires depends on its readout, so it is asked for after the switch and
    // not before.
    ZYRA_TRY(m_transport->set_fps_command(c.m_CEG, m_sensorInfo->get_required_ceg()));
  }
  if (property.is_writable()) property_at(prop_index::subarray_mode).set_value(propvalue::off_on::off);
  // Split binning does not survive a mode change: both factors return to 1 before the full frame
  // size is sent, which assumes no division.
  if (c.m_SHB.is_supported()) ZYRA_TRY(m_transport->set_fps_command(c.m_SHB, 1));
  if (c.m_SVB.is_supported()) ZYRA_TRY(m_transport->set_fps_command(c.m_SVB, 1));
  ZYRA_TRY(send_full_readout_size());
  return 1;
}

// ---- Trigger ----

result viewfps::set_trigger_property(zyra_property& property, double value) {
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  const auto x = static_cast<int32_t>(value);
  if (x == property.get_int()) return 1;
  // The panel has no command for TRIGGER MODE, ACTIVE or POLARITY: they follow the source, and a
  // value the source does not give would be a success the camera never sees.
  if (&property != &property_at(prop_index::trigger_source)) return ZYRAERR_INVALIDPARAM;
  // One interface family needs the capture suspended while the trigger item is written; the others
  // take the change while running.
  const bool pause = m_channelInfo.features == static_cast<uint32_t>(panel_interface::family_2) && is_capturing();
  if (pause) m_grabber->suspend_acquisition(1).ignore();  // the trigger changes all the same
  const result told = m_grabber->set_item1001171(x == propvalue::trigger_source::external ? 1 : 0);
  // The capture resumes before the answer is examined. Returning on the error first would leave it
  // suspended.
  if (pause) m_grabber->resume_acquisition().ignore();
  ZYRA_TRY(told);
  zyra_property& active = property_at(prop_index::trigger_active);
  const bool external = x == propvalue::trigger_source::external;
  const std::array<int32_t, 1> follows{external ? propvalue::trigger_active::syncreadout
                                                : propvalue::trigger_active::edge};
  // The list is narrowed to the one value that fits the source before that value is set, so the
  // property does not hold something outside its own list.
  active.set_valuelist(follows);
  active.set_value(follows[0]);
  const char letter = external ? 'D' : 'I';
  fcmd_char& esc = m_sensorInfo->m_commands.m_ESC;
  if (esc.is_writable()) ZYRA_TRY(m_transport->set_fps_command(esc, letter));
  m_triggerSoftware = x == propvalue::trigger_source::software;
  m_triggerExternal = x == propvalue::trigger_source::external;
  m_changes.raise(prop_group::trigger);
  property.set_value(value);
  return 1;
}

// ---- Exposure and gain ----

result viewfps::set_exposure_property(zyra_property& property, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  const fps_exposure_limits limits = exposure_limits();
  // std::clamp requires a lower bound no greater than the upper one, hence the inner std::max:
  // with limits of 0.1 and 0.05 both bounds become 0.1. The clamped time is what gets stored, so a
  // request for 20 under a maximum of 10 reads back as 10.
  const double seconds = std::clamp(value, limits.minimum, std::max(limits.minimum, limits.maximum));
  m_exposure.requested = seconds;
  m_exposure.requestedHalf = seconds / 2;
  // The call takes no argument and works from the request kept in m_exposure, so both fields must
  // be filled first. The property follows after success.
  ZYRA_TRY(apply_requested_exposure());
  property.set_value(seconds);
  return 1;
}

result viewfps::set_gain_property(zyra_property& property, uint32_t element, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (&property != &property_at(prop_index::contrast_gain)) return ZYRAERR_INVALIDPROPERTY;
  fcmd_long& ceg = m_sensorInfo->m_commands.m_CEG;
  if (!ceg.is_writable()) return ZYRAERR_NOTWRITABLE;
  const auto gain = static_cast<int32_t>(value);
  // The property's own check is not enough, since the command has its own list of allowed gains.
  // The fraction is cut first, so 2.7 is tested, sent and stored as 2.
  if (!ceg.is_allowed(gain)) return ZYRAERR_INVALIDPARAM;
  const result sent = m_transport->set_fps_command(ceg, gain);
  if (sent.failed()) return sent;
  property.set_value(gain, static_cast<int32_t>(element));
  return sent;
}

// ---- Binning and subarray ----

result viewfps::set_subarray_mode(int32_t value) {
  const int32_t maxW = static_cast<int32_t>(property_at(prop_index::subarray_hsize).get_max());
  const int32_t maxH = static_cast<int32_t>(property_at(prop_index::subarray_vsize).get_max());
  // The stored region has to fit the largest sizes whether the mode is going on or off; the sums
  // are 64-bit.
  if (int64_t{value_of(prop_index::subarray_hpos)} + value_of(prop_index::subarray_hsize) > maxW ||
      int64_t{value_of(prop_index::subarray_vpos)} + value_of(prop_index::subarray_vsize) > maxH) {
    return ZYRAERR_INVALIDSUBARRAY;
  }
  // If the readout does not cut the subarray, there is nothing to tell the panel and the stored
  // property is enough.
  if (!m_sensorInfo->subarray_in_readout()) return 1;
  fpscommandset& c = m_sensorInfo->m_commands;
  const bool on = value == propvalue::off_on::on;
  const int32_t s = c.m_SPX.is_supported() ? c.m_SPX.get_effectivevalue() : 1;
  const bool smdDriven = is_smd_driven();
  // W is the starting letter, and a branch that leaves it alone ends up sending W. Each branch
  // puts its windows, frames and grabber item in place first, because SMD goes out last.
  char letter = smd_letter::window;
  const int32_t type = m_sensorInfo->get_sensortype();
  if (type == k_type_vertical_binning_a) {
    letter = smd_letter::normal;
    if (on) {
      // A missing size command does not stand in the way of A, but one axis that refuses its pair
      // keeps the whole sensor at N.
      const bool horizontal =
          !c.m_FHW.is_supported() || frame_pair_accepts(c.m_FHO, c.m_FHW, value_of(prop_index::subarray_hpos),
                                                        value_of(prop_index::subarray_hsize));
      const bool vertical =
          !c.m_FVW.is_supported() || frame_pair_accepts(c.m_FVO, c.m_FVW, value_of(prop_index::subarray_vpos),
                                                        value_of(prop_index::subarray_vsize));
      if (horizontal && vertical) letter = smd_letter::area;
    }
    // Binned 2 x 4 the sensor keeps its normal readout, windowed or not.
    if (value_of(prop_index::binning) == binning{.h = 2, .v = 4}.code()) letter = smd_letter::normal;
  } else if (c.m_FDH.is_supported()) {
    if (smdDriven) {
      if (on) {
        ZYRA_TRY(write_region_windows());
      } else {
        letter = s == 1 ? smd_letter::normal : smd_letter::summed;
      }
    } else if (s <= binning::k_code_base) {
      // While a window is on, the grabber's item and the model's binning go to 1; switching off
      // returns both to the SPX factor, for example 2.
      ZYRA_TRY(m_grabber->set_item1001161(on ? 1 : s));
      m_sensorInfo->set_binning(on ? 1 : s);
      if (on) {
        ZYRA_TRY(write_region_windows());
      } else {
        letter = smd_letter::normal;
      }
    } else if (on) {
      ZYRA_TRY(write_region_windows());
    } else {
      ZYRA_TRY(m_transport->set_fps_command(c.m_FDH, smallest_window(c.m_FDH)));
      ZYRA_TRY(m_transport->set_fps_command(c.m_FDV, smallest_window(c.m_FDV)));
    }
  } else if (!c.m_SPX.is_supported()) {
    // With neither FDH nor SPX the letter is N in both directions.
    letter = smd_letter::normal;
  } else if (smd_allows(smd_letter::normal) && (smdDriven || s <= binning::k_code_base)) {
    if (smdDriven) {
      letter = on ? smd_letter::area : (s == 1 ? smd_letter::normal : smd_letter::summed);
    } else {
      ZYRA_TRY(m_grabber->set_item1001161(on ? 1 : s));
      m_sensorInfo->set_binning(on ? 1 : s);
      letter = on ? smd_letter::area : smd_letter::normal;
    }
  } else {
    if (on) {
      // A is sent for on and off alike here, so the frames make the difference: the region with
      // its margins, or the full range.
      ZYRA_TRY(write_region_frames(true));
    } else {
      ZYRA_TRY(m_transport->set_fps_command(c.m_FHO, range_min(c.m_FHO)));
      ZYRA_TRY(m_transport->set_fps_command(c.m_FHW, range_max(c.m_FHW)));
      ZYRA_TRY(m_transport->set_fps_command(c.m_FVO, range_min(c.m_FVO)));
      ZYRA_TRY(m_transport->set_fps_command(c.m_FVW, range_max(c.m_FVW)));
    }
    letter = smd_letter::area;
  }
  if (c.m_SMD.is_supported()) ZYRA_TRY(m_transport->set_fps_command(c.m_SMD, letter));
  return 1;
}

result viewfps::set_binning_value(int32_t code) {
  fpscommandset& c = m_sensorInfo->m_commands;
  const binning b = binning::from_code(code);
  // A horizontal factor of 0 means that the code named one factor for both directions, so the
  // vertical one is used.
  const int32_t h = b.h == 0 ? b.v : b.h;
  const int32_t type = m_sensorInfo->get_sensortype();
  if (is_smd_driven()) {
    ZYRA_TRY(m_transport->set_fps_command(c.m_SPX, code));
  } else {
    // This is the value for the grabber's binning item, which need not equal the code: where the
    // panel makes part of the binning itself, the grabber gets the rest or 1.
    int32_t d = code;
    if (m_sensorInfo->binning_in_readout()) {
      if (type == k_type_four_modes) {
        d = b.v == 4 ? 1 : 2;
      } else if (c.m_SPX.is_supported()) {
        ZYRA_TRY(m_transport->set_fps_command(c.m_SPX, code));
        // Code 2 goes to SPX as 2 and to the grabber as 2 if N is allowed; 204 goes to SPX whole
        // and the grabber gets 1, as its item cannot express unequal factors.
        d = h == b.v && smd_allows(smd_letter::normal) ? b.v : 1;
      } else if (is_vertical_binning_type(type)) {
        // Both sensors of this class read their binning back as the switch and SVB give it.
        d = h;
        if (c.m_SVB.is_supported()) ZYRA_TRY(m_transport->set_fps_command(c.m_SVB, b.v));
      } else {
        // The panel makes both factors by itself here, so the grabber stays at 1.
        if (c.m_SHB.is_supported()) ZYRA_TRY(m_transport->set_fps_command(c.m_SHB, h));
        d = 1;
        if (c.m_SVB.is_supported()) ZYRA_TRY(m_transport->set_fps_command(c.m_SVB, b.v));
      }
    }
    // The panel's command comes before the grabber's item, and the model follows once both have
    // been accepted.
    ZYRA_TRY(m_grabber->set_item1001161(d));
    m_sensorInfo->set_binning(d);
  }
  // Has to run after the binning commands and before the letter is chosen: it can turn SUBARRAY
  // MODE off, and the code below reads that property again.
  if (m_sensorInfo->m_flags.has(panel_sensor_flag::restore_fullframe))
    ZYRA_TRY(restore_fps_fullframe(*m_sensorInfo, *m_transport, *this));
  if (m_sensorInfo->has_subarray() && m_sensorInfo->subarray_in_readout() && c.m_SMD.is_supported()) {
    char letter = 0;
    if (m_sensorInfo->get_switchcode(k_binning_switch).value_or(0) != 0) {
      // With a coded binning switch the grabber carries the factor and the letter stays N, or A
      // without N. Without one, the letter itself tells unbinned from summed.
      letter = smd_allows(smd_letter::normal) ? smd_letter::normal : smd_letter::area;
    } else {
      letter = code == 1 ? smd_letter::normal : smd_letter::summed;
    }
    const bool on = value_of(prop_index::subarray_mode) == propvalue::off_on::on;
    // An unequal code such as 204 without a subarray is read through windows or frames, so it
    // overrides the letter chosen above.
    if (!on && c.m_SPX.is_supported() && code > binning::k_code_base) {
      letter = c.m_FDH.is_supported() ? smd_letter::window : smd_letter::area;
    } else if (on) {
      fps_window fdh{};
      fps_window fdv{};
      // Both axes must yield a window for W, and both frame pairs must fit for A. If neither
      // holds, the letter chosen from the binning stands.
      const bool windows =
          c.m_FDH.is_supported() &&
          calc_fdh_window(*m_sensorInfo, value_of(prop_index::subarray_hpos), value_of(prop_index::subarray_hsize), fdh)
              .succeeded() &&
          calc_fdv_window(*m_sensorInfo, value_of(prop_index::subarray_vpos), value_of(prop_index::subarray_vsize), fdv)
              .succeeded();
      const bool frames = frame_pair_accepts(c.m_FHO, c.m_FHW, value_of(prop_index::subarray_hpos),
                                             value_of(prop_index::subarray_hsize)) &&
                          frame_pair_accepts(c.m_FVO, c.m_FVW, value_of(prop_index::subarray_vpos),
                                             value_of(prop_index::subarray_vsize));
      if (windows) {
        letter = smd_letter::window;
      } else if (frames) {
        letter = smd_letter::area;
      }
    }
    ZYRA_TRY(m_transport->set_fps_command(c.m_SMD, letter));
  }
  if (m_sensorInfo->m_flags.has(panel_sensor_flag::ceg_follows_mode) && c.m_CEG.is_supported()) {
    ZYRA_TRY(m_transport->set_fps_command(c.m_CEG, m_sensorInfo->get_required_ceg()));
  }
  if (m_frameSizeSent) {
    subarraylimits limits{};
    int32_t lh = 0;
    int32_t lv = 0;
    // Limits that cannot be read skip the size without failing the write. A horizontal factor can
    // be 0, so the factors pass through at_least_one() before they divide: limits of 2048 x 2048
    // at 204 give 1024 x 512.
    if (get_subarray_limits(limits, lh, lv).succeeded()) {
      const binning factors = b.at_least_one();
      ZYRA_TRY(m_grabber->setblock_item1001441(limits.h_size.max / factors.h, limits.v_size.max / factors.v));
    }
  }
  return 1;
}

result viewfps::send_readout_size() {
  const fpscommandset& c = m_sensorInfo->m_commands;
  if (!m_frameSizeSent || !c.m_SMD.is_supported() || !smd_allows(smd_letter::window)) return 1;
  const int32_t spx = c.m_SPX.get_effectivevalue();
  // SPX 204 splits into 204 / 100 = 2 and 204 % 100 = 4; up to 100 the value serves both
  // directions.
  const binning b =
      binning{.h = spx <= binning::k_code_base ? spx : spx / binning::k_code_base, .v = spx % binning::k_code_base}
          .at_least_one();
  const char letter = c.m_SMD.get_effectivevalue();
  if (letter == smd_letter::window) {
    const fps_window fdh = c.m_FDH.get_current();
    const fps_window fdv = c.m_FDV.get_current();
    // The two vertical sizes are the lines read on either side of the middle, so they are added:
    // 300 and 300 at factor 2 give 300 lines. The two horizontal sizes both hold the full width,
    // so one is enough.
    return m_grabber->setblock_item1001441(fdh.size1 / b.h,
                                           static_cast<int32_t>((int64_t{fdv.size1} + fdv.size2) / b.v));
  }
  const std::optional<fpsmoderecord> record = m_sensorInfo->get_moderecord();
  if (!record) return 1;
  // The record's size is divided under S alone; with any other letter the full size is sent.
  const int32_t divideH = letter == smd_letter::summed ? b.h : 1;
  const int32_t divideV = letter == smd_letter::summed ? b.v : 1;
  return m_grabber->setblock_item1001441(record->full_width() / divideH, record->full_height() / divideV);
}

result viewfps::set_binning_property(zyra_property& property, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  int32_t status = 0;
  // The region and binning cannot change during a capture or while one is prepared, and the two
  // states give different errors so that the host knows which it must leave.
  ZYRA_TRY(get_capturestatus(status, true));
  if (status == static_cast<int32_t>(capture_status::busy)) return ZYRAERR_BUSY;
  if (status == static_cast<int32_t>(capture_status::ready)) return ZYRAERR_NOTSTABLE;
  const auto x = static_cast<int32_t>(value);
  const bool isBinning = &property == &property_at(prop_index::binning);
  // Gives the region as it would be after this write: the new value for the property being set and
  // the stored ones for the rest. The test below can then refuse it before anything is stored.
  auto region_value = [&](uint32_t index) { return &property == &property_at(index) ? x : value_of(index); };
  if (value_of(prop_index::subarray_mode) == propvalue::off_on::on) {
    const int64_t hpos = region_value(prop_index::subarray_hpos);
    const int64_t vpos = region_value(prop_index::subarray_vpos);
    const int64_t hsize = region_value(prop_index::subarray_hsize);
    const int64_t vsize = region_value(prop_index::subarray_vsize);
    const auto maxW = static_cast<int64_t>(property_at(prop_index::subarray_hsize).get_max());
    const auto maxH = static_cast<int64_t>(property_at(prop_index::subarray_vsize).get_max());
    if (hpos + hsize > maxW || vpos + vsize > maxH) return ZYRAERR_INVALIDSUBARRAY;
    // The region must start on whole binned pixels and end on one or at the sensor's edge. At 204,
    // position 8 and size 10 vertically end at 18, which is no multiple of 4, so this passes only
    // if 18 is the largest height.
    if (isBinning && !m_sensorInfo->has_subarray()) {
      const binning factors = binning::from_code(x).at_least_one();
      const int32_t h = factors.h;
      const int32_t v = factors.v;
      const bool aligned = vpos % v == 0 && hpos % h == 0 && ((hpos + hsize) % h == 0 || hpos + hsize == maxW) &&
                           ((vpos + vsize) % v == 0 || vpos + vsize == maxH);
      if (!aligned) return ZYRAERR_INVALIDSUBARRAY;
    }
  }
  // An unchanged value sends no panel commands, but the size below still goes out and the update
  // groups are still raised.
  if (x != property.get_int()) {
    value_rollback undo(property);
    property.set_value(value);
    if (&property == &property_at(prop_index::subarray_mode)) {
      ZYRA_TRY(set_subarray_mode(x));
    } else if (isBinning) {
      ZYRA_TRY(set_binning_value(x));
    } else {
      // The model receives the whole region even with the subarray off; the panel is written now
      // only if the mode is on and the readout does the cutting.
      m_sensorInfo->set_region({.x = value_of(prop_index::subarray_hpos),
                                .y = value_of(prop_index::subarray_vpos),
                                .width = value_of(prop_index::subarray_hsize),
                                .height = value_of(prop_index::subarray_vsize)});
      const fpscommandset& c = m_sensorInfo->m_commands;
      const int32_t type = m_sensorInfo->get_sensortype();
      if (m_sensorInfo->subarray_in_readout() && value_of(prop_index::subarray_mode) == propvalue::off_on::on) {
        // The two vertical binning types use the frame commands even if FDH is supported.
        if (c.m_FDH.is_supported() && !is_vertical_binning_type(type)) {
          ZYRA_TRY(write_region_windows());
        } else {
          ZYRA_TRY(write_region_frames(true));
        }
      }
    }
    undo.dismiss();
  }
  // Comes after the rollback is dismissed, so a failure here reports an error but keeps the new
  // value. It reads the commands' values, so it must follow the writes above.
  ZYRA_TRY(send_readout_size());
  m_changes.raise(k_binning_changes);
  return 1;
}

// ---- Temperature ----

result viewfps::read_temperature_property(zyra_property& property) {
  if (&property != &property_at(prop_index::sensor_temperature) || !m_sensorInfo) return ZYRAERR_NOTSUPPORT;
  fcmd_real& tmp = m_sensorInfo->m_commands.m_TMP;
  if (!tmp.is_readable()) return ZYRAERR_UNREACH;
  result status;
  // A failed query passes on its own status and leaves the last temperature in the property.
  if (!m_transport->query_fps_command(status, tmp)) return status;
  property.set_value(tmp.get_current());
  return 1;
}

}  // namespace zyra

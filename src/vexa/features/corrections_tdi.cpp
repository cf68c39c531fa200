// The corrections of the line and TDI cameras: their dark and shading calibrations run only in
// some sensor modes or with some triggers, and outside those the switches show a fixed OFF while
// the host's wish is kept for when the camera can apply it again.
#include <vector>

#include "vexa/features/correction_rules.h"
#include "vexa/features/corrections_update.h"

namespace zyra {
namespace {

namespace pi = prop_index;
namespace cm = propvalue::capture_mode;

// The mode codes in which these cameras run their corrections, or switch them off.
constexpr int32_t k_correctionsOffFirst = 2;
constexpr int32_t k_correctionsOffLast = 25;
// Both ranges include their two ends. Codes 26 and 27 fall in neither, so by mode alone kinds 3
// and 4 keep their corrections there, while kind 5 has its corrections off.
constexpr int32_t k_kind5ModesFirst = 28;
constexpr int32_t k_kind5ModesLast = 33;
// "ADS" 8: an 8-bit output.
constexpr int32_t k_eightBitOutput = 8;

// Inclusive at both ends: with the range 2 to 25, mode 25 is in and mode 26 is out. The mode code
// is read from the camera state at each call, so the answer follows a change of sensor mode at the
// next pass.
bool mode_in(const vexa_camstate& c, int32_t first, int32_t last) {
  const int32_t mode = c.get_modecode();
  return mode >= first && mode <= last;
}

// Support is tested first, so a camera without ADS counts as not 8-bit and its value is not
// consulted. The offset shown by kinds 3 and 5 depends on this, as does kind 5's offset range.
bool ads_is_eight_bit(const vexa_camstate& c) {
  return c.m_cmdADS.is_supported() && c.m_cmdADS.get_adjustedvalue() == k_eightBitOutput;
}

// Unlike ads_is_eight_bit this asks the property, not the camera command. The lookup may give
// null, and a missing property then matches no depth.
bool bit_per_channel_is(const correction_pass& pass, int32_t bits) {
  const zyra_property* depth = pass.context.property(pi::bit_per_channel);
  return depth != nullptr && depth->get_int() == bits;
}

bool bit_per_channel_readable(const correction_pass& pass) {
  const zyra_property* depth = pass.context.property(pi::bit_per_channel);
  return depth != nullptr && depth->is_readable();
}

// A model without DEVICE BUFFER MODE answers false here, so kind 6 offers no calibration on it.
bool device_buffer_thru(const correction_pass& pass) {
  const zyra_property* mode = pass.context.property(pi::device_buffer_mode);
  return mode != nullptr && mode->get_int() == propvalue::device_buffer_mode::thru;
}

// CAPTURE MODE from a list built step by step.
struct capture_list {
  // NORMAL DATA is there from the start, so the list is never empty, even when no calibration
  // qualifies.
  std::vector<int32_t> modes{cm::normal_data};
  // Modes are appended in call order and duplicates are not filtered, so a caller should add a
  // mode once. In this file the dark calibration comes before the shading calibration.
  void add_if(bool condition, int32_t mode) {
    if (condition) modes.push_back(mode);
  }
  void apply(zyra_property& capture_mode) const { set_capture_list(capture_mode, modes); }
};

// A memory or store in whichever form the model offers: the numbered one when supported.
void memory_either(zyra_property& property, const cmd_long& numbered, const command& plain) {
  // The numbered form wins when a model supports both, and exactly one of the two rules runs. The
  // plain rule is also the one that runs when neither form is supported.
  if (numbered.is_supported()) {
    rule_memory(property, numbered);
  } else {
    rule_memory1(property, plain);
  }
}

bool either_supported(const command& numbered, const command& plain) {
  return numbered.is_supported() || plain.is_supported();
}

// A model with neither form keeps its property untouched, which is different from making it
// ineffective. The two commands must be the two forms of the same function, as in BGPLong and BGP.
void effective_if_either(zyra_property& property, const command& numbered, const command& plain, bool on) {
  if (either_supported(numbered, plain)) property.set_effective(on);
}

// Turns a switch dead while the corrections are ruled out. Without the command nothing is done, so
// a property the model does not offer is not brought to life by the rule.
void dead_if_supported(zyra_property& property, const command& cmd) {
  if (cmd.is_supported()) rule_dead(property);
}

// CAPTURE MODE at a rebuild starts at NORMAL DATA and remembers it as the host's wish; later it
// shows the wish while the calibrations are possible.
void capture_mode_value(const correction_pass& pass, bool calibration_possible) {
  // The auxiliary value holds the host's wish and is not changed after the rebuild branch. If the
  // host wished for the dark calibration and the camera enters mode 10, NORMAL DATA is shown; back
  // in an allowed mode, the dark calibration shows again.
  zyra_property& capture_mode = pass.at(pi::capture_mode);
  if (pass.rebuild) {
    capture_mode.set_value(cm::normal_data);
    capture_mode.set_aux_value(cm::normal_data, true);
    return;
  }
  capture_mode.set_value(calibration_possible ? capture_mode.get_aux_value() : cm::normal_data);
}

// Copies the camera's current memory numbers into the auxiliary values, so that the remembered
// choice starts out equal to the camera's. Kinds 3 and 6 call it at a rebuild alone; on later
// passes it would replace what has been remembered since. Only the numbered commands have a number
// to read, so the plain forms are passed over.
void memories_remember_camera(const correction_pass& pass) {
  vexa_camstate& c = pass.camera();
  if (c.m_cmdBGPLong.is_supported()) {
    pass.at(pi::subtract_image_memory).set_aux_value(c.m_cmdBGPLong.get_adjustedvalue(), true);
  }
  if (c.m_cmdSHPLong.is_supported()) {
    pass.at(pi::shading_data_memory).set_aux_value(c.m_cmdSHPLong.get_adjustedvalue(), true);
  }
}

// Kinds 3 and 4 decide anew at each attribute pass whether the two switches are live or dead, so
// both lists are emptied before a rule fills them. Calling this after the rules would wipe their
// entries.
void clear_switch_lists(const correction_pass& pass) {
  pass.at(pi::subtract).clear_valuelist();
  pass.at(pi::shading_correction).clear_valuelist();
}

// ---- kind 3 ----

bool kind3_off(const correction_pass& pass) {
  // The mode range decides first and no option overrides it: mode 10 is off even with
  // unlimited_camera_features. In mode 1 the corrections go off only when three things meet: the
  // camera has kind3_internal_only, the trigger source is not internal, and the unlimited option
  // is not set.
  const vexa_camstate& c = pass.camera();
  if (mode_in(c, k_correctionsOffFirst, k_correctionsOffLast)) return true;
  const bool unlimited = pass.context.facts.options().m_flags6.has(camera_flags6::unlimited_camera_features);
  return c.m_calibOptionBits.has(calib_option::kind3_internal_only) && !pass.context.view.is_triggersource_internal() &&
         !unlimited;
}

// Sets up what depends on the model and not on the sensor mode, so it runs at a rebuild alone.
// Whether these properties take effect is decided afterwards, at each attribute pass, by
// kind3_attributes.
void kind3_memories(const correction_pass& pass) {
  vexa_camstate& c = pass.camera();
  rule_number(pass.at(pi::subtract_offset), c.m_cmdBGO);
  memory_either(pass.at(pi::subtract_image_memory), c.m_cmdBGPLong, c.m_cmdBGP);
  if (c.m_cmdBGDLong.is_supported()) {
    rule_store(pass.at(pi::store_subtract_image_to_memory), c.m_cmdBGDLong);
  } else {
    rule_store1(pass.at(pi::store_subtract_image_to_memory), c.m_cmdBGD);
  }
  memory_either(pass.at(pi::shading_data_memory), c.m_cmdSHPLong, c.m_cmdSHP);
  rule_store(pass.at(pi::store_shading_data_to_memory), c.m_cmdSHDLong);
  rule_store1(pass.at(pi::store_shading_data_to_memory), c.m_cmdSHD);
}

// Runs at each attribute pass because the offset's range depends on the output depth, which can
// differ from one pass to the next. Without BGO or a readable depth, the range set up earlier is
// left as it is.
void kind3_offset_range(const correction_pass& pass) {
  const cmd_long& bgo = pass.camera().m_cmdBGO;
  if (!bgo.is_supported() || !bit_per_channel_readable(pass)) return;
  rule_offset_range(pass.at(pi::subtract_offset), bgo, bit_per_channel_is(pass, k_eightBitOutput));
}

// The order matters: lists are cleared first, then a rebuild sets up the properties, then the
// range is fitted, and last the current mode decides what takes effect. Setting effectiveness
// before the rebuild step would risk it being overwritten there.
void kind3_attributes(const correction_pass& pass, bool off) {
  vexa_camstate& c = pass.camera();
  clear_switch_lists(pass);
  if (pass.rebuild) kind3_memories(pass);
  capture_list list;
  kind3_offset_range(pass);
  zyra_property& offset = pass.at(pi::subtract_offset);
  if (off) {
    dead_if_supported(pass.at(pi::subtract), c.m_cmdBGC);
    effective_if_supported(offset, c.m_cmdBGO, false);
    dead_if_supported(pass.at(pi::shading_correction), c.m_cmdSHC);
  } else {
    // A calibration is offered only while its start command can be written, so the list may differ
    // between two passes with the same sensor mode.
    list.add_if(c.m_cmdBGS.is_writable(), cm::dark_calibration);
    list.add_if(c.m_cmdSHS.is_writable(), cm::shading_calibration);
    rule_letter(pass.at(pi::subtract), c.m_cmdBGC, k_offOnLetters, unsupported::apply);
    // The offset belongs to the subtraction, so it takes effect only while the camera's BGC letter
    // says on. In the off branch it is ineffective whatever the letter is.
    effective_if_supported(offset, c.m_cmdBGO, letter_is_on(c.m_cmdBGC));
    rule_letter(pass.at(pi::shading_correction), c.m_cmdSHC, k_offOnLetters);
  }
  effective_if_either(pass.at(pi::subtract_image_memory), c.m_cmdBGPLong, c.m_cmdBGP, !off);
  // The two store properties follow the finished calibration and not the off state, while the two
  // memory choices follow off directly.
  effective_if_either(pass.at(pi::store_subtract_image_to_memory), c.m_cmdBGDLong, c.m_cmdBGD, pass.dark_done());
  effective_if_either(pass.at(pi::shading_data_memory), c.m_cmdSHPLong, c.m_cmdSHP, !off);
  effective_if_either(pass.at(pi::store_shading_data_to_memory), c.m_cmdSHDLong, c.m_cmdSHD, pass.shading_done());
  // Applied in the off case too: the list then holds NORMAL DATA alone, which withdraws
  // calibrations offered by an earlier pass.
  list.apply(pass.at(pi::capture_mode));
}

void kind3_values(const correction_pass& pass, bool off) {
  vexa_camstate& c = pass.camera();
  if (c.m_cmdBGC.is_supported()) rule_wanted(pass.at(pi::subtract), c.m_cmdBGC, c.m_subtractRequested != 0);
  // Writability stands for a supported and set up offset here. The shown number depends on the ADS
  // depth as well as on BGO, so a change of depth alone can change it.
  if (pass.at(pi::subtract_offset).is_writable()) {
    pass.at(pi::subtract_offset).set_value(shown_offset(c.m_cmdBGO, ads_is_eight_bit(c)));
  }
  // While a shading request from the host is pending in the camera state, the switch shows that
  // wish; the camera's own letter is shown only without a request.
  if (c.m_shadingRequested != 0) {
    show_host_wish(pass.at(pi::shading_correction));
  } else if (c.m_cmdSHC.is_supported()) {
    rule_letter_value(pass.at(pi::shading_correction), c.m_cmdSHC, k_offOnLetters);
  }
  capture_mode_value(pass, !off);
  if (pass.rebuild) memories_remember_camera(pass);
}

// ---- kind 4 ----

void kind4_rebuild(const correction_pass& pass) {
  vexa_camstate& c = pass.camera();
  rule_number(pass.at(pi::subtract_offset), c.m_cmdBGO);
  rule_memory1(pass.at(pi::subtract_image_memory), c.m_cmdBGP);
  rule_store1(pass.at(pi::store_subtract_image_to_memory), c.m_cmdBGD);
  rule_memory1(pass.at(pi::shading_data_memory), c.m_cmdSHP);
  rule_store1(pass.at(pi::store_shading_data_to_memory), c.m_cmdSHD);
  // The three channel choices are constants of this code and are not read from the command;
  // SHMLong decides only whether the property is offered at all.
  if (c.m_cmdSHMLong.is_supported()) {
    zyra_property& channel = pass.at(pi::shading_calib_capture_channel);
    channel.set_attribute(prop_attr::readable | prop_attr::writable);
    namespace ch = propvalue::shading_calib_capture_channel;
    const std::vector<int32_t> channels{ch::all, ch::ccd1, ch::ccd2};
    channel.set_valuelist(channels);
  }
}

// The two correction switches are live under either trigger source, but the calibrations and their
// memories need the internal one. With an external trigger the host can still switch the
// subtraction on, yet finds no dark calibration in CAPTURE MODE.
void kind4_live(const correction_pass& pass, capture_list& list, bool internal) {
  vexa_camstate& c = pass.camera();
  rule_letter(pass.at(pi::subtract), c.m_cmdBGC, k_offOnLetters);
  effective_if_supported(pass.at(pi::subtract_offset), c.m_cmdBGO);
  // A camera that cannot start the dark calibration now keeps the state of its dark memory and
  // store from before; this block does not turn them off.
  if (c.m_cmdBGS.is_writable()) {
    list.add_if(internal, cm::dark_calibration);
    effective_if_supported(pass.at(pi::subtract_image_memory), c.m_cmdBGP, internal);
    effective_if_supported(pass.at(pi::store_subtract_image_to_memory), c.m_cmdBGD, pass.dark_done());
  }
  rule_letter(pass.at(pi::shading_correction), c.m_cmdSHC, k_offOnLetters, unsupported::apply);
  if (c.m_cmdSHS.is_writable()) {
    list.add_if(internal, cm::shading_calibration);
    effective_if_supported(pass.at(pi::shading_data_memory), c.m_cmdSHP, internal);
    effective_if_supported(pass.at(pi::store_shading_data_to_memory), c.m_cmdSHD, pass.shading_done());
  }
  // The channel choice concerns the shading calibration alone, so it has no effect in the other
  // capture modes.
  effective_if_supported(pass.at(pi::shading_calib_capture_channel), c.m_cmdSHMLong,
                         pass.capture_mode_is(cm::shading_calibration));
}

// The counterpart of kind4_live for modes 2 to 25. It adds nothing to the capture list, so the
// caller is left with NORMAL DATA alone.
void kind4_off(const correction_pass& pass) {
  vexa_camstate& c = pass.camera();
  dead_if_supported(pass.at(pi::subtract), c.m_cmdBGC);
  effective_if_supported(pass.at(pi::subtract_offset), c.m_cmdBGO, false);
  effective_if_supported(pass.at(pi::subtract_image_memory), c.m_cmdBGP, false);
  effective_if_supported(pass.at(pi::store_subtract_image_to_memory), c.m_cmdBGD, false);
  dead_if_supported(pass.at(pi::shading_correction), c.m_cmdSHC);
  effective_if_supported(pass.at(pi::shading_calib_capture_channel), c.m_cmdSHMLong, false);
}

void kind4_attributes(const correction_pass& pass, bool off, bool internal) {
  vexa_camstate& c = pass.camera();
  clear_switch_lists(pass);
  if (pass.rebuild) kind4_rebuild(pass);
  capture_list list;
  if (off) {
    kind4_off(pass);
  } else {
    kind4_live(pass, list, internal);
  }
  // CAPTURE MODE is left alone when neither calibration can be started, since there would be no
  // choice to offer. When one can, the list is applied in the off case as well, to take back
  // earlier entries.
  if (c.m_cmdBGS.is_writable() || c.m_cmdSHS.is_writable()) list.apply(pass.at(pi::capture_mode));
}

void kind4_values(const correction_pass& pass, bool off, bool internal) {
  vexa_camstate& c = pass.camera();
  if (c.m_cmdBGC.is_supported()) rule_wanted(pass.at(pi::subtract), c.m_cmdBGC, c.m_subtractRequested != 0);
  if (c.m_cmdSHC.is_supported()) rule_wanted(pass.at(pi::shading_correction), c.m_cmdSHC, c.m_shadingRequested != 0);
  if (c.m_cmdBGO.is_supported()) rule_int_value(pass.at(pi::subtract_offset), c.m_cmdBGO);
  // Everything below concerns the calibrations, so without a readable CAPTURE MODE the remembered
  // memories are skipped too.
  if (!pass.at(pi::capture_mode).is_readable()) return;
  // The same two conditions under which kind4_live adds a calibration to the list. They must stay
  // in step, or a wish could be shown that the list does not offer.
  capture_mode_value(pass, !off && internal);
  if (!pass.rebuild) return;
  // The plain commands have no memory number to read back, so the constant for the single memory
  // is remembered instead.
  if (c.m_cmdBGP.is_supported()) pass.at(pi::subtract_image_memory).set_aux_value(k_singleMemory, true);
  if (c.m_cmdSHP.is_supported()) pass.at(pi::shading_data_memory).set_aux_value(k_singleMemory, true);
}

// ---- kind 5 ----

void kind5_lut(const correction_pass& pass) {
  if (!pass.camera().m_cmdLUT.is_supported()) return;
  zyra_property& mode = pass.at(pi::intensity_lut_mode);
  mode.set_attribute(prop_attr::readable | prop_attr::writable);
  mode.clear_busyflag();
  mode.add_modevalue(propvalue::intensity_lut_mode::through);
  mode.add_modevalue(propvalue::intensity_lut_mode::page);
  mode.set_default(propvalue::intensity_lut_mode::through);
  zyra_property& page = pass.at(pi::intensity_lut_page);
  page.set_attribute(prop_attr::readable);
  page.clear_busyflag();
  page.clear_valuelist();
  page.add_modevalue(k_singleMemory);
  page.set_default(k_singleMemory);
}

// Each rule is followed by clear_busy with the same command, so the flag is cleared on a property
// that has already been set up. A property added here should keep that pairing and order.
void kind5_rebuild(const correction_pass& pass) {
  vexa_camstate& c = pass.camera();
  rule_number(pass.at(pi::darkcalib_samples), c.m_cmdBGN);
  clear_busy(pass.at(pi::darkcalib_samples), c.m_cmdBGN);
  rule_memory(pass.at(pi::subtract_image_memory), c.m_cmdBGPLong);
  clear_busy(pass.at(pi::subtract_image_memory), c.m_cmdBGPLong);
  rule_store(pass.at(pi::store_subtract_image_to_memory), c.m_cmdBGDLong);
  clear_busy(pass.at(pi::store_subtract_image_to_memory), c.m_cmdBGDLong);
  rule_number(pass.at(pi::shading_calib_samples), c.m_cmdSHN);
  clear_busy(pass.at(pi::shading_calib_samples), c.m_cmdSHN);
  // SHV holds the target level, so its support also decides on the method. The method has
  // use_target as its single value and is therefore read-only, while the target itself is an
  // ordinary number.
  if (c.m_cmdSHV.is_supported()) {
    zyra_property& method = pass.at(pi::shading_calib_method);
    method.set_attribute(prop_attr::readable);
    method.clear_valuelist();
    method.add_modevalue(propvalue::shading_calib_method::use_target);
    method.clear_busyflag();
    rule_number(pass.at(pi::shading_calib_target), c.m_cmdSHV);
    clear_busy(pass.at(pi::shading_calib_target), c.m_cmdSHV);
  }
  rule_memory(pass.at(pi::shading_data_memory), c.m_cmdSHPLong);
  clear_busy(pass.at(pi::shading_data_memory), c.m_cmdSHPLong);
  rule_store(pass.at(pi::store_shading_data_to_memory), c.m_cmdSHDLong);
  clear_busy(pass.at(pi::store_shading_data_to_memory), c.m_cmdSHDLong);
  kind5_lut(pass);
}

// A model without the command keeps its property as it is. Otherwise the switch is rebuilt at each
// attribute pass, live or dead, so it follows the sensor mode both ways.
void kind5_switch(zyra_property& property, const cmd_char& cmd, bool ok) {
  if (!cmd.is_supported()) return;
  if (ok) {
    rule_letter(property, cmd, k_offOnLetters);
  } else {
    rule_dead(property);
  }
}

void kind5_attributes(const correction_pass& pass, bool ok) {
  vexa_camstate& c = pass.camera();
  if (pass.rebuild) kind5_rebuild(pass);
  // Outside modes 28 to 33 both conditions are false, whatever the camera says about the start
  // commands.
  rule_capture(pass.at(pi::capture_mode), ok && c.m_cmdBGSChar.is_writable(), ok && c.m_cmdSHSChar.is_writable());
  kind5_switch(pass.at(pi::subtract), c.m_cmdBGC, ok);
  if (c.m_cmdBGO.is_supported()) {
    // The range is refitted at each pass, also outside the allowed modes, because ADS may have
    // changed; only the effectiveness on the next step depends on ok.
    rule_offset_range(pass.at(pi::subtract_offset), c.m_cmdBGO, ads_is_eight_bit(c));
    pass.at(pi::subtract_offset).set_effective(ok && letter_is_on(c.m_cmdBGC));
  }
  effective_if_supported(pass.at(pi::darkcalib_samples), c.m_cmdBGN, ok);
  effective_if_supported(pass.at(pi::subtract_image_memory), c.m_cmdBGPLong, ok);
  effective_if_supported(pass.at(pi::shading_calib_samples), c.m_cmdSHN, ok);
  effective_if_supported(pass.at(pi::shading_calib_method), c.m_cmdSHV, ok);
  effective_if_supported(pass.at(pi::shading_calib_target), c.m_cmdSHV, ok);
  effective_if_supported(pass.at(pi::shading_data_memory), c.m_cmdSHPLong, ok);
  pass.at(pi::store_subtract_image_to_memory).set_effective(pass.dark_done());
  pass.at(pi::store_shading_data_to_memory).set_effective(pass.shading_done());
  kind5_switch(pass.at(pi::shading_correction), c.m_cmdSHC, ok);
}

void kind5_rebuild_values(const correction_pass& pass) {
  vexa_camstate& c = pass.camera();
  pass.at(pi::capture_mode).set_value(cm::normal_data);
  if (c.m_cmdBGN.is_supported()) rule_int_value(pass.at(pi::darkcalib_samples), c.m_cmdBGN);
  if (c.m_cmdBGPLong.is_supported()) rule_int_value(pass.at(pi::subtract_image_memory), c.m_cmdBGPLong);
  if (c.m_cmdSHN.is_supported()) rule_int_value(pass.at(pi::shading_calib_samples), c.m_cmdSHN);
  if (c.m_cmdSHPLong.is_supported()) rule_int_value(pass.at(pi::shading_data_memory), c.m_cmdSHPLong);
  if (c.m_cmdSHV.is_supported()) {
    pass.at(pi::shading_calib_method).set_value(propvalue::shading_calib_method::use_target);
    rule_int_value(pass.at(pi::shading_calib_target), c.m_cmdSHV);
  }
  // kind5_lut is what makes the page readable, so this test spares a camera without the LUT a page
  // value. It also means the attributes have to be built before the values.
  if (pass.at(pi::intensity_lut_page).is_readable()) pass.at(pi::intensity_lut_page).set_value(k_singleMemory);
}

// When the mode rules the corrections out, OFF is shown without reading the camera's letter, which
// may still say on. Nothing is sent to the camera, and the letter is shown again once the mode
// allows it.
void kind5_switch_value(zyra_property& property, const cmd_char& cmd, bool ok) {
  if (!property.is_readable()) return;
  if (ok) {
    rule_letter_value(property, cmd, k_offOnLetters);
  } else {
    property.set_value(propvalue::off_on::off);
  }
}

void kind5_values(const correction_pass& pass, bool ok) {
  vexa_camstate& c = pass.camera();
  if (pass.rebuild) kind5_rebuild_values(pass);
  kind5_switch_value(pass.at(pi::subtract), c.m_cmdBGC, ok);
  if (pass.at(pi::subtract_offset).is_writable()) {
    pass.at(pi::subtract_offset).set_value(shown_offset(c.m_cmdBGO, ads_is_eight_bit(c)));
  }
  kind5_switch_value(pass.at(pi::shading_correction), c.m_cmdSHC, ok);
  // The LUT command is a plain on or off letter: on is shown as page and off as through. Cameras
  // without a writable LUT mode are left alone.
  set_if_writable(pass.at(pi::intensity_lut_mode), letter_is_on(c.m_cmdLUT) ? propvalue::intensity_lut_mode::page
                                                                            : propvalue::intensity_lut_mode::through);
}

// ---- kind 6 ----

void kind6_attributes(const correction_pass& pass, bool tdi) {
  vexa_camstate& c = pass.camera();
  pass.at(pi::subtract).clear_valuelist();
  pass.at(pi::subtract_offset).clear_valuelist();
  pass.at(pi::shading_correction).clear_valuelist();
  if (pass.rebuild) {
    rule_number(pass.at(pi::subtract_offset), c.m_cmdBGO);
    rule_memory(pass.at(pi::subtract_image_memory), c.m_cmdBGPLong);
    rule_store(pass.at(pi::store_subtract_image_to_memory), c.m_cmdBGDLong);
    rule_memory(pass.at(pi::shading_data_memory), c.m_cmdSHPLong);
    rule_store(pass.at(pi::store_shading_data_to_memory), c.m_cmdSHDLong);
  }
  capture_list list;
  // Two conditions must meet: the TDI sensor mode and a device buffer set to thru. With either
  // missing, the list keeps NORMAL DATA alone.
  const bool calibration_possible = tdi && device_buffer_thru(pass);
  list.add_if(calibration_possible && c.m_cmdBGS.is_writable(), cm::dark_calibration);
  list.add_if(calibration_possible && c.m_cmdSHS.is_writable(), cm::shading_calibration);
  // Unlike kinds 3 to 5, the switches stay live outside TDI; there it is the offset, the dark
  // memory and the calibrations that are withdrawn.
  rule_letter(pass.at(pi::subtract), c.m_cmdBGC, k_offOnLetters, unsupported::apply);
  effective_if_supported(pass.at(pi::subtract_offset), c.m_cmdBGO, tdi);
  effective_if_supported(pass.at(pi::subtract_image_memory), c.m_cmdBGPLong, tdi);
  pass.at(pi::store_subtract_image_to_memory).set_effective(pass.dark_done());
  rule_letter(pass.at(pi::shading_correction), c.m_cmdSHC, k_offOnLetters, unsupported::apply);
  // The shading memory is effective in each sensor mode, in contrast to the dark memory above,
  // which needs TDI.
  pass.at(pi::shading_data_memory).set_effective(true);
  pass.at(pi::store_shading_data_to_memory).set_effective(pass.shading_done());
  list.apply(pass.at(pi::capture_mode));
}

void kind6_values(const correction_pass& pass, bool tdi) {
  vexa_camstate& c = pass.camera();
  rule_letter_value(pass.at(pi::subtract), c.m_cmdBGC, k_offOnLetters);
  rule_letter_value(pass.at(pi::shading_correction), c.m_cmdSHC, k_offOnLetters);
  // Must be the same condition as calibration_possible in kind6_attributes, so that a remembered
  // calibration is shown only when the list offers it.
  capture_mode_value(pass, tdi && device_buffer_thru(pass));
  if (pass.rebuild) memories_remember_camera(pass);
}

}  // namespace

// A camera without the capture mode choice gets nothing from this kind. The off state is worked
// out once and shared by both halves, and the attributes go first because the values test whether
// properties are writable.
void build_corrections_kind3(const correction_pass& pass) {
  if (!pass.offers_capture_choice()) return;
  const bool off = kind3_off(pass);
  if (pass.attributes) kind3_attributes(pass, off);
  if (pass.values) kind3_values(pass, off);
}

void build_corrections_kind4(const correction_pass& pass) {
  const bool off = mode_in(pass.camera(), k_correctionsOffFirst, k_correctionsOffLast);
  const bool internal = pass.context.view.is_triggersource_internal();
  if (pass.attributes) kind4_attributes(pass, off, internal);
  if (pass.values) kind4_values(pass, off, internal);
}

// The sense is the reverse of kinds 3 and 4: here the range names the modes where the corrections
// run, so an unknown mode code means off.
void build_corrections_kind5(const correction_pass& pass) {
  const bool ok = mode_in(pass.camera(), k_kind5ModesFirst, k_kind5ModesLast);
  if (pass.attributes) kind5_attributes(pass, ok);
  if (pass.values) kind5_values(pass, ok);
}

// This kind asks the view whether the sensor mode is TDI instead of comparing mode codes.
void build_corrections_kind6(const correction_pass& pass) {
  const bool tdi = pass.context.view.is_sensormode_tdi();
  if (pass.attributes && pass.offers_capture_choice()) kind6_attributes(pass, tdi);
  if (pass.values) kind6_values(pass, tdi);
}

}  // namespace zyra

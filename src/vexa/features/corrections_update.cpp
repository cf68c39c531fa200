// The dispatch of the corrections group by calibration kind, and the kinds of the area cameras
// whose corrections are plain switches, camera memories or the driver's calibration files.
#include "vexa/features/corrections_update.h"

#include <algorithm>
#include <vector>

#include "vexa/driver/camera_corrections.h"
#include "vexa/features/correction_rules.h"

namespace zyra {
namespace {

namespace pi = prop_index;
namespace off_on = propvalue::off_on;
namespace cm = propvalue::capture_mode;

constexpr flags<prop_attr> k_readWrite = prop_attr::readable | prop_attr::writable;
// A switch of the image path: a write first needs a ready device.
constexpr flags<prop_attr> k_imagePathRead = prop_attr::readable | prop_attr::needs_device;
constexpr flags<prop_attr> k_imagePathReadWrite = k_readWrite | prop_attr::needs_device;
// More calibration files than this in one entry are not offered.
constexpr int32_t k_calibFilesMax = 256;

using build_step = void (*)(const correction_pass&);

// Ties one calibration kind to the function that builds its properties. A plain function pointer
// is enough, as a builder receives its whole input in the pass.
struct kind_builder {
  calib_kind kind;
  build_step build;
};

// Adapts the view's own update to the table's signature. The view takes values before attributes,
// and both arguments are plain flags, so swapping them would still compile. The rebuild flag is
// not handed over.
void build_imageproc(const correction_pass& pass) {
  pass.context.view.update_imageproc_group(pass.values, pass.attributes);
}
void build_imageproc_defect(const correction_pass& pass) {
  pass.context.view.update_imageproc_group_defect(pass.values, pass.attributes);
}

// Searched from the top by update_correction_group, so the first entry of a kind wins and a second
// one for the same kind would never run. The order has no other meaning. A new kind needs an entry
// here, or its corrections group stays untouched without an error.
constexpr kind_builder k_builders[] = {
    {calib_kind::recursive_filter, build_corrections_kind1},
    {calib_kind::host_imageproc, build_imageproc},
    {calib_kind::camera_tdi, build_corrections_kind3},
    {calib_kind::camera_tdi_internal_only, build_corrections_kind4},
    {calib_kind::camera_tdi_lut, build_corrections_kind5},
    {calib_kind::camera_tdi_jig, build_corrections_kind6},
    {calib_kind::camera_status_calib, build_corrections_kind7},
    {calib_kind::defect_contrast_regions, build_corrections_kind8},
    {calib_kind::defect_hot_pixel_lut, build_corrections_kind9},
    {calib_kind::driver_files, build_corrections_kind10},
    {calib_kind::requested_corrections, build_corrections_kind11},
    {calib_kind::camera_z6125_69, build_corrections_kind12},
    {calib_kind::camera_z6125_49, build_corrections_kind13},
    {calib_kind::camera_memories, build_corrections_kind14},
    {calib_kind::defect_imageop, build_corrections_kind15},
    {calib_kind::subtract_shading, build_corrections_kind16},
    {calib_kind::subtract_shading_switches, build_corrections_kind17},
    {calib_kind::host_imageproc_defect, build_imageproc_defect},
};

void int_value_if_supported(zyra_property& property, const cmd_long& cmd) {
  if (cmd.is_supported()) rule_int_value(property, cmd);
}

// The memory and store properties of a camera that numbers its memories.
void build_memory_numbers(const correction_pass& pass) {
  // Shared by kinds 12, 13 and 14. It sets up the properties but leaves their effectiveness to the
  // caller, which knows the capture mode and whether a calibration is done. As in kind 5,
  // clear_busy comes after the rule for the same command.
  vexa_camstate& c = pass.camera();
  rule_number(pass.at(pi::darkcalib_samples), c.m_cmdBGN);
  clear_busy(pass.at(pi::darkcalib_samples), c.m_cmdBGN);
  rule_memory(pass.at(pi::subtract_image_memory), c.m_cmdBGPLong);
  clear_busy(pass.at(pi::subtract_image_memory), c.m_cmdBGPLong);
  rule_store(pass.at(pi::store_subtract_image_to_memory), c.m_cmdBGDLong);
  clear_busy(pass.at(pi::store_subtract_image_to_memory), c.m_cmdBGDLong);
}

// The number of files the camera's entry lists, 1 while its folder or its entry is unknown.
int32_t calibration_file_count(const correction_pass& pass) {
  calibration_file_source* files = pass.context.facts.calibration_files();
  if (files == nullptr) return 1;
  // The lower bound turns an entry with 0 files into 1, so the memory list built from the count
  // always has an entry; an entry with 300 files is cut to 256.
  return std::clamp(files->entry_file_count().value_or(1), 1, k_calibFilesMax);
}

// What kinds 12 and 13 hold back while the sensor mode rules the corrections out.
struct restricted_dark {
  // True while the sensor mode forbids the corrections; kinds 12 and 13 each work this out by a
  // rule of their own.
  bool restricted;
  bool defect_from_camera;  // the defect mode shows the camera's letter even while restricted
};

// Holds the attribute rules kinds 12 and 13 have in common. The defect mode is left out because
// the two treat it differently while restricted.
void build_restricted_dark_attributes(const correction_pass& pass, bool restricted) {
  vexa_camstate& c = pass.camera();
  // The last argument is fixed at false: these kinds offer no shading calibration, whatever the
  // camera supports.
  rule_capture(pass.at(pi::capture_mode), !restricted && c.m_cmdBGS.is_writable(), false);
  if (c.m_cmdBGC.is_supported()) {
    // The switch is either pinned to OFF or given the usual off and on choice. As the decision is
    // made again at each call, the caller has to repeat the call when the restriction may have
    // changed.
    if (restricted) {
      rule_fixed_off(pass.at(pi::subtract));
    } else {
      rule_letter(pass.at(pi::subtract), c.m_cmdBGC, k_offOnLetters);
    }
  }
  // The offset and the memory numbers are set up even while restricted; it is the caller that then
  // makes the offset ineffective.
  rule_number(pass.at(pi::subtract_offset), c.m_cmdBGO);
  build_memory_numbers(pass);
}

// Used by kind 13 alone, where the restriction covers the defect correction too. Kind 12 applies
// the camera's letters directly and so keeps the defect mode usable.
void build_restricted_defect(const correction_pass& pass, bool restricted) {
  const cmd_char& pec = pass.camera().m_cmdPEC;
  if (!pec.is_supported()) return;
  if (restricted) {
    rule_fixed_off(pass.at(pi::defect_correct_mode));
  } else {
    rule_letter(pass.at(pi::defect_correct_mode), pec, k_defectLetters);
  }
}

void build_restricted_dark_values(const correction_pass& pass, const restricted_dark& rule) {
  vexa_camstate& c = pass.camera();
  // The capture mode and the memory number are taken at a rebuild alone. Later passes leave them,
  // so a choice made by the host since then is not overwritten from here.
  if (pass.rebuild) {
    set_if_writable(pass.at(pi::capture_mode), cm::normal_data);
    if (pass.at(pi::subtract_image_memory).is_writable())
      rule_int_value(pass.at(pi::subtract_image_memory), c.m_cmdBGPLong);
  }
  zyra_property& subtract = pass.at(pi::subtract);
  // While restricted the camera's letter is not taken over, since BGC may still say on and would
  // replace the fixed OFF.
  if (subtract.is_writable() && !rule.restricted) rule_letter_value(subtract, c.m_cmdBGC, k_offOnLetters);
  if (pass.at(pi::subtract_offset).is_writable()) rule_int_value(pass.at(pi::subtract_offset), c.m_cmdBGO);
  if (pass.at(pi::darkcalib_samples).is_writable()) rule_int_value(pass.at(pi::darkcalib_samples), c.m_cmdBGN);
  zyra_property& defect = pass.at(pi::defect_correct_mode);
  // For kind 13 a restriction stops the refresh from the camera; for kind 12 defect_from_camera
  // lets it go on. In both cases the property must be writable.
  if (defect.is_writable() && (!rule.restricted || rule.defect_from_camera)) {
    rule_letter_value(defect, c.m_cmdPEC, k_defectLetters);
  }
}

// Kind 11's sample counts: the command's value list as the property's, empty without one.
void build_sample_list(zyra_property& property, const cmd_long& cmd) {
  if (!cmd.is_supported()) return;
  update_property_attribute(property, cmd);
  property.set_valuelist(cmd.get_valuelist());
}

// Can only turn a property on. If the command is not writable at the moment, the earlier state
// stays, so this is no way to withdraw a property.
void effective_if_writable(zyra_property& property, const command& cmd) {
  if (cmd.is_writable()) property.set_effective(true);
}

}  // namespace

int32_t correction_pass::value_of(uint32_t index) const { return at(index).get_int(); }
bool correction_pass::capture_mode_is(int32_t mode) const { return has_mode(at(pi::capture_mode), mode); }
// Comes from the view flags and not from a command. Kind 3 builds nothing without it, while kinds
// 1 and 6 use it to guard attributes alone.
bool correction_pass::offers_capture_choice() const {
  return camera().m_viewFlags.has(view_option::capture_mode_choice);
}
// Tells kind 10 whether the driver's own corrections may be switched off and whether it offers a
// defect mode.
bool correction_pass::host_corrections() const {
  return context.facts.options().m_flags2.has(camera_flags2::option_z50107);
}

// The two flags are independent: a call may refresh the values, the attributes, both or neither,
// and the builders check them one by one.
void update_correction_group(const group_context& context, bool values, bool attributes) {
  const calib_kind kind = context.camera.m_calibKind;
  const auto found = std::ranges::find(k_builders, kind, &kind_builder::kind);
  // A kind without a builder is a normal case and not an error; nothing is changed.
  if (found == std::end(k_builders)) return;
  // A rebuild is a pass made while the view is opening. Many builders set up the model's fixed
  // parts only then, so those parts would stay missing if the opening pass came without the
  // attributes flag.
  found->build({.context = context, .rebuild = context.view.m_opening, .values = values, .attributes = attributes});
}

// The group's bit is looked up separately in the changed values and the changed attributes. The
// result is ZYRA_OK in every case, as the builders report nothing back.
result corrections_group::update(const group_changes& changes) {
  update_correction_group(m_context, changes.values.has(prop_group::corrections),
                          changes.attributes.has(prop_group::corrections));
  return ZYRA_OK;
}

void build_corrections_kind17(const correction_pass& pass) {
  // Once the camera is open this kind does nothing more: neither the effectiveness of the offset
  // nor the two switches are refreshed from here.
  if (!pass.rebuild) return;
  vexa_camstate& c = pass.camera();
  if (pass.attributes) {
    rule_letter(pass.at(pi::subtract), c.m_cmdBGC, k_offOnLetters, unsupported::apply);
    rule_number(pass.at(pi::subtract_offset), c.m_cmdBGO);
    rule_letter(pass.at(pi::shading_correction), c.m_cmdSHC, k_offOnLetters, unsupported::apply);
  }
  if (pass.values) {
    rule_letter_value(pass.at(pi::subtract), c.m_cmdBGC, k_offOnLetters);
    rule_letter_value(pass.at(pi::shading_correction), c.m_cmdSHC, k_offOnLetters);
  }
}

void build_corrections_kind1(const correction_pass& pass) {
  vexa_camstate& c = pass.camera();
  if (pass.attributes) {
    // Without a dark calibration CAPTURE MODE stays as the property list made it.
    if (pass.offers_capture_choice() && c.m_cmdBGS.is_writable()) {
      rule_capture(pass.at(pi::capture_mode), true, false);
    }
    rule_letter(pass.at(pi::recursive_filter), c.m_cmdREC, k_offOnLetters);
    rule_number(pass.at(pi::recursive_filter_frames), c.m_cmdRCN);
    // The number of frames matters only while the recursive filter is on, so it follows the REC
    // letter. The offset below follows BGC in the same way. Both are judged again at each
    // attribute pass.
    if (c.m_cmdRCN.is_supported()) pass.at(pi::recursive_filter_frames).set_effective(letter_is_on(c.m_cmdREC));
    rule_letter(pass.at(pi::subtract), c.m_cmdBGC, k_offOnLetters);
    rule_number(pass.at(pi::subtract_offset), c.m_cmdBGO);
    if (c.m_cmdBGO.is_supported()) pass.at(pi::subtract_offset).set_effective(letter_is_on(c.m_cmdBGC));
  }
  // Of the values, just the capture mode and the frame count are set, and only at a rebuild. The
  // switches and the offset get no value in this builder.
  if (pass.values && pass.rebuild) {
    set_if_writable(pass.at(pi::capture_mode), cm::normal_data);
    int_value_if_supported(pass.at(pi::recursive_filter_frames), c.m_cmdRCN);
  }
}

void build_corrections_kind16(const correction_pass& pass) {
  vexa_camstate& c = pass.camera();
  if (pass.attributes) {
    // The rules depend on the model and run once, at opening. Later attribute passes come down to
    // the offset, which has to follow the subtract switch.
    if (pass.rebuild) {
      rule_capture(pass.at(pi::capture_mode), c.m_cmdBGS.is_writable(), c.m_cmdSHS.is_writable());
      rule_letter(pass.at(pi::subtract), c.m_cmdBGC, k_offOnLetters);
      rule_number(pass.at(pi::subtract_offset), c.m_cmdBGO);
      rule_letter(pass.at(pi::shading_correction), c.m_cmdSHC, k_offOnLetters);
    }
    zyra_property& offset = pass.at(pi::subtract_offset);
    // Writability is tested instead of BGO's support, so the rebuild branch must have set the
    // offset up first.
    if (offset.is_writable()) offset.set_effective(letter_is_on(c.m_cmdBGC));
  }
  if (pass.values && pass.rebuild) set_if_writable(pass.at(pi::capture_mode), cm::normal_data);
}

void build_corrections_kind14(const correction_pass& pass) {
  vexa_camstate& c = pass.camera();
  if (pass.attributes) {
    if (pass.rebuild) {
      // This kind reads the letter forms of the two start commands, as kind 5 does, where kinds 1
      // and 16 read the plain ones.
      rule_capture(pass.at(pi::capture_mode), c.m_cmdBGSChar.is_writable(), c.m_cmdSHSChar.is_writable());
      rule_letter(pass.at(pi::subtract), c.m_cmdBGC, k_offOnLetters);
      rule_number(pass.at(pi::subtract_offset), c.m_cmdBGO);
      build_memory_numbers(pass);
      rule_letter(pass.at(pi::shading_correction), c.m_cmdSHC, k_offOnLetters);
      rule_number(pass.at(pi::shading_calib_samples), c.m_cmdSHN);
      clear_busy(pass.at(pi::shading_calib_samples), c.m_cmdSHN);
      rule_memory(pass.at(pi::shading_data_memory), c.m_cmdSHPLong);
      clear_busy(pass.at(pi::shading_data_memory), c.m_cmdSHPLong);
      rule_store(pass.at(pi::store_shading_data_to_memory), c.m_cmdSHDLong);
      clear_busy(pass.at(pi::store_shading_data_to_memory), c.m_cmdSHDLong);
      rule_letter(pass.at(pi::defect_correct_mode), c.m_cmdPEC, k_defectLetters);
    }
    // From here on the steps run at each attribute pass, since the switch, the capture mode and
    // the end of a calibration change while the camera is open. Properties that were not set up at
    // the rebuild are not readable and are left alone.
    effective_if_readable(pass.at(pi::subtract_offset), letter_is_on(c.m_cmdBGC));
    // A sample count has an effect only while its own calibration is the capture mode: with the
    // dark calibration chosen, the dark samples are effective and the shading samples are not.
    effective_if_readable(pass.at(pi::darkcalib_samples), pass.capture_mode_is(cm::dark_calibration));
    effective_if_readable(pass.at(pi::store_subtract_image_to_memory), pass.dark_done());
    effective_if_readable(pass.at(pi::shading_calib_samples), pass.capture_mode_is(cm::shading_calibration));
    effective_if_readable(pass.at(pi::store_shading_data_to_memory), pass.shading_done());
  }
  if (!pass.values) return;
  // The memory numbers are read from the camera at opening only, unlike the switches, offset and
  // sample counts below, which are refreshed at each value pass.
  if (pass.rebuild) {
    set_if_writable(pass.at(pi::capture_mode), cm::normal_data);
    if (pass.at(pi::subtract_image_memory).is_writable())
      rule_int_value(pass.at(pi::subtract_image_memory), c.m_cmdBGPLong);
    if (pass.at(pi::shading_data_memory).is_writable())
      rule_int_value(pass.at(pi::shading_data_memory), c.m_cmdSHPLong);
  }
  // Takes the value only if the property is writable, which keeps the commands of features this
  // model lacks from being read. The function passed in runs at once and is not kept, so capturing
  // the camera state by reference is fine.
  const auto when_writable = [](zyra_property& property, auto&& take) {
    if (property.is_writable()) take(property);
  };
  when_writable(pass.at(pi::subtract), [&](zyra_property& p) { rule_letter_value(p, c.m_cmdBGC, k_offOnLetters); });
  when_writable(pass.at(pi::subtract_offset), [&](zyra_property& p) { rule_int_value(p, c.m_cmdBGO); });
  when_writable(pass.at(pi::darkcalib_samples), [&](zyra_property& p) { rule_int_value(p, c.m_cmdBGN); });
  when_writable(pass.at(pi::shading_correction),
                [&](zyra_property& p) { rule_letter_value(p, c.m_cmdSHC, k_offOnLetters); });
  when_writable(pass.at(pi::shading_calib_samples), [&](zyra_property& p) { rule_int_value(p, c.m_cmdSHN); });
  when_writable(pass.at(pi::defect_correct_mode),
                [&](zyra_property& p) { rule_letter_value(p, c.m_cmdPEC, k_defectLetters); });
}

void build_corrections_kind13(const correction_pass& pass) {
  vexa_camstate& c = pass.camera();
  // Either letter is enough to restrict: SMD at D or SSM at A. Both are read anew at each pass,
  // and the attributes are rebuilt each time, so the switches follow a change without reopening.
  const bool restricted = c.m_cmdSMD.is_value('D') || c.m_cmdSSM.is_value('A');
  if (pass.attributes) {
    build_restricted_dark_attributes(pass, restricted);
    // Comes after the shared rules, which set the offset up. Two things must hold: no restriction
    // and a BGC letter that says on, so a letter left on does not make the offset effective while
    // restricted.
    if (c.m_cmdBGO.is_supported()) pass.at(pi::subtract_offset).set_effective(!restricted && letter_is_on(c.m_cmdBGC));
    if (c.m_cmdBGN.is_supported()) {
      pass.at(pi::darkcalib_samples).set_effective(pass.capture_mode_is(cm::dark_calibration));
    }
    if (c.m_cmdBGDLong.is_supported()) pass.at(pi::store_subtract_image_to_memory).set_effective(pass.dark_done());
    build_restricted_defect(pass, restricted);
  }
  if (pass.values) build_restricted_dark_values(pass, {.restricted = restricted, .defect_from_camera = false});
}

void build_corrections_kind12(const correction_pass& pass) {
  vexa_camstate& c = pass.camera();
  // Only models with this option bit know the restriction. On the others an SMD letter of D
  // changes nothing.
  const bool smd_rule = c.m_areaOptionBits.has(area_option::corrections_off_smd_d);
  const bool restricted = smd_rule && c.m_cmdSMD.is_value('D');
  if (pass.attributes) {
    // With the restriction rule the attributes are built at each pass, because SMD can change
    // while the camera is open. Without it nothing in them depends on the mode, and building them
    // at opening is enough.
    if (pass.rebuild || smd_rule) {
      build_restricted_dark_attributes(pass, restricted);
      // Applied without regard to the restriction, which matches defect_from_camera being true for
      // the values below.
      rule_letter(pass.at(pi::defect_correct_mode), c.m_cmdPEC, k_defectLetters);
    }
    effective_if_readable(pass.at(pi::subtract_offset), !restricted && letter_is_on(c.m_cmdBGC));
    effective_if_readable(pass.at(pi::darkcalib_samples), pass.capture_mode_is(cm::dark_calibration));
    effective_if_readable(pass.at(pi::store_subtract_image_to_memory), pass.dark_done());
  }
  if (pass.values) build_restricted_dark_values(pass, {.restricted = restricted, .defect_from_camera = true});
}

void build_corrections_kind11(const correction_pass& pass) {
  vexa_camstate& c = pass.camera();
  if (pass.attributes) {
    // Both lists are emptied at each attribute pass, because the letter rules below run each time
    // and not just at a rebuild.
    pass.at(pi::subtract).clear_valuelist();
    pass.at(pi::shading_correction).clear_valuelist();
    if (pass.rebuild) {
      build_sample_list(pass.at(pi::darkcalib_samples), c.m_cmdBGN);
      rule_number(pass.at(pi::subtract_offset), c.m_cmdBGO);
      // The plain memory and store are set up only if their command is writable at opening. The
      // later steps test the same condition, so a command that becomes writable after that finds
      // its property without this setup.
      if (c.m_cmdBGP.is_writable()) rule_memory1(pass.at(pi::subtract_image_memory), c.m_cmdBGP);
      if (c.m_cmdBGD.is_writable()) rule_store1(pass.at(pi::store_subtract_image_to_memory), c.m_cmdBGD);
      build_sample_list(pass.at(pi::shading_calib_samples), c.m_cmdSHN);
      if (c.m_cmdSHP.is_writable()) rule_memory1(pass.at(pi::shading_data_memory), c.m_cmdSHP);
      if (c.m_cmdSHD.is_writable()) rule_store1(pass.at(pi::store_shading_data_to_memory), c.m_cmdSHD);
    }
    rule_capture(pass.at(pi::capture_mode), c.m_cmdBGS.is_writable(), c.m_cmdSHS.is_writable());
    rule_letter(pass.at(pi::subtract), c.m_cmdBGC, k_offOnLetters);
    effective_if_supported(pass.at(pi::darkcalib_samples), c.m_cmdBGN);
    effective_if_supported(pass.at(pi::subtract_offset), c.m_cmdBGO);
    effective_if_writable(pass.at(pi::subtract_image_memory), c.m_cmdBGP);
    if (c.m_cmdBGD.is_writable()) pass.at(pi::store_subtract_image_to_memory).set_effective(pass.dark_done());
    rule_letter(pass.at(pi::shading_correction), c.m_cmdSHC, k_offOnLetters);
    effective_if_supported(pass.at(pi::shading_calib_samples), c.m_cmdSHN);
    effective_if_writable(pass.at(pi::shading_data_memory), c.m_cmdSHP);
    if (c.m_cmdSHD.is_writable()) pass.at(pi::store_shading_data_to_memory).set_effective(pass.shading_done());
  }
  // Values are set at opening only. Later value passes change nothing here, so what the host has
  // set since then stays.
  if (!pass.values || !pass.rebuild) return;
  // The request kept in the camera state goes in beside the command, so the switch can reflect
  // what the host asked for as well as the camera's letter.
  if (c.m_cmdBGC.is_supported()) rule_wanted(pass.at(pi::subtract), c.m_cmdBGC, c.m_subtractRequested != 0);
  int_value_if_supported(pass.at(pi::darkcalib_samples), c.m_cmdBGN);
  int_value_if_supported(pass.at(pi::subtract_offset), c.m_cmdBGO);
  if (c.m_cmdSHC.is_supported()) rule_wanted(pass.at(pi::shading_correction), c.m_cmdSHC, c.m_shadingRequested != 0);
  int_value_if_supported(pass.at(pi::shading_calib_samples), c.m_cmdSHN);
  zyra_property& capture_mode = pass.at(pi::capture_mode);
  // The shown value and the remembered wish start out equal, at NORMAL DATA, so no calibration
  // from before is brought back.
  if (capture_mode.is_readable()) {
    capture_mode.set_value(cm::normal_data);
    capture_mode.set_aux_value(cm::normal_data, true);
  }
  // A plain memory command has no number to read, so the single memory's constant is remembered.
  if (c.m_cmdBGP.is_writable()) pass.at(pi::subtract_image_memory).set_aux_value(k_singleMemory, true);
  if (c.m_cmdSHP.is_writable()) pass.at(pi::shading_data_memory).set_aux_value(k_singleMemory, true);
}

void build_corrections_kind10(const correction_pass& pass) {
  const bool host = pass.host_corrections();
  calibration_file_source* files = pass.context.facts.calibration_files();
  if (pass.attributes && pass.rebuild) {
    const int32_t count = calibration_file_count(pass);
    // Without the driver's own correction the camera's files are always applied.
    std::vector<int32_t> switches{off_on::on};
    // OFF goes in front, which gives the list OFF, ON. Without the host corrections it stays at ON
    // alone.
    if (host) switches.insert(switches.begin(), off_on::off);
    // A list with one entry leaves nothing to choose, so the switch becomes read-only. The access
    // is derived from the list, so the two cannot disagree.
    const flags<prop_attr> switch_access = switches.size() == 1 ? k_imagePathRead : k_imagePathReadWrite;
    for (uint32_t index : {pi::subtract, pi::shading_correction}) {
      pass.at(index).set_attribute(switch_access);
      pass.at(index).set_valuelist(switches);
    }
    // The defect mode is offered only with the host corrections, and it shares the switches' list
    // of OFF and ON, which has both entries in this branch.
    if (host) {
      pass.at(pi::defect_correct_mode).set_attribute(k_imagePathReadWrite);
      pass.at(pi::defect_correct_mode).set_valuelist(switches);
    }
    std::vector<int32_t> memories(static_cast<size_t>(count));
    // Numbers the files from 1: a count of 3 gives the list 1, 2, 3. Both memory properties get
    // the same list, since one entry serves the dark and the shading data.
    for (int32_t n = 1; n <= count; ++n) memories[static_cast<size_t>(n - 1)] = n;
    for (uint32_t index : {pi::subtract_image_memory, pi::shading_data_memory}) {
      zyra_property& memory = pass.at(index);
      // With a single file the memory is read-only, for the same reason as the switches above. The
      // default is the single memory, which is also the value set at a rebuild.
      memory.set_attribute(count == 1 ? k_imagePathRead : k_imagePathReadWrite);
      memory.set_valuelist(memories);
      memory.set_default(k_singleMemory);
      memory.clear_busyflag();
    }
  }
  if (!pass.values) return;
  if (files != nullptr) static_cast<void>(files->entry_file_count());  // read again; the count is not used here
  // At opening the corrections start switched on with the first memory, without asking which file
  // is current. The return keeps the refresh below from replacing that in the same pass.
  if (pass.rebuild) {
    pass.at(pi::subtract).set_value(off_on::on);
    pass.at(pi::subtract_image_memory).set_value(k_singleMemory);
    pass.at(pi::shading_correction).set_value(off_on::on);
    pass.at(pi::shading_data_memory).set_value(k_singleMemory);
    if (host) pass.at(pi::defect_correct_mode).set_value(propvalue::defect_correct_mode::on);
    return;
  }
  // After opening, both memories show the one file in use, so they always agree. Without a file
  // source the single memory is shown. The switches are not touched here and keep the host's
  // choice.
  const int32_t current = files != nullptr ? files->current_file() : k_singleMemory;
  pass.at(pi::subtract_image_memory).set_value(current);
  pass.at(pi::shading_data_memory).set_value(current);
}

}  // namespace zyra

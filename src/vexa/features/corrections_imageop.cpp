// The corrections of the cameras that process their images themselves: the image accumulation of
// "IPR", defect and hot-pixel correction, the intensity lookup table, the high-contrast mode and
// the analysis region of "UNQ 50". While a camera accumulates, its dark and shading data cannot be
// used, so those switches show OFF and the stores stay out of reach.
#include <algorithm>
#include <array>
#include <vector>

#include "vexa/features/correction_rules.h"
#include "vexa/features/corrections_update.h"

namespace zyra {
namespace {

namespace pi = prop_index;
namespace cm = propvalue::capture_mode;
namespace io = propvalue::imageop_mode;
namespace lut = propvalue::intensity_lut_mode;

constexpr flags<prop_attr> k_readWrite = prop_attr::readable | prop_attr::writable;
// CAMERA STATUS CALIBRATION is re-read whenever the host reads it.
constexpr flags<prop_attr> k_readVolatile = prop_attr::readable | prop_attr::is_volatile;
constexpr int32_t k_accumulateLetter = 'I';
constexpr int32_t k_highContrastModes[] = {0, 1, 2, 3};
constexpr int32_t k_highContrastOff = 0;

// The analysis-region properties, in the order of the "UNQ 50" values.
constexpr std::array<uint32_t, 4> k_regionProperties{pi::analysis_region_hpos, pi::analysis_region_vpos,
                                                     pi::analysis_region_hsize, pi::analysis_region_vsize};

bool accumulates(const cmd_char& ipr) { return ipr.is_value(k_accumulateLetter); }
int32_t imageop_value(const cmd_char& ipr) { return accumulates(ipr) ? io::accumulate : io::through; }

void lut_attributes(const correction_pass& pass) {
  if (!pass.camera().m_cmdLUT.is_supported()) return;
  zyra_property& mode = pass.at(pi::intensity_lut_mode);
  mode.set_attribute(k_readWrite);
  mode.clear_busyflag();
  mode.add_modevalue(lut::through);
  mode.add_modevalue(lut::page);
  mode.set_default(lut::through);
  zyra_property& page = pass.at(pi::intensity_lut_page);
  page.set_attribute(prop_attr::readable);
  page.clear_busyflag();
  page.clear_valuelist();
  page.add_modevalue(k_singleMemory);
  page.set_default(k_singleMemory);
}

// The levels the camera allows, in value order; no default.
void hot_pixel_attributes(zyra_property& level, const cmd_char& pcl) {
  if (!pcl.is_supported()) return;
  update_property_attribute(level, pcl);
  std::vector<int32_t> levels;
  for (const cmdcharvalue& row : k_hotPixelLetters) {
    if (row.letter != 0 && pcl.is_allowed(row.letter)) levels.push_back(row.value);
  }
  std::ranges::sort(levels);
  level.set_valuelist(levels);
}

// SUBTRACT or SHADING CORRECTION of kind 7: OFF alone while the camera accumulates.
void kind7_switch(const correction_pass& pass, zyra_property& property, const cmd_char& cmd, bool acc) {
  property.clear_valuelist();
  update_property_attribute(property, cmd);
  if (acc) {
    property.add_modevalue(propvalue::off_on::off);
    property.remove_attribute(prop_attr::writable);
  } else {
    update_property_from_char(property, cmd, k_offOnLetters);
  }
  if (!pass.camera().m_cmdADS.is_readable()) property.clear_busyflag();
}

// The dark and shading properties of kind 7 follow their commands also where a command is missing,
// which leaves the property without access.
void kind7_dark(const correction_pass& pass, bool acc) {
  vexa_camstate& c = pass.camera();
  constexpr unsupported always = unsupported::apply;
  kind7_switch(pass, pass.at(pi::subtract), c.m_cmdBGC, acc);
  rule_memory(pass.at(pi::subtract_image_memory), c.m_cmdBGPLong, always);
  rule_number(pass.at(pi::subtract_offset), c.m_cmdBGO, always);
  pass.at(pi::subtract_offset).set_effective(letter_is_on(c.m_cmdBGC));
  rule_number(pass.at(pi::darkcalib_samples), c.m_cmdBGN, always);
  pass.at(pi::darkcalib_samples).set_effective(pass.capture_mode_is(cm::dark_calibration));
  rule_store(pass.at(pi::store_subtract_image_to_memory), c.m_cmdBGDLong, always);
  pass.at(pi::store_subtract_image_to_memory).set_effective(pass.dark_done() && !acc);
}

void kind7_shading(const correction_pass& pass, bool acc) {
  vexa_camstate& c = pass.camera();
  constexpr unsupported always = unsupported::apply;
  kind7_switch(pass, pass.at(pi::shading_correction), c.m_cmdSHC, acc);
  rule_number(pass.at(pi::shading_calib_samples), c.m_cmdSHN, always);
  pass.at(pi::shading_calib_samples).set_effective(pass.capture_mode_is(cm::shading_calibration));
  rule_memory(pass.at(pi::shading_data_memory), c.m_cmdSHPLong, always);
  rule_store(pass.at(pi::store_shading_data_to_memory), c.m_cmdSHDLong, always);
  pass.at(pi::store_shading_data_to_memory).set_effective(pass.shading_done() && !acc);
}

// IMAGEOP MODE of kind 7 offers ACCUMULATE only for normal data on the internal trigger, unbinned.
void kind7_imageop(const correction_pass& pass) {
  vexa_camstate& c = pass.camera();
  if (!c.m_cmdIPR.is_allowed(k_accumulateLetter)) return;
  const zyra_property* binning = pass.context.property(pi::binning);
  const bool offered = pass.context.view.is_triggersource_internal() && binning != nullptr && binning->get_int() == 1 &&
                       pass.capture_mode_is(cm::normal_data);
  zyra_property& mode = pass.at(pi::imageop_mode);
  update_property_attribute(mode, c.m_cmdIPR);
  std::vector<int32_t> modes{io::through};
  if (offered) modes.push_back(io::accumulate);
  if (!offered) mode.remove_attribute(prop_attr::writable);
  mode.clear_busyflag();
  mode.set_valuelist(modes);
  zyra_property& frames = pass.at(pi::imageop_frames);
  rule_number(frames, c.m_cmdIFN);
  effective_if_supported(frames, c.m_cmdIFN, accumulates(c.m_cmdIPR));
  clear_busy(frames, c.m_cmdIFN);
}

void kind7_attributes(const correction_pass& pass, bool acc) {
  vexa_camstate& c = pass.camera();
  if (pass.offers_capture_choice()) {
    rule_capture(pass.at(pi::capture_mode), c.m_cmdBGS.is_writable(), c.m_cmdSHS.is_writable());
  }
  if (pass.rebuild) {
    zyra_property& status = pass.at(pi::camera_status_calibration);
    status.set_attribute(k_readVolatile);
    namespace csc = propvalue::camera_status_calibration;
    const std::vector<int32_t> statuses{csc::done, csc::not_yet};
    status.set_valuelist(statuses);
    status.set_effective(!pass.capture_mode_is(cm::normal_data));
  }
  kind7_dark(pass, acc);
  kind7_shading(pass, acc);
  rule_letter(pass.at(pi::defect_correct_mode), c.m_cmdPEC, k_defectLetters);
  kind7_imageop(pass);
}

void letter_value_if_writable(zyra_property& property, const cmd_char& cmd, std::span<const cmdcharvalue> table) {
  if (property.is_writable()) rule_letter_value(property, cmd, table);
}

void kind7_values(const correction_pass& pass) {
  vexa_camstate& c = pass.camera();
  if (pass.rebuild) {
    set_if_writable(pass.at(pi::capture_mode), cm::normal_data);
    if (pass.at(pi::subtract_image_memory).is_writable())
      rule_int_value(pass.at(pi::subtract_image_memory), c.m_cmdBGPLong);
    if (pass.at(pi::shading_data_memory).is_writable())
      rule_int_value(pass.at(pi::shading_data_memory), c.m_cmdSHPLong);
    zyra_property& status = pass.at(pi::camera_status_calibration);
    if (status.is_readable()) status.set_value(propvalue::camera_status_calibration::not_yet);
  }
  letter_value_if_writable(pass.at(pi::subtract), c.m_cmdBGC, k_offOnLetters);
  if (c.m_cmdBGO.is_supported()) rule_int_value(pass.at(pi::subtract_offset), c.m_cmdBGO);
  if (c.m_cmdBGN.is_supported()) rule_int_value(pass.at(pi::darkcalib_samples), c.m_cmdBGN);
  letter_value_if_writable(pass.at(pi::shading_correction), c.m_cmdSHC, k_offOnLetters);
  if (c.m_cmdSHN.is_supported()) rule_int_value(pass.at(pi::shading_calib_samples), c.m_cmdSHN);
  letter_value_if_writable(pass.at(pi::defect_correct_mode), c.m_cmdPEC, k_defectLetters);
  zyra_property& mode = pass.at(pi::imageop_mode);
  if (!mode.is_writable()) return;
  const int32_t shown = imageop_value(c.m_cmdIPR);
  if (pass.rebuild) {
    mode.set_default(shown);
    mode.set_aux_value(shown, true);
  }
  mode.set_value(shown);
}

void region_attributes(const correction_pass& pass) {
  const cmd_long4& unq = pass.camera().m_cmdUNQ_50;
  for (int slot = 0; slot < static_cast<int>(k_regionProperties.size()); ++slot) {
    zyra_property& region = pass.at(k_regionProperties[static_cast<size_t>(slot)]);
    region.set_attribute(k_readWrite);
    // The camera's slot ranges carry no step: a region moves and grows by whole pixels.
    if (const std::optional<cmd_long::range> range = unq.get_range(slot)) {
      region.set_longrange(range->min, range->max, std::max(range->step, 1));
    }
    region.set_default(unq.get_default(slot));
    region.clear_busyflag();
  }
}

}  // namespace

void build_corrections_kind15(const correction_pass& pass) {
  vexa_camstate& c = pass.camera();
  const bool imageop = c.m_cmdIPR.is_supported() && c.m_cmdIPR.is_allowed(k_accumulateLetter);
  if (pass.attributes) {
    rule_letter(pass.at(pi::defect_correct_mode), c.m_cmdPEC, k_defectLetters);
    if (imageop && pass.rebuild) {
      zyra_property& mode = pass.at(pi::imageop_mode);
      update_property_attribute(mode, c.m_cmdIPR);
      mode.clear_busyflag();
      mode.clear_accessflags();
      const std::vector<int32_t> modes{io::through, io::accumulate};
      mode.set_valuelist(modes);
      mode.set_default(imageop_value(c.m_cmdIPR));
      rule_number(pass.at(pi::imageop_frames), c.m_cmdIFN);
      clear_busy(pass.at(pi::imageop_frames), c.m_cmdIFN);
    }
    if (imageop) effective_if_supported(pass.at(pi::imageop_frames), c.m_cmdIFN, accumulates(c.m_cmdIPR));
  }
  if (!pass.values) return;
  letter_value_if_writable(pass.at(pi::defect_correct_mode), c.m_cmdPEC, k_defectLetters);
  if (pass.at(pi::imageop_mode).is_readable()) {
    pass.at(pi::imageop_mode).set_value(imageop_value(c.m_cmdIPR));
    pass.at(pi::imageop_frames).set_value(c.m_cmdIFN.get_adjustedvalue());
  }
}

void build_corrections_kind9(const correction_pass& pass) {
  vexa_camstate& c = pass.camera();
  if (pass.attributes) {
    if (pass.rebuild) {
      rule_letter(pass.at(pi::defect_correct_mode), c.m_cmdPEC, k_defectLetters);
      hot_pixel_attributes(pass.at(pi::hot_pixel_correct_level), c.m_cmdPCL);
      lut_attributes(pass);
    }
    zyra_property& level = pass.at(pi::hot_pixel_correct_level);
    if (level.is_writable()) level.set_effective(letter_is_on(c.m_cmdPEC));
    zyra_property& page = pass.at(pi::intensity_lut_page);
    const zyra_property& mode = pass.at(pi::intensity_lut_mode);
    if (page.is_readable()) page.set_effective(mode.get_int() == lut::page);
  }
  if (!pass.values) return;
  if (pass.rebuild) {
    letter_value_if_writable(pass.at(pi::defect_correct_mode), c.m_cmdPEC, k_defectLetters);
    letter_value_if_writable(pass.at(pi::hot_pixel_correct_level), c.m_cmdPCL, k_hotPixelLetters);
    if (pass.at(pi::intensity_lut_page).is_readable()) pass.at(pi::intensity_lut_page).set_value(k_singleMemory);
  }
  set_if_writable(pass.at(pi::intensity_lut_mode), letter_is_on(c.m_cmdLUT) ? lut::page : lut::through);
}

void build_corrections_kind8(const correction_pass& pass) {
  vexa_camstate& c = pass.camera();
  const bool high_contrast = c.m_optionBits.has(output_option::high_contrast_emulation);
  if (pass.attributes) {
    if (pass.rebuild) {
      rule_letter(pass.at(pi::defect_correct_mode), c.m_cmdPEC, k_defectLetters);
      if (high_contrast) {
        pass.at(pi::high_contrast_mode).set_attribute(k_readWrite);
        pass.at(pi::high_contrast_mode).set_valuelist(k_highContrastModes);
      }
      if (c.m_cmdUNQ_50.is_supported()) region_attributes(pass);
    }
    if (c.m_cmdUNQ_50.is_supported()) {
      const bool unbinned = c.get_binning_hv().horizontal == 1;
      for (uint32_t index : k_regionProperties) pass.at(index).set_effective(unbinned);
    }
  }
  if (!pass.values || !pass.rebuild) return;
  letter_value_if_writable(pass.at(pi::defect_correct_mode), c.m_cmdPEC, k_defectLetters);
  set_if_writable(pass.at(pi::high_contrast_mode), k_highContrastOff);
  if (!c.m_cmdUNQ_50.is_supported()) return;
  for (int slot = 0; slot < static_cast<int>(k_regionProperties.size()); ++slot) {
    pass.at(k_regionProperties[static_cast<size_t>(slot)]).set_value(c.m_cmdUNQ_50.get_current(slot));
  }
}

void build_corrections_kind7(const correction_pass& pass) {
  const cmd_char& ipr = pass.camera().m_cmdIPR;
  const bool acc = ipr.is_readable() && accumulates(ipr);
  if (pass.attributes) kind7_attributes(pass, acc);
  if (pass.values) kind7_values(pass);
}

}  // namespace zyra

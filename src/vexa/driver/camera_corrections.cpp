// The image-processing writes of the base view that a VEXA camera answers with its own commands.
// The corrections group decides them; the view only hands each one over with its property.
#include "vexa/driver/camera_corrections.h"

#include "vexa/driver/vexa_view.h"

namespace zyra {

group_context viewvexa::feature_context() {
  return {.camera = m_camstate,
          .commands = m_commands,
          .sends = m_sends,
          .properties = m_properties,
          .changes = m_changes,
          .view = *this,
          .facts = *this};
}

result viewvexa::set_correction(zyra_property* property, double value) {
  feature_group* group = m_groups.find(feature_slot::corrections);
  if (group == nullptr || property == nullptr) return ZYRAERR_UNREACH;
  return group->set(*property, 0, value);
}

result viewvexa::set_correction(uint32_t index, double value) {
  return set_correction(m_properties.device(index), value);
}

result viewvexa::set_capturemode(int32_t mode) { return set_correction(prop_index::capture_mode, mode); }
result viewvexa::set_defectcorrect_mode(int32_t value) {
  return set_correction(prop_index::defect_correct_mode, value);
}
result viewvexa::set_hotpixelcorrect_level(int32_t value) {
  return set_correction(prop_index::hot_pixel_correct_level, value);
}
result viewvexa::set_imageop_mode(int32_t value) { return set_correction(prop_index::imageop_mode, value); }
result viewvexa::set_imageop_frames(int32_t value) { return set_correction(prop_index::imageop_frames, value); }
result viewvexa::set_intensitylut(zyra_property* property, double value) { return set_correction(property, value); }
result viewvexa::set_analysisregion(zyra_property* property, int32_t value) { return set_correction(property, value); }
result viewvexa::set_shadingcalib_capturechannel(int32_t value) {
  return set_correction(prop_index::shading_calib_capture_channel, value);
}
result viewvexa::set_highcontrast_mode(int32_t value) { return set_correction(prop_index::high_contrast_mode, value); }

result viewvexa::reread_correction_status(zyra_property* property) {
  feature_group* group = m_groups.find(feature_slot::corrections);
  if (group == nullptr || property == nullptr) return ZYRAERR_UNREACH;
  return group->read(*property, 0);
}

bool viewvexa::update_interframe_state() { return decide_interframe_state(feature_context()); }

}  // namespace zyra

// The corrections group of a VEXA camera: dark subtraction, shading correction and their
// calibrations, memories and stores, the recursive filter, defect and hot-pixel correction, the
// image operation, the lookup table, the high-contrast mode and the analysis region. What a model
// offers of these is its calibration kind; each kind builds the group from the shared rules. The
// writes and reads of the group go through the grabber view's image-processing setters, which the
// VEXA view answers from the camera's commands.
#pragma once

#include "vexa/driver/group_context.h"
#include "vexa/driver/group_dispatch.h"

namespace zyra {

// One pass of a kind's builder: the attribute part first when `attributes`, then the value part.
struct correction_pass {
  const group_context& context;
  bool rebuild;  // the view is building every group once, with both parts
  bool values;
  bool attributes;

  vexa_camstate& camera() const { return context.camera; }
  zyra_property& at(uint32_t index) const { return *context.property(index); }
  int32_t value_of(uint32_t index) const;
  bool capture_mode_is(int32_t mode) const;
  bool offers_capture_choice() const;
  bool host_corrections() const;  // the driver corrects the frames itself ("option.z50107")
  bool dark_done() const { return context.view.m_darkCalibDone.load() != 0; }
  bool shading_done() const { return context.view.m_shadingCalibDone.load() != 0; }
};

// The builders, by calibration kind.
void build_corrections_kind1(const correction_pass& pass);
void build_corrections_kind3(const correction_pass& pass);
void build_corrections_kind4(const correction_pass& pass);
void build_corrections_kind5(const correction_pass& pass);
void build_corrections_kind6(const correction_pass& pass);
void build_corrections_kind7(const correction_pass& pass);
void build_corrections_kind8(const correction_pass& pass);
void build_corrections_kind9(const correction_pass& pass);
void build_corrections_kind10(const correction_pass& pass);
void build_corrections_kind11(const correction_pass& pass);
void build_corrections_kind12(const correction_pass& pass);
void build_corrections_kind13(const correction_pass& pass);
void build_corrections_kind14(const correction_pass& pass);
void build_corrections_kind15(const correction_pass& pass);
void build_corrections_kind16(const correction_pass& pass);
void build_corrections_kind17(const correction_pass& pass);

// Runs the builder of the camera's calibration kind; a model without one builds nothing.
void update_correction_group(const group_context& context, bool values, bool attributes);

// The group's writes come through the base view's image-processing setter, which checks them and
// stores the value after a success; its reads are the re-read of the correction status.
class corrections_group final : public feature_group {
 public:
  explicit corrections_group(const group_context& context) : m_context(context) {}
  result update(const group_changes& changes) override;
  // ZYRAERR_UNREACH for a property the camera's commands do not answer.
  result set(zyra_property& property, int32_t option, double value) override;
  result read(zyra_property& property, int32_t option) override;

 private:
  result set_capturemode(int32_t mode);
  result set_defectcorrect_mode(zyra_property& property, int32_t value);
  result set_hotpixelcorrect_level(zyra_property& property, int32_t value);
  result set_imageop_mode(zyra_property& property, int32_t value);
  result set_imageop_frames(zyra_property& property, int32_t value);
  result set_intensitylut(zyra_property& property, double value);
  result set_analysisregion(zyra_property& property, int32_t value);
  result set_shadingcalib_capturechannel(zyra_property& property, int32_t value);
  result set_highcontrast_mode(zyra_property& property, int32_t value);
  result reread_correction_status(zyra_property& property);
  result reread_recursive_filter(zyra_property& property);
  void hand_over_accumulation(int32_t old, int32_t mode);
  void prepare_accumulation();
  void leave_accumulation();

  group_context m_context;
};

// Hands the grabber the high-contrast filter of HIGH CONTRAST MODE: on without a table for modes 1
// and 4, on with the 3 x 3 or the 5 x 5 table for 2 and 3, off for any other value.
result apply_high_contrast_filter(const group_context& context);

}  // namespace zyra

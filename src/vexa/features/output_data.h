// What the camera delivers per pixel and per grabber frame: the output data group (the bit depth,
// the colour type, where the significant bits sit in a 16-bit container, and the orientation that
// the grabber view serves), and the host's writes of the frame bundle, several camera frames in one
// grabber frame.
#pragma once

#include "vexa/driver/group_context.h"

namespace zyra {

class output_data_group final : public feature_group {
 public:
  explicit output_data_group(const group_context& context) : m_context(context) {}
  result update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  // Refreshed only by the update.
  result read(zyra_property& property, int32_t option) override;

 private:
  result set_bit_depth(zyra_property& depth, double value);
  result set_bit_depth_reduced(zyra_property& depth, int32_t bits);
  result set_bit_depth_by_model(zyra_property& depth, double value);

  group_context m_context;
};

// The frame-bundle writes: FRAMEBUNDLE MODE and NUMBER. The group's update is the bundle sizes,
// which belong to the image format; this object answers the host's writes and reads for it.
class frame_bundle_writes final : public feature_group {
 public:
  explicit frame_bundle_writes(const group_context& context) : m_context(context) {}
  result update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  // Refreshed only by the update.
  result read(zyra_property& property, int32_t option) override;

 private:
  result set_mode(zyra_property& mode, double value);
  // The subarray goes to the commands again in the new bundle layout; the horizontal answer.
  result reapply_subarray(bool split_vertical);

  group_context m_context;
};

}  // namespace zyra

// The image format group of a VEXA camera: what image the host receives. The output bit depth and
// colour type, the channel count, who stamps the frames, and the sizes in pixels and bytes of the
// image, of one camera frame and of the host buffer, all derived from the device pixel format and
// the current region. The host writes only IMAGE PIXEL TYPE here.
#pragma once

#include <cstdint>
#include <optional>

#include "frames/image_format.h"
#include "vexa/driver/group_context.h"

namespace zyra {

// The byte rules of a device pixel format that the size properties use.
struct format_rules {
  imageformat format{};
  int32_t sampleBits = 0;
  bool colour = false;
  int32_t byteStep = 1;       // the step of row and frame bytes
  bool bundleLayout = false;  // one buffer frame holds a whole frame bundle
  bool bundleRows = false;    // ... one frame a row
  int64_t row_bytes(int64_t pixels) const;
};
format_rules describe_device_format(viewgrab& view);

// The region of the present binning; false when the subarray does not fit.
struct region_pair {
  subarraylimits limits{};
  frameregion full{};
  frameregion region{};
};
bool compute_regions(viewgrab& view, region_pair& regions);

class image_format_group final : public feature_group {
 public:
  explicit image_format_group(const group_context& context) : m_context(context) {}
  result update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  // The sizes are refreshed by the update only.
  result read(zyra_property&, int32_t) override { return ZYRAERR_NOTIMPLEMENT; }

 private:
  void publish_output_format(const format_rules& rules);
  void publish_bit_depth(const format_rules& rules);
  void publish_colour_type(const format_rules& rules);
  void publish_stamp_producers();
  void store_output_format(const format_rules& rules);
  void store_bits_range(int32_t bits);
  void store_datatype(const format_rules& rules);
  void publish_sizes(const format_rules& rules, const region_pair& regions);
  void publish_byte_copies(int64_t t, int64_t frame, int64_t area);
  void store_sizes(const format_rules& rules, const region_pair& regions);
  void store_byte_copies(int64_t area, int64_t image, int64_t buffer, int64_t offset);
  void copy_back();
  void apply_readout_line_minimum(double pixel_type);
  zyra_property& at(size_t index) const { return *m_context.property(index); }
  bool is_two_view() const;

  group_context m_context;
  // Whether the region fitted when it was last worked out, and the raise count then.
  struct region_outcome {
    uint32_t raises = 0;
    bool fits = false;
  };
  std::optional<region_outcome> m_lastRegions;
};

}  // namespace zyra

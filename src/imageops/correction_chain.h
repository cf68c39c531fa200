// The corrections that are switched on (dark subtraction with an offset, shading gain, defect pixels)
// as one pass over a frame. The values are those of the plain sequence of image operations with its
// intermediate images, but with the double calibration images that cameras make the pass works row by
// row and keeps at most three rows of its own, so that a frame is corrected in place without a
// frame-sized intermediate image.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/flags.h"
#include "imageops/correction_kernels.h"
#include "imageops/defect_map.h"
#include "imageops/image.h"
#include "imageops/image_loops.h"

namespace zyra {

enum class chain_step : uint32_t {
  pass_through = 0x01,
  subtract_dark = 0x02,
  add_offset = 0x04,
  multiply_gain = 0x08,
  correct_defects = 0x10,
};
ZYRA_FLAG_ENUM(chain_step)

// Result of a chain that a build could not wire.
inline constexpr int32_t CHAINERR_NOTBUILT = -1;

class correction_chain {
 public:
  // The chain shares the calibration images with their owner until the next build, so that a memory
  // that is loaded or cleared meanwhile cannot pull an image from under a running frame.
  void set_dark(std::shared_ptr<const calibimage> dark, double offset);
  void set_offset(double offset) { m_offset = offset; }
  void set_gain(std::shared_ptr<const calibimage> gain);
  // Forgets dark, offset, gain and defect map; run them again through a build.
  void clear_inputs();
  // The defect map of the readout region from the offsets to the list's full width and height;
  // false when no defect falls inside it.
  bool set_defectmap_region(const defectmap* list, int32_t x_offset, int32_t y_offset);

  // Decides the steps and sizes the row buffers, or, for a dark or gain image that is not of double
  // pixels, the intermediate images of the plain sequence. IMGERR_NOMEMORY when they cannot be had.
  result build();
  // Corrects input into output (the same image, for a frame corrected in place) over the region common
  // to them and to the calibration images. Allocates nothing.
  result run(const imagebuf& output, const imagebuf& input);

  flags<chain_step> steps() const { return m_steps; }
  bool is_built() const { return m_built; }

 private:
  template <class F>
  void run_rows(const imagebuf& output, const imagebuf& input);
  template <class F, class KeepRow>
  void run_with_defects(const imagebuf& output, region r, KeepRow&& keep_row);
  bool has_operands() const;
  region corrected_region(const imagebuf& output, const imagebuf& input) const;
  result allocate_intermediates();
  result run_plainly(const imagebuf& output, const imagebuf& input);
  void make_whole_dark();
  void make_short_dark();
  bool has_whole_dark() const { return !m_wholeDark.empty() || !m_shortDark.empty(); }
  chain_row_kernels row_kernels(int32_t output_type, int32_t input_type) const;

  flags<chain_step> m_steps;
  // The AVX2 loops where the processor has them; they give the plain loops' bits.
  const chain_kernel_engine* m_engine = &best_chain_engine();
  bool m_built = false;
  std::shared_ptr<const calibimage> m_dark;
  double m_offset = 0;
  std::shared_ptr<const calibimage> m_gain;
  std::optional<defectmap> m_defects;
  // Three rows of the values that the defect step reads: the row above, the row and the row below.
  std::vector<double> m_rows;
  // The dark image in whole numbers (whole_dark_pixel), row after row; empty where a pixel has no
  // whole form.
  std::vector<int32_t> m_wholeDark;
  // The same in 16 bits where every value fits them, and then m_wholeDark is empty: the loops read half
  // the bytes.
  std::vector<int16_t> m_shortDark;
  // Calibration images of other than double pixels run the plain sequence of image operations, whose
  // intermediate images take their pixel type.
  bool m_plain = false;
  calibimage m_temp1;
  calibimage m_temp2;
};

}  // namespace zyra

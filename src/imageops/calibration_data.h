// A dark or shading calibration: frames are summed, the sum becomes the calibration image (the mean
// dark frame, or the gain that brings every pixel to one level), and that image corrects other images.
// The image is shared, so a frame being corrected keeps it while a new calibration replaces it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "imageops/image.h"

namespace zyra {

enum class calibration_kind { dark, shading };

// Result codes of a calibration.
inline constexpr int32_t CALIBERR_NOIMAGE = -79;    // no finished or loaded calibration image
inline constexpr int32_t CALIBERR_NOFRAMES = -80;   // no frames yet, or the calibration is finished
inline constexpr int32_t CALIBERR_BADLEVEL = -1;    // the shading level is not positive
inline constexpr int32_t CALIBERR_FILEPATH = -128;  // a file error of the path range
inline constexpr int32_t CALIBERR_FILE = -256;      // any other file error

class calibration_data {
 public:
  explicit calibration_data(calibration_kind kind) : m_kind(kind) {}

  calibration_kind kind() const { return m_kind; }
  // Forgets the sum and the image.
  void clear();
  // Adds a frame to the sum, which takes the size of the first frame.
  result add_frame(const imagebuf& frame);
  // Turns the sum into the calibration image; a failure leaves no valid image.
  result finish();
  // dst = src - image (dark) or src x image (shading).
  result apply(imagebuf& dst, const imagebuf& src) const;
  // A calibration image that came from a file.
  void install(std::shared_ptr<calibimage> image);
  // Reads the calibration image from a file; a failure leaves the calibration as it was.
  result load(const std::string& path);
  // Writes the calibration image; a failure leaves the old file.
  result save(const std::string& path) const;

  // The finished or loaded image, or nothing.
  std::shared_ptr<const calibimage> get_image() const { return m_valid ? m_image : nullptr; }
  int32_t sum_count() const { return m_sumCount; }
  bool is_valid() const { return m_valid; }

 private:
  result mean_of_sum(calibimage& dark) const;
  result gain_from_sum(calibimage& gain) const;

  calibration_kind m_kind;
  std::unique_ptr<calibimage> m_sum;
  int32_t m_sumCount = 0;
  std::shared_ptr<calibimage> m_image;
  bool m_valid = false;
  // The shading level per frame; 0 derives it from the summed frames.
  double m_target = 0;
};

// The level of a shading calibration from the statistics of its sum: mean plus 2.5 deviations, or,
// when that exceeds the brightest pixel, a point between the brightest and the darkest.
double shading_level(const struct imagestats& sum);

// A calibration file as an image of double pixels.
result read_calibration_file(const std::string& path, std::shared_ptr<calibimage>& image);
// Writes an image beside the file and then puts it in the file's place.
result write_calibration_file(const std::string& path, const imagebuf& image);

}  // namespace zyra

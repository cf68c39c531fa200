// The words that the grabber view and its image-processing object (or a camera that corrects its
// own images) exchange about the corrections.
#pragma once

#include <cstdint>

#include "base/flags.h"
#include "imageops/imageop_interface.h"
#include "viewcore/property_ids.h"

namespace zyra {

// What corrections a view can run, as `get_correction_support` reports them.
enum class correction_support : uint32_t {
  averaging = 0x2,
  recursive_filter = 0x4,
  spot_noise_reducer = 0x8,
  subtract = 0x10,
  shading = 0x20,
  defect = 0x40,
};
ZYRA_FLAG_ENUM(correction_support)

// The interframe function that runs, as `get_interframe_function` reports it; one at a time.
enum class interframe_function : int32_t {
  averaging = 2,
  recursive_filter = 4,
  spot_noise_reducer = 8,
};

// The letters that `set_interframe_alu` takes.
inline constexpr char interframe_letter_averaging = 'A';
inline constexpr char interframe_letter_recursive = 'R';
inline constexpr char interframe_letter_spot_noise = 'S';

// The image-processing object's capture mode for a CAPTURE MODE value: the two calibrations have
// modes of their own, everything else captures normal data.
constexpr int32_t imageop_capturemode_for(int32_t capture_mode) {
  switch (capture_mode) {
    case propvalue::capture_mode::dark_calibration:
      return IMAGEOP_CAPTURE_DARKCALIB;
    case propvalue::capture_mode::shading_calibration:
      return IMAGEOP_CAPTURE_SHADINGCALIB;
    default:
      return IMAGEOP_CAPTURE_NORMAL;
  }
}

}  // namespace zyra

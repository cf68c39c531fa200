// The correction the driver itself applies to the frames of the models that keep their calibration
// data on the host: the dark image comes off, the shading gains and the offset go on, and defective
// pixels are filled from the neighbours that were chosen when the defect file was loaded. It works
// in place on the frame's samples, 8 bits a sample up to 8 bits a channel and 16 bits above.
#pragma once

#include <cstdint>

#include "vexa/driver/calibration_files.h"

namespace zyra {

// The frame as the capture was prepared: its size and depth, where it lies on the sensor, and the
// row length of the calibration data it is addressed in.
struct host_correction_shape {
  int32_t width = 0;   // IMAGE WIDTH
  int32_t height = 0;  // IMAGE HEIGHT
  int32_t bits = 0;    // BIT PER CHANNEL
  int32_t x0 = 0;      // the subarray's origin while SUBARRAY MODE is ON, else 0
  int32_t y0 = 0;
  int32_t calibWidth = 0;       // the full width with a subarray, else the image width
  bool nonDestructive = false;  // CMOS MODE NON DESTRUCTIVE takes the second record
};

// A single frame has its dark image subtracted; a frame combined from several has not, as the
// combination has taken the dark level off already.
enum class correction_form : uint8_t { single_frame, combined_frame };

struct host_correction_switches {
  bool dark = false;     // the dark, offset and shading pass
  bool shading = false;  // the gains take part in that pass
  bool defect = false;
};

// The largest sample of a frame of that depth.
int32_t max_sample_value(int32_t bits);

// Corrects the frame's samples with the record that suits the shape. Pixels whose calibration
// data would lie outside the record are left as they are.
void apply_host_correction(uint8_t* frame, const host_correction_shape& shape, const host_calibration& data,
                           host_correction_switches switches, correction_form form);

}  // namespace zyra

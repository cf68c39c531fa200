// What the views of the special-purpose serial cameras share: the identity texts they keep (the
// model text they were made for, a version, and the grabber's bus, camera id and driver version)
// and the stamp producers of their image format.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "frames/image_format.h"
#include "specialline/region_fit.h"
#include "viewcore/grab_view.h"
#include "viewcore/toolkit/view_identity.h"

namespace zyra {

class camera_texts {
 public:
  static constexpr std::size_t k_text_bytes = 256;

  // With a grabber: keeps the model and version texts and reads the grabber's three texts, the
  // camera id up to its first ':'. Points the view's identity texts at them and the vendor.
  void read(viewgrab& view, std::string_view model, std::string_view version);
  void set_version(std::string_view version);
  const char* model() const { return m_model.data(); }

 private:
  std::array<char, k_text_bytes> m_model{};
  std::array<char, k_text_bytes> m_version{};
  view_identity m_identity;
};

// The ranges of SUBARRAY HPOS, VPOS, HSIZE and VSIZE from limits in sensor pixels, the sizes
// defaulting to their maximum.
void publish_subarray_ranges(viewgrab& view, const subarraylimits& limits);

// SUBARRAY HPOS, VPOS, HSIZE and VSIZE, each where it is effective, else the fallback's.
camera_region requested_subarray(viewgrab& view, const camera_region& fallback);

// The capability words of the older calls for a monochrome camera of 16-bit data: no first
// function word, `extraFunctions` as the second, one display-bits type.
void set_mono16_capabilities(viewgrab& view, uint32_t extraFunctions);

// TIME STAMP PRODUCER and FRAME STAMP PRODUCER: the module stamps the frames.
void publish_stamp_producers(viewgrab& view, bool values, bool attributes);

// The module's time stamp at a frame event at `moment`: the host's clock, through the grab view's
// one stamp order, when the stamp ring was set up for that moment; a ring set up for another
// takes none. Answers success, as a frame event that is handled.
result stamp_frame_event(viewgrab& view, host_event moment);

}  // namespace zyra

// The regions a capture mode hands the camera before it starts: the mask regions of a normal
// capture ("ME"), the dark calibration's regions ("OE") and the shading calibration's ("ES"), in
// sensor positions at the current horizontal binning. Without regions of the host's a calibration
// covers the whole line, and a normal capture masks nothing.
#include <algorithm>
#include <array>

#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

namespace pi = prop_index;
namespace cm = propvalue::capture_mode;

struct region_source {
  uint32_t mode;
  uint32_t count;
  uint32_t position;
  uint32_t size;
};
constexpr region_source k_maskRegions{pi::mask_region_mode, pi::number_of_mask_region, pi::mask_region_hpos,
                                      pi::mask_region_hsize};
constexpr region_source k_calibrationRegions{pi::calibrate_region_mode, pi::number_of_calibrate_region,
                                             pi::calibrate_region_hpos, pi::calibrate_region_hsize};

}  // namespace

result viewxline::send_capture_regions() {
  xcmdset& s = m_cmdset;
  const int32_t mode = value_of(pi::capture_mode, cm::normal_data);
  if (mode == cm::tap_gain_calibration) return ZYRA_OK;
  if (mode != cm::normal_data && mode != cm::dark_calibration && mode != cm::shading_calibration)
    return ZYRAERR_UNREACH;
  const region_source& source = mode == cm::normal_data ? k_maskRegions : k_calibrationRegions;
  cmd_xrangearray& command = mode == cm::normal_data ? s.m_cmdME : mode == cm::dark_calibration ? s.m_cmdOE : s.m_cmdES;
  const int32_t h = std::max(current_binning(s).h, 1);
  std::array<line_region, cmd_xrangearray::k_regionsMax> regions{};
  int32_t count = 0;
  if (value_of(source.mode, propvalue::off_on::off) == propvalue::off_on::on) {
    const int32_t listed = std::max(value_of(source.count, 0), 0);
    for (int32_t i = 0; i < listed && count < cmd_xrangearray::k_regionsMax; ++i) {
      position_span span{.start = value_of(source.position + static_cast<uint32_t>(i), 0),
                         .size = value_of(source.size + static_cast<uint32_t>(i), 0)};
      if (span.size <= 0) continue;
      if (is_aligned_output()) span = m_taps.to_sensor(span.start, span.size);
      regions[static_cast<size_t>(count++)] = {span.start / h, span.start / h + span.size / h - 1};
    }
  } else if (mode != cm::normal_data) {
    count = 1;
    const int_limits& positions = command.position_range();
    regions[0] = {positions.min / h, positions.max / h};
    if (is_aligned_output()) {
      const std::vector<int32_t>& map = m_taps.pixel_map();
      const auto first = std::ranges::find_if(map, [](int32_t c) { return c >= 0; });
      const auto last = std::find_if(map.rbegin(), map.rend(), [](int32_t c) { return c >= 0; });
      if (first != map.end())
        regions[0] = {static_cast<int32_t>(first - map.begin()) / h, static_cast<int32_t>(map.rend() - last - 1) / h};
    }
  }
  return m_transport.set_xrangearray(command, count, regions);
}

}  // namespace zyra

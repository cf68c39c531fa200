// Steps that the family setups of the line sensors share: line-count limits, the sensor read from
// the camera's texts, the binning lists and the limits that the taps' line offsets set.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zyra {

class xcmdset;
struct line_count_limits;

// Minimum, maximum and step of the line count; its initial value becomes the lines per frame.
void set_line_limits(xcmdset& set, const line_count_limits& lines);
void read_width(xcmdset& set);
// Readout count, pitch code, bit depth, taps and width, in this order.
void read_sensor(xcmdset& set);
// "BG" offers the binnings of the "?CAI B" mask in both directions, 1 when it names none.
void offer_binning_lists(xcmdset& set);
// The per-tap commands span the taps, and the line count must cover the spread of the taps' line
// offsets; at least `fewestDefault` lines by default.
void offer_zigzag_lines(xcmdset& set, int32_t fewestDefault);
// A suffix "-" digit "61": a tapped sensor.
bool is_tapped_suffix(std::string_view suffix);
// "FB" counts exposures from 1 to `last`, starting at 1.
void offer_frame_counts(xcmdset& set, int32_t last);

// What the TDI families share: their operating modes, pixels per tap and longest exposure count.
inline constexpr std::array<int32_t, 3> k_tdiModes{0, 8, 18};
inline constexpr int32_t k_tdiPixelsPerTap = 1536;
inline constexpr int32_t k_narrowTdiPixelsPerTap = 1520;
inline constexpr int32_t k_lastFrameCount = 255;

}  // namespace zyra

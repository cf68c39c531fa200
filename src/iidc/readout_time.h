// How long the IIDC cameras take to read a frame out of their sensor, from three sensor models: a
// line clock of 74.25 MHz, step tables at 5 MHz and keyed step tables at 22 MHz. The exposure and
// frame-rate ranges, the model readout time and the automatic corner readout ask these. Times are
// in seconds; the table arithmetic is integer arithmetic, each division truncating toward zero.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zyra {

// One step of a timing table. Its value is base + A / divA + B / divB (a term without a divisor
// left out), times its multiplier; constant rows carry a fixed count of clocks.
struct iidc_timing_row {
  uint32_t flags = 0;
  int32_t base = 0;
  int32_t divA = 0;
  int32_t divB = 0;
  int32_t tag = 0;  // 5 MHz: the sign of D in the multiplier; 22 MHz: a ladder threshold
  int32_t mult = 0;
};

namespace iidc_timing_flag {
inline constexpr uint32_t table_end = 0x200000;  // ends the table; the row itself is not summed
inline constexpr uint32_t binned = 0x400000;     // the row depends on the binning
inline constexpr uint32_t ordinary = 0x4000000;
inline constexpr uint32_t constant = 0x8000000;
}  // namespace iidc_timing_flag

using iidc_timing_table = std::span<const iidc_timing_row>;

// The model classes of the timing rules (the readout, frame-time and exposure kinds of a model):
// which readout model times its frames.
namespace iidc_timing_kind {
inline constexpr int32_t line_clock = 1;     // the colour cameras' 74.25 MHz line clock
inline constexpr int32_t emccd = 2;          // the 22 MHz keyed tables
inline constexpr int32_t slow_scan = 4;      // the 5 MHz tables
inline constexpr int32_t readout_bound = 5;  // an interval at least as long as the readout
}  // namespace iidc_timing_kind

// The EM-CCD and slow-scan cameras, whose trigger may wait for the readout.
inline bool iidc_waits_for_readout(int32_t kind) {
  return kind == iidc_timing_kind::emccd || kind == iidc_timing_kind::slow_scan;
}

// A time on the 100 ns grid, a tie to the even count.
double round_to_100ns(double seconds);

// ---- Line clock at 74.25 MHz ----
// `pixel_flag` is the pixel-type flag of the colour coding (1 mono 8, 2 mono 16, 4 packed 12);
// `usb` marks a view that transfers over USB.
int32_t iidc_line_clocks(int32_t pixel_flag, bool usb);
double iidc_frame_readout_time(int32_t pixel_flag, int32_t lines, bool usb);
double iidc_frame_readout_time_trimmed(int32_t pixel_flag, int32_t lines, bool usb);
double iidc_line_overhead_time(int32_t pixel_flag, bool usb);
// The period of a frame sent in isochronous packets; 0 when a term cannot be had.
double iidc_transfer_frame_interval(int32_t pixel_flag, int32_t divisor, int32_t width, int32_t lines, bool packed,
                                    bool usb);

// ---- Step tables at 5 MHz ----
// A = vertical binning x top, B = vertical binning x height, D = horizontal binning x width.
double timingtable_duration(iidc_timing_table table, double clock, int32_t a, int32_t b, int32_t d);
double timingtable_fixed_time(iidc_timing_table table, double clock);
// The readout at binning `k` (1, 2, 4 or 8), rounded up to 10 microseconds; 0 for another binning.
double ccd5m_readout_time(int32_t speed, int32_t k, int32_t a, int32_t b, int32_t d);
double ccd5m_fixed_time(int32_t speed, int32_t k);

// ---- Keyed step tables at 22 MHz ----
struct ccd22m_key {
  int32_t emccd = 0;    // CCD MODE is EM CCD
  int32_t speed = 1;    // READOUT SPEED 1 to 3
  int32_t binning = 1;  // 1 to 16
  int32_t corner = 0;   // the camera reads in corner-readout mode
};
// The table of a key for a sensor `width` wide, or an empty table.
iidc_timing_table ccd22m_table(int32_t width, const ccd22m_key& key, std::string_view model);
// A and B as above, S = horizontal binning x left, W = the sensor width.
double timingtable_duration_keyed(iidc_timing_table table, int32_t a, int32_t b, int32_t s, int32_t w);
double timingtable_duration_total(iidc_timing_table table, int32_t a, int32_t b, int32_t s, int32_t w);
double ccd22m_fixed_time(int32_t width, const ccd22m_key& key, std::string_view model);
double ccd22m_readout_time(int32_t width, const ccd22m_key& key, int32_t a, int32_t b, int32_t s,
                           std::string_view model);
// The variable part alone, rounded up to 10 microseconds.
double ccd22m_readout_time_rounded(int32_t width, const ccd22m_key& key, int32_t a, int32_t b, int32_t s,
                                   std::string_view model);
// The whole count of the EM-CCD table of (speed, binning, corner), constant rows included.
double ccd22m_subarray_time(int32_t width, int32_t speed, int32_t binning, int32_t corner, int32_t s, int32_t a,
                            int32_t b, std::string_view model);

}  // namespace zyra

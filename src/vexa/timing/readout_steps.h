// Readout timing of the cameras that expose in whole readout periods plus lines of the last one
// (Z6102-8x, Z6103-80): one period is a list of line steps, one per sensor line, built afresh
// from the camera state for every computation, on the caller's stack.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "vexa/commands/multi_value_commands.h"
#include "vexa/commands/timinginfo.h"

namespace zyra {

// What a line of the period does; the kind gives its clocks.
enum class readout_line_kind : int32_t {
  end = 0,
  fast = 5,                   // a fast-dumped line
  head = 0x10006,             // the period's first step
  transfer_binned = 0x20000,  // lines counted per binning
  transfer = 0x20001,         // a normal transfer line
  transfer_fast = 0x20002,    // with one fast line
  transfer_fast3 = 0x20004,   // with three
  read_binned = 0x30000,      // read lines counted per binning
  read = 0x30001,             // a line read inside the area
  read_fast = 0x30002,
  read_fast3 = 0x30004,
};

// lines + vpos / vposdiv + vsize / vsizediv lines of one kind; the binned kinds divide by the binning too.
struct readout_line_step {
  readout_line_kind kind = readout_line_kind::end;
  int32_t lines = 0;
  int32_t vposdiv = 0;
  int32_t vsizediv = 0;
};

class readouttiming {
 public:
  static constexpr double k_unit = 1e-7;  // s per clock
  static constexpr int32_t k_line_clocks = 737;
  static constexpr int32_t k_fast_clocks = 13;

  virtual ~readouttiming() = default;

  virtual std::span<const readout_line_step> get_steps() const { return m_steps; }
  // The lines, counted back from the end of the period, whose time covers `time`; a partly
  // covered line counts.
  virtual int32_t time_to_steps(double time) const;

  int64_t step_clocks(const readout_line_step& step) const;
  int64_t step_lines(const readout_line_step& step) const;
  // Seconds of one readout period.
  double total_time() const;
  // Seconds of the last n lines; beyond the period, more lines of its last step.
  double tail_time(int32_t n) const;

 protected:
  double m_unit = k_unit;
  int32_t m_clocksA = k_line_clocks;  // a normal transfer line
  int32_t m_clocksB = k_line_clocks;  // a read line inside the area
  int32_t m_clocksC = k_fast_clocks;  // a fast line
  int32_t m_clocksD = k_line_clocks;  // the head step
  sar_area m_area;
  std::span<const readout_line_step> m_steps;  // before the end step

 private:
  int64_t total_lines() const;
  int64_t total_clocks() const;
};

class readouttiming_Z6102_80 : public readouttiming {
 public:
  static constexpr size_t k_capacity = 511;
  static constexpr int32_t k_sensor_lines = 494;  // lines of a full period
  // An area ending below this line would not fit the list.
  static constexpr int32_t k_area_limit = k_capacity - 16;

  explicit readouttiming_Z6102_80(const vexa_camstate& camera);
  // A multiple of 7 lines whose first line is a fast one takes one line more.
  int32_t time_to_steps(double time) const override;

 private:
  void take_area(const vexa_camstate& camera);
  void add(readout_line_kind kind);
  void build_steps();

  std::array<readout_line_step, k_capacity> m_storage{};
  size_t m_count = 0;
};

// The "SAR" area the readout steps use: the pending one while it is pending.
sar_area readout_sar_area(const vexa_camstate& camera);

double readout_frametime(const vexa_camstate& camera);
timing_range readout_exposurerange(const vexa_camstate& camera);
// The exposure of the "AET" periods and the "SHT" lines.
double readout_exposuretime(const vexa_camstate& camera);
int32_t readout_time_to_count(const vexa_camstate& camera, double time);
double readout_count_to_time(const vexa_camstate& camera, int32_t count);
double readout_exposurestep(const vexa_camstate& camera);

struct periods_and_lines {
  int32_t periods = 0;
  int32_t lines = 0;
};
// The "AET" periods and "SHT" lines the view sends for a time.
periods_and_lines split_exposure_by_readout(const vexa_camstate& camera, double time);

}  // namespace zyra

// Timing values that some first-generation IIDC2 models need and do not report: the shortest
// exposure, the time between two exposures in which no light is integrated, the line time and the
// sensor clock. The view keeps one object for its model family and asks it with its property table,
// so that the answer follows the current sensor mode, trigger and readout speed. Times in seconds.
#pragma once

#include <cstdint>
#include <memory>

namespace zyra {

class property_table;

class iidc2timinginfo {
 public:
  virtual ~iidc2timinginfo() = default;
  virtual double get_minexposure(property_table& properties) = 0;
  // `interval` is the frame interval, `extraLines` the lines a minimum blank adds.
  virtual double get_invalid_exposure_period(property_table& properties, double interval, int32_t extraLines) = 0;
  virtual double get_linetime(property_table& properties) = 0;
  virtual double get_clockfrequency() = 0;
};

// The sensor of families 1 and 5: a fast and a slow line clocking, by the readout speed.
class timinginfo_z50145 final : public iidc2timinginfo {
 public:
  double get_minexposure(property_table& properties) override;
  double get_invalid_exposure_period(property_table& properties, double interval, int32_t extraLines) override;
  double get_linetime(property_table& properties) override;
  double get_clockfrequency() override { return m_clockHz; }

 private:
  bool is_slow(property_table& properties) const;
  // Lines of the sync-readout blank: the minimum blank's extra lines and 2, or the standard blank.
  int32_t blank_lines(property_table& properties, int32_t extraLines) const;

  int32_t m_clocksFast = 2592;
  int32_t m_clocksSlow = 8640;
  double m_clockHz = 266000000.0;
  double m_minExposureFast = 0.0010036691729323308;  // 266,976 clocks
  double m_minExposureSlow = 0.0030207518796992482;  // 803,520 clocks
  double m_longExposure = 0.1;
  int32_t m_linesProgressive = 10;  // progressive and dual light sheet, edge and level triggers
  int32_t m_linesStandardBlank = 5;
  int32_t m_extraLinesMinimumBlank = 2;
  int32_t m_linesGlobalReset = 10;
};

// The sensors of families 2, 4 and 6: one clocking, a line count that differs by model.
class timinginfo_sonyIMX25x final : public iidc2timinginfo {
 public:
  explicit timinginfo_sonyIMX25x(int32_t clocksPerLine) : m_clocksPerLine(clocksPerLine) {}
  double get_minexposure(property_table&) override { return 0; }
  double get_invalid_exposure_period(property_table& properties, double interval, int32_t extraLines) override;
  double get_linetime(property_table&) override { return m_clocksPerLine / m_clockHz; }
  double get_clockfrequency() override { return m_clockHz; }

 private:
  int32_t m_clocksPerLine;
  double m_clockHz = 74250000.0;
  int32_t m_freeRunExtraLines = 4;
  int32_t m_edgeLevelLines = 3;
  int32_t m_syncReadoutLines = 14;
};

std::unique_ptr<iidc2timinginfo> new_timinginfo_z50145();

}  // namespace zyra

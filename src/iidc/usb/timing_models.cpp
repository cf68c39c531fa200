// The USB 2 timing models: one shape for the Z50117-22 family, one for the models counted in
// lines, one for those counted in clocks, each over rows of constants.
#include "iidc/usb/timing_models.h"

#include <algorithm>
#include <cmath>

#include "base/whole_number.h"

namespace zyra {
namespace {

// Enumerated setting values as the catalogue has them.
constexpr double k_splitView = 14;
constexpr double k_triggerInternal = 1;
constexpr double k_triggerExternal = 2;
constexpr double k_triggerSoftware = 3;
constexpr double k_modeStart = 6;
constexpr double k_modeMultiframe = 8;
constexpr double k_activeEdge = 1;
constexpr double k_activeLevel = 2;
constexpr double k_activeSyncReadout = 3;
constexpr double k_globalReset = 5;
constexpr int32_t k_shutterGlobal = 1;
constexpr int32_t k_speedOne = 1;
constexpr double k_fastSpeed = 2;
constexpr int32_t k_splitLine = 1024;
constexpr int32_t k_minFrameLines = 5;

bool is_external_or_software(const timingsettings& settings) {
  return settings.triggerSource == k_triggerExternal || settings.triggerSource == k_triggerSoftware;
}

// The fast minimum on a whole number of 10-nanosecond units, as the camera counts it.
double truncated_to_10ns(double seconds) {
  constexpr int32_t k_decimals = 8;
  double scaled = seconds;
  for (int32_t n = 0; n < k_decimals; ++n) scaled *= 10;
  double whole = truncated_int(scaled);
  for (int32_t n = 0; n < k_decimals; ++n) whole /= 10;
  return whole;
}

class z50117_22_timing final : public _timinginfo {
 public:
  z50117_22_timing(const z50117_22_row& row, bool bySpeed) : m_row(row), m_bySpeed(bySpeed) {}

  double get_linetime(double speed) const override {
    const bool fast = !m_bySpeed || speed >= k_fastSpeed;
    return (fast ? m_row.fastClocksPerLine : m_row.slowClocksPerLine) / m_row.clock;
  }

  double get_minexposure(double speed) const override {
    if (!m_bySpeed) return m_row.fastMinExposure;
    return speed >= k_fastSpeed ? truncated_to_10ns(m_row.fastMinExposure) : m_row.slowMinExposure;
  }

  double get_modedelay(const timingsettings& settings, double readout) const override {
    const double line = get_linetime(settings.readoutSpeed);
    if (runs_by_itself(settings)) {
      const double exposure = settings.exposureTime;
      if (readout >= exposure) return readout - exposure;
      if (m_row.threshold > exposure) return exposure - readout;
      return long_exposure_delay(line);
    }
    return active_lines(settings) * line;
  }

  modedelay_range get_modedelayrange(const timingsettings& settings) const override {
    const double line = get_linetime(settings.readoutSpeed);
    const double max = runs_by_itself(settings) ? long_exposure_delay(line) : active_lines(settings) * line;
    return {.min = 0, .max = max, .step = line};
  }

  double get_regionreadouttime(const timingsettings& settings, int32_t, int32_t, int32_t first,
                               int32_t count) const override {
    const double line = get_linetime(settings.readoutSpeed);
    if (settings.sensorMode == k_splitView) return count * line;
    return clip_span_1024(first, count) * line;
  }

  double get_minframetime(double speed) const override {
    return get_minexposure(speed) + k_minFrameLines * get_linetime(speed);
  }

 private:
  static bool runs_by_itself(const timingsettings& settings) {
    return settings.triggerSource == k_triggerInternal || settings.triggerMode == k_modeStart ||
           settings.triggerMode == k_modeMultiframe;
  }
  double long_exposure_delay(double line) const { return (m_row.syncReadoutLines - 1) * line + m_row.threshold; }
  int32_t active_lines(const timingsettings& settings) const {
    if (settings.triggerActive == k_activeEdge || settings.triggerActive == k_activeLevel) {
      const bool globalReset = settings.triggerGlobalExposure > 0 && settings.triggerGlobalExposure == k_globalReset;
      return globalReset ? m_row.globalResetLines : m_row.edgeLevelLines;
    }
    if (settings.triggerActive == k_activeSyncReadout) return m_row.syncReadoutLines;
    return 0;
  }

  z50117_22_row m_row;
  bool m_bySpeed;  // from firmware 2.50: the slow clock below readout speed 2
};

// Models whose delays and readout are line counts.
struct line_count_row {
  double clock = 0;
  double clocksPerLine = 0;
  int32_t edgeLevelLines = 0;  // mode delay by TRIGGER ACTIVE
  int32_t syncReadoutLines = 0;
  int32_t otherActiveLines = 0;
  bool delayWhateverTrigger = false;  // else only under an external or software trigger
  bool fixedDelayRange = false;       // the delay range is the delay itself
  int32_t regionLines = 0;
  bool regionAddsCount = false;  // the region's own lines add to the fixed count
  bool minFrameAddsLine = false;
  double minFrameExtra = 0;      // seconds
  double minExposureClocks = 0;  // 0: no minimum
};

class line_count_timing final : public _timinginfo {
 public:
  explicit line_count_timing(const line_count_row& row) : m_row(row) {}
  double get_linetime(double) const override { return m_row.clocksPerLine / m_row.clock; }
  double get_minexposure(double) const override { return m_row.minExposureClocks / m_row.clock; }
  double get_modedelay(const timingsettings& settings, double) const override {
    if (!m_row.delayWhateverTrigger && !is_external_or_software(settings)) return 0;
    int32_t lines = m_row.otherActiveLines;
    if (settings.triggerActive == k_activeEdge || settings.triggerActive == k_activeLevel) {
      lines = m_row.edgeLevelLines;
    } else if (settings.triggerActive == k_activeSyncReadout) {
      lines = m_row.syncReadoutLines;
    }
    return lines * get_linetime(0);
  }
  modedelay_range get_modedelayrange(const timingsettings& settings) const override {
    const double delay = get_modedelay(settings, 0);
    if (m_row.fixedDelayRange) return {.min = delay, .max = delay, .step = 0};
    return {.min = 0, .max = delay, .step = std::max(delay, 0.0)};
  }
  double get_regionreadouttime(const timingsettings&, int32_t, int32_t, int32_t, int32_t count) const override {
    return (m_row.regionLines + (m_row.regionAddsCount ? count : 0)) * get_linetime(0);
  }
  double get_minframetime(double) const override {
    return (m_row.minFrameAddsLine ? get_linetime(0) : 0) + m_row.minFrameExtra;
  }

 private:
  line_count_row m_row;
};

// Models whose delays and readout are clock counts, by shutter mode.
struct clock_count_row {
  double clock = 0;
  double clocksPerLine = 0;
  int32_t delayGlobal = 0;
  int32_t delayOther = 0;
  int32_t regionGlobal = 0;
  int32_t regionOther = 0;
  int32_t minFrameSpeedOne = 0;
  int32_t minFrameOther = 0;
};

class clock_count_timing final : public _timinginfo {
 public:
  explicit clock_count_timing(const clock_count_row& row) : m_row(row) {}
  double get_linetime(double) const override { return m_row.clocksPerLine / m_row.clock; }
  double get_minexposure(double) const override { return 0; }
  double get_modedelay(const timingsettings& settings, double) const override {
    if (!is_external_or_software(settings)) return 0;
    return (is_global(settings) ? m_row.delayGlobal : m_row.delayOther) / m_row.clock;
  }
  modedelay_range get_modedelayrange(const timingsettings& settings) const override {
    const double delay = get_modedelay(settings, 0);
    return {.min = 0, .max = delay, .step = std::max(delay, 0.0)};
  }
  double get_regionreadouttime(const timingsettings& settings, int32_t, int32_t, int32_t, int32_t) const override {
    return (is_global(settings) ? m_row.regionGlobal : m_row.regionOther) / m_row.clock;
  }
  double get_minframetime(double speed) const override {
    return (truncated_int(speed) == k_speedOne ? m_row.minFrameSpeedOne : m_row.minFrameOther) / m_row.clock;
  }

 private:
  static bool is_global(const timingsettings& settings) {
    return truncated_int(settings.shutterMode) == k_shutterGlobal;
  }
  clock_count_row m_row;
};

constexpr double k_clock22 = 266000000;
constexpr double k_fastMinimum = 0.0010036691729323308;      // 266,976 clocks
constexpr double k_slowMinimum8640 = 0.0030207518796992482;  // 803,520 clocks

constexpr z50117_22_row k_instanceA{.clock = k_clock22,
                                    .threshold = 0.1,
                                    .edgeLevelLines = 10,
                                    .syncReadoutLines = 18,
                                    .globalResetLines = 0,
                                    .fastClocksPerLine = 2592,
                                    .fastMinExposure = k_fastMinimum};
constexpr z50117_22_row k_instanceB{.clock = k_clock22,
                                    .threshold = 0.1,
                                    .edgeLevelLines = 10,
                                    .syncReadoutLines = 18,
                                    .globalResetLines = 10,
                                    .fastClocksPerLine = 2592,
                                    .slowClocksPerLine = 8640,
                                    .fastMinExposure = k_fastMinimum,
                                    .slowMinExposure = k_slowMinimum8640};
constexpr z50117_22_row k_instanceC{.clock = k_clock22,
                                    .threshold = 0.1,
                                    .edgeLevelLines = 10,
                                    .syncReadoutLines = 18,
                                    .globalResetLines = 10,
                                    .fastClocksPerLine = 2592,
                                    .slowClocksPerLine = 25920,
                                    .fastMinExposure = k_fastMinimum,
                                    .slowMinExposure = 0.010036691729323309};  // 2,669,760 clocks
constexpr z50117_22_row k_instanceD{.clock = k_clock22,
                                    .threshold = 0.1,
                                    .edgeLevelLines = 10,
                                    .syncReadoutLines = 18,
                                    .globalResetLines = 10,
                                    .fastClocksPerLine = 2660,
                                    .slowClocksPerLine = 8640,
                                    .fastMinExposure = 0.001,
                                    .slowMinExposure = k_slowMinimum8640};

constexpr line_count_row k_z50117_36{.clock = 37125000,
                                     .clocksPerLine = 462,
                                     .edgeLevelLines = 3,
                                     .syncReadoutLines = 14,
                                     .otherActiveLines = 0,
                                     .regionLines = 38,
                                     .regionAddsCount = true,
                                     .minFrameAddsLine = true,
                                     .minFrameExtra = 0.00001373};
constexpr line_count_row k_z50117_57{.clock = 74250000,
                                     .clocksPerLine = 1875,
                                     .edgeLevelLines = 3,
                                     .syncReadoutLines = 3,
                                     .otherActiveLines = 3,
                                     .regionLines = 1254};
// 3000 effective lines, 84 and 36 more read; the shortest exposure ends 8 lines before them.
constexpr int32_t k_z50142Lines = 3000 + 84 + 36;
constexpr line_count_row k_z50142_01{.clock = 72000000,
                                     .clocksPerLine = 660,
                                     .edgeLevelLines = 15,
                                     .syncReadoutLines = 15,
                                     .otherActiveLines = 15,
                                     .delayWhateverTrigger = true,
                                     .fixedDelayRange = true,
                                     .regionLines = k_z50142Lines,
                                     .minExposureClocks = (k_z50142Lines - 8) * 660.0 + 201};

constexpr clock_count_row k_z50154{.clock = 24000000,
                                   .clocksPerLine = 428,
                                   .delayGlobal = 3,
                                   .delayOther = 434,
                                   .regionGlobal = 109574,
                                   .regionOther = 109619,
                                   .minFrameSpeedOne = 2400,
                                   .minFrameOther = 109243};
constexpr clock_count_row k_z50131_03{.clock = 24000000,
                                      .clocksPerLine = 784,
                                      .delayGlobal = 3,
                                      .delayOther = 790,
                                      .regionGlobal = 401414,
                                      .regionOther = 401459,
                                      .minFrameSpeedOne = 2400,
                                      .minFrameOther = 400727};
constexpr clock_count_row k_z50131_52{.clock = 24000000,
                                      .clocksPerLine = 748,
                                      .delayGlobal = 3,
                                      .delayOther = 3,
                                      .regionGlobal = 397190,
                                      .regionOther = 397190,
                                      .minFrameSpeedOne = 2400,
                                      .minFrameOther = 2400};

}  // namespace

int32_t clip_span_1024(int32_t first, int32_t count) {
  if (first >= k_splitLine || int64_t{first} + count <= k_splitLine) return std::max(count, 0);
  return std::max(k_splitLine - first, first + count - k_splitLine);
}

std::unique_ptr<_timinginfo> new_usbtiming_Z50117_22(z50117_22_instance instance) {
  switch (instance) {
    case z50117_22_instance::a:
      return std::make_unique<z50117_22_timing>(k_instanceA, false);
    case z50117_22_instance::b:
      return std::make_unique<z50117_22_timing>(k_instanceB, true);
    case z50117_22_instance::c:
      return std::make_unique<z50117_22_timing>(k_instanceC, true);
    case z50117_22_instance::d:
      return std::make_unique<z50117_22_timing>(k_instanceD, true);
  }
  return nullptr;
}

std::unique_ptr<_timinginfo> new_usbtiming(usb_timing_model model) {
  switch (model) {
    case usb_timing_model::z50117_36:
      return std::make_unique<line_count_timing>(k_z50117_36);
    case usb_timing_model::z50117_57:
      return std::make_unique<line_count_timing>(k_z50117_57);
    case usb_timing_model::z50142_01:
      return std::make_unique<line_count_timing>(k_z50142_01);
    case usb_timing_model::z50154:
      return std::make_unique<clock_count_timing>(k_z50154);
    case usb_timing_model::z50131_03:
      return std::make_unique<clock_count_timing>(k_z50131_03);
    case usb_timing_model::z50131_52:
      return std::make_unique<clock_count_timing>(k_z50131_52);
  }
  return nullptr;
}

}  // namespace zyra

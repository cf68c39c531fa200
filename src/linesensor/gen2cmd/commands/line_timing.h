// The line timing of the line sensors that take two-letter commands: how exposure time, line rate
// and line speed turn into one another and into the camera's line rate (`SS`, `TE`), area rate
// (`AE`) or area count (`FB`), and the ranges of each for the model and binning in force. Every
// operation reads the command set it is given and never talks to the camera. Times are seconds,
// rates lines per second, speeds metres per second.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "linesensor/gen2cmd/commands/command_values.h"

namespace zyra {

class xcmd2set;

// Minimum, maximum, step and default of exposure, line rate or line speed.
struct line_range {
  double min = 0;
  double max = 0;
  double step = 0;
  double value = 0;  // the default
};

// The line delay in counts, and in seconds.
struct delay_limits {
  int32_t min = 0;
  int32_t max = 0;
  int32_t step = 0;
  int32_t value = 0;
};

struct delay_times {
  double min = 0;
  double max = 0;
  double step = 0;
  double value = 0;
};

// The base model, used as it is by the models without per-binning limits. Each operation answers
// none when a command it needs is absent.
class xcmd2timinginfo {
 public:
  explicit xcmd2timinginfo(double count_time = 0) : m_countTime(count_time) {}
  virtual ~xcmd2timinginfo() = default;
  xcmd2timinginfo(const xcmd2timinginfo&) = delete;
  xcmd2timinginfo& operator=(const xcmd2timinginfo&) = delete;

  virtual std::optional<line_range> get_exposure_range(const xcmd2set& set) const;
  virtual std::optional<line_range> get_linespeed_range(const xcmd2set& set) const;
  virtual std::optional<line_range> get_linerate_range(const xcmd2set& set) const;
  virtual std::optional<double> get_exposure(const xcmd2set& set) const;
  virtual std::optional<double> get_linerate(const xcmd2set& set) const;
  virtual std::optional<double> get_linespeed(const xcmd2set& set) const;
  virtual std::optional<int32_t> exposure_to_count(const xcmd2set& set, double exposure) const;
  virtual std::optional<double> exposure_to_arearate(const xcmd2set& set, double exposure) const;
  virtual std::optional<double> exposure_to_linerate(const xcmd2set& set, double exposure) const;
  // Not available in the base.
  virtual std::optional<double> exposure_to_edgerate(const xcmd2set& set, double exposure) const;
  virtual double count_to_exposure(const xcmd2set& set, int32_t count) const;
  virtual double arearate_to_exposure(const xcmd2set& set, double rate) const;
  virtual double linerate_to_exposure(const xcmd2set& set, double rate) const;
  virtual std::optional<double> linespeed_to_linerate(const xcmd2set& set, double speed) const;
  // The line-rate limits of the model in force.
  virtual std::optional<line_range> get_linerate_limits(const xcmd2set& set) const;

  double count_time() const { return m_countTime; }  // seconds of one `FB` count

 protected:
  // Area-mode exposure from the area rate: 1 / maximum up to 1 / minimum.
  static std::optional<line_range> arearate_exposure_range(const xcmd2set& set, double step);
  // The line-mode exposure range of the limits, each rate first multiplied by `rate_factor`.
  static line_range line_exposure_range(const line_range& rates, double rate_factor, double step);

 private:
  double m_countTime;
};

// The models whose line-rate limits follow the vertical binning, one {minimum, maximum} pair per
// binning 1, 2 and 4; a binning without a pair of its own takes that of binning 1.
class xcmd2timinginfo_binned : public xcmd2timinginfo {
 public:
  static constexpr int k_binnings = 3;
  struct row {
    double countTime = 0;
    std::array<real_pair, k_binnings> pairs{};
    bool hasBinning4 = false;
  };

  explicit xcmd2timinginfo_binned(const row& limits) : xcmd2timinginfo(limits.countTime), m_row(limits) {}
  std::optional<line_range> get_linerate_limits(const xcmd2set& set) const override;

 private:
  row m_row;
};

// The line sensor with a fixed 16-line area mode and binned line rates (model code 310).
class xcmd2timinginfo_Z50190_2510SY04 : public xcmd2timinginfo {
 public:
  std::optional<line_range> get_linerate_limits(const xcmd2set& set) const override;
  std::optional<line_range> get_linerate_range(const xcmd2set& set) const override;
  std::optional<line_range> get_linespeed_range(const xcmd2set& set) const override;
  std::optional<line_range> get_exposure_range(const xcmd2set& set) const override;
  std::optional<double> get_exposure(const xcmd2set& set) const override;
  std::optional<double> exposure_to_linerate(const xcmd2set& set, double exposure) const override;
  double linerate_to_exposure(const xcmd2set& set, double rate) const override;
};

// The three-sample line sensors whose line-rate ceiling follows the sensor length (model code 309).
class xcmd2timinginfo_Z50206 : public xcmd2timinginfo {
 public:
  // The sensor lengths 1 to 6, then the entry of the one-sample output mode.
  static constexpr int k_entries = 7;

  explicit xcmd2timinginfo_Z50206(int32_t length_index) : m_lengthIndex(length_index) {}
  std::optional<line_range> get_linerate_limits(const xcmd2set& set) const override;
  std::optional<double> linespeed_to_linerate(const xcmd2set& set, double speed) const override;
  std::optional<double> exposure_to_linerate(const xcmd2set& set, double exposure) const override;
  double linerate_to_exposure(const xcmd2set& set, double rate) const override;

 private:
  int32_t m_lengthIndex;  // 1 to 6
};

// The multi-line sensor with binned line rates, an edge-trigger rate and a line delay (model code 308).
class xcmd2timinginfo_Z6111_VE73720 : public xcmd2timinginfo {
 public:
  std::optional<line_range> get_linerate_limits(const xcmd2set& set) const override;
  std::optional<double> linespeed_to_linerate(const xcmd2set& set, double speed) const override;
  std::optional<double> exposure_to_linerate(const xcmd2set& set, double exposure) const override;
  std::optional<double> exposure_to_edgerate(const xcmd2set& set, double exposure) const override;
  std::optional<double> get_linerate(const xcmd2set& set) const override;
  std::optional<double> get_linespeed(const xcmd2set& set) const override;
  std::optional<double> get_exposure(const xcmd2set& set) const override;
  std::optional<line_range> get_linerate_range(const xcmd2set& set) const override;
  std::optional<line_range> get_linespeed_range(const xcmd2set& set) const override;
  std::optional<line_range> get_exposure_range(const xcmd2set& set) const override;

 private:
  double horizontal_factor(const xcmd2set& set) const;
};

// The timing of a model code; none for a code without one.
std::unique_ptr<xcmd2timinginfo> make_line_timing(int32_t code, int32_t length_index);

}  // namespace zyra

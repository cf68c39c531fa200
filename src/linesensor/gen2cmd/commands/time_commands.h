// The rate and time commands of the line sensors: the area rate, the line rates whose limits follow
// the binning, the line rate with its trigger-source mode, the line delay in counts and the lookup
// points with their gamma factor.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/int_set.h"
#include "linesensor/gen2cmd/commands/command_objects.h"

namespace zyra {

// A rate or time written with its decimals ("AE600.0"), or in the six-decimal form without any.
class cmd2_xtime : public xcommand2 {
 public:
  using request = double;

  explicit cmd2_xtime(std::string_view letters);

  result validate(double value) const;
  bool needs_send(double value) const;
  std::string format_set(double value) const;
  void store(double value) { m_time.current = value; }
  void store_unsent(double) {}
  result format_pendingset(std::string& text) const override;
  void apply_pending() override { m_time.current = m_time.pending; }
  result parse_fromsource(xcommand2& source, std::string_view reply) override;

  // Minimum, maximum, step and the pending value clamped into them.
  virtual rate_limits get_limits() const;
  virtual double get_value() const { return m_time.current; }
  // Both make the command present.
  void set_limits(double min, double max, double step, double pending);
  void set_range(double min, double max, double step);
  void set_decimals(int32_t decimals) { m_time.decimals = decimals; }
  const time_descriptor& time() const { return m_time; }
  time_descriptor& time() { return m_time; }

 protected:
  time_descriptor m_time;
};

// A line rate whose limits depend on the binning (1, 2 or 4), one {minimum, maximum} pair each.
class cmd2_xtime_bin : public cmd2_xtime {
 public:
  static constexpr int32_t k_binnings = 3;

  explicit cmd2_xtime_bin(std::string_view letters);

  rate_limits get_limits() const override;
  // The current value, clamped into the binning's pair unless the clamp switch is on (then the value
  // was clamped when the binning changed).
  double get_value() const override;
  void apply_pending() override;
  // Binning 2 and 4 have pairs of their own; any other binning takes that of binning 1.
  void select_binning(int32_t binning);
  void set_clamp(bool on) { m_clamp = on; }
  void set_pair(int32_t index, real_pair pair) { m_pairs[index] = pair; }
  int32_t binning_index() const { return m_binIndex; }

 protected:
  virtual real_pair active_pair() const { return m_pairs[m_binIndex]; }
  void clamp_current();

  int32_t m_binIndex = 0;
  bool m_clamp = false;
  std::array<real_pair, k_binnings> m_pairs{};
};

// The binned line rate with a second pair that replaces the binning's while the override is on.
class cmd2_xtime_sp1 : public cmd2_xtime_bin {
 public:
  explicit cmd2_xtime_sp1(std::string_view letters);

  void set_override(bool on);
  void set_override_pair(real_pair pair) { m_overridePair = pair; }
  bool override_on() const { return m_override; }

 protected:
  real_pair active_pair() const override { return m_override ? m_overridePair : m_pairs[m_binIndex]; }

 private:
  bool m_override = false;
  real_pair m_overridePair{};
};

// How the line-rate command starts the lines.
enum class line_rate_mode : int32_t {
  internal = 1,  // at the rate sent
  external = 2,  // by the trigger input: the rate sent is 0
  negated = 3,   // the rate sent negated
};

// The line rate with its trigger-source mode.
class cmd2_xSS : public xcommand2 {
 public:
  struct request {
    int32_t mode = 0;
    double rate = 0;
  };

  explicit cmd2_xSS(std::string_view letters);

  result validate(const request& values) const;
  bool needs_send(const request& values) const;
  std::string format_set(const request& values) const;
  void store(const request& values);
  void store_unsent(const request& values) { store(values); }
  result format_pendingset(std::string& text) const override;
  void apply_pending() override;

  // The number the camera is sent for a mode and rate.
  static double effective_rate(const request& values);
  // The model set-up's limits; modes first, then the rate, and the command is present.
  void add_modes(std::initializer_list<int32_t> modes);
  void set_rate_limits(double min, double max, double step, double pending, int32_t decimals);
  bool allows_mode(int32_t mode) const;
  const intset& modes() const { return m_modes; }
  int32_t mode() const { return m_mode; }
  int32_t pending_mode() const { return m_pendingMode; }
  const time_descriptor& rate() const { return m_rate; }
  time_descriptor& rate() { return m_rate; }

  // The view works out and sends the line rate again after a binning change.
  bool m_binningResync = false;

 private:
  static constexpr uint32_t k_modes_filled = 0x1;
  static constexpr uint32_t k_rate_filled = 0x2;
  void mark_filled(uint32_t part);

  uint32_t m_mask = 0;
  int32_t m_mode = 0;
  int32_t m_pendingMode = 0;
  intset m_modes;
  time_descriptor m_rate;
};

// The line delay in counts, sent negated while the sign switch is 1.
class cmd2_xLD : public xcommand2 {
 public:
  struct request {
    int32_t counts = 0;
    int32_t negative = 0;  // 0 or 1
  };

  explicit cmd2_xLD(std::string_view letters);

  result validate(const request& values) const;
  bool needs_send(const request& values) const;
  std::string format_set(const request& values) const;
  void store(const request& values);
  void store_unsent(const request&) {}
  // The current delay and switch: the camera is told again what it holds.
  result format_pendingset(std::string& text) const override;
  void apply_pending() override;

  void set_range(int32_t min, int32_t max, int32_t step, int32_t pending);
  const int_descriptor& value() const { return m_value; }
  int_descriptor& value() { return m_value; }

  int32_t m_negative = 0;
  int32_t m_pendingNegative = 0;
  double m_countTime = 0;  // seconds of one count

 private:
  int_descriptor m_value;
};

// Intensity lookup: four points (input and output of two of them) and a gamma factor.
class cmd2_xLG : public xcommand2 {
 public:
  using points = std::array<int32_t, 4>;
  struct request {
    points values{};
    double gamma = 0;
  };

  explicit cmd2_xLG(std::string_view letters);

  result validate(const request& values) const;
  bool needs_send(const request& values) const;
  std::string format_set(const request& values) const;
  void store(const request& values);
  void store_unsent(const request&) {}
  result format_pendingset(std::string& text) const override;
  void apply_pending() override;

  // The shared range of the four points; the gamma range sets its decimals from the step.
  void set_point_range(int32_t min, int32_t max, int32_t step, const points& pending);
  void set_gamma_range(double min, double max, double step, double pending);
  bool limits_complete() const { return m_mask == k_complete_mask; }
  const int_descriptor& point_range() const { return m_pointRange; }
  const time_descriptor& gamma() const { return m_gamma; }
  const points& current_points() const { return m_current; }

 private:
  static constexpr uint32_t k_points_filled = 0x1;
  static constexpr uint32_t k_gamma_filled = 0x2;
  static constexpr uint32_t k_complete_mask = k_points_filled | k_gamma_filled;

  uint32_t m_mask = 0;
  int_descriptor m_pointRange;  // its current and pending values are not used
  points m_current{};
  points m_pending{};
  time_descriptor m_gamma;
};

}  // namespace zyra

// Real and time commands: "TMP" temperatures, "AET" exposure times, "OTD" output-trigger delays,
// with their per-channel variants and the exposure time's default mode.
#pragma once

#include <atomic>

#include "vexa/commands/channel_set.h"
#include "vexa/commands/command.h"

namespace zyra {

class cmd_real : public command {
 public:
  cmd_real(std::string_view name, flags<prop_group> groups, std::string_view suffix = {});

  std::string format_set() const override;
  std::optional<std::string> format_setdefault() const override;
  result parse_value(std::string_view reply) override;
  result parse_rangereply(reply_cursor& cursor) override;

  // Not const: the exposure time's default mode records the value it is asked for.
  virtual bool needs_send(double value);
  virtual std::string format_setvalue(double value) const;
  virtual double get_value() const { return m_current; }
  virtual void store_value(double value) { m_current = value; }
  // With a step, the default is first raised onto the grid.
  virtual void set_default(double value);

  struct range {
    double min, max, step;
  };
  range get_range() const { return {m_min, m_max, m_step}; }
  void set_range(double min, double max, double step);
  bool is_in_range(double value) const;
  double get_default() const { return m_default; }
  double get_maximum() const { return m_max; }

 protected:
  cmd_real(std::string_view name, flags<prop_group> groups, std::string_view suffix, command_kind kind);
  // The number after the name and one separator.
  result read_number(std::string_view reply, double& value) const;
  // The time text after the name, the suffix when it stands there, and one separator.
  result read_time(std::string_view reply, double& seconds) const;
  double round_to_step(double value) const;
  double raise_to_grid(double value) const;

  std::atomic<double> m_current = 0;  // stored by the start and stop while the event thread's updates read it
  double m_default = 0;
  double m_min = 0;
  double m_max = 0;
  double m_step = 0;
};

// A real per channel.
class cmd_real_ch : public cmd_real {
 public:
  cmd_real_ch(std::string_view name, flags<prop_group> groups, std::string_view suffix_base);

  int32_t get_channelcount() const override { return m_channels.count(); }
  double get_value() const override { return m_channels.current().current; }
  void store_value(double value) override;
  void set_default(double value) override;

  bool select_channel(int32_t n);
  void set_channelcount(int32_t n) { m_channels.resize(n, m_suffix); }
  double get_entrydefault() const { return m_channels.current().initial; }
  // The value of channel n without selecting it, for readers on other threads; 0 outside them.
  double get_channelvalue(int32_t n) const {
    return n >= 0 && n <= m_channels.count() ? m_channels.at(n).current.get() : 0.0;
  }
  bool defaults_agree() const;

 protected:
  struct entry {
    shared_word<double> current = 0.0;
    double initial = 0;
  };
  channel_set<entry> m_channels;
};

// A time in seconds, written in the camera's units or as fixed decimals.
class cmd_time : public cmd_real {
 public:
  static constexpr double k_no_saved_value = -1.0;

  cmd_time(std::string_view name, flags<prop_group> groups, std::string_view suffix = {});

  std::string format_set() const override;
  result parse_value(std::string_view reply) override;
  bool needs_send(double value) override;
  std::string format_setvalue(double value) const override;
  double get_value() const override;
  void store_value(double value) override;

  // Holds the command at its default while the acquisition mode is locked; answers the default
  // when turned on and the saved value when turned off.
  double set_defaultmode(bool on);
  void clear_restore() { m_restoreFlag = false; }
  bool get_defaultmode() const { return m_defaultMode; }
  int32_t set_digits(int32_t digits);
  int32_t get_digits() const { return m_digits; }
  // The significant digits that the exposure stepping of some models uses.
  int32_t get_modeword() const { return m_modeWord; }
  int32_t take_modeword();

 private:
  static constexpr int32_t k_significant_digits = 4;
  std::string format_with(double seconds) const;

  int32_t m_digits = 0;  // 0 or more: unit format; -n: plain seconds with up to n decimals
  int32_t m_modeWord = 0;
  bool m_defaultMode = false;
  std::atomic<double> m_savedValue = k_no_saved_value;
  bool m_restoreFlag = false;
};

// A time per channel.
class cmd_time_ch : public cmd_real_ch {
 public:
  cmd_time_ch(std::string_view name, flags<prop_group> groups, std::string_view suffix_base);

  std::string format_set() const override;
  result parse_value(std::string_view reply) override;
  std::string format_setvalue(double value) const override;
  int32_t set_digits(int32_t digits);

 private:
  int32_t m_digits = 0;
};

// The time text of a value: fixed decimals for negative digits, else the unit format.
std::string time_text(double seconds, int32_t digits);

}  // namespace zyra

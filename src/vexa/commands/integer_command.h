// Integer commands: "SHT" counts, "HLN" line counts and the like, with their ranges, value lists
// and the per-channel, hexadecimal and two-value variants.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "base/int_set.h"
#include "vexa/commands/channel_set.h"
#include "vexa/commands/command.h"

namespace zyra {

// One integer value with everything the camera says about it. The multi-value commands hold one
// per value. The current and pending values are read by other threads while the start and stop
// store them.
struct int_slot {
  std::atomic<int32_t> current = 0;
  std::atomic<int32_t> pending = 0;
  int32_t initial = 0;  // the default
  bool hasRange = false;
  int32_t min = 0;
  int32_t max = 0;
  int32_t step = 0;       // grid from the minimum; 0 = none
  int32_t modulus = 0;    // alignment; 0 or less = none
  int32_t remainder = 0;  // wanted remainder modulo the modulus
  intset values;

  // The given value clamped and raised onto the grid (with rounding on), then aligned.
  int32_t adjust(int32_t value, bool step_rounding) const;
  bool is_value_allowed(int32_t value) const;
};

// How an integer set text is written.
enum class int_format {
  blank,  // "NAME 12"
  comma,  // "WBL L,12": names with a sub-name
  hex4,   // "SSW 0x000c"
};

class cmd_long : public command {
 public:
  cmd_long(std::string_view name, flags<prop_group> groups, std::string_view suffix = {});

  std::string format_set() const override;
  std::optional<std::string> format_setdefault() const override;
  result parse_value(std::string_view reply) override;
  result parse_rangereply(reply_cursor& cursor) override;

  virtual bool needs_send(int32_t value) const;
  virtual std::string format_setvalue(int32_t value) const;
  virtual int32_t get_value() const { return m_slot.current; }
  virtual int32_t get_effectivevalue() const;
  virtual void set_pending(int32_t value);
  virtual int32_t get_adjustedvalue() const;
  virtual int32_t get_default() const { return m_slot.initial; }
  virtual void store_value(int32_t value);
  virtual void set_default(int32_t value);
  void set_step(int32_t step);

  void set_range(int32_t min, int32_t max, int32_t step, int32_t initial);
  void set_minmax(int32_t min, int32_t max);
  // The first value becomes the default; a later 0 ends the list.
  void set_values(std::initializer_list<int32_t> values);
  void add_values(std::span<const int32_t> values);
  void clear_values();
  std::span<const int32_t> get_valuelist() const { return m_slot.values.values(); }
  struct range {
    int32_t min, max, step;
  };
  std::optional<range> get_range() const;
  bool range_equals(int32_t min, int32_t max, int32_t step) const;
  bool is_value_allowed(int32_t value) const { return m_slot.is_value_allowed(value); }
  void set_oddonly() { set_alignment(2, 1); }
  void set_alignment(int32_t modulus, int32_t remainder);
  void set_commaformat() { m_format = int_format::comma; }
  bool has_range() const { return m_slot.hasRange; }
  // The range maximum when a range is known, else the current value.
  int32_t effective_value() const { return m_slot.hasRange ? m_slot.max : m_slot.current.load(); }

 protected:
  cmd_long(std::string_view name, flags<prop_group> groups, std::string_view suffix, int_format format);
  std::string format_one(int32_t value) const;
  // Reads the value after the head: the whole list with the list bit, nothing with the keep bit,
  // else the number to store.
  result read_value(std::string_view reply, std::optional<int32_t>& value);
  void become_fixed(int32_t value);

  int_slot m_slot;
  int_format m_format = int_format::blank;
};

// An integer per channel ("CEG/1", "CEG/2"), channel 0 meaning all of them.
class cmd_long_ch : public cmd_long {
 public:
  cmd_long_ch(std::string_view name, flags<prop_group> groups, std::string_view suffix_base = "/");

  result parse_value(std::string_view reply) override;
  int32_t get_channelcount() const override { return m_channels.count(); }
  int32_t get_value() const override { return m_channels.current().current; }
  int32_t get_effectivevalue() const override;
  void set_pending(int32_t value) override;
  int32_t get_adjustedvalue() const override { return get_effectivevalue(); }
  int32_t get_default() const override { return m_channels.current().initial; }
  void store_value(int32_t value) override;
  void set_default(int32_t value) override;

  bool select_channel(int32_t n) { return m_channels.select(n, m_suffix); }
  void set_channelcount(int32_t n) { m_channels.resize(n, m_suffix); }
  bool defaults_agree() const;

 private:
  struct entry {
    shared_word<int32_t> current = 0;
    shared_word<int32_t> pending = 0;
    int32_t initial = 0;
  };
  static bool is_changed(const entry& e) { return e.pending != e.current; }
  channel_set<entry> m_channels;
};

// "SSW": a hexadecimal value without range query.
class cmd_hexlong : public cmd_long {
 public:
  explicit cmd_hexlong(std::string_view suffix = {});
  result parse_value(std::string_view reply) override;
  result parse_rangereply(reply_cursor& cursor) override;
};

// "ADS": the output bit depth, with an optional second value sent beside it.
class cmd_ADS : public cmd_long {
 public:
  cmd_ADS();

  std::string format_set() const override;
  result parse_value(std::string_view reply) override;
  bool needs_send(int32_t value) const override;
  std::string format_setvalue(int32_t value) const override;

  int32_t m_twoValueMode = 0;
  int32_t m_secondToSend = 0;
  int32_t m_secondRead = 0;

 private:
  std::string format_pair(int32_t value) const;
};

}  // namespace zyra

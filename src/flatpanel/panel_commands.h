// The command objects of a flat-panel sensor: one three-letter command each, with its query and set
// texts, the check of the camera's acknowledgement, the parse of its value reply and the cached
// value with the limits that the sensor's model gave it. The transport sends the texts; the objects
// never talk to the camera themselves.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/flags.h"
#include "base/int_set.h"
#include "base/result.h"
#include "viewcore/property_ids.h"

namespace zyra {

// The state word of a flat-panel command.
enum class fps_state : uint32_t {
  readable = 0x1,     // the camera answers the query
  writable = 0x2,     // the camera accepts the set
  always_send = 0x4,  // a set goes out even with an unchanged value
  marker_a = 0x8,     // the construction marks: no code tests them
  marker_b = 0x10,
  marker_c = 0x20,
  read_by_query = 0x40,  // read with the query although the command is writable
  clamped = 0x100,       // the effective value is held to the range and step
  action = 0x200,        // always sent
  pending = 0x800,       // a pending value waits to be sent and is the effective one
  forced = 0x1000,       // the next set goes out whatever its value
  keep_value = 0x2000,   // integers: a value reply carries nothing to parse
  value_list = 0x4000,   // integers: a value reply lists the allowed values
};
ZYRA_FLAG_ENUM(fps_state);

// How the camera answers a range query; no command of the flat-panel set asks one.
enum class fps_range_form : int32_t { none = 0, percent = 1, question = 2 };

// The value a command carries.
enum class fps_kind : int32_t { no_value = 1, letter = 2, integer = 4, real = 5, window = 6 };

class fpscommand {
 public:
  static constexpr int32_t k_default_retries = 3;

  virtual ~fpscommand() = default;
  fpscommand(const fpscommand&) = delete;
  fpscommand& operator=(const fpscommand&) = delete;

  // "?" + mnemonic + suffix.
  std::string format_query() const;
  // The range query of the command's form; none for form 0.
  std::optional<std::string> format_rangequery() const;
  // The set text carrying the default value(s).
  virtual std::string format_setdefault() const = 0;
  // The set text carrying the current (for letters and integers the effective) value(s).
  virtual std::string format_setcurrent() const = 0;
  // Checks the camera's acknowledgement of a set.
  result check_setreply(std::string_view reply) const;
  int32_t set_replywait(int32_t hundredths);
  int32_t get_replywait() const { return m_replyWait; }
  // True for the view's own query echoed back.
  bool is_queryecho(std::string_view text) const;
  // Checks the reply head and stores the value; a reply that does not fit leaves the cache alone.
  virtual result parse_value(std::string_view reply) = 0;
  // Checks the head of a range reply; `cursor` moves past it and the subclasses read the numbers.
  virtual result parse_rangereply(std::string_view& cursor);
  double get_scale() const { return m_scale; }

  std::string_view mnemonic() const { return m_mnemonic; }
  fps_kind kind() const { return m_kind; }
  bool is_readable() const { return m_flags.has(fps_state::readable); }
  bool is_writable() const { return m_flags.has(fps_state::writable); }
  bool is_supported() const { return m_flags.has_any(fps_state::readable | fps_state::writable); }
  void mark_supported() { m_flags |= fps_state::readable | fps_state::writable; }

  flags<fps_state> m_flags;
  fps_range_form m_rangeForm = fps_range_form::none;
  int32_t m_replyWait = 0;  // extra reply time, hundredths of a second
  int32_t m_retries = k_default_retries;
  double m_scale = 0;
  flags<prop_group> m_groups;          // raised in the view's value-change mask after a set or read
  flags<prop_group> m_attrGroups;      // raised in its attribute-change mask
  int32_t m_cachePeriod = 0;           // ms during which a read value is reused; 0 = always ask
  std::optional<uint32_t> m_lastRead;  // clock of the last successful read; none = never read

 protected:
  fpscommand(fps_kind kind, flags<prop_group> groups, std::string_view mnemonic);

  // True when a set must go out whatever the value: write-only, always sent, pending or forced.
  bool must_send() const;
  // The reply's text after the mnemonic, once its head passed the check; none otherwise.
  std::optional<std::string_view> value_text(std::string_view reply) const;
  // Where a number of the value reply starts: past the suffix and the one separating character.
  std::optional<std::string_view> number_start(std::string_view rest) const;
  // Mnemonic, blank, then the given value text and the suffix.
  std::string set_text(std::string_view value) const;

  std::string m_suffix;  // empty for every flat-panel command

 private:
  fps_kind m_kind;
  std::string_view m_mnemonic;
};

// A letter command: the allowed letters are tested by bit (c & 31), so a lower-case letter passes
// for its capital.
class fcmd_char : public fpscommand {
 public:
  fcmd_char(std::string_view mnemonic, flags<prop_group> groups);

  std::string format_setdefault() const override { return format_setvalue(m_default); }
  std::string format_setcurrent() const override { return format_setvalue(get_effectivevalue()); }
  std::string format_setvalue(char value) const;
  result parse_value(std::string_view reply) override;
  bool needs_send(char value) const { return must_send() || value != get_effectivevalue(); }

  char get_effectivevalue() const { return m_flags.has(fps_state::pending) ? m_pending : m_current; }
  char get_pendingvalue() const { return m_pending; }
  char get_default() const { return m_default; }
  void set_current(char value);
  bool is_allowed(char c) const { return ((m_allowed >> letter_bit(c)) & 1U) != 0; }
  // Marks the command supported; the first letter ever added becomes the default.
  void add_allowed(std::string_view letters);

 private:
  static uint32_t letter_bit(char c) { return static_cast<uint32_t>(static_cast<unsigned char>(c)) & 31U; }

  char m_current = 0;
  char m_pending = 0;
  char m_default = 0;
  uint32_t m_allowed = 0;
};

class fcmd_long : public fpscommand {
 public:
  fcmd_long(std::string_view mnemonic, flags<prop_group> groups);

  std::string format_setdefault() const override { return format_setvalue(m_default); }
  std::string format_setcurrent() const override { return format_setvalue(get_effectivevalue()); }
  std::string format_setvalue(int32_t value) const;
  result parse_value(std::string_view reply) override;
  result parse_rangereply(std::string_view& cursor) override;
  bool needs_send(int32_t value) const { return must_send() || value != get_effectivevalue(); }

  // Pending or current value, held to the range and step when the command clamps, then aligned.
  int32_t get_effectivevalue() const;
  bool is_allowed(int32_t value) const;
  // Marks the command supported and merges the values into the sorted list; the first value of the
  // call becomes the default, and the range widens to take every value.
  void add_values(std::span<const int32_t> values);
  void add_values(std::initializer_list<int32_t> values) { add_values(std::span(values.begin(), values.size())); }
  void set_range(int32_t min, int32_t max, int32_t step, int32_t initial);
  struct range {
    int32_t min, max, step;
  };
  std::optional<range> get_range() const;
  // The allowed values; empty when the command has no list.
  std::span<const int32_t> get_values() const { return m_values.values(); }
  bool holds_value(int32_t value) const;
  void set_current(int32_t value);
  void set_pending(int32_t value);
  int32_t get_current() const { return m_current; }
  int32_t get_default() const { return m_default; }
  void set_alignment(int32_t modulus, int32_t remainder);

 private:
  int32_t m_current = 0;
  int32_t m_pending = 0;
  int32_t m_default = 0;
  bool m_hasRange = false;
  int32_t m_min = 0;
  int32_t m_max = 0;
  int32_t m_step = 0;
  int32_t m_modulus = 0;  // alignment; 0 = none
  int32_t m_remainder = 0;
  intset m_values;
};

class fcmd_real : public fpscommand {
 public:
  fcmd_real(std::string_view mnemonic, flags<prop_group> groups);

  std::string format_setdefault() const override { return format_setvalue(m_default); }
  std::string format_setcurrent() const override { return format_setvalue(m_current); }
  std::string format_setvalue(double value) const;
  result parse_value(std::string_view reply) override;
  result parse_rangereply(std::string_view& cursor) override;
  // A NaN always differs from the cached value.
  bool needs_send(double value) const { return must_send() || !(value == m_current); }

  void set_range(double min, double max, double step);
  struct range {
    double min, max, step;
  };
  range get_range() const { return {m_min, m_max, m_step}; }
  double get_current() const { return m_current; }
  void set_current(double value) { m_current = value; }
  void set_default(double value) { m_default = value; }

 private:
  double m_current = 0;
  double m_default = 0;
  double m_min = 0;
  double m_max = 0;
  double m_step = 0;
};

// The four values of a window command, in the order the camera sends them: the first offset goes
// with the first size, the second offset with the second size.
struct fps_window {
  int32_t offset1 = 0;
  int32_t offset2 = 0;
  int32_t size1 = 0;
  int32_t size2 = 0;

  bool operator==(const fps_window&) const = default;
};

class fcmd_FDHV : public fpscommand {
 public:
  static constexpr int32_t k_entries = 4;
  static constexpr int32_t k_no_entry = -1;  // the value and default of an index outside 0 to 3

  fcmd_FDHV(std::string_view mnemonic, flags<prop_group> groups);

  std::string format_setdefault() const override;
  std::string format_setcurrent() const override { return format_setvalue(get_current()); }
  std::string format_setvalue(const fps_window& window) const;
  result parse_value(std::string_view reply) override;
  bool needs_send(const fps_window& window) const { return must_send() || window != get_current(); }

  // Marks the command supported; an index outside 0 to 3 is ignored.
  void set_range(int32_t index, int32_t min, int32_t max, int32_t initial);
  struct range {
    int32_t min, max;
  };
  std::optional<range> get_range(int32_t index) const;
  int32_t get_default(int32_t index) const;
  int32_t get_value(int32_t index) const;
  fps_window get_current() const;
  void set_current(const fps_window& window);
  // Each value within its own limits, and each offset plus its size within the size's maximum.
  bool is_allowed(const fps_window& window) const;

 private:
  struct entry {
    int32_t current = 0;
    int32_t min = 0;
    int32_t max = 0;
    bool hasRange = false;
    int32_t initial = 0;
  };
  static bool valid_index(int32_t index) { return index >= 0 && index < k_entries; }

  std::array<entry, k_entries> m_entries{};
};

}  // namespace zyra

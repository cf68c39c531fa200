// Commands that carry several values at once: pairs ("OPH", "DXW"), the four-value region "UNQ 50",
// "ECP2", "ECP", one value per colour plane ("MST", "MCG"), the dual-region table ("SDH", "SDV"),
// the subarray rectangle "SAR", the curve "LTD" and the hexadecimal bytes of "DMX".
#pragma once

#include <array>
#include <span>

#include "vexa/commands/integer_command.h"

namespace zyra {

// Two integers, "NAME a,b".
class cmd_long2 : public command {
 public:
  cmd_long2(std::string_view name, flags<prop_group> groups);

  std::string format_set() const override;
  std::optional<std::string> format_setdefault() const override;
  result parse_value(std::string_view reply) override;
  result parse_rangereply(reply_cursor& cursor) override;
  virtual bool needs_send(int32_t a, int32_t b) const;
  virtual std::string format_setvalue(int32_t a, int32_t b) const;

  // Both slots with a range make the command readable and writable.
  void set_range(int slot, int32_t min, int32_t max, int32_t step, int32_t initial);
  std::optional<cmd_long::range> get_range(int slot) const;
  bool is_value_allowed(int slot, int32_t value) const { return m_slots[index(slot)].is_value_allowed(value); }
  int32_t get_adjustedvalue(int slot) const;
  int32_t get_default(int slot) const { return m_slots[index(slot)].initial; }
  int32_t get_current(int slot) const { return m_slots[index(slot)].current; }
  void store_values(int32_t a, int32_t b);

 private:
  static size_t index(int slot) { return slot == 1 ? 1 : 0; }
  std::array<int_slot, 2> m_slots;
};

// "UNQ 50": four integers, in region mode an offset and a size in each direction.
class cmd_long4 : public command {
 public:
  static constexpr int k_values = 4;
  using values = std::array<int32_t, k_values>;

  cmd_long4();

  std::string format_set() const override;
  std::optional<std::string> format_setdefault() const override;
  result parse_value(std::string_view reply) override;
  virtual bool needs_send(const values& v) const;
  virtual std::string format_setvalue(const values& v) const;

  // Region mode writes "UNQ 50,a,b,c,d".
  void set_regionmode() { m_regionMode = true; }
  bool is_valid(const values& v) const;
  void set_slotrange(int slot, int32_t min, int32_t max, int32_t initial);
  bool in_range(int slot, int32_t value) const;
  std::optional<cmd_long::range> get_range(int slot) const;
  void store_values(const values& v);
  void set_current(int slot, int32_t value);
  // -1 for a slot that does not exist.
  int32_t get_current(int slot) const;
  int32_t get_default(int slot) const;

 private:
  static bool exists(int slot) { return slot >= 0 && slot < k_values; }
  std::array<int_slot, k_values> m_slots;
  bool m_regionMode = false;
};

// "ECP2": five integers.
class cmd_long5 : public command {
 public:
  static constexpr int k_values = 5;
  using values = std::array<int32_t, k_values>;

  cmd_long5();

  std::string format_set() const override;
  std::optional<std::string> format_setdefault() const override;
  result parse_value(std::string_view reply) override;
  virtual bool needs_send(const values& v) const;
  virtual std::string format_setvalue(const values& v) const;

  int32_t get_current(int slot) const;
  void set_default(int slot, int32_t value);

 private:
  struct short_slot {
    int32_t current = 0;
    int32_t initial = 0;
    intset values;
  };
  std::array<short_slot, k_values> m_slots;
};

// "ECP": an integer and a real, "ECP 3,1.500000".
class cmd_long_real : public command {
 public:
  cmd_long_real();

  std::string format_set() const override;
  std::optional<std::string> format_setdefault() const override;
  result parse_value(std::string_view reply) override;
  result parse_rangereply(reply_cursor& cursor) override;
  virtual bool needs_send(int32_t i, double r) const;
  virtual std::string format_setvalue(int32_t i, double r) const;

  int32_t get_int() const { return m_int.current; }
  double get_real() const { return m_realCurrent; }

  int_slot m_int;
  double m_realCurrent = 0;
  double m_realDefault = 0;
  double m_realMin = 0;
  double m_realMax = 0;
  double m_realStep = 0;
};

// One integer per colour plane ("MST", "MCG").
class cmd_rgblong : public command {
 public:
  using values = std::array<int32_t, 3>;
  static constexpr int32_t k_neutral_gain = 1052;

  cmd_rgblong(std::string_view name, flags<prop_group> groups);

  std::string format_set() const override;
  std::optional<std::string> format_setdefault() const override;
  result parse_value(std::string_view reply) override;
  bool needs_send(const values& v) const;
  std::string format_setvalue(const values& v) const;

  bool is_value_allowed(int32_t value) const;
  void set_range(int32_t min, int32_t max);
  void set_default_1052();
  bool equals(const values& v) const { return v == m_values; }
  void store_values(const values& v) { m_values = v; }
  const values& get_values() const { return m_values; }
  int32_t get_default() const { return m_default; }

 private:
  values m_values{};
  int32_t m_default = 0;
  int32_t m_min = 0;
  int32_t m_max = 0;
  int32_t m_step = 0;
  intset m_valueList;
};

// "SDH", "SDV": offsets and sizes of two views.
class cmd_SDHV : public command {
 public:
  enum entry_index { first_offset = 0, second_offset = 1, first_size = 2, second_size = 3 };
  using values = std::array<int32_t, 4>;
  struct entry {
    int32_t current = 0;
    int32_t min = 0;
    int32_t max = 0;
    int32_t step = 0;
    int32_t initial = 0;
  };

  explicit cmd_SDHV(std::string_view name);

  std::string format_set() const override;
  std::optional<std::string> format_setdefault() const override;
  result parse_value(std::string_view reply) override;
  virtual bool needs_send(const values& v) const;
  // Three numbers when both views have the same size.
  virtual std::string format_setvalue(const values& v) const;

  bool is_valid(const values& v) const;
  void set_entry(int index, int32_t min, int32_t max, int32_t step, int32_t initial);
  std::optional<entry> get_entryrange(int index) const;
  int32_t get_default(int index) const;
  int32_t get_current(int index) const;
  void store_values(const values& v);
  values get_values() const;

 private:
  static bool exists(int index) { return index >= 0 && index < 4; }
  std::array<entry, 4> m_entries;
};

// The subarray rectangle with its binning, "SAR hpos,vpos,hsize,vsize,binning".
struct sar_area {
  int32_t hpos = 0;
  int32_t vpos = 0;
  int32_t hsize = 0;
  int32_t vsize = 0;
  int32_t binning = 1;
  bool operator==(const sar_area&) const = default;
};

class cmd_SAR : public command {
 public:
  static constexpr int32_t k_reply_wait_ms = 3500;

  cmd_SAR();

  std::string format_set() const override;
  // The full sensor with binning 1.
  std::optional<std::string> format_setdefault() const override;
  result parse_value(std::string_view reply) override { return check_replyhead(reply); }
  std::string format_setvalue(const sar_area& area) const;

  // Makes the area pending and marks whether the view must send the shrinking commands first.
  void set_pending(const sar_area& area);
  void store_values(const sar_area& area);
  // While pending: true when the area differs from the current one, else the pending mark goes.
  bool confirm_pending(const sar_area& area);
  int32_t get_binning() const { return (is_pending() ? m_pendingArea : m_area).binning; }
  bool is_valid(const sar_area& area) const;
  void mark_shrinkdone() { m_options.set(cmd_option::shrink_done); }
  bool needs_shrink() const;
  void set_sensor(int32_t width, int32_t height);
  void set_units(int32_t horizontal, int32_t vertical);

  const sar_area& current() const { return m_area; }
  const sar_area& pending() const { return m_pendingArea; }
  int32_t sensor_width() const { return m_sensorWidth; }
  int32_t sensor_height() const { return m_sensorHeight; }
  int32_t horizontal_unit() const { return m_hUnit; }
  int32_t vertical_unit() const { return m_vUnit; }

 private:
  static constexpr int32_t k_initial_width = 640;
  static constexpr int32_t k_initial_height = 480;
  static constexpr int32_t k_initial_unit = 8;

  bool is_full_sensor(const sar_area& area) const;
  sar_area m_area;
  sar_area m_pendingArea;
  int32_t m_sensorWidth = k_initial_width;
  int32_t m_sensorHeight = k_initial_height;
  int32_t m_hUnit = k_initial_unit;
  int32_t m_vUnit = k_initial_unit;
};

// "LTD": lookup-table curves of up to 16 points.
struct ltd_point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const ltd_point&) const = default;
};

class cmd_LTD : public command {
 public:
  static constexpr int k_tables = 4;
  static constexpr int k_max_points = 16;
  static constexpr int k_min_points = 2;
  static constexpr int32_t k_max_coordinate = 65535;
  // A one-table camera takes a host's curve as two points.
  static constexpr int32_t k_onetable_points = 2;

  cmd_LTD();

  std::string format_set() const override { return {}; }
  std::optional<std::string> format_setdefault() const override;
  result parse_value(std::string_view reply) override { return check_replyhead(reply); }

  std::string format_pairs(int32_t table, std::span<const ltd_point> points) const;
  bool needs_send(int32_t table, std::span<const ltd_point> points) const;
  bool is_valid(int32_t table, std::span<const ltd_point> points) const;
  void set_table(int32_t table, std::span<const ltd_point> points);
  void set_defaultcurve(ltd_point first, ltd_point second);
  void set_onetable();
  int32_t tables_in_use() const { return m_tableCount; }
  // The points of the curve that a host's point list gives.
  int32_t point_count() const { return m_pointCount; }

 private:
  struct curve {
    int32_t count = 0;
    std::array<ltd_point, k_max_points> points{};
  };
  bool table_exists(int32_t table) const { return table >= 1 && table <= m_tableCount; }
  int32_t m_tableCount = 0;
  int32_t m_pointCount = 0;
  std::array<curve, k_tables> m_curves{};
  int32_t m_defaultCount = 0;
  std::array<ltd_point, 2> m_defaultPoints{};
};

// "DMX": up to 32 bytes as hexadecimal digits.
class cmd_DMX : public command {
 public:
  static constexpr size_t k_max_bytes = 32;

  cmd_DMX();

  std::string format_set() const override { return {}; }
  std::optional<std::string> format_setdefault() const override;
  result parse_value(std::string_view reply) override { return check_replyhead(reply); }
  std::string format_hexbytes(std::span<const uint8_t> bytes) const;
  static bool is_valid_count(size_t count) { return count <= k_max_bytes; }

  // The bytes the camera last took.
  void keep_sent(std::span<const uint8_t> bytes);
  std::span<const uint8_t> sent() const { return std::span(m_sent).first(m_sentCount); }

 private:
  std::array<uint8_t, k_max_bytes> m_sent{};
  size_t m_sentCount = 0;
};

}  // namespace zyra

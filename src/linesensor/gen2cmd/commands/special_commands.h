// The line-sensor commands with a shape of their own: the shading-calibration method, the test
// pattern, the column spans, the region lists, the memory status table and the zigzag tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/int_set.h"
#include "linesensor/gen2cmd/commands/command_objects.h"

namespace zyra {

// The shading-calibration method: method 1 is sent as "CM1", any other as its target ("CM4096").
class cmd2_xCM : public xcommand2 {
 public:
  static constexpr int32_t k_plain_method = 1;
  struct request {
    int32_t method = 0;
    int32_t target = 0;
  };

  explicit cmd2_xCM(std::string_view letters);

  result validate(const request& values) const;
  bool needs_send(const request& values) const;
  std::string format_set(const request& values) const;
  void store(const request& values);
  void store_unsent(const request& values) { store(values); }
  // The pending target in the method's place, and the first allowed method in the target's.
  result format_pendingset(std::string& text) const override;
  void apply_pending() override;

  static int32_t effective_value(const request& values);
  // Takes a method from the allowed set and a target valid for its range; false leaves both.
  bool set_current(int32_t method, int32_t target);
  void add_methods(std::initializer_list<int32_t> methods);
  void set_target_range(int32_t min, int32_t max, int32_t step, int32_t pending);
  bool allows_method(int32_t method) const;
  const intset& methods() const { return m_methods; }
  int32_t method() const { return m_method; }
  int32_t pending_method() const { return m_pendingMethod; }
  const int_descriptor& target() const { return m_target; }

 private:
  int32_t m_method = 0;
  int32_t m_pendingMethod = 0;
  intset m_methods;
  int_descriptor m_target;
};

// The test pattern: enable, invert, the pattern kind and the option value of that kind.
class cmd2_xTP : public xcommand2 {
 public:
  static constexpr int k_option_sets = 5;
  struct request {
    int32_t enable = 0;
    int32_t invert = 0;
    int32_t kind = 0;
    int32_t option = 0;
  };

  explicit cmd2_xTP(std::string_view letters);

  result validate(const request& values) const;
  // The pattern is always sent.
  bool needs_send(const request&) const { return true; }
  std::string format_set(const request& values) const;
  void store(const request& values);
  void store_unsent(const request&) {}
  // "TP0,0,0,0": the pattern off.
  result format_pendingset(std::string& text) const override;
  void apply_pending() override;

  // Kinds 1, 2, 3 and 8 have option ranges of their own; every other kind shares the first.
  static int option_index(int32_t kind);
  void add_enables(std::initializer_list<int32_t> values);
  void add_inverts(std::initializer_list<int32_t> values);
  void add_kinds(std::initializer_list<int32_t> values);
  void set_option_range(int32_t kind, int32_t min, int32_t max);
  const int_descriptor& enable() const { return m_enable; }
  const int_descriptor& invert() const { return m_invert; }
  const int_descriptor& pattern_kind() const { return m_kind; }
  const int_descriptor& option(int32_t kind) const { return m_optionRanges[option_index(kind)]; }
  // Whether the model gave the kind's option set a range (kinds without their own share the first).
  bool has_option_range(int32_t kind) const { return (m_kindMask >> option_index(kind) & 1u) != 0; }

 private:
  static constexpr uint32_t k_enable_filled = 0x1;
  static constexpr uint32_t k_invert_filled = 0x2;
  static constexpr uint32_t k_kind_filled = 0x4;
  void mark_filled(uint32_t part);

  uint32_t m_mask = 0;
  uint32_t m_kindMask = 0;  // the option sets filled
  int_descriptor m_enable;
  int_descriptor m_invert;
  int_descriptor m_kind;
  std::array<int_descriptor, k_option_sets> m_optionRanges;
};

// A pair of integers of the span and region commands.
struct int_pair {
  int32_t first = 0;
  int32_t second = 0;
  bool operator==(const int_pair&) const = default;
};

// Up to four column spans (position, size), all four always sent.
class cmd2_xUE : public xcommand2 {
 public:
  static constexpr int32_t k_max_spans = 4;
  using spans = std::array<int_pair, k_max_spans>;
  struct request {
    spans values{};
    int32_t count = 0;
  };

  explicit cmd2_xUE(std::string_view letters);

  result validate(const request& values) const;
  bool needs_send(const request& values) const;
  std::string format_set(const request& values) const;
  void store(const request& values);
  void store_unsent(const request& values) { store(values); }
  result format_pendingset(std::string& text) const override;
  void apply_pending() override;

  // Positions and sizes on grids from 0; a span must end within the width.
  void set_limits(int32_t max_count, int32_t width, int_descriptor position, int_descriptor size);
  void set_pending(const spans& values) { m_pending = values; }
  const spans& pending() const { return m_pending; }
  const spans& current() const { return m_current; }
  int32_t count() const { return m_count; }
  int32_t max_count() const { return m_maxCount; }
  int32_t width() const { return m_width; }
  const int_descriptor& position() const { return m_position; }
  const int_descriptor& size() const { return m_size; }

 private:
  spans m_current{};
  spans m_pending{};
  int32_t m_count = 0;
  int32_t m_maxCount = 0;
  int32_t m_width = 0;
  int_descriptor m_position;
  int_descriptor m_size;
};

// A list of up to four regions (start, end), sent with its count.
class cmd2_xregionarray : public xcommand2 {
 public:
  static constexpr int32_t k_max_regions = 4;
  using regions = std::array<int_pair, k_max_regions>;
  struct request {
    regions values{};
    int32_t count = 0;
  };

  explicit cmd2_xregionarray(std::string_view letters);

  // The set rule: regions in order, each starting after the previous one ends.
  result validate(const request& values) const;
  bool needs_send(const request& values) const;
  std::string format_set(const request& values) const;
  void store(const request& values);
  void store_unsent(const request&) {}
  // The current count with the pending regions.
  result format_pendingset(std::string& text) const override;
  // The pending list becomes current when it passes the list rule.
  void apply_pending() override;

  // The list rule: the count in its range, each region's members in theirs, none ending before it starts.
  bool accepts(const request& values) const;
  void set_limits(int_descriptor count, int_descriptor start, int_descriptor end);
  void set_pending(const request& values) { m_pending = values; }
  const request& current() const { return m_current; }
  const int_descriptor& count_range() const { return m_countRange; }
  const int_descriptor& start_range() const { return m_start; }
  const int_descriptor& end_range() const { return m_end; }

 private:
  int_descriptor m_countRange;
  int_descriptor m_start;
  int_descriptor m_end;
  request m_current;
  request m_pending;
};

// A table of integers read one index at a time: the query carries the index.
class cmd2_indexed_table : public xcommand2 {
 public:
  static constexpr int32_t k_no_index = -1;

  std::string format_query() const override;
  // The tables are only read.
  result format_pendingset(std::string& text) const override;
  void apply_pending() override {}

  // A new count empties the table.
  void set_count(int32_t count);
  int32_t count() const { return static_cast<int32_t>(m_values.size()); }
  const std::vector<int32_t>& values() const { return m_values; }

  int32_t m_index = k_no_index;

 protected:
  cmd2_indexed_table(std::string_view letters, cmd2_kind kind);
  // Stores the number at the index; false when the index selects no entry.
  bool store_at_index(std::string_view reply);

  std::vector<int32_t> m_values;
};

// The memory status table: one value per memory, asked one at a time or, with the index equal to
// the count, all at once.
class cmd2_xFC : public cmd2_indexed_table {
 public:
  explicit cmd2_xFC(std::string_view letters);
  result parse_reply(std::string_view reply) override;

 private:
  result read_all(std::string_view reply);
};

// A zigzag correction table, one entry per sensor unit.
class cmd2_xZigzag : public cmd2_indexed_table {
 public:
  explicit cmd2_xZigzag(std::string_view letters);
  result parse_reply(std::string_view reply) override;

  void set_range(int32_t min, int32_t max, int32_t step);
  const int_descriptor& range() const { return m_range; }

 private:
  int_descriptor m_range;
};

}  // namespace zyra

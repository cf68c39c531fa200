// The codes of the output-trigger registers: for each field, its property values, the one-bit
// flags the register operations exchange, and the codes the camera holds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace zyra::output_trigger_codes {

inline constexpr int32_t kind_low = 1;
inline constexpr int32_t kind_exposure = 2;
inline constexpr int32_t kind_programable = 4;
inline constexpr int32_t kind_trigger_ready = 8;
inline constexpr int32_t kind_high = 16;
inline constexpr int32_t every_kind = 31;
inline constexpr int32_t source_trigger = 2;

struct kind_row {
  int32_t value;  // OUTPUT TRIGGER KIND
  int32_t flag;
  int32_t code;       // bits 0-3
  int32_t splitCode;  // bits 2-3 of the connectors that keep a base sensor; -1 where it has none
};
inline constexpr std::array<kind_row, 5> kinds{{{1, kind_low, 0, -1},
                                                {2, kind_exposure, 1, 1},
                                                {3, kind_programable, 2, 2},
                                                {4, kind_trigger_ready, 3, 3},
                                                {5, kind_high, 15, -1}}};
// The codes that also read as PROGRAMABLE: connectors 1 and 2 of some cameras take these.
inline constexpr int32_t programable_code_second = 4;
inline constexpr int32_t programable_code_third = 5;

struct source_row {
  int32_t value;  // OUTPUT TRIGGER SOURCE; 0 for the code no property value names
  int32_t flag;
  int32_t code;        // bits 16-19
  int32_t supportBit;  // in the connector's support register
};
inline constexpr std::array<source_row, 6> sources{
    {{1, 1, 0, 31}, {6, 2, 1, 30}, {0, 4, 2, 29}, {2, 8, 3, 28}, {3, 16, 4, 27}, {4, 32, 5, 26}}};

struct value_flag {
  int32_t value;
  int32_t flag;
};
inline constexpr std::array<value_flag, 4> base_sensors{{{1, 1}, {2, 2}, {15, 4}, {16, 8}}};
inline constexpr std::array<value_flag, 3> channel_syncs{{{1, 1}, {2, 2}, {3, 4}}};

inline std::optional<int32_t> kind_flag(int32_t code) {
  if (code == programable_code_second || code == programable_code_third) return kind_programable;
  for (const kind_row& row : kinds) {
    if (row.code == code) return row.flag;
  }
  return std::nullopt;
}

inline std::optional<int32_t> kind_flag_split(int32_t code) {
  for (const kind_row& row : kinds) {
    if (row.splitCode == code && code > 0) return row.flag;
  }
  return std::nullopt;
}

// The code of a kind flag on connector n; an unknown flag writes LOW's code.
inline int32_t kind_code(int32_t flag, int32_t n, bool alternateProgramable) {
  if (flag == kind_programable && alternateProgramable && (n == 1 || n == 2)) {
    return n == 1 ? programable_code_second : programable_code_third;
  }
  for (const kind_row& row : kinds) {
    if (row.flag == flag) return row.code;
  }
  return 0;
}

inline std::optional<int32_t> kind_code_split(int32_t flag) {
  for (const kind_row& row : kinds) {
    if (row.flag == flag && row.splitCode > 0) return row.splitCode;
  }
  return std::nullopt;
}

inline std::optional<int32_t> source_flag(int32_t code) {
  for (const source_row& row : sources) {
    if (row.code == code) return row.flag;
  }
  return std::nullopt;
}

// An unknown flag writes the first code.
inline int32_t source_code(int32_t flag) {
  for (const source_row& row : sources) {
    if (row.flag == flag) return row.code;
  }
  return 0;
}

inline int32_t source_support(uint32_t word) {
  int32_t mask = 0;
  for (const source_row& row : sources) {
    if ((word & (1u << row.supportBit)) != 0) mask |= row.flag;
  }
  return mask;
}

// CHANNEL SYNC's flag of the register's code: 0 and 1 both mean one channel.
inline int32_t sync_flag(int32_t code) { return code == 2 ? 2 : code == 3 ? 4 : 1; }
inline std::optional<int32_t> sync_code(int32_t flag) {
  for (size_t i = 0; i < channel_syncs.size(); ++i) {
    if (channel_syncs[i].flag == flag) return static_cast<int32_t>(i) + 1;
  }
  return std::nullopt;
}

// A property value's flag in a table, and back; none for a value or flag the table lacks.
template <typename Row, size_t N>
std::optional<int32_t> flag_of_value(const std::array<Row, N>& table, int32_t value) {
  for (const Row& row : table) {
    if (row.value == value && value != 0) return row.flag;
  }
  return std::nullopt;
}
template <typename Row, size_t N>
std::optional<int32_t> value_of_flag(const std::array<Row, N>& table, int32_t flag) {
  for (const Row& row : table) {
    if (row.flag == flag && row.value != 0) return row.value;
  }
  return std::nullopt;
}

}  // namespace zyra::output_trigger_codes

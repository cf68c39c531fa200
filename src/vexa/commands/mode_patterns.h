// Mode signatures: the letters of "AMD", "EMD", "TMD", "LSM", "WMD" and a trigger state. A model
// offers a mode by filling its pattern slot; the current signature matched against the slots gives
// the mode code. Slots and mode codes are different numbers: slot_of_mode translates.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace zyra {

struct vexa_modepattern {
  char amd = 0;  // 0 matches any letter and is not sent
  char emd = 0;
  char tmd = 0;
  char lsm = 0;
  char wmd = 0;
  int32_t triggerState = 0;
  bool operator==(const vexa_modepattern&) const = default;
};

constexpr int k_pattern_slots = 72;
using mode_pattern_slots = std::array<std::optional<vexa_modepattern>, k_pattern_slots>;

// The five internal slots ahead of the mode codes' slots.
enum internal_slot : int {
  slot_normal = 0,
  slot_unused = 1,
  slot_ext_edge1 = 2,
  slot_ext_level1 = 3,
  slot_ext_sync1 = 4,
};

// One slot of a mode code; a mode code can own several slots, counted from 1.
struct mode_slot {
  int slot;
  int modeCode;
  int ordinal;
};

inline constexpr std::array<mode_slot, 64> k_mode_slots = {{
    {5, 4, 1},   {6, 5, 1},   {7, 6, 1},   {8, 8, 1},   {9, 9, 1},   {10, 10, 1}, {11, 11, 1}, {12, 7, 1},
    {13, 12, 1}, {14, 13, 1}, {15, 14, 1}, {16, 15, 1}, {17, 16, 1}, {18, 17, 1}, {19, 18, 1}, {20, 29, 1},
    {21, 30, 1}, {22, 31, 1}, {26, 31, 2}, {23, 28, 1}, {24, 28, 2}, {25, 28, 3}, {27, 28, 4}, {28, 32, 1},
    {29, 33, 1}, {30, 32, 2}, {31, 33, 2}, {32, 38, 1}, {33, 39, 1}, {34, 40, 1}, {35, 36, 1}, {36, 38, 2},
    {39, 36, 2}, {41, 41, 1}, {42, 47, 1}, {43, 48, 1}, {44, 46, 1}, {45, 49, 1}, {46, 50, 1}, {47, 51, 1},
    {48, 54, 1}, {49, 55, 1}, {50, 56, 1}, {51, 57, 1}, {52, 58, 1}, {53, 59, 1}, {54, 60, 1}, {55, 67, 1},
    {56, 68, 1}, {57, 69, 1}, {58, 70, 1}, {59, 71, 1}, {60, 72, 1}, {61, 63, 1}, {62, 64, 1}, {63, 19, 1},
    {64, 20, 1}, {65, 21, 1}, {66, 22, 1}, {67, 23, 1}, {68, 24, 1}, {69, 25, 1}, {70, 8, 2},  {71, 16, 2},
}};

// The slot of a mode code's n-th pattern; none for a code without one.
constexpr std::optional<int> slot_of_mode(int mode_code, int ordinal = 1) {
  for (const mode_slot& entry : k_mode_slots) {
    if (entry.modeCode == mode_code && entry.ordinal == ordinal) return entry.slot;
  }
  return std::nullopt;
}

// The mode code of a slot; none for the internal slots and the slots that no code owns.
constexpr std::optional<int> mode_of_slot(int slot) {
  for (const mode_slot& entry : k_mode_slots) {
    if (entry.slot == slot) return entry.modeCode;
  }
  return std::nullopt;
}

}  // namespace zyra

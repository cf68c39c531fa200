// The map's cache of one feature block: where it lies, what its inquiry word said last, and the
// limits and capabilities of its kind. Values other than limits are read from the camera when asked.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "base/flags.h"
#include "iidc2/regmap/feature_table.h"

namespace zyra {

// Bits of the inquiry word at block +0; bits 16 to 23 hold the kind.
enum class inquiry_bit : uint32_t {
  control_byte = 1u << 0,   // an on/off control byte at +8 (the exposure features)
  current_value = 1u << 4,  // takes an update request and reports a current value
  readable = 1u << 24,
  writable = 1u << 25,
  gate = 1u << 30,  // required by the subunit features, read by a few others
  present = 1u << 31,
};

inline constexpr uint32_t inquiry_kind_shift = 16;
inline constexpr uint32_t inquiry_kind_mask = 0xFF;

constexpr iidc2kind kind_of_inquiry(uint32_t word) {
  return static_cast<iidc2kind>((word >> inquiry_kind_shift) & inquiry_kind_mask);
}

// Every block: inquiry at +0, a second header word at +4, the control register at +8.
inline constexpr uint32_t block_header_offset = 0;
inline constexpr uint32_t block_control_offset = 8;
inline constexpr uint32_t block_body_offset = 12;

// A rectangle in the map's order.
struct iidc2rect {
  uint32_t hpos = 0;
  uint32_t hsize = 0;
  uint32_t vpos = 0;
  uint32_t vsize = 0;
  bool operator==(const iidc2rect&) const = default;
};

// One element of a region array: its registers +40, +44, +48 and +52.
struct iidc2region {
  uint32_t w0 = 0;
  uint32_t w1 = 0;
  uint32_t w2 = 0;
  uint32_t w3 = 0;
  bool operator==(const iidc2region&) const = default;
};

inline constexpr size_t limit_word_count = 10;
using iidc2regionlimits = std::array<uint32_t, limit_word_count>;

// Enumerated features allow values 0 to 127; caps[0] holds 96 to 127 and caps[3] 0 to 31.
inline constexpr uint32_t enum_value_count = 128;
inline constexpr uint32_t enum_cap_words = 4;
inline constexpr uint32_t bits_per_word = 32;

struct enum_cache {
  std::array<uint32_t, enum_cap_words> caps{};
  uint32_t value = 0;

  bool allows(uint32_t value) const {
    if (value >= enum_value_count) return false;
    return ((caps[enum_cap_words - 1 - value / bits_per_word] >> (value % bits_per_word)) & 1u) != 0;
  }
  // The capability word of values 0 to 31.
  uint32_t low_word() const { return caps[enum_cap_words - 1]; }
};

// Numerator, denominator and raw limits of a numeric or array block. A value is raw x scale.
struct numeric_scale {
  int32_t numerator = 0;
  int32_t denominator = 0;
  int32_t limitA = 0;  // the clamp's lower limit
  int32_t limitB = 0;  // the clamp's upper limit
  bool scaled = false;
  double scale = 1.0;
  int32_t stepOverride = 0;  // 0: the step is the scale
};

struct numeric_cache {
  numeric_scale scale;
  double value = 0;
};

struct bitfield_cache {
  uint32_t mask = 0;  // bits the camera lets change
  uint32_t value = 0;
};

struct rect_cache {
  iidc2regionlimits limits{};
  iidc2rect current;
};

// Strings and quadlet lists: the length (bytes or count) and where the data begins.
struct chain_cache {
  uint32_t length = 0;
  uint64_t dataAddress = 0;
};

inline constexpr size_t array_cached_rows = 128;

struct array_cache {
  numeric_scale scale;
  std::array<double, array_cached_rows> values{};
  uint32_t cachedRows = 0;
  uint32_t dimensionWords = 0;
  std::array<uint32_t, 2> dimensions{};
  uint64_t headerAddress = 0;
};

struct regions_cache {
  iidc2regionlimits limits{};
  uint32_t count = 0;
  uint64_t elementBase = 0;
};

using feature_cache = std::variant<std::monostate, enum_cache, numeric_cache, bitfield_cache, rect_cache, chain_cache,
                                   array_cache, regions_cache>;

struct iidc2feature {
  uint64_t address = 0;
  flags<inquiry_bit> inquiry;
  flags<def_flag> defFlags;
  std::string name;
  iidc2kind kind = IIDC2KIND_NONE;
  feature_cache cache;

  bool has(inquiry_bit bit) const { return inquiry.has(bit); }
  bool present() const { return has(inquiry_bit::present); }
};

// An empty entry that expects `kind`, its cache of the matching form.
iidc2feature make_feature_entry(iidc2kind kind);

}  // namespace zyra

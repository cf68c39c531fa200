// Reading and writing one feature by kind: value registers, scaled reals and their ranges, array
// elements, string data, region elements and rectangles, and the patterns the typed operations
// share. Conversions from reals are range-checked before they become register words.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/whole_number.h"
#include "iidc2/regmap/block_words.h"
#include "iidc2/regmap/register_map.h"

namespace zyra {

namespace {

// Turns typed reads and writes of one feature into register accesses at fixed offsets from its
// block address. The operations check the kind or cache form and the inquiry bits first, then use
// read_register or write_register; scales, limits and data addresses come from the cache that
// loading filled, so an entry has to be loaded before it can be used here. Failure comes back as
// false or an empty optional. Several writes end by reloading the timing features, and the format
// operations end with a commit, putting the earlier values back if it fails.
constexpr uint32_t word_size = 4;
// Offsets are in bytes from the block's address. An enumerated block keeps four capability words
// at +12 to +24, which puts its value at +28.
constexpr uint32_t enum_value_register = 28;
constexpr uint32_t size_value_register = 12;
constexpr uint32_t bitfield_value_register = 16;
constexpr uint32_t numeric_value_register = 28;
// The values of a list lie one word apart from here, so the third one goes to +24.
constexpr uint32_t list_first_register = 16;
// Numerator, denominator and two limits stand before the first array element.
constexpr uint32_t array_header_bytes = 16;
constexpr uint32_t region_stride = 16;
// Ten limit words precede the first region element, so the elements start 40 bytes after
// elementBase.
constexpr uint32_t region_first_register = 40;
// The four rectangle registers are adjacent, and each size follows its own position. get_rect
// reads them as one run and write_rect_axis derives the size address from the position, so both
// depend on this order.
constexpr uint32_t rect_hpos = 52;
constexpr uint32_t rect_hsize = 56;
constexpr uint32_t rect_vpos = 60;
constexpr uint32_t rect_vsize = 64;
// A value just above a boundary of a fractional scale is taken as the boundary itself.
constexpr double boundary_slack = 1e-10;

// Kinds whose value is not a single unscaled word get nullopt, which makes get_int and set_int
// refuse them. Numeric features are among these, because their words need the scale that set_real
// and get_real apply.
std::optional<uint32_t> value_register(iidc2kind kind) {
  switch (kind) {
    case IIDC2KIND_ENUM:
      return enum_value_register;
    case IIDC2KIND_SIZE:
      return size_value_register;
    case IIDC2KIND_BITFIELD:
      return bitfield_value_register;
    default:
      return std::nullopt;
  }
}

// The present bit is tested as well because store_inquiry clears only that bit when the kind does
// not match; the readable and writable bits then still stand as the camera sent them.
bool can_read(const iidc2feature& entry) { return entry.present() && entry.has(inquiry_bit::readable); }
bool can_write(const iidc2feature& entry) { return entry.present() && entry.has(inquiry_bit::writable); }

// The raw word of a real: a scaled value is rounded up to the camera's grid and clamped into its
// limits as a real, an unscaled one truncated and saturated. Values that are not finite have none.
std::optional<int32_t> raw_of_real(const numeric_scale& scale, double value, bool slackOnWholeScales) {
  // A NaN would slip through the clamp below, since both comparisons are false for it. An infinity
  // is refused too, not clamped to a limit.
  if (!std::isfinite(value)) return std::nullopt;
  // The scale is 1.0 for such a feature, so 7.9 becomes 7. The limits are not applied on this
  // path.
  if (!scale.scaled) return truncated_int(value * scale.scale);
  const bool wholeScale = std::floor(scale.scale) == scale.scale;
  // Without the slack a value that was read could not be written back unchanged. With a scale of
  // 1/10, raw 3 reads as 0.30000000000000004, which times 10 is just above 3 and would round up to
  // 4; less the slack it rounds up to 3.
  if (value > 0 && scale.scale > boundary_slack && (slackOnWholeScales || !wholeScale)) value -= boundary_slack;
  // With numerator 1 and denominator 4, a request of 1.1 gives 4.4 and is rounded up to 5, which
  // reads back as 1.25.
  double raw = std::ceil(value * scale.denominator / scale.numerator);
  // The limits are raw counts, so the clamp follows the division: at a scale of 1/4 and a limitB
  // of 100, a request of 30.0 gives 120 and is cut to 100, which stands for 25.0.
  if (raw > scale.limitB) {
    raw = scale.limitB;
  } else if (raw < scale.limitA) {
    raw = scale.limitA;
  }
  return truncated_int(raw);
}

iidc2rangeinfo range_of(const numeric_scale& scale, double cached, bool hasCurrent) {
  iidc2rangeinfo range;
  // An override below 1 means that none was found. Raw limits 0 to 100 at a scale of 0.25 then
  // give 0 to 25 in steps of 0.25. probe_numeric_step records an override only at a scale of 1.0,
  // where the raw limits are already the values.
  if (scale.stepOverride < 1) {
    range = {.minimum = scale.limitA * scale.scale, .maximum = scale.limitB * scale.scale, .step = scale.scale};
  } else {
    range = {.minimum = static_cast<double>(scale.limitA),
             .maximum = static_cast<double>(scale.limitB),
             .step = static_cast<double>(scale.stepOverride)};
  }
  // A negative scale turns the ends around: limits 2 and 10 at -0.5 give -1 and -5. std::clamp
  // below is undefined unless its lower bound comes first.
  if (range.maximum < range.minimum) std::swap(range.minimum, range.maximum);
  // The cached value can be older than the limits, because a load without a current value replaces
  // only the limits; clamping keeps the record consistent.
  range.value = std::clamp(hasCurrent ? cached : range.minimum, range.minimum, range.maximum);
  return range;
}

}  // namespace

// The value comes from the camera and not from the cache. An empty result may mean a kind without
// a plain value word, a feature that cannot be read, or a failed read.
std::optional<uint32_t> iidc2regmap::get_int(iidc2feature& entry) {
  std::optional<uint32_t> offset = value_register(entry.kind);
  if (!offset || !can_read(entry)) return std::nullopt;
  return read_register(entry.address + *offset);
}

// A read-only feature takes the value it already holds.
bool iidc2regmap::set_int(iidc2feature& entry, uint32_t value, int32_t timeoutMs) {
  std::optional<uint32_t> offset = value_register(entry.kind);
  if (!offset || !entry.present()) return false;
  // An empty optional never equals a value, so a failed read counts as a failed set. No register
  // is written on this path and no timing is reloaded.
  if (!entry.has(inquiry_bit::writable)) return entry.has(inquiry_bit::readable) && get_int(entry) == value;
  if (!write_register(entry.address + *offset, value, timeoutMs)) return false;
  // The new value may have moved limits that the timing features keep in their caches, so these
  // are read again once the write has succeeded.
  if (entry.defFlags.has(def_flag::reload_timing)) reload_timing_features();
  return true;
}

// Values go out in order, and the first failed write ends the call with the earlier ones already
// in the camera and no timing reload. An empty list writes nothing and succeeds.
bool iidc2regmap::set_int_list(iidc2feature& entry, std::span<const uint32_t> values) {
  if (!can_write(entry)) return false;
  for (size_t i = 0; i < values.size(); ++i) {
    if (!write_register(entry.address + list_first_register + word_size * i, values[i])) return false;
  }
  if (entry.defFlags.has(def_flag::reload_timing)) reload_timing_features();
  return true;
}

bool iidc2regmap::set_real(iidc2feature& entry, double value, int32_t timeoutMs) {
  // The form of the cache serves as the kind check: only an entry holding a numeric_cache has the
  // scale needed here.
  const numeric_cache* cache = std::get_if<numeric_cache>(&entry.cache);
  if (cache == nullptr || !can_write(entry)) return false;
  // The last argument withholds the slack from whole scales, unlike in set_array_element. At a
  // scale of 2, a value of 6.00000000001 becomes raw 4 here but raw 3 in an array.
  std::optional<int32_t> raw = raw_of_real(cache->scale, value, false);
  if (!raw) return false;
  // The cast keeps the bit pattern of a negative count: -5 is written as 0xFFFFFFFB, and get_real
  // turns it back.
  if (!write_register(entry.address + numeric_value_register, static_cast<uint32_t>(*raw), timeoutMs)) return false;
  if (entry.defFlags.has(def_flag::reload_timing)) reload_timing_features();
  return true;
}

std::optional<double> iidc2regmap::get_real(iidc2feature& entry) {
  const numeric_cache* cache = std::get_if<numeric_cache>(&entry.cache);
  if (cache == nullptr || !can_read(entry)) return std::nullopt;
  std::optional<uint32_t> raw = read_register(entry.address + numeric_value_register);
  if (!raw) return std::nullopt;
  // The word has to become signed before it is scaled: 0xFFFFFFFB at a scale of 0.5 is -2.5, not a
  // value above two billion.
  return static_cast<int32_t>(*raw) * cache->scale.scale;
}

// Works from the cache alone, so the limits are as old as the last load; get_range reloads first.
// Only presence is required, so a feature that cannot be read still reports its limits.
std::optional<iidc2rangeinfo> iidc2regmap::get_numeric_range(const iidc2feature& entry) const {
  const numeric_cache* cache = std::get_if<numeric_cache>(&entry.cache);
  if (cache == nullptr || !entry.present()) return std::nullopt;
  return range_of(cache->scale, cache->value, entry.has(inquiry_bit::current_value));
}

bool iidc2regmap::set_array_element(iidc2feature& entry, double value, uint32_t index) {
  const array_cache* cache = std::get_if<array_cache>(&entry.cache);
  if (cache == nullptr || !can_write(entry)) return false;
  std::optional<int32_t> raw = raw_of_real(cache->scale, value, true);
  if (!raw) return false;
  // The index counts words and not rows: in a two-dimensional array, row r starts at r times the
  // second dimension. Index 3 lies 16 + 12 = 28 bytes after the header address. The product is
  // formed in 64 bits, so a large index does not wrap.
  return write_register(cache->headerAddress + array_header_bytes + uint64_t{word_size} * index,
                        static_cast<uint32_t>(*raw));
}

std::optional<double> iidc2regmap::get_array_element(iidc2feature& entry, uint32_t index) {
  const array_cache* cache = std::get_if<array_cache>(&entry.cache);
  if (cache == nullptr || !can_read(entry)) return std::nullopt;
  std::optional<uint32_t> raw = read_register(cache->headerAddress + array_header_bytes + uint64_t{word_size} * index);
  if (!raw) return std::nullopt;
  return static_cast<int32_t>(*raw) * cache->scale.scale;
}

// The step is always the scale; a row beyond the cached ones answers the minimum.
std::optional<iidc2rangeinfo> iidc2regmap::get_array_range(const iidc2feature& entry, uint32_t index) const {
  const array_cache* cache = std::get_if<array_cache>(&entry.cache);
  if (cache == nullptr || !entry.present()) return std::nullopt;
  // A copy is changed because the entry is const and its cached scale must stay as loaded.
  numeric_scale scale = cache->scale;
  scale.stepOverride = 0;
  // The index test guards values[index] in the next line, which is evaluated only when it passed;
  // cachedRows never exceeds the size of that array.
  const bool cached = entry.has(inquiry_bit::current_value) && index < cache->cachedRows;
  return range_of(scale, cached ? cache->values[index] : 0, cached);
}

bool iidc2regmap::write_string(iidc2feature& entry, std::span<const uint8_t> data) {
  const chain_cache* cache = std::get_if<chain_cache>(&entry.cache);
  // The kind is tested besides the cache form because quadlet lists use chain_cache as well, with
  // a length that counts words and not bytes. A zero dataAddress means that the chain was never
  // loaded. Data shorter than the length is accepted, and the bytes after it are not written.
  if (cache == nullptr || entry.kind != IIDC2KIND_STRING || !can_write(entry) || cache->dataAddress == 0 ||
      data.size() > cache->length) {
    return false;
  }
  if (!write_block(cache->dataAddress, data, IIDC2_STRING_TRANSFER)) return false;
  if (entry.defFlags.has(def_flag::reload_timing)) reload_timing_features();
  return true;
}

bool iidc2regmap::read_string(iidc2feature& entry, std::span<uint8_t> buffer) {
  const chain_cache* cache = std::get_if<chain_cache>(&entry.cache);
  // The buffer must hold the full cached length, even if the text in it is shorter. With a length
  // of 100 and a buffer of 128, the first 100 bytes are filled and the last 28 stay untouched.
  if (cache == nullptr || entry.kind != IIDC2KIND_STRING || !can_read(entry) || cache->dataAddress == 0 ||
      buffer.size() < cache->length) {
    return false;
  }
  return read_block(cache->dataAddress, buffer.first(cache->length), IIDC2_STRING_TRANSFER);
}

std::optional<iidc2region> iidc2regmap::get_region(iidc2feature& entry, uint32_t index) {
  const regions_cache* cache = std::get_if<regions_cache>(&entry.cache);
  if (cache == nullptr || !can_read(entry)) return std::nullopt;
  // For index 2 the four words lie at elementBase + 32 + 40 = +72, then +76, +80 and +84.
  const uint64_t base = cache->elementBase + uint64_t{region_stride} * index + region_first_register;
  std::array<uint32_t, 4> words{};
  for (uint32_t i = 0; i < words.size(); ++i) {
    std::optional<uint32_t> word = read_register(base + word_size * i);
    // One failed read drops the whole region, so set_region never restores from a partly filled
    // one.
    if (!word) return std::nullopt;
    words[i] = *word;
  }
  return iidc2region{.w0 = words[0], .w1 = words[1], .w2 = words[2], .w3 = words[3]};
}

// The camera takes the region's words in this order; a half-written region gets back what was read.
bool iidc2regmap::set_region(iidc2feature& entry, const iidc2region& region, uint32_t index) {
  const regions_cache* cache = std::get_if<regions_cache>(&entry.cache);
  if (cache == nullptr || !can_write(entry)) return false;
  const uint64_t base = cache->elementBase + uint64_t{region_stride} * index + region_first_register;
  // Has to be read before the first write, or there would be nothing to go back to. If the feature
  // cannot be read, this stays empty and a failed write is not undone.
  const std::optional<iidc2region> before = get_region(entry, index);
  // The order is w1, w0, w3, w2, and && stops at the first write that fails.
  const bool written = write_register(base + word_size, region.w1) && write_register(base, region.w0) &&
                       write_register(base + 3 * word_size, region.w3) &&
                       write_register(base + 2 * word_size, region.w2);
  if (written) return true;
  if (before) {
    // Restores in exactly the reverse of the write order. The results are not tested, as the call
    // reports failure either way.
    write_register(base + 2 * word_size, before->w2);
    write_register(base + 3 * word_size, before->w3);
    write_register(base, before->w0);
    write_register(base + word_size, before->w1);
  }
  return false;
}

// Reads the registers themselves and not the rectangle in the cache, so set_rect compares against
// what the camera holds now.
std::optional<iidc2rect> iidc2regmap::get_rect(iidc2feature& entry) {
  if (entry.kind != IIDC2KIND_RECT || !can_read(entry)) return std::nullopt;
  std::array<uint32_t, 4> words{};
  for (uint32_t i = 0; i < words.size(); ++i) {
    std::optional<uint32_t> word = read_register(entry.address + rect_hpos + word_size * i);
    if (!word) return std::nullopt;
    words[i] = *word;
  }
  return iidc2rect{.hpos = words[0], .hsize = words[1], .vpos = words[2], .vsize = words[3]};
}

// A position moves toward the origin before its size grows, and a size shrinks before its position
// moves away, so the rectangle never reaches past the sensor between two writes.
bool iidc2regmap::write_rect_axis(iidc2feature& entry, uint32_t posOffset, uint32_t oldPos, uint32_t newPos,
                                  uint32_t oldSize, uint32_t newSize) {
  const uint64_t position = entry.address + posOffset;
  const uint64_t size = position + word_size;
  // Take a sensor 400 wide. Going from position 100, size 200 to position 0, size 400, the
  // position goes first, as 100 + 400 would reach 500. Going from position 0, size 400 to position
  // 200, size 200, the size goes first, as 200 + 400 would reach 600.
  const bool positionFirst = newPos < oldPos;
  if (positionFirst && !write_register(position, newPos)) return false;
  if (newSize != oldSize && !write_register(size, newSize)) return false;
  // Done if the position was already written or does not change; only a move away from the origin
  // is still due, now that the size is right.
  return newPos <= oldPos || write_register(position, newPos);
}

bool iidc2regmap::set_rect(iidc2feature& entry, const iidc2rect& rect) {
  if (entry.kind != IIDC2KIND_RECT || !can_write(entry)) return false;
  const std::optional<iidc2rect> before = get_rect(entry);
  const iidc2rect old = before.value_or(iidc2rect{});
  // An unchanged rectangle costs neither a write nor a commit. A failed read leaves `before`
  // empty, which never compares equal.
  if (before == rect) return true;
  const bool written = write_rect_axis(entry, rect_hpos, old.hpos, rect.hpos, old.hsize, rect.hsize) &&
                       write_rect_axis(entry, rect_vpos, old.vpos, rect.vpos, old.vsize, rect.vsize);
  if (written && apply_image_format()) return true;
  // Only what was read goes back; the camera then commits what it holds.
  if (before) {
    write_register(entry.address + rect_vpos, old.vpos);
    write_register(entry.address + rect_vsize, old.vsize);
    write_register(entry.address + rect_hpos, old.hpos);
    write_register(entry.address + rect_hsize, old.hsize);
  }
  // The outcome of this commit is not looked at, since the request has failed anyway.
  apply_image_format();
  return false;
}

bool iidc2regmap::set_choice(const choice_feature& choice, int32_t type, int32_t timeoutMs) {
  iidc2feature* entry = feature(choice.id);
  // Types count from 1, so type 3 selects values[2]; 0 and anything above the table's size are
  // refused before the subtraction below.
  if (entry == nullptr || type < 1 || static_cast<size_t>(type) > choice.values.size()) return false;
  return set_int(*entry, choice.values[static_cast<size_t>(type - 1)], timeoutMs);
}

bool iidc2regmap::set_format_choice(const choice_feature& choice, int32_t type) {
  iidc2feature* entry = feature(choice.id);
  if (entry == nullptr) return false;
  const std::optional<uint32_t> before = get_int(*entry);
  // A failed write returns without restoring or committing; only a value that was written but
  // could not be committed is taken back.
  if (!set_choice(choice, type)) return false;
  if (apply_image_format()) return true;
  // Only what was read goes back; the camera then commits what it holds.
  if (before) set_int(*entry, *before);
  apply_image_format();
  return false;
}

std::optional<int32_t> iidc2regmap::get_choice(const choice_feature& choice) {
  return type_of_value(choice.id, choice.values);
}

// Bit (type - 1) for each type whose register value the camera allows; none is a failure.
std::optional<uint32_t> iidc2regmap::get_choice_caps(const choice_feature& choice) {
  std::optional<uint32_t> mask = mask_of_values(choice.id, choice.values);
  // An empty optional is not equal to 0 and is passed on as it is, so a caller gets an empty
  // result for an absent feature and for an empty mask alike.
  if (mask == 0u) return std::nullopt;
  return mask;
}

bool iidc2regmap::set_value(feature_id id, double value, int32_t timeoutMs) {
  iidc2feature* entry = feature(id);
  return entry != nullptr && set_real(*entry, value, timeoutMs);
}

std::optional<double> iidc2regmap::get_value(feature_id id) {
  iidc2feature* entry = feature(id);
  if (entry == nullptr) return std::nullopt;
  return get_real(*entry);
}

std::optional<iidc2rangeinfo> iidc2regmap::get_range(feature_id id) {
  iidc2feature* entry = feature(id);
  if (entry == nullptr) return std::nullopt;
  // The result is ignored: if the reload fails or is skipped during acquisition, the range comes
  // from the limits cached earlier.
  reload(*entry);
  return get_numeric_range(*entry);
}

iidc2feature* iidc2regmap::present_feature(feature_id id) {
  iidc2feature* entry = feature(id);
  return entry != nullptr && entry->present() ? entry : nullptr;
}

std::optional<uint32_t> iidc2regmap::read_value(feature_id id) {
  iidc2feature* entry = feature(id);
  if (entry == nullptr) return std::nullopt;
  return get_int(*entry);
}

bool iidc2regmap::write_value(feature_id id, uint32_t value, int32_t timeoutMs) {
  iidc2feature* entry = feature(id);
  return entry != nullptr && set_int(*entry, value, timeoutMs);
}

// `bit` is a mask and not a bit number: a value of 0x5 with bit 0x4 switched off is written as
// 0x1. The word is read first so that the other bits keep their state, which means the feature
// must be readable as well.
bool iidc2regmap::change_bit(feature_id id, uint32_t bit, bool on, int32_t timeoutMs) {
  std::optional<uint32_t> value = read_value(id);
  if (!value) return false;
  return write_value(id, on ? (*value | bit) : (*value & ~bit), timeoutMs);
}

// The bits of a bit field that the camera lets change, freshly read.
std::optional<uint32_t> iidc2regmap::reloaded_bitmask(feature_id id) {
  iidc2feature* entry = present_feature(id);
  if (entry == nullptr) return std::nullopt;
  reload(*entry);
  const bitfield_cache* cache = std::get_if<bitfield_cache>(&entry->cache);
  // Empty stands for no answer, while a mask of 0 is a valid one: the camera lets no bit change.
  if (cache == nullptr) return std::nullopt;
  return cache->mask;
}

// Bit i for each listed register value the camera allows, freshly read; the mask may be empty.
std::optional<uint32_t> iidc2regmap::mask_of_values(feature_id id, std::span<const uint32_t> values) {
  iidc2feature* entry = present_feature(id);
  if (entry == nullptr) return std::nullopt;
  reload(*entry);
  uint32_t mask = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    // If the list is {0, 2, 5} and the camera allows 0 and 5, the mask is binary 101, which is 5.
    // The list may have at most 32 entries, the width of the mask. `allows` looks into an
    // enum_cache, so other kinds give 0.
    if (allows(id, values[i])) mask |= 1u << i;
  }
  return mask;
}

// The type (from 1) whose register value the feature holds.
std::optional<int32_t> iidc2regmap::type_of_value(feature_id id, std::span<const uint32_t> values) {
  std::optional<uint32_t> value = read_value(id);
  if (!value) return std::nullopt;
  for (size_t i = 0; i < values.size(); ++i) {
    // The first match wins if a value is listed twice. A register value that is not in the list
    // gives an empty result, just like a failed read.
    if (values[i] == *value) return static_cast<int32_t>(i + 1);
  }
  return std::nullopt;
}

bool iidc2regmap::is_writable(feature_id id) {
  iidc2feature* entry = feature(id);
  if (entry == nullptr) return false;
  // Refreshes the inquiry word so that the bit is current; when acquisition makes the reload skip,
  // the answer rests on the word stored earlier.
  reload(*entry);
  return entry->has(inquiry_bit::writable);
}

}  // namespace zyra

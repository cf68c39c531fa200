// Loading feature entries: the inquiry word, the kind's block of limits and capabilities, the
// update request that makes the camera refresh a current value, and the commits that several
// writes end with.
#include <cmath>

#include "iidc2/regmap/block_words.h"
#include "iidc2/regmap/register_map.h"

namespace zyra {

namespace {

// Fills the cached entries from the camera's register blocks and runs its commits. Loading all
// features passes each one to load_feature, which sets the address, checks the inquiry word, asks
// the camera for a fresh current value and calls reload, where the kind picks the loader. Later
// reloads use the same loaders, and those that fill a cache leave features not marked live alone
// during acquisition. An update request may start commits and timing reloads of its own. The group
// bases must be known before loading, since groups with a base of 0 are passed over.
constexpr uint32_t enum_block_bytes = 32;
constexpr uint32_t numeric_block_bytes = 32;
constexpr uint32_t bitfield_block_bytes = 20;
// The last rectangle word starts at +64, so 68 bytes cover the limits and the current rectangle in
// one block read.
constexpr uint32_t rect_block_bytes = 68;
constexpr uint32_t header_bytes = 8;
constexpr uint32_t word_bytes_count = 4;

constexpr uint32_t enum_first_cap = 12;
constexpr uint32_t enum_value = 28;
constexpr uint32_t numeric_numerator = 12;
constexpr uint32_t numeric_denominator = 16;
constexpr uint32_t numeric_limit_a = 20;
constexpr uint32_t numeric_limit_b = 24;
constexpr uint32_t numeric_raw_value = 28;
constexpr uint32_t bitfield_mask = 12;
constexpr uint32_t bitfield_value = 16;
constexpr uint32_t rect_first_position = 52;
// The rectangle's limit words in the order the record hands them out; a zero word sits at index 5.
constexpr std::array<uint32_t, limit_word_count> rect_limit_offsets = {32, 16, 20, 24, 28, 0, 36, 40, 44, 48};
// The 0 in the table above is a placeholder and not an offset; read as one, it would fetch the
// inquiry word.
constexpr uint32_t rect_zero_slot = 5;

constexpr uint32_t chain_continues = 0x80000000u;
constexpr uint32_t chain_value_mask = 0x7FFFFFFFu;
// A length chain longer than this is a camera that never ends it.
constexpr uint32_t chain_word_limit = 16;
constexpr uint32_t array_dimension_limit = 2;
constexpr uint32_t array_header_bytes = 16;
// These ten words stand at the start of the element area; region accesses skip them by adding 40.
constexpr uint32_t region_limit_bytes = 40;

constexpr uint32_t update_request = 4;
constexpr uint32_t commit_pending = 8;
constexpr uint32_t commit_done = 0;
constexpr uint32_t commit_start = 1;
constexpr int32_t lut_commit_timeout_ms = 15000;
constexpr int32_t commit_writes = 2;

constexpr std::array timing_features = {feature_id::acquisition_frame_interval, feature_id::exposure_time,
                                        feature_id::sensor_readout_time, feature_id::frame_blanking};

// Raw values and limits may be negative: 0xFFFFFFFF is -1 here.
int32_t signed_word(std::span<const uint8_t> bytes, uint32_t offset) {
  return static_cast<int32_t>(word_at(bytes, offset));
}

}  // namespace

numeric_scale make_numeric_scale(int32_t numerator, int32_t denominator, int32_t limitA, int32_t limitB) {
  numeric_scale scale{.numerator = numerator, .denominator = denominator, .limitA = limitA, .limitB = limitB};
  // A zero in either place or two equal numbers mean no scaling, which also keeps the division
  // below from dividing by zero. 1 and 4 give 0.25; 5 and 5 give an unscaled feature, whose reals
  // are truncated by raw_of_real.
  scale.scaled = numerator != 0 && denominator != 0 && numerator != denominator;
  scale.scale = scale.scaled ? static_cast<double>(numerator) / static_cast<double>(denominator) : 1.0;
  return scale;
}

// A block of another kind than the table expects is no feature of ours.
void iidc2regmap::store_inquiry(iidc2feature& entry, uint32_t word) {
  // Only the present bit is dropped and the rest of the word is kept. As loaders call this on each
  // reading of the word, a feature can also turn absent after its first load.
  if (kind_of_inquiry(word) != entry.kind) word &= ~static_cast<uint32_t>(inquiry_bit::present);
  entry.inquiry = flags<inquiry_bit>::from_word(word);
}

void iidc2regmap::load_all_features() {
  for (int32_t id = 0; id < iidc2_feature_count; ++id) {
    const iidc2featuredef* row = find_feature_row(static_cast<feature_id>(id));
    iidc2feature* entry = m_entries[static_cast<size_t>(id)].get();
    // Passes over ids without a table row or an entry, and groups whose base is 0.
    if (row == nullptr || entry == nullptr || m_groupBase[static_cast<size_t>(row->group)] == 0) continue;
    // The result is ignored, so one feature that fails to load does not hold up the others.
    load_feature(*entry, *row);
  }
  // Has to come after the loop: the counts are taken from the selectors' cached capabilities, and
  // the update requests need the inquiry words of the other features.
  count_io_lines_and_timers();
}

void iidc2regmap::count_io_lines_and_timers() {
  m_ioLineCount = io_line_count_from_caps();
  for (uint32_t line = 1; line <= m_ioLineCount; ++line) {
    // The selector decides which line the features below refer to, so it is written before their
    // update requests. If that write fails, the line is left out, as the requests would go to the
    // line selected before.
    if (!set_int(*feature(feature_id::io_line_selector), line)) continue;
    for (feature_id id :
         {feature_id::io_line_source, feature_id::io_line_source_expanded, feature_id::io_line_exposure_timing}) {
      // Only asks the camera to refresh; nothing is stored in these features' caches here. A
      // feature without the current_value bit is turned away inside the call.
      request_feature_update(*feature(id));
    }
  }
  m_timerCount = timer_count_from_caps();
  for (uint32_t timer = 0; timer < m_timerCount; ++timer) {
    if (!set_int(*feature(feature_id::timer_selector), timer)) continue;
    for (feature_id id : {feature_id::timer_delay, feature_id::timer_duration, feature_id::timer_trigger_source,
                          feature_id::timer_trigger_source_expanded}) {
      request_feature_update(*feature(id));
    }
  }
}

// Output lines have selector values 1 to 3; the count stops at the first one missing.
uint32_t iidc2regmap::io_line_count_from_caps() const {
  constexpr uint32_t most_lines = 3;
  if (!has(feature_id::io_line_selector)) return 0;
  uint32_t lines = 0;
  while (lines < most_lines && allows(feature_id::io_line_selector, lines + 1)) ++lines;
  // If the selector allows 1 and 3 but not 2, the answer is 1.
  return lines;
}

// Timers have selector values from 0; without value 0 the camera has none.
uint32_t iidc2regmap::timer_count_from_caps() const {
  constexpr uint32_t most_timers = 3;
  if (!has(feature_id::timer_selector) || !allows(feature_id::timer_selector, 0)) return 0;
  // Value 0 was checked above, so the count starts at 1 and doubles as the next value to test:
  // with 0 and 1 allowed but not 2, the result is 2.
  uint32_t timers = 1;
  while (timers < most_timers && allows(feature_id::timer_selector, timers)) ++timers;
  return timers;
}

// Answers from the cached capabilities without reading the camera, so it is as fresh as the last
// load. A feature whose cache is not an enum_cache allows nothing.
bool iidc2regmap::allows(feature_id id, uint32_t value) const {
  const iidc2feature* entry = feature(id);
  if (entry == nullptr) return false;
  const enum_cache* cache = std::get_if<enum_cache>(&entry->cache);
  return cache != nullptr && cache->allows(value);
}

bool iidc2regmap::load_feature(iidc2feature& entry, const iidc2featuredef& row) {
  entry.address = static_cast<uint32_t>(m_groupBase[static_cast<size_t>(row.group)] + row.offset);
  // Name and flags are set before the first test, so an entry has them even when its block cannot
  // be read.
  entry.name = row.name;
  entry.defFlags = row.defFlags;
  if (m_groupBase[static_cast<size_t>(row.group)] == 0 || entry.address == 0) return false;
  std::array<uint8_t, header_bytes> header{};
  // Eight bytes are enough to judge the inquiry word. The limits and capabilities are read only
  // after the kind has matched, so they are not taken from a block laid out differently.
  if (!read_block(entry.address, header)) return false;
  store_inquiry(entry, word_at(header, block_header_offset));
  if (!entry.present()) return false;
  // Uses the cached inquiry word of the image format selector, so that feature must be loaded
  // before the binning features for this to hold.
  const bool binning = (row.id == feature_id::binning_horizontal || row.id == feature_id::binning_vertical) &&
                       has(feature_id::image_format_selector) &&
                       feature(feature_id::image_format_selector)->has(inquiry_bit::writable);
  bool currentValue = false;
  // The request must come before the reload, which then finds the refreshed value in the block. If
  // it is refused or fails, the flag stays false and the loader leaves the cached current value as
  // it was.
  if (entry.has(inquiry_bit::current_value) && !binning) currentValue = request_feature_update(entry);
  if (!reload(entry, currentValue)) return false;
  // Comes after the reload because the probe starts from the lower limit and the scale that it has
  // just stored.
  if (row.defFlags.has(def_flag::probe_step) && entry.kind == IIDC2KIND_NUMERIC) probe_numeric_step(entry);
  if (binning) reset_binning_all_formats();
  return true;
}

bool iidc2regmap::reload(feature_id id, bool currentValue) {
  iidc2feature* entry = feature(id);
  return entry != nullptr && reload(*entry, currentValue);
}

bool iidc2regmap::reload(iidc2feature& entry, bool currentValue) {
  // Address 0 marks an entry that was never loaded.
  if (entry.address == 0) return false;
  // The loaders fetch the cache with std::get, which throws if the variant holds another form, so
  // kind and cache form must stay paired as make_feature_entry creates them.
  switch (entry.kind) {
    case IIDC2KIND_ENUM:
      return load_enum_feature(entry, currentValue);
    case IIDC2KIND_NUMERIC:
      return load_numeric_feature(entry, currentValue);
    case IIDC2KIND_BITFIELD:
      return load_bitfield_feature(entry, currentValue);
    case IIDC2KIND_RECT:
      return load_rect_feature(entry, currentValue);
    case IIDC2KIND_STRING:
    case IIDC2KIND_QUADLETS:
      return load_chain_feature(entry);
    case IIDC2KIND_ARRAY:
      return load_array_feature(entry, currentValue);
    case IIDC2KIND_REGIONS:
      return load_region_array_feature(entry);
    default:
      return load_plain_feature(entry);
  }
}

// While frames flow only the live features are read again; the rest keep their cache.
bool iidc2regmap::skips_reload(const iidc2feature& entry) const {
  // The loaders return true when this holds, so a successful reload does not prove that the camera
  // was read.
  return is_acquiring() && !entry.defFlags.has(def_flag::live);
}

bool iidc2regmap::load_enum_feature(iidc2feature& entry, bool currentValue) {
  if (skips_reload(entry)) return true;
  std::array<uint8_t, enum_block_bytes> block{};
  if (!read_block(entry.address, block)) return false;
  store_inquiry(entry, word_at(block, block_header_offset));
  enum_cache& cache = std::get<enum_cache>(entry.cache);
  std::array<uint32_t, enum_cap_words> words{};
  for (uint32_t i = 0; i < enum_cap_words; ++i) words[i] = word_at(block, enum_first_cap + word_bytes_count * i);
  // The normal order holds values 0 to 31 first; the cache holds them last.
  const bool reversed = m_optionFlags.has(map_option::reversed_caps);
  // Value 37 is bit 5 of caps[2], because 37 / 32 is 1 and the index runs down from 3. In the
  // normal order that word is the second of the block, in the reversed order the third.
  for (uint32_t i = 0; i < enum_cap_words; ++i) cache.caps[i] = reversed ? words[i] : words[enum_cap_words - 1 - i];
  const uint32_t value = word_at(block, enum_value);
  // A feature that reports no capabilities allows the value it holds.
  if (cache.caps == std::array<uint32_t, enum_cap_words>{} && value < enum_value_count) {
    // A held value of 37 sets caps[2] to 0x20. A value of 128 or more has no bit, so the
    // capabilities then stay empty and nothing is allowed.
    cache.caps[enum_cap_words - 1 - value / bits_per_word] = 1u << (value % bits_per_word);
  }
  // The word at +28 counts as current only after an update request; the fallback above uses it in
  // either case.
  if (currentValue) cache.value = value;
  return true;
}

bool iidc2regmap::load_numeric_feature(iidc2feature& entry, bool currentValue) {
  if (skips_reload(entry)) return true;
  std::array<uint8_t, numeric_block_bytes> block{};
  if (!read_block(entry.address, block)) return false;
  store_inquiry(entry, word_at(block, block_header_offset));
  numeric_cache& cache = std::get<numeric_cache>(entry.cache);
  // make_numeric_scale returns an override of 0, so a step found by probing would be lost at the
  // next reload unless it is saved here and put back below.
  const int32_t keptStep = cache.scale.stepOverride;
  cache.scale = make_numeric_scale(signed_word(block, numeric_numerator), signed_word(block, numeric_denominator),
                                   signed_word(block, numeric_limit_a), signed_word(block, numeric_limit_b));
  // Probing writes to the camera and is done only in load_feature; later loads rely on this copy.
  // A kept step below 1 stands for none.
  if (entry.defFlags.has(def_flag::probe_step) && keptStep >= 1) cache.scale.stepOverride = keptStep;
  if (currentValue) cache.value = signed_word(block, numeric_raw_value) * cache.scale.scale;
  return true;
}

bool iidc2regmap::load_bitfield_feature(iidc2feature& entry, bool currentValue) {
  if (skips_reload(entry)) return true;
  std::array<uint8_t, bitfield_block_bytes> block{};
  if (!read_block(entry.address, block)) return false;
  store_inquiry(entry, word_at(block, block_header_offset));
  bitfield_cache& cache = std::get<bitfield_cache>(entry.cache);
  cache.mask = word_at(block, bitfield_mask);
  if (currentValue) cache.value = word_at(block, bitfield_value);
  return true;
}

bool iidc2regmap::load_rect_feature(iidc2feature& entry, bool currentValue) {
  if (skips_reload(entry)) return true;
  std::array<uint8_t, rect_block_bytes> block{};
  if (!read_block(entry.address, block)) return false;
  store_inquiry(entry, word_at(block, block_header_offset));
  rect_cache& cache = std::get<rect_cache>(entry.cache);
  for (uint32_t i = 0; i < limit_word_count; ++i) {
    // Index 0 takes the word at +32 and index 1 the word at +16, so limits[i] is not the i-th
    // limit word of the block.
    cache.limits[i] = i == rect_zero_slot ? 0 : word_at(block, rect_limit_offsets[i]);
  }
  if (currentValue) {
    cache.current = {.hpos = word_at(block, rect_first_position),
                     .hsize = word_at(block, rect_first_position + word_bytes_count),
                     .vpos = word_at(block, rect_first_position + 2 * word_bytes_count),
                     .vsize = word_at(block, rect_first_position + 3 * word_bytes_count)};
  }
  return true;
}

// Serves the loaders that do not read the block's first word with the rest. A feature once marked
// absent is not read again here, and a failed read keeps the earlier word.
void iidc2regmap::refresh_inquiry(iidc2feature& entry) {
  if (!entry.present()) return;
  if (std::optional<uint32_t> word = read_register(entry.address)) store_inquiry(entry, *word);
}

// Words from `first` on until one has bit 31 clear; its low bits are the answer.
std::optional<uint32_t> iidc2regmap::read_length_chain(uint64_t first, uint32_t& wordsRead) {
  // On success wordsRead includes the word that ended the chain, and callers use it to find what
  // follows. The words 0x80000005 and 0x00000010 give 16 with wordsRead at 2; the 5 of the first
  // word is not used. After a failure the count has no meaning.
  for (wordsRead = 1; wordsRead <= chain_word_limit; ++wordsRead) {
    std::optional<uint32_t> word = read_register(first + word_bytes_count * (wordsRead - 1));
    if (!word) return std::nullopt;
    if ((*word & chain_continues) == 0) return *word & chain_value_mask;
  }
  return std::nullopt;
}

bool iidc2regmap::load_chain_feature(iidc2feature& entry) {
  if (skips_reload(entry)) return true;
  refresh_inquiry(entry);
  uint32_t words = 0;
  std::optional<uint32_t> length = read_length_chain(entry.address + block_body_offset, words);
  // The cache is written only after the chain has been read to its end, so a failure keeps the
  // earlier length and address.
  if (!length) return false;
  // With a chain of one word the data begins at +16, with two words at +20.
  std::get<chain_cache>(entry.cache) = {.length = *length,
                                        .dataAddress = entry.address + block_body_offset + word_bytes_count * words};
  return true;
}

bool iidc2regmap::load_array_feature(iidc2feature& entry, bool currentValue) {
  if (skips_reload(entry)) return true;
  refresh_inquiry(entry);
  std::array<uint32_t, array_dimension_limit> dimensions{};
  uint32_t words = 0;
  // The increment also runs after the last word, so `words` ends as the number of dimensions. The
  // words 0x80000010 and 0x00000003 describe 16 rows of 3 and put the header at +20.
  for (bool more = true; more; ++words) {
    // A second word that still announces another one ends the load, before the index could leave
    // the array.
    if (words == array_dimension_limit) return false;
    std::optional<uint32_t> word = read_register(entry.address + block_body_offset + word_bytes_count * words);
    if (!word) return false;
    dimensions[words] = *word & chain_value_mask;
    more = (*word & chain_continues) != 0;
  }
  const uint64_t headerAddress = entry.address + block_body_offset + word_bytes_count * words;
  std::array<uint8_t, array_header_bytes> header{};
  if (!read_block(headerAddress, header)) return false;
  // The cache is touched only from here on, so a failed read above leaves the earlier scale,
  // dimensions and header address in place.
  array_cache& cache = std::get<array_cache>(entry.cache);
  cache.scale =
      make_numeric_scale(signed_word(header, 0), signed_word(header, word_bytes_count),
                         signed_word(header, 2 * word_bytes_count), signed_word(header, 3 * word_bytes_count));
  cache.dimensionWords = words;
  cache.dimensions = dimensions;
  cache.headerAddress = headerAddress;
  // Without a fresh update the rows are not read, and cachedRows keeps its earlier count, which is
  // 0 for a new entry.
  if (!currentValue) return true;
  // Only the first word of each row is cached: with 16 rows of 3, the reads lie 12 bytes apart.
  const uint32_t stride = words > 1 ? dimensions[1] : 1;
  cache.cachedRows = std::min<uint32_t>(dimensions[0], array_cached_rows);
  for (uint32_t row = 0; row < cache.cachedRows; ++row) {
    std::optional<uint32_t> raw =
        read_register(headerAddress + array_header_bytes + word_bytes_count * static_cast<uint64_t>(row) * stride);
    // A row that cannot be read keeps its earlier value, or 0 in a new entry, and the load goes
    // on.
    if (raw) cache.values[row] = static_cast<int32_t>(*raw) * cache.scale.scale;
  }
  return true;
}

bool iidc2regmap::load_region_array_feature(iidc2feature& entry, bool /*currentValue*/) {
  if (skips_reload(entry)) return true;
  refresh_inquiry(entry);
  uint32_t words = 0;
  std::optional<uint32_t> count = read_length_chain(entry.address + block_body_offset, words);
  if (!count) return false;
  // Despite its name this address is where the limit words start; the elements follow 40 bytes
  // later, and get_region and set_region add that distance.
  const uint64_t elementBase = entry.address + block_body_offset + word_bytes_count * words;
  std::array<uint8_t, region_limit_bytes> limits{};
  if (!read_block(elementBase, limits)) return false;
  regions_cache& cache = std::get<regions_cache>(entry.cache);
  for (uint32_t i = 0; i < limit_word_count; ++i) cache.limits[i] = word_at(limits, word_bytes_count * i);
  cache.count = *count;
  cache.elementBase = elementBase;
  return true;
}

bool iidc2regmap::load_plain_feature(iidc2feature& entry, bool /*currentValue*/) {
  // Not held back during acquisition, unlike the loaders above. The result is always true, so a
  // failed register read only shows as an unchanged inquiry word.
  refresh_inquiry(entry);
  return true;
}

bool iidc2regmap::write_feature_control(iidc2feature& entry, uint32_t value) {
  constexpr uint32_t control_byte_mask = 0xFF;
  if (!entry.present()) return false;
  // Only the low byte is passed on and the upper bits go out as 0, so 0x104 is written as 4.
  // Presence is the only condition; the writable bit is not asked for.
  if (!write_register(entry.address + block_control_offset, value & control_byte_mask)) return false;
  if (entry.defFlags.has(def_flag::reload_timing)) reload_timing_features();
  return true;
}

std::optional<uint8_t> iidc2regmap::read_feature_control(iidc2feature& entry) {
  if (!entry.present()) return std::nullopt;
  std::optional<uint32_t> word = read_register(entry.address + block_control_offset);
  if (!word) return std::nullopt;
  return static_cast<uint8_t>(*word);
}

bool iidc2regmap::request_feature_update(iidc2feature& entry) {
  if (!entry.has(inquiry_bit::current_value)) return false;
  if (!write_feature_control(entry, update_request)) return false;
  // The byte itself is not looked at, but a failed read ends the update before any of the commits
  // below.
  if (!read_feature_control(entry)) return false;
  // What the camera recomputed after the update is committed again; those answers do not count.
  if (entry.defFlags.has(def_flag::reapply_format)) apply_image_format();
  if (entry.defFlags.has(def_flag::reapply_lut)) apply_lut();
  // write_feature_control has already done this once; the second reload also picks up limits that
  // the commits just above may have moved.
  if (entry.defFlags.has(def_flag::reload_timing)) reload_timing_features();
  if (entry.defFlags.has(def_flag::reapply_rtgc)) apply_rtgc();
  return true;
}

// A camera whose step is not its scale answers a write of the lower limit plus one with the next
// value it can take.
void iidc2regmap::probe_numeric_step(iidc2feature& entry) {
  numeric_cache* cache = std::get_if<numeric_cache>(&entry.cache);
  // At any other scale the step is the scale itself, so there is nothing to find.
  if (cache == nullptr || cache->scale.scale != 1.0) return;
  const uint64_t valueAddress = entry.address + numeric_raw_value;
  std::optional<uint32_t> before = read_register(valueAddress);
  if (!before) return;
  // With a lower limit of 16 this writes 17. A camera that moves in steps of 4 then reads 20,
  // which gives a step of 4; one that reads 17 has a step of 1 and needs no override.
  if (!write_register(valueAddress, static_cast<uint32_t>(cache->scale.limitA + 1))) return;
  if (std::optional<uint32_t> after = read_register(valueAddress)) {
    // The difference of two 32-bit numbers may not fit into 32 bits, so it is formed in 64.
    const int64_t step = static_cast<int64_t>(static_cast<int32_t>(*after)) - cache->scale.limitA;
    if (step != 1) cache->scale.stepOverride = static_cast<int32_t>(step);
  }
  // Puts the old value back even if the read after the trial write failed, so that probing leaves
  // the setting as it was.
  write_register(valueAddress, *before);
}

bool iidc2regmap::reload_timing_features() {
  // Failed reloads are ignored and the answer is true in any case. During acquisition only those
  // marked live are read.
  for (feature_id id : timing_features) reload(id);
  return true;
}

// Reads 0 when committed and 8 while changes wait; each 8 is answered with a write of 1, twice at most.
bool iidc2regmap::run_commit(feature_id id, bool needsValueOne, int32_t writeTimeoutMs) {
  iidc2feature* entry = feature(id);
  if (entry == nullptr || !entry->present()) return false;
  // Checked for the two commits that ask for it; the cached capabilities have to list the start
  // value, otherwise nothing is read or written.
  if (needsValueOne && !allows(id, commit_start)) return false;
  for (int32_t writes = 0;; ++writes) {  // ends by the second write at the latest
    std::optional<uint32_t> state = get_int(*entry);
    // A state of 0 succeeds, at the first reading without any write. A failed read fails, since an
    // empty optional does not equal 0, and so does any state other than 0 or 8.
    if (!state || *state != commit_pending) return state == commit_done;
    // Goes straight to the register, so neither the writable test nor the timing reload of set_int
    // takes part.
    if (!write_register(entry->address + enum_value, commit_start, writeTimeoutMs)) return false;
    // States 8, then 0 give success after one write. States 8, then 8 lead to a second write and a
    // failure, as the state is not read a third time.
    if (writes + 1 == commit_writes) return false;
  }
}

bool iidc2regmap::apply_image_format() {
  if (!run_commit(feature_id::apply_image_format, false, no_timeout)) return false;
  // The limits of the frame interval may differ under the new format. The reload's result is
  // ignored, so the commit still counts as done if it fails.
  reload(feature_id::acquisition_frame_interval);
  return true;
}

// The longer timeout applies to each of the writes, so two of them may take up to twice as long;
// the state reads do not receive it.
bool iidc2regmap::apply_lut() { return run_commit(feature_id::lut_value_control, true, lut_commit_timeout_ms); }

bool iidc2regmap::apply_rtgc() { return run_commit(feature_id::real_time_gain_correction_control, true, no_timeout); }

}  // namespace zyra

/*
 * Simulates a sensor that describes itself through a 104-byte record, a description text and
 * numbered items holding blocks, integers or reals. The constructor lays out the record from the
 * model and seeds the maps; the get and set methods then serve requests from them, returning false
 * for whatever is refused or unknown. Items listed in m_refused fail in all four of get_block,
 * set_block, get_value and set_value, and likewise in the two for reals. The const readers at the
 * end skip that list and show what the sensor really holds. Each public method shown takes m_lock,
 * apart from the constructor and round_exposure.
 */
#include "sim/cameras/described_sensor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zyra/bridge.h"

namespace zyra::sim {

namespace {

// The bridge settings by index, with the range each reports.
struct setting_range {
  int32_t index;
  int32_t min, max, step;
};
constexpr std::array<setting_range, 4> k_settings{{{2, 0, 255, 1}, {18, 0, 4095, 1}, {24, 0, 100, 1}, {26, 1, 16, 1}}};

// Callers spell out T so that the width written follows the record's layout and not the type of
// the model's member. The offset plus the size of T must stay within the 104 bytes.
template <class T>
void put(std::array<uint8_t, 104>& record, std::size_t offset, T value) {
  std::memcpy(record.data() + offset, &value, sizeof value);
}

constexpr double k_ms = 0.001;
constexpr double k_us = 0.000001;
constexpr int32_t k_region_words = 6;
constexpr int32_t k_header_words = 2;
// The bytes of the blocks that carry an index or a value in and out.
constexpr int32_t k_attr_bytes = 16;
// Two 32-bit words: the index, then the value.
constexpr int32_t k_value_bytes = 8;
// The index takes the first 4 bytes and the limit is a double at byte 8, which leaves 4 bytes
// between them unused.
constexpr int32_t k_limit_bytes = 16;
// A double at byte 0 and a 32-bit direction at byte 8; the last 4 bytes are not read.
constexpr int32_t k_round_bytes = 16;
constexpr int32_t k_region_bytes = k_region_words * 4;

// The length a block of `item` needs, or 0 where any length does.
int32_t needed_bytes(int32_t item) {
  switch (item) {
    case GRABITEM_FPS_ATTR_BY_INDEX:
      return k_attr_bytes;
    case GRABITEM_FPS_VALUE_BY_INDEX:
      return k_value_bytes;
    case GRABITEM_FPS_EXPOSURE_LIMIT:
      return k_limit_bytes;
    case GRABITEM_FPS_ROUND_EXPOSURE:
      return k_round_bytes;
    case GRABITEM_FPS_REGION:
      return k_region_bytes;
    default:
      return 0;
  }
}

}  // namespace

described_sensor::described_sensor(const described_model& model) : m_model(model), m_description(model.description) {
  // The record opens with its own length. Offsets are fixed by hand: the two doubles sit at 56 and
  // 64, on 8-byte boundaries, and the words at 28, 52, 76, 88 and 100 are not written here.
  put<int32_t>(m_record, 0, 104);
  put<int32_t>(m_record, 4, model.width);
  put<int32_t>(m_record, 8, model.height);
  put<int32_t>(m_record, 12, model.bits);
  put<int32_t>(m_record, 16, model.exposureStep);
  put<uint32_t>(m_record, 20, model.binningCaps);
  put<uint32_t>(m_record, 24, model.triggerCaps);
  put<uint32_t>(m_record, 32, model.lineBundle);
  put<uint32_t>(m_record, 36, model.lineBundleHeights);
  put<int32_t>(m_record, 40, model.multilineRows);
  put<int32_t>(m_record, 44, model.multilineOffset);
  put<int32_t>(m_record, 48, model.multilineExtra);
  put<double>(m_record, 56, model.targetMax);
  put<double>(m_record, 64, model.targetMin);
  put<int32_t>(m_record, 72, model.setting24);
  put<int32_t>(m_record, 80, model.multiFrameMax);
  put<int32_t>(m_record, 84, model.lutPages);
  put<uint32_t>(m_record, 92, model.bitDepthMask);
  put<uint32_t>(m_record, 96, model.exposureCaps);
  // The items seeded here and below are the ones get_real and get_value can answer before anything
  // is set; others return false until a write adds them.
  m_reals[GRABITEM_FPS_EXPOSURE_TIME] = 0.1;
  m_reals[GRABITEM_FPS_SENSOR_TEMPERATURE] = -19.96;
  m_reals[GRABITEM_FPS_TEMPERATURE_TARGET] = -20;
  m_values[GRABITEM_FPS_COOLING_CAPS] = model.coolingCaps;
  m_values[GRABITEM_FPS_COOLER] = 1;
  m_values[GRABITEM_CONNECTION_STATE] = 2;  // online
  // One above the minimum stays within each range: index 2 starts at 1 and index 26 at 2.
  for (const setting_range& setting : k_settings) m_settings[setting.index] = setting.min + 1;
}

// Changes only what the next camera info block shows. The checks go on using the model, so a
// changed trigger word does not alter which trigger codes are taken.
void described_sensor::set_record_word(std::size_t offset, int32_t value) {
  std::lock_guard lock(m_lock);
  put<int32_t>(m_record, offset, value);
}

// A negative direction rounds down, any other up. With a step of 1 microsecond, 0.0123456 s is
// 12345.6 steps and becomes 0.012345 or 0.012346. It takes no lock, since get_block and set_real
// call it with m_lock held.
double described_sensor::round_exposure(double seconds, int32_t direction) const {
  const double step = m_model.exposureStep * (m_model.microseconds ? k_us : k_ms);
  if (step <= 0) return seconds;
  const double steps = seconds / step;
  // The 1e-9 absorbs division error: a time already on the grid may come out a hair above a whole
  // number of steps, and ceil would then push it a full step further.
  return (direction < 0 ? std::floor(steps + 1e-9) : std::ceil(steps - 1e-9)) * step;
}

bool described_sensor::get_block(int32_t item, void* data, int32_t length) {
  std::lock_guard lock(m_lock);
  if (m_refused.count(item) != 0 || data == nullptr || length < needed_bytes(item)) return false;
  // The cast cannot wrap: needed_bytes is never below 0, so a negative length has already been
  // refused.
  const auto room = static_cast<std::size_t>(length);
  switch (item) {
    case GRABITEM_FPS_CAMERA_INFO:
      // A shorter block gets the first bytes of the record; in a longer one the bytes past 104 are
      // left as they were.
      std::memcpy(data, m_record.data(), std::min(room, m_record.size()));
      return true;
    case GRABITEM_FPS_DESCRIPTION: {
      // Up to 256 bytes as the bridge keeps them, with no terminator when the text fills them.
      std::memset(data, 0, room);
      std::memcpy(data, m_description.data(), std::min(room, m_description.size()));
      return true;
    }
    case GRABITEM_FPS_ATTR_BY_INDEX: {
      int32_t words[4];
      // The caller puts the index in the first word and the answer fills the other three: index 18
      // comes back as 18, 0, 4095, 1.
      std::memcpy(words, data, sizeof words);
      for (const setting_range& setting : k_settings) {
        if (setting.index != words[0]) continue;
        words[1] = setting.min;
        words[2] = setting.max;
        words[3] = setting.step;
        std::memcpy(data, words, sizeof words);
        return true;
      }
      return false;
    }
    case GRABITEM_FPS_VALUE_BY_INDEX: {
      int32_t words[2];
      std::memcpy(words, data, sizeof words);
      const auto found = m_settings.find(words[0]);
      if (found == m_settings.end()) return false;
      words[1] = found->second;
      std::memcpy(data, words, sizeof words);
      return true;
    }
    case GRABITEM_FPS_EXPOSURE_LIMIT: {
      if (!m_model.exposureLimits) return false;
      int32_t index = 0;
      std::memcpy(&index, data, sizeof index);
      // The index picks one of the model's three limits; with limits 0.0005, 5 and 0.000001, index
      // 1 answers 5.
      if (index < 0 || index > 2) return false;
      const double limit = (*m_model.exposureLimits)[static_cast<std::size_t>(index)];
      std::memcpy(static_cast<uint8_t*>(data) + 8, &limit, sizeof limit);
      return true;
    }
    case GRABITEM_FPS_ROUND_EXPOSURE: {
      double value = 0;
      int32_t direction = 0;
      std::memcpy(&value, data, sizeof value);
      std::memcpy(&direction, static_cast<uint8_t*>(data) + 8, sizeof direction);
      value = round_exposure(value, direction);
      std::memcpy(data, &value, sizeof value);
      return true;
    }
    case GRABITEM_FPS_TEMPERATURE_RANGE: {
      const double range[3] = {-40, 40, 0.1};
      // All three doubles need 24 bytes; a block of 16 gets the first two.
      std::memcpy(data, range, std::min(room, sizeof range));
      return true;
    }
    default:
      return false;
  }
}

bool described_sensor::set_block(int32_t item, const void* data, int32_t length) {
  std::lock_guard lock(m_lock);
  if (m_refused.count(item) != 0 || data == nullptr || length < needed_bytes(item)) return false;
  switch (item) {
    case GRABITEM_FPS_VALUE_BY_INDEX: {
      int32_t words[2];
      std::memcpy(words, data, sizeof words);
      // Only indexes seeded by the constructor can be written, so a write never adds a setting.
      if (m_settings.count(words[0]) == 0) return false;
      m_settings[words[0]] = words[1];
      return true;
    }
    case GRABITEM_FPS_REGION:
      m_region.assign(static_cast<const int32_t*>(data), static_cast<const int32_t*>(data) + k_region_words);
      return true;
    case GRABITEM_FPS_MULTILINE_REGIONS: {
      // The count and the bundle limit, then a pair for each region behind them.
      const auto* words = static_cast<const int32_t*>(data);
      const int32_t count = words[0];
      // A model with 4 rows takes 1 to 4 regions; a refused count leaves the regions stored
      // earlier in place.
      if (count < 1 || count > m_model.multilineRows) return false;
      m_multiline.assign(words, words + k_header_words + 2 * count);
      return true;
    }
    default:
      return false;
  }
}

// On false, value is left untouched.
bool described_sensor::get_value(int32_t item, int32_t& value) {
  std::lock_guard lock(m_lock);
  if (m_refused.count(item) != 0) return false;
  const auto found = m_values.find(item);
  if (found == m_values.end()) return false;
  value = found->second;
  return true;
}

bool described_sensor::set_value(int32_t item, int32_t value) {
  std::lock_guard lock(m_lock);
  if (m_refused.count(item) != 0) return false;
  // Only codes the model lists are taken. Each one accepted joins m_codes, repeats included, so
  // the order of sending is kept while m_values holds just the latest.
  if (item == GRABITEM_FPS_TRIGGER_CODE) {
    if (m_model.triggerCodes.count(value) == 0) return false;
    m_codes.push_back(value);
  }
  m_values[item] = value;
  return true;
}

bool described_sensor::get_real(int32_t item, double& value) {
  std::lock_guard lock(m_lock);
  if (m_refused.count(item) != 0) return false;
  const auto found = m_reals.find(item);
  if (found == m_reals.end()) return false;
  value = found->second;
  return true;
}

bool described_sensor::set_real(int32_t item, double value) {
  std::lock_guard lock(m_lock);
  if (m_refused.count(item) != 0) return false;
  // Direction 0 rounds up, so a later get_real returns the time on the sensor's grid, which can be
  // longer than the one sent.
  if (item == GRABITEM_FPS_EXPOSURE_TIME) value = round_exposure(value, 0);
  m_reals[item] = value;
  return true;
}

std::optional<int32_t> described_sensor::value(int32_t item) const {
  std::lock_guard lock(m_lock);
  const auto found = m_values.find(item);
  return found == m_values.end() ? std::nullopt : std::optional<int32_t>(found->second);
}

std::optional<double> described_sensor::real(int32_t item) const {
  std::lock_guard lock(m_lock);
  const auto found = m_reals.find(item);
  return found == m_reals.end() ? std::nullopt : std::optional<double>(found->second);
}

std::vector<int32_t> described_sensor::region() const {
  std::lock_guard lock(m_lock);
  return m_region;
}

std::vector<int32_t> described_sensor::multiline_regions() const {
  std::lock_guard lock(m_lock);
  return m_multiline;
}

// An unknown index gives 0, which cannot be told apart from a setting that holds 0.
int32_t described_sensor::setting(int32_t index) const {
  std::lock_guard lock(m_lock);
  const auto found = m_settings.find(index);
  return found == m_settings.end() ? 0 : found->second;
}

std::vector<int32_t> described_sensor::trigger_codes_sent() const {
  std::lock_guard lock(m_lock);
  return m_codes;
}

}  // namespace zyra::sim

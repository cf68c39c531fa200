// The camera state's small table of keyed values: value codes the view learns for one camera type,
// kept sorted by key and subkey. A key of 0 ends the table, so it is never a real key.

#include <algorithm>

#include "vexa/commands/camera_state.h"

namespace zyra {

namespace {

// Only this camera type fills the table.
constexpr int32_t k_keyed_type = 37;
// The key whose subkeys are the offered values of the keyed range.
constexpr int32_t k_range_key = 3;

bool sorts_after(const vexa_keyedvalue& entry, int32_t key, int32_t subkey) {
  return entry.key == 0 || entry.key > key || (entry.key == key && entry.subkey > subkey);
}

}  // namespace

void vexa_camstate::set_keyedvalue(int32_t value, int32_t key, int32_t subkey) {
  auto used_end = std::find_if(m_keyedValues.begin(), m_keyedValues.end(),
                               [](const vexa_keyedvalue& entry) { return entry.key == 0; });
  for (auto entry = m_keyedValues.begin(); entry != used_end; ++entry) {
    if (entry->key == key && entry->subkey == subkey) {
      entry->value = value;
      return;
    }
  }
  auto place = std::find_if(m_keyedValues.begin(), m_keyedValues.end(),
                            [&](const vexa_keyedvalue& entry) { return sorts_after(entry, key, subkey); });
  // A full table keeps its entries when the new one would sort last.
  if (place == m_keyedValues.end()) return;
  std::move_backward(place, m_keyedValues.end() - 1, m_keyedValues.end());
  *place = {.value = value, .key = key, .subkey = subkey};
}

bool vexa_camstate::get_keyedvalue_range(double& min, double& max, double& step) const {
  if (m_typeCode != k_keyed_type) return false;
  auto first = std::find_if(m_keyedValues.begin(), m_keyedValues.end(),
                            [](const vexa_keyedvalue& entry) { return entry.key == 0 || entry.key == k_range_key; });
  if (first == m_keyedValues.end() || first->key != k_range_key) return false;
  int32_t low = first->subkey;
  int32_t high = first->subkey;
  int32_t smallest_step = 0;
  for (auto entry = first + 1; entry != m_keyedValues.end() && entry->key == k_range_key; ++entry) {
    int32_t difference = entry->subkey - (entry - 1)->subkey;
    if (smallest_step == 0 || smallest_step > difference) smallest_step = difference;
    low = std::min(low, entry->subkey);
    high = std::max(high, entry->subkey);
  }
  min = low;
  max = high;
  step = smallest_step;
  return true;
}

bool vexa_camstate::has_keyedvalue_key(int32_t key) const {
  if (m_typeCode != k_keyed_type) return false;
  for (const vexa_keyedvalue& entry : m_keyedValues) {
    if (entry.key == 0) return false;
    if (entry.key == key) return true;
  }
  return false;
}

std::optional<int32_t> vexa_camstate::find_keyedvalue(int32_t key, int32_t subkey) const {
  for (const vexa_keyedvalue& entry : m_keyedValues) {
    if (entry.key == 0) break;
    if (entry.key == key && entry.subkey == subkey) return entry.value;
  }
  return std::nullopt;
}

}  // namespace zyra

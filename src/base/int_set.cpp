#include "base/int_set.h"

#include <algorithm>

namespace zyra {

void intset::insert(int32_t value) {
  const auto place = std::lower_bound(m_values.begin(), m_values.end(), value);
  if (place != m_values.end() && *place == value) return;
  const auto index = place - m_values.begin();
  if (m_values.size() == m_values.capacity()) m_values.reserve(m_values.size() + k_growth);
  m_values.insert(m_values.begin() + index, value);
}

void intset::insert_range(int32_t first, int32_t last) {
  for (int64_t value = first; value <= last; ++value) insert(static_cast<int32_t>(value));
}

bool intset::fill_range(int32_t first, int32_t last, int32_t step) {
  m_values.clear();
  if (last < first || step < 1) return false;
  // Counted in 64 bits, so a range that ends near the top of int32 cannot wrap.
  for (int64_t value = first; value <= last; value += step) insert(static_cast<int32_t>(value));
  return true;
}

bool intset::step(int32_t& value, int32_t n) const {
  const auto place = std::lower_bound(m_values.begin(), m_values.end(), value);
  const int64_t at = place - m_values.begin();
  const bool found = place != m_values.end() && *place == value;
  if (n == 0) return found;
  // Between elements, "one up" is the element at the insertion point itself.
  const int64_t target = found || n < 0 ? at + n : at + n - 1;
  if (target < 0 || target >= count()) return false;
  value = m_values[static_cast<std::size_t>(target)];
  return true;
}

}  // namespace zyra

// A set of integers kept ascending without duplicates: the allowed values of a camera setting,
// through which a value can be stepped up or down.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zyra {

class intset {
 public:
  // Room grows by this many values at a time.
  static constexpr std::size_t k_growth = 8;

  int32_t count() const { return static_cast<int32_t>(m_values.size()); }
  std::size_t capacity() const { return m_values.capacity(); }
  std::span<const int32_t> values() const { return m_values; }
  bool empty() const { return m_values.empty(); }
  void clear() { m_values.clear(); }

  // Puts the value at its place; a value already present changes nothing.
  void insert(int32_t value);
  // Every integer from first to last.
  void insert_range(int32_t first, int32_t last);
  // Replaces the set by first, first + step, ... up to last; false, with the set empty, for an empty
  // range or a step below 1.
  bool fill_range(int32_t first, int32_t last, int32_t step);

  // Moves the value n places through the set. A value in the set moves to the element n away
  // (n = 0 keeps it); a value between elements moves to the n-th element above or below it, so +1
  // is the smallest above and -1 the largest below, and n = 0 fails. False, with the value
  // unchanged, when the move leaves the set.
  bool step(int32_t& value, int32_t n) const;

 private:
  std::vector<int32_t> m_values;
};

// The count of a set that may be missing.
inline int32_t intset_count(const intset* set) { return set == nullptr ? 0 : set->count(); }

}  // namespace zyra

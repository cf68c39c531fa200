// The effective-property list of a view: the readable or writable properties in ascending
// table-index order, with an index by catalogue id beside it, so that a lookup by id finds its
// first entry without walking the list. Both change together, only as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "viewcore/view_types.h"

namespace zyra {

class effective_list {
 public:
  using const_iterator = std::vector<effective_entry>::const_iterator;

  // The entries, in ascending table-index order; the index is built from them.
  void assign(std::vector<effective_entry> entries);
  void clear();
  // Gives the memory back as well.
  void release();

  size_t size() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }
  const effective_entry& operator[](size_t position) const { return m_entries[position]; }
  const_iterator begin() const { return m_entries.begin(); }
  const_iterator end() const { return m_entries.end(); }

  // The answer of `first_of` for an id that no entry has.
  static constexpr size_t none = SIZE_MAX;

  // The position of the first entry whose id has the catalogue id `catalogue` (element and view
  // bits clear); `none` when no entry has it. A plain number rather than an optional one: this is
  // on every property request, and an optional answer goes back through memory in two parts that
  // the caller reads as one, which stalls the read. Not const: it keeps the last id found, since a
  // host mostly asks for one property again and again. Lookups run under the view mutex.
  size_t first_of(uint32_t catalogue);

 private:
  // The first position of each catalogue id, ordered by id.
  struct first_entry {
    uint32_t catalogue;
    uint32_t position;
  };
  std::vector<effective_entry> m_entries;
  std::vector<first_entry> m_firsts;
  first_entry m_lastFound{};
  bool m_haveLast = false;
};

}  // namespace zyra

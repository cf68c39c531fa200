#include "viewcore/effective_list.h"

#include <algorithm>
#include <utility>

#include "viewcore/property_ids.h"

namespace zyra {

void effective_list::assign(std::vector<effective_entry> entries) {
  m_entries = std::move(entries);
  m_firsts.clear();
  m_haveLast = false;
  m_firsts.reserve(m_entries.size());
  for (size_t position = 0; position < m_entries.size(); ++position) {
    const uint32_t catalogue = static_cast<uint32_t>(m_entries[position].id) & prop_id_bits::catalogue;
    m_firsts.push_back({.catalogue = catalogue, .position = static_cast<uint32_t>(position)});
  }
  // Stable, so that of several entries with one id the earliest comes first and stays.
  std::ranges::stable_sort(m_firsts, {}, &first_entry::catalogue);
  // std::ranges::unique of this standard library does not compile with clang.
  const auto same_catalogue = [](const first_entry& a, const first_entry& b) { return a.catalogue == b.catalogue; };
  m_firsts.erase(std::unique(m_firsts.begin(), m_firsts.end(), same_catalogue), m_firsts.end());
}

void effective_list::clear() {
  m_entries.clear();
  m_firsts.clear();
  m_haveLast = false;
}

void effective_list::release() {
  clear();
  m_entries.shrink_to_fit();
  m_firsts.shrink_to_fit();
}

size_t effective_list::first_of(uint32_t catalogue) {
  if (m_haveLast && m_lastFound.catalogue == catalogue) return m_lastFound.position;
  const auto found = std::ranges::lower_bound(m_firsts, catalogue, {}, &first_entry::catalogue);
  if (found == m_firsts.end() || found->catalogue != catalogue) return none;
  m_lastFound = *found;
  m_haveLast = true;
  return found->position;
}

}  // namespace zyra

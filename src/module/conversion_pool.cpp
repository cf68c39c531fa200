/*
 * Carves one zeroed block into equal buffers and lends them to threads by id. Entries stay sorted
 * by last use, with free ones behind the used ones, so the back is the one to reassign. With
 * keeping on, free() can set the block and its entries aside for a later allocate() of the same
 * total.
 */
#include "module/conversion_pool.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "base/clock.h"
#include "platform/thread.h"

namespace zyra {

conversion_pool::conversion_pool() { m_mutex.create(); }

bool conversion_pool::allocate(int32_t count, int64_t first_bytes) {
  sync_lock guard(m_mutex);
  // The division keeps the product below in range: with count 4, a first_bytes above INT64_MAX / 4
  // is refused before multiplying.
  if (count < 1 || first_bytes < 0 || first_bytes > INT64_MAX / count) return false;
  const int64_t total = static_cast<int64_t>(count) * first_bytes;
  std::unique_ptr<uint8_t[]> block;
  if (m_keptBlock && m_keptBytes == total) {
    // Only a buffer that was handed out can hold anything but zeros.
    block = std::move(m_keptBlock);
    // Equal totals can have other shapes: 4 buffers of 100 bytes may return as 2 of 200, so the
    // zeroing goes by the kept entries and their size.
    for (const entry& kept : m_keptEntries)
      if (kept.handed_out) std::memset(kept.first, 0, static_cast<size_t>(m_keptEntryBytes));
    m_keptEntries.clear();
  } else {
    m_keptBlock.reset();  // a kept block of another size goes before the new one is taken
    m_keptEntries.clear();
    block.reset(new (std::nothrow) uint8_t[static_cast<size_t>(total)]());
  }
  if (!block) return false;
  m_firstBlock = std::move(block);
  m_secondBlock.reset();
  m_firstBytes = first_bytes;
  m_secondBytes = 0;
  m_entries.assign(static_cast<size_t>(count), entry{});
  for (int32_t i = 0; i < count; ++i) m_entries[i].first = m_firstBlock.get() + i * first_bytes;
  return true;
}

void conversion_pool::clear() {
  sync_lock guard(m_mutex);
  const size_t count = m_entries.size();
  if (m_firstBlock) std::memset(m_firstBlock.get(), 0, static_cast<size_t>(count * m_firstBytes));
  if (m_secondBlock) std::memset(m_secondBlock.get(), 0, static_cast<size_t>(count * m_secondBytes));
  // handed_out stays set, since a thread may still write through its old pointer and the block may
  // be kept later.
  for (entry& e : m_entries) {
    e.thread_id = 0;
    e.last_use_ms = 0;
  }
}

void conversion_pool::free() {
  sync_lock guard(m_mutex);
  if (m_keepBlock && !m_keptBlock && m_firstBlock) {
    // Computed before the move below takes the entries away.
    m_keptBytes = static_cast<int64_t>(m_entries.size()) * m_firstBytes;
    m_keptEntryBytes = m_firstBytes;
    m_keptEntries = std::move(m_entries);  // they tell which buffers to zero again
    m_keptBlock = std::move(m_firstBlock);
  }
  m_entries.clear();
  m_firstBlock.reset();
  m_secondBlock.reset();
  m_firstBytes = 0;
  m_secondBytes = 0;
}

void conversion_pool::keep_block(bool keep) {
  sync_lock guard(m_mutex);
  m_keepBlock = keep;
  if (keep) return;
  m_keptBlock.reset();
  m_keptEntries.clear();
}

conversion_pool::buffers conversion_pool::acquire() {
  return acquire_for(platform::current_thread_id(), static_cast<uint32_t>(clock_ms(false)));
}

conversion_pool::buffers conversion_pool::acquire_for(uint32_t thread_id, uint32_t now_ms) {
  sync_lock guard(m_mutex);
  // A single buffer would be shared by every thread at once; such a pool gives none.
  if (!m_firstBlock || m_entries.size() < 2) return {};
  auto it = std::find_if(m_entries.begin(), m_entries.end(),
                         [thread_id](const entry& e) { return e.thread_id == thread_id || e.thread_id == 0; });
  // With last uses 30, 20 and 10 and no match, the entry of 10 changes hands; stamped 40, it then
  // sorts to the front.
  entry& chosen = it != m_entries.end() ? *it : m_entries.back();
  chosen.thread_id = thread_id;
  chosen.last_use_ms = now_ms;
  chosen.handed_out = true;
  // Copied out before sorting, because chosen refers to a position in the vector that may hold
  // another entry afterwards.
  const buffers given{chosen.first, chosen.second};
  order_by_recent_use();
  return given;
}

void conversion_pool::order_by_recent_use() {
  std::stable_sort(m_entries.begin(), m_entries.end(),
                   [](const entry& a, const entry& b) { return a.last_use_ms > b.last_use_ms; });
}

}  // namespace zyra

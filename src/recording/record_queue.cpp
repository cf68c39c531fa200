/*
 * Passes requests from producer threads to a consumer through a fixed ring guarded by one mutex. A
 * put copies metadata and trailer into bytes that belong to the slot, and a take copies them out
 * again, so the slot can be refilled while the consumer still works on them; frame data travels
 * only as a pointer. A full ring refuses a request and counts it, and the count rides on the next
 * one queued. Stopping closes only the entrance: requests already queued can still be taken.
 */
#include "recording/record_queue.h"

#include <algorithm>
#include <utility>

namespace zyra {

// Notifies under the lock: the waiter destroys the ticket as soon as it sees the answer.
void read_ticket::answer(result outcome, std::size_t bytes) {
  std::lock_guard guard(m_mutex);
  m_outcome = outcome;
  m_bytes = bytes;
  m_done = true;
  m_answered.notify_all();
}

result read_ticket::wait(std::size_t& bytes) {
  std::unique_lock guard(m_mutex);
  // The predicate covers an answer that came before the wait began, and wake-ups without an
  // answer.
  m_answered.wait(guard, [this] { return m_done; });
  bytes = m_bytes;
  return m_outcome;
}

record_queue::record_queue(int32_t capacity, std::size_t metadata_bytes, std::size_t trailer_bytes)
    : m_capacity(std::max(capacity, 1)),
      m_metadataBytes(metadata_bytes),
      m_trailerBytes(trailer_bytes),
      m_entries(static_cast<std::size_t>(m_capacity)),
      m_entryBytes(static_cast<std::size_t>(m_capacity) * (metadata_bytes + trailer_bytes)),
      m_takenBytes(metadata_bytes + trailer_bytes) {}

// Slots lie end to end, metadata first: with 16 metadata and 8 trailer bytes, slot 2 starts at 48
// and its trailer at 64.
std::span<std::byte> record_queue::metadata_of(std::size_t slot) {
  return {m_entryBytes.data() + slot * (m_metadataBytes + m_trailerBytes), m_metadataBytes};
}

std::span<std::byte> record_queue::trailer_of(std::size_t slot) {
  return {m_entryBytes.data() + slot * (m_metadataBytes + m_trailerBytes) + m_metadataBytes, m_trailerBytes};
}

// Stamps and device information of the previous use of a slot never reach another frame.
void record_queue::fill_entry(std::size_t slot, const record_request& request) {
  entry& target = m_entries[slot];
  target.request = request;
  // The copied spans still point at the producer's memory, which need not outlive the put.
  target.request.trailer = {};
  target.request.metadata = {};
  std::span<std::byte> metadata = metadata_of(slot);
  std::span<std::byte> trailer = trailer_of(slot);
  std::fill(trailer.begin(), trailer.end(), std::byte{0});
  target.metadataBytes = 0;
  if (!request.metadata.empty() && request.metadata.size() <= metadata.size()) {
    std::copy(request.metadata.begin(), request.metadata.end(), metadata.begin());
    target.metadataBytes = request.metadata.size();
  }
  if (request.trailer.size() <= trailer.size())
    std::copy(request.trailer.begin(), request.trailer.end(), trailer.begin());
}

queue_answer record_queue::put(const record_request& request) {
  std::lock_guard guard(m_mutex);
  if (m_stopped) return queue_answer::stopped;
  if (m_count == m_capacity) {
    ++m_refused;
    return queue_answer::full;
  }
  // The first free slot wraps around: with capacity 4, read index 3 and 2 waiting, it is (3 + 2) %
  // 4 = 1.
  const auto slot = static_cast<std::size_t>((m_readIndex + m_count) % m_capacity);
  fill_entry(slot, request);
  m_entries[slot].refusedBefore = std::exchange(m_refused, 0);
  ++m_count;
  // With 100 entries, the 80th still answers `queued` and the 81st `nearly_full`.
  return static_cast<double>(m_count) > nearly_full_share * m_capacity ? queue_answer::nearly_full
                                                                       : queue_answer::queued;
}

bool record_queue::take(record_taken& out) {
  std::lock_guard guard(m_mutex);
  if (m_count == 0) return false;
  const auto slot = static_cast<std::size_t>(m_readIndex);
  const entry& source = m_entries[slot];
  std::span<std::byte> metadata(m_takenBytes.data(), source.metadataBytes);
  std::span<std::byte> trailer(m_takenBytes.data() + m_metadataBytes, m_trailerBytes);
  std::copy_n(metadata_of(slot).begin(), metadata.size(), metadata.begin());
  std::copy_n(trailer_of(slot).begin(), trailer.size(), trailer.begin());
  out = {.kind = source.request.kind,
         .position = source.request.position,
         .data = source.request.data,
         .readInto = source.request.readInto,
         .size = source.request.size,
         .frameIndex = source.request.frameIndex,
         .trailer = trailer,
         .metadata = metadata,
         .ticket = source.request.ticket,
         .refusedBefore = source.refusedBefore};
  // The slot is given up only now, after its bytes were copied out under the same lock.
  m_readIndex = (m_readIndex + 1) % m_capacity;
  --m_count;
  return true;
}

int32_t record_queue::take_refused() {
  std::lock_guard guard(m_mutex);
  // The exchange leaves 0, so the next request queued does not report these refusals again.
  return m_count == 0 ? std::exchange(m_refused, 0) : 0;
}

void record_queue::stop() {
  std::lock_guard guard(m_mutex);
  m_stopped = true;
}

bool record_queue::is_stopped() const {
  std::lock_guard guard(m_mutex);
  return m_stopped;
}

int32_t record_queue::count() const {
  std::lock_guard guard(m_mutex);
  return m_count;
}

}  // namespace zyra

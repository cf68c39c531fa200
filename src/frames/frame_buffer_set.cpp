#include "frames/frame_buffer_set.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <utility>

namespace zyra {

namespace {

constexpr int32_t single_side_bytes = static_cast<int32_t>(sizeof(side_marker));
constexpr uint32_t first_user_bit = 0x1;
constexpr uint32_t second_user_bit = 0x2;
constexpr uint32_t one_user_complete = first_user_bit;
constexpr uint32_t two_users_complete = first_user_bit | second_user_bit;

// Shared entries are tagged with a sub-view's running frame index or with the frame number that a
// camera delivers with its frame, which wraps at 0xFFFF. Tags of frames the pool can hold lie well
// within half of that apart, and modulo 0xFFFF both kinds then compare in frame order.
constexpr int64_t shared_tag_wrap = 0xFFFF;

// True when frame `earlier` comes before frame `later`.
bool tag_before(int32_t earlier, int32_t later) {
  int64_t ahead = (int64_t{later} - earlier) % shared_tag_wrap;
  if (ahead < 0) ahead += shared_tag_wrap;
  return ahead != 0 && ahead <= shared_tag_wrap / 2;
}

// The side bytes of a region are overwritten with the marker, repeated over the region.
void write_marker(uint8_t* bytes, int32_t count) {
  for (int32_t i = 0; i < count; ++i) bytes[i] = side_marker[i % single_side_bytes];
}

}  // namespace

framebuf::framebuf() { m_mutex.create(); }

framebuf::~framebuf() {
  free();
  m_keptBlocks.clear();
  m_lentBlock.reset();
}

// A kept block of the size wanted, else fresh memory; null when there is none. Kept blocks of
// another size are given back first, so that another layout never holds both rings at once.
std::unique_ptr<uint8_t[]> framebuf::new_block() {
  if (!m_keptBlocks.empty() && m_keptBlockBytes == m_blockBytes) {
    std::unique_ptr<uint8_t[]> kept = std::move(m_keptBlocks.back());
    m_keptBlocks.pop_back();
    if (kept) return kept;  // an empty place is that of the block the host still reads
  } else {
    m_keptBlocks.clear();
  }
  // Frames are not zeroed: the device or the copier fills every byte the host reads.
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(m_blockBytes)]);
}

void framebuf::keep_blocks(bool keep) {
  sync_lock lock(m_mutex);
  m_keepBlocks = keep;
  if (!keep) m_keptBlocks.clear();
}

int32_t framebuf::alloc(int64_t frame_bytes, int32_t frame_count, int32_t extra_frames, bool spare) {
  sync_lock lock(m_mutex);
  free();
  if (frame_bytes <= 0 || frame_count < 0 || extra_frames < 0) return 0;
  m_frameBytes = frame_bytes;
  m_frameCount = frame_count;
  m_extraFrames = extra_frames;
  m_granularity = 1;
  if (m_shared) {
    m_sharedEntries.resize(static_cast<size_t>(extra_frames));
    for (shared_entry& entry : m_sharedEntries)
      entry.extra.assign(static_cast<size_t>(std::max(m_entryExtraBytes, 0)), 0);
  }
  const int64_t granules = frame_count / m_granularity + int64_t{extra_frames} + (spare ? 1 : 0);
  const int64_t slot_total = m_granularity * granules;
  const int64_t per_block = m_blockLimit > 0 ? m_blockLimit / frame_bytes : slot_total;
  if (per_block < m_granularity || slot_total > std::numeric_limits<int32_t>::max()) {
    free();
    return 0;
  }
  m_slotTotal = static_cast<int32_t>(slot_total);
  m_framesPerBlock = static_cast<int32_t>(std::min(per_block, std::max<int64_t>(slot_total, 1)));
  m_blockBytes = frame_bytes * m_framesPerBlock;
  m_slots.assign(static_cast<size_t>(m_slotTotal), nullptr);
  const int64_t block_count = (slot_total + m_framesPerBlock - 1) / m_framesPerBlock;
  for (int64_t block = 0; block < block_count; ++block) {
    std::unique_ptr<uint8_t[]> memory = new_block();
    if (!memory) {
      free();
      return 0;
    }
    m_blocks.push_back(std::move(memory));
  }
  for (int32_t slot = 0; slot < m_slotTotal; ++slot)
    m_slots[slot] = m_blocks[slot / m_framesPerBlock].get() + int64_t{slot % m_framesPerBlock} * frame_bytes;
  m_statusWords.assign(static_cast<size_t>(m_slotTotal), 0);
  if (spare && m_slotTotal >= m_granularity) m_spareFrame = m_slots[m_slotTotal - m_granularity];
  return frame_count;
}

int32_t framebuf::attach_frames(std::span<uint8_t* const> frames) {
  sync_lock lock(m_mutex);
  free();
  const auto count = static_cast<int32_t>(std::min<size_t>(frames.size(), std::numeric_limits<int32_t>::max()));
  m_frameCount = count;
  m_slotTotal = count;
  m_granularity = 1;
  m_slots.assign(frames.begin(), frames.begin() + count);
  m_statusWords.assign(static_cast<size_t>(count), 0);
  return count;
}

// Only one layout's blocks are kept: those of the first free while keeping. A frame lent to the
// host keeps its block out of them, so that the new ring is never written under the host's pointer;
// that block lives until the next free, and its place among the kept ones gets fresh memory.
void framebuf::keep_current_blocks() {
  if (!m_keepBlocks || !m_keptBlocks.empty() || m_blocks.empty()) return;
  if (m_takenFrame) {
    for (std::unique_ptr<uint8_t[]>& block : m_blocks) {
      const uint8_t* first = block.get();
      if (std::less_equal<>{}(first, m_takenFrame) && std::less<>{}(m_takenFrame, first + m_blockBytes)) {
        m_lentBlock = std::move(block);
        break;
      }
    }
  }
  m_keptBlocks = std::move(m_blocks);
  m_keptBlockBytes = m_blockBytes;
  // Taken from the back, so that each slot lands where it was.
  std::reverse(m_keptBlocks.begin(), m_keptBlocks.end());
}

void framebuf::free() {
  // A block lent at the last making-again goes with the free of the frames made then, or with any
  // free while not keeping; the free that makes room for those frames leaves it.
  if (!m_blocks.empty() || !m_keepBlocks) m_lentBlock.reset();
  keep_current_blocks();
  m_blocks.clear();
  m_slots.clear();
  m_sharedEntries.clear();
  m_latestTags = {};
  m_sideStore.clear();
  m_lentSide.clear();
  m_sideRegions.clear();
  m_statusWords.clear();
  m_takenFrame = nullptr;
  m_takenIndex = -1;
  m_currentFrame = nullptr;
  m_spareFrame = nullptr;
  m_firstUser = nullptr;
  m_secondUser = nullptr;
  m_completeState = 0;
  m_frameBytes = 0;
  m_frameCount = 0;
  m_extraFrames = 0;
  m_slotTotal = 0;
  m_blockBytes = 0;
  m_framesPerBlock = 0;
  m_sideBytes = 0;
  m_sideOffset = 0;
  m_singleSide = false;
}

void framebuf::free_locked() {
  sync_lock lock(m_mutex);
  free();
}

void framebuf::destroy() {
  keep_blocks(false);
  free_locked();
  m_mutex.close();
}

uint8_t* framebuf::lock_frame(int32_t index) {
  sync_lock lock(m_mutex);
  if (m_takenFrame) unlock_frame();
  if (index < 0 || index >= m_frameCount) return nullptr;
  m_takenFrame = std::exchange(m_slots[index], nullptr);
  m_takenIndex = m_takenFrame ? index : -1;
  if (m_takenFrame && !m_sideStore.empty()) {
    const uint8_t* saved = m_sideStore.data() + static_cast<size_t>(index) * m_sideBytes;
    std::copy_n(saved, m_sideBytes, m_lentSide.begin());
  }
  return m_takenFrame;
}

void framebuf::unlock_frame() {
  if (!m_takenFrame) return;
  if (m_takenIndex >= 0 && m_takenIndex < m_frameCount && !m_slots[m_takenIndex])
    m_slots[m_takenIndex] = m_takenFrame;
  else
    store_in_spare_area(m_takenFrame);
  m_takenFrame = nullptr;
  m_takenIndex = -1;
}

void framebuf::unlock_frame_locked() {
  sync_lock lock(m_mutex);
  unlock_frame();
}

uint8_t* framebuf::copy_locked() {
  sync_lock lock(m_mutex);
  if (!m_takenFrame || !m_spareFrame || m_spareFrame == m_takenFrame || m_frameBytes <= 0) return nullptr;
  std::memcpy(m_spareFrame, m_takenFrame, static_cast<size_t>(m_frameBytes));
  return m_spareFrame;
}

uint8_t* framebuf::take_first_spare() {
  for (int32_t slot = m_frameCount; slot < m_slotTotal; ++slot)
    if (m_slots[slot]) return std::exchange(m_slots[slot], nullptr);
  return nullptr;
}

void framebuf::store_in_spare_area(uint8_t* frame) {
  for (int32_t slot = m_frameCount; slot < m_slotTotal; ++slot) {
    if (!m_slots[slot]) {
      m_slots[slot] = frame;
      return;
    }
  }
}

uint8_t* framebuf::lock_any() {
  if (m_shared) return nullptr;
  sync_lock lock(m_mutex);
  if (!m_currentFrame) m_currentFrame = take_first_spare();
  return m_currentFrame;
}

void framebuf::put_back(uint8_t* frame, int32_t index) {
  sync_lock lock(m_mutex);
  const bool in_ring = index >= 0 && index < m_frameCount;
  if (m_shared) {
    shared_entry* entry = entry_of(frame);
    if (!entry) return;
    if (entry->consumed == m_completeState) drop_passed_entries(*entry);
    clear_entry(*entry);
    uint8_t* displaced = frame;
    if (in_ring) displaced = std::exchange(m_slots[index], frame);
    if (displaced) store_in_spare_area(displaced);
    return;
  }
  m_currentFrame = nullptr;
  uint8_t* displaced = frame;
  if (in_ring) displaced = std::exchange(m_slots[index], frame);
  if (displaced) store_in_spare_area(displaced);
}

bool framebuf::write(int32_t index, int64_t offset, std::span<const uint8_t> bytes) {
  sync_lock lock(m_mutex);
  if (index < 0 || index >= m_frameCount || offset < 0 || offset > m_frameBytes ||
      static_cast<int64_t>(bytes.size()) > m_frameBytes - offset)
    return false;
  uint8_t* target = !m_shared && m_currentFrame ? m_currentFrame : m_slots[index];
  if (!target) target = m_takenFrame;
  if (target && !bytes.empty()) std::memcpy(target + offset, bytes.data(), bytes.size());
  return true;
}

bool framebuf::set_status(int32_t index, uint32_t word) {
  sync_lock lock(m_mutex);
  if (index < 0 || index >= m_frameCount || static_cast<size_t>(index) >= m_statusWords.size()) return false;
  m_statusWords[index] = word;
  return true;
}

bool framebuf::get_status(int32_t index, uint32_t& word) const {
  sync_lock lock(m_mutex);
  if (index < 0 || index >= m_frameCount || static_cast<size_t>(index) >= m_statusWords.size()) return false;
  word = m_statusWords[index];
  return true;
}

bool framebuf::has_delayed() const {
  sync_lock lock(m_mutex);
  return std::any_of(m_statusWords.begin(), m_statusWords.end(), [](uint32_t word) {
    return (word & frame_status_kind_mask) == static_cast<uint32_t>(frame_status::pending);
  });
}

bool framebuf::set_marker_offset(int32_t offset) {
  const side_region single{.bytes = single_side_bytes, .offset = offset};
  if (!set_marker_regions(std::span(&single, 1))) return false;
  sync_lock lock(m_mutex);
  m_singleSide = true;
  m_sideOffset = offset;
  return true;
}

// The store holds the sum of the regions for every frame; a region must end inside the frame.
bool framebuf::set_marker_regions(std::span<const side_region> regions) {
  sync_lock lock(m_mutex);
  if (regions.empty()) return false;
  int64_t total = 0;
  for (const side_region& region : regions) {
    if (region.bytes < 0 || region.offset < 0 || int64_t{region.offset} + region.bytes > m_frameBytes) return false;
    total += region.bytes;
  }
  if (total * m_frameCount > std::numeric_limits<int32_t>::max()) return false;
  m_sideRegions.assign(regions.begin(), regions.end());
  m_sideBytes = static_cast<int32_t>(total);
  m_sideOffset = 0;
  m_singleSide = false;
  m_sideStore.assign(static_cast<size_t>(total * m_frameCount), 0);
  m_lentSide.assign(static_cast<size_t>(total), 0);  // a frame lent now has nothing saved, as its slot
  return true;
}

const uint8_t* framebuf::put_marker(int32_t index) {
  sync_lock lock(m_mutex);
  if (index < 0 || index >= m_frameCount || m_sideStore.empty()) return nullptr;
  uint8_t* frame = m_slots[index];
  if (!frame) frame = m_takenFrame;
  if (!frame && !m_shared) frame = m_currentFrame;
  if (!frame) return nullptr;
  uint8_t* saved = m_sideStore.data() + static_cast<size_t>(index) * m_sideBytes;
  uint8_t* into = saved;
  for (const side_region& region : m_sideRegions) {
    std::memcpy(into, frame + region.offset, static_cast<size_t>(region.bytes));
    write_marker(frame + region.offset, region.bytes);
    into += region.bytes;
  }
  if (frame == m_takenFrame) std::copy_n(saved, m_sideBytes, m_lentSide.begin());
  return saved;
}

const uint8_t* framebuf::markerdata_of(int32_t index) const {
  sync_lock lock(m_mutex);
  if (index < 0 || index >= m_frameCount || m_sideStore.empty()) return nullptr;
  return m_sideStore.data() + static_cast<size_t>(index) * m_sideBytes;
}

const uint8_t* framebuf::lent_markerdata_of(int32_t index) const {
  sync_lock lock(m_mutex);
  if (index < 0 || index >= m_frameCount || m_sideStore.empty()) return nullptr;
  if (m_takenFrame && m_takenIndex == index) return m_lentSide.data();
  return m_sideStore.data() + static_cast<size_t>(index) * m_sideBytes;
}

int32_t framebuf::marker_size() const { return m_sideBytes; }

int32_t framebuf::marker_offset() const {
  return m_singleSide ? m_sideOffset : static_cast<int32_t>(m_sideRegions.size());
}

void framebuf::set_shared(bool on, int32_t extra_bytes) {
  sync_lock lock(m_mutex);
  m_shared = on;
  m_entryExtraBytes = on ? std::max(extra_bytes, 0) : 0;
}

void framebuf::register_user(shared_user user) {
  sync_lock lock(m_mutex);
  if (!m_shared || !user) return;
  if (!m_firstUser) {
    m_firstUser = user;
    m_completeState = one_user_complete;
  } else if (user != m_firstUser && !m_secondUser) {
    m_secondUser = user;
    m_completeState = two_users_complete;
  }
}

framebuf::shared_entry* framebuf::entry_of(const uint8_t* frame) {
  if (!frame) return nullptr;
  auto found = std::find_if(m_sharedEntries.begin(), m_sharedEntries.end(),
                            [frame](const shared_entry& entry) { return entry.frame == frame; });
  return found == m_sharedEntries.end() ? nullptr : &*found;
}

// 0 for the first user, 1 for the second, -1 for one not registered.
int32_t framebuf::user_slot(shared_user user) const {
  if (!user) return -1;
  if (user == m_firstUser) return 0;
  return user == m_secondUser ? 1 : -1;
}

void framebuf::clear_entry(shared_entry& entry) { entry = shared_entry{.extra = std::move(entry.extra)}; }

// Entries are given to new frames only while they hold none: an entry one user fills, or has
// filled, while the other has yet to fill it is never handed to a later frame, or the two halves of
// the published frame would come from different camera frames.
uint8_t* framebuf::acquire_shared(shared_user user, int32_t tag, uint8_t** extra) {
  sync_lock lock(m_mutex);
  const int32_t slot = m_shared ? user_slot(user) : -1;
  if (slot < 0) return nullptr;
  auto hand_out = [extra](shared_entry& entry) {
    if (extra) *extra = entry.extra.empty() ? nullptr : entry.extra.data();
    return entry.frame;
  };
  auto of_tag = [this, tag] {
    return std::find_if(m_sharedEntries.begin(), m_sharedEntries.end(),
                        [tag](const shared_entry& entry) { return entry.frame && entry.tag == tag; });
  };
  auto found = of_tag();
  // Asked again (the owner reading the data of a frame it publishes): the user is no further on.
  if (found != m_sharedEntries.end() && found->asked[slot] != 0) return hand_out(*found);
  m_latestTags[static_cast<size_t>(slot)] = tag;
  drop_skipped_entries();
  found = of_tag();
  if (found != m_sharedEntries.end()) {
    found->asked[slot] = ++m_sharedOrder;
    return hand_out(*found);
  }
  auto free_entry = std::find_if(m_sharedEntries.begin(), m_sharedEntries.end(),
                                 [](const shared_entry& entry) { return !entry.frame; });
  if (free_entry == m_sharedEntries.end()) return nullptr;
  uint8_t* frame = take_first_spare();
  if (!frame) return nullptr;
  shared_entry& chosen = *free_entry;
  chosen.consumed = 0;
  chosen.frame = frame;
  chosen.tag = tag;
  chosen.taken = ++m_sharedOrder;
  chosen.asked = {};
  chosen.asked[slot] = chosen.taken;
  std::fill(chosen.extra.begin(), chosen.extra.end(), 0);
  return hand_out(chosen);
}

bool framebuf::mark_consumed(shared_user user, const uint8_t* frame) {
  sync_lock lock(m_mutex);
  if (!m_shared || !user) return false;
  const uint32_t bit = user == m_firstUser ? first_user_bit : user == m_secondUser ? second_user_bit : 0;
  shared_entry* entry = entry_of(frame);
  if (!bit || !entry) return false;
  entry->consumed |= bit;
  return entry->consumed == m_completeState;
}

// The order of taking, not the time: entries taken within one millisecond keep their frames'
// order, and so do frame indices that wrap.
uint8_t* framebuf::oldest_complete(int32_t& tag) {
  sync_lock lock(m_mutex);
  if (!m_shared) return nullptr;
  const shared_entry* oldest = nullptr;
  for (const shared_entry& entry : m_sharedEntries) {
    if (!entry.frame || entry.consumed != m_completeState) continue;
    if (!oldest || entry.taken < oldest->taken) oldest = &entry;
  }
  if (!oldest) return nullptr;
  tag = oldest->tag;
  return oldest->frame;
}

// A frame every user filled is published. An unfilled entry that a user asked for before this frame
// lies before it in frame order, and every user has gone past it: the user still missing lost that
// frame and never comes back to it, so the entry gives its frame back to the spare area.
void framebuf::drop_passed_entries(const shared_entry& published) {
  for (shared_entry& entry : m_sharedEntries) {
    if (&entry == &published || !entry.frame || entry.consumed == m_completeState) continue;
    bool passed = false;
    for (size_t user = 0; user < entry.asked.size(); ++user)
      passed = passed || (entry.asked[user] != 0 && entry.asked[user] < published.asked[user]);
    if (!passed) continue;
    store_in_spare_area(entry.frame);
    clear_entry(entry);
  }
}

// A user goes through its frames in order: an entry of a frame before the latest it asked for,
// which it never asked for, is a frame it lost, and no part of it comes from that user any more.
// The entry gives its frame back (that frame is lost) once every user that asked for it is done
// with it, having filled its part or asked for a later frame: a part still being copied keeps its
// frame, which no other frame may take meanwhile. Without this, a camera that lost as many frames
// in a row as the pool holds, while the other filled them, would leave no entry for any frame.
void framebuf::drop_skipped_entries() {
  const size_t users = m_secondUser ? 2 : 1;
  auto gone_past = [this](size_t user, const shared_entry& entry) {
    const std::optional<int32_t>& latest = m_latestTags[user];
    return latest && tag_before(entry.tag, *latest);
  };
  for (shared_entry& entry : m_sharedEntries) {
    if (!entry.frame) continue;
    bool skipped = false;
    bool in_use = false;
    for (size_t user = 0; user < users; ++user) {
      const bool passed = gone_past(user, entry);
      if (entry.asked[user] == 0) {
        skipped = skipped || passed;
        continue;
      }
      const uint32_t bit = user == 0 ? first_user_bit : second_user_bit;
      in_use = in_use || ((entry.consumed & bit) == 0 && !passed);
    }
    if (!skipped || in_use) continue;
    store_in_spare_area(entry.frame);
    clear_entry(entry);
  }
}

void framebuf::clear_shared_entries() {
  sync_lock lock(m_mutex);
  m_latestTags = {};
  for (shared_entry& entry : m_sharedEntries) {
    if (entry.frame) store_in_spare_area(entry.frame);
    clear_entry(entry);
  }
}

std::span<uint8_t* const> framebuf::get_frames() const {
  if (m_blocks.empty()) return {};
  return std::span<uint8_t* const>(m_slots.data(), static_cast<size_t>(m_frameCount));
}

bool framebuf::is_empty() const { return m_blocks.empty(); }

}  // namespace zyra

// The module's container of frame memory: a ring of equally sized frames in large heap blocks (or
// the host's own frames), spare frames that a view fills while the host reads the ring, a status
// word a frame, an optional store of side bytes kept aside from each frame, and a shared mode in
// which two sub-cameras of a combined view fill the same frames.
//
// Every operation takes the set's own mutex unless its comment says the caller holds it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/sync_objects.h"

namespace zyra {

// The kind in the top 4 bits of a frame's status word; the low bits hold the camera's frame number
// (or, for frames still in the device, the grab buffer index in the low 20 bits).
enum class frame_status : uint32_t {
  copied = 0x10000000,   // a normal frame
  pending = 0x20000000,  // still in the device (delayed); refused with ZYRAERR_DELAYEDFRAME
  failed = 0x30000000,   // the transfer failed
  dropped = 0x40000000,  // dropped by the view
};
inline constexpr uint32_t frame_status_kind_mask = 0xF0000000;
inline constexpr uint32_t frame_status_number_mask = 0x0FFFFFFF;
inline constexpr uint32_t frame_status_buffer_mask = 0x000FFFFF;

// Bytes of one frame that the view keeps aside, at `offset` from the frame's start.
struct side_region {
  int32_t bytes;
  int32_t offset;
};

// The 8-byte marker written over the side bytes of a frame handed out for filling, so that a frame
// the device did not rewrite can be told apart.
inline constexpr uint8_t side_marker[8] = {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF};

// Frames a heap block holds at most, in bytes, unless the view names another limit.
inline constexpr int32_t default_block_limit = 0x3F00000;

class framebuf {
 public:
  // A sub-camera of a combined view that fills shared frames, known only by its address.
  using shared_user = const void*;

  // One frame of the shared pool. Each user fills its frames in frame order, one at a time, so the
  // order in which entries are taken is their frames' order, also across a wrap of the index.
  struct shared_entry {
    uint32_t consumed = 0;            // bit 1: the first user has filled its part, bit 2: the second
    int32_t tag = 0;                  // the sub-views' frame index
    uint64_t taken = 0;               // place in the order in which entries were taken
    std::array<uint64_t, 2> asked{};  // place in that order of each user's first request; 0: none
    uint8_t* frame = nullptr;
    std::vector<uint8_t> extra;  // per-entry data block of the sub-views
  };

  framebuf();
  ~framebuf();
  framebuf(const framebuf&) = delete;
  framebuf& operator=(const framebuf&) = delete;

  // Allocates `frame_count` ring frames and `extra_frames` more (plus a spare when asked) of
  // `frame_bytes` each; answers the frame count, or 0 with nothing allocated.
  int32_t alloc(int64_t frame_bytes, int32_t frame_count, int32_t extra_frames, bool spare);
  // Uses the host's frames as the ring; answers their count.
  int32_t attach_frames(std::span<uint8_t* const> frames);
  // Frees everything. The caller holds the mutex (or no thread can reach the set).
  void free();
  void free_locked();
  // Frees everything and leaves the mutex closed; the owner deletes the set afterwards.
  void destroy();
  // While on, a free keeps the heap blocks aside and the next allocation of blocks of the same size
  // takes them again: frames made again for the same layout then land on memory whose pages are
  // already mapped, not on fresh pages that fault in as the first frames are written. Turning it
  // off frees what is still kept. The block of a frame lent to the host is never kept for the new
  // frames: it stays as it was until the set is freed again, so that the host's pointer reads the
  // frame it was given while the new ring fills.
  void keep_blocks(bool keep);

  // Lends ring frame `index` to the host; a frame still lent is put back first. Null for an index
  // outside the ring.
  uint8_t* lock_frame(int32_t index);
  // Gives the lent frame back to its slot, or to the spare area when its slot was refilled.
  // The caller holds the mutex.
  void unlock_frame();
  void unlock_frame_locked();
  // Copies the lent frame into the spare frame and answers the spare; null without one.
  uint8_t* copy_locked();

  // Normal mode: the frame the view fills next, taken from the spare area; null in shared mode.
  uint8_t* lock_any();
  // Puts a filled frame into ring slot `index` (−1: none); the frame it displaces goes to the
  // spare area.
  void put_back(uint8_t* frame, int32_t index);
  // Writes `bytes` at `offset` into frame `index` (the frame being filled when one is held).
  bool write(int32_t index, int64_t offset, std::span<const uint8_t> bytes);

  bool set_status(int32_t index, uint32_t word);
  bool get_status(int32_t index, uint32_t& word) const;
  // True when any frame is still pending in the device.
  bool has_delayed() const;

  // Side bytes: one 8-byte region at `offset`, or a list of regions; each must lie inside a frame.
  bool set_marker_offset(int32_t offset);
  bool set_marker_regions(std::span<const side_region> regions);
  // Saves the side bytes of frame `index` and overwrites them with the marker; answers the saved
  // copy, or null when there is no such frame. The lent frame keeps the bytes saved for it until it
  // is given back, also when a later frame is marked at its index.
  const uint8_t* put_marker(int32_t index);
  // The saved side bytes of the frame in slot `index`.
  const uint8_t* markerdata_of(int32_t index) const;
  // The saved side bytes of the frame lent from slot `index`; those of the slot when no frame of
  // that index is lent. The host's copies of a lent frame restore these.
  const uint8_t* lent_markerdata_of(int32_t index) const;
  // Side bytes of one frame (the sum of its regions), and the single side offset or the region count.
  int32_t marker_size() const;
  int32_t marker_offset() const;
  // The side regions in saved order (the single 8-byte region too).
  std::span<const side_region> marker_regions() const { return m_sideRegions; }
  // True when the side bytes are a list of regions rather than the single 8-byte marker region.
  bool has_region_list() const { return !m_singleSide && !m_sideRegions.empty(); }

  // Shared mode: two sub-cameras fill the frames of the pool and the owner publishes complete ones.
  void set_shared(bool on, int32_t extra_bytes);
  void register_user(shared_user user);
  // The frame of tag `tag` for `user`, taking a new one from the spare area when no entry has it.
  // Entries of earlier frames (in frame order, across the wrap of the tags) that a user went past
  // without asking for can never be completed and give their frames back first. Null when every
  // entry still holds a frame: those are being filled or wait to be published, and none is given
  // to another frame, so this frame of the user is lost.
  uint8_t* acquire_shared(shared_user user, int32_t tag, uint8_t** extra);
  // `user` has filled its part of `frame`; true when every registered user has.
  bool mark_consumed(shared_user user, const uint8_t* frame);
  // The entry taken first among those that every user has filled, and its tag.
  uint8_t* oldest_complete(int32_t& tag);
  // A capture starts: the entries of the one before, filled or not, give their frames back to the
  // spare area, so that none of them is published or filled again.
  void clear_shared_entries();

  // The ring slots; empty unless module frames are allocated.
  std::span<uint8_t* const> get_frames() const;
  bool is_empty() const;

  void set_block_limit(int32_t bytes) { m_blockLimit = bytes; }
  int64_t frame_bytes() const { return m_frameBytes; }
  int32_t frame_count() const { return m_frameCount; }
  syncMutex& mutex() { return m_mutex; }

 private:
  int64_t m_frameBytes = 0;
  int32_t m_frameCount = 0;  // ring frames, indices 0 to count − 1
  int32_t m_extraFrames = 0;
  int32_t m_slotTotal = 0;          // ring, extra frames and spare, in whole granules
  std::vector<uint8_t*> m_slots;    // ring slots, then the spare area; an empty slot holds null
  uint8_t* m_takenFrame = nullptr;  // the frame lent by `lock_frame`
  int32_t m_takenIndex = -1;
  shared_user m_firstUser = nullptr;
  shared_user m_secondUser = nullptr;
  bool m_shared = false;
  uint8_t* m_currentFrame = nullptr;  // normal mode: the spare frame being filled
  std::vector<shared_entry> m_sharedEntries;
  uint32_t m_completeState = 0;                        // 1 with one registered user, 3 with two
  uint64_t m_sharedOrder = 0;                          // the last place given in the order in which entries are taken
  std::array<std::optional<int32_t>, 2> m_latestTags;  // the frame each user asked for last
  int32_t m_entryExtraBytes = 0;
  std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
  int64_t m_blockBytes = 0;
  bool m_keepBlocks = false;
  std::vector<std::unique_ptr<uint8_t[]>> m_keptBlocks;  // each of m_keptBlockBytes
  int64_t m_keptBlockBytes = 0;
  std::unique_ptr<uint8_t[]> m_lentBlock;  // the block of the frame lent when the set was freed
  int32_t m_framesPerBlock = 0;
  int32_t m_blockLimit = default_block_limit;  // 0 or less: no limit
  uint8_t* m_spareFrame = nullptr;
  int32_t m_granularity = 1;
  std::vector<uint8_t> m_sideStore;  // side bytes of every frame, `m_sideBytes` each
  std::vector<uint8_t> m_lentSide;   // side bytes of the lent frame, `m_sideBytes`
  int32_t m_sideBytes = 0;           // the sum of the regions
  int32_t m_sideOffset = 0;          // of the single region
  bool m_singleSide = false;         // one 8-byte region rather than a list
  std::vector<side_region> m_sideRegions;
  std::vector<uint32_t> m_statusWords;  // one a slot
  mutable syncMutex m_mutex;

  uint8_t* take_first_spare();
  std::unique_ptr<uint8_t[]> new_block();
  void keep_current_blocks();
  void store_in_spare_area(uint8_t* frame);
  shared_entry* entry_of(const uint8_t* frame);
  int32_t user_slot(shared_user user) const;
  void clear_entry(shared_entry& entry);
  void drop_passed_entries(const shared_entry& published);
  void drop_skipped_entries();
};

}  // namespace zyra

// The session that records into a record file now: the camera's description taken at its start,
// its blocks in file order with their states, its header entries, and the per-view tables that the
// writer's reports fill (stamps, positions, frame metadata).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "recording/record_file.h"
#include "recording/record_metadata.h"
#include "recording/record_source.h"
#include "recording/zyimg_blocks.h"
#include "recording/zyimg_layout.h"

namespace zyra {

// The tables of one view, sized for the session's capacity.
struct record_view_tables {
  std::vector<int32_t> frameStamps;
  std::vector<int64_t> timeStamps;
  std::vector<int64_t> positions;  // from the frame data block; only for frames of varying size
  frame_meta_table frameMeta;
  zyimg_header_entry_view headerEntry;
  zyimg_time_stamp_view timeStamp;
  std::vector<std::byte> image;  // the frame a lock answered last
};

class record_session {
 public:
  record_session(const record_source_description& description, int64_t start);

  const record_source_description& description() const { return m_description; }
  int32_t views() const { return static_cast<int32_t>(m_description.views.size()); }
  int64_t start() const { return m_start; }

  const zyimg_block_sequence& blocks() const { return m_blocks; }
  block_state state(zyimg_block id) const;
  // Under the record file's block mutex.
  bool mark(zyimg_block id, block_state state);
  void reset_states();

  std::array<block_state, zyimg_max_session_blocks> m_states{};
  std::vector<zyimg_view_entry> m_entries;
  std::vector<record_view_tables> m_tables;
  record_meta_slot m_sessionMeta;
  int64_t m_sessionSize = 0;
  int64_t m_indexOffset = 0;
  int32_t m_version = zyimg_version_plain;
  int64_t m_frameDataStart = 0;  // absolute position of the frame data block
  int64_t m_frameDataBytes = 0;  // what the writer has counted
  int64_t m_cameraInfoBytes = 0;
  std::atomic<int32_t> m_frameCount{0};
  bool m_completed = false;  // counted in the file header; nothing writes to it any more

 private:
  record_source_description m_description;
  int64_t m_start;
  zyimg_block_sequence m_blocks;
};

}  // namespace zyra

// One open record file behind a record handle: the file and its writer, the file header, the
// session that records now with its tables and metadata, and the camera that records into it.
// Host threads create, close, pause, resume and read back; the camera's capture workers queue
// frames; the writer thread reports written frames. Every access to the file goes through the
// writer, which routes it through its thread while a session records.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "frames/copy_kernels.h"
#include "recording/record_disk.h"
#include "recording/record_frame_access.h"
#include "recording/record_layout.h"
#include "recording/record_metadata.h"
#include "recording/record_source.h"
#include "recording/record_writer.h"
#include "recording/stamp_block.h"
#include "recording/zyimg_blocks.h"
#include "recording/zyimg_camera_info.h"
#include "recording/zyimg_layout.h"

namespace zyra {

// What a host asks for when it creates a record file.
struct record_create_request {
  std::optional<record_path> path;  // nothing: the host gave none
  std::optional<record_path> extension;
  int32_t maxFrames = 0;
  int32_t frameTextCapacity = 0;
  int32_t sessionTextCapacity = 0;
  int32_t fileTextCapacity = 0;
  int32_t frameBinaryCapacity = 0;
  int32_t sessionBinaryCapacity = 0;
  int32_t fileBinaryCapacity = 0;
};

// Longest path, extension included, that a record file accepts.
inline constexpr std::size_t max_record_path = 260;
// Views one session records at most; a selector can name no other.
inline constexpr int32_t max_record_views = 4;

// State of a block of the current session.
enum class block_state : uint32_t {
  not_written = 0,
  written_incomplete = 1,  // written, but a position it refers to was not yet known
  recording = 2,           // the frame data block while the writer writes
  due = 0x10000003,        // to be written at the next flush
  complete = 0x1000000f,
};
inline constexpr uint32_t block_due_or_complete = 0x10000000;

class framecopier;
class record_session;
struct record_view_tables;

class recfile final : private record_writer_events {
 public:
  explicit recfile(record_disk_opener opener = open_record_disk);
  recfile(const recfile&) = delete;
  recfile& operator=(const recfile&) = delete;
  // Closes a file that is still open, whatever that answers.
  ~recfile() override;

  // Aligned recording, as the module configured it: 512, or 0 for none.
  void request_alignment(int32_t alignment) { m_alignmentRequested = alignment > 8 ? alignment : 0; }

  result recfile_create(const record_create_request& request);
  // One operation, whoever asks: a second close, also one that waited for the first on another
  // thread, finds the file closed and answers ZYRA_OK.
  result recfile_close();
  bool has_file() const;

  // A camera links itself (or null to let go). Detaching stops the writer and flushes.
  result recfile_attach_camera(record_source* camera);
  // What attaching `camera` would answer, without attaching it.
  result recfile_check_attach(const record_source* camera) const;
  // The two halves of a detach, for a camera that stops recording: the writer stops and the
  // headers are flushed, the session staying open; then the camera lets go.
  result recfile_stop_writer();
  void recfile_release_camera();
  bool recfile_is_writing() const;
  // View 0's frame count of the current session, -1 without a session.
  int32_t recfile_frame_count() const;

  // From the camera's capture workers; they never wait for the disk.
  result recfile_queue_buffer(std::span<const std::byte> buffer);
  result recfile_queue_frame(int32_t frame_index, std::span<const std::byte> stamps);
  result recfile_queue_lost(int32_t frame_index);
  result recfile_queue_copy(int32_t frame_index, std::span<const std::byte> device_info,
                            std::span<const std::byte> stamps);
  // The block the camera fills with each write's stamps; valid while the session records.
  stamp_block& stamps() { return m_stamps; }

  // Sessions. `description` is the camera as it records now; it is kept for a resume.
  result recfile_start_session(const record_source_description& description);
  result recfile_sync_from_camera();
  result recfile_flush_headers();
  result recfile_end_session();
  result recfile_pause();
  result recfile_resume();
  // Sets a block's state; false when the session has no such block.
  bool recfile_mark_block(zyimg_block id, block_state state);
  // Where a block of the current session lies, once every block before it has its length.
  std::optional<int64_t> recfile_block_position(zyimg_block id) const;

  // The status the host reads.
  struct status {
    int32_t sessionIndex = 0;
    int32_t maxFrames = 0;
    int32_t newestFrame = 0;
    int32_t missedFrames = 0;
    bool writing = false;
    int32_t totalFrames = 0;
  };
  result recfile_status(status& out) const;

  // Read-back (record_frame_access.cpp).
  result recfile_lock_frame(frame_access& access);
  result recfile_copy_frame(frame_access& access);

  // Metadata (record_metadata.cpp).
  result recfile_write_meta(meta_request& request);
  result recfile_read_meta(meta_request& request);
  result recfile_read_meta_item(meta_item_request& request);
  result recfile_write_meta_item(meta_item_request& request);
  result recfile_locate_meta_item(meta_item_request& request);
  result recfile_copy_frameinfo(frameinfo_request& request);
  result recfile_lock_frameinfo(frameinfo_request& request);

 private:
  struct readback_shape {
    int32_t width = 0;
    int32_t height = 0;
    int64_t rowLength = 0;
  };
  struct record_place {
    int64_t position = 0;
    int64_t length = 0;
    int64_t slotOffset = 0;  // of the image slot in the record
    int32_t startLine = 0;   // of the view's image in the slot
    bool reduced = false;
    bool reversed = false;  // the image was read out bottom-up
    std::size_t bytesRead = 0;
  };
  readback_shape shape_of_view(int32_t view) const;
  result check_frame(frame_access& access, bool copy, int32_t& frame, int32_t& view);
  result check_region(const frame_access& access, int32_t view) const;
  record_place place_of(int32_t frame, int32_t view) const;
  result read_record(int32_t frame, int32_t view, record_place& place);
  result restore_header_entry(int32_t frame, int32_t view, const record_place& place);
  result frame_info_start(const record_place& place, int64_t& start) const;
  result read_direction(int32_t frame, int32_t view, record_place& place) const;
  result convert(int32_t view, const record_place& place, const copy_window& window, std::byte* destination,
                 int32_t destination_row_bytes, bool processed);
  void answer_stamps(frame_access& access, int32_t frame, int32_t view) const;

  // One item that a selector names: the file's or the session's slot, or a frame of a view.
  struct meta_target {
    record_meta_slot* slot = nullptr;
    record_view_tables* frames = nullptr;
    int32_t frame = 0;
    std::span<const std::byte> stored(bool binary) const;
    std::byte* slot_start(bool binary) const;
    int32_t capacity(bool binary) const;
    int32_t kind() const;
    int32_t store(bool binary, std::span<const std::byte> bytes, int32_t binary_kind) const;
  };
  result resolve_item(int32_t selector, int32_t frame_index, meta_target& target);
  result frameinfo(frameinfo_request& request, bool lock);
  result frameinfo_range(frameinfo_request& request, bool lock, int32_t& first, int32_t& count);
  result stamp_info(frameinfo_request& request, bool lock);
  result copy_meta_info(frameinfo_request& request);
  result lock_meta_info(frameinfo_request& request);

  void on_writer_event(record_event event, const record_written* written) override;
  void enter_written_frames(const record_written& written);
  result check_can_queue() const;
  result check_attach_locked(const record_source* camera) const;  // under m_cameraMutex
  record_source* camera() const;
  result write_file_header();
  result write_end_and_file_meta();
  result close_file();

  // Sessions (record_session.cpp).
  result realign_for(int32_t alignment);
  result begin_session(const record_source_description& description);
  // The open session is still as it began: writing, with no frame handed to its writer and
  // nothing stored in it, for a camera described as `description`.
  bool session_is_fresh_for(const record_source_description& description) const;
  void fill_view_entries();
  void prepare_copier(const record_source_description& description);
  result write_leading_blocks(const record_source_description& description);
  result write_session_header();
  result write_session_block(zyimg_block id);
  result start_writer();
  result write_trailing_blocks();
  bool every_block_complete_but_header() const;
  void measure_session();
  result complete_session();
  zyimg_session_shape session_shape(bool full_capacity) const;
  std::optional<zyimg_reference> reference_from_index(zyimg_block id, int64_t size) const;
  zyimg_item_head item_head(record_item item) const;
  zyimg_camera_info camera_info_of(const record_source_description& description) const;
  // False when a position the block refers to is not yet known.
  bool encode_block(zyimg_block id, std::span<std::byte> block) const;
  bool encode_reference_block(zyimg_block id, std::span<std::byte> block) const;
  void encode_item_block(zyimg_block id, std::span<std::byte> block) const;
  void encode_position_tables(std::span<std::byte> block, const zyimg_session_shape& shape) const;
  bool encode_frame_meta_index(std::span<std::byte> block, const zyimg_session_shape& shape) const;
  void encode_frame_meta(std::span<std::byte> block) const;
  bool encode_session_meta_index(std::span<std::byte> block) const;

  std::unique_ptr<record_writer> m_writer;
  record_disk_opener m_opener;
  record_layout m_blockSizes;
  int32_t m_stampAlignment = 8;
  int32_t m_alignmentRequested = 0;
  zyimg_file_header m_fileHeader;
  record_meta_slot m_fileMeta;
  int32_t m_capacity = 0;
  record_capacities m_capacities;
  std::atomic<int64_t> m_fileEnd{0};  // where the next block goes; the writer thread moves it
  int64_t m_closeLength = 0;
  int64_t m_lastWriteBytes = 0;
  std::unique_ptr<record_session> m_session;
  stamp_block m_stamps;
  std::atomic<int32_t> m_missedFrames{0};
  bool m_paused = false;
  bool m_procActive = false;  // host-side processing in effect for the session
  mutable std::vector<zyimg_region_list> m_regionScratch;
  std::unique_ptr<framecopier> m_copier;
  std::mutex m_copierMutex;             // the copier's geometry belongs to one copy at a time
  std::mutex m_readMutex;               // frame access shares one read buffer
  std::vector<std::byte> m_readBuffer;  // while the camera information is encoded
  std::atomic<bool> m_suppressEnd{false};

  // Serialises what starts, flushes and ends sessions and the file: the host's close, the
  // camera's stop and an interrupt may all ask at once, and a session is counted only once.
  // Never held while the camera is called, since the camera's stop holds its own locks first.
  mutable std::recursive_mutex m_sessionControl;
  // Guards the camera link: capture workers and the writer thread read it, attach changes it.
  mutable std::mutex m_cameraMutex;
  record_source* m_camera = nullptr;
  // Guards the session's frame count, which the writer thread raises after the tables.
  mutable std::mutex m_sessionMutex;
  // Guards the block states, which the writer thread marks when the frame data ends.
  std::mutex m_blockMutex;
  friend class record_session;
};

}  // namespace zyra

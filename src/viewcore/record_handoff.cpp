// The capture workers' side of recording: what they ask of the record file they hand frames to.
// Each call answers at once; the file's writer thread does the disk work.
#include "recording/record_file.h"
#include "viewcore/record_link.h"

namespace zyra {

bool record_is_writing(const recfile& file) { return file.recfile_is_writing(); }

int32_t record_frame_count(const recfile& file) { return file.recfile_frame_count(); }

int32_t record_frame_limit(const recfile& file) {
  recfile::status status;
  // A file that is not open takes no frames.
  return file.recfile_status(status).succeeded() ? status.maxFrames : 0;
}

void record_set_stamps(recfile& file, int32_t view, int32_t image, int32_t frame_stamp, int64_t time_stamp) {
  stamp_block& stamps = file.stamps();
  // A view or image beyond the session's block has no place in it; the write goes without.
  if (!stamps.set_frame_stamp(image, frame_stamp, view)) return;
  const auto bits = static_cast<uint64_t>(time_stamp);
  stamps.set_time_stamp(image, static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32), view);
}

std::span<const std::byte> record_stamp_bytes(recfile& file) { return file.stamps().bytes(); }

result record_queue_frame(recfile& file, int32_t frame_index, std::span<const std::byte> stamps) {
  return file.recfile_queue_frame(frame_index, stamps);
}

result record_queue_copy(recfile& file, int32_t frame_index, std::span<const std::byte> frame_info,
                         std::span<const std::byte> stamps) {
  return file.recfile_queue_copy(frame_index, frame_info, stamps);
}

result record_queue_lost(recfile& file, int32_t frame_index) { return file.recfile_queue_lost(frame_index); }

result record_queue_buffer(recfile& file, std::span<const std::byte> buffer) {
  return file.recfile_queue_buffer(buffer);
}

result record_sync_from_camera(recfile& file) { return file.recfile_sync_from_camera(); }

}  // namespace zyra

// What a view asks of the record file it records into: the capture workers queue frames and stamps,
// and the view base links the file and opens and ends its sessions. The record file object answers
// each of these; none of them waits for the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/result.h"
#include "frames/frame_layout.h"

namespace zyra {

class recfile;
class viewbase;

// True while the file's writer runs and is not stopping.
bool record_is_writing(const recfile& file);
// The current session's frame count, −1 without a session.
int32_t record_frame_count(const recfile& file);
// Frames one session of the file may hold.
int32_t record_frame_limit(const recfile& file);
// The stamps of view `view`, image `image` of the next write.
void record_set_stamps(recfile& file, int32_t view, int32_t image, int32_t frame_stamp, int64_t time_stamp);
// The stamps block as the next write hands it to the writer.
std::span<const std::byte> record_stamp_bytes(recfile& file);

// The queue calls wake the file's writer whenever they queue a request.
// A frame of the view's ring by its record index, with its stamps.
result record_queue_frame(recfile& file, int32_t frame_index, std::span<const std::byte> stamps);
// A frame together with a copy of its per-frame information block.
result record_queue_copy(recfile& file, int32_t frame_index, std::span<const std::byte> frame_info,
                         std::span<const std::byte> stamps);
// A blank frame in place of record frame `frame_index`, whose data was lost.
result record_queue_lost(recfile& file, int32_t frame_index);
// Bytes that stay in the caller's memory until the writer has written them.
result record_queue_buffer(recfile& file, std::span<const std::byte> buffer);
// The session header blocks, brought up to date from the camera.
result record_sync_from_camera(recfile& file);

// True while `file` is in the module-wide list of open record files.
bool record_link_is_alive(const recfile* file);
// Links `view` to `file` and hands it the host's value.
result record_link_attach(recfile* file, viewbase* view, int32_t value);
// Opens a session of `view`'s frames for the views' image records; `image_top` is the bytes before
// the image in each frame.
result record_link_start_session(recfile* file, viewbase& view, std::span<const viewimageinfo> views,
                                 int32_t image_top);
// Stops the writer when the file has one and writes its dirty headers; the session stays open.
void record_link_stop_writer(recfile* file);
// Clears the file's link to its camera.
void record_link_detach(recfile* file);

}  // namespace zyra

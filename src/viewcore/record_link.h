// What a view asks of the record file attached to it. The record file object answers these; the
// view knows it only by its address.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "frames/frame_layout.h"

namespace zyra {

class recfile;
class viewbase;

// True while `file` is in the module-wide list of open record files.
bool record_link_is_alive(const recfile* file);
// Links `view` to `file` and hands it the host's value.
result record_link_attach(recfile* file, viewbase* view, int32_t value);
// Opens a session for the views' image records; `image_top` is the bytes before the image in each
// frame, `resumable` whether the session keeps its description for a resume.
result record_link_start_session(recfile* file, std::span<const viewimageinfo> views, int32_t image_top,
                                 bool resumable);
// Stops the writer when the file has one, clears its writing state and writes its dirty headers.
void record_link_stop_writer(recfile* file);
// Clears the file's link to its view.
void record_link_detach(recfile* file);

}  // namespace zyra

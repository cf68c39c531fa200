// What buffered recording asks of the buffered-recording worker: the range of frames to record, a
// start that waits until the worker runs, and the signal that the record file took a frame.
#pragma once

#include <cstdint>

#include "base/result.h"

namespace zyra {

class qThreadBufRecord;

void bufrecord_set_range(qThreadBufRecord& worker, int32_t first_frame, int32_t frame_count);
// ZYRAERR_NOTREADY when the worker cannot start.
result bufrecord_launch(qThreadBufRecord& worker);
void bufrecord_frame_recorded(qThreadBufRecord& worker);

}  // namespace zyra

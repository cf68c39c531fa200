// What a record file reports to the camera it is bound to: the writer's progress and failures. The
// record file sees its camera only through this interface, which the camera object implements.
#pragma once

#include <cstdint>

namespace zyra {

// Events of a record file's writer, as the owner callback receives them.
enum class record_event : uint32_t {
  finished = 0x1,        // the writer has ended its session
  queue_filling = 0x2,   // the write queue is above 80 percent
  frame_missed = 0x4,    // a frame was refused or overwritten before it was written
  out_of_memory = 0x10,  // a write failed for want of system memory
  write_failed = 0x20,
  frame_lost = 0x40,  // the view never delivered a frame to the record
  frame_written = 0x10000000,
};

// The owner of a record file. Called on the writer's thread: never stop the writer from here.
class callback_fromrecctrl {
 public:
  virtual ~callback_fromrecctrl() = default;
  virtual void on_record_event(record_event event) = 0;
};

}  // namespace zyra

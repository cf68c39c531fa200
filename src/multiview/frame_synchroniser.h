// The frame synchroniser of the combined camera: each camera's events update its counters, and an
// event becomes an event of the combined camera only once both cameras have reached the frame it
// belongs to. It decides only; the combined view carries out what it answers, so that tables of
// events test it without threads or cameras.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>

#include "viewcore/view_callback.h"

namespace zyra {

// A count that both cameras' threads, the worker and the host's requests read and write: each
// read and each write is whole. A copy takes the value; it is no snapshot of several counts.
class shared_count {
 public:
  constexpr shared_count(int32_t value = 0) : m_value(value) {}  // NOLINT: reads as the number it holds
  shared_count(const shared_count& other) : m_value(other.load()) {}
  shared_count& operator=(const shared_count& other) {
    store(other.load());
    return *this;
  }
  shared_count& operator=(int32_t value) {
    store(value);
    return *this;
  }
  operator int32_t() const { return load(); }  // NOLINT: reads as the number it holds
  int32_t load() const { return m_value.load(std::memory_order_acquire); }
  void store(int32_t value) { m_value.store(value, std::memory_order_release); }
  shared_count& operator+=(int32_t step) {
    m_value.fetch_add(step, std::memory_order_acq_rel);
    return *this;
  }
  shared_count& operator++() { return *this += 1; }

 private:
  std::atomic<int32_t> m_value;
};

// The frame bookkeeping of one camera, reset at each capture start. The synchroniser writes the
// reporting camera's counts under the event mutex; the worker writes the slots and marks under its
// own mutex, so no one writes back counts that another thread owns.
struct subview_counters {
  shared_count parent_mark = 0;
  shared_count exposed_count = 0;
  shared_count event_count = 0;
  shared_count transferred_count = 0;
  shared_count ready_count = 0;
  shared_count queued_slot = 0;
  shared_count copied_slot = 0;
  shared_count lost_frames = 0;
  shared_count number_base = 0;
  shared_count untriggered_frames = 0;
  shared_count number_wrap = 0;
  shared_count stopped = 0;
  shared_count trigger_fired = 0;
  shared_count copied_from = 0;  // the slot whose frame the combined frame being filled holds
};

// The counters of the cameras, in table order, as the synchroniser works on them in place.
using counter_table = std::span<subview_counters* const>;

// How the synchroniser reads the cameras' event arguments.
enum class sync_flag : uint32_t {
  ready_carries_number = 0x01,     // frame-ready events carry the camera's frame number; transfers are ignored
  exposure_carries_number = 0x02,  // exposure ends carry the camera's frame number, used as it is
  exposure_counts_lost = 0x04,     // exposure ends carry the number, counted from the first, drops counted
};

// Where the cameras' frame numbers wrap: most models count to 0x80, the 1394 pair with more than 8
// bits per channel to 0x8000, and the shared-frames pair to 0xFFFF.
struct number_wraps {
  static constexpr int32_t narrow = 0x80;
  static constexpr int32_t wide = 0x8000;
  static constexpr int32_t shared = 0xFFFF;
};

// What the synchroniser knows of the moment beside the counters.
struct sync_context {
  int32_t active = -1;  // table index of the only active camera; -1 while both act
  uint32_t flags = 0;   // sync_flag bits
  bool has_worker = false;
  bool private_frames = false;
  bool direct_frames = false;                        // the pair captures straight into kept host frames
  bool subview_buffers = false;                      // both cameras fill one shared host frame set
  bool single_camera = false;                        // a capture runs on the active camera alone
  bool exposure_with_frame = false;                  // the reporting camera reports exposure end with each transfer
  bool any_capturing = false;                        // for grabber event 16: a camera still captures
  bool untriggered_exposure = false;                 // the active camera waits for software triggers and none was fired
  int32_t first_number_wrap = number_wraps::narrow;  // the wrap of the numbers that the first exposure sets
};

// What the combined view does for one event.
struct sync_actions {
  std::optional<uint32_t> pass;    // the event word the owner gets
  bool pass_value = true;          // the owner gets the event's own double
  bool frame_transferred = false;  // the owner's frame-transferred call comes first
  bool reset_frame_event = false;
  bool set_frame_event = false;
  int32_t signal_job = -1;           // the worker job to wake
  bool run_frameready_job = false;   // no worker: assemble the frame now, on this thread
  bool stamp_exposure = false;       // the camera's stamp ring takes the moment of exposure end
  bool stamp_transfer = false;       // or of transfer
  bool store_grabber_frame = false;  // the camera's next grabber frame is noted for the assembly
  bool wait_capture_stop = false;    // both cameras stopped: wait for them, then pass on
  bool refresh_triggers = false;     // every camera re-reads a volatile trigger before the event
};

class frame_synchroniser {
 public:
  // The worker jobs the synchroniser wakes.
  static constexpr int32_t k_frameReadyJob = 0;
  static constexpr int32_t k_frameCopiedJob = 1;
  static constexpr int32_t k_sharedFrameJob = 3;

  // Camera `index` of `entries` reports `event`; its counters change, and the answer says what the
  // owner and the worker are told.
  static sync_actions on_event(counter_table entries, int32_t index, uint32_t event, const sync_context& context);

 private:
  enum class match { wait, same, error };
  // Each camera's field equals the first camera's, or its event count (then the result is an error).
  template <typename Field>
  static match match_on(counter_table entries, Field field);
  static void exposure_end(subview_counters& entry, int32_t argument, const sync_context& context);
  static bool other_event_matches(counter_table entries, subview_counters& reporter);
  static bool update_counters(counter_table entries, int32_t index, uint32_t event, const sync_context& context,
                              sync_actions& actions, uint32_t& passed);
  static void pass_on(uint32_t passed, int32_t index, const sync_context& context, sync_actions& actions);
};

}  // namespace zyra

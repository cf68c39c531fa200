// The per-camera API object. Its address is the camera handle the host passes with every request;
// `dispatch` turns one parameter block into one call of the operations below. `zyraview` wraps a
// camera view and keeps what the host API needs and the driver does not: the frame buffers, capture
// control, the wait set, the view's callbacks and the host's frame access.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "base/result.h"
#include "base/sync_objects.h"
#include "frames/frame_buffer_set.h"
#include "frames/frame_layout.h"
#include "frames/frame_time_ring.h"
#include "module/capture_guards.h"
#include "module/conversion_pool.h"
#include "module/frame_resolution.h"
#include "module/request_count.h"
#include "viewcore/view_types.h"
#include "zyra/host.h"

namespace zyra {

class callback_fromrec_zyrarec;
class camera_record_source;
class callback_fromview;
class callback_fromview_zyraview;
class qThreadInternalEmulation;
class qXml;
class recfile;
class viewbase;
class waitset;
struct watchdog_indices;
struct side_bytes;

// Legacy feature mode ids the camera object starts with.
inline constexpr int32_t default_feature15_mode_id = 0x00200320;  // SENSOR COOLER

// The common root of the module's API objects; it has no virtual operation, so that the first slot
// of every API object is `dispatch`, which the host calls on the object it takes from 0x2403.
class implobj {};

class zyrabase : public implobj {
 public:
  // Checks the caller's buffer and size and calls one operation; a failure is also kept as the
  // object's last error. Lets no exception out.
  virtual int32_t dispatch(zyraparam* request) noexcept;
  virtual ~zyrabase();

  // ---- Open and close ----
  // `option`: the older open call's buffer; `host`: false when a companion opens this camera.
  virtual result open(zyrabase*& handle, void* option);
  virtual result close(bool final);
  virtual result open_view(void* option, bool host) = 0;
  virtual result close_view(bool final, bool host) = 0;
  virtual bool is_open(bool strict, const void* option) = 0;
  virtual void set_overridexml(const qXml* document) = 0;
  virtual viewbase* get_view();
  virtual void set_companion(zyrabase* companion) = 0;
  virtual result apply_settingsnapshot(const video_mode_record& record) = 0;

  // ---- Buffers ----
  virtual result alloc_frames(int32_t count) = 0;
  // `bytes`: the size of the pointer array (8 a pointer); `kind` 0 attaches frames, 1 to 4 stamp arrays.
  virtual result attach_buffers(uint8_t* const* pointers, int32_t bytes, int32_t kind) = 0;
  virtual result free_frames() = 0;
  virtual result release_buffers(int32_t kind) = 0;
  virtual result release_userbuffers() = 0;
  virtual result lock_framerange(bool lock, int32_t first, int32_t last) = 0;
  virtual result get_framecount(int32_t& count) = 0;
  virtual result get_framebytes(int32_t& bytes) = 0;

  // ---- Capture ----
  virtual result precapture(int32_t mode) = 0;
  virtual result capture() = 0;
  // `frames` −1 or below 1: a sequence.
  virtual result start_capture(int32_t frames) = 0;
  virtual result start_capture_checked(int32_t frames) = 0;
  virtual result start_capture_mode(bool sequence) = 0;
  virtual result resume_capture() = 0;
  virtual result stop_capture() = 0;
  // `internal`: from the emulation thread rather than the host.
  virtual result fire_trigger(bool internal, int32_t argument) = 0;
  virtual result wait_event(uint32_t& mask, uint32_t timeout_ms, void* abort_handle) = 0;
  virtual bool is_capturing() = 0;
  // Status 1 busy, 2 ready, others not ready.
  virtual result get_status(int32_t& status, int32_t option) = 0;
  virtual result attach_record(recfile* record);
  virtual result detach_record();

  // ---- Host frame access ----
  virtual result lock_data(uint8_t** frame, int32_t* row_bytes, int32_t index) = 0;
  virtual result lock_bits(uint8_t** frame, int32_t* row_bytes, int32_t index) = 0;
  virtual result unlock_data() = 0;
  virtual result unlock_bits() = 0;
  virtual result lock_frame(std::span<uint8_t> record);
  virtual result copy_frame(std::span<uint8_t> record);
  virtual result copy_frameinfo(std::span<uint8_t> block);
  virtual result get_transferinfo(std::span<uint8_t> block) = 0;
  virtual result get_transfercount(int32_t& newest, int32_t& count) = 0;
  virtual bool get_transferbuffer(int32_t newest, int32_t frame, uint8_t*& pointer);
  virtual bool peek_transferbuffer(int32_t newest, int32_t frame, uint8_t*& pointer);
  virtual result get_framepointer(int32_t frame, uint8_t*& pointer, int32_t& stamp);
  virtual result get_frameimage(int32_t frame, uint8_t*& pointer);
  virtual result get_framestamp(int32_t frame, int32_t& stamp);

  // ---- Properties (`internal`: the module calls, and the host-side commit is skipped) ----
  virtual result query_propertyvalue(bool internal, int32_t id, double& value, int32_t option) = 0;
  virtual result set_propertyvalue(bool internal, int32_t id, double value, int32_t option) = 0;
  virtual result get_propertyvalue(bool internal, int32_t id, double& value, int32_t option) = 0;
  virtual result setget_propertyvalue(bool internal, int32_t id, double& value, int32_t option) = 0;
  virtual result get_propertyattr(bool internal, std::span<uint8_t> block) = 0;
  virtual result get_propertyvaluetext(bool internal, std::span<uint8_t> block) = 0;
  virtual result get_propertyname(bool internal, std::span<uint8_t> block) = 0;
  virtual result get_nextpropertyid(bool internal, int32_t id, int32_t& next, int32_t option) = 0;
  virtual result get_propertyvalue_int(int32_t id, int32_t& value, int32_t extra);
  virtual result get_propertyarray(int32_t id, int32_t& kind, void*& pointer, int32_t& count) = 0;
  virtual result reload_backfocuspos() = 0;
  virtual result update_properties() = 0;

  // ---- Extended parameters ----
  // `request`: 1 set, 2 get, 3 set then get.
  virtual result access_extparam(std::span<uint8_t> block, int32_t request) = 0;
  virtual result get_extparam_count(int32_t& count) = 0;
  virtual result get_extparam_ids(std::span<int32_t> ids) = 0;
  virtual result extparam_channelexposuregain(std::span<uint8_t> block, int32_t request);
  virtual result extparam_feature(std::span<uint8_t> block, int32_t request);
  virtual result extparam_featureinquiry(std::span<uint8_t> block, int32_t request);
  virtual result extparam_subarray(std::span<uint8_t> block, int32_t request);
  virtual result extparam_subarrayinquiry(std::span<uint8_t> block, int32_t request);
  virtual result extparam_triggeroptions(std::span<uint8_t> block, int32_t request);
  virtual result extparam_triggerinfo(std::span<uint8_t> block, int32_t request);
  virtual result extparam_grabberparams(std::span<uint8_t> block, int32_t request);

  // ---- Older calls ----
  virtual result get_string(int32_t id, char* buffer, int32_t size) = 0;
  virtual result get_functioncaps(uint32_t& caps) = 0;
  virtual result get_datatypecaps(uint32_t& caps) = 0;
  virtual result get_bitstypecaps(uint32_t& caps) = 0;
  virtual result get_eventcaps(uint32_t& caps) = 0;
  virtual result set_bitstype(uint32_t type) = 0;
  virtual result set_datatype(uint32_t type) = 0;
  virtual result get_bitstype(uint32_t& type) = 0;
  virtual result get_datatype(uint32_t& type) = 0;
  virtual result get_datarange(int32_t& range);
  virtual result get_framesize(int32_t& width, int32_t& height);
  virtual result get_imagesize(int32_t& width, int32_t& height);
  virtual result take_changeflags(uint32_t& flags, uint32_t option) = 0;
  virtual result set_binning(int32_t binning);
  virtual result get_binning(int32_t& binning);
  virtual result set_triggermode(int32_t code) = 0;
  virtual result get_triggermode(int32_t& code) = 0;
  virtual result set_triggerpolarity(int32_t polarity);
  virtual result get_triggerpolarity(int32_t& polarity);
  virtual result get_rowbytes(int32_t& bytes);
  virtual result set_bitsinputrange(int32_t maximum, int32_t minimum) = 0;
  virtual result set_bitsoutputrange(uint8_t maximum, uint8_t minimum) = 0;
  virtual result get_readouttime(double& seconds) = 0;
  virtual result get_readoutspeed(int32_t& speed) = 0;
  virtual result set_readoutspeed(int32_t speed) = 0;
  virtual result get_readoutspeed_max(int32_t& speed) = 0;
  virtual result get_featurevalueid(int32_t feature, int32_t& id);
  virtual result get_featuremodeid(int32_t feature, int32_t& id);
  virtual result get_areageometry(int32_t horizontal, int32_t vertical, std::span<int32_t, 6> geometry) = 0;
  virtual result get_triggerinfo_modes(uint32_t& modes);
  virtual result get_triggerinfo(int32_t mode, std::span<uint8_t> detail) = 0;
  virtual result set_triggeroptions(trigger_params_record& record) = 0;
  virtual result get_triggeroptions(trigger_params_record& record) = 0;
  virtual result set_grabberparams(std::span<uint8_t> block) = 0;
  virtual result get_grabberparams(std::span<uint8_t> block) = 0;
  virtual result get_devicecapability(std::span<uint8_t> block);

  // ---- Host data (the block's size is the smaller of the request's and its size word) ----
  virtual result set_data(std::span<uint8_t> block) = 0;
  virtual result get_data(std::span<uint8_t> block) = 0;
  virtual result set_regiondata(std::span<uint8_t> block) = 0;
  virtual result set_lutdata(std::span<uint8_t> block) = 0;
  virtual result send_serialdata(std::span<uint8_t> block) = 0;
  virtual result write_devicememory(std::span<uint8_t> block) = 0;
  virtual result read_devicememory(std::span<uint8_t> block) = 0;
  virtual result read_usermemory(std::span<uint8_t> block) = 0;
  virtual result get_grabberdata(std::span<uint8_t> block) = 0;
  virtual result set_grabberdata(std::span<uint8_t> block) = 0;
  virtual result get_geometryblock(std::span<uint8_t> block) = 0;
  virtual result set_geometryblock(std::span<uint8_t> block) = 0;
  virtual result get_serialsettings(std::span<uint8_t> block) = 0;
  virtual result set_serialsettings(std::span<uint8_t> block) = 0;
  virtual result get_devicefeature(std::span<uint8_t> block) = 0;
  virtual result set_devicefeature(std::span<uint8_t> block) = 0;

  result last_error() const { return m_lastError.load(std::memory_order_relaxed); }

 protected:
  // The extended parameters the base expresses through properties; 0x80000803 for others.
  result access_extparam_base(std::span<uint8_t> block, int32_t request);

  std::atomic<int32_t> m_lastError{0};  // the last failure of a camera request
  int32_t m_feature15ModeId = default_feature15_mode_id;
  int32_t m_feature14ModeId = 0;
  bool m_partialBin = false;                // legacy subarrays count a partly binned size up
  bool m_sizeFromDefault = false;           // the legacy subarray read with SUBARRAY MODE off reports the default
  bool m_legacyInquiryUnsupported = false;  // legacy inquiry blocks answer ZYRAERR_NOTSUPPORT
};

// The display bitmap a frame is converted into for `lock_bits`.
struct display_buffer {
  std::vector<uint8_t> bytes;  // sized for the current bits type at each lock
  int32_t row_bytes = 0;
  int64_t used = 0;
  syncMutex mutex;
};

// How frames reach the host.
enum class buffer_mode : int32_t {
  none = 0,
  in_device = 2,      // frames stay in the device
  host_copy = 3,      // host buffers, the view copies into them
  host_direct = 4,    // host buffers used by the device
  module_copy = 5,    // module frames, the view copies into them
  module_direct = 6,  // module frames used by the device
  direct = 7,         // direct capture into module frames
  direct_lines = 8,   // direct capture as one continuous line sequence
};

// How a host frame request reaches the pixels, by the buffer mode and what the view's frames need.
enum class copy_path : uint8_t {
  spare_with_side,  // header entries and processing or data reduction: a spare copy with its side bytes
  line_buffer,      // one continuous line sequence: the frame at the image-top offset
  device_ring,      // direct capture into module frames
  reduced_ring,     // data-reduced frames in module frames
  unpacked,         // 12-bit frames the view unpacks
  with_side,        // frames whose header entries were kept aside
  processed,        // host-side processing
  in_place,         // the host reads the ring frame itself
};

class zyraview final : public zyrabase {
 public:
  explicit zyraview(std::unique_ptr<viewbase> view);
  ~zyraview() override;
  zyraview(const zyraview&) = delete;
  zyraview& operator=(const zyraview&) = delete;

  int32_t dispatch(zyraparam* request) noexcept override;

  result open_view(void* option, bool host) override;
  result close_view(bool final, bool host) override;
  bool is_open(bool strict, const void* option) override;
  void set_overridexml(const qXml* document) override;
  viewbase* get_view() override;
  void set_companion(zyrabase* companion) override;
  result apply_settingsnapshot(const video_mode_record& record) override;

  result alloc_frames(int32_t count) override;
  result attach_buffers(uint8_t* const* pointers, int32_t bytes, int32_t kind) override;
  result free_frames() override;
  result release_buffers(int32_t kind) override;
  result release_userbuffers() override;
  result lock_framerange(bool lock, int32_t first, int32_t last) override;
  result get_framecount(int32_t& count) override;
  result get_framebytes(int32_t& bytes) override;

  result precapture(int32_t mode) override;
  result capture() override;
  result start_capture(int32_t frames) override;
  result start_capture_checked(int32_t frames) override;
  result start_capture_mode(bool sequence) override;
  result resume_capture() override;
  result stop_capture() override;
  result fire_trigger(bool internal, int32_t argument) override;
  result wait_event(uint32_t& mask, uint32_t timeout_ms, void* abort_handle) override;
  bool is_capturing() override;
  result get_status(int32_t& status, int32_t option) override;
  result attach_record(recfile* record) override;
  result detach_record() override;

  result lock_data(uint8_t** frame, int32_t* row_bytes, int32_t index) override;
  result lock_bits(uint8_t** frame, int32_t* row_bytes, int32_t index) override;
  result unlock_data() override;
  result unlock_bits() override;
  result lock_frame(std::span<uint8_t> record) override;
  result copy_frame(std::span<uint8_t> record) override;
  result copy_frameinfo(std::span<uint8_t> block) override;
  result get_transferinfo(std::span<uint8_t> block) override;
  result get_transfercount(int32_t& newest, int32_t& count) override;
  bool get_transferbuffer(int32_t newest, int32_t frame, uint8_t*& pointer) override;
  bool peek_transferbuffer(int32_t newest, int32_t frame, uint8_t*& pointer) override;
  result get_framepointer(int32_t frame, uint8_t*& pointer, int32_t& stamp) override;
  result get_frameimage(int32_t frame, uint8_t*& pointer) override;
  result get_framestamp(int32_t frame, int32_t& stamp) override;

  result query_propertyvalue(bool internal, int32_t id, double& value, int32_t option) override;
  result set_propertyvalue(bool internal, int32_t id, double value, int32_t option) override;
  result get_propertyvalue(bool internal, int32_t id, double& value, int32_t option) override;
  result setget_propertyvalue(bool internal, int32_t id, double& value, int32_t option) override;
  result get_propertyattr(bool internal, std::span<uint8_t> block) override;
  result get_propertyvaluetext(bool internal, std::span<uint8_t> block) override;
  result get_propertyname(bool internal, std::span<uint8_t> block) override;
  result get_nextpropertyid(bool internal, int32_t id, int32_t& next, int32_t option) override;
  result get_propertyarray(int32_t id, int32_t& kind, void*& pointer, int32_t& count) override;
  result reload_backfocuspos() override;
  result update_properties() override;

  result access_extparam(std::span<uint8_t> block, int32_t request) override;
  result get_extparam_count(int32_t& count) override;
  result get_extparam_ids(std::span<int32_t> ids) override;

  result get_string(int32_t id, char* buffer, int32_t size) override;
  result get_functioncaps(uint32_t& caps) override;
  result get_datatypecaps(uint32_t& caps) override;
  result get_bitstypecaps(uint32_t& caps) override;
  result get_eventcaps(uint32_t& caps) override;
  result set_bitstype(uint32_t type) override;
  result set_datatype(uint32_t type) override;
  result get_bitstype(uint32_t& type) override;
  result get_datatype(uint32_t& type) override;
  result take_changeflags(uint32_t& flags, uint32_t option) override;
  result set_binning(int32_t binning) override;
  result set_triggermode(int32_t code) override;
  result get_triggermode(int32_t& code) override;
  result set_bitsinputrange(int32_t maximum, int32_t minimum) override;
  result set_bitsoutputrange(uint8_t maximum, uint8_t minimum) override;
  result get_readouttime(double& seconds) override;
  result get_readoutspeed(int32_t& speed) override;
  result set_readoutspeed(int32_t speed) override;
  result get_readoutspeed_max(int32_t& speed) override;
  result get_areageometry(int32_t horizontal, int32_t vertical, std::span<int32_t, 6> geometry) override;
  result get_triggerinfo_modes(uint32_t& modes) override;
  result get_triggerinfo(int32_t mode, std::span<uint8_t> detail) override;
  result set_triggeroptions(trigger_params_record& record) override;
  result get_triggeroptions(trigger_params_record& record) override;
  result set_grabberparams(std::span<uint8_t> block) override;
  result get_grabberparams(std::span<uint8_t> block) override;
  result get_devicecapability(std::span<uint8_t> block) override;

  result set_data(std::span<uint8_t> block) override;
  result get_data(std::span<uint8_t> block) override;
  result set_regiondata(std::span<uint8_t> block) override;
  result set_lutdata(std::span<uint8_t> block) override;
  result send_serialdata(std::span<uint8_t> block) override;
  result write_devicememory(std::span<uint8_t> block) override;
  result read_devicememory(std::span<uint8_t> block) override;
  result read_usermemory(std::span<uint8_t> block) override;
  result get_grabberdata(std::span<uint8_t> block) override;
  result set_grabberdata(std::span<uint8_t> block) override;
  result get_geometryblock(std::span<uint8_t> block) override;
  result set_geometryblock(std::span<uint8_t> block) override;
  result get_serialsettings(std::span<uint8_t> block) override;
  result set_serialsettings(std::span<uint8_t> block) override;
  result get_devicefeature(std::span<uint8_t> block) override;
  result set_devicefeature(std::span<uint8_t> block) override;

  // ---- Reached from the view's callbacks and the emulation thread ----
  void handle_view_event(viewbase* source, uint32_t event_word, double value);
  // `internal`: a stop the view or the frame path asked for; `capture` tags the capture it stops.
  result stop_capture_internal(bool internal, uint32_t capture = 0);
  result prepare_capture();
  // The wait objects of an open camera; the watchdog follows the view's own exposure events.
  result create_waitset(bool trigger_emulation);
  void destroy_waitset();
  // Wakes every waiter with `reason`; later waits answer it until the wait set is made again.
  void abort_waits(result reason);
  void restore_sidedata(uint8_t* copy, int32_t slot);
  // The object through which the view reports to this camera.
  callback_fromview* view_callback();
  // True when the thread had to be terminated.
  bool stop_emulation_thread(bool force);
  // One view event that the view marks gives one internal software trigger.
  void signal_emulation_thread();

 private:
  // Holds the capture mutex; on leaving runs an internal stop that came meanwhile, unless the
  // holder is a stop itself.
  class capture_hold {
   public:
    capture_hold(zyraview& camera, bool is_stop);
    capture_hold(const capture_hold&) = delete;
    capture_hold& operator=(const capture_hold&) = delete;
    ~capture_hold();

   private:
    zyraview& m_camera;
    bool m_isStop;
  };

  // ---- Buffers ----
  int32_t read_int(int32_t id, int32_t fallback);
  bool is_bundle_mode();
  int32_t bundle_factor();
  result check_no_buffers();
  result check_precapture_and_companion();
  int32_t ring_count(bool sequence);
  result allocate_destination(bool sequence);
  result size_display_buffer(int32_t width, int32_t height);
  result hand_frames_to_view();
  void prepare_header_entries();
  result attach_record_frames();
  void free_buffer_memory();
  result attach_host_frames(std::span<uint8_t* const> pointers);
  result attach_stamp_array(uint8_t* const* pointers, int32_t count, int32_t kind);
  void forget_frames();

  // ---- Capture control ----
  void start_emulation_thread(bool highest);
  void remember_buffer_setup();
  result bring_back_buffers();
  bool is_copy_mode() const;
  // Releases the buffers, prepares `mode` and brings the same buffers back.
  result save_buffer_setup(int32_t mode);
  result rebuild_buffers(int32_t mode);
  // While on, the module's frame and conversion memory that a release frees is kept for the
  // allocation that follows.
  void keep_buffer_memory(bool keep);
  result restore_buffer_setup();
  result reconfigure_for_capture();
  result check_ready_to_start();
  result check_still_ready();
  void raise_capture_state();
  void restore_capture_state();
  result stop_under_guard(bool internal);
  void finish_stopped_capture();
  bool accepts_software_trigger(bool internal);
  result fire_trigger_locked(bool internal, int32_t argument);
  // The wait set's part in capture control, built with the wait set.
  void reset_waits(double emulation_interval);
  void arm_watchdog(double period);
  watchdog_indices remember_watchdog();                // before a trigger that may fail
  void restore_watchdog(watchdog_indices remembered);  // it failed: back to what was remembered

  // ---- Host frame access ----
  frame_request frame_request_for(int32_t index);
  result thread_buffer(uint8_t*& buffer);
  side_bytes side_of(int32_t slot);
  uint8_t* spare_copy(const resolved_frame& frame);
  copy_path choose_copy_path(uint32_t options);
  result copy_with_side(uint8_t* destination, const resolved_frame& frame);
  uint8_t* line_frame(const resolved_frame& frame);
  bool lines_are_turned();
  result lines_for_host(const resolved_frame& frame, uint8_t*& pointer);
  result check_frame_options(host_framerecord& record);
  result check_header(std::span<const uint8_t> frame, uint32_t options);
  std::span<const uint8_t> whole_frame(const uint8_t* frame) const;
  result data_pointer(const resolved_frame& frame, uint8_t*& pointer);
  result convert_for_display(const resolved_frame& frame);
  result on_frame_record(std::span<uint8_t> bytes, result (zyraview::*request)(host_framerecord&));
  result lock_frame_record(host_framerecord& record);
  result record_pointer(const resolved_frame& frame, uint32_t options, uint8_t*& pointer);
  result copy_frame_record(host_framerecord& record);
  result copy_to_caller(const resolved_frame& frame, host_framerecord& record);
  result check_copy_bounds(const host_framerecord& record);
  bool copies_block(uint32_t options);

  // The view's reports reach the frame sets, the capture state and the wait set directly.
  friend class callback_fromview_zyraview;
  friend class callback_fromrec_zyrarec;
  friend class camera_record_source;

  // ---- Recording ----
  // Lets go of a record file still linked, so that no writer reads a ring that is about to go.
  void release_record();

  // View events by kind; `source` is the view that raised them.
  void on_frames_captured(viewbase& source, uint32_t event_word, double value);
  void on_frames_copied(viewbase& source, uint32_t event_word);
  void on_exposure_report(viewbase& source, uint32_t event_word, double value);
  void on_transfer_report(viewbase& source, uint32_t event_word, double value);
  void on_capture_error_report(viewbase& source);
  // The capture has all its frames: the stop that opens the idle gate again.
  void stop_when_complete();
  // The capture that an internal stop asked for now belongs to: the one whose end the view
  // reported, else the one running.
  uint32_t capture_to_stop();
  // An internal stop finds the next capture running: the stop of its own capture has run.
  void settle_ended_stop();
  // A start finds a capture that has ended in the view but whose stop has not run yet.
  void wind_up_ended_capture();
  // True when the stop of `capture` has nothing left to do: a later capture runs, or it has run.
  bool is_wound_up(uint32_t capture) const;

  void create_sync_objects();
  void take_view_words();
  // Closing proper: wakes the waiters, lets the running requests end, then stops and closes.
  void close_open_view(bool final);
  void wait_for_requests();
  void stop_and_release();
  // False before the first open and after a close: there is no capture state to wait for.
  bool wait_until_idle();
  void commit_if_kept(int32_t id, double requested, int32_t option);
  void finish_propertyset(int32_t id);
  result updated(result answer);
  // Set-data and get-data by the block's kind.
  result route_data(std::span<uint8_t> block, bool set);

  std::unique_ptr<waitset> m_waitSet;
  std::unique_ptr<qThreadInternalEmulation> m_threadInternalEmulation;
  framebuf m_destFrames;  // the frames of the host's allocated buffers
  display_buffer m_display;
  conversion_pool m_conversionPool;  // per-thread work buffers of one frame
  framebuf m_recordFrames;           // the frames of the view's auxiliary data buffer
  // Lock order: capture, then buffer, then frame access. They live as long as the object.
  syncMutex m_bufferMutex;       // while buffers are attached, and release
  syncMutex m_triggerMutex;      // taken without waiting: a second trigger is refused
  syncMutex m_captureMutex;      // start, stop, buffer recording, allocation and release
  syncMutex m_frameAccessMutex;  // every host frame access, and release
  syncEvent m_idleGate;          // manual reset; set while no capture transition is in progress
  capture_exclusion m_captureExclusion{m_captureMutex};
  std::unique_ptr<viewbase> m_view;
  zyrabase* m_companion = nullptr;  // opened, allocated and closed together with this one
  bool m_preOpened = false;         // the view is open only on behalf of the companion
  bool m_precapture = false;
  int32_t m_precaptureMode = 1;
  std::atomic<bool> m_sequence =
      false;                 // the running or last capture is a sequence; a start tests it before the capture mutex
  int32_t m_frameCount = 0;  // destination frames allocated or attached
  int32_t m_ringTotal = 0;   // the modulus of frame indices in the destination set
  int32_t m_recordFrameCount = 0;
  std::atomic<int32_t> m_timerPeriods{0};   // what capture start raised and stop gives back
  std::atomic<bool> m_tookPriority{false};  // this camera holds one count of the process priority guard
  std::vector<uint8_t*> m_userBuffers;      // copy of the host's pointers
  buffer_mode m_bufferMode = buffer_mode::none;
  int32_t m_conversionCount = 8;
  std::atomic<bool> m_bufferRecording{false};  // read by the record writer's thread
  bool m_reconfigured = false;                 // a capture needed another buffer layout; restore these after it
  buffer_mode m_savedBufferMode = buffer_mode::none;
  bool m_savedSequence = false;
  int32_t m_savedFrameCount = 0;
  std::vector<uint8_t*> m_savedUserBuffers;
  std::atomic<uint32_t> m_captureNumber{0};  // tags an internal stop with the capture it belongs to
  // The capture whose end the view reported, until its internal stop takes it; 0 when none waits.
  std::atomic<uint32_t> m_completedCapture{0};
  std::atomic<uint32_t> m_gateClosedBy{0};    // the capture whose end last closed the idle gate
  std::atomic<uint32_t> m_stoppedCapture{0};  // the last capture whose stop has run
  request_count m_requestsInFlight;           // close waits for them after waking the waiters
  std::atomic<bool> m_closing{false};
  // One close at a time: the host may close the camera while an interrupt closes every camera.
  std::recursive_mutex m_closeLock;
  std::atomic<bool> m_objectsLive{false};  // from open until close: the gate and the mutexes are in use
  std::unique_ptr<callback_fromview_zyraview> m_viewCallback;
  std::unique_ptr<callback_fromrec_zyrarec> m_recordCallback;
  std::unique_ptr<camera_record_source> m_recordSource;  // what a record file bound to this camera reads
  apiblock_handle m_apiBlock;                            // capture start, stop and buffer recording exclude each other
};

}  // namespace zyra

// The camera view of every camera the module reaches through a grab object, and the base of all
// frame-grabber drivers. It adds the grab object and serial port, the camera text buffers, the serial
// send thread with its reply listeners, the capture workers, an optional image-processing object,
// per-frame information and embedded stamps, and a capture start deferred to the first software
// trigger.
//
// Threads: host calls arrive on the host's threads; the grabber calls `on_grabber_event` on its own;
// the capture workers and the send thread call back into the view. Close stops every worker before
// deleting it, and the most derived destructor stops them before the members go.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "base/flags.h"
#include "base/result.h"
#include "imageops/imageop_interface.h"
#include "viewcore/capture_workers.h"
#include "viewcore/grab_events.h"
#include "viewcore/send_thread.h"
#include "viewcore/toolkit/host_stamps.h"
#include "viewcore/view_base.h"

namespace zyra {

class framebuf;
class grabbase3;
struct caller_copy;
struct copy_options;
struct copy_window;
struct copy_job;
struct decoded_stamp;
struct frameregion;
struct imageformat;
struct subarraylimits;

// The grabber's channel information (GRABITEM_CHANNEL_INFO), as the bridge fills it. Drivers may
// write the view's copy.
struct channel_info {
  uint32_t features;  // channel feature mask
  uint32_t reserved;
  int32_t min_frame_bytes;
  uint32_t flags;                  // channel flag word
  int32_t max_bundle_frame_bytes;  // largest bundled frame
  int32_t max_bundle_frame_pixels;
  int32_t max_bundle_number;  // largest bundle number, or the line height
  int32_t max_bundle_pixels;
  int32_t max_pixel_clock;
  int32_t link_rate;
  int32_t min_tap_line_width;  // least line width a tap
  int32_t width_alignment;
  int32_t bundle_memory;
  int32_t buffer_limit;
};
static_assert(sizeof(channel_info) == 56);

// What the frame copy requests to the grabber carry, fixed at buffer attach.
struct capture_format {
  int32_t x;  // acquisition window, binned pixels
  int32_t y;
  int32_t width;
  int32_t height;
  int32_t source_row_bytes;
  uint32_t format_flags;  // bits 0–2 of the imageformat flag word
  uint32_t format_code;
  int32_t format_word3;
  int16_t format_short1;
  int16_t format_short2;
  int32_t format_word5;
  int32_t output_width;
  int32_t output_height;
  int32_t output_row_bytes;
};
static_assert(sizeof(capture_format) == 52);

// The frame last seen in a buffer.
struct frame_entry {
  int32_t buffer;       // buffer index
  int32_t first_value;  // counter decoded from the pixels, or value A of a stamp block
  int32_t stamp;        // the stamp block's 32-bit counter
  uint16_t value_b;     // value B of a stamp block
  uint16_t taken;       // set by `mark_frametaken`
};
static_assert(sizeof(frame_entry) == 16);

enum class grab_view_flag : uint32_t {
  check_serial_blocked = 0x10,    // serial private requests first ask the grabber whether serial is blocked
  callback_at_open = 0x20,        // the grabber event callback is registered at open, not at capture start
  device_frame_events = 0x80,     // device frame events go to `on_device_frame_event`
  frame_event_mode = 0x100,       // written by `set_frameeventmode`
  set_item_10011b1 = 0x200,       // open sets grabber item 0x010011B1 to 1
  grabber_item_4200a013 = 0x800,  // bit 0 of grabber item 0x4200A013 at capture setup
};
ZYRA_FLAG_ENUM(grab_view_flag)

enum class frame_tracking : uint32_t {
  counters_in_frames = 0x1,  // the camera writes counters or stamps into its frames; `m_frameEntries` keeps them
  embedded_stamp = 0x2,      // the embedded stamp is read from each ready frame
};
ZYRA_FLAG_ENUM(frame_tracking)

enum class capture_state_flag : uint32_t {
  capturemode_without_imageproc = 0x4,  // CAPTURE MODE may be set without an image-processing object
  interframe_always = 0x8,              // interframe functions stay enabled whatever the trigger
};
ZYRA_FLAG_ENUM(capture_state_flag)

// Corrections to switch on again when a calibration capture ends.
enum class calib_restore : uint32_t {
  subtract = 0x1,
  shading = 0x2,
};
ZYRA_FLAG_ENUM(calib_restore)

enum class imageproc_flag : uint32_t {
  every_frame = 0x1,   // the object processes every captured frame
  minimum_hold = 0x2,  // minimum-hold processing on, set by drivers
};
ZYRA_FLAG_ENUM(imageproc_flag)

// Progress of a calibration capture: the high bits say which calibration, the low five bits where
// it stands (requested, or its start failed; running; done; failed, or stopped before its end; all
// its frames seen, the grabber base then finishes it). Low bits of 4 mean done.
enum class calib_state : uint32_t {
  idle = 0,
  normal = 0x10000001,  // a capture mode that calibrates nothing
  dark_requested = 0x20000001,
  dark_running = 0x20000002,
  dark_done = 0x20000004,
  dark_failed = 0x20000008,
  dark_sampled = 0x20000010,
  shading_requested = 0x40000001,
  shading_running = 0x40000002,
  shading_done = 0x40000004,
  shading_failed = 0x40000008,
  shading_sampled = 0x40000010,
  shading_finishing = 0x40000100,
  focus_requested = 0x80000001,
  focus_running = 0x80000002,
  focus_done = 0x80000004,
  focus_failed = 0x80000008,
};
// The low bits of a calibration state that say where it stands.
inline constexpr uint32_t calib_state_step_mask = 0x1F;
inline constexpr uint32_t calib_state_running_step = 0x2;

// What the frame path reads of the properties, taken when the capture format is prepared: a setter
// may hold the view mutex and wait for the frame copies, so the frame path never asks a property.
struct capture_snapshot {
  int32_t capture_mode = 1;         // CAPTURE MODE
  int32_t image_top_offset = 0;     // IMAGE TOP OFFSET BYTES
  int32_t image_frame_bytes = 0;    // IMAGE FRAMEBYTES
  int32_t time_stamp_producer = 0;  // TIME STAMP PRODUCER, 0 without a value
  int32_t view_count = 1;           // NUMBER OF VIEW, 1 without a value
  int32_t bundle_number = 1;        // FRAMEBUNDLE NUMBER while frame bundles are on
  bool data_reduction = false;      // `is_datareduction_on`
  bool frame_bundle = false;        // `is_framebundle_on`
  bool bundle_in_one_buffer = false;
  bool unpack_12bit = false;           // `needs_unpack12bit`
  bool host_frames = false;            // direct capture into the host's frames
  bool host_buffers = false;           // the host's buffers are attached
  bool frame_index_by_events = false;  // FRAME STAMP PRODUCER is the module: each frame event fills the index ring
};

// Initial byte budget of grabber-allocated frame buffers.
inline constexpr int32_t default_transfer_block_bytes = 0x3F00000;
inline constexpr int32_t default_serial_timeout_ms = 10000;
inline constexpr int32_t id_text_count = 7;
inline constexpr int32_t id_text_bytes = 32;
inline constexpr int32_t long_text_bytes = 2048;

class viewgrab : public viewbase, public capture_work {
 public:
  viewgrab();
  ~viewgrab() override;

  // ---- Lifecycle and grab object ----
  result open(callback_fromview* owner) override;
  result prepare_close(bool final) override;
  result close(bool force) override;
  result handle_privatemessage(const zyraparam& request) override;
  // Binds the grab and port objects (the port may be null) and reads the channel information.
  virtual bool attach_grabber(grabbase3* grabber, grabbase3* port);
  void set_grabberobject(grabbase3* grabber, int32_t mode) override;
  result verify_device() override;
  bool needs_recordalignment() override;
  bool needs_releaseonstop() override;
  result get_devicestring(int32_t id, char* buffer, int32_t size) override;
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result apply_subarray() override;
  bool is_softtriggersync_on() override;
  result set_captureflag(bool on) override;
  result send_acquisitioncommand(int32_t code) override;
  // Drivers call it at identification: `first` always goes in; of the further codes, a 0 or a
  // code outside the extended families ends the list.
  void register_supported_codes(int32_t first, std::span<const int32_t> further);

  // ---- Serial and register traffic ----
  result exec_textcommand(const char* command, char* reply, int32_t reply_size) override;
  virtual result exec_register_textcommand(const char* command, char* reply, int32_t reply_size);
  virtual result read_device_register(uint32_t address, uint32_t& value);
  virtual result write_device_register(uint32_t address, uint32_t value);
  result send_serialdata(std::span<uint8_t> block) override;
  result get_grabberblock(std::span<uint8_t> block) override;
  result set_grabberblock(std::span<uint8_t> block) override;
  result set_grabberdata(std::span<uint8_t> block) override;
  result get_grabberdata(std::span<uint8_t> block) override;
  result set_devicefeature(std::span<uint8_t> block) override;
  result get_devicefeature(std::span<uint8_t> block) override;
  // Reply listeners of the send thread.
  result add_listeners(std::span<const reply_listener> listeners);
  result remove_listeners(std::span<const reply_listener> listeners);
  void deliver_reply(const char* reply, int32_t length);

  // ---- Capture ----
  result setup_capture(int32_t kind, int32_t frames) override;
  result attach_buffers(uint8_t* const* frames, int32_t count, int32_t kind) override;
  result release_buffers() override;
  result start_capture(int32_t frames) override;
  result run_bufferrecord() override;
  result stop_capture() override;
  result wait_capturestop(int32_t timeout_ms) override;
  bool is_capturing() override;
  result check_ready(bool quiet) override;
  bool is_usedbyother(int32_t key) override;
  result get_capturestatus(int32_t& status, bool quiet) override;
  result get_bufferframecount(int32_t& count) override;
  result lock_framerange(int64_t first, int64_t count) override;
  result unlock_framerange(int64_t first, int64_t count) override;
  result fire_trigger(int32_t mode, int32_t argument) override;
  bool is_primarybuffer_mode() override;
  bool has_missingframe_trouble() override;
  int32_t query_grabberstate() override;
  result setup_captureformat(int32_t& frames) override;
  // Fills `m_captureSnapshot`; part of preparing the capture format.
  result take_capture_snapshot();
  // True while the buffered-recording worker records.
  bool is_bufferrecord_running() const;
  // The image-processing object and the minimum-hold ring take the frame geometry just read.
  result prepare_imageproc_format();
  result start_capture_hook(int32_t frames) override;
  result stop_capture_hook(int32_t reason) override;
  result cleanup_capture() override;
  result set_frameeventmode(int32_t mode) override;
  int32_t get_frameeventmode() override;
  bool has_pendingframes() override;
  result suspend_acquisition(int32_t step) override;
  result resume_acquisition(int32_t step) override;
  result transfer_pendingframes() override;
  bool prepare_directheader_entries(framebuf& frames) override;

  // ---- Grabber events and device frames ----
  virtual void on_grabber_event(uint32_t event, int32_t argument, double value);
  virtual void on_device_frame_event(int32_t argument);
  virtual void parse_frame_metadata(int32_t buffer);
  virtual void read_frame_devicestamp(int32_t buffer, const uint8_t* data_area);
  virtual void parse_device_description(const char* description);
  virtual void update_exposure_limits();
  virtual bool has_device_frame_ring();
  virtual uint8_t* get_device_frame(int32_t index);
  // Takes the device stamps numbered below `end` that no frame event has brought yet: the copy
  // may reach a frame in the grabber's ring before the grabber's thread reports it. A driver that
  // stamps its frames on the host's clock at a frame event does so through `m_hostStamps`, and
  // catches them up here with `m_hostStamps.catch_up`.
  virtual void catch_up_devicestamps(int64_t end);
  virtual void set_devicebuffer_framecount(int32_t frames);
  virtual result prepare_device_stamps();
  virtual bool has_grabber_frameinfo();
  virtual bool is_grabber_frameinfo_extended();
  // The kind of `m_frameTimes` this driver delivers stamps for.
  virtual stamp_kind get_frameinfo_kind();
  // Frame events of kind 13: the counter of the next ready frame into its entry; the value reported.
  int32_t track_frame_counter(int32_t argument);
  void report_frame_event(int32_t argument, double value);
  void store_frame_index(int32_t buffer, int32_t value);
  bool delay_frameevent(uint32_t event_word, double value, int32_t argument) override;
  void post_delayedevent(uint32_t code, int32_t delay_ms, int32_t argument) override;
  void on_delayedevent(uint32_t code, double value, int32_t argument) override;

  // ---- Frame copy work ----
  void queue_framecopy() override;
  bool queue_calibframe(uint8_t* destination, const uint8_t* source) override;
  void queue_parentcopy() override;
  void flush_framecopy() override;
  bool copy_capturedframe() override;
  void copy_calibframe(uint8_t* destination, const uint8_t* source) override;
  void copy_frames_toparent() override;
  result process_readyframes(bool& done) override;
  bool record_bufferedframe(int32_t frame) override;
  void queue_datacopy(uint32_t event_word, double value) override;
  result copy_pendingdata(int32_t argument) override;
  result copy_grabberframe(uint8_t* destination, int32_t frame, int32_t buffer, bool last_of_snap) override;
  // True when the copy hands the driver's frame data to the driver's own block
  // (`get_framedata_buffer`) although the host frame has an area for it: a bundle whose frames
  // each bring their own.
  virtual bool framedata_into_block() { return false; }
  // Where the frame-data area that `get_framedata_area` places at `offset` in the host frame lies
  // in a frame of the capture buffers: at the same offset, unless the driver's frames keep it
  // elsewhere (a bundle's footer among its images).
  virtual int64_t framedata_source_offset(int32_t offset) { return offset; }
  // Bytes from one frame of a bundle of `parts` frames to the next in the grabber's transfer: an
  // equal share of it, unless the driver's transfer is laid out otherwise (one that starts inside
  // its first frame).
  virtual int64_t transfer_part_step(int32_t parts);
  result process_calibframe(uint8_t* frame) override;
  void store_frameinfo(int32_t frame, int32_t buffer) override;
  void release_grabberframe(int32_t buffer) override;
  bool get_nextgrabberframe(int32_t& frame, int32_t& buffer) override;
  callback_fromview* work_owner() override { return m_owner; }

  // ---- Frame format and conversion ----
  // The image format of the device output; every driver supplies it.
  virtual result get_device_pixelformat(imageformat& format) = 0;
  virtual result apply_orientation_to_format(imageformat& out, const imageformat& format);
  // Splits the frame into one region a view; 1 and the regions unchanged in the base.
  virtual result build_view_regions(const subarraylimits& limits, const frameregion& full,
                                    std::span<frameregion, 2> views);
  // The host-side processings active now into `m_frameOptionCaps`; true when the second one is.
  virtual bool update_capability_bits();
  result get_framedataformat(uint32_t& form, bool unpacked) override;
  int64_t get_frame_databytes(const uint8_t* frame) override;
  result lock_data(uint8_t*& frame, int32_t* row_bytes, int32_t index) override;
  result lock_bits(uint8_t*& frame, int32_t* row_bytes, int32_t index) override;
  result unlock_data() override;
  result unlock_bits() override;
  result copyout_frame_bundle(uint8_t* destination, const uint8_t* source, const side_bytes& side,
                              int32_t frame) override;
  result copyout_frame(uint8_t* destination, const uint8_t* source, int32_t frame) override;
  result copyout_frame_withinfo(uint8_t* destination, const uint8_t* source, int32_t frame, uint32_t options) override;
  result copy_frameblock(std::span<uint8_t> destination, std::span<const uint8_t> source) override;
  result copyout_frameblocks(uint8_t* destination, const uint8_t* source, uint32_t view_options) override;
  result get_imagetop_offset(int32_t& offset) override;
  result fill_framerecord(const uint8_t* frame, host_framerecord& record) override;
  result copyframe_tocaller_bundle(const uint8_t* source, const side_bytes& side, host_framerecord& record) override;
  result copyframe_tocaller(const uint8_t* source, host_framerecord& record) override;
  result caller_copy_extent(const host_framerecord& record, caller_extent& extent) override;
  int32_t caller_stacked_views(uint32_t options) override;
  int32_t caller_stacked_windows(uint32_t options) override;
  result copy_directframe(uint8_t* destination, int32_t destination_row_bytes, int64_t destination_size,
                          const uint8_t* source, const side_bytes& side) override;
  uint32_t get_frameoption_procs() override;
  bool is_frameproc_active(int32_t code) override;
  result get_frameproc_params(int32_t code, frameproc_params& params) override;

 private:
  // ---- Frame format and conversion, inside ----
  bool is_converted_frame();
  uint32_t converted_form(uint32_t code, bool unpacked);
  result copy_to_caller(const uint8_t* source, const side_bytes* side, host_framerecord& record);
  result choose_caller_views(uint32_t options, caller_copy& copy);
  int32_t bundle_parts();
  void describe_caller_copy(const host_framerecord& record, uint32_t form, bool with_side, caller_copy& copy);
  std::vector<bool> reversed_parts(int32_t frame, int32_t parts);
  int32_t resolve_frame_index(int32_t index);
  copy_options caller_processing(uint32_t options);
  bool apply_host_filter();
  std::span<const uint8_t> frame_bytes_from(const uint8_t* source, int64_t offset) const;
  result run_job(const copy_job& job, const uint8_t* source, uint8_t* destination, copy_options options);
  void restore_side_bytes(const copy_job& job, const uint8_t* source, uint8_t* destination, const side_bytes& side);
  result complete_record(host_framerecord& record, int32_t pixel_type);
  int32_t second_view_value(uint32_t index);
  struct copyout_plan;
  copyout_plan plan_copyout(bool with_side);
  result copy_out(uint8_t* destination, const uint8_t* source, const side_bytes* side, int32_t frame,
                  copy_options processing);
  void copy_framedata_area(uint8_t* destination, const uint8_t* source);
  result copy_direct_parts(uint8_t* destination, int32_t destination_row_bytes, int64_t destination_size,
                           const uint8_t* source, int32_t source_row_bytes, uint32_t form, const copy_window& region);

 public:
  // ---- Frame access, stamps and buffered recording ----
  result copy_timestamps(std::span<uint8_t> block, uint32_t flag) override;
  result copy_framestamps(std::span<uint8_t> block, uint32_t flag) override;
  result get_framebuffer_withtime(int32_t frame, uint8_t*& pointer, int32_t& bytes, int32_t& stamp,
                                  bool copy_mode) override;
  result get_framebuffer(int32_t frame, uint8_t*& pointer, int32_t& stamp, bool copy_mode) override;
  result get_frameimage(int32_t frame, uint8_t*& pointer, bool copy_mode) override;
  result get_framestamp(int32_t frame, int32_t& stamp, bool copy_mode) override;
  result get_framestamp_direct(int32_t frame, int32_t& stamp, bool copy_mode) override;
  int32_t count_recordproperties() override;
  bool list_recordproperties(std::span<uint32_t> ids) override;
  int32_t get_latestframeindex(int32_t ring) override;
  bool find_frameindex(int32_t counter, bool untaken_only) override;
  void mark_frametaken() override;
  bool read_frameindex(int32_t buffer, int32_t& counter) override;
  result start_bufferrecord() override;
  result signal_bufferrecord() override;

  // ---- Per-frame information and embedded stamps ----
  result setup_grabber_frameinfo(int32_t count);
  result get_frameinfo_format(int32_t& kind, int32_t& bytes);
  result free_grabber_frameinfo();
  void take_grabber_frameinfo(int32_t frame);
  void read_embedded_stamp(int32_t frame, int32_t buffer);
  // Hand-offs to the attached record file: a blank frame in place of record frame `frame`; the
  // camera object's frame `index` as it lies in its buffers; the stamps of captured frame `frame`
  // for record frame `record_frame`.
  result record_frame(int32_t frame);
  result record_frame_by_index(int32_t index);
  result record_frameinfo(int32_t record_frame, int32_t frame);
  // For a grabber that holds frames for a later transfer: it fills the frame's entry first.
  void take_pending_frameinfo(int32_t frame);

  // ---- Image-processing properties ----
  virtual result set_imageproc_property(zyra_property* property, double value);
  virtual result set_interframe_function(zyra_property* property, double value, char letter);
  virtual result set_capturemode(int32_t mode);
  virtual result set_interframealu_enable(int32_t value);
  virtual result set_lineaveraging(int32_t value);
  virtual result set_imagefilter(int32_t value);
  virtual result set_defectcorrect_mode(int32_t value);
  virtual result set_hotpixelcorrect_level(int32_t value);
  virtual result set_imageop_mode(int32_t value);
  virtual result set_imageop_frames(int32_t value);
  virtual result set_imageop_lines(zyra_property* property, int32_t value);
  // Also receives INTENSITY LUT PAGE.
  virtual result set_intensitylut(zyra_property* property, double value);
  virtual result set_intensitygamma(double value);
  virtual result set_analysisregion(zyra_property* property, int32_t value);
  virtual result set_shadingcalib_capturechannel(int32_t value);
  virtual result set_highcontrast_mode(int32_t value);
  virtual result set_sensorgapcorrect_mode(int32_t value);
  virtual result set_edgeenhancement(zyra_property* property, int32_t value);
  virtual result set_distortioncorrection(zyra_property* property, double value);
  virtual result set_offsetrecalib_data(zyra_property* property, int32_t value);
  virtual result update_calibstatus(zyra_property* property);
  virtual result reread_correction_status(zyra_property* property);
  virtual result update_systemalive(zyra_property* property);
  // True when the interframe functions are off.
  virtual bool update_interframe_state();
  // Group updaters of the corrections group, called from a driver's group update. The defect
  // variant serves the drivers that own an image-processing object.
  void update_imageproc_group(bool refresh_values, bool rebuild_attributes);
  void update_imageproc_group_defect(bool refresh_values, bool rebuild_attributes);

  // ---- Orientation, record sizes and data reduction ----
  virtual result apply_orientation(bool values, bool attributes);
  virtual result update_orientation_choices(bool values, bool attributes);
  virtual result set_outputdata_orientation(zyra_property* property, double value);
  virtual result set_subarray_rect(int32_t hpos, int32_t vpos, int32_t hsize, int32_t vsize);
  result subarray_to_device(int32_t& x, int32_t& y, int32_t& width, int32_t& height);
  virtual void update_record_fixedbytes(bool values, bool attributes);
  virtual result update_datareduction(bool values, bool attributes);
  virtual result set_datareduction_property(zyra_property* property, double value);
  // Device data reduction; 0 (getters) or ZYRAERR_UNREACH (setters) in the base.
  virtual bool get_datareduction_support(uint32_t& bits);
  virtual bool is_extraction_usable();
  virtual bool allows_extraction_with_compression();
  virtual int32_t get_reduction_blocksize();
  virtual int32_t get_extraction_mode();
  virtual result set_extraction_mode(int32_t mode);
  virtual int32_t get_compression_mode();
  virtual result set_compression_mode(int32_t mode);

  // ---- Array properties of multi-line and selected-lines sensors ----
  void setup_multiline_properties(int32_t lines, int32_t height);
  void setup_selectedlines_properties();
  void update_multiline_effective();

  // ---- Forwarders to the image-processing object ----
  // Each hands its arguments to the object's operation of the same name. Without the object a getter
  // answers 0 and a setter ZYRAERR_UNREACH; a setter answers 1 when the object accepts the value.
  // No forwarder changes a property. Drivers whose camera corrects itself override them.
  virtual bool has_imageproc();
  virtual bool has_imageproc_option();
  // Whether the corrections group offers its switches, offset and stores for writing: the object
  // applies them, or a camera that corrects itself where the view says so.
  virtual bool applies_corrections() { return m_imageProc != nullptr; }
  // `bits`: correction_support.
  virtual bool get_correction_support(int32_t& bits);
  // `function`: interframe_function.
  virtual bool get_interframe_function(int32_t& function);
  virtual bool get_subtract_values(int32_t& bits);
  virtual bool get_subtract(int32_t& value);
  virtual result set_subtract(int32_t value);
  virtual bool get_subtractmemory_values(uint32_t& attribute, intset& values);
  virtual bool get_subtractmemory(int32_t& memory);
  virtual result set_subtractmemory(int32_t memory);
  virtual bool get_subtractoffset_range(uint32_t& attribute, imageop_range& range);
  virtual bool get_subtractoffset(int32_t& offset);
  virtual result set_subtractoffset(int32_t offset);
  virtual bool get_darkcalibsamples_range(uint32_t& attribute, imageop_range& range);
  virtual bool get_darkcalibsamples_values(uint32_t& attribute, intset& values);
  virtual bool get_darkcalibsamples(int32_t& samples);
  virtual result set_darkcalibsamples(int32_t samples);
  virtual bool is_darkcalib_available();
  virtual result start_darkcalib();
  virtual bool needs_darkcalib_finish();
  virtual result finish_darkcalib();
  virtual bool get_subtractstore_values(uint32_t& attribute, intset& values);
  virtual result set_subtractstore(int32_t memory);
  virtual bool get_shading_values(int32_t& bits);
  virtual bool get_shading(int32_t& value);
  virtual result set_shading(int32_t value);
  virtual bool get_shadingcalibmethod_values(uint32_t& attribute, intset& values);
  virtual bool get_shadingcalibmethod(int32_t& method);
  virtual result set_shadingcalibmethod(int32_t method);
  virtual bool get_shadingcalibtarget_range(uint32_t& attribute, imageop_range& range);
  virtual bool get_shadingcalibtarget(int32_t& target);
  virtual result set_shadingcalibtarget(int32_t target);
  virtual bool get_shadingmemory_values(uint32_t& attribute, intset& values);
  virtual bool get_shadingmemory(int32_t& memory);
  virtual result set_shadingmemory(int32_t memory);
  virtual bool get_shadingcalibsamples_range(uint32_t& attribute, imageop_range& range);
  virtual bool get_shadingcalibsamples_values(uint32_t& attribute, intset& values);
  virtual bool get_shadingcalibsamples(int32_t& samples);
  virtual result set_shadingcalibsamples(int32_t samples);
  virtual bool is_shadingcalib_available();
  virtual result start_shadingcalib();
  virtual bool needs_shadingcalib_finish();
  virtual result finish_shadingcalib();
  virtual bool is_calibration_active();
  virtual bool has_subtractmemory();
  virtual bool has_shadingmemory();
  virtual bool get_shadingstore_values(uint32_t& attribute, intset& values);
  virtual result set_shadingstore(int32_t memory);
  // `function`: 'A' averaging, 'R' recursive filter, 'S' spot-noise reducer.
  virtual result set_interframe_alu(char function, bool on);
  virtual bool get_averagingframes_values(uint32_t& attribute, intset& values);
  virtual bool get_averagingframes(int32_t& frames);
  virtual result set_averagingframes(int32_t frames);
  virtual bool get_recursiveframes_values(uint32_t& attribute, intset& values);
  virtual bool get_recursiveframes(int32_t& frames);
  virtual result set_recursiveframes(int32_t frames);
  virtual bool get_defectcorrect_values(uint32_t& attribute, intset& values);
  virtual bool get_defectcorrect(int32_t& mode);
  virtual result set_defectcorrect(int32_t mode);
  // Where the frame lies on the sensor, for the defect list; false in the base.
  virtual bool get_imageop_sensorinfo(imageop_sensorinfo& record);

  // ---- Grab object and channel (set at attach) ----
  grabbase3* m_grabber = nullptr;  // the grab object of the camera's channel, not owned
  grabbase3* m_port = nullptr;     // carries text commands; the grab object unless a port is given
  int32_t m_grabberMode = 0;       // non-zero: the port begins with the grabber channel
  channel_info m_channelInfo{};
  std::array<std::array<char, id_text_bytes>, id_text_count> m_idTexts{};  // camera texts the driver fills
  std::array<char, long_text_bytes> m_longText{};
  int32_t m_serialTimeout = default_serial_timeout_ms;  // of the private serial text request
  flags<grab_view_flag> m_viewFlags;                    // drivers use further bits of their own
  int32_t m_orientationSupport = 0;                     // 0 none; 4 also 90 and 270 degrees; else 0 and 180 only
  int32_t m_sensorWidth = 0;                            // the sensor a subarray is checked against
  int32_t m_sensorHeight = 0;

  // ---- Serial send thread and listeners ----
  reply_listener_list m_replyListeners;       // outlives the send thread that delivers to it
  std::unique_ptr<qThreadSend> m_sendthread;  // runs from open to close

  // ---- Capture (host threads write these before the frame path reads them) ----
  std::atomic<bool> m_captureSetUp =
      false;               // from capture setup until the next open, commit or not-ready write; read by status checks
  int32_t m_sequence = 0;  // 0 snap, else sequence
  int32_t m_bufferCount = 0;           // frames of the attached set (the grabber ring)
  int32_t m_captureFrameCount = 0;     // frames the running capture asked for
  std::vector<uint8_t*> m_bufferList;  // the host's frames; empty when the grab object has the memory
  int32_t m_transferBlockBytes = default_transfer_block_bytes;
  int32_t m_counterOffset = 0;  // where the camera writes its counter or stamp into a frame
  bool m_attaching = false;
  capture_format m_captureFormat{};
  int64_t m_nextGrabberFrame = 0;  // the grabber's running number of the frame the copy takes next
  int32_t m_framesToGo = 0;        // frames still to publish; 0 no limit
  flags<frame_tracking> m_frameTracking;
  std::vector<frame_entry> m_frameEntries;
  // The entries are filled on the grabber's event thread and searched by a combined view's worker.
  mutable std::mutex m_frameEntryLock;
  int32_t m_foundEntryCounter = -1;  // the counter `find_frameindex` found; under `m_frameEntryLock`
  bool m_directReady = false;        // CAPTURE MODE 5: ready frames go to calibration in the grabber's buffer
  int32_t m_frameEventDelay = 0;     // milliseconds
  int32_t m_softTrigger = 0;         // start the grabber only at the first software trigger (sync on)
  int32_t m_softTriggerMode = 0;
  int32_t m_softTriggerTarget = 0;     // armed by the driver
  int32_t m_softTriggerCount = 0;      // frames to start with
  int32_t m_softTriggerArmed = 0;      // the deferred start is pending
  int32_t m_softTriggerDone = 0;       // the trigger has started the grabber
  capture_snapshot m_captureSnapshot;  // taken when the capture format is prepared
  int32_t m_bufferFrameBytes = 0;      // bytes of one attached frame, with the extra bytes the module allocates
  int32_t m_filterLevel = 0;           // strength of the host-side filter of some models, set by drivers
  host_stamp_order m_hostStamps;       // host stamps of the frame events, restarted with the stamp ring

 private:
  // ---- Capture, inside: what attaching buffers works out before it asks the grab object ----
  struct buffer_plan {
    imageformat format{};
    subarraylimits limits{};
    frameregion full{};    // the full frame
    frameregion region{};  // the acquisition region after binning
    int32_t bundle = 1;    // FRAMEBUNDLE NUMBER while frame bundles are on
    bool two_views = false;
    int32_t count = 0;  // frames to attach or allocate
  };
  void read_channel_info();
  result plan_buffers(buffer_plan& plan);
  result hand_host_frames(const buffer_plan& plan, uint8_t* const* frames);
  result choose_grabber_count(buffer_plan& plan);
  int64_t primary_buffer_total();
  result allocate_grabber_frames(const buffer_plan& plan);
  void adopt_buffers(const buffer_plan& plan, uint8_t* const* frames, int32_t given);
  void prepare_copier(const buffer_plan& plan, int32_t pixel_type);
  void fix_capture_format(const buffer_plan& plan);
  void size_frame_tables();
  void send_datareduction_block(const buffer_plan& plan);
  void request_auxdata_buffer();
  void prepare_frame_stamps(const buffer_plan& plan, int32_t given);

 public:
  // ---- Per-frame information of the grabber ----
  std::vector<uint8_t*> m_frameInfoPointers;
  std::vector<uint8_t> m_frameInfoBuffer;
  int32_t m_frameInfoWords = 0;  // 2 or 4
  int32_t m_frameInfoBytes = 0;  // 8 or 16
  int32_t m_frameInfoCount = 0;

 private:
  // ---- Per-frame information and embedded stamps, inside ----
  result read_image_values();
  void restart_frame_times();
  void clear_transfer_counters();
  void open_readyframes();
  std::span<const uint8_t> host_buffer_frame(int32_t buffer) const;
  int32_t decode_buffer_counter(int32_t buffer) const;
  void keep_little_word_stamp(int32_t frame, const decoded_stamp& block);
  // The entry of grabber buffer `buffer`, or none while no entries are sized; only under
  // `m_frameEntryLock`, since a release or an attach resizes them.
  frame_entry* locked_frame_entry(int32_t buffer);
  result hand_frameinfo_buffers(int32_t count);
  void take_short_frameinfo(const uint8_t* entry);
  void take_extended_frameinfo(int32_t number, const uint8_t* entry, bool snapshot);
  // ZYRAERR_RECFAILOPEN without a live record file, ZYRAERR_RECSESSIONFULL when its session is full.
  result check_record_room();
  int64_t frame_time_word(int64_t number);

 public:
  // ---- Image processing and calibration ----
  // The software corrections; null when the camera corrects its images itself.
  std::unique_ptr<VEXA_IMAGEOP> m_imageProc;
  std::unique_ptr<framebuf> m_holdFrames;  // ring of the minimum hold
  int32_t m_holdFrameSlots = 0;
  int32_t m_holdFrameIndex = -1;
  int32_t m_holdFrameCount = 0;  // ring size the driver wants; 0 none
  int32_t m_imageWidth = 0;      // read when the capture format is prepared
  int32_t m_imageRowBytes = 0;
  int32_t m_imageHeight = 0;
  int32_t m_imageFrameBytes = 0;
  int32_t m_imagePixelType = 0;
  flags<imageproc_flag> m_imageProcFlags;
  std::atomic<uint32_t> m_calibState{0};  // calib_state; advanced by the frame path and the delay worker
  flags<capture_state_flag> m_captureStateFlags;
  flags<calib_restore> m_calibRestore;
  std::atomic<int32_t> m_darkCalibDone{0};     // a dark calibration capture finished
  std::atomic<int32_t> m_shadingCalibDone{0};  // a shading calibration capture finished

  // ---- Capture workers, created at capture setup, deleted at close ----
  struct capture_workers {
    std::unique_ptr<qThreadCopyFrame> CopyFrame;
    std::unique_ptr<qThreadBufRecord> BufRecord;
    std::unique_ptr<qThreadCopyData> CopyData;
    std::unique_ptr<qThreadMakeDelay> MakeDelay;
  } thread;

  // The direct frame path, which runs inside the grabber's frame event. A stop closes it: a pass
  // still under way when the grabber stops ends before the stop returns, and the events that come
  // later only give their buffers back, so that the newest frame a host reads after the stop stays
  // the newest. The next start opens it before the grabber runs, once the grabber has got back the
  // frames it still reports ready: they are the last capture's, whose events may still come.
  // Recursive, for a stop that a driver runs from within the pass.
  std::recursive_mutex m_readyFramesLock;
  bool m_readyFramesOpen = true;  // guarded by m_readyFramesLock

  // The contexts the grabber's events come with: the first is registered at open, the others in
  // turn at each start, tagged with the capture's number. A frame's event that comes with the
  // number of an earlier capture publishes nothing. A context is reused only after as many
  // captures as there are others, far longer than any grabber falls behind.
  static constexpr std::size_t event_context_count = 8;
  std::array<grab_event_context, event_context_count> m_eventContexts;
  std::atomic<uint32_t> m_eventCapture{0};  // the capture whose frame events publish
  uint32_t m_registeredCapture = 0;         // the capture whose context the last start registered
  // The context of the capture whose frame events publish.
  void* current_event_context();
  // Numbers a new capture and tags its context: from here on an earlier capture's frame events
  // publish nothing.
  void begin_capture_events();
  // Registers the context of the capture being started, numbering it first when no setup did.
  void register_capture_events();
  // Whether an event of `kind`, registered for `capture`, may reach the view.
  bool accepts_grabber_event(uint32_t kind, uint32_t capture) const;

  // Whether the capture's frames are the grab object's own: it made them, and the camera object
  // keeps no frames that the host reads in their place.
  bool grabber_keeps_frames() const { return m_bufferList.empty() && m_frameBuffers == nullptr; }

 protected:
  // Stops the four workers and the send thread; the most derived destructor calls it.
  void stop_workers(bool force);

 private:
  // Begins the grabber channel and, unless it carries the port, the port's; the grabber's
  // failure wins.
  result begin_channels();
  // Undoes a failed open on the grabber channel.
  void abandon_channel();
  void collect_event_caps();
  result queue_serial_text(std::span<uint8_t> block);
  bool is_serial_blocked();
  void create_workers();
  // Stops and deletes the four capture workers; a closed view makes them anew at capture setup.
  void stop_capture_workers(bool force);
  void close_framecopy();
  void stop_send_thread(bool force);
};

}  // namespace zyra

// The combined camera: two cameras of one model that the host sees as one. The combined view owns
// both cameras' views (its sub-views), answers the host's identity and property requests from them
// and passes almost every other operation on to each of them.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/sync_objects.h"
#include "frames/frame_buffer_set.h"
#include "multiview/frame_synchroniser.h"
#include "multiview/subview_callback.h"
#include "viewcore/view_base.h"

namespace zyra {

// SYNCHRONOUS MULTI VIEW EXOPSURE and INTERNAL TRIGGER HANDLING: the cameras expose each for itself
// or both as one.
namespace pair_exposure {
inline constexpr int32_t each = 1;
inline constexpr int32_t together = 2;
}  // namespace pair_exposure

// How the two cameras' images come together; chosen from the model text.
enum class combine_mode : int32_t {
  private_frames_1394 = 1,  // the 1394 pair: private frames, camera-specific ids, device strings from camera 1
  two_streams = 2,          // each camera fills its half of the host's frame
  private_frames_rows = 3,  // side-by-side rows; camera 1 alone at some binnings and subarrays
  shared_frames = 4,        // one host frame set shared with per-frame data
};

// One row for each combine mode: what the combined view sets up for it.
struct combine_traits {
  std::string_view pattern;  // the model match, wildcards allowed; empty matches any model
  combine_mode mode;
  bool identityFromFirst;        // device strings of the camera-specific range come from camera 1
  bool softTriggerSync;          // software triggers are synchronised across the cameras
  bool privateFrames;            // the cameras fill private frames that the worker assembles
  bool frameWorker;              // a frame-table worker assembles or publishes the frames
  bool countsFrameNumbers;       // the synchroniser matches the cameras' frame numbers
  int32_t numberWrap;            // where the cameras' frame numbers wrap; 0: they do not matter
  int32_t exposureEndWithFrame;  // 0 or 1: the owner raises exposure end with each frame; -1: left
};

// One camera's stamp and frame number of a frame; not valid when the camera keeps no tables.
struct camera_stamp {
  int64_t stamp = 0;
  int32_t number = 0;
  bool valid = false;
};

struct subview_entry {
  int32_t image_framebytes = 0;   // IMAGE FRAMEBYTES as the last group refresh read it
  int32_t buffer_framebytes = 0;  // BUFFER FRAMEBYTES likewise; they place the images one after the other
  std::unique_ptr<viewbase> subview;
  subview_counters counters;
  std::unique_ptr<callback_fromview_viewmulti> adapter;
};

class qThreadCopyFrameInViewMulti;

class viewmulti : public viewbase {
 public:
  static constexpr int32_t k_viewCount = 2;
  static constexpr int32_t k_minimumApiLevel = 310;
  // Acquisition commands of the cameras' grabbers: hold the acquisition, and let it run now.
  static constexpr int32_t k_stopAcquisition = 0;
  static constexpr int32_t k_acquireNow = 2;

  // Takes both views; the first becomes sub-view 1, the second sub-view 2.
  viewmulti(std::unique_ptr<viewbase> first, std::unique_ptr<viewbase> second, int32_t kind);
  ~viewmulti() override;
  viewmulti(const viewmulti&) = delete;
  viewmulti& operator=(const viewmulti&) = delete;

  combine_mode mode() const { return m_traits->mode; }
  int32_t combine_kind() const { return m_combineKind; }
  bool is_directcapture_model() const { return m_directCapture; }
  bool has_frameworker() const { return m_traits->frameWorker || m_directCapture; }
  bool syncexposure_supported() const { return m_syncExposureSupported; }
  bool uses_edgetrigger() const { return m_edgeTrigger; }
  const subview_counters& counters(int32_t index) const { return m_views[static_cast<size_t>(index)].counters; }

  // 1 or 2 makes that camera the only one that acts; any other value makes both act together.
  void select_active_view(int32_t view);
  // What `active_subview_index` answers while both cameras act.
  static constexpr int32_t k_bothCameras = -1;
  // Table index of the active camera, or k_bothCameras.
  int32_t active_subview_index() const;
  // The side-by-side pair reads camera 1 alone at some binnings and subarrays.
  void select_view_by_readout();
  result set_activeview(zyra_property* property, double value);

  // The text-command target is one for the whole module; this puts it back to camera 1.
  static void reset_textcommand_target();

  // ---- Overrides: identity, text commands, links ----
  viewbase* get_subview(int32_t index) override;
  int32_t subview_count() override { return k_viewCount; }
  result verify_device() override;
  result exec_textcommand(const char* command, char* reply, int32_t reply_size) override;
  result open_pipelink(int32_t kind) override;

  // ---- Older requests and device strings ----
  result get_devicestring(int32_t id, char* buffer, int32_t size) override;
  uint32_t get_legacyfunctioncaps() override;
  uint32_t get_datatypecaps() override;
  uint32_t get_bitstypecaps() override;
  uint32_t get_eventcaps() override;
  result set_bitstype(uint32_t type) override;
  result set_datatype(uint32_t type) override;
  result get_bitstype(uint32_t& type) override;
  result get_subview_datatype(uint32_t& type);
  result update_pixeltype_values(bool set_value, bool rebuild_list) override;
  result datatype_to_pixeltype(int32_t& pixel_type, bool check_12bit) override;
  bool has_extrapixeltype() override;
  result fetch_changeflags(uint32_t& flags) override;
  result set_binning(uint32_t binning) override;
  result get_dataframebytes(int32_t& bytes) override;

  // ---- Property requests: routed to one camera by a view index, or to both ----
  result prop_getvalue(uint32_t id, double& value, int32_t option, bool all) override;
  result read_hostvalue(uint32_t id, double& value, int32_t option, zyra_property*& read) override;
  result prop_setvalue(uint32_t id, double value, int32_t option, bool all) override;
  result prop_setgetvalue(uint32_t id, double& value, int32_t option, bool all) override;
  result get_propertyarray(uint32_t id, int32_t& kind, void*& pointer, int32_t& count) override;
  result prop_queryvalue(uint32_t id, double& value, int32_t option, bool all) override;
  result prop_getattr(std::span<uint8_t> block, bool all) override;
  result prop_getvaluetext(std::span<uint8_t> block, bool all) override;
  result access_extparam(std::span<uint8_t> block, int32_t request) override;

  // Property classes: the combined camera keeps the value itself, or each camera keeps its own;
  // the 1394 pair also has properties that only one of its cameras may have.
  bool is_combined_owned(const zyra_property& property);
  bool is_per_camera(const zyra_property& property);
  bool is_camera_specific(uint32_t id) const;
  // How a combined property is derived anew from the cameras' properties.
  enum class merge_class { maximum, minimum, size_sum, offset, record_frame, owned, per_view, copied };
  merge_class property_merge_class(const zyra_property& property);
  void refresh_property(zyra_property& property);
  void copy_attributes_from_subviews(zyra_property& property);
  result init_propertylist() override;
  result store_propertyvalue(zyra_property* property, uint32_t element, double value) override;

  // ---- Exposure, trigger and the requests spread over the cameras ----
  result set_triggermode(int32_t code) override;
  result get_triggermode(int32_t& code) override;
  result set_bitsinputrange(int32_t maximum, int32_t minimum) override;
  result set_bitsoutputrange(uint8_t maximum, uint8_t minimum) override;
  result get_readoutspeed_max(int32_t& speed) override;
  int32_t get_coolerpropid() override;
  int32_t get_exposurecontrolpropid() override;
  result finish_setbinning(int32_t binning) override;
  bool supports_syncexposure() override;
  bool supports_softwaretrigger() override;
  bool query_subview_flag() override;
  bool needs_emulatedevent(uint32_t event_word) override;

  // ---- Opening, buffers and capture: both cameras, or the active one ----
  result open(callback_fromview* owner) override;
  result finish_open() override;
  result prepare_close(bool final) override;
  result close(bool force) override;
  result handle_privatemessage(const zyraparam& request) override;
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
  result lock_data(uint8_t*& frame, int32_t* row_bytes, int32_t index) override;
  result lock_bits(uint8_t*& frame, int32_t* row_bytes, int32_t index) override;
  result unlock_data() override;
  result unlock_bits() override;
  result prepare_firetrigger() override;
  result fire_trigger(int32_t mode, int32_t argument) override;
  double get_frameperiod() override;
  int32_t get_extraframes() override;
  bool keeps_frames_indevice() override;
  bool supports_userbuffers() override;
  bool is_primarybuffer_mode() override;
  bool has_subviewbuffers() override;
  result suspend_acquisition(int32_t step) override;
  result resume_acquisition(int32_t step) override;
  result read_propertyvalue(zyra_property* property, uint32_t id) override;
  result update_capabilities() override;
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  result update_changedgroups() override;
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result store_imageformat(const imageformat& format, const frameregion& full, const frameregion& region,
                           int32_t header_bytes) override;
  bool is_frameproc_active(int32_t code) override;
  result get_frameproc_params(int32_t code, frameproc_params& params) override;
  result set_readoutspeed(int32_t speed) override;
  void queue_framecopy() override;
  result process_readyframes(bool& done) override;
  bool queue_calibframe(uint8_t*, const uint8_t*) override { return false; }
  void queue_parentcopy() override {}
  void flush_framecopy() override;
  bool copy_capturedframe() override { return false; }
  void copy_calibframe(uint8_t*, const uint8_t*) override {}
  void copy_frames_toparent() override {}
  bool record_bufferedframe(int32_t) override { return false; }

  // ---- Capture hooks and grabber frames ----
  result setup_captureformat(int32_t& frames) override;
  bool can_capturedirect(bool asked) override;
  int32_t get_directcapture_offset() override;
  bool has_directcapture_header(bool asked) override;
  bool has_directheader_entries() override;
  bool prepare_directheader_entries(framebuf& frames) override;
  bool is_bundle_inonebuffer() override;
  result copy_grabberframe(uint8_t* destination, int32_t frame, int32_t buffer, bool last_of_snap) override;
  result process_calibframe(uint8_t* destination) override;
  void store_frameinfo(int32_t frame, int32_t buffer) override;
  void release_grabberframe(int32_t buffer) override;
  bool get_nextgrabberframe(int32_t& frame, int32_t& buffer) override;
  result set_latestframe(viewbase* source, int32_t index, const uint8_t* frame) override;
  int32_t get_latestframe(bool locked) override;
  void reset_latestframe() override;
  result start_capture_hook(int32_t frames) override;
  result stop_capture_hook(int32_t reason) override;
  result on_exposureend(int32_t argument, double value) override;
  result on_frametransferred(viewbase* source, uint32_t event_word, double value) override;
  result cleanup_capture() override;
  void set_framecount(int32_t frames) override;
  void set_bufferlayout(int32_t frames_in_tables, int32_t bundle) override;
  // The cameras keep their own frame-event modes; the combined view has none.
  result set_frameeventmode(int32_t) override { return ZYRAERR_NONE; }
  int32_t get_frameeventmode() override { return 0; }

  // ---- Frames as the host reads them ----
  int32_t caller_stacked_views(uint32_t options) override;
  int32_t caller_adjacent_views(uint32_t options) override;
  int32_t caller_stacked_windows(uint32_t options) override;
  result caller_copy_extent(const host_framerecord& record, caller_extent& extent) override;
  result copyout_frame(uint8_t* destination, const uint8_t* source, int32_t frame) override;
  result copyout_frame_layout(uint8_t* destination, const uint8_t* source, const side_bytes& side,
                              std::span<const side_region> items, int32_t frame) override;
  result get_imagetop_offset(int32_t& offset) override;
  result fill_framerecord(const uint8_t* frame, host_framerecord& record) override;
  result copyframe_tocaller(const uint8_t* source, host_framerecord& record) override;
  result copyframe_tocaller_layout(const uint8_t* source, const side_bytes& side, std::span<const side_region> items,
                                   host_framerecord& record) override;
  result copy_timestamps(std::span<uint8_t> block, uint32_t flag) override;
  result copy_framestamps(std::span<uint8_t> block, uint32_t flag) override;
  result get_framestamp(int32_t frame, int32_t& stamp, bool copy_mode) override;
  result get_framebuffer(int32_t frame, uint8_t*& pointer, int32_t& stamp, bool copy_mode) override;
  result get_frameimage(int32_t frame, uint8_t*& pointer, bool copy_mode) override;
  // The pair's frames have no image record of their own: the combined view does not record.
  result build_viewimageinfo(std::vector<viewimageinfo>& records) override;
  result get_viewlayout(int32_t& layout) override;

  // ---- The frame path ----
  // One camera's event, with the event mutex held (see the adapter).
  void on_subview_event(viewbase* source, uint32_t event_word, double value);
  uint8_t* get_dest_frame_for(viewbase* view, int32_t frame_index, uint8_t** data);
  void release_dest_frame(uint8_t* frame, int32_t frame_index);
  void release_dest_frame(callback_fromview_viewmulti& releasing, uint8_t* frame, int32_t frame_index);
  void publish_readyframe();
  // The two-stream pair fills one host frame at a time: a camera that would begin frame `index`
  // waits until the other has released the frame before it; false when it is to take no frame.
  bool wait_for_partner_frame(const viewbase& camera, int32_t index);
  void note_released();
  // Marks that `asking` has ended its part of the capture; whether it is the last camera to do so
  // (or the only one capturing), so that the end goes on to the owner once.
  bool every_camera_ended(snap_end end, callback_fromview_viewmulti& asking);
  // Worker jobs.
  void on_frameready_job();
  void on_framecopied_job();
  void on_directframe_job();
  void on_sharedframe_job();
  // A capture runs on the active camera alone.
  bool captures_alone() const { return m_state.has(view_state::latest_unavailable); }

 private:
  viewbase& subview(int32_t index) { return *m_views[static_cast<size_t>(index)].subview; }
  bool has_countedlost_sensor();
  // The active camera, or camera 1 while both act.
  viewbase& active_or_first() { return m_activeView != nullptr ? *m_activeView : subview(0); }
  // The worker's jobs read which camera is active: a close with both cameras active writes nothing.
  void forget_activeview() { m_activeView = nullptr; }
  void forget_frames();
  // Each camera's own property lock, camera 1's first (after the pair's own), held while the pair
  // reads what the cameras' properties hold: a capture that ends itself runs the cameras' stop
  // hooks on another thread, and those apply the cameras' settings anew.
  class camera_property_locks {
   public:
    explicit camera_property_locks(viewmulti& pair) : m_first(pair.subview(0)), m_second(pair.subview(1)) {
      m_first.lock_view();
      m_second.lock_view();
    }
    ~camera_property_locks() {
      m_second.unlock_view();
      m_first.unlock_view();
    }
    camera_property_locks(const camera_property_locks&) = delete;
    camera_property_locks& operator=(const camera_property_locks&) = delete;

   private:
    viewbase& m_first;
    viewbase& m_second;
  };
  // The camera acting alone: the host's requests choose it while the cameras' event threads and
  // the worker read it, so each read and write is one atomic step.
  class camera_link {
   public:
    camera_link& operator=(viewbase* view) {
      m_view.store(view, std::memory_order_release);
      return *this;
    }
    operator viewbase*() const { return m_view.load(std::memory_order_acquire); }  // NOLINT: reads as the pointer
    viewbase* operator->() const { return m_view.load(std::memory_order_acquire); }
    viewbase& operator*() const { return *m_view.load(std::memory_order_acquire); }

   private:
    std::atomic<viewbase*> m_view{nullptr};
  };

  // Fan-outs: each camera in table order, or last to first.
  template <typename Op>
  result first_failure(Op op);
  template <typename Op>
  result last_failure(Op op);
  template <typename Op>
  result last_to_first(Op op);
  template <typename Op>
  result last_to_first_until_refused(Op op);

  bool exposure_is_combined();
  // Exposure and trigger activity of the two-stream pair.
  bool is_sync_writable();
  result trigger_tail(result sofar);
  result sync_triggeractive();
  void refresh_frametiming(bool values, bool attributes);
  void refresh_sharedattrs(bool values, bool attributes);
  void refresh_framebundle(bool values, bool attributes);
  void refresh_geometry(bool values, bool attributes);
  void refresh_recordsizes(bool values, bool attributes);
  void take_extreme(zyra_property& property, bool largest);
  void follow_cameras(zyra_property& property);
  void refresh_record_frame(zyra_property& property);
  // Every camera's answer when they all agree, else none.
  template <typename Query>
  bool every_camera(Query query);
  // A write of the host, to the camera its view index names or to both.
  result route_write(uint32_t id, double value, int32_t option, bool all);
  // An exposure that changes while the two-stream pair runs on its internal trigger stops the
  // cameras' acquisition around the write; whether the capture waits for its resume.
  bool suspend_for_exposure_change(uint32_t id, double value, int32_t option, bool all);
  void resume_after_exposure_change();
  void widen_to_cameras(zyra_property& property);
  // The camera that a view index of 1 or 2 names, when the property is one each camera keeps (or,
  // where the request allows it, one of the 1394 pair's camera-specific properties).
  viewbase* addressed_camera(uint32_t id, int32_t option, bool all, bool cameraSpecific = false);
  result camera_specific_valuetext(std::span<uint8_t> block, bool all);
  void raise_changes_after_write(const zyra_property& property);
  // A block request with a view index goes to that camera with the id proper, and the host's block
  // gets its id back.
  template <typename Request>
  result forward_block(std::span<uint8_t> block, size_t idOffset, bool all, Request request,
                       bool cameraSpecific = false);

  void offer_own_properties();
  std::vector<effective_entry> collect_listed();
  void merge_from_subviews(zyra_property& property, bool markViews);
  void derive_listed(zyra_property& property);
  zyra_property* subview_property(int32_t index, uint32_t id);
  void refresh_size_sum(zyra_property& property);
  void refresh_offsets(zyra_property& property, uint32_t sizeId);
  void refresh_frame_sizes();
  void store_pair_format();
  // Both cameras read at full width in the side-by-side pair: each row of the pair's frame holds
  // camera 1's row, then camera 2's.
  bool lays_side_by_side();

  void link_subviews();
  void fill_identity_texts();
  void make_identity_text(int32_t id, char* buffer, int32_t size);
  void choose_combine_mode();
  void probe_trigger_sync();
  void set_frameevent_modes(int32_t view);

  // Capture.
  enum class entry_reset { capture_start, restart };
  void reset_entries(entry_reset reset);
  void alloc_frame_tables(int32_t count);
  void release_own_buffers();
  result prepare_side_by_side();
  bool fits_attached_layout();
  void release_side_by_side() {
    m_sideStaging = {};
    {
      sync_lock gather(m_sideGatherMutex);
      m_sideGather = {};
    }
    m_sideRowBytes = 0;
    m_sideRows = 0;
    m_sideWidth = 0;
  }
  // The frames hold both images side by side, as the buffers' attach laid them out: a later
  // binning or subarray that lets camera 1 act alone changes the properties, not the frames.
  bool frames_side_by_side() const { return m_sideRowBytes > 0; }
  void interleave_side_by_side(uint8_t* frame);
  bool trigger_is(int32_t source);
  result start_second_camera_alone();
  void restore_pair_after_failed_start();
  result wait_blanking();
  void wait_readouttime();
  uint32_t readout_wait_ms();
  int32_t entry_index(const viewbase* view) const;

  // The frame path.
  void start_worker();
  void stop_worker();
  void signal_job(int32_t job);
  sync_context sync_context_for(int32_t index);
  // What the frame path needs of properties and the model, resolved as a capture starts.
  void resolve_capture_lookups();
  void reset_ready_counts();
  void merge_bundle(int32_t frame, std::optional<int64_t> host_index);
  void publish_newest(int32_t newest, int32_t count);
  // A camera's record of a frame as the frame itself told it, over what the camera's tables hold.
  using told_records = std::array<std::optional<camera_stamp>, k_viewCount>;
  void merge_entry(int64_t entry, int64_t host_index, int64_t own_ring = 0, const told_records& told = {});
  told_records numbers_assembled(int64_t entry);
  std::optional<camera_stamp> delivered_record(const subview_entry& each, int32_t frame, uint8_t* data, int32_t bytes);
  void merge_noted(int64_t entry, int64_t host_index, int64_t own_ring);
  bool merges_at_release();
  void merge_released(callback_fromview_viewmulti& releasing, int32_t frame_index);
  static size_t table_position(int64_t entry, int64_t size, int64_t own_ring);
  static camera_stamp read_camera_stamp(const subview_entry& each, int64_t entry);
  static void note_camera_stamp(subview_entry& each, int64_t entry, const camera_stamp& stamp, int64_t own_ring);
  static bool holds_entry(const subview_entry& each, int64_t entry, int64_t own_ring);
  void mark_header();
  void note_frame_index(int32_t newest, int32_t count);
  int32_t frame_table_count() const;
  bool end_of_snap(int32_t frames);
  void request_stop();
  void queue_parentcopies();
  bool assemble_nextframe();
  bool abandon_pendingframe();
  bool find_common_number();
  bool next_counted_frame(std::array<int32_t, k_viewCount>& slots, std::array<int32_t, k_viewCount>& behind);
  void note_copy_sources(const std::array<int64_t, k_viewCount>& made, const std::array<int32_t, k_viewCount>& behind);
  bool copies_overrun() const;
  bool copied_sources_held();
  bool queue_directframe();
  int32_t ready_before_first(const viewbase& camera) const;
  static int32_t image_top_offset(viewbase& view);
  void fill_record_stamps(host_framerecord& record, int32_t camera);
  int32_t caller_bundle_parts(const host_framerecord& record);
  template <typename CopyOne>
  result copy_interleaved(host_framerecord& record, int32_t parts, host_framerecord& part, const CopyOne& copy_one);
  result copy_side_by_side(const uint8_t* source, const side_bytes* side, std::span<const side_region> items,
                           int32_t camera, host_framerecord& record);
  result copy_pair_tocaller(const uint8_t* source, const side_bytes* side, std::span<const side_region> items,
                            host_framerecord& record);

  std::array<subview_entry, k_viewCount> m_views;
  camera_link m_activeView;
  const combine_traits* m_traits = nullptr;
  int32_t m_combineKind = 0;
  int32_t m_lostFrameCount = 0;
  bool m_triggerViaFirst = true;
  bool m_syncExposureSupported = false;
  bool m_edgeTrigger = false;
  bool m_directCapture = false;
  bool m_offersViewCount = false;  // NUMBER OF VIEW is offered: every mode but the side-by-side rows
  // The property list is built anew, from the open to the end of the list build: attributes come
  // from the cameras, and settings are sent even when they seem unchanged.
  bool m_rebuilding = false;
  uint32_t m_frameFlags = 0;
  uint32_t m_softTriggerSync = 0;

  std::array<char, 256> m_bus{};
  std::array<char, 256> m_cameraId{};
  std::array<char, 256> m_driverVersion{};
  std::array<char, 256> m_model{};
  std::array<char, 256> m_cameraVersion{};
  std::array<char, 512> m_text0109Buffer{};

  syncEvent m_frameEvent;
  syncMutex m_eventMutex;
  syncMutex m_readyMutex;
  syncMutex m_tableMutex;
  syncMutex m_directMutex;

  int32_t m_savedTriggerSource = 0;
  std::optional<int32_t> m_startedCaptureMode;      // CAPTURE MODE as the capture started
  std::atomic<uint32_t> m_stopReadoutWaitMs{1000};  // camera 1's readout time as the capture started
  std::atomic<int32_t> m_stopDepth{0};
  std::array<std::atomic<int32_t>, snap_end_count> m_camerasEnded{};  // cameras that ended their snap, by report
  int32_t m_sequence = 0;
  std::unique_ptr<framebuf> m_privateFrames;
  std::vector<uint8_t*> m_privateSlots;
  bool m_assemblyStopped = false;  // a stop ended the assembly until the next capture starts; under `m_tableMutex`
  int32_t m_framesPerView = 0;
  std::vector<uint8_t*> m_directFrames;
  int32_t m_directCount = 0;
  int32_t m_requestedFrames = 0;
  uint8_t* m_pendingFrame = nullptr;
  // The side-by-side pair's cameras copy their images here, one after the other, before their rows
  // are laid side by side in the host's frame; empty for every other layout. Sized at attach.
  std::vector<uint8_t> m_sideStaging;
  int64_t m_sideRowBytes = 0;  // one camera's row; 0 for every other layout
  int64_t m_sideRows = 0;
  int64_t m_sideWidth = 0;  // one camera's image, in pixels
  // A host's copy gathers one camera's image here from its half of each row; sized at attach.
  std::vector<uint8_t> m_sideGather;
  // The sub-view that acted alone when the buffers were attached (-1: both); none without buffers.
  std::optional<int32_t> m_attachedActing;
  syncMutex m_sideGatherMutex;
  int32_t m_pendingIndex = 0;
  std::array<camera_stamp, k_viewCount> m_pendingStamps{};  // each camera's record of the frame being filled
  int32_t m_lastNumber = -1;
  // Each camera's lost frames as the last counted frame was assembled.
  std::array<int32_t, k_viewCount> m_lostAtLastNumber{};
  // Frames each camera has made ready, counted on and never reset: the pending frame's copy from a
  // camera's slot is whole while the count stays below that camera's limit (see `note_copy_sources`).
  std::array<std::atomic<int64_t>, k_viewCount> m_framesMade{};
  std::array<int64_t, k_viewCount> m_sourceOverrunAt{};
  bool m_countsFromNone = false;  // an exposure change restarted the counts: every camera's from -1
  int32_t m_bundleFrames = 0;
  int32_t m_transferSkip = 0;
  int32_t m_publishSkip = 0;
  int32_t m_directPending = 0;  // frames both cameras put into host frames, not yet published
  std::unique_ptr<qThreadCopyFrameInViewMulti> m_worker;

  // What the frame path reads per event or frame, resolved as each capture starts.
  struct capture_lookups {
    bool directFrames = false;                           // the pair captures straight into kept host frames
    bool headerMarks = false;                            // its frames carry a header marker
    bool activeSoftwareTrigger = false;                  // the active camera waits for software triggers
    int32_t firstNumberWrap = number_wraps::narrow;      // the wrap that a first exposure number sets
    int32_t assemblyWrap = number_wraps::narrow;         // the wrap the assembly takes when no exposure set one
    std::array<int32_t, k_viewCount> imageTopOffsets{};  // where each camera's image starts in the frame
  };
  capture_lookups m_captureLookups;
  // Per camera, the first index for which it got no frame in this capture (-1 for none): its later
  // frames would fill the other camera's frames of earlier camera frames (see `wait_for_partner_frame`).
  std::array<std::atomic<int32_t>, k_viewCount> m_givenUpIndex{-1, -1};
  std::atomic<int32_t> m_partnerWaitMs{1000};  // how long a camera waits for the other's frame before
  std::mutex m_releaseMutex;
  std::condition_variable m_released;

  friend class callback_fromview_viewmulti;
};

// Table order, stopping at the first failure.
template <typename Op>
result viewmulti::first_failure(Op op) {
  for (subview_entry& entry : m_views) ZYRA_TRY(op(*entry.subview));
  return ZYRA_OK;
}

// Every camera in table order; the last failure, else the last camera's answer.
template <typename Op>
result viewmulti::last_failure(Op op) {
  result answer = ZYRA_OK;
  for (subview_entry& entry : m_views) {
    const result one = op(*entry.subview);
    if (one.failed() || answer.succeeded()) answer = one;
  }
  return answer;
}

// From the last camera to the first, each one whatever the others answered; the lowest-numbered
// camera's failure, since camera 1 leads the pair.
template <typename Op>
result viewmulti::last_to_first(Op op) {
  result answer = ZYRA_OK;
  for (size_t index = m_views.size(); index-- > 0;) {
    const result one = op(*m_views[index].subview);
    if (one.failed()) answer = one;
  }
  return answer;
}

// From the last camera to the first, stopping at the first refusal: a value that the cameras of
// one model refuse alike reaches neither.
template <typename Op>
result viewmulti::last_to_first_until_refused(Op op) {
  for (size_t index = m_views.size(); index-- > 0;) ZYRA_TRY(op(*m_views[index].subview));
  return ZYRA_OK;
}

template <typename Query>
bool viewmulti::every_camera(Query query) {
  for (subview_entry& entry : m_views)
    if (!query(*entry.subview)) return false;
  return true;
}

}  // namespace zyra

// The base of every camera driver. One view exists per camera; the camera object owns it and reaches
// the camera only through these operations, and each driver overrides what its camera needs. The
// base keeps what all drivers share: identity texts, the capability words of the older host calls,
// the property table with its change masks, the view mutex, the latest-frame bookkeeping, the frame
// copier, the per-frame tables and the record layout; every operation has a default answer.
//
// Locks: `m_viewMutex` (recursive) is held by every property request and by `update_properties`, so
// setters, re-reads and group updaters run under it. The frame path (event, queue, copy, publish)
// never takes it: what it shares with host threads is atomic or written before capture starts.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/flags.h"
#include "base/result.h"
#include "base/sync_objects.h"
#include "frames/frame_layout.h"
#include "frames/frame_time_ring.h"
#include "frames/orientation.h"
#include "recording/record_layout.h"
#include "viewcore/change_groups.h"
#include "viewcore/effective_list.h"
#include "viewcore/pipe_link.h"
#include "viewcore/property_table.h"
#include "viewcore/view_callback.h"
#include "viewcore/view_types.h"
#include "viewcore/xml_overrides.h"
#include "zyra/host.h"

namespace zyra {

class framebuf;
class framecopier;
class grabbase3;
class viewbase;
class qXml;
class recfile;
struct frameregion;
struct imageformat;
struct model_feature_entry;
struct side_region;
struct subarraylimits;

class viewbase : public change_applier {
 public:
  viewbase();
  virtual ~viewbase();
  viewbase(const viewbase&) = delete;
  viewbase& operator=(const viewbase&) = delete;

  // ---- Object and lifecycle ----
  // The table builder creates every property object through these two, so a driver can supply
  // its own property class.
  virtual std::unique_ptr<zyra_property> new_propcmd(const zyra_propdef& description);
  virtual std::unique_ptr<zyra_property> new_empty_propcmd();
  virtual void set_overridexml(const qXml* document);
  // Builds the effective list, applies the overrides and defaults; drivers open their device
  // first and call this last. A failure clears the open bit again.
  virtual result open(callback_fromview* owner);
  virtual result finish_open();
  virtual result prepare_close(bool final);
  virtual result close(bool force);
  // Private host requests; 0x80000801 lets the caller go on with its own handling.
  virtual result handle_privatemessage(const zyraparam& request);
  virtual result commit_properties();
  virtual bool is_open(bool strict, const void* option);
  // The last check after the view is made, before its camera object: 1 when the device can be used.
  virtual result verify_device() = 0;
  virtual result check_camerastate();
  virtual result check_requiredversion();
  virtual const char* get_requiredversion();
  virtual bool check_cameraconfig();
  virtual result write_cameraconfig(int32_t companion_status);
  virtual void set_grabberobject(grabbase3* grabber, int32_t mode);
  virtual result apply_moduleoptions(uint32_t options);
  virtual result accepts_moduleoptions(uint32_t options);
  virtual bool has_modelquirk(int32_t code);
  virtual result open_pipelink(int32_t kind);
  virtual result exec_textcommand(const char* command, char* reply, int32_t reply_size);

  // ---- Capture control (the grabber base implements them) ----
  virtual result setup_capture(int32_t kind, int32_t frames);
  // Hands the camera object's frames to the device, or null so that it captures into its own.
  virtual result attach_buffers(uint8_t* const* frames, int32_t count, int32_t kind) = 0;
  virtual result release_buffers() = 0;
  virtual result start_capture(int32_t frames) = 0;
  virtual result run_bufferrecord() = 0;
  virtual result stop_capture() = 0;
  // ZYRAERR_BUSY while the device still reports a running capture.
  virtual result wait_capturestop(int32_t timeout_ms) = 0;
  virtual bool is_capturing() = 0;
  // ZYRAERR_NOCONNECTION when the camera is gone.
  virtual result check_ready(bool quiet) = 0;
  virtual bool is_usedbyother(int32_t key) = 0;
  // Status 1 busy, 2 ready, 3 and 4 not ready (4: capture not set up).
  virtual result get_capturestatus(int32_t& status, bool quiet) = 0;
  virtual result get_bufferframecount(int32_t& count) = 0;
  virtual result lock_framerange(int64_t first, int64_t count);
  virtual result unlock_framerange(int64_t first, int64_t count);
  virtual result setup_captureformat(int32_t& frames);
  virtual result start_capture_hook(int32_t frames);
  virtual result stop_capture_hook(int32_t reason) = 0;
  virtual result prepare_stopcapture();
  virtual result finish_capture();
  virtual result cleanup_capture();
  virtual bool needs_capturereconfig();
  virtual result apply_capturereconfig();
  virtual result undo_capturereconfig();
  virtual result suspend_acquisition(int32_t step);
  virtual result resume_acquisition(int32_t step);
  virtual result send_acquisitioncommand(int32_t code);
  virtual result set_captureflag(bool on);

  // ---- Capture tuning and buffer sizing ----
  // The video mode a camera hands its companion; a view without one answers ZYRAERR_NOTSUPPORT.
  virtual result get_videomode(video_mode_record& record);
  virtual result set_videomode(const video_mode_record& record);
  virtual int32_t get_extraframes();
  virtual bool keeps_frames_indevice();
  virtual bool supports_userbuffers();
  virtual bool is_primarybuffer_mode();
  virtual bool uses_primarybuffer();
  virtual int32_t get_recordframes_min();
  virtual int32_t get_seqframes_min();
  virtual int32_t get_seqframes_extra();
  virtual int32_t get_snapframes_extra();
  virtual int32_t get_bufferblock_bytes();
  virtual viewbase* get_subview(int32_t index);
  // The cameras a combined camera drives, each one of its sub-views; 0 for a camera of its own.
  virtual int32_t subview_count();
  virtual bool has_subviewbuffers();
  virtual bool needs_releaseonstop();
  virtual bool needs_recordalignment();
  virtual void set_framecount(int32_t frames);
  // `frames_in_tables` frames, `bundle` views or frames in each buffer entry.
  virtual void set_bufferlayout(int32_t frames_in_tables, int32_t bundle);
  virtual bool has_pendingframes();
  virtual bool has_deviceexposureevent();
  virtual bool needs_triggertimer();
  virtual void set_keeppriority(bool on);
  virtual bool is_keeppriority();
  virtual bool can_capturedirect(bool asked);
  virtual bool uses_directlinebuffer();
  virtual int32_t get_directcapture_offset();
  virtual bool needs_prepare_eachstart();
  virtual bool is_directcapture_restricted();
  virtual bool needs_unpack12bit();
  virtual bool has_directcapture_header(bool asked);
  virtual bool has_directheader_entries();
  virtual int32_t get_directheader_entrysize(bool asked);
  virtual bool prepare_directheader_entries(framebuf& frames);
  virtual bool is_framebundle_on();
  virtual bool is_bundle_inonebuffer();
  virtual bool is_devicebuffer_snapshot(int32_t frame);
  virtual bool uses_devicebuffer_snapshot();
  virtual bool uses_auxdatabuffer();
  virtual result get_auxdatabuffer(int32_t& bytes, int32_t& count);
  virtual bool has_devicememory_area();
  virtual bool has_devicememory_access();
  virtual result load_highcontrast_table();
  virtual bool has_extrapixeltype();
  virtual int32_t get_pixelbits_container(int32_t bits);
  virtual bool has_pacecontrol();
  virtual result set_directfiretrigger(bool on);
  virtual void get_currentbinning(int32_t& horizontal, int32_t& vertical);
  virtual void get_digitalbinning(int32_t& horizontal, int32_t& vertical);
  virtual bool stamp_commandtime();
  virtual bool is_readout_bidirectional();
  virtual int32_t get_bidirection_layout();

  // ---- Triggers, timing and emulation ----
  // A non-negative answer lets the camera object record the trigger time.
  virtual result prepare_firetrigger() = 0;
  virtual result fire_trigger(int32_t mode, int32_t argument) = 0;
  virtual bool is_firetrigger_busy();
  virtual void update_frametiming();
  // Expected seconds between frames, read after `update_frametiming`.
  virtual double get_frameperiod() = 0;
  virtual bool needs_emulationthread();
  virtual bool is_freerun();
  virtual bool suppresses_emulation();
  virtual bool has_missingframe_trouble();
  virtual int32_t query_grabberstate();
  virtual result get_emulationinterval(double& seconds);
  virtual bool uses_triggeremulation();
  virtual bool needs_emulatedevent(uint32_t event_word);
  virtual bool is_internaltrigger_emulated();
  virtual bool uses_firetrigger_emulation();
  virtual bool is_softtriggersync_on();
  virtual void set_softtriggersync(bool on);
  virtual bool supports_syncexposure();
  virtual bool supports_softwaretrigger();
  virtual void reset_syncexposure();
  virtual void set_syncexposure(bool on);
  virtual bool query_subview_flag();
  virtual bool is_grabbertrigger();

  // ---- Property requests (all hold the view mutex) ----
  // `all`: an internal caller, who reaches properties above the view's API level and skips the
  // group filter.
  virtual result prop_queryvalue(uint32_t id, double& value, int32_t option, bool all);
  virtual result prop_setvalue(uint32_t id, double value, int32_t option, bool all);
  virtual result prop_getvalue(uint32_t id, double& value, int32_t option, bool all);
  // The read of `prop_gethostvalue`, under the view mutex that its caller holds: a driver that
  // answers some values by itself answers them here too. `read`, when it is given, is the listed
  // property whose value was read, or null when the driver answered. A driver whose answer comes
  // from other views than its own sets `m_readAnsweredElsewhere`, and its own property is not
  // committed.
  virtual result read_hostvalue(uint32_t id, double& value, int32_t option, zyra_property*& read);
  virtual result prop_setgetvalue(uint32_t id, double& value, int32_t option, bool all);
  virtual result prop_commit(uint32_t id, bool all);
  virtual result refresh_linerategroup(uint32_t id);
  // Answers the bytes written (at most 88), which counts as success.
  virtual result prop_getattr(std::span<uint8_t> block, bool all);
  virtual result prop_getvaluetext(std::span<uint8_t> block, bool all);
  virtual result prop_getname(std::span<uint8_t> block, bool all);
  virtual result prop_getnextid(uint32_t id, uint32_t& next, int32_t option, bool all);
  virtual result forward_propertyitem(uint32_t id, void* item);
  // `request`: 1 set, 2 get, 3 set then get.
  virtual result access_extparam(std::span<uint8_t> block, int32_t request);
  virtual result get_propertyarray(uint32_t id, int32_t& kind, void*& pointer, int32_t& count);
  virtual double current_propertyvalue(zyra_property* property, double fallback);

  // ---- Property lookup ----
  virtual zyra_property* find_property(result& error, uint32_t id, int32_t option, bool all, uint32_t group);
  virtual zyra_property* find_propertybyname(const char* name);
  virtual zyra_property* get_viewproperty(result& error, zyra_property* property, int32_t view);

  // ---- Property maintenance ----
  virtual result init_propertylist();
  virtual result apply_subarray();
  virtual result apply_propertyoverrides(const char* point);
  result update_changedgroups() override;
  virtual result validate_capturesettings();
  void build_viewproperties() override;
  virtual zyra_property* new_viewproperty(int32_t entry, const zyra_property& source);
  virtual void set_attribute_allviews(zyra_property* property, uint32_t bits, bool clear_access, bool clear_busy);
  virtual void set_attribute2_allviews(zyra_property* property, uint32_t bits);
  virtual void set_default_allviews(zyra_property* property, double value);
  virtual result update_pixeltype_values(bool set_value, bool rebuild_list);
  virtual uint32_t pixeltype_to_datatypebit(double pixel_type);
  // Query, rounding and storing of values; the base `set_propertyvalue` stores nothing and records
  // the older calls' change flags. Each driver setter stores its own value and raises its groups.
  virtual result query_propertyvalue(zyra_property* property, double& value, int32_t option);
  virtual result set_propertyvalue(zyra_property* property, uint32_t element, double value);
  virtual result store_propertyvalue_checked(zyra_property* property, uint32_t element, double value);
  virtual result store_propertyvalue(zyra_property* property, uint32_t element, double value);
  // Re-reads a volatile value from the camera into the property object.
  virtual result read_propertyvalue(zyra_property* property, uint32_t id) = 0;
  virtual result round_sensitivity_direct(double& value, int32_t option);
  virtual result round_contrastgain_direct(double& value, int32_t option);
  virtual result round_to_valuelist(std::span<const double> values, double& value, int32_t option);
  virtual result update_triggersource_volatile();
  virtual result update_masterpulse_volatile();
  virtual result update_capabilities() = 0;
  virtual result check_frameheader(std::span<const uint8_t> block, bool strict);
  virtual result triggermode_to_properties(int32_t code, triggermode_properties& properties);

  // ---- Geometry and regions ----
  // Subarray limits in binned pixels for a binning pair (0, 0: the current binning).
  virtual result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical);
  // The full frame and the acquisition region; false when the subarray does not fit.
  virtual bool calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region);
  virtual result get_orientedsize(const imageformat& format, const frameregion& region, int32_t& width,
                                  int32_t& height);
  // Limits in sensor pixels; the binning pair may be adjusted.
  virtual result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) = 0;
  virtual result get_halfsubarray_limits(int32_t unit, subarraylimits& limits, int32_t horizontal, int32_t vertical);
  virtual result store_imageformat(const imageformat& format, const frameregion& full, const frameregion& region,
                                   int32_t header_bytes);
  virtual result finish_setbinning(int32_t binning);

  // ---- Frame delivery (the grabber base implements most) ----
  virtual result lock_data(uint8_t*& frame, int32_t* row_bytes, int32_t index);
  virtual result lock_bits(uint8_t*& frame, int32_t* row_bytes, int32_t index);
  virtual result unlock_data();
  virtual result unlock_bits();
  // `regions`: the side regions of the destination set, when it keeps a list of them.
  virtual result copyout_frame_layout(uint8_t* destination, const uint8_t* source, const side_bytes& side,
                                      std::span<const side_region> regions, int32_t frame);
  virtual result copyout_frame_bundle(uint8_t* destination, const uint8_t* source, const side_bytes& side,
                                      int32_t frame);
  virtual result copyout_frame(uint8_t* destination, const uint8_t* source, int32_t frame);
  virtual result copyout_frame_withinfo(uint8_t* destination, const uint8_t* source, int32_t frame, uint32_t options);
  // A data-reduced block of `source.size()` bytes into `destination`.
  virtual result copy_frameblock(std::span<uint8_t> destination, std::span<const uint8_t> source);
  virtual result copyout_frameblocks(uint8_t* destination, const uint8_t* source, uint32_t view_options);
  virtual result get_imagetop_offset(int32_t& offset);
  virtual result get_framedataformat(uint32_t& form, bool unpacked);
  virtual result get_timestamp_event(int32_t& event);
  virtual result get_timestamp_kind(stamp_kind& kind);
  virtual result fill_framerecord(const uint8_t* frame, host_framerecord& record);
  virtual result copyframe_tocaller_layout(const uint8_t* source, const side_bytes& side,
                                           std::span<const side_region> regions, host_framerecord& record);
  virtual result copyframe_tocaller_bundle(const uint8_t* source, const side_bytes& side, host_framerecord& record);
  virtual result copyframe_tocaller(const uint8_t* source, host_framerecord& record);
  // What `copyframe_tocaller` and its kin would write for `record`, for the camera object's bound
  // check before any copy.
  virtual result caller_copy_extent(const host_framerecord& record, caller_extent& extent);
  // The views a copy with these options lays one below the other inside the host's window, each
  // in an equal share of its rows: 1 where it copies one view.
  virtual int32_t caller_stacked_views(uint32_t options);
  // The windows a copy with these options lays one below the other inside the host's window: its
  // views, each with the parts of a bundle, each in an equal share of its rows.
  virtual int32_t caller_stacked_windows(uint32_t options);
  // The views a copy with these options lays beside each other in each row of the host's window,
  // each as wide as the image: 1 where a row holds one view.
  virtual int32_t caller_adjacent_views(uint32_t options);
  // Destination of `destination_size` bytes; nothing is written beyond it.
  virtual result copy_directframe(uint8_t* destination, int32_t destination_row_bytes, int64_t destination_size,
                                  const uint8_t* source, const side_bytes& side);
  virtual result copy_timestamps(std::span<uint8_t> block, uint32_t flag);
  virtual result copy_framestamps(std::span<uint8_t> block, uint32_t flag);
  virtual bool get_recordsessionflag();
  // Each frame event fills the frame index ring with the frame's entries: as many as the capture's
  // set-up fixed, never by the properties of the moment, which the host or a combined camera may be
  // rewriting on another thread.
  virtual result push_frameindex(int32_t index);
  // Fixes the entries a frame event fills for the capture being set up: none unless the module
  // stamps the frames; one for a frame in a buffer, or for a bundle that arrives in one buffer; one
  // for each bundled frame otherwise.
  void fix_frameindex_fill(bool module_stamps, bool bundle_in_one_buffer);
  int32_t frameindex_fill() const { return m_frameIndexFill.load(std::memory_order_relaxed); }
  // An entry of the frame index ring, written by the frame events and read by the copy worker,
  // which may lag a whole ring behind them: each entry is written and read whole. A slot past the
  // ring is nothing (0 when read).
  void put_frameindex(size_t slot, int32_t value);
  int32_t frameindex_at(size_t slot) const;
  // `stamp`: the frame number last published into the frame's slot.
  virtual result get_framebuffer_withtime(int32_t frame, uint8_t*& pointer, int32_t& bytes, int32_t& stamp,
                                          bool copy_mode);
  virtual result get_framebuffer(int32_t frame, uint8_t*& pointer, int32_t& stamp, bool copy_mode);
  virtual result get_frameimage(int32_t frame, uint8_t*& pointer, bool copy_mode);
  virtual result get_framestamp(int32_t frame, int32_t& stamp, bool copy_mode);
  virtual result get_framestamp_direct(int32_t frame, int32_t& stamp, bool copy_mode);
  // The slot whose buffer holds frame `frame`, by the slot entries the frame path writes: after
  // an overrun the grabber fills the buffers by its own count, lost frames among them, while the
  // host numbers only the frames kept. ZYRAERR_FRAMEGONE when no slot holds the frame.
  result get_heldframeslot(int32_t frame, int32_t& slot) const;
  // A capture's start: no slot holds a frame yet.
  void clear_heldframeslots();
  virtual uint32_t get_metadata_alignment();
  virtual result build_viewimageinfo(std::vector<viewimageinfo>& records);
  virtual result reserved_query();
  virtual result get_viewlayout(int32_t& layout);
  virtual result collect_camerastamps();
  virtual int32_t count_recordproperties();
  virtual int32_t count_recorditems();
  virtual bool list_recordproperties(std::span<uint32_t> ids);
  virtual bool list_recorditems(std::span<uint32_t> items);
  // A copy of the view's kept rectangles (four i16 each) for a record file; false without any.
  virtual bool get_regionlist(int32_t view, int32_t& kind, std::vector<int16_t>& rectangles);
  virtual result get_framedata_size(int32_t& bytes);
  virtual result extract_framedata(int32_t frame, std::span<uint8_t> buffer);
  virtual result get_framedata_number(std::span<uint8_t> record);
  virtual bool get_framedata_area(int32_t& size, int32_t& offset);
  virtual bool get_framedata_buffer(uint8_t*& pointer, int32_t& size, int32_t& count);
  virtual int64_t get_frame_databytes(const uint8_t* frame);
  virtual int32_t get_record_extrabytes();
  virtual bool supports_frameproc(int32_t code);
  virtual bool is_frameproc_active(int32_t code) = 0;
  virtual result get_frameproc_params(int32_t code, frameproc_params& params) = 0;
  virtual bool supports_recording();
  virtual result start_bufferrecord();
  virtual result signal_bufferrecord();
  virtual result transfer_pendingframes();
  virtual void reserved_framehook();
  virtual int32_t get_latestframeindex(int32_t ring);
  virtual bool find_frameindex(int32_t counter, bool untaken_only);
  virtual void mark_frametaken();
  // The counter that the frame now in buffer `buffer` shows, read from the frame itself as
  // `find_frameindex` finds it; false where the camera writes none.
  virtual bool read_frameindex(int32_t buffer, int32_t& counter);

  // ---- Older host calls, capabilities and host data ----
  virtual result get_devicestring(int32_t id, char* buffer, int32_t size);
  virtual result get_errortext(int32_t code, char* buffer, int32_t size);
  virtual uint32_t get_legacyfunctioncaps();
  virtual uint32_t get_datatypecaps();
  virtual uint32_t get_bitstypecaps();
  virtual uint32_t get_eventcaps();
  virtual uint32_t get_functioncaps(std::span<const uint8_t> block);
  virtual uint32_t get_regiondatacaps();
  virtual bool get_regiondataunits(int32_t& horizontal, int32_t& vertical);
  virtual uint32_t get_lutdatacaps();
  virtual int32_t get_lutpointcount();
  virtual bool can_setdata_duringcapture();
  virtual uint32_t get_devicememorycaps();
  virtual bool get_devicememoryinfo(int64_t& start, int64_t& size, int32_t& unit);
  virtual uint32_t get_usermemorycaps();
  virtual uint32_t get_grabberdatacaps();
  virtual uint32_t get_frameoptioncaps();
  virtual uint32_t get_frameoption_procs();
  virtual result set_bitstype(uint32_t type);
  virtual result set_datatype(uint32_t type);
  virtual result get_bitstype(uint32_t& type);
  // `internal` lets data type 4 through; the host gets ZYRAERR_NEWAPIREQUIRED for it.
  virtual result get_datatype(uint32_t& type, bool internal);
  virtual result datatype_to_pixeltype(int32_t& pixel_type, bool check_12bit);
  virtual result fetch_changeflags(uint32_t& flags);
  virtual result set_binning(uint32_t binning);
  virtual result set_triggermode(int32_t code);
  virtual result get_triggermode(int32_t& code);
  virtual result begin_update();
  virtual result end_update();
  virtual result get_dataframebytes(int32_t& bytes);
  // `with_extra`: 1 when sizing an allocation; the base ignores it.
  virtual result get_bufferframebytes(int32_t& bytes, bool with_extra);
  virtual result get_frameheader_bytes(int32_t& bytes, bool asked);
  virtual result set_bitsinputrange(int32_t maximum, int32_t minimum);
  virtual result set_bitsoutputrange(uint8_t maximum, uint8_t minimum);
  virtual result get_readoutspeed(int32_t& speed);
  virtual result set_readoutspeed(int32_t speed) = 0;
  virtual result get_readoutspeed_max(int32_t& speed);
  virtual result set_frameinterval(double seconds);
  virtual result get_frameinterval(double& seconds);
  virtual result calc_readouttime(double& seconds);
  virtual int32_t get_coolerpropid();
  virtual int32_t get_exposurecontrolpropid();
  virtual bool rounds_up_partialbin();
  virtual bool uses_defaultsize();
  virtual result get_supportedtriggermodes(uint32_t& modes);
  virtual result get_triggermodeinfo(int32_t mode, std::span<uint8_t> detail);
  virtual result get_triggerparams(trigger_params_record& record);
  virtual result set_triggerparams(trigger_params_record& record);
  virtual result get_grabberblock(std::span<uint8_t> block);
  virtual result set_grabberblock(std::span<uint8_t> block);
  virtual result get_triggernumber_firstimage(int32_t& number);
  virtual result get_triggernumber_nextimage(int32_t& number);
  // Host data blocks of the set-data and get-data requests, at most as long as their size word.
  virtual result set_regiondata(std::span<uint8_t> block);
  virtual result fill_regionmask(std::span<uint8_t> mask, int32_t width, int32_t height,
                                 std::span<const uint8_t> rectangles);
  virtual void store_regionlist(int32_t view, std::span<const uint8_t> rectangles);
  virtual result write_regiondata(std::span<const uint8_t> mask);
  virtual bool has_regiondata();
  virtual result set_lutdata(std::span<uint8_t> block);
  virtual result write_datareduction_block(std::span<const uint8_t> block);
  virtual result send_serialdata(std::span<uint8_t> block);
  virtual result write_devicememory(std::span<uint8_t> block);
  virtual result read_devicememory(std::span<uint8_t> block);
  virtual result read_usermemory(std::span<uint8_t> block);
  virtual result set_grabberdata(std::span<uint8_t> block);
  virtual result get_grabberdata(std::span<uint8_t> block);
  virtual result set_devicefeature(std::span<uint8_t> block);
  virtual result get_devicefeature(std::span<uint8_t> block);

  // ---- Mode predicates (the device entries' current values) ----
  virtual bool is_sensormode_area();
  virtual bool is_sensormode_line();
  virtual bool is_sensormode_tdi();
  virtual bool is_sensormode_progressive();
  virtual bool is_splitview();
  virtual bool is_sensormode_duallightsheet();
  virtual bool is_sensormode_photonresolving();
  virtual bool is_sensormode_selectedlines();
  virtual bool is_sensormode_roiswitching();
  virtual bool is_sensormode_cornerreadout();
  virtual bool is_twoview_sensormode();
  virtual bool is_multiview();
  virtual bool is_triggersource_internal();
  virtual bool is_triggersource_external();
  virtual bool is_triggersource_software();
  virtual bool is_triggersource_masterpulse();
  virtual bool is_masterpulse_software();
  virtual bool is_triggeractive_edge();
  virtual bool is_triggeractive_level();
  virtual bool is_syncreadout();
  virtual bool is_triggermode_normal();
  virtual bool is_triggermode_start();
  virtual bool is_triggermode_sequential();
  virtual bool is_triggerenable_burst();
  virtual bool is_datareduction_on();
  virtual bool is_compression_on();
  virtual bool is_extraction_on();
  virtual bool is_moduleversion_atleast(const module_version& required);
  virtual bool is_model_z6106_or_z50116(const char* model);

  // ---- Capture worker work (the grabber base implements them) ----
  virtual void queue_framecopy() = 0;
  // False when the camera's copy worker takes no more frames of this capture.
  [[nodiscard]] virtual bool queue_calibframe(uint8_t* destination, const uint8_t* source) = 0;
  virtual void queue_parentcopy() = 0;
  virtual void flush_framecopy() = 0;
  // False stops the queue.
  virtual bool copy_capturedframe() = 0;
  virtual void copy_calibframe(uint8_t* destination, const uint8_t* source) = 0;
  virtual void copy_frames_toparent() = 0;
  virtual result process_readyframes(bool& done) = 0;
  // True asks the record thread to wait for the record file to take the frame.
  virtual bool record_bufferedframe(int32_t frame) = 0;
  virtual void queue_datacopy(uint32_t event_word, double value);
  virtual result copy_pendingdata(int32_t argument);
  virtual void reserved_threadhook();
  // Copies one frame out of the device buffer; a failure is answered and the frame given back.
  virtual result copy_grabberframe(uint8_t* destination, int32_t frame, int32_t buffer, bool last_of_snap) = 0;
  // 2 reports a finished calibration, 0x90000004 ends it, 0x90000002 means no frame.
  virtual result process_calibframe(uint8_t* frame) = 0;
  virtual void store_frameinfo(int32_t frame, int32_t buffer) = 0;
  virtual void release_grabberframe(int32_t buffer) = 0;
  virtual bool get_nextgrabberframe(int32_t& frame, int32_t& buffer) = 0;

  // ---- Latest frame ----
  virtual result set_latestframe(viewbase* source, int32_t index, const uint8_t* frame);
  virtual result set_latestframe_direct(int32_t index, const uint8_t* frame_data);
  virtual int32_t get_latestframe(bool locked);
  virtual void reset_latestframe();
  virtual result set_latestdataframe(viewbase* source, int32_t index, const uint8_t* data);
  virtual int32_t get_latestdataframe();
  virtual void reset_latestdataframe();
  virtual void clear_deviceeventforwarding();

  // ---- Capture events ----
  virtual result on_exposureend(int32_t argument, double value);
  // 0x90000001 posts the event for later, 2 raises nothing.
  virtual result on_frametransferred(viewbase* source, uint32_t event_word, double value);
  virtual void reserved_capturehook();
  virtual void on_frameprocessed(bool sequence);
  virtual void on_capture_error();
  virtual void on_grabberevent16(viewbase* source, uint32_t event_word, double value);
  virtual void refresh_volatiletrigger();
  virtual void on_frameheader_error();
  virtual result set_frameeventmode(int32_t mode) = 0;
  virtual int32_t get_frameeventmode() = 0;
  // True when the view takes the frame event later itself.
  virtual bool delay_frameevent(uint32_t event_word, double value, int32_t argument);
  virtual void post_delayedevent(uint32_t code, int32_t delay_ms, int32_t argument);
  virtual void on_delayedevent(uint32_t code, double value, int32_t argument);

  // ---- Non-virtual services for drivers ----
  // Property table and back-focus banks; the table's own operations are reached through `m_properties`.
  result build_property_table();
  bool has_separate_device_property(const zyra_property* property);
  result apply_backfocus_banks();
  void clear_busyflag_if_writable(zyra_property* property);
  int32_t get_sensor_mode();
  bool is_edge_or_level_trigger();
  bool is_syncreadout_or_start_trigger();
  bool is_trigger_combination_valid();

  // Change groups: raise the bits in `m_changes`, then `update_properties` applies them under the
  // view mutex.
  result update_properties();
  // Counts a request or an event that may change what a property reads: every set, every request
  // of the host other than a value read, every report from the camera's side and every change of
  // the capture state. Raised groups count by themselves.
  void count_change() { m_changeCount.fetch_add(1, std::memory_order_acq_rel); }
  // The host's value read, and the commit of the property when it succeeds: it skips the update
  // when nothing has counted since the last full update that such a read ran. Every other read
  // updates. The caller holds the view mutex.
  result prop_gethostvalue(uint32_t id, double& value, int32_t option);
  // Commits a listed property and its element objects. The caller holds the view mutex.
  result commit_listed(uint32_t id);
  // The update of a value read: skipped when the read may skip it and nothing has changed. The
  // caller holds the view mutex.
  result update_properties_for_read();
  void lock_view();
  void unlock_view();
  void lock_latestframe();
  void unlock_latestframe();
  void carry_pending_geometry();

  // Host geometry under image orientation.
  void clone_geometry_properties();
  int32_t orientation_code();
  void sync_host_subarray(bool attributes, bool values) override;
  void sync_host_imageformat(bool attributes, bool values) override;
  bool is_table_split() const override { return m_state.has(view_state::table_split); }
  bool subarray_to_host(int32_t code, int32_t& hpos, int32_t& vpos, int32_t& hsize, int32_t& vsize);
  void oriented_size(int32_t code, int32_t& width, int32_t& height, int32_t& row_bytes);
  bool is_subarray_full();
  bool rotate_limits_record(subarraylimits& limits, int32_t& width, int32_t& height);

  // Display bitmaps.
  const std::array<uint8_t, 65536>& build_display_table();
  result copy_frames_to_buffer(uint8_t* destination, int32_t destination_row_bytes, int64_t destination_size,
                               const uint8_t* source, int32_t source_row_bytes);

  // Per-frame information, frame arrays, record link and retention.
  // Fixed bytes of a record file for this view: the header blocks, the camera block and 88 bytes for
  // each frame beyond the first.
  int32_t frame_metadata_size(int32_t frames) const;
  // The same for a request: `flags` with metadata_request_camera_block counts the camera block.
  int32_t request_metadata_size(uint32_t flags, int32_t entries, int32_t extra_bytes, int32_t frames) const;
  int32_t metadata_index_size(int32_t frames) const;
  int32_t metadata_frames_size(int32_t value_bytes, int32_t frames) const;
  int32_t file_header_size() const;
  result alloc_frameinfo_block();
  // Null when the block is missing or too small for the data; absent data is written as zeros.
  const uint8_t* fill_frameinfo_block(int32_t count, const int32_t* frame_numbers, const int64_t* time_stamps,
                                      std::span<const uint8_t> header, const int32_t* values);
  bool get_frameinfo_offset(int32_t part, int32_t& offset) const;
  int32_t aligned_frameinfo_size() const;
  result alloc_frame_arrays(int32_t frames);
  void free_frame_arrays();
  result lookup_time_stamp(int32_t entry, bool counts_frames, int64_t& stamp) const;
  result lookup_frame_stamp(int32_t entry, bool counts_frames, int32_t& stamp) const;
  result lookup_camera_stamp(int32_t frame, int32_t& stamp) const;
  result lookup_second_word(int32_t entry, bool counts_frames, int32_t& word) const;
  void store_frame_value64(int32_t frame, int64_t value);
  void store_frame_value32(int32_t frame, int32_t value);
  void set_external_tables64(int64_t** cells, int64_t* values, int32_t count);
  void set_external_tables32(int32_t** cells, int32_t* values, int32_t count);
  void clear_external_tables64(bool cells, bool values);
  void clear_external_tables32(bool cells, bool values);
  bool is_record_alive() const;
  // Whether a record file is still linked; on any thread, since the stop clears the link under the
  // latest-frame mutex once the file's writer has written the capture's last frames.
  bool is_record_linked();
  // Recording starts only from a prepared, stopped capture: ZYRAERR_BUSY while it runs,
  // ZYRAERR_NOTREADY before it is set up.
  result check_ready_to_record();
  result start_recording(bool no_offset);
  result attach_and_start_recording(recfile* record, int32_t value, bool flag);
  result stop_recording(bool keep);
  bool is_frame_retained(int32_t ring_size, int32_t age);
  void reset_retain_margin();
  result copy_supported_codes(std::span<int32_t> codes) const;
  void count_supported_codes(int32_t& count) const;
  void set_record_alignment(uint32_t alignment);
  void load_model_features();
  const model_feature_entry* m_modelFeatures = nullptr;  // the entry found for the model, if any
  void defer_viewevent10();
  void flush_viewevent10(int32_t argument, double value);
  void flush_captureend();
  bool is_viewevent10_pending() const { return m_captureFlags.has(capture_flag::viewevent10_pending); }
  bool is_captureend_pending() const { return m_captureFlags.has(capture_flag::capture_end_pending); }
  result request_capture_stop();
  result set_driver_setting(int32_t value);
  int32_t get_driver_setting() const { return m_driverSetting; }

  // The effective property of this name, letter case aside.
  zyra_property* find_effective_byname(std::string_view name);

  // Stops the remote-control pipe, whose requests reach the view's operations; the most derived
  // destructor calls it, since the view is half gone by the time ~viewbase runs.
  void stop_pipelink();

  // ---- Identity texts (owned elsewhere; null answers ZYRAERR_NOTSUPPORT) ----
  const qXml* m_overrideXml = nullptr;
  kept_overrides m_keptOverrides;               // what the last open's overrides keep in force over group updates
  const char* m_textBus = nullptr;              // 0x04000101 "bus"
  const char* m_text0109 = "";                  // 0x04000109
  const char* m_text010B = nullptr;             // 0x0400010B
  const char* m_textCameraId = nullptr;         // 0x04000102 "cameraid"
  const char* m_textVendor = nullptr;           // 0x04000103 "vendor"
  const char* m_textModel = "";                 // 0x04000104 "model"
  const char* m_textCameraVersion = nullptr;    // 0x04000105 "version.camera"
  const char* m_textDriverVersion = nullptr;    // 0x04000106 "version.driver"
  const char* m_textModuleVersion = nullptr;    // 0x04000107 "version.module", the module's file version
  const char* m_textRequiredVersion = nullptr;  // 0x0400010A, through `get_requiredversion`
  const char* m_text012C = nullptr;             // 0x0400012C, the model's display name
  const char* m_text010C = nullptr;             // 0x0400010C
  const char* m_text0110 = nullptr;             // 0x04000110 to 0x04000113
  const char* m_text0111 = nullptr;
  const char* m_text0112 = nullptr;
  const char* m_text0113 = nullptr;
  const char* m_text010D = nullptr;  // 0x0400010D
  const char* m_text010E = "";       // 0x0400010E

  // ---- Capability words of the older calls (filled by drivers) ----
  uint32_t m_legacyCaps = 0;
  uint32_t m_legacyCapsExtra = 0;
  uint32_t m_datatypeCaps = 0;
  uint32_t m_bitstypeCaps = 0;
  // The binning factors beyond 1 that the camera offers alike in both directions, as bits of the
  // legacy function word: bit n for factor n.
  uint32_t m_binningCaps = 0;
  flags<host_event> m_eventCaps;
  uint32_t m_functionCaps = 0;
  uint32_t m_regionDataCaps = 0;
  uint32_t m_lutDataCaps = 0;
  uint32_t m_deviceMemoryCaps = 0;
  uint32_t m_userMemoryCaps = 0;
  uint32_t m_grabberDataCaps = 0;
  uint32_t m_frameOptionCaps = 0;

  // ---- Driver words ----
  int32_t m_driverWord = 1;              // the driver's cached SENSOR MODE, answered while opening (1 AREA)
  int32_t m_cameraTypeCode = 0;          // camera type code of the model
  std::atomic<uint32_t> m_datatype = 0;  // data type of the older calls; a setter changes it while a copy reads it
  uint32_t m_bitstype = 0;               // display-bits type
  int32_t m_bitsInputLow = 0;            // display mapping: input range
  int32_t m_bitsInputHigh = 0;
  uint8_t m_bitsOutputLow = 0x00;  // and output range
  uint8_t m_bitsOutputHigh = 0xFF;
  bool m_displayTableValid = false;
  std::array<uint8_t, 65536> m_displayTable{};  // 16-bit input to 8-bit display value
  double m_pixelWidth = 0;                      // metres
  double m_pixelHeight = 0;
  uint8_t m_memoryFlags = 0;             // memory_flag bits
  bool m_exposureEndWithFrame = false;   // exposure end is reported together with each frame
  int32_t m_triggerTraceCode = 0x1000A;  // trace code of a software trigger
  uint32_t m_watchdogEventBit = 0;       // host event that cancels the lost-frame watchdog; 0: the default
  int32_t m_secondStampFlag = 0;         // frames carry a second stamp, reported as the camera stamp
  int32_t m_driverSetting = 0;           // a non-negative value drivers keep (the copy-buffer count)
  int32_t m_directCaptureBlock = 0;      // non-zero: frames pass through the copier, whatever the device can do

  // ---- Capture state ----
  std::atomic<int32_t> m_latestFrame{-1};  // newest frame published, after its tables and stamps
  std::atomic<int32_t> m_latestDataFrame{-1};
  int32_t m_frameCount = 0;
  atomic_flags<view_state> m_state;           // tested by every request, changed by open and close
  atomic_flags<capture_flag> m_captureFlags;  // a stop on a worker changes it while the copy worker reads it
  bool m_releaseOnStop = false;
  bool m_userBuffers = false;
  int32_t m_bufferLayoutA = 0;  // frames kept in the per-frame tables
  int32_t m_bufferLayoutB = 0;  // the bundle factor: views or frames in each buffer entry
  int32_t m_recordFramesMin = 0;
  int32_t m_seqFramesMin = 0;
  int32_t m_seqFramesExtra = 0;
  int32_t m_snapFramesExtra = 0;
  flags<view_option_bit> m_optionBits;
  int32_t m_nativePixelType = 3;                // packed type besides the listed ones: 3 MONO12 or 5 MONO12P
  atomic_flags<module_option> m_moduleOptions;  // a stop on a worker changes it while the host reads it
  callback_fromview* m_owner = nullptr;
  viewbase* m_parentView = nullptr;        // the combined view this view is a sub-camera of
  viewbase* m_companion = nullptr;         // the other camera of a pair
  framebuf* m_frameBuffers = nullptr;      // the camera object's destination set
  std::atomic<int32_t> m_calibPending{0};  // a calibration step waits for the delayed event
  int32_t m_stampMode = 0;                 // 1, 2: a marked stamp block in each frame; else the pixel counter
  frame_event_kind m_frameEventKind = frame_event_kind::none;
  bool m_event4IsError = false;
  int32_t m_transferPasses = 3;
  std::atomic<bool> m_transferAbort{false};
  int32_t m_foundEntryIndex = -1;
  const uint32_t* m_modelPropertyIds = nullptr;  // zero-terminated, of the model feature entry

  // ---- Property table and change groups ----
  property_table m_properties;
  change_groups m_changes;  // m_changedMask1 (values) and m_changedMask2 (attributes), atomic
  update_state m_update;    // m_keepHostImage, m_updateMark, m_updateEnable
  legacy_change_words m_changeFlagMasks;
  std::atomic<uint32_t> m_changeFlags{0};  // change flags of the older calls, until fetched
  int32_t m_apiLevel = 220;
  effective_list m_effective;
  std::vector<int32_t> m_extCodes;          // supported extended-parameter codes, sorted
  bool m_opening = false;                   // from open until `init_propertylist`: every group counts as dirty
  std::vector<double> m_sensitivityTable;   // allowed SENSITIVITY values for direct rounding
  std::vector<double> m_contrastGainTable;  // allowed CONTRAST GAIN values
  int32_t m_moduleValue = 3200;             // 3200 or 4000 from the enumeration call

  // ---- Frames ----
  std::unique_ptr<framecopier> m_copier;
  frametime_ring m_frameTimes;
  std::vector<int32_t> m_frameIndexRing;
  std::vector<int32_t> m_frameTable2;
  std::vector<int32_t> m_frameTable3;
  int32_t m_frameIndexRingSize = 0;  // sizes the footer rings of drivers too
  int32_t m_frameIndexRingPos = -1;
  std::atomic<int64_t> m_frameIndexPushed{0};  // entries the frame events pushed since the capture began
  std::atomic<int32_t> m_frameIndexFill{0};    // entries each frame event fills; fixed at capture set-up
  device_frame_tables m_deviceFrameTables;
  int32_t m_frameHeaderAlign = frame_header_alignment;
  record_layout m_recordLayout;
  imageformat_cache m_imageFormatCache{};
  std::vector<uint8_t> m_frameMetadata;  // the per-frame information block
  std::array<frameinfo_part, 4> m_frameInfoLayout{};
  int32_t m_frameInfoViews = 1;    // views whose runs the block holds
  int32_t m_frameInfoEntries = 0;  // entries a part holds over all views
  host_stamp_tables m_hostStampTables;
  recfile* m_recordFile = nullptr;
  std::atomic<bool> m_capabilitiesStale{false};  // a capture's end left the capability words to refresh
  std::atomic<uint64_t> m_changeCount{0};        // see `count_change`
  std::optional<change_marks> m_settledMarks;    // what had counted before the last read's full update
  bool m_settledRead = false;                    // the value read under way may skip the update
  bool m_readAnsweredElsewhere = false;          // the host's read was answered from other views: no commit
  int32_t m_retainMargin = 0;
  int32_t m_retainLastAge = 0;

  // ---- Regions ----
  std::vector<std::vector<region_entry>> m_regionLists;  // one a view, from the first request
  std::vector<uint8_t> m_regionMask;                     // the last mask written to the device; empty when none

  // ---- Locks and links ----
  syncMutex m_viewMutex;                  // recursive; serialises property changes
  syncMutex m_latestFrameMutex;           // for readers asking for the locked form
  std::unique_ptr<pipe_link> m_pipeLink;  // made once, deleted with the view

 private:
  // Refreshes the capability words under the view mutex when a capture's end left them stale.
  void refresh_stale_capabilities();
  // Property requests: lookup, checks and bookkeeping shared by the requests.
  zyra_property* listed_property(size_t position) const;
  bool is_listed_eligible(const zyra_property& property, bool all, uint32_t group) const;
  std::optional<ptrdiff_t> start_position(uint32_t id, bool all);
  // The lookup of `find_property`, and the read of `prop_getvalue`; the caller holds the view mutex.
  zyra_property* lookup_property(result& error, uint32_t id, int32_t option, bool all, uint32_t group);
  // `read` becomes the listed property whose value was read.
  result read_value(uint32_t id, double& value, bool all, zyra_property** read = nullptr);
  // Commits what a host's read of `id` read: the listed entry that a commit of `id` reaches.
  void commit_read(uint32_t id, zyra_property* read);
  zyra_property* addressed_object(result& error, zyra_property* property, uint32_t id, int32_t& element);
  result check_settable(zyra_property& property, uint32_t id, double& value, bool writable_first);
  std::optional<double> comparable_value(result& error, zyra_property& property, uint32_t id);
  void record_requested(zyra_property& property, uint32_t id, double value);
  result write_checked_value(zyra_property& property, uint32_t id, double value);
  int32_t device_whole(uint32_t index) const;
  void strip_listed_array_names();
  std::vector<zyra_property*> view_objects(zyra_property& property);
  static void set_volatile(zyra_property& property, bool on);
  result round_on_grid(const zyra_property& property, double& value, uint32_t option);
  result round_nearest(const zyra_property& property, double& value);
  result round_nearest_single(const zyra_property& property, double& value);
  // Older trigger codes.
  int32_t trigger_value(uint32_t id, int32_t fallback);
  result set_trigger_property(uint32_t id, int32_t value);
  // Host geometry under orientation.
  orientation device_orientation();
  int32_t bytes_per_pixel();
  zyra_property* oriented_device(uint32_t index, orientation code);
};

// A request that may change what properties read counts once as it starts and again as it ends,
// so that a read while it runs and a read after it both see the change.
class counted_change {
 public:
  explicit counted_change(viewbase& view) : m_view(view) { m_view.count_change(); }
  counted_change(const counted_change&) = delete;
  counted_change& operator=(const counted_change&) = delete;
  ~counted_change() { m_view.count_change(); }

 private:
  viewbase& m_view;
};

// Free helper of the drivers: the text's dotted version is at least major.minor.patch.
bool version_at_least(const char* text, int32_t major, int32_t minor, int32_t patch);
// 0x80000F03 for 0, 1 for a negative value, 0x80000808 for a positive one.
result result_for_request_value(int32_t value);

}  // namespace zyra

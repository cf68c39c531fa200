// The grab object: everything a camera view does on its grabber channel, as named operations. Each
// operation builds one request block of the bridge contract and sends it to the channel; the
// answers are mapped the same few ways, by the typed requests at the end of `grabbase3`. The one
// implementation, `grabbridge`, sends through the bridge library's entry with the channel's handle.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "base/result.h"
#include "frames/image_format.h"
#include "zyra/bridge.h"

namespace zyra {

// Bit 0 of the argument of `prepare_close` asks for the extended close.
inline constexpr int32_t prepare_close_extended = 0x1;
// Region limits and region settings travel as 76-byte records.
inline constexpr int32_t region_record_bytes = 76;

// A request block of the contract with its header filled in and every other byte 0.
template <typename Block>
Block grab_request(int32_t code) {
  Block block{};
  block.head = {.size = static_cast<int32_t>(sizeof(Block)), .code = code};
  return block;
}

// The caller's window of a frame copy, in the order the copy requests carry it.
struct frame_copy_window {
  int32_t row_bytes = 0;
  int32_t frame = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

class grabbase3 {
 public:
  grabbase3() = default;
  grabbase3(const grabbase3&) = delete;
  grabbase3& operator=(const grabbase3&) = delete;
  virtual ~grabbase3() = default;

  // Sends a block as it stands and answers the library's result. No lock is taken.
  virtual result call_grabproc(void* block) = 0;

  // The bridge lock: held from the first to the last request of a serial transaction, so that the
  // time-out change, the command and the reply of one are not interleaved with another's.
  virtual void lock_bridge() = 0;
  virtual void unlock_bridge() = 0;

  // A new grab object for sub-channel `index` of this channel, owned by the caller; null when the
  // library refuses it.
  virtual std::unique_ptr<grabbase3> open_subchannel(int32_t option, int32_t index) = 0;
  // True when `other` is a live grab object whose library answers this channel's handle for this
  // object's sub-channel index.
  virtual bool matches_channel(const grabbase3* other, int32_t option) = 0;

  // Channel: begin and end, what the channel carries, its texts, geometry and sub-channels.
  result begin_channel();
  result end_channel(bool forced);
  result get_image_size(void* data, int32_t length);
  result get_channel_info(grab_channel_info* info);
  result set_channel_features(int32_t value);
  bool refine_region_limits(void* limits);
  bool refine_region_settings(void* settings);
  int32_t get_channel_flags();
  int32_t is_usedbyother(uint64_t key);
  result get_string(int32_t text_id, char* buffer, int32_t size);
  result set_camera_kind(int32_t value);
  int32_t get_camera_kind();
  int32_t get_item1000042();
  int32_t get_camera_present();
  int32_t get_cable_status();
  // Probes with 1, then with 2; a refused probe counts as an answer.
  bool probe_frameeventmode_twice();
  void reserved_op();
  result probe_frameeventmode(int32_t mode);
  result set_frameeventmode(int32_t value);
  result get_frameeventmode(int32_t* value);
  result get_connection_state(int32_t* value);
  result query_connection_state(int32_t* value);
  // The channel's sub-channels, 0 when the library does not say.
  int32_t get_item1001222();
  // The value the library answers for the index, as it stands (enumeration takes sub-channel objects
  // this way); null on failure.
  void* request_1c40(int32_t index);
  result prepare_close(int32_t options);
  bool getblock_item2002042(void* data);

  // Capture: buffers, start and stop, frame locks and copies, transfers and events.
  result control_1b30();
  result lock_framerange(int64_t first, int64_t second);
  result unlock_framerange(int64_t first, int64_t second);
  result alloc_buffers_with_pointers(const frameregion& region, const frameregion* list, int32_t count, int32_t frames,
                                     void* context);
  result alloc_buffers_with_layout(const frameregion& region, const frameregion& second, int32_t frames, void* context);
  result alloc_buffers(const frameregion& region, int32_t frames, void* context);
  result attach_userbuffers(const frameregion& region, void* const* buffers, int32_t count, void* context);
  result release_buffers();
  result lock_data(int32_t frame, void** pointer, int32_t* row_bytes);
  result lock_bits(int32_t frame, void** pointer, int32_t* row_bytes);
  result unlock_data();
  result unlock_bits();
  result set_event_callback(grab_event_fn function, void* context);
  result start_capture(int32_t frames);
  result fire_trigger(int32_t kind);
  result stop_capture();
  result wait_capturestop();
  int32_t get_capture_busy();
  // The request's result is the capture status; a positive one passes unchanged.
  result check_ready();
  int32_t has_missingframe_trouble();
  int32_t query_grabberstate();
  // The next ready frame, -1 when there is none.
  int32_t get_nextframe();
  result release_frame(int32_t value);
  result copy_frame(void* destination, const frame_copy_window& window, const imageformat& format, int32_t argument60,
                    int32_t argument64, void* pointer);
  result copy_calibframe(void* destination, int32_t row_bytes, const void* source, int32_t x, int32_t y, int32_t width,
                         int32_t height);
  result control_1b50(int32_t argument);
  result begin_pendingtransfer();
  result copy_pendingframe(void* destination, const frame_copy_window& window, const imageformat& format);
  result end_pendingtransfer();
  result control_1cb0(int32_t argument);
  int32_t get_nextdata();
  result copy_data(int32_t index, void* destination, int32_t length, int32_t value24, int32_t value32);
  result suspend_acquisition(int32_t argument);
  result resume_acquisition();
  result control_1d00();
  result control_1d10();
  result control_1ca0(int32_t argument);
  result send_acquisition_256();
  result send_acquisition_512();
  result set_acquisition_command(int32_t value);
  int32_t needs_release();
  result set_pendingtransfer_mode(int32_t value);
  result set_capture_framecount(int32_t value);
  result control_1c60();
  result get_triggerinfo(void* data);
  int32_t can_capture_direct();
  // A table of `count` buffers of `entry_bytes` each.
  result set_transferbuffer(void* const* table, int32_t count, int32_t mode, int32_t entry_bytes);
  result clear_transferbuffer();
  int32_t get_bufferblock_bytes();
  result set_direct_capture(int32_t value);
  result request_1cc0(int32_t a, int32_t b, int32_t c, int32_t d);
  int32_t has_frameinfo();
  int32_t is_frameinfo_extended();
  result set_capturemode(int32_t value);
  result get_framebundle_mode(int32_t* value);
  result set_framebundle_mode(int32_t value);
  result get_frame_bytes(int32_t* value);
  result get_frame_extrabytes(int32_t* value);
  result get_emgain_protect_frames_max(int32_t* value);

  // Serial line: text commands and raw bytes on the channel's control line.
  result set_serial_settings(const char* settings);
  // The previous time-out, or `milliseconds` itself when the request fails, so that restoring the
  // answer sets the same time-out again.
  int32_t exchange_serial_timeout(int32_t milliseconds);
  int32_t set_item10011f1(int32_t value);
  result serial_command(const char* command, char* reply, int32_t reply_size);
  result serial_write(const void* data, int32_t length);
  result serial_read(void* buffer, int32_t size);
  result serial_read_binary(void* buffer, int32_t size, void* argument);
  result serial_reset();
  bool set_item10010e1(int32_t value);
  result set_serial_replywait(int32_t value);
  result get_serial_replywait(int32_t* value);
  int32_t get_serial_blocked();

  // Grabber settings: pixel formats, acquisition and the grabber's own values.
  result set_item10011d1(int32_t value);
  result set_item10011e1(int32_t value);
  result set_item2002093(int32_t value);
  result get_item2002093(int32_t* value);
  result set_item1001261(int32_t value);
  result set_item1001161(int32_t value);
  result set_item1001171(int32_t value);
  result setreal_item1801411(double value);
  // The full readout size of the frames the sensor sends.
  result setblock_item1001441(int32_t width, int32_t height);
  result setblock_item1001451(const void* data);
  int32_t get_item10010c2();
  result op4_item10010d3(int32_t value);
  result set_item10010d3(int32_t value);
  result get_item10010d3(int32_t* value);
  result set_item1001181(int32_t value);
  result set_item10011b1(int32_t value);
  result test_pixel_format(void* data);
  result set_pixel_format(const void* data);
  result get_pixel_format(void* data);
  result get_output_pixel_format(void* data);
  result get_item4200a013(int32_t* value);
  result set_item10012f3(int32_t value);
  result get_item1001331(int32_t* value);
  result set_item1001343(int32_t value);
  // Hands the format to the grabber and reads back how many targets one attach buffer holds.
  result exchange_item1001355(int32_t* answer, const imageformat& format);
  result set_item1001373(int32_t value);
  result get_item1001373(int32_t* value);
  result get_item1001371(int32_t* value);
  result setblock_item2002082(const void* data);
  result set_item2002153(int32_t value);
  result get_item2002153(int32_t* value);
  result setreal_item1803043(double value);
  result getreal_item1803043(double* value);
  result setreal_item1803033(double value);
  result getreal_item1803033(double* value);
  result get_item1001192(int32_t* value);
  result set_item10011c1(int32_t value);
  result set_item1001283(int32_t value);
  result set_item1001433(int32_t value);
  result get_item1001433(int32_t* value);
  result setint64_item1001463(int64_t value);
  result getint64_item1001463(int64_t* value);
  result get_item1001240(int32_t* value);
  result getblock_item1801250(double* a, double* b, double* c);
  result setreal_item1801253(double value);
  result getreal_item1801253(double* value);
  result set_item10000d1(int32_t value);
  result get_item10012c2(int32_t* value);
  result set_bits_range(const void* data);
  result setblock_item1001301(const void* data);
  result setblock_item1001421(const void* data);
  result get_item10013a1(int32_t* value);
  result getblock_item2002091(void* data);
  result set_item10013c2(int32_t value);
  result set_item10013f1(int32_t value);
  result set_indexed(int32_t index, int32_t value, int32_t extra);
  result get_indexed(int32_t index, int32_t* value);
  result get_item1001402(int32_t* value);
  result set_item20020b2(int32_t value);
  result set_item2002102(int32_t value);
  int32_t get_item2002112();
  result set_item2002122(int32_t value);
  result set_item2002132(int32_t value);
  result set_item2002172(int32_t value);
  result execute_item4007001();
  result execute_item4007011();
  result setblock_item200071f3(int32_t a, int32_t b, int32_t c, int32_t d);
  result set_item1800161(int32_t value);
  result enable_item10011a1();
  result disable_item10011a1();
  result set_item1001211(int32_t value);
  result set_item1001201(int32_t value);
  int32_t get_item1001293();
  result set_item1001293(int32_t value);

  // Sensors that the bridge describes itself: camera information and indexed settings.
  result setblock_item2005052(const void* data);
  result get_fps_camera_info(void* data, int32_t length);
  result get_fps_attr_by_index(int32_t index, int32_t* a, int32_t* b, int32_t* c);
  result get_fps_exposure_time(double* value);
  result set_fps_exposure_time(double value);
  result getblock_item2004083(int32_t argument, double* value);
  result getblock_item2004093(double* value, int32_t argument);
  result setblock_item2004033(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);
  result set_item1005002(int32_t value);
  result get_item1005002(int32_t* value);
  result get_fps_value_by_index(int32_t index, int32_t* value);
  result set_fps_value_by_index(int32_t index, int32_t value);
  result set_item1006053(int32_t value);
  result get_item1006053(int32_t* value);
  result set_item1006061(int32_t value);
  result set_fps_trigger_framecount(int32_t value);
  result set_item1006081(int32_t value);
  result get_item1006002(int32_t* value);
  result getblock_item2006012(double* a, double* b, double* c);
  result set_item1006021(int32_t value);
  result get_item1006021(int32_t* value);
  result setreal_item1806031(double value);
  result getreal_item1806031(double* value);
  result get_fps_sensor_temperature(double* value);
  result set_item1004063(int32_t value);
  result set_item1006091(int32_t value);
  result getblock_item2004072(int32_t* first, int32_t* second);
  result get_fps_description(void* data, int32_t length);

  // IIDC and IIDC2 cameras: features, registers, triggers, cooling and gains.
  result op4_grabber_trigger_polarity(int32_t value);
  result set_grabber_trigger_polarity(int32_t value);
  result getblock_item2008022(void* data, int32_t length);
  result get_iusb_feature_attr(int32_t index, double* a, double* b, double* c, double* d);
  result get_iusb_feature_value(int32_t index, double* value);
  result set_iusb_feature_value(int32_t index, double value);
  result getblock_item20080a2(int32_t argument, std::array<int32_t, 6>* values);
  result getblock_item20080b3(std::array<int32_t, 4>* values);
  result setblock_item20080b3(int32_t a, int32_t b, int32_t c, int32_t d);
  result get_property_attr(int32_t property, double* a, double* b, double* c, double* d);
  result get_property_value(int32_t property, double* value);
  result set_property_value(int32_t property, double value);
  result setblock_item2007173(int32_t first, int64_t second);
  result write_register(uint64_t offset, int32_t value);
  result read_register(uint64_t offset, int32_t* value);
  result read_register_block(uint64_t address, void* buffer, int32_t length, int32_t option, int32_t option2);
  result write_register_block(uint64_t address, const void* data, int32_t length, int32_t option, int32_t option2);
  result setblock_item2007441(int64_t value, int32_t argument);
  result set_item1007051(int32_t value);
  result set_item1007061(int32_t value);
  result get_item20071a0(int32_t* value);
  result get_item20071a3(int32_t* value);
  result set_item20071a3(int32_t value);
  result get_item20070a2(int32_t* value);
  result get_readout_speed(int32_t* value);
  result set_readout_speed(int32_t value);
  result get_readout_speed_max(int32_t* value);
  result get_item2007250(int32_t* value);
  result get_item2007253(int32_t* value);
  result set_item2007253(int32_t value);
  result get_item20070e2(int32_t* value);
  result get_item20070f2(int32_t* value);
  result set_item20070f2(int32_t value);
  result get_colortype_inq(int32_t* value);
  result get_colortype(int32_t* value);
  result set_colortype(int32_t value);
  result get_bits_per_channel_inq(int32_t* value);
  result get_bits_per_channel(int32_t* value);
  result set_bits_per_channel(int32_t value);
  result get_global_exposure_inq(int32_t* value);
  result get_global_exposure(int32_t* value);
  result set_global_exposure(int32_t value);
  result set_global_exposure_ex(int32_t value);
  result get_defectcorrect_inq(int32_t* value);
  result get_defectcorrect(int32_t* value);
  result set_defectcorrect(int32_t value);
  result set_defectcorrect_ex(int32_t value);
  result get_item2007360(int32_t* value);
  result get_extfeature_inq(int32_t* value);
  result getblock_item2007032(int32_t argument, std::array<int32_t, 6>* values);
  result getblock_item2007043(std::array<int32_t, 4>* values);
  result setblock_item2007043(int32_t a, int32_t b, int32_t c, int32_t d);
  result setblock_item20072d3(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);
  result clear_item20072e3();
  result get_trigger_inq(int32_t* value);
  result get_trigger_mode(int32_t* value);
  result set_trigger_mode(int32_t value);
  result get_trigger_polarity_inq(int32_t* value);
  result get_trigger_polarity(int32_t* value);
  result set_trigger_polarity(int32_t value);
  result get_feature_attr_by_index(int32_t index, int32_t* flags, double* a, double* b, double* c, double* d);
  result get_feature_value_by_index(int32_t index, double* value);
  result set_feature_value_by_index(int32_t index, double value);
  result get_feature_int_by_index(int32_t index, int32_t* value);
  result set_feature_int_by_index(int32_t index, int32_t value);
  result get_item20070c2(int32_t* value);
  result get_item20070d3(int32_t* value);
  result set_item20070d3(int32_t value);
  result get_cooler_inq(int32_t* value);
  result get_cooler(int32_t* value);
  result set_cooler(int32_t value);
  result get_cooler_fan(int32_t* value);
  result set_cooler_fan(int32_t value);
  result get_cooler_status(int32_t* value);
  result get_item2007392(int32_t* value);
  result get_hdr_mode_inq(int32_t* value);
  result get_hdr_mode(int32_t* value);
  result set_hdr_mode(int32_t value);
  result get_item2007240(int32_t* value);
  result get_item2007244(int32_t* value);
  result get_item2007243(int32_t* value);
  result set_item2007243(int32_t value);
  result get_item2007260(int32_t* value);
  result get_item2007263(int32_t* value);
  result get_item20071b3(int32_t* value);
  result set_item20071b3(int32_t value);
  result set_item20071c1(int32_t value);
  result get_item2007290(int32_t* value);
  result get_item2007293(int32_t* value);
  result set_item2007293(int32_t value);
  result set_item2007311(int32_t value);
  result set_item2007321(int32_t value);
  result set_item2007331(int32_t value);
  result get_item20073a2(int32_t* value);
  result get_item20073b2(int32_t* value);
  result get_emgain_warning_max(int32_t* value);
  result set_emgain_warning_level(int32_t value);
  result get_emgain_warning_level(int32_t* value);
  result set_item2007453(int32_t value);
  result get_item2007453(int32_t* value);
  result set_emgain_protect_mode(int32_t value);
  result get_emgain_protect_mode(int32_t* value);
  result get_sensitivity_inq(int32_t* value);
  result get_measured_sensitivity(double* value);
  result get_item2007410(int32_t* value);
  result set_item2007421(int32_t value);
  result set_item2007431(int32_t value);
  result get_item2007460(int32_t* value);
  result get_item2007473(int32_t* value);
  result set_item2007473(int32_t value);
  int32_t get_item2007482();
  result getblock_item2007490(double* a, double* b, double* c);
  result get_item20074a3(int32_t* value);
  result set_item20074a3(int32_t value);
  result set_item20074b1(int32_t value);

  // Grabber data, named and GenICam features, device memory and extended requests.
  result access_named_param(grab_named_param* record);
  result set_item2008301(int32_t value);
  result set_item1008341(int32_t value);
  result set_item1008063(int32_t value);
  result forward_paramblock(void* block, int32_t first, int32_t second);
  result set_grabberdata_a(const void* data);
  result get_grabberdata_a(void* data);
  result set_grabberdata_b(const void* data);
  result get_grabberdata_b(void* data);
  result set_grabberdata_c(const void* data);
  result get_grabberdata_c(void* data);
  result set_grabberdata_mode(int32_t value);
  result get_grabberdata_mode(int32_t* value);
  result set_grabberdata_mode2(int32_t value);
  result get_grabberdata_mode2(int32_t* value);
  result set_internal_line_rate(double value);
  result setblock_item1808151(int32_t argument, double value);
  result query_named_feature(grab_named_feature_query* query);
  result set_memory_block(uint64_t address, const void* data, int32_t length, int32_t option);
  result get_memory_block(uint64_t address, void* buffer, int32_t length, int32_t option);
  int32_t get_item1008312();
  int32_t get_item1008322();
  int32_t get_item1008332();
  result get_genicam_feature_info(void* record);
  result get_genicam_feature_value(void* record);
  result set_genicam_feature_value(const void* record);
  result request_b800(int64_t value, int32_t first, int32_t second);
  result request_b810(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);

  // Typed requests for items that no operation names; every named operation is one of these.
  result send_code(int32_t code) { return send_control(code); }
  result execute_item(int32_t item) { return execute(item); }
  result set_value(int32_t item, int32_t value) { return send_value(GRABREQ_SETVALUE, item, value); }
  result op4_value(int32_t item, int32_t value) { return send_value(GRABREQ_VALUE_OP4, item, value); }
  // The value goes to `value` only on success; the result is the library's.
  result get_value(int32_t item, int32_t* value);
  // The value, or `fallback` when the request fails.
  int32_t value_or(int32_t item, int32_t fallback);
  // Sets the item and answers the value it had before, or `value` itself when the request fails.
  int32_t exchange_value(int32_t item, int32_t value);
  result set_real(int32_t item, double value);
  result get_real(int32_t item, double* value);
  result set_int64(int32_t item, int64_t value);
  result get_int64(int32_t item, int64_t* value);
  result getint64_item1001463_alt(int64_t* value) { return getint64_item1001463(value); }
  result setint64_item1001463_alt(int64_t value) { return setint64_item1001463(value); }
  result set_block(int32_t item, const void* data, int32_t length);
  result get_block(int32_t item, void* data, int32_t length);
  result exchange_block(int32_t item, void* data, int32_t length);

 protected:
  result send(void* block) { return call_grabproc(block); }

  template <typename Block>
  static Block request_block(int32_t code) {
    return grab_request<Block>(code);
  }
  template <typename Record>
  result get_record(int32_t item, Record* record) {
    return get_block(item, record, sizeof(Record));
  }
  template <typename Record>
  result set_record(int32_t item, const Record* record) {
    return set_block(item, record, sizeof(Record));
  }
  template <typename Record>
  result get_cleared_record(int32_t item, Record* record) {
    if (record != nullptr) *record = Record{};
    return get_record(item, record);
  }
  template <typename Value>
  static void store(Value* out, Value value) {
    if (out != nullptr) *out = value;
  }
  // "1, or the failure": the few operations that do not pass a positive result on.
  static result one_or_failure(result sent) { return sent.failed() ? sent : result{ZYRA_OK}; }

 private:
  using region_words = std::array<int32_t, sizeof(frameregion) / sizeof(int32_t)>;
  static region_words words_of(const frameregion& region);
  // Both buffer requests carry the same region words in fields of the same names.
  template <typename Block>
  static region_words place_region(const frameregion& region, Block& block) {
    const region_words words = words_of(region);
    std::copy_n(words.begin(), 4, block.region0_3);
    std::copy_n(words.begin() + 4, 2, block.region4_5);
    std::copy_n(words.begin() + 6, 2, block.region6_7);
    std::copy_n(words.begin() + 8, 2, block.region8_9);
    block.region18 = words[18];
    return words;
  }

  result exchange_block_as(int32_t code, int32_t item, void* data, int32_t length);
  result send_control(int32_t code);
  result send_control(int32_t code, int32_t argument);
  result send_value(int32_t code, int32_t item, int32_t value);
  result execute(int32_t item);
  result send_framerange_lock(int64_t lock, int64_t first, int64_t second);
  result send_frame_lock(int32_t code, int32_t frame, void** pointer, int32_t* row_bytes);
  grab_alloc_buffers alloc_request(const frameregion& region, int32_t frames, void* context);
  static grab_copy_frame copy_request(int32_t code, void* destination, const frame_copy_window& window,
                                      const imageformat& format);
  static void clear_buffer(void* data, int32_t length);
  static int32_t own_size(const void* record);
  static std::optional<int32_t> named_param_request(int32_t operation);
  result get_three_doubles(int32_t item, double* a, double* b, double* c);
  result get_indexed_double(int32_t item, int32_t index, double* value);
  result set_indexed_double(int32_t item, int32_t index, double value);
  result get_feature_attr(int32_t item, int32_t index, int32_t* flags, double* a, double* b, double* c, double* d);
  result get_six_values(int32_t item, int32_t argument, std::array<int32_t, 6>* values);
  result get_four_values(int32_t item, std::array<int32_t, 4>* values);
  result set_four_values(int32_t item, int32_t a, int32_t b, int32_t c, int32_t d);
};

// A channel of a bridge library. Every live bridge is known process-wide, so that a pointer handed
// back by enumeration or pairing can be checked before it is used; query threads create and delete
// sub-channel bridges in parallel, so that list has a lock of its own.
class grabbridge final : public grabbase3 {
 public:
  grabbridge(grabproc_fn entry, int32_t subchannel, uint64_t handle);
  ~grabbridge() override;

  result call_grabproc(void* block) override;
  void lock_bridge() override { m_mutex.lock(); }
  void unlock_bridge() override { m_mutex.unlock(); }
  std::unique_ptr<grabbase3> open_subchannel(int32_t option, int32_t index) override;
  bool matches_channel(const grabbase3* other, int32_t option) override;

  static bool is_live(const grabbase3* bridge);

  grabproc_fn entry() const { return m_entry; }
  uint64_t handle() const { return m_handle; }
  int32_t subchannel() const { return m_subchannel; }
  // The channel's number within its library; -1 until enumeration stores the number it opened.
  int32_t channel_number() const { return m_channelNumber; }
  void set_channel_number(int32_t number) { m_channelNumber = number; }

 private:
  int32_t m_channelNumber = -1;
  std::recursive_mutex m_mutex;
  grabproc_fn m_entry;
  uint64_t m_handle;
  int32_t m_subchannel;
};

}  // namespace zyra

// The USB 2 capture path: the ring of camera records the grabber fills beside the frames, the
// device stamps, frame numbers and frame-data records decoded from it, the frame period with the
// invalid-exposure period, the pacing of software triggers on the model that needs it, and the
// byte order of the camera's samples.
//
// The frame events decode records without the view mutex; what they read of the capture (the
// layout and the ring) stays as it is from the capture-format set-up to the buffers' release.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/clock.h"
#include "base/whole_number.h"
#include "frames/frame_layout.h"
#include "iidc/usb/usb_view.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/host_stamps.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace capmode = propvalue::capture_mode;

constexpr int32_t k_recordModeFrames = 1;
constexpr int32_t k_bundleOff = 1;
constexpr int32_t k_footerFormat3 = 3;
constexpr uint32_t k_bigEndianRecordBytes = 16;  // counter, frame number and second value end at 16
constexpr uint32_t k_format3RecordBytes = 20;
constexpr double k_longExposure = 0.1;
constexpr uint64_t k_oldFirmwareRegisterA = 0xF0E0D008;
constexpr int32_t k_oldFirmwareWordA = 0x10;
constexpr uint64_t k_oldFirmwareRegisterB = 0xF0E03032;
constexpr int32_t k_oldFirmwareWordB = 0x100000;
constexpr int32_t k_pacedLines = 6;
constexpr std::string_view k_pacedModel = "Z50117-57U-50";

// Pixel-format code bits: the byte order, the sample container and width, and the colour bits.
constexpr uint32_t k_byteSwapped = 0x80;
constexpr uint32_t k_containerBits = 0x300;
constexpr uint32_t k_container12 = 0x200;
constexpr uint32_t k_container16 = 0x300;
constexpr uint32_t k_byteSample = 8;
constexpr uint32_t k_usbFamilyColour = 0x3000;
constexpr uint32_t k_sampleBits = 0x7F;
constexpr uint32_t k_colourBits = 0x3000;
constexpr uint32_t k_usbFormatMask = 0xFC80;
constexpr int32_t k_colourFlag4 = 4;
constexpr uint32_t k_tapExchanged = 0x20;
constexpr uint32_t k_variantFlagBit = 0x2;

}  // namespace

// ---- The record ring ----

footer_layout viewiidcusb::record_layout() const {
  return readable_int(m_properties, prop_index::image_footer_format) == k_footerFormat3 ? footer_layout::format3
                                                                                        : footer_layout::big_endian;
}

// A record too short for the counter and frame number of its layout holds no stamps.
bool viewiidcusb::records_hold_stamps() const {
  const uint32_t least = m_recordLayout == footer_layout::format3 ? k_format3RecordBytes : k_bigEndianRecordBytes;
  return !m_records.empty() && m_records.frame_bytes() >= least;
}

// The records one frame event brings: one, or the frames of a bundle, never more than the ring.
int32_t viewiidcusb::bundle_records() {
  int32_t mode = 0;
  if (m_grabber->get_framebundle_mode(&mode).failed() || mode == k_bundleOff) return 1;
  double number = 0;
  if (m_grabber->get_property_value(prop_id::framebundle_number, &number).failed() || !(number >= 1)) return 1;
  return std::min(truncated_int(number), std::max(m_records.count(), 1));
}

// The grabber keeps frames until they are copied and writes frame n's record into slot n modulo
// the ring: the ring holds a record for every frame its buffers can hold, and the per-frame
// tables' frames at least. It is a whole number of tables, so that a record's slot, modulo the
// tables, is its frame's entry there, as it is without the grabber's frames.
int32_t viewiidcusb::record_ring_count() {
  const int64_t tables = m_frameIndexRingSize;
  if (tables < 1) return 0;
  const int64_t bundle =
      is_framebundle_on() ? std::max(readable_int(m_properties, prop_index::framebundle_number).value_or(1), 1) : 1;
  const int64_t held = std::max(int64_t{m_bufferCount}, int64_t{0}) * bundle;
  const int64_t rings = std::max((held + tables - 1) / tables, int64_t{1});
  return saturated_int(std::min(rings * tables, int64_t{std::numeric_limits<int32_t>::max()} / tables * tables));
}

// The record of frame `frame`, when its slot still holds it; a slot that a later frame's record
// took over, or that the frame's has not reached yet, gives the frame no device values.
iidc2footerstamp viewiidcusb::own_record(int64_t frame, footer_numbering& numbering) const {
  const iidc2footerstamp stamp = parse_footer(m_records.footer(frame), m_recordLayout);
  return numbering.owns(frame, stamp.frameNumber, m_records.count()) ? stamp : iidc2footerstamp{};
}

void viewiidcusb::store_record(const iidc2footerstamp& stamp, int32_t slot) {
  if (m_frameTimes.slot_count() > 0) (void)m_frameTimes.put_counter(stamp.timeCounter);
  const auto at = m_frameIndexRingSize > 0 ? static_cast<size_t>(slot % m_frameIndexRingSize) : size_t{0};
  // The camera numbers its frames: that number is the frame's stamp, and the module numbers none.
  if (at < m_frameIndexRing.size()) put_frameindex(at, stamp.frameNumber);
  if (at < m_frameTable2.size()) std::atomic_ref(m_frameTable2[at]).store(stamp.frameNumber, std::memory_order_relaxed);
  if (at < m_frameTable3.size()) std::atomic_ref(m_frameTable3[at]).store(stamp.thirdWord, std::memory_order_relaxed);
}

// The frame events take each record as the grabber reports its frame, so the slot holds that
// frame's record; its number is the one the copy's reads are counted from, however many frames
// the grabber lost before it.
void viewiidcusb::take_ring_record(int32_t slot) {
  const int64_t frame = m_records.taking();
  const iidc2footerstamp stamp = parse_footer(m_records.footer(frame), m_recordLayout);
  m_readNumbers.count_from(frame, stamp.frameNumber);
  store_record(stamp, slot);
}

// The grabber writes a frame's record before it reports the frame: the records an event reports
// are in the ring, and so are those of every frame the copy finds in the grabber's ring.
result viewiidcusb::collect_records() {
  if (m_frameTimes.kind() != stamp_kind::device_micros || !records_hold_stamps()) return ZYRA_OK;
  m_records.take_reported(bundle_records(), [this](int32_t slot) { take_ring_record(slot); });
  return ZYRA_OK;
}

void viewiidcusb::catch_up_devicestamps(int64_t end) {
  if (m_frameTimes.kind() != stamp_kind::device_micros) return viewiidc::catch_up_devicestamps(end);
  if (!records_hold_stamps()) return;
  m_records.take_through(end, [this](int32_t slot) { take_ring_record(slot); });
}

result viewiidcusb::attach_buffers(uint8_t* const* frames, int32_t count, int32_t kind) {
  const result attached = viewgrab::attach_buffers(frames, count, kind);
  if (attached.failed() || m_frameIndexRingSize < 0) return attached;
  int32_t extra = 0;
  if (m_grabber->get_frame_extrabytes(&extra).failed() || extra <= 0) return attached;
  m_frameTimes.set_kind(stamp_kind::device_micros);
  m_cachedRecordBytes = extra;
  if (!m_records.make(static_cast<uint32_t>(extra), record_ring_count())) return attached;  // no ring: no stamps
  m_grabber->set_transferbuffer(m_records.table(), m_records.count(), k_recordModeFrames, extra).ignore();
  return attached;
}

result viewiidcusb::release_buffers() {
  ZYRA_TRY(viewgrab::release_buffers());
  release_record_ring();
  return ZYRA_OK;
}

void viewiidcusb::release_record_ring() {
  if (m_grabber != nullptr && !m_records.empty()) m_grabber->clear_transferbuffer().ignore();  // freed either way
  m_records.release();
}

uint8_t* viewiidcusb::get_device_frame(int32_t index) { return m_records.footer_buffer(index); }

result viewiidcusb::setup_captureformat(int32_t& frames) {
  m_records.reset_counter();
  m_readNumbers.reset();
  m_recordLayout = record_layout();
  if (m_modelFlags4.has(iidc_model_flag4::high_speed_timing)) m_grabber->set_item20074b1(frames).ignore();
  // The camera measures focus while the register's start bit is set; the imaging kind also sends
  // the frames it measured.
  const int32_t capture = readable_int(m_properties, prop_index::capture_mode).value_or(capmode::normal_data);
  if (capture == capmode::kvx_focus || capture == capmode::kvx_focus_imaging) {
    m_focus.start = true;
    m_focus.imaging = capture == capmode::kvx_focus_imaging;
  }
  const result prepared = viewiidc::setup_captureformat(frames);
  if (prepared.failed()) m_focus.start = false;  // no measurement runs without its capture
  return prepared;
}

result viewiidcusb::collect_camerastamps() { return collect_records(); }

result viewiidcusb::on_frametransferred(viewbase* source, uint32_t event_word, double value) {
  const result handled = viewiidc::on_frametransferred(source, event_word, value);
  collect_records().ignore();  // a frame without a record keeps its host stamp
  return handled;
}

result viewiidcusb::set_latestframe_direct(int32_t index, const uint8_t* frame_data) {
  viewgrab::set_latestframe_direct(index, frame_data).ignore();  // it only stores the index
  const int32_t records = bundle_records();
  if (m_frameTimes.kind() == stamp_kind::device_micros && frame_data != nullptr && !m_records.empty()) {
    m_records.take_next(records, [&](int32_t slot, int32_t n) {
      store_record(read_framedata({frame_data + static_cast<size_t>(n) * iidc2framedata_bytes,
                                   static_cast<size_t>(iidc2framedata_bytes)}),
                   slot);
    });
  }
  for (int32_t j = 0; j < records; ++j) {
    const int64_t frame = int64_t{index} * records + j;
    stamp_time time;
    if (!m_frameTimes.get(saturated_int(frame), time)) break;
    store_frame_value64(saturated_int(frame), int64_t{time.seconds} * 1000000 + time.microseconds);
  }
  if (!m_frameIndexRing.empty()) put_frameindex(static_cast<size_t>(index) % m_frameIndexRing.size(), index);
  return ZYRA_OK;
}

result viewiidcusb::get_framedata_size(int32_t& bytes) {
  bytes = framedata_record_bytes(is_framebundle_on());
  return ZYRA_OK;
}

result viewiidcusb::extract_framedata(int32_t frame, std::span<uint8_t> buffer) {
  if (m_frameTimes.kind() != stamp_kind::device_micros) return ZYRAERR_NOTSUPPORT;
  const int32_t records = bundle_records();
  if (!records_hold_stamps()) {
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    return ZYRA_OK;
  }
  fill_framedata(buffer, records, [&](int32_t n) { return own_record(int64_t{frame} + n, m_readNumbers); });
  return ZYRA_OK;
}

result viewiidcusb::get_framedata_number(std::span<uint8_t> record) {
  if (m_frameTimes.kind() != stamp_kind::device_micros) return ZYRAERR_NOTSUPPORT;
  return result{static_cast<int32_t>(read_framedata(record).frameNumber)};
}

// Where the record lies behind the image, in the footer format that places it there.
bool viewiidcusb::get_framedata_area(int32_t& size, int32_t& offset) {
  if (readable_int(m_properties, prop_index::image_footer_format) != k_footerFormat3) return false;
  if (is_capturing()) {
    size = static_cast<int32_t>(m_records.frame_bytes());
    offset = m_recordOffset;
    return true;
  }
  size = offset = 0;
  int32_t extra = 0;
  if (m_grabber->get_frame_extrabytes(&extra).failed()) return false;
  subarraylimits limits{};
  int32_t hb = 1;
  int32_t vb = 1;
  frameregion full{};
  frameregion region{};
  if (get_subarray_limits(limits, hb, vb).failed() || !calc_binned_regions(limits, full, region)) return false;
  imageformat format{};
  if (get_device_pixelformat(format).failed()) return false;
  const int64_t rowBytes = imageformat_rowbytes(format, region.width);
  int64_t rows = region.height;
  if (is_framebundle_on()) rows /= std::max(readable_int(m_properties, prop_index::framebundle_number).value_or(1), 1);
  m_recordOffset = saturated_int(rowBytes * rows);
  offset = m_recordOffset;
  size = extra;
  return true;
}

// ---- Capture ----

result viewiidcusb::setup_capture(int32_t kind, int32_t frames) {
  if (m_oldFirmware && current_int(m_properties, prop_index::binning) == 1 &&
      (is_triggersource_internal() || is_triggermode_start())) {
    const zyra_property& exposure = property_at(prop_index::exposure_time);
    const zyra_property& speed = property_at(prop_index::readout_speed);
    if (exposure.get_attribute().has(prop_attr::effective) && exposure.get_elementvalue(0) >= k_longExposure &&
        speed.get_elementvalue(0) == speed.get_max()) {
      // The old firmware's long internal exposures; the camera answers nothing worth checking.
      m_grabber->write_register(k_oldFirmwareRegisterA, k_oldFirmwareWordA).ignore();
      m_grabber->write_register(k_oldFirmwareRegisterB, k_oldFirmwareWordB).ignore();
    }
  }
  return viewiidc::setup_capture(kind, frames);
}

// A stop during an on-camera calibration marks it stopped; the camera's pending commands go with it.
result viewiidcusb::stop_capture() {
  const uint32_t state = m_calibState.load();
  if ((state & calib_state_step_mask) == calib_state_running_step) {
    switch (readable_int(m_properties, prop_index::capture_mode).value_or(capmode::normal_data)) {
      case capmode::dark_calibration:
        m_vendorRegs.dark.start = m_vendorRegs.dark.finish = false;
        m_vendorRegs.dark.store = m_vendorRegs.dark.memorySelect = false;
        m_calibState = static_cast<uint32_t>(calib_state::dark_failed);
        break;
      case capmode::shading_calibration:
        m_vendorRegs.shading.start = m_vendorRegs.shading.finish = false;
        m_vendorRegs.shading.store = m_vendorRegs.shading.memorySelect = false;
        m_calibState = static_cast<uint32_t>(calib_state::shading_failed);
        break;
      case capmode::kvx_focus:
      case capmode::kvx_focus_imaging:
        m_focus.start = false;
        write_usbmode_register(0).ignore();  // the camera ends its measurement with the capture
        m_calibState = static_cast<uint32_t>(calib_state::focus_failed);
        break;
      default:
        break;
    }
  }
  return viewiidc::stop_capture();
}

result viewiidcusb::stop_capture_hook(int32_t reason) {
  const result hooked = viewiidc::stop_capture_hook(reason);
  if (m_postTriggerTimer) {
    m_lastTriggerMs = 0;
    arm_posttrigger_timer();
  }
  return hooked;
}

double viewiidcusb::get_frameperiod() {
  constexpr int32_t k_on = 2;
  if (readable_int(m_properties, prop_index::framebundle_mode) == k_on) return 0;
  if (const std::optional<int32_t> mode = readable_int(m_properties, prop_index::capture_mode);
      mode && *mode != capmode::normal_data) {
    return 0;
  }
  const double readout = current_value(prop_index::timing_readout_time);
  const double exposure = current_value(prop_index::exposure_time);
  const double invalid = current_value(prop_index::timing_invalid_exposure_period);
  constexpr double k_msPerSecond = 1000;
  return (std::ceil((2 * readout + exposure + invalid) * k_msPerSecond) + m_lostFrameMarginMs) * 0.001;
}

double viewiidcusb::current_value(uint32_t index) { return property_at(index).get_elementvalue(0); }

int32_t viewiidcusb::get_bufferblock_bytes() { return m_grabber->get_bufferblock_bytes(); }

// ---- Software-trigger pacing ----

int64_t viewiidcusb::remaining_posttrigger_ms() {
  if (!m_postTriggerTimer || m_lastTriggerMs <= 0 || std::string_view(m_model) != k_pacedModel || !m_timing) return 0;
  double readout = 0;
  if (calc_model_readouttime(readout).failed()) readout = 0;
  const double line = m_timing->get_linetime(0);
  const auto hold = static_cast<int64_t>(std::ceil((readout + k_pacedLines * line) * 1000));
  const int64_t passed = clock_ms(false) - m_lastTriggerMs;
  return passed < hold ? hold - passed : 0;
}

void viewiidcusb::arm_posttrigger_timer() {
  if (!m_triggerTimer) return;
  const int64_t remaining = remaining_posttrigger_ms();
  m_triggerTimer->set_ms(remaining < 1 ? 0 : saturated_int(remaining));
}

result viewiidcusb::fire_trigger(int32_t mode, int32_t argument) {
  const result fired = viewiidc::fire_trigger(mode, argument);
  if (fired.failed() || !m_postTriggerTimer) return fired;
  m_lastTriggerMs = clock_ms(false);
  arm_posttrigger_timer();
  return fired;
}

result viewiidcusb::prepare_firetrigger() {
  for (int64_t remaining = remaining_posttrigger_ms(); remaining > 0; remaining = remaining_posttrigger_ms()) {
    if (!m_triggerTimer) break;
    m_triggerTimer->wait(static_cast<uint32_t>(remaining));
  }
  if (m_triggerTimer) m_triggerTimer->cancel();
  return ZYRA_OK;
}

// ---- Pixel format ----

result viewiidcusb::get_device_pixelformat(imageformat& format) {
  ZYRA_TRY(viewiidc::get_device_pixelformat(format));
  if (m_transferModeState != 1) {
    const uint32_t container = format.code & k_containerBits;
    if (container == k_container12 || container == k_container16 ||
        (container == 0 && (format.code & k_sampleBits) > k_byteSample)) {
      format.code |= k_byteSwapped;
    }
  }
  int32_t coding = 0;
  if (m_genericCamera && m_grabber->get_item2007253(&coding).succeeded() &&
      iidc_colorcoding_to_flag(coding) == k_colourFlag4) {
    format.code &= ~k_colourBits;
  }
  if (m_tapLayout != 0 && (m_tapLayout & k_tapExchanged) != 0) {
    if (m_readoutVariant == usb_model::clocked_variant) {
      format.flags |= k_variantFlagBit;
    } else {
      format.flags &= ~k_variantFlagBit;
    }
  }
  return ZYRA_OK;
}

bool viewiidcusb::has_usbformat() {
  imageformat format{};
  if (get_device_pixelformat(format).failed()) return false;
  const uint32_t masked = format.code & k_usbFormatMask;
  return masked == 0 || masked == k_usbFamilyColour;
}

// Whether two or more frames of the current region fit in the readout of one full frame.
bool viewiidcusb::fits_multiple_frames() {
  if (m_secondReadoutKind != usb_model::region_readout_kind) return frames_per_fullframe() >= 2;
  const int32_t height = m_sensorHeight;
  constexpr int32_t k_subarrayOn = 2;
  const zyra_property& hsize = property_at(prop_index::subarray_hsize);
  const zyra_property& vpos = property_at(prop_index::subarray_vpos);
  const zyra_property& vsize = property_at(prop_index::subarray_vsize);
  const bool on = readable_int(m_properties, prop_index::subarray_mode) == k_subarrayOn;
  const int32_t width = truncated_int(on ? hsize.get_elementvalue(0) : hsize.get_max());
  const int32_t first = truncated_int(on ? vpos.get_elementvalue(0) : vpos.get_min());
  const int32_t lines = truncated_int(on ? vsize.get_elementvalue(0) : vsize.get_max());
  const zyra_property& speed = property_at(prop_index::readout_speed);
  if (speed.get_elementvalue(0) == speed.get_max() &&
      (current_int(m_properties, prop_index::binning) > 1 || int64_t{m_sensorWidth} >= 4 * int64_t{width})) {
    return true;
  }
  return height / 2 >= 2 * clip_span_1024(first, lines);
}

}  // namespace zyra

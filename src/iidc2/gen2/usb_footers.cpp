// The footers of a USB 3 camera: each completed frame takes its footer from the ring the grabber
// fills, and the camera's time counter, frame number and further words go into the stamp ring and
// the per-frame tables; the host reads the same footers as frame-data records.
//
// The frame event and the copy both take footers, each once and in order, through the ring's own
// lock, whichever reaches a frame first. Nothing here allocates, reaches the camera or takes the
// view mutex.
#include <atomic>

#include "iidc2/gen2/usb_view.h"
#include "zyra/errors.h"

namespace zyra {

iidc2framedata viewiidc2usb::parse_frame_footer(int64_t entry) const {
  return parse_footer_record(m_footerRing.footer(entry), m_footerLayout);
}

// The frame number is the frame's stamp; the third word and word 5 are the camera values the host
// reads beside it. The camera stamps that direct capture and the copy collect keep word 5 out.
void viewiidc2usb::store_camera_stamp(const iidc2framedata& data, int32_t slot, bool wholeRecord) {
  if (m_frameTimes.kind() == stamp_kind::footer_counter) {
    m_frameTimes.stamp_frames(1);  // the host's counter, as the frame comes
  } else {
    m_frameTimes.put_counter(data.stamp.timeCounter);
  }
  const auto at = static_cast<size_t>(slot);
  if (at < m_frameIndexRing.size()) put_frameindex(at, data.stamp.frameNumber);
  if (at < m_frameTable2.size())
    std::atomic_ref(m_frameTable2[at]).store(data.stamp.thirdWord, std::memory_order_relaxed);
  if (wholeRecord && at < m_frameTable3.size()) {
    std::atomic_ref(m_frameTable3[at]).store(static_cast<int32_t>(data.words[2]), std::memory_order_relaxed);
  }
}

void viewiidc2usb::take_footer(int32_t slot) {
  store_camera_stamp(parse_frame_footer(slot), slot, m_frameTimes.kind() == stamp_kind::device_micros);
}

// A completed frame carries one footer, or those of its bundle; a camera whose footers carry no
// stamps is stamped on the host's counter.
result viewiidc2usb::on_frametransferred(viewbase* source, uint32_t event_word, double value) {
  const stamp_kind kind = m_frameTimes.kind();
  if (kind != stamp_kind::device_micros && kind != stamp_kind::footer_counter) {
    return viewiidc2base::on_frametransferred(source, event_word, value);
  }
  if (m_footerDataReduction || m_footerRing.empty()) return ZYRA_OK;  // no ring: no stamps
  const int32_t footers = kind == stamp_kind::footer_counter ? 1 : m_footerBundle;
  m_footerRing.take_reported(footers, [this](int32_t slot) { take_footer(slot); });
  return ZYRA_OK;
}

// The copy found frames in the grabber's ring before their events: their footers are there.
void viewiidc2usb::catch_up_devicestamps(int64_t end) {
  const stamp_kind kind = m_frameTimes.kind();
  if (kind != stamp_kind::device_micros && kind != stamp_kind::footer_counter) {
    return m_hostStamps.catch_up(*this, end);
  }
  if (m_footerDataReduction || m_footerRing.empty()) return;
  m_footerRing.take_through(end, [this](int32_t slot) { take_footer(slot); });
}

result viewiidc2usb::collect_camerastamps() {
  if (m_frameTimes.kind() != stamp_kind::device_micros) return ZYRAERR_NOTSUPPORT;
  if (m_footerDataReduction || m_footerRing.empty()) return ZYRA_OK;
  m_footerRing.take_reported(m_footerBundle,
                             [this](int32_t slot) { store_camera_stamp(parse_frame_footer(slot), slot, false); });
  return ZYRA_OK;
}

result viewiidc2usb::get_framedata_size(int32_t& bytes) {
  bytes = framedata_record_bytes(is_framebundle_on());
  return ZYRA_OK;
}

result viewiidc2usb::extract_framedata(int32_t frame, std::span<uint8_t> buffer) {
  if (m_frameTimes.kind() != stamp_kind::device_micros) return ZYRAERR_NOTSUPPORT;
  fill_framedata(buffer, m_footerBundle, [&](int32_t n) { return parse_frame_footer(int64_t{frame} + n); });
  return ZYRA_OK;
}

result viewiidc2usb::get_framedata_number(std::span<uint8_t> record) {
  if (m_frameTimes.kind() != stamp_kind::device_micros) return ZYRAERR_NOTSUPPORT;
  return result{static_cast<int32_t>(read_framedata(record).frameNumber)};
}

uint8_t* viewiidc2usb::get_device_frame(int32_t index) { return m_footerRing.footer_buffer(index); }

}  // namespace zyra

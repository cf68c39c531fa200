// The grabber view's answers to the host's data blocks: grabber parameters and grabber data items,
// raw serial exchanges and named device features.
#include "viewcore/grab_data_blocks.h"

#include <algorithm>
#include <cstring>

#include "bridge/grab_object.h"
#include "bridge/serial_transaction.h"
#include "viewcore/grab_view.h"

namespace zyra {

// ---- Grabber parameters and grabber data ----

namespace {
flags<grabber_data_cap> caps_of(viewgrab& view) {
  return flags<grabber_data_cap>::from_word(view.get_grabberdatacaps());
}
}  // namespace

result viewgrab::get_grabberblock(std::span<uint8_t> block) {
  if (m_grabber == nullptr) return ZYRAERR_UNREACH;
  return read_grabber_params(*m_grabber, caps_of(*this), block);
}

result viewgrab::set_grabberblock(std::span<uint8_t> block) {
  if (m_grabber == nullptr) return ZYRAERR_UNREACH;
  return write_grabber_params(*m_grabber, caps_of(*this), block);
}

result viewgrab::set_grabberdata(std::span<uint8_t> block) {
  if (m_grabber == nullptr) return ZYRAERR_UNREACH;
  return write_grabber_data(*m_grabber, caps_of(*this), block);
}

result viewgrab::get_grabberdata(std::span<uint8_t> block) {
  if (m_grabber == nullptr) return ZYRAERR_UNREACH;
  return read_grabber_data(*m_grabber, caps_of(*this), block);
}

// ---- Serial data ----

result viewgrab::send_serialdata(std::span<uint8_t> block) {
  if (block.data() == nullptr || block.size() < sizeof(serial_data_block)) return ZYRAERR_INVALIDPARAM;
  auto request = read_block<serial_data_block>(block);
  const auto form = static_cast<serial_form>(request.form);
  if (form != serial_form::text && form != serial_form::binary) return ZYRAERR_NOTSUPPORT;
  if (request.send_data == nullptr || request.send_length < 1 || request.reply == nullptr || request.reply_size < 1)
    return ZYRAERR_INVALIDPARAM;
  if (m_port == nullptr) return ZYRAERR_UNREACH;
  if (m_viewFlags.has(grab_view_flag::check_serial_blocked) && m_grabber != nullptr &&
      m_grabber->get_serial_blocked() != 0)
    return ZYRAERR_NOTSUPPORT;
  const int32_t wait = request.timeout_ms >= 1 ? request.timeout_ms : std::max(m_serialTimeout, 1);

  if (form == serial_form::binary) {
    int32_t received = request.received;
    const result answer = serial_sendrecv_binary(
        *m_port, {request.send_data, static_cast<std::size_t>(request.send_length)},
        {request.reply, static_cast<std::size_t>(request.reply_size)}, received, request.terminator, wait);
    if (answer.succeeded()) {
      request.received = received;
      write_block(block, request);
    }
    return answer;
  }
  // The host supplies its own carriage return; the text goes out as it stands.
  const result count = serial_sendrecv(
      *m_port, wait, {reinterpret_cast<char*>(request.reply), static_cast<std::size_t>(request.reply_size)},
      reinterpret_cast<const char*>(request.send_data));
  if (count.failed()) return count;
  request.received = count.code();
  write_block(block, request);
  return ZYRA_OK;
}

// ---- Named device features ----

namespace {
// The feature block and its record; the checks every feature request makes.
result open_feature_block(std::span<uint8_t> block, device_feature_block& feature, std::span<uint8_t>& record) {
  if (block.data() == nullptr || block.size() < sizeof(device_feature_block)) return ZYRAERR_INVALIDPARAM;
  feature = read_block<device_feature_block>(block);
  record = feature_record_span(feature.record);
  if (!has_feature_name(record)) return ZYRAERR_INVALIDPARAM;
  return ZYRA_OK;
}
}  // namespace

result viewgrab::set_devicefeature(std::span<uint8_t> block) {
  device_feature_block feature{};
  std::span<uint8_t> record;
  ZYRA_TRY(open_feature_block(block, feature, record));
  // Descriptions are only read.
  if (static_cast<feature_access>(feature.access) != feature_access::value) return ZYRAERR_INVALIDPARAM;
  feature_request request;
  if (!request.build_value(record, true)) return ZYRAERR_INVALIDPARAM;
  if (m_grabber == nullptr) return ZYRAERR_UNREACH;
  return m_grabber->set_genicam_feature_value(request.data());
}

result viewgrab::get_devicefeature(std::span<uint8_t> block) {
  device_feature_block feature{};
  std::span<uint8_t> record;
  ZYRA_TRY(open_feature_block(block, feature, record));
  feature_request request;
  switch (static_cast<feature_access>(feature.access)) {
    case feature_access::value: {
      if (!request.build_value(record, false)) return ZYRAERR_INVALIDPARAM;
      if (request.type() == feature_type::command) return ZYRAERR_NOTREADABLE;
      if (m_grabber == nullptr) return ZYRAERR_UNREACH;
      const result answer = m_grabber->get_genicam_feature_value(request.data());
      if (answer.failed()) return answer;
      request.return_value(record);
      return answer;
    }
    case feature_access::description: {
      if (!request.build_description(record)) return ZYRAERR_INVALIDPARAM;
      if (m_grabber == nullptr) return ZYRAERR_UNREACH;
      const result answer = m_grabber->get_genicam_feature_info(request.data());
      if (answer.failed()) return answer;
      request.return_description(record);
      return answer;
    }
    default:
      return ZYRAERR_INVALIDPARAM;
  }
}

}  // namespace zyra

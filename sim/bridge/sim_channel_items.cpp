// The grabber's items, real values and blocks as a simulated channel answers them, and the region
// a cutting grabber is handed.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "sim/bridge/sim_channel.h"
#include "zyra/errors.h"

namespace zyra::sim {
namespace {

constexpr int32_t k_connectionPresent = 2;
constexpr int32_t k_connectionLost = 1;

// GRABITEM_GRABBER_STATE: idle, or running from a capture's start until its stop.
constexpr int32_t k_grabberIdle = 0;
constexpr int32_t k_grabberRunning = 1;

// The grabber mirrors columns: it turns whole lines of the camera where the format carries the mirror
// (see `mirrors_lines`).
constexpr int32_t k_mirrorsColumns = 0x2;

// The second camera of a combined pair sits on a channel that does not lead: the module asks it for
// its camera only after the leading channels, where its cable tells that a camera is wired, and
// pairs it with the leading channel that names it as its match. The wired bit is not the miswired
// one, and the module reads it also with connector 2 left out.
constexpr int32_t k_secondOfPair = 2;
constexpr int32_t k_cameraWired = 0x2;

std::optional<int32_t> second_camera_channel_value(int32_t item, const sim_camera_engine* engine) {
  switch (item) {
    case GRABITEM_LEADING_CHANNEL:
      return 0;
    case GRABITEM_CABLE_STATUS:
      return (engine != nullptr ? engine->camera_value(item).value_or(0) : 0) | k_cameraWired;
    default:
      return std::nullopt;
  }
}

}  // namespace

int32_t sim_channel::get_value(grab_value& request) {
  std::lock_guard guard(m_lock);
  if (const std::optional<int32_t> scripted = m_itemValues.read(request.item)) {
    request.value = *scripted;
    return ZYRA_OK;
  }
  if (m_camera.pairSlot == k_secondOfPair) {
    if (const std::optional<int32_t> paired = second_camera_channel_value(request.item, m_engine.get())) {
      request.value = *paired;
      return ZYRA_OK;
    }
  }
  if (m_engine != nullptr) {
    if (const std::optional<int32_t> refused = m_engine->refused_value(request.item)) return *refused;
    if (const std::optional<int32_t> answered = m_engine->camera_value(request.item)) {
      request.value = *answered;
      return ZYRA_OK;
    }
  }
  switch (request.item) {
    // Every channel leads but the one of a combined pair's second camera.
    case GRABITEM_LEADING_CHANNEL:
    case GRABITEM_CAMERA_PRESENT:
    // The grabber holds a software trigger for a level; a 0 would cost the camera its software level mode.
    case GRABITEM_010010C2:
      request.value = 1;
      return ZYRA_OK;
    case GRABITEM_CAMERA_KIND:
      request.value = m_camera.model->kind;
      return ZYRA_OK;
    // A sound cable, and a grabber that copies every frame, unless the camera says otherwise.
    case GRABITEM_CABLE_STATUS:
    case GRABITEM_CAN_CAPTURE_DIRECT:
    case GRABITEM_CHANNEL_FLAGS:
    case GRABITEM_NEEDS_RELEASE:
      request.value = 0;
      return ZYRA_OK;
    case GRABITEM_CONNECTION_STATE:
      request.value = m_unplugged ? k_connectionLost : k_connectionPresent;
      return ZYRA_OK;
    case GRABITEM_CAPTURE_STATUS:
      // The answer is the result itself.
      return m_buffersReady ? ZYRA_OK : ZYRAERR_NOTREADY;
    case GRABITEM_CAPTURE_BUSY:
      request.value = m_busy ? 1 : 0;
      return ZYRA_OK;
    case GRABITEM_GRABBER_STATE:
      request.value = grabber_runs() ? k_grabberRunning : k_grabberIdle;
      return ZYRA_OK;
    case GRABITEM_NEXT_FRAME:
      request.value = static_cast<int32_t>(oldest_unconsumed());
      return ZYRA_OK;
    case GRABITEM_GRABBER_ORIENTATION:
      request.value = k_mirrorsColumns;
      return ZYRA_OK;
    default:
      return ZYRAERR_NOTSUPPORT;
  }
}

int32_t sim_channel::set_value(grab_value& request) {
  std::lock_guard guard(m_lock);
  // A write the camera refuses changes nothing, not even what a scripted read answers next.
  const std::optional<int32_t> answered =
      m_engine != nullptr ? m_engine->set_camera_value(request.item, request.value) : std::nullopt;
  const int32_t taken = answered.value_or(ZYRA_OK);
  if (taken != ZYRA_OK) return taken;
  m_itemValues.written(request.item, request.value);
  if (request.item == GRABITEM_RELEASE_FRAME) (void)consume_frame(request.value);
  if (request.item == GRABITEM_ACQUISITION_COMMAND && vexa() != nullptr) switch_generator(request.value);
  return taken;  // every other setting is taken as it comes
}

// A real item that the camera decides; every other read is answered with nothing written, as the
// grabber answers a real it does not keep.
int32_t sim_channel::get_real(grab_real& request) {
  if (m_engine == nullptr) return ZYRA_OK;
  if (const std::optional<double> answered = m_engine->camera_real(request.item)) request.value = *answered;
  return ZYRA_OK;
}

int32_t sim_channel::set_real(grab_real& request) {
  if (m_engine == nullptr) return ZYRA_OK;
  return m_engine->set_camera_real(request.item, request.value).value_or(ZYRA_OK);
}

// A block that the camera itself answers. A camera behind a serial line was asked by the line.
std::optional<int32_t> sim_channel::camera_block(int32_t code, const grab_block& request) {
  if (m_engine == nullptr || m_serial.has_value()) return std::nullopt;
  return m_engine->camera_block(code, request);
}

int32_t sim_channel::get_block(grab_block& request) {
  if (request.data == nullptr || request.length < 0) return ZYRAERR_INVALIDPARAM;
  if (m_usb) {
    if (const std::optional<int32_t> answered = m_usb->get_block(request)) return *answered;
  }
  if (std::optional<int32_t> answer = genicam_request(GRABREQ_GETBLOCK, request)) return *answer;
  if (std::optional<int32_t> answer = register_request(GRABREQ_GETBLOCK, request)) return *answer;
  if (std::optional<int32_t> answer = camera_block(GRABREQ_GETBLOCK, request)) return *answer;
  const auto length = static_cast<std::size_t>(request.length);
  std::lock_guard guard(m_lock);
  switch (request.item) {
    case GRABITEM_CHANNEL_INFO: {
      grab_channel_info info{};
      if (m_genicam != nullptr) info.feature_mask = GRABCHANNEL_GENICAM;
      if (m_engine != nullptr) m_engine->describe_channel(info);
      std::array<uint8_t, sizeof info> record{};
      std::memcpy(record.data(), &info, sizeof info);
      apply_channel_words(m_channelWords, record);
      std::memcpy(request.data, record.data(), std::min(length, record.size()));
      return ZYRA_OK;
    }
    case GRABITEM_USED_BY_OTHER: {
      if (length < sizeof(grab_used_by_other)) return ZYRAERR_INVALIDPARAM;
      static_cast<grab_used_by_other*>(request.data)->answer = 0;
      return ZYRA_OK;
    }
    case GRABITEM_IMAGE_SIZE: {
      const int32_t size[2] = {m_camera.model->width, m_camera.model->height};
      std::memcpy(request.data, size, std::min(length, sizeof size));
      return ZYRA_OK;
    }
    case GRABITEM_PROPERTY_VALUE:
    case GRABITEM_PROPERTY_ATTR:
      return plays_files() ? ZYRAERR_INVALIDPROPERTY : ZYRAERR_NOTSUPPORT;  // the player owns none of them
    case GRABITEM_PIXEL_FORMAT:
      if (plays_files() && m_format.code == 0) {
        // A file player tells what its files hold until it is told otherwise.
        const imageformat played{.code = static_cast<uint32_t>(m_camera.model->bitsPerSample)};
        if (length < sizeof played) return ZYRAERR_INVALIDPARAM;
        std::memcpy(request.data, &played, sizeof played);
        return ZYRA_OK;
      }
      if (length < sizeof m_format) return ZYRAERR_INVALIDPARAM;
      std::memcpy(request.data, &m_format, sizeof m_format);
      return ZYRA_OK;
    case GRABITEM_OUTPUT_PIXEL_FORMAT: {
      if (length < sizeof m_format) return ZYRAERR_INVALIDPARAM;
      const imageformat delivered = delivered_format();
      std::memcpy(request.data, &delivered, sizeof delivered);
      return ZYRA_OK;
    }
    default:
      return copy_text(request.item, request);
  }
}

int32_t sim_channel::copy_text(int32_t id, grab_block& request) const {
  std::string_view text;
  switch (id) {
    case GRABSTR_CHANNEL_NAME:
      text = "brgsim";
      break;
    case GRABSTR_CHANNEL_ID:
      text = "";
      break;
    case GRABSTR_BUS:
      text = "Simulated grabber";
      break;
    case GRABSTR_CAMERAID:
      text = m_camera.cameraId.empty() ? std::string_view("S/N 000001") : std::string_view(m_camera.cameraId);
      break;
    case GRABSTR_VENDOR:
      text = m_camera.model->vendor;
      break;
    case GRABSTR_MODEL:
      text = m_camera.model->modelText;
      break;
    case GRABSTR_CAMERAVERSION:
      text = m_camera.firmware;
      break;
    case GRABSTR_DRIVERVERSION:
      text = m_camera.model->driverVersion;
      break;
    case GRABSTR_010B:
      // A register camera's link names itself.
      if (m_camera.model->protocol != camera_protocol::iidc2_registers) return ZYRAERR_NOTSUPPORT;
      text = "Simulated register link";
      break;
    default:
      return ZYRAERR_NOTSUPPORT;
  }
  if (request.length < 1) return ZYRAERR_INVALIDPARAM;
  const std::size_t kept = std::min(text.size(), static_cast<std::size_t>(request.length) - 1);
  auto* out = static_cast<char*>(request.data);
  std::memcpy(out, text.data(), kept);
  out[kept] = '\0';
  return ZYRA_OK;
}

int32_t sim_channel::set_block(grab_block& request) {
  if (m_usb) {
    if (const std::optional<int32_t> answered = m_usb->set_block(request)) return *answered;
  }
  if (std::optional<int32_t> answer = genicam_request(GRABREQ_SETBLOCK, request)) return *answer;
  if (std::optional<int32_t> answer = register_request(GRABREQ_SETBLOCK, request)) return *answer;
  if (std::optional<int32_t> answer = camera_block(GRABREQ_SETBLOCK, request)) return *answer;
  std::lock_guard guard(m_lock);
  if (request.item == GRABITEM_PROPERTY_VALUE && plays_files()) return ZYRAERR_INVALIDPROPERTY;
  if (request.item == GRABITEM_PIXEL_FORMAT) {
    if (request.data == nullptr || request.length < static_cast<int32_t>(sizeof m_format)) {
      return ZYRAERR_INVALIDPARAM;
    }
    std::memcpy(&m_format, request.data, sizeof m_format);
  } else if (request.item == GRABITEM_BITS_RANGE) {
    if (request.data == nullptr || request.length < static_cast<int32_t>(sizeof m_bitsRangeFlags)) {
      return ZYRAERR_INVALIDPARAM;
    }
    std::memcpy(&m_bitsRangeFlags, request.data, sizeof m_bitsRangeFlags);
  } else if (request.item == GRABITEM_EVENT_CALLBACK) {
    if (request.data == nullptr || request.length < static_cast<int32_t>(sizeof m_callback)) {
      return ZYRAERR_INVALIDPARAM;
    }
    std::memcpy(&m_callback, request.data, sizeof m_callback);
  }
  return ZYRA_OK;
}

void sim_channel::keep_region(const int32_t (&words)[4]) {
  enum region_word { x, y, width, height };
  m_region = {.x = words[x], .y = words[y], .width = words[width], .height = words[height]};
}

bool sim_channel::cuts_region() const { return m_camera.model->kind == GRABKIND_DIRECT; }

// The region that a grabber cutting its camera's frames is handed lies on the sensor, or none is
// given (the whole sensor).
bool sim_channel::region_on_sensor(const int32_t (&words)[4]) const {
  enum region_word { x, y, width, height };
  if (!cuts_region() || (words[width] == 0 && words[height] == 0)) return true;
  return words[x] >= 0 && words[y] >= 0 && words[width] > 0 && words[height] > 0 &&
         int64_t{words[x]} + words[width] <= m_camera.model->width &&
         int64_t{words[y]} + words[height] <= m_camera.model->height;
}

}  // namespace zyra::sim

// The requests of a simulated channel that reach its camera's registers and its GenICam features,
// with the values a test scripted for them.
#include <charconv>
#include <cstring>
#include <string>
#include <system_error>

#include "sim/bridge/sim_channel.h"
#include "sim/bridge/sim_test_settings.h"
#include "zyra/errors.h"

namespace zyra::sim {

// A feature or memory request of a GenICam camera, or none for another request.
std::optional<int32_t> sim_channel::genicam_request(int32_t code, grab_block& request) {
  if (m_genicam == nullptr) return std::nullopt;
  if (request.item != GRABITEM_GENICAM_FEATURE_INFO && request.item != GRABITEM_GENICAM_FEATURE_VALUE &&
      request.item != GRABITEM_MEMORY_BLOCK) {
    return std::nullopt;
  }
  const std::optional<std::string> name =
      request.item == GRABITEM_GENICAM_FEATURE_VALUE ? feature_name_of(request) : std::nullopt;
  if (name.has_value() && code == GRABREQ_GETBLOCK) {
    std::optional<std::string> scripted;
    {
      std::lock_guard guard(m_lock);
      scripted = m_featureValues.read(*name);
    }
    // The camera takes the value as its own before it answers: a number, or a text or entry.
    if (scripted.has_value()) {
      double number = 0;
      const auto [end, error] = std::from_chars(scripted->data(), scripted->data() + scripted->size(), number);
      if (error == std::errc{} && end == scripted->data() + scripted->size()) {
        m_genicam->set_number(*name, number);
      } else {
        m_genicam->set_text(*name, *scripted);
      }
    }
  }
  const int32_t answer = m_genicam->handle(code, request.item, request.data, request.length);
  if (name.has_value() && code == GRABREQ_SETBLOCK && answer >= ZYRA_OK) {
    std::lock_guard guard(m_lock);
    m_featureValues.forget(*name);
  }
  return answer;
}

// A register that a test scripted answers its values; the camera's engine answers every other. A
// block of registers moves 32-bit little-endian words, one register each. Called with the lock
// held.
int32_t sim_channel::read_register(uint64_t address, uint32_t& value) {
  if (const std::optional<uint32_t> scripted = m_registerValues.read(address)) {
    value = *scripted;
    return ZYRA_OK;
  }
  return m_engine != nullptr ? m_engine->read_register(address, value) : ZYRAERR_NOTSUPPORT;
}

int32_t sim_channel::write_register(uint64_t address, uint32_t value) {
  const int32_t written = m_engine != nullptr ? m_engine->write_register(address, value) : ZYRA_OK;
  if (written == ZYRA_OK) m_registerValues.written(address, value);
  // A trigger the camera took through its registers brings a frame, as a grabber trigger does.
  const int32_t triggers = m_engine != nullptr ? m_engine->take_triggers() : 0;
  if (triggers > 0 && m_producing) {
    m_triggered = true;
    m_triggersPending += triggers;
  }
  return written;
}

std::optional<int32_t> sim_channel::register_request(int32_t code, grab_block& request) {
  constexpr int32_t k_registerBytes = 4;
  const bool write = code == GRABREQ_SETBLOCK;
  if (request.item == GRABITEM_CAMERA_REGISTER) {
    grab_register record{};
    if (request.data == nullptr || request.length < static_cast<int32_t>(sizeof record)) return ZYRAERR_INVALIDPARAM;
    std::memcpy(&record, request.data, sizeof record);
    std::lock_guard guard(m_lock);
    if (write) return write_register(record.offset, static_cast<uint32_t>(record.value));
    uint32_t value = 0;
    if (const int32_t read = read_register(record.offset, value); read != ZYRA_OK) return read;
    record.value = static_cast<int32_t>(value);
    std::memcpy(request.data, &record, sizeof record);
    return ZYRA_OK;
  }
  if (request.item != GRABITEM_REGISTER_BLOCK) return std::nullopt;
  grab_register_block run{};
  if (request.data == nullptr || request.length < static_cast<int32_t>(sizeof run)) return ZYRAERR_INVALIDPARAM;
  std::memcpy(&run, request.data, sizeof run);
  if (run.data == nullptr || run.length < 0 || run.length % k_registerBytes != 0) return ZYRAERR_INVALIDPARAM;
  auto* bytes = static_cast<uint8_t*>(run.data);
  std::lock_guard guard(m_lock);
  for (int32_t at = 0; at < run.length; at += k_registerBytes) {
    const uint64_t address = run.address + static_cast<uint64_t>(at);
    uint32_t value = 0;
    if (write) {
      std::memcpy(&value, bytes + at, sizeof value);
      if (const int32_t written = write_register(address, value); written != ZYRA_OK) return written;
    } else {
      if (const int32_t read = read_register(address, value); read != ZYRA_OK) return read;
      std::memcpy(bytes + at, &value, sizeof value);
    }
  }
  return ZYRA_OK;
}

}  // namespace zyra::sim

// What a test sets on the simulated IIDC camera and reads back from it: failing writes, refused
// reads, items, registers and the writes it took.
#include <optional>
#include <vector>

#include "sim/cameras/iidc_camera.h"
#include "zyra/errors.h"

namespace zyra::sim {

void iidc_camera::fail_write(int32_t address, int32_t nth, int32_t code) {
  std::lock_guard held(m_lock);
  m_failures.push_back({.address = address, .countdown = nth, .code = code});
}

void iidc_camera::refuse_reads(int32_t item, int32_t code) {
  std::lock_guard held(m_lock);
  if (code == ZYRA_OK) {
    m_refusedReads.erase(item);
  } else {
    m_refusedReads[item] = code;
  }
}

void iidc_camera::set_item(int32_t item, int32_t value) {
  std::lock_guard held(m_lock);
  m_items[item] = value;
}

std::optional<int32_t> iidc_camera::item(int32_t item) const {
  std::lock_guard held(m_lock);
  auto known = m_items.find(item);
  return known == m_items.end() ? std::nullopt : std::optional<int32_t>{known->second};
}

std::optional<uint32_t> iidc_camera::reg(uint32_t offset) const {
  std::lock_guard held(m_lock);
  if (std::optional<uint32_t> exposure = view_exposure_word(offset)) return exposure;
  auto known = m_registers.find(offset);
  return known == m_registers.end() ? std::nullopt : std::optional<uint32_t>{known->second};
}

std::vector<iidc_write> iidc_camera::writes() const {
  std::lock_guard held(m_lock);
  return m_writes;
}

}  // namespace zyra::sim

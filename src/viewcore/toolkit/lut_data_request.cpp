#include "viewcore/toolkit/lut_data_request.h"

#include "base/wire_block.h"

namespace zyra {
namespace {

constexpr size_t k_lutKindAt = 16;
constexpr size_t k_lutPageAt = 20;
constexpr size_t k_lutPointsAt = 24;
constexpr size_t k_lutBytesAt = 32;

constexpr uint32_t k_lutBase = 0x1;
constexpr uint32_t k_lutBusy = 0x3000001;
constexpr uint32_t k_lutReady = 0x1000001;
constexpr uint32_t k_setDuringCapture = 0x2000000;

}  // namespace

lut_data_request read_lut_data_request(std::span<uint8_t> bytes) {
  const wire_block block(bytes);
  return {.kind = block.get<uint32_t>(k_lutKindAt),
          .page = block.get<int32_t>(k_lutPageAt),
          .points = block.get<const uint8_t*>(k_lutPointsAt),
          .bytes = block.get<int32_t>(k_lutBytesAt)};
}

uint32_t lut_access_word(flags<prop_attr> modeAttributes, bool duringCapture) {
  if (modeAttributes.has(prop_attr::busy_access)) return k_lutBusy;
  if (modeAttributes.has(prop_attr::ready_access)) return k_lutReady | (duringCapture ? k_setDuringCapture : 0);
  return k_lutBase;
}

}  // namespace zyra

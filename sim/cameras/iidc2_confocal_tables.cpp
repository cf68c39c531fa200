// The confocal unit's memory: for each subunit it can switch, six correction tables as text in
// little-endian words, at the place the unit keeps them. The tables are those of a scanner whose
// image is shifted by a fraction of a pixel across: row j of table k maps to source row j, column
// i to source column i + 1/2 (zoom 1 tables) or i + 1/4 (zoom 2), as single-precision numbers.
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "sim/cameras/iidc2_camera.h"

namespace zyra::sim {
namespace {

std::string hex_digits(uint32_t value, int digits) {
  std::string text(static_cast<size_t>(digits), '0');
  for (int k = digits - 1; k >= 0; --k, value >>= 4) text[static_cast<size_t>(k)] = "0123456789ABCDEF"[value & 0xF];
  return text;
}

std::string real_text(float value) { return hex_digits(std::bit_cast<uint32_t>(value), 8); }

// One subunit's text, in reading order.
std::string subunit_text(int32_t columns, int32_t fullLines, std::string_view fault) {
  std::string body;
  for (int32_t k = 0; k < 6; ++k) {
    const int32_t rows = fullLines >> (k % 3);
    const float shift = k < 3 ? 0.5f : 0.25f;
    const bool last = k == 5;
    body += "DIST0001001C0000" + hex_digits(static_cast<uint32_t>(columns), 4) +
            hex_digits(static_cast<uint32_t>(rows), 4) + (last ? "0002" : "0001");
    for (int32_t j = 0; j < rows; ++j) body += real_text(0) + real_text(0) + real_text(static_cast<float>(j));
    for (int32_t i = 0; i < columns; ++i) {
      const bool spoiled = fault == "nan" && k == 0 && i == 1;
      body += real_text(0) + real_text(0) +
              real_text(spoiled ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(i) + shift);
    }
    if (fault == "short" && k == 0) body.resize(body.size() - 8);
  }
  return "VTRC2.000014" + hex_digits(static_cast<uint32_t>(body.size()), 8) + body;
}

// The unit stores its text in words of four bytes, the first character in the highest byte.
std::string stored(const std::string& text) {
  std::string bytes(text.size(), '\0');
  for (size_t at = 0; at < text.size(); ++at) bytes[at - at % 4 + 3 - at % 4] = text[at];
  return bytes;
}

}  // namespace

void iidc2_camera::store_correction_tables(std::string_view fault) {
  m_memory.clear();
  if (fault == "empty") return;
  for (uint32_t u = 0; u < 4; ++u) {
    if ((m_model.subunits & (1u << u)) == 0) continue;
    m_memory[(u + 0x1F00u) << 19] = stored(subunit_text(m_model.channelWidth, m_model.height, fault));
  }
}

bool iidc2_camera::read_memory(uint32_t address, std::span<uint8_t> page) const {
  std::fill(page.begin(), page.end(), uint8_t{0});
  for (const auto& [base, bytes] : m_memory) {
    if (address < base || address - base >= bytes.size()) continue;
    const size_t from = address - base;
    std::memcpy(page.data(), bytes.data() + from, std::min(page.size(), bytes.size() - from));
    return true;
  }
  return true;  // memory no table fills reads as zeros
}

}  // namespace zyra::sim

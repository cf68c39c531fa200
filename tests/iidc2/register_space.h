// A camera's register space for the map's tests: words at addresses, a directory of groups and
// feature blocks written from what the camera publishes, an ordered log of every transfer, and a
// hook that lets a test fail, reshape or answer any of them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "iidc2/regmap/register_transport.h"
#include "zyra/errors.h"

namespace zyra::test {

// Kinds and inquiry bits as the camera writes them.
namespace cam {
constexpr uint32_t present = 0x80000000u;
constexpr uint32_t gate = 0x40000000u;
constexpr uint32_t writable = 0x02000000u;
constexpr uint32_t readable = 0x01000000u;
constexpr uint32_t rw = present | writable | readable;
constexpr uint32_t ro = present | readable;
constexpr uint32_t current = 0x10u;
constexpr uint32_t control_byte = 0x1u;
constexpr uint32_t more = 0x80000000u;  // another length word follows

constexpr uint32_t kind_enum = 0x03;
constexpr uint32_t kind_numeric = 0x30;
constexpr uint32_t kind_size = 0x31;
constexpr uint32_t kind_bitfield = 0x34;
constexpr uint32_t kind_rect = 0x35;
constexpr uint32_t kind_string = 0x91;
constexpr uint32_t kind_array = 0xB0;
constexpr uint32_t kind_regions = 0xB5;
}  // namespace cam

struct transfer {
  bool write = false;
  uint64_t address = 0;
  std::vector<uint32_t> words;
  int32_t timeoutMs = 0;
  uint32_t flags = 0;
};

class register_space : public register_transport {
 public:
  // Each group's block lies at its own base; groups 32 and above are reached through group 31.
  static constexpr uint32_t group_stride = 0x10000;
  static constexpr uint64_t vendor_table = 0xF00000;

  register_space() { set(8, 0); }

  void set(uint64_t address, uint32_t value) { m_words[address] = value; }
  uint32_t word(uint64_t address) const { return m_words.at(address); }
  bool mapped(uint64_t address) const { return m_words.count(address) != 0; }

  static uint32_t base_of(int32_t group) { return group_stride * static_cast<uint32_t>(group + 1); }

  // Publishes a group in the directory (or the vendor table) and answers for its base.
  uint32_t add_group(int32_t group) {
    if (group < 32) {
      set(8, std::max<uint32_t>(word(8), static_cast<uint32_t>(group) + 1));
      for (uint32_t i = 0; i < word(8); ++i) {
        if (!mapped(32 + 4 * i)) set(32 + 4 * i, 0);
      }
      set(32 + 4 * static_cast<uint64_t>(group), base_of(group));
      return base_of(group);
    }
    if (!mapped(32 + 4 * 31) || word(32 + 4 * 31) == 0) {
      add_group(31);
      set(base_of(31) + 44, static_cast<uint32_t>(vendor_table));
      for (int32_t g = 32; g < 256; ++g) set(vendor_table + 16 + 4 * static_cast<uint64_t>(g - 32), 0);
    }
    set(vendor_table + 16 + 4 * static_cast<uint64_t>(group - 32), base_of(group));
    return base_of(group);
  }

  // A feature block: inquiry (kind in bits 16 to 23), the second header word, the control word,
  // then the body from +12.
  uint64_t add_block(int32_t group, uint32_t offset, uint32_t kind, uint32_t inquiry, std::vector<uint32_t> body) {
    const uint64_t at = uint64_t{add_group(group)} + offset;
    set(at, inquiry | (kind << 16));
    set(at + 4, 0);
    set(at + 8, 0);
    for (size_t i = 0; i < body.size(); ++i) set(at + 12 + 4 * i, body[i]);
    return at;
  }
  // Allowed values 0 to 127, in the camera's normal order of capability words.
  uint64_t add_enum(int32_t group, uint32_t offset, uint32_t inquiry, std::vector<uint32_t> allowed, uint32_t value) {
    std::vector<uint32_t> body(5, 0);
    for (uint32_t v : allowed) body[v / 32] |= 1u << (v % 32);
    body[4] = value;
    return add_block(group, offset, cam::kind_enum, inquiry, body);
  }
  uint64_t add_numeric(int32_t group, uint32_t offset, uint32_t inquiry, int32_t numerator, int32_t denominator,
                       int32_t limitA, int32_t limitB, int32_t raw) {
    return add_block(group, offset, cam::kind_numeric, inquiry,
                     {static_cast<uint32_t>(numerator), static_cast<uint32_t>(denominator),
                      static_cast<uint32_t>(limitA), static_cast<uint32_t>(limitB), static_cast<uint32_t>(raw)});
  }
  uint64_t add_bitfield(int32_t group, uint32_t offset, uint32_t inquiry, uint32_t mask, uint32_t value) {
    return add_block(group, offset, cam::kind_bitfield, inquiry, {mask, value});
  }
  // Limits at +16 to +48, the rectangle at +52.
  uint64_t add_rect(int32_t group, uint32_t offset, uint32_t inquiry, std::vector<uint32_t> limits,
                    std::array<uint32_t, 4> rect) {
    std::vector<uint32_t> body(14, 0);
    for (size_t i = 0; i < limits.size() && i < 9; ++i) body[1 + i] = limits[i];
    for (size_t i = 0; i < 4; ++i) body[10 + i] = rect[i];
    return add_block(group, offset, cam::kind_rect, inquiry, body);
  }

  result read_block(uint64_t address, std::span<uint8_t> buffer, int32_t timeoutMs, uint32_t flags) override {
    transfer t{.write = false, .address = address, .words = {}, .timeoutMs = timeoutMs, .flags = flags};
    if (fault) {
      if (std::optional<int32_t> code = fault(t)) return log_and(t, *code);
    }
    for (size_t i = 0; i < buffer.size(); i += 4) {
      if (!mapped(address + i)) return log_and(t, ZYRAERR_INVALIDADDRESS);
      const uint32_t value = word(address + i);
      t.words.push_back(value);
      for (size_t b = 0; b < 4 && i + b < buffer.size(); ++b) buffer[i + b] = static_cast<uint8_t>(value >> (8 * b));
    }
    return log_and(t, 1);
  }

  result write_block(uint64_t address, std::span<const uint8_t> data, int32_t timeoutMs, uint32_t flags) override {
    transfer t{.write = true, .address = address, .words = {}, .timeoutMs = timeoutMs, .flags = flags};
    for (size_t i = 0; i < data.size(); i += 4) {
      uint32_t value = 0;
      for (size_t b = 0; b < 4 && i + b < data.size(); ++b) value |= uint32_t{data[i + b]} << (8 * b);
      t.words.push_back(value);
    }
    if (fault) {
      if (std::optional<int32_t> code = fault(t)) return log_and(t, *code);
    }
    for (size_t i = 0; i < t.words.size(); ++i) {
      if (!mapped(address + 4 * i)) return log_and(t, ZYRAERR_INVALIDADDRESS);
    }
    for (size_t i = 0; i < t.words.size(); ++i) set(address + 4 * i, t.words[i]);
    if (onWrite) onWrite(address, t.words.front());
    return log_and(t, 1);
  }

  // The writes to one address, in order.
  std::vector<uint32_t> writes_to(uint64_t address) const {
    std::vector<uint32_t> values;
    for (const transfer& t : log) {
      if (t.write && t.address == address) values.push_back(t.words.front());
    }
    return values;
  }
  size_t reads_of(uint64_t address) const {
    size_t count = 0;
    for (const transfer& t : log) count += !t.write && t.address == address;
    return count;
  }
  std::vector<transfer> writes() const {
    std::vector<transfer> out;
    for (const transfer& t : log) {
      if (t.write) out.push_back(t);
    }
    return out;
  }

  std::vector<transfer> log;
  // Answers a transfer before the space does: a code to fail it with, or nothing to go on.
  std::function<std::optional<int32_t>(const transfer&)> fault;
  // What the camera does after a write took effect.
  std::function<void(uint64_t address, uint32_t value)> onWrite;

 private:
  result log_and(const transfer& t, int32_t code) {
    log.push_back(t);
    return code;
  }
  std::map<uint64_t, uint32_t> m_words;
};

}  // namespace zyra::test

#include "sim/cameras/iidc2_camera.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

namespace zyra::sim {
namespace {

// The directory: the group count at register 8, the base of group i at 32 + 4 i; group 31 points at
// the table of the groups from 32 on, 16 bytes past the address it gives.
constexpr uint64_t k_directoryCount = 8;
constexpr uint64_t k_directoryFirst = 32;
constexpr int32_t k_directGroups = 32;
constexpr int32_t k_vendorGroup = 31;
constexpr int32_t k_groupCount = 256;
constexpr uint32_t k_vendorAbsolute = 44;
constexpr uint32_t k_vendorRelative = 36;
constexpr uint32_t k_vendorHeader = 16;
constexpr uint32_t k_vendorTableOffset = 0x100;
constexpr uint64_t k_firstGroupBase = 0x100000;
constexpr uint64_t k_groupStride = 0x10000;

// Block layouts.
constexpr uint32_t k_controlOffset = 8;
constexpr uint32_t k_bodyOffset = 12;
constexpr uint32_t k_enumValueOffset = 28;
constexpr uint32_t k_numericValueOffset = 28;
constexpr uint32_t k_bitfieldValueOffset = 16;
constexpr uint32_t k_rectLimitsOffset = 16;
constexpr uint32_t k_rectOffset = 52;
constexpr uint32_t k_regionLimitsBytes = 40;
constexpr uint32_t k_regionBytes = 16;
constexpr uint32_t k_arrayHeaderBytes = 16;         // scale and limits, after the dimension words
constexpr uint32_t k_moreDimensions = 0x80000000u;  // another dimension word follows
constexpr uint32_t k_updateRequest = 4;

// Commits and triggers.
constexpr uint32_t k_applyPending = 8;
constexpr uint32_t k_applyStart = 1;
constexpr uint32_t k_applyDone = 0;
constexpr uint32_t k_triggerFire = 8;
constexpr uint32_t k_triggerTaken = 0;
constexpr uint32_t k_extractionStart = 1;
constexpr uint32_t k_extractionDone = 0;

// An array's dimension words, outermost first: the element count alone unless the block names them.
std::vector<uint32_t> array_dimensions(const iidc2_block& block) {
  if (!block.dimensions.empty()) return block.dimensions;
  return {static_cast<uint32_t>(block.elements.size())};
}

uint32_t array_elements_offset(const iidc2_block& block) {
  return k_bodyOffset + 4 * static_cast<uint32_t>(array_dimensions(block).size()) + k_arrayHeaderBytes;
}

// Pixel formats as the registers give them.
constexpr uint32_t k_packedCoding = 2;

// Where the stamp lies in a footer.
constexpr size_t k_format3Time = 12;
constexpr size_t k_format3Frame = 16;
constexpr size_t k_bigEndianTime = 8;
constexpr size_t k_bigEndianFrame = 12;
constexpr uint32_t k_footerLittleEndian = 8;  // FOOTER FORMAT of the little-endian stamp
constexpr uint32_t k_footerLine = 127;        // FOOTER FORMAT of the line cameras: the frame number alone
constexpr size_t k_lineFooterFrame = 4;
// The footer line of a coaxial camera, and its first word, which no stamp-less footer holds.
constexpr size_t k_lineFooterWords = 16;
constexpr uint16_t k_lineFooterMark = 1;
constexpr uint32_t k_footerModeOn = 1;
constexpr uint32_t k_acquisitionStop = 1;  // ACQUISITION COMMAND's value that stops the frames

// DUAL LIGHT SHEET and SPLIT VIEW.
constexpr uint32_t k_twoAreaFormats[] = {17, 18};
// IMAGE FORMAT SELECTOR of the line and the TDI format.
constexpr uint32_t k_lineFormat = 19;
constexpr uint32_t k_tdiFormat = 20;

bool is_two_area_format(uint32_t format) {
  return std::find(std::begin(k_twoAreaFormats), std::end(k_twoAreaFormats), format) != std::end(k_twoAreaFormats);
}

uint32_t block_bytes(const iidc2_block& block) {
  switch (block.kind) {
    case iidc2_kind::enumerated:
    case iidc2_kind::numeric:
      return 32;
    case iidc2_kind::size:
      return 16;
    case iidc2_kind::bitfield:
      return 20;
    case iidc2_kind::rect:
      return 68;
    case iidc2_kind::string:
    case iidc2_kind::quadlets: {
      const uint32_t length = block.capacity != 0 ? block.capacity : static_cast<uint32_t>(block.text.size());
      return k_bodyOffset + 4 + (length + 3) / 4 * 4;
    }
    case iidc2_kind::array:
      return array_elements_offset(block) + 4 * static_cast<uint32_t>(block.elements.size());
    case iidc2_kind::regions:
      return k_bodyOffset + 4 + k_regionLimitsBytes + k_regionBytes * static_cast<uint32_t>(block.regions.size());
  }
  return 16;
}

uint32_t load_word(std::span<const uint8_t> bytes, size_t at) {
  uint32_t value = 0;
  for (size_t b = 0; b < 4 && at + b < bytes.size(); ++b) value |= uint32_t{bytes[at + b]} << (8 * b);
  return value;
}

void put_big_endian(std::span<uint8_t> footer, size_t at, uint32_t value, size_t count) {
  for (size_t i = 0; i < count && at + i < footer.size(); ++i) {
    footer[at + i] = static_cast<uint8_t>(value >> (8 * (count - 1 - i)));
  }
}

void put_little_endian(std::span<uint8_t> footer, size_t at, uint32_t value, size_t count) {
  for (size_t i = 0; i < count && at + i < footer.size(); ++i) footer[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

iidc2_camera::iidc2_camera(const iidc2_model& model, std::vector<iidc2_block> blocks) : m_model(model) {
  publish_directory(model);
  for (iidc2_block& block : blocks) place(std::move(block));
  if (!model.compatibleModel.empty()) publish_compatible_identity(model);
  if (model.tdiStages > 0 && has("IMAGE FORMAT SELECTOR") && value_of("IMAGE FORMAT SELECTOR") == k_tdiFormat)
    shape_tdi_format();
  if (model.coaxial) {
    m_words[link_config] = model.linkConfig;
    m_words[link_config_copy] = model.linkConfig;
  }
  if (model.subunits != 0) {
    store_correction_tables({});
    lay_out_subunits();
  }
}

// Each text in four words of 16 bytes, little-endian as every register.
void iidc2_camera::publish_compatible_identity(const iidc2_model& model) {
  const auto put_text = [this](uint64_t address, std::string_view text) {
    constexpr size_t k_textBytes = 16;
    for (size_t word = 0; word < k_textBytes / 4; ++word) {
      uint32_t value = 0;
      for (size_t b = 0; b < 4; ++b) {
        const size_t at = word * 4 + b;
        if (at < text.size()) value |= uint32_t{static_cast<uint8_t>(text[at])} << (8 * b);
      }
      m_words[address + 4 * word] = value;
    }
  };
  put_text(compatible_model, model.compatibleModel);
  put_text(compatible_version, model.compatibleVersion);
  put_text(compatible_serial, model.compatibleSerial);
  m_words[compatible_id] = model.compatibleId;
}

void iidc2_camera::publish_directory(const iidc2_model& model) {
  m_words[k_directoryCount] = k_directGroups;
  for (int32_t group = 0; group < k_directGroups; ++group) {
    m_words[k_directoryFirst + 4 * static_cast<uint64_t>(group)] =
        static_cast<uint32_t>(k_firstGroupBase + k_groupStride * static_cast<uint64_t>(group));
  }
  const uint64_t vendor = k_firstGroupBase + k_groupStride * k_vendorGroup;
  const uint64_t table = vendor + k_vendorTableOffset;
  m_words[vendor + k_vendorAbsolute] = model.relativeVendorTable ? 0 : static_cast<uint32_t>(table);
  m_words[vendor + k_vendorRelative] = model.relativeVendorTable ? k_vendorTableOffset : 0;
  for (int32_t group = k_directGroups; group < k_groupCount; ++group) {
    m_words[table + k_vendorHeader + 4 * static_cast<uint64_t>(group - k_directGroups)] =
        static_cast<uint32_t>(k_firstGroupBase + k_groupStride * static_cast<uint64_t>(group));
  }
  // The device-memory record: the tag at +8, the area's address at +16 (low) and +20 (high), its size at +24.
  const bool tagged = model.deviceMemory;
  const uint32_t record[8] = {0,
                              0,
                              tagged ? device_memory_tag : 0,
                              0,
                              static_cast<uint32_t>(device_memory_area),
                              static_cast<uint32_t>(device_memory_area >> 32),
                              tagged ? device_memory_bytes : 0,
                              0};
  for (uint64_t i = 0; i < 8; ++i) m_words[device_memory_record + 4 * i] = record[i];
  if (tagged) {
    for (uint64_t i = 0; i < device_memory_bytes; i += 4) m_words[device_memory_area + i] = 0;
  }
}

void iidc2_camera::place(iidc2_block block) {
  placed_block placed{.block = std::move(block)};
  placed.address = k_firstGroupBase + k_groupStride * static_cast<uint64_t>(placed.block.group) + placed.block.offset;
  placed.bytes = block_bytes(placed.block);
  write_block_words(placed);
  m_blocks.push_back(std::move(placed));
}

void iidc2_camera::write_block_words(const placed_block& placed) {
  const iidc2_block& b = placed.block;
  const uint64_t at = placed.address;
  for (uint32_t i = 0; i < placed.bytes; i += 4) m_words[at + i] = 0;
  m_words[at] = b.inquiry | (static_cast<uint32_t>(b.kind) << 16);
  if ((b.inquiry & iidc2_inquiry::control) != 0) m_words[at + k_controlOffset] = placed.control;
  switch (b.kind) {
    case iidc2_kind::enumerated: {
      std::array<uint32_t, 4> caps{};
      for (uint32_t v : b.allowed) caps[v / 32] |= 1u << (v % 32);
      if (m_model.coaxial) std::reverse(caps.begin(), caps.end());
      for (uint64_t i = 0; i < 4; ++i) m_words[at + k_bodyOffset + 4 * i] = caps[i];
      m_words[at + k_enumValueOffset] = b.value;
      break;
    }
    case iidc2_kind::numeric:
      m_words[at + 12] = static_cast<uint32_t>(b.numerator);
      m_words[at + 16] = static_cast<uint32_t>(b.denominator);
      m_words[at + 20] = static_cast<uint32_t>(b.limitA);
      m_words[at + 24] = static_cast<uint32_t>(b.limitB);
      m_words[at + k_numericValueOffset] = b.value;
      break;
    case iidc2_kind::size:
      m_words[at + k_bodyOffset] = b.value;
      break;
    case iidc2_kind::bitfield:
      m_words[at + k_bodyOffset] = b.mask;
      m_words[at + k_bitfieldValueOffset] = b.value;
      break;
    case iidc2_kind::rect:
      for (uint64_t i = 0; i < b.limits.size(); ++i) m_words[at + k_rectLimitsOffset + 4 * i] = b.limits[i];
      for (uint64_t i = 0; i < b.rect.size(); ++i) m_words[at + k_rectOffset + 4 * i] = b.rect[i];
      break;
    case iidc2_kind::string: {
      const uint32_t length = b.capacity != 0 ? b.capacity : static_cast<uint32_t>(b.text.size());
      m_words[at + k_bodyOffset] = length;
      const uint64_t data = at + k_bodyOffset + 4;
      for (size_t i = 0; i < b.text.size() && i < length; ++i) {
        uint32_t& cell = m_words[data + i / 4 * 4];
        cell |= uint32_t{static_cast<uint8_t>(b.text[i])} << (8 * (i % 4));
      }
      break;
    }
    case iidc2_kind::quadlets:
      m_words[at + k_bodyOffset] = b.capacity;  // bytes of the list, every word 0 to start
      break;
    case iidc2_kind::array: {
      const std::vector<uint32_t> dimensions = array_dimensions(b);
      for (size_t d = 0; d < dimensions.size(); ++d)
        m_words[at + k_bodyOffset + 4 * d] = dimensions[d] | (d + 1 < dimensions.size() ? k_moreDimensions : 0);
      const uint64_t header = at + k_bodyOffset + 4 * dimensions.size();
      m_words[header] = static_cast<uint32_t>(b.numerator);
      m_words[header + 4] = static_cast<uint32_t>(b.denominator);
      m_words[header + 8] = static_cast<uint32_t>(b.limitA);
      m_words[header + 12] = static_cast<uint32_t>(b.limitB);
      for (size_t i = 0; i < b.elements.size(); ++i) m_words[at + array_elements_offset(b) + 4 * i] = b.elements[i];
      break;
    }
    case iidc2_kind::regions: {
      m_words[at + k_bodyOffset] = static_cast<uint32_t>(b.regions.size());
      const uint64_t base = at + k_bodyOffset + 4;
      // Ten limit words, the first unused: the rectangle's nine limits are its words 1 to 9.
      for (uint64_t i = 0; i < b.limits.size(); ++i) m_words[base + 4 * (i + 1)] = b.limits[i];
      for (size_t r = 0; r < b.regions.size(); ++r) {
        for (uint64_t w = 0; w < 4; ++w)
          m_words[base + k_regionBytes * r + k_regionLimitsBytes + 4 * w] = b.regions[r][w];
      }
      break;
    }
  }
}

// A register the camera has, or one inside a group of its directory: a feature the group does not
// have reads 0 throughout, so its inquiry word says it is absent.
bool iidc2_camera::readable_word(uint64_t address) const {
  if (m_words.count(address) != 0) return true;
  return address >= k_firstGroupBase && address < k_firstGroupBase + k_groupStride * k_groupCount;
}

const iidc2_camera::placed_block* iidc2_camera::block_at(uint64_t address) const {
  for (const placed_block& placed : m_blocks) {
    if (address >= placed.address && address < placed.address + placed.bytes) return &placed;
  }
  return nullptr;
}

iidc2_camera::placed_block* iidc2_camera::find(std::string_view name) {
  for (placed_block& placed : m_blocks) {
    if (placed.block.name == name) return &placed;
  }
  return nullptr;
}

const iidc2_camera::placed_block* iidc2_camera::find(std::string_view name) const {
  return const_cast<iidc2_camera*>(this)->find(name);
}

uint64_t iidc2_camera::value_address(const placed_block& placed) const {
  switch (placed.block.kind) {
    case iidc2_kind::enumerated:
      return placed.address + k_enumValueOffset;
    case iidc2_kind::numeric:
      return placed.address + k_numericValueOffset;
    case iidc2_kind::bitfield:
      return placed.address + k_bitfieldValueOffset;
    default:
      return placed.address + k_bodyOffset;
  }
}

void iidc2_camera::inject_faults(std::string_view text) {
  while (!text.empty()) {
    const size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (item == "connection:lost") {
      m_connectionLost = true;
      continue;
    }
    if (item.starts_with("tables:")) {
      if (m_model.subunits != 0) store_correction_tables(item.substr(7));
      continue;
    }
    const size_t colon = item.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = item.substr(0, colon);
    std::string_view rest = item.substr(colon + 1);
    uint32_t recalibEnd = 0;
    if (name == "BGR STATUS" &&
        std::from_chars(rest.data(), rest.data() + rest.size(), recalibEnd).ptr == rest.data() + rest.size()) {
      m_recalibEnd = recalibEnd;
      continue;
    }
    if (rest == "stuck") {
      if (name == "APPLY IMAGE FORMAT") m_applyStuck = true;
      if (name == "BGS CONTROL" || name == "SHC CONTROL" || name == "BGR CONTROL") m_stuckControls.emplace_back(name);
      if (name == "SOFTWARE TRIGGER") triggerStuck = true;
      if (name == "DEVICE LIMTED VERSION") refusesLimitedVersion = true;
      continue;
    }
    const size_t second = rest.find(':');
    if (second == std::string_view::npos) continue;
    const std::string_view kind = rest.substr(0, second);
    rest = rest.substr(second + 1);
    const size_t equals = rest.find('=');
    const std::string_view count = rest.substr(0, equals);
    const std::string_view answer = equals == std::string_view::npos ? std::string_view{} : rest.substr(equals + 1);
    int32_t nth = 0;
    if (std::from_chars(count.data(), count.data() + count.size(), nth).ptr != count.data() + count.size() || nth < 1) {
      continue;
    }
    if (kind != "read" && kind != "write" && kind != "valuewrite") continue;
    const bool write = kind != "read";
    int32_t code = write ? k_iidc2WriteFailure : k_iidc2ReadFailure;
    if (answer == "readfail") code = k_iidc2ReadFailure;
    if (answer == "writefail") code = k_iidc2WriteFailure;
    if (answer == "access") code = k_iidc2Refused;
    if (answer == "address") code = k_iidc2UnknownAddress;
    m_faults.push_back(
        {.feature = std::string(name), .write = write, .valueOnly = kind == "valuewrite", .nth = nth, .code = code});
  }
}

std::optional<int32_t> iidc2_camera::injected(const iidc2_transfer& transfer) {
  if (m_connectionLost) return transfer.write ? k_iidc2WriteFailure : k_iidc2ReadFailure;
  for (counted_fault& f : m_faults) {
    if (f.nth < 1 || f.write != transfer.write || f.feature != transfer.feature) continue;
    if (f.valueOnly) {
      const placed_block* placed = find(f.feature);
      if (placed == nullptr || transfer.address != value_address(*placed)) continue;
    }
    if (--f.nth == 0) return f.code;
  }
  return std::nullopt;
}

int32_t iidc2_camera::answer(iidc2_transfer transfer, int32_t code) {
  transfer.answer = code;
  m_log.push_back(std::move(transfer));
  return code;
}

int32_t iidc2_camera::read(uint64_t address, std::span<uint8_t> buffer) {
  iidc2_transfer transfer{.write = false, .address = address};
  if (const placed_block* placed = block_at(address)) transfer.feature = placed->block.name;
  if (std::optional<int32_t> code = injected(transfer)) return answer(std::move(transfer), *code);
  if (fault) {
    if (std::optional<int32_t> code = fault(transfer)) return answer(std::move(transfer), *code);
  }
  for (size_t i = 0; i < buffer.size(); i += 4) {
    if (!readable_word(address + i)) return answer(std::move(transfer), k_iidc2UnknownAddress);
  }
  count_busy_read(address);
  for (size_t i = 0; i < buffer.size(); i += 4) {
    const uint32_t value = word(address + i);
    transfer.words.push_back(value);
    for (size_t b = 0; b < 4 && i + b < buffer.size(); ++b) buffer[i + b] = static_cast<uint8_t>(value >> (8 * b));
  }
  return answer(std::move(transfer), k_iidc2Done);
}

std::optional<int32_t> iidc2_camera::refusal(const placed_block& placed, uint64_t address, uint32_t value) const {
  const iidc2_block& b = placed.block;
  if (address == placed.address + k_controlOffset) return std::nullopt;
  if (address < placed.address + k_bodyOffset) return k_iidc2Refused;
  if ((b.inquiry & iidc2_inquiry::writable) == 0) return k_iidc2Refused;
  if (b.kind == iidc2_kind::array) {
    if (address < placed.address + array_elements_offset(b)) return k_iidc2Refused;
    const auto raw = static_cast<int32_t>(value);
    if (raw < std::min(b.limitA, b.limitB) || raw > std::max(b.limitA, b.limitB)) return k_iidc2Refused;
    return std::nullopt;
  }
  if (address != value_address(placed)) {
    // Only the data of strings and the registers of regions and rectangles take writes besides the value.
    if (b.kind == iidc2_kind::string || b.kind == iidc2_kind::quadlets || b.kind == iidc2_kind::regions ||
        b.kind == iidc2_kind::rect) {
      return std::nullopt;
    }
    return k_iidc2Refused;
  }
  if (b.kind == iidc2_kind::enumerated && std::find(b.allowed.begin(), b.allowed.end(), value) == b.allowed.end()) {
    return k_iidc2Refused;
  }
  if (b.kind == iidc2_kind::numeric) {
    const auto raw = static_cast<int32_t>(value);
    if (raw < std::min(b.limitA, b.limitB) || raw > std::max(b.limitA, b.limitB)) return k_iidc2Refused;
  }
  if (b.kind == iidc2_kind::bitfield && (value & ~b.mask) != (word(address) & ~b.mask)) return k_iidc2Refused;
  return std::nullopt;
}

int32_t iidc2_camera::write(uint64_t address, std::span<const uint8_t> data) {
  iidc2_transfer transfer{.write = true, .address = address};
  for (size_t i = 0; i < data.size(); i += 4) transfer.words.push_back(load_word(data, i));
  placed_block* placed = const_cast<placed_block*>(block_at(address));
  if (placed != nullptr) transfer.feature = placed->block.name;
  if (std::optional<int32_t> code = injected(transfer)) return answer(std::move(transfer), *code);
  if (fault) {
    if (std::optional<int32_t> code = fault(transfer)) return answer(std::move(transfer), *code);
  }
  for (size_t i = 0; i < transfer.words.size(); ++i) {
    if (m_words.count(address + 4 * i) == 0) return answer(std::move(transfer), k_iidc2UnknownAddress);
  }
  if (placed != nullptr) {
    for (size_t i = 0; i < transfer.words.size(); ++i) {
      if (std::optional<int32_t> refused = refusal(*placed, address + 4 * i, transfer.words[i])) {
        return answer(std::move(transfer), *refused);
      }
    }
  }
  const std::vector<uint32_t> words = transfer.words;
  const int32_t done = answer(std::move(transfer), k_iidc2Done);
  if (placed != nullptr && address == value_address(*placed)) {
    switch_selection(placed->block.name, word(address), words.front());
  }
  for (size_t i = 0; i < words.size(); ++i) m_words[address + 4 * i] = words[i];
  if (placed != nullptr) after_write(*placed, address, words.front());
  return done;
}

// What the camera does once a write has taken effect.
void iidc2_camera::after_write(placed_block& placed, uint64_t address, uint32_t value) {
  const std::string_view name = placed.block.name;
  if (address == placed.address + k_controlOffset) {
    // An update request is served at once: the control byte reads 0 again, or the feature's
    // on/off state where the byte switches it.
    const bool switched = (placed.block.inquiry & iidc2_inquiry::control) != 0;
    if ((value & 0xFF) == k_updateRequest) {
      m_words[address] = switched ? placed.control : 0;
    } else if (switched) {
      placed.control = value & 0xFF;
    }
    return;
  }
  // New LUT points wait for the LUT's commit, which the camera runs at once.
  if (name == "LUT VALUE ALL EXPANDED") {
    set_value("LUT VALUE CONTROL", k_applyPending);
    return;
  }
  if (name == "LUT VALUE CONTROL") {
    if (value == k_applyStart) set_value("LUT VALUE CONTROL", k_applyDone);
    return;
  }
  if (name == "BGS CONTROL" || name == "SHC CONTROL" || name == "BGR CONTROL") {
    start_calibration_command(placed, address, value);
    return;
  }
  if (name == "USER GAIN TABLE CONTROL") {
    run_gain_table(value);
    return;
  }
  // The correction takes new regions or a new count once they are committed.
  if (name == "NUMBER OF REAL TIME GAIN CORRECTION AREAS" || name == "ARRAY OF REAL TIME GAIN CORRECTION REGION") {
    set_value("REAL TIME GAIN CORRECTION CONTROL", k_applyPending);
    return;
  }
  if (name == "REAL TIME GAIN CORRECTION CONTROL") {
    if (value == k_applyStart) set_value("REAL TIME GAIN CORRECTION CONTROL", k_applyDone);
    return;
  }
  if (name == "APPLY IMAGE FORMAT") {
    if (value == k_applyStart && !m_applyStuck) set_value("APPLY IMAGE FORMAT", k_applyDone);
    return;
  }
  if (name == "IMAGE FORMAT SELECTOR") {
    switch_format(placed.block.value, value);
    placed.block.value = value;
    // The two-area formats read out two images side by side.
    set_value("NUMBER OF IMAGE AREAS", is_two_area_format(value) ? 2 : 1);
    return;
  }
  if (name == "EXTRACTION WRITE DATA" && value == k_extractionStart) {
    m_words[address] = k_extractionDone;  // the camera takes the rows at once
    return;
  }
  if (name == "SOFTWARE TRIGGER" && value == k_triggerFire) {
    // A trigger the camera never takes exposes nothing.
    if (triggerStuck) return;
    ++m_triggers;
    m_words[address] = k_triggerTaken;
    return;
  }
  if (name == "DEVICE LIMTED VERSION" && refusesLimitedVersion) {
    write_block_words(placed);  // the camera keeps its own text
    return;
  }
  if (name == "BINNING HORIZONTAL" || name == "BINNING VERTICAL") rebin();
  // Binned, the sensor's chips have no gap to close: the camera switches its correction off.
  if (name == "BINNING HORIZONTAL" && value > 1 && find("SENSOR GAP CORRECTION") != nullptr)
    set_value("SENSOR GAP CORRECTION", 0);
  if (m_model.subunits != 0 && (name == "SCANLINES" || name == "OUTPUT CHANNEL ENABLE ALL")) lay_out_subunits();
  // Read backward, the sensor mirrors each line.
  if (name == "READOUT DIRECTION") set_value("REVERSE X", value & 1);
  if (placed.block.perFormat) mark_format_changed();
}

// A calibration command (16 start, 17 sample, 24 store, 25 load, 8 abort) keeps its control at
// the command for a few reads; a recalibration that ends reports its status (GOOD unless a fault
// names another). A stuck control never ends
// a command but an abort.
void iidc2_camera::start_calibration_command(const placed_block& placed, uint64_t address, uint32_t value) {
  if (address != value_address(placed) || value == 0) return;
  m_calibrationCommands.emplace_back(std::string(placed.block.name), value);
  constexpr uint32_t k_abort = 8;
  const bool stuck = value != k_abort && std::find(m_stuckControls.begin(), m_stuckControls.end(), placed.block.name) !=
                                             m_stuckControls.end();
  m_busyReads[address] = stuck ? INT32_MAX : calibration_busy_reads;
}

void iidc2_camera::count_busy_read(uint64_t address) {
  const auto busy = m_busyReads.find(address);
  if (busy == m_busyReads.end() || busy->second == INT32_MAX) return;
  if (--busy->second > 0) return;
  m_busyReads.erase(busy);
  m_words[address] = 0;
  const placed_block* placed = block_at(address);
  if (placed != nullptr && placed->block.name == "BGR CONTROL" && has("BGR STATUS")) {
    set_value("BGR STATUS", m_recalibEnd);
  }
}

// Stores the current tap gains into the table chosen (24), or loads them from it (25); the control
// reads 0 again at once. A table never stored loads the gains of 0.
void iidc2_camera::run_gain_table(uint32_t control) {
  constexpr uint32_t k_store = 24;
  constexpr uint32_t k_load = 25;
  const placed_block* gains = find("ARRAY OF GAIN");
  if (gains != nullptr && (control == k_store || control == k_load)) {
    const uint64_t first = gains->address + array_elements_offset(gains->block);
    const size_t count = gains->block.elements.size();
    std::vector<uint32_t>& table = m_gainTables[value_of("USER GAIN TABLE NUMBER")];
    table.resize(count, 0);
    for (size_t i = 0; i < count; ++i) {
      uint32_t& cell = m_words[first + 4 * i];
      if (control == k_store) {
        table[i] = cell;
      } else {
        cell = table[i];
      }
    }
  }
  set_value("USER GAIN TABLE CONTROL", 0);
}

// The image size is counted in binned pixels: a new binning gives the full binned frame.
void iidc2_camera::rebin() {
  placed_block* image = find("IMAGE SIZE");
  if (image == nullptr) return;
  const uint32_t binH = std::max<uint32_t>(1, value_of("BINNING HORIZONTAL"));
  const uint32_t binV = std::max<uint32_t>(1, value_of("BINNING VERTICAL"));
  const auto width = static_cast<uint32_t>(m_model.width) / binH;
  const auto height = static_cast<uint32_t>(m_model.height) / binV;
  constexpr uint64_t k_widest = k_rectLimitsOffset + 12;
  constexpr uint64_t k_tallest = k_rectLimitsOffset + 32;
  m_words[image->address + k_widest] = width;
  m_words[image->address + k_tallest] = height;
  const uint32_t rect[4] = {0, width, 0, height};
  for (uint64_t i = 0; i < 4; ++i) m_words[image->address + k_rectOffset + 4 * i] = rect[i];
  if (m_model.subunits != 0) lay_out_subunits();
}

// The unit's frame holds each enabled subunit's columns side by side, as many lines as it scans;
// binning narrows each subunit and halves the lines.
void iidc2_camera::lay_out_subunits() {
  placed_block* image = find("IMAGE SIZE");
  if (image == nullptr) return;
  const uint32_t binH = std::max<uint32_t>(1, value_of("BINNING HORIZONTAL"));
  const uint32_t binV = std::max<uint32_t>(1, value_of("BINNING VERTICAL"));
  const uint32_t channel = static_cast<uint32_t>(m_model.channelWidth) / binH;
  const auto enabled = static_cast<uint32_t>(std::popcount(value_of("OUTPUT CHANNEL ENABLE ALL") & m_model.subunits));
  const uint32_t width = enabled * channel;
  const uint32_t height = value_of("SCANLINES") / binV;
  constexpr uint64_t k_widest = k_rectLimitsOffset + 12;
  constexpr uint64_t k_tallest = k_rectLimitsOffset + 32;
  m_words[image->address + k_widest] = width;
  m_words[image->address + k_tallest] = height;
  const uint32_t rect[4] = {0, width, 0, height};
  for (uint64_t i = 0; i < 4; ++i) m_words[image->address + k_rectOffset + 4 * i] = rect[i];
  set_value("CHANNEL WIDTH", channel);
}

// A TDI sensor reads out one line: the image is as high as that line and no higher.
void iidc2_camera::shape_tdi_format() {
  placed_block* image = find("IMAGE SIZE");
  if (image == nullptr) return;
  constexpr uint64_t k_smallest = k_rectLimitsOffset + 24;
  constexpr uint64_t k_unit = k_rectLimitsOffset + 28;
  constexpr uint64_t k_tallest = k_rectLimitsOffset + 32;
  m_words[image->address + k_smallest] = 1;
  m_words[image->address + k_unit] = 1;
  m_words[image->address + k_tallest] = 1;
  m_words[image->address + k_rectOffset + 12] = 1;
}

void iidc2_camera::mark_format_changed() {
  if (has("APPLY IMAGE FORMAT")) set_value("APPLY IMAGE FORMAT", k_applyPending);
}

// Each image format keeps its own image size, pixel format and binning.
void iidc2_camera::switch_format(uint32_t from, uint32_t to) {
  auto& saved = m_formatState[from];
  for (const placed_block& placed : m_blocks) {
    if (!placed.block.perFormat) continue;
    std::vector<uint32_t>& words = saved[std::string(placed.block.name)];
    words.clear();
    for (uint32_t i = 0; i < placed.bytes; i += 4) words.push_back(m_words[placed.address + i]);
  }
  auto restored = m_formatState.find(to);
  if (restored == m_formatState.end() && to == k_tdiFormat && m_model.tdiStages > 0) shape_tdi_format();
  if (restored != m_formatState.end()) {
    for (const placed_block& placed : m_blocks) {
      auto words = restored->second.find(std::string(placed.block.name));
      if (words == restored->second.end()) continue;
      for (size_t i = 0; i < words->second.size(); ++i) m_words[placed.address + 4 * i] = words->second[i];
    }
  }
  mark_format_changed();
}

// A selector's new value brings up what each feature it selects holds for that value.
void iidc2_camera::switch_selection(std::string_view selector, uint32_t from, uint32_t to) {
  for (const placed_block& placed : m_blocks) {
    if (placed.block.selectedBy != selector) continue;
    std::map<uint32_t, uint32_t>& values = m_selectedValues[std::string(placed.block.name)];
    const uint64_t at = value_address(placed);
    values[from] = m_words[at];
    const auto kept = values.find(to);
    m_words[at] = kept != values.end() ? kept->second : placed.block.value;
  }
}

bool iidc2_camera::has(std::string_view name) const { return find(name) != nullptr; }

uint64_t iidc2_camera::address_of(std::string_view name) const {
  const placed_block* placed = find(name);
  return placed != nullptr ? placed->address : 0;
}

uint32_t iidc2_camera::word(uint64_t address) const {
  auto cell = m_words.find(address);
  return cell != m_words.end() ? cell->second : 0;
}

uint32_t iidc2_camera::value_of(std::string_view name) const {
  const placed_block* placed = find(name);
  return placed != nullptr ? word(value_address(*placed)) : 0;
}

void iidc2_camera::set_value(std::string_view name, uint32_t value) {
  if (placed_block* placed = find(name)) m_words[value_address(*placed)] = value;
}

std::string iidc2_camera::text_of(std::string_view name) const {
  const placed_block* placed = find(name);
  if (placed == nullptr || placed->block.kind != iidc2_kind::string) return {};
  const uint32_t length = word(placed->address + k_bodyOffset);
  std::string text;
  for (uint32_t i = 0; i < length; ++i) {
    const auto c = static_cast<char>(word(placed->address + k_bodyOffset + 4 + i / 4 * 4) >> (8 * (i % 4)));
    if (c == '\0') break;
    text.push_back(c);
  }
  return text;
}

std::array<uint32_t, 4> iidc2_camera::rect_of(std::string_view name) const {
  const placed_block* placed = find(name);
  if (placed == nullptr) return {};
  std::array<uint32_t, 4> rect{};
  for (uint64_t i = 0; i < 4; ++i) rect[i] = word(placed->address + k_rectOffset + 4 * i);
  return rect;
}

std::array<uint32_t, 4> iidc2_camera::region_of(std::string_view name, uint32_t index) const {
  const placed_block* placed = find(name);
  if (placed == nullptr || index >= word(placed->address + k_bodyOffset)) return {};
  const uint64_t base = placed->address + k_bodyOffset + 4 + k_regionBytes * uint64_t{index} + k_regionLimitsBytes;
  std::array<uint32_t, 4> region{};
  for (uint64_t w = 0; w < 4; ++w) region[w] = word(base + 4 * w);
  return region;
}

uint32_t iidc2_camera::element_of(std::string_view name, uint32_t index) const {
  const placed_block* placed = find(name);
  return placed != nullptr ? word(placed->address + array_elements_offset(placed->block) + 4 * uint64_t{index}) : 0;
}

uint8_t iidc2_camera::control_of(std::string_view name) const {
  const placed_block* placed = find(name);
  return placed != nullptr ? static_cast<uint8_t>(word(placed->address + k_controlOffset)) : 0;
}

std::vector<uint32_t> iidc2_camera::writes_of(std::string_view name) const {
  const placed_block* placed = find(name);
  std::vector<uint32_t> values;
  if (placed == nullptr) return values;
  const uint64_t at = value_address(*placed);
  for (const iidc2_transfer& t : m_log) {
    if (t.write && t.address == at && t.answer == k_iidc2Done) values.push_back(t.words.front());
  }
  return values;
}

// The formats with two image areas send area 0 and then area 1, each as ARRAY OF IMAGE SIZE
// places it, in one frame; the others IMAGE SIZE.
iidc2_frame_geometry iidc2_camera::geometry() const {
  const std::array<uint32_t, 4> rect = rect_of("IMAGE SIZE");
  iidc2_frame_geometry shape{.width = static_cast<int32_t>(rect[1]),
                             .height = static_cast<int32_t>(rect[3]),
                             .bits = static_cast<int32_t>(value_of("PIXEL SIZE")),
                             .packed = value_of("PIXEL CODING") == k_packedCoding,
                             .first = {static_cast<int32_t>(rect[0]), static_cast<int32_t>(rect[2])}};
  if (m_model.bottomUp) shape.bottomUpLines = m_model.height / std::max<int32_t>(1, value_of("BINNING VERTICAL"));
  const uint32_t format = value_of("IMAGE FORMAT SELECTOR");
  if (has("ARRAY OF IMAGE SIZE") && is_two_area_format(format)) {
    const std::array<uint32_t, 4> one = region_of("ARRAY OF IMAGE SIZE", 0);
    const std::array<uint32_t, 4> two = region_of("ARRAY OF IMAGE SIZE", 1);
    shape.width = static_cast<int32_t>(one[1]);
    shape.height = 2 * static_cast<int32_t>(one[3]);
    shape.views = 2;
    shape.first = {static_cast<int32_t>(one[0]), static_cast<int32_t>(one[2])};
    shape.second = {static_cast<int32_t>(two[0]), static_cast<int32_t>(two[2])};
  }
  return shape;
}

bool iidc2_camera::sends_lines() const {
  const uint32_t format = value_of("IMAGE FORMAT SELECTOR");
  return m_model.lineSensor && (format == k_lineFormat || format == k_tdiFormat);
}

uint32_t iidc2_camera::pixel(int32_t x, int32_t y, uint32_t frame) const {
  const iidc2_frame_geometry shape = geometry();
  const uint32_t top = shape.bits >= 32 ? 0xFFFFFFFFu : (1u << shape.bits) - 1;
  return (static_cast<uint32_t>(x) + 3u * static_cast<uint32_t>(y) + 7u * frame) & top;
}

void iidc2_camera::fill_footer(std::span<uint8_t> footer, uint32_t frame) const {
  std::fill(footer.begin(), footer.end(), uint8_t{0});
  const uint32_t time = frame * microseconds_per_frame();
  const uint32_t format = value_of("FOOTER FORMAT");
  if (format == k_footerLittleEndian) {
    put_little_endian(footer, k_format3Time, time, 4);
    put_little_endian(footer, k_format3Frame, frame & 0xFFFF, 2);
  } else if (format == k_footerLine) {
    put_little_endian(footer, k_lineFooterFrame, frame & 0xFFFF, 2);
  } else {
    put_big_endian(footer, k_bigEndianTime, time, 4);
    put_big_endian(footer, k_bigEndianFrame, frame & 0xFFFF, 2);
  }
}

bool iidc2_camera::sends_line_footer() const {
  return m_model.coaxial && has("FOOTER MODE") && value_of("FOOTER MODE") == k_footerModeOn;
}

void iidc2_camera::fill_line_footer(std::span<uint8_t> line, uint32_t frame, int32_t sampleBytes) const {
  std::fill(line.begin(), line.end(), uint8_t{0});
  const uint32_t time = frame * microseconds_per_frame();
  std::array<uint16_t, k_lineFooterWords> words{};
  words[0] = k_lineFooterMark;  // a footer that carries its stamp
  words[4] = static_cast<uint16_t>(time >> 16);
  words[5] = static_cast<uint16_t>(time);
  words[7] = static_cast<uint16_t>(frame);
  for (size_t w = 0; w < words.size(); ++w) {
    if (sampleBytes == 1) {
      put_big_endian(line, 2 * w, words[w], 2);
    } else {
      put_little_endian(line, 2 * w, words[w], 2);
    }
  }
}

bool iidc2_camera::acquiring() const {
  return !m_model.coaxial || value_of("ACQUISITION COMMAND") != k_acquisitionStop;
}

}  // namespace zyra::sim

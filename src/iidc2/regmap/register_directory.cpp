// Building the map: the camera's register directory, the expanded vendor directory, and one entry
// per feature the module knows. Raw transfers and the recording of their failures live here too.
#include <algorithm>

#include "iidc2/regmap/block_words.h"
#include "iidc2/regmap/register_map.h"

namespace zyra {

namespace {

// The directory: a count at register 8, then the base of group i at 32 + 4 i.
constexpr uint64_t directory_count_register = 8;
constexpr uint64_t directory_first_group = 32;
constexpr uint32_t register_bytes = 4;
constexpr uint32_t absent_group = 0xFFFFFFFFu;

// Group 31 points at the table of groups 32 and above, either absolutely (B + 44) or relative to
// itself (B + 36); the table begins 16 bytes past the address given.
constexpr int32_t vendor_directory_group = 31;
constexpr uint32_t vendor_table_absolute = 44;
constexpr uint32_t vendor_table_relative = 36;
constexpr uint32_t vendor_table_header = 16;
constexpr int32_t first_expanded_group = 32;
// Cameras whose vendor directory points nowhere still answer the configuration status here.
constexpr int32_t configuration_group = 39;
constexpr uint32_t default_configuration_base = 0x1270000u;

}  // namespace

iidc2regmap::iidc2regmap(register_transport* transport, bool reversedCaps) : m_transport(transport) {
  build(reversedCaps);
}

iidc2regmap::iidc2regmap(grabbase3& grabber, bool reversedCaps)
    : m_ownTransport(std::make_unique<grab_register_transport>(grabber)), m_transport(m_ownTransport.get()) {
  build(reversedCaps);
}

// The directory once, then an entry for every known feature, each loaded from the camera.
void iidc2regmap::build(bool reversedCaps) {
  m_optionFlags.set(map_option::reversed_caps, reversedCaps);
  build_feature_map();
  create_entries();
  load_all_features();
}

bool iidc2regmap::has(feature_id id) const {
  const iidc2feature* entry = feature(id);
  return entry != nullptr && entry->present();
}

bool iidc2regmap::is_acquiring() const {
  switch (m_acqState) {
    case acquisition_continuous:
    case acquisition_multi:
    case acquisition_buffered:
    case acquisition_expanded:
      return true;
    default:
      return false;
  }
}

void iidc2regmap::build_feature_map() {
  if (std::optional<uint32_t> count = read_register(directory_count_register)) {
    const uint32_t groups = std::min<uint32_t>(*count, group_count);
    for (uint32_t i = 0; i < groups; ++i) {
      std::optional<uint32_t> base = read_register(directory_first_group + register_bytes * i);
      if (base && *base != 0 && *base != absent_group) m_groupBase[i] = *base;
    }
  }
  scan_expanded_groups();
}

void iidc2regmap::scan_expanded_groups() {
  const uint32_t vendor = m_groupBase[vendor_directory_group];
  if (vendor == 0) return;
  uint32_t tableStart = 0;
  if (std::optional<uint32_t> absolute = read_register(vendor + vendor_table_absolute); absolute && *absolute != 0) {
    tableStart = *absolute + vendor_table_header;
  } else if (std::optional<uint32_t> relative = read_register(vendor + vendor_table_relative);
             relative && *relative != 0) {
    tableStart = vendor + *relative + vendor_table_header;
  } else {
    m_groupBase[configuration_group] = default_configuration_base;
    return;
  }
  // Here every non-zero word is a base, all ones included.
  for (int32_t group = first_expanded_group; group < group_count; ++group) {
    const uint32_t slot = tableStart + register_bytes * static_cast<uint32_t>(group - first_expanded_group);
    std::optional<uint32_t> base = read_register(slot);
    if (base && *base != 0) m_groupBase[static_cast<size_t>(group)] = *base;
  }
}

void iidc2regmap::create_entries() {
  for (const iidc2featuredef& row : iidc2_feature_table()) {
    if (row.kind == IIDC2KIND_NONE) continue;
    m_entries[static_cast<size_t>(row.id)] = std::make_unique<iidc2feature>(make_feature_entry(row.kind));
  }
}

iidc2feature make_feature_entry(iidc2kind kind) {
  iidc2feature entry;
  entry.kind = kind;
  switch (kind) {
    case IIDC2KIND_ENUM:
      entry.cache = enum_cache{};
      break;
    case IIDC2KIND_NUMERIC:
      entry.cache = numeric_cache{};
      break;
    case IIDC2KIND_BITFIELD:
      entry.cache = bitfield_cache{};
      break;
    case IIDC2KIND_RECT:
      entry.cache = rect_cache{};
      break;
    case IIDC2KIND_STRING:
    case IIDC2KIND_QUADLETS:
      entry.cache = chain_cache{};
      break;
    case IIDC2KIND_ARRAY:
      entry.cache = array_cache{};
      break;
    case IIDC2KIND_REGIONS:
      entry.cache = regions_cache{};
      break;
    default:
      break;
  }
  return entry;
}

bool iidc2regmap::record_read(result outcome) {
  if (outcome.succeeded()) return true;
  m_lastError = map_read_error(outcome.code());
  return false;
}

bool iidc2regmap::record_write(result outcome) {
  if (outcome.succeeded()) return true;
  m_lastError = map_write_error(outcome.code());
  return false;
}

bool iidc2regmap::read_block(uint64_t address, std::span<uint8_t> buffer, uint32_t transfer) {
  if (m_transport == nullptr) return record_read(ZYRAERR_INVALIDADDRESS);
  return record_read(m_transport->read_block(address, buffer, no_timeout, transfer));
}

bool iidc2regmap::write_block(uint64_t address, std::span<const uint8_t> data, uint32_t transfer) {
  if (m_transport == nullptr) return record_write(ZYRAERR_INVALIDADDRESS);
  return record_write(m_transport->write_block(address, data, no_timeout, transfer));
}

std::optional<uint32_t> iidc2regmap::read_register(uint64_t address) {
  std::array<uint8_t, register_bytes> bytes{};
  if (!read_block(address, bytes)) return std::nullopt;
  return word_at(bytes, 0);
}

bool iidc2regmap::write_register(uint64_t address, uint32_t value, int32_t timeoutMs) {
  if (m_transport == nullptr) return record_write(ZYRAERR_INVALIDADDRESS);
  const std::array<uint8_t, register_bytes> bytes = word_bytes(value);
  return record_write(m_transport->write_block(address, bytes, timeoutMs, 0));
}

}  // namespace zyra

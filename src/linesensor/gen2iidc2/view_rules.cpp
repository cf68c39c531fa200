/*
 * Translates between the camera's numbers and the host's, with a fallback for values neither side
 * lists. The functions keep no state, and all but the error lookup work from their arguments
 * alone; that one reads the map's last error and may read a camera register. The two pattern
 * conversions undo each other, so a number added to one belongs in the other and in the slot rule
 * too.
 */
#include "linesensor/gen2iidc2/view_rules.h"

#include <cmath>
#include <limits>

#include "frames/image_format.h"
#include "iidc2/regmap/register_map.h"
#include "iidc2/regmap/register_transport.h"

namespace zyra {
namespace {

// The diagonal pair's kinds are numbered apart from the others.
constexpr int32_t k_firstSharedKind = 2;
constexpr int32_t k_lastSharedKind = 7;
constexpr int32_t k_diagonalKind = 10;
constexpr int32_t k_diagonalInverseKind = 11;
constexpr int32_t k_diagonalType = 8;
constexpr int32_t k_diagonalInverseType = 9;

// Bit 0 of DEVICE STATUS ALL: the camera's cooler is in trouble.
constexpr uint32_t k_statusCoolingTrouble = 0x1;

struct format_row {
  int32_t pixelType;
  uint32_t code;
};
// The camera's pixel-format types: 8 bits, 12 bits in 16, 12 bits packed, 14 bits in 16; any other
// type travels as 16 bits.
constexpr format_row k_formatCodes[] = {
    {0, 0},
    {1, pixelcode::mono8},
    {2, pixelcode::container_16bit | pixelcode::mono12},
    {3, pixelcode::family_packed | pixelcode::container_12bit | pixelcode::mono12},
    {5, pixelcode::container_16bit | pixelcode::mono14},
};
constexpr uint32_t k_otherFormatCode = pixelcode::container_16bit | pixelcode::mono16;
constexpr uint32_t k_packedVariantCode = pixelcode::container_12bit | pixelcode::mono16;
constexpr int32_t k_packedType = 3;

}  // namespace

int32_t test_pattern_type_of_kind(int32_t kind) {
  if (kind >= k_firstSharedKind && kind <= k_lastSharedKind) return kind;
  if (kind == k_diagonalKind) return k_diagonalType;
  if (kind == k_diagonalInverseKind) return k_diagonalInverseType;
  return 0;
}

int32_t test_pattern_kind_of_type(int32_t type) {
  if (type >= k_firstSharedKind && type <= k_lastSharedKind) return type;
  if (type == k_diagonalType) return k_diagonalKind;
  if (type == k_diagonalInverseType) return k_diagonalInverseKind;
  return 0;
}

std::optional<int32_t> test_pattern_slot(int32_t kind) {
  // Integer division pairs neighbours: kinds 2 and 3 give slot 0, 4 and 5 give 1, 6 and 7 give 2,
  // which leaves 3 for the diagonal pair.
  if (kind >= k_firstSharedKind && kind <= k_lastSharedKind) return (kind - k_firstSharedKind) / 2;
  if (kind == k_diagonalKind || kind == k_diagonalInverseKind) return 3;
  return std::nullopt;
}

std::optional<line_mode_slot> mode_slot_of(int32_t sensorMode) {
  switch (sensorMode) {
    case 1:
      return line_mode_slot::area;
    case 3:
      return line_mode_slot::line;
    case 4:
      return line_mode_slot::tdi;
    default:
      return std::nullopt;
  }
}

line_mode_slot mode_slot_in_effect(int32_t sensorMode) {
  const std::optional<line_mode_slot> slot = mode_slot_of(sensorMode);
  return slot.value_or(line_mode_slot::area);
}

result line_camera_error(iidc2regmap& regmap) {
  // The stored error is tested before the status register is read, so these tests see the access
  // that failed and not that further read.
  if (regmap.m_lastError == ZYRAERR_CAMERAREADFAIL) return ZYRAERR_CAMERAREADFAIL;
  if (regmap.m_lastError != IIDC2ERR_REGISTERACCESS) return ZYRAERR_CAMERAWRITEFAIL;
  iidc2feature* entry = regmap.feature(feature_id::device_status_all);
  const std::optional<uint32_t> status = entry != nullptr ? regmap.get_int(*entry) : std::nullopt;
  if (!status) return ZYRAERR_CAMERAWRITEFAIL;
  return (*status & k_statusCoolingTrouble) != 0 ? result{ZYRAERR_COOLINGTROUBLE} : result{ZYRAERR_WRONGHANDSHAKE};
}

int32_t tdi_stage_count(std::optional<double> exposure, std::optional<double> interval) {
  if (!exposure || !interval) return 1;
  // Both are whole numbers of the camera's scaled units before they divide.
  const double limit = static_cast<double>(std::numeric_limits<int32_t>::max());
  // The negated comparison also catches NaN, which fails every comparison, and keeps the casts
  // below in range.
  if (!(std::fabs(*exposure) < limit) || !(std::fabs(*interval) < limit)) return 1;
  const auto whole_exposure = static_cast<int64_t>(std::trunc(*exposure));
  const auto whole_interval = static_cast<int64_t>(std::trunc(*interval));
  // Tested after truncation: an interval of 0.5 has become 0 here and would divide by zero.
  if (whole_interval == 0) return 1;
  const int64_t stages = whole_exposure / whole_interval;
  // An exposure of 1000.9 over an interval of 250.2 gives 1000 / 250 = 4 stages; 100 over 250
  // gives 0 and is raised to 1, as is a negative quotient.
  return stages < 1 ? 1 : static_cast<int32_t>(stages);
}

uint32_t device_format_code(int32_t pixelType, const pixel_format_choice& choice) {
  // Stays in force for a type the table lacks, such as 4.
  uint32_t code = k_otherFormatCode;
  for (const format_row& row : k_formatCodes)
    if (row.pixelType == pixelType) code = row.code;
  if (choice.link == link_kind::coaxial) {
    // This replaces the whole code, so it has to run before the line-mode bit is added, or that
    // bit would be lost.
    if (pixelType == k_packedType && choice.packed12Variant) code = k_packedVariantCode;
    if (!choice.areaFormat) code |= pixelcode::line_mode;
  }
  return code;
}

}  // namespace zyra

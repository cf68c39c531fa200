// The host's data blocks that a grabber view answers for every driver: the grabber's own parameter
// values, raw serial exchanges, the grabber data items and named device features. The blocks cross
// the module boundary, so they are read and written field by field at their wire offsets, and only
// within the bytes the caller really handed over.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "base/flags.h"
#include "base/result.h"

namespace zyra {

class grabbase3;

// Parts of the grabber parameter record.
enum class grabber_part : uint32_t {
  mode = 0x2,
  value_a = 0x4,
  value_b = 0x8,
  value_c = 0x10,
};
ZYRA_FLAG_ENUM(grabber_part)

// Parts of the grabber data block.
enum class grabber_data_part : uint32_t {
  values_and_mode = 0x1,  // values A, B, C and the mode
  second_mode = 0x2,
};
ZYRA_FLAG_ENUM(grabber_data_part)

// Mode bits of the grabber data block: exactly one of each pair is set.
enum class grabber_data_mode : uint32_t {
  off = 0x1,
  on = 0x2,
  second_off = 0x10,
  second_on = 0x20,
};
ZYRA_FLAG_ENUM(grabber_data_mode)

// What a channel's grabber data offers (`get_grabberdatacaps`).
enum class grabber_data_cap : uint32_t {
  values_and_mode = 0x1,
  second_mode = 0x10,
};
ZYRA_FLAG_ENUM(grabber_data_cap)

// The camera object's grabber parameter record, 24 bytes.
struct grabber_param_record {
  flags<grabber_part> parts;  // in: parts asked for; out: parts answered
  uint32_t selector;          // must be 1
  int32_t mode;               // 1 off, 2 on
  int32_t value_a;
  int32_t value_b;
  int32_t value_c;
};
static_assert(sizeof(grabber_param_record) == 24);
inline constexpr uint32_t grabber_param_selector = 1;
inline constexpr int32_t grabber_param_mode_off = 1;
inline constexpr int32_t grabber_param_mode_on = 2;

// Serial data block (data kind 3), 64 bytes.
struct serial_data_block {
  uint32_t size;
  uint32_t kind;
  uint8_t unread[8];
  int32_t form;  // serial_form
  int32_t pad20;
  const uint8_t* send_data;  // text form: a terminated command text
  int32_t send_length;       // bytes to send (binary form); at least 1 in both forms
  int32_t pad36;
  uint8_t* reply;
  int32_t reply_size;  // at least 1
  int32_t received;    // out
  int32_t timeout_ms;  // 0 or less: the view's serial time-out
  uint8_t terminator[4];
};
static_assert(sizeof(serial_data_block) == 64);
static_assert(offsetof(serial_data_block, send_data) == 24 && offsetof(serial_data_block, reply) == 40);
static_assert(offsetof(serial_data_block, terminator) == 60);

enum class serial_form : int32_t { text = 0, binary = 1 };

// Grabber data block (data kind 8), at least 36 bytes.
struct grabber_data_block {
  uint32_t size;
  uint32_t kind;
  uint8_t unread[8];
  flags<grabber_data_part> parts;
  flags<grabber_data_mode> mode_bits;  // on a read the bits answered
  uint32_t value_a;
  uint32_t value_b;
  uint32_t value_c;
};
static_assert(sizeof(grabber_data_block) == 36);

// Device feature block (data kind 9), at least 32 bytes.
struct device_feature_block {
  uint32_t size;
  uint32_t kind;
  uint8_t unread[8];
  int32_t access;  // feature_access
  int32_t pad20;
  uint8_t* record;  // a feature value record or a feature description record
};
static_assert(sizeof(device_feature_block) == 32);

enum class feature_access : int32_t { value = 0, description = 1 };

// The grabber parameter record and the grabber data block on a grab object whose channel offers
// `caps`. ZYRAERR_INVALIDVALUE for a wrong selector and for mode bits that choose nothing or both;
// ZYRAERR_NOTSUPPORT for a part the channel does not offer; the grab object's failures unchanged.
result read_grabber_params(grabbase3& grabber, flags<grabber_data_cap> caps, std::span<uint8_t> block);
result write_grabber_params(grabbase3& grabber, flags<grabber_data_cap> caps, std::span<uint8_t> block);
result read_grabber_data(grabbase3& grabber, flags<grabber_data_cap> caps, std::span<uint8_t> block);
result write_grabber_data(grabbase3& grabber, flags<grabber_data_cap> caps, std::span<uint8_t> block);

// Types of a named device feature; 0 asks a description request for the type.
enum class feature_type : int32_t {
  unknown = 0,
  integer = 3,
  boolean = 4,
  command = 5,
  floating = 6,
  string = 7,
  enumeration = 10,
};

// Forms of an enumeration value.
enum class enum_form : int32_t { value_and_text = 0, value_only = 1, text_only = 2 };

// Byte offsets of the feature records. Values from 140 on lie unaligned, so they are copied.
namespace feature_record {
inline constexpr std::size_t size_at = 0;
inline constexpr std::size_t name_at = 8;
inline constexpr std::size_t text_bytes = 128;
inline constexpr std::size_t short_text_bytes = 64;
// The value record.
inline constexpr std::size_t type_at = 136;
inline constexpr std::size_t value_at = 140;
inline constexpr std::size_t enum_form_at = 140;
inline constexpr std::size_t enum_value_at = 144;
inline constexpr std::size_t enum_text_at = 152;
// The description record.
inline constexpr std::size_t description_at = 136;
inline constexpr std::size_t description_type_at = 264;
inline constexpr std::size_t answer_word1_at = 268;
inline constexpr std::size_t answer_word2_at = 272;
inline constexpr std::size_t limit1_at = 276;  // types 3, 6, 7 and 10
inline constexpr std::size_t limit2_at = 284;  // types 3 and 6 from here on
inline constexpr std::size_t word292_at = 292;
inline constexpr std::size_t limit3_at = 296;
inline constexpr std::size_t limit4_at = 304;
inline constexpr std::size_t unit_text_at = 312;
}  // namespace feature_record

// The size of a value record of `type`, or 0 for a type not in the table.
int32_t feature_value_record_size(feature_type type);
// The size of a description record of `type`, or 0 for a type not in the table.
int32_t feature_description_record_size(feature_type type);

// A request record for the grab object, built from the caller's record: exactly the size of its
// type, zeroed, with the name and the type and, for a write, the value copied in. The caller's
// record is never handed on, so the grab object cannot write beyond what the caller owns.
class feature_request {
 public:
  static constexpr std::size_t max_bytes = 376;

  // False when the caller's record is smaller than its type needs or the type is unknown.
  bool build_value(std::span<const uint8_t> caller, bool with_value);
  bool build_description(std::span<const uint8_t> caller);

  void* data() { return m_bytes; }
  feature_type type() const { return m_type; }
  // Copies the answer fields back into the caller's record.
  void return_value(std::span<uint8_t> caller) const;
  void return_description(std::span<uint8_t> caller) const;

 private:
  void start(std::span<const uint8_t> caller, int32_t size, std::size_t type_at);
  void copy_text_back(std::span<uint8_t> caller, std::size_t at, std::size_t bytes) const;
  void copy_back(std::span<uint8_t> caller, std::size_t at, std::size_t bytes) const;

  alignas(8) uint8_t m_bytes[max_bytes] = {};
  int32_t m_size = 0;
  feature_type m_type = feature_type::unknown;
};

// The caller's feature record as far as its size word reaches; empty for a null record. A record
// shorter than its name field, or with an empty name, is refused by the callers.
std::span<uint8_t> feature_record_span(uint8_t* record);
bool has_feature_name(std::span<const uint8_t> record);

// A host block as a typed record: the caller's bytes are copied in, and back out, up to the smaller
// of the record's size and the bytes the caller has.
template <typename Block>
Block read_block(std::span<const uint8_t> bytes) {
  Block block{};
  std::memcpy(&block, bytes.data(), std::min(bytes.size(), sizeof(Block)));
  return block;
}
template <typename Block>
void write_block(std::span<uint8_t> bytes, const Block& block) {
  std::memcpy(bytes.data(), &block, std::min(bytes.size(), sizeof(Block)));
}

}  // namespace zyra

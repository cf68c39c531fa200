// The host data blocks the camera object converts itself: the frame-grabber geometry block (data
// kind 6) and the serial-port settings block (data kind 7) become the view's private extended
// parameters and back. Only positions and value sets are fixed here; the direct-grabber views give
// the values their meaning.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "module/request_dispatch.h"

namespace zyra {

// Data kinds of the set-data and get-data requests.
enum class data_kind : int32_t {
  region = 1,
  lut = 2,
  serial = 3,
  device_memory = 4,
  user_memory = 5,
  geometry = 6,
  serial_settings = 7,
  grabber_data = 8,
  device_feature = 9,
};

// One field of a host block and where it lies in the private block. An empty value set takes any
// value; `outside_as_zero` sends a value outside the set as 0 instead of refusing it.
struct block_field {
  size_t host_offset;
  size_t private_offset;
  std::span<const int32_t> allowed;
  bool outside_as_zero = false;
};

// The private extended parameter a host block becomes.
struct private_block_form {
  data_kind kind;
  uint32_t id;
  int32_t bytes;
  uint32_t set_mask;
  std::span<const block_field> fields;
};

extern const private_block_form geometry_block_form;
extern const private_block_form serial_settings_form;

// The host block's kind and size fit the form; ZYRAERR_INVALIDPARAM otherwise.
result check_host_block(const private_block_form& form, const wire_block& host);
// Fills the private block (header, mask and every field); ZYRAERR_INVALIDVALUE for a field outside
// its set, and then nothing is to be sent.
result host_to_private(const private_block_form& form, const wire_block& host, std::span<uint8_t> private_block);
// The header and mask a get sends.
void private_get_header(const private_block_form& form, std::span<uint8_t> private_block);
// Fills the host block from the view's answer; ZYRAERR_UNREACH for a value outside its set.
result private_to_host(const private_block_form& form, std::span<const uint8_t> private_block, const wire_block& host);

}  // namespace zyra

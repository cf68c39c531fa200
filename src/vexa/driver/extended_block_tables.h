// The extended parameter blocks of the VEXA cameras as data: for each block id its least size and
// one row per item (request bit, byte offset, camera command, kind). One walker reads and writes
// every block from these rows; the few items that combine several commands have hooks of their
// own in extended_blocks.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "vexa/commands/camera_state.h"

namespace zyra {

// The block ids, by the part of the camera they describe.
namespace ext_block {
inline constexpr uint32_t trigger = 0xC00181E1u;
inline constexpr uint32_t light_mode_window = 0xC00181E2u;  // the light mode and the window
inline constexpr uint32_t line_trigger = 0xC00281E3u;
inline constexpr uint32_t dual_exposure = 0xC00181E5u;
inline constexpr uint32_t dual_exposure2 = 0xC00281E5u;
inline constexpr uint32_t colour_gain = 0xC00281E6u;
inline constexpr uint32_t output_mode = 0xC00181E7u;
inline constexpr uint32_t readout_area = 0xC00181E8u;
inline constexpr uint32_t exposure_window = 0xC00181E9u;  // the exposure time, the window and the rate
inline constexpr uint32_t tdi = 0xC00181EAu;
inline constexpr uint32_t tdi2 = 0xC00281EAu;
inline constexpr uint32_t timing = 0xC00181EBu;
inline constexpr uint32_t timing3 = 0xC00381EBu;
inline constexpr uint32_t colour = 0xC00181ECu;
inline constexpr uint32_t camera_setup = 0xC00281EDu;        // modes, exposure, readout, window, gain and sensor
inline constexpr uint32_t light_mode_trigger = 0xC00181EEu;  // the light mode, the trigger connector and the rate
}  // namespace ext_block

// Byte offsets of the header that every block starts with.
inline constexpr size_t k_block_id_offset = 4;
inline constexpr size_t k_block_request_offset = 8;
inline constexpr size_t k_block_result_offset = 12;

// How an item's slot is read from its command and written to it.
enum class item_kind : uint8_t {
  letter,       // i32, the character code; a write takes the low byte
  number,       // i32, the adjusted integer value
  real,         // f64, seconds for a time command
  text,         // characters, cut to the field
  pair_h,       // "SHO" or "SHW": read as a number, written together in the order that keeps the window valid
  pair_v,       // "SVO" or "SVW", likewise
  triple,       // three i32 of three commands
  value_pair,   // "ADS": the value and its second value, two i32
  region5,      // "SAR": five i32
  noparam,      // sent as the bare name; no slot
  fixed_letter  // sends the row's letter; no slot
};

enum class item_access : uint8_t { read_write, read_only, write_only };

// The set hook of the block writes the item itself.
inline constexpr uint8_t k_set_by_hook = 0xFF;

using command_ref = command& (*)(vexa_camstate&);
using triple_ref = std::array<cmd_long*, 3> (*)(vexa_camstate&);

struct block_item {
  uint32_t bit = 0;
  uint32_t alsoBits = 0;  // further request bits that select the item; its result bit is still `bit`
  uint32_t offset = 0;
  item_kind kind = item_kind::number;
  command_ref command = nullptr;
  triple_ref triple = nullptr;
  item_access access = item_access::read_write;
  uint8_t setPass = 0;     // writes go pass by pass, each in row order
  uint32_t textBytes = 0;  // a text's field
  int32_t letter = 0;      // the letter a fixed-letter item sends
};

class block_walk;
using block_hook = void (*)(block_walk&);

struct block_table {
  uint32_t id = 0;
  uint32_t minimum = 0;  // bytes; a shorter block is left alone
  std::span<const block_item> items;
  block_hook beforeSet = nullptr;
  block_hook afterSet = nullptr;
  block_hook beforeGet = nullptr;
};

// The table of a block id; none for an id that no VEXA camera serves.
const block_table* find_block_table(uint32_t id);

// The gain item of the readout-area and camera-setup blocks: the fast-scan gain while "SSP" reads 'H'.
cmd_long& scan_speed_gain(vexa_camstate& camera);

// The colour gains ("YGN") and white levels ("YGW"), red, green and blue.
std::array<cmd_long*, 3> colour_gain_commands(vexa_camstate& camera);
std::array<cmd_long*, 3> white_level_commands(vexa_camstate& camera);

// Items of the colour block that its hooks write, by bit and byte.
namespace colour_item {
inline constexpr uint32_t offset_at = 16;  // "ADS", its second value at the next i32
inline constexpr uint32_t every_exposure_bits = 0x10 | 0x20;
inline constexpr uint32_t output_mode_bit = 0x80000;  // "OMD"
inline constexpr uint32_t output_mode_at = 108;
}  // namespace colour_item

}  // namespace zyra

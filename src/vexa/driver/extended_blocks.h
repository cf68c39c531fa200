// The extended parameter blocks through which a host reads and writes several camera settings in
// one request. A block names its id, the items the host asks for and, on return, the items done;
// each item is one camera command, sent and read through the command execution. A failed item
// only leaves its bit clear: the other items still go out, and the request itself succeeds.
#pragma once

#include <cstdint>
#include <span>

#include "base/wire_block.h"
#include "vexa/driver/command_execution.h"
#include "vexa/driver/extended_block_tables.h"

namespace zyra {

// What the host asks of a block: bit 0x1 writes it, bit 0x2 then reads it back.
enum class block_request : int32_t { set = 0x1, get = 0x2 };

// One request on one block: its bytes, its masks and the commands that carry its items.
class block_walk {
 public:
  block_walk(command_execution& commands, std::span<uint8_t> bytes);

  void set(const block_table& table);
  void get(const block_table& table);
  // The result mask goes back into the block.
  void finish();

  command_execution& commands() { return m_commands; }
  vexa_camstate& camera() { return m_commands.camera(); }
  block_masks& masks() { return m_masks; }
  template <typename T>
  T slot(uint32_t offset) const {
    return m_block.get<T>(offset);
  }
  template <typename T>
  void put(uint32_t offset, const T& value) {
    m_block.put(offset, value);
  }

 private:
  void set_item(const block_item& item);
  void get_item(const block_item& item);
  void set_pairs(std::span<const block_item> items);
  void set_text(cmd_text& cmd, const block_item& item);
  void set_region(cmd_SAR& cmd, const block_item& item);
  void set_time(cmd_real& cmd, const block_item& item);
  void get_text(cmd_text& cmd, const block_item& item);

  command_execution& m_commands;
  wire_block m_block;
  block_masks m_masks;
  bool m_pairsDone = false;
};

// Runs a request on a block whose id is served; a block shorter than its id's least size is left
// alone. False for an id that has no table.
bool run_extended_block(command_execution& commands, std::span<uint8_t> bytes, int32_t request);

// ---- the items that combine several commands ----
// The readout form of the timing block: frame transfer, line mode or area.
void read_readout_form(block_walk& walk);
void write_readout_form(block_walk& walk);
// The colour-gain block sends its gains and white levels even when they are unchanged.
void mark_colour_gains_dirty(block_walk& walk);
// The colour block's output mode, analogue offset and the three channel exposures.
void write_colour_exposures(block_walk& walk);
// The colour block's white-level sequence over the gains (and binnings, in its long form).
void write_white_balance_sequence(block_walk& walk);

}  // namespace zyra

#include "vexa/driver/extended_blocks.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "vexa/commands/time_text.h"

namespace zyra {
namespace {

// A letter item carries its letter in the low byte of its i32.
constexpr int32_t k_letter_byte = 0xFF;
// Characters below this one, and DEL, are control characters: a carriage return would end the
// command early and start another.
constexpr char k_first_printable = ' ';
constexpr char k_delete = '\x7F';

bool wants_read(const block_item& item) {
  return item.access != item_access::write_only && item.kind != item_kind::noparam &&
         item.kind != item_kind::fixed_letter;
}
bool wants_write(const block_item& item) {
  return item.access != item_access::read_only && item.setPass != k_set_by_hook;
}
bool is_pair(const block_item& item) { return item.kind == item_kind::pair_h || item.kind == item_kind::pair_v; }

}  // namespace

block_walk::block_walk(command_execution& commands, std::span<uint8_t> bytes) : m_commands(commands), m_block(bytes) {
  m_masks.requested = m_block.get<uint32_t>(k_block_request_offset);
  m_masks.done = m_block.get<uint32_t>(k_block_result_offset);
}

void block_walk::finish() { m_block.put(k_block_result_offset, m_masks.done); }

// ---- writing ----

void block_walk::set(const block_table& table) {
  if (table.beforeSet != nullptr) table.beforeSet(*this);
  uint8_t last_pass = 0;
  for (const block_item& item : table.items) {
    if (wants_write(item)) last_pass = std::max(last_pass, item.setPass);
  }
  for (uint8_t pass = 0; pass <= last_pass; ++pass) {
    for (const block_item& item : table.items) {
      if (item.setPass != pass || !wants_write(item)) continue;
      if (!is_pair(item)) {
        set_item(item);
      } else if (!m_pairsDone) {
        // Both windows go as one step, where the first of their items stands.
        set_pairs(table.items);
        m_pairsDone = true;
      }
    }
  }
  if (table.afterSet != nullptr) table.afterSet(*this);
}

void block_walk::set_item(const block_item& item) {
  vexa_camstate& camera = m_commands.camera();
  const auto number = [&](uint32_t at) { return slot<int32_t>(at); };
  switch (item.kind) {
    case item_kind::letter:
      if (auto* cmd = dynamic_cast<cmd_char*>(&item.command(camera)))
        m_commands.set_param_char(*cmd, m_masks, item.bit, number(item.offset) & k_letter_byte).ignore();
      return;
    case item_kind::fixed_letter:
      if (auto* cmd = dynamic_cast<cmd_char*>(&item.command(camera)))
        m_commands.set_param_char(*cmd, m_masks, item.bit, item.letter).ignore();
      return;
    case item_kind::number:
      if (auto* cmd = dynamic_cast<cmd_long*>(&item.command(camera)))
        m_commands.set_param_long(*cmd, m_masks, item.bit, number(item.offset)).ignore();
      return;
    case item_kind::real:
      if (auto* cmd = dynamic_cast<cmd_real*>(&item.command(camera))) set_time(*cmd, item);
      return;
    case item_kind::text:
      if (auto* cmd = dynamic_cast<cmd_text*>(&item.command(camera))) set_text(*cmd, item);
      return;
    case item_kind::triple: {
      const std::array<int32_t, 3> values{number(item.offset), number(item.offset + 4), number(item.offset + 8)};
      m_commands.set_param_long3(item.triple(camera), m_masks, item.bit, values).ignore();
      return;
    }
    case item_kind::value_pair:
      if (auto* cmd = dynamic_cast<cmd_ADS*>(&item.command(camera)))
        m_commands.set_param_long_pair(*cmd, m_masks, number(item.offset), number(item.offset + 4)).ignore();
      return;
    case item_kind::region5:
      if (auto* cmd = dynamic_cast<cmd_SAR*>(&item.command(camera))) set_region(*cmd, item);
      return;
    case item_kind::noparam:
      if (auto* cmd = dynamic_cast<cmd_noparam*>(&item.command(camera)))
        m_commands.send_param_noparam(*cmd, m_masks).ignore();
      return;
    case item_kind::pair_h:
    case item_kind::pair_v:
      return;
  }
}

// The horizontal window before the vertical one; each pair orders its own offset and width.
void block_walk::set_pairs(std::span<const block_item> items) {
  const auto pair_of = [&](item_kind kind) {
    std::array<const block_item*, 2> found{};
    size_t count = 0;
    for (const block_item& item : items) {
      if (item.kind == kind && count < found.size()) found[count++] = &item;
    }
    return count == found.size() ? found : std::array<const block_item*, 2>{};
  };
  if (const auto h = pair_of(item_kind::pair_h); h[0] != nullptr) {
    m_commands
        .set_param_subarray_h(m_masks, h[0]->bit, h[1]->bit, slot<int32_t>(h[0]->offset), slot<int32_t>(h[1]->offset))
        .ignore();
  }
  if (const auto v = pair_of(item_kind::pair_v); v[0] != nullptr) {
    m_commands
        .set_param_subarray_v(m_masks, v[0]->bit, v[1]->bit, slot<int32_t>(v[0]->offset), slot<int32_t>(v[1]->offset))
        .ignore();
  }
}

void block_walk::set_time(cmd_real& cmd, const block_item& item) {
  if (!m_masks.wants(item.bit | item.alsoBits)) return;
  const double value = slot<double>(item.offset);
  const bool sendable = dynamic_cast<cmd_time*>(&cmd) != nullptr ? time_fits_text(value) : std::isfinite(value);
  if (!sendable) return;
  m_commands.set_param_real(cmd, m_masks, item.bit, item.alsoBits, value).ignore();
}

// The host's text ends at its first zero or at the field's end, whichever comes first.
void block_walk::set_text(cmd_text& cmd, const block_item& item) {
  if (!m_masks.wants(item.bit)) return;
  std::string text;
  for (uint32_t at = 0; at < item.textBytes; ++at) {
    const char c = slot<char>(item.offset + at);
    if (c == '\0') break;
    if (c < k_first_printable || c == k_delete) return;
    text += c;
  }
  m_commands.set_param_text(cmd, m_masks, item.bit, text).ignore();
}

// The area command sends only an area that is pending, so the host's area is made pending first
// and goes out at once; a refused one gives way to what was pending before, so that it does not
// come back at the next capture start.
void block_walk::set_region(cmd_SAR& cmd, const block_item& item) {
  if (!m_masks.wants(item.bit)) return;
  const auto number = [&](uint32_t at) { return slot<int32_t>(item.offset + at); };
  const sar_area area{.hpos = number(0),
                      .vpos = number(sizeof(int32_t)),
                      .hsize = number(2 * sizeof(int32_t)),
                      .vsize = number(3 * sizeof(int32_t)),
                      .binning = number(4 * sizeof(int32_t))};
  if (!cmd.is_writable() || !cmd.is_valid(area)) return;
  const bool was_pending = cmd.is_pending();
  const bool was_dirty = cmd.m_state.has(cmd_state::dirty);
  const sar_area pending_before = cmd.pending();
  m_commands.store_region5_pending(cmd, area);
  if (m_commands.set_param_region5(cmd, m_masks, area).succeeded()) return;
  if (was_pending) {
    cmd.set_pending(pending_before);
  } else {
    cmd.m_state.clear(cmd_state::pending);
  }
  cmd.m_state.set(cmd_state::dirty, was_dirty);
}

// ---- reading ----

void block_walk::get(const block_table& table) {
  if (table.beforeGet != nullptr) table.beforeGet(*this);
  for (const block_item& item : table.items) {
    if (wants_read(item) && m_masks.wants(item.bit | item.alsoBits)) get_item(item);
  }
}

void block_walk::get_item(const block_item& item) {
  vexa_camstate& camera = m_commands.camera();
  switch (item.kind) {
    case item_kind::letter:
      if (auto* cmd = dynamic_cast<cmd_char*>(&item.command(camera))) {
        int32_t letter = 0;
        if (m_commands.get_param_int(*cmd, m_masks, item.bit, letter).succeeded()) put(item.offset, letter);
      }
      return;
    case item_kind::number:
    case item_kind::pair_h:
    case item_kind::pair_v:
      if (auto* cmd = dynamic_cast<cmd_long*>(&item.command(camera))) {
        int32_t value = 0;
        if (m_commands.get_param_long(*cmd, m_masks, item.bit, item.alsoBits, value).succeeded())
          put(item.offset, value);
      }
      return;
    case item_kind::real:
      if (auto* cmd = dynamic_cast<cmd_real*>(&item.command(camera))) {
        double value = 0;
        if (m_commands.get_param_real(*cmd, m_masks, item.bit, item.alsoBits, value).succeeded())
          put(item.offset, value);
      }
      return;
    case item_kind::text:
      if (auto* cmd = dynamic_cast<cmd_text*>(&item.command(camera))) get_text(*cmd, item);
      return;
    case item_kind::triple: {
      std::array<int32_t, 3> values{};
      if (m_commands.get_param_long3(item.triple(camera), m_masks, item.bit, values).failed()) return;
      for (size_t i = 0; i < values.size(); ++i) put(item.offset + static_cast<uint32_t>(4 * i), values[i]);
      return;
    }
    case item_kind::value_pair:
      if (auto* cmd = dynamic_cast<cmd_ADS*>(&item.command(camera))) {
        int32_t value = 0;
        int32_t second = 0;
        if (m_commands.get_param_long_pair(*cmd, m_masks, value, second).failed()) return;
        put(item.offset, value);
        put(item.offset + 4, second);
      }
      return;
    case item_kind::region5:
      if (auto* cmd = dynamic_cast<cmd_SAR*>(&item.command(camera))) {
        sar_area area;
        if (m_commands.get_param_region5(*cmd, m_masks, area).failed()) return;
        const std::array<int32_t, 5> values{area.hpos, area.vpos, area.hsize, area.vsize, area.binning};
        for (size_t i = 0; i < values.size(); ++i) put(item.offset + static_cast<uint32_t>(4 * i), values[i]);
      }
      return;
    case item_kind::noparam:
    case item_kind::fixed_letter:
      return;
  }
}

// The text with its terminator, cut to the field; bytes beyond what the text fills keep theirs.
void block_walk::get_text(cmd_text& cmd, const block_item& item) {
  std::string field(item.textBytes, '\0');
  for (uint32_t at = 0; at < item.textBytes; ++at) field[at] = slot<char>(item.offset + at);
  if (m_commands.get_param_text(cmd, m_masks, item.bit, field).failed()) return;
  for (uint32_t at = 0; at < item.textBytes; ++at) put(item.offset + at, field[at]);
}

bool run_extended_block(command_execution& commands, std::span<uint8_t> bytes, int32_t request) {
  const wire_block block(bytes);
  const block_table* table = find_block_table(block.get<uint32_t>(k_block_id_offset));
  if (table == nullptr) return false;
  // A block too short for its items is left as it is; the request still succeeds.
  if (bytes.size() < table->minimum) return true;
  block_walk walk(commands, bytes);
  if ((request & static_cast<int32_t>(block_request::set)) != 0) walk.set(*table);
  if ((request & static_cast<int32_t>(block_request::get)) != 0) walk.get(*table);
  walk.finish();
  return true;
}

// ---- the timing block's readout form ----

namespace {

constexpr uint32_t k_readout_form_bit = 0x1;
constexpr uint32_t k_readout_form_offset = 16;

enum class readout_form : int32_t { area = 0, line = 1, frame_transfer = 2 };

// The letters that select each form: "FMD" first, then "SMD".
struct readout_form_letters {
  int32_t frameMode;
  int32_t sensorMode;
};
constexpr readout_form_letters k_readout_forms[] = {
    {.frameMode = 'F', .sensorMode = 'N'},
    {.frameMode = 'F', .sensorMode = 'L'},
    {.frameMode = 'O', .sensorMode = 'A'},
};

}  // namespace

void read_readout_form(block_walk& walk) {
  if (!walk.masks().wants(k_readout_form_bit)) return;
  const vexa_camstate& camera = walk.camera();
  readout_form form = readout_form::area;
  if (camera.m_cmdFMD.get_effectivevalue() == 'O') {
    form = readout_form::frame_transfer;
  } else if (camera.m_cmdSMD.get_effectivevalue() == 'L') {
    form = readout_form::line;
  }
  walk.put(k_readout_form_offset, static_cast<int32_t>(form));
  walk.masks().done |= k_readout_form_bit;
}

void write_readout_form(block_walk& walk) {
  if (!walk.masks().wants(k_readout_form_bit)) return;
  const int32_t form = walk.slot<int32_t>(k_readout_form_offset);
  if (form < 0 || form >= static_cast<int32_t>(std::size(k_readout_forms))) return;
  const readout_form_letters& letters = k_readout_forms[form];
  vexa_camstate& camera = walk.camera();
  command_execution& commands = walk.commands();
  if (!camera.m_cmdFMD.is_writable() || !camera.m_cmdSMD.is_writable()) return;
  if (commands.set_command_char(camera.m_cmdFMD, letters.frameMode).failed()) return;
  if (commands.set_command_char(camera.m_cmdSMD, letters.sensorMode).failed()) return;
  walk.masks().done |= k_readout_form_bit;
}

// ---- the colour blocks ----

namespace {

// The analogue offset's value and its second value.
constexpr uint32_t k_offset_at = colour_item::offset_at;
constexpr uint32_t k_offset_second_at = colour_item::offset_at + sizeof(int32_t);
// The exposure of each channel, and the two bits that ask for all three.
constexpr std::array<uint32_t, 3> k_channel_exposure_bits{0x2, 0x4, 0x8};
constexpr std::array<uint32_t, 3> k_channel_exposure_offsets{24, 28, 32};
constexpr uint32_t k_exposure_result_bits = 0x2 | 0x4 | 0x8 | 0x10 | 0x20;
// The white-level sequence, and its long form over the binnings.
constexpr uint32_t k_white_sequence_bit = 0x10000000;
constexpr uint32_t k_white_sequence_long_bit = 0x20000000;
// The output mode in which the camera takes no analogue offset.
constexpr int32_t k_planar_output = 'P';
// The sensor mode under which the long sequence steps the binning.
constexpr int32_t k_binned_sensor_mode = 'S';
constexpr int32_t k_sequence_gains[] = {0, 1, 2};
constexpr int32_t k_sequence_binnings[] = {1, 2, 4, 8};

std::array<cmd_long*, 3> channel_exposures(vexa_camstate& c) { return {&c.m_cmdSHTR, &c.m_cmdSHTG, &c.m_cmdSHTB}; }

void write_output_mode(block_walk& walk) {
  const int32_t letter = walk.slot<int32_t>(colour_item::output_mode_at) & k_letter_byte;
  walk.commands().set_param_char(walk.camera().m_cmdOMD, walk.masks(), colour_item::output_mode_bit, letter).ignore();
}

void write_offset(block_walk& walk) {
  walk.commands()
      .set_param_long_pair(walk.camera().m_cmdADS, walk.masks(), walk.slot<int32_t>(k_offset_at),
                           walk.slot<int32_t>(k_offset_second_at))
      .ignore();
}

// The three exposures go together, through "MST" where the camera takes them so, else one
// "SHT" after the other; a refused one stops the rest.
void write_channel_exposures(block_walk& walk) {
  vexa_camstate& camera = walk.camera();
  command_execution& commands = walk.commands();
  const block_masks& masks = walk.masks();
  const std::array<cmd_long*, 3> exposures = channel_exposures(camera);
  cmd_rgblong::values values{};
  if (camera.m_mstFlags.has(mst_option::last_written_by_mst)) {
    values = camera.m_cmdMST.get_values();
  } else {
    for (size_t i = 0; i < values.size(); ++i) values[i] = exposures[i]->get_adjustedvalue();
  }
  for (size_t i = 0; i < values.size(); ++i) {
    if (masks.wants(k_channel_exposure_bits[i] | colour_item::every_exposure_bits))
      values[i] = walk.slot<int32_t>(k_channel_exposure_offsets[i]);
  }
  const bool through_mst = camera.m_mstFlags.has(mst_option::always_mst) || camera.is_internal_mode();
  result sent = ZYRA_OK;
  if (through_mst) {
    sent = commands.set_command_triple(camera.m_cmdMST, values);
  } else {
    for (size_t i = 0; i < values.size() && sent.succeeded(); ++i)
      sent = commands.set_command_value(*exposures[i], values[i]);
  }
  if (sent.failed()) return;
  camera.m_mstFlags.set(mst_option::last_written_by_mst, through_mst);
  walk.masks().done |= masks.requested & k_exposure_result_bits;
}

// The white levels of each gain, as the camera holds them now, are written again gain by gain
// (and, in the long form, binning by binning), so that the camera stores them for each. True
// when every send succeeded.
bool run_white_sequence(block_walk& walk, bool long_form) {
  vexa_camstate& camera = walk.camera();
  command_execution& commands = walk.commands();
  const std::array<cmd_long*, 3> levels = white_level_commands(camera);
  std::array<int32_t, 3> held{};
  for (size_t i = 0; i < levels.size(); ++i) {
    if (commands.query_command(*levels[i]).failed()) return false;
    held[i] = levels[i]->get_adjustedvalue();
  }
  const int32_t gain = camera.m_cmdCEG.get_adjustedvalue();
  bool all_sent = true;
  const auto note = [&](result sent) { all_sent = all_sent && sent.succeeded(); };
  const auto over_gains = [&] {
    for (int32_t step : k_sequence_gains) {
      note(commands.set_command_value(camera.m_cmdCEG, step));
      for (size_t i = 0; i < levels.size(); ++i) {
        levels[i]->m_state.set(cmd_state::dirty);
        note(commands.set_command_value(*levels[i], held[i]));
      }
    }
  };
  if (long_form) {
    const int32_t binning = camera.m_cmdSPX.get_adjustedvalue();
    const int32_t sensor_mode = camera.m_cmdSMD.get_effectivevalue();
    note(commands.set_command_char(camera.m_cmdSMD, k_binned_sensor_mode, true));
    for (int32_t step : k_sequence_binnings) {
      note(commands.set_command_value(camera.m_cmdSPX, step));
      over_gains();
    }
    note(commands.set_command_value(camera.m_cmdSPX, binning));
    note(commands.set_command_char(camera.m_cmdSMD, sensor_mode, true));
  } else {
    over_gains();
  }
  note(commands.set_command_value(camera.m_cmdCEG, gain));
  return all_sent;
}

}  // namespace

void mark_colour_gains_dirty(block_walk& walk) {
  vexa_camstate& camera = walk.camera();
  for (cmd_long* cmd : colour_gain_commands(camera)) cmd->m_state.set(cmd_state::dirty);
  for (cmd_long* cmd : white_level_commands(camera)) cmd->m_state.set(cmd_state::dirty);
}

// When the output leaves 'P', the offset is written while the output still is 'P'.
void write_colour_exposures(block_walk& walk) {
  const block_masks& masks = walk.masks();
  const int32_t letter = walk.slot<int32_t>(colour_item::output_mode_at) & k_letter_byte;
  const bool offset_first = masks.wants(colour_item::output_mode_bit) && letter != k_planar_output &&
                            walk.camera().m_cmdOMD.get_effectivevalue() == k_planar_output;
  if (offset_first) {
    write_offset(walk);
    write_output_mode(walk);
  } else {
    write_output_mode(walk);
    write_offset(walk);
  }
  write_channel_exposures(walk);
}

void write_white_balance_sequence(block_walk& walk) {
  if (!walk.masks().wants(k_white_sequence_bit)) return;
  const bool long_form = walk.masks().wants(k_white_sequence_long_bit);
  if (!run_white_sequence(walk, long_form)) return;
  walk.masks().done |= k_white_sequence_bit | (long_form ? k_white_sequence_long_bit : 0);
}

}  // namespace zyra

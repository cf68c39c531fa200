// What the driver's groups, parameter blocks and capture path do with a camera command: check a
// value against the command object, skip a send that would change nothing, format the text, run it
// through the command channel with retries, let the command judge the reply, keep the accepted
// value and raise the command's feature groups in the view. Groups never format serial text.
//
// Two kinds of call: the `set_`/`send_` ones send now; the `store_` ones only mark a value
// pending, and the pending flush sends it before the next capture. The order of sends is the
// camera's behaviour, so a caller picks one or the other on purpose.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "vexa/commands/camera_state.h"
#include "vexa/driver/command_channel.h"

namespace zyra {

class change_groups;

// The request mask of a caller's parameter block and the mask of the items done.
struct block_masks {
  uint32_t requested = 0;
  uint32_t done = 0;
  bool wants(uint32_t bits) const { return (requested & bits) != 0; }
};

// Request bits of the parameter-block items that always use the same one.
inline constexpr uint32_t k_param_region_bit = 0x100;
inline constexpr uint32_t k_param_noparam_bit = 0x100;
inline constexpr uint32_t k_param_pair_bit = 0x1;

class command_execution {
 public:
  command_execution(command_channel& channel, vexa_camstate& camera, change_groups& changes);
  command_execution(const command_execution&) = delete;
  command_execution& operator=(const command_execution&) = delete;

  // --- sent now ---
  // Runs a formatted set text with the command's retries and reply check.
  result execute_command(command& cmd, std::string_view text);
  result set_command_char(cmd_char& cmd, int32_t letter, bool force = false);
  result set_command_value(cmd_long& cmd, int32_t value);
  result set_command_real(cmd_real& cmd, double value);
  result set_command_text(cmd_textlist& cmd, std::string_view text);
  result set_command_pair(cmd_long2& cmd, int32_t first, int32_t second);
  result set_command_triple(cmd_rgblong& cmd, const cmd_rgblong::values& values);
  result set_command_quad(cmd_long4& cmd, const cmd_long4::values& values);
  // "SDH", "SDV": view-1 offset, view-2 offset, view-1 size, view-2 size.
  result set_command_rect(cmd_SDHV& cmd, const cmd_SDHV::values& values);
  result set_command_region5(cmd_SAR& cmd, const sar_area& area);
  result set_command_hexbytes(cmd_DMX& cmd, std::span<const uint8_t> bytes);
  // Entry `entry` (1 to the command's tables) of a lookup curve.
  result set_command_pairlist(cmd_LTD& cmd, int32_t entry, std::span<const ltd_point> points);
  result send_command_noparam(cmd_noparam& cmd);
  // Every part of the line map, in order; the answer of the last part sent.
  result send_multipart(cmd_MBS& cmd);

  // --- marked pending, sent by the pending flush ---
  void store_command_value(cmd_long& cmd, int32_t value);
  void store_command_char(cmd_char& cmd, int32_t letter);
  void store_region5_pending(cmd_SAR& cmd, const sar_area& area);

  // --- read from the camera ---
  // The value query; an answer younger than the query interval is reused.
  result query_command(command& cmd);
  // The range, then the default of a writable command or the value of a readable one.
  result sync_command(command& cmd, bool force = false);
  result sync_command_channels(command& cmd);
  // Synchronises "WBL L" and records which white-balance levels the camera tells apart.
  result probe_wbl_modes();
  // Polls the status of a background ("BGP", "BGD" in integer form) or shading ("SHP", "SHD")
  // calibration until it ends, within the command's reply time-out.
  result wait_calibration(command& calibration);

  // --- parameter-block items: nothing happens unless one of the item's bits is requested; an
  // item done sets its (first) bit in the done mask ---
  result get_param_int(cmd_char& cmd, block_masks& masks, uint32_t bit, int32_t& out);
  result get_param_long(cmd_long& cmd, block_masks& masks, uint32_t bit, uint32_t other_bit, int32_t& out);
  result get_param_real(cmd_real& cmd, block_masks& masks, uint32_t bit, uint32_t other_bit, double& out);
  result get_param_real2(cmd_real& cmd, block_masks& masks, uint32_t bit, double& out);
  // The text with its terminator, cut to the field: a text that fills it has none.
  result get_param_text(cmd_text& cmd, block_masks& masks, uint32_t bit, std::span<char> field);
  result get_param_region5(cmd_SAR& cmd, block_masks& masks, sar_area& out);
  result get_param_long_pair(cmd_ADS& cmd, block_masks& masks, int32_t& value, int32_t& second);
  result get_param_long3(const std::array<cmd_long*, 3>& cmds, block_masks& masks, uint32_t bit,
                         std::array<int32_t, 3>& out);
  result set_param_char(cmd_char& cmd, block_masks& masks, uint32_t bit, int32_t letter);
  result set_param_long(cmd_long& cmd, block_masks& masks, uint32_t bit, int32_t value);
  result set_param_text(cmd_text& cmd, block_masks& masks, uint32_t bit, std::string_view text);
  result set_param_real(cmd_real& cmd, block_masks& masks, uint32_t bit, uint32_t other_bit, double value);
  result set_param_region5(cmd_SAR& cmd, block_masks& masks, const sar_area& area);
  result send_param_noparam(cmd_noparam& cmd, block_masks& masks);
  result set_param_long_pair(cmd_ADS& cmd, block_masks& masks, int32_t value, int32_t second);
  result set_param_long3(const std::array<cmd_long*, 3>& cmds, block_masks& masks, uint32_t bit,
                         const std::array<int32_t, 3>& values);
  // "SHO" and "SHW" (and "SVO" and "SVW") together, in the order that keeps the window valid.
  result set_param_subarray_h(block_masks& masks, uint32_t offset_bit, uint32_t width_bit, int32_t offset,
                              int32_t width);
  result set_param_subarray_v(block_masks& masks, uint32_t offset_bit, uint32_t width_bit, int32_t offset,
                              int32_t width);

  // Minimum age in ms of a cached query answer; 0 always asks.
  void set_query_interval(int32_t ms) { m_queryIntervalMs = ms; }
  int32_t query_interval() const { return m_queryIntervalMs; }

  // Raises the command's value groups and attribute groups in the view's change masks.
  void merge_masks(const command& cmd);

  command_channel& channel() { return m_channel; }
  vexa_camstate& camera() { return m_camera; }

 private:
  result send_checked(command& cmd, std::string_view text, bool note_busy, bool clear_dirty);
  result read_range(command& cmd);
  result sync_one_channel(command& cmd, int32_t channel, bool set_default);
  bool channels_agree(command& cmd) const;
  result reset_to_channel0(command& cmd);
  result send_ordered_window(cmd_long& offset_cmd, cmd_long& width_cmd, block_masks& masks, uint32_t offset_bit,
                             uint32_t width_bit, int32_t offset, int32_t width);

  command_channel& m_channel;
  vexa_camstate& m_camera;
  change_groups& m_changes;
  int32_t m_queryIntervalMs = 0;
};

}  // namespace zyra

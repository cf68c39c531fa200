// "DXS": one flag per element of a map (defect or extraction cells), exchanged as the changes
// against the camera's map in a 64-letter code: one letter per four elements, runs of unchanged or
// all-changed groups as counted letters, "." or "_" for the rest of the map.
#pragma once

#include <span>
#include <vector>

#include "vexa/commands/command.h"

namespace zyra {

class cmd_DXS : public command {
 public:
  static constexpr std::string_view k_alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz._";
  static constexpr int32_t k_element_bytes = 4;
  static constexpr int32_t k_rows = 4;

  cmd_DXS();

  std::string format_set() const override { return {}; }
  // The map has no default to send.
  std::optional<std::string> format_setdefault() const override { return std::nullopt; }
  result parse_value(std::string_view reply) override { return check_replyhead(reply); }

  void set_mapsize(int32_t bytes);
  void clear_map() { m_flags.assign(m_flags.size(), 0); }
  // The change code of the image data against the map; none when the data is shorter than the
  // map's rows.
  std::optional<std::string> encode_map(std::span<const uint8_t> image) const;
  std::optional<std::string> format_map(std::span<const uint8_t> image) const;
  // Toggles the flags that the camera's reply names as changed; a reply of another command
  // changes nothing.
  result decode_map(std::string_view reply);
  // "DXS .": the camera's word for no change.
  bool text_matches(std::string_view text) const;

  std::span<const uint8_t> flag_map() const { return m_flags; }
  int32_t map_bytes() const { return m_mapBytes; }
  // The pixels of one flag: bytes across and rows down.
  int32_t horizontal_unit() const { return m_elementBytes; }
  int32_t vertical_unit() const { return m_rows; }

  bool m_longRunMode = false;

 private:
  bool element_set(std::span<const uint8_t> image, size_t element) const;

  int32_t m_mapBytes = 0;
  int32_t m_elementBytes = k_element_bytes;
  int32_t m_rows = k_rows;
  std::vector<uint8_t> m_flags;  // one 0 or 1 per element
};

// Writes a run of `groups` four-element groups, all unchanged (`set` false) or all changed.
void encode_base62_digit(std::string& text, bool set, int64_t groups, bool long_runs);

}  // namespace zyra

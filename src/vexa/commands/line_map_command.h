// "MBS": a map of sensor lines as free ('D'), inside a marked span ('S') or ending one ('R'), sent
// as run-length text ("2D2S1R5D") in parts the camera can take.
#pragma once

#include "vexa/commands/command.h"

namespace zyra {

class cmd_MBS : public command {
 public:
  static constexpr char k_free = 'D';
  static constexpr char k_span = 'S';
  static constexpr char k_span_end = 'R';
  // Longest part the camera takes, head included.
  static constexpr size_t k_part_limit = 256;

  cmd_MBS();

  std::string format_set() const override { return {}; }
  // Every cell free.
  std::optional<std::string> format_setdefault() const override;
  result parse_value(std::string_view reply) override { return check_replyhead(reply); }

  void set_cellcount(int32_t count);
  int32_t cellcount() const { return static_cast<int32_t>(m_working.size()); }
  void commit() { m_committed = m_working; }
  void revert() { m_working = m_committed; }
  void clear_cells() { m_working.assign(m_working.size(), k_free); }
  // Marks a span of free cells; false, with nothing changed, when a cell is taken or outside.
  bool mark_span(int32_t start, int32_t count);
  void set_pendingflag(int32_t on) { m_state.set(cmd_state::pending, (on & 1) != 0); }
  // The run-length text of the working cells when it is no longer than `limit`.
  std::optional<std::string> encode_cells(size_t limit) const;
  // Part n of the set text; answers the number of parts, or 0 when there is no part n.
  int32_t format_part(int32_t n, std::string& text) const;
  // The number of cells a run-length text covers.
  static int32_t count_cells(std::string_view text);
  std::string_view cells() const { return m_working; }

 private:
  std::string run_length_text() const;
  std::string m_committed;
  std::string m_working;
};

}  // namespace zyra

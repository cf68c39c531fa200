// The base of every VEXA command object: one three-letter camera command (some with a sub-name, as
// "CAI H"), its suffix, how the camera answers a range query, its state word and the feature groups
// it dirties. The objects format texts and check replies; the view sends them and appends the
// carriage return.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/flags.h"
#include "base/result.h"
#include "base/text_parse.h"
#include "vexa/commands/reply_cursor.h"
#include "viewcore/property_ids.h"

namespace zyra {

// The state word of a command.
enum class cmd_state : uint32_t {
  readable = 0x1,        // the camera answers the value query
  writable = 0x2,        // a value may be sent
  volatile_value = 0x4,  // changes on the camera's side: re-queried before it is reported, always sent
  initial_mark_a = 0x8,  // the three initial marks: no code interprets them
  initial_mark_b = 0x10,
  initial_mark_c = 0x20,
  query_only = 0x40,      // kept in camera memory: synchronisation reads it back instead of sending the default
  reread = 0x80,          // the view and the timing code re-read this command (query, then clear)
  step_rounding = 0x100,  // integers: the adjusted value is clamped and raised onto the step grid
  always_send = 0x200,    // an action (calibration, start): sent even with an unchanged value
  acquisition = 0x400,    // affects acquisition; handed to the sender as its acquisition flag
  pending = 0x800,        // a locally set value waits to be sent
  dirty = 0x1000,         // must be sent again even when unchanged; cleared by the next send
  keep_value = 0x2000,    // integers: a reply is accepted but the value is not replaced
  value_list = 0x4000,    // integers: the value is a comma-separated list
  range_reread = 0x10000  // the setup and the view mark a command to be sent again with its range
};
ZYRA_FLAG_ENUM(cmd_state);

// Per-command options.
enum class cmd_option : uint32_t {
  view_mark = 0x1,      // the view's own mark on single commands (`is_state_flag_set`)
  shrink_needed = 0x2,  // "SAR": the new area needs the shrinking commands first
  shrink_done = 0x4,    // "SAR": those commands went out
  round_to_step = 0x8,  // a real read from the camera is rounded to the step
  echo_mark = 0x10,     // a reply may begin with the camera's echo of "?"
  fixed_default = 0x20  // the default or step comes from the model, not from the camera
};
ZYRA_FLAG_ENUM(cmd_option);

// Synchronisation options.
enum class sync_option : uint32_t {
  no_default_unless_forced = 0x1  // a write-only command sends its default only on a forced synchronisation
};
ZYRA_FLAG_ENUM(sync_option);

// How the camera answers a range query.
enum class range_dialect : int32_t {
  none = 0,          // no range query is sent
  percent = 1,       // "%NAME": minimum and maximum
  question = 2,      // "NAME ?": minimum and maximum
  percent_four = 3,  // "%NAME": minimum, maximum, step and default
};

// The value a command carries, one per class.
enum class command_kind : int32_t {
  no_param = 1,
  letter = 2,
  text = 3,
  integer = 4,
  real = 5,
  colour_planes = 6,
  subarray_rect = 7,
  run_length = 8,
  region_table = 9,
  two_integers = 10,
  integer_real = 11,
  four_integers = 12,
  five_integers = 13,
  flag_map = 15,
  integer_pairs = 16,
  hex_bytes = 17,
};

// A command that dirties no feature group of the view.
inline constexpr flags<prop_group> no_groups{};

class command {
 public:
  static constexpr int32_t k_default_retries = 3;

  virtual ~command() = default;
  command(const command&) = delete;
  command& operator=(const command&) = delete;

  // The set text of the current value.
  virtual std::string format_set() const = 0;
  // "?" + name + suffix.
  virtual std::string format_query() const;
  // The range query of the dialect; none in dialect 0.
  virtual std::optional<std::string> format_rangequery() const;
  // The set text of the default; none for a command that has no default to send.
  virtual std::optional<std::string> format_setdefault() const = 0;
  // Checks the camera's answer to a set text.
  virtual result check_setreply(std::string_view reply) const;
  int32_t set_replywait(int32_t ms);
  int32_t get_replywait() const { return m_replyWaitMs; }
  // The view's own query, echoed back by the camera.
  virtual bool is_queryecho(std::string_view text) const;
  // Checks the reply head and stores the value.
  virtual result parse_value(std::string_view reply) = 0;
  // Checks the head of a range reply and moves the cursor past it; the subclasses read the numbers.
  virtual result parse_rangereply(reply_cursor& cursor);
  double get_busytime() const { return m_busyTime; }
  virtual int32_t get_channelcount() const { return 0; }

  // The head check that every value reply passes first.
  result check_replyhead(std::string_view reply) const;

  std::string_view name() const { return m_name; }
  std::string_view suffix() const { return m_suffix; }
  // A model whose channels carry other names than the command's own, or that names none.
  void set_suffix(std::string_view suffix) { m_suffix = suffix; }
  command_kind kind() const { return m_kind; }

  bool is_readable() const { return m_state.has(cmd_state::readable); }
  bool is_writable() const { return m_state.has(cmd_state::writable); }
  bool is_supported() const { return m_state.has_any(cmd_state::readable | cmd_state::writable); }
  bool is_pending() const { return m_state.has(cmd_state::pending); }
  void set_memory_flag(int32_t on) { m_state.set(cmd_state::query_only, (on & 1) != 0); }
  void set_supported() { m_state |= cmd_state::readable | cmd_state::writable; }
  // The view's mark on a single command.
  bool is_state_flag_set() const { return m_options.has(cmd_option::view_mark); }
  void clear_state_flag() { m_options.clear(cmd_option::view_mark); }

  atomic_flags<cmd_state> m_state;  // a stop on the copy worker changes it while the host's updates read it
  range_dialect m_dialect = range_dialect::none;
  flags<sync_option> m_syncOptions;
  int32_t m_allChannels = 0;  // channel commands: all channels may be synchronised through channel 0
  flags<cmd_option> m_options;
  int32_t m_replyWaitMs = 0;  // extra ms the camera needs before it answers
  int32_t m_retryCount = k_default_retries;
  double m_busyTime = 0;           // seconds the camera stays busy after a successful send
  flags<prop_group> m_changeMask;  // feature groups dirtied in the view's first change-mask word
  flags<prop_group> m_changeMask2;
  int64_t m_lastAnswerMs = 0;  // clock time of the last successful value query

 protected:
  command(std::string_view name, std::string_view suffix, command_kind kind, flags<prop_group> groups);

  // True when a set must go out whatever the value: write-only, volatile, pending, dirty or an action.
  bool must_send() const;
  // The cursor after "?" (when echoes are allowed) and the name, once the head check passed.
  reply_cursor value_cursor(std::string_view reply) const;
  // Past the name, the suffix when it stands right after the name, and one separator.
  std::optional<reply_cursor> value_start(std::string_view reply) const;
  // The reply without the camera's echo of "?".
  std::string_view strip_echo(std::string_view reply) const;

  // Channel classes point the suffix at their own text.
  std::string m_suffix;

 private:
  std::string_view m_name;
  command_kind m_kind;
};

// The state word of a command that may be missing; a missing one counts as unsupported.
inline uint32_t command_state(const command* cmd) { return cmd ? cmd->m_state.value() : 0; }

// Number formatting shared by the command texts: the camera reads plain ASCII, whatever the locale
// (`append_int` writes decimal integers).
void append_hex(std::string& text, uint32_t value, int min_digits);
// "%f": six decimals.
void append_fixed6(std::string& text, double value);

}  // namespace zyra

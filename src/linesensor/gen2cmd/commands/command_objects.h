// The command objects of the line sensors that take two-letter commands: one object per camera
// command, which formats the query and set texts, reads the camera's replies into the values it keeps
// and carries the limits of the camera's model. The objects never talk to the camera; the view's
// transport sends their texts (adding the carriage return) and hands the replies back.
//
// Every typed command offers the same steps for a set: `validate` the request against the limits,
// ask `needs_send`, `format_set` the text, and after the camera accepted it `store` the request as
// the camera's values (`store_unsent` when nothing had to go out).
#pragma once

#include <array>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/flags.h"
#include "base/result.h"
#include "linesensor/gen2cmd/commands/command_values.h"
#include "viewcore/property_ids.h"

namespace zyra {

// The status word of a command.
enum class cmd2_status : uint32_t {
  readable = 0x1,        // the query is sent to refresh the value
  writable = 0x2,        // the set text may be sent
  volatile_value = 0x4,  // never trusted from the cache: re-read before use, and a set always goes out
  needs_device = 0x8,    // copied into the property: writes need a ready camera
  ready_access = 0x10,   // copied into the property: writable while a capture is prepared
  busy_access = 0x20,    // copied into the property: writable while a capture runs
  via_source = 0x40,     // the value arrives in the reply to the source command's query
  stale = 0x80,          // the view reads the value again before it uses it
  always_send = 0x100,   // a set is never skipped; also the mark of a model capability
  resend = 0x400,        // a set must go out
  resend_once = 0x800,   // a set must go out; cleared once the camera accepted a set
};
ZYRA_FLAG_ENUM(cmd2_status);

inline constexpr flags<cmd2_status> cmd2_present = cmd2_status::readable | cmd2_status::writable;

// Options of a command.
enum class cmd2_option : uint32_t {
  apply_at_init = 0x1,   // the pending values become current at the end of the camera's initialisation
  resend_in_area = 0x2,  // sent again with its current values once the sensor is in area mode
};
ZYRA_FLAG_ENUM(cmd2_option);

// The class of a command.
enum class cmd2_kind : int32_t {
  no_param = 1,
  one_int = 2,
  two_ints = 3,
  three_ints = 4,
  four_ints = 5,
  time = 6,
  test_pattern = 7,
  calib_method = 8,
  line_rate = 9,
  zigzag = 10,
  column_spans = 11,
  memory_table = 12,
  region_array = 13,
  lookup = 14,
  line_delay = 15,
};

// How the camera is asked for the value.
enum class cmd2_access : int32_t {
  no_query = 1,       // the command has no query of its own
  query = 2,          // the camera answers the query text
  indexed_query = 3,  // the query carries an index ("BJ")
};

// The NAK character with which the camera refuses a command.
inline constexpr char k_camera_nak = '\x15';
// True when the reply is the camera's refusal.
inline bool is_refusal(std::string_view reply) { return !reply.empty() && reply.front() == k_camera_nak; }
// The longest command text; the transport's buffers hold one more character.
inline constexpr std::size_t k_command_text_limit = 127;

class xcommand2 {
 public:
  static constexpr int32_t k_default_tries = 3;

  virtual ~xcommand2() = default;
  xcommand2(const xcommand2&) = delete;
  xcommand2& operator=(const xcommand2&) = delete;

  int32_t set_replywait(int32_t ms);
  int32_t get_replywait() const { return m_replyWaitMs; }
  // The query text; empty for a command without a query.
  virtual std::string format_query() const;
  // The set text of the pending values; ZYRAERR_UNREACH for a command without a set form.
  virtual result format_pendingset(std::string& text) const = 0;
  // ZYRAERR_WRONGHANDSHAKE when the camera refused the set.
  virtual result check_setreply(std::string_view reply) const;
  // Reads this command's field out of the reply to its source's query (after the source read it).
  virtual result parse_fromsource(xcommand2& source, std::string_view reply);
  virtual result parse_reply(std::string_view reply);
  // The pending values become the current ones.
  virtual void apply_pending() = 0;

  std::string_view letters() const { return m_letters; }
  std::string_view suffix() const { return m_suffix; }
  cmd2_kind kind() const { return m_kind; }
  cmd2_access access() const { return m_access; }
  bool is_present() const { return m_status.has_any(cmd2_present); }
  bool is_readable() const { return m_status.has(cmd2_status::readable); }
  bool is_writable() const { return m_status.has(cmd2_status::writable); }
  // The model set-up's words for the three kinds of presence.
  void make_readable();
  void make_writeonly();
  void make_readwrite();

  // A query inside the minimum interval since the last answered one is answered from the values kept.
  bool answers_from_cache(uint32_t now_ms) const;
  void mark_queried(uint32_t now_ms);
  // Read through another command's reply, at field `field` (from 0).
  void read_through(xcommand2& source, int32_t field);

  atomic_flags<cmd2_status> m_status;  // the calibration worker reads the status query's while others run
  flags<cmd2_option> m_options;
  int32_t m_tries = k_default_tries;
  flags<prop_group> m_changeGroups;   // raised in the view's value mask after a read of a writable or volatile command
  flags<prop_group> m_changeGroups2;  // raised in its attribute mask
  uint32_t m_minQueryIntervalMs = 0;  // 0: every query goes out
  xcommand2* m_source = nullptr;
  int32_t m_sourceField = 0;

 protected:
  xcommand2(std::string_view letters, cmd2_kind kind, cmd2_access access);

  // The base rule of the value classes: true when a set must go out whatever the values.
  bool must_send() const;
  // The letters, the parameters and the suffix, bounded to the longest command text.
  std::string set_text(std::string_view parameters) const;

  std::string_view m_letters;
  std::string_view m_suffix;

 private:
  static constexpr int64_t k_never_asked = -1;

  cmd2_kind m_kind;
  cmd2_access m_access;
  int32_t m_replyWaitMs = 0;
  std::atomic<int64_t> m_lastQueryMs{k_never_asked};  // the low 32 bits of the clock, or never asked
};

// What the view's one set path needs of a typed command.
template <typename Cmd>
concept typed_command = requires(Cmd cmd, const typename Cmd::request& request) {
  { cmd.validate(request) } -> std::same_as<result>;
  { cmd.needs_send(request) } -> std::same_as<bool>;
  { cmd.format_set(request) } -> std::same_as<std::string>;
  cmd.store(request);
  cmd.store_unsent(request);
};

// The one set path of every typed command: checks the request, sends nothing when the camera holds it
// already, else hands the text to `send` (which answers the camera's verdict) and keeps the request
// once the camera took it.
template <typed_command Cmd, typename Send>
result typed_set(Cmd& cmd, const typename Cmd::request& request, Send&& send) {
  ZYRA_TRY(cmd.validate(request));
  if (!cmd.needs_send(request)) {
    cmd.store_unsent(request);
    return ZYRA_OK;
  }
  const std::string text = cmd.format_set(request);
  const result sent = send(std::string_view(text));
  if (sent.failed()) return sent;
  cmd.store(request);
  return sent;
}

// An action or inquiry without parameters; the reply is kept as text, cut to the capacity.
class cmd2_xnoparam : public xcommand2 {
 public:
  cmd2_xnoparam(std::string_view letters, cmd2_access access, std::size_t capacity);

  std::string format_exec() const { return set_text({}); }
  result format_pendingset(std::string& text) const override;
  result parse_reply(std::string_view reply) override;
  void apply_pending() override {}
  const std::string& reply() const { return m_reply; }
  // The integer at the start of the kept reply.
  int32_t reply_int() const { return leading_int(m_reply); }

 protected:
  std::size_t m_capacity;  // characters kept, terminator included
  std::string m_reply;
};

// An inquiry "?CAI B": the reply repeats the letters without "?"; what follows them and one
// separator is kept.
class cmd2_x14inq : public cmd2_xnoparam {
 public:
  static constexpr std::size_t k_capacity = 64;
  explicit cmd2_x14inq(std::string_view letters);
  result parse_reply(std::string_view reply) override;
};

// The status inquiry that the calibration worker polls while host requests read it too: only its
// number is kept, in one atomic word.
class cmd2_xstatus : public xcommand2 {
 public:
  explicit cmd2_xstatus(std::string_view letters);

  std::string format_exec() const { return set_text({}); }
  result format_pendingset(std::string& text) const override;
  result parse_reply(std::string_view reply) override;
  void apply_pending() override {}
  int32_t reply_int() const { return m_value.load(std::memory_order_acquire); }

 private:
  std::atomic<int32_t> m_value{0};
};

// The calibration-data inquiry: "a", or "a,b" with the two-value switch on.
class cmd2_xQFn : public cmd2_xnoparam {
 public:
  static constexpr std::size_t k_capacity = 16;
  explicit cmd2_xQFn(std::string_view letters);
  result parse_reply(std::string_view reply) override;

  bool m_twoValues = false;
  bool m_combinedDirections = false;  // one memory serves both readout directions
  int32_t m_first = 0;
  int32_t m_second = 0;
};

// One to four integers, each with its descriptor; the single and paired ones may list allowed values.
template <int N>
class cmd2_xlongn : public xcommand2 {
 public:
  using request = std::array<int32_t, N>;
  static constexpr uint32_t k_complete_mask = (1u << N) - 1;

  explicit cmd2_xlongn(std::string_view letters, cmd2_access access = cmd2_access::no_query);

  result validate(const request& values) const;
  bool needs_send(const request& values) const;
  std::string format_set(const request& values) const;
  void store(const request& values);
  void store_unsent(const request&) {}
  result format_pendingset(std::string& text) const override;
  void apply_pending() override;
  result parse_fromsource(xcommand2& source, std::string_view reply) override;

  // The model set-up's limits; each marks its value filled, and the command is present once all are.
  void set_range(int index, int32_t min, int32_t max, int32_t step = 1);
  void set_range(int index, int32_t min, int32_t max, int32_t step, int32_t pending);
  void add_allowed(int index, std::initializer_list<int32_t> values);

  const int_descriptor& value(int index = 0) const { return m_values[index]; }
  int_descriptor& value(int index = 0) { return m_values[index]; }
  int32_t current(int index = 0) const { return m_values[index].current; }
  int32_t pending(int index = 0) const { return m_values[index].pending; }
  void set_current(const request& values);
  bool allows(int32_t v, int index = 0) const { return m_values[index].is_valid(v); }
  bool limits_complete() const { return m_mask == k_complete_mask; }

 protected:
  request pending_values() const;
  void mark_filled(int index);

  std::array<int_descriptor, N> m_values;
  uint32_t m_mask = 0;
};

extern template class cmd2_xlongn<1>;
extern template class cmd2_xlongn<2>;
extern template class cmd2_xlongn<3>;
extern template class cmd2_xlongn<4>;

using cmd2_xlong1 = cmd2_xlongn<1>;
using cmd2_xlong2 = cmd2_xlongn<2>;
using cmd2_xlong3 = cmd2_xlongn<3>;
using cmd2_xlong4 = cmd2_xlongn<4>;

// The status flags: the query carries the current value, the reply a number whose two bits are the flags.
class cmd2_xQH : public cmd2_xlong1 {
 public:
  explicit cmd2_xQH(std::string_view letters);
  std::string format_query() const override;
  result parse_reply(std::string_view reply) override;

  int32_t m_firstFlag = 0;
  int32_t m_secondFlag = 0;
};

// The intensity check, asked per index: "OK" or "NG", kept per index.
class cmd2_xBJ : public cmd2_xlong1 {
 public:
  static constexpr int32_t k_indices = 8;
  enum check_result : int32_t { not_checked = 0, ok = 1, not_good = 2 };

  explicit cmd2_xBJ(std::string_view letters);
  std::string format_query() const override;
  result parse_reply(std::string_view reply) override;

  int32_t m_index = 0;
  int32_t m_lastResult = not_checked;
  std::array<uint8_t, k_indices> m_results{};
};

// Offset and number of stages; linked, the offset follows the stages.
class cmd2_xTI : public cmd2_xlong2 {
 public:
  explicit cmd2_xTI(std::string_view letters);
  void apply_pending() override;
  // Offset and stages move on a grid of g stages, where g divides the stage maximum.
  void apply_grid(int32_t g);

  bool m_linked = false;
};

// The horizontal and vertical binning; a model whose two directions must be binned alike sets the
// same-binning mark, and the two are then offered only together.
class cmd2_xBG2 : public cmd2_xlong2 {
 public:
  using cmd2_xlong2::cmd2_xlong2;

  bool m_sameBinning = false;
};

// Two offset and length pairs; linked, the first offset and second length follow the first length.
class cmd2_xTI2 : public cmd2_xlong4 {
 public:
  explicit cmd2_xTI2(std::string_view letters);
  void apply_pending() override;

  bool m_linked = false;
};

// Contrast gain: a channel index, a fixed value and the top and bottom gains, kept per channel.
class cmd2_xAG : public cmd2_xlong4 {
 public:
  static constexpr int32_t k_channels = 2;
  struct gain_pair {
    int32_t top = 0;
    int32_t bottom = 0;
  };

  explicit cmd2_xAG(std::string_view letters);
  void apply_pending() override;
  void store(const request& values);
  // Stores the four values and the gains of the channel.
  void set_current(int32_t channel, int32_t fixed, int32_t top, int32_t bottom);

  std::array<gain_pair, k_channels> m_gains{};
};

}  // namespace zyra

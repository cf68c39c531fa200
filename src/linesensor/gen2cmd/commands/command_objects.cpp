/*
 * Builds the texts sent to the camera and turns its replies into kept values. Queries and sets
 * both end in `set_text`, which joins letters, parameters and suffix. Integer commands hold each
 * value twice: pending is what the set-up asks for, current is what the camera is taken to hold,
 * and `apply_pending` copies the first over the second. `mark_filled` makes such a command present
 * once all its values have limits; the linked offset commands then rework those limits in
 * `apply_pending`.
 */
#include "linesensor/gen2cmd/commands/command_objects.h"

#include "linesensor/gen2cmd/commands/decimal_text.h"

namespace zyra {

namespace {

constexpr char k_inquiry_mark = '?';
constexpr std::string_view k_check_ok = "OK";
constexpr std::string_view k_check_not_good = "NG";

std::string cut(std::string_view reply, std::size_t capacity) {
  // The capacity counts a terminator, so 16 keeps 15 characters. Zero is handled apart because
  // `capacity - 1` would wrap and keep the whole reply.
  return std::string(reply.substr(0, capacity == 0 ? 0 : capacity - 1));
}

}  // namespace

// The common part.

xcommand2::xcommand2(std::string_view letters, cmd2_kind kind, cmd2_access access)
    : m_letters(letters), m_suffix(""), m_kind(kind), m_access(access) {}

int32_t xcommand2::set_replywait(int32_t ms) {
  const int32_t previous = m_replyWaitMs;
  m_replyWaitMs = ms;
  return previous;
}

std::string xcommand2::format_query() const {
  // A command without parameters is its own query, so its letters go out even where the access
  // says no query.
  if (m_access == cmd2_access::query || m_kind == cmd2_kind::no_param) return set_text({});
  return {};
}

result xcommand2::check_setreply(std::string_view reply) const {
  return is_refusal(reply) ? result(ZYRAERR_WRONGHANDSHAKE) : result(ZYRA_OK);
}

result xcommand2::parse_fromsource(xcommand2& source, std::string_view) {
  return &source == m_source ? result(ZYRA_OK) : result(ZYRAERR_UNREACH);
}

result xcommand2::parse_reply(std::string_view) { return ZYRA_OK; }

void xcommand2::make_readable() {
  m_status.set(cmd2_status::readable);
  m_status.clear(cmd2_status::writable);
}

void xcommand2::make_writeonly() {
  m_status.set(cmd2_status::writable);
  m_status.clear(cmd2_status::readable);
}

void xcommand2::make_readwrite() { m_status |= cmd2_present; }

bool xcommand2::answers_from_cache(uint32_t now_ms) const {
  const int64_t last = m_lastQueryMs.load(std::memory_order_acquire);
  if (m_minQueryIntervalMs == 0 || last == k_never_asked) return false;
  // The unsigned difference stays right when the 32-bit clock wraps: last 0xFFFFFFF0 and now 0x10
  // give 32 ms. The 64-bit store leaves -1 free as a mark that no clock value can equal.
  return now_ms - static_cast<uint32_t>(last) < m_minQueryIntervalMs;
}

void xcommand2::mark_queried(uint32_t now_ms) { m_lastQueryMs.store(now_ms, std::memory_order_release); }

void xcommand2::read_through(xcommand2& source, int32_t field) {
  m_source = &source;
  m_sourceField = field;
  m_status.set(cmd2_status::via_source);
}

bool xcommand2::must_send() const {
  const flags<cmd2_status> status = m_status;
  // A write-only command has no value read back to compare with, so equality with the current one
  // is no reason to skip a set.
  if (status.has(cmd2_status::writable) && !status.has(cmd2_status::readable)) return true;
  return status.has_any(cmd2_status::volatile_value | cmd2_status::always_send | cmd2_status::resend |
                        cmd2_status::resend_once);
}

std::string xcommand2::set_text(std::string_view parameters) const {
  std::string text;
  text.reserve(m_letters.size() + parameters.size() + m_suffix.size());
  text.append(m_letters).append(parameters).append(m_suffix);
  if (text.size() > k_command_text_limit) text.resize(k_command_text_limit);
  return text;
}

// Actions and inquiries.

cmd2_xnoparam::cmd2_xnoparam(std::string_view letters, cmd2_access access, std::size_t capacity)
    : xcommand2(letters, cmd2_kind::no_param, access), m_capacity(capacity) {}

result cmd2_xnoparam::format_pendingset(std::string&) const { return ZYRAERR_UNREACH; }

result cmd2_xnoparam::parse_reply(std::string_view reply) {
  m_reply = cut(reply, m_capacity);
  return ZYRA_OK;
}

cmd2_x14inq::cmd2_x14inq(std::string_view letters) : cmd2_xnoparam(letters, cmd2_access::query, k_capacity) {}

// For "?CAI B" the expected echo is "CAI B", so the reply "CAI B 12" keeps "12". A wrong echo
// returns before `m_reply` changes; an echo with nothing after the separator succeeds with an
// empty text.
result cmd2_x14inq::parse_reply(std::string_view reply) {
  std::string_view echo = letters();
  if (!echo.empty() && echo.front() == k_inquiry_mark) echo.remove_prefix(1);
  if (reply.substr(0, echo.size()) != echo) return ZYRAERR_WRONGHANDSHAKE;
  const std::size_t separator = 1;
  reply.remove_prefix(echo.size());
  m_reply = reply.size() > separator ? cut(reply.substr(separator), m_capacity) : std::string();
  return ZYRA_OK;
}

cmd2_xstatus::cmd2_xstatus(std::string_view letters) : xcommand2(letters, cmd2_kind::no_param, cmd2_access::query) {}

result cmd2_xstatus::format_pendingset(std::string&) const { return ZYRAERR_UNREACH; }

result cmd2_xstatus::parse_reply(std::string_view reply) {
  m_value.store(leading_int(reply), std::memory_order_release);
  return ZYRA_OK;
}

cmd2_xQFn::cmd2_xQFn(std::string_view letters) : cmd2_xnoparam(letters, cmd2_access::query, k_capacity) {}

result cmd2_xQFn::parse_reply(std::string_view reply) {
  const std::size_t comma = reply.find(',');
  // Tested before anything is stored, so a one-value reply leaves the former pair whole. It also
  // guards `comma + 1` below, which would wrap from npos to 0 and read the first number again.
  if (m_twoValues && comma == std::string_view::npos) return ZYRAERR_WRONGHANDSHAKE;
  m_reply = cut(reply, m_capacity);
  // The numbers come from the full reply, not from the cut text. With the switch off `m_second`
  // keeps its former value.
  m_first = leading_int(reply);
  if (m_twoValues) m_second = leading_int(reply.substr(comma + 1));
  return ZYRA_OK;
}

// Integers.

template <int N>
cmd2_xlongn<N>::cmd2_xlongn(std::string_view letters, cmd2_access access)
    : xcommand2(letters, static_cast<cmd2_kind>(static_cast<int32_t>(cmd2_kind::one_int) + N - 1), access) {}

template <int N>
result cmd2_xlongn<N>::validate(const request& values) const {
  for (int i = 0; i < N; ++i)
    if (!m_values[i].is_valid(values[i])) return ZYRAERR_INVALIDPARAM;
  return ZYRA_OK;
}

template <int N>
bool cmd2_xlongn<N>::needs_send(const request& values) const {
  if (must_send()) return true;
  for (int i = 0; i < N; ++i)
    if (values[i] != m_values[i].current) return true;
  return false;
}

template <int N>
std::string cmd2_xlongn<N>::format_set(const request& values) const {
  std::string parameters;
  for (int i = 0; i < N; ++i) {
    if (i > 0) parameters += ',';
    append_decimal(parameters, values[i]);
  }
  return set_text(parameters);
}

template <int N>
void cmd2_xlongn<N>::store(const request& values) {
  set_current(values);
}

template <int N>
void cmd2_xlongn<N>::set_current(const request& values) {
  for (int i = 0; i < N; ++i) m_values[i].current = values[i];
}

template <int N>
typename cmd2_xlongn<N>::request cmd2_xlongn<N>::pending_values() const {
  request values{};
  for (int i = 0; i < N; ++i) values[i] = m_values[i].pending;
  return values;
}

template <int N>
result cmd2_xlongn<N>::format_pendingset(std::string& text) const {
  text = format_set(pending_values());
  return ZYRA_OK;
}

template <int N>
void cmd2_xlongn<N>::apply_pending() {
  for (int_descriptor& value : m_values) value.current = value.pending;
}

template <int N>
result cmd2_xlongn<N>::parse_fromsource(xcommand2& source, std::string_view reply) {
  ZYRA_TRY(xcommand2::parse_fromsource(source, reply));
  // The source reads the whole reply first, so the same exchange refreshes it and it can reject
  // the reply before this command takes its field.
  ZYRA_TRY(source.parse_reply(reply));
  const int32_t value = leading_int(reply_field(reply, m_sourceField));
  m_values[0].current = value;
  // Pending follows too, otherwise a later `apply_pending` would bring back the older value.
  m_values[0].pending = value;
  return ZYRA_OK;
}

template <int N>
void cmd2_xlongn<N>::mark_filled(int index) {
  // One bit per value: with two values, index 0 makes the mask 1 and index 1 makes it 3, the
  // complete mask.
  m_mask |= 1u << index;
  // A fill after completion grants both accesses again, so `make_readable` or `make_writeonly` has
  // to come after the last limit is set.
  if (limits_complete()) make_readwrite();
}

template <int N>
void cmd2_xlongn<N>::set_range(int index, int32_t min, int32_t max, int32_t step) {
  m_values[index].set_range(min, max, step);
  mark_filled(index);
}

template <int N>
void cmd2_xlongn<N>::set_range(int index, int32_t min, int32_t max, int32_t step, int32_t pending) {
  m_values[index].set_range(min, max, step, pending);
  mark_filled(index);
}

template <int N>
void cmd2_xlongn<N>::add_allowed(int index, std::initializer_list<int32_t> values) {
  m_values[index].add_allowed(values);
  mark_filled(index);
}

// The member bodies are in this file, so another size needs its own line here before it links.
template class cmd2_xlongn<1>;
template class cmd2_xlongn<2>;
template class cmd2_xlongn<3>;
template class cmd2_xlongn<4>;

// Status flags.

namespace {
constexpr int32_t k_first_flag_bit = 0x1;
constexpr int32_t k_second_flag_bit = 0x2;
}  // namespace

cmd2_xQH::cmd2_xQH(std::string_view letters) : cmd2_xlong1(letters, cmd2_access::query) {}

std::string cmd2_xQH::format_query() const {
  if (access() != cmd2_access::query) return {};
  std::string parameter;
  append_decimal(parameter, current());
  return set_text(parameter);
}

result cmd2_xQH::parse_reply(std::string_view reply) {
  if (is_refusal(reply)) return ZYRAERR_CAMERAREADFAIL;
  // Each reply tells both flags: a correction the camera no longer has in force shows as off.
  const int32_t bits = leading_int(reply);
  // A reply of 3 sets both flags and 2 the second alone; 5 has a bit outside the two, counts as
  // unknown and clears both.
  const bool known = bits >= 0 && bits <= (k_first_flag_bit | k_second_flag_bit);
  m_firstFlag = known && (bits & k_first_flag_bit) != 0 ? 1 : 0;
  m_secondFlag = known && (bits & k_second_flag_bit) != 0 ? 1 : 0;
  return ZYRA_OK;
}

// The intensity check.

cmd2_xBJ::cmd2_xBJ(std::string_view letters) : cmd2_xlong1(letters, cmd2_access::indexed_query) {}

std::string cmd2_xBJ::format_query() const {
  std::string parameter;
  append_decimal(parameter, m_index);
  return set_text(parameter);
}

result cmd2_xBJ::parse_reply(std::string_view reply) {
  int32_t outcome = not_checked;
  if (reply.starts_with(k_check_ok)) {
    outcome = ok;
  } else if (reply.starts_with(k_check_not_good)) {
    outcome = not_good;
  } else if (!is_refusal(reply)) {
    // An unknown text resets the last result but leaves the entry kept for the index. A refusal,
    // by contrast, is stored as not checked and counts as a successful read.
    m_lastResult = not_checked;
    return ZYRAERR_WRONGHANDSHAKE;
  }
  m_lastResult = outcome;
  // No index is read from the reply, so `m_index` must still be the one `format_query` sent. The
  // test keeps a value outside 0 to 7 from writing past the array.
  if (m_index >= 0 && m_index < k_indices) m_results[m_index] = static_cast<uint8_t>(outcome);
  return ZYRA_OK;
}

// Offsets and stages.

namespace {
constexpr int k_offset = 0;
constexpr int k_stages = 1;
}  // namespace

cmd2_xTI::cmd2_xTI(std::string_view letters) : cmd2_xlong2(letters) {}

void cmd2_xTI::apply_pending() {
  cmd2_xlong2::apply_pending();
  if (!m_linked || !limits_complete()) return;
  if (!m_values[k_offset].allowed.empty() || !m_values[k_stages].allowed.empty()) return;
  m_values[k_offset].step = 1;
  // With a stage maximum of 128 the offset may reach 127, which leaves room for one stage.
  m_values[k_offset].max = m_values[k_stages].max - 1;
  m_values[k_stages].min = 1;
  m_values[k_stages].step = 1;
}

void cmd2_xTI::apply_grid(int32_t g) {
  // `g < 1` is tested first, so the remainder is never taken by zero. A grid that does not divide
  // the maximum leaves the limits alone.
  if (g < 1 || m_values[k_stages].max % g != 0) return;
  m_values[k_offset].step = g;
  // With g 4 and a maximum of 128, offsets end at 124 and stages run from 4 to 128.
  // `apply_pending` of a linked command can put the steps back to 1, so the grid belongs after it.
  m_values[k_offset].max = m_values[k_stages].max - g;
  m_values[k_stages].min = g;
  m_values[k_stages].step = g;
}

cmd2_xTI2::cmd2_xTI2(std::string_view letters) : cmd2_xlong4(letters) {}

void cmd2_xTI2::apply_pending() {
  cmd2_xlong4::apply_pending();
  if (!m_linked || !limits_complete()) return;
  // If index 1 has a maximum of 1024, indices 0 and 2 get 1023. Index 3 keeps its range and
  // changes its step alone.
  const int32_t length = m_values[1].max;
  m_values[0].step = 1;
  m_values[0].max = length - 1;
  m_values[2].max = length - 1;
  m_values[1].min = 1;
  for (int i = 1; i < 4; ++i) m_values[i].step = 1;
}

// Contrast gain.

namespace {
constexpr int k_gain_channel = 0;
constexpr int k_gain_fixed = 1;
constexpr int k_gain_top = 2;
constexpr int k_gain_bottom = 3;
}  // namespace

cmd2_xAG::cmd2_xAG(std::string_view letters) : cmd2_xlong4(letters) {}

void cmd2_xAG::apply_pending() {
  cmd2_xlong4::apply_pending();
  for (gain_pair& gains : m_gains) gains = {.top = pending(k_gain_top), .bottom = pending(k_gain_bottom)};
}

// Hides the base `store`, which is not virtual. `typed_set` works on the concrete type and reaches
// this one; a call through a `cmd2_xlong4` reference would skip the channel gains.
void cmd2_xAG::store(const request& values) {
  set_current(values[k_gain_channel], values[k_gain_fixed], values[k_gain_top], values[k_gain_bottom]);
}

void cmd2_xAG::set_current(int32_t channel, int32_t fixed, int32_t top, int32_t bottom) {
  cmd2_xlong4::set_current({channel, fixed, top, bottom});
  // A channel other than 0 or 1 still becomes the current value, but no gains are kept for it.
  if (channel >= 0 && channel < k_channels) m_gains[channel] = {.top = top, .bottom = bottom};
}

}  // namespace zyra

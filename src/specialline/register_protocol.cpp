#include "specialline/register_protocol.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "base/sync_objects.h"
#include "bridge/serial_transaction.h"
#include "platform/time.h"
#include "viewcore/toolkit/command_retry.h"

namespace zyra {
namespace {

struct nak_row {
  uint32_t mask;
  int32_t code;
};

constexpr std::array<nak_row, 10> k_nak_codes{{
    {.mask = 0x1, .code = ZYRAERR_INVALIDPARAM},
    {.mask = 0x8, .code = ZYRAERR_INVALIDPARAM},
    {.mask = 0x20, .code = ZYRAERR_INVALIDPARAM},
    {.mask = 0x2, .code = ZYRAERR_NOTREADABLE},
    {.mask = 0x4, .code = ZYRAERR_NOTWRITABLE},
    {.mask = 0x10, .code = ZYRAERR_INVALIDVALUE},
    {.mask = 0x40, .code = ZYRAERR_BUSY},
    {.mask = 0x80, .code = ZYRAERR_BUSY},
    {.mask = 0x100, .code = k_d46err_refused_other},
    {.mask = 0x4000, .code = k_d46err_page_unusable},
}};

constexpr std::size_t k_hex_digits = 8;
constexpr std::size_t k_query_reply_room = 256;
constexpr std::size_t k_set_reply_room = 64;
constexpr std::size_t k_request_room = 32;
constexpr int32_t k_chunk_bytes = 4;           // one text chunk: four characters in eight digits
constexpr int32_t k_bytes_per_chunk_step = 8;  // a text register of n bytes is read in n / 8 chunks

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

std::optional<uint32_t> hex_value(std::string_view digits) {
  if (digits.size() != k_hex_digits || !std::all_of(digits.begin(), digits.end(), is_hex_digit)) return std::nullopt;
  uint32_t value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  return value;
}

// The selected element's slot with element arrays, else the scalar one.
template <typename Slots, typename Scalar>
Scalar& element_slot(Slots& slots, Scalar& scalar, int32_t element) {
  if (slots.empty() || element < 1) return scalar;
  return slots[static_cast<std::size_t>(element - 1)];
}

bool is_nak(std::string_view reply) { return !reply.empty() && reply.front() == k_d46_nak; }

uint32_t target(int32_t address, int32_t offset) {
  return static_cast<uint32_t>(address) + static_cast<uint32_t>(offset);
}

std::string_view filled(std::span<const char> reply, result length) {
  return {reply.data(),
          static_cast<std::size_t>(std::clamp<int32_t>(length.code(), 0, static_cast<int32_t>(reply.size())))};
}

// Holds the view's command mutex, when the link has one, for a whole transaction.
struct transaction_lock {
  explicit transaction_lock(const register_link& link) {
    if (link.lock != nullptr) m_held.emplace(*link.lock);
  }
  std::optional<sync_lock> m_held;
};

// One request with its attempts, under the command mutex; `judge` rules on each reply line.
template <std::size_t Room, typename Judge>
result run_transaction(const register_link& link, const d46command& cmd, std::string_view request,
                       other_transport_error others, Judge judge) {
  std::array<char, Room> reply{};
  result length;
  const auto exchange = [&]() -> result {
    length = link.exchange(request, cmd.transaction_timeout_ms(), reply);
    return length;
  };
  const auto check = [&]() -> result { return judge(filled(reply, length)); };
  transaction_lock held(link);
  return command_retry({.attempts = cmd.m_retryCount, .otherErrors = others, .pause = link.pause}, exchange, check);
}

// A write's attempts: a refusal is tried again, a transport error other than the transient ones ends it.
result run_write(const register_link& link, const d46command& cmd, std::string_view request) {
  return run_transaction<k_set_reply_room>(link, cmd, request, other_transport_error::ends_loop,
                                           [&cmd](std::string_view reply) { return cmd.check_setreply(reply); });
}

}  // namespace

int32_t d46_nak_code(uint32_t mask) {
  for (const nak_row& row : k_nak_codes)
    if (row.mask == mask) return row.code;
  return ZYRAERR_WRONGHANDSHAKE;
}

// ---- d46command

d46command::d46command(int32_t address, d46_access access, d46_value_type type)
    : m_valueType(type), m_access(access), m_address(address) {
  if (access == d46_access::read_only) m_flags.set(d46_flag::readable);
}

std::string d46command::format_query() const {
  if (m_flags.has(d46_flag::per_unit) && m_element == 0) return {};
  std::array<char, k_request_room> text{};
  const int n = std::snprintf(text.data(), text.size(), "%04x%08x", static_cast<uint32_t>(m_element),
                              target(m_address, m_offset) + k_d46_read_flag);
  return {text.data(), static_cast<std::size_t>(n)};
}

result d46command::check_setreply(std::string_view reply) const {
  if (!is_nak(reply)) return ZYRA_OK;
  const std::optional<uint32_t> mask = reply_value(reply);
  return mask ? d46_nak_code(*mask) : ZYRAERR_WRONGHANDSHAKE;
}

int32_t d46command::set_replywait(int32_t ms) { return std::exchange(m_replyWaitMs, ms); }

bool d46command::select_element(int32_t) { return false; }

int32_t d46command::transaction_timeout_ms() const {
  constexpr double k_waits_per_attempt = 3.0;
  return static_cast<int32_t>(m_replyWaitMs * k_waits_per_attempt + k_base_timeout_ms);
}

result d46command::check_ack(std::string_view reply) const {
  if (is_nak(reply)) return ZYRAERR_WRONGHANDSHAKE;
  std::array<char, k_request_room> echo{};
  const int n = std::snprintf(echo.data(), echo.size(), "%c%0*X%0*X", k_d46_ack, 4, static_cast<uint32_t>(m_element), 8,
                              target(m_address, m_offset));
  const std::string_view expected(echo.data(), static_cast<std::size_t>(n));
  return reply.substr(0, expected.size()) == expected ? result{ZYRA_OK} : result{ZYRAERR_WRONGHANDSHAKE};
}

std::optional<uint32_t> d46command::reply_value(std::string_view reply) {
  if (reply.size() < k_d46_value_reply_length) return std::nullopt;
  return hex_value(reply.substr(k_d46_echo_length, k_hex_digits));
}

// ---- d46cmd_long

d46cmd_long::d46cmd_long(int32_t address, d46_access access) : d46command(address, access, d46_value_type::number) {}

bool d46cmd_long::select_element(int32_t index) {
  const int32_t last = has_element_arrays() ? m_elementCount : 1;
  if (index < 0 || index > last) return false;
  m_element = index;
  return true;
}

result d46cmd_long::parse_reply(std::string_view reply) {
  ZYRA_TRY(check_ack(reply));
  const std::optional<uint32_t> read = reply_value(reply);
  if (!read) return ZYRAERR_WRONGHANDSHAKE;
  const auto value = static_cast<int32_t>(*read);
  if ((is_writable() || !is_readable()) && !is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  store_value(value);
  return ZYRA_OK;
}

bool d46cmd_long::needs_send(int32_t value) const {
  if (is_writable() && !is_readable()) return true;
  if (m_flags.has_any(d46_flag::resend | d46_flag::action | d46_flag::resend_pending | d46_flag::send_once))
    return true;
  return value != get_value();
}

std::string d46cmd_long::format_setvalue(int32_t value) const {
  std::array<char, k_request_room> text{};
  const int n = std::snprintf(text.data(), text.size(), "%04x%08x%08x", static_cast<uint32_t>(m_element),
                              target(address(), m_offset), static_cast<uint32_t>(value));
  return {text.data(), static_cast<std::size_t>(n)};
}

int32_t d46cmd_long::get_value() const { return element_slot(m_elementValues, m_value, m_element); }
int32_t d46cmd_long::get_default() const { return element_slot(m_elementDefaults, m_default, m_element); }
void d46cmd_long::store_value(int32_t value) { element_slot(m_elementValues, m_value, m_element) = value; }
void d46cmd_long::set_default(int32_t value) { element_slot(m_elementDefaults, m_default, m_element) = value; }

bool d46cmd_long::is_validvalue(int32_t value) const {
  if (m_step != 0) {
    if (value == m_min || value == m_max) return true;
    if (value <= m_min || value >= m_max) return false;
    return (static_cast<int64_t>(value) - m_min) % m_step == 0;
  }
  if (!m_values.empty()) {
    const std::span<const int32_t> list = m_values.values();
    return std::binary_search(list.begin(), list.end(), value);
  }
  return value == m_min;
}

void d46cmd_long::add_value(int32_t value) {
  if (!m_hasRange) {
    m_min = m_max = value;
    m_hasRange = true;
  }
  m_values.insert(value);
  m_min = std::min(m_min, value);
  m_max = std::max(m_max, value);
}

void d46cmd_long::set_values(std::initializer_list<int32_t> values) {
  m_flags |= d46_flag::readable | d46_flag::writable;
  if (values.size() == 0) return;
  set_default(*values.begin());
  for (int32_t value : values) add_value(value);
}

void d46cmd_long::set_values(const intset& values) {
  m_flags |= d46_flag::readable | d46_flag::writable;
  if (values.empty()) return;
  set_default(values.values().front());
  for (int32_t value : values.values()) add_value(value);
}

void d46cmd_long::set_limits(int32_t min, int32_t max, int32_t step, int32_t defaultValue) {
  m_flags |= d46_flag::readable | d46_flag::writable;
  m_min = min;
  m_max = max;
  m_step = step;
  m_hasRange = true;
  set_default(defaultValue);
}

bool d46cmd_long::set_elementcount(int32_t count) {
  if (count < 0 || count > k_max_elements) return false;
  m_elementCount = count;
  if (count >= 1) m_flags.set(d46_flag::per_unit);
  const std::size_t arrays = count > 1 ? static_cast<std::size_t>(count) : 0;
  m_elementValues.assign(arrays, 0);
  m_elementDefaults.assign(arrays, 0);
  if (m_element > (arrays > 0 ? count : 1)) m_element = 0;
  return true;
}

void d46cmd_long::mark_read_only() {
  m_flags.clear(d46_flag::writable);
  m_flags.set(d46_flag::readable);
}

std::optional<int_limits> d46cmd_long::get_limits() const {
  if (!m_hasRange) return std::nullopt;
  return int_limits{.min = m_min, .max = m_max, .step = m_step};
}

bool d46cmd_longbit::is_validvalue(int32_t value) const {
  if (values().empty()) return false;
  uint32_t listed = 0;
  for (int32_t v : values().values()) listed |= static_cast<uint32_t>(v);
  return (static_cast<uint32_t>(value) & ~listed) == 0;
}

// ---- d46cmd_ascii

d46cmd_ascii::d46cmd_ascii(int32_t address, int32_t sizeBytes)
    : d46command(address, d46_access::read_only, d46_value_type::text),
      m_work(static_cast<std::size_t>(std::max(sizeBytes, 0)), '\0'),
      m_text(m_work.size(), '\0') {}

bool d46cmd_ascii::select_element(int32_t index) {
  if (index < 0) return false;
  m_element = index;
  return true;
}

int32_t d46cmd_ascii::chunk_count() const { return size_bytes() / k_bytes_per_chunk_step; }

result d46cmd_ascii::parse_reply(std::string_view reply) {
  ZYRA_TRY(check_ack(reply));
  const std::optional<uint32_t> chunk = reply_value(reply);
  if (!chunk) return ZYRAERR_WRONGHANDSHAKE;
  if (m_offset == 0) {
    std::fill(m_work.begin(), m_work.end(), '\0');
  } else if (m_work.size() > k_chunk_bytes) {
    std::copy_backward(m_work.begin(), m_work.end() - k_chunk_bytes, m_work.end());
  }
  constexpr int32_t k_bits_per_byte = 8;
  for (int32_t i = 0; i < k_chunk_bytes && static_cast<std::size_t>(i) < m_work.size(); ++i)
    m_work[static_cast<std::size_t>(i)] = static_cast<char>(*chunk >> ((k_chunk_bytes - 1 - i) * k_bits_per_byte));
  m_text = m_work;
  return ZYRA_OK;
}

std::string d46cmd_ascii::text() const {
  const auto end = std::find(m_text.begin(), m_text.end(), '\0');
  return {m_text.begin(), end};
}

// ---- transactions

register_link serial_register_link(grabbase3& port, syncMutex& lock) {
  return {.exchange =
              [&port](std::string_view request, int32_t timeoutMs, std::span<char> reply) {
                const std::string text(request);
                return serial_sendrecvf(port, timeoutMs, reply, "%s\r", text.c_str());
              },
          .pause = [](int64_t ms) { platform::sleep_ms(static_cast<uint32_t>(ms)); },
          .lock = &lock};
}

result dept46_query(const register_link& link, d46command& cmd) {
  const std::string request = cmd.format_query();
  if (request.empty()) return ZYRAERR_INVALIDPARAM;
  ZYRA_TRY(run_transaction<k_query_reply_room>(link, cmd, request, other_transport_error::costs_attempt,
                                               [&cmd](std::string_view reply) { return cmd.parse_reply(reply); }));
  return ZYRA_OK;
}

result dept46_set(const register_link& link, d46cmd_long& cmd, int32_t value) {
  if (!cmd.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (!cmd.needs_send(value)) return ZYRA_OK;
  ZYRA_TRY(run_write(link, cmd, cmd.format_setvalue(value)));
  if (cmd.m_flags.has_any(d46_flag::resend_pending | d46_flag::send_once)) cmd.m_flags.clear(d46_flag::send_once);
  cmd.store_value(value);
  return ZYRA_OK;
}

result dept46_send_request(const register_link& link, const d46command& cmd, std::string_view request) {
  ZYRA_TRY(run_write(link, cmd, request));
  return ZYRA_OK;
}

result dept46_sendtext(const register_link& link, int32_t timeoutMs, std::string_view text, std::span<char> reply) {
  transaction_lock held(link);
  ZYRA_TRY(link.exchange(text, timeoutMs, reply));
  return ZYRA_OK;
}

result d46_read_text(const register_link& link, d46cmd_ascii& cmd) {
  for (int32_t chunk = 0; chunk < cmd.chunk_count(); ++chunk) {
    cmd.m_offset = chunk * k_chunk_bytes;
    const result read = dept46_query(link, cmd);
    if (read.failed()) {
      cmd.m_offset = 0;
      return read;
    }
  }
  cmd.m_offset = 0;
  return ZYRA_OK;
}

}  // namespace zyra

// The register protocol of the Z50171 line camera: every setting is a 32-bit camera register, read
// and written with hexadecimal request lines on the grabber's serial channel. A command object
// stands for one register: its address, its access, the values it allows and the value the camera
// last reported or accepted; it formats the requests and judges the replies. The transactions run
// one request with its retries, holding the view's command mutex for all of them.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/flags.h"
#include "base/int_set.h"
#include "base/result.h"
#include "frames/image_format.h"

namespace zyra {

class grabbase3;
class syncMutex;

// Wire format: a read request is the element index in 4 and the address with the read flag in 8
// lower-case hex digits; a write adds the value in 8 more. A positive reply is ACK and the echo of
// index and address in upper case, then for a read the value in 8 digits; a negative reply is NAK,
// 12 characters and the error mask in 8 digits.
inline constexpr char k_d46_ack = 0x06;
inline constexpr char k_d46_nak = 0x15;
inline constexpr uint32_t k_d46_read_flag = 0x8000'0000;
inline constexpr std::size_t k_d46_echo_length = 13;
inline constexpr std::size_t k_d46_value_reply_length = 21;  // the echo and 8 digits of value or mask

// Codes of two refusals that have no text of their own.
inline constexpr int32_t k_d46err_refused_other = static_cast<int32_t>(0xB000'0002u);  // mask 0x100
// Mask 0x4000: the settings page cannot be used; the settings-page writes then try the other page.
inline constexpr int32_t k_d46err_page_unusable = static_cast<int32_t>(0xC000'0001u);

// The result code of a negative reply's error mask, matched as a whole value.
int32_t d46_nak_code(uint32_t mask);

enum class d46_flag : uint32_t {
  readable = 0x1,
  writable = 0x2,  // a command with neither is not available on this camera
  resend = 0x4,    // 0x4, 0x100 and 0x400: a write always goes out
  action = 0x100,  // a command register: the write itself is the action
  resend_pending = 0x400,
  send_once = 0x800,  // goes out once even with an unchanged value; cleared by an accepted write
  per_unit = 0x1000,  // the register has one element per sensor unit
};
ZYRA_FLAG_ENUM(d46_flag);

enum class d46_access : int32_t { write_only = 1, read_only = 2, read_write = 3 };
enum class d46_value_type : int32_t { text = 1, number = 2 };

class d46command {
 public:
  static constexpr int32_t k_retries = 3;
  static constexpr int32_t k_base_timeout_ms = 1000;  // added to three reply waits

  virtual ~d46command() = default;
  d46command(const d46command&) = delete;
  d46command& operator=(const d46command&) = delete;

  // The read request of the selected element and byte offset; empty for a per-unit register
  // without a selected element.
  virtual std::string format_query() const;
  // 1 unless the reply is a negative one, whose mask gives the code; anything else is accepted.
  virtual result check_setreply(std::string_view reply) const;
  // The previous reply wait.
  int32_t set_replywait(int32_t ms);
  int32_t get_replywait() const { return m_replyWaitMs; }
  virtual bool select_element(int32_t index);
  virtual result parse_reply(std::string_view reply) = 0;

  // How long one attempt of a transaction waits for its reply.
  int32_t transaction_timeout_ms() const;
  bool is_available() const { return m_flags.has_any(d46_flag::readable | d46_flag::writable); }
  bool is_readable() const { return m_flags.has(d46_flag::readable); }
  bool is_writable() const { return m_flags.has(d46_flag::writable); }
  int32_t address() const { return m_address; }
  int32_t element() const { return m_element; }
  d46_access access() const { return m_access; }
  d46_value_type value_type() const { return m_valueType; }

  flags<d46_flag> m_flags;
  int32_t m_offset = 0;  // bytes added to the address: the chunks of a text register
  int32_t m_retryCount = k_retries;

 protected:
  d46command(int32_t address, d46_access access, d46_value_type type);

  // The positive reply's echo of this request, compared exactly; ZYRAERR_WRONGHANDSHAKE otherwise.
  result check_ack(std::string_view reply) const;
  // The 8 hex digits after the echo, when the reply has them all.
  static std::optional<uint32_t> reply_value(std::string_view reply);

  int32_t m_element = 0;  // 0 none, else 1 to the element count

 private:
  d46_value_type m_valueType;
  d46_access m_access;
  int32_t m_address;
  int32_t m_replyWaitMs = 0;
};

// A number register.
class d46cmd_long : public d46command {
 public:
  // A per-unit register has at most one element per unit of the largest camera.
  static constexpr int32_t k_max_elements = 256;

  d46cmd_long(int32_t address, d46_access access);

  // 0 to the element count with element arrays, 0 or 1 without them.
  bool select_element(int32_t index) override;
  // Checks the echo, reads the value and, for a register that may be written, checks it is allowed.
  result parse_reply(std::string_view reply) override;

  // True when a write of `value` must go out.
  virtual bool needs_send(int32_t value) const;
  std::string format_setvalue(int32_t value) const;
  // The selected element's value with element arrays, else the scalar.
  int32_t get_value() const;
  int32_t get_default() const;
  void store_value(int32_t value);
  void set_default(int32_t value);
  virtual bool is_validvalue(int32_t value) const;

  // Makes the register available with these values, the first the default.
  void set_values(std::initializer_list<int32_t> values);
  void set_values(const intset& values);
  // Makes the register available with a range.
  void set_limits(int32_t min, int32_t max, int32_t step, int32_t defaultValue);
  // One element per unit; false for a negative count or more than k_max_elements.
  bool set_elementcount(int32_t count);
  void mark_read_only();

  std::optional<int_limits> get_limits() const;
  const intset& values() const { return m_values; }
  int32_t element_count() const { return m_elementCount; }

 private:
  void add_value(int32_t value);
  bool has_element_arrays() const { return !m_elementValues.empty(); }

  int32_t m_value = 0;
  int32_t m_default = 0;
  int32_t m_elementCount = 0;
  std::vector<int32_t> m_elementValues;  // both only for two or more elements
  std::vector<int32_t> m_elementDefaults;
  bool m_hasRange = false;
  int32_t m_min = 0;
  int32_t m_max = 0;
  int32_t m_step = 0;
  intset m_values;
};

// A register of bit flags: a value is allowed when each of its bits belongs to a listed value.
class d46cmd_longbit : public d46cmd_long {
 public:
  using d46cmd_long::d46cmd_long;
  bool is_validvalue(int32_t value) const override;
};

// A text register, read in chunks of four bytes, each chunk at its own byte offset. The camera
// hands the chunks out last first: the chunk at offset 0 ends the text.
class d46cmd_ascii : public d46command {
 public:
  d46cmd_ascii(int32_t address, int32_t sizeBytes);

  bool select_element(int32_t index) override;
  // One chunk of the text.
  result parse_reply(std::string_view reply) override;

  int32_t size_bytes() const { return static_cast<int32_t>(m_work.size()); }
  int32_t chunk_count() const;
  // The text read so far, up to its first zero byte.
  std::string text() const;

 private:
  std::vector<char> m_work;
  std::vector<char> m_text;
};

// How the transactions reach the camera.
struct register_link {
  // One request out with its carriage return, the reply line back without it: its length, or a
  // transport error.
  std::function<result(std::string_view request, int32_t timeoutMs, std::span<char> reply)> exchange;
  std::function<void(int64_t ms)> pause;  // the sleep after a transient transport error
  syncMutex* lock = nullptr;              // the view's command mutex, held for a whole transaction
};

// A link over a view's serial port; port and mutex must outlive it.
register_link serial_register_link(grabbase3& port, syncMutex& lock);

// Reads the register (its selected element): 1, or the last attempt's failure.
result dept46_query(const register_link& link, d46command& cmd);
// Writes the value when it is allowed and must go out: 1, or the last attempt's failure.
result dept46_set(const register_link& link, d46cmd_long& cmd, int32_t value);
// A request formatted by the caller, with the retries of a write and only the negative-reply check.
result dept46_send_request(const register_link& link, const d46command& cmd, std::string_view request);
// One raw line and its reply under the command mutex: 1 or the transport's failure.
result dept46_sendtext(const register_link& link, int32_t timeoutMs, std::string_view text, std::span<char> reply);
// Reads a text register chunk by chunk; a chunk that fails every attempt ends it.
result d46_read_text(const register_link& link, d46cmd_ascii& cmd);

}  // namespace zyra

// The serial line to a flat panel, as identification, the view and the command transport use it:
// the line's settings, the channel around a burst of queries, and one text out with its reply line
// back. The grabber carries it in the camera; tests put a simulated panel behind it.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"

namespace zyra {

class grabbase3;

class panel_link {
 public:
  virtual ~panel_link() = default;

  virtual result set_serial_settings(const char* settings) = 0;
  virtual result begin_channel() = 0;
  virtual void end_channel() = 0;
  // The line's reply time-out outside an exchange, in ms.
  virtual void set_serial_timeout(int32_t ms) = 0;
  // Sends `line` (its carriage return included) and reads the reply up to its carriage return,
  // which becomes the text end; the length, or the failure of the read or write.
  virtual result exchange(int32_t timeoutMs, const char* line, std::span<char> reply) = 0;
};

// The line of a grab object, which is also its serial port.
class grab_panel_link final : public panel_link {
 public:
  explicit grab_panel_link(grabbase3& port) : m_port(port) {}

  result set_serial_settings(const char* settings) override;
  result begin_channel() override;
  void end_channel() override;
  void set_serial_timeout(int32_t ms) override;
  result exchange(int32_t timeoutMs, const char* line, std::span<char> reply) override;

 private:
  grabbase3& m_port;
};

// The panel's line settings: 38400 baud, no parity, eight data bits, one stop bit.
inline constexpr const char* k_panel_serial_settings = "384,n,8,1";
inline constexpr int32_t k_panel_line_timeout_ms = 1000;
// The time-out of an identification query.
inline constexpr int32_t k_panel_query_timeout_ms = 300;

}  // namespace zyra

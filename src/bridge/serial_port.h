// A serial port that the module talks to directly rather than through a bridge: used only while
// cameras on Phoenix boards are identified at initialisation. Every exchange may be paced: an armed
// pause is slept once before the next wait for input.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"

namespace zyra {

inline constexpr int32_t k_portDefaultTimeoutMs = 1000;

class portbase3 {
 public:
  portbase3();
  portbase3(const portbase3&) = delete;
  portbase3& operator=(const portbase3&) = delete;
  virtual ~portbase3() = default;

  virtual const char* get_typename() const = 0;
  // The line settings ("384,n,8,1") are not changed here: the port runs as it was configured.
  virtual result arm_delay(const char* settings);
  virtual result rearm_delay();
  virtual result mark_open(const char* name);
  virtual result close() = 0;
  // Bytes written or read, or the failure.
  virtual result write(std::span<const char> data) = 0;
  virtual result read(std::span<char> buffer) = 0;
  // Sleeps the armed pause once; derived ports wait for input to arrive.
  virtual result wait_input();
  virtual void flush_input() = 0;
  virtual bool is_open() const { return m_opened; }
  // Answers the previous time-out.
  virtual int32_t set_timeout(int32_t milliseconds);
  virtual int32_t get_timeout() const { return m_timeoutMs; }
  // Answers the previous pacing delay; an armed pause takes the new one.
  virtual int32_t set_delay(int32_t milliseconds);
  virtual void idle() {}

 protected:
  int64_t timeout_stamp() const { return m_timeoutStampMs; }

 private:
  bool m_opened = false;
  int32_t m_timeoutMs = k_portDefaultTimeoutMs;
  int64_t m_timeoutStampMs = 0;  // when the time-out was set, on the millisecond clock
  int32_t m_delayMs = 0;         // the pause before each exchange
  int32_t m_pendingDelayMs = 0;  // armed, slept once
};

}  // namespace zyra

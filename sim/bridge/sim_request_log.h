// The ordered log of the simulated bridge's requests (ZYRA_SIM_LOG), for tests that look at the
// module from outside. Each line is
//   SEQ MICROSECONDS HANDLE CODE ITEM[ WORDS]
// a running number from 1, the microseconds since the library was loaded on the module's clock, the
// channel handle (0 for the library), the request code and the item in hex, and then what the request
// carries in its own words. A request's words come from one table of request code to printer, and a
// block's from a table of item to printer: a new request or item is one row of it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace zyra::sim {

// One line of the log, made without allocating, so that the log leaves a frame's count of
// allocations alone; a longer text is cut.
struct log_line {
  static constexpr std::size_t k_capacity = 512;
  char text[k_capacity] = "";
  std::size_t length = 0;

  void append(const char* more, std::size_t count);
  void append(const char* more);
  // printf-style, cut to what is left of the line.
  [[gnu::format(printf, 2, 3)]] void appendf(const char* format, ...);
};

class request_log {
 public:
  request_log();
  ~request_log();
  request_log(const request_log&) = delete;
  request_log& operator=(const request_log&) = delete;

  // Whether lines are written at all: without a log a request costs this one test and no text.
  bool enabled() const { return m_enabled; }

  // The start of a request's line as it comes: its number and time, so that the log keeps the order
  // and the times of the requests whenever their lines are written, and the words it carries.
  log_line begin_request(uint64_t handle, const void* request);
  // The end of it once it is answered with `answer`: what a read or a command answered. Writes it.
  void end_request(log_line& line, const void* request, int32_t answer);
  // A line of the library's own ("loaded", "unloaded"), numbered and timed like a request's.
  void write_event(const char* what);

 private:
  void stamp(log_line& line);
  void write(const log_line& line);

  const std::string m_path;
  const bool m_enabled;
  const int64_t m_loadedAt;  // on the performance counter
  std::atomic<uint64_t> m_next{1};
  std::mutex m_lock;  // guards the file
};

}  // namespace zyra::sim

// A simulated VEXA camera: it keeps the values of its commands by name and suffix, echoes a set,
// answers "?NAME[suffix]" with "NAME value[suffix]", and refuses with "E3" a command it does not
// know or a value it cannot read. A test can make the n-th command fail, lie or stay silent.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyra::sim {

// What the camera does with one command instead of answering it.
enum class vexa_fault {
  none,
  read_failure,       // the line cannot be read: "failed to read from the camera"
  write_failure,      // the command cannot be written: "failed to write to the camera"
  cooling_error,      // "E0"
  refused,            // "E3"
  temperature_error,  // "E8"
  wrong_echo,         // an echo of some other command
  overlong,           // the reply runs on far beyond any buffer
  silence,            // no reply at all: the read times out
};

// One command the camera knows, with its start value.
struct vexa_command_row {
  std::string_view name;   // "AMD", "CAI T"
  std::string_view value;  // the start value, as the camera writes it
  bool readOnly = false;
  bool parameterless = false;
};

// A model: its texts and the commands it knows.
struct vexa_model {
  std::string_view model;
  std::string_view firmware;
  std::vector<vexa_command_row> commands;
};

// The answer to one command line: a reply, or a failure code of the serial line.
struct vexa_answer {
  std::optional<std::string> reply;  // with its carriage return
  int32_t failure = 0;
};

class vexa_camera {
 public:
  explicit vexa_camera(const vexa_model& model);

  // One command line without its carriage return.
  vexa_answer answer(std::string_view line);

  // The n-th command from now (0 the next one) meets the fault.
  void inject(int32_t n, vexa_fault fault);
  // Every command from now on meets the fault.
  void inject_always(vexa_fault fault) { m_always = fault; }

  // The value of a command by name and suffix; none when it was never set or started.
  std::optional<std::string> value(std::string_view name_and_suffix) const;
  // Every command line received, in order.
  std::vector<std::string> log() const;

 private:
  std::string reply_to(std::string_view line);
  std::optional<std::string> query(std::string_view request);
  std::optional<std::string> set(std::string_view line);
  const vexa_command_row* find(std::string_view name) const;

  const vexa_model& m_model;
  mutable std::mutex m_lock;
  std::map<std::string, std::string, std::less<>> m_values;  // by name + suffix
  std::map<int32_t, vexa_fault> m_faults;                    // by command number
  vexa_fault m_always = vexa_fault::none;
  int32_t m_received = 0;
  std::vector<std::string> m_log;
};

}  // namespace zyra::sim

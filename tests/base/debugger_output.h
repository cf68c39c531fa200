// The text that the module writes for a debugger while a listener lives. On POSIX that text goes
// to the standard error once ZYRA_DEBUG_OUTPUT is set; on Windows the listener reads the system's
// debug-output buffer as a debug monitor does, keeping what this process wrote.
#pragma once

#include <memory>
#include <string>

namespace zyra::testing_support {

class debugger_output {
 public:
  debugger_output();
  ~debugger_output();
  debugger_output(const debugger_output&) = delete;
  debugger_output& operator=(const debugger_output&) = delete;

  // Whether the listener hears the debugger's text; a test cannot go on without it.
  bool listening() const;
  // Everything written since the listener started; it stops listening.
  std::string take();

 private:
  struct listener;
  std::unique_ptr<listener> m_listener;
};

}  // namespace zyra::testing_support

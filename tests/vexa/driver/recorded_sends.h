// A stand-in for the command channel that records what would go to the camera, stores what a
// camera would take and can refuse the next send.
#pragma once

#include <string>
#include <vector>

#include "vexa/driver/property_binding.h"

namespace zyra {

class recorded_sends : public command_sends {
 public:
  result execute_command(command& cmd, std::string_view text) override { return note(cmd, std::string(text)); }
  result set_command_char(cmd_char& cmd, int32_t letter, bool /*force*/) override {
    ZYRA_TRY(note(cmd, cmd.format_setvalue(letter)));
    cmd.store_value(letter);
    return ZYRA_OK;
  }
  result set_command_value(cmd_long& cmd, int32_t value) override {
    ZYRA_TRY(note(cmd, cmd.format_setvalue(value)));
    cmd.store_value(value);
    return ZYRA_OK;
  }
  result set_command_real(cmd_real& cmd, double value) override {
    ZYRA_TRY(note(cmd, cmd.format_setvalue(value)));
    cmd.store_value(value);
    return ZYRA_OK;
  }
  result set_command_text(cmd_textlist& cmd, std::string_view text) override {
    ZYRA_TRY(note(cmd, cmd.format_setvalue(text)));
    cmd.store_value(text);
    return ZYRA_OK;
  }

  std::vector<std::string> m_sent;
  result m_refuseNext = ZYRA_OK;  // a failure here answers the next send, which then reaches nobody

 private:
  result note(command& /*cmd*/, std::string text) {
    if (m_refuseNext.failed()) {
      const result refused = m_refuseNext;
      m_refuseNext = ZYRA_OK;
      return refused;
    }
    m_sent.push_back(std::move(text));
    return ZYRA_OK;
  }
};

}  // namespace zyra

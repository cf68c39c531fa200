// A camera for the pipe tests: one exposure time with its range, a detector pixel width, two
// device texts and one text command, and a record of what was set.
#pragma once

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "viewcore/pipe_requests.h"
#include "viewcore/property_ids.h"

namespace zyra::test {

class pipe_fake_view : public pipe_target {
 public:
  bool is_open() override { return m_open; }

  result get_value(int32_t id, double& value) override {
    std::lock_guard lock(m_lock);
    if (id == exposure_id)
      value = m_exposure;
    else if (id == pixel_width_id)
      value = 6.5;
    else
      return ZYRAERR_INVALIDPROPERTY;
    return ZYRA_OK;
  }
  result get_attributes(zyra_propattr& record) override {
    if (record.size != sizeof record || record.id != exposure_id) return ZYRAERR_INVALIDPROPERTY;
    record.min = 0.0001;
    record.max = 10;
    record.step = 0.0001;
    record.defaultValue = 0.02;
    return ZYRA_OK;
  }
  result set_value(int32_t id, double value) override {
    std::lock_guard lock(m_lock);
    if (id != exposure_id) return ZYRAERR_INVALIDPROPERTY;
    m_setValues.push_back(value);
    if (value > 10) return ZYRAERR_INVALIDVALUE;
    m_exposure = value;
    return ZYRA_OK;
  }
  result get_devicestring(int32_t id, std::span<char> text) override {
    const std::string* source = id == 0x04000104 ? &m_model : id == 0x04000103 ? &m_vendor : nullptr;
    if (source == nullptr) return ZYRAERR_NOTSUPPORT;
    const size_t length = std::min(source->size(), text.size() - 1);
    std::memcpy(text.data(), source->data(), length);
    text[length] = '\0';
    return ZYRA_OK;
  }
  // "STATUS?" answers "READY", "RESET" answers nothing, "FAIL" fails; the rest is no command.
  result exec_textcommand(const char* command, std::span<char> answer) override {
    const std::string_view text(command);
    if (text == "STATUS?") {
      std::strcpy(answer.data(), "READY");
      return ZYRA_OK;
    }
    if (text == "RESET") return ZYRA_OK;
    if (text == "FAIL") return ZYRAERR_NOTSUPPORT;
    return 0;
  }
  result open_file(std::u16string& path) override {
    m_openedFile = path;
    return path.empty() ? ZYRAERR_INVALIDPARAM : ZYRA_OK;
  }
  uint64_t identity() const override { return 0x1234; }

  static constexpr int32_t exposure_id = static_cast<int32_t>(0x001F0110);
  static constexpr int32_t pixel_width_id = 0x00420810;

  std::atomic<bool> m_open{true};
  std::mutex m_lock;
  double m_exposure = 0.01;
  std::vector<double> m_setValues;
  std::string m_model = "Z1-SIM";
  std::string m_vendor = "Vantrel";
  std::u16string m_openedFile;
};

}  // namespace zyra::test

// A grabber for the view tests whose serial line leads to a simulated camera engine and whose
// named parameters are a map; the camera id carries a port suffix the views cut off.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../viewcore/test_grab.h"
#include "sim/cameras/serial_fault_plan.h"
#include "viewcore/property_ids.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra::test {

template <class Camera>
class serial_camera_grabber : public scripted_grabber {
 public:
  template <class Model>
  explicit serial_camera_grabber(const Model& model) : camera(model) {}

  Camera camera;
  std::map<std::string, int32_t> params;
  int32_t fired = 0;  // software triggers the grabber was asked for

  result call_grabproc(void* block) override {
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    if (head.code == GRABREQ_SERIAL_COMMAND) {
      auto& command = *static_cast<grab_serial_command*>(block);
      std::string_view text(command.command);
      if (text.ends_with('\r')) text.remove_suffix(1);
      const sim::serial_answer answer = camera.answer(text);
      if (!answer.reply) return answer.failure;
      const std::size_t n = std::min(answer.reply->size(), static_cast<std::size_t>(command.reply_size));
      std::memcpy(command.reply, answer.reply->data(), n);
      return static_cast<int32_t>(n);
    }
    if (head.code == GRABREQ_NAMEDPARAM_1 || head.code == GRABREQ_NAMEDPARAM_2 || head.code == GRABREQ_NAMEDPARAM_3) {
      grab_named_param& record = static_cast<grab_named_param_request*>(block)->record;
      if (record.operation == GRABPARAM_SET) params[record.name] = record.value;
      if (record.operation == GRABPARAM_QUERY) {
        const auto known = params.find(record.name);
        if (known == params.end()) return ZYRAERR_INVALIDVALUE;
        record.value = known->second;
      }
      return ZYRA_OK;
    }
    if (head.code == GRABREQ_GETBLOCK) {
      auto& request = *static_cast<grab_block*>(block);
      if (request.item == GRABSTR_CAMERAID) {
        std::strncpy(static_cast<char*>(request.data), "COM3:38400", static_cast<std::size_t>(request.length));
        return ZYRA_OK;
      }
    }
    return scripted_grabber::call_grabproc(block);
  }
};

// A view on a simulated camera: opened through its factory, with what the camera heard since the
// last look and the frame both sides report.
template <class Camera, class View>
class serial_view_test : public ::testing::Test {
 protected:
  using grabber = serial_camera_grabber<Camera>;

  // `quiet`: the factory sends nothing, the camera is first programmed when the view opens.
  template <class Model, class Create>
  void open_with(const Model& model, std::string_view modelText, Create create, bool quiet = true) {
    m_grabber = std::make_unique<grabber>(model);
    m_grabber->itemResults[GRABITEM_CAPTURE_STATUS] = ZYRAERR_NOTREADY;  // no buffers yet
    m_view = create(m_grabber.get(), modelText);
    ASSERT_NE(m_view, nullptr);
    if (quiet) {
      ASSERT_TRUE(m_grabber->camera.log().empty()) << "nothing goes out before the view opens";
    }
    ASSERT_TRUE(m_view->open(&m_owner).succeeded());
  }
  void TearDown() override {
    if (m_view != nullptr) m_view->close(true).ignore();
  }

  double value(uint32_t id) {
    double read = -1;
    EXPECT_TRUE(m_view->prop_getvalue(id, read, 0, true).succeeded()) << std::hex << id;
    return read;
  }
  int32_t set(uint32_t id, double to) { return m_view->prop_setvalue(id, to, 0, true).code(); }
  std::vector<std::string> heard() {
    std::vector<std::string> log = m_grabber->camera.log();
    std::vector<std::string> fresh(log.begin() + static_cast<std::ptrdiff_t>(m_seen), log.end());
    m_seen = log.size();
    return fresh;
  }
  void frame_is(int32_t width, int32_t height) {
    EXPECT_EQ(value(prop_id::image_width), width);
    EXPECT_EQ(value(prop_id::image_height), height);
    EXPECT_EQ(m_grabber->camera.frame().width, width);
    EXPECT_EQ(m_grabber->camera.frame().height, height);
  }

  std::unique_ptr<grabber> m_grabber;
  counting_owner m_owner;
  std::unique_ptr<View> m_view;
  std::size_t m_seen = 0;
};

}  // namespace zyra::test

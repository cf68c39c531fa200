// A grab object whose channel leads to a simulated IIDC2 register camera: register blocks go to the
// camera, the identity texts come from its model, every other request goes to the scripted grabber
// beneath. The camera's footer of each frame can be written into the ring the view handed over.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../viewcore/test_grab.h"
#include "iidc2/gen1/view.h"
#include "sim/cameras/iidc2_camera.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra::test {

class iidc2_grabber : public scripted_grabber {
 public:
  explicit iidc2_grabber(const sim::iidc2_model& model, std::string_view firmware = {})
      : model(model), camera(model, firmware) {
    itemResults[GRABITEM_CAPTURE_STATUS] = ZYRAERR_NOTREADY;
  }

  result call_grabproc(void* block) override {
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    if (head.code == GRABREQ_GETBLOCK || head.code == GRABREQ_SETBLOCK) {
      auto& request = *static_cast<grab_block*>(block);
      if (request.item == GRABITEM_REGISTER_BLOCK) {
        grab_register_block record{};
        std::memcpy(&record, request.data, sizeof record);
        auto* bytes = static_cast<uint8_t*>(record.data);
        const auto length = static_cast<size_t>(std::max(record.length, 0));
        return head.code == GRABREQ_GETBLOCK ? camera.read(record.address, {bytes, length})
                                             : camera.write(record.address, {bytes, length});
      }
      if (head.code == GRABREQ_GETBLOCK) {
        if (const char* text = identity_text(request.item)) {
          const auto room = static_cast<size_t>(std::max(request.length, 0));
          std::memset(request.data, 0, room);
          std::memcpy(request.data, text, std::min(room, std::strlen(text)));
          return ZYRA_OK;
        }
      }
    }
    if (head.code == GRABREQ_SET_TRANSFERBUFFER) {
      const auto& request = *static_cast<grab_set_transferbuffer*>(block);
      footers.assign(static_cast<void* const*>(request.table),
                     static_cast<void* const*>(request.table) + request.count);
      footerBytes = request.entry_bytes;
      transferMode = request.mode;
      return ZYRA_OK;
    }
    if (head.code == GRABREQ_CLEAR_TRANSFERBUFFER) {
      footers.clear();
      return ZYRA_OK;
    }
    return scripted_grabber::call_grabproc(block);
  }

  // What the grabber does when frame `frame` completes: its footer into slot frame mod count.
  void deliver_footer(uint32_t frame) {
    if (footers.empty()) return;
    auto* slot = static_cast<uint8_t*>(footers[frame % footers.size()]);
    camera.fill_footer({slot, static_cast<size_t>(footerBytes)}, frame);
  }

  const char* identity_text(int32_t item) {
    switch (item) {
      case GRABSTR_MODEL:
        return modelText.empty() ? model.model.data() : modelText.c_str();
      case GRABSTR_VENDOR:
        return "VANTREL";
      case GRABSTR_BUS:
        return "IIDC2";
      case GRABSTR_CAMERAID:
        return "S/N: 000001";
      case GRABSTR_CAMERAVERSION:
        return versionText.empty() ? "0.00" : versionText.c_str();
      case GRABSTR_DRIVERVERSION:
        return "1.0.0";
      default:
        return nullptr;
    }
  }

  sim::iidc2_model model;
  sim::iidc2_camera camera;
  std::string modelText;    // the grabber's model text, when it differs from the camera's
  std::string versionText;  // the grabber's camera version, when it gives one
  std::vector<void*> footers;
  int32_t footerBytes = 0;
  int32_t transferMode = 0;
};

// The view of one simulated model, identified; opened by the tests that need it.
class iidc2_view_test : public ::testing::Test {
 protected:
  void make(std::string_view model, std::string_view firmware = {}, const camera_options* options = nullptr) {
    const sim::iidc2_model* row = sim::find_iidc2_model(model);
    ASSERT_NE(row, nullptr) << model;
    m_view.reset();  // the view goes before its grab object
    m_grabber = std::make_unique<iidc2_grabber>(*row, firmware);
    make_view(options);
  }
  void make_view(const camera_options* options = nullptr) {
    m_view.reset();
    std::unique_ptr<viewbase> base = viewiidc2_create(m_grabber.get(), options);
    ASSERT_NE(base, nullptr);
    m_view.reset(static_cast<viewiidc2*>(base.release()));
  }
  void open() { ASSERT_EQ(m_view->open(&m_owner).code(), ZYRA_OK); }
  void TearDown() override {
    if (m_view != nullptr && m_view->is_open(false, nullptr)) m_view->close(true).ignore();
  }
  zyra_property& property(uint32_t index) { return *m_view->m_properties.device(index); }
  // A request through the view base, as the host makes it.
  int32_t set(uint32_t id, double value) { return m_view->prop_setvalue(id, value, 0, true).code(); }
  double get(uint32_t id) {
    double value = -1;
    EXPECT_EQ(m_view->prop_getvalue(id, value, 0, true).code(), ZYRA_OK) << std::hex << id;
    return value;
  }
  sim::iidc2_camera& camera() { return m_grabber->camera; }

  std::unique_ptr<iidc2_grabber> m_grabber;
  counting_owner m_owner;
  std::unique_ptr<viewiidc2> m_view;
};

}  // namespace zyra::test

// A grab object whose channel leads to a simulated GenICam camera: feature and memory requests go
// to the device, every other request to the scripted grabber beneath.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../viewcore/test_grab.h"
#include "sim/cameras/genicam_device.h"
#include "zyra/bridge.h"

namespace zyra::test {

class genicam_grabber : public scripted_grabber {
 public:
  explicit genicam_grabber(std::vector<sim::gc_feature> features) : device(std::move(features)) {}

  result call_grabproc(void* block) override {
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    if (head.code == GRABREQ_GETBLOCK || head.code == GRABREQ_SETBLOCK) {
      auto& request = *static_cast<grab_block*>(block);
      if (request.item == GRABITEM_GENICAM_FEATURE_INFO || request.item == GRABITEM_GENICAM_FEATURE_VALUE ||
          request.item == GRABITEM_MEMORY_BLOCK) {
        return device.handle(head.code, request.item, request.data, request.length);
      }
    }
    return scripted_grabber::call_grabproc(block);
  }

  sim::genicam_device device;
};

// A camera with every feature.
class genicam_camera : public ::testing::Test {
 protected:
  genicam_grabber m_grabber{sim::genicam_device::every_feature("Z50178-10E03")};
  sim::genicam_device& m_device = m_grabber.device;
};

}  // namespace zyra::test

// A grab object whose camera is the simulated IIDC camera of a model row: each request goes to the
// camera, and what it does not answer (channel, capture, events) to the scripted grabber.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

#include "../viewcore/test_grab.h"
#include "base/camera_options.h"
#include "iidc/iidc_view.h"
#include "sim/cameras/iidc_camera.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra::test {

class iidc_grabber : public scripted_grabber {
 public:
  explicit iidc_grabber(const sim::iidc_model& model) : camera(model) {}
  result call_grabproc(void* block) override {
    if (std::optional<int32_t> answer = camera.handle(block)) {
      scripted_grabber::call_grabproc(block).ignore();  // only logged: the camera answered
      return result{*answer};
    }
    return scripted_grabber::call_grabproc(block);
  }
  sim::iidc_camera camera;
};

// A model row by its text, or a copy of the first row with another model text.
inline sim::iidc_model model_row(std::string_view model, std::string_view version = {}) {
  for (const sim::iidc_model& row : sim::iidc_camera::models()) {
    if (row.model == model && (version.empty() || row.cameraVersion == version)) return row;
  }
  sim::iidc_model unknown = sim::iidc_camera::models().front();
  unknown.model = model;
  return unknown;
}

// The values a property offers.
inline std::vector<int32_t> listed(const zyra_property& property) {
  const std::span<const int32_t> values = property.get_valuelist();
  return {values.begin(), values.end()};
}

// A time as the camera's 32-bit float register holds it.
inline double held_float(double seconds) { return static_cast<double>(static_cast<float>(seconds)); }

// The camera's writes to one item, block, feature, property or register, in order.
inline std::vector<sim::iidc_write> writes_to(const sim::iidc_camera& camera, int32_t address) {
  std::vector<sim::iidc_write> found;
  for (const sim::iidc_write& write : camera.writes()) {
    if (write.address == address) found.push_back(write);
  }
  return found;
}

inline camera_options plain_options() {
  camera_options options{};
  options.m_lostframeMargin = 100;
  return options;
}

class iidc_view_test : public ::testing::Test {
 protected:
  void TearDown() override {
    if (m_view != nullptr) m_view->close(true).ignore();
  }
  // Identifies the camera; false when the view refuses it.
  bool identify(const sim::iidc_model& model, const camera_options& options = plain_options()) {
    m_grabber = std::make_unique<iidc_grabber>(model);
    m_grabber->itemResults[GRABITEM_CAPTURE_STATUS] = ZYRAERR_NOTREADY;
    std::unique_ptr<viewbase> made = view1394win_create(m_grabber.get(), options, 300);
    m_view.reset(static_cast<viewiidc*>(made.release()));
    return m_view != nullptr;
  }
  void open(const sim::iidc_model& model) {
    ASSERT_TRUE(identify(model));
    ASSERT_TRUE(m_view->open(&m_owner).succeeded());
  }
  zyra_property& device(uint32_t index) { return *m_view->m_properties.device(index); }
  int32_t write(uint32_t index, double value) { return m_view->set_propertyvalue(&device(index), 0, value).code(); }
  double value(uint32_t id) {
    double read = -1;
    EXPECT_TRUE(m_view->prop_getvalue(id, read, 0, true).succeeded()) << std::hex << id;
    return read;
  }
  int32_t set(uint32_t id, double value) { return m_view->prop_setvalue(id, value, 0, true).code(); }

  std::unique_ptr<iidc_grabber> m_grabber;
  counting_owner m_owner;
  std::unique_ptr<viewiidc> m_view;
};

}  // namespace zyra::test

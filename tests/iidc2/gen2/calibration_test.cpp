// One look of the calibration status worker against a simulated camera: where the status word
// goes from each state and control reading, what OFFSET RECALIB STATUS shows, and the worker's
// answer (1 ended, -1 failed, 0 still going).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "../gen1/iidc2_view_fixture.h"
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

namespace cm = propvalue::capture_mode;
namespace ors = propvalue::offset_recalib_status;

class calibrating_usb_view : public viewiidc2usb {
 public:
  using viewbase::m_calibPending;
  using viewiidc2base::m_calibKind;
  using viewiidc2base::property_at;
};

constexpr uint32_t k_dark = gen2_calib::dark;
constexpr uint32_t k_offset = gen2_calib::offset;

struct look_case {
  const char* name;
  int32_t captureMode;
  uint32_t status;       // the status word before the look
  uint32_t bgsControl;   // what BGS CONTROL reads
  uint32_t bgrControl;   // what BGR CONTROL reads
  uint32_t bgrStatus;    // what BGR STATUS reads
  uint32_t statusAfter;  // the status word after it
  int32_t answer;
  int32_t shown;  // OFFSET RECALIB STATUS after it; 0 where the look leaves it
  bool sampled;   // the look wrote 17 to BGS CONTROL
};

const look_case k_looks[] = {
    {"dark asked, control idle: samples", cm::dark_calibration, k_dark | 0x02, 0, 0, 16, k_dark | 0x20, 0, 0, true},
    {"dark sampling, control idle: done", cm::dark_calibration, k_dark | 0x20, 0, 0, 16, k_dark | 0x04, 1, 0, false},
    {"dark sampling, control busy: stays", cm::dark_calibration, k_dark | 0x20, 17, 0, 16, k_dark | 0x20, 0, 0, false},
    {"dark aborted, control idle: failed", cm::dark_calibration, k_dark | 0x08, 0, 0, 16, k_dark | 0x10, -1, 0, false},
    {"recalibration ended NOT DARK: done", cm::offset_recalib, k_offset | 0x02, 0, 0, 17, k_offset | 0x04, 1,
     ors::not_dark, false},
    {"recalibration ended GOOD", cm::offset_recalib, k_offset | 0x02, 0, 0, 0, k_offset | 0x04, 1, ors::good, false},
    {"recalibration running: BUSY", cm::offset_recalib, k_offset | 0x02, 0, 16, 16, k_offset | 0x02, 0, ors::busy,
     false},
    {"recalibration aborted: stays, NONE", cm::offset_recalib, k_offset | 0x08, 0, 0, 0, k_offset | 0x08, 0, ors::none,
     false},
    {"normal data: at rest", cm::normal_data, k_dark | 0x20, 0, 0, 16, gen2_calib::at_rest, 1, 0, false},
};

TEST(iidc2_calibration_look, each_state_and_reading_moves_the_status_word_as_the_camera_says) {
  const sim::iidc2_model* row = sim::find_iidc2_model("Z50179-1");
  ASSERT_NE(row, nullptr);
  for (const look_case& each : k_looks) {
    SCOPED_TRACE(each.name);
    test::iidc2_grabber grabber(*row);
    calibrating_usb_view view;
    ASSERT_TRUE(view.attach_grabber(&grabber, nullptr));
    ASSERT_TRUE(view.open_camera(default_camera_options()).succeeded());
    ASSERT_TRUE(view.init_propertylist().succeeded());
    sim::iidc2_camera& camera = grabber.camera;
    camera.set_value("BGS CONTROL", each.bgsControl);
    camera.set_value("BGR CONTROL", each.bgrControl);
    camera.set_value("BGR STATUS", each.bgrStatus);
    zyra_property& shown = view.property_at(prop_index::offset_recalib_status);
    shown.set_value(ors::none, 0, true);
    view.property_at(prop_index::capture_mode).set_value(each.captureMode, 0, true);
    view.m_calibKind = each.status;
    view.m_calibPending = 1;
    camera.clear_log();
    EXPECT_EQ(view.poll_calibration(), each.answer);
    EXPECT_EQ(view.m_calibKind.load(), each.statusAfter);
    if (each.shown != 0) {
      EXPECT_EQ(shown.get_int(), each.shown);
    }
    EXPECT_EQ(camera.writes_of("BGS CONTROL").size(), each.sampled ? 1u : 0u);
  }
}

}  // namespace
}  // namespace zyra

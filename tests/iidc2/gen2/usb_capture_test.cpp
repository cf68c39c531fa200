// The capture steps of the second-generation USB 3 view against the simulated register camera:
// the footer ring and the stamps it gives for each footer kind, the stamps and records of each
// frame past a wrap of the ring, and the acquisition command the capture records.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "../gen1/iidc2_view_fixture.h"
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

class capture_usb_view : public viewiidc2usb {
 public:
  using viewiidc2base::m_acqModeWord;
  using viewiidc2base::m_cameraTypeCode;
  using viewiidc2base::m_footerKind;
  using viewiidc2base::m_footerSizeWord;
  using viewiidc2base::m_orientationWord;
  using viewiidc2base::m_pixelFormatCaps;
  using viewiidc2base::m_quirkFlags;
  using viewiidc2base::property_at;
  using viewiidc2usb::m_forcedPixelFormat;
  using viewiidc2usb::m_rowAlign;
};

class usb3_capture_test : public ::testing::Test {
 protected:
  void open(std::string_view model) {
    const sim::iidc2_model* row = sim::find_iidc2_model(model);
    ASSERT_NE(row, nullptr) << model;
    m_view.reset();
    m_grabber = std::make_unique<test::iidc2_grabber>(*row);
    m_view = std::make_unique<capture_usb_view>();
    ASSERT_TRUE(m_view->attach_grabber(m_grabber.get(), nullptr));
    ASSERT_TRUE(m_view->open_camera(default_camera_options()).succeeded());
    ASSERT_TRUE(m_view->init_propertylist().succeeded());
    EXPECT_EQ(m_view->m_footerSizeWord, 32);  // FOOTER SIZE, as the refresh keeps it
  }
  // IMAGE FOOTER FORMAT as the image format group shows it; 0 for a camera without one.
  void show_footer_format(int32_t format) {
    zyra_property& footer = m_view->property_at(prop_index::image_footer_format);
    footer.set_attribute(flags<prop_attr>::from_word(format == 0 ? 0 : 0x10000));
    if (format != 0) footer.set_value(format, 0, true);
  }
  // The capture set up as the view base does, as far as the footers go.
  void set_up(int32_t ringFrames) {
    int32_t frames = 4;
    m_view->setup_captureformat(frames).ignore();  // the grabber view's part needs the image geometry
    m_view->m_frameIndexRingSize = ringFrames;
    m_view->m_frameTimes.create(m_view->get_frameinfo_kind(), 16);
    m_view->attach_footer_ring(ringFrames);
    m_view->m_frameIndexRing.assign(static_cast<size_t>(ringFrames), -1);
    m_view->m_frameTable2.assign(static_cast<size_t>(ringFrames), -1);
    m_view->m_frameTable3.assign(static_cast<size_t>(ringFrames), -1);
  }

  std::unique_ptr<test::iidc2_grabber> m_grabber;
  std::unique_ptr<capture_usb_view> m_view;
};

// The footer kind of the camera's FOOTER FORMAT decides what the grabber writes into the ring and
// how the frames are stamped; without footers there is no ring and the host stamps the frames.
TEST_F(usb3_capture_test, the_footer_kind_gives_the_stamp_kind_and_the_grabbers_transfer) {
  struct row {
    int32_t footerKind;
    int32_t footerBytes;
    stamp_kind stamps;
    int32_t transfer;  // 0: no ring handed over
  };
  const row rows[] = {
      {2, 32, stamp_kind::device_micros, 1},
      {3, 32, stamp_kind::footer_counter, 3},
      {4, 32, stamp_kind::host_counter, 5},
      {2, 0, stamp_kind::host_counter, 0},
  };
  for (const row& each : rows) {
    SCOPED_TRACE(each.footerKind * 100 + each.footerBytes);
    open("Z50169-20UP");
    m_view->m_footerKind = each.footerKind;
    m_view->m_footerSizeWord = each.footerBytes;
    set_up(3);
    EXPECT_EQ(m_view->get_frameinfo_kind(), each.stamps);
    EXPECT_EQ(m_view->footers().empty(), each.transfer == 0);
    EXPECT_EQ(m_grabber->footers.size(), each.transfer == 0 ? 0u : 3u);
    if (each.transfer != 0) {
      EXPECT_EQ(m_grabber->transferMode, each.transfer);
      EXPECT_EQ(m_grabber->footerBytes, 32);
    }
    ASSERT_TRUE(m_view->release_buffers().succeeded());
    EXPECT_TRUE(m_grabber->footers.empty());
    EXPECT_TRUE(m_view->footers().empty());
  }
}

// Five frames through a ring of three: each frame's footer gives its counter and number, in the
// stamp ring, the frame table and the host's record.
TEST_F(usb3_capture_test, each_frame_takes_its_own_footer_past_a_ring_wrap) {
  open("Z50169-20UP");
  show_footer_format(0);
  set_up(3);
  ASSERT_EQ(m_view->get_frameinfo_kind(), stamp_kind::device_micros);
  for (uint32_t frame = 0; frame < 5; ++frame) {
    SCOPED_TRACE(frame);
    m_grabber->deliver_footer(frame);
    ASSERT_TRUE(m_view->on_frametransferred(m_view.get(), 0, 0).succeeded());
    EXPECT_EQ(m_view->m_frameIndexRing[frame % 3], static_cast<int32_t>(frame));
    std::array<uint8_t, iidc2framedata_bytes> record{};
    ASSERT_TRUE(m_view->extract_framedata(static_cast<int32_t>(frame), record).succeeded());
    const iidc2footerstamp stamp = read_framedata(record);
    EXPECT_EQ(stamp.frameNumber, frame);
    EXPECT_EQ(stamp.timeCounter, frame * m_grabber->camera.microseconds_per_frame());
    EXPECT_EQ(m_view->get_framedata_number(record).code(), static_cast<int32_t>(frame));
  }
  stamp_time time;
  ASSERT_TRUE(m_view->m_frameTimes.get(4, time));
  int32_t bytes = 0;
  ASSERT_TRUE(m_view->get_framedata_size(bytes).succeeded());
  EXPECT_EQ(bytes, iidc2framedata_bytes);
}

// A frame that the copy reaches before its event takes its footer then; the event takes none again.
TEST_F(usb3_capture_test, the_copy_and_the_event_take_each_footer_once) {
  open("Z50169-20UP");
  set_up(4);
  for (uint32_t frame = 0; frame < 3; ++frame) m_grabber->deliver_footer(frame);
  m_view->catch_up_devicestamps(2);
  EXPECT_EQ(m_view->m_frameIndexRing[1], 1);
  EXPECT_EQ(m_view->m_frameIndexRing[2], -1);
  for (int n = 0; n < 3; ++n) ASSERT_TRUE(m_view->on_frametransferred(m_view.get(), 0, 0).succeeded());
  EXPECT_EQ(m_view->m_frameIndexRing[2], 2);
  EXPECT_EQ(m_view->m_frameTimes.newest(), 2);  // three stamps, not five
}

// Footer kind 3: the frame is stamped on the host's counter as it comes, and its number is the
// camera's; the host reads no records of it.
TEST_F(usb3_capture_test, a_footer_of_host_counter_kind_stamps_on_the_host) {
  open("Z50169-20UP");
  m_view->m_footerKind = 3;
  set_up(3);
  m_grabber->deliver_footer(0);
  m_grabber->deliver_footer(1);
  ASSERT_TRUE(m_view->on_frametransferred(m_view.get(), 0, 0).succeeded());
  ASSERT_TRUE(m_view->on_frametransferred(m_view.get(), 0, 0).succeeded());
  EXPECT_EQ(m_view->m_frameTimes.newest(), 1);
  EXPECT_EQ(m_view->m_frameIndexRing[1], 1);
  EXPECT_EQ(m_view->m_frameTable3[1], -1);  // word 5 belongs to the device-counter kind alone
  std::array<uint8_t, iidc2framedata_bytes> record{};
  EXPECT_EQ(m_view->extract_framedata(1, record).code(), ZYRAERR_NOTSUPPORT);
}

// The acquisition command follows the frame count: until stopped 8, a counted capture of a camera
// that takes its count 9, which a camera offering only 1 and 8 refuses.
TEST_F(usb3_capture_test, the_capture_records_the_acquisition_command_its_count_asks_for) {
  open("Z50169-20UP");
  int32_t frames = -1;
  m_view->setup_captureformat(frames).ignore();
  EXPECT_EQ(m_view->m_acqModeWord, 0u);
  ASSERT_TRUE(m_view->start_capture_hook(-1).succeeded());
  EXPECT_EQ(m_view->regmap()->m_acqState, acquisition_continuous);
  EXPECT_TRUE(m_grabber->camera.writes_of("ACQUISITION COMMAND").empty());  // the grabber starts the camera
  ASSERT_TRUE(m_view->stop_capture().succeeded());
  EXPECT_EQ(m_view->regmap()->m_acqState, acquisition_stopped);

  frames = 10;
  m_view->setup_captureformat(frames).ignore();
  EXPECT_EQ(m_view->m_acqModeWord, 0x100u);  // counted; the camera takes no count
  EXPECT_EQ(m_grabber->values[GRABITEM_CAPTURE_OPTIONS], 0x100);
  m_view->m_acqModeWord = 0x101;  // as for a camera that took the count
  EXPECT_EQ(m_view->start_capture_hook(10).code(), ZYRAERR_CAMERAWRITEFAIL);
}

// The pixel format type the camera sends gives the device format code; the flips of the output
// reach the orientation bits and the packed data type the packed flag.
TEST_F(usb3_capture_test, the_device_format_follows_pixel_format_type_flips_and_data_type) {
  struct row {
    int32_t type;
    uint32_t orientation;
    uint32_t dataType;
    uint32_t code;
    uint32_t flags;
  };
  const row rows[] = {
      {1, 0, 0, 0x0008, 0}, {2, 0, 0, 0x030C, 0},       {3, 0, 4, 0x320C, 1},        {4, 0, 0, 0x0310, 0},
      {9, 0, 0, 0x0310, 0}, {1, 0x80, 0, 0x1000008, 0}, {1, 0x100, 0, 0x2000008, 0}, {1, 0x180, 0, 0x3000008, 0},
  };
  open("Z50169-20UP");
  for (const row& each : rows) {
    SCOPED_TRACE(each.type * 1000 + static_cast<int32_t>(each.orientation));
    m_view->m_forcedPixelFormat = each.type;
    m_view->m_orientationWord = each.orientation;
    m_view->m_datatype = each.dataType;
    imageformat format;
    ASSERT_TRUE(m_view->get_device_pixelformat(format).succeeded());
    EXPECT_EQ(format.code & 0x7FFFFFFF, each.code);
    EXPECT_EQ(format.flags & 0x5, each.flags);
  }
}

// Frames go straight into the module's buffers on a camera with the extra 12-bit type or of the
// two types made for it, while the host has attached no buffers, and only where the grabber writes
// them as the host takes them: 16-bit samples (pixel format type 4) and rows of the image's width.
TEST_F(usb3_capture_test, frames_go_straight_in_only_on_the_cameras_for_it_and_where_they_need_no_copy) {
  struct row {
    const char* what;
    uint32_t pixelCaps;
    int32_t type;
    bool hostBuffers;
    int32_t pixelFormat;
    uint32_t dataType;
    int32_t rowAlign;
    bool direct;
  };
  const row rows[] = {
      {"extra 12-bit type", 0x4, 130, false, 4, 0, 0, true},
      {"type 135", 0x8, 135, false, 4, 0, 0, true},
      {"type 136", 0x8, 136, false, 4, 0, 0, true},
      {"another type", 0x8, 131, false, 4, 0, 0, false},
      {"the host's buffers", 0x4, 135, true, 4, 0, 0, false},
      {"packed 12 bits", 0x4, 130, false, 3, 4, 0, false},
      {"12 bits in 16", 0x4, 130, false, 2, 0, 0, false},
      {"8 bits", 0x4, 130, false, 1, 0, 0, true},
      {"rows past the image", 0x4, 130, false, 4, 0, 4, false},
  };
  open("Z50169-20UP");
  for (const row& each : rows) {
    SCOPED_TRACE(each.what);
    m_view->m_pixelFormatCaps = each.pixelCaps;
    m_view->m_cameraTypeCode = each.type;
    m_view->m_captureFlags =
        each.hostBuffers ? flags<capture_flag>{capture_flag::host_buffers_attached} : flags<capture_flag>{};
    m_view->m_forcedPixelFormat = each.pixelFormat;
    m_view->m_datatype = each.dataType;
    m_view->m_rowAlign = each.rowAlign;
    // The geometry as the image format group lays it out.
    subarraylimits limits{};
    ASSERT_TRUE(m_view->get_binned_subarraylimits(limits, 0, 0).succeeded());
    frameregion full{};
    frameregion region{};
    ASSERT_TRUE(m_view->calc_binned_regions(limits, full, region));
    imageformat format;
    ASSERT_TRUE(m_view->get_device_pixelformat(format).succeeded());
    ASSERT_TRUE(m_view->store_imageformat(format, full, region, 0).succeeded());
    EXPECT_EQ(m_view->can_capturedirect(false), each.direct);
    EXPECT_EQ(m_view->can_capturedirect(true), each.direct);
  }
}

// The lost-frame period, worked by hand: a 10 ms exposure, 0.5 ms dead time and two readouts of
// 5 ms are 20.5 ms, 21 whole ms, and the margin of 100 ms makes 0.121 s. In sequential triggering
// the largest exposure (30 ms) and the largest trigger delay (2 ms) count: 30 + 0.5 + 10 + 2 = 42.5,
// so 0.143 s. A bundle of 4 adds three frame intervals; a calibration capture and a line readout
// have no period.
TEST_F(usb3_capture_test, the_lost_frame_period_counts_exposure_dead_time_readouts_and_delay) {
  open("Z50183-20UP");
  const auto set = [this](uint32_t index, double value) {
    zyra_property& property = m_view->property_at(index);
    property.set_attribute(flags<prop_attr>::from_word(0x30000));
    property.set_value(value, 0, true);
  };
  set(prop_index::trigger_source, propvalue::trigger_source::external);
  set(prop_index::exposure_time, 0.01);
  m_view->property_at(prop_index::exposure_time).set_range(0.001, 0.03, 1e-6);
  set(prop_index::timing_invalid_exposure_period, 0.0005);
  set(prop_index::timing_readout_time, 0.005);
  set(prop_index::trigger_delay, 0.001);
  m_view->property_at(prop_index::trigger_delay).set_range(0, 0.002, 1e-6);
  set(prop_index::trigger_mode, propvalue::trigger_mode::normal);
  EXPECT_DOUBLE_EQ(m_view->get_frameperiod(), 0.121);
  set(prop_index::trigger_mode, propvalue::trigger_mode::sequential);
  EXPECT_DOUBLE_EQ(m_view->get_frameperiod(), 0.143);
  set(prop_index::trigger_mode, propvalue::trigger_mode::normal);
  double interval = 0;
  ASSERT_TRUE(m_view->get_frame_interval(interval));
  set(prop_index::framebundle_mode, propvalue::off_on::on);
  set(prop_index::framebundle_number, 4);
  EXPECT_DOUBLE_EQ(m_view->get_frameperiod(), 0.121 + 3 * interval);
  set(prop_index::framebundle_mode, propvalue::off_on::off);
  set(prop_index::capture_mode, propvalue::capture_mode::dark_calibration);
  EXPECT_EQ(m_view->get_frameperiod(), 0);
  set(prop_index::capture_mode, propvalue::capture_mode::normal_data);
  EXPECT_DOUBLE_EQ(m_view->get_frameperiod(), 0.121);
  set(prop_index::sensor_mode, propvalue::sensor_mode::line);
  EXPECT_EQ(m_view->get_frameperiod(), 0);
}

}  // namespace
}  // namespace zyra

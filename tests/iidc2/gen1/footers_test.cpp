// Frame footers: both stamp layouts, the ring that the grabber fills, the stamps each completed
// frame gives past a wrap of the ring, and the 20-byte records the host reads.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "iidc2/common/direct_gain.h"
#include "iidc2/common/frame_footers.h"
#include "iidc2_view_fixture.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

TEST(iidc2_footer, both_layouts_read_their_own_bytes) {
  std::array<uint8_t, 32> footer{};
  const uint8_t stamp[] = {0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x05, 0x00};
  std::copy(std::begin(stamp), std::end(stamp), footer.begin() + 12);
  const iidc2footerstamp little = parse_footer(footer, footer_layout::format3);
  EXPECT_EQ(little.timeCounter, 1u);
  EXPECT_EQ(little.frameNumber, 2u);
  EXPECT_EQ(little.thirdWord, 5u);
  footer.fill(0);
  std::copy(std::begin(stamp), std::end(stamp), footer.begin() + 8);
  const iidc2footerstamp big = parse_footer(footer, footer_layout::big_endian);
  EXPECT_EQ(big.timeCounter, 16777216u);
  EXPECT_EQ(big.frameNumber, 512u);
  EXPECT_EQ(big.thirdWord, 1280u);
}

// Words 3 to 5 follow the big-endian stamp; format 3 and format 31 carry none, and format 31 no
// time counter either, only a frame number at byte 4.
TEST(iidc2_footer, each_layout_gives_its_record) {
  std::array<uint8_t, 32> footer{};
  for (size_t i = 0; i < footer.size(); ++i) footer[i] = static_cast<uint8_t>(i + 1);
  struct row {
    footer_layout layout;
    uint32_t counter;
    uint16_t frame;
    uint16_t third;
    std::array<uint32_t, 3> words;
  };
  const row rows[] = {
      {footer_layout::big_endian, 0x090A0B0C, 0x0D0E, 0x0F10, {0x11121314, 0x15161718, 0x191A1B1C}},
      {footer_layout::format3, 0x100F0E0D, 0x1211, 0x1413, {0, 0, 0}},
      {footer_layout::format31, 0, 0x0605, 0, {0, 0, 0}},
  };
  for (const row& each : rows) {
    SCOPED_TRACE(static_cast<int>(each.layout));
    const iidc2framedata data = parse_footer_record(footer, each.layout);
    EXPECT_EQ(data.stamp.timeCounter, each.counter);
    EXPECT_EQ(data.stamp.frameNumber, each.frame);
    EXPECT_EQ(data.stamp.thirdWord, each.third);
    EXPECT_EQ(data.words[0], each.words[0]);
    EXPECT_EQ(data.words[1], each.words[1]);
    EXPECT_EQ(data.words[2], each.words[2]);
    // The host's record holds all five, little-endian.
    std::array<uint8_t, iidc2framedata_bytes> record{};
    write_framedata(record, data);
    EXPECT_EQ(read_framedata(record).frameNumber, each.frame);
    EXPECT_EQ(record[16] | record[17] << 8 | record[18] << 16 | static_cast<uint32_t>(record[19]) << 24, each.words[2]);
  }
  // The edge of a 20-byte footer: words past it read 0.
  const iidc2framedata cut = parse_footer_record(std::span(footer).first(20), footer_layout::big_endian);
  EXPECT_EQ(cut.words[0], 0x11121314u);
  EXPECT_EQ(cut.words[1], 0u);
}

TEST(iidc2_footer, a_short_footer_reads_zeros_past_its_end) {
  const std::array<uint8_t, 4> footer = {0xFF, 0xFF, 0xFF, 0xFF};
  const iidc2footerstamp stamp = parse_footer(footer, footer_layout::big_endian);
  EXPECT_EQ(stamp.timeCounter, 0u);
  EXPECT_EQ(stamp.frameNumber, 0u);
}

TEST(iidc2_footer, rings_of_nothing_are_not_made) {
  footer_ring ring;
  EXPECT_FALSE(ring.make(0, 8));
  EXPECT_FALSE(ring.make(32, 0));
  EXPECT_TRUE(ring.empty());
  EXPECT_TRUE(ring.footer(3).empty());
  int32_t taken = -1;
  ring.take_next(1, [&](int32_t slot, int32_t) { taken = slot; });
  EXPECT_EQ(taken, 0);
  ASSERT_TRUE(ring.make(32, 3));
  EXPECT_EQ(ring.footer(4).data(), ring.footer(1).data());
}

// The copy may reach frames before their events: each footer is taken once, in order, by whichever
// comes first, and a new ring starts from its first slot.
TEST(iidc2_footer, footers_are_taken_in_order_each_once) {
  footer_ring ring;
  ASSERT_TRUE(ring.make(32, 3));
  std::vector<int32_t> slots;
  const auto store = [&](int32_t slot) { slots.push_back(slot); };
  ring.take_through(2, store);                                     // the copy finds frames 0 and 1 before their events
  ring.take_reported(1, store);                                    // frame 0's event: already taken
  ring.take_reported(2, store);                                    // the events of frames 1 and 2: frame 2 only
  ring.take_through(2, store);                                     // nothing left below 2
  ring.take_next(1, [&](int32_t slot, int32_t) { store(slot); });  // frame 3 wraps to slot 0
  EXPECT_EQ(slots, (std::vector<int32_t>{0, 1, 2, 0}));
  ASSERT_TRUE(ring.make(32, 3));
  slots.clear();
  ring.take_reported(1, store);
  EXPECT_EQ(slots, std::vector<int32_t>{0});
}

TEST(iidc2_footer, direct_gains_are_tenths_of_decibels_cut_to_their_decimals) {
  const auto& gains = direct_gain_hundredths();
  EXPECT_EQ(gains[0], 100);
  EXPECT_EQ(gains[1], 101);
  EXPECT_EQ(gains[5], 105);
  EXPECT_EQ(gains[6], 107);    // 10^(6/200) = 1.0715
  EXPECT_EQ(gains[199], 988);  // 9.886
  EXPECT_EQ(gains[200], 1000);
  EXPECT_EQ(gains[201], 1010);  // 10.116, one decimal from 10 on
  EXPECT_EQ(gains[240], 1580);  // 15.848
}

class iidc2_capture_test : public test::iidc2_view_test {
 protected:
  // The view's own part of preparing the capture format; the grabber view's part reads the image
  // geometry, which these tests leave to the view base.
  void prepare(int32_t frames) { m_view->setup_captureformat(frames).ignore(); }

  // Sets the capture up as the view base does, as far as the footers go.
  void set_up_footers(int32_t ringFrames, bool format3) {
    m_view->update_changedgroups().ignore();
    zyra_property& footerFormat = property(prop_index::image_footer_format);
    footerFormat.set_attribute(flags<prop_attr>::from_word(0x10000));
    footerFormat.set_value(
        format3 ? propvalue::image_footer_format::z50117_50u_52 : propvalue::image_footer_format::none, 0, true);
    prepare(4);
    m_view->m_frameIndexRingSize = ringFrames;
    ASSERT_TRUE(m_view->attach_footer_ring(ringFrames).succeeded());
    m_view->m_frameTimes.create(m_view->get_frameinfo_kind(), 16);
    m_view->m_frameTable2.assign(static_cast<size_t>(ringFrames), -1);
    m_view->m_frameTable3.assign(static_cast<size_t>(ringFrames), -1);
  }
};

TEST_F(iidc2_capture_test, stamps_follow_the_footers_past_a_ring_wrap) {
  for (bool format3 : {false, true}) {
    SCOPED_TRACE(format3 ? "format 3" : "big-endian");
    make(format3 ? "Z50117-52U-50" : "Z50145-20CU");
    open();
    set_up_footers(3, format3);
    EXPECT_EQ(m_view->get_frameinfo_kind(), stamp_kind::device_micros);
    EXPECT_EQ(m_grabber->footers.size(), size_t{3});
    EXPECT_EQ(m_grabber->footerBytes, 32);
    for (uint32_t frame = 0; frame < 5; ++frame) {
      m_grabber->deliver_footer(frame);
      ASSERT_TRUE(m_view->on_frametransferred(m_view.get(), 0, 0).succeeded());
      const size_t slot = frame % 3;
      EXPECT_EQ(m_view->m_frameTable2[slot], static_cast<int32_t>(frame));
      std::array<uint8_t, iidc2framedata_bytes> record{};
      ASSERT_TRUE(m_view->extract_framedata(static_cast<int32_t>(frame), record).succeeded());
      const iidc2footerstamp stamp = read_framedata(record);
      EXPECT_EQ(stamp.frameNumber, frame);
      EXPECT_EQ(stamp.timeCounter, frame * camera().microseconds_per_frame());
      EXPECT_EQ(m_view->get_framedata_number(record).code(), static_cast<int32_t>(frame));
    }
    int32_t bytes = 0;
    ASSERT_TRUE(m_view->get_framedata_size(bytes).succeeded());
    EXPECT_EQ(bytes, iidc2framedata_bytes);
    ASSERT_TRUE(m_view->release_footer_ring().succeeded());
    EXPECT_TRUE(m_grabber->footers.empty());
    m_view->close(true).ignore();
  }
}

// The copy may reach frames in the grabber's ring before the grabber's thread reports them: those
// frames take their own footers, and their events, when they come, take none again.
TEST_F(iidc2_capture_test, a_frame_the_copy_reaches_before_its_event_takes_its_own_footer) {
  make("Z50145-20CU");
  open();
  set_up_footers(4, false);
  auto expect_frames_through = [&](uint32_t last) {
    EXPECT_EQ(m_view->m_frameTimes.newest(), static_cast<int32_t>(last));
    for (uint32_t frame = 0; frame <= last; ++frame) {
      SCOPED_TRACE(frame);
      EXPECT_EQ(m_view->m_frameTable2[frame % 4], static_cast<int32_t>(frame));
      stamp_time first;
      stamp_time time;
      ASSERT_TRUE(m_view->m_frameTimes.get(0, first) && m_view->m_frameTimes.get(static_cast<int32_t>(frame), time));
      const int64_t apart = (int64_t{time.seconds} - first.seconds) * 1000000 + time.microseconds - first.microseconds;
      EXPECT_EQ(apart, int64_t{frame} * camera().microseconds_per_frame());
    }
  };
  m_grabber->deliver_footer(0);
  ASSERT_TRUE(m_view->on_frametransferred(m_view.get(), 0, 0).succeeded());
  m_grabber->deliver_footer(1);
  m_grabber->deliver_footer(2);
  m_view->catch_up_devicestamps(3);
  expect_frames_through(2);
  for (int32_t late = 0; late < 2; ++late) ASSERT_TRUE(m_view->on_frametransferred(m_view.get(), 0, 0).succeeded());
  expect_frames_through(2);
  m_grabber->deliver_footer(3);
  ASSERT_TRUE(m_view->on_frametransferred(m_view.get(), 0, 0).succeeded());
  expect_frames_through(3);
}

TEST_F(iidc2_capture_test, a_camera_without_footers_keeps_host_stamps) {
  make("Z50148-1");
  open();
  set_up_footers(4, false);
  EXPECT_EQ(m_view->get_frameinfo_kind(), stamp_kind::host_counter);
  EXPECT_TRUE(m_view->footers().empty());
  EXPECT_TRUE(m_grabber->footers.empty());
  std::array<uint8_t, iidc2framedata_bytes> record{};
  EXPECT_EQ(m_view->extract_framedata(0, record).code(), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(m_view->attach_footer_ring(-1).code(), ZYRAERR_INVALIDVALUE);
}

TEST_F(iidc2_capture_test, capture_options_follow_frame_count_and_commands) {
  make("Z50147-51U", "1.15");
  open();
  prepare(-1);
  EXPECT_FALSE(m_view->capture_options().has(iidc2_capture_option::counted_frames));
  EXPECT_TRUE(m_view->capture_options().has(iidc2_capture_option::buffered));
  EXPECT_TRUE(m_view->capture_options().has(iidc2_capture_option::expanded));
  EXPECT_EQ(m_grabber->values[GRABITEM_CAPTURE_OPTIONS], 0x1002);
  prepare(10);
  EXPECT_EQ(m_grabber->values[GRABITEM_CAPTURE_OPTIONS], 0x1102);
}

TEST_F(iidc2_capture_test, start_hook_records_the_command_the_camera_offers) {
  make("Z50145-20CU");
  open();
  prepare(4);
  ASSERT_TRUE(m_view->start_capture_hook(4).succeeded());
  EXPECT_EQ(m_view->regmap()->m_acqState, acquisition_continuous);
  // The grabber starts the camera; the view writes no command of its own.
  EXPECT_TRUE(camera().writes_of("ACQUISITION COMMAND").empty());
  ASSERT_TRUE(m_view->stop_capture().succeeded());
  EXPECT_EQ(m_view->regmap()->m_acqState, acquisition_stopped);

  make("Z50147-51U", "1.15");
  open();
  prepare(4);
  ASSERT_TRUE(m_view->start_capture_hook(4).succeeded());
  EXPECT_EQ(m_view->regmap()->m_acqState, acquisition_buffered);
}

TEST_F(iidc2_capture_test, software_start_fires_one_trigger) {
  camera_options options = default_camera_options();
  options.m_triggerSoftwarestart = 0x100;
  options.m_lostframeMargin = 100;
  make("Z50145-20CU", {}, &options);
  open();
  EXPECT_TRUE(m_view->quirks().has(iidc2_quirk::software_start));
  zyra_property& source = property(prop_index::trigger_source);
  source.set_attribute(flags<prop_attr>::from_word(0x10000));
  source.set_value(propvalue::trigger_source::internal, 0, true);
  prepare(4);
  ASSERT_TRUE(m_view->start_capture_hook(4).succeeded());
  EXPECT_EQ(camera().triggers(), 1);
  camera().triggerStuck = true;
  EXPECT_EQ(m_view->fire_trigger(0, 0).code(), ZYRAERR_NOTRIGGER);
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

// The capture steps as the camera object runs them, with the grabber's ring of footers.
TEST_F(iidc2_capture_test, a_capture_hands_the_footer_ring_to_the_grabber_and_back) {
  make("Z50145-20CU");
  open();
  int32_t frames = 4;
  ASSERT_EQ(m_view->setup_capture(0, frames).code(), ZYRA_OK);
  ASSERT_EQ(m_view->setup_captureformat(frames).code(), ZYRA_OK);
  ASSERT_EQ(m_view->attach_buffers(nullptr, 4, 0).code(), ZYRA_OK);
  EXPECT_EQ(m_view->m_frameTimes.kind(), stamp_kind::device_micros);
  ASSERT_FALSE(m_grabber->footers.empty());
  EXPECT_EQ(static_cast<int32_t>(m_grabber->footers.size()), m_view->m_frameIndexRingSize);
  EXPECT_EQ(m_grabber->footerBytes, 32);
  EXPECT_EQ(m_grabber->transferMode, 1);
  ASSERT_EQ(m_view->start_capture_hook(frames).code(), ZYRA_OK);
  EXPECT_EQ(m_view->regmap()->m_acqState, acquisition_continuous);
  for (uint32_t frame = 0; frame < 3; ++frame) {
    m_grabber->deliver_footer(frame);
    ASSERT_TRUE(m_view->on_frametransferred(m_view.get(), 0, 0).succeeded());
  }
  std::array<uint8_t, iidc2framedata_bytes> record{};
  ASSERT_TRUE(m_view->extract_framedata(2, record).succeeded());
  EXPECT_EQ(read_framedata(record).frameNumber, 2u);
  ASSERT_EQ(m_view->stop_capture().code(), ZYRA_OK);
  m_view->stop_capture_hook(0).ignore();
  ASSERT_EQ(m_view->release_buffers().code(), ZYRA_OK);
  EXPECT_TRUE(m_grabber->footers.empty());
  EXPECT_TRUE(m_view->footers().empty());
}

}  // namespace
}  // namespace zyra

// The capture set-up of an IIDC camera and the older host requests: the subarray written before a
// capture, software triggers, the legacy trigger and capability answers, the bits ranges and the
// readout speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "iidc_fixture.h"
#include "viewcore/legacy_tables.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra::test {
namespace {

using capture = iidc_view_test;

// Counts the entries of the simulated camera's write log that went to one address. The log also
// holds what opening the view wrote, so the tests take a count before a step and compare it with
// the count after, instead of expecting fixed totals.
int32_t count_writes(const sim::iidc_camera& camera, int32_t address) {
  const std::vector<sim::iidc_write> writes = camera.writes();
  return static_cast<int32_t>(std::count_if(writes.begin(), writes.end(),
                                            [address](const sim::iidc_write& w) { return w.address == address; }));
}

TEST_F(capture, writes_the_subarray_and_the_capture_kind_before_a_capture) {
  open(model_row("Z6113-05"));
  // Mode 2 turns the subarray on. The refresh after it lets the size be set against the properties
  // as they stand in that mode.
  ASSERT_EQ(set(prop_id::subarray_mode, 2), ZYRA_OK);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  ASSERT_EQ(set(prop_id::subarray_hsize, 256), ZYRA_OK);
  // Taken after the property writes, so the one extra write expected below can only come from
  // setup_capture.
  const int32_t before = count_writes(m_grabber->camera, GRABITEM_SUBARRAY);
  ASSERT_TRUE(m_view->setup_capture(1, 4).succeeded());
  EXPECT_EQ(count_writes(m_grabber->camera, GRABITEM_SUBARRAY), before + 1);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_CAPTURE_OPTIONS), 1);
  EXPECT_EQ(m_grabber->camera.geometry().width, 256);
  EXPECT_EQ(value(prop_id::image_width), 256);
  EXPECT_EQ(value(prop_id::image_rowbytes), 256);

  // A rectangle the rules refuse stops the set-up before the camera hears of it.
  device(prop_index::subarray_hpos).set_value(1344 - 8);
  // The position went straight into the property as 1336. With the 256 columns of width the window
  // would end at 1592, past the 1344 columns of the sensor, so the set-up refuses it and the write
  // count stays where it was.
  EXPECT_EQ(m_view->setup_capture(1, 4).code(), ZYRAERR_INVALIDSUBARRAY);
  EXPECT_EQ(count_writes(m_grabber->camera, GRABITEM_SUBARRAY), before + 1);
}

// What the camera sends at capture start is the frame the view laid out: its size in the full
// record and the host's image at its offset inside, for 8 and 16 bits, binned or not, with a
// subarray off the camera's steps.
TEST_F(capture, the_camera_sends_the_frame_the_view_reports) {
  // One camera set-up to try. The four window fields count only when subarray is true. They stay
  // in sensor pixels even when binned, so the checks divide them by the binning.
  struct frame_case {
    int32_t binning;
    int32_t pixelType;
    bool subarray;
    int32_t hpos, hsize, vpos, vsize;  // sensor pixels
  };
  // The last row traced: binning 2 turns the 320 by 160 window at 32,48 into an image of 160 by 80
  // whose corner is at 16,24. With one byte per sample a row takes 160 bytes.
  const frame_case cases[] = {
      {1, propvalue::image_pixel_type::mono8, false, 0, 0, 0, 0},
      {1, propvalue::image_pixel_type::mono16, false, 0, 0, 0, 0},
      {2, propvalue::image_pixel_type::mono16, false, 0, 0, 0, 0},
      {1, propvalue::image_pixel_type::mono8, true, 8, 256, 16, 64},
      {1, propvalue::image_pixel_type::mono16, true, 136, 512, 40, 200},
      {2, propvalue::image_pixel_type::mono8, true, 32, 320, 48, 160},
  };
  for (const frame_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.binning << " " << c.pixelType << " " << c.hpos << "," << c.vpos);
    open(model_row("Z6113-05"));
    ASSERT_EQ(set(prop_id::binning, c.binning), ZYRA_OK);
    ASSERT_EQ(set(prop_id::image_pixel_type, c.pixelType), ZYRA_OK);
    if (c.subarray) {
      ASSERT_EQ(set(prop_id::subarray_mode, 2), ZYRA_OK);
      ASSERT_TRUE(m_view->update_properties().succeeded());
      // Sizes go before positions because a window as large as the sensor has no room to move.
      ASSERT_EQ(set(prop_id::subarray_hsize, c.hsize), ZYRA_OK);
      ASSERT_EQ(set(prop_id::subarray_vsize, c.vsize), ZYRA_OK);
      ASSERT_EQ(set(prop_id::subarray_hpos, c.hpos), ZYRA_OK);
      ASSERT_EQ(set(prop_id::subarray_vpos, c.vpos), ZYRA_OK);
    }
    // The set-up is what sends the rectangle to the camera, so the camera's geometry is read after
    // it. The refresh then brings the image properties up to date before they are compared.
    ASSERT_TRUE(m_view->setup_capture(1, 1).succeeded());
    ASSERT_TRUE(m_view->update_properties().succeeded());
    const sim::iidc_camera::frame_geometry sent = m_grabber->camera.geometry();
    const int32_t sampleBytes = c.pixelType == propvalue::image_pixel_type::mono8 ? 1 : 2;
    EXPECT_EQ(sent.sampleBytes, sampleBytes);
    const int32_t width = c.subarray ? c.hsize / c.binning : 1344 / c.binning;
    const int32_t height = c.subarray ? c.vsize / c.binning : 1024 / c.binning;
    EXPECT_EQ(value(prop_id::image_width), width);
    EXPECT_EQ(value(prop_id::image_height), height);
    EXPECT_EQ(value(prop_id::image_rowbytes), width * sampleBytes);
    // The cache describes two rectangles: full is the whole frame as the camera sends it, and
    // region is the host's image inside that frame.
    const imageformat_cache& cache = m_view->m_imageFormatCache;
    EXPECT_EQ(cache.full.width, static_cast<uint32_t>(sent.width));
    EXPECT_EQ(cache.full.height, static_cast<uint32_t>(sent.height));
    // The host's image starts where the subarray does within what the camera sent.
    const int32_t left = c.subarray ? c.hpos / c.binning : 0;
    const int32_t top = c.subarray ? c.vpos / c.binning : 0;
    // sent.x is where the sent frame starts on the binned sensor and region.x is the offset inside
    // that frame, so their sum must be the column the host asked for. If a camera could start only
    // at 128 for a position of 136, region.x would have to make up the other 8.
    EXPECT_EQ(static_cast<int32_t>(cache.region.x) + sent.x, left);
    EXPECT_EQ(static_cast<int32_t>(cache.region.y) + sent.y, top);
    // The region may be smaller than the sent frame but must end within it, or the host's image
    // would cover pixels that never arrived.
    EXPECT_LE(static_cast<int32_t>(cache.region.x + cache.region.width), sent.width);
    EXPECT_LE(static_cast<int32_t>(cache.region.y + cache.region.height), sent.height);
    // Each case opens a fresh camera, so the view of the last one is closed and dropped first and
    // no setting carries over.
    m_view->close(true).ignore();
    m_view.reset();
  }
}

// The EM-CCD cameras pick corner readout themselves: each capture set-up asks again, whatever the
// camera's sensor-mode word says by then.
TEST_F(capture, the_set_up_applies_the_automatic_corner_readout_before_the_subarray) {
  constexpr int32_t k_sensorModeItem = GRABITEM_SENSOR_MODE;
  // The word the set-up must leave in the sensor-mode item. The area word below is what the test
  // puts there to undo it.
  constexpr int32_t k_cornerWord = 2048;
  constexpr int32_t k_areaWord = 1;
  open(model_row("Z6116-23B", "1.10"));
  ASSERT_TRUE(m_view->update_properties().succeeded());
  ASSERT_EQ(set(prop_id::subarray_mode, 2), ZYRA_OK);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  // A window of 128 by 64 at column 384, row 0, for which the set-up is expected to choose corner
  // readout. The pairs are applied in the order listed, sizes before positions.
  for (const auto& [id, v] : {std::pair{prop_id::subarray_hsize, 128}, std::pair{prop_id::subarray_vsize, 64},
                              std::pair{prop_id::subarray_hpos, 384}, std::pair{prop_id::subarray_vpos, 0}}) {
    ASSERT_EQ(set(id, v), ZYRA_OK) << std::hex << id;
  }
  // Written through the grabber, past the view, so a corner word found afterwards must have been
  // written by setup_capture itself and not left from the property writes.
  ASSERT_TRUE(m_grabber->set_item20071a3(k_areaWord).succeeded());
  ASSERT_TRUE(m_view->setup_capture(1, 1).succeeded());
  EXPECT_EQ(m_grabber->camera.item(k_sensorModeItem), k_cornerWord);

  // A refused word stops the set-up before the subarray goes to the camera.
  ASSERT_TRUE(m_grabber->set_item20071a3(k_areaWord).succeeded());
  const int32_t subarrays = count_writes(m_grabber->camera, GRABITEM_SUBARRAY);
  m_grabber->camera.fail_write(k_sensorModeItem, 1, ZYRAERR_NOCONNECTION);
  // The code of the refused write comes back to the caller unchanged, and the unchanged count
  // below shows that the sensor mode is written before the subarray.
  EXPECT_EQ(m_view->setup_capture(1, 1).code(), ZYRAERR_NOCONNECTION);
  EXPECT_EQ(count_writes(m_grabber->camera, GRABITEM_SUBARRAY), subarrays);
}

// With frame event mode 2 the view counts frame events, and a set-up asked for kind 5 still leaves
// 1 in the capture options. Mode 0 returns to plain events.
TEST_F(capture, a_frame_event_mode_asks_for_one_capture_kind) {
  open(model_row("Z6113-05"));
  ASSERT_TRUE(m_view->set_frameeventmode(2).succeeded());
  EXPECT_EQ(m_view->m_frameEventKind, frame_event_kind::counter);
  ASSERT_TRUE(m_view->setup_capture(5, 1).succeeded());
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_CAPTURE_OPTIONS), 1);
  ASSERT_TRUE(m_view->set_frameeventmode(0).succeeded());
  EXPECT_EQ(m_view->m_frameEventKind, frame_event_kind::plain);
}

TEST_F(capture, fires_software_triggers_with_the_codes_the_bridge_knows) {
  open(model_row("Z6113-05"));
  const int32_t before = m_grabber->count(GRABREQ_FIRE_TRIGGER);
  // Code 5 is refused and -1 is accepted, yet neither sends a request to the grabber, as the
  // unchanged count shows.
  EXPECT_EQ(m_view->fire_trigger(0, 5).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(m_view->fire_trigger(0, -1).code(), ZYRA_OK);
  EXPECT_EQ(m_grabber->count(GRABREQ_FIRE_TRIGGER), before);
  EXPECT_EQ(m_view->fire_trigger(0, 0).code(), ZYRA_OK);
  EXPECT_EQ(m_view->m_triggerPending, 1);
  // This code does reach the grabber, and its answer 3 is passed on as it is. The cast is needed
  // because the value does not fit a positive int32_t.
  EXPECT_EQ(m_view->fire_trigger(0, static_cast<int32_t>(0xFE011428u)).code(), 3);
  EXPECT_EQ(m_grabber->count(GRABREQ_FIRE_TRIGGER), before + 2);
  // The end of an exposure brings the pending count back to 0, although two triggers were accepted
  // before it.
  m_view->on_exposureend(0, 0).ignore();
  EXPECT_EQ(m_view->m_triggerPending, 0);
}

TEST_F(capture, answers_the_legacy_trigger_and_capability_requests) {
  sim::iidc_model model = model_row("Z6113-05");
  // The inquiry word belongs to the model, so it has to be set before open builds the camera from
  // it.
  model.triggerInquiry = 0x600 | 0x20 | 0x200000;
  open(model);
  uint32_t modes = 0;
  ASSERT_TRUE(m_view->get_supportedtriggermodes(modes).succeeded());
  EXPECT_EQ(modes, 6u);
  ASSERT_TRUE(m_view->update_capabilities().succeeded());
  // These capability checks mask the bits of interest, so other bits may be set too. The data
  // types and binnings further down are compared whole and allow nothing extra.
  EXPECT_EQ(m_view->m_legacyCaps & 0x100u, 0x100u);
  EXPECT_EQ(m_view->m_legacyCaps & 0x30000u, 0x30000u);
  EXPECT_EQ(m_view->m_legacyCaps & 0x1000u, 0x1000u);
  EXPECT_EQ(m_view->m_legacyCaps & 0x100000u, 0x100000u);
  EXPECT_EQ(m_view->m_datatypeCaps, legacy_datatype::mono8 | legacy_datatype::mono16);
  EXPECT_EQ(m_view->m_binningCaps, 0x6u);
}

// In TDI the older trigger codes have their own values: internal 256, an external trigger 128.
TEST_F(capture, the_legacy_trigger_code_of_tdi_has_its_own_values) {
  sim::iidc_model model = model_row("Z6120-01");
  model.triggerInquiry = 0x1 | 0x20 | 0x80;
  open(model);
  ASSERT_EQ(set(prop_id::sensor_mode, 4), ZYRA_OK);
  // The refresh carries the new sensor mode through the groups before the legacy code is asked
  // for. The same holds for the trigger source below.
  ASSERT_TRUE(m_view->update_properties().succeeded());
  int32_t code = 0;
  ASSERT_TRUE(m_view->get_triggermode(code).succeeded());
  EXPECT_EQ(code, 256);
  ASSERT_EQ(set(prop_id::trigger_source, 2), ZYRA_OK);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  ASSERT_TRUE(m_view->get_triggermode(code).succeeded());
  EXPECT_EQ(code, 128);
}

TEST_F(capture, checks_a_bits_range_before_the_bridge_hears_of_it) {
  open(model_row("Z6113-05"));
  const int32_t before = count_writes(m_grabber->camera, GRABITEM_BITS_RANGE);
  // The first argument is the high end and the second the low end. An empty range such as 100 to
  // 100 is refused, and so is one whose high end, 10, lies below its low end, 20.
  EXPECT_EQ(m_view->set_bitsinputrange(100, 100).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(m_view->set_bitsoutputrange(10, 20).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(count_writes(m_grabber->camera, GRABITEM_BITS_RANGE), before);
  // A valid range sends both ends in a single write, and the view keeps them as low 16 and high
  // 4095.
  EXPECT_EQ(m_view->set_bitsinputrange(4095, 16).code(), ZYRA_OK);
  EXPECT_EQ(count_writes(m_grabber->camera, GRABITEM_BITS_RANGE), before + 1);
  EXPECT_EQ(m_view->m_bitsInputLow, 16);
  EXPECT_EQ(m_view->m_bitsInputHigh, 4095);
}

TEST_F(capture, routes_requests_that_no_group_takes) {
  open(model_row("Z6113-05"));
  // The sequential-trigger group belongs to the USB view.
  zyra_property& preset = *m_view->m_properties.device(prop_index::sequential_trigger_start_index);
  EXPECT_EQ(m_view->set_propertyvalue(&preset, 0, 1).code(), ZYRAERR_UNREACH);
  EXPECT_EQ(m_view->set_readoutspeed(1).code(), ZYRA_OK);
  EXPECT_EQ(m_view->set_readoutspeed(2).code(), ZYRAERR_OUTOFRANGE);
  // Extension blocks: only the bridge's own ids pass on to it.
  std::array<uint8_t, 32> block{};
  for (uint32_t id : {0x40108161u, 0x80108162u, 0x80108163u}) {
    // The id sits at byte 4 of the block. Copying it with memcpy avoids any question of alignment.
    std::memcpy(block.data() + 4, &id, sizeof id);
    const int32_t answer = m_view->access_extparam(block, 1).code();
    // Compares two truth values: the last id must answer as unknown and the other two must not,
    // whatever else they answer. Hence two requests, not three, at the grabber.
    EXPECT_EQ(answer == ZYRAERR_UNKNOWNPARAMID, id == 0x80108163u) << std::hex << id;
  }
  EXPECT_EQ(m_grabber->count(GRABREQ_PARAMBLOCK), 2);
  zyraparam control{};
  control.code = 4093;
  EXPECT_TRUE(m_view->handle_privatemessage(control).succeeded());
  EXPECT_EQ(m_grabber->count(GRABREQ_1C60), 1);
}

TEST_F(capture, offers_the_readout_speeds_of_its_model) {
  open(model_row("Z6116-55B"));
  // The list has a gap: 1 and 3 are offered, 2 is not.
  EXPECT_EQ(std::vector<int32_t>(device(prop_index::readout_speed).get_valuelist().begin(),
                                 device(prop_index::readout_speed).get_valuelist().end()),
            (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(m_view->set_readoutspeed(3).code(), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_READOUT_SPEED), 3);
  m_view->close(true).ignore();
  open(model_row("Z6116-23B", "1.10"));
  device(prop_index::ccd_mode).set_attribute(prop_attr::readable);
  device(prop_index::ccd_mode).set_value(1, 0, true);
  // Changing ccd_mode directly marks nothing as changed, and after open a refresh passes on just
  // the raised groups. Without this the readout speed would keep its old state instead of becoming
  // fixed at 1.
  m_view->m_changes.raise(prop_group::readout_speed);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  EXPECT_FALSE(device(prop_index::readout_speed).is_writable());
  EXPECT_EQ(value(prop_id::readout_speed), 1);
}

TEST_F(capture, a_calibration_stop_stops_the_grabber_even_when_a_restore_fails) {
  open(model_row("Z6113-05"));
  device(prop_index::trigger_source).set_value(propvalue::trigger_source::external, 0, true);
  // The camera starts from 4, so the 1 found at the end must have been written during the stop.
  m_grabber->camera.set_item(GRABITEM_TRIGGER_MODE, 4);
  // The state is set by hand, so stop_capture takes its calibration path without a calibration
  // having run.
  m_view->m_calibState = static_cast<uint32_t>(calib_state::dark_running);
  m_grabber->camera.fail_write(GRABITEM_TRIGGER_MODE, 2, ZYRAERR_NOCONNECTION);
  const int32_t stops = m_grabber->count(GRABREQ_STOP_CAPTURE);
  // The failed trigger write is still reported to the caller, but only after the stop request has
  // gone out.
  EXPECT_EQ(m_view->stop_capture().code(), ZYRAERR_NOCONNECTION);
  EXPECT_EQ(m_grabber->count(GRABREQ_STOP_CAPTURE), stops + 1);
  // The calibration ran with the normal trigger mode.
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_TRIGGER_MODE), 1);
}

// A camera that emulates its internal trigger runs on its own clock once a capture starts; the
// host's trigger stays what it was, and so do the trigger properties that follow it.
TEST_F(capture, an_emulated_internal_trigger_starts_the_camera_and_keeps_the_host_trigger) {
  open(model_row("Z6116-55B"));
  m_view->finish_open().ignore();  // as the camera object opens it
  ASSERT_TRUE(m_view->m_trigger->emulates_internal_trigger());
  // While idle the camera holds 0x20 although the host's trigger is internal. Starting the capture
  // changes the item to 1, and the view's own trigger code must not follow the camera's word.
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_TRIGGER_MODE), 0x20);
  m_view->start_capture(1).ignore();  // the scripted grabber need not capture
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_TRIGGER_MODE), 1);
  EXPECT_EQ(m_view->current_trigger_code(), 1);
  // Raises the trigger group in both masks, values and attributes, so the refresh works out the
  // trigger properties again while the camera's word differs from the idle one.
  m_view->m_changes.raise(prop_group::trigger, prop_group::trigger);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  EXPECT_EQ(value(prop_id::trigger_source), propvalue::trigger_source::internal);
  EXPECT_FALSE(device(prop_index::trigger_mode).get_attribute().has(prop_attr::effective));
  EXPECT_FALSE(device(prop_index::trigger_active).get_attribute().has(prop_attr::effective));
}

}  // namespace
}  // namespace zyra::test

// The sensor-mode group: the modes, CCD modes, shutter modes and line bundle height a camera
// offers, what it reads at open, and what each write sends to the camera.
#include <gtest/gtest.h>

#include <vector>

#include "iidc/vendor_registers.h"
#include "iidc_fixture.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra::test {
namespace {

using sensor_mode = iidc_view_test;
namespace mode = propvalue::sensor_mode;

// The inquiry word is replaced before open(), because the list of modes is built from what the
// camera reports then.
TEST_F(sensor_mode, offers_the_modes_of_the_inquiry) {
  struct offer_case {
    const char* model;
    uint32_t inquiry;
    std::vector<int32_t> modes;
  };
  // The inquiry is a bit mask. 0xD is 1 + 4 + 8, which gives area, line and TDI; 0x801 adds bit
  // 0x800 to area, which gives corner readout. In 0xC08D the bit 0x4000 is KVX macro, and 0x80 and
  // 0x8000 bring in multi line and split view.
  const offer_case cases[] = {
      {"Z6113-05", 0x801, {mode::area, mode::corner_readout}},
      {"Z6120-01", 0xD, {mode::area, mode::line, mode::tdi}},
      // Automatic corner readout: the camera picks it itself.
      {"Z6116-23B", 0x1801, {mode::area}},
      {"Z6113-05", 0xC08D, {mode::area, mode::line, mode::tdi, mode::multi_line, mode::split_view, mode::kvx_macro}},
  };
  for (const offer_case& c : cases) {
    sim::iidc_model model = model_row(c.model);
    model.sensorModeInquiry = c.inquiry;
    open(model);
    zyra_property& sensor = device(prop_index::sensor_mode);
    EXPECT_EQ(listed(sensor), c.modes) << c.model << " " << std::hex << c.inquiry;
    // With a single mode there is nothing to choose, so the property can be read but not written.
    EXPECT_EQ(sensor.is_writable(), c.modes.size() > 1) << c.model;
    EXPECT_EQ(value(prop_id::sensor_mode), mode::area);
    m_view->close(true).ignore();
  }
}

// The same word can mean different things by model: 2048 is corner readout on Z6113-05, but area
// mode with the EM CCD on Z6116-23B, where 0x1000 stands for the normal CCD.
TEST_F(sensor_mode, reads_the_mode_word_at_open) {
  struct word_case {
    const char* model;
    int32_t word;
    int32_t sensorMode;
    int32_t ccdMode;  // 0: no CCD mode
  };
  const word_case cases[] = {
      {"Z6113-05", 2048, mode::corner_readout, 0},
      {"Z6116-23B", 2048, mode::area, propvalue::ccd_mode::em_ccd},
      {"Z6116-23B", 0x1000, mode::area, propvalue::ccd_mode::normal_ccd},
      {"Z6120-01", 4, mode::line, 0},
      {"Z6120-01", 8, mode::tdi, 0},
  };
  for (const word_case& c : cases) {
    ASSERT_TRUE(identify(model_row(c.model)));
    // Placed between identify() and open(), so that the view finds the word in the camera when it
    // opens.
    m_grabber->camera.set_item(GRABITEM_SENSOR_MODE, c.word);
    ASSERT_TRUE(m_view->open(&m_owner).succeeded());
    EXPECT_EQ(value(prop_id::sensor_mode), c.sensorMode) << c.model << " " << c.word;
    zyra_property& ccd = device(prop_index::ccd_mode);
    EXPECT_EQ(ccd.is_readable(), c.ccdMode != 0);
    if (c.ccdMode != 0) {
      // Both CCD modes are listed whichever one the camera is in; the word decides the value, not
      // the choices.
      EXPECT_EQ(listed(ccd), (std::vector<int32_t>{1, 2}));
      EXPECT_EQ(ccd.get_value(), c.ccdMode) << c.word;
    }
    m_view->close(true).ignore();
  }
}

// Walks one view from area through line to TDI, so each step starts from the state the one before
// left. The bundle height is writable in area mode too, but is marked effective once a line mode
// is set.
TEST_F(sensor_mode, line_modes_offer_the_bundle_height_and_read_one_line) {
  open(model_row("Z6120-01"));
  zyra_property& bundle = device(prop_index::sensor_mode_line_bundle_height);
  ASSERT_TRUE(bundle.is_writable());
  EXPECT_EQ(bundle.get_min(), 1);
  EXPECT_EQ(bundle.get_max(), 96);
  EXPECT_EQ(bundle.get_value(), 96);                               // the whole frame's height, as the camera reads it
  EXPECT_FALSE(bundle.get_attribute().has(prop_attr::effective));  // area mode

  ASSERT_EQ(set(prop_id::sensor_mode, mode::line), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_SENSOR_MODE), 4);
  std::array<int32_t, 4> rect{};
  ASSERT_TRUE(m_grabber->getblock_item2007043(&rect).succeeded());
  // Elements 1 and 3 of the block are the vertical position and height: line mode reads a single
  // line from the top, whatever the bundle height of 96 says.
  EXPECT_EQ(rect[1], 0);
  EXPECT_EQ(rect[3], 1);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  // Looked up after update_properties(), which brings the attributes in line with the new mode.
  EXPECT_TRUE(device(prop_index::sensor_mode_line_bundle_height).get_attribute().has(prop_attr::effective));

  // TDI: the exposure follows the readout (TDI EXPOSURE NORMAL, all a TDI camera offers), which
  // the exposure-control item tells the grabber.
  EXPECT_EQ(listed(device(prop_index::sensor_mode_tdi_exposure)), (std::vector<int32_t>{1}));
  ASSERT_EQ(set(prop_id::sensor_mode, mode::tdi), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_SENSOR_MODE), 8);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_EXPOSURE_CONTROL), 0x2000000);
  ASSERT_EQ(set(prop_id::sensor_mode_line_bundle_height, 32), ZYRA_OK);
  ASSERT_TRUE(m_grabber->getblock_item2007043(&rect).succeeded());
  EXPECT_EQ(rect[3], 32);  // the subarray follows the bundle in TDI

  // A refused mode: the camera's code, and the mode stays.
  m_grabber->camera.fail_write(GRABITEM_SENSOR_MODE, 1, ZYRAERR_NOCONNECTION);
  EXPECT_EQ(set(prop_id::sensor_mode, mode::area), ZYRAERR_NOCONNECTION);
  // The view and the camera are both checked, since a refused write must not leave them in
  // different modes.
  EXPECT_EQ(value(prop_id::sensor_mode), mode::tdi);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_SENSOR_MODE), 8);
}

// Corner readout and area differ in more than the mode word, so the subarray has to be written as
// well. Going back to area sends the plain word 1.
TEST_F(sensor_mode, corner_readout_writes_its_word_and_the_subarray) {
  open(model_row("Z6113-05"));
  ASSERT_EQ(set(prop_id::sensor_mode, mode::corner_readout), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_SENSOR_MODE), 2048);
  EXPECT_FALSE(writes_to(m_grabber->camera, GRABITEM_SUBARRAY).empty());
  ASSERT_EQ(set(prop_id::sensor_mode, mode::area), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_SENSOR_MODE), 1);
  // A mode the camera does not offer is refused before any write.
  const size_t before = m_grabber->camera.writes().size();
  EXPECT_EQ(set(prop_id::sensor_mode, mode::tdi), ZYRAERR_INVALIDVALUE);
  // Counts writes to every address, so a subarray or other side write ahead of the refusal would
  // fail the test too.
  EXPECT_EQ(m_grabber->camera.writes().size(), before);
}

// Each CCD mode has its own readout speed. Speed 3 is set under EM, the switch to the normal CCD
// brings the camera to 1, and the switch back restores 3, so the view has to remember the EM speed
// meanwhile.
TEST_F(sensor_mode, ccd_mode_switches_the_ccd_block_and_keeps_the_speed) {
  open(model_row("Z6116-23B", "1.10"));
  ASSERT_EQ(set(prop_id::readout_speed, 3), ZYRA_OK);
  ASSERT_EQ(set(prop_id::ccd_mode, propvalue::ccd_mode::normal_ccd), ZYRA_OK);
  std::vector<sim::iidc_write> blocks = writes_to(m_grabber->camera, GRABITEM_CCD_MODE);
  // Exactly one block so far: neither opening nor setting the speed writes the CCD mode.
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].value, 4096);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_READOUT_SPEED), 1);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_SENSOR_MODE), 0x1000);

  ASSERT_EQ(set(prop_id::ccd_mode, propvalue::ccd_mode::em_ccd), ZYRA_OK);
  blocks = writes_to(m_grabber->camera, GRABITEM_CCD_MODE);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].value, 1);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_READOUT_SPEED), 3);  // the speed kept for EM

  m_grabber->camera.fail_write(GRABITEM_CCD_MODE, 1, ZYRAERR_NOCONNECTION);
  EXPECT_EQ(set(prop_id::ccd_mode, propvalue::ccd_mode::normal_ccd), ZYRAERR_NOCONNECTION);
  EXPECT_EQ(value(prop_id::ccd_mode), propvalue::ccd_mode::em_ccd);
  // After the refused switch the speed kept with the property must still be the EM one, not the 1
  // of the normal CCD.
  EXPECT_EQ(device(prop_index::readout_speed).get_aux_value(), 3);
}

// KVX macro holds the dark and shading corrections and the gain: leaving it writes back those the
// camera has, as the view holds them.
TEST_F(sensor_mode, leaving_kvx_macro_writes_back_what_the_camera_has_of_it) {
  constexpr uint32_t k_kvxMacroBit = 0x4000;
  constexpr int32_t k_subtract = 0x1190;
  constexpr int32_t k_shading = 0x1198;
  sim::iidc_model model = model_row("Z6116-23B", "1.10");
  // Added to the row's own inquiry bits, so that the camera keeps its other modes and there is an
  // area mode to return to.
  model.sensorModeInquiry |= k_kvxMacroBit;
  open(model);
  ASSERT_EQ(set(prop_id::sensor_mode, mode::kvx_macro), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_SENSOR_MODE), 0x4000);
  // Counted after entering the mode, so that the difference below holds just the writes made on
  // leaving it.
  const size_t subtract = writes_to(m_grabber->camera, k_subtract).size();
  const size_t shading = writes_to(m_grabber->camera, k_shading).size();
  ASSERT_EQ(set(prop_id::sensor_mode, mode::area), ZYRA_OK);
  const std::vector<sim::iidc_write> subtracts = writes_to(m_grabber->camera, k_subtract);
  const std::vector<sim::iidc_write> shadings = writes_to(m_grabber->camera, k_shading);
  ASSERT_EQ(subtracts.size(), subtract + 1);
  ASSERT_EQ(shadings.size(), shading + 1);
  // The expected word is composed from the view's own dark settings, which shows that leaving
  // restores what the view holds and not a fixed default.
  EXPECT_EQ(static_cast<uint32_t>(subtracts.back().value),
            compose_subtract_word(m_view->m_vendorRegs.dark, false, m_view->m_vendorRegs.dark.level));
  EXPECT_EQ(static_cast<uint32_t>(shadings.back().value), compose_shading_word(m_view->m_vendorRegs.shading));
  m_view->close(true).ignore();

  // A camera without corrections or a gain feature leaves the mode all the same.
  sim::iidc_model plain = model_row("Z6113-05");
  plain.sensorModeInquiry |= k_kvxMacroBit;
  open(plain);
  ASSERT_EQ(set(prop_id::sensor_mode, mode::kvx_macro), ZYRA_OK);
  ASSERT_EQ(set(prop_id::sensor_mode, mode::area), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_SENSOR_MODE), 1);
  // open() made a new camera, so this covers its whole life: a register the camera lacks is not
  // written at all.
  EXPECT_TRUE(writes_to(m_grabber->camera, k_subtract).empty());
}

// Bit 0x10000 of the inquiry offers rolling and 0x20000 global, so 0x10001 gives one choice,
// readable but not writable, and 0x30001 gives both.
TEST_F(sensor_mode, offers_and_writes_the_shutter_modes) {
  sim::iidc_model one = model_row("Z6113-05");
  one.sensorModeInquiry = 0x10001;
  open(one);
  zyra_property& single = device(prop_index::shutter_mode);
  EXPECT_EQ(listed(single), (std::vector<int32_t>{propvalue::shutter_mode::rolling}));
  EXPECT_TRUE(single.is_readable());
  EXPECT_FALSE(single.is_writable());
  m_view->close(true).ignore();

  sim::iidc_model both = model_row("Z6113-05");
  both.sensorModeInquiry = 0x30001;
  open(both);
  // Fetched anew, because open() has replaced the view that the earlier reference belonged to.
  zyra_property& shutter = device(prop_index::shutter_mode);
  EXPECT_EQ(listed(shutter), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(shutter.get_default(), propvalue::shutter_mode::rolling);
  // The camera's word names neither mode: the value stays as it was, GLOBAL.
  ASSERT_EQ(value(prop_id::shutter_mode), propvalue::shutter_mode::global);
  ASSERT_EQ(set(prop_id::shutter_mode, propvalue::shutter_mode::rolling), ZYRA_OK);
  // The shutter bit is sent as the whole word, without the area bit 1. The same item thus carries
  // sensor, CCD and shutter modes, each with its own values.
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_SENSOR_MODE), 0x10000);
  ASSERT_EQ(set(prop_id::shutter_mode, propvalue::shutter_mode::global), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_SENSOR_MODE), 0x20000);
  const size_t before = m_grabber->camera.writes().size();
  EXPECT_EQ(set(prop_id::shutter_mode, propvalue::shutter_mode::global), ZYRA_OK);  // unchanged: no write
  EXPECT_EQ(m_grabber->camera.writes().size(), before);
}

}  // namespace
}  // namespace zyra::test

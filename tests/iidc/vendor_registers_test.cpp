// The vendor registers of the EM-CCD cameras: their start values, the words each operation
// composes, the waits for the calibration registers, and what a refused or fixed write leaves.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "iidc_fixture.h"
#include "zyra/errors.h"

namespace zyra::test {
namespace {

constexpr uint32_t k_interframe = 0x1180;
constexpr uint32_t k_recursive = 0x1184;
constexpr uint32_t k_subtract = 0x1190;
constexpr uint32_t k_darkCalibration = 0x1194;
constexpr uint32_t k_shadingCalibration = 0x119C;
constexpr uint32_t k_trigger = 0x11E0;
constexpr int32_t k_off = 1;
constexpr int32_t k_on = 2;

class vendor_registers : public iidc_view_test {
 protected:
  void SetUp() override { open(model_row("Z6116-23B", "1.10")); }
  iidc_vendor_registers& regs() { return m_view->m_vendorRegs; }
  uint32_t reg(uint32_t offset) { return m_grabber->camera.reg(offset).value_or(0xDEADBEEF); }
  std::vector<int32_t> listed_values(iidc_value_list which) {
    const std::span<const int32_t> values = m_view->m_valueLists[static_cast<size_t>(which)].values();
    return {values.begin(), values.end()};
  }
};

TEST_F(vendor_registers, identification_writes_the_start_values_in_order) {
  std::vector<int32_t> order;
  std::vector<double> words;
  for (const sim::iidc_write& write : m_grabber->camera.writes()) {
    if (write.what == sim::iidc_write::kind::reg) {
      order.push_back(write.address);
      words.push_back(write.value);
    }
  }
  ASSERT_GE(order.size(), 10u);
  EXPECT_EQ(std::vector<int32_t>(order.begin(), order.begin() + 10),
            (std::vector<int32_t>{0x1180, 0x1184, 0x1188, 0x1190, 0x1194, 0x1198, 0x119C, 0x11C4, 0x11D0, 0x11E0}));
  EXPECT_EQ(words[3], 0x400000);  // SUBTRACT off, its second flag set
  EXPECT_EQ(words[9], 1);         // the trigger register's low bits
  EXPECT_EQ(m_view->m_triggerRegisterLast, 1u);
  EXPECT_EQ(listed_values(iidc_value_list::recursive_frames), (std::vector<int32_t>{2, 4, 8, 16}));
  EXPECT_EQ(listed_values(iidc_value_list::subtract_stores), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(vendor_registers, interframe_averaging_and_recursive_words) {
  EXPECT_EQ(m_view->set_averagingframes(8).code(), ZYRAERR_INVALIDPARAM);
  ASSERT_EQ(m_view->set_recursiveframes(8).code(), ZYRA_OK);
  EXPECT_EQ(reg(k_recursive), 2u);
  ASSERT_EQ(m_view->set_interframe_alu('S', true).code(), ZYRA_OK);
  EXPECT_EQ(reg(k_interframe), 2u << 24);
  int32_t function = 0;
  ASSERT_TRUE(m_view->get_interframe_function(function));
  EXPECT_EQ(function, 8);
  m_grabber->camera.fail_write(k_recursive, 1, ZYRAERR_NOCONNECTION);
  EXPECT_EQ(m_view->set_recursiveframes(16).code(), ZYRAERR_NOCONNECTION);
  int32_t frames = 0;
  ASSERT_TRUE(m_view->get_recursiveframes(frames));
  EXPECT_EQ(frames, 8);
}

TEST_F(vendor_registers, dark_samples_offset_and_subtract) {
  regs().dark.samplesAsExponent = true;
  ASSERT_EQ(m_view->set_darkcalibsamples(8).code(), ZYRA_OK);
  EXPECT_EQ(regs().dark.samples, 3);
  EXPECT_EQ((reg(k_darkCalibration) >> 24) & 0x7F, 3u);
  int32_t samples = 0;
  ASSERT_TRUE(m_view->get_darkcalibsamples(samples));
  EXPECT_EQ(samples, 8);
  ASSERT_EQ(m_view->set_darkcalibsamples(6).code(), ZYRA_OK);
  ASSERT_TRUE(m_view->get_darkcalibsamples(samples));
  EXPECT_EQ(samples, 4);

  // At 8 output bits a scaled offset is sixteen times larger in the register, and clamped.
  regs().dark.levelScaled = true;
  ASSERT_EQ(m_view->set_subtract(k_on).code(), ZYRA_OK);
  EXPECT_EQ(reg(k_subtract) & 0x07FFFFFF, 0xC00000u);  // on, and the second flag
  ASSERT_EQ(m_view->set_subtractoffset(300).code(), ZYRA_OK);
  EXPECT_EQ(reg(k_subtract) & 0x3FFFFF, 4800u);
  int32_t offset = 0;
  ASSERT_TRUE(m_view->get_subtractoffset(offset));
  EXPECT_EQ(offset, 300);
  ASSERT_EQ(m_view->set_subtractoffset(1000).code(), ZYRA_OK);
  EXPECT_EQ(reg(k_subtract) & 0x3FFFFF, 10000u);

  // A refused write leaves the field as it was; a fixed SUBTRACT changes the field and writes nothing.
  m_grabber->camera.fail_write(k_subtract, 1, ZYRAERR_NOCONNECTION);
  EXPECT_EQ(m_view->set_subtract(k_off).code(), ZYRAERR_NOCONNECTION);
  EXPECT_TRUE(regs().dark.on);
  device(prop_index::subtract).change_attribute2(prop_attr2::locked, {});
  const size_t before = writes_to(m_grabber->camera, k_subtract).size();
  ASSERT_EQ(m_view->set_subtract(k_off).code(), ZYRA_OK);
  EXPECT_FALSE(regs().dark.on);
  EXPECT_EQ(writes_to(m_grabber->camera, k_subtract).size(), before);
}

// A camera whose 14-bit output counts a smaller range takes the offset in its own units, rounded
// up, for every offset up to the full 14-bit one.
TEST_F(vendor_registers, subtract_offset_in_the_units_of_an_indexed_format) {
  m_view->m_formatIndexScale = 4095;
  zyra_property& depth = device(prop_index::bit_per_channel);
  depth.set_range(8, 16, 1);
  depth.set_value(14, 0, true);
  ASSERT_EQ(depth.get_int(), 14);
  regs().dark.levelMax = 16383;
  ASSERT_EQ(m_view->set_subtract(k_on).code(), ZYRA_OK);
  struct row {
    int32_t offset;
    uint32_t written;
  };
  for (const row& r : {row{0, 0}, row{1, 1}, row{1000, 250}, row{4, 1}, row{5, 2}, row{16383, 4095}}) {
    ASSERT_EQ(m_view->set_subtractoffset(r.offset).code(), ZYRA_OK) << r.offset;
    EXPECT_EQ(reg(k_subtract) & 0x3FFFFF, r.written) << r.offset;
  }
  // Another depth writes the offset as it is.
  depth.set_value(12, 0, true);
  ASSERT_EQ(m_view->set_subtractoffset(1000).code(), ZYRA_OK);
  EXPECT_EQ(reg(k_subtract) & 0x3FFFFF, 1000u);
}

TEST_F(vendor_registers, calibration_words_wait_for_the_camera) {
  // A start and a finish in one word are refused before the camera hears of them.
  regs().dark.start = true;
  regs().dark.finish = true;
  const size_t before = writes_to(m_grabber->camera, k_darkCalibration).size();
  EXPECT_EQ(m_view->write_reg_1194().code(), ZYRAERR_UNREACH);
  EXPECT_EQ(writes_to(m_grabber->camera, k_darkCalibration).size(), before);
  regs().dark.start = regs().dark.finish = false;

  // A store waits until the camera clears the bit; the store is not pending afterwards.
  ASSERT_EQ(m_view->set_subtractstore(2).code(), ZYRA_OK);
  EXPECT_EQ(writes_to(m_grabber->camera, k_darkCalibration).back().value, 0x8000 | (1 << 8));
  EXPECT_EQ(reg(k_darkCalibration) & 0x8000, 0u);
  EXPECT_FALSE(regs().dark.store);

  // A bit that never clears ends the wait with a time-out, and the next word starts clean.
  m_grabber->camera.set_calibration_stuck(true);
  EXPECT_EQ(m_view->finish_shadingcalib().code(), ZYRAERR_TIMEOUT);
  EXPECT_FALSE(regs().shading.finish);
  EXPECT_EQ(m_view->set_shadingmemory(3).code(), ZYRAERR_TIMEOUT);
  EXPECT_EQ(writes_to(m_grabber->camera, k_shadingCalibration).back().value, 0x80 | 2);
  m_grabber->camera.set_calibration_stuck(false);
  // A start is not waited for.
  ASSERT_EQ(m_view->start_darkcalib().code(), ZYRA_OK);
  EXPECT_NE(reg(k_darkCalibration) & 0x80000000u, 0u);
}

TEST_F(vendor_registers, capture_modes_and_calibration_end) {
  ASSERT_EQ(m_view->set_capturemode(2).code(), ZYRA_OK);
  EXPECT_EQ(m_view->m_calibState.load(), static_cast<uint32_t>(calib_state::dark_requested));
  EXPECT_EQ(device(prop_index::capture_mode).get_int(), 2);
  EXPECT_EQ(m_view->set_capturemode(6).code(), ZYRAERR_UNREACH);  // no focus capture on this camera
  EXPECT_EQ(device(prop_index::capture_mode).get_int(), 2);
  // Into and out of the focus captures the trigger, exposure, gain, timing, format and system
  // groups are refreshed.
  regs().captureModeExt = true;
  constexpr std::array<int32_t, 4> k_modes{1, 2, 6, 7};
  device(prop_index::capture_mode).set_valuelist(k_modes);
  constexpr uint32_t k_focusCaptureGroups = 0x70106;
  for (int32_t mode : {6, 1}) {
    m_view->m_changes.take(false);
    ASSERT_EQ(m_view->set_capturemode(mode).code(), ZYRA_OK) << mode;
    const group_changes raised = m_view->m_changes.peek();
    EXPECT_EQ(raised.values.value() & k_focusCaptureGroups, k_focusCaptureGroups) << mode;
    EXPECT_EQ(raised.attributes.value() & k_focusCaptureGroups, k_focusCaptureGroups) << mode;
  }
  EXPECT_EQ(m_view->m_calibState.load(), static_cast<uint32_t>(calib_state::normal));
  // The corrections a calibration switched off are switched on again at its end.
  m_view->m_calibRestore.set(calib_restore::subtract);
  ASSERT_EQ(m_view->end_calibration_corrections().code(), ZYRA_OK);
  EXPECT_TRUE(regs().dark.on);
  EXPECT_FALSE(m_view->m_calibRestore.has(calib_restore::subtract));
  // A refused subtract is answered though the shading after it is switched on.
  ASSERT_EQ(m_view->set_subtract(k_off).code(), ZYRA_OK);
  m_view->m_calibRestore.set(calib_restore::subtract);
  m_view->m_calibRestore.set(calib_restore::shading);
  m_grabber->camera.fail_write(k_subtract, 1, ZYRAERR_NOCONNECTION);
  EXPECT_EQ(m_view->end_calibration_corrections().code(), ZYRAERR_NOCONNECTION);
  EXPECT_FALSE(regs().dark.on);
  EXPECT_TRUE(regs().shading.on);
  EXPECT_FALSE(m_view->m_calibRestore.has(calib_restore::subtract));
  EXPECT_FALSE(m_view->m_calibRestore.has(calib_restore::shading));
}

TEST_F(vendor_registers, a_dark_calibration_capture_waits_for_the_camera_and_a_stop_ends_the_wait) {
  ASSERT_EQ(set(prop_id::subtract, k_on), ZYRA_OK);
  ASSERT_EQ(set(prop_id::capture_mode, 2), ZYRA_OK);
  int32_t frames = 0;
  ASSERT_TRUE(m_view->setup_captureformat(frames).succeeded());
  EXPECT_NE(reg(k_darkCalibration) & 0x80000000u, 0u);
  EXPECT_FALSE(regs().dark.on);  // the calibration sees uncorrected frames
  constexpr int32_t k_calibrationFrameDone = static_cast<int32_t>(0x90000001u);
  EXPECT_EQ(m_view->on_frametransferred(nullptr, 0, 0).code(), k_calibrationFrameDone);
  EXPECT_EQ(m_view->m_calibState.load(), static_cast<uint32_t>(calib_state::dark_sampled));
  ASSERT_EQ(m_view->end_calibration_corrections().code(), ZYRA_OK);
  EXPECT_TRUE(regs().dark.on);

  // A camera that never finishes: once a stop has begun, the frame path gives up at once.
  m_grabber->camera.set_calibration_stuck(true);
  ASSERT_TRUE(m_view->setup_captureformat(frames).succeeded());
  m_view->m_stopMarked = true;
  EXPECT_EQ(m_view->on_frametransferred(nullptr, 0, 0).code(), ZYRA_OK);
  EXPECT_EQ(m_view->m_calibState.load(), static_cast<uint32_t>(calib_state::dark_running));
  EXPECT_FALSE(regs().dark.start);  // the next command starts from a clean word
}

// A calibration start the camera refuses answers its code: the corrections go on again, and no
// frame is taken for a calibration sample.
TEST_F(vendor_registers, a_refused_calibration_start_is_answered_and_takes_no_sample) {
  struct refused_start {
    int32_t mode;
    uint32_t reg;
    uint32_t correction;  // switched on first; 0: none (this camera's shading correction is fixed)
  };
  for (const refused_start& each :
       {refused_start{2, k_darkCalibration, prop_id::subtract}, refused_start{3, k_shadingCalibration, 0}}) {
    SCOPED_TRACE(each.mode);
    if (each.correction != 0) {
      ASSERT_EQ(set(each.correction, k_on), ZYRA_OK);
    }
    ASSERT_EQ(set(prop_id::capture_mode, each.mode), ZYRA_OK);
    const bool darkBefore = regs().dark.on;
    const bool shadingBefore = regs().shading.on;
    m_grabber->camera.fail_write(static_cast<int32_t>(each.reg), 1, ZYRAERR_NOCONNECTION);
    int32_t frames = 0;
    EXPECT_EQ(m_view->setup_captureformat(frames).code(), ZYRAERR_NOCONNECTION) << each.mode;
    EXPECT_EQ(m_view->on_frametransferred(nullptr, 0, 0).code(), ZYRA_OK) << each.mode;
    EXPECT_NE(m_view->m_calibState.load() & calib_state_step_mask, calib_state_running_step) << each.mode;
    EXPECT_EQ(regs().dark.on, darkBefore) << each.mode;
    EXPECT_EQ(regs().shading.on, shadingBefore) << each.mode;
    EXPECT_FALSE(m_view->m_calibRestore.has(calib_restore::subtract));
    EXPECT_FALSE(m_view->m_calibRestore.has(calib_restore::shading));
    ASSERT_EQ(set(prop_id::capture_mode, 1), ZYRA_OK);
  }
}

// Old firmware answers a lone start only after a while: the wait sleeps instead of polling, so
// even a register that never clears passes.
TEST(old_firmware_registers, a_lone_start_is_slept_on) {
  iidc_grabber grabber(model_row("Z6116-23B", "1.09"));
  grabber.itemResults[GRABITEM_CAPTURE_STATUS] = ZYRAERR_NOTREADY;
  std::unique_ptr<viewbase> made = view1394win_create(&grabber, plain_options(), 300);
  ASSERT_NE(made, nullptr);
  auto& view = static_cast<viewiidc&>(*made);
  grabber.camera.set_calibration_stuck(true);
  ASSERT_EQ(view.start_darkcalib().code(), ZYRA_OK);
  EXPECT_EQ(view.wait_darkcalib_ready().code(), ZYRA_OK);
  EXPECT_FALSE(view.m_vendorRegs.dark.start);
  // A store is polled for all the same, and times out.
  EXPECT_EQ(view.set_subtractstore(1).code(), ZYRAERR_TIMEOUT);
}

TEST_F(vendor_registers, trigger_register_is_written_once_per_word) {
  const size_t before = writes_to(m_grabber->camera, k_trigger).size();
  ASSERT_EQ(m_view->write_reg_11e0(false).code(), ZYRA_OK);
  EXPECT_EQ(writes_to(m_grabber->camera, k_trigger).size(), before);
  regs().triggerMode = 2;
  regs().triggerInvert = true;
  ASSERT_EQ(m_view->write_reg_11e0(false).code(), ZYRA_OK);
  EXPECT_EQ(reg(k_trigger), 0xA0000001u);
  m_grabber->camera.fail_write(k_trigger, 1, ZYRAERR_NOCONNECTION);
  regs().triggerMode = 1;
  EXPECT_EQ(m_view->write_reg_11e0(false).code(), ZYRAERR_NOCONNECTION);
  EXPECT_EQ(m_view->m_triggerRegisterLast, 0xA0000001u);
}

// Where INTERNAL TRIGGER HANDLING puts the trigger in the vendor register, the capture start arms
// the register with the trigger's mode (bit 28 for a start) and source (bit 24 for software, which
// the old firmware lacks) and, except for the old firmware's external start, the inversion bit 31;
// a fire flips that bit on the old firmware and goes to the bridge on the newer; the stop takes
// the bit back.
using trigger_register = iidc_view_test;

TEST_F(trigger_register, a_capture_arms_fires_and_disarms_the_vendor_trigger_register) {
  namespace source = propvalue::trigger_source;
  namespace tmode = propvalue::trigger_mode;
  constexpr uint32_t k_softwareStart = 0x100000;
  struct register_case {
    const char* firmware;
    int32_t source;
    uint32_t started;
    uint32_t fired;
  };
  const register_case cases[] = {
      {"1.00.00.A", source::external, 0x10000001, 0x90000001},
      {"1.01.00.A", source::external, 0x90000001, 0x90000001},
      {"1.00.00.A", source::software, 0x80000001, 0x80000001},
      {"1.01.00.A", source::software, 0x91000001, 0x91000001},
  };
  for (const register_case& each : cases) {
    SCOPED_TRACE(std::string(each.firmware) + " source " + std::to_string(each.source));
    sim::iidc_model row = model_row("Z50115-22B", each.firmware);
    row.triggerInquiry |= k_softwareStart;  // a camera that offers the software start
    open(row);
    ASSERT_EQ(set(prop_id::internal_trigger_handling, 1), ZYRA_OK);
    ASSERT_EQ(set(prop_id::trigger_source, each.source), ZYRA_OK);
    ASSERT_TRUE(m_view->update_properties().succeeded());
    ASSERT_EQ(set(prop_id::trigger_mode, tmode::start), ZYRA_OK);
    ASSERT_TRUE(m_view->update_properties().succeeded());
    ASSERT_TRUE(m_view->start_capture_hook(1).succeeded());  // as the capture machinery calls it
    EXPECT_EQ(m_grabber->camera.reg(k_trigger), each.started);
    EXPECT_TRUE(m_view->fire_trigger(0, 0).succeeded());
    EXPECT_EQ(m_grabber->camera.reg(k_trigger), each.fired);
    EXPECT_TRUE(m_view->stop_capture_hook(0).succeeded());
    EXPECT_EQ(m_grabber->camera.reg(k_trigger).value_or(0) & 0x80000000u, 0u);
    m_view->close(true).ignore();
  }
}

}  // namespace
}  // namespace zyra::test

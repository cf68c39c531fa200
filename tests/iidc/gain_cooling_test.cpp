// The gain, cooling, light-mode and mechanical-shutter groups: what each offers from the camera's
// inquiries and features, and what their writes send.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "iidc_fixture.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra::test {
namespace {

// Feature indices and a register address at which the tests look for the camera's side of a write.
// The gain feature serves two properties: the contrast gain, and the high dynamic range mode,
// which is sent as a gain of 0.
constexpr int32_t k_gainFeature = 2;
constexpr int32_t k_offsetFeature = 18;
constexpr int32_t k_targetFeature = 21;
constexpr uint32_t k_emGainRegister = 0x11C4;
constexpr flags<prop_attr> k_realGain = prop_attr::irregular | prop_attr::round_up;

class groups : public iidc_view_test {
 protected:
  // An ASSERT in a helper leaves the helper alone, so after a failed refresh the test body still
  // runs on.
  void refresh() { ASSERT_TRUE(m_view->update_properties().succeeded()); }
  // Finds the row's feature by its index, or appends one with nothing but the index filled in. The
  // reference points into the row's vector, so a later append can leave it dangling; use it at
  // once and do not keep it.
  sim::iidc_feature& feature(sim::iidc_model& row, int32_t index) {
    for (sim::iidc_feature& f : row.features) {
      if (f.index == index) return f;
    }
    row.features.push_back({.index = index});
    return row.features.back();
  }
};

TEST_F(groups, cooler_modes_follow_the_inquiry) {
  struct row {
    int32_t inquiry;
    std::vector<int32_t> modes;
    bool writable;
  };
  // 0x10 alone gives the modes 1 and 2. With 0x200 just 2 is left, and a list of one value is not
  // writable. With 0x100 and 0x400 the list is 1 and 4, where 4 is maximum cooling.
  for (const row& r :
       {row{0x10, {1, 2}, true}, row{0x10 | 0x200, {2}, false}, row{0x10 | 0x100 | 0x400, {1, 4}, true}}) {
    sim::iidc_model camera = model_row("Z6116-24B");
    camera.items[GRABITEM_COOLER_INQ] = r.inquiry | 0x80;  // with a status, of no particular value
    open(camera);
    EXPECT_EQ(listed(device(prop_index::sensor_cooler)), r.modes) << r.inquiry;
    EXPECT_EQ(device(prop_index::sensor_cooler).is_writable(), r.writable) << r.inquiry;
    EXPECT_EQ(listed(device(prop_index::sensor_cooler_status)), (std::vector<int32_t>{0}));
    m_view->close(true).ignore();
  }
}

TEST_F(groups, slow_scan_target_at_maximum_cooling) {
  sim::iidc_model camera = model_row("Z50115-22B", "1.01.00.A");
  camera.items[GRABITEM_COOLER] = 2;  // MAX
  open(camera);
  zyra_property& target = device(prop_index::sensor_temperature_target);
  // The camera and the property number the modes differently: the camera's 2 reads as 4 here, and
  // the property's 1 goes out as 0 further down.
  EXPECT_EQ(value(prop_id::sensor_cooler), 4);
  EXPECT_DOUBLE_EQ(target.get_min(), -100);
  EXPECT_DOUBLE_EQ(target.get_max(), 0);
  EXPECT_DOUBLE_EQ(target.get_step(), 5);
  EXPECT_FALSE(target.is_writable());
  EXPECT_DOUBLE_EQ(value(prop_id::sensor_temperature_target), -100);
  m_view->close(true).ignore();

  // The whole feature is replaced, its range now a single point at -20. That -20 shows in neither
  // state checked: at maximum cooling the minimum stays -100, and with the cooler set to 1 it is
  // -65.
  feature(camera, k_targetFeature) = {.index = k_targetFeature, .flags = 0x20000, .min = -20, .max = -20, .step = 0};
  open(camera);
  EXPECT_DOUBLE_EQ(device(prop_index::sensor_temperature_target).get_min(), -100);  // fixed at MAX
  EXPECT_FALSE(device(prop_index::sensor_temperature_target).is_writable());
  ASSERT_EQ(set(prop_id::sensor_cooler, 1), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_COOLER), 0);
  refresh();
  EXPECT_DOUBLE_EQ(device(prop_index::sensor_temperature_target).get_min(), -65);
  EXPECT_FALSE(device(prop_index::sensor_temperature_target).get_attribute().has(prop_attr::effective));
}

TEST_F(groups, cooler_writes_and_volatile_temperature) {
  open(model_row("Z6116-24B"));
  ASSERT_EQ(set(prop_id::sensor_cooler, 2), ZYRA_OK);  // ON makes the target writable
  refresh();
  zyra_property& target = device(prop_index::sensor_temperature_target);
  ASSERT_TRUE(target.is_writable());
  ASSERT_EQ(set(prop_id::sensor_temperature_target, -70), ZYRA_OK);
  EXPECT_DOUBLE_EQ(writes_to(m_grabber->camera, k_targetFeature).back().value, -70);
  // One write is made to fail. The error is handed back and the target keeps -70, the last value
  // the camera took.
  m_grabber->camera.fail_write(k_targetFeature, 1, ZYRAERR_NOCONNECTION);
  EXPECT_EQ(write(prop_index::sensor_temperature_target, -60), ZYRAERR_NOCONNECTION);
  EXPECT_DOUBLE_EQ(target.get_value(), -70);
  // A NaN has no nearest point in the range, so it is refused, where the infinities below are
  // rounded.
  EXPECT_EQ(write(prop_index::sensor_temperature_target, std::nan("")), ZYRAERR_INVALIDPARAM);
  // The target rounds any value onto its range: an infinity is taken as the end it points past.
  for (const double beyond : {HUGE_VAL, -HUGE_VAL}) {
    ASSERT_EQ(set(prop_id::sensor_temperature_target, beyond), ZYRA_OK) << beyond;
    const double end = beyond > 0 ? target.get_max() : target.get_min();
    EXPECT_DOUBLE_EQ(writes_to(m_grabber->camera, k_targetFeature).back().value, end);
    EXPECT_DOUBLE_EQ(target.get_value(), end);
  }
  EXPECT_DOUBLE_EQ(value(prop_id::sensor_temperature), -65);
  EXPECT_EQ(value(prop_id::sensor_cooler_status), 2);
}

TEST_F(groups, em_gain_as_register_code_or_gain) {
  open(model_row("Z6116-24B"));
  ASSERT_EQ(set(prop_id::ccd_mode, 2), ZYRA_OK);
  // After a change of the readout mode the attributes are looked at once a refresh has run. The
  // switch of the gain mode further down needs none: the new range is there as soon as the set
  // returns.
  refresh();
  zyra_property& sensitivity = device(prop_index::sensitivity);
  EXPECT_DOUBLE_EQ(sensitivity.get_max(), 255);
  EXPECT_TRUE(sensitivity.get_attribute().has(prop_attr::effective));
  ASSERT_EQ(set(prop_id::direct_em_gain_mode, 2), ZYRA_OK);
  EXPECT_DOUBLE_EQ(sensitivity.get_min(), 10);
  EXPECT_DOUBLE_EQ(sensitivity.get_max(), 1200);
  EXPECT_DOUBLE_EQ(sensitivity.get_step(), 0.1);
  EXPECT_EQ(sensitivity.get_attribute() & k_realGain, k_realGain);
  // 250 is written as the code of the first gain not below it, and shown as that gain.
  const std::vector<double>& table = m_view->m_sensitivityTable;
  // The place in the ascending table is the register code. lower_bound gives the first entry of at
  // least 250, so the gain shown can lie above the one asked for but not below it.
  const auto code = static_cast<uint32_t>(std::lower_bound(table.begin(), table.end(), 250.0) - table.begin());
  ASSERT_EQ(write(prop_index::sensitivity, 250), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.reg(k_emGainRegister), code);
  EXPECT_DOUBLE_EQ(sensitivity.get_value(), table[code]);
  // A real gain rounds any value onto its range: an infinity is taken as the end it points past.
  for (const double beyond : {HUGE_VAL, -HUGE_VAL}) {
    ASSERT_EQ(write(prop_index::sensitivity, beyond), ZYRA_OK) << beyond;
    EXPECT_EQ(m_grabber->camera.reg(k_emGainRegister),
              beyond > 0 ? static_cast<uint32_t>(m_view->m_vendorRegs.emGainMax) : 0u);
    EXPECT_DOUBLE_EQ(sensitivity.get_value(), beyond > 0 ? sensitivity.get_max() : sensitivity.get_min());
  }
  ASSERT_EQ(set(prop_id::direct_em_gain_mode, 1), ZYRA_OK);
  EXPECT_DOUBLE_EQ(sensitivity.get_max(), 255);
  EXPECT_FALSE(sensitivity.get_attribute().has_any(k_realGain));
  // A register code is no end of anything: an infinity is refused.
  EXPECT_EQ(write(prop_index::sensitivity, HUGE_VAL), ZYRAERR_INVALIDPARAM);

  // EM-CCD calibration mode sets the register's direct bit and takes SENSITIVITY out of effect.
  ASSERT_EQ(set(prop_id::em_ccd_calibration_mode, 2), ZYRA_OK);
  // A register without a value counts as 0, which fails the comparison instead of reading an empty
  // optional.
  EXPECT_EQ(m_grabber->camera.reg(k_emGainRegister).value_or(0) & 0x80000000u, 0x80000000u);
  refresh();
  EXPECT_FALSE(sensitivity.get_attribute().has(prop_attr::effective));
  EXPECT_FALSE(m_view->get_inverse_emgain().has_value());
  m_grabber->camera.fail_write(k_emGainRegister, 1, ZYRAERR_NOCONNECTION);
  EXPECT_EQ(set(prop_id::em_ccd_calibration_mode, 1), ZYRAERR_NOCONNECTION);
  // The flag follows the register, not the request: the write that would have cleared the bit
  // failed, so it stays true.
  EXPECT_TRUE(m_view->m_vendorRegs.emGainDirect);
}

TEST_F(groups, normal_ccd_readout_leaves_em_gain_out_of_effect) {
  open(model_row("Z6116-24B"));
  ASSERT_EQ(set(prop_id::ccd_mode, 1), ZYRA_OK);
  refresh();
  // Out of effect is not the same as unreadable: with the normal readout the sensitivity can still
  // be read. Photon imaging goes out of effect along with it.
  EXPECT_TRUE(device(prop_index::sensitivity).is_readable());
  EXPECT_FALSE(device(prop_index::sensitivity).get_attribute().has(prop_attr::effective));
  EXPECT_FALSE(device(prop_index::photon_imaging_mode).get_attribute().has(prop_attr::effective));
}

TEST_F(groups, emccd_gain_offers_high_dynamic_range_when_it_starts_at_zero) {
  open(model_row("Z6116-24B"));
  EXPECT_EQ(listed(device(prop_index::high_dynamic_range_mode)), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(device(prop_index::high_dynamic_range_mode).is_writable());
  EXPECT_DOUBLE_EQ(value(prop_id::contrast_gain), 1);  // the camera's 0 shows as the lowest gain
  ASSERT_EQ(set(prop_id::high_dynamic_range_mode, 2), ZYRA_OK);
  // A camera gain of 0 stands for the high dynamic range mode, which is why the contrast gain
  // shows 1 as its lowest. A feature that starts at 1 has no 0 to send, so the mode is left with
  // its one value and no write access.
  EXPECT_DOUBLE_EQ(writes_to(m_grabber->camera, k_gainFeature).back().value, 0);
  m_view->close(true).ignore();

  sim::iidc_model camera = model_row("Z6116-24B");
  feature(camera, k_gainFeature).min = 1;
  open(camera);
  EXPECT_EQ(listed(device(prop_index::high_dynamic_range_mode)), (std::vector<int32_t>{1}));
  EXPECT_FALSE(device(prop_index::high_dynamic_range_mode).is_writable());
  // A refused offset leaves the property as it was.
  const double offset = device(prop_index::contrast_offset).get_value();
  m_grabber->camera.fail_write(k_offsetFeature, 1, ZYRAERR_NOCONNECTION);
  EXPECT_EQ(write(prop_index::contrast_offset, 40), ZYRAERR_NOCONNECTION);
  EXPECT_DOUBLE_EQ(device(prop_index::contrast_offset).get_value(), offset);
}

TEST_F(groups, colour_camera_gain_as_a_factor) {
  sim::iidc_model camera = model_row("Z50117-50B");
  // The initial 300 lies past the feature's maximum of 255 and past the end of the gain table, so
  // the default is taken from the last entry, a factor of 8.
  feature(camera, k_gainFeature) = {
      .index = k_gainFeature, .flags = 0x20000, .min = 0, .max = 255, .step = 1, .initial = 300};
  open(camera);
  ASSERT_EQ(set(prop_id::direct_gain_mode, 2), ZYRA_OK);
  zyra_property& gain = device(prop_index::contrast_gain);
  EXPECT_DOUBLE_EQ(gain.get_min(), 1);
  EXPECT_DOUBLE_EQ(gain.get_max(), 8);
  EXPECT_DOUBLE_EQ(gain.get_step(), 0.01);
  EXPECT_DOUBLE_EQ(gain.get_default(), 8);  // a default beyond the table reads its last entry
  ASSERT_EQ(write(prop_index::contrast_gain, 2.5), ZYRA_OK);
  const std::vector<double>& table = m_view->m_contrastGainTable;
  // As with the EM gain, the code is the place of the first entry not below the request. The
  // camera is sent that code, while the host reads back the entry, which may lie a little above
  // 2.5.
  const auto code = std::lower_bound(table.begin(), table.end(), 2.5) - table.begin();
  EXPECT_DOUBLE_EQ(writes_to(m_grabber->camera, k_gainFeature).back().value, static_cast<double>(code));
  EXPECT_DOUBLE_EQ(gain.get_value(), table[static_cast<size_t>(code)]);
}

TEST_F(groups, em_gain_warning_and_protection_start_as_the_camera_allows) {
  open(model_row("Z6116-24B"));
  EXPECT_EQ(listed(device(prop_index::em_gain_warning_status)), (std::vector<int32_t>{1, 2, 3}));
  zyra_property& level = device(prop_index::em_gain_warning_level);
  EXPECT_DOUBLE_EQ(level.get_max(), 255);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_EMGAIN_WARNING_LEVEL), 255);  // the default goes to the camera
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_EMGAIN_PROTECT_MODE), 0);
  EXPECT_EQ(value(prop_id::em_gain_protect_mode), 1);
  // One camera item holds both the switch and the frame count, with 0 for off. The 20 is therefore
  // kept back until protection is turned on, and then goes out in place of the 0.
  ASSERT_EQ(set(prop_id::em_gain_protect_after_frames, 20), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_EMGAIN_PROTECT_MODE), 0);  // protection is off
  ASSERT_EQ(set(prop_id::em_gain_protect_mode, 2), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_EMGAIN_PROTECT_MODE), 20);
  ASSERT_EQ(set(prop_id::em_gain_warning_alarm, 2), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_EMGAIN_WARNING_ALARM), 1);
  m_grabber->camera.set_item(GRABITEM_EMGAIN_WARNING_STATUS, 4);
  EXPECT_EQ(value(prop_id::em_gain_warning_status), 3);  // protected
  m_view->close(true).ignore();

  sim::iidc_model camera = model_row("Z6116-24B");
  // A largest warning level of 0 means there is no level to set: the property is not readable and
  // open sends no default, so the camera keeps its 100.
  camera.items[GRABITEM_EMGAIN_WARNING_MAX] = 0;
  open(camera);
  EXPECT_FALSE(device(prop_index::em_gain_warning_level).is_readable());
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_EMGAIN_WARNING_LEVEL), 100);  // nothing written
}

TEST_F(groups, defect_correction_follows_the_camera_bit) {
  sim::iidc_model camera = model_row("Z6113-05");
  camera.items[GRABITEM_DEFECTCORRECT_INQ] = 0x1;
  // Bit 31 is the switch and the lower bits belong to the camera. Turning correction off clears
  // that one bit, so 0x80000005 becomes 5; writing a plain 0 would lose the rest.
  camera.items[GRABITEM_DEFECTCORRECT] = static_cast<int32_t>(0x80000005u);
  open(camera);
  zyra_property& defect = device(prop_index::defect_correct_mode);
  EXPECT_EQ(listed(defect), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(defect.get_default(), 2);
  EXPECT_EQ(value(prop_id::defect_correct_mode), 2);  // bit 31 set is ON
  ASSERT_EQ(m_view->set_defectcorrect_mode(1).code(), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_DEFECTCORRECT), 5);
}

TEST_F(groups, diagnostic_temperatures) {
  sim::iidc_model camera = model_row("Z6113-05");
  camera.registers[0x3150] = 0xE0000000u;
  // The register holds the bits of a float, not a whole number. 41.5 has an exact binary form, so
  // the comparison as a double holds.
  camera.registers[0x3154] = std::bit_cast<uint32_t>(41.5f);
  open(camera);
  int32_t count = 0;
  ASSERT_EQ(m_view->read_diagnostic_count(count).code(), ZYRA_OK);
  EXPECT_EQ(count, 3);
  iidc_group& diagnostics = *m_view->group(iidc_slot::diagnostics);
  zyra_property& first = device(prop_index::diagnostic_temperature);
  ASSERT_EQ(diagnostics.read(first, 0).code(), ZYRA_OK);
  EXPECT_DOUBLE_EQ(first.get_value(), 41.5);
  // Sensors beyond the camera's 32 are refused before any register is asked.
  EXPECT_EQ(diagnostics.read(device(prop_index::diagnostic_temperature + 32), 0).code(), ZYRAERR_NOTSUPPORT);
}

TEST_F(groups, light_mode_and_mechanical_shutter) {
  sim::iidc_model camera = model_row("Z6113-05");
  camera.features.push_back({.index = 17, .flags = 0x20000, .min = 0, .max = 1, .step = 0, .initial = 0.5});
  camera.features.push_back({.index = 16, .flags = 0x20000, .min = 0, .max = 0x3000000, .initial = 0x2000002});
  // The camera starts at 1 while the property shows 3, the one choice offered. Writing 3 sends 2,
  // so a write of the value already shown still has to reach the camera.
  camera.items[GRABITEM_MECHANICAL_SHUTTER] = 1;
  open(camera);
  EXPECT_EQ(value(prop_id::light_mode), 2);  // a fraction is high light
  EXPECT_EQ(listed(device(prop_index::mechanical_shutter)), (std::vector<int32_t>{3}));
  EXPECT_EQ(device(prop_index::mechanical_shutter).get_default(), 3);
  EXPECT_EQ(value(prop_id::mechanical_shutter), 3);
  ASSERT_EQ(set(prop_id::light_mode, 1), ZYRA_OK);
  EXPECT_DOUBLE_EQ(writes_to(m_grabber->camera, 17).back().value, 0);
  m_grabber->camera.fail_write(17, 1, ZYRAERR_NOCONNECTION);
  EXPECT_EQ(write(prop_index::light_mode, 2), ZYRAERR_NOCONNECTION);
  EXPECT_EQ(device(prop_index::light_mode).get_int(), 1);
  ASSERT_EQ(write(prop_index::mechanical_shutter, 3), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_MECHANICAL_SHUTTER), 2);
  // A refused shutter write is answered, and the host's retry reaches the camera again.
  m_grabber->camera.fail_write(GRABITEM_MECHANICAL_SHUTTER, 1, ZYRAERR_NOCONNECTION);
  EXPECT_EQ(write(prop_index::mechanical_shutter, 3), ZYRAERR_NOCONNECTION);
  EXPECT_EQ(device(prop_index::mechanical_shutter).get_int(), 3);
  // Counted after the refused write, so the one extra write is the retry. The property reads 3 all
  // along, and skipping a write of an equal value would leave the camera without it.
  const size_t before = writes_to(m_grabber->camera, GRABITEM_MECHANICAL_SHUTTER).size();
  ASSERT_EQ(write(prop_index::mechanical_shutter, 3), ZYRA_OK);
  EXPECT_EQ(writes_to(m_grabber->camera, GRABITEM_MECHANICAL_SHUTTER).size(), before + 1);
}

}  // namespace
}  // namespace zyra::test

// The corrections, system and back-focus groups: the calibration inquiries the camera reports,
// the lookup table, the conversion factor from the camera's register or the bridge, and the
// back-focus banks.
#include <gtest/gtest.h>

#include <vector>

#include "iidc_fixture.h"
#include "zyra/errors.h"

namespace zyra::test {
namespace {

// This register packs three numbers: a signed exponent in the top 4 bits, a mantissa in the next
// 12 and the offset in the low 16.
constexpr uint32_t k_conversionRegister = 0x1170;
constexpr uint32_t k_lutRegister = 0x1178;
constexpr int32_t k_coeffProperty = 0x00FFE010;
constexpr int32_t k_offsetProperty = 0x00FFE020;
// Bridge property ids that the back-focus test adds to the model before opening it.
constexpr int32_t k_backFocusLoad = 0x00804050;
constexpr int32_t k_backFocusStore = 0x00804060;

using corrections = iidc_view_test;

TEST_F(corrections, calibration_inquiries_and_lookup_table) {
  open(model_row("Z6116-24B"));
  EXPECT_EQ(m_view->m_vendorRegs.dark.inquiry, 0xA0000000u);
  EXPECT_EQ(m_view->m_vendorRegs.shading.inquiry, 0xE0000000u);
  EXPECT_TRUE(m_view->is_darkcalib_available());
  // 8-bit output: the clips span 0 .. 255, and the table starts through.
  zyra_property& white = device(prop_index::intensity_lut_white_clip);
  EXPECT_DOUBLE_EQ(white.get_max(), 255);
  EXPECT_DOUBLE_EQ(white.get_default(), 255);
  // The white clip sits in the upper half of the register and the black clip in the lower:
  // 0x00FF0000 is 255 and 0. A black clip of 16 then gives 0x00FF0010.
  EXPECT_EQ(m_grabber->camera.reg(k_lutRegister), 0x00FF0000u);
  EXPECT_EQ(value(prop_id::intensity_lut_mode), 1);
  ASSERT_EQ(set(prop_id::intensity_lut_mode, 3), ZYRA_OK);
  ASSERT_EQ(set(prop_id::intensity_lut_black_clip, 16), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.reg(k_lutRegister), 0x00FF0010u);
  EXPECT_EQ(set(prop_id::intensity_lut_white_clip, 8), ZYRAERR_INVALIDVALUE);  // below the black clip
  // The register still holds the earlier pair, so the refused clip never reached the camera.
  EXPECT_EQ(m_grabber->camera.reg(k_lutRegister), 0x00FF0010u);
}

TEST_F(corrections, conversion_factor_from_the_camera_register) {
  sim::iidc_model camera = model_row("Z6113-05");
  // Exponent -2, mantissa 250, offset 100.
  camera.registers[k_conversionRegister] = 0xE0FA0064u;
  ASSERT_TRUE(identify(camera));
  // The register address must be set between identify and open, because the conversion factor is
  // taken up while the view opens.
  m_view->m_statusRegister = k_conversionRegister;
  ASSERT_TRUE(m_view->open(&m_owner).succeeded());
  zyra_property& coeff = device(prop_index::conversion_factor_coeff);
  // Mantissa 250 times ten to the power -2 gives 2.5. The same exponent sets the step, 0.01, and
  // the largest 12-bit mantissa, 4095, sets the maximum, 40.95.
  EXPECT_DOUBLE_EQ(value(prop_id::conversion_factor_coeff), 2.5);
  EXPECT_DOUBLE_EQ(coeff.get_max(), 40.95);
  EXPECT_DOUBLE_EQ(coeff.get_step(), 0.01);
  EXPECT_DOUBLE_EQ(value(prop_id::conversion_factor_offset), 100);
  m_view->close(true).ignore();

  camera.registers[k_conversionRegister] = 0xE0000064u;  // no mantissa: no factor at all
  ASSERT_TRUE(identify(camera));
  m_view->m_statusRegister = k_conversionRegister;
  ASSERT_TRUE(m_view->open(&m_owner).succeeded());
  EXPECT_FALSE(device(prop_index::conversion_factor_coeff).is_readable());
}

TEST_F(corrections, conversion_factor_from_the_bridge) {
  // One answer of the bridge and what the view should make of it. Offered says whether the
  // coefficient is readable at all, and the coefficient is compared only then.
  struct row {
    uint32_t status;
    double offset;
    bool offered;
    double coefficient;
  };
  // At EM readout with gain code 0 the factor is divided by that EM gain, 10.
  for (const row& r :
       {row{0x40000000u, 100, true, 0.25 / 10}, row{0x40000000u, 65535, true, 0}, row{0x3C23D70Au, 100, false, 0}}) {
    sim::iidc_model camera = model_row("Z6116-24B");
    camera.registers[0x1604] = r.status;
    camera.properties.push_back({.id = k_coeffProperty, .min = 0, .max = 1, .initial = 0.25});
    camera.properties.push_back({.id = k_offsetProperty, .min = 0, .max = 65535, .initial = r.offset});
    open(camera);
    EXPECT_EQ(device(prop_index::conversion_factor_coeff).is_readable(), r.offered) << r.offset;
    if (r.offered) {
      EXPECT_DOUBLE_EQ(value(prop_id::conversion_factor_coeff), r.coefficient) << r.offset;
    }
    m_view->close(true).ignore();
  }
}

TEST_F(corrections, back_focus_banks) {
  sim::iidc_model camera = model_row("Z6113-05");
  camera.properties.push_back({.id = k_backFocusLoad, .min = 1, .max = 10, .step = 1, .initial = 3});
  camera.properties.push_back({.id = k_backFocusStore, .min = 1, .max = 10, .step = 1, .initial = 3});
  open(camera);
  // The load list runs over the whole range, 1 to 10, while the store list holds just the current
  // bank, 3, and cannot be read back.
  EXPECT_EQ(listed(device(prop_index::back_focus_position_load_from_memory)),
            (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(listed(device(prop_index::back_focus_position_store_to_memory)), (std::vector<int32_t>{3}));
  EXPECT_FALSE(device(prop_index::back_focus_position_store_to_memory).is_readable());
  m_view->close(true).ignore();

  // The load property is the last but one, since the store property was added after it.
  camera.properties[camera.properties.size() - 2].max = 1e9;  // a range that is no bank list
  open(camera);
  // The list is cut off at 1024 entries, so a huge range cannot make the view build a list of a
  // billion banks.
  EXPECT_EQ(listed(device(prop_index::back_focus_position_load_from_memory)).size(), 1024u);
}

}  // namespace
}  // namespace zyra::test

// Data reduction of a VEXA camera: which reductions it offers, when extraction fits the window,
// and how the output depth follows a refused extraction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../state_fixture.h"
#include "vexa_view_fixture.h"

namespace zyra {
namespace {

namespace pi = prop_index;

const sim::vexa_model& reduction_model() {
  using sim::vexa_value;
  static const sim::vexa_model model{
      .model = "Z6199-08",
      .firmware = "1.00",
      .commands = {{.name = "CAI T", .value = "Z6199-08", .readOnly = true},
                   {.name = "VER", .value = "1.00", .readOnly = true},
                   {.name = "CFG", .value = "0", .readOnly = true},
                   // The camera refuses to extract: "DXO O" is not among its letters.
                   {.name = "DXO", .value = "F", .kind = vexa_value::letter, .letters = "F"},
                   {.name = "ADS", .value = "12", .kind = vexa_value::integer, .min = 8, .max = 16, .step = 4}}};
  return model;
}

struct data_reduction : vexa_view_fixture {
  data_reduction() : vexa_view_fixture(reduction_model()) {
    test_vexa_view& v = make_view();
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-08", k_testType, ident_flag::cfg), nullptr));
    EXPECT_EQ(v.open(nullptr).code(), ZYRA_OK);
  }
  ~data_reduction() override { view->close(false).ignore(); }
  vexa_camstate& state() { return view->camera(); }
  zyra_property& property(uint32_t index) { return *view->m_properties.device(index); }
  void show(uint32_t index, int32_t value) {
    property(index).set_attribute(prop_attr::readable | prop_attr::writable);
    property(index).set_value(value, 0, true);
  }
};

TEST_F(data_reduction, a_camera_without_extraction_or_compression_offers_none) {
  uint32_t bits = 0;
  EXPECT_FALSE(view->get_datareduction_support(bits));
  EXPECT_EQ(bits, 0u);
  EXPECT_FALSE(view->is_extraction_usable());
}

TEST_F(data_reduction, a_window_of_one_view_needs_two_extraction_blocks) {
  give(state().m_cmdDXO, "FO", 'F');
  state().m_extractionLines = 64;
  show(pi::subarray_mode, propvalue::off_on::on);
  show(pi::subarray_vsize, 100);
  EXPECT_FALSE(view->is_extraction_usable());
  show(pi::subarray_vsize, 128);
  EXPECT_TRUE(view->is_extraction_usable());
  show(pi::subarray_mode, propvalue::off_on::off);
  show(pi::subarray_vsize, 100);
  EXPECT_TRUE(view->is_extraction_usable());
}

// A refused extraction puts the output depth back to what the host's pixel type asks for; a
// 16-bit host stays at the 16 bits that the extraction asked for.
TEST_F(data_reduction, a_refused_extraction_gives_the_host_its_depth_back) {
  struct depth_case {
    int32_t pixelType;
    int32_t depthBefore;
    std::vector<std::string> sent;
  };
  const depth_case cases[] = {
      {propvalue::image_pixel_type::mono16, 12, {"ADS 16"}},
      {propvalue::image_pixel_type::mono8, 8, {"ADS 16", "ADS 8"}},
      {propvalue::image_pixel_type::mono12, 12, {"ADS 16", "ADS 12"}},
  };
  for (const depth_case& c : cases) {
    SCOPED_TRACE(c.pixelType);
    give(state().m_cmdDXO, "FO", 'F');
    give(state().m_cmdADS, 8, 16, 4, c.depthBefore);
    show(pi::extraction_mode, propvalue::off_on::off);
    property(pi::image_pixel_type).set_aux_value(c.pixelType, true);
    const size_t first = camera.log().size();
    EXPECT_TRUE(view->set_extraction_mode(propvalue::off_on::on).failed());
    const std::vector<std::string> all = camera.log();
    std::vector<std::string> depths;
    for (auto it = all.begin() + static_cast<std::ptrdiff_t>(first); it != all.end(); ++it) {
      if (it->starts_with("ADS")) depths.push_back(*it);
    }
    EXPECT_EQ(depths, c.sent);
    EXPECT_EQ(property(pi::extraction_mode).get_int(), propvalue::off_on::off);
  }
}

}  // namespace
}  // namespace zyra

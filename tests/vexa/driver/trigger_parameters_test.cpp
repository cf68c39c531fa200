// The older trigger requests and the data blocks of a VEXA camera: the delay and exposure ranges
// in seconds, the trigger-parameter record that reports only what reached the camera, the region
// mask sent as its changes, and the lookup-table and data-reduction blocks.
#include "vexa/driver/trigger_parameters.h"

#include <gtest/gtest.h>

#include <cstring>

#include "vexa/driver/camera_data.h"
#include "vexa_view_fixture.h"

namespace zyra {
namespace {

const sim::vexa_model& camera_model() {
  static const sim::vexa_model model{
      .model = "Z6199-06",
      .firmware = "1.00",
      .commands = {{.name = "CAI T", .value = "Z6199-06", .readOnly = true},
                   {.name = "VER", .value = "1.00", .readOnly = true},
                   {.name = "CFG", .value = "0", .readOnly = true},
                   {.name = "USO", .value = "100", .kind = sim::vexa_value::integer, .min = 0, .max = 100000},
                   // The camera takes shorter widths than the driver's range allows.
                   {.name = "USW", .value = "1", .kind = sim::vexa_value::integer, .min = 1, .max = 100},
                   {.name = "EMD", .value = "E", .kind = sim::vexa_value::letter, .letters = "EU"},
                   {.name = "DXA", .value = "0", .kind = sim::vexa_value::integer, .min = 0, .max = 1},
                   {.name = "DXC", .kind = sim::vexa_value::parameterless},
                   {.name = "DXS", .value = "."},
                   {.name = "DXW", .value = "0,0"},
                   {.name = "LTD", .value = "1"},
                   {.name = "DMX", .value = "00"}}};
  return model;
}

template <typename T>
void put(std::vector<uint8_t>& record, size_t at, T value) {
  std::memcpy(record.data() + at, &value, sizeof value);
}
template <typename T>
T take(const std::vector<uint8_t>& record, size_t at) {
  T value{};
  std::memcpy(&value, record.data() + at, sizeof value);
  return value;
}

struct trigger_parameters : vexa_view_fixture {
  trigger_parameters() : vexa_view_fixture(camera_model()) {
    test_vexa_view& v = make_view();
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-06", k_testType, ident_flag::cfg), nullptr));
    vexa_camstate& c = v.camera();
    c.m_cmdUSO.set_range(0, 100000, 1, 100);
    c.m_cmdUSW.set_range(1, 20000, 1, 1);
    c.m_cmdEMD.allow_letters("EU");
    c.m_cmdEMD.set_supported();
    c.m_uswUnit = 1e-6;
    c.m_usoOffset = 2e-6;
    c.m_uswOffset = 1e-6;
    c.m_emdExposureControl = 1;
    EXPECT_EQ(v.open(nullptr).code(), ZYRA_OK);
  }
  ~trigger_parameters() override { view->close(false).ignore(); }
  vexa_camstate& state() const { return view->camera(); }
  std::vector<std::string> sent_since(size_t first) const {
    const std::vector<std::string> all = camera.log();
    return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
  }
};

TEST_F(trigger_parameters, the_window_ranges_are_given_in_seconds) {
  std::vector<uint8_t> info(96, 0);
  put<uint32_t>(info, 0, 0xFFF);
  ASSERT_EQ(view->get_triggermodeinfo(0, info).code(), ZYRA_OK);
  EXPECT_EQ(take<uint32_t>(info, 0), 0xFE3u);  // the three items this camera never answers are cleared
  EXPECT_DOUBLE_EQ(take<double>(info, 48), 2e-6);
  EXPECT_DOUBLE_EQ(take<double>(info, 56), 2e-6 + 0.1);
  EXPECT_DOUBLE_EQ(take<double>(info, 64), 1e-6);
  EXPECT_DOUBLE_EQ(take<double>(info, 72), 2e-6);
  EXPECT_DOUBLE_EQ(take<double>(info, 80), 1e-6 + 0.02);
  // A limit on delay and width together leaves the width what the delay does not use.
  state().m_usoUswLimit = 15000;
  state().m_cmdUSO.store_value(5000);
  put<uint32_t>(info, 0, 0x700);
  ASSERT_EQ(view->get_triggermodeinfo(0, info).code(), ZYRA_OK);
  EXPECT_DOUBLE_EQ(take<double>(info, 80), 1e-6 + 10000e-6);
  // Without "USO" its items are not answered.
  state().m_cmdUSO.m_state &= ~(cmd_state::readable | cmd_state::writable);
  put<uint32_t>(info, 0, 0xE0);
  ASSERT_EQ(view->get_triggermodeinfo(0, info).code(), ZYRA_OK);
  EXPECT_EQ(take<uint32_t>(info, 0), 0u);
}

TEST_F(trigger_parameters, a_control_value_without_a_letter_changes_nothing) {
  trigger_params_record params{.mask = 0xD, .exposureControl = 2, .delay = 50e-6};
  const size_t first = camera.log().size();
  EXPECT_EQ(view->set_triggerparams(params).code(), ZYRA_OK);
  EXPECT_EQ(params.mask, 0u);
  EXPECT_TRUE(sent_since(first).empty());
}

// The delay moves down, so it goes first and is taken; the camera refuses the width, whose item
// stays unreported.
TEST_F(trigger_parameters, only_what_the_camera_took_is_reported) {
  trigger_params_record params{.mask = 0xD, .exposureControl = 4, .delay = 50e-6, .exposure = 500e-6};
  const size_t first = camera.log().size();
  EXPECT_EQ(view->set_triggerparams(params).code(), ZYRA_OK);
  EXPECT_EQ(params.mask, 0x5u);
  const std::vector<std::string> sent = sent_since(first);
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0], "EMD U");
  EXPECT_EQ(sent[1], "USO 48");
  EXPECT_EQ(sent[2].rfind("USW ", 0), 0u);  // above the 100 units the camera takes
  EXPECT_EQ(view->m_properties.device(prop_index::exposure_time_control)->get_int(),
            propvalue::exposure_time_control::full);
  trigger_params_record back{.mask = 0xD};
  ASSERT_EQ(view->get_triggerparams(back).code(), ZYRA_OK);
  EXPECT_EQ(back.exposureControl, 4);
  EXPECT_DOUBLE_EQ(back.delay, 2e-6 + 48e-6);
  EXPECT_DOUBLE_EQ(back.exposure, 1e-6 + 1e-6);  // the width the camera kept
}

// ---- region mask: 8 x 8 elements in two chunks of four lines ----

struct region_mask : trigger_parameters {
  region_mask() {
    view->m_properties.device(prop_index::image_detector_pixel_num_horz)->set_value(8, 0, true);
    view->m_properties.device(prop_index::image_detector_pixel_num_vert)->set_value(8, 0, true);
    state().m_cmdDXS.set_mapsize(8);
    state().m_cmdDXW.set_range(0, 0, 8, 4, 0);
    state().m_cmdDXW.set_range(1, 0, 8, 4, 0);
    state().m_cmdDXA.m_state.clear(cmd_state::writable);
  }
};

TEST_F(region_mask, an_empty_mask_sends_one_window_from_above_the_sensor_and_a_repeat_only_clears) {
  const std::vector<uint8_t> empty(64, 0);
  size_t first = camera.log().size();
  EXPECT_EQ(view->write_regiondata(empty).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(first), (std::vector<std::string>{"DXC", "DXW -4,12"}));
  first = camera.log().size();
  EXPECT_EQ(view->write_regiondata(empty).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(first), std::vector<std::string>{"DXC"});
}

TEST_F(region_mask, a_changed_chunk_is_sent_with_the_lines_it_covers) {
  std::vector<uint8_t> mask(64, 0);
  EXPECT_EQ(view->write_regiondata(mask).code(), ZYRA_OK);
  std::fill(mask.begin() + 32, mask.end(), uint8_t{1});
  const size_t first = camera.log().size();
  EXPECT_EQ(view->write_regiondata(mask).code(), ZYRA_OK);
  const std::vector<std::string> sent = sent_since(first);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], "DXC");
  EXPECT_EQ(sent[1].rfind("DXS ", 0), 0u);
  EXPECT_EQ(sent[2], "DXW 4,4");
}

// The view's mask is the one copy: once the view drops it, the camera's mask is no longer known and
// the next write sends every chunk that sets something.
TEST_F(region_mask, a_mask_the_view_dropped_is_written_whole_again) {
  std::vector<uint8_t> mask(64, 0);
  std::fill(mask.begin() + 32, mask.end(), uint8_t{1});
  EXPECT_EQ(view->write_regiondata(mask).code(), ZYRA_OK);
  EXPECT_EQ(view->m_regionMask, mask);
  size_t first = camera.log().size();
  EXPECT_EQ(view->write_regiondata(mask).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(first), std::vector<std::string>{"DXC"}) << "nothing differs from the kept mask";

  view->m_regionMask.clear();
  first = camera.log().size();
  EXPECT_EQ(view->write_regiondata(mask).code(), ZYRA_OK);
  // The whole walk's first run starts a chunk above the sensor and ends where the set lines begin.
  const std::vector<std::string> sent = sent_since(first);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0], "DXC");
  EXPECT_EQ(sent[1], "DXW -4,8");
  EXPECT_EQ(sent[2].rfind("DXS ", 0), 0u);
  EXPECT_EQ(sent[3], "DXW 4,4");
}

// A write that the camera refuses part way leaves it with some chunks of the new mask and the rest
// of the old one, so neither is known to be its mask: the next write, even of the mask that was
// there before, covers every line again. The view keeps the host's mask meanwhile, since a write of
// one view takes the other views' parts from it.
TEST_F(region_mask, a_write_refused_part_way_is_followed_by_a_whole_one) {
  const std::vector<uint8_t> empty(64, 0);
  EXPECT_EQ(view->write_regiondata(empty).code(), ZYRA_OK);
  // The upper chunk sets every element, the lower one the left half of each line: two patterns.
  std::vector<uint8_t> mask(64, 0);
  std::fill(mask.begin(), mask.begin() + 32, uint8_t{1});
  for (size_t line = 4; line < 8; ++line) std::fill_n(mask.begin() + static_cast<std::ptrdiff_t>(line * 8), 4, 1);
  size_t first = camera.log().size();
  // The second pattern, once the upper lines took the first, and every try again.
  for (int32_t command = 3; command < 6; ++command) camera.inject(command, sim::vexa_fault::refused);
  EXPECT_TRUE(view->write_regiondata(mask).failed());
  const std::vector<std::string> refused = sent_since(first);
  ASSERT_GE(refused.size(), 3u);
  EXPECT_EQ(refused[2], "DXW 0,4") << "the upper lines took the new pattern";
  EXPECT_EQ(view->m_regionMask, empty) << "the mask the host had in force is kept";

  first = camera.log().size();
  EXPECT_EQ(view->write_regiondata(empty).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(first), (std::vector<std::string>{"DXC", "DXW -4,12"}));
}

// The host's region block for view `number` (0 every view) carrying a byte mask.
std::vector<uint8_t> region_block(uint32_t number, std::vector<uint8_t>& mask) {
  constexpr uint32_t k_viewShift = 20;
  constexpr int32_t k_byteMask = 1;
  std::vector<uint8_t> block(40, 0);
  put<uint32_t>(block, 0, 40);
  put<uint32_t>(block, 8, number << k_viewShift);
  put<int32_t>(block, 20, k_byteMask);
  put<const uint8_t*>(block, 24, mask.data());
  put<uint32_t>(block, 32, static_cast<uint32_t>(mask.size()));
  return block;
}

// A write of one view takes the other view's part from the mask in force, and it still does after
// a write that the camera refused part way; that next write then goes whole.
TEST_F(region_mask, a_view_written_after_a_refused_write_keeps_the_other_views_part) {
  view->m_regionDataCaps = 0x1 | 0x10000000;  // byte masks, one for each view
  zyra_property& views = *view->m_properties.device(prop_index::number_of_view);
  views.set_attribute(prop_attr::readable);
  views.set_value(2);
  std::vector<uint8_t> lower(32, 1);
  std::vector<uint8_t> block = region_block(2, lower);
  ASSERT_EQ(view->set_regiondata(block).code(), ZYRA_OK);

  std::vector<uint8_t> upper(32, 0);
  std::fill_n(upper.begin(), 8, uint8_t{1});
  block = region_block(1, upper);
  for (int32_t command = 1; command < 4; ++command) camera.inject(command, sim::vexa_fault::refused);
  EXPECT_TRUE(view->set_regiondata(block).failed());

  std::vector<uint8_t> cleared(32, 0);
  block = region_block(1, cleared);
  const size_t first = camera.log().size();
  ASSERT_EQ(view->set_regiondata(block).code(), ZYRA_OK);
  std::vector<uint8_t> expected(64, 0);
  std::fill(expected.begin() + 32, expected.end(), uint8_t{1});
  EXPECT_EQ(view->m_regionMask, expected) << "the second view keeps its regions";
  const std::vector<std::string> sent = sent_since(first);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[1], "DXW -4,8") << "the whole walk starts above the sensor";
}

// ---- lookup table and data reduction ----

TEST_F(trigger_parameters, lookup_table_pages_and_data_reduction_blocks) {
  state().m_cmdLTD.set_onetable();
  state().m_cmdLTD.set_supported();
  const int32_t points[4] = {0, 0, 4095, 4095};
  const int32_t* pointer = points;
  struct lut_case {
    const char* what;
    uint32_t kind;
    int32_t page;
    uint32_t bytes;
    int32_t expected;
  };
  const lut_case cases[] = {
      {"one point", 1, 1, 8, ZYRAERR_INVALIDVALUE},
      {"a page the camera lacks", 1, 2, 16, ZYRAERR_INVALIDVALUE},
      {"a curve", 2, 1, 16, ZYRAERR_NOTSUPPORT},
      {"an unknown kind", 3, 1, 16, ZYRAERR_INVALIDVALUE},
      {"two points", 1, 1, 16, ZYRA_OK},
  };
  for (const lut_case& each : cases) {
    std::vector<uint8_t> block(40, 0);
    put(block, 16, each.kind);
    put(block, 20, each.page);
    put(block, 24, pointer);
    put(block, 32, each.bytes);
    EXPECT_EQ(write_lut_page(view->context(), block).code(), each.expected) << each.what;
  }
  const size_t first = camera.log().size();
  const std::vector<uint8_t> long_block(33, 0x5A);
  state().m_cmdDMX.set_supported();
  EXPECT_EQ(write_datareduction_parameters(view->context(), long_block).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(first).empty());
  const std::vector<uint8_t> short_block = {0x01, 0xAB, 0x10};
  EXPECT_EQ(write_datareduction_parameters(view->context(), short_block).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(first).size(), 1U);
  const std::span<const uint8_t> kept = state().m_cmdDMX.sent();
  EXPECT_EQ(std::vector<uint8_t>(kept.begin(), kept.end()), short_block);
  state().m_cmdDMX.m_state.clear(cmd_state::writable);
  EXPECT_EQ(write_datareduction_parameters(view->context(), long_block).code(), ZYRAERR_NOTSUPPORT);
}

}  // namespace
}  // namespace zyra

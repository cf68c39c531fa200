// The second-generation USB 3 view against the simulated register cameras: the camera types of
// the models and firmware, the quirks each type sets, the identity of a compatible camera, the
// combined trigger types and the frame period.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "../gen1/iidc2_view_fixture.h"
#include "iidc2/common/binning_value.h"
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

class open_usb_view : public viewiidc2usb {
 public:
  using viewiidc2base::m_exposureEpsilon;
  using viewiidc2base::m_quirkFlags;
  using viewiidc2base::m_softTriggerKind;
  using viewiidc2base::m_subarrayUnitH;
  using viewiidc2base::m_subarrayUnitV;
  using viewiidc2base::property_at;
};

class usb3_view_test : public ::testing::Test {
 protected:
  void make(std::string_view model, std::string_view firmware = {}) {
    const sim::iidc2_model* row = sim::find_iidc2_model(model);
    ASSERT_NE(row, nullptr) << model;
    m_view.reset();
    m_grabber = std::make_unique<test::iidc2_grabber>(*row, firmware);
  }
  // The view as the factory leaves it: attached and identified.
  void identify(const camera_options* options = nullptr) {
    m_view = std::make_unique<open_usb_view>();
    ASSERT_TRUE(m_view->attach_grabber(m_grabber.get(), nullptr));
    camera_options defaults = default_camera_options();
    ASSERT_TRUE(m_view->open_camera(options != nullptr ? *options : defaults).succeeded());
  }
  sim::iidc2_camera& camera() { return m_grabber->camera; }

  std::unique_ptr<test::iidc2_grabber> m_grabber;
  std::unique_ptr<open_usb_view> m_view;
};

TEST(iidc2_gen2_camera_types, the_first_matching_row_gives_type_and_variant) {
  struct row {
    const char* model;
    const char* version;
    int32_t type;
    int32_t variant;
  };
  const row rows[] = {
      {"Z50159-20C", "1.05", 127, 2},  {"Z50159-20C", "1.20", 128, 2},   {"Z50159-20C", "0.9", 127, 3},
      {"Z50159-20C", "V1.05", 127, 2}, {"Z50159-60-50P", "0.9", 129, 2}, {"Z50117-42U40-7", "1.0", 140, 0},
      {"Z50194", "1.0", 149, 0},       {"Z50194-1", "1.0", 149, 0},      {"Z50193", "1.0", 148, 0},
      {"Z50187-02", "1.0", 150, 0},    {"Z50187-04", "1.0", 0, 0},       {"MemsConfocal-ProtoType", "", 144, 0},
      {"Z50169-20UP", "1.21", 130, 2}, {"Z50299-10U", "1.00", 0, 0},
  };
  for (const row& each : rows) {
    SCOPED_TRACE(std::string(each.model) + " " + each.version);
    const gen2_cameratype found = find_gen2_cameratype(each.model, each.version);
    EXPECT_EQ(found.type, each.type);
    EXPECT_EQ(found.variant, each.variant);
  }
}

TEST(iidc2_gen2_camera_types, binning_holds_both_factors_from_100_on) {
  EXPECT_EQ(split_binning_value(204), (std::array<int32_t, 2>{2, 4}));
  EXPECT_EQ(split_binning_value(102), (std::array<int32_t, 2>{1, 2}));
  EXPECT_EQ(split_binning_value(16), (std::array<int32_t, 2>{16, 16}));
  EXPECT_EQ(split_binning_value(100), (std::array<int32_t, 2>{1, 1}));
}

// SOFTWARE DIPSW ALL bit 14 keeps the image rectangle of an early type-130 firmware; 1.22 needs
// no rewrite. The line cameras' row alignment follows model and firmware.
TEST_F(usb3_view_test, each_camera_type_sets_its_quirks) {
  struct row {
    const char* model;
    const char* firmware;
    uint32_t dipSwitches;
    bool rewritesRect;
    int32_t rowAlign;
    flags<gen2_quirk> quirks;
  };
  const row rows[] = {
      {"Z50169-20UP", "1.21", 0, true, 0, {}},
      {"Z50169-20UP", "1.21", 0x4000, false, 0, {}},
      {"Z50169-20UP", "1.22", 0, false, 0, {}},
      {"Z50183-20UP", "1.20", 0, false, 0, gen2_quirk::offset_recalib_sweep},
      {"Z50183-20UP", "1.10", 0, false, 0, {}},
      {"Z50184-23UP", "1.00", 0, false, 0, gen2_quirk::final_subarray_limits},
      {"Z50179-1", "1.00", 0, false, 4, gen2_quirk::exposure_from_exposure_time},
      {"Z50181-1", "1.00", 0, false, 0, gen2_quirk::subarray_step_rule | gen2_quirk::no_function_caps},
      {"Z50194", "1.00", 0, false, 4,
       gen2_quirk::exposure_from_exposure_time | gen2_quirk::subarray_step_rule | gen2_quirk::no_function_caps},
      {"Z50205", "0.9.1.8", 0, false, 0, gen2_quirk::subarray_step_rule | gen2_quirk::no_function_caps},
      {"Z50205", "0.9.1.9", 0, false, 4,
       gen2_quirk::exposure_from_exposure_time | gen2_quirk::subarray_step_rule | gen2_quirk::no_function_caps},
      {"Z50205", "1.0", 0, false, 4,
       gen2_quirk::exposure_from_exposure_time | gen2_quirk::subarray_step_rule | gen2_quirk::no_function_caps},
  };
  constexpr flags<gen2_quirk> k_typeQuirks = gen2_quirk::offset_recalib_sweep | gen2_quirk::final_subarray_limits |
                                             gen2_quirk::exposure_from_exposure_time | gen2_quirk::subarray_step_rule |
                                             gen2_quirk::no_function_caps;
  for (const row& each : rows) {
    SCOPED_TRACE(std::string(each.model) + " " + each.firmware);
    make(each.model, each.firmware);
    if (camera().has("SOFTWARE DIPSW ALL")) camera().set_value("SOFTWARE DIPSW ALL", each.dipSwitches);
    identify();
    EXPECT_EQ(m_view->model_flags().has(usb_model_flag::rewrite_rect), each.rewritesRect);
    EXPECT_EQ(m_view->row_align(), each.rowAlign);
    EXPECT_EQ(m_view->m_quirkFlags & k_typeQuirks, each.quirks);
  }
}

// A type-130 camera with software switch 15 on stands in for the model it replaces; what follows
// that model's name in its own text stays behind it.
TEST_F(usb3_view_test, a_switched_z50169_takes_the_model_it_replaces) {
  struct row {
    const char* model;
    uint32_t dipSwitches;
    const char* expected;
  };
  const row rows[] = {
      {"Z50169-20UP", 0x4000, "Z50169-20UP"},
      {"Z50169-20UP", 0x8000, "Z50145-20CU"},
      {"Z50169-20UP-B2", 0x8000, "Z50145-20CU-B2"},
  };
  for (const row& each : rows) {
    SCOPED_TRACE(each.model);
    make("Z50169-20UP", "1.22");
    m_grabber->modelText = each.model;
    camera().set_value("SOFTWARE DIPSW ALL", each.dipSwitches);
    identify();
    EXPECT_STREQ(m_view->model_text(), each.expected);
  }
}

TEST_F(usb3_view_test, the_units_and_exposure_margin_of_the_scientific_heads) {
  make("Z50117-42U40");
  identify();
  EXPECT_EQ(m_view->m_subarrayUnitH, 4);
  EXPECT_EQ(m_view->m_subarrayUnitV, 4);
  EXPECT_DOUBLE_EQ(m_view->m_exposureEpsilon, 1e-8);
  make("Z50200-40U");
  identify();
  EXPECT_EQ(m_view->m_subarrayUnitH, 0);
  EXPECT_DOUBLE_EQ(m_view->m_exposureEpsilon, 1e-8);
  make("Z50299-10U");
  identify();
  EXPECT_EQ(m_view->get_cameratype(), 0);
  EXPECT_EQ(m_view->m_subarrayUnitV, 0);
  EXPECT_DOUBLE_EQ(m_view->m_exposureEpsilon, 0);
}

// A register whose text begins with a blank holds none: the grabber's model stays, and the
// version and id are still read from their own registers.
TEST_F(usb3_view_test, a_compatible_camera_takes_only_the_texts_its_registers_hold) {
  make("Vantrel ZYRA Compatible");
  identify();
  EXPECT_STREQ(m_view->model_text(), "Z50197-20UP");
  EXPECT_EQ(m_view->get_cameratype(), gen2_camera_type::z50197);
  EXPECT_EQ(m_view->compat_id(), 0x00C0FFEEu);
  EXPECT_STREQ(m_view->m_textCameraId, "S/N: 301234");

  make("Vantrel ZYRA Compatible");
  camera().set_word(sim::iidc2_camera::compatible_model, 0x35303520);  // " 505"
  identify();
  EXPECT_STREQ(m_view->model_text(), "Vantrel ZYRA Compatible");
  EXPECT_EQ(m_view->compat_id(), 0x00C0FFEEu);
  EXPECT_STREQ(m_view->m_textCameraId, "S/N: 301234");

  // A register text of all sixteen bytes has no terminator: the model is those sixteen characters.
  make("Vantrel ZYRA Compatible");
  for (uint32_t word = 0; word < 4; ++word) {
    const uint32_t letters = 0x41424344u + 0x04040404u * word;  // "DCBA", "HGFE", ... little-endian
    camera().set_word(sim::iidc2_camera::compatible_model + 4 * word, letters);
  }
  identify();
  EXPECT_STREQ(m_view->model_text(), "DCBAHGFELKJIPONM");

  // Without " Compatible" after its first blank the text is a model of its own: no register is read.
  make("Vantrel ZYRA Compatible");
  m_grabber->modelText = "Vantrel ZYRA Compatible camera";
  camera().clear_log();
  identify();
  EXPECT_STREQ(m_view->model_text(), "Vantrel ZYRA Compatible camera");
  EXPECT_EQ(m_view->compat_id(), 0u);
}

// Each source, mode and active value gives the camera its combined type, and an internal trigger
// runs as a software start where the options ask for it. The USB view knows only the plain
// software types; the base takes a camera's own software start (0x20, 0x21) where it has one,
// and an internal trigger runs as a software start only while idle.
TEST_F(usb3_view_test, the_trigger_properties_give_their_combined_type) {
  namespace source = propvalue::trigger_source;
  namespace mode = propvalue::trigger_mode;
  namespace active = propvalue::trigger_active;
  struct row {
    const char* model;
    bool base;             // the base's rule rather than the USB view's
    int32_t triggerStart;  // "trigger.softwarestart"
    int32_t source;
    int32_t mode;
    int32_t active;
    int32_t type;
  };
  const row rows[] = {
      {"Z50197-20UP", false, 0, source::external, mode::normal, active::edge, 2},
      {"Z50197-20UP", false, 0, source::external, mode::normal, active::level, 3},
      {"Z50197-20UP", false, 0, source::external, mode::normal, active::syncreadout, 4},
      {"Z50197-20UP", false, 0, source::external, mode::start, active::edge, 5},
      {"Z50197-20UP", false, 0, source::software, mode::normal, active::edge, 0x10},
      {"Z50197-20UP", false, 0, source::software, mode::start, active::edge, 0x11},
      {"Z50197-20UP", false, 0, source::internal, mode::normal, active::edge, 1},
      {"Z50197-20UP", false, 0x100, source::internal, mode::normal, active::edge, 0x11},
      {"Z50183-20UP", false, 0, source::software, mode::start, active::edge, 0x11},
      {"Z50183-20UP", false, 0x100, source::internal, mode::normal, active::edge, 0x11},
      {"Z50197-20UP", true, 0, source::software, mode::start, active::edge, 0x11},
      {"Z50183-20UP", true, 0, source::software, mode::start, active::edge, 0x21},
      {"Z50183-20UP", true, 0, source::software, mode::normal, active::edge, 0x20},
      {"Z50183-20UP", true, 0x100, source::internal, mode::normal, active::edge, 0x21},
  };
  for (const row& each : rows) {
    SCOPED_TRACE(std::string(each.model) + (each.base ? " base " : " ") + std::to_string(each.source) + " " +
                 std::to_string(each.mode) + " " + std::to_string(each.active));
    make(each.model);
    camera_options options = default_camera_options();
    options.m_triggerSoftwarestart = each.triggerStart;
    identify(&options);
    const result applied = each.base ? m_view->viewiidc2base::apply_trigger(each.source, each.mode, each.active)
                                     : m_view->apply_trigger(each.source, each.mode, each.active);
    ASSERT_EQ(applied.code(), ZYRA_OK);
    EXPECT_EQ(m_view->regmap()->get_trigger_mode(), each.type);
  }
}

// Four presets step from index 0 to 3: a sequence may start at 3, not at 4.
TEST_F(usb3_view_test, a_sequential_trigger_starts_within_its_presets) {
  make("Z50210-1");
  identify();
  m_view->property_at(prop_index::sequential_trigger_number_of_preset).set_value(4, 0, true);
  zyra_property& start = m_view->property_at(prop_index::sequential_trigger_start_index);
  start.set_aux_value(4, true);
  EXPECT_EQ(m_view
                ->apply_trigger(propvalue::trigger_source::external, propvalue::trigger_mode::sequential,
                                propvalue::trigger_active::edge)
                .code(),
            static_cast<int32_t>(0x8000083Du));
  start.set_aux_value(3, true);
  EXPECT_EQ(m_view
                ->apply_trigger(propvalue::trigger_source::external, propvalue::trigger_mode::sequential,
                                propvalue::trigger_active::edge)
                .code(),
            ZYRA_OK);
  EXPECT_EQ(camera().value_of("SEQUENTIAL START INDEX"), 3u);
  EXPECT_EQ(m_view->regmap()->get_trigger_mode(), 7);
}

TEST_F(usb3_view_test, the_software_trigger_kind_follows_the_cameras_trigger_sources) {
  make("Z50197-20UP");
  identify();
  EXPECT_EQ(m_view->m_softTriggerKind, 2);
  make("Z50183-20UP");
  identify();
  EXPECT_EQ(m_view->m_softTriggerKind, 5);
}

// 2 x 5 ms readout, 10 ms exposure and no dead time, rounded up to whole milliseconds, and the
// lost-frame margin of 100 ms.
TEST_F(usb3_view_test, the_frame_period_holds_readout_twice_exposure_and_the_margin) {
  make("Z50197-20UP");
  camera_options options = default_camera_options();
  options.m_lostframeMargin = 100;
  identify(&options);
  m_view->property_at(prop_index::exposure_time).set_value(0.01, 0, true);
  m_view->property_at(prop_index::timing_readout_time).set_value(0.005, 0, true);
  m_view->property_at(prop_index::timing_invalid_exposure_period).set_value(0, 0, true);
  EXPECT_DOUBLE_EQ(m_view->get_frameperiod(), 0.120);
}

// The read, write and not-implemented failures keep their own codes; anything else, and a refused
// access whose device status cannot be read, answers the operation's own.
TEST_F(usb3_view_test, a_failed_camera_request_answers_the_maps_code_or_the_operations_own) {
  make("Z50197-20UP");
  identify();
  struct row {
    int32_t lastError;
    int32_t answer;
  };
  constexpr int32_t k_own = ZYRAERR_NOTSUPPORT;
  const row rows[] = {
      {ZYRAERR_NOTIMPLEMENT, ZYRAERR_NOTIMPLEMENT},
      {ZYRAERR_CAMERAREADFAIL, ZYRAERR_CAMERAREADFAIL},
      {ZYRAERR_CAMERAWRITEFAIL, ZYRAERR_CAMERAWRITEFAIL},
      {IIDC2ERR_REGISTERACCESS, k_own},
      {ZYRAERR_INVALIDPARAM, k_own},
  };
  for (const row& each : rows) {
    m_view->regmap()->m_lastError = each.lastError;
    EXPECT_EQ(m_view->translate_error(k_own).code(), each.answer) << std::hex << each.lastError;
  }
}

// Groups that have no writer on this view answer that at once.
TEST_F(usb3_view_test, a_property_of_a_group_without_a_writer_is_unreachable) {
  make("Z50197-20UP");
  identify();
  EXPECT_EQ(m_view->set_propertyvalue(&m_view->property_at(prop_index::number_of_view), 0, 1).code(), ZYRAERR_UNREACH);
}

// A segment list needs two points: a block of 15 bytes is refused before the camera is asked, one
// of 16 bytes writes its two points to the page and commits them.
TEST_F(usb3_view_test, a_lut_block_of_two_points_is_the_least_written) {
  sim::iidc2_model row = *sim::find_iidc2_model("Z50183-20UP");
  row.lut = true;
  m_grabber = std::make_unique<test::iidc2_grabber>(row);
  identify();
  ASSERT_TRUE(m_view->init_propertylist().succeeded());
  constexpr int32_t k_segments = 1;
  std::array<int32_t, 4> points = {0, 10, 200, 300};  // (input, output) twice
  std::vector<uint8_t> block(40, 0);
  const int32_t* pointer = points.data();
  std::memcpy(block.data() + 16, &k_segments, 4);
  std::memcpy(block.data() + 24, &pointer, sizeof pointer);
  for (const int32_t bytes : {15, 16}) {
    SCOPED_TRACE(bytes);
    std::memcpy(block.data() + 32, &bytes, 4);
    camera().clear_log();
    const bool taken = bytes == 16;
    EXPECT_EQ(m_view->set_lutdata(block).code(), taken ? ZYRA_OK : ZYRAERR_INVALIDVALUE);
    EXPECT_EQ(camera().writes_of("LUT VALUE CONTROL").size(), taken ? 1u : 0u);
    if (!taken) {
      EXPECT_TRUE(std::none_of(camera().log().begin(), camera().log().end(),
                               [](const sim::iidc2_transfer& t) { return t.write; }));
      continue;
    }
    for (uint32_t i = 0; i < points.size(); ++i) {
      EXPECT_EQ(camera().element_of("LUT VALUE ALL EXPANDED", i), static_cast<uint32_t>(points[i])) << i;
    }
  }
}

}  // namespace
}  // namespace zyra

// The older calls' data type on an identified VEXA view: which types are offered, the "OMD" and
// "RGB" letters and the "ADS" depth each one sends, and the output-format code it leaves.
#include <gtest/gtest.h>

#include "vexa_view_fixture.h"
#include "viewcore/legacy_tables.h"

namespace zyra {
namespace {

namespace dt = legacy_datatype;

// The function-local static is built once and lives to the end of the run, so the returned
// reference stays valid for each fixture. The commands carry only start values here; colour_view()
// and the tests set the letters and ranges on the driver's side.
const sim::vexa_model& colour_model() {
  static const sim::vexa_model model{.model = "Z6199-03",
                                     .firmware = "1.00",
                                     .commands = {{.name = "CAI T", .value = "Z6199-03", .readOnly = true},
                                                  {.name = "VER", .value = "1.00", .readOnly = true},
                                                  {.name = "CFG", .value = "0", .readOnly = true},
                                                  {.name = "AMD", .value = "N"},
                                                  {.name = "OMD", .value = "P"},
                                                  {.name = "RGB", .value = "F"},
                                                  {.name = "DXO", .value = "O"},
                                                  {.name = "ADS", .value = "8"}}};
  return model;
}

// A camera whose grabber takes the colour mosaic formats.
void setup_colour_camera(vexa_camstate& camera) {
  setup_test_camera(camera);
  camera.m_viewFlags.set(view_option::format_table_b);
}
// The row is keyed by k_testType, the same type that colour_view() puts into the identity.
constexpr model_setup_row k_colourSetups[] = {{.type = k_testType, .setup = setup_colour_camera}};
constexpr uint32_t k_colourMosaic8 = 0x9008;

struct data_type : vexa_view_fixture {
  data_type() : vexa_view_fixture(colour_model()) {}
  // The view exists only once a test has called colour_view(), hence the null check.
  ~data_type() override {
    if (view) view->close(false).ignore();
  }

  // The grabber's mosaic format and the setup rows are in place before the view is identified and
  // opened. The letters, ranges and current type are written afterwards, directly into the state,
  // so each test starts from mono8 at 8 bits whatever the open has read.
  test_vexa_view& colour_view() {
    channel.pixelFormats.insert(k_colourMosaic8);
    test_vexa_view& v = make_view();
    v.use_setup_rows(k_colourSetups);
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-03", k_testType, ident_flag::cfg), nullptr));
    EXPECT_EQ(v.open(nullptr).code(), ZYRA_OK);
    vexa_camstate& c = v.camera();
    c.m_cmdOMD.allow_letters("PS");
    // Minimum, maximum, step and current value: the depths on offer are 8, 12 and 16.
    c.m_cmdADS.set_range(8, 16, 4, 8);
    // Starts at 1 so that the 3 expected for serial planes can only come from set_datatype().
    c.m_cmdAMD.m_sequenceFactor = 1;
    v.m_datatype = dt::mono8;
    v.m_datatypeCaps = dt::mono8 | dt::mono16 | dt::bgr48 | dt::rgb24;
    return v;
  }
  // Returns only the lines that this one call added, so the traffic of the open does not count.
  // Both iterators come from the one local copy of the log.
  std::vector<std::string> sends_of(test_vexa_view& v, uint32_t type, int32_t& answer) {
    const size_t before = camera.log().size();
    answer = v.set_datatype(type).code();
    const std::vector<std::string> log = camera.log();
    return {log.begin() + static_cast<std::ptrdiff_t>(before), log.end()};
  }
};

TEST_F(data_type, a_type_not_offered_or_the_current_one_sends_nothing) {
  struct offer_case {
    uint32_t type;
    int32_t answer;
  };
  const offer_case cases[] = {
      {.type = dt::mono8, .answer = ZYRA_OK},                  // the current type
      {.type = dt::bgr24, .answer = ZYRAERR_INVALIDPARAM},     // not in the capability word
      {.type = dt::packed12, .answer = ZYRAERR_INVALIDPARAM},  // no extra pixel type
      {.type = dt::yuv422, .answer = ZYRAERR_INVALIDPARAM},    // never a VEXA type
      {.type = dt::mono8 | dt::mono16, .answer = ZYRAERR_INVALIDPARAM},
  };
  // One view serves all rows, because no row may change the type; the last check in the loop holds
  // that.
  test_vexa_view& v = colour_view();
  for (const offer_case& row : cases) {
    int32_t answer = 0;
    EXPECT_TRUE(sends_of(v, row.type, answer).empty()) << row.type;
    EXPECT_EQ(answer, row.answer) << row.type;
    EXPECT_EQ(v.m_datatype, dt::mono8);
  }
}

TEST_F(data_type, deep_colour_on_the_mosaic_grabber_sends_serial_planes_and_the_depth) {
  test_vexa_view& v = colour_view();
  // Without the readable and writable bits the RGB command is out of use, so colour has to come
  // from the mode letter and the depth alone.
  v.camera().m_cmdRGB.m_state &= ~(cmd_state::readable | cmd_state::writable);
  int32_t answer = 0;
  // The answer is then the group update's, which fails on a camera without a timing model.
  const std::vector<std::string> sent = sends_of(v, dt::bgr48, answer);
  // A lower bound, since the group update may send more lines after these two. The size is
  // asserted first because the lines below index into the list.
  ASSERT_GE(sent.size(), 2U);
  EXPECT_EQ(sent[0], "OMD S");
  EXPECT_EQ(sent[1], "ADS 16");
  EXPECT_EQ(v.camera().m_cmdAMD.m_sequenceFactor, 3);
  EXPECT_EQ(v.camera().m_outputFormat, 0x20000);
}

TEST_F(data_type, a_camera_that_makes_colour_itself_switches_rgb_on_and_keeps_its_depth) {
  test_vexa_view& v = colour_view();
  // With O among its letters RGB can be switched on. The whole list is compared this time, so an
  // added ADS line would fail the test.
  v.camera().m_cmdRGB.allow_letters("FO");
  int32_t answer = 0;
  const std::vector<std::string> sent = sends_of(v, dt::bgr48, answer);
  EXPECT_EQ(sent, (std::vector<std::string>{"OMD S", "RGB O"}));
  EXPECT_EQ(v.camera().m_outputFormat, 3);
}

TEST_F(data_type, a_refused_depth_switches_extraction_back_on_and_keeps_the_old_type) {
  test_vexa_view& v = colour_view();
  vexa_camstate& c = v.camera();
  c.m_cmdRGB.m_state &= ~(cmd_state::readable | cmd_state::writable);
  c.m_cmdDXO.allow_letters("OF");
  c.m_cmdDXO.store_value('O');
  // Extraction is on and marked as needing 16 bits, while the range set next ends at 12. The
  // expected order is therefore mode, extraction off, depth 12 as the deepest on offer, and
  // extraction on again after the refusal.
  c.m_areaOptionBits.set(area_option::extraction_needs_16bit);
  c.m_cmdADS.set_range(8, 12, 4, 8);
  // A value set by hand, so that the last check shows the failed call left the output format
  // alone.
  c.m_outputFormat = 0x40000;
  camera.inject_on("ADS", sim::vexa_fault::refused);
  int32_t answer = 0;
  const std::vector<std::string> sent = sends_of(v, dt::mono16, answer);
  EXPECT_LT(answer, 0);
  ASSERT_GE(sent.size(), 3U);
  EXPECT_EQ(sent.front(), "OMD P");
  EXPECT_EQ(sent[1], "DXO F");
  EXPECT_EQ(sent[2], "ADS 12");
  // Only the last line is tied to the restore; what may lie between it and the first ADS line is
  // left open.
  EXPECT_EQ(sent.back(), "DXO O");
  EXPECT_EQ(v.m_datatype, dt::mono8);
  EXPECT_EQ(c.m_outputFormat, 0x40000);
}

TEST_F(data_type, a_camera_of_eight_bits_at_most_refuses_the_deep_type_before_sending_a_depth) {
  test_vexa_view& v = colour_view();
  vexa_camstate& c = v.camera();
  c.m_cmdRGB.m_state &= ~(cmd_state::readable | cmd_state::writable);
  // Minimum and maximum are both 8, so no depth above 8 exists for mono16. The mode letter still
  // goes out before the refusal, although the model already holds P.
  c.m_cmdADS.set_range(8, 8, 0, 8);
  int32_t answer = 0;
  const std::vector<std::string> sent = sends_of(v, dt::mono16, answer);
  EXPECT_EQ(answer, ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(sent, (std::vector<std::string>{"OMD P"}));
  EXPECT_EQ(v.m_datatype, dt::mono8);
}

}  // namespace
}  // namespace zyra

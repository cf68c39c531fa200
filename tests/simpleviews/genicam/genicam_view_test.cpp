// The GenICam view against the simulated camera: what each group setter sends and in which order,
// that a refused write leaves the property and its feature as they were, and how a calibration
// capture finishes, fails or is aborted.
#include "simpleviews/genicam/genicam_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "genicam_fixture.h"
#include "platform/time.h"
#include "simpleviews/genicam/calibration.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// A GenICam bridge's channel in front of a camera with every feature.
class genicam_bridge : public test::genicam_grabber {
 public:
  genicam_bridge() : genicam_grabber(sim::genicam_device::every_feature("Z50178-10E03")) {
    // Not ready stands for no capture prepared; a test that wants one prepared sets this item to
    // ZYRA_OK.
    itemResults[GRABITEM_CAPTURE_STATUS] = ZYRAERR_NOTREADY;
  }
  result call_grabproc(void* block) override {
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    auto& request = *static_cast<grab_block*>(block);
    if (head.code == GRABREQ_GETBLOCK && request.item == GRABITEM_CHANNEL_INFO) {
      grab_channel_info info{};
      info.feature_mask = GRABCHANNEL_GENICAM;
      // Copies no more than the length the caller gave, so a shorter record is not overrun.
      std::memcpy(request.data, &info, std::min<size_t>(sizeof info, static_cast<size_t>(request.length)));
      return ZYRA_OK;
    }
    return genicam_grabber::call_grabproc(block);
  }
};

class genicam_view : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body but still runs TearDown, which is why that checks
    // the pointer for null.
    m_view = viewgenicam_create(&m_grabber, nullptr);
    ASSERT_NE(m_view, nullptr);
    ASSERT_TRUE(m_view->open(&m_owner).succeeded());
  }
  void TearDown() override {
    if (m_view != nullptr) m_view->close(true).ignore();
  }
  double value(uint32_t id) {
    double read = -1;
    EXPECT_TRUE(m_view->prop_getvalue(id, read, 0, true).succeeded()) << std::hex << id;
    return read;
  }
  int32_t set(uint32_t id, double to) { return m_view->prop_setvalue(id, to, 0, true).code(); }
  // The writes the camera took from `from` on.
  std::vector<std::string> writes_since(size_t from) {
    const std::vector<std::string> all = m_device.writes();
    // The start is clamped to the size, since an iterator beyond the end would be undefined.
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
  }

  // The view is given the addresses of the grabber and the owner. Members are destroyed in reverse
  // order, so declaring the view last makes it go first.
  genicam_bridge m_grabber;
  sim::genicam_device& m_device = m_grabber.device;
  test::counting_owner m_owner;
  std::unique_ptr<viewbase> m_view;
};

struct write_case {
  const char* what;
  uint32_t property;
  double value;
  std::vector<std::string> sent;  // in order
  const char* refusing;           // the feature whose write is made to fail
  const char* holder;             // the feature that holds the value afterwards
};

// When all the writes succeed, each case starts from what the earlier ones left in the same
// camera. The numbers sent are converted: 0.001 s is 1000 microseconds, which in single precision
// lands on the next float above, 1000.000061, the step there being 2^-14. A line rate of 10000
// becomes an interval of 1000000 / 10000 = 100. Binning 2 brings the width to 4096 / 2 = 2048,
// sent after the factors it depends on.
const write_case k_writes[] = {
    {.what = "exposure in microseconds",
     .property = prop_id::exposure_time,  // sent in single precision
     .value = 0.001,
     .sent = {"ExposureMode=Timed", "AcquisitionLineRateEnable=0", "ExposureTime=1000.0000610351562"},
     .refusing = "ExposureTime",
     .holder = "ExposureTime"},
    {.what = "line rate as an interval count",
     .property = prop_id::internal_line_rate,
     .value = 10000,
     .sent = {"ExposureMode=Off", "AcquisitionLineRateEnable=1", "AcquisitionLineInterval=100"},
     .refusing = "AcquisitionLineInterval",
     .holder = "AcquisitionLineInterval"},
    {.what = "gain",
     .property = prop_id::contrast_gain,
     .value = 5,
     .sent = {"Gain=5"},
     .refusing = "Gain",
     .holder = "Gain"},
    {.what = "binning, with the width that follows it",
     .property = prop_id::binning,
     .value = 2,
     .sent = {"BinningHorizontal=2", "BinningVertical=2", "Width=2048"},
     .refusing = "BinningVertical",
     .holder = "BinningHorizontal"},
    {.what = "mirror",
     .property = prop_id::output_data_orientation,
     .value = propvalue::output_data_orientation::mirror,
     .sent = {"ReverseX=1"},
     .refusing = "ReverseX",
     .holder = "ReverseX"},
    {.what = "test pattern of the current kind",
     .property = prop_id::output_intensity,
     .value = propvalue::output_intensity::testpattern,
     .sent = {"TestPattern=GreyHorizontalRamp", "TestPatternInverter=Normal"},
     .refusing = "TestPattern",
     .holder = "TestPattern"},
    // Last: an external trigger takes the line rate control out of effect.
    {.what = "external trigger",
     .property = prop_id::trigger_source,
     .value = propvalue::trigger_source::external,
     .sent = {"TriggerSelector=LineStart", "TriggerMode=On"},
     .refusing = "TriggerMode",
     .holder = "TriggerMode"},
};

TEST_F(genicam_view, each_group_writes_its_features_in_order) {
  for (const write_case& each : k_writes) {
    SCOPED_TRACE(each.what);
    // Leaves out what opening and the earlier cases have sent, so only this case's writes are
    // compared.
    const size_t before = m_device.writes().size();
    EXPECT_EQ(set(each.property, each.value), ZYRA_OK);
    EXPECT_EQ(writes_since(before), each.sent);
    // The tolerance is relative because the exposure passes through single precision:
    // 0.00100000006 against 0.001 is off by about 6e-8 of the value.
    EXPECT_NEAR(value(each.property), each.value, each.value * 1e-6);
  }
}

TEST_F(genicam_view, a_refused_write_leaves_the_property_and_its_feature_as_they_were) {
  for (const write_case& each : k_writes) {
    SCOPED_TRACE(each.what);
    const double shown = value(each.property);
    const std::optional<double> number = m_device.number(each.holder);
    const std::optional<std::string> text = m_device.text(each.holder);
    // Trigger features hold a value for each selector, so the one under "LineStart" is compared
    // separately.
    const std::optional<std::string> trigger = m_device.trigger_text("LineStart", each.holder);
    // Only one write is refused, so what the view sends to put features back goes through. For
    // binning the vertical factor is refused after the horizontal one has been written, and the
    // holder shows that this first write is undone.
    m_device.fail_write(each.refusing, 1);
    EXPECT_LT(set(each.property, each.value), 0);
    EXPECT_EQ(value(each.property), shown);
    EXPECT_EQ(m_device.number(each.holder), number);
    EXPECT_EQ(m_device.text(each.holder), text);
    EXPECT_EQ(m_device.trigger_text("LineStart", each.holder), trigger);
  }
}

// The trigger reads back from whichever line selector has it on.
TEST_F(genicam_view, a_syncreadout_trigger_reads_back_as_external) {
  ASSERT_EQ(set(prop_id::trigger_active, propvalue::trigger_active::syncreadout), ZYRA_OK);
  ASSERT_EQ(set(prop_id::trigger_source, propvalue::trigger_source::external), ZYRA_OK);
  // This trigger sits under the "ExposureEnd" selector, so a read that looked at "LineStart" alone
  // would miss it.
  EXPECT_EQ(m_device.trigger_text("ExposureEnd", "TriggerMode"), "On");
  EXPECT_EQ(value(prop_id::trigger_source), propvalue::trigger_source::external);
  EXPECT_EQ(value(prop_id::trigger_active), propvalue::trigger_active::syncreadout);
}

// Buffers prepared for a capture do not hold the trigger still.
TEST_F(genicam_view, the_trigger_changes_while_a_capture_is_prepared) {
  m_grabber.itemResults[GRABITEM_CAPTURE_STATUS] = ZYRA_OK;
  EXPECT_EQ(set(prop_id::trigger_source, propvalue::trigger_source::external), ZYRA_OK);
  EXPECT_EQ(set(prop_id::trigger_polarity, propvalue::trigger_polarity::negative), ZYRA_OK);
  EXPECT_EQ(m_device.trigger_text("LineStart", "TriggerActivation"), "FallingEdge");
}

// A new binning changes what the camera's gain means: the gain is read again.
TEST_F(genicam_view, a_binning_change_reads_the_gain_again) {
  // Changed directly in the camera, so the view learns of the 7 only by reading the gain again.
  m_device.set_number("Gain", 7);
  ASSERT_EQ(set(prop_id::binning, 2), ZYRA_OK);
  EXPECT_EQ(value(prop_id::contrast_gain), 7);
}

// CAPTURE MODE offers each calibration whose sampling commands the camera has; a camera with
// none captures normally.
TEST(genicam_capture_modes, follow_the_sampling_commands) {
  struct modes_case {
    std::vector<const char*> removed;
    std::vector<double> offered;  // empty: CAPTURE MODE is not offered
  };
  // Mode 1 is normal capture, 2 the dark calibration and 3 the shading one. A calibration needs
  // both its start and its abort command: the last case takes one from each, and with only normal
  // capture left the property is not offered at all.
  const modes_case cases[] = {
      {.removed = {}, .offered = {1, 2, 3}},
      {.removed = {"ShadingDataSamplingStart"}, .offered = {1, 2}},
      {.removed = {"ShadingDataSamplingStart", "BackgroundDataSamplingAbort"}, .offered = {}},
  };
  for (const modes_case& each : cases) {
    genicam_bridge grabber;
    for (const char* name : each.removed) grabber.device.remove(name);
    test::counting_owner owner;
    std::unique_ptr<viewbase> view = viewgenicam_create(&grabber, nullptr);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->open(&owner).succeeded());
    const zyra_property& mode = *view->m_properties.device(prop_index::capture_mode);
    std::vector<double> offered;
    for (double code : {1.0, 2.0, 3.0}) {
      // An unreadable property leaves the list empty, which is how a case says that the mode is
      // not offered.
      if (mode.is_readable() && mode.is_validvalue(code)) offered.push_back(code);
    }
    EXPECT_EQ(offered, each.offered) << each.removed.size() << " commands removed";
    view->close(true).ignore();
  }
}

// A dark calibration capture with both corrections on: how it ends, and what the camera and the
// view show afterwards.
struct calibration_case {
  const char* what;
  sim::sampling_outcome outcome;
  bool stopped;  // the host stops the capture before the camera ends the sampling
  uint32_t state;
  bool stored;  // the sampled data counts
};

// A good or failing sampling ends by itself in the camera. The aborted case uses one that is
// stuck, so the camera cannot finish before the host stops the capture.
const calibration_case k_calibrations[] = {
    {.what = "finished",
     .outcome = sim::sampling_outcome::good,
     .stopped = false,
     .state = sampling_state::background | sampling_state::finished,
     .stored = true},
    {.what = "failed",
     .outcome = sim::sampling_outcome::error,
     .stopped = false,
     .state = sampling_state::background | sampling_state::failed,
     .stored = false},
    {.what = "aborted",
     .outcome = sim::sampling_outcome::stuck,
     .stopped = true,
     .state = sampling_state::background | sampling_state::aborted,
     .stored = false},
};

// A view opened with both corrections on.
class genicam_corrections_on : public genicam_view {
 protected:
  void SetUp() override {
    // Set before the view opens, so that it finds both corrections on from the start.
    m_device.set_text("BackgroundSubtractionMode", "On");
    m_device.set_text("ShadingCorrectionMode", "On");
    genicam_view::SetUp();
  }
  viewgenicam& view() { return static_cast<viewgenicam&>(*m_view); }
};

// A calibration that cannot start leaves no correction off in the camera while its property says
// ON, and nothing runs.
TEST_F(genicam_corrections_on, a_calibration_that_cannot_start_switches_the_corrections_on_again) {
  // The two points of failure leave different work: with the shading write refused, only
  // background subtraction has gone off and must return; with the sampling start refused, both
  // have.
  for (const char* refusing : {"ShadingCorrectionMode", "BackgroundDataSamplingStart"}) {
    SCOPED_TRACE(refusing);
    ASSERT_EQ(set(prop_id::capture_mode, propvalue::capture_mode::dark_calibration), ZYRA_OK);
    m_device.fail_write(refusing, 1);
    EXPECT_EQ(view().start_capture_hook(0).code(), ZYRAERR_CAMERAWRITEFAIL);
    EXPECT_FALSE(view().is_capturing());
    // The count covers both rounds: acquisition must not have been started in either.
    EXPECT_EQ(m_device.executed("AcquisitionStart"), 0);
    EXPECT_EQ(m_device.text("BackgroundSubtractionMode"), "On");
    EXPECT_EQ(m_device.text("ShadingCorrectionMode"), "On");
    EXPECT_EQ(value(prop_id::subtract), propvalue::off_on::on);
  }
}

class genicam_calibration_capture : public genicam_corrections_on,
                                    public ::testing::WithParamInterface<calibration_case> {
 protected:
  bool wait_for_stop_event() {
    // The stop event does not come from a call the test makes, so it is waited for, up to 500
    // times 10 ms or about five seconds.
    for (int i = 0; i < 500 && m_owner.viewEvents == 0; ++i) platform::sleep_ms(10);
    return m_owner.viewEvents > 0;
  }
};

TEST_P(genicam_calibration_capture, ends_with_the_corrections_restored) {
  const calibration_case& each = GetParam();
  m_device.set_sampling_outcome(each.outcome);
  ASSERT_EQ(value(prop_id::subtract), propvalue::off_on::on);
  ASSERT_EQ(set(prop_id::capture_mode, propvalue::capture_mode::dark_calibration), ZYRA_OK);
  const size_t before = m_device.writes().size();
  ASSERT_EQ(view().start_capture_hook(0).code(), ZYRA_OK);
  EXPECT_TRUE(view().is_capturing());
  // An entry ending in an exclamation mark is an executed command, one with an equals sign a
  // written value.
  const std::vector<std::string> off{"BackgroundSubtractionMode=Off", "ShadingCorrectionMode=Off",
                                     "BackgroundDataSamplingStart!"};
  const std::vector<std::string> started = writes_since(before);
  // The search wants the three entries side by side but lets other writes come before or after
  // them.
  EXPECT_TRUE(std::search(started.begin(), started.end(), off.begin(), off.end()) != started.end())
      << "both corrections go off before the sampling starts";
  EXPECT_EQ(m_device.executed("AcquisitionStart"), 1);

  if (each.stopped) {
    EXPECT_EQ(view().stop_capture().code(), ZYRA_OK);
    EXPECT_EQ(view().stop_capture_hook(0).code(), ZYRA_OK);
    EXPECT_EQ(m_device.executed("BackgroundDataSamplingAbort"), 1);
  } else {
    EXPECT_TRUE(wait_for_stop_event()) << "the owner hears of the end";
    EXPECT_EQ(m_owner.lastViewEvent, static_cast<int32_t>(view_event::capture_stopped));
  }
  EXPECT_FALSE(view().is_capturing());
  EXPECT_EQ(view().calibration_state(), each.state);
  // Whether the host or the end of the sampling stops the capture, acquisition is stopped a single
  // time.
  EXPECT_EQ(m_device.executed("AcquisitionStop"), 1);
  EXPECT_EQ(m_device.text("BackgroundSubtractionMode"), "On");
  EXPECT_EQ(m_device.text("ShadingCorrectionMode"), "On");
  EXPECT_EQ(value(prop_id::subtract), propvalue::off_on::on);
  // Storing to the camera's memory comes into effect only with sampled data that counts, which
  // here is the finished case.
  EXPECT_EQ(m_view->m_properties.device(prop_index::store_subtract_image_to_memory)->is_effective(), each.stored);
}

// The text becomes part of the test's name, so each one must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(outcomes, genicam_calibration_capture, ::testing::ValuesIn(k_calibrations),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace zyra

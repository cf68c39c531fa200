// The grabber view's own steps: open and close of its channels, capture setup,
// start and stop, the software trigger, the host's private serial requests and
// the extended codes a driver registers.
#include "viewcore/grab_view.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "base/sync_objects.h"
#include "platform/handle.h"
#include "test_grab.h"
#include "zyra/bridge.h"
#include "zyra/host.h"

namespace zyra {
namespace {

// A driver whose subarray always fits, so that capture setup reaches its
// workers.
class capture_view : public test::test_grabview {
 public:
  // Leaves the limits as they were and reports success. calc_binned_regions() ignores them too, so
  // whether a subarray fits depends on the fits member alone.
  result get_binned_subarraylimits(subarraylimits&, int32_t, int32_t) override { return ZYRA_OK; }
  bool calc_binned_regions(const subarraylimits&, frameregion&, frameregion&) override { return fits; }
  bool fits = true;
};

// The view is declared last and therefore destroyed first, so the grabber and the owner it points
// to still exist while it is taken down.
struct grab_view_fixture : ::testing::Test {
  test::scripted_grabber grabber;
  test::counting_owner owner;
  capture_view view;

  void SetUp() override {
    // One scripted grabber plays both the grabber and the port, and its counters hold the requests
    // of both. A test that needs to tell them apart puts a port of its own in m_port.
    view.m_grabber = &grabber;
    view.m_port = &grabber;
  }
  // Fields other than these three stay zero. The code that comes back is not always a plain
  // status: some requests answer a positive number, such as a length in bytes.
  result private_request(int32_t code, void* buf, int32_t bufsize) {
    zyraparam request{};
    request.code = code;
    request.buf = buf;
    request.bufsize = bufsize;
    return view.handle_privatemessage(request);
  }
};

TEST_F(grab_view_fixture, an_open_whose_separate_port_fails_ends_the_grabber_channel) {
  test::scripted_grabber port;
  // The grabber's channel begins without trouble and only the port refuses, so the open fails
  // halfway with something to undo.
  port.codeResults[GRABREQ_CHANNEL_BEGIN] = ZYRAERR_NOCONNECTION;
  view.m_port = &port;
  EXPECT_EQ(view.open(&owner).code(), ZYRAERR_NOCONNECTION);
  EXPECT_EQ(grabber.count(GRABREQ_CHANNEL_BEGIN), 1);
  // The channel already begun is prepared for closing and then ended by the forced request, not by
  // the GRABREQ_CHANNEL_END that a normal close sends. The caller still gets the port's error, and
  // no events stay on offer.
  EXPECT_EQ(grabber.count(GRABREQ_PREPARE_CLOSE), 1);
  EXPECT_EQ(grabber.count(GRABREQ_CHANNEL_END_FORCED), 1);
  EXPECT_TRUE(view.m_eventCaps.none());
}

TEST_F(grab_view_fixture, an_open_offers_the_channel_events_and_registers_the_callback_when_asked) {
  // Single bits choose the events on offer: 0x2 gives exposure_end and 0x20000 gives event_20000.
  // Bit 0x10000 is left out, so event_10000 must be missing.
  grabber.values[GRABITEM_CHANNEL_FLAGS] = 0x2 | 0x20000;
  // Both flags are read during the open and have to be set before it. One asks for the callback to
  // be registered, the other for the item to be written as 1.
  view.m_viewFlags.set(grab_view_flag::callback_at_open).set(grab_view_flag::set_item_10011b1);
  ASSERT_TRUE(view.open(&owner).succeeded());
  EXPECT_TRUE(view.m_eventCaps.has(host_event::exposure_end));
  EXPECT_TRUE(view.m_eventCaps.has(host_event::event_20000));
  EXPECT_FALSE(view.m_eventCaps.has(host_event::event_10000));
  EXPECT_NE(grabber.eventFunction, nullptr);
  EXPECT_EQ(grabber.values[GRABITEM_010011B1], 1);
  EXPECT_TRUE(view.close(false).succeeded());
  EXPECT_EQ(grabber.count(GRABREQ_CHANNEL_END), 1);
}

TEST_F(grab_view_fixture, the_software_trigger_answers_by_its_argument) {
  struct trigger_case {
    int32_t argument;
    int32_t grabberAnswer;
    int32_t answer;
    // How many trigger requests may reach the grabber. The argument is judged first: -1 succeeds
    // and 1 is refused, both without a request, and 0 alone is sent on.
    int32_t requests;
  };
  const trigger_case cases[] = {
      {.argument = -1, .grabberAnswer = ZYRA_OK, .answer = ZYRA_OK, .requests = 0},
      {.argument = 1, .grabberAnswer = ZYRA_OK, .answer = ZYRAERR_INVALIDPARAM, .requests = 0},
      {.argument = 0, .grabberAnswer = ZYRA_OK, .answer = ZYRA_OK, .requests = 1},
      {.argument = 0, .grabberAnswer = 7, .answer = ZYRA_OK, .requests = 1},
      {.argument = 0, .grabberAnswer = ZYRAERR_NOTREADY, .answer = ZYRAERR_NOTREADY, .requests = 1},
  };
  for (const trigger_case& c : cases) {
    SCOPED_TRACE(c.argument);
    // A new grabber for each case starts its request count at zero, so the expected numbers need
    // no running total.
    test::scripted_grabber trigger;
    trigger.codeResults[GRABREQ_FIRE_TRIGGER] = c.grabberAnswer;
    view.m_grabber = &trigger;
    // A positive answer such as 7 is a success and becomes plain ZYRA_OK, while a failure is
    // passed on with its own code.
    EXPECT_EQ(view.fire_trigger(0, c.argument).code(), c.answer);
    EXPECT_EQ(trigger.count(GRABREQ_FIRE_TRIGGER), c.requests);
  }
}

TEST_F(grab_view_fixture, capture_setup_makes_the_workers_once_and_refuses_a_subarray_that_does_not_fit) {
  ASSERT_TRUE(view.setup_capture(1, 4).succeeded());
  // Kept as a raw pointer for comparison only; the view owns the worker. Finding the same address
  // after the second setup shows that the worker was reused and not made anew.
  qThreadCopyFrame* copier = view.thread.CopyFrame.get();
  ASSERT_NE(copier, nullptr);
  EXPECT_NE(view.thread.BufRecord, nullptr);
  EXPECT_NE(view.thread.MakeDelay, nullptr);
  EXPECT_EQ(view.thread.CopyData, nullptr) << "no auxiliary data buffers";
  ASSERT_TRUE(view.setup_capture(1, 4).succeeded());
  EXPECT_EQ(view.thread.CopyFrame.get(), copier);
  // Unlike the workers, the frame count is not kept from the first setup: each of the two calls
  // sends it to the grabber.
  EXPECT_EQ(grabber.count_item(GRABREQ_SETVALUE, GRABITEM_CAPTURE_FRAMECOUNT), 2);

  view.fits = false;
  EXPECT_EQ(view.setup_capture(0, -1).code(), ZYRAERR_INVALIDSUBARRAY);
}

TEST_F(grab_view_fixture, capture_start_runs_the_copy_worker_first_and_undoes_it_when_the_grabber_refuses) {
  // Setup comes first because it makes the copy worker, which the start sets running and which
  // this test dereferences.
  ASSERT_TRUE(view.setup_capture(0, -1).succeeded());
  view.m_bufferCount = 6;
  // A count of 0 asks for no particular number of frames, so the start takes the buffer count of 6
  // instead.
  ASSERT_TRUE(view.start_capture(0).succeeded());
  EXPECT_EQ(view.m_captureFrameCount, 6) << "no count: the whole ring";
  EXPECT_TRUE(view.thread.CopyFrame->is_running());
  ASSERT_TRUE(view.stop_capture_hook(0).succeeded());
  // Cleared by hand so that the second start begins with an idle worker. The check at the end then
  // speaks about the failed start and not about a leftover from the first one.
  view.thread.CopyFrame->set_running(false);

  grabber.codeResults[GRABREQ_START_CAPTURE] = ZYRAERR_NOTREADY;
  // The worker is set running before the grabber is asked, so a refusal has to be undone: the
  // worker is stopped and the frame count of 3 goes back to 0.
  EXPECT_EQ(view.start_capture(3).code(), ZYRAERR_NOTREADY);
  EXPECT_EQ(view.m_captureFrameCount, 0);
  EXPECT_FALSE(view.thread.CopyFrame->is_running());
}

TEST_F(grab_view_fixture, a_deferred_start_waits_for_the_first_software_trigger) {
  ASSERT_TRUE(view.setup_capture(1, -1).succeeded());
  // With the trigger count and its target both at 1, the start is only noted. The grabber gets no
  // start request, and the count of 9 is put aside until the trigger comes.
  view.m_softTrigger = 1;
  view.m_softTriggerTarget = 1;
  ASSERT_TRUE(view.start_capture(9).succeeded());
  EXPECT_EQ(grabber.count(GRABREQ_START_CAPTURE), 0);
  EXPECT_EQ(view.m_softTriggerArmed, 1);
  EXPECT_EQ(view.m_softTriggerCount, 9);
}

TEST_F(grab_view_fixture, a_capture_stop_disarms_the_deferred_start_only_when_the_grabber_stops) {
  struct stop_case {
    const char* name;
    bool armed;
    int32_t grabberBusy;
    int32_t grabberAnswer;
    // Disarming depends on the grabber's answer. If it refuses the stop, the deferred start stays
    // armed at 1, although the event is marked as pending all the same.
    int32_t armedAfter;
    bool eventPending;  // view event 10 still to be reported
  };
  const stop_case cases[] = {
      {.name = "armed",
       .armed = true,
       .grabberBusy = 0,
       .grabberAnswer = ZYRA_OK,
       .armedAfter = 0,
       .eventPending = true},
      {.name = "armed, the grabber refuses",
       .armed = true,
       .grabberBusy = 0,
       .grabberAnswer = ZYRAERR_NOTREADY,
       .armedAfter = 1,
       .eventPending = true},
      {.name = "capturing",
       .armed = false,
       .grabberBusy = 1,
       .grabberAnswer = ZYRA_OK,
       .armedAfter = 0,
       .eventPending = true},
      {.name = "idle",
       .armed = false,
       .grabberBusy = 0,
       .grabberAnswer = ZYRA_OK,
       .armedAfter = 0,
       .eventPending = false},
  };
  ASSERT_TRUE(view.setup_capture(1, -1).succeeded());
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Armed cases reach that state by an ordinary start_capture() that is deferred; the others
    // start the grabber at once. One setup before the loop serves them all.
    view.m_softTrigger = c.armed ? 1 : 0;
    view.m_softTriggerTarget = c.armed ? 1 : 0;
    ASSERT_TRUE(view.start_capture(5).succeeded());
    // The busy state and the stop answer are set after the start, since they describe the grabber
    // at the moment of the stop.
    grabber.values[GRABITEM_CAPTURE_BUSY] = c.grabberBusy;
    grabber.codeResults[GRABREQ_STOP_CAPTURE] = c.grabberAnswer;
    // Cleared right before the stop, so a flag found afterwards was set by the stop itself. It is
    // expected when something was armed or capturing, and not when the view was idle.
    view.m_captureFlags.clear(capture_flag::viewevent10_pending);
    EXPECT_EQ(view.stop_capture().code(), c.grabberAnswer);
    EXPECT_EQ(view.m_softTriggerArmed, c.armedAfter);
    EXPECT_EQ(view.m_captureFlags.has(capture_flag::viewevent10_pending), c.eventPending);
    // The refusing case leaves the start armed on purpose. Without this line the next case would
    // begin armed and no longer test what its name says.
    view.m_softTriggerArmed = 0;
  }
}

TEST(register_supported_codes, a_code_outside_the_families_ends_the_list) {
  test::test_grabview view;
  // 0x1234 ends the list, so the code behind it is not looked at, even though it is not the
  // terminating 0.
  const int32_t further[] = {static_cast<int32_t>(0xC00181E1u), 0x1234, static_cast<int32_t>(0xC00281E3u), 0};
  view.register_supported_codes(0x55, further);
  // The view's own code 0x55 comes last, after the accepted further codes, although it is the
  // first argument.
  EXPECT_EQ(view.m_extCodes, (std::vector<int32_t>{static_cast<int32_t>(0xC00181E1u), 0x55}));
}

TEST_F(grab_view_fixture, private_serial_requests_check_their_blocks) {
  struct block_case {
    const char* name;
    int32_t code;
    // When false, a null pointer is passed while bufsize keeps its number. The first case thus
    // claims 16 bytes behind a null pointer, which shows that the size alone is not believed.
    bool withBuffer;
    // The sizes sit just below what is needed: 31 for a 32-byte listener entry, 47 for the 48-byte
    // binary block, and 0 for a text.
    int32_t bufsize;
    int32_t answer;
  };
  const block_case cases[] = {
      {.name = "queue without block",
       .code = ZYRAFN_VIEW_QUEUESERIALTEXT,
       .withBuffer = false,
       .bufsize = 16,
       .answer = ZYRAERR_INVALIDPARAM},
      {.name = "queue with a null text",
       .code = ZYRAFN_VIEW_QUEUESERIALTEXT,
       .withBuffer = true,
       .bufsize = 16,
       .answer = ZYRAERR_INVALIDPARAM},
      {.name = "listeners below one entry",
       .code = ZYRAFN_VIEW_ADDLISTENERS,
       .withBuffer = true,
       .bufsize = 31,
       .answer = ZYRAERR_INVALIDPARAM},
      {.name = "binary below 48 bytes",
       .code = ZYRAFN_VIEW_SERIALBINARY,
       .withBuffer = true,
       .bufsize = 47,
       .answer = ZYRAERR_INVALIDPARAM},
      {.name = "text without room",
       .code = ZYRAFN_VIEW_SERIALTEXT,
       .withBuffer = true,
       .bufsize = 0,
       .answer = ZYRAERR_INVALIDPARAM},
      {.name = "commit passes on",
       .code = ZYRAFN_VIEW_COMMITPROPERTIES,
       .withBuffer = false,
       .bufsize = 0,
       .answer = ZYRAERR_UNKNOWNMSGID},
      {.name = "unknown code", .code = 0x0FFD, .withBuffer = true, .bufsize = 64, .answer = ZYRAERR_UNKNOWNMSGID},
  };
  for (const block_case& c : cases) {
    SCOPED_TRACE(c.name);
    // All zeros, so the pointer read from the start of the block is null; that is what makes the
    // case with a null text. 64 bytes also cover the largest size claimed.
    uint8_t block[64]{};
    EXPECT_EQ(private_request(c.code, c.withBuffer ? block : nullptr, c.bufsize).code(), c.answer);
  }
  // None of the requests above may send anything: the blocks are checked before the serial line is
  // touched.
  EXPECT_TRUE(grabber.serial_sent().empty());
}

TEST_F(grab_view_fixture, a_blocked_serial_line_refuses_the_exchanges_untouched) {
  view.m_viewFlags.set(grab_view_flag::check_serial_blocked);
  grabber.values[GRABITEM_SERIAL_BLOCKED] = 1;
  // The buffer serves both ways: it holds the command going out and receives the reply. The size
  // passed along is that of the whole array, not of the text.
  char text[16] = "?ID\r";
  EXPECT_EQ(private_request(ZYRAFN_VIEW_SERIALTEXT, text, sizeof text).code(), ZYRAERR_NOTSUPPORT);
  grabber.values[GRABITEM_SERIAL_BLOCKED] = 0;
  grabber.serialChunks = {"ID1\r"};
  // The buffer is not filled again after the refusal, so this call works only if the refused one
  // left the command intact. The answer 3 is the length of "ID1", with the carriage return taken
  // off.
  EXPECT_EQ(private_request(ZYRAFN_VIEW_SERIALTEXT, text, sizeof text).code(), 3);
  EXPECT_STREQ(text, "ID1");
  // One entry, not two: the refused exchange did not get as far as the line.
  EXPECT_EQ(grabber.serial_sent(), std::vector<std::string>{"?ID\r"});
}

TEST_F(grab_view_fixture, a_host_subarray_goes_back_to_the_sensor_under_every_orientation) {
  ASSERT_TRUE(view.build_property_table().succeeded());
  const struct {
    uint32_t index;
    double min, max, step, value;
  } offered[] = {
      {prop_index::output_data_orientation, 1, 3, 1, 1}, {prop_index::output_data_rotation, 0, 270, 90, 0},
      {prop_index::subarray_hpos, 0, 2047, 1, 100},      {prop_index::subarray_hsize, 1, 2048, 1, 500},
      {prop_index::subarray_vpos, 0, 1023, 1, 200},      {prop_index::subarray_vsize, 1, 1024, 1, 300},
  };
  for (const auto& o : offered) {
    zyra_property& property = *view.m_properties.host(o.index);
    property.set_attribute(prop_attr::readable | prop_attr::writable);
    property.set_range(o.min, o.max, o.step);
    property.set_value(o.value);
  }
  // Called once the window is in place and before the loop changes orientation and rotation, so
  // the window it works from is the unturned one.
  view.clone_geometry_properties();
  for (int32_t choice = 1; choice <= 3; ++choice) {
    // Three choices times four angles give twelve combinations. The four window numbers all
    // differ, so a position or size that ends up on the wrong axis after a quarter turn cannot go
    // unnoticed.
    for (int32_t rotation = 0; rotation < 360; rotation += 90) {
      SCOPED_TRACE(::testing::Message() << "choice " << choice << ", rotation " << rotation);
      view.m_properties.device(prop_index::output_data_orientation)->set_value(choice);
      view.m_properties.device(prop_index::output_data_rotation)->set_value(rotation);
      // Turns the sensor's window into the one the host sees under the current orientation;
      // subarray_to_device() below goes the opposite way. Whatever the orientation, both steps
      // together must lead back to the start.
      view.sync_host_subarray(true, true);
      // Filled by reference in the order hpos, vpos, hsize, vsize, which is not the order of the
      // table above, where each position is followed by its size.
      std::array<int32_t, 4> sensor{};
      ASSERT_TRUE(view.subarray_to_device(sensor[0], sensor[1], sensor[2], sensor[3]).succeeded());
      EXPECT_EQ(sensor, (std::array<int32_t, 4>{100, 200, 500, 300}));
    }
  }
}

// Makes a device entry readable and writable, with a range and a value.
zyra_property& offer(viewgrab& view, uint32_t index, double min, double max, double value) {
  zyra_property& property = *view.m_properties.device(index);
  property.set_attribute(prop_attr::readable | prop_attr::writable);
  property.set_range(min, max, 1);
  property.set_value(value);
  return property;
}

TEST_F(grab_view_fixture, a_write_to_a_grabber_owned_property_first_asks_whether_the_camera_is_there) {
  ASSERT_TRUE(view.build_property_table().succeeded());
  struct ready_case {
    const char* name;
    bool grabberOwned;
    int32_t connectionState;
    int32_t captureStatus;  // what the grabber's readiness item answers
    int32_t answer;
    bool setUpAfter;
  };
  const ready_case cases[] = {
      {.name = "ready",
       .grabberOwned = true,
       .connectionState = 0,
       .captureStatus = ZYRA_OK,
       .answer = ZYRA_OK,
       .setUpAfter = true},
      {.name = "camera gone",
       .grabberOwned = true,
       .connectionState = 1,
       .captureStatus = ZYRA_OK,
       .answer = ZYRAERR_NOCONNECTION,
       .setUpAfter = true},
      {.name = "not ready: set up again",
       .grabberOwned = true,
       .connectionState = 0,
       .captureStatus = ZYRAERR_NOTREADY,
       .answer = ZYRA_OK,
       .setUpAfter = false},
      {.name = "not the grabber's",
       .grabberOwned = false,
       .connectionState = 1,
       .captureStatus = ZYRA_OK,
       .answer = ZYRA_OK,
       .setUpAfter = true},
  };
  for (const ready_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Offering the property again in each round replaces its attributes and sets the value back to
    // 5. Otherwise needs_device from an earlier case would stay on, and the last case would be
    // refused for the missing camera.
    zyra_property& property = offer(view, prop_index::subarray_hpos, 0, 100, 5);
    if (c.grabberOwned) property.add_attribute(prop_attr::needs_device);
    grabber.values[GRABITEM_CONNECTION_STATE] = c.connectionState;
    grabber.values[GRABITEM_CAPTURE_STATUS] = 2;
    grabber.itemResults[GRABITEM_CAPTURE_STATUS] = c.captureStatus;
    // Set to true each time, because the case that is not ready has to be seen clearing it. There
    // the write still succeeds, and only the capture setup is marked as needing to be done again.
    view.m_captureSetUp = true;
    // The last case writes with the camera gone and succeeds: without needs_device the connection
    // is not asked for.
    EXPECT_EQ(view.set_propertyvalue(&property, 0, 7).code(), c.answer);
    EXPECT_EQ(view.m_captureSetUp, c.setUpAfter);
    EXPECT_EQ(property.get_value(), 5) << "the base stores nothing";
  }
}

TEST_F(grab_view_fixture, multi_lines_take_effect_by_the_sensor_mode_and_their_count) {
  ASSERT_TRUE(view.build_property_table().succeeded());
  // Four lines on 100 rows: positions run from 0, so their maximum is 99. The first line starts
  // out covering all 100 rows and the second one a single row. Entries of neighbouring lines are
  // one index apart.
  view.setup_multiline_properties(4, 100);
  zyra_property& count = *view.m_properties.device(prop_index::number_of_multiline);
  EXPECT_EQ(count.get_max(), 4);
  EXPECT_EQ(view.m_properties.device(prop_index::multiline_vpos)->get_max(), 99);
  EXPECT_EQ(view.m_properties.device(prop_index::multiline_vsize)->get_value(), 100);
  EXPECT_EQ(view.m_properties.device(prop_index::multiline_vsize + 1)->get_value(), 1);
  struct mode_case {
    const char* name;
    bool opening;
    int32_t sensorMode;
    // Counts only while the view is opening. The area case has 8 here and stays without effect,
    // whereas the opening case takes the 8 over the sensor mode of 1.
    int32_t driverWord;
    bool countEffective;
    int32_t linesEffective;
  };
  const mode_case cases[] = {
      {.name = "multi line",
       .opening = false,
       .sensorMode = 8,
       .driverWord = 1,
       .countEffective = true,
       .linesEffective = 2},
      {.name = "area",
       .opening = false,
       .sensorMode = 1,
       .driverWord = 8,
       .countEffective = false,
       .linesEffective = 0},
      {.name = "opening: the driver's mode",
       .opening = true,
       .sensorMode = 1,
       .driverWord = 8,
       .countEffective = true,
       .linesEffective = 2},
  };
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.name);
    offer(view, prop_index::sensor_mode, 1, 8, c.sensorMode);
    count.set_value(2);
    view.m_opening = c.opening;
    view.m_driverWord = c.driverWord;
    view.update_multiline_effective();
    EXPECT_EQ(count.is_effective(), c.countEffective);
    for (uint32_t line = 0; line < 4; ++line) {
      const bool expected = static_cast<int32_t>(line) < c.linesEffective;
      EXPECT_EQ(view.m_properties.device(prop_index::multiline_vpos + line)->is_effective(), expected) << line;
      EXPECT_EQ(view.m_properties.device(prop_index::multiline_vsize + line)->is_effective(), expected) << line;
    }
  }
}

TEST_F(grab_view_fixture, the_output_orientation_setter_checks_before_it_stores) {
  ASSERT_TRUE(view.build_property_table().succeeded());
  zyra_property& orientation = offer(view, prop_index::output_data_orientation, 1, 3, 1);
  zyra_property& hpos = offer(view, prop_index::subarray_hpos, 0, 100, 5);
  EXPECT_EQ(view.set_outputdata_orientation(&orientation, 9).code(), ZYRAERR_INVALIDPARAM);
  // 6 is a valid value for this writable property, so it is the property itself that is refused
  // and not its value.
  EXPECT_EQ(view.set_outputdata_orientation(&hpos, 6).code(), ZYRAERR_NOTSUPPORT);
  // Empties the groups raised so far. What peek() shows after the next call is then the work of
  // that setter.
  view.m_changes.take(false);
  view.m_update.m_keepHostImage = false;
  EXPECT_EQ(view.set_outputdata_orientation(&orientation, 2).code(), ZYRA_OK);
  EXPECT_EQ(orientation.get_value(), 2);
  const group_changes raised = view.m_changes.peek();
  const flags<prop_group> orientationGroups = prop_group::image_format | prop_group::output_data | prop_group::subarray;
  // Compares just the three groups of interest, so others may be raised as well. All three are
  // needed in both masks, because the orientation changes the values and the attributes of the
  // geometry.
  EXPECT_EQ(raised.values & orientationGroups, orientationGroups);
  EXPECT_EQ(raised.attributes & orientationGroups, orientationGroups);
  EXPECT_TRUE(view.m_update.m_keepHostImage);
  // Replaces the whole attribute set, which takes the writable one away. 3 is within the range, so
  // the refusal is about the attribute, and the value must stay at 2.
  orientation.set_attribute(prop_attr::readable);
  EXPECT_EQ(view.set_outputdata_orientation(&orientation, 3).code(), ZYRAERR_NOTWRITABLE);
  EXPECT_EQ(orientation.get_value(), 2);
}

// A host listener: it hears replies while its gate is signalled and tells the test each one.
struct host_listener {
  // Has to be signalled from the beginning, since the test never sets it and replies are delivered
  // only while it is.
  platform::unique_handle gate{platform::create_event(true, true)};
  syncEvent heard;
  std::string reply;

  host_listener() { heard.create(); }
  // Static, because the entry carries a plain function pointer; the object comes back through
  // user. The reply arrives while the test waits, so it is stored before heard is set, and the
  // test reads it only after the wait has ended.
  static int32_t hear(int32_t, const char* text, int32_t length, void* user) {
    auto& self = *static_cast<host_listener*>(user);
    self.reply.assign(text, static_cast<size_t>(length));
    self.heard.set();
    return 0;
  }
  // The 32-byte entry of the host's add and remove requests.
  std::array<uint8_t, listener_entry_bytes> entry() {
    // The first 8 bytes stay zero. The handle at 8, the callback at 16 and the user pointer at 24
    // take 8 bytes each and end at 32. Because user is this object's address, the listener must
    // not move or go away while it is registered.
    std::array<uint8_t, listener_entry_bytes> bytes{};
    void* handle = gate.get();
    auto* callback = &hear;
    void* user = this;
    std::memcpy(bytes.data() + 8, &handle, sizeof handle);
    std::memcpy(bytes.data() + 16, &callback, sizeof callback);
    std::memcpy(bytes.data() + 24, &user, sizeof user);
    return bytes;
  }
};

TEST_F(grab_view_fixture, a_queued_text_goes_out_on_the_send_thread_and_its_reply_reaches_the_listeners) {
  host_listener listener;
  std::array<uint8_t, listener_entry_bytes> entry = listener.entry();
  // Success is answered as the number of bytes taken, 32 for one entry. Adding the same entry
  // again is refused with ZYRAERR_BUSY instead of having each reply delivered twice.
  EXPECT_EQ(private_request(ZYRAFN_VIEW_ADDLISTENERS, entry.data(), listener_entry_bytes).code(), listener_entry_bytes);
  EXPECT_EQ(private_request(ZYRAFN_VIEW_ADDLISTENERS, entry.data(), listener_entry_bytes).code(), ZYRAERR_BUSY);
  ASSERT_TRUE(view.open(&owner).succeeded());
  const char* text = "RUN\r";
  uint8_t block[16]{};
  const int32_t length = -1;  // taken as unsigned: the text's terminator ends it
  // Copies the pointer to the text and not its characters; the length follows at offset 8.
  std::memcpy(block, &text, sizeof text);
  std::memcpy(block + 8, &length, sizeof length);
  // Put in place before the text is queued, as the send thread may look for the reply at once.
  grabber.serialChunks = {"OK\r"};
  EXPECT_EQ(private_request(ZYRAFN_VIEW_QUEUESERIALTEXT, block, sizeof block).code(), ZYRA_OK);
  // Queuing answers before the exchange is over, so the test has to wait. The limit keeps a lost
  // reply from hanging it for good.
  ASSERT_EQ(listener.heard.wait(10000), sync_wait::done);
  EXPECT_EQ(listener.reply, "OK");
  EXPECT_EQ(grabber.serial_sent(), std::vector<std::string>{"RUN\r"});
  // The view belongs to the fixture and outlives the local listener, so the entry has to be
  // removed before the test ends. Removal still works once the view is closed, and it too answers
  // the 32 bytes taken.
  view.close(false).ignore();
  EXPECT_EQ(private_request(ZYRAFN_VIEW_REMOVELISTENERS, entry.data(), listener_entry_bytes).code(),
            listener_entry_bytes);
  EXPECT_EQ(view.m_replyListeners.size(), 0u);
}

}  // namespace
}  // namespace zyra

// The capture workers against a view that records the work it is asked to do.
#include "viewcore/capture_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/time.h"
#include "test_grab.h"

namespace zyra {
namespace {

// Stands in for the view behind the workers and counts what they ask of it. The workers call it on
// their own threads, so the counters a test may read early are atomic. The vectors have no lock:
// fill them before the worker starts and read them only after stop() has returned.
class recording_work : public capture_work {
 public:
  test::counting_owner owner;
  std::atomic<int32_t> copies{0};
  std::atomic<bool> copyAnswer{true};
  std::atomic<int32_t> calibCopies{0};
  std::vector<int32_t> calibResults;  // answered in turn, then 1
  std::atomic<int32_t> parentCopies{0};
  std::vector<int32_t> recorded;
  std::atomic<int32_t> stopDuring{-1};  // the frame during which the record stop comes
  qThreadBufRecord* recorder = nullptr;
  std::vector<uint32_t> delayed;
  std::atomic<int32_t> delayedArgument{0};

  bool copy_capturedframe() override {
    ++copies;
    return copyAnswer;
  }
  void copy_calibframe(uint8_t*, const uint8_t*) override { ++calibCopies; }
  result process_calibframe(uint8_t*) override {
    if (calibResults.empty()) return ZYRA_OK;
    const int32_t answer = calibResults.front();
    calibResults.erase(calibResults.begin());
    return answer;
  }
  void copy_frames_toparent() override { ++parentCopies; }
  bool record_bufferedframe(int32_t frame) override {
    recorded.push_back(frame);
    // The stop is requested from inside the record call, so it arrives at an exactly known frame
    // and does not depend on timing. The false returned below does not end a recording: the case
    // without a stop still gets its five frames.
    if (frame == stopDuring && recorder != nullptr) recorder->request_stop();
    return false;
  }
  result copy_pendingdata(int32_t) override { return ZYRA_OK; }
  void on_delayedevent(uint32_t code, double, int32_t argument) override {
    delayed.push_back(code);
    delayedArgument = argument;
  }
  callback_fromview* work_owner() override { return &owner; }
};

TEST(copy_thread_affinity, binds_to_the_upper_half_of_more_than_two_processors) {
  // The half is counted over the processors present, not over bit positions. Eight processors keep
  // the upper four, and an odd count keeps the larger part: 0x7 has three and loses only the
  // lowest. In 0b1011 the set bits are 0, 1 and 3, so bit 0 goes and 0b1010 stays. Two processors
  // are too few to divide, hence no mask.
  EXPECT_EQ(copy_thread_affinity(0xFF), 0xF0u);
  EXPECT_EQ(copy_thread_affinity(0x7), 0x6u);
  EXPECT_EQ(copy_thread_affinity(0b1011), 0b1010u);
  EXPECT_EQ(copy_thread_affinity(0x3), std::nullopt);
}

TEST(sync_queue, keeps_sixteen_entries_and_a_view_once) {
  sync_queue<int32_t> queue;
  for (int32_t i = 0; i < 16; ++i) ASSERT_TRUE(queue.push(i));
  EXPECT_FALSE(queue.push(16)) << "the seventeenth entry is dropped";
  // The queue is full here, so this succeeds only because 3 is found before room is looked for.
  // The size below stays 16, which shows that no second 3 went in, and the takes come out in the
  // order pushed.
  EXPECT_TRUE(queue.push_once(3)) << "an entry queued already counts as queued";
  EXPECT_EQ(queue.size(), 16);
  EXPECT_EQ(queue.take(), 0);
  EXPECT_EQ(queue.take(), 1);
}

TEST(qThreadCopyFrame, two_requests_before_the_thread_runs_copy_once_and_flush_waits_for_them) {
  recording_work work;
  qThreadCopyFrame worker(work);
  worker.set_running(true);
  worker.queue_framecopy(work);
  worker.queue_framecopy(work);
  // The thread starts only after both requests are in, so it cannot serve the first before the
  // second arrives. Started earlier, it might copy twice and the count would depend on scheduling.
  ASSERT_TRUE(worker.start());
  worker.flush();
  EXPECT_EQ(work.copies, 1);
}

TEST(qThreadCopyFrame, work_queued_outside_a_capture_is_not_done_and_the_next_capture_copies) {
  recording_work work;
  qThreadCopyFrame worker(work);
  ASSERT_TRUE(worker.start());
  worker.queue_framecopy(work);
  worker.flush();
  EXPECT_EQ(work.copies, 0);

  // A frame event that comes late, after the stop closed the copy.
  worker.set_running(true);
  worker.set_running(false);
  worker.queue_framecopy(work);
  worker.flush();
  EXPECT_EQ(work.copies, 0);

  worker.set_running(true);
  worker.queue_framecopy(work);
  worker.flush();
  EXPECT_EQ(work.copies, 1) << "the dropped request keeps the next capture's out of the queue";
}

TEST(qThreadCopyFrame, a_refused_copy_stops_the_work_and_asks_for_a_capture_stop) {
  recording_work work;
  work.copyAnswer = false;
  qThreadCopyFrame worker(work);
  worker.set_running(true);
  ASSERT_TRUE(worker.start());
  worker.queue_framecopy(work);
  worker.flush();
  EXPECT_FALSE(worker.is_running());
  // The refusal has already ended the running state, so this request is dropped as one outside a
  // capture would be. That is why the copy count at the end is still 1.
  worker.queue_framecopy(work);
  worker.flush();
  // The stop request follows the idle signal, so that a flush never waits for it: the thread's end
  // is what shows it was made.
  worker.stop(nullptr, false);
  EXPECT_EQ(work.owner.stopRequests, 1);
  EXPECT_EQ(work.copies, 1);
}

// One row scripts the answers of process_calibframe and gives the counts the owner should then
// hold. A row that leaves out transferred expects 0, because an omitted designated initializer is
// value-initialized.
struct calib_case {
  const char* name;
  std::vector<int32_t> results;
  int32_t waitErrors;
  int32_t stops;
  int32_t transferred;
};

TEST(qThreadCopyFrame, calibration_frames_report_the_last_result_of_a_wakeup) {
  // Errors and stops are separate outcomes: a plain error is reported and the capture goes on, the
  // end of a calibration capture only asks for a stop, and a failed calibration does both. Only
  // the finished row hands on a frame.
  const calib_case cases[] = {
      {.name = "finished", .results = {2}, .waitErrors = 0, .stops = 0, .transferred = 1},
      {.name = "calibration capture ends", .results = {calib_capture_complete}, .waitErrors = 0, .stops = 1},
      {.name = "no frame taken", .results = {calib_more_frames}, .waitErrors = 0, .stops = 0},
      {.name = "an error", .results = {ZYRAERR_NOTREADY}, .waitErrors = 1, .stops = 0},
      {.name = "calibration failed", .results = {ZYRAERR_FAILCALIBRATION}, .waitErrors = 1, .stops = 1},
  };
  for (const calib_case& c : cases) {
    SCOPED_TRACE(c.name);
    recording_work work;
    work.calibResults = c.results;
    qThreadCopyFrame worker(work);
    worker.set_running(true);
    uint8_t frame[4]{};
    ASSERT_TRUE(worker.queue_calibframe(work, frame, frame));
    ASSERT_TRUE(worker.start());
    worker.flush();
    worker.stop(nullptr, false);  // a stop request follows the idle signal
    EXPECT_EQ(work.calibCopies, 1);
    EXPECT_EQ(work.owner.waitErrors, c.waitErrors);
    EXPECT_EQ(work.owner.stopRequests, c.stops);
    EXPECT_EQ(work.owner.framesTransferred, c.transferred);
    // This is checked for each row, errors included: the view event says that the frame was
    // copied, not that its processing succeeded.
    EXPECT_EQ(work.owner.lastViewEvent, static_cast<int32_t>(make_view_event(view_event::calib_frame_copied)));
  }
}

TEST(qThreadCopyFrame, the_seventeenth_calibration_frame_is_dropped) {
  recording_work work;
  qThreadCopyFrame worker(work);
  worker.set_running(true);
  uint8_t frame[4]{};
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(worker.queue_calibframe(work, frame, frame));
  // Nothing drains the queue before start(), so the sixteen pushes above fill it exactly and this
  // one must be refused. The copy count at the end confirms that the accepted frames were still
  // processed.
  EXPECT_FALSE(worker.queue_calibframe(work, frame, frame));
  ASSERT_TRUE(worker.start());
  worker.flush();
  EXPECT_EQ(work.calibCopies, 16);
}

// A calibration frame queued after the stop, or still queued at the stop, would be copied in the
// next capture into frames that the stop let go of.
TEST(qThreadCopyFrame, a_stopped_capture_copies_no_calibration_frame_in_the_next) {
  recording_work work;
  qThreadCopyFrame worker(work);
  uint8_t frame[4]{};
  worker.set_running(true);
  ASSERT_TRUE(worker.queue_calibframe(work, frame, frame));
  worker.set_running(false);
  EXPECT_FALSE(worker.queue_calibframe(work, frame, frame));
  // Running is switched on again before the thread first runs. A frame left over from the earlier
  // capture would therefore be copied now, and the count of 0 shows that the stop emptied the
  // queue.
  worker.set_running(true);
  ASSERT_TRUE(worker.start());
  worker.flush();
  EXPECT_EQ(work.calibCopies, 0);
}

struct record_case {
  const char* name;
  int32_t frames;
  int32_t stopDuring;
  size_t recorded;
  int32_t stops;
};

TEST(qThreadBufRecord, a_stop_ends_the_recording_before_the_next_frame) {
  // The range starts at frame 10, so five frames are 10 to 14. A stop during 12 leaves 10, 11 and
  // 12 recorded and asks for no capture stop. A stop during 13 leaves four recorded, but the
  // recorder has come to its last frame and asks for the capture stop as a full run does. A
  // stopDuring of -1 matches no frame.
  const record_case cases[] = {
      {.name = "stopped during the third frame", .frames = 5, .stopDuring = 12, .recorded = 3, .stops = 0},
      {.name = "every frame", .frames = 5, .stopDuring = -1, .recorded = 5, .stops = 1},
      {.name = "stopped during the last but one: the stop meets the last frame",
       .frames = 5,
       .stopDuring = 13,
       .recorded = 4,
       .stops = 1},
      {.name = "no frames", .frames = 0, .stopDuring = -1, .recorded = 0, .stops = 1},
  };
  for (const record_case& c : cases) {
    SCOPED_TRACE(c.name);
    recording_work work;
    qThreadBufRecord recorder(work);
    work.recorder = &recorder;
    work.stopDuring = c.stopDuring;
    recorder.set_range(10, c.frames);
    ASSERT_TRUE(recorder.launch().succeeded());
    // Waiting for the end comes first, because stop() on a recorder still at work could cut the
    // recording short and change the counts.
    ASSERT_TRUE(recorder.wait_finished(platform::wait_infinite));
    recorder.stop(nullptr, false);
    EXPECT_EQ(work.recorded.size(), c.recorded);
    EXPECT_EQ(work.owner.stopRequests, c.stops);
    EXPECT_FALSE(recorder.is_recording());
  }
}

TEST(qThreadMakeDelay, a_delayed_event_keeps_the_worker_busy_until_its_call_has_run) {
  recording_work work;
  qThreadMakeDelay worker(work);
  EXPECT_TRUE(worker.wait_idle(0));
  worker.post(5, 0, 42);
  // The event counts as pending from post() on, even though no thread is there yet to run it.
  EXPECT_FALSE(worker.wait_idle(0));
  ASSERT_TRUE(worker.start());
  EXPECT_TRUE(worker.wait_idle(platform::wait_infinite));
  worker.stop(nullptr, false);
  EXPECT_EQ(work.delayed, std::vector<uint32_t>{5});
  EXPECT_EQ(work.delayedArgument, 42);
  // The thread has ended, so nothing could ever run this event. If it were counted as pending, the
  // wait below would find the worker busy.
  worker.post(delayed_frame_event, 0, 0);
  EXPECT_TRUE(worker.wait_idle(0)) << "a delayed frame event never holds up a stop";
}

}  // namespace
}  // namespace zyra

#include "sim/bridge/sim_channel.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "platform/time.h"
#include "sim/bridge/brgsim.h"
#include "sim/bridge/sim_test_settings.h"
#include "sim/cameras/sim_settings.h"
#include "zyra/errors.h"

namespace zyra::sim {
namespace {

constexpr uint32_t k_frameThreadJoinMs = 5000;
// Set on a channel's frame thread, whose own callbacks may ask for anything.
thread_local bool t_onFrameThread = false;
constexpr uint32_t k_stopPollMs = 1;
// A stop that never comes: past this the caller finds the capture busy. It is a time, not a count
// of polls, since each poll waits for the channel's lock, which the copy of a frame made as it is
// copied holds.
constexpr int64_t k_stopWaitMs = 5000;

template <typename Block>
Block& block_of(void* request) {
  return *static_cast<Block*>(request);
}

}  // namespace

sim_channel::sim_channel(sim_camera camera, uint64_t handle)
    : m_camera(std::move(camera)),
      m_handle(handle),
      m_grabberStuck(grabber_stuck_from_environment()),
      m_channelWords(channel_words_from_environment()),
      m_engine(make_camera_engine(m_camera)),
      m_itemValues(item_values_from_environment()),
      m_registerValues(register_values_from_environment()),
      m_wake(platform::create_event(false)) {
  if (!m_camera.model->serialSettings.empty()) m_serial.emplace(m_camera, m_engine.get());
  if (const usb_camera_description* usb = find_usb_camera(m_camera.model->name)) {
    m_usb.emplace(*usb, m_camera.model->width, m_camera.model->height, m_camera.model->bitsPerSample);
  }
  switch (m_camera.model->genicam) {
    case genicam_features::every:
      m_genicam = std::make_unique<genicam_device>(genicam_device::every_feature(m_camera.model->modelText));
      break;
    case genicam_features::few:
      m_genicam = std::make_unique<genicam_device>(genicam_device::few_features(m_camera.model->modelText));
      break;
    case genicam_features::configuration:
      m_genicam = std::make_unique<genicam_device>(genicam_device::configuration_mode(m_camera.model->modelText));
      break;
    case genicam_features::binned:
      m_genicam = std::make_unique<genicam_device>(genicam_device::binned_at_start(m_camera.model->modelText));
      break;
    case genicam_features::none:
      break;
  }
  if (m_genicam != nullptr) {
    inject_genicam_faults(*m_genicam, platform::get_environment("ZYRA_SIM_GENICAM_FAULTS").value_or(""));
    m_featureValues = feature_values_from_environment(*m_genicam);
  }
}

sim_channel::~sim_channel() {
  {
    std::lock_guard guard(m_lock);
    m_producing = false;
  }
  end_frame_thread();
}

int32_t sim_channel::handle_request(void* block) {
  if (m_serial.has_value())
    if (std::optional<int32_t> answer = m_serial->handle(block)) return *answer;
  const grab_header& head = block_of<grab_header>(block);
  switch (head.code) {
    case GRABREQ_GETVALUE:
      return get_value(block_of<grab_value>(block));
    case GRABREQ_SETVALUE:
      return set_value(block_of<grab_value>(block));
    case GRABREQ_GETBLOCK:
      return get_block(block_of<grab_block>(block));
    case GRABREQ_SETBLOCK:
      return set_block(block_of<grab_block>(block));
    case GRABREQ_GETREAL:
      return get_real(block_of<grab_real>(block));
    case GRABREQ_SETREAL:
      return set_real(block_of<grab_real>(block));
    case GRABREQ_CHANNEL_BEGIN: {
      std::lock_guard guard(m_lock);
      m_begun = true;
      return ZYRA_OK;
    }
    case GRABREQ_ALLOC_BUFFERS:
      return allocate_buffers(block_of<grab_alloc_buffers>(block));
    case GRABREQ_ATTACH_USERBUFFERS:
      return attach_userbuffers(block_of<grab_attach_userbuffers>(block));
    case GRABREQ_RELEASE_BUFFERS: {
      // Like a grabber, no frame event is under way once the buffers go: the one that a stop
      // overtook ends first.
      if (!t_onFrameThread) join_frame_thread();
      std::lock_guard guard(m_lock);
      m_buffersReady = false;
      m_directBuffers.clear();
      return ZYRA_OK;
    }
    case GRABREQ_START_CAPTURE:
      return start_capture(block_of<grab_control_arg>(block).argument);
    case GRABREQ_STOP_CAPTURE:
      return stop_requested();
    case GRABREQ_WAIT_CAPTURESTOP:
      return wait_capture_stop();
    case GRABREQ_FIRE_TRIGGER:
      return fire_trigger();
    case GRABREQ_SET_TRANSFERBUFFER:
      return keep_transferbuffer(block_of<grab_set_transferbuffer>(block));
    case GRABREQ_CLEAR_TRANSFERBUFFER: {
      std::lock_guard guard(m_lock);
      m_transferSlots.clear();
      m_transferSlotBytes = 0;
      return ZYRA_OK;
    }
    case GRABREQ_COPY_FRAME:
      return copy_frame(block_of<grab_copy_frame>(block));
    case GRABREQ_COPY_CALIBFRAME:
      return copy_calibframe(block_of<grab_copy_calibframe>(block));
    case GRABREQ_1B50: {
      std::lock_guard guard(m_lock);
      (void)consume_frame(block_of<grab_control_arg>(block).argument);  // the frame thread looks at its period
      return ZYRA_OK;
    }
    case GRABREQ_1CA0:
      return block_of<grab_control_arg>(block).argument;
    case GRABREQ_OPEN_SUBCHANNEL: {
      uint64_t partner = m_partnerHandle;
      if (partner == 0 && m_camera.model->onSubchannel) partner = m_handle;  // the same camera, reached again
      if (partner == 0) return ZYRAERR_NOTSUPPORT;
      block_of<grab_open_subchannel>(block).handle = partner;
      return ZYRA_OK;
    }
    case GRABREQ_PARAMBLOCK:
      if (m_engine != nullptr) {
        if (std::optional<int32_t> answer = m_engine->param_block(block_of<grab_paramblock>(block))) return *answer;
      }
      return ZYRA_OK;
    case GRABREQ_NAMEDPARAM_1:
    case GRABREQ_NAMEDPARAM_2:
    case GRABREQ_NAMEDPARAM_3:
      if (m_engine != nullptr) {
        if (std::optional<int32_t> answer = m_engine->named_param(block_of<grab_named_param_request>(block).record))
          return *answer;
      }
      return ZYRA_OK;
    case GRABREQ_CHANNEL_END:
    case GRABREQ_CHANNEL_END_FORCED:
      stop_capture();
      join_frame_thread();
      return ZYRA_OK;
    default:
      return ZYRA_OK;  // a control request without a stated meaning: the library has logged it
  }
}

int32_t sim_channel::allocate_buffers(const grab_alloc_buffers& request) {
  std::lock_guard guard(m_lock);
  if (!region_on_sensor(request.region0_3)) return ZYRAERR_INVALIDPARAM;
  keep_region(request.region0_3);
  keep_bundle_layout(request.region6_7, request.region8_9);
  m_ringCount = request.frame_count;
  const bool regionList = request.extra.list.many_regions == -1 && request.region_list != nullptr;
  m_framesViews = regionList ? std::max(request.region_count, 1) : 1;
  m_directBuffers.clear();
  if (replays()) hold_frames();
  m_buffersReady = true;
  return ZYRA_OK;
}

// Made when the buffers are allocated, and again as a frame arrives when the camera's image has
// changed since (a camera whose image its capture's start settles): the held frames are those of
// the whole sensor. Frames that are not rows of the image hold nothing: the grabber makes them as
// they come. Called with the lock held.
void sim_channel::hold_frames() {
  if (lays_gaps()) {
    m_held.reset();
    return;
  }
  const image_window image = current_image();
  const int32_t rowBytes = image.width * bytes_per_pixel();
  const size_t frameBytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(image.height);
  const auto count = static_cast<size_t>(held_frames());
  if (m_held != nullptr && m_held->size() == frameBytes * count) return;
  auto held = std::make_shared<std::vector<uint8_t>>(frameBytes * count);
  for (size_t frame = 0; frame < count; ++frame) {
    write_frame(static_cast<int64_t>(frame), held->data() + frame * frameBytes, rowBytes, 0, 0, image.width,
                image.height);
  }
  m_held = std::move(held);
}

bool sim_channel::may_run_ahead() const {
  {
    std::lock_guard guard(m_lock);
    if (!m_producing || m_produced - m_consumed >= replay_depth()) return false;
  }
  return m_follower == nullptr || m_follower->has_room();
}

// A camera that does not capture lets its leader's pulses pass, and so takes any number.
bool sim_channel::has_room() const {
  std::lock_guard guard(m_lock);
  return !m_producing || m_produced - m_consumed < replay_depth();
}

std::optional<sim_channel::held_frame> sim_channel::held_frame_of(int64_t frame) const {
  if (m_held == nullptr) return std::nullopt;
  const image_window image = current_image();
  const int32_t pixelBytes = bytes_per_pixel();
  const auto rowBytes = static_cast<size_t>(image.width) * static_cast<size_t>(pixelBytes);
  const size_t frameBytes = rowBytes * static_cast<size_t>(image.height);
  // Frames held for another image than the camera's now are not its frames.
  if (frameBytes == 0 || m_held->size() != frameBytes * static_cast<size_t>(held_frames())) return std::nullopt;
  const uint8_t* pixels = m_held->data() + static_cast<size_t>(frame % held_frames()) * frameBytes;
  return held_frame{.frames = m_held, .pixels = pixels, .rowBytes = rowBytes, .pixelBytes = pixelBytes};
}

void sim_channel::held_frame::copy_window(uint8_t* destination, int32_t destRowBytes, int32_t x, int32_t y,
                                          int32_t width, int32_t height) const {
  const auto windowRowBytes = static_cast<size_t>(width) * static_cast<size_t>(pixelBytes);
  // Whole rows into rows of the same length are one block, as a grabber moves them.
  if (x == 0 && windowRowBytes == rowBytes && static_cast<size_t>(destRowBytes) == rowBytes) {
    std::memcpy(destination, pixels + static_cast<size_t>(y) * rowBytes, rowBytes * static_cast<size_t>(height));
    return;
  }
  for (int32_t row = 0; row < height; ++row) {
    std::memcpy(destination + static_cast<std::ptrdiff_t>(row) * destRowBytes,
                pixels + static_cast<size_t>(y + row) * rowBytes + static_cast<size_t>(x) * pixelBytes, windowRowBytes);
  }
}

void sim_channel::fill_frame(int64_t frame, uint8_t* destination, int32_t rowBytes, int32_t x, int32_t y, int32_t width,
                             int32_t height) const {
  if (const std::optional<held_frame> held = held_frame_of(frame)) {
    held->copy_window(destination, rowBytes, x, y, width, height);
    return;
  }
  write_frame(frame, destination, rowBytes, x, y, width, height);
}

int32_t sim_channel::attach_userbuffers(const grab_attach_userbuffers& request) {
  if (request.buffers == nullptr || request.buffer_count < 1) return ZYRAERR_INVALIDPARAM;
  std::lock_guard guard(m_lock);
  if (!region_on_sensor(request.region0_3)) return ZYRAERR_INVALIDPARAM;
  keep_region(request.region0_3);
  keep_bundle_layout(request.region6_7, request.region8_9);
  m_directBuffers.assign(request.buffers, request.buffers + request.buffer_count);
  m_ringCount = request.buffer_count;
  m_framesViews = 1;
  if (replays()) hold_frames();  // a replaying grabber writes its held frames into the host's buffers too
  m_buffersReady = true;
  return ZYRA_OK;
}

int32_t sim_channel::start_capture(int32_t frameCount) {
  deliver_late_events();
  end_frame_thread();  // a previous capture that ended by itself, or whose stop it outlasted
  {
    std::lock_guard guard(m_lock);
    if (!m_buffersReady) return ZYRAERR_NOTREADY;
    if (const int32_t readout = start_camera_readout(); readout != ZYRA_OK) return readout;
    m_produced = 0;
    m_consumed = 0;
    ++m_captures;
    m_copying = -1;
    m_stopRefused = false;
    m_frameTarget = frameCount;
    m_triggersPending = 0;
    m_pulses = 0;
    m_busy = true;
    m_producing = true;
    m_started = true;
  }
  m_stopThread = false;
  if (!m_frameThread.start(run_frames, this)) {
    std::lock_guard guard(m_lock);
    m_busy = m_producing = false;
    return ZYRAERR_NORESOURCE;
  }
  int32_t waitMs = 0;
  {
    std::lock_guard guard(m_lock);
    waitMs = std::exchange(m_startWaitsForCopyMs, 0);
  }
  if (waitMs > 0) wait_for_first_copy(waitMs);
  return ZYRA_OK;
}

// The frame thread delivers as ever, and the module's copy takes the frame from the ring. The
// limit is real time, whatever the module's clocks run at.
void sim_channel::wait_for_first_copy(int32_t limitMs) {
  constexpr std::chrono::milliseconds k_look{1};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard guard(m_lock);
      if (m_consumed > 0) return;
    }
    std::this_thread::sleep_for(k_look);
  }
}

// A camera engine sends what its settings say now: a capture it has no frames for is refused.
// Called with the lock held.
int32_t sim_channel::start_camera_readout() {
  if (m_engine == nullptr) return ZYRA_OK;
  if (vexa() != nullptr) return start_vexa_readout();
  const std::optional<camera_frames> frames = engine_frames();
  return frames.has_value() ? start_engine_bundle(*frames) : ZYRAERR_INVALIDPARAM;
}

std::optional<camera_frames> sim_channel::engine_frames() const {
  if (m_engine == nullptr || vexa() != nullptr) return std::nullopt;
  return m_engine->frames(m_region.height);
}

// A VEXA camera reads what its commands say now; the grabber cuts its frame region out of that
// readout, and a region that does not fit is refused. Called with the lock held.
int32_t sim_channel::start_vexa_readout() {
  vexa_camera* camera = vexa();
  if (camera == nullptr) return ZYRA_OK;
  std::optional<vexa_readout> readout = readout_of(*camera);
  if (!readout.has_value()) return ZYRAERR_INVALIDPARAM;
  const bool whole = m_region.width == 0 && m_region.height == 0;
  // A camera that streams its lines sends them without end: a frame holds as many as the
  // grabber's region asks.
  if (streams_lines(*camera) && !whole) readout->vsize = (m_region.y + m_region.height) * readout->vbin;
  vexa_frame_region cut = whole ? whole_readout(*readout) : m_region;
  if (const int32_t bundled = start_bundle(*camera, *readout, cut); bundled != ZYRA_OK) return bundled;
  // Frames written straight into the buffers keep the camera's lines as they come: the grabber
  // turns lines only as it copies, and the format it delivers leaves the whole turn to the reader.
  cut.mirrored = mirrors_lines(m_format) && m_directBuffers.empty();
  if (!region_fits(*readout, cut)) return ZYRAERR_INVALIDPARAM;
  m_readout = *readout;
  m_cut = cut;
  m_extraction = camera->extraction();
  m_triggered = false;
  return ZYRA_OK;
}

void sim_channel::switch_generator(int32_t command) {
  constexpr int32_t k_run = 2;
  constexpr int32_t k_hold = 256;
  constexpr int32_t k_resume = 512;
  if (command == k_run) {
    m_generator = trigger_generator::running;
  } else if (command == k_hold) {
    if (m_generator == trigger_generator::running) m_generator = trigger_generator::held;
  } else if (command == k_resume) {
    if (m_generator == trigger_generator::held) m_generator = trigger_generator::running;
  } else {
    m_generator = trigger_generator::off;
  }
}

// A camera on its internal trigger runs by itself; on a software or external trigger it exposes
// one frame for each grabber trigger, or at each frame time while the grabber's own pulses run; a
// software-started camera runs once it was started and triggered (the second head of a 1394 pair
// also on the first one's pulses, the second camera of a two-stream pair on the first one's
// exposures). Called with the lock held; a frame that is due takes its trigger.
bool sim_channel::frame_due() {
  if (m_engine == nullptr) return true;
  const camera_trigger trigger = m_engine->trigger();
  if (vexa() != nullptr && m_follower != nullptr && runs_by_itself(trigger)) m_pulsed = true;
  switch (trigger) {
    case camera_trigger::internal:
      if (vexa() != nullptr && m_follows && m_leader->takes_part()) return take_leading_exposure(true);
      return true;
    case camera_trigger::software_start:
      if (vexa() != nullptr && m_follows && m_leader->takes_part()) return take_leading_exposure(m_triggered);
      // The second head of a 1394 pair that was not started itself runs on the first one's pulses.
      if (vexa() == nullptr && m_follows && !m_triggered && m_pulses > 0) {
        --m_pulses;
        return true;
      }
      if (vexa() == nullptr && m_triggered && m_follower != nullptr) m_pulsed = true;
      return m_triggered;
    case camera_trigger::one_per_trigger:
      if (m_generator == trigger_generator::running && (!m_follows || !m_leader->takes_part())) {
        m_pulsed = true;
        return true;
      }
      if (m_pulses > 0) {
        --m_pulses;
        return true;
      }
      if (m_triggersPending < 1) return false;
      --m_triggersPending;
      return true;
    case camera_trigger::stopped:
      return false;
  }
  return false;
}

// A camera on its internal trigger, or running on it since its software start, times its own
// exposures; the first camera of a two-stream pair hands each of them on to the second.
bool sim_channel::runs_by_itself(camera_trigger trigger) const {
  return trigger == camera_trigger::internal || (trigger == camera_trigger::software_start && m_triggered);
}

// The second camera of a two-stream pair that runs on its internal trigger is locked to the first
// camera's: the pair's sync line starts each of its exposures with the first one's, so neither
// runs ahead of the other, however late either frame thread runs. An exposure of the first camera
// that comes before the second was started (or software-started) passes it by. Called with the lock
// held.
bool sim_channel::take_leading_exposure(bool running) {
  if (m_pulses < 1) return false;
  --m_pulses;
  return running;
}

// The first camera of a pair leads the pair's exposures while it has buffers for a capture, also
// before its start, which comes after the second camera's. Without buffers it takes no part, and
// the second camera runs alone on its own clock. Called by the second camera with its own lock
// held; this camera never calls it with its own.
bool sim_channel::takes_part() {
  std::lock_guard guard(m_lock);
  return m_buffersReady;
}

// A stop that the grabber refuses leaves its capture running: frames go on coming.
int32_t sim_channel::stop_requested() {
  {
    std::lock_guard guard(m_lock);
    if (m_stopFailure != 0) {
      m_stopRefused = true;
      return std::exchange(m_stopFailure, 0);
    }
  }
  return stop_capture();
}

// May come from the module's copy thread or from inside our own callback: it never waits for the
// frame thread, it only tells it to end.
int32_t sim_channel::stop_capture() {
  {
    std::lock_guard guard(m_lock);
    m_producing = false;
    m_busy = false;
    m_stopRefused = false;
  }
  m_stopThread = true;
  platform::set_event(m_wake.get());
  return ZYRA_OK;
}

// Like a grabber, returns once the capture has stopped, also when another thread stops it. After a
// refused stop the grabber knows that its capture runs on, and answers at once: the caller finds
// it busy.
int32_t sim_channel::wait_capture_stop() {
  constexpr int64_t k_msASecond = 1000;
  const int64_t perSecond = platform::performance_frequency();
  const int64_t deadline = platform::performance_counter() + k_stopWaitMs * perSecond / k_msASecond;
  do {
    {
      std::lock_guard guard(m_lock);
      if (!m_busy || m_stopRefused) return ZYRA_OK;
    }
    platform::sleep_ms(k_stopPollMs);
  } while (platform::performance_counter() < deadline);
  return ZYRA_OK;
}

// A frame thread that has not ended within the wait is kept: it ends at its next look at the stop,
// and the next start, or the channel going away, waits for it.
void sim_channel::join_frame_thread() {
  if (!m_frameThread.started()) return;
  m_stopThread = true;
  platform::set_event(m_wake.get());
  if (m_frameThread.join(k_frameThreadJoinMs) == platform::wait_status::signalled) m_frameThread.close();
}

// Waits however long the frame thread takes to end: a channel never runs two, and none outlives it.
void sim_channel::end_frame_thread() {
  while (m_frameThread.started()) join_frame_thread();
}

// A replaying grabber does not wait for the frame period while it may run ahead of the copies;
// the copy that gives back half its ring wakes it, and so does the period when no copy comes.
// One whose camera has no frame due (a trigger not yet fired, or the second camera of a pair,
// whose frames come on the first one's pulses) looks again after a short nap, or a trigger or
// copy that wakes it: asking at once would keep a processor busy, and the camera's lock away from
// the copies. The second camera's thread, woken by each pulse, brings the frames of all the pulses
// that wait one after the other.
uint32_t sim_channel::run_frames(void* context) {
  t_onFrameThread = true;
  auto* channel = static_cast<sim_channel*>(context);
  bool nothing_due = false;
  bool pulsed = false;  // more of the leading camera's pulses wait for their frames
  while (!channel->m_stopThread) {
    const bool now = pulsed || (channel->replays() && !channel->m_manualFrames && channel->may_run_ahead());
    if (!now)
      platform::wait_one(channel->m_wake.get(), k_framePeriodMs);
    else if (nothing_due)
      platform::wait_one(channel->m_wake.get(), k_stopPollMs);
    if (channel->m_stopThread) break;
    nothing_due = false;
    pulsed = false;
    if (channel->plays_files()) {
      channel->play_triggered_frame();
    } else if (!channel->m_manualFrames) {
      nothing_due = !channel->deliver_frame();
      pulsed = !nothing_due && channel->m_follows && channel->pulses_waiting();
    }
  }
  return 0;
}

// A frame stepped while a copy still reads the frame whose ring place it takes waits for the copy.
int32_t sim_channel::step_frames(int32_t count) {
  int32_t delivered = 0;
  for (; delivered < count; ++delivered) {
    while (true) {
      std::unique_lock guard(m_lock);
      if (!m_producing) return delivered;
      if (!slot_being_copied()) break;
      guard.unlock();
      platform::sleep_ms(k_stopPollMs);
    }
    if (!deliver_frame()) break;
  }
  return delivered;
}

// Called with the lock held after a frame reached the ring: whether it took the place of one that
// nobody copied. Direct capture writes into the host's own buffers, and a replaying grabber runs
// ahead of its copies only as far as its ring allows, so neither overflows.
bool sim_channel::overwrote_uncopied() const {
  return m_directBuffers.empty() && !replays() && m_ringCount > 0 && m_produced - m_consumed > m_ringCount;
}

// The frames of one step: one, or a burst that reaches the ring before the first of them is
// reported. A frame that takes the place of one not yet copied raises the FIFO overflow first.
// The grabber's pulse that exposed it reaches the second camera of a combined pair as well.
bool sim_channel::deliver_frame() {
  bool pulsed = false;
  const bool delivered = deliver_own_frame(pulsed);
  if (!delivered && m_follower != nullptr) pulsed = exposes_past_snap();
  if (pulsed && m_follower != nullptr) m_follower->take_pulse();
  return delivered;
}

// The first camera of a two-stream pair goes on exposing on its own clock once its grabber has
// every frame of a snap, until the capture stops, and the pair's sync line carries those exposures
// to the second camera: one that was still waiting for its software start when the first camera's
// snap frame was exposed (the split view runs free on its internal trigger until the start switches
// it) takes the next of them instead of waiting for ever.
bool sim_channel::exposes_past_snap() {
  std::lock_guard guard(m_lock);
  if (vexa() == nullptr || !m_busy || m_producing || m_frameTarget < 1 || m_produced < m_frameTarget) return false;
  return runs_by_itself(m_engine->trigger());
}

void sim_channel::take_pulse() {
  {
    std::lock_guard guard(m_lock);
    if (!m_producing) return;  // a camera that does not capture lets the pulse pass
    // A 1394 head started by its own software trigger keeps its own clock.
    if (vexa() == nullptr && m_triggered && m_engine != nullptr &&
        m_engine->trigger() == camera_trigger::software_start)
      return;
    ++m_pulses;
  }
  // A frame that comes by itself comes on this camera's own frame thread, after the one it may be
  // reporting, so that its events keep their order; a stepped one comes now.
  if (m_manualFrames) {
    deliver_frame();
    return;
  }
  platform::set_event(m_wake.get());
}

bool sim_channel::pulses_waiting() const {
  std::lock_guard guard(m_lock);
  return m_producing && m_pulses > 0;
}

bool sim_channel::deliver_own_frame(bool& pulsed) {
  grab_event_callback callback{};
  int64_t first = 0;
  int32_t arrived = 0;
  int32_t overflows = 0;
  bool transferred = true;
  bool lost = false;
  bool late = false;
  const vexa_camera* camera = vexa();
  {
    std::lock_guard guard(m_lock);
    if (!m_producing || slot_being_copied() || !frame_due()) return false;
    pulsed = std::exchange(m_pulsed, false);
    first = m_produced;
    // A frame that the grabber drops never reaches the ring, and the next one takes its number.
    lost = std::exchange(m_loseNextFrame, false);
    late = !lost && std::exchange(m_lateNextEvents, false);
    const int32_t burst = std::max(std::exchange(m_burstFrames, 1), 1);
    while (!lost && transferred && arrived < burst &&
           (arrived == 0 || (m_producing && !slot_being_copied() && frame_due()))) {
      transferred = produce_frame(first + arrived);
      if (!transferred) break;
      ++arrived;
      if (overwrote_uncopied()) ++overflows;
    }
    callback = m_callback;
  }
  if (callback.function == nullptr) return true;
  if (lost) {
    callback.function(callback.context, GRABEVENT_CAPTUREERROR, 0, 0);
    return true;
  }
  for (int32_t overflow = 0; overflow < overflows; ++overflow)
    callback.function(callback.context, GRABEVENT_FIFO_OVERFLOW, 0, 0);
  if (late) {
    std::lock_guard guard(m_lock);
    m_lateEvents = late_events{.callback = callback, .first = first, .count = arrived};
  } else {
    report_frames(callback, first, arrived);
  }
  // The frame that ended its exposure and never arrived.
  if (!transferred && camera != nullptr)
    callback.function(callback.context, GRABEVENT_EXPOSUREEND, static_cast<int32_t>(first + arrived), 0);
  return true;
}

// Frame `frame` into the ring, and into the host's buffer in direct capture; whether it arrived.
// Called with the lock held.
bool sim_channel::produce_frame(int64_t frame) {
  // A frame that ends its exposure and never arrives leaves the camera hanging until the stop.
  const vexa_camera* camera = vexa();
  if (camera != nullptr && !camera->transfers(frame)) {
    m_producing = false;
    return false;
  }
  ++m_produced;
  if (replays() && m_directBuffers.empty()) hold_frames();
  if (m_engine != nullptr) m_engine->on_frame_sent(frame);
  fill_transfer_slot(frame);
  if (!m_directBuffers.empty()) {
    // The grabber writes no more of a frame than the region the buffers were handed for, however
    // large a frame its camera sends.
    image_window image = current_image();
    if (m_region.width > 0) image.width = std::min(image.width, m_region.width);
    if (m_region.height > 0) image.height = std::min(image.height, m_region.height);
    const int32_t rowBytes = (m_region.width > 0 ? m_region.width : image.width) * bytes_per_pixel();
    auto* destination =
        static_cast<uint8_t*>(m_directBuffers[static_cast<std::size_t>(frame) % m_directBuffers.size()]);
    if (destination != nullptr && sends_reduced_blocks()) {
      // The grabber writes the block until the buffer is full; a cut block keeps its size word.
      write_reduced_block(frame, destination, int64_t{rowBytes} * image.height);
    } else if (destination != nullptr && m_bundleFooterLines) {
      const int32_t sent = sent_frame_lines() * m_bundleFrames;
      write_sent_bundle(frame, destination, rowBytes, image.width,
                        m_region.height > 0 ? std::min(sent, m_region.height) : sent);
    } else if (destination != nullptr) {
      fill_frame(frame, destination, rowBytes, 0, 0, image.width, image.height);
      const int32_t extra = m_engine != nullptr ? m_engine->camera_value(GRABITEM_FRAME_EXTRABYTES).value_or(0) : 0;
      if (extra > 0)
        m_engine->fill_trailer(
            {destination + static_cast<ptrdiff_t>(rowBytes) * image.height, static_cast<size_t>(extra)}, frame);
    }
  }
  if (m_frameTarget >= 1 && m_produced >= m_frameTarget) m_producing = false;  // busy until stopped
  return true;
}

// The module's ring of per-frame data, which the grabber fills as each frame arrives. A table
// without slots or with slots of no bytes is no ring.
int32_t sim_channel::keep_transferbuffer(const grab_set_transferbuffer& request) {
  if (request.count < 0 || request.entry_bytes < 0 || (request.count > 0 && request.table == nullptr))
    return ZYRAERR_INVALIDPARAM;
  std::lock_guard guard(m_lock);
  const auto* table = static_cast<void* const*>(request.table);
  m_transferSlots.assign(table, table + request.count);
  m_transferSlotBytes = request.entry_bytes;
  return ZYRA_OK;
}

// Called with the lock held as frame `frame` reaches the ring: its slot gets what the camera sends
// after the frame.
void sim_channel::fill_transfer_slot(int64_t frame) {
  if (m_engine == nullptr || m_transferSlots.empty() || m_transferSlotBytes < 1) return;
  // A bundle of a camera engine brings the data of each of its camera frames, one slot each.
  const int64_t cameraFrames = vexa() == nullptr && m_bundleFrames > 0 ? m_bundleFrames : 1;
  for (int64_t part = 0; part < cameraFrames; ++part) {
    const int64_t sent = frame * cameraFrames + part;
    auto* slot = static_cast<uint8_t*>(m_transferSlots[static_cast<std::size_t>(sent) % m_transferSlots.size()]);
    if (slot != nullptr) m_engine->fill_footer({slot, static_cast<std::size_t>(m_transferSlotBytes)}, sent);
  }
}

bool sim_channel::inject_fault(int32_t fault, int32_t value) {
  grab_event_callback callback{};
  {
    std::lock_guard guard(m_lock);
    switch (fault) {
      case BRGSIM_LOSE_FRAME:
        m_loseNextFrame = true;
        return true;
      case BRGSIM_FAIL_COPY:
        m_copyFailure = value;
        return true;
      case BRGSIM_LATE_EVENTS:
        m_lateNextEvents = true;
        return true;
      case BRGSIM_COPY_IN_START:
        if (value < 1) return false;
        m_startWaitsForCopyMs = value;
        return true;
      case BRGSIM_FAIL_STOP:
        if (value >= 0) return false;
        m_stopFailure = value;
        return true;
      case BRGSIM_BLOCK_SIZE:
        m_blockSizeWord = static_cast<uint32_t>(value);
        return true;
      case BRGSIM_BLOCK_GROWTH:
        if (value < 0) return false;
        m_blockGrowth = static_cast<uint32_t>(value);
        return true;
      case BRGSIM_BURST:
        if (value < 1) return false;
        m_burstFrames = value;
        return true;
      case BRGSIM_UNPLUG:
        m_unplugged = true;
        m_producing = false;
        callback = m_callback;
        break;
      default:
        return false;
    }
  }
  if (callback.function != nullptr) callback.function(callback.context, GRABEVENT_CONNECTIONLOST, 0, 0);
  return true;
}

bool sim_channel::plays_files() const { return m_camera.model->kind == GRABKIND_FILE; }

// A trigger asks a file player or a triggered camera for one frame; the frame thread gives
// it at its next frame time. One fired from inside our own callback is only counted, so nothing
// recurses.
int32_t sim_channel::fire_trigger() {
  if (m_engine != nullptr) {
    std::lock_guard guard(m_lock);
    if (!m_producing) {
      // A VEXA camera whose snap has all its frames still takes its software start: it exposes
      // until the capture stops.
      if (vexa() != nullptr && m_busy) m_triggered = true;
      return ZYRA_OK;  // a camera that does not capture lets the trigger pass
    }
    m_triggered = true;
    ++m_triggersPending;
    if (replays()) platform::set_event(m_wake.get());  // its frame thread may be napping
    return ZYRA_OK;
  }
  if (!plays_files()) return ZYRA_OK;
  std::lock_guard guard(m_lock);
  if (!m_producing) return ZYRAERR_NOTREADY;
  ++m_triggersPending;
  return ZYRA_OK;
}

// A player shows at most one frame a frame period, however early the next is asked for: a host
// that asks for each frame as the last one arrives would otherwise be flooded. Each played frame
// is followed by the player's own event: the frame is shown and the next may be asked for.
void sim_channel::play_triggered_frame() {
  constexpr uint32_t k_framePlayed = 0x80 | 0x2;
  {
    std::lock_guard guard(m_lock);
    if (m_triggersPending < 1 || !m_producing) return;
    --m_triggersPending;
  }
  deliver_frame();  // a player is always due
  grab_event_callback callback{};
  {
    std::lock_guard guard(m_lock);
    callback = m_callback;
  }
  if (callback.function != nullptr) callback.function(callback.context, k_framePlayed, 0, 0);
}

// The frame thread reads the count under the lock. A replaying grabber's frame thread that ran as
// far ahead as it may waits until the copies have given back half its ring, and is woken once,
// as they reach that half.
bool sim_channel::consume_frame(int64_t frame) {
  const int64_t before = m_produced - m_consumed;
  m_consumed = std::max(m_consumed, frame + 1);
  const int64_t half = replay_depth() / 2;
  return before > half && m_produced - m_consumed <= half;
}

// The first camera of a pair runs ahead only while its second camera's ring has room too.
void sim_channel::wake_frame_thread() {
  if (!replays()) return;
  platform::set_event(m_wake.get());
  if (m_leader != nullptr) platform::set_event(m_leader->m_wake.get());
}

int64_t sim_channel::oldest_unconsumed() const {
  if (m_consumed >= m_produced) return -1;
  // Frames beyond the grabber's ring were overwritten and cannot be copied any more.
  const int64_t oldestKept = m_ringCount > 0 ? m_produced - m_ringCount : 0;
  return std::max(m_consumed, oldestKept);
}

}  // namespace zyra::sim

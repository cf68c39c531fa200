// The frame path through `zyraproc` with the simulated bridge's replaying cameras, whose frames
// come as soon as the last was copied, or as the benchmark steps them: a sequence to a waiting
// host with one and with four cameras, the latency from the bridge's frame event to the host's
// wait, recording to a file and reading a property; each against the bare operation it cannot
// beat.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/sync_objects.h"
#include "module_session.h"
#include "platform/record_storage.h"
#include "ratio_table.h"
#include "zyra/host.h"

namespace zyra::bench {
namespace {

using clock_type = std::chrono::steady_clock;

constexpr int32_t side = 2048;
constexpr size_t frame_bytes = size_t{side} * side * 2;
constexpr int32_t host_buffers = 8;    // 8 x 8 MiB: beyond a 32 MiB cache
constexpr int32_t shared_buffers = 4;  // each of four cameras: 4 x 4 x 8 MiB
constexpr int32_t k_sequence = -1;
constexpr uint32_t k_exposureTime = 0x001F0110;
constexpr uint32_t k_unlistedProperty = 0x001F0FF0;  // in the exposure family, but no property's id
constexpr uint32_t k_subarrayHsize = 0x00402120;
constexpr uint32_t k_subarrayVsize = 0x00402140;
constexpr uint32_t k_subarrayMode = 0x00402150;
constexpr double k_subarrayOn = 2;
constexpr double k_subarrayOff = 1;
constexpr int32_t k_latencyCamera = k_sessionCameras - 1;
constexpr int32_t tiny_side = 64;
// The flat panel's 16-bit image, its margins cut: 1328 x 1308 samples, 3.5 MB; its host keeps
// 16 of them, beyond a 32 MiB cache.
constexpr size_t panel_frame_bytes = size_t{1328} * 1308 * 2;
constexpr int32_t panel_buffers = 16;
constexpr int32_t latency_samples = 101;  // an odd count: the median is one of them
constexpr auto settle = std::chrono::microseconds(100);
constexpr int32_t record_frames = 16;
// The camera runs at most this many frames ahead of the file, half the host's ring, so that no
// frame is overwritten before it is written.
constexpr int32_t record_lead = host_buffers / 2;
// What the record file of the replaying camera holds: each frame's record, as its view counts it,
// is 16 bytes longer than its image, and the first one follows the file's and the session's
// leading blocks. The plain writes put as many bytes at the same places.
constexpr size_t record_frame_bytes = frame_bytes + 16;
constexpr int64_t record_data_start = 856;
constexpr auto record_poll = std::chrono::microseconds(50);
constexpr auto record_limit = std::chrono::seconds(10);
constexpr int32_t k_waitMs = 5000;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

bool session_ready(benchmark::State& state) {
  if (session().failure.empty()) return true;
  state.SkipWithError(session().failure.c_str());
  return false;
}

// Camera `camera` in a running sequence into `buffers` host buffers; false, with the state
// marked, when that fails.
bool start_sequence(benchmark::State& state, int32_t camera, int32_t buffers) {
  const module_session& s = session();
  if (s.request(camera, ZYRAFN_BUF_ALLOC, buffers) == ZYRA_OK &&
      s.request(camera, ZYRAFN_CAP_STARTMODE, k_sequence) == ZYRA_OK)
    return true;
  state.SkipWithError("the sequence does not start");
  return false;
}

void stop_sequence(int32_t camera) {
  const module_session& s = session();
  s.request(camera, ZYRAFN_CAP_STOP);
  s.request(camera, ZYRAFN_BUF_RELEASE, 0);
}

// One iteration a frame: the host waits until one or more frames more have arrived, and each
// counts for its share of the time.
void wait_for_frames(benchmark::State& state, int32_t camera) {
  int32_t count = session().frames_arrived(camera);
  for (auto _ : state) {
    const clock_type::time_point start = clock_type::now();
    const int32_t arrived = session().wait_beyond(camera, count);
    if (arrived < 0) {
      state.SkipWithError("a frame did not come");
      break;
    }
    state.SetIterationTime(seconds_since(start) / (arrived - count));
    count = arrived;
  }
}

// A sequence of camera `camera` to a waiting host. The line sensor's bundles take its view's own
// capture hooks, the register dictionary camera its own driver's capture path, and the IIDC2
// register camera's frames bring the footers that give each its device stamps.
template <int32_t camera>
void capture(benchmark::State& state) {
  if (!session_ready(state) || !start_sequence(state, camera, host_buffers)) return;
  wait_for_frames(state, camera);
  stop_sequence(camera);
}

constexpr size_t iidc_frame_bytes = size_t{1024} * 1024 * 2;
// Its grabber replays as many: 32 x 2 MiB each way, beyond a 32 MiB cache.
constexpr int32_t iidc_copy_frames = 32;

// An IEEE 1394 camera's 1024 x 1024 frames of 16-bit samples through the IIDC view's frame events,
// into as many host buffers, against a copy of frames of that size between rings as large.
void capture_iidc(benchmark::State& state) {
  if (!session_ready(state) || !start_sequence(state, k_iidcCamera, iidc_copy_frames)) return;
  wait_for_frames(state, k_iidcCamera);
  stop_sequence(k_iidcCamera);
}

// The USB 3 line sensor's frames of 4096 x 256 16-bit samples, as large as the IEEE 1394 camera's,
// each bringing the footer whose counter stamps it, into as many host buffers.
void capture_iidc2_line(benchmark::State& state) {
  if (!session_ready(state) || !start_sequence(state, k_iidc2LineCamera, iidc_copy_frames)) return;
  wait_for_frames(state, k_iidc2LineCamera);
  stop_sequence(k_iidc2LineCamera);
}

void memcpy_iidc(benchmark::State& state) {
  static std::vector<uint8_t> from(iidc_frame_bytes * iidc_copy_frames, 1);
  static std::vector<uint8_t> to(iidc_frame_bytes * iidc_copy_frames, 2);
  int64_t n = 0;
  for (auto _ : state) {
    const size_t at = static_cast<size_t>(n % iidc_copy_frames) * iidc_frame_bytes;
    const clock_type::time_point start = clock_type::now();
    std::memcpy(to.data() + at, from.data() + at, iidc_frame_bytes);
    benchmark::ClobberMemory();
    state.SetIterationTime(seconds_since(start));
    ++n;
  }
}

void capture_4(benchmark::State& state) {
  const auto camera = static_cast<int32_t>(state.thread_index());
  if (!session_ready(state) || !start_sequence(state, camera, shared_buffers)) return;
  wait_for_frames(state, camera);
  stop_sequence(camera);
}

// The flat panel's frames through its view's frame gate and the copy that cuts its margins.
void capture_panel(benchmark::State& state) {
  if (!session_ready(state) || !start_sequence(state, k_panelCamera, panel_buffers)) return;
  wait_for_frames(state, k_panelCamera);
  stop_sequence(k_panelCamera);
}

// A ring of frames for each of four threads, each way beyond the cache.
struct copy_rings {
  std::vector<uint8_t> from;
  std::vector<uint8_t> to;
  int32_t frames;
  size_t bytes;
  explicit copy_rings(int32_t count, size_t frameBytes = frame_bytes)
      : from(frameBytes * count, 1), to(frameBytes * count, 2), frames(count), bytes(frameBytes) {}
  uint8_t* source(int64_t n) { return from.data() + (n % frames) * bytes; }
  uint8_t* destination(int64_t n) { return to.data() + (n % frames) * bytes; }
};

// The flat panel's image copied whole, frame after frame through a ring as large as its host's.
void memcpy_panel(benchmark::State& state) {
  static copy_rings ring(panel_buffers, panel_frame_bytes);
  int64_t n = 0;
  for (auto _ : state) {
    std::memcpy(ring.destination(n), ring.source(n), panel_frame_bytes);
    benchmark::ClobberMemory();
    ++n;
  }
}

void memcpy_4(benchmark::State& state) {
  static std::array<copy_rings, k_sessionCameras> rings{copy_rings(shared_buffers), copy_rings(shared_buffers),
                                                        copy_rings(shared_buffers), copy_rings(shared_buffers)};
  copy_rings& ring = rings[static_cast<size_t>(state.thread_index())];
  int64_t n = 0;
  for (auto _ : state) {
    const clock_type::time_point start = clock_type::now();
    std::memcpy(ring.destination(n), ring.source(n), frame_bytes);
    benchmark::ClobberMemory();
    state.SetIterationTime(seconds_since(start));
    ++n;
  }
}

// What the measured thread reports to the one that starts each hand-over.
struct handover_end {
  std::mutex lock;
  std::condition_variable changed;
  bool waiting = false;
  int64_t ended = 0;
  clock_type::time_point at;
};

// Starts a hand-over once the other thread waits, and answers how long it took to arrive.
template <typename Start>
double time_handover(handover_end& end, int64_t number, Start start) {
  {
    std::unique_lock guard(end.lock);
    end.changed.wait(guard, [&] { return end.waiting; });
  }
  std::this_thread::sleep_for(settle);
  const clock_type::time_point begun = clock_type::now();
  start();
  std::unique_lock guard(end.lock);
  end.changed.wait(guard, [&] { return end.ended >= number; });
  return std::chrono::duration<double>(end.at - begun).count();
}

void arrived(handover_end& end, bool waitAgain) {
  const clock_type::time_point now = clock_type::now();
  std::lock_guard guard(end.lock);
  end.at = now;
  ++end.ended;
  end.waiting = waitAgain;
  end.changed.notify_all();
}

void about_to_wait(handover_end& end) {
  std::lock_guard guard(end.lock);
  end.waiting = true;
  end.changed.notify_all();
}

// Each iteration is the median of its samples.
template <typename Sample>
void report_medians(benchmark::State& state, Sample sample) {
  std::vector<double> samples(latency_samples);
  int64_t number = 0;
  for (auto _ : state) {
    for (double& each : samples) each = sample(++number);
    std::nth_element(samples.begin(), samples.begin() + latency_samples / 2, samples.end());
    state.SetIterationTime(samples[latency_samples / 2]);
  }
}

constexpr size_t pair_frame_bytes = size_t{2} * 512 * 512 * 2;  // both cameras' images, one above the other
// Its grabbers replay as many: 32 x 1 MiB each way, as large as a 32 MiB cache.
constexpr int32_t pair_copy_frames = 32;

// The two-stream pair's combined frames through both cameras' frame events and the pair's
// synchroniser into as many host buffers, against a copy of frames of that size between rings as
// large.
void capture_pair(benchmark::State& state) {
  if (!session_ready(state) || !start_sequence(state, k_pairCamera, pair_copy_frames)) return;
  wait_for_frames(state, k_pairCamera);
  stop_sequence(k_pairCamera);
}

void memcpy_pair(benchmark::State& state) {
  static std::vector<uint8_t> from(pair_frame_bytes * pair_copy_frames, 1);
  static std::vector<uint8_t> to(pair_frame_bytes * pair_copy_frames, 2);
  int64_t n = 0;
  for (auto _ : state) {
    const size_t at = static_cast<size_t>(n % pair_copy_frames) * pair_frame_bytes;
    const clock_type::time_point start = clock_type::now();
    std::memcpy(to.data() + at, from.data() + at, pair_frame_bytes);
    benchmark::ClobberMemory();
    state.SetIterationTime(seconds_since(start));
    ++n;
  }
}

// A tiny subarray of the last replaying camera, its frames stepped by hand; the host's thread
// waits for each. The replaying grabber made its frames when its buffers were allocated, so that
// a step times the hand-over alone and not the making of the pixels; its full frames come back
// afterwards for the rows that follow.
void latency(benchmark::State& state) {
  if (!session_ready(state)) return;
  module_session& s = session();
  void* camera = s.cameras[k_latencyCamera];
  if (s.host->set_property(camera, k_subarrayHsize, tiny_side) != ZYRA_OK ||
      s.host->set_property(camera, k_subarrayVsize, tiny_side) != ZYRA_OK ||
      s.host->set_property(camera, k_subarrayMode, k_subarrayOn) != ZYRA_OK) {
    state.SkipWithError("the replaying camera takes no tiny subarray");
    return;
  }
  s.manualFrames(1);
  if (start_sequence(state, k_latencyCamera, shared_buffers)) {
    handover_end end;
    std::atomic<bool> finished{false};
    // Each step gives one frame, so each wait that returns is that frame's.
    std::thread host([&] {
      while (!finished) {
        about_to_wait(end);
        int32_t mask = ZYRAEVENT_FRAMEREADY;
        const int32_t waited = s.request(k_latencyCamera, ZYRAFN_LEGACY_WAIT, k_waitMs, &mask, sizeof mask);
        arrived(end, !finished);
        if (waited != ZYRA_OK) break;
      }
    });
    const uint64_t channel = module_session::channel(k_latencyCamera);
    report_medians(state,
                   [&](int64_t number) { return time_handover(end, number, [&] { s.stepFrames(channel, 1); }); });
    finished = true;
    s.stepFrames(channel, 1);
    host.join();
    stop_sequence(k_latencyCamera);
  }
  s.manualFrames(0);
  s.host->set_property(camera, k_subarrayMode, k_subarrayOff);
}

// One thread's word to another through a bare condition variable.
struct bare_word {
  std::mutex lock;
  std::condition_variable changed;
  int64_t posted = 0;
  bool finished = false;

  void post() {
    std::lock_guard guard(lock);
    ++posted;
    changed.notify_one();
  }
  void finish() {
    std::lock_guard guard(lock);
    finished = true;
    changed.notify_one();
  }
  // Waits for a word beyond `seen` and takes it; false once finished.
  bool take(int64_t& seen) {
    std::unique_lock guard(lock);
    changed.wait(guard, [&] { return posted > seen || finished; });
    seen = posted;
    return !finished;
  }
};

// The bridge's event to a copying thread, and that thread's word to the waiting host, whose clock
// ends the time once it has woken, as the host's thread ends the latency's.
void handover(benchmark::State& state) {
  handover_end end;
  bare_word toCopier;
  bare_word toHost;
  std::thread host([&] {
    int64_t seen = 0;
    for (;;) {
      about_to_wait(end);
      if (!toHost.take(seen)) return;
      arrived(end, true);
    }
  });
  std::thread copier([&] {
    int64_t seen = 0;
    while (toCopier.take(seen)) toHost.post();
  });
  report_medians(state, [&](int64_t number) { return time_handover(end, number, [&] { toCopier.post(); }); });
  toCopier.finish();
  toHost.finish();
  copier.join();
  host.join();
}

int32_t to_record(void* proxy, int32_t code, void* block, int32_t size, void* handle) {
  zyraparam param{code, 0, block, size, handle};
  return sim::zyra_host::call_object(proxy, param);
}

// Frames the open record file holds in its current session.
int32_t recorded_frames(void* proxy, void* handle) {
  uint8_t status[32] = {sizeof status};
  if (to_record(proxy, ZYRAFN_REC_GETSTATUS, status, sizeof status, handle) != ZYRA_OK) return -1;
  int32_t newest = 0;
  std::memcpy(&newest, status + 12, sizeof newest);
  return newest + 1;
}

std::string record_path(const char* name) { return session().folder + "/" + name; }

// Where frame `frame` of a session lies in the record file.
int64_t record_position(int32_t frame) { return record_data_start + static_cast<int64_t>(record_frame_bytes) * frame; }

// The file's length up to the end of the session's last frame.
constexpr int64_t record_data_end = record_data_start + static_cast<int64_t>(record_frame_bytes) * record_frames;
// The session's trailing blocks that follow its frames take less than this.
constexpr int64_t record_trailing_limit = 4096;

// True when the record file has its frames where the plain writes put theirs: its length is the
// frames' end and the trailing blocks after them.
bool record_file_matches_layout(const std::string& path) {
  std::error_code failure;
  const auto length = static_cast<int64_t>(std::filesystem::file_size(path, failure));
  return !failure && length >= record_data_end && length < record_data_end + record_trailing_limit;
}

// Steps the camera's frames at the pace of the file until the session holds `record_frames`:
// a frame whenever the camera is fewer than `record_lead` frames ahead, once the last one has
// reached the host's ring, and no more frames than the session holds, as the plain writes write
// no more. False when a frame does not come or the file stops taking them.
bool record_paced(void* proxy, void* handle) {
  const module_session& s = session();
  const uint64_t channel = module_session::channel(0);
  const clock_type::time_point give_up = clock_type::now() + record_limit;
  int32_t stepped = 0;
  int32_t arrived = 0;
  for (int32_t recorded = 0; recorded < record_frames; recorded = recorded_frames(proxy, handle)) {
    if (recorded < 0 || clock_type::now() > give_up) return false;
    if (stepped == record_frames || stepped - recorded >= record_lead) {
      std::this_thread::sleep_for(record_poll);
      continue;
    }
    if (s.stepFrames(channel, 1) != 1) return false;
    ++stepped;
    if ((arrived = s.wait_beyond(0, arrived)) < 0) return false;
  }
  return true;
}

// Each iteration records a sequence of `record_frames` frames into a new file and closes it;
// its time counts for each frame. The camera gives frames no faster than the file takes them, as
// one whose frame rate the disk keeps up with: each frame it gives is written once, as the plain
// writes write each once. Running ahead, it would overwrite frames in the ring while they are
// written, and its copies of frames that are never recorded would take memory bandwidth from the
// writes.
void record(benchmark::State& state) {
  if (!session_ready(state)) return;
  const module_session& s = session();
  void* proxy = s.host->get_proxy();
  const std::string path = record_path("record.img");
  // The host's buffers stay for the whole run, as a host keeps them from recording to recording.
  if (s.request(0, ZYRAFN_BUF_ALLOC, host_buffers) != ZYRA_OK) {
    state.SkipWithError("the buffers cannot be allocated");
    return;
  }
  s.manualFrames(1);
  for (auto _ : state) {
    std::remove(path.c_str());
    const clock_type::time_point start = clock_type::now();
    zyrarec_create create{};
    create.size = sizeof create;
    create.path = path.c_str();
    create.maxFrames = record_frames;
    if (to_record(proxy, ZYRAFN_REC_CREATE, &create, sizeof create, nullptr) != ZYRA_OK ||
        s.request(0, ZYRAFN_CAP_RECORD, 0, nullptr, 0, create.handle) != ZYRA_OK ||
        s.request(0, ZYRAFN_CAP_STARTMODE, k_sequence) != ZYRA_OK) {
      state.SkipWithError("the recording does not start");
      break;
    }
    const bool recorded = record_paced(proxy, create.handle);
    s.request(0, ZYRAFN_CAP_STOP);
    const bool closed = to_record(proxy, ZYRAFN_REC_CLOSE, nullptr, 0, create.handle) == ZYRA_OK;
    state.SetIterationTime(seconds_since(start) / record_frames);
    if (!recorded || !closed) {
      state.SkipWithError("the recording did not end");
      break;
    }
  }
  s.manualFrames(0);
  s.request(0, ZYRAFN_BUF_RELEASE, 0);
  if (!record_file_matches_layout(path)) state.SkipWithError("the record file no longer has the plain writes' layout");
  std::remove(path.c_str());
}

// The same frames written one after the other into a new file opened as the record opens its own,
// each of the record's size at its place in the record file.
void plain_writes(benchmark::State& state) {
  static copy_rings ring(host_buffers, record_frame_bytes);
  const std::string path = record_path("plain.img");
  int64_t n = 0;
  for (auto _ : state) {
    std::remove(path.c_str());
    const clock_type::time_point start = clock_type::now();
    platform::record_storage file;
    bool written = file.open(path, {}) && file.allocate(record_data_end);
    for (int32_t frame = 0; frame < record_frames && written; ++frame, ++n)
      written = file.write_at(record_position(frame), std::as_bytes(std::span(ring.source(n), record_frame_bytes)));
    written = file.close() && written;
    state.SetIterationTime(seconds_since(start) / record_frames);
    if (!written) {
      state.SkipWithError("the file could not be written");
      break;
    }
  }
  std::remove(path.c_str());
}

// The record's work without the module: each frame copied into a ring as a grabber copies it, and
// written once its copy is there, the copies running at most `record_lead` frames ahead of the
// writes on a thread of their own. Its ratio to the plain writes is what the copies beside the
// writes cost; the record cannot do better.
void writes_beside_copies(benchmark::State& state) {
  static copy_rings ring(host_buffers, record_frame_bytes);
  static copy_rings camera(host_buffers, record_frame_bytes);
  const std::string path = record_path("copied.img");
  int64_t n = 0;
  for (auto _ : state) {
    std::remove(path.c_str());
    const clock_type::time_point start = clock_type::now();
    std::atomic<int32_t> copied{0};
    std::atomic<int32_t> written_frames{0};
    std::thread grabber([&] {
      for (int32_t frame = 0; frame < record_frames; ++frame) {
        while (frame - written_frames.load() >= record_lead) std::this_thread::yield();
        std::memcpy(ring.destination(n + frame), camera.source(n + frame), record_frame_bytes);
        copied.store(frame + 1);
      }
    });
    platform::record_storage file;
    bool written = file.open(path, {}) && file.allocate(record_data_end);
    for (int32_t frame = 0; frame < record_frames && written; ++frame) {
      while (copied.load() <= frame) std::this_thread::yield();
      written = file.write_at(record_position(frame),
                              std::as_bytes(std::span(ring.destination(n + frame), record_frame_bytes)));
      written_frames.store(frame + 1);
    }
    written_frames.store(record_frames);
    grabber.join();
    n += record_frames;
    written = file.close() && written;
    state.SetIterationTime(seconds_since(start) / record_frames);
    if (!written) {
      state.SkipWithError("the file could not be written");
      break;
    }
  }
  std::remove(path.c_str());
}

void property_read(benchmark::State& state) {
  if (!session_ready(state)) return;
  const module_session& s = session();
  void* camera = s.cameras[0];
  for (auto _ : state) benchmark::DoNotOptimize(s.host->get_property(camera, k_exposureTime));
}

// A read of an id that no camera lists: the same way from `zyraproc` to the view and the same take
// of its mutex, refused where the lookup finds no entry. What a property read costs beyond it is
// the finding, the read and the commit of the value.
void property_absent(benchmark::State& state) {
  if (!session_ready(state)) return;
  const module_session& s = session();
  void* camera = s.cameras[0];
  int32_t failure = 0;
  for (auto _ : state) benchmark::DoNotOptimize(s.host->get_property(camera, k_unlistedProperty, &failure));
  if (failure == 0) state.SkipWithError("the unlisted id was read");
}

void recursive_mutex(benchmark::State& state) {
  static std::recursive_mutex lock;
  for (auto _ : state) {
    lock.lock();
    benchmark::ClobberMemory();
    lock.unlock();
  }
}

// A take and release of the module's own mutex, as a view holds it: the part of a property read
// that its mutex costs, beside the recursive mutex it is compared with.
void view_mutex(benchmark::State& state) {
  static syncMutex lock;
  if (!lock.create()) {
    state.SkipWithError("no mutex");
    return;
  }
  for (auto _ : state) {
    lock.lock();
    benchmark::ClobberMemory();
    lock.unlock();
  }
}

BENCHMARK(capture<0>)->Name("capture")->UseManualTime()->MinTime(1.0);
BENCHMARK(capture<k_lineCamera>)->Name("capture-line")->UseManualTime()->MinTime(1.0);
BENCHMARK(capture<k_dictionaryCamera>)->Name("capture-Z50191-10C")->UseManualTime()->MinTime(1.0);
BENCHMARK(memcpy_iidc)->Name("memcpy-Z6116-24B")->UseManualTime()->MinTime(1.0);
BENCHMARK(capture_iidc)->Name("capture-Z6116-24B")->UseManualTime()->MinTime(1.0);
BENCHMARK(capture<k_iidc2Camera>)->Name("capture-Z50145-20CU")->UseManualTime()->MinTime(1.0);
BENCHMARK(memcpy_panel)->Name("memcpy-Z50162DK-51")->UseRealTime()->MinTime(0.5);
BENCHMARK(capture_panel)->Name("capture-Z50162DK-51")->UseManualTime()->MinTime(1.0);
BENCHMARK(capture<k_gen1LineCamera>)->Name("capture-Z50108")->UseManualTime()->MinTime(1.0);
BENCHMARK(capture<k_usb3Camera>)->Name("capture-Z50183-20UP")->UseManualTime()->MinTime(1.0);
BENCHMARK(capture_iidc2_line)->Name("capture-Z50161-01")->UseManualTime()->MinTime(1.0);
BENCHMARK(memcpy_pair)->Name("memcpy-Z6116-13x2")->UseManualTime()->MinTime(1.0);
BENCHMARK(capture_pair)->Name("capture-Z6116-13x2")->UseManualTime()->MinTime(1.0);
BENCHMARK(memcpy_4)->Name("memcpy-4")->Threads(k_sessionCameras)->UseManualTime()->MinTime(1.0);
BENCHMARK(capture_4)->Name("capture-4")->Threads(k_sessionCameras)->UseManualTime()->MinTime(1.0);
// Each iteration sleeps between its samples, which the manual time leaves out: a fixed count.
constexpr int64_t latency_medians = 20;
BENCHMARK(handover)->UseManualTime()->Iterations(latency_medians);
BENCHMARK(latency)->UseManualTime()->Iterations(latency_medians);
BENCHMARK(plain_writes)->Name("plain-writes")->UseManualTime()->MinTime(1.0);
BENCHMARK(writes_beside_copies)->Name("writes-beside-copies")->UseManualTime()->MinTime(1.0);
BENCHMARK(record)->UseManualTime()->MinTime(1.0);
BENCHMARK(recursive_mutex)->Name("recursive-mutex")->UseRealTime()->MinTime(0.5);
BENCHMARK(view_mutex)->Name("view-mutex")->UseRealTime()->MinTime(0.5);
BENCHMARK(property_read)->Name("property-read")->UseRealTime()->MinTime(0.5);
BENCHMARK(property_absent)->Name("property-absent")->UseRealTime()->MinTime(0.5);

const ratio_registration capture_row{"capture", "memcpy", 1.10};
const ratio_registration capture_line_row{"capture-line", "memcpy", 1.15};
const ratio_registration capture_dictionary_row{"capture-Z50191-10C", "memcpy", 1.15};
const ratio_registration capture_iidc_row{"capture-Z6116-24B", "memcpy-Z6116-24B", 1.15};
const ratio_registration capture_iidc2_row{"capture-Z50145-20CU", "memcpy", 1.15};
const ratio_registration capture_panel_row{"capture-Z50162DK-51", "memcpy-Z50162DK-51", 1.15};
const ratio_registration capture_gen1_line_row{"capture-Z50108", "memcpy", 1.15};
const ratio_registration capture_usb3_row{"capture-Z50183-20UP", "memcpy", 1.15};
const ratio_registration capture_iidc2_line_row{"capture-Z50161-01", "memcpy-Z6116-24B", 1.15};
const ratio_registration capture_pair_row{"capture-Z6116-13x2", "memcpy-Z6116-13x2", 1.15};
const ratio_registration capture_4_row{"capture-4", "memcpy-4", 1.05};
const ratio_registration latency_row{"latency", "handover", 1.5};
const ratio_registration record_row{"record", "plain-writes", 1.10};
const ratio_registration property_read_row{"property-read", "recursive-mutex", 5};

}  // namespace
}  // namespace zyra::bench

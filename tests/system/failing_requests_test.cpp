// Any request to the bridge may fail. For one camera of each driver, a host opens, sets, captures,
// records and closes again and again, with the n-th bridge request of the run failing, for every n
// until a run has fewer requests than n and so passes untouched. No run crashes, hangs or leaves a
// thread or a file behind, and after each the camera works from initialisation to the end, with
// the simulated sensor's pixels. The captures are of a few pixels where the camera offers a
// subarray, so that a run costs little under the sanitizers too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "analog_camera.h"
#include "platform/process.h"
#include "sensor_pixels.h"
#include "simulated_camera.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Thousands of runs take a minute natively but an hour under wine, so the DLL is left to the
// conformance suite.
#if !defined(_WIN32)

namespace zyra {
namespace {

using analog::request;
using simulated::hex;

constexpr uint32_t k_bitPerChannel = 0x00420130;
constexpr uint32_t k_numberOfView = 0x004201C0;
constexpr uint32_t k_imageWidth = 0x00420210;
constexpr uint32_t k_subarrayHpos = 0x00402110;
constexpr uint32_t k_subarrayHsize = 0x00402120;
constexpr uint32_t k_subarrayVpos = 0x00402130;
constexpr uint32_t k_subarrayVsize = 0x00402140;
constexpr uint32_t k_subarrayMode = 0x00402150;
constexpr uint32_t k_lineBundleHeight = 0x00400250;
constexpr double k_on = 2;
constexpr uint32_t k_effective = 0x00000200;
constexpr uint32_t k_writable = 0x00020000;
constexpr uint32_t k_hasRange = 0x80000000;
constexpr int32_t k_walkLimit = 2000;
constexpr int32_t k_snap = 0;
constexpr int32_t k_buffers = 2;
constexpr int32_t k_recordFrames = 3;
constexpr double k_windowPixels = 16;
constexpr int32_t k_waitMs = 5000;
constexpr int32_t k_waitAttempts = 10;
// Far more requests than one run of any camera makes: a run that still fails beyond them loops.
constexpr int32_t k_requestLimit = 5000;
// However slow the build, one run ends well within this; past it a run hangs.
constexpr auto k_runLimit = std::chrono::seconds(60);

// Under the thread sanitizer a run takes many times as long, beside the other tests: there only
// every second request fails, so that the suite stays within its time.
// A camera whose run makes many more requests than most (a register camera reads each register
// alone) has its failing requests spread evenly over at most k_mostFailingRuns runs, so that its
// case stays within the suite's time; every other camera fails each of its requests in turn.
#if defined(__SANITIZE_THREAD__)
constexpr int32_t k_requestStride = 2;
constexpr int32_t k_mostFailingRuns = 100;
#else
constexpr int32_t k_requestStride = 1;
constexpr int32_t k_mostFailingRuns = 200;
#endif

// One camera of each driver, by its name in ZYRA_SIM_CAMERAS. The VEXA camera's serial commands
// are bridge requests like any other, so a failing one may be a command that the driver sends
// again.
constexpr const char* k_drivers[] = {
    "analog",
    "direct",
    "playback",
    "usb13",
    "genicam",
    "Z6113-05C",
    "Z50162DK-51_STD",
    "Z50118DK-40probed",
    "Z6126",
    "Z50126-321",
    "Z6111-VE73720",
    "Z50206-460",
    "Z50103-20EA/3.02.00",
    "Z50108-221/3.03.00/k5",
    "Z50107-13",
    "Z6116-24B",
    "Z50117-22CU",
    "Z50171",
    "Z50186",
    "Z50191-20C",
    "Z50145-20CU",
    "Z50147-51U",
    "Z50117-52U-50",
    "Z50169-20UP",
    "Z50159-20C",
    "Z50188-1",
    "Z50173-01",
    "Z50161-01",
    "Z6116-13x2",
    "Z50117-50Bx2",
};

int32_t to_record(void* proxy, int32_t code, void* block, int32_t size, void* handle) {
  zyraparam param{code, 0, block, size, handle};
  return sim::zyra_host::call_object(proxy, param);
}

// What one run saw go wrong; a failing run only collects it.
struct run_report {
  std::string failure;
  void add(const char* what, int32_t answer, int32_t expected = ZYRA_OK) {
    failure += expect_answer(what, answer, expected);
  }
  void add(const std::string& text) { failure += text; }
};

// Waits for `frames` frames, each wait bounded; whether they came.
bool wait_for(const char* what, const sim::zyra_host& host, void* camera, int32_t frames, run_report& report) {
  for (int32_t attempt = 0; attempt < k_waitAttempts; ++attempt) {
    int32_t mask = ZYRAEVENT_FRAMEREADY;
    const int32_t waited = request(host, camera, ZYRAFN_LEGACY_WAIT, k_waitMs, &mask, sizeof mask);
    if (waited != ZYRA_OK) {
      report.add(std::string(what) + ": the wait answered " + hex(waited) + " with " +
                 std::to_string(simulated::frames_arrived(host, camera)) + " of " + std::to_string(frames) +
                 " frames; ");
      return false;
    }
    if (simulated::frames_arrived(host, camera) >= frames) return true;
  }
  report.add(std::string(what) + ": frames did not arrive; ");
  return false;
}

// The first writable property with a range goes to its ends and back.
void set_a_property(const sim::zyra_host& host, void* camera, run_report& report) {
  int32_t id = 0;
  for (int32_t walked = 0; walked < k_walkLimit; ++walked) {
    int32_t next = 0;
    if (request(host, camera, ZYRAFN_PROP_GETNEXTID, id, &next, sizeof next) != ZYRA_OK || next == id) break;
    id = next;
    zyra_propattr attr{.size = sizeof(zyra_propattr), .id = id};
    if (request(host, camera, ZYRAFN_PROP_GETATTR, id, &attr, sizeof attr) < 0) continue;
    if ((attr.attribute & k_writable) == 0 || (attr.attribute & k_hasRange) == 0) continue;
    const std::optional<double> before = host.get_property(camera, id);
    if (!before) continue;
    if (host.set_property(camera, id, attr.max) < 0) report.add("setting its largest value was refused; ");
    report.add("setting the value back", host.set_property(camera, id, *before));
    return;
  }
  report.add("no writable property; ");
}

std::optional<zyra_propattr> attributes(const sim::zyra_host& host, void* camera, uint32_t id) {
  zyra_propattr attr{.size = sizeof(zyra_propattr), .id = static_cast<int32_t>(id)};
  if (request(host, camera, ZYRAFN_PROP_GETATTR, attr.id, &attr, sizeof attr) < 0) return std::nullopt;
  return attr;
}

bool writable(const std::optional<zyra_propattr>& attr) {
  return attr && (attr->attribute & k_writable) != 0 && (attr->attribute & k_hasRange) != 0;
}

int32_t read_int(const sim::zyra_host& host, void* camera, uint32_t id) {
  return static_cast<int32_t>(host.get_property(camera, static_cast<int32_t>(id)).value_or(0));
}

// The property's least value on its grid that is at least `wanted`, or its largest.
double at_least(const zyra_propattr& attr, double wanted) {
  const double step = attr.step > 0 ? attr.step : 1;
  return std::clamp(attr.min + std::ceil(std::max(wanted - attr.min, 0.0) / step) * step, attr.min, attr.max);
}

// A value on the property's grid near the middle of its range.
double middle(const zyra_propattr& attr) {
  const double step = attr.step > 0 ? attr.step : 1;
  return std::clamp(attr.min + std::floor((attr.max - attr.min) / 2 / step) * step, attr.min, attr.max);
}

void set(const sim::zyra_host& host, void* camera, const char* what, uint32_t id, double value, run_report& report) {
  report.add(what, host.set_property(camera, static_cast<int32_t>(id), value));
}

// Frames of a few pixels, so that a run's captures cost little even under a sanitizer: where the
// camera offers a subarray, one of `k_windowPixels` a side in the middle of its sensor, and for a
// line camera a bundle of as few lines. These settings are bridge requests like the others, so a
// failing one may be any of them. The part of the sensor the frames show, as the camera reads it.
simulated::sensor_window small_window(const sim::zyra_host& host, void* camera, run_report& report) {
  simulated::sensor_window window{.bits = read_int(host, camera, k_bitPerChannel)};
  const std::optional<zyra_propattr> bundle = attributes(host, camera, k_lineBundleHeight);
  if (writable(bundle) && bundle->max > bundle->min)
    set(host, camera, "line bundle height", k_lineBundleHeight, at_least(*bundle, k_windowPixels), report);
  // A line camera may offer the width alone: its image is a bundle of lines high.
  const std::optional<zyra_propattr> mode = attributes(host, camera, k_subarrayMode);
  const std::optional<zyra_propattr> hsize = attributes(host, camera, k_subarrayHsize);
  const std::optional<zyra_propattr> vsize = attributes(host, camera, k_subarrayVsize);
  const bool widths = writable(hsize) && hsize->max > hsize->min;
  const bool heights = writable(vsize) && vsize->max > vsize->min;
  if (!writable(mode) || mode->max < k_on || (!widths && !heights)) return window;
  set(host, camera, "subarray on", k_subarrayMode, k_on, report);
  if (widths) set(host, camera, "subarray width", k_subarrayHsize, at_least(*hsize, k_windowPixels), report);
  if (heights) set(host, camera, "subarray height", k_subarrayVsize, at_least(*vsize, k_windowPixels), report);
  // The positions' ranges follow the sizes; one that does not take effect, such as the vertical
  // one of a line camera, is left alone and leaves the image at the top. One that takes effect is
  // read back, whether or not it could be set.
  for (const uint32_t position : {k_subarrayHpos, k_subarrayVpos}) {
    const std::optional<zyra_propattr> attr = attributes(host, camera, position);
    if (!attr || (attr->attribute & k_effective) == 0) continue;
    if (writable(attr) && attr->max > attr->min)
      set(host, camera, "subarray position", position, middle(*attr), report);
    (position == k_subarrayHpos ? window.left : window.top) = read_int(host, camera, position);
  }
  return window;
}

// Cameras whose first frame after a start never reaches the host, by their rules: a snap's first
// buffer holds their second frame.
constexpr const char* k_firstFrameHeld[] = {"Z50162DK-51_STD", "Z50118DK-40probed"};

int64_t first_snapped_frame(std::string_view camera) {
  const auto held = std::find(std::begin(k_firstFrameHeld), std::end(k_firstFrameHeld), camera);
  return held == std::end(k_firstFrameHeld) ? 0 : 1;
}

// A snap into the module's buffers, each frame the sensor's part `window`, the first camera frame
// `first`.
void snap(const sim::zyra_host& host, void* camera, const simulated::sensor_window& window, int64_t first,
          run_report& report) {
  report.add("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers));
  report.add("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap));
  if (wait_for("snap", host, camera, k_buffers, report)) {
    for (int32_t index = 0; index < k_buffers; ++index) {
      zyraframe record{.size = sizeof(zyraframe), .frame = index};
      const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
      report.add("lock", locked);
      // A frame of two views holds them one below the other: the first is the sensor's part.
      record.height /= static_cast<int32_t>(std::max(host.get_property(camera, k_numberOfView).value_or(1), 1.0));
      // A frame of two images side by side: the left one is the sensor's part.
      if (record.width == 2 * read_int(host, camera, k_imageWidth)) record.width /= 2;
      if (locked == ZYRA_OK) report.add(simulated::check_sensor_pixels(record, first + index, window));
    }
  }
  report.add("stop the snap", request(host, camera, ZYRAFN_CAP_STOP));
}

// Whether the camera records its frames: a camera that does not refuses every record attach with
// "not implemented", which its run without a failing request finds out. From then on its runs
// leave the record out; for a camera that records, that answer is a failure like any other.
enum class recording { unknown, records, does_not_record };

// A sequence recorded into a file of its own, until the file is full.
void record(const sim::zyra_host& host, void* camera, const std::string& path, recording& records, run_report& report) {
  if (records == recording::does_not_record) return;
  void* proxy = host.get_proxy();
  if (proxy == nullptr) return report.add("no record object; ");
  std::filesystem::remove(path);
  zyrarec_create create{.size = sizeof(zyrarec_create), .path = path.c_str(), .maxFrames = k_recordFrames};
  const int32_t created = to_record(proxy, ZYRAFN_REC_CREATE, &create, sizeof create, nullptr);
  report.add("create the record", created);
  if (created != ZYRA_OK || create.handle == nullptr) return;
  const int32_t attached = request(host, camera, ZYRAFN_CAP_RECORD, 0, nullptr, 0, create.handle);
  if (records == recording::unknown && attached == ZYRAERR_NOTIMPLEMENT) {
    records = recording::does_not_record;
    report.add("close the unused record", to_record(proxy, ZYRAFN_REC_CLOSE, nullptr, 0, create.handle));
    return;
  }
  if (records == recording::unknown && attached == ZYRA_OK) records = recording::records;
  report.add("attach", attached);
  report.add("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence));
  wait_for("record", host, camera, k_recordFrames, report);
  report.add("stop the sequence", request(host, camera, ZYRAFN_CAP_STOP));
  report.add("close the record", to_record(proxy, ZYRAFN_REC_CLOSE, nullptr, 0, create.handle));
}

// Cameras that refuse record files by their rules: the confocal unit.
constexpr const char* k_noRecordFiles[] = {"Z50188-1"};

bool records_files(std::string_view camera) {
  return std::find(std::begin(k_noRecordFiles), std::end(k_noRecordFiles), camera) == std::end(k_noRecordFiles);
}

// From initialisation to uninitialisation; whatever fails, every later step is still asked.
std::string one_run(const sim::zyra_host& host, const char* model, const std::string& folder, recording& records) {
  platform::set_environment("ZYRA_SIM_CAMERAS", model);
  simulated::allow_pairs(simulated::multiview_mask_of(model));
  run_report report;
  const int32_t hostBlock[8] = {};
  const zyrainit_record init{24, 0, reinterpret_cast<const zyrainit_hostblock*>(hostBlock), analog::k_modulePath};
  report.add("init", host.initialize(init));
  report.add("enumerate", host.enumerate_ex(&init));
  void* camera = nullptr;
  if (host.camera_count() == 1) report.add("open camera", host.open_camera(0, camera));
  if (camera != nullptr) {
    report.add("device open", request(host, camera, ZYRAFN_DEV_OPEN));
    set_a_property(host, camera, report);
    const simulated::sensor_window window = small_window(host, camera, report);
    snap(host, camera, window, first_snapped_frame(model), report);
    if (records_files(model)) record(host, camera, folder + "/failing.img", records, report);
    report.add("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0));
    report.add("device close", request(host, camera, ZYRAFN_DEV_CLOSE));
  } else {
    report.add("no camera; ");
  }
  report.add("uninit", host.uninitialize());
  return report.failure;
}

// The bridge requests of a run: the log's lines but those of loading and unloading.
int64_t requests_logged(const std::string& log) {
  std::ifstream file(log);
  int64_t requests = 0;
  for (std::string line; std::getline(file, line);) {
    requests += line.ends_with(" loaded") || line.ends_with(" unloaded") ? 0 : 1;
  }
  return requests;
}

// Whether the process's threads once the module is gone tell what the module left running. The
// thread sanitizer keeps background threads of its own, and a forked child may have two of them;
// the other builds count the module's.
#if defined(__SANITIZE_THREAD__)
constexpr bool k_threadsCounted = false;
#else
constexpr bool k_threadsCounted = true;
#endif

// What the process holds that a run might leave behind.
struct holdings {
  int64_t threads = -1;
  int64_t files = -1;
  bool within(const holdings& limit) const { return threads <= limit.threads && files <= limit.files; }
};

holdings held_now() {
  holdings now;
#if defined(__linux__)
  auto count = [](const char* folder) {
    std::error_code error;
    int64_t entries = 0;
    for (auto it = std::filesystem::directory_iterator(folder, error); !error && it != std::filesystem::end(it);
         it.increment(error))
      ++entries;
    return entries;
  };
  now.threads = count("/proc/self/task");
  now.files = count("/proc/self/fd");
#endif
  return now;
}

// A thread that has been told to end may take a moment to go; one that ended since the baseline
// was taken is not missed.
holdings held_once_settled(const holdings& expected) {
  holdings now = held_now();
  for (int32_t attempt = 0; attempt < 100 && !now.within(expected); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    now = held_now();
  }
  return now;
}

std::string describe(const holdings& held) {
  return std::to_string(held.threads) + " threads and " + std::to_string(held.files) + " open files";
}

// The bridge requests a hung run made last, from its log.
constexpr std::size_t k_lastRequestsShown = 24;

std::string last_requests(const std::string& log) {
  std::ifstream file(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  std::string text;
  for (std::size_t index = lines.size() > k_lastRequestsShown ? lines.size() - k_lastRequestsShown : 0;
       index < lines.size(); ++index)
    text += lines[index] + "\n";
  return text;
}

// Ends the process when a run does not end in time: a hang shows as a failure, with the bridge
// requests it made last, not as a stuck suite.
class run_watch {
 public:
  explicit run_watch(std::string log)
      : m_log(std::move(log)), m_thread([this] {
          while (!m_done.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (m_armed.load() && std::chrono::steady_clock::now() - m_since.load() > k_runLimit) {
              std::fprintf(stderr, "the run with request %d failing hangs; its last requests:\n%s", m_failing.load(),
                           last_requests(m_log).c_str());
              std::_Exit(3);
            }
          }
        }) {}
  run_watch(const run_watch&) = delete;
  run_watch& operator=(const run_watch&) = delete;
  ~run_watch() {
    m_done.store(true);
    m_thread.join();
  }
  void begin(int32_t failing) {
    m_failing.store(failing);
    m_since.store(std::chrono::steady_clock::now());
    m_armed.store(true);
  }
  void end() { m_armed.store(false); }

 private:
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_armed{false};
  std::atomic<int32_t> m_failing{0};
  std::atomic<std::chrono::steady_clock::time_point> m_since{};
  const std::string m_log;
  std::thread m_thread;
};

std::string fail_each_request(const sim::zyra_host& host, const char* model, const std::string& log) {
  platform::set_environment("ZYRA_TIME_SCALE", "0.05");
  const std::string folder = log.substr(0, log.rfind('/'));
  run_watch watch(log);
  // The first whole run sets up what the module keeps for its life; the holdings after it are the
  // ones every later run must give back. It also finds out whether the camera records.
  recording records = recording::unknown;
  if (std::string failure = one_run(host, model, folder, records); !failure.empty())
    return "without a failing request: " + failure;
  const holdings baseline = held_now();
  const auto requests = static_cast<int32_t>(requests_logged(log));
  const int32_t stride = std::max(k_requestStride, (requests + k_mostFailingRuns - 1) / k_mostFailingRuns);
  for (int32_t failing = 1; failing <= k_requestLimit; failing += stride) {
    std::filesystem::remove(log);
    platform::set_environment("ZYRA_SIM_FAIL_REQUEST", std::to_string(failing).c_str());
    watch.begin(failing);
    const std::string failure = one_run(host, model, folder, records);
    watch.end();
    platform::set_environment("ZYRA_SIM_FAIL_REQUEST", "");
    const std::string during = "with request " + std::to_string(failing) + " failing: ";
    const bool untouched = requests_logged(log) < failing;
    if (untouched) return failure.empty() ? std::string{} : during + "a run without a failure failed: " + failure;
    watch.begin(failing);
    const std::string after = one_run(host, model, folder, records);
    watch.end();
    if (!after.empty()) return during + "the next run failed: " + after;
    if (const holdings now = held_once_settled(baseline); !now.within(baseline))
      return during + "the module holds " + describe(now) + ", not " + describe(baseline);
  }
  return "every run of " + std::to_string(k_requestLimit) + " requests had one fail; ";
}

class every_driver : public testing::TestWithParam<const char*> {};

TEST_P(every_driver, survives_any_failing_bridge_request_and_works_afterwards) {
  if (const char* rule = simulated::waiting_rule(GetParam()); rule != nullptr) GTEST_SKIP() << rule;
  in_fresh_module(
      analog::k_registryWithBridge,
      [](const sim::zyra_host& host, const std::string& log) { return fail_each_request(host, GetParam(), log); },
      // Unloading the module ends every thread it started, and then what it allocated must be
      // free. The test's own threads have ended by now.
      [](const std::string&) {
        if (const holdings left = held_once_settled({.threads = 1, .files = held_now().files});
            k_threadsCounted && left.threads > 1)
          return std::to_string(left.threads - 1) + " threads outlive the module; ";
#if defined(__SANITIZE_ADDRESS__)
        if (__lsan_do_recoverable_leak_check() != 0) return std::string("memory leaked; ");
#endif
        return std::string{};
      });
}

std::string driver_name(const testing::TestParamInfo<const char*>& info) {
  std::string name;
  for (const char c : std::string_view(info.param)) name.push_back(std::isalnum(c) != 0 ? c : '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(failing_requests, every_driver, testing::ValuesIn(k_drivers), driver_name);

}  // namespace
}  // namespace zyra

#endif

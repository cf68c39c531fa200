// The road every whole-module camera test takes: one simulated camera is chosen, the module
// initialised and enumerated, the camera opened; frames are waited for through the older wait and
// counted through the transfer information; at the end the capture is stopped and all is closed.
#pragma once

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "analog_camera.h"
#include "module_process.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "sim/bridge/brgsim.h"
#include "zyra/host.h"

namespace zyra::simulated {

inline std::string hex(int32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(code));
  return text;
}

struct transfer_info {
  int32_t size = sizeof(transfer_info);
  int32_t reserved = 0;
  int32_t index = -1;
  int32_t count = 0;
};

// A model the simulated bridge offers: its name in ZYRA_SIM_CAMERAS, the pixels of its image and
// the bits of each, 0 where its line does not say them, and whether it is a colour head, which
// sends three colours a pixel.
struct offered_model {
  std::string name;
  int64_t pixels = 0;
  int32_t bits = 0;
  bool colourHead = false;
  int32_t multiviewMask = 0;  // a combined pair's: the multiview bits it needs to form
  bool combinedPair = false;  // two cameras that the module is to pair into one
};

// Failures name the model.
inline void PrintTo(const offered_model& model, std::ostream* out) { *out << model.name; }

// The number that ends `text`; 0 when there is none.
inline int32_t last_number(std::string_view text) {
  const std::string_view number = text.substr(text.rfind(' ') + 1);
  int32_t value = 0;
  std::from_chars(number.data(), number.data() + number.size(), value);
  return value;
}

// One line of the bridge's list: the name, a blank and a description that may end in
// "W x H, B bits"; a colour head's names it so.
inline offered_model read_model_line(std::string_view line) {
  offered_model model{.name = std::string(line.substr(0, line.find(' '))),
                      .colourHead = line.find(" colour head ") != std::string_view::npos,
                      .combinedPair = line.find(" combined pair ") != std::string_view::npos};
  constexpr std::string_view k_multiview = ", multiview 0x";
  if (const size_t at = line.find(k_multiview); at != std::string_view::npos) {
    const std::string_view digits = line.substr(at + k_multiview.size());
    std::from_chars(digits.data(), digits.data() + digits.size(), model.multiviewMask, 16);
  }
  constexpr std::string_view k_bits = " bits";
  constexpr std::string_view k_times = " x ";
  if (line.size() <= k_bits.size() || line.substr(line.size() - k_bits.size()) != k_bits) return model;
  const std::string_view rest = line.substr(0, line.size() - k_bits.size());
  model.bits = last_number(rest);
  const std::string_view size = rest.substr(0, rest.rfind(','));
  const std::size_t times = size.rfind(k_times);
  if (times == std::string_view::npos) return model;
  const int64_t width = last_number(size.substr(0, times));
  const int64_t height = last_number(size.substr(times + k_times.size()));
  model.pixels = width * height;
  return model;
}

// Lets the module pair the cameras of a combined pair that needs `mask` (nothing for 0): the
// registry's multiview bits, read at initialisation.
inline void allow_pairs(int32_t mask) {
  if (mask == 0) return;
  // The module reads them from the key above its own.
  platform::registry_key key = platform::registry_key::create(platform::registry_root::local_machine, k_interfacesKey);
  const auto value = static_cast<uint32_t>(mask);
  key.set("enable.multiview", platform::registry_type::dword,
          std::span(reinterpret_cast<const uint8_t*>(&value), sizeof value));
}

// The model's name as a test name: letters and digits, each other sign an underscore.
inline std::string test_name_of(const offered_model& model) {
  std::string name;
  for (const char c : model.name) name.push_back(std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_');
  return name;
}

// Every model the simulated bridge beside the module offers, in its order; none when the bridge
// is not there.
inline std::vector<offered_model> offered_models() {
  std::vector<offered_model> models;
  platform::os_library library = platform::load_library((k_binDir + "/brgsim.dll").c_str());
  if (library == nullptr) return models;
  const auto list = reinterpret_cast<brgsim_models_fn>(platform::find_entry(library, BRGSIM_MODELS_ENTRY));
  if (list != nullptr) {
    std::string listed(static_cast<size_t>(std::max(list(nullptr, 0), 0)), '\0');
    list(listed.data(), static_cast<int32_t>(listed.size()));
    for (std::string_view rest(listed.c_str()); !rest.empty();) {
      const std::string_view line = rest.substr(0, rest.find('\n'));
      rest.remove_prefix(std::min(rest.size(), line.size() + 1));
      if (!line.empty()) models.push_back(read_model_line(line));
    }
  }
  platform::free_library(library);
  return models;
}

// The multiview bits the model of this name needs to form its pair; 0 for a single camera.
inline int32_t multiview_mask_of(std::string_view name) {
  static const std::vector<offered_model> models = offered_models();
  for (const offered_model& model : models)
    if (model.name == name) return model.multiviewMask;
  return 0;
}

// Whether the model is a combined pair: two cameras that the module lists as one.
inline bool is_combined_pair(const offered_model& model) { return model.combinedPair; }

// Models found only for the hosts that their owner allows, and the host each is opened as; null
// for any other model.
inline const zyra_guid* allowed_host_for(std::string_view camera) {
  struct allowed_host {
    std::string_view camera;
    zyra_guid host;
  };
  static constexpr allowed_host k_allowedHosts[] = {
      {"Z6116-54", ZYRA_HOSTID_10},
      // IIDC2 cameras of the family that opens only limited, for a host that allows it; and one
      // with its device memory and auxiliary buffers, which its host's options offer.
      {"Z50159-20U", ZYRA_HOSTID_01},
      {"Z50185-1", ZYRA_HOSTID_01},
      {"Z50117-52U-50", ZYRA_HOSTID_11},
  };
  for (const allowed_host& row : k_allowedHosts) {
    if (camera == row.camera) return &row.host;
  }
  return nullptr;
}

// One model of each driver class and capture kind: against the DLL, under Windows, the
// every-model suites run these alone.
inline bool is_one_of_each_class(std::string_view camera) {
  static constexpr std::string_view k_oneOfEachClass[] = {
      "analog",    "direct",     "usb13",     "playback",   "genicam",   "vexafake",
      "Z6113-05C", "Z50145-20C", "Z6116-02",  "Z50101-518", "Z6125-7A",  "Z50117-22C",
      "Z6110-20",  "Z50101-401", "Z50155-01", "Z6102-20",   "Z50131-11", "Z6116-24B",
  };
  return std::ranges::find(k_oneOfEachClass, camera) != std::end(k_oneOfEachClass);
}

// The camera frame that the locked frame `index` is stamped with; none where it cannot be locked.
inline std::optional<int64_t> stamped_frame(const sim::zyra_host& host, void* camera, int32_t index) {
  zyraframe record{};
  record.size = sizeof record;
  record.frame = index;
  if (analog::request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record) != ZYRA_OK) return std::nullopt;
  return record.frameStamp;
}

// How many frames have arrived since the capture started; -1 when the module does not say.
inline int32_t frames_arrived(const sim::zyra_host& host, void* camera) {
  transfer_info info;
  if (analog::request(host, camera, ZYRAFN_CAP_TRANSFERINFO, 0, &info, sizeof info) != ZYRA_OK) return -1;
  return info.count;
}

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool k_underSanitizer = true;
#else
inline constexpr bool k_underSanitizer = false;
#endif

// A test runs the module's clocks faster than real time, `fastest` times real time at most. The
// frames do not: the simulated grabber looks for a due frame every 33 ms and makes each pixel as it
// copies. Under the thread sanitizer, with ten test processes side by side on a busy machine, the
// first copy of a capture took up to 2.4 s for 2048 x 2048 pixels, 0.7 s for 1920 x 1440 and
// 0.3 s for 1280 x 800: about half a microsecond a pixel, where one process alone took a fifth of
// that. Under the sanitizers the clocks run only so fast that the host's wait leaves a frame of
// `pixels` four times the worst, and never slower than real time; a frame whose size the model's
// line does not say (`pixels` 0) runs at real time.
inline std::string time_scale_for(int64_t pixels, double fastest) {
  constexpr double k_realTime = 1;
  constexpr double k_hostWaitSeconds = analog::k_waitMs / 1000.0;
  constexpr double k_realSecondsAPixel = 2e-6;
  if (!k_underSanitizer) return std::to_string(fastest);
  if (pixels <= 0) return std::to_string(k_realTime);
  const double needed = static_cast<double>(pixels) * k_realSecondsAPixel / k_hostWaitSeconds;
  return std::to_string(std::clamp(needed, fastest, k_realTime));
}

// What the module does on its own threads (a calibration, a restart, a command sent on its way)
// takes as long as a busy machine lets it, whatever the module's clocks say: a host looks for it
// by the real clock.
inline constexpr std::chrono::seconds k_realWaitLimit{60};

// Whether `done` comes true within `limit` of real time, looked at every 10 ms.
template <typename Condition>
bool comes_true(Condition done, std::chrono::milliseconds limit = k_realWaitLimit) {
  constexpr std::chrono::milliseconds k_look{10};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(k_look);
  }
  return true;
}

// A frame-stamp request: the stamps of frames `first` on, as many as `stamps` holds; the answer.
inline int32_t request_frame_stamps(const sim::zyra_host& host, void* camera, int32_t first,
                                    std::span<int32_t> stamps) {
  constexpr int32_t k_frameStamps = 0x20000;
  struct stamp_range {
    int32_t size = sizeof(stamp_range);
    int32_t kind = k_frameStamps;
    int32_t unread8 = 0;
    int32_t first = 0;
    int32_t wanted = 0;
    int32_t copied = 0;
    int32_t* array = nullptr;
    int32_t unread[4] = {};
  } range;
  range.first = first;
  range.wanted = static_cast<int32_t>(stamps.size());
  range.array = stamps.data();
  return analog::request(host, camera, ZYRAFN_BUF_COPYFRAMEINFO, 0, &range, sizeof range);
}

// Waits until `frames` have arrived, each wait ending with a frame; what went wrong, or nothing.
// The module's clocks run fast, so the host's wait can be half a second of real time, and a loaded
// machine can hold a frame past it: a wait that times out is asked again while `k_realWaitLimit`
// lasts, so that only a frame that never comes fails.
inline std::string wait_for_frames(const sim::zyra_host& host, void* camera, int32_t frames, transfer_info& info) {
  const auto giveUp = std::chrono::steady_clock::now() + k_realWaitLimit;
  for (int32_t attempt = 0; attempt < 100; ++attempt) {
    int32_t mask = ZYRAEVENT_FRAMEREADY;
    const int32_t waited = analog::request(host, camera, ZYRAFN_LEGACY_WAIT, analog::k_waitMs, &mask, sizeof mask);
    if (waited == ZYRAERR_TIMEOUT && std::chrono::steady_clock::now() < giveUp) continue;
    if (waited != ZYRA_OK) return "the wait answered " + hex(waited) + "; ";
    if (mask != ZYRAEVENT_FRAMEREADY) return "the wait reported " + hex(mask) + "; ";
    info = {};
    const int32_t asked = analog::request(host, camera, ZYRAFN_CAP_TRANSFERINFO, 0, &info, sizeof info);
    if (asked != ZYRA_OK) return "the transfer information answered " + hex(asked) + "; ";
    if (info.count >= frames) return {};
  }
  return "frames did not arrive; ";
}

// The bridge the module loaded: loading it again gives the same library.
template <typename Entry>
Entry bridge_entry(const char* name) {
  const platform::os_library bridge = platform::load_library((k_binDir + "/brgsim.dll").c_str());
  return bridge != nullptr ? reinterpret_cast<Entry>(platform::find_entry(bridge, name)) : nullptr;
}

// What a test asks of the bridge itself: frames stepped by hand, and faults of a channel.
struct bridge_controls {
  brgsim_manual_frames_fn manual = bridge_entry<brgsim_manual_frames_fn>(BRGSIM_MANUAL_FRAMES_ENTRY);
  brgsim_step_frames_fn step = bridge_entry<brgsim_step_frames_fn>(BRGSIM_STEP_FRAMES_ENTRY);
  brgsim_channel_fault_fn fault = bridge_entry<brgsim_channel_fault_fn>(BRGSIM_CHANNEL_FAULT_ENTRY);
  bool complete() const { return manual != nullptr && step != nullptr && fault != nullptr; }
};

// On a camera with its frames stepped by hand: allocates `frames`, starts a sequence whose second
// frame has its events come only at the next start, stops and starts a sequence again; what went
// wrong, or nothing.
inline std::string restart_behind_late_events(const sim::zyra_host& host, void* camera, const bridge_controls& bridge,
                                              uint64_t channel, int32_t frames) {
  std::string failure = expect_answer("allocate", analog::request(host, camera, ZYRAFN_BUF_ALLOC, frames), ZYRA_OK);
  failure +=
      expect_answer("sequence", analog::request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence), ZYRA_OK);
  transfer_info info;
  if (bridge.step(channel, 1) != 1) failure += "the first frame was not delivered; ";
  failure += wait_for_frames(host, camera, 1, info);
  failure += expect_answer("late events", bridge.fault(channel, BRGSIM_LATE_EVENTS, 0), 1);
  if (bridge.step(channel, 1) != 1) failure += "the frame with late events was not delivered; ";
  failure += expect_answer("stop", analog::request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  failure +=
      expect_answer("sequence again", analog::request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence), ZYRA_OK);
  return failure;
}

// Initialises the module with the simulated cameras `models`, which must give one camera, as the
// host `hostId` (null: an anonymous host), and gives its handle, not yet opened; null when that
// fails, with the reason in `failure`.
inline void* find_only_camera(const sim::zyra_host& host, const char* models, std::string& failure,
                              const zyra_guid* hostId = nullptr, std::span<const int32_t> options = {}) {
  platform::set_environment("ZYRA_SIM_CAMERAS", models);
  const int32_t hostBlock[8] = {};
  const zyrainit_hostblock named{.size = sizeof(zyrainit_hostblock),
                                 .optionBytes = static_cast<int32_t>(options.size_bytes()),
                                 .options = options.data(),
                                 .hostId = hostId};
  const bool plain = hostId == nullptr && options.empty();
  const auto* block = plain ? reinterpret_cast<const zyrainit_hostblock*>(hostBlock) : &named;
  const zyrainit_record record{24, 0, block, analog::k_modulePath};
  failure += expect_answer("init", host.initialize(record), ZYRA_OK);
  failure += expect_answer("enumerate", host.enumerate_ex(&record), ZYRA_OK);
  failure += expect_answer("camera count", host.camera_count(), 1);
  void* camera = nullptr;
  failure += expect_answer("open camera", host.open_camera(0, camera), ZYRA_OK);
  if (camera == nullptr) failure += "no camera handle; ";
  return camera;
}

// As find_only_camera, and opens the camera.
inline void* open_only_camera(const sim::zyra_host& host, const char* models, std::string& failure,
                              const zyra_guid* hostId = nullptr, std::span<const int32_t> options = {}) {
  void* camera = find_only_camera(host, models, failure, hostId, options);
  if (camera == nullptr) return nullptr;
  failure += expect_answer("device open", analog::request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
  return camera;
}

// Opens the one camera of the listed model as the host it allows, with the multiview bits its
// pair needs.
inline void* open_listed_camera(const sim::zyra_host& host, const offered_model& model, std::string& failure) {
  allow_pairs(model.multiviewMask);
  return open_only_camera(host, model.name.c_str(), failure, allowed_host_for(model.name));
}

// Stops the capture, gives the buffers back, closes the camera and the module.
inline std::string close_camera(const sim::zyra_host& host, void* camera) {
  std::string failure = expect_answer("stop", analog::request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  failure += expect_answer("release", analog::request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
  failure += expect_answer("device close", analog::request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure;
}

// Combined pairs whose run waits for a rule that the module does not keep yet, each with that rule.
struct waiting_pair {
  const char* camera;
  const char* rule;
  bool sanitizerPaceOnly = false;  // the run waits only at a sanitizer's pace
};

inline constexpr const char* k_sideBySideStallRule =
    "at the thread sanitizer's pace, with several runs at once, the side-by-side pair's sequence now and then "
    "stops giving frames until the host's wait gives up";

inline constexpr waiting_pair k_waitingPairs[] = {
    {"Z50117-50Bx2", k_sideBySideStallRule, true},
};

inline const char* waiting_rule(std::string_view camera) {
  for (const waiting_pair& row : k_waitingPairs)
    if (camera == row.camera && (!row.sanitizerPaceOnly || k_underSanitizer)) return row.rule;
  return nullptr;
}

}  // namespace zyra::simulated

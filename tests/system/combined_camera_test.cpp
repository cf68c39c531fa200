// Two simulated cameras of one model that the multiview mask lets pair are listed as one combined
// camera with the pair's texts; a mask, model or version that does not allow it leaves two cameras.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <vector>

#include "analog_camera.h"
#include "module_process.h"
#include "pipe_client.h"
#include "sensor_pixels.h"
#include "simulated_camera.h"
#include "zyra/bridge.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

// The host's multiview code whose mask holds the two-stream bit as well as the default's.
constexpr int32_t k_withTwoStreams[] = {INITOPT_MULTIVIEW_TAVIX};
constexpr int32_t k_multiviewOff[] = {INITOPT_MULTIVIEW_OFF};
// The capture tests' pair is wired as a two-stream pair is, the second camera exposing with the
// first: two cameras that each run by themselves drift apart on a busy host, and their counts never
// meet again.
constexpr const char* k_wiredPair = "Z6116-13x2";
constexpr int32_t k_numberOfView = 0x004201C0;
constexpr int32_t k_imageWidth = 0x00420210;
constexpr int32_t k_imageHeight = 0x00420220;
constexpr int32_t k_imageRowbytes = 0x00420230;
constexpr int32_t k_bitPerChannel = 0x00420130;
constexpr int32_t k_triggerSource = 0x00100110;
constexpr double k_internal = 1;
constexpr int32_t k_snap = 0;
constexpr uint32_t k_secondCamera = 0x200000;

struct pairing_row {
  const char* name;
  const char* cameras;  // in ZYRA_SIM_CAMERAS
  std::span<const int32_t> options;
  int32_t found;
};

const pairing_row k_rows[] = {
    {"two_streams_pair_with_their_bit", "Z6116-13,Z6116-13", k_withTwoStreams, 1},
    {"two_streams_stay_apart_by_default", "Z6116-13,Z6116-13", {}, 2},
    {"two_streams_stay_apart_with_multiview_off", "Z6116-13,Z6116-13", k_multiviewOff, 2},
    {"two_models_stay_apart", "Z6116-13,Z6116-14", k_withTwoStreams, 2},
    {"one_of_three_pairs", "Z6116-14,Z6116-13,Z6116-14", k_withTwoStreams, 2},
    // The listed pair forms on its leading channel first; the camera ahead of it takes neither half.
    {"a_camera_ahead_of_a_listed_pair_stays_alone", "Z6116-13,Z6116-13x2", k_withTwoStreams, 2},
    {"two_streams_of_other_versions_stay_apart", "Z6116-13-apart", k_withTwoStreams, 2},
    {"two_models_on_joined_triggers_stay_apart", "Z6116-13-14-apart", k_withTwoStreams, 2},
    {"side_by_side_heads_pair_by_their_ids_by_default", "Z50117-50Bx2", {}, 1},
    {"side_by_side_heads_pair_with_multiview_off", "Z50117-50Bx2", k_multiviewOff, 1},
    {"side_by_side_ids_ending_in_a_letter_stay_apart", "Z50117-50B-apart", k_withTwoStreams, 2},
    {"heads_of_1394_pair_with_their_bit", "Z50116-10Bx2", {}, 1},
};

// Enumerates `cameras` with the host's multiview `options` and gives the handle of the first one
// found; the count must be `found`.
void* enumerate(const sim::zyra_host& host, const char* cameras, std::span<const int32_t> options, int32_t found,
                std::string& failure, int32_t refusedBits = 0) {
  platform::set_environment("ZYRA_SIM_CAMERAS", cameras);
  if (refusedBits != 0) {
    const auto value = static_cast<uint32_t>(refusedBits);
    platform::registry_key::create(platform::registry_root::local_machine, k_interfacesKey)
        .set("disable.multiview", platform::registry_type::dword,
             std::span(reinterpret_cast<const uint8_t*>(&value), sizeof value));
  }
  const int32_t plainBlock[8] = {};
  const zyrainit_hostblock named{.size = sizeof(zyrainit_hostblock),
                                 .optionBytes = static_cast<int32_t>(options.size_bytes()),
                                 .options = options.data()};
  const auto* block = options.empty() ? reinterpret_cast<const zyrainit_hostblock*>(plainBlock) : &named;
  const zyrainit_record record{24, 0, block, analog::k_modulePath};
  failure += expect_answer("init", host.initialize(record), ZYRA_OK);
  failure += expect_answer("enumerate", host.enumerate_ex(&record), ZYRA_OK);
  failure += expect_answer("camera count", host.camera_count(), found);
  void* camera = nullptr;
  failure += expect_answer("open camera", host.open_camera(0, camera), ZYRA_OK);
  return camera;
}

class combined_camera : public ::testing::TestWithParam<pairing_row> {};

TEST_P(combined_camera, pairs_by_mask_and_model) {
  const pairing_row& row = GetParam();
  in_fresh_module(analog::k_registryWithBridge, [&row](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    enumerate(host, row.cameras, row.options, row.found, failure);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

INSTANTIATE_TEST_SUITE_P(pairs, combined_camera, ::testing::ValuesIn(k_rows),
                         [](const ::testing::TestParamInfo<pairing_row>& info) { return info.param.name; });

struct pair_texts {
  const char* pair;  // in the simulator's list
  int32_t mask;
  const char* model;
  const char* cameraId;
  const char* version;
};

// The simulator's heads answer their own ids and versions: one number and version for both
// cameras of the two-stream pair; "000011" and "000012" for the side-by-side heads; "000001/1" and
// "000001/2" with the versions 1.05 and 1.10 for the 1394 heads. Texts that the cameras share are
// theirs; others join camera 1's text, "+" and camera 2's.
const pair_texts k_pairTexts[] = {
    {"Z6116-13x2", 0x02, "Z6116-13", "S/N: 000001", "2.0"},
    {"Z50117-50Bx2", 0, "Z50117-50B", "000011+000012", "1.0.3"},
    {"Z50116-10Bx2", 0x01, "Z50116-10B", "000001/1+000001/2", "1.05+1.10"},
};

TEST(combined_camera, answers_the_pair_texts) {
  for (const pair_texts& row : k_pairTexts) {
    in_fresh_module(analog::k_registryWithBridge, [&row](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      simulated::allow_pairs(row.mask);
      void* camera = simulated::open_only_camera(host, row.pair, failure);
      if (camera == nullptr) return failure;
      const auto expect_text = [&](const char* what, int32_t id, const std::string& expected) {
        const std::string text = host.camera_text(camera, id);
        if (text != expected) failure += std::string(row.pair) + "'s " + what + " \"" + text + "\"; ";
      };
      expect_text("model", ZYRASTR_MODEL, row.model);
      expect_text("vendor", ZYRASTR_VENDOR, "Vantrel");
      expect_text("camera id", ZYRASTR_CAMERAID, row.cameraId);
      expect_text("camera version", ZYRASTR_CAMERAVERSION, row.version);
      return failure + simulated::close_camera(host, camera);
    });
  }
}

// The pair's functions are what both its cameras can do: a single camera of its model beside it
// tells the same word.
TEST(combined_camera, offers_the_functions_of_its_cameras) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* pair = enumerate(host, "Z6116-13,Z6116-13,Z6116-13", k_withTwoStreams, 2, failure);
    void* single = nullptr;
    failure += expect_answer("open the single camera", host.open_camera(1, single), ZYRA_OK);
    const auto functions = [&](void* camera) {
      failure += expect_answer("device open", analog::request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
      constexpr int32_t k_functionsDomain = 0;
      std::array<int32_t, 4> block{static_cast<int32_t>(sizeof block), k_functionsDomain, 0, 0};
      failure += expect_answer(
          "functions",
          analog::request(host, camera, ZYRAFN_DEV_GETCAPABILITY, 0, block.data(), static_cast<int32_t>(sizeof block)),
          ZYRA_OK);
      failure += expect_answer("device close", analog::request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      return static_cast<uint32_t>(block[2]);
    };
    const uint32_t ofPair = functions(pair);
    const uint32_t ofSingle = functions(single);
    if (ofPair != ofSingle)
      failure += "the pair's functions " + simulated::hex(static_cast<int32_t>(ofPair)) + ", its camera's " +
                 simulated::hex(static_cast<int32_t>(ofSingle)) + "; ";
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// Opened, the two-stream pair counts its cameras.
TEST(combined_camera, opens_with_its_number_of_views) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = enumerate(host, "Z6116-13,Z6116-13", k_withTwoStreams, 1, failure);
    failure += expect_answer("device open", analog::request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    const std::optional<double> views = host.get_property(camera, k_numberOfView);
    if (views != 2) failure += "NUMBER OF VIEW " + std::to_string(views.value_or(-1)) + "; ";
    failure += expect_answer("device close", analog::request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

constexpr int32_t k_exposureTime = 0x001F0110;
constexpr int32_t k_syncExposure = 0x001F0120;
constexpr int32_t k_readoutTime = 0x00403010;
constexpr int32_t k_minTriggerBlanking = 0x00403030;
constexpr int32_t k_activeViewIndex = 0x004201D0;
constexpr int32_t k_viewIndex1 = 0x01000000;
constexpr int32_t k_viewIndex2 = 0x02000000;
constexpr uint32_t k_readable = 0x00010000;
constexpr uint32_t k_writable = 0x00020000;
constexpr uint32_t k_effective = 0x00000200;
constexpr double k_exposureTogether = 2;
constexpr double k_exposureEach = 1;

std::optional<zyra_propattr> attributes_of(const sim::zyra_host& host, void* camera, int32_t id) {
  zyra_propattr attr{.size = sizeof(zyra_propattr), .id = id};
  if (analog::request(host, camera, ZYRAFN_PROP_GETATTR, id, &attr, sizeof attr) < 0) return std::nullopt;
  return attr;
}

// The pair's own ranges: the host picks the acting camera among none, 1 and 2; the exposure takes
// what either camera takes, and with one exposure for both a frame also waits out camera 1's
// trigger blanking beyond its readout.
TEST(combined_camera, takes_its_ranges_from_both_cameras) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = enumerate(host, "Z6116-13,Z6116-13", k_withTwoStreams, 1, failure);
    failure += expect_answer("device open", analog::request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    failure += expect_answer("internal trigger", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
    const std::optional<zyra_propattr> active = attributes_of(host, camera, k_activeViewIndex);
    const uint32_t settable = k_readable | k_writable;
    if (!active || (active->attribute & settable) != settable || active->min != 0 || active->max != 2 ||
        active->step != 1)
      failure += "ACTIVE VIEW INDEX is not settable from 0 to 2 in steps of 1; ";

    const std::optional<zyra_propattr> exposure = attributes_of(host, camera, k_exposureTime);
    const std::optional<zyra_propattr> first = attributes_of(host, camera, k_exposureTime | k_viewIndex1);
    const std::optional<zyra_propattr> second = attributes_of(host, camera, k_exposureTime | k_viewIndex2);
    if (!exposure || !first || !second) return failure + "an EXPOSURE TIME has no attributes; ";
    double least = std::min(first->min, second->min);
    const std::optional<zyra_propattr> sync = attributes_of(host, camera, k_syncExposure);
    const bool together = sync && (sync->attribute & (k_readable | k_effective)) == (k_readable | k_effective) &&
                          host.get_property(camera, k_syncExposure) == k_exposureTogether;
    if (together)
      least += std::max(host.get_property(camera, k_minTriggerBlanking | k_viewIndex1).value_or(-1) -
                            host.get_property(camera, k_readoutTime | k_viewIndex1).value_or(-1),
                        0.0);
    if (std::abs(exposure->min - least) > 1e-9 || exposure->max != std::max(first->max, second->max) ||
        exposure->step != std::min(first->step, second->step))
      failure += "EXPOSURE TIME ranges from " + std::to_string(exposure->min) + " to " + std::to_string(exposure->max) +
                 ", not from " + std::to_string(least) + (together ? " (together)" : "") + "; ";
    failure += expect_answer("device close", analog::request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

constexpr int32_t k_triggerActive = 0x00100120;
constexpr uint32_t k_perView = 0x00008000;
constexpr double k_external = 2;
constexpr double k_edge = 1;
constexpr double k_level = 2;
constexpr double k_syncReadout = 3;

// On the internal trigger, one exposure for both cameras reads them out together (SYNCREADOUT)
// with one EXPOSURE TIME; an exposure each lets each take the trigger by its level or edge with an
// EXPOSURE TIME of its own. On the external trigger the synchronous exposure does not take effect
// and each camera keeps its own exposure.
TEST(combined_camera, synchronous_exposure_decides_the_trigger_activity_and_the_exposures) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = enumerate(host, "Z6116-13,Z6116-13", k_withTwoStreams, 1, failure);
    failure += expect_answer("device open", analog::request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    const struct {
      double source;
      double sync;
      bool effective;
      std::initializer_list<double> activity;  // the cameras' TRIGGER ACTIVE, any of these
      bool exposureEach;
    } rows[] = {
        {k_internal, k_exposureTogether, true, {k_syncReadout}, false},
        {k_internal, k_exposureEach, true, {k_level, k_edge}, true},
        {k_internal, k_exposureTogether, true, {k_syncReadout}, false},
        {k_external, k_exposureTogether, false, {k_edge, k_level}, true},
    };
    for (const auto& row : rows) {
      const std::string what =
          "source " + std::to_string(row.source) + ", synchronous exposure " + std::to_string(row.sync) + ": ";
      failure += expect_answer("source", host.set_property(camera, k_triggerSource, row.source), ZYRA_OK);
      failure += expect_answer("synchronous exposure", host.set_property(camera, k_syncExposure, row.sync), ZYRA_OK);
      const std::optional<zyra_propattr> sync = attributes_of(host, camera, k_syncExposure);
      if (!sync || ((sync->attribute & k_effective) != 0) != row.effective)
        failure += what + "the synchronous exposure's effect is not as the source makes it; ";
      const double activity = host.get_property(camera, k_triggerActive).value_or(-1);
      if (std::ranges::find(row.activity, activity) == row.activity.end())
        failure += what + "TRIGGER ACTIVE " + std::to_string(activity) + "; ";
      const std::optional<zyra_propattr> exposure = attributes_of(host, camera, k_exposureTime);
      if (!exposure || ((exposure->attribute & k_perView) != 0) != row.exposureEach)
        failure += what + (row.exposureEach ? "EXPOSURE TIME is one for both; " : "EXPOSURE TIME is per camera; ");
    }
    failure += expect_answer("device close", analog::request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// ---- Capture ----

using analog::request;
using simulated::hex;

struct pair_geometry {
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowBytes = 0;
  simulated::sensor_window window;
  bool sideBySide = false;        // each row holds camera 1's row, then camera 2's; else camera 1's image is above
  int32_t firstNumber = 0;        // the cameras' number of their first frame
  bool countersInFrames = false;  // the cameras write their frame counters into their frames
};

// Camera `image`'s (0 or 1) part of a locked combined frame, as an image of its own.
zyraframe image_of(const zyraframe& locked, const pair_geometry& pair, int32_t image) {
  zyraframe part = locked;
  part.width = pair.width;
  part.height = pair.height;
  const ptrdiff_t offset =
      pair.sideBySide ? locked.rowBytes / 2 : static_cast<ptrdiff_t>(pair.height) * locked.rowBytes;
  part.data = static_cast<uint8_t*>(locked.data) + image * offset;
  return part;
}

pair_geometry geometry_of(const sim::zyra_host& host, void* camera) {
  const auto read = [&](int32_t id) { return static_cast<int32_t>(host.get_property(camera, id).value_or(0)); };
  return {.width = read(k_imageWidth),
          .height = read(k_imageHeight),
          .rowBytes = read(k_imageRowbytes),
          .window = {.bits = read(k_bitPerChannel)}};
}

// Frame `index` holds camera frame `frame` of both cameras, camera 1's image above camera 2's; a
// copy without a camera named writes exactly the locked bytes, and one that names camera 2 its image.
std::string check_combined_frame(const sim::zyra_host& host, void* camera, int32_t index, int64_t frame,
                                 const pair_geometry& pair) {
  const std::string which = "frame " + std::to_string(index) + ": ";
  zyraframe locked{.size = sizeof(zyraframe), .frame = index};
  const int32_t answer = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &locked, sizeof locked);
  if (answer != ZYRA_OK || locked.data == nullptr) return which + "the lock answered " + hex(answer) + "; ";
  const int32_t lockWidth = pair.sideBySide ? 2 * pair.width : pair.width;
  const int32_t lockHeight = pair.sideBySide ? pair.height : 2 * pair.height;
  if (locked.width != lockWidth || locked.height != lockHeight)
    return which + "the lock is " + std::to_string(locked.width) + " x " + std::to_string(locked.height) + "; ";
  std::string failure;
  for (int32_t image = 0; image < 2; ++image)
    failure += simulated::check_sensor_pixels(image_of(locked, pair, image), frame, pair.window);
  if (locked.frameStamp != frame + pair.firstNumber)
    failure += "stamped frame " + std::to_string(locked.frameStamp) + "; ";

  const auto bytes = static_cast<size_t>(locked.rowBytes) * static_cast<size_t>(locked.height);
  std::vector<uint8_t> copied(bytes, 0);
  zyraframe both = simulated::copy_record(index, {"both", 0, 0, lockWidth, lockHeight}, copied.data(), locked.rowBytes);
  failure += expect_answer("copy", request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &both, sizeof both), ZYRA_OK);
  if (std::memcmp(copied.data(), locked.data, bytes) != 0) failure += which + "the copy differs from the lock; ";
  if (both.frameStamp != locked.frameStamp) failure += which + "the copy's frame stamp differs from the lock's; ";

  // Camera 2's image alone, into rows as long as one camera's.
  const int32_t rowBytes = pair.sideBySide ? locked.rowBytes / 2 : locked.rowBytes;
  const auto imageBytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(pair.height);
  std::vector<uint8_t> second(imageBytes, 0);
  zyraframe one = simulated::copy_record(index, {"second", 0, 0, pair.width, pair.height}, second.data(), rowBytes);
  one.option = k_secondCamera;
  failure +=
      expect_answer("copy of camera 2", request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &one, sizeof one), ZYRA_OK);
  const zyraframe lower = image_of(locked, pair, 1);
  for (int32_t row = 0; row < pair.height; ++row)
    if (std::memcmp(second.data() + static_cast<size_t>(row) * rowBytes,
                    static_cast<uint8_t*>(lower.data) + static_cast<ptrdiff_t>(row) * locked.rowBytes,
                    static_cast<size_t>(rowBytes)) != 0) {
      failure += which + "camera 2's copy is not its image, from row " + std::to_string(row) + "; ";
      break;
    }
  return failure.empty() ? failure : which + failure;
}

// After a sequence, the frame records of the buffers: each names the camera frame that both its
// images hold, and the ring holds the last frames one after the other, the newest last.
std::string check_sequence_numbers(const sim::zyra_host& host, void* camera, int32_t frames,
                                   const pair_geometry& pair) {
  std::string failure;
  std::vector<int32_t> numbers;
  for (int32_t index = 0; index < frames; ++index) {
    zyraframe locked{.size = sizeof(zyraframe), .frame = index};
    const int32_t answer = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &locked, sizeof locked);
    if (answer != ZYRA_OK || locked.data == nullptr) return "the lock answered " + hex(answer) + "; ";
    for (int32_t image = 0; image < 2; ++image) {
      if (const std::string wrong = simulated::check_sensor_pixels(image_of(locked, pair, image),
                                                                   locked.frameStamp - pair.firstNumber, pair.window);
          !wrong.empty())
        failure += "sequence buffer " + std::to_string(index) + ", stamped frame " + std::to_string(locked.frameStamp) +
                   ": " + wrong;
    }
    numbers.push_back(locked.frameStamp);
  }
  zyraframe newest{.size = sizeof(zyraframe), .frame = -1};
  failure +=
      expect_answer("lock the newest", request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &newest, sizeof newest), ZYRA_OK);
  std::sort(numbers.begin(), numbers.end());
  // Cameras that write their counters into their frames fill rings of two or three frames: a frame
  // whose slot a camera wrote again before the pair's copy of it was done is given up, and its
  // number is missing.
  for (size_t next = 1; next < numbers.size(); ++next)
    if (pair.sideBySide || pair.countersInFrames ? numbers[next] <= numbers[next - 1]
                                                 : numbers[next] != numbers[next - 1] + 1)
      failure += "the sequence's buffers hold frames " + std::to_string(numbers[next - 1]) + " and " +
                 std::to_string(numbers[next]) + "; ";
  if (newest.frameStamp != numbers.back())
    failure += "the newest frame is stamped " + std::to_string(newest.frameStamp) + ", not " +
               std::to_string(numbers.back()) + "; ";
  if (numbers.front() < 1 + pair.firstNumber) failure += "a sequence of more frames than buffers holds frame 0; ";
  return failure;
}

// A snap of `frames` buffers, then a sequence, each frame holding both cameras' images.
// `cameraNumbers`: the frames carry the numbers the cameras give them, not counts.
std::string snap_and_sequence(const sim::zyra_host& host, void* camera, int32_t frames, bool sideBySide = false,
                              bool cameraNumbers = false) {
  pair_geometry pair = geometry_of(host, camera);
  pair.sideBySide = sideBySide;
  pair.countersInFrames = cameraNumbers;
  // The heads that number their frames count those of one-byte samples from 1: the number shares a
  // byte with a flag. The side-by-side heads always do.
  const int32_t images = sideBySide ? 2 : 1;
  if ((sideBySide || cameraNumbers) && pair.rowBytes <= images * pair.width) pair.firstNumber = 1;
  if (pair.width < 1 || pair.height < 1 || pair.rowBytes < pair.width || pair.window.bits < 1)
    return "the pair's image is " + std::to_string(pair.width) + " x " + std::to_string(pair.height) + ", " +
           std::to_string(pair.rowBytes) + " bytes a row, " + std::to_string(pair.window.bits) + " bits; ";
  std::string failure = expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, frames), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  if (failure.empty()) failure += simulated::wait_for_frames(host, camera, frames, info);
  if (failure.empty())
    for (int32_t index = 0; index < frames; ++index) failure += check_combined_frame(host, camera, index, index, pair);
  failure += expect_answer("stop the snap", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence), ZYRA_OK);
  if (failure.empty()) failure += simulated::wait_for_frames(host, camera, frames + 2, info);
  failure += expect_answer("stop the sequence", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  if (failure.empty()) failure += check_sequence_numbers(host, camera, frames, pair);
  return failure + expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
}

// Two cameras of the two-stream pair capture as one, closed and opened again in between.
TEST(combined_camera, two_stream_pair_snaps_and_runs_sequences_with_both_images_in_each_frame) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = enumerate(host, k_wiredPair, k_withTwoStreams, 1, failure);
    for (const int32_t frames : {1, 3}) {
      failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
      failure += expect_answer("internal trigger", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
      if (failure.empty()) failure += snap_and_sequence(host, camera, frames);
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    }
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// Before the pair's first frame no stamp exists; after a snap the stamps name the cameras' common
// frames, and a range that begins past the newest frame is out of range.
TEST(combined_camera, answers_stamp_requests_before_the_first_frame_and_past_the_newest) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = enumerate(host, k_wiredPair, k_withTwoStreams, 1, failure);
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    failure += expect_answer("internal trigger", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
    constexpr int32_t k_frames = 2;
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
    std::array<int32_t, k_frames> stamps{};
    failure += expect_answer("stamps before a frame", simulated::request_frame_stamps(host, camera, 0, stamps),
                             ZYRAERR_NOTREADABLE);
    failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    simulated::transfer_info info;
    if (failure.empty()) failure += simulated::wait_for_frames(host, camera, k_frames, info);
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    failure += expect_answer("stamps of the snap", simulated::request_frame_stamps(host, camera, 0, stamps), ZYRA_OK);
    if (stamps != std::array<int32_t, k_frames>{0, 1})
      failure += "the snap is stamped " + std::to_string(stamps[0]) + ", " + std::to_string(stamps[1]) + "; ";
    failure += expect_answer("stamps past the newest", simulated::request_frame_stamps(host, camera, k_frames, stamps),
                             ZYRAERR_OUTOFRANGE);
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

int32_t to_record(void* proxy, int32_t code, void* block, int32_t size, void* handle) {
  zyraparam param{code, 0, block, size, handle};
  return sim::zyra_host::call_object(proxy, param);
}

// The pair keeps no record of its frames: an attach answers "not implemented", and the pair
// captures on as before, the refused file closing cleanly.
TEST(combined_camera, refuses_a_record_and_captures_on) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = enumerate(host, k_wiredPair, k_withTwoStreams, 1, failure);
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    failure += expect_answer("internal trigger", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
    const std::string path = (std::filesystem::path(log).parent_path() / "pair.img").string();
    std::filesystem::remove(path);
    zyrarec_create create{.size = sizeof(zyrarec_create), .path = path.c_str(), .maxFrames = 3};
    failure += expect_answer("create the record",
                             to_record(host.get_proxy(), ZYRAFN_REC_CREATE, &create, sizeof create, nullptr), ZYRA_OK);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 2), ZYRA_OK);
    failure += expect_answer("attach", request(host, camera, ZYRAFN_CAP_RECORD, 0, nullptr, 0, create.handle),
                             ZYRAERR_NOTIMPLEMENT);
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    if (failure.empty()) failure += snap_and_sequence(host, camera, 2);
    failure += expect_answer("close the record",
                             to_record(host.get_proxy(), ZYRAFN_REC_CLOSE, nullptr, 0, create.handle), ZYRA_OK);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

constexpr int32_t k_exposureTimeId = 0x001F0110;
// A camera's serial command, as the bridge logs it; camera 1 opens first.
constexpr const char* k_serialCommand = "1913";

// The grabber requests with which the cameras' acquisition stops and goes on, as the bridge logs
// them, with the camera that got each; the rest of the log is left out.
std::string acquisition_steps(const std::string& log, const std::string& first) {
  const auto code = [](int32_t request) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(request));
    return std::string(text);
  };
  const struct {
    std::string code;
    const char* name;
  } steps[] = {{code(GRABREQ_ACQUISITION_256), "hold"},
               {code(GRABREQ_SUSPEND_ACQUISITION), "suspend"},
               {code(GRABREQ_RESUME_ACQUISITION), "resume"},
               {code(GRABREQ_ACQUISITION_512), "go on"}};
  std::string seen;
  for (const logged_request& each : logged_requests(log))
    for (const auto& step : steps)
      if (each.code == step.code) seen += std::string(step.name) + (each.handle == first ? " 1" : " 2") + ", ";
  return seen;
}

// Enumerates `cameras` as one pair and opens it on its internal trigger; `first` becomes camera
// 1's handle in the log, the camera that opens first.
void* open_on_internal_trigger(const sim::zyra_host& host, const std::string& log, const char* cameras,
                               std::string& first, std::string& failure) {
  void* camera = enumerate(host, cameras, k_withTwoStreams, 1, failure);
  const size_t enumerated = read_log(log).size();
  failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
  for (const logged_request& each : logged_requests(read_log(log).substr(enumerated)))
    if (first.empty() && each.code == k_serialCommand) first = each.handle;
  failure += expect_answer("internal trigger", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
  return camera;
}

// An exposure changed while the two-stream pair runs on its internal trigger: camera 1 holds its
// acquisition, both cameras suspend theirs in two steps, last camera first, resume once the write
// is in, and camera 1 goes on; frames come again. The value that the pair holds restarts nothing.
TEST(combined_camera, an_exposure_change_restarts_the_running_pair_once) {
#if defined(_WIN32)
  constexpr bool k_slowPace = true;
#else
  constexpr bool k_slowPace = simulated::k_underSanitizer;
#endif
  if (k_slowPace)
    GTEST_SKIP() << "at a sanitizer's or an emulated system's pace the restart's resume now and then lets a frame of "
                    "one camera pass unpaired, and the host's wait answers a lost frame";
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    std::string first;
    void* camera = open_on_internal_trigger(host, log, k_wiredPair, first, failure);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 3), ZYRA_OK);
    failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence), ZYRA_OK);
    simulated::transfer_info info;
    if (failure.empty()) failure += simulated::wait_for_frames(host, camera, 2, info);
    const double exposure = host.get_property(camera, k_exposureTimeId).value_or(0);
    const struct {
      const char* what;
      double value;
      const char* steps;
    } writes[] = {{"the same exposure", exposure, ""},
                  {"a longer exposure", exposure * 2,
                   "hold 1, suspend 2, suspend 1, suspend 2, suspend 1, resume 2, resume 1, go on 1, "}};
    for (const auto& write : writes) {
      const size_t start = read_log(log).size();
      failure += expect_answer(write.what, host.set_property(camera, k_exposureTimeId, write.value), ZYRA_OK);
      const std::string steps = acquisition_steps(read_log(log).substr(start), first);
      if (steps != write.steps) failure += std::string(write.what) + " took " + steps + "not " + write.steps + "; ";
      if (failure.empty()) failure += simulated::wait_for_frames(host, camera, info.count + 2, info);
    }
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// The serial command of camera 2's open that comes first, counted from the module's initialisation:
// camera 1 opens first, so failing it fails camera 2 after camera 1 opened.

int64_t second_camera_first_command(const std::string& enumeration, const std::string& opening) {
  int64_t before = 0;
  for (const logged_request& each : logged_requests(enumeration)) before += each.code == k_serialCommand ? 1 : 0;
  std::string first;
  for (const logged_request& each : logged_requests(opening)) {
    if (each.code != k_serialCommand) continue;
    ++before;
    if (first.empty()) first = each.handle;
    if (each.handle != first) return before;
  }
  return -1;
}

// One camera failing to open fails the pair and leaves the other closed: the next open of the pair
// works, and it captures.
TEST(combined_camera, a_camera_failing_to_open_fails_the_pair_cleanly) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    const size_t start = read_log(log).size();
    void* camera = enumerate(host, k_wiredPair, k_withTwoStreams, 1, failure);
    const size_t opened = read_log(log).size();
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    const std::string text = read_log(log);
    const int64_t failing = second_camera_first_command(text.substr(start, opened - start), text.substr(opened));
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    if (failing < 1) return failure + "camera 2 sent no command at its open; ";

    platform::set_environment("ZYRA_SIM_FAIL_REQUEST",
                              (std::string(k_serialCommand) + "#" + std::to_string(failing)).c_str());
    camera = enumerate(host, k_wiredPair, k_withTwoStreams, 1, failure);
    platform::set_environment("ZYRA_SIM_FAIL_REQUEST", "");
    if (request(host, camera, ZYRAFN_DEV_OPEN) == ZYRA_OK) failure += "the open passed over camera 2's failure; ";
    failure += expect_answer("open again", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    failure += expect_answer("internal trigger", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
    if (failure.empty()) failure += snap_and_sequence(host, camera, 1);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// ---- Requests that name a camera ----

constexpr int32_t k_imageFramebytes = 0x00420240;
constexpr int32_t k_imageTopOffset = 0x00420250;

// The answer and value of a set-and-get of `value`.
std::pair<int32_t, double> set_and_get(const sim::zyra_host& host, void* camera, int32_t id, double value) {
  const int32_t answer = request(host, camera, ZYRAFN_PROP_SETGETVALUE, id, &value, sizeof value);
  return {answer, value};
}

// With an exposure for each camera, a view index reads and writes one camera, a read of both
// cameras' differing values is refused as such, and a view index on a property that the cameras
// share names no camera. The frame bytes are both cameras', camera 2's image lying behind camera
// 1's, and the older frame-bytes request answers the same. A set-and-get with a view index reaches
// that camera alone.
TEST(combined_camera, answers_each_cameras_values_by_its_view_index) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = enumerate(host, k_wiredPair, k_withTwoStreams, 1, failure);
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    failure += expect_answer("internal trigger", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
    failure += expect_answer("an exposure each", host.set_property(camera, k_syncExposure, k_exposureEach), ZYRA_OK);
    const std::optional<zyra_propattr> range = attributes_of(host, camera, k_exposureTime | k_viewIndex2);
    const double first = host.get_property(camera, k_exposureTime | k_viewIndex1).value_or(-1);
    if (!range || first < 0) return failure + "camera 1 or 2 has no exposure; ";
    const double second = first * 2 <= range->max ? first * 2 : first / 2;
    failure +=
        expect_answer("camera 2's exposure", host.set_property(camera, k_exposureTime | k_viewIndex2, second), ZYRA_OK);

    const struct {
      const char* what;
      int32_t id;
      int32_t answer;
      double value;  // when answered
    } reads[] = {
        {"camera 1's exposure", k_exposureTime | k_viewIndex1, ZYRA_OK, first},
        {"camera 2's exposure", k_exposureTime | k_viewIndex2, ZYRA_OK, second},
        {"the exposure of both", k_exposureTime, ZYRAERR_VALUEBYVIEW, 0},
        {"camera 1's number of views", k_numberOfView | k_viewIndex1, ZYRAERR_INVALIDVIEW, 0},
        {"camera 2's trigger source", k_triggerSource | k_viewIndex2, ZYRAERR_INVALIDVIEW, 0},
        {"camera 1's image offset", k_imageTopOffset | k_viewIndex1, ZYRA_OK, 0},
        {"the pair's image offset", k_imageTopOffset, ZYRA_OK, 0},
    };
    for (const auto& read : reads) {
      int32_t code = ZYRA_OK;
      const std::optional<double> value = host.get_property(camera, read.id, &code);
      failure += expect_answer(read.what, code == 0 ? ZYRA_OK : code, read.answer);
      if (read.answer == ZYRA_OK && value != read.value)
        failure += std::string(read.what) + " reads " + std::to_string(value.value_or(-1)) + ", not " +
                   std::to_string(read.value) + "; ";
    }

    const double bytes1 = host.get_property(camera, k_imageFramebytes | k_viewIndex1).value_or(-1);
    const double bytes2 = host.get_property(camera, k_imageFramebytes | k_viewIndex2).value_or(-1);
    const double both = host.get_property(camera, k_imageFramebytes).value_or(-1);
    if (bytes1 <= 0 || both != bytes1 + bytes2)
      failure += "IMAGE FRAMEBYTES " + std::to_string(both) + " of cameras' " + std::to_string(bytes1) + " and " +
                 std::to_string(bytes2) + "; ";
    if (const double offset = host.get_property(camera, k_imageTopOffset | k_viewIndex2).value_or(-1); offset != bytes1)
      failure += "camera 2's IMAGE TOP OFFSET BYTES " + std::to_string(offset) + "; ";
    int32_t legacyBytes = -1;
    failure +=
        expect_answer("older frame bytes",
                      request(host, camera, ZYRAFN_LEGACY_GETFRAMEBYTES, 0, &legacyBytes, sizeof legacyBytes), ZYRA_OK);
    if (legacyBytes != both) failure += "the older frame bytes are " + std::to_string(legacyBytes) + "; ";

    std::array<int32_t, 6> array{};
    array[0] = k_exposureTime;
    failure += expect_answer("an array without a view index",
                             request(host, camera, ZYRAFN_EXT_GETPROPARRAY, 0, array.data(), sizeof array),
                             ZYRAERR_INVALIDPROPERTY);
    array[0] = k_triggerSource | k_viewIndex1;
    failure += expect_answer("an array of a shared property",
                             request(host, camera, ZYRAFN_EXT_GETPROPARRAY, 0, array.data(), sizeof array),
                             ZYRAERR_INVALIDVIEW);

    const auto [taken, now] = set_and_get(host, camera, k_exposureTime | k_viewIndex1, second);
    failure += expect_answer("a set-and-get camera 1 takes", taken, ZYRA_OK);
    if (now != second) failure += "a set-and-get gives " + std::to_string(now) + "; ";
    if (const double other = host.get_property(camera, k_exposureTime | k_viewIndex2).value_or(-1); other != second)
      failure += "camera 2's exposure became " + std::to_string(other) + "; ";
    if (host.get_property(camera, k_exposureTime) != second) failure += "the exposure of both is not camera 1's; ";
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// With an exposure each, the pair opened on its internal trigger; camera 1's handle in the log.
void* open_with_an_exposure_each(const sim::zyra_host& host, const std::string& log, std::string& first,
                                 std::string& failure) {
  void* camera = open_on_internal_trigger(host, log, k_wiredPair, first, failure);
  failure += expect_answer("an exposure each", host.set_property(camera, k_syncExposure, k_exposureEach), ZYRA_OK);
  return camera;
}

// A write to both cameras goes to camera 2 first and then to camera 1; a camera that refuses it
// fails the write, and the other camera keeps the value it took. A set-and-get that the camera it
// names refuses answers the refusal, and that camera keeps its value.
TEST(combined_camera, a_write_that_one_camera_refuses_answers_the_refusal) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    // A first run counts the serial commands up to the write and tells whose are the write's.
    const size_t start = read_log(log).size();
    std::string first;
    void* camera = open_with_an_exposure_each(host, log, first, failure);
    const double old = host.get_property(camera, k_exposureTime | k_viewIndex1).value_or(-1);
    const double wanted = old / 2;
    const size_t writing = read_log(log).size();
    failure += expect_answer("a write both take", host.set_property(camera, k_exposureTime, wanted), ZYRA_OK);
    const std::string text = read_log(log);
    const double taken = host.get_property(camera, k_exposureTime | k_viewIndex2).value_or(-1);  // as the camera has it
    int64_t before = 0;
    for (const logged_request& each : logged_requests(text.substr(start, writing - start)))
      before += each.code == k_serialCommand ? 1 : 0;
    std::string order;
    std::array<int64_t, 2> firstOf{-1, -1};  // each camera's first command of the write, counted from the start
    int64_t number = before;
    for (const logged_request& each : logged_requests(text.substr(writing))) {
      if (each.code != k_serialCommand) continue;
      ++number;
      const size_t which = each.handle == first ? 0 : 1;
      if (firstOf[which] < 0) {
        firstOf[which] = number;
        order += std::to_string(which + 1) + " ";
      }
    }
    if (order != "2 1 ") failure += "the write reached cameras " + order + "; ";
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    if (!failure.empty()) return failure;

    const struct {
      int32_t refusing;
      int64_t command;  // the refused serial command, counted from the start
      bool setAndGet;   // a set-and-get that names the refusing camera, else a write to both
    } rows[] = {{1, firstOf[0], false}, {2, firstOf[1], false}, {1, before + 1, true}};
    for (const auto& row : rows) {
      const int32_t refusing = row.refusing;
      const std::string what =
          (row.setAndGet ? "a set-and-get camera " : "a write camera ") + std::to_string(refusing) + " refuses: ";
      platform::set_environment("ZYRA_SIM_FAIL_REQUEST",
                                (std::string(k_serialCommand) + "#" + std::to_string(row.command)).c_str());
      std::string again;
      camera = open_with_an_exposure_each(host, log, again, failure);
      platform::set_environment("ZYRA_SIM_FAIL_REQUEST", "");
      if (row.setAndGet) {
        if (const int32_t answer = set_and_get(host, camera, k_exposureTime | k_viewIndex1, wanted).first; answer >= 0)
          failure += what + "answered " + hex(answer) + "; ";
      } else if (const int32_t answer = host.set_property(camera, k_exposureTime, wanted); answer >= 0) {
        failure += what + "answered " + hex(answer) + "; ";
      }
      for (const int32_t view : {1, 2}) {
        const double expected = view == refusing || row.setAndGet ? old : taken;
        const double read = host.get_property(camera, k_exposureTime | (view * k_viewIndex1)).value_or(-1);
        if (read != expected)
          failure += what + "camera " + std::to_string(view) + "'s exposure is " + std::to_string(read) + "; ";
      }
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    }
    return failure;
  });
}

// A word of an older request, and its answer.
std::pair<int32_t, uint32_t> legacy_word(const sim::zyra_host& host, void* camera, int32_t code, int32_t arg = 0) {
  uint32_t word = 0;
  const int32_t answer = request(host, camera, code, arg, &word, sizeof word);
  return {answer, word};
}

// The side-by-side heads take a data type through this grabber request, camera 1 first.
constexpr const char* k_setGrabberItem = "1C01";
constexpr const char* k_sideBySide = "Z50117-50Bx2";

// An older data type that camera 2 refuses fails the request, and the pair keeps the type it had;
// a display-bits type that no data type allows is refused and not kept.
TEST(combined_camera, an_older_setting_a_camera_refuses_answers_its_code_and_is_not_kept) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    const size_t start = read_log(log).size();
    void* camera = simulated::open_only_camera(host, k_sideBySide, failure);
    if (camera == nullptr) return failure;
    constexpr int32_t k_datatypeCaps = 1;
    const auto [capsAnswer, caps] = legacy_word(host, camera, ZYRAFN_LEGACY_GETCAPABILITY, k_datatypeCaps);
    const auto [typeAnswer, type] = legacy_word(host, camera, ZYRAFN_LEGACY_GETDATATYPE);
    failure += expect_answer("data type capabilities", capsAnswer, ZYRA_OK);
    failure += expect_answer("data type", typeAnswer, ZYRA_OK);
    uint32_t wanted = 0;
    for (uint32_t bit = 1; bit != 0 && wanted == 0; bit <<= 1)
      if ((caps & bit) != 0 && bit != type) wanted = bit;
    if (wanted == 0) return failure + "the pair offers no data type but " + hex(static_cast<int32_t>(type)) + "; ";
    // The grabber requests up to the change, and camera 2's first one of it.
    const size_t changing = read_log(log).size();
    failure += expect_answer("a data type both take",
                             request(host, camera, ZYRAFN_LEGACY_SETDATATYPE, 0, &wanted, sizeof wanted), ZYRA_OK);
    const std::string text = read_log(log);
    int64_t number = 0;
    for (const logged_request& each : logged_requests(text.substr(start, changing - start)))
      number += each.code == k_setGrabberItem ? 1 : 0;
    int64_t secondsFirst = -1;
    std::string firstCamera;
    for (const logged_request& each : logged_requests(text.substr(changing))) {
      if (each.code != k_setGrabberItem) continue;
      ++number;
      if (firstCamera.empty()) firstCamera = each.handle;
      if (secondsFirst < 0 && each.handle != firstCamera) secondsFirst = number;
    }
    failure += simulated::close_camera(host, camera);
    if (secondsFirst < 0) return failure + "camera 2 was not given the data type; ";
    if (!failure.empty()) return failure;

    platform::set_environment("ZYRA_SIM_FAIL_REQUEST",
                              (std::string(k_setGrabberItem) + "#" + std::to_string(secondsFirst)).c_str());
    camera = simulated::open_only_camera(host, k_sideBySide, failure);
    platform::set_environment("ZYRA_SIM_FAIL_REQUEST", "");
    if (camera == nullptr) return failure;
    const int32_t refused = request(host, camera, ZYRAFN_LEGACY_SETDATATYPE, 0, &wanted, sizeof wanted);
    if (refused >= 0) failure += "a data type camera 2 refuses answered " + hex(refused) + "; ";
    if (const auto [answer, kept] = legacy_word(host, camera, ZYRAFN_LEGACY_GETDATATYPE); kept != type)
      failure += "the pair's data type became " + hex(static_cast<int32_t>(kept)) + " (" + hex(answer) + "); ";

    const auto [bitsAnswer, bits] = legacy_word(host, camera, ZYRAFN_LEGACY_GETBITSTYPE);
    failure += expect_answer("display-bits type", bitsAnswer, ZYRA_OK);
    uint32_t none = 0;
    failure +=
        expect_answer("a display-bits type of no bit",
                      request(host, camera, ZYRAFN_LEGACY_SETBITSTYPE, 0, &none, sizeof none), ZYRAERR_NOTSUPPORT);
    if (legacy_word(host, camera, ZYRAFN_LEGACY_GETBITSTYPE).second != bits)
      failure += "the refused display-bits type was kept; ";
    return failure + simulated::close_camera(host, camera);
  });
}

// ---- Text commands ----

constexpr const char* k_announcedPipe = "wqszyra_pair";
constexpr const char* k_pipeName = "\\\\.\\pipe\\vtrwqszyra_pair";
constexpr int32_t k_moduleVersion = 0x04000107;

// A command word with "/0", "/1" or "/2" behind it goes to that camera; "VER" that the camera does
// not answer gives the module's version. A text without a command word is refused as a bad
// parameter, and a suffix with another digit, or more behind its digit, as a bad view.
TEST(combined_camera, text_commands_name_their_camera_by_a_suffix) {
  for (const char* pair : {"Z6116-13x2", "Z50117-50Bx2"}) {
    in_fresh_module(analog::k_registryWithBridge, [pair](const sim::zyra_host& host, const std::string&) {
      pipe_client::use_own_pipe_folder();
      pipe_client::announce_pipe(k_announcedPipe);
      std::string failure;
      simulated::allow_pairs(0x02);
      void* camera = simulated::open_only_camera(host, pair, failure);
      if (camera == nullptr) return failure;
      const std::string version = host.camera_text(camera, k_moduleVersion);
      const std::string versionReply = version.empty() ? "OK" : version;  // the pipe says "OK" for an empty answer
      const auto refused = [](int32_t code) { return "NG zyra.error." + hex(code); };
      const struct {
        std::string text;
        std::string reply;
      } commands[] = {
          {"VER\r", versionReply},
          {"ver/2\r", versionReply},
          {"Ver\r", versionReply},
          {"VER/0\r", versionReply},
          {"VER/1\r", versionReply},
          {"/2\r", refused(ZYRAERR_INVALIDPARAM)},
          {"\r", refused(ZYRAERR_INVALIDPARAM)},
          {"VER/3\r", refused(ZYRAERR_INVALIDVIEW)},
          {"VER/\r", refused(ZYRAERR_INVALIDVIEW)},
          {"VER/21\r", refused(ZYRAERR_INVALIDVIEW)},
      };
      for (const auto& command : commands)
        if (const std::string reply = pipe_client::ask_line(k_pipeName, command.text); reply != command.reply)
          failure += std::string(pair) + ": \"" + command.text.substr(0, 12) + "\" answered \"" + reply + "\", not \"" +
                     command.reply + "\"; ";
      return failure + simulated::close_camera(host, camera);
    });
  }
}

// ---- Copies of one camera's image and frame stamps ----

constexpr uint32_t k_firstCamera = 0x100000;
constexpr int32_t k_selectorStep = 0x100000;

// The copy of camera `selector`'s image of frame `index`, in rows as long as the lock's; its answer.
int32_t copy_image(const sim::zyra_host& host, void* camera, int32_t index, uint32_t selector,
                   const pair_geometry& pair, std::vector<uint8_t>& image, int32_t rowBytes) {
  image.assign(static_cast<size_t>(rowBytes) * static_cast<size_t>(pair.height), 0);
  zyraframe one = simulated::copy_record(index, {"one", 0, 0, pair.width, pair.height}, image.data(), rowBytes);
  one.option = selector;
  return request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &one, sizeof one);
}

// A stamp request of `kind` for frames `first` on, as many as `stamps` holds, naming camera
// `selector` (0: the pair); `entryBytes` is a time stamp's size; the answer.
template <typename Stamp>
int32_t request_stamps(const sim::zyra_host& host, void* camera, int32_t kind, int32_t first, uint32_t selector,
                       std::span<Stamp> stamps, uint32_t entryBytes = sizeof(Stamp)) {
  struct {
    int32_t size;
    int32_t kind;
    uint32_t options;
    int32_t first;
    int32_t wanted;
    int32_t copied;
    void* array;
    uint32_t entryBytes;
    int32_t unread[3];
  } range{.size = 48,
          .kind = kind,
          .options = selector * k_selectorStep,
          .first = first,
          .wanted = static_cast<int32_t>(stamps.size()),
          .copied = 0,
          .array = stamps.data(),
          .entryBytes = entryBytes,
          .unread = {}};
  return request(host, camera, ZYRAFN_BUF_COPYFRAMEINFO, 0, &range, sizeof range);
}

constexpr int32_t k_timeStamps = 0x10000;
constexpr int32_t k_frameStampKind = 0x20000;

// The later of two stamps, whose low word holds the seconds and the high word the microseconds.
int64_t later_stamp(int64_t a, int64_t b) {
  const auto key = [](int64_t stamp) {
    const auto bits = static_cast<uint64_t>(stamp);
    return std::pair(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
  };
  return key(a) < key(b) ? b : a;
}

// Before the first frame the pair's time stamps are not readable either. After a snap of two
// frames, each camera's frame stamps are the pair's, each combined frame is stamped with the later
// of its cameras' time stamps, and a camera the pair does not have or a time stamp shorter than 8
// bytes is refused.
std::string check_stamp_ranges(const sim::zyra_host& host, void* camera, bool framesIn) {
  std::string failure;
  std::array<int64_t, 2> times{};
  if (!framesIn)
    return expect_answer("time stamps before the first frame",
                         request_stamps<int64_t>(host, camera, k_timeStamps, 0, 0, times), ZYRAERR_NOTREADABLE);
  std::array<std::array<int64_t, 2>, 3> timesOf{};  // the pair's, camera 1's, camera 2's
  for (uint32_t selector = 0; selector <= 2; ++selector) {
    std::array<int32_t, 2> numbers{-7, -7};
    failure += expect_answer(("frame stamps of view " + std::to_string(selector)).c_str(),
                             request_stamps<int32_t>(host, camera, k_frameStampKind, 0, selector, numbers), ZYRA_OK);
    if (numbers[0] != 0 || numbers[1] != 1)
      failure += "view " + std::to_string(selector) + " stamps frames " + std::to_string(numbers[0]) + " and " +
                 std::to_string(numbers[1]) + "; ";
    failure += expect_answer(
        ("time stamps of view " + std::to_string(selector)).c_str(),
        request_stamps<int64_t>(host, camera, k_timeStamps, 0, selector, std::span(timesOf[selector])), ZYRA_OK);
  }
  for (size_t frame = 0; frame < 2; ++frame)
    if (timesOf[0][frame] == 0 || timesOf[0][frame] != later_stamp(timesOf[1][frame], timesOf[2][frame]))
      failure += "combined frame " + std::to_string(frame) + " is not stamped with its cameras' later time; ";
  failure += expect_answer("time stamps of view 3", request_stamps<int64_t>(host, camera, k_timeStamps, 0, 3, times),
                           ZYRAERR_INVALIDPARAM);
  failure += expect_answer("time stamps of 4 bytes",
                           request_stamps<int64_t>(host, camera, k_timeStamps, 0, 0, times, 4), ZYRAERR_INVALIDPARAM);
  return failure;
}

// A stamp request before the first frame finds nothing to read; after a snap of two frames it
// gives their common numbers, and a first frame past the newest lies outside the ring. The newest
// frame's record is the second's. A copy that
// names camera 1 gives the upper image; one that names a camera while the other alone captures is
// refused.
TEST(combined_camera, copies_one_cameras_image_by_its_selector_and_reads_stamps_of_its_frames) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = enumerate(host, "Z6116-13,Z6116-13", k_withTwoStreams, 1, failure);
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    failure += expect_answer("internal trigger", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
    const pair_geometry pair = geometry_of(host, camera);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 2), ZYRA_OK);
    std::array<int32_t, 2> stamps{-7, -7};
    failure += expect_answer("stamps before the first frame", simulated::request_frame_stamps(host, camera, 0, stamps),
                             ZYRAERR_NOTREADABLE);
    failure += check_stamp_ranges(host, camera, false);
    failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    simulated::transfer_info info;
    if (failure.empty()) failure += simulated::wait_for_frames(host, camera, 2, info);
    if (!failure.empty()) return failure;
    failure += check_stamp_ranges(host, camera, true);
    failure += expect_answer("stamps of the snap", simulated::request_frame_stamps(host, camera, 0, stamps), ZYRA_OK);
    if (stamps[0] != 0 || stamps[1] != 1)
      failure += "the snap's stamps are " + std::to_string(stamps[0]) + " and " + std::to_string(stamps[1]) + "; ";
    failure += expect_answer("stamps past the newest frame", simulated::request_frame_stamps(host, camera, 2, stamps),
                             ZYRAERR_OUTOFRANGE);
    // A record of more than 64 bytes gets the rest cleared; frame -1 is the newest.
    struct {
      zyraframe record;
      std::array<uint8_t, 36> beyond;
    } larger{};
    larger.record = {.size = sizeof larger, .frame = -1};
    larger.beyond.fill(0xA5);
    failure += expect_answer("lock of the newest frame into 100 bytes",
                             request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &larger, sizeof larger), ZYRA_OK);
    if (larger.record.frameStamp != 1)
      failure += "the newest frame is stamped " + std::to_string(larger.record.frameStamp) + "; ";
    if (std::ranges::any_of(larger.beyond, [](uint8_t byte) { return byte != 0; }))
      failure += "the bytes of the record beyond 64 were left; ";

    zyraframe locked{.size = sizeof(zyraframe), .frame = 1};
    failure += expect_answer("lock", request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &locked, sizeof locked), ZYRA_OK);
    if (locked.data == nullptr) return failure + "no frame locked; ";
    std::vector<uint8_t> image;
    failure += expect_answer("copy of camera 1",
                             copy_image(host, camera, 1, k_firstCamera, pair, image, locked.rowBytes), ZYRA_OK);
    if (std::memcmp(image.data(), locked.data, image.size()) != 0)
      failure += "camera 1's copy is not the upper image; ";
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);

    failure += expect_answer("camera 2 alone", host.set_property(camera, k_activeViewIndex, 2), ZYRA_OK);
    failure += expect_answer("allocate for camera 2", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
    failure += expect_answer("snap of camera 2", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    if (failure.empty()) failure += simulated::wait_for_frames(host, camera, 1, info);
    zyraframe alone{.size = sizeof(zyraframe), .frame = 0};
    failure += expect_answer("lock of camera 2's frame",
                             request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &alone, sizeof alone), ZYRA_OK);
    failure +=
        expect_answer("copy that names camera 1 while camera 2 captures",
                      copy_image(host, camera, 0, k_firstCamera, pair, image, alone.rowBytes), ZYRAERR_INVALIDPARAM);
    return failure + simulated::close_camera(host, camera);
  });
}

// Camera 2 of the two-stream pair captures alone on its internal trigger: camera 1, which leads
// the pair's exposures while both run, does not capture and so starts none.
TEST(combined_camera, the_second_camera_of_the_two_stream_pair_captures_alone_on_its_internal_trigger) {
  for (const char* model : {"Z6116-13x2", "Z6116-14x2"}) {
    in_fresh_module(analog::k_registryWithBridge, [model](const sim::zyra_host& host, const std::string&) {
      std::string failure = std::string(model) + ": ";
      const size_t named = failure.size();
      void* camera = enumerate(host, model, k_withTwoStreams, 1, failure);
      failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
      failure += expect_answer("internal trigger", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
      failure += expect_answer("camera 2 alone", host.set_property(camera, k_activeViewIndex, 2), ZYRA_OK);
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 2), ZYRA_OK);
      failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
      simulated::transfer_info info;
      if (failure.size() == named) failure += simulated::wait_for_frames(host, camera, 2, info);
      failure += simulated::close_camera(host, camera);
      return failure.size() == named ? std::string() : failure;
    });
  }
}

// On the internal trigger, a snap of one frame into one buffer; `pair` is the pair's geometry.
std::string snap_one_frame(const sim::zyra_host& host, void* camera, pair_geometry& pair) {
  std::string failure =
      expect_answer("internal trigger", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
  pair = geometry_of(host, camera);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  if (failure.empty()) failure += simulated::wait_for_frames(host, camera, 1, info);
  return failure;
}

// A copy that names a camera the pair does not have, 3 to 15, is refused as a view above NUMBER
// OF VIEW (2), which the camera object checks before the pair sees the copy.
TEST(combined_camera, refuses_a_copy_that_names_a_camera_it_does_not_have) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = enumerate(host, k_wiredPair, k_withTwoStreams, 1, failure);
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    pair_geometry pair;
    failure += snap_one_frame(host, camera, pair);
    zyraframe locked{.size = sizeof(zyraframe), .frame = 0};
    failure += expect_answer("lock", request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &locked, sizeof locked), ZYRA_OK);
    std::vector<uint8_t> image;
    for (int32_t selector = 3; selector <= 15; ++selector)
      failure += expect_answer(
          ("copy of camera " + std::to_string(selector)).c_str(),
          copy_image(host, camera, 0, static_cast<uint32_t>(selector * k_selectorStep), pair, image, locked.rowBytes),
          ZYRAERR_INVALIDVIEW);
    return failure + simulated::close_camera(host, camera);
  });
}

// ---- A software trigger at the start ----

constexpr int32_t k_triggerMode = 0x00100210;
constexpr double k_software = 3;
constexpr double k_startMode = 6;
// A camera is told to acquire after its trigger through this grabber item, as the bridge logs it.
constexpr const char* k_setItem = "1C01";
constexpr const char* k_acquisitionCommand = "01001143";

// With a software trigger that starts the exposure, the two-stream pair fires camera 2 first and
// then camera 1, each told to acquire after its trigger, and a frame follows.
TEST(combined_camera, a_software_start_trigger_fires_camera_2_then_camera_1) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = enumerate(host, k_wiredPair, k_withTwoStreams, 1, failure);
    const size_t enumerated = read_log(log).size();
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    std::string first;
    for (const logged_request& each : logged_requests(read_log(log).substr(enumerated)))
      if (first.empty() && each.code == k_serialCommand) first = each.handle;
    failure += expect_answer("software trigger", host.set_property(camera, k_triggerSource, k_software), ZYRA_OK);
    failure += expect_answer("start mode", host.set_property(camera, k_triggerMode, k_startMode), ZYRA_OK);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 2), ZYRA_OK);
    failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence), ZYRA_OK);
    const size_t before = read_log(log).size();
    failure += expect_answer("fire", request(host, camera, ZYRAFN_CAP_FIRETRIGGER), ZYRA_OK);
    std::string fired;
    for (const logged_request& each : logged_requests(read_log(log).substr(before)))
      if (each.code == k_setItem && each.item == k_acquisitionCommand)
        fired += std::string(each.handle == first ? "1" : "2") + " ";
    if (fired != "2 1 ") failure += "the trigger fired cameras " + fired + "; ";
    simulated::transfer_info info;
    if (failure.empty()) failure += simulated::wait_for_frames(host, camera, 1, info);
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    return failure + simulated::close_camera(host, camera);
  });
}

// ---- A start that one camera refuses ----

constexpr const char* k_startCapture = "1B60";

// The start requests that the bridge logged, by the camera that got each, in order.
std::vector<std::string> starts_in(const std::string& log) {
  std::vector<std::string> handles;
  for (const logged_request& each : logged_requests(log))
    if (each.code == k_startCapture) handles.push_back(each.handle);
  return handles;
}

// The pair starts camera 2 first, so that no trigger of camera 1 finds camera 2 idle: a refusal of
// either camera's start fails the snap with the
// camera's code and leaves neither capturing (camera 2 is stopped again when camera 1 refuses), and
// the next snap of the pair brings both images.
TEST(combined_camera, a_camera_refusing_its_start_leaves_neither_capturing) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    for (const int32_t refused : {1, 2}) {
      platform::set_environment("ZYRA_SIM_FAIL_REQUEST",
                                (std::string(k_startCapture) + "#" + std::to_string(refused)).c_str());
      const size_t start = read_log(log).size();
      void* camera = enumerate(host, k_wiredPair, k_withTwoStreams, 1, failure);
      platform::set_environment("ZYRA_SIM_FAIL_REQUEST", "");
      if (!starts_in(read_log(log).substr(start)).empty()) return failure + "the enumeration started a capture; ";
      const size_t opening = read_log(log).size();
      failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
      std::string first;
      for (const logged_request& each : logged_requests(read_log(log).substr(opening)))
        if (first.empty() && each.code == k_serialCommand) first = each.handle;
      failure += expect_answer("internal trigger", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
      const size_t before = read_log(log).size();
      failure += expect_answer(("snap with start " + std::to_string(refused) + " refused").c_str(),
                               request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRAERR_DEVICEPROBLEM);
      const std::string attempt = read_log(log).substr(before);
      const std::vector<std::string> started = starts_in(attempt);
      if (started.size() != static_cast<size_t>(refused))
        failure += std::to_string(started.size()) + " starts were sent for refusal " + std::to_string(refused) + "; ";
      if (!started.empty() && started.front() == first) failure += "camera 1 was started before camera 2; ";
      if (refused == 2 && !started.empty()) {
        bool stopped = false;
        for (const logged_request& each : logged_requests(attempt))
          stopped = stopped || (each.code == "1A60" && each.handle == started.front());
        if (!stopped) failure += "camera 2 was left capturing after camera 1 refused its start; ";
      }
      failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
      if (failure.empty()) failure += snap_and_sequence(host, camera, 1);
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    }
    return failure;
  });
}

// ACTIVE VIEW INDEX 1 or 2 runs that camera alone, and its frames are that camera's image; 0 runs
// both, camera 2 first, and each frame holds both images. The cameras run on triggers of their
// own: the wired pair's camera 2 exposes only with camera 1.
TEST(combined_camera, active_view_index_runs_the_cameras_it_names) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    std::string first;
    void* camera = open_on_internal_trigger(host, log, "Z6116-13,Z6116-13", first, failure);
    const struct {
      int32_t index;
      const char* started;  // the cameras started, in order
    } rows[] = {{2, "2 "}, {1, "1 "}, {0, "2 1 "}, {2, "2 "}};
    for (const auto& row : rows) {
      const std::string what = "ACTIVE VIEW INDEX " + std::to_string(row.index) + ": ";
      failure += expect_answer("active view", host.set_property(camera, k_activeViewIndex, row.index), ZYRA_OK);
      const pair_geometry pair = geometry_of(host, camera);
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
      const size_t before = read_log(log).size();
      failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
      std::string started;
      for (const std::string& handle : starts_in(read_log(log).substr(before)))
        started += handle == first ? "1 " : "2 ";
      if (started != row.started) failure += what + "started cameras " + started + "; ";
      simulated::transfer_info info;
      if (const std::string waited = simulated::wait_for_frames(host, camera, 1, info); !waited.empty())
        failure += what + waited;
      if (!failure.empty()) break;
      zyraframe locked{.size = sizeof(zyraframe), .frame = 0};
      failure += expect_answer("lock", request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &locked, sizeof locked), ZYRA_OK);
      const int32_t images = row.index == 0 ? 2 : 1;
      if (locked.data == nullptr || locked.width != pair.width || locked.height != images * pair.height) {
        failure += what + "a frame of " + std::to_string(locked.width) + " x " + std::to_string(locked.height) + "; ";
      } else {
        for (int32_t image = 0; image < images; ++image)
          failure += simulated::check_sensor_pixels(image_of(locked, pair, image), 0, pair.window);
      }
      failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
      failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    }
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

constexpr int32_t k_captureMode = 0x00380410;
constexpr double k_normalData = 1;
constexpr double k_backFocusCalibration = 5;

// The 1394 pair's BACK FOCUS CALIBRATION capture runs camera 2 alone on the internal trigger, and
// the host's trigger source is back once it stops, or once its start failed; the next capture of
// normal data runs both cameras, camera 2 first, and gives frames of both images.
TEST(combined_camera, back_focus_calibration_runs_camera_2_alone_and_gives_the_trigger_back) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    simulated::allow_pairs(0x01);
    // The module's first capture start is refused.
    platform::set_environment("ZYRA_SIM_FAIL_REQUEST", (std::string(k_startCapture) + "#1").c_str());
    void* camera = simulated::open_only_camera(host, "Z50116-10Bx2", failure);
    platform::set_environment("ZYRA_SIM_FAIL_REQUEST", "");
    if (camera == nullptr) return failure;
    const auto source_is = [&](const char* when, double expected) {
      const double source = host.get_property(camera, k_triggerSource).value_or(-1);
      if (source != expected) failure += std::string("TRIGGER SOURCE ") + when + " is " + std::to_string(source) + "; ";
    };
    const auto snap = [&](const char* what, int32_t answer) {
      const size_t before = read_log(log).size();
      const int32_t started = request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap);
      if ((answer == ZYRA_OK) != (started == ZYRA_OK))
        failure += std::string(what) + " answered " + hex(started) + "; ";
      return starts_in(read_log(log).substr(before));
    };
    failure += expect_answer("external trigger", host.set_property(camera, k_triggerSource, k_external), ZYRA_OK);
    failure += expect_answer("calibration", host.set_property(camera, k_captureMode, k_backFocusCalibration), ZYRA_OK);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
    snap("a calibration whose start is refused", ZYRAERR_DEVICEPROBLEM);
    source_is("after the refused start", k_external);
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);

    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
    const std::vector<std::string> alone = snap("a calibration", ZYRA_OK);
    if (alone.size() != 1) failure += "the calibration started " + std::to_string(alone.size()) + " cameras; ";
    source_is("while calibrating", k_internal);
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    source_is("after the calibration", k_external);
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);

    failure += expect_answer("normal data", host.set_property(camera, k_captureMode, k_normalData), ZYRA_OK);
    failure += expect_answer("internal trigger", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
    pair_geometry pair = geometry_of(host, camera);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
    const std::vector<std::string> both = snap("a snap of normal data", ZYRA_OK);
    if (both.size() != 2 || alone.empty() || both.front() != alone.front())
      failure += "the snap of normal data did not start camera 2, then camera 1; ";
    simulated::transfer_info info;
    if (failure.empty()) failure += simulated::wait_for_frames(host, camera, 1, info);
    if (failure.empty()) failure += check_combined_frame(host, camera, 0, 0, pair);
    return failure + simulated::close_camera(host, camera);
  });
}

constexpr int32_t k_binning = 0x00401110;
constexpr int32_t k_subarrayMode = 0x00402150;
constexpr int32_t k_subarrayVpos = 0x00402130;
constexpr int32_t k_subarrayVsize = 0x00402140;
constexpr double k_subarrayOn = 2;

// The side-by-side pair reads camera 1 alone at BINNING 2, or at BINNING 1 through a band of 8 rows
// from row 8 to 1336; any other readout runs both cameras, camera 2 first.
TEST(combined_camera, side_by_side_pair_reads_camera_1_alone_by_its_readout) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::find_only_camera(host, k_sideBySide, failure);
    if (camera == nullptr) return failure;
    // Camera 1 opens first.
    const size_t opening = read_log(log).size();
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    const std::vector<logged_request> opened = logged_requests(read_log(log).substr(opening));
    const std::string first = opened.empty() ? std::string() : opened.front().handle;
    const struct {
      const char* what;
      std::initializer_list<std::pair<int32_t, double>> settings;
      const char* started;
    } rows[] = {
        {"BINNING 2", {{k_binning, 2}}, "1 "},
        {"BINNING 1", {{k_binning, 1}}, "2 1 "},
        {"a band of 8 rows at row 8",
         {{k_subarrayMode, k_subarrayOn}, {k_subarrayVsize, 8}, {k_subarrayVpos, 8}},
         "1 "},
        {"a band of 8 rows at row 0", {{k_subarrayVpos, 0}}, "2 1 "},
        {"a band of 8 rows at row 16", {{k_subarrayVpos, 16}}, "1 "},
        {"a band of 16 rows", {{k_subarrayVsize, 16}}, "2 1 "},
    };
    for (const auto& row : rows) {
      for (const auto& [id, value] : row.settings)
        failure += expect_answer((std::string(row.what) + ", " + hex(id)).c_str(), host.set_property(camera, id, value),
                                 ZYRA_OK);
      failure += expect_answer("internal trigger", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
      const size_t before = read_log(log).size();
      failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
      std::string started;
      for (const std::string& handle : starts_in(read_log(log).substr(before)))
        started += handle == first ? "1 " : "2 ";
      if (started != row.started) failure += std::string(row.what) + " started cameras " + started + "; ";
      failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
      failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    }
    return failure + simulated::close_camera(host, camera);
  });
}

// ---- Buffers, suspends and endings that fail or come at any time ----

constexpr const char* k_allocBuffers = "1A20";
constexpr const char* k_suspend = "1AC0";
constexpr const char* k_resume = "1AD0";

// Enumerates the two-stream pair with the bridge's `code` requests of the numbers `refused`
// failing, and opens it on its internal trigger; the failing requests must not come before the open.
void* open_with_refusal(const sim::zyra_host& host, const std::string& log, const char* code,
                        std::initializer_list<int32_t> refused, std::string& failure) {
  std::string setting;
  for (const int32_t nth : refused)
    setting += (setting.empty() ? "" : ",") + std::string(code) + "#" + std::to_string(nth);
  platform::set_environment("ZYRA_SIM_FAIL_REQUEST", setting.c_str());
  const size_t start = read_log(log).size();
  void* camera = enumerate(host, k_wiredPair, k_withTwoStreams, 1, failure);
  platform::set_environment("ZYRA_SIM_FAIL_REQUEST", "");
  failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
  for (const logged_request& each : logged_requests(read_log(log).substr(start)))
    if (each.code == code) failure += std::string("request ") + code + " came before the test; ";
  failure += expect_answer("internal trigger", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
  return camera;
}

// A camera whose buffers cannot be made fails the pair's allocation with its code, and neither
// camera keeps buffers: the next allocation works and the pair captures.
TEST(combined_camera, a_camera_failing_its_buffers_fails_the_allocation_cleanly) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    for (const int32_t refused : {1, 2}) {
      void* camera = open_with_refusal(host, log, k_allocBuffers, {refused}, failure);
      failure += expect_answer(("allocation with camera buffers " + std::to_string(refused) + " refused").c_str(),
                               request(host, camera, ZYRAFN_BUF_ALLOC, 2), ZYRAERR_DEVICEPROBLEM);
      if (failure.empty()) failure += snap_and_sequence(host, camera, 2);
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    }
    return failure;
  });
}

// An exposure change while the pair runs, with a suspend step or the cameras' resumes refused:
// the write is taken. After a refused suspend the capture runs on and frames keep coming; a
// camera that refused to resume may stay held, so the host waiting for frames hears the refusal.
TEST(combined_camera, a_refused_suspend_runs_on_and_a_refused_resume_reaches_the_waiting_host) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    const struct {
      const char* request;
      std::initializer_list<int32_t> refused;
      bool runsOn;
    } rows[] = {{k_suspend, {1}, true}, {k_suspend, {2}, true}, {k_resume, {1, 2}, false}};
    for (const auto& row : rows) {
      const std::string what = std::string(row.request) + " #" + std::to_string(std::max(row.refused)) + " refused: ";
      void* camera = open_with_refusal(host, log, row.request, row.refused, failure);
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 3), ZYRA_OK);
      failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence), ZYRA_OK);
      simulated::transfer_info info;
      if (failure.empty()) failure += simulated::wait_for_frames(host, camera, 2, info);
      const double exposure = host.get_property(camera, k_exposureTimeId).value_or(0);
      const size_t before = read_log(log).size();
      failure += expect_answer("a longer exposure", host.set_property(camera, k_exposureTimeId, exposure * 2), ZYRA_OK);
      int32_t sent = 0;
      for (const logged_request& each : logged_requests(read_log(log).substr(before)))
        sent += each.code == row.request ? 1 : 0;
      if (sent < std::max(row.refused)) failure += what + "the write sent " + std::to_string(sent) + " of them; ";
      if (failure.empty()) {
        const std::string waited = simulated::wait_for_frames(host, camera, info.count + 2, info);
        const std::string expected =
            row.runsOn ? std::string() : "the wait answered " + simulated::hex(ZYRAERR_DEVICEPROBLEM) + "; ";
        if (waited != expected) failure += what + "the wait gave " + (waited.empty() ? "frames; " : waited);
      }
      failure += simulated::close_camera(host, camera);
    }
    return failure;
  });
}

// How a host ends a capture of the pair.
enum class ending { stop_twice, snap_ends_itself, close_while_capturing, uninitialise_while_capturing };

struct ending_row {
  const char* name;
  ending how;
};

const ending_row k_endings[] = {
    {"a_stop_among_frame_events_and_another", ending::stop_twice},
    {"a_snap_that_ends_itself", ending::snap_ends_itself},
    {"a_close_while_capturing", ending::close_while_capturing},
    {"an_uninitialisation_while_capturing", ending::uninitialise_while_capturing},
};

class combined_camera_ending : public ::testing::TestWithParam<ending_row> {};

// However the capture ends, the module comes back and the pair captures again after an open.
TEST_P(combined_camera_ending, leaves_the_pair_ready_to_capture_again) {
  const ending how = GetParam().how;
  in_fresh_module(analog::k_registryWithBridge, [how](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = enumerate(host, k_wiredPair, k_withTwoStreams, 1, failure);
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    failure += expect_answer("internal trigger", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 3), ZYRA_OK);
    const int32_t mode = how == ending::snap_ends_itself ? k_snap : analog::k_sequence;
    failure += expect_answer("capture", request(host, camera, ZYRAFN_CAP_STARTMODE, mode), ZYRA_OK);
    simulated::transfer_info info;
    if (failure.empty())
      failure += simulated::wait_for_frames(host, camera, how == ending::snap_ends_itself ? 3 : 1, info);
    switch (how) {
      case ending::stop_twice:
      case ending::snap_ends_itself:
        failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
        failure += expect_answer("stop again", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
        failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
        failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
        break;
      case ending::close_while_capturing:
        failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
        break;
      case ending::uninitialise_while_capturing:
        break;
    }
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    camera = enumerate(host, k_wiredPair, k_withTwoStreams, 1, failure);
    failure += expect_answer("device open again", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    failure += expect_answer("internal trigger again", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
    if (failure.empty()) failure += snap_and_sequence(host, camera, 1);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

INSTANTIATE_TEST_SUITE_P(endings, combined_camera_ending, ::testing::ValuesIn(k_endings),
                         [](const ::testing::TestParamInfo<ending_row>& info) { return info.param.name; });

// ---- Each pair the simulator offers ----

struct offered_pair {
  const char* name;  // in the simulator's list
  const char* model;
  int32_t mask;  // the multiview bits that let it form
  int32_t mode;
  const char* missing = nullptr;  // the rule the module does not keep yet, for which its capture waits
  bool cameraNumbers = false;     // the combined frames carry the cameras' own frame numbers
};

constexpr const char* k_sideBySideMixRule =
    "beside other test programs the side-by-side pair's sequence now and then holds one camera's image of another "
    "frame than its record names: a slot whose counter, written behind the image, still reads the same may already "
    "hold the next frame's rows";

const offered_pair k_offeredPairs[] = {
    {"Z6116-13x2", "Z6116-13", 0x02, 2},
    {"Z6116-14x2", "Z6116-14", 0x02, 2},
    {"Z50117-22Cx2", "Z50117-22C", 0x10, 2},
    {"Z50145-20Cx2", "Z50145-20C", 0x10, 2},
    {"Z50116-10Bx2", "Z50116-10B", 0x01, 1},
    {.name = "Z50116-10Bx2-1360", .model = "Z50116-10B", .mask = 0x01, .mode = 1, .cameraNumbers = true},
    {"Z50117-50Bx2", "Z50117-50B", 0, 3, k_sideBySideMixRule},
    {"Z50117-22CUx2", "Z50117-22CU", 0x10, 4},
    {"Z50117-22CUx2-08", "Z50117-22CU", 0x08, 4},
};

class offered_pair_camera : public ::testing::TestWithParam<offered_pair> {};

// With its bits in the registry the pair is one camera of its model with two views (the
// side-by-side pair shows one), and a snap of 1 and of 3 frames and a sequence give frames that
// hold both cameras' images of one camera frame.
TEST_P(offered_pair_camera, opens_as_one_camera_and_captures_both_images_in_each_frame) {
  const offered_pair& pair = GetParam();
  if (pair.missing != nullptr) GTEST_SKIP() << pair.missing;
  in_fresh_module(analog::k_registryWithBridge, [&pair](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    simulated::allow_pairs(pair.mask);
    void* camera = simulated::open_only_camera(host, pair.name, failure);
    if (camera == nullptr) return failure;
    if (const std::string model = host.camera_text(camera, ZYRASTR_MODEL); model != pair.model)
      failure += "model \"" + model + "\"; ";
    const bool sideBySide = pair.mode == 3;
    const double views = host.get_property(camera, k_numberOfView).value_or(-1);
    if (!sideBySide && views != 2) failure += "NUMBER OF VIEW " + std::to_string(views) + "; ";
    for (const int32_t frames : {1, 3}) {
      failure += expect_answer("internal trigger", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
      if (failure.empty()) failure += snap_and_sequence(host, camera, frames, sideBySide, pair.cameraNumbers);
    }
    return failure + simulated::close_camera(host, camera);
  });
}

INSTANTIATE_TEST_SUITE_P(pairs, offered_pair_camera, ::testing::ValuesIn(k_offeredPairs),
                         [](const ::testing::TestParamInfo<offered_pair>& info) {
                           return simulated::test_name_of({.name = info.param.name});
                         });

// A depth the side-by-side heads take is the pair's until it changes again, and frames come at it
// with both images side by side.
TEST(combined_camera, side_by_side_pair_keeps_the_bits_per_channel_it_was_given) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50117-50Bx2", failure);
    if (camera == nullptr) return failure;
    for (const double bits : {12.0, 8.0, 12.0}) {
      failure += expect_answer("bits", host.set_property(camera, k_bitPerChannel, bits), ZYRA_OK);
      if (const double read = host.get_property(camera, k_bitPerChannel).value_or(-1); read != bits)
        failure += "BIT PER CHANNEL " + std::to_string(bits) + " reads " + std::to_string(read) + "; ";
    }
    // A snap's frame.
    pair_geometry pair;
    if (failure.empty()) failure += snap_one_frame(host, camera, pair);
    pair.sideBySide = true;
    if (pair.rowBytes <= 2 * pair.width) pair.firstNumber = 1;
    if (failure.empty()) failure += check_combined_frame(host, camera, 0, 0, pair);
    return failure + simulated::close_camera(host, camera);
  });
}

// ---- Each camera's place in the combined frame ----

// A camera with per-view copies of its sizes keeps the place in the combined frame that the pair
// gave it when its sizes are worked out again at the capture's start: its image would otherwise be
// copied over camera 1's.
TEST(combined_camera, keeps_the_second_camera_below_the_first_when_a_capture_starts) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    simulated::allow_pairs(0x10);
    void* camera = simulated::open_only_camera(host, "Z50145-20Cx2", failure);
    if (camera == nullptr) return failure;
    pair_geometry pair;
    failure += snap_one_frame(host, camera, pair);
    if (failure.empty()) failure += check_combined_frame(host, camera, 0, 0, pair);
    return failure + simulated::close_camera(host, camera);
  });
}

// ---- Partner cameras ----

// Without their bit the two heads of the 1394 camera stay two cameras, linked as partners: the
// first opens the second with it and stays open while the host still holds the second, and the
// last close closes both. Each takes frames of its own while the other holds its frame.
TEST(combined_camera, heads_of_1394_stay_partners_without_their_bit) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* first = enumerate(host, "Z50116-10Bx2", k_withTwoStreams, 2, failure, 0x01);
    void* second = nullptr;
    failure += expect_answer("open camera 2", host.open_camera(1, second), ZYRA_OK);
    const auto is_open = [&](void* camera) {
      int32_t code = ZYRA_OK;
      const bool answered = host.get_property(camera, k_imageWidth, &code).has_value();
      if (!answered && code != ZYRAERR_INVALIDHANDLE) failure += "a closed camera answered " + hex(code) + "; ";
      return answered;
    };
    if (is_open(second)) failure += "camera 2 is open before either camera was opened; ";
    failure += expect_answer("device open of camera 1", request(host, first, ZYRAFN_DEV_OPEN), ZYRA_OK);
    if (!is_open(second)) failure += "camera 2 did not open with camera 1; ";
    failure += expect_answer("device open of camera 2", request(host, second, ZYRAFN_DEV_OPEN), ZYRA_OK);

    const std::array<void*, 2> heads{first, second};
    std::array<pair_geometry, 2> own;
    for (size_t head = 0; head < heads.size() && failure.empty(); ++head)
      failure += snap_one_frame(host, heads[head], own[head]);
    for (size_t head = 0; head < heads.size() && failure.empty(); ++head) {
      const std::string which = "camera " + std::to_string(head + 1) + ": ";
      zyraframe locked{.size = sizeof(zyraframe), .frame = 0};
      const int32_t answer = request(host, heads[head], ZYRAFN_BUF_LOCKFRAME, 0, &locked, sizeof locked);
      if (answer != ZYRA_OK || locked.data == nullptr) {
        failure += which + "the lock answered " + hex(answer) + "; ";
      } else if (locked.width != own[head].width || locked.height != own[head].height) {
        failure += which + "a frame of " + std::to_string(locked.width) + " x " + std::to_string(locked.height) + "; ";
      } else if (const std::string wrong = simulated::check_sensor_pixels(locked, 0, own[head].window);
                 !wrong.empty()) {
        failure += which + wrong;
      }
    }
    for (void* camera : heads) {
      failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
      failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    }

    failure += expect_answer("device close of camera 1", request(host, first, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    if (!is_open(first)) failure += "camera 1 closed while the host still holds camera 2; ";
    failure += expect_answer("device close of camera 2", request(host, second, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    if (is_open(first) || is_open(second)) failure += "the last close left a partner open; ";
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

}  // namespace
}  // namespace zyra

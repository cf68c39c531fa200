// A VEXA view on a grabber channel whose serial line leads to the simulated camera, with a clock
// that moves only when the driver sleeps. Besides the serial line the channel answers its
// information, texts and pixel formats from the fixture and logs every item the view sets.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bridge/grab_object.h"
#include "camera_line.h"
#include "frames/image_format.h"
#include "sim/cameras/vexa_camera.h"
#include "vexa/driver/vexa_view.h"
#include "zyra/bridge.h"

namespace zyra {

// Requests are told apart by the code in their header. Serial writes and serial reads go on to the
// simulated camera through m_line, reads of values and blocks are answered from the public members
// that a test fills in, and sets are only logged. A set never changes what a later get returns:
// after a set of an item, get_value still looks in `values` alone.
class simulated_channel final : public grabbase3 {
 public:
  explicit simulated_channel(sim::vexa_camera& camera) : m_line(camera) {}

  result call_grabproc(void* block) override {
    // The header is copied out first because its code decides which block type the untyped pointer
    // may be cast to.
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    switch (head.code) {
      case GRABREQ_SERIAL_COMMAND:
        return m_line.call_grabproc(block);
      case GRABREQ_GETBLOCK:
      // An exchange takes the same path as a plain get, since the pixel format probe reads the
      // caller's data before it answers.
      case GRABREQ_EXCHANGEBLOCK:
        return get_block(*static_cast<grab_block*>(block));
      case GRABREQ_GETVALUE:
        return get_value(*static_cast<grab_value*>(block));
      case GRABREQ_SETVALUE: {
        const auto& request = *static_cast<grab_value*>(block);
        setValues.emplace_back(request.item, request.value);
        return ZYRA_OK;
      }
      case GRABREQ_SETREAL: {
        const auto& request = *static_cast<grab_real*>(block);
        setReals.emplace_back(request.item, request.value);
        return ZYRA_OK;
      }
      default:
        // Only codes without a case above reach this check, so putting GRABREQ_SETVALUE, for
        // example, into refusedRequests has no effect.
        return refusedRequests.count(head.code) != 0 ? ZYRAERR_NOTSUPPORT : ZYRA_OK;
    }
  }
  void lock_bridge() override {}
  void unlock_bridge() override {}
  std::unique_ptr<grabbase3> open_subchannel(int32_t, int32_t) override { return nullptr; }
  bool matches_channel(const grabbase3*, int32_t) override { return false; }

  // The value that a set gave an item last; none when it was never set.
  std::optional<int32_t> last_set(int32_t item) const {
    // The log is searched from its end so that the newest set wins: after (5, 1) and (5, 2), item
    // 5 gives 2.
    for (auto it = setValues.rbegin(); it != setValues.rend(); ++it) {
      if (it->first == item) return it->second;
    }
    return std::nullopt;
  }

  // The default mask has bit 0x1, which setup_test_camera asks for, and lacks 0x10000000, which
  // setup_fake_camera asks for.
  grab_channel_info info{.feature_mask = 0x00333703};
  std::map<int32_t, std::string> texts{{GRABSTR_CAMERAID, "COM3:2"}, {GRABSTR_BUS, "SIMLINK"}};
  std::set<uint32_t> pixelFormats;  // the formats a probe accepts
  imageformat outputFormat{};       // what the grabber says it delivers
  std::map<int32_t, int32_t> values;
  std::vector<std::pair<int32_t, int32_t>> setValues;
  std::vector<std::pair<int32_t, double>> setReals;
  std::set<int32_t> refusedRequests;  // request codes the grabber refuses; any other succeeds

 private:
  result get_value(grab_value& request) const {
    const auto found = values.find(request.item);
    // An item that the test has not put into `values` is refused and the request's value stays as
    // it was.
    if (found == values.end()) return ZYRAERR_NOTSUPPORT;
    request.value = found->second;
    return ZYRA_OK;
  }
  result get_block(grab_block& request) {
    // Serial input arrives as a block item, so it is passed on here with the whole request and not
    // by its request code as serial commands are.
    if (request.item == GRABITEM_SERIAL_READ) return m_line.call_grabproc(&request);
    if (request.item == GRABITEM_CHANNEL_INFO) {
      // The shorter of the structure and the caller's length is copied, so a caller with a smaller
      // structure gets just its leading part.
      std::memcpy(request.data, &info, std::min<size_t>(sizeof info, static_cast<size_t>(request.length)));
      return ZYRA_OK;
    }
    if (request.item == GRABITEM_OUTPUT_PIXEL_FORMAT) {
      std::memcpy(request.data, &outputFormat,
                  std::min<size_t>(sizeof outputFormat, static_cast<size_t>(request.length)));
      return ZYRA_OK;
    }
    if (request.item == GRABITEM_PIXEL_FORMAT) {
      imageformat format{};
      // A whole imageformat is read whatever length the request gives, so the caller has to supply
      // one. Only its code is looked up in pixelFormats.
      std::memcpy(&format, request.data, sizeof format);
      return pixelFormats.count(format.code) != 0 ? ZYRA_OK : ZYRAERR_NOTSUPPORT;
    }
    if (const auto text = texts.find(request.item); text != texts.end()) {
      // One byte is kept for the closing zero: with a length of 4, "COM3:2" is cut to "COM". A
      // length of 0 or less counts as 1, so the zero is still written and the buffer needs at
      // least one byte.
      const size_t room = static_cast<size_t>(std::max(request.length, 1)) - 1;
      const size_t count = std::min(text->second.size(), room);
      std::memcpy(request.data, text->second.data(), count);
      static_cast<char*>(request.data)[count] = 0;
      return ZYRA_OK;
    }
    return ZYRAERR_NOTSUPPORT;
  }

  camera_line m_line;
};

// The view with the members that the tests look at.
class test_vexa_view final : public viewvexa {
 public:
  explicit test_vexa_view(pacing_clock clock) : viewvexa(std::move(clock)) {}
  using viewbase::m_apiLevel;
  using viewbase::m_captureFlags;
  using viewbase::m_changes;
  using viewbase::m_datatype;
  using viewbase::m_datatypeCaps;
  using viewbase::m_directCaptureBlock;
  using viewbase::m_driverWord;
  using viewbase::m_eventCaps;
  using viewbase::m_extCodes;
  using viewbase::m_frameBuffers;
  using viewbase::m_imageFormatCache;
  using viewbase::m_properties;
  using viewbase::m_textCameraId;
  using viewbase::m_textCameraVersion;
  using viewbase::m_textModel;
  using viewbase::m_textVendor;
  using viewbase::m_userBuffers;
  using viewgrab::m_orientationSupport;
  using viewgrab::m_sensorHeight;
  using viewgrab::m_sensorWidth;
  using viewgrab::m_viewFlags;
  static constexpr uint32_t k_mono16 = 0x10;

  // What the view hands its feature groups.
  group_context context() {
    // The view passes itself twice, as the view and as the facts, beside its own camera, commands
    // and change records.
    return {.camera = camera(),
            .commands = commands(),
            .sends = sends(),
            .properties = m_properties,
            .changes = m_changes,
            .view = *this,
            .facts = *this,
            .groups = &groups()};
  }
};

// A camera type that the tests set up: a 2048 x 2048 sensor on channel feature 0x1.
inline void setup_test_camera(vexa_camstate& camera) {
  camera.m_channelMask = 0x1;
  camera.set_sensor_size(2048, 2048);
}
inline void setup_fake_camera(vexa_camstate& camera) { camera.m_channelMask = 0x10000000; }

inline constexpr int32_t k_testType = 68;
inline constexpr int32_t k_fakeType = 145;
inline constexpr int32_t k_accessoryType = 58;
// This type has no row in k_testSetups.
inline constexpr int32_t k_unservedType = 3;
inline constexpr int32_t k_extendedParameterType = 30;
inline constexpr int32_t k_linkDepthType = 93;
inline constexpr model_setup_row k_testSetups[] = {
    {.type = k_testType, .setup = setup_test_camera},
    {.type = k_fakeType, .setup = setup_fake_camera},
    {.type = k_accessoryType, .setup = setup_test_camera},
    {.type = k_extendedParameterType, .setup = setup_test_camera},
    {.type = k_linkDepthType, .setup = setup_test_camera},
    {.type = 12, .setup = setup_test_camera},
    {.type = 59, .setup = setup_test_camera},
    {.type = 84, .setup = setup_test_camera},
    {.type = 102, .setup = setup_test_camera},
    {.type = 139, .setup = setup_test_camera},
};

// A camera that answers its name, its firmware, a shutter count and the normal mode letter.
inline const sim::vexa_model& plain_camera_model() {
  // The model is static because callers receive a reference to it, which has to outlive the call.
  static const sim::vexa_model model{.model = "Z6199-02",
                                     .firmware = "1.00",
                                     .commands = {{.name = "CAI T", .value = "Z6199-02", .readOnly = true},
                                                  {.name = "VER", .value = "1.00", .readOnly = true},
                                                  {.name = "SHT", .value = "100"},
                                                  {.name = "AMD", .value = "N"}}};
  return model;
}

struct vexa_view_fixture : ::testing::Test {
  explicit vexa_view_fixture(const sim::vexa_model& model, std::string_view firmware = {}) : camera(model, firmware) {}

  // With `own_setups`, the view chooses from the test's camera types; else from every served one.
  test_vexa_view& make_view(bool own_setups = true) {
    // Both clock functions work on the fixture's nowMs: a sleep of 50 ms returns at once and moves
    // the time from 0 to 50, so waits take no real time.
    view = std::make_unique<test_vexa_view>(
        pacing_clock{.now_ms = [this](bool) { return nowMs; }, .sleep_ms = [this](int64_t ms) { nowMs += ms; }});
    // The rows are handed over before the grabber is attached, so they are in place for all that
    // attaching starts.
    if (own_setups) view->use_setup_rows(k_testSetups);
    // A failed attach marks the test as failed but does not end it, and the view is still
    // returned.
    EXPECT_TRUE(view->attach_grabber(&channel, nullptr));
    return *view;
  }

  static camera_identity identity_of(std::string_view model, int32_t type, flags<ident_flag> announced) {
    // Zeroing first lets the copies below leave out a terminator: a name shorter than the field is
    // followed by zeros, and a longer one is cut to the field's size.
    camera_identity identity{};
    std::memcpy(identity.model, model.data(), std::min(model.size(), sizeof identity.model));
    std::memcpy(identity.version, "1.00", 4);
    identity.type = type;
    identity.typeFlags = static_cast<int32_t>(announced.value());
    return identity;
  }

  // The order of these members matters. The channel is built on the camera, and the view, declared
  // last, is destroyed first, while the channel and nowMs that it uses still exist.
  sim::vexa_camera camera;
  simulated_channel channel{camera};
  camera_options options = default_camera_options();
  int64_t nowMs = 0;
  std::unique_ptr<test_vexa_view> view;
};

}  // namespace zyra

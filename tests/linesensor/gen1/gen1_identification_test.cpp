#include "linesensor/gen1/identification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linesensor/gen1/commands/command_set.h"
#include "simulated_line_link.h"

namespace zyra {
namespace {

// A simulated camera of one model, its line and a fresh command set.
struct camera_on_line {
  explicit camera_on_line(std::string_view model, std::string_view firmware = {})
      : camera(*sim::find_line_sensor_model(model, firmware)) {}

  std::vector<std::string> bare_lines() const {
    std::vector<std::string> bare;
    for (const std::string& line : link.lines) bare.push_back(line.substr(0, line.size() - 1));
    return bare;
  }

  sim::line_sensor_camera camera;
  xcmdset set;
  camera_link link{camera};
  line_transport transport{set, link};
  line_identity identity;
};

TEST(gen1_identification, the_start_up_sequence_and_what_stops_it) {
  camera_on_line ready("Z50103-20EA");
  EXPECT_TRUE(init_device(ready.transport, ready.set, line_kind::z50103, false));
  EXPECT_EQ(ready.bare_lines(), (std::vector<std::string>{"SR", "SP", "TL", "IT"}));

  // The oldest model starts at its default rate.
  camera_on_line oldest("Z6149-08FC");
  EXPECT_TRUE(init_device(oldest.transport, oldest.set, line_kind::z6149, false));
  EXPECT_EQ(oldest.bare_lines(), (std::vector<std::string>{"SR", "SP", "TL", "SS416.7", "IT"}));

  camera_on_line busy("Z50103-20EA");
  busy.camera.set_status(k_lineStatusNotReady);
  EXPECT_FALSE(init_device(busy.transport, busy.set, line_kind::z50103, false));
  EXPECT_EQ(busy.link.lines.size(), 1u);

  camera_on_line refusing("Z50103-20EA");
  refusing.camera.inject_on("IT", sim::line_fault::nak);
  EXPECT_FALSE(init_device(refusing.transport, refusing.set, line_kind::z50103, false));

  // While a calibration runs the polled status stands; nothing asks for it again.
  camera_on_line calibrating("Z50103-20EA");
  calibrating.set.m_cmdSR.set_value(2);
  EXPECT_TRUE(init_device(calibrating.transport, calibrating.set, line_kind::z50103, true));
  EXPECT_EQ(calibrating.bare_lines().front(), "SP");
}

TEST(gen1_identification, camera_information_in_the_camera_order) {
  camera_on_line line("Z50103-20EA");
  const line_model found = viewxline_lookup_model("Z50103-20EA", "3.02.00");
  read_camera_info(line.transport, line.set, found.family, line.identity);
  EXPECT_EQ(line.bare_lines(), (std::vector<std::string>{"CT", "RR", "OT", "NS", "CB", "MR", "TL", "NR", "FR", "?CAI T",
                                                         "?CAI I", "?CAI V", "?CAI H"}));
  EXPECT_TRUE(line.set.m_cmdCT.is_readable());
  EXPECT_FALSE(line.set.m_cmdCT.is_writable());
  EXPECT_FALSE(line.set.m_cmdGN.is_available());  // no gain head
  EXPECT_EQ(line.set.m_cmdCAI.width(), 2048);
  EXPECT_EQ(line.identity.report.modelNumber, 16);
  EXPECT_EQ(line.set.m_cmdOE.region(1), (line_region{0, 2047}));
  fill_identity_texts(line.set, line.identity);
  EXPECT_EQ(line.identity.modelText, "Z50103-20EA with W6131-02");
  EXPECT_EQ(line.identity.cameraId, "S/N: 0012345");

  // A gain head has its gains and memories; a tapped model its taps, as many as its model says.
  camera_on_line gains("Z6129-32FC", "3.02.00");
  read_camera_info(gains.transport, gains.set, viewxline_lookup_model("Z6129-32FC", "3.02.00").family, gains.identity);
  EXPECT_TRUE(gains.set.m_cmdGN.is_readable());
  EXPECT_TRUE(gains.set.m_cmdRM.is_readable());
  EXPECT_FALSE(gains.set.m_cmdML.is_available());
  camera_on_line taps("Z50108-461", "3.04.00");
  read_camera_info(taps.transport, taps.set, viewxline_lookup_model("Z50108-461", "3.04.00").family, taps.identity);
  const std::vector<std::string> sent = taps.bare_lines();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "?CAI B"), 1);
  EXPECT_EQ(sent.back(), "PO3");
  EXPECT_TRUE(taps.set.m_cmdPY.is_read(3));
}

TEST(gen1_identification, refused_and_overlong_texts_stay_within_their_fields) {
  camera_on_line refused("Z50103-20EA");
  refused.camera.inject_on("NS", sim::line_fault::nak);
  refused.camera.inject_on("OT", sim::line_fault::nak);
  read_camera_info(refused.transport, refused.set, {}, refused.identity);
  fill_identity_texts(refused.set, refused.identity);
  EXPECT_EQ(refused.identity.cameraId, "S/N: 00000");
  EXPECT_EQ(refused.identity.modelText, "Z50103-20EA");
  EXPECT_TRUE(refused.set.m_cmdOT.is_empty());

  camera_on_line wordy("Z50103-20EA");
  wordy.camera.set_reply("OT", std::string(127, 'W'));
  wordy.camera.set_reply("NS", std::string(127, '7'));
  read_camera_info(wordy.transport, wordy.set, {}, wordy.identity);
  fill_identity_texts(wordy.set, wordy.identity);
  EXPECT_EQ(wordy.identity.modelText.size(), line_identity::k_modelTextMax);
  EXPECT_TRUE(wordy.identity.modelText.starts_with("Z50103-20EA with WWW"));
  EXPECT_EQ(wordy.identity.cameraId, "S/N: " + std::string(26, '7'));
}

TEST(gen1_identification, the_model_text_gives_divisor_pitch_and_bits) {
  struct row {
    const char* model;
    const char* cb;
    const char* cai;  // the "?CAI I" answer, or none
    int32_t divisor;
    int32_t pitch;
    int32_t bits;
    const char* base;
  } rows[] = {
      {"Z50108-501", "2", nullptr, 1, 1, 8, ""},
      {"Z50108-503", "1", nullptr, 2, 1, 10, ""},
      {"Z50109-32FC", "0", nullptr, 2, 0, 12, ""},  // the two-unit model counts "CB" 0 as 12 bits
      {"Z6111-08FC", "0", nullptr, 2, 1, 12, "Z6111"},
      {"Z6111-08TA", "0", nullptr, 2, 4, 10, "Z6111"},
      {"Z50103-20EA", "0", "CAI I 14", 2, 0, 14, ""},
      {"Z6111", "0", nullptr, 2, 0, 0, ""},  // no "-": nothing to read
      {"Z6111ABCDEFGHIJKLMNOP-08FC", "0", nullptr, 2, 1, 12, "Z6111ABCDEFGHIJ"},
  };
  for (const row& r : rows) {
    xcmdset set;
    set.m_cmdCT.set_text(r.model);
    set.m_cmdCB.set_text(r.cb);
    set.m_cmdMR.set_text("16,1,0,10.0,511,512,10,50,5,1,0,2047,1,0");
    if (r.cai != nullptr) {
      set.m_cmdCAI.select_letter('I');
      ASSERT_TRUE(set.m_cmdCAI.parse_reply(r.cai).succeeded());
    }
    line_identity identity;
    parse_model_text(set, identity);
    EXPECT_EQ(identity.pixelDivisor, r.divisor) << r.model;
    EXPECT_EQ(identity.report.pitchCode, r.pitch) << r.model;
    EXPECT_EQ(identity.outputBits, r.bits) << r.model;
    EXPECT_EQ(identity.modelBase, r.base) << r.model;
  }
}

}  // namespace
}  // namespace zyra

#include <cstring>
#include <memory>
#include <optional>

#include "bridge/grab_object.h"
#include "frames/image_format.h"

namespace zyra {
namespace {

// A grabber that answers the device-buffer layout with its own values, or fails it.
class layout_grabber final : public grabbase3 {
 public:
  std::optional<std::array<int32_t, 4>> answer;  // none: the request fails
  std::array<int32_t, 4> asked{};

  result call_grabproc(void* request) override {
    grab_header head{};
    std::memcpy(&head, request, sizeof head);
    auto& block = *static_cast<grab_block*>(request);
    if (head.code != GRABREQ_GETBLOCK || block.item != GRABITEM_DEVICEBUFFER_LAYOUT || block.length != 16)
      return ZYRAERR_INVALIDPARAM;
    std::memcpy(asked.data(), block.data, sizeof asked);
    if (!answer.has_value()) return ZYRAERR_CAMERAREADFAIL;
    std::memcpy(block.data, answer->data(), sizeof *answer);
    return ZYRA_OK;
  }
  void lock_bridge() override {}
  void unlock_bridge() override {}
  std::unique_ptr<grabbase3> open_subchannel(int32_t, int32_t) override { return nullptr; }
  bool matches_channel(const grabbase3*, int32_t) override { return false; }
};

TEST(gen1_identification, the_grabber_narrows_the_line_counts) {
  const imageformat mono8{.code = pixelcode::mono8};
  struct row {
    const char* what;
    int32_t width;
    std::optional<std::array<int32_t, 4>> answer;
    int32_t header;
    line_count_limits expected;
  } rows[] = {
      {"echoed", 2048, std::array<int32_t, 4>{1, 7000, 1, 2048}, 0, {1, 7000, 1, 128}},
      {"narrowed", 2048, std::array<int32_t, 4>{2, 4000, 2, 2048}, 0, {2, 4000, 2, 128}},
      {"a wider answer keeps the model's", 2048, std::array<int32_t, 4>{1, 9000, 1, 2048}, 0, {1, 7000, 1, 128}},
      {"a header of one and a half rows", 2048, std::array<int32_t, 4>{1, 7000, 2, 2048}, 3072, {1, 6996, 2, 128}},
      {"a refused width has no rows", 0, std::array<int32_t, 4>{1, 7000, 1, 0}, 3072, {1, 7000, 1, 128}},
      {"a failed request", 2048, std::nullopt, 3072, {0, 0, 0, 128}},
  };
  for (const row& r : rows) {
    xcmdset set;
    set.m_sensorWidth = r.width;
    set.m_lines = {1, 7000, 1, 128};
    layout_grabber grabber;
    grabber.answer = r.answer;
    negotiate_line_counts(grabber, set, mono8, r.header);
    EXPECT_EQ(grabber.asked, (std::array<int32_t, 4>{1, 7000, 1, r.width})) << r.what;
    EXPECT_EQ(set.m_lines.min, r.expected.min) << r.what;
    EXPECT_EQ(set.m_lines.max, r.expected.max) << r.what;
    EXPECT_EQ(set.m_lines.step, r.expected.step) << r.what;
  }
  // A model without line counts asks nothing.
  xcmdset none;
  layout_grabber grabber;
  negotiate_line_counts(grabber, none, mono8, 0);
  EXPECT_EQ(grabber.asked, (std::array<int32_t, 4>{}));
}

}  // namespace
}  // namespace zyra

#include "viewcore/toolkit/view_identity.h"

namespace zyra {
namespace {

TEST(gen1_identification, property_levels_from_the_channel_key_and_the_firmware) {
  struct row {
    std::optional<int32_t> enable;
    std::optional<int32_t> disable;
    int32_t module;
    int32_t level;
  } rows[] = {
      {1, std::nullopt, 220, 310},
      {250, std::nullopt, 310, 250},
      {200, std::nullopt, 310, 220},
      {0, 1, 310, 220},
      {0, 0, 250, 250},
      {std::nullopt, 1, 400, 310},
      {std::nullopt, std::nullopt, 0, 220},
  };
  for (const row& r : rows)
    EXPECT_EQ(channel_api_level({.enable = r.enable, .disable = r.disable}, r.module), r.level)
        << r.enable.value_or(-1) << " " << r.disable.value_or(-1) << " " << r.module;
  xcmdset set;
  set.m_minApiLevel = xcmdset::k_minApiLevel;
  set.m_modelApiLevel = xcmdset::k_apiLevel320;
  EXPECT_EQ(opened_api_level(320, set), 320);
  EXPECT_EQ(opened_api_level(250, set), 310);
  set.m_modelApiLevel = 0;  // older firmware
  EXPECT_EQ(opened_api_level(320, set), 310);
}

}  // namespace
}  // namespace zyra

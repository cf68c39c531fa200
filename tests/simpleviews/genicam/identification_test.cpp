// Who the camera is: its options, identity texts, whether its model is driven here, and the
// defaults its open restores.
#include "simpleviews/genicam/identification.h"

#include "../../viewcore/test_view.h"
#include "base/camera_options.h"
#include "genicam_fixture.h"

namespace zyra {
namespace {

using test::genicam_camera;

TEST(genicam_models, only_the_known_models_are_accepted) {
  struct model_case {
    std::string model;
    bool accepted;
  };
  // The comparison is exact where it matters: a printable character too many, as in
  // "Z50178-10E03X", rejects the model, and so does a shortened ending such as "040E7" for
  // "040E07". A trailing control byte, as in the ninth row, does not count against it.
  const model_case cases[] = {
      {"Z50203-040E07", true},
      {"Z50178-10E03", true},
      {"Z50178-10E04", true},
      {"Z50203-040E-50", true},
      {"Z50203-040E7", false},
      {"Z50203-040E-5", false},
      {"Z50178-10E03X", false},
      {"Z50178-10E05", false},
      {std::string("Z50178-10E03") + '\x01', true},
      {"", false},
  };
  for (const model_case& c : cases) EXPECT_EQ(genicam_is_accepted_model(c.model), c.accepted) << c.model;
}

TEST_F(genicam_camera, identity_comes_from_the_bridge_and_the_camera) {
  testing::test_view view;
  genicam_identity identity;
  identity.read(view, m_grabber, true);
  EXPECT_EQ(identity.model(), "Z50178-10E03");
  EXPECT_STREQ(view.m_textModel, "Z50178-10E03");
  EXPECT_STREQ(view.m_textCameraVersion, "1.02");  // the build words are cut behind a GenICam bridge
  EXPECT_STREQ(view.m_textCameraId, "S/N: 123456");

  genicam_identity plain;
  // The last argument alone differs from the first read. Without the bridge the version text keeps
  // its build words.
  plain.read(view, m_grabber, false);
  EXPECT_STREQ(view.m_textCameraVersion, "1.02 build 7");

  // A long id is cut so that the prefix and the id fit the buffer.
  m_device.set_text("DeviceID", std::string(70, '7'));
  // The prefix takes 5 characters and 58 of the 70 digits are kept. That makes 63, or 64 with the
  // terminating zero.
  genicam_identity long_id;
  long_id.read(view, m_grabber, true);
  EXPECT_EQ(std::string(view.m_textCameraId), "S/N: " + std::string(58, '7'));
}

TEST(genicam_identity_texts, a_camera_without_features_keeps_the_view_texts) {
  test::genicam_grabber grabber({});
  testing::test_view view;
  const char* model_before = view.m_textModel;
  genicam_identity identity;
  identity.read(view, grabber, true);
  // EXPECT_EQ on character pointers compares addresses, not letters, so this checks that the view
  // still refers to the same text as before the read.
  EXPECT_EQ(view.m_textModel, model_before);
  EXPECT_TRUE(identity.model().empty());
  EXPECT_FALSE(genicam_is_accepted_model(identity.model()));
}

TEST_F(genicam_camera, options_choose_the_memory_window_and_the_primary_buffer) {
  camera_options options{};
  genicam_device_setup setup;
  genicam_take_options(m_grabber, options, true, setup);
  EXPECT_EQ(setup.memory.size, 0);  // without the device-memory option the camera is not asked
  EXPECT_EQ(m_grabber.count_item(GRABREQ_SETVALUE, GRABITEM_PRIMARYBUFFER_BYTES), 0);
  EXPECT_TRUE(setup.deviceFlags.has(genicam_device_flag::genicam_bridge));
  EXPECT_FALSE(setup.deviceFlags.has(genicam_device_flag::show_primary_buffer_bytes));

  options.m_flags6 |= camera_flags6::device_memory_access;
  options.m_flags8 |= camera_flags8::visible_primarybuffer_totalbytes;
  options.m_initializePrimarybufferTotalbytes = 1 << 20;
  // A fresh setup is used, so nothing left by the first call can satisfy the checks below.
  genicam_device_setup chosen;
  genicam_take_options(m_grabber, options, true, chosen);
  EXPECT_EQ(chosen.memory.base, 4);
  EXPECT_EQ(chosen.memory.size, 4096);
  EXPECT_EQ(chosen.memory.unit, 4);
  EXPECT_TRUE(chosen.deviceFlags.has(genicam_device_flag::show_primary_buffer_bytes));
  // The option's 1,048,576 bytes must reach the grabber itself; the flag above only records that
  // the value is to be shown.
  EXPECT_EQ(m_grabber.values[GRABITEM_PRIMARYBUFFER_BYTES], 1 << 20);
}

TEST_F(genicam_camera, defaults_and_configuration_mode) {
  // Width is moved off its default first. Otherwise 4096 below would not show that the command had
  // an effect.
  m_device.set_number("Width", 100);
  EXPECT_TRUE(genicam_restore_defaults(m_grabber));
  EXPECT_EQ(m_device.executed("PlrSetDefault"), 1);
  EXPECT_EQ(m_device.number("Width"), 4096);
  EXPECT_FALSE(genicam_is_configured(m_grabber));
  EXPECT_EQ(genicam_read_stop_mode(m_grabber), genicam_stop_mode::clear_buffer);

  test::genicam_grabber configuring(sim::genicam_device::configuration_mode("Z50203-040E-50"));
  EXPECT_TRUE(genicam_is_configured(configuring));
  EXPECT_EQ(genicam_read_stop_mode(configuring), genicam_stop_mode::plain);
  // With the command feature gone, restoring has nothing to execute and must report failure
  // instead of passing silently.
  configuring.device.remove("PlrSetDefault");
  EXPECT_FALSE(genicam_restore_defaults(configuring));
}

}  // namespace
}  // namespace zyra

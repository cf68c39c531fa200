/*
 * Checks how readout windows are worked out, how a full frame is restored and how the binning is
 * read. The window tests take a sensor model by type number, change its mode records and command
 * ranges, and compare the answer's code and, where it matters, the window. The restore tests drive
 * a transport against a simulated camera, whose log shows which commands went out and in what
 * order, while fake properties supply the binning and record the subarray switch.
 */
#include "flatpanel/readout_window.h"

#include <gtest/gtest.h>

#include <memory>

#include "flatpanel/models/sensor_types.h"
#include "panel_stand_in.h"

namespace zyra {
namespace {

// Answers from plain fields that a test sets; subarrayOff is raised only by set_subarray_off, so
// it shows whether a call got that far.
class fake_properties : public readout_properties {
 public:
  int32_t binning_value() override { return binning; }
  int32_t sensor_mode_value() override { return mode; }
  bool is_building() override { return building; }
  void set_subarray_off() override { subarrayOff = true; }

  int32_t binning = 1;
  int32_t mode = k_mode_area;
  bool building = false;
  bool subarrayOff = false;
};

std::unique_ptr<fpssensorinfo> sensor_of(int32_t type) {
  std::unique_ptr<fpssensorinfo> sensor = create_sensor_model(type, 0, memory_code::none);
  EXPECT_NE(sensor, nullptr) << type;
  sensor->save_defaults();
  return sensor;
}

// Every record of the sensor with the same vertical geometry.
void set_vertical(fpssensorinfo& sensor, int32_t top, int32_t height, int32_t bottom) {
  for (fpsmoderecord& record : sensor.m_modeTable) {
    record.m_marginTop = top;
    record.m_height = height;
    record.m_marginBottom = bottom;
  }
}

TEST(fps_readout_window, fdv_reads_from_the_middle_line_out) {
  std::unique_ptr<fpssensorinfo> sensor = sensor_of(253);
  set_vertical(*sensor, 0, 1000, 0);
  for (int32_t i = 0; i < fcmd_FDHV::k_entries; ++i) sensor->m_commands.m_FDV.set_range(i, 0, 1000, 0);
  struct window_case {
    int32_t y, h;
    result answer;
    fps_window window;
  } cases[] = {
      {100, 200, 1, {100, 200, 200, 200}}, {600, 200, 1, {200, 100, 200, 200}}, {400, 300, 1, {300, 0, 200, 200}},
      {450, 100, 1, {450, 0, 50, 50}},     {300, 250, 1, {300, 0, 200, 200}},   {900, 200, ZYRAERR_INVALIDSUBARRAY, {}},
  };
  for (const window_case& c : cases) {
    SCOPED_TRACE(c.y);
    fps_window window{};
    EXPECT_EQ(calc_fdv_window(*sensor, c.y, c.h, window).code(), c.answer.code());
    EXPECT_EQ(window, c.window);
  }
  // The window command's own limits.
  sensor->m_commands.m_FDV.set_range(2, 0, 100, 0);
  fps_window window{};
  // The same lines passed in the table above; only the range of entry 2 is smaller now.
  EXPECT_EQ(calc_fdv_window(*sensor, 100, 200, window).code(), ZYRAERR_INVALIDSUBARRAY);
}

TEST(fps_readout_window, fdh_adds_the_left_margin) {
  std::unique_ptr<fpssensorinfo> sensor = sensor_of(253);
  for (fpsmoderecord& record : sensor->m_modeTable) record.m_marginLeft = 8;
  for (int32_t i = 0; i < fcmd_FDHV::k_entries; ++i) sensor->m_commands.m_FDH.set_range(i, 0, 2048, 0);
  fps_window window{};
  EXPECT_EQ(calc_fdh_window(*sensor, 0, 1024, window).code(), 1);
  EXPECT_EQ(window, (fps_window{8, 8, 1024, 1024}));
  EXPECT_EQ(calc_fdh_window(*sensor, 1100, 1024, window).code(), ZYRAERR_INVALIDSUBARRAY);
  std::unique_ptr<fpssensorinfo> without = sensor_of(151);
  EXPECT_EQ(calc_fdh_window(*without, 0, 16, window).code(), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(calc_fdv_window(*without, 0, 16, window).code(), ZYRAERR_NOTSUPPORT);
}

// A flexible-area panel behind the stand-in line, its SMD taking N and S besides A.
struct restore_fixture {
  restore_fixture()
      : sensor(sensor_of(223)),
        camera(*sim::find_flat_panel_model("Z50162DK-41")),
        link(camera),
        transport(
            link, sensor->m_commands, changes, [] { return 0U; }, [](int64_t) {}) {
    sensor->m_commands.m_SMD.add_allowed("NS");
  }
  // Members are initialised in the order declared here, and it matters: link is built on camera,
  // and transport on link, changes and the sensor's commands. Destruction runs the other way, so
  // transport goes before what it refers to.
  std::unique_ptr<fpssensorinfo> sensor;
  sim::flat_panel_camera camera;
  test::panel_stand_in link;
  change_groups changes;
  fps_transport transport;
  fake_properties properties;
};

TEST(fps_readout_window, full_frame_after_an_even_binning) {
  restore_fixture f;
  fpscommandset& c = f.sensor->m_commands;
  ASSERT_TRUE(c.m_SPX.is_supported());
  ASSERT_TRUE(c.m_FHW.is_supported());
  c.m_SMD.set_current('N');
  f.properties.binning = 2;
  // A narrower frame widens from its default offset: offset first.
  c.m_FHW.set_current(512);
  c.m_FHO.set_current(100);
  // The vertical size is already at its default and needs no command; only the offset of 4
  // differs, so one vertical command is expected.
  c.m_FVW.set_current(c.m_FVW.get_default());
  c.m_FVO.set_current(4);
  EXPECT_EQ(restore_fps_fullframe(*f.sensor, f.transport, f.properties).code(), 1);
  const std::string fho = "FHO " + std::to_string(c.m_FHO.get_default());
  const std::string fhw = "FHW " + std::to_string(c.m_FHW.get_default());
  const std::string fvw = "FVW " + std::to_string(c.m_FVW.get_default());
  const std::string fvo = "FVO " + std::to_string(c.m_FVO.get_default());
  EXPECT_EQ(f.camera.log(), (std::vector<std::string>{"SMD S", fho, fhw, fvo}));
  EXPECT_TRUE(f.properties.subarrayOff);

  // A frame at least as wide as its default shrinks first; binning 1 wants N, which it has.
  f.camera.clear_log();
  f.properties.binning = 1;
  c.m_SMD.set_current('N');
  // Were the offset restored first, the frame would for a moment end 8 columns past the default
  // frame's end.
  c.m_FHW.set_current(c.m_FHW.get_default() + 8);
  c.m_FHO.set_current(0);
  EXPECT_EQ(restore_fps_fullframe(*f.sensor, f.transport, f.properties).code(), 1);
  EXPECT_EQ(f.camera.log(), (std::vector<std::string>{fhw, fho}));
}

TEST(fps_readout_window, full_frame_failures) {
  restore_fixture f;
  fpscommandset& c = f.sensor->m_commands;
  c.m_SMD.set_current('N');
  f.properties.binning = 2;
  // Binning 2 has to change the letter N, so the refusal meets the mode command, and the restore
  // ends with the handshake code before it reaches set_subarray_off.
  f.camera.inject_on("SMD", sim::panel_fault::refuse);
  EXPECT_EQ(restore_fps_fullframe(*f.sensor, f.transport, f.properties).code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_FALSE(f.properties.subarrayOff);
  EXPECT_EQ(f.camera.log().size(), 3U);

  std::unique_ptr<fpssensorinfo> without = sensor_of(151);
  EXPECT_EQ(restore_fps_fullframe(*without, f.transport, f.properties).code(), ZYRAERR_NOTIMPLEMENT);
}

TEST(fps_readout_window, binning_from_the_commands) {
  struct binning_case {
    int32_t type;
    char smd;  // 0: left alone
    int32_t spx, svb;
    int32_t property;
    // While building, the property's 4 is passed over and the binning switch decides: state 1
    // gives 2, state 0 gives 1.
    bool building;
    int32_t state2;
    int32_t code;
  } cases[] = {
      // SMD-driven: the letter and SPX; an echo "SPX 0" counts as 1.
      {253, 'S', 2, 0, 1, false, 0, 2},
      {253, 'S', 0, 0, 1, false, 0, 1},
      {253, 'N', 2, 0, 1, false, 0, 1},
      // Binned in its readout with SPX: SPX unless the letter is N.
      {223, 'A', 102, 0, 1, false, 0, 102},
      {223, 'N', 102, 0, 1, false, 0, 1},
      {223, 'A', 0, 0, 1, false, 0, 1},
      // Binned in its readout by SVB alone: 1 x v.
      {170, 0, 0, 2, 1, false, 0, 102},
      {170, 0, 0, 1, 1, false, 0, 1},
      // Binned by the grabber's switch: the property, when the sensor takes it.
      {156, 0, 0, 0, 4, false, 0, 4},
      {156, 0, 0, 0, 204, false, 0, 1},
      {156, 0, 0, 0, 4, true, 1, 2},
      {156, 0, 0, 0, 4, true, 0, 1},
  };
  for (const binning_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.code));
    std::unique_ptr<fpssensorinfo> sensor = sensor_of(c.type);
    fpscommandset& commands = sensor->m_commands;
    if (c.smd != 0) commands.m_SMD.set_current(c.smd);
    commands.m_SPX.set_current(c.spx);
    commands.m_SVB.set_current(c.svb);
    sensor->set_switchstate(k_binning_switch, c.state2);
    fake_properties properties;
    properties.binning = c.property;
    properties.building = c.building;
    // No case expects -5, so a call that leaves the code unwritten fails.
    int32_t code = -5;
    get_fps_binning(*sensor, properties, code);
    EXPECT_EQ(code, c.code);
  }
}

}  // namespace
}  // namespace zyra

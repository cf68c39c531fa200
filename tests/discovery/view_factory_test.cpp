// From a channel's kind, or a serial camera's model, to the creator of its driver.
#include "discovery/view_factory.h"

#include <gtest/gtest.h>

#include "base/module_context.h"
#include "tests/bridge/registry_fixture.h"
#include "tests/bridge/serial_camera_fixture.h"
#include "tests/discovery/driver_rows_fixture.h"
#include "zyra/host.h"

namespace zyra {
namespace {

// One scripted channel serves a whole test, while every query gets a fresh slot. Values, texts and
// replies set on the channel therefore last from one query to the next until a test changes them.
class ViewFactory : public test::interface_registry {
 protected:
  void SetUp() override {
    test::interface_registry::SetUp();
    test::g_calls.clear();
    // Without a camera present no creator is reached, whatever the kind.
    m_channel.values[GRABITEM_CAMERA_PRESENT] = 1;
  }
  // The recording drivers replace any table in the settings, and the slot is configured before it
  // is queried. The call list is read only after wait(), when the query has ended. A result of
  // none means that no creator was reached, or that more than one call has piled up since the last
  // clearing.
  std::optional<test::creator_call> query(int32_t kind, slot_settings settings = {}) {
    m_channel.values[GRABITEM_CAMERA_KIND] = kind;
    settings.drivers = &test::k_recordingDrivers;
    qThread_querycamera slot;
    slot.configure(settings);
    slot.query(m_path.c_str(), 0, &m_channel, nullptr);
    EXPECT_FALSE(slot.wait());  // the recording creators build nothing
    EXPECT_FALSE(slot.is_busy());
    return test::only_call();
  }

  test::serial_camera m_channel;
};

TEST_F(ViewFactory, ChannelKindsReachTheirDriversWithTheirOptions) {
  struct row {
    int32_t kind;
    driver_key key;
    bool withOptions;
  };
  // 0xD123 shows that the direct driver serves more than one kind, and that the creator is handed
  // the channel's kind unchanged.
  for (row r :
       {row{GRABKIND_DIRECT, driver_key::direct, false}, row{0xD123, driver_key::direct, false},
        row{GRABKIND_FLATPANEL, driver_key::flat_panel, true}, row{GRABKIND_LINESENSOR, driver_key::line_sensor, false},
        row{GRABKIND_IIDC_1394, driver_key::iidc_1394, true}, row{GRABKIND_SIMULATED, driver_key::simulated, false},
        row{GRABKIND_ANALOG, driver_key::analog, false}}) {
    test::g_calls.clear();
    const auto call = query(r.kind);
    ASSERT_TRUE(call.has_value()) << r.kind;
    EXPECT_EQ(call->key, r.key) << r.kind;
    EXPECT_EQ(call->kind, r.kind);
    EXPECT_EQ(call->withOptions, r.withOptions) << r.kind;
  }
}

// The kind is the same in every row, so the model text alone picks the driver.
TEST_F(ViewFactory, Iidc2ModelsChooseAmongTheIidc2Drivers) {
  struct row {
    const char* model;
    driver_key key;
  };
  for (row r : {row{"Z50147-51U", driver_key::iidc2}, row{"Z50207-3", driver_key::confocal_unit},
                row{"Z50122-1", driver_key::iidc2_line_sensor}, row{"X-1", driver_key::iidc2_usb3}}) {
    test::g_calls.clear();
    m_channel.texts[GRABSTR_MODEL] = r.model;
    const auto call = query(GRABKIND_IIDC2);
    ASSERT_TRUE(call.has_value()) << r.model;
    EXPECT_EQ(call->key, r.key) << r.model;
    EXPECT_EQ(call->model, r.model);
  }
}

TEST_F(ViewFactory, CoaxialAndGenicamChannelsNeedTheirChannelBits) {
  m_channel.texts[GRABSTR_MODEL] = "Z50173-01";
  EXPECT_FALSE(query(GRABKIND_COAXIAL).has_value());
  EXPECT_FALSE(query(GRABKIND_GENICAM).has_value());
  m_channel.featureMask = GRABCHANNEL_COAXIAL_IIDC2;
  // The refused queries above recorded nothing, so the list is still empty and needs no clearing
  // here.
  EXPECT_EQ(query(GRABKIND_COAXIAL)->key, driver_key::coaxial_line_sensor);
  test::g_calls.clear();
  m_channel.texts[GRABSTR_MODEL] = "Z50145-1";
  EXPECT_EQ(query(GRABKIND_COAXIAL)->key, driver_key::coaxial_iidc2);
  test::g_calls.clear();
  m_channel.featureMask = GRABCHANNEL_GENICAM;
  EXPECT_EQ(query(GRABKIND_GENICAM)->key, driver_key::genicam);
}

// The text is a list of name=value parts divided by "|", and case does not matter. The name is
// either "grabber" or the channel's own name and must match in full: for channel CH1 neither CH2
// nor GRABBERX counts, so the analog driver stays.
TEST_F(ViewFactory, OptionTextMakesChannelsDirect) {
  EXPECT_EQ(query(GRABKIND_ANALOG, {.enumerationText = "a=1|grabber=Direct"})->key, driver_key::direct);
  test::g_calls.clear();
  m_channel.texts[GRABSTR_CHANNEL_NAME] = "CH1";
  EXPECT_EQ(query(GRABKIND_ANALOG, {.enumerationText = "ch1=direct"})->key, driver_key::direct);
  test::g_calls.clear();
  EXPECT_EQ(query(GRABKIND_ANALOG, {.enumerationText = "CH2=DIRECT|GRABBERX=DIRECT"})->key, driver_key::analog);
  // An extended enumeration reads only the init option.
  test::g_calls.clear();
  // It is the presence of the pointer that makes the enumeration an extended one, so a value of 0
  // will do.
  const int32_t option = 0;
  EXPECT_EQ(query(GRABKIND_ANALOG, {.enumerationText = "grabber=direct", .extendedOptions = &option})->key,
            driver_key::analog);
  test::g_calls.clear();
  module_context::get().init().grabberOption = INITOPT_GRABBER_DIRECT;
  EXPECT_EQ(query(GRABKIND_ANALOG, {.extendedOptions = &option})->key, driver_key::direct);
  // The init options belong to the module and not to this fixture, so a value left here would make
  // channels of later tests direct.
  module_context::get().init().grabberOption = 0;
}

TEST_F(ViewFactory, AbsentCameraOrDriverGivesNoView) {
  m_channel.values[GRABITEM_CAMERA_PRESENT] = 0;
  EXPECT_FALSE(query(GRABKIND_ANALOG).has_value());
  m_channel.values[GRABITEM_CAMERA_PRESENT] = 1;
  // query() would put the recording drivers in place, so this slot is set up by hand with the
  // product table.
  qThread_querycamera slot;
  slot.configure({.drivers = &product_drivers()});
  m_channel.values[GRABITEM_CAMERA_KIND] = GRABKIND_USB;  // a driver the module does not have
  slot.query(m_path.c_str(), 0, &m_channel, nullptr);
  EXPECT_FALSE(slot.wait());
}

// Kind 0 sends the channel to the serial probe. The creator gets the bare model: "CAI T Z50171"
// with its carriage return arrives as "Z50171". The model class may also lead to a driver that a
// channel kind reaches, as Z50104-1 does with the flat panel.
TEST_F(ViewFactory, SerialCamerasAreProbedAndFollowTheirModelClass) {
  struct row {
    const char* reply;
    driver_key key;
    const char* model;
  };
  for (row r : {row{"CAI T Z50126-321\r", driver_key::serial_line_sensor_gen2, "Z50126-321"},
                row{"CAI T Z50104-1\r", driver_key::flat_panel, "Z50104-1"},
                row{"CAI T Z50171\r", driver_key::serial_special_registers, "Z50171"},
                row{"CAI T Z6115-12\r", driver_key::serial_vexa, "Z6115-12"}}) {
    test::g_calls.clear();
    m_channel.fixed["?CAI T"] = r.reply;
    const auto call = query(0);
    ASSERT_TRUE(call.has_value()) << r.reply;
    EXPECT_EQ(call->key, r.key) << r.reply;
    EXPECT_EQ(call->model, r.model);
    EXPECT_TRUE(call->withOptions);
  }
}

// Nothing is scripted, so every command times out. The query does not end there: the creator is
// still called, with an empty model.
TEST_F(ViewFactory, SilentSerialCameraStillGoesToTheVexaIdentification) {
  const auto call = query(0);
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->key, driver_key::serial_vexa);
  EXPECT_EQ(call->model, "");
}

TEST_F(ViewFactory, HiddenModelNeedsItsModuleOption) {
  m_channel.fixed["?CAI T"] = "CAI T Z6116-54A\r";
  EXPECT_FALSE(query(0).has_value());
  // The camera and its reply are the same as before; only the bit 0x200 lets the model through.
  const auto call = query(0, {.moduleOptions = 0x200});
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->key, driver_key::serial_vexa);
}

TEST_F(ViewFactory, CommandSetCameraIsAskedForItsChip) {
  m_channel.fixed["?CAI T"] = "CAI T CMOS-AIS-001\r";
  m_channel.fixed["?CHP"] = "CHP A7\r";
  const auto call = query(0);
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->key, driver_key::serial_command_set);
  // The creator gets the reply without the echoed command name and the carriage return: "CHP A7"
  // becomes "A7".
  EXPECT_EQ(call->commandReply, "A7");
}

TEST_F(ViewFactory, SerialLineSensorKindAndAllLineSensorsSkipTheProbe) {
  const auto call = query(2);
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->key, driver_key::serial_line_sensor);
  EXPECT_TRUE(call->lineSensorFromKind);
  // No command was sent at all, so the choice rests on the kind alone.
  EXPECT_TRUE(m_channel.log.empty());
  test::g_calls.clear();
  // Here the kind is 0 and the setting marks the channel, so the creator is told that the line
  // sensor does not follow from the kind.
  const auto marked = query(0, {.allLineSensors = true});
  ASSERT_TRUE(marked.has_value());
  EXPECT_FALSE(marked->lineSensorFromKind);
}

}  // namespace
}  // namespace zyra

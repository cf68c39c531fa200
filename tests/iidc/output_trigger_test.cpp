// Output triggers: the connectors and strobe channels the registers report, the state each
// channel starts from, the properties offered from them, and their writes.
#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <vector>

#include "iidc_fixture.h"
#include "zyra/errors.h"

namespace zyra::test {
namespace {

constexpr uint32_t k_channels = 0x1200;
constexpr uint32_t k_polarity = 0x1400;
constexpr uint32_t k_strobeControl = 0x1500;
constexpr uint32_t k_connector = 0x1530;
constexpr uint32_t k_delay = 0x1588;
constexpr uint32_t k_period = 0x1598;

class output_triggers : public iidc_view_test {
 protected:
  void refresh() { ASSERT_TRUE(m_view->update_properties().succeeded()); }
  uint32_t reg(uint32_t offset) { return m_grabber->camera.reg(offset).value_or(0xDEADBEEF); }
  float real(uint32_t offset) { return std::bit_cast<float>(reg(offset)); }
  zyra_property& of_connector(uint32_t first, int32_t n) { return device(first + static_cast<uint32_t>(n)); }
};

TEST_F(output_triggers, channels_start_negative_at_their_shortest_delay) {
  open(model_row("Z6116-23B", "1.10"));
  EXPECT_EQ(value(prop_id::number_of_output_trigger_connector), 1);
  EXPECT_EQ(reg(k_polarity) & 0x01000000u, 0u);
  EXPECT_EQ(reg(k_strobeControl), 0x40000000u);
  EXPECT_EQ(real(k_delay), 0.0f);
  EXPECT_EQ(real(k_period), 0.001f);  // at least a millisecond
  EXPECT_EQ(reg(k_connector), 0u);    // source EXPOSURE, kind LOW
  EXPECT_EQ(listed(of_connector(prop_index::output_trigger_source, 0)), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(listed(of_connector(prop_index::output_trigger_kind, 0)), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  zyra_property& period = of_connector(prop_index::output_trigger_period, 0);
  EXPECT_DOUBLE_EQ(period.get_default(), static_cast<double>(0.001f));
  EXPECT_FALSE(of_connector(prop_index::output_trigger_delay, 0).get_attribute().has(prop_attr::effective));
  // An external trigger may be passed on.
  ASSERT_EQ(set(prop_id::trigger_source, propvalue::trigger_source::external), ZYRA_OK);
  refresh();
  EXPECT_EQ(listed(of_connector(prop_index::output_trigger_source, 0)), (std::vector<int32_t>{1, 2, 3, 6}));
}

TEST_F(output_triggers, writes_go_to_their_fields) {
  open(model_row("Z6116-23B", "1.10"));
  ASSERT_EQ(write(prop_index::output_trigger_kind, 3), ZYRA_OK);
  EXPECT_EQ(reg(k_connector) & 0xF, 2u);
  refresh();
  EXPECT_TRUE(of_connector(prop_index::output_trigger_delay, 0).get_attribute().has(prop_attr::effective));
  ASSERT_EQ(write(prop_index::output_trigger_source, 2), ZYRA_OK);  // READOUT END
  EXPECT_EQ((reg(k_connector) >> 16) & 0xF, 3u);
  ASSERT_EQ(write(prop_index::output_trigger_polarity, 2), ZYRA_OK);
  EXPECT_NE(reg(k_polarity) & 0x01000000u, 0u);
  ASSERT_EQ(write(prop_index::output_trigger_delay, 0.002), ZYRA_OK);
  EXPECT_EQ(real(k_delay), 0.002f);
  // The same delay again is not written; a refused one leaves the property as it was.
  const size_t writes = writes_to(m_grabber->camera, k_delay).size();
  ASSERT_EQ(write(prop_index::output_trigger_delay, 0.002), ZYRA_OK);
  EXPECT_EQ(writes_to(m_grabber->camera, k_delay).size(), writes);
  m_grabber->camera.fail_write(k_delay, 1, ZYRAERR_NOCONNECTION);
  EXPECT_EQ(write(prop_index::output_trigger_delay, 0.004), ZYRAERR_NOCONNECTION);
  EXPECT_NEAR(of_connector(prop_index::output_trigger_delay, 0).get_value(), 0.002, 1e-9);
}

TEST_F(output_triggers, a_head_pair_has_three_connectors_with_base_sensors) {
  open(model_row("Z50116-10B/1"));
  EXPECT_EQ(value(prop_id::number_of_output_trigger_connector), 3);
  EXPECT_EQ(m_view->m_strobeChannelCount, 1);
  // Kinds EXPOSURE, PROGRAMABLE and TRIGGER READY, and base sensors ANY VIEW, ANY VIEW, ALL VIEWS.
  const std::vector<uint32_t> words{reg(k_connector), reg(k_connector + 4), reg(k_connector + 8)};
  EXPECT_EQ(words[0] & 0xF, (1u << 2) | 2u);
  EXPECT_EQ(words[1] & 0xF, (2u << 2) | 2u);
  EXPECT_EQ(words[2] & 0xF, (3u << 2) | 3u);
  for (int32_t n = 0; n < 3; ++n) {
    EXPECT_EQ(listed(of_connector(prop_index::output_trigger_kind, n)), (std::vector<int32_t>{2, 3, 4})) << n;
  }
  EXPECT_EQ(of_connector(prop_index::output_trigger_kind, 1).get_int(), 3);
  EXPECT_EQ(of_connector(prop_index::output_trigger_base_sensor, 2).get_int(), 16);
  EXPECT_EQ(m_view->set_outputtrigger_kind(16, 0).code(), ZYRAERR_NOTSUPPORT);  // no HIGH here
  EXPECT_EQ(reg(k_connector), words[0]);
}

// The kinds a connector offers by model: old colour firmware without HIGH, none at all on the
// cameras whose connectors have no kind.
TEST_F(output_triggers, kinds_offered_by_model_and_firmware) {
  struct row {
    const char* model;
    const char* version;
    int32_t answer;
    int32_t mask;
  };
  for (const row& r : {row{"Z50117-50B", "1.0.3", ZYRA_OK, 15}, row{"Z50117-50B", "1.01.01.C", ZYRA_OK, 31},
                       row{"Z50106-10B", "2.2.51", ZYRAERR_NOTSUPPORT, 0},
                       row{"Z50150", "1.02.00", ZYRAERR_NOTSUPPORT, 0}, row{"Z6116-23B", "1.10", ZYRA_OK, 31}}) {
    open(model_row(r.model, r.version));
    int32_t mask = -1;
    EXPECT_EQ(m_view->get_outputtrigger_kindsupport(mask, 0).code(), r.answer) << r.model << " " << r.version;
    if (r.answer == ZYRA_OK) {
      EXPECT_EQ(mask, r.mask) << r.model << " " << r.version;
    }
    m_view->close(true).ignore();
  }
}

TEST_F(output_triggers, counting_and_codes) {
  sim::iidc_model camera = model_row("Z6116-23B", "1.10");
  camera.registers[k_channels] = 0xA0000000u;
  open(camera);
  int32_t connectors = 0;
  int32_t strobes = 0;
  ASSERT_EQ(m_view->count_outputtrigger_channels(connectors, strobes).code(), ZYRA_OK);
  EXPECT_EQ(connectors, 2);
  EXPECT_EQ(strobes, 2);
  // PROGRAMABLE on connector 1 of the cameras with the other codes goes as 4, and reads back.
  m_view->m_outputTriggerAltProgramable = 1;
  ASSERT_EQ(m_view->set_outputtrigger_kind(4, 1).code(), ZYRA_OK);
  EXPECT_EQ(reg(k_connector + 4) & 0xF, 4u);
  int32_t kind = 0;
  ASSERT_EQ(m_view->get_outputtrigger_kind(kind, 1).code(), ZYRA_OK);
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(m_view->get_outputtrigger_kind(kind, 4).code(), ZYRAERR_INVALIDVALUE);
  m_view->close(true).ignore();

  camera.registers.erase(0x040C);
  open(camera);
  EXPECT_FALSE(device(prop_index::number_of_output_trigger_connector).is_readable());
  EXPECT_EQ(write(prop_index::output_trigger_kind, 3), ZYRAERR_NOTSUPPORT);
}

// The channel-sync and programmable-start presence queries: present with bit 31, ZYRAERR_NOTSUPPORT
// without it, and the bridge's own code when the register cannot be read.
TEST_F(output_triggers, presence_queries_answer_a_failed_read_with_the_bridges_code) {
  constexpr uint32_t k_channelSync = 0x3090;
  constexpr uint32_t k_programableStart = 0x30A0;
  struct presence_case {
    std::optional<uint32_t> word;  // none: the camera has no such register
    int32_t answer;
  };
  for (const presence_case& each : {presence_case{0x80000001u, ZYRA_OK}, presence_case{0x1u, ZYRAERR_NOTSUPPORT},
                                    presence_case{std::nullopt, ZYRAERR_UNKNOWNPARAMID}}) {
    sim::iidc_model camera = model_row("Z6116-23B", "1.10");
    camera.registers.erase(k_channelSync);
    camera.registers.erase(k_programableStart);
    if (each.word) camera.registers[k_channelSync] = camera.registers[k_programableStart] = *each.word;
    open(camera);
    int32_t out = 0;
    EXPECT_EQ(m_view->get_channelsync_default(out).code(), each.answer);
    EXPECT_EQ(m_view->get_channelsync_support(out).code(), each.answer);
    EXPECT_EQ(m_view->get_programablestart_choices(out).code(), each.answer);
    EXPECT_EQ(m_view->get_programablestart_support(out).code(), each.answer);
    m_view->close(true).ignore();
  }
}

}  // namespace
}  // namespace zyra::test

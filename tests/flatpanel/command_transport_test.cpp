/*
 * Drives the command transport against a simulated panel. The fixture owns the command objects, a
 * counter for the clock and a list of the pauses asked for, so no test waits in real time. A test
 * gives the commands their ranges, injects faults into the camera or the link, and then queries,
 * sets or sweeps. Results are judged from outside: the camera's log and stored values, the
 * timeouts the link saw, the pauses, and the value the command object still caches.
 */
#include "flatpanel/command_transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel_stand_in.h"

namespace zyra {
namespace {

using sim::flat_panel_camera;
using sim::panel_fault;

const sim::flat_panel_model& mode_panel() { return *sim::find_flat_panel_model("Z50118DK-40F"); }

// A panel behind a transport whose clock and pauses the test runs.
struct transport_fixture {
  // The transport is built from the other members, so it must stay the last one declared. Its two
  // lambdas hold the fixture's address, which is why the fixture has to stay where it was
  // constructed.
  explicit transport_fixture(const sim::flat_panel_model& model = mode_panel())
      : camera(model),
        link(camera),
        transport(
            link, commands, changes, [this] { return now; }, [this](int64_t ms) { pauses.push_back(ms); }) {
    // Taken and dropped, so that a later take reports the groups the test itself raised.
    changes.take(false);
  }

  std::vector<std::string> heard() const { return camera.log(); }

  flat_panel_camera camera;
  test::panel_stand_in link;
  fpscommandset commands;
  change_groups changes;
  // Unsigned and 32 bits wide, so it wraps to zero as the cache test needs.
  uint32_t now = 1000;
  std::vector<int64_t> pauses;
  fps_transport transport;
};

// The timeout is 5000 plus ten times the reply wait: a wait of 1 gives 5010, and a wait of 5000
// gives 5000 + 50000 = 55000.
TEST(fps_transport, reply_timeout_follows_the_reply_wait) {
  transport_fixture f;
  f.commands.m_DGS.add_values({2, 4, 8});
  result status;
  EXPECT_TRUE(f.transport.query_fps_command(status, f.commands.m_DGS));
  static_cast<void>(f.commands.m_DGS.set_replywait(1));
  f.commands.m_DGS.m_lastRead.reset();
  EXPECT_TRUE(f.transport.query_fps_command(status, f.commands.m_DGS));
  static_cast<void>(f.commands.m_DGS.set_replywait(5000));
  EXPECT_TRUE(f.transport.query_fps_command(status, f.commands.m_DGS));
  EXPECT_EQ(f.link.m_timeouts, (std::vector<int32_t>{5000, 5010, 55000}));
  EXPECT_EQ(f.commands.m_DGS.get_current(), 0);
}

TEST(fps_transport, read_cache_spares_the_camera_within_its_period) {
  transport_fixture f;
  f.commands.m_DGS.add_values({2, 4, 8});
  f.commands.m_DGS.m_cachePeriod = 200;
  result status;
  // The clock wraps between the reads: only the difference counts.
  f.now = 0xFFFFFFF0U;
  EXPECT_TRUE(f.transport.query_fps_command(status, f.commands.m_DGS));
  // 0xFFFFFFF0 lies 16 below the wrap, so adding 150 makes the clock 134. The unsigned difference
  // is still 150, inside the period of 200.
  f.now += 150;
  EXPECT_TRUE(f.transport.query_fps_command(status, f.commands.m_DGS));
  EXPECT_EQ(f.heard().size(), 1U);
  // Now exactly 200 have passed since the real read, and the period no longer covers it. The
  // cached answer at 150 did not restart the period, otherwise only 50 would have passed.
  f.now += 50;
  EXPECT_TRUE(f.transport.query_fps_command(status, f.commands.m_DGS));
  EXPECT_EQ(f.heard().size(), 2U);
}

TEST(fps_transport, query_retries) {
  struct retry_case {
    panel_fault fault;
    // How many transfers the link fails with an error other than a read or write failure.
    int32_t otherErrors;
    result status;
    // Read and write failures pause after every attempt, the third included. Other errors and
    // replies with the wrong name are tried again at once.
    std::size_t pauses;
  } cases[] = {
      {panel_fault::read_failure, 0, ZYRAERR_CAMERAREADFAIL, 3},
      {panel_fault::write_failure, 0, ZYRAERR_CAMERAWRITEFAIL, 3},
      {panel_fault::none, 3, ZYRAERR_INVALIDPARAM, 0},
      {panel_fault::wrong_name, 0, ZYRAERR_WRONGHANDSHAKE, 0},
      {panel_fault::bare_name, 0, ZYRAERR_WRONGHANDSHAKE, 0},
  };
  for (const retry_case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    transport_fixture f;
    f.commands.m_FHW.set_range(1, 4096, 1, 1024);
    f.commands.m_FHW.set_current(640);
    f.camera.inject_on("?FHW", c.fault);
    f.link.m_otherErrors = c.otherErrors;
    result status;
    EXPECT_FALSE(f.transport.query_fps_command(status, f.commands.m_FHW));
    EXPECT_EQ(status.code(), c.status.code());
    EXPECT_EQ(f.pauses.size(), c.pauses);
    // One timeout is logged per attempt, so every case here uses up its three attempts.
    EXPECT_EQ(f.link.m_timeouts.size(), 3U);
    // A failed query leaves the cached value alone.
    EXPECT_EQ(f.commands.m_FHW.get_current(), 640);
  }
}

TEST(fps_transport, validated_sets) {
  transport_fixture f;
  fcmd_long& fhw = f.commands.m_FHW;
  fhw.set_range(1, 4096, 1, 1024);
  fhw.m_flags |= fps_state::readable | fps_state::writable;
  fhw.set_current(1024);
  // The two masks differ on purpose: a successful set raises m_groups among the values and
  // m_attrGroups among the attributes, and the take below tells them apart.
  fhw.m_groups = prop_group::subarray;
  fhw.m_attrGroups = prop_group::timing;

  // Out of range: refused before anything is sent.
  EXPECT_EQ(f.transport.set_fps_command(fhw, 5000).code(), ZYRAERR_INVALIDPARAM);
  // The current value: nothing to send.
  EXPECT_EQ(f.transport.set_fps_command(fhw, 1024).code(), 1);
  EXPECT_TRUE(f.heard().empty());
  // Forced: sent, and the force is spent.
  fhw.m_flags |= fps_state::forced;
  EXPECT_EQ(f.transport.set_fps_command(fhw, 1024).code(), 1);
  EXPECT_FALSE(fhw.m_flags.has(fps_state::forced));
  EXPECT_EQ(f.transport.set_fps_command(fhw, 512).code(), 1);
  EXPECT_EQ(fhw.get_current(), 512);
  // The refused 5000 and the unforced 1024 left no trace here.
  EXPECT_EQ(f.heard(), (std::vector<std::string>{"FHW 1024", "FHW 512"}));
  EXPECT_EQ(f.camera.value("FHW"), "512");
  const group_changes raised = f.changes.take(false);
  EXPECT_TRUE(raised.values.has(prop_group::subarray));
  EXPECT_TRUE(raised.attributes.has(prop_group::timing));

  // Refused three times: a wrong handshake, and the cache keeps the old value.
  f.camera.inject_on("FHW", panel_fault::refuse, 3);
  EXPECT_EQ(f.transport.set_fps_command(fhw, 256).code(), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(fhw.get_current(), 512);
  EXPECT_TRUE(f.pauses.empty());

  // An error that is neither a read nor a write failure ends the set at once.
  f.camera.clear_log();
  f.link.m_otherErrors = 1;
  EXPECT_EQ(f.transport.set_fps_command(fhw, 256).code(), ZYRAERR_INVALIDPARAM);
  // One transfer for the forced 1024, one for 512, three for the refused 256 and one for the
  // failed 256. A query would have tried that last error three times.
  EXPECT_EQ(f.link.m_timeouts.size(), 6U);

  // Letters and windows.
  f.commands.m_SMD.add_allowed("NS");
  EXPECT_EQ(f.transport.set_fps_command(f.commands.m_SMD, 'X').code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(f.transport.set_fps_command(f.commands.m_SMD, 'S').code(), 1);
  EXPECT_EQ(f.commands.m_SMD.get_effectivevalue(), 'S');
  EXPECT_EQ(f.camera.value("SMD"), "S");
}

TEST(fps_transport, windows_are_sent_with_their_four_values) {
  transport_fixture f(*sim::find_flat_panel_model("Z50166DK-81_STD"));
  fcmd_FDHV& fdv = f.commands.m_FDV;
  for (int32_t i = 0; i < fcmd_FDHV::k_entries; ++i) fdv.set_range(i, 0, 2400, 0);
  // An offset of 2500 is above the 2400 allowed, and one bad entry refuses the whole window.
  EXPECT_EQ(f.transport.set_fps_command(fdv, {.offset1 = 2500, .size1 = 10}).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(f.transport.set_fps_command(fdv, {.offset1 = 100, .offset2 = 200, .size1 = 300, .size2 = 300}).code(), 1);
  EXPECT_EQ(f.camera.value("FDV"), "100,200,300,300");
  EXPECT_EQ(fdv.get_current(), (fps_window{100, 200, 300, 300}));
  EXPECT_EQ(f.heard(), (std::vector<std::string>{"FDV 100,200,300"}));
}

TEST(fps_transport, sweep_writes_defaults_and_reads_the_read_only) {
  transport_fixture f;
  fpscommandset& c = f.commands;
  c.m_SMD.add_allowed("NS");
  c.m_FHO.set_range(0, 4096, 1, 8);
  c.m_FHW.set_range(1, 4096, 1, 1024);
  c.m_FVO.set_range(0, 4096, 1, 0);
  c.m_FVW.set_range(1, 4096, 1, 1000);
  c.m_SPX.add_values({1, 2});
  c.m_DGS.add_values({2, 4, 8});
  c.m_DGS.m_flags.clear(fps_state::writable);
  c.m_TMP.set_range(-50, 100, 0.1);
  c.m_TMP.m_flags.clear(fps_state::writable);
  // Silent in the sweep: the open goes on, the value stays.
  f.camera.inject_on("SPX", panel_fault::silence);
  // The cached value already equals the default, yet the sweep below sends SPX. A plain set would
  // have skipped it.
  c.m_SPX.set_current(1);
  EXPECT_EQ(f.transport.sync_fps_commands().code(), 1);
  // The offset goes to 0 before the width is sent and gets its default of 8 afterwards, so the
  // width is never set against an old offset. FVO has a default of 0 and needs no second send. TMP
  // is not writable, so it is queried instead.
  EXPECT_EQ(f.heard(), (std::vector<std::string>{"SMD N", "FHO 0", "FHW 1024", "FHO 8", "FVO 0", "FVW 1000", "SPX 1",
                                                 "SPX 1", "SPX 1", "?TMP"}));
  EXPECT_EQ(c.m_SMD.get_effectivevalue(), 'N');
  EXPECT_EQ(c.m_FHO.get_current(), 8);
  EXPECT_EQ(c.m_TMP.get_current(), 31.5);
  // One pause for each of the three silent SPX attempts.
  EXPECT_EQ(f.pauses.size(), 3U);
  // DGS is left out of the sweep.
  EXPECT_EQ(c.m_DGS.get_current(), 0);
}

TEST(fps_transport, sweep_stops_at_an_error_no_retry_mends) {
  transport_fixture f;
  f.commands.m_SMD.add_allowed("N");
  f.commands.m_FHW.set_range(1, 4096, 1, 1024);
  f.link.m_otherErrors = 1;
  EXPECT_EQ(f.transport.sync_fps_commands().code(), ZYRAERR_INVALIDPARAM);
  // The failure hits SMD, the first command, and FHW is never tried. A silent command, by
  // contrast, lets the sweep go on.
  EXPECT_EQ(f.link.m_timeouts.size(), 1U);
}

}  // namespace
}  // namespace zyra

/*
 * Checks commands whose value is one letter, from allowed letters and replies up to the mode lock
 * that parks the camera in one mode while the host believes in another. A pending letter overrides
 * the stored one until it is stored or ignored. Under a lock, stores and send checks go to a saved
 * letter, while formatted texts carry the lock letter. Ending the lock hands the saved letter
 * back, and for the E and N locks a pending restore makes the send check compare saved against
 * current.
 */
#include "vexa/commands/mode_lock_command.h"
#include "viewcore/property.h"

#include <gtest/gtest.h>

#include <array>

namespace zyra {
namespace {

TEST(cmd_char, letters_defaults_and_texts) {
  cmd_char cmd("EMD", prop_group::trigger);
  // The first letter allowed becomes the default, and allowing letters also makes the command
  // readable and writable.
  cmd.allow_letters("ELS");
  EXPECT_TRUE(cmd.is_readable() && cmd.is_writable());
  EXPECT_EQ(cmd.get_default(), 'E');
  EXPECT_TRUE(cmd.is_allowed('L'));
  EXPECT_FALSE(cmd.is_allowed('N'));
  cmd.allow_letters("N");
  EXPECT_EQ(cmd.get_default(), 'E');  // an existing default stays
  EXPECT_EQ(cmd.format_setdefault(), "EMD E");
  cmd.set_underscoreformat();
  cmd.store_value('L');
  EXPECT_EQ(cmd.format_set(), "EMD_L");
  EXPECT_EQ(cmd.format_setvalue('S'), "EMD S");  // a given letter always goes with a blank
  EXPECT_FALSE(cmd.get_altletter());
  cmd.set_altletter_f();
  EXPECT_EQ(cmd.get_altletter(), 'F');
  cmd.clear_letters();
  EXPECT_EQ(cmd.allowed_mask(), 0u);
}

// Exactly one blank must stand between name and letter, so two blanks or a carriage return in the
// letter's place fail. The case of the name does not matter. Each failure keeps the stored 'E'.
TEST(cmd_char, replies) {
  struct row {
    std::string_view reply;
    result expected;
    int32_t letter;
  } rows[] = {{"EMD L", ZYRA_OK, 'L'},
              {"emd S", ZYRA_OK, 'S'},
              {"EMD", ZYRAERR_WRONGHANDSHAKE, 'E'},
              {"EMD ", ZYRAERR_WRONGHANDSHAKE, 'E'},
              {"EMD  L", ZYRAERR_WRONGHANDSHAKE, 'E'},
              {"EMD \r", ZYRAERR_WRONGHANDSHAKE, 'E'},
              {"AMD N", ZYRAERR_WRONGHANDSHAKE, 'E'},
              {"", ZYRAERR_WRONGHANDSHAKE, 'E'}};
  for (const row& r : rows) {
    cmd_char cmd("EMD", prop_group::trigger);
    cmd.store_value('E');
    EXPECT_EQ(cmd.parse_value(r.reply).code(), r.expected.code()) << r.reply;
    EXPECT_EQ(cmd.get_value(), r.letter) << r.reply;
  }
}

TEST(cmd_char, pending_and_needs_send) {
  cmd_char cmd("EMD", prop_group::trigger);
  cmd.allow_letters("EL");
  cmd.store_value('E');
  EXPECT_FALSE(cmd.needs_send('E'));
  EXPECT_TRUE(cmd.needs_send('L'));
  cmd.set_pending('L');
  EXPECT_EQ(cmd.get_effectivevalue(), 'L');
  EXPECT_TRUE(cmd.is_value('L'));
  EXPECT_FALSE(cmd.is_value('E'));
  // Pending is not sent: the check still compares with the stored 'E', so 'L' has to go out
  // although it is already the effective letter.
  EXPECT_TRUE(cmd.needs_send('L'));
  // Ignoring the pending letter makes the stored one effective again without discarding anything
  // by a store.
  cmd.set_ignorepending(true);
  EXPECT_EQ(cmd.get_effectivevalue(), 'E');
  EXPECT_FALSE(cmd.needs_send('E'));
  cmd.store_value('L');
  EXPECT_FALSE(cmd.is_pending());
}

TEST(cmd_char, stores_its_effective_letter_into_a_property) {
  // Rows map a letter to a property value, and the row with letter 0 ends the table. Its 9 must
  // never reach the property, even when the command itself holds letter 0.
  constexpr cmdcharvalue k_modes[] = {{'N', 1}, {'E', 2}, {'S', 3}, {0, 9}};
  cmd_char cmd("AMD", prop_group::trigger);
  zyra_property property;
  property.set_elementcount(2);
  cmd.store_value('E');
  ASSERT_TRUE(cmd.store_in_property(property, k_modes).succeeded());
  EXPECT_DOUBLE_EQ(property.get_value(), 2);
  cmd.set_pending('S');  // the letter about to be sent counts
  // The last argument is the element number, counted from 1; without it the call above wrote
  // element 1.
  ASSERT_TRUE(cmd.store_in_property(property, k_modes, 2).succeeded());
  EXPECT_DOUBLE_EQ(property.get_elementvalue(2), 3);
  EXPECT_DOUBLE_EQ(property.get_elementvalue(1), 2);
  cmd.store_value('Z');
  EXPECT_EQ(cmd.store_in_property(property, k_modes, 1).code(), ZYRAERR_UNREACH);
  EXPECT_DOUBLE_EQ(property.get_elementvalue(1), 2);
  cmd.store_value(0);  // no letter yet: the end row is no match
  EXPECT_EQ(cmd.store_in_property(property, k_modes, 1).code(), ZYRAERR_UNREACH);
  EXPECT_DOUBLE_EQ(property.get_elementvalue(1), 2);
}

TEST(cmd_char_ch, channels_keep_their_letters) {
  cmd_char_ch cmd("OTP", prop_group::output_trigger, "/P");
  cmd.set_threechannels();
  cmd.allow_letters("PN");
  ASSERT_TRUE(cmd.select_channel(0));
  // Channel 0 spreads the default to the numbered channels, so channel 2 reports 'P' below without
  // being set itself.
  cmd.set_default('P');
  ASSERT_TRUE(cmd.select_channel(2));
  EXPECT_EQ(cmd.suffix(), "/P2");
  EXPECT_EQ(cmd.get_default(), 'P');
  ASSERT_TRUE(cmd.parse_value("OTP N/P2").succeeded());
  EXPECT_EQ(cmd.get_effectivevalue(), 'N');
  cmd.set_pending('P');
  EXPECT_EQ(cmd.get_effectivevalue(), 'P');
  cmd.store_value('P');
  EXPECT_FALSE(cmd.is_pending());
  ASSERT_TRUE(cmd.select_channel(1));
  // The reply and the store went to channel 2 only, so channel 1 still has no letter.
  EXPECT_EQ(cmd.get_value(), 0);
  EXPECT_TRUE(cmd.defaults_agree());
  cmd.set_default('N');
  EXPECT_FALSE(cmd.defaults_agree());
  EXPECT_FALSE(cmd.select_channel(4));
  EXPECT_EQ(cmd.suffix(), "/P1");
}

TEST(cmd_AMD, n_lock_saves_the_letter_and_restores_it) {
  cmd_AMD amd;
  amd.allow_letters("NES");
  amd.store_value('N');
  amd.lock_n();
  EXPECT_TRUE(amd.is_lock_n());
  EXPECT_EQ(amd.get_lock_letter(), 'N');
  // While locked, asking whether to send 'S' answers no but also records 'S' as the letter to
  // bring back. The question therefore has a side effect that the next two checks rely on.
  EXPECT_FALSE(amd.needs_send('S'));
  EXPECT_EQ(amd.get_saved(), 'S');
  EXPECT_EQ(amd.get_effectivevalue(), 'S');
  EXPECT_EQ(amd.format_setvalue('E'), "AMD N");
  EXPECT_EQ(amd.end_lock(), 'S');
  EXPECT_TRUE(amd.m_restorePending);
  // The argument equals the current 'N', yet a send is needed because the restore still owes the
  // saved 'S'. Clearing the restore returns to the plain comparison.
  EXPECT_TRUE(amd.needs_send('N'));  // saved and current differ
  amd.clear_restore();
  EXPECT_FALSE(amd.needs_send('N'));
}

TEST(cmd_AMD, z_and_e_locks_park_the_camera) {
  cmd_AMD amd;
  amd.allow_letters("NEZ");
  amd.lock_z();
  EXPECT_EQ(amd.get_saved(), 'N');  // the default from before 'Z'
  EXPECT_EQ(amd.get_default(), 'Z');
  EXPECT_EQ(amd.format_setvalue('E'), "AMD Z");
  EXPECT_FALSE(amd.needs_send('Z'));
  EXPECT_FALSE(amd.needs_send('E'));
  EXPECT_EQ(amd.get_saved(), 'E');
  amd.store_value('L');  // a forced send while locked: the camera got 'Z', the host keeps 'L'
  EXPECT_EQ(amd.get_saved(), 'L');
  EXPECT_EQ(amd.end_lock(), 'L');
  // Unlike the N lock, ending the Z lock leaves no restore pending.
  EXPECT_FALSE(amd.m_restorePending);

  cmd_AMD held;
  held.allow_letters("NE");
  held.lock_e();
  EXPECT_EQ(held.get_lock_letter(), 'E');
  EXPECT_EQ(held.format_setvalue('N'), "AMD E");
  EXPECT_FALSE(held.needs_send('N'));
  // The host's view is tested against the saved letter, so the host sees its 'N' while the camera
  // is held in 'E'.
  EXPECT_TRUE(held.is_value('N'));
}

// The stop sends the lock letter while the lock is open, then locks and stores the host's letter;
// the start unlocks and sends the saved letter, under a pending restore for the E and N locks.
// Each lock must park the camera and bring the host's mode back, also after the host changed it.
TEST(cmd_AMD, stop_and_start_park_the_mode_and_bring_it_back) {
  struct row {
    void (cmd_AMD::*lock)();
    // Two captures with different letters show that the second stop saves anew: with {'N', 'E'} a
    // leftover 'N' from the first round would fail. Where the host's letter equals the parked one,
    // neither stop nor start has anything to send.
    std::array<int32_t, 2> hosts;  // the host's letter before each capture
    int32_t parked;
  } rows[] = {
      {&cmd_AMD::lock_z, {'N', 'E'}, 'Z'},
      {&cmd_AMD::lock_e, {'N', 'S'}, 'E'},
      {&cmd_AMD::lock_n, {'S', 'N'}, 'N'},
      {&cmd_AMD::lock_n, {'E', 'S'}, 'N'},
  };
  for (const row& r : rows) {
    cmd_AMD amd;
    amd.allow_letters("NESZ");
    (amd.*r.lock)();
    const bool restores = !amd.is_lock_z();
    // Choosing a lock also closes it, so it is opened here to let the host's letter be stored as
    // the current one.
    amd.m_locked = false;  // as after a first start
    for (int32_t host : r.hosts) {
      amd.store_value(host);
      SCOPED_TRACE(testing::Message() << "lock " << static_cast<int>(amd.m_lockKind.load()) << ", host " << char(host));
      // Stop.
      EXPECT_EQ(amd.get_effectivevalue(), host);
      EXPECT_EQ(amd.get_lock_letter(), r.parked);
      EXPECT_EQ(amd.needs_send(r.parked), host != r.parked);
      // This store must come before the lock closes. Once locked, a store changes the saved letter
      // and the parked one would overwrite the host's.
      amd.store_value(r.parked);
      EXPECT_EQ(amd.get_value(), r.parked);
      amd.set_locked();
      if (restores) amd.store_value(host);
      EXPECT_EQ(amd.get_saved(), host);
      // Start.
      amd.m_locked = false;
      // The restore has to be pending before the check below. For host 'S' under the N lock, saved
      // 'S' against current 'N' then gives a send.
      amd.m_restorePending = restores;
      EXPECT_EQ(amd.needs_send(amd.get_saved()), host != r.parked);
      amd.store_value(amd.get_saved());
      amd.m_restorePending = false;
      EXPECT_EQ(amd.get_value(), host);
      EXPECT_EQ(amd.get_effectivevalue(), host);
    }
  }
}

TEST(cmd_AMD, restore_mode_brings_n_back_as_s) {
  cmd_AMD amd;
  amd.allow_letters("NS");
  amd.lock_n();  // saves the default 'N'
  amd.set_restoremode();
  // The saved letter is 'N', but restore mode hands back 'S' in its place.
  EXPECT_EQ(amd.end_lock(), 'S');
  cmd_AMD t;
  t.allow_letters("NT");
  t.store_value('T');
  t.set_tforce();
  // 'T' is already stored, so without the forced mode the comparison would find nothing to send.
  EXPECT_TRUE(t.needs_send('T'));
}

}  // namespace
}  // namespace zyra

/*
 * Runs setup_model on fresh camera states and checks what it leaves behind: the type code, the
 * identification texts, the acquisition marks on commands and the corrections made after the
 * model's own setup. Most tests pass a small row table whose setup functions plant one condition
 * each, so the dispatcher's reaction can be seen apart from a real model. The tests on the
 * built-in rows instead look for duplicate or unserved types and for the marks a few types
 * receive.
 */
#include "vexa/setups/dispatch.h"

#include <gtest/gtest.h>

#include <set>

namespace zyra {
namespace {

// A recognisable pattern for filling slots; its content does not matter to the test, only whether
// the slot still holds a value afterwards.
constexpr vexa_modepattern k_start{.amd = 'S', .triggerState = 2};

// Fills four start slots under the emulation flag. After setup_model returns, 8 and 17 must be
// empty while 70 and 71 keep their pattern, which shows that the clearing happens after the setup
// function has run.
void emulated_model(vexa_camstate& camera) {
  camera.m_capFlags.set(capability::emulation_thread);
  for (int slot : {8, 17, 70, 71}) camera.m_modePatterns[static_cast<size_t>(slot)] = k_start;
}

// Overwrites the type code during setup. Since 118 must survive for a camera identified as 119,
// the dispatcher may not write the identified code again afterwards.
void stores_118(vexa_camstate& camera) { camera.m_typeCode = 118; }

// Asks for the pattern switch while filling only the normal slot. With no equal pattern in slot
// 14, the dispatcher has to take the option bit back.
void pattern_switch(vexa_camstate& camera) {
  camera.m_triggerOptionBits.set(trigger_option::pattern_mode_switch);
  camera.m_modePatterns[slot_normal] = vexa_modepattern{.amd = 'N'};
}

// A null setup is a valid row: the type is accepted and its marks are applied, but no model
// function runs. That lets types 25, 57 and 68 show the effect of the marks alone.
constexpr model_setup_row k_rows[] = {
    {.type = 25, .setup = nullptr, .marks = {}},
    {.type = 57, .setup = nullptr, .marks = k_all_marks},
    {.type = 68, .setup = nullptr, .marks = k_mode_and_exposure},
    {.type = 90, .setup = emulated_model, .marks = k_mode_and_exposure},
    {.type = 102, .setup = pattern_switch, .marks = k_mode_and_exposure},
    {.type = 119, .setup = stores_118, .marks = k_mode_and_exposure},
};

bool acquisition(const command& cmd) { return cmd.m_state.has(cmd_state::acquisition); }

// None of these types has a row in k_rows. The refusal must come before anything is stored, so the
// type code stays 0 although the identification carried a known model text.
TEST(setup_dispatch, a_type_without_setup_is_refused_and_left_unset) {
  for (int32_t type : {0, 7, 48, 101, 103, 140, 146}) {
    vexa_camstate camera;
    EXPECT_FALSE(setup_model(camera, {.model = "Z6101-95", .typeCode = type}, k_rows)) << type;
    EXPECT_EQ(camera.m_typeCode, 0);
    EXPECT_FALSE(acquisition(camera.m_cmdAMD));
  }
  // The built-in rows know type 68; a type the driver does not serve is refused.
  vexa_camstate camera;
  EXPECT_TRUE(setup_model(camera, {.typeCode = 68}));
  EXPECT_FALSE(setup_model(camera, {.typeCode = 140}));
}

// The insert reports false for a type already in the set, which exposes a duplicate row. The set
// then serves the second check, that none of the unserved types has a row; the loop adds 127 to
// 136, both ends included.
TEST(setup_dispatch, the_built_in_rows_hold_each_served_type_once) {
  std::set<int32_t> seen;
  for (const model_setup_row& row : model_setup_rows()) {
    EXPECT_TRUE(seen.insert(row.type).second) << "type " << row.type << " has a second row that never runs";
  }
  std::set<int32_t> unserved = {0, 7, 48, 101, 103, 140, 141, 142, 143, 144, 146};
  for (int32_t type = 127; type <= 136; ++type) unserved.insert(type);
  for (int32_t type : unserved) EXPECT_FALSE(seen.count(type)) << type;
}

TEST(setup_dispatch, the_built_in_rows_mark_by_the_type_table) {
  struct marked {
    int32_t type;
    bool modeAndExposure;
  };
  // Types 25, 26 and 27 stand for rows without marks. The REC command must stay unmarked for all
  // nine types, so the marks cannot simply cover every command.
  for (marked m : {marked{1, true},
                   {9, true},
                   {20, true},
                   {25, false},
                   {26, false},
                   {27, false},
                   {28, true},
                   {47, true},
                   {69, true}}) {
    vexa_camstate camera;
    ASSERT_TRUE(setup_model(camera, {.typeCode = m.type})) << m.type;
    EXPECT_EQ(acquisition(camera.m_cmdAMD), m.modeAndExposure) << m.type;
    EXPECT_EQ(acquisition(camera.m_cmdAETTime), m.modeAndExposure) << m.type;
    EXPECT_FALSE(acquisition(camera.m_cmdREC)) << m.type;
  }
}

TEST(setup_dispatch, the_identification_texts_become_read_only_values) {
  vexa_camstate camera;
  ASSERT_TRUE(setup_model(camera, {.model = "Z6116-90A", .version = "1.2", .typeCode = 68}, k_rows));
  EXPECT_EQ(camera.m_cmdCAI_T.get_value(), "Z6116-90A");
  EXPECT_TRUE(camera.m_cmdCAI_T.is_readable());
  EXPECT_FALSE(camera.m_cmdCAI_T.is_writable());
  EXPECT_EQ(camera.m_cmdVER.get_value(), "1.2");
  EXPECT_EQ(camera.m_typeCode, 68);
}

// Three mark sets are compared: mode and exposure reaches AMD, TRDList, AETTime and SHT but
// neither BGDLong nor SMD, the full set also reaches BGDLong and LLS, and an empty set reaches
// none of the commands checked.
TEST(setup_dispatch, the_marks_pick_the_command_groups) {
  vexa_camstate plain;
  ASSERT_TRUE(setup_model(plain, {.typeCode = 68}, k_rows));
  EXPECT_TRUE(acquisition(plain.m_cmdAMD));
  EXPECT_TRUE(acquisition(plain.m_cmdTRDList));
  EXPECT_TRUE(acquisition(plain.m_cmdAETTime));
  EXPECT_TRUE(acquisition(plain.m_cmdSHT));
  EXPECT_FALSE(acquisition(plain.m_cmdBGDLong));
  EXPECT_FALSE(acquisition(plain.m_cmdSMD));

  vexa_camstate cooled;
  ASSERT_TRUE(setup_model(cooled, {.typeCode = 57}, k_rows));
  EXPECT_TRUE(acquisition(cooled.m_cmdBGDLong));
  EXPECT_TRUE(acquisition(cooled.m_cmdLLS));

  vexa_camstate unmarked;
  ASSERT_TRUE(setup_model(unmarked, {.typeCode = 25}, k_rows));
  EXPECT_FALSE(acquisition(unmarked.m_cmdAMD));
  EXPECT_FALSE(acquisition(unmarked.m_cmdSHT));
  EXPECT_FALSE(acquisition(unmarked.m_cmdREC));
}

TEST(setup_dispatch, an_emulated_trigger_has_no_start_slots_of_its_own) {
  vexa_camstate camera;
  ASSERT_TRUE(setup_model(camera, {.typeCode = 90}, k_rows));
  EXPECT_FALSE(camera.m_modePatterns[8].has_value());
  EXPECT_FALSE(camera.m_modePatterns[17].has_value());
  EXPECT_TRUE(camera.m_modePatterns[70].has_value());  // the second slots of 8 and 16 stay
  EXPECT_TRUE(camera.m_modePatterns[71].has_value());
}

TEST(setup_dispatch, a_setup_may_store_another_type_code) {
  vexa_camstate camera;
  ASSERT_TRUE(setup_model(camera, {.typeCode = 119}, k_rows));
  EXPECT_EQ(camera.m_typeCode, 118);
}

TEST(setup_dispatch, the_pattern_switch_needs_the_normal_pattern_of_mode_13) {
  vexa_camstate camera;
  ASSERT_TRUE(setup_model(camera, {.typeCode = 102}, k_rows));
  EXPECT_FALSE(camera.m_triggerOptionBits.has(trigger_option::pattern_mode_switch));

  // The captureless lambda converts to the plain function pointer a row holds. It repeats the same
  // setup and then copies the normal pattern into slot 14, so the two slots are equal and the
  // option bit may stay.
  constexpr model_setup_row matching[] = {{.type = 102,
                                           .setup =
                                               [](vexa_camstate& c) {
                                                 pattern_switch(c);
                                                 c.m_modePatterns[14] = c.m_modePatterns[slot_normal];
                                               },
                                           .marks = {}}};
  vexa_camstate same;
  ASSERT_TRUE(setup_model(same, {.typeCode = 102}, matching));
  EXPECT_TRUE(same.m_triggerOptionBits.has(trigger_option::pattern_mode_switch));
}

// Flag 0x8 presets 'O' and 0x4 presets 'F'. With 0x8 the other letter is still offered and the
// command is writable, so the flag chooses a starting value and does not fix it.
TEST(setup_dispatch, identification_flags_preset_the_sync_output) {
  vexa_camstate on;
  ASSERT_TRUE(setup_model(on, {.typeCode = 68, .identFlags = 0x8}, k_rows));
  EXPECT_EQ(on.m_cmdSYO.get_default(), 'O');
  EXPECT_TRUE(on.m_cmdSYO.is_allowed('F'));
  EXPECT_TRUE(on.m_cmdSYO.is_writable());

  vexa_camstate off;
  ASSERT_TRUE(setup_model(off, {.typeCode = 68, .identFlags = 0x4}, k_rows));
  EXPECT_EQ(off.m_cmdSYO.get_default(), 'F');

  // A default set before the setup wins over the flag: 'F' stays although 0x8 asks for 'O', while
  // 'O' is still added to the allowed letters.
  vexa_camstate kept;
  kept.m_cmdSYO.set_default('F');
  ASSERT_TRUE(setup_model(kept, {.typeCode = 68, .identFlags = 0x8}, k_rows));
  EXPECT_EQ(kept.m_cmdSYO.get_default(), 'F');
  EXPECT_TRUE(kept.m_cmdSYO.is_allowed('O'));
}

}  // namespace
}  // namespace zyra

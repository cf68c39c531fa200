/*
 * Fills in the camera state for the VEXA2 models: sensor size, selectors, offered commands, mode
 * patterns, cooling target and timing model. Most setups call set_vexa2_area first, then
 * setup_vexa2_common, which reads the size and the subarray classes, and then overwrite what
 * differs for their model. The BT entries share setup_vexa2bt_family, which picks one branch by
 * model name and fills in a clock and a timing model where the state still has none. Since later
 * writes replace earlier ones in the same state, the order of the calls decides the result.
 */
#include "vexa/setups/vexa2_setups.h"

#include <charconv>
#include <initializer_list>
#include <optional>

#include "vexa/setups/vocabulary.h"
#include "vexa/timing/coefficient_models.h"
#include "vexa/timing/vexa2_model.h"

namespace zyra {

namespace {

constexpr int32_t k_vexa2_family = 9;
constexpr int32_t k_min_api_level = 310;
constexpr double k_shortest_exposure = 0.02;  // s
constexpr double k_readout_delay = 0.002;     // s
constexpr double k_vexa2_clock = 1e7;         // Hz
constexpr int32_t k_subarray_unit = 8;        // pixels and lines
constexpr int32_t k_area_readout = 4;
constexpr int32_t k_region_readout = 15;
// With this class setup_vexa2_common offers offset and size over the whole sensor; with another
// one it leaves those commands alone.
constexpr int32_t k_free_subarray = 2;
constexpr int32_t k_pinned_subarray = 8;

constexpr int_range k_gain_or_offset{.min = 0, .max = 255, .step = 1, .initial = 0};
constexpr int_range k_frame_count{.min = 0, .max = 9999, .step = 1, .initial = 0};
constexpr int_range k_unit_count{.min = 1, .max = 65535, .step = 1, .initial = 1};
constexpr real_range k_exposure_time{.min = k_shortest_exposure, .max = 7200, .step = 0.001};
constexpr real_range k_temperature{.min = -150, .max = 50, .step = 0.2};

// The pulse-width exposure: "USO" offsets and "USW" widths in camera units.
constexpr vexa_modepattern k_pulse_width_pattern{.amd = 'E', .emd = 'U', .triggerState = 2};
constexpr int32_t k_pulse_width_mode = 12;

// A region that starts at the sensor's corner and grows from the smallest size in steps of 8.
void offer_pinned_subarray(cmd_long& position, cmd_long& size, int32_t smallest, int32_t extent) {
  fix_value(position, 0);
  // The size starts at the smallest region, whereas a free subarray starts at the full extent.
  // With 512 and 4096 it runs 512, 520 and so on to 4096. Every caller here passes sizes that
  // differ by a multiple of 8, so the full extent lies on the grid.
  offer_range(size, {.min = smallest, .max = extent, .step = k_subarray_unit, .initial = smallest});
}

void offer_pulse_width_exposure(vexa_camstate& camera) {
  // The start width of 100 units of 1e-7 comes to 1e-5, and it equals the initial value offered
  // for USW below. The largest offset, 1499, plus the smallest width, 1, just reaches the limit of
  // 1500.
  offer_pulse_width_form(camera, {.offset = 1.14e-5, .unit = 1e-7, .limit = 1500, .startWidth = 100});
  offer_range(camera.m_cmdUSO, {.min = 0, .max = 1499, .step = 1, .initial = 0});
  offer_range(camera.m_cmdUSW, {.min = 1, .max = 1500, .step = 1, .initial = 100});
  offer_range(camera.m_cmdMGS, k_unit_count);
  camera.m_amdRestoreBits.set(amd_restore::restore_e_after_u);
  // Replaces the "EL" from the common setup, because the pulse-width pattern set below needs the
  // letter 'U'. This is why the function runs after that offer.
  offer_letters(camera.m_cmdEMD, "ELU");
  set_mode_pattern(camera, k_pulse_width_mode, k_pulse_width_pattern);
}

// Has to run before setup_vexa2_common, which builds the subarray ranges from this size and these
// classes. A setup that needs another readout class writes it after this call, as setup_Z6101_98HR
// does.
void set_vexa2_area(vexa_camstate& camera, int32_t width, int32_t height) {
  camera.m_sensorWidth = width;
  camera.m_sensorHeight = height;
  camera.m_readoutSpeedKind = readout_speed_kind::ssp_two_speed;
  camera.m_readoutClass = k_area_readout;
  camera.m_hsubarrayClass = k_free_subarray;
  camera.m_vsubarrayClass = k_free_subarray;
  camera.m_channelMask = k_vexa2_channels;
}

// --- the BT cameras ---

// The cooling target "TST" as a branch of the BT family leaves it.
struct tst_plan {
  // A branch writes only the members in which its model differs. The one for Z6102-22-26WDS
  // changes just the initial value, so its target runs from -100 to 0 in steps of 5 and starts at
  // -80.
  int32_t min = -100;
  int32_t max = 0;
  int32_t step = 5;
  int32_t initial = -50;
  // Without a value the command keeps the dialect it has.
  std::optional<range_dialect> dialect;
};

// What a branch hands back instead of applying it itself. The family setup applies the target once
// the branch is done, and lineFloor counts only when no timing model is in place by then.
struct bt_choice {
  tst_plan tst;
  bool lineFloor = false;
};

// The leading number of the "VER" text; none without one.
std::optional<int32_t> firmware_generation(const vexa_camstate& camera) {
  const std::string& text = camera.m_cmdVER.get_value();
  int32_t value = 0;
  // Parsing stops at the first character that is no digit, so "3.10" gives 3. No blanks are
  // skipped: an empty text, or one that begins with a letter or a space, gives no value, and
  // neither does a number too large for int32_t.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end == text.data()) return std::nullopt;
  return value;
}

void bt_branch_64W(vexa_camstate& c, bt_choice& choice) {
  make_read_only(c.m_cmdEMD);
  for (command* cmd : std::initializer_list<command*>{&c.m_cmdSVO, &c.m_cmdSVW, &c.m_cmdSHO, &c.m_cmdSHW, &c.m_cmdTST})
    switch_off(*cmd);
  clear_mode_patterns(c, {13, 14, 15, 16, 17, 18});
  set_mode_pattern(c, 31, {.amd = 'E', .emd = 'T', .triggerState = 2});
  reoffer_letters(c.m_cmdACT, "SI");
  reoffer_letters(c.m_cmdSSP, "S");
  c.m_setupOptionBits.set(setup_option::view_mark);
  // Leaving the free class also keeps setup_vexa2bt_family from setting vexa2_subarray_readout,
  // which it does only when both directions are free.
  c.m_hsubarrayClass = 1;
  c.m_vsubarrayClass = 1;
  // The loop above switched TST off together with the subarray commands. This turns it on again,
  // and the plan gives it the range -40 to 0, starting at -40.
  c.m_cmdTST.set_supported();
  choice.tst.min = -40;
  choice.tst.initial = -40;
}

void bt_branch_22_26WDS(vexa_camstate& c, bt_choice& choice) {
  // One count of this clock lasts 1.6 microseconds. The clock and the timing model set in this
  // branch survive, because the family setup replaces neither a nonzero clock nor an existing
  // model.
  c.m_timingClock = 625000;
  reoffer_letters(c.m_cmdSSP, "S");
  c.m_readoutSpeedKind = readout_speed_kind::none;
  c.m_timing = new_timinginfo_VEXA2BT_22WDS();
  choice.tst.initial = -80;
}

void bt_branch_22_46F(vexa_camstate& c, bt_choice& choice) {
  switch_off(c.m_cmdSFD);
  offer_range(c.m_cmdSVB, {.min = 1, .max = 512, .step = 1, .initial = 1});
  offer_values(c.m_cmdSHB, {1, 2, 4, 8});
  switch_off(c.m_cmdSHO);
  switch_off(c.m_cmdSHW);
  offer_letters(c.m_cmdESC, "BI");
  c.m_connectorLetters[1] = 'I';
  c.m_connectorLetters[2] = 'B';
  c.m_externalSourceLetter = 'B';
  reoffer_letters(c.m_cmdACT, "SI");
  reoffer_letters(c.m_cmdSSP, "S");
  hold_letter(c.m_cmdSSP, 'S');
  make_read_only(c.m_cmdSSP);
  keep_in_memory(c.m_cmdSSP);
  // Only the horizontal direction loses its subarray. SVO and SVW stay as the common setup offered
  // them, over the full height.
  c.m_hsubarrayClass = 1;
  offer_letters(c.m_cmdSMD, "B", 'B');
  choice.tst.min = -50;
  choice.tst.initial = -50;
  // This branch makes no timing model, so the flag reaches the default model that the family setup
  // creates.
  choice.lineFloor = true;
}

void bt_branch_52_WDS(vexa_camstate& c, bt_choice& choice) {
  c.m_capFlags.set(capability::amd_lock_while_capturing);
  c.m_amdRestoreDelay = 2.05;
  switch_off(c.m_cmdCEO);
  reoffer_letters(c.m_cmdSSP, "HMS");
  lock_amd_z(c);
  // The initial value stays at the plan's -50, which is now also the minimum. The step of 1 makes
  // the maximum reachable: in steps of 5 from -50 the values would pass from 20 to 25 and miss 23.
  choice.tst.min = -50;
  choice.tst.max = 23;
  choice.tst.step = 1;
}

// A sensor whose region keeps its origin at the corner and grows from a smallest size.
struct pinned_region {
  int32_t width, height;
  int32_t smallestWidth, smallestHeight;
};

// Has to come after the common setup, because it replaces both the sensor size and the free
// subarray ranges offered from it. The new classes also rule out the vexa2_subarray_readout option
// later on.
void pin_region(vexa_camstate& c, const pinned_region& region) {
  c.m_sizeOptionBits.set(size_option::fixed_origin);
  c.m_sensorWidth = region.width;
  c.m_sensorHeight = region.height;
  offer_pinned_subarray(c.m_cmdSHO, c.m_cmdSHW, region.smallestWidth, region.width);
  offer_pinned_subarray(c.m_cmdSVO, c.m_cmdSVW, region.smallestHeight, region.height);
  c.m_readoutClass = k_region_readout;
  c.m_hsubarrayClass = k_pinned_subarray;
  c.m_vsubarrayClass = k_pinned_subarray;
}

void offer_smd_a_only(vexa_camstate& c) {
  reoffer_letters(c.m_cmdSMD, "A");
  c.m_capFlags.set(capability::subarray_mode_on);
}

void bt_branch_20_WDS(vexa_camstate& c, bt_choice& choice) {
  pin_region(c, {.width = 4096, .height = 4096, .smallestWidth = 512, .smallestHeight = 512});
  offer_letters(c.m_cmdMSL, "SNEK");
  offer_smd_a_only(c);
  c.m_timing = new_timinginfo_VEXA2BT_20WDS();
  choice.tst.min = -60;
  choice.tst.initial = -60;
  choice.tst.dialect = range_dialect::question;
}

// From firmware generation 3 the camera reads a fixed region of its own.
void bt_branch_51_WDS(vexa_camstate& c, bt_choice& choice) {
  constexpr int32_t generation_fixed_region = 3;
  std::optional<int32_t> generation = firmware_generation(c);
  // A "VER" text without a leading number counts as an older generation and gets the adjustable
  // region.
  bool fixed_region = generation && *generation >= generation_fixed_region;
  if (fixed_region) {
    c.m_sizeOptionBits.clear(size_option::fixed_origin);
    // The fixed region has the size that is the smallest one on older generations, 1232 by 1136.
    // As it cannot change, all offset and size commands are switched off below, and SHA with them.
    c.m_sensorWidth = 1232;
    c.m_sensorHeight = 1136;
    for (command* cmd :
         std::initializer_list<command*>{&c.m_cmdSHA, &c.m_cmdSHO, &c.m_cmdSHW, &c.m_cmdSVO, &c.m_cmdSVW})
      switch_off(*cmd);
    c.m_readoutClass = 35;
    c.m_hsubarrayClass = 1;
    c.m_vsubarrayClass = 1;
  } else {
    pin_region(c, {.width = 1744, .height = 1648, .smallestWidth = 1232, .smallestHeight = 1136});
  }
  offer_smd_a_only(c);
  hold_letter(c.m_cmdSMD, 'A');
  // On older generations 'A' is held too, but the command does not become read-only.
  if (fixed_region) make_read_only(c.m_cmdSMD);
  c.m_timing = new_timinginfo_VEXA2BT_51WDS();
  choice.tst.min = -80;
  choice.tst.initial = -60;
  choice.tst.dialect = range_dialect::question;
}

void bt_branch_98_2048(vexa_camstate& c, bt_choice& choice) {
  pin_region(c, {.width = 2048, .height = 2048, .smallestWidth = 1024, .smallestHeight = 1024});
  reoffer_letters(c.m_cmdESC, "B");
  clear_mode_patterns(c, {13, 14, 15, 16, 17, 18});
  // The family setup copied 'I' into this letter before the branch ran. Now that ESC offers "B"
  // alone, that letter is taken back, here and for connector 1.
  c.m_softwareSourceLetter = 0;
  c.m_externalSourceLetter = 'B';
  c.m_connectorLetters[1] = 0;
  c.m_connectorLetters[2] = 'B';
  offer_smd_a_only(c);
  c.m_timing = new_timinginfo_VEXA2BT_98KAS2();
  if (model_is(c, "Z6101-98-26KW2-07U796")) {
    choice.tst.min = -90;
    choice.tst.initial = -75;
  } else {
    // The other model keeps the plan's minimum of -100 and its start at -50, so its target runs
    // from -100 to 50.
    choice.tst.max = 50;
  }
  choice.tst.dialect = range_dialect::question;
}

// The cooling targets of the models that no branch names, by cooling and generation.
void bt_branch_other(vexa_camstate& c, const vexa2bt_variant& variant, bt_choice& choice) {
  struct target {
    int32_t min, initial;
  };
  constexpr target w_first{-60, -60}, w_second{-90, -75}, a_first{-55, -55}, a_second{-90, -65};
  c.m_cmdTST.set_supported();
  // A second-generation camera with aCooling gets -90 to 0 and starts at -65; a first-generation
  // one without it gets -60 to 0 and starts at -60. The maximum and the step come from the plan's
  // defaults. This branch sets neither clock nor timing model and leaves both to the family setup.
  target t = variant.aCooling ? (variant.secondGeneration ? a_second : a_first)
                              : (variant.secondGeneration ? w_second : w_first);
  choice.tst.min = t.min;
  choice.tst.initial = t.initial;
  if (firmware_from(c, "2.1")) choice.tst.dialect = range_dialect::question;
}

// The tests run from top to bottom and the first match wins, so exactly one branch runs. Each
// branch can therefore rely on the state just as the family setup left it, untouched by the
// others.
bt_choice choose_bt_branch(vexa_camstate& c, const vexa2bt_variant& variant) {
  bt_choice choice;
  if (model_is(c, "Z6101-64-2?W*")) {
    bt_branch_64W(c, choice);
  } else if (model_is(c, "Z6102-22-26WDS")) {
    bt_branch_22_26WDS(c, choice);
  } else if (model_is(c, "Z6102-22-46F")) {
    bt_branch_22_46F(c, choice);
  } else if (model_is(c, "Z6102-52-??WDS")) {
    bt_branch_52_WDS(c, choice);
  } else if (model_is(c, "Z6102-20-2#WDS")) {
    bt_branch_20_WDS(c, choice);
  } else if (model_is(c, "Z6102-51-24WDS-08Z058") || model_is(c, "Z6102-51-26WDS-08Z058")) {
    bt_branch_51_WDS(c, choice);
  } else if (model_is(c, "Z6101-98-26KW2-07U796") || model_is(c, "Z6101-98-24KAS2-07U796")) {
    bt_branch_98_2048(c, choice);
  } else {
    bt_branch_other(c, variant, choice);
  }
  return choice;
}

void apply_tst_plan(cmd_long& tst, const tst_plan& plan) {
  // Replaces whatever range the command had, so a branch changes the plan and not the range of TST
  // itself.
  offer_range(tst, {.min = plan.min, .max = plan.max, .step = plan.step, .initial = plan.initial});
  keep_in_memory(tst);
  if (plan.dialect) tst.m_dialect = *plan.dialect;
}

// --- the HR cameras ---

// The Z6102-41SF models: a finer exposure grid up to 20 hours and their own table set.
void offer_41SF_exposure(vexa_camstate& c) {
  constexpr double longest = 72000;  // s
  lock_amd_z(c);
  // The start value is still the 0.02 s from the common setup, which is 1000 steps of the new grid
  // and not its minimum.
  offer_real_range(c.m_cmdAETTime, {.min = 2e-5, .max = longest, .step = 2e-5}, c.m_minExposure);
  c.m_timing = new_timinginfo_VEXA2();
  // The model gets the same maximum as the command, so that both accept the same longest exposure.
  // Having a model here also keeps setup_Z6101_98HR from making its default one.
  c.m_timing->set_maxexposure(longest);
}

void offer_41SF_pulse_width(vexa_camstate& c) {
  constexpr int32_t wider_counts = 2147483646;
  offer_letters(c.m_cmdEMD, "ELU");
  c.m_minApiLevel = k_min_api_level;
  // The unit is a hundred times that of offer_pulse_width_exposure: the start width of 100 comes
  // to 1e-3 and the largest width, 65535, to 0.65535.
  offer_pulse_width_form(c, {.offset = 7e-6, .unit = 1e-5, .startWidth = 100});
  offer_range(c.m_cmdUSO, {.min = 0, .max = 65535, .step = 1, .initial = 0});
  offer_range(c.m_cmdUSW, {.min = 1, .max = 65535, .step = 1, .initial = 100});
  // Firmware below "1.1" takes up to 65535 pulses; from "1.1" on the maximum is one below the
  // largest int32_t.
  int32_t most_pulses = firmware_below(c, "1.1") ? k_unit_count.max : wider_counts;
  offer_range(c.m_cmdMGS, {.min = 1, .max = most_pulses, .step = 1, .initial = 1});
  // The common setup has set this bit if the camera reports "M" in "CAI O", so it is cleared
  // explicitly.
  c.m_amdRestoreBits.clear(amd_restore::restore_e_after_u);
  set_mode_pattern(c, k_pulse_width_mode, k_pulse_width_pattern);
}

// The cooling target's default, once the model's own exposure settings are made.
int32_t choose_hr_model(vexa_camstate& c) {
  if (model_is(c, "Z6102-41S-05R036")) {
    if (firmware_from(c, "1.0C")) lock_amd_z(c);
    return -50;
  }
  if (model_is(c, "Z6102-41SF-08Z050")) {
    offer_41SF_exposure(c);
  } else if (model_is(c, "Z6102-41SF-09C355")) {
    offer_41SF_exposure(c);
    offer_41SF_pulse_width(c);
  }
  // The 41SF models share this target with those that match no test. The latter arrive here
  // without a timing model, as does the 41S, and get the default one from the caller.
  return -30;
}

}  // namespace

void offer_free_subarray(cmd_long& position, cmd_long& size, int32_t extent) {
  // The last position is one unit short of the end, so that the smallest region still fits there.
  // An extent of 1280 gives positions 0 to 1272 and sizes 8 to 1280, starting with the full
  // sensor. The full size lies on the grid when the extent is a multiple of 8.
  offer_range(position, {.min = 0, .max = extent - k_subarray_unit, .step = k_subarray_unit, .initial = 0});
  offer_range(size, {.min = k_subarray_unit, .max = extent, .step = k_subarray_unit, .initial = extent});
}

void offer_cooler_switch(cmd_char& csw, std::string_view letters) {
  offer_letters(csw, letters);
  keep_in_memory(csw);
}

// Copies the letter as it is at the time of the call. It therefore has to follow
// setup_vexa2_common, which writes connector 1, and a later change of that connector is not
// carried over.
void share_connector_letter(vexa_camstate& camera) { camera.m_softwareSourceLetter = camera.m_connectorLetters[1]; }

void offer_sensor_depths(vexa_camstate& camera) {
  for (cmd_long* depths : {&camera.m_cmdCAI_I, &camera.m_cmdCAI_S}) {
    offer_values(*depths, {8, 10, 12, 14, 16});
    make_read_only(*depths);
  }
}

void offer_sensor_information(vexa_camstate& camera) {
  for (cmd_long* size : {&camera.m_cmdCAI_H, &camera.m_cmdCAI_V}) {
    offer_range(*size, k_unit_count);
    make_read_only(*size);
  }
  offer_sensor_depths(camera);
}

void offer_sensor_temperature(vexa_camstate& camera) {
  offer_real_range(camera.m_cmdTMP, k_temperature);
  make_read_only(camera.m_cmdTMP);
}

void offer_pulse_width_form(vexa_camstate& camera, const pulse_width_form& form) {
  constexpr int32_t usw_in_units = 2;
  camera.m_uswMode = usw_in_units;
  // Without exposureControl or a limit, the fields keep their earlier values; nothing is reset
  // here.
  if (form.exposureControl) camera.m_emdExposureControl = 1;
  if (form.limit) camera.m_usoUswLimit = *form.limit;
  camera.m_usoOffset = form.offset;
  camera.m_uswUnit = form.unit;
  // The pending values have to agree with the initial values offered for USO and USW. The callers
  // here offer 0 and 100 to match.
  camera.m_pendingUso = 0;
  camera.m_pendingUsw = form.startWidth;
}

// The lock saves the default first, so the letter the camera returns to is never 'Z' itself.
void lock_amd_z(vexa_camstate& camera) {
  camera.m_cmdAMD.lock_z();
  // Replaces the "NE" that the common setup offers, so a lock made before that setup would lose
  // its letter again.
  offer_letters(camera.m_cmdAMD, "Z");
  camera.m_capFlags.set(capability::amd_lock_while_capturing);
}

// Overwrites its fields and letters without looking at what they held, so a model's own deviations
// belong after this call. The sensor size and the subarray classes are read, not set, and have to
// be in place already.
void setup_vexa2_common(vexa_camstate& camera) {
  camera.m_readoutSpeedKind = readout_speed_kind::ssp_two_speed;
  camera.m_family = k_vexa2_family;
  camera.m_minApiLevel = k_min_api_level;
  camera.m_minExposure = k_shortest_exposure;
  camera.m_externalSourceLetter = 'B';
  camera.m_connectorLetters[1] = 'I';
  camera.m_connectorLetters[2] = 'B';
  camera.m_captureKind = capture_kind::amd_lock_start;
  camera.m_startRearmKind = start_rearm_kind::aet_time;
  camera.m_exposureKindInternal = exposure_kind::aet_lines;
  camera.m_exposureKindExternal = exposure_kind::aet_time;
  camera.m_exposureTimingKind = exposure_timing_kind::overlap_by_ssp_h;
  camera.m_readoutDelay = k_readout_delay;

  // Uses the minimum exposure stored a few lines above as the start value, so that assignment has
  // to stay ahead of this line.
  offer_real_range(camera.m_cmdAETTime, k_exposure_time, camera.m_minExposure);
  offer_letters(camera.m_cmdAMD, "NE");
  offer_letters(camera.m_cmdATP, "NP");
  offer_letters(camera.m_cmdEMD, "EL");
  offer_letters(camera.m_cmdESC, "BI");
  offer_range(camera.m_cmdCEO, k_gain_or_offset);
  offer_range(camera.m_cmdCEG, k_gain_or_offset);
  offer_range(camera.m_cmdCEG2, {.min = 0, .max = 2, .step = 1, .initial = 1});
  if (camera.m_hsubarrayClass == k_free_subarray)
    offer_free_subarray(camera.m_cmdSHO, camera.m_cmdSHW, camera.m_sensorWidth);
  offer_letters(camera.m_cmdSFD, "FO");
  camera.m_cmdSHA.set_supported();
  camera.m_cmdSHA.add_texts({"F", "HL", "HC", "HR", "QL", "QC", "QR", "EC", "K"});
  offer_letters(camera.m_cmdSMD, "NSA");
  offer_values(camera.m_cmdSPX, {1, 2, 4, 8});
  offer_letters(camera.m_cmdSSP, "HS");
  camera.m_cmdSSP.m_changeMask.set(prop_group::contrast_gain);
  camera.m_cmdSSP.m_changeMask2.set(prop_group::contrast_gain);
  if (camera.m_vsubarrayClass == k_free_subarray)
    offer_free_subarray(camera.m_cmdSVO, camera.m_cmdSVW, camera.m_sensorHeight);
  offer_sensor_temperature(camera);
  offer_sensor_information(camera);

  // Comes last because it replaces the letters offered for EMD above.
  if (camera.m_cmdCAI_O.get_value() == "M") offer_pulse_width_exposure(camera);
}

void setup_Z6101_98(vexa_camstate& camera) {
  set_vexa2_area(camera, 1280, 1024);
  setup_vexa2_common(camera);
  switch_off(camera.m_cmdESC);
  camera.m_timingClock = k_vexa2_clock;
  // With ESC switched off there is no source to choose, so the 'B' written by the common setup is
  // removed as well.
  camera.m_softwareSourceLetter = 0;
  camera.m_externalSourceLetter = 0;
  clear_mode_pattern(camera, 13);
  camera.m_timing = new_timinginfo_VEXA2NR();
}

void setup_vexa2bt_family(vexa_camstate& camera, const vexa2bt_variant& variant) {
  // The reported size is read before the common setup offers CAI_H and CAI_V anew as read-only
  // values from 1 to 65535.
  int32_t width = camera.m_cmdCAI_H.get_adjustedvalue();
  if (model_is(camera, "Z6101-98-24KAS2-07U796")) width = 2048;
  set_vexa2_area(camera, width, camera.m_cmdCAI_V.get_adjustedvalue());
  camera.m_capFlags.set(capability::overlap_uncounted_internal);
  camera.m_capFlags.set(capability::overlap_uncounted_no_usw);
  offer_letters(camera.m_cmdACT, "SIOD");
  setup_vexa2_common(camera);
  offer_range(camera.m_cmdACN, k_frame_count);
  offer_real_range(camera.m_cmdAETTime, k_exposure_time);
  offer_cooler_switch(camera.m_cmdCSW, variant.aCooling ? "OF" : "FO");
  offer_sensor_temperature(camera);
  share_connector_letter(camera);

  // What was set so far is a default that the branch may overwrite. What follows either depends on
  // the branch's outcome or holds for all BT cameras, so it must not move ahead of this call.
  bt_choice choice = choose_bt_branch(camera, variant);
  apply_tst_plan(camera.m_cmdTST, choice.tst);
  camera.m_coolerKind = variant.aCooling ? cooler_kind::target_only : cooler_kind::csw_cooler;
  if (model_is(camera, "Z6102-22-46F")) camera.m_coolerKind = cooler_kind::csw_cooler_b;
  // True only if the branch left all three classes as set_vexa2_area wrote them; a pinned region
  // or a switched-off subarray fails the test.
  if (camera.m_readoutClass == k_area_readout && camera.m_hsubarrayClass == k_free_subarray &&
      camera.m_vsubarrayClass == k_free_subarray)
    camera.m_readoutOptions.set(readout_option::vexa2_subarray_readout);
  // These replace the kinds from the common setup whichever branch ran. The external exposure kind
  // is not among them and stays aet_time.
  camera.m_captureKind = capture_kind::shutter_sequence;
  camera.m_startRearmKind = start_rearm_kind::aet_time;
  camera.m_exposureKindInternal = exposure_kind::aet_time;
  camera.m_exposureTimingKind = exposure_timing_kind::minus_line_time;
  // A clock of 0 counts as not set. Z6102-22-26WDS keeps its 625000 Hz here, while a branch that
  // chose no clock leaves this to become 1e7 Hz.
  if (camera.m_timingClock == 0) camera.m_timingClock = k_vexa2_clock;
  if (!camera.m_timing) camera.m_timing = new_timinginfo_VEXA2BT(variant.kSensor ? 1 : 0, choice.lineFloor ? 1 : 0);
}

// The entries from here to setup_Z6101_98_LW2 differ only in their flags. kSensor goes to the
// default timing model, aCooling decides the letters of CSW, the cooler kind and the target, and
// secondGeneration matters for the target in bt_branch_other.
void setup_Z6101_98_KA(vexa_camstate& camera) { setup_vexa2bt_family(camera, {.kSensor = true, .aCooling = true}); }
void setup_Z6101_98_KW(vexa_camstate& camera) { setup_vexa2bt_family(camera, {.kSensor = true}); }
void setup_Z6101_98_LA(vexa_camstate& camera) { setup_vexa2bt_family(camera, {.aCooling = true}); }
void setup_Z6101_98_LW(vexa_camstate& camera) { setup_vexa2bt_family(camera, {}); }
void setup_Z6101_98_KA2(vexa_camstate& camera) {
  setup_vexa2bt_family(camera, {.kSensor = true, .aCooling = true, .secondGeneration = true});
}
void setup_Z6101_98_KW2(vexa_camstate& camera) {
  setup_vexa2bt_family(camera, {.kSensor = true, .secondGeneration = true});
}
void setup_Z6101_98_LA2(vexa_camstate& camera) {
  setup_vexa2bt_family(camera, {.aCooling = true, .secondGeneration = true});
}
void setup_Z6101_98_LW2(vexa_camstate& camera) { setup_vexa2bt_family(camera, {.secondGeneration = true}); }

void setup_Z6101_98E(vexa_camstate& camera, bool r_model) {
  camera.m_sensorWidth = 1344;
  camera.m_sensorHeight = 1024;
  camera.m_bitDepth = 12;
  offer_letters(camera.m_cmdLMD, "HL");
  camera.m_cmdSHA.set_default("M");
  camera.m_capFlags.set(capability::overlap_uncounted_no_usw);
  set_vexa2_area(camera, camera.m_sensorWidth, camera.m_sensorHeight);
  setup_vexa2_common(camera);
  share_connector_letter(camera);
  if (r_model) {
    // The common setup has offered the temperature reading, so it can only be withdrawn after that
    // call. These models also get no cooler switch and no cooler kind here.
    switch_off(camera.m_cmdTMP);
  } else {
    offer_cooler_switch(camera.m_cmdCSW, "FO");
    camera.m_coolerKind = cooler_kind::csw_cooler;
  }
  // Set without the test that the BT family makes, since nothing here changes the classes from
  // set_vexa2_area.
  camera.m_readoutOptions.set(readout_option::vexa2_subarray_readout);
  camera.m_timingClock = k_vexa2_clock;
  camera.m_timing = new_timinginfo_VEXA2_98E();
}

void setup_Z6101_98ER(vexa_camstate& camera) { setup_Z6101_98E(camera, true); }
void setup_Z6101_98EW(vexa_camstate& camera) { setup_Z6101_98E(camera, false); }

void setup_Z6101_98HR(vexa_camstate& camera) {
  constexpr int32_t hr_readout = 7;
  set_vexa2_area(camera, 4000, 2624);
  // Has to follow set_vexa2_area, which writes its own readout class. The subarray classes stay
  // free, so the common setup still offers offsets and sizes up to 4000 by 2624.
  camera.m_readoutClass = hr_readout;
  setup_vexa2_common(camera);
  reoffer_letters(camera.m_cmdSMD, "SIA");
  reoffer_values(camera.m_cmdSPX, {2, 1, 4});
  switch_off(camera.m_cmdSFD);
  camera.m_timing.reset();  // the model's own choice below decides whether it has one

  // Runs after the reset above and before the check for a missing model at the end, because it may
  // create one. Both targets it can return, -50 and -30, lie on the grid of 5 offered below.
  int32_t target = choose_hr_model(camera);
  offer_cooler_switch(camera.m_cmdCSW, "FO");
  offer_range(camera.m_cmdTST, {.min = -80, .max = 0, .step = 5, .initial = target});
  keep_in_memory(camera.m_cmdTST);
  camera.m_timingClock = 1e8;
  camera.m_coolerKind = cooler_kind::csw_cooler_c;
  clear_mode_pattern(camera, 13);
  if (!camera.m_timing) camera.m_timing = new_timinginfo_VEXA2_98HR(firmware_from(camera, "1.0B") ? 1 : 0);
}

// Does not go through setup_vexa2_common but writes its own selection of the same fields. No
// offset or size commands are offered, in line with subarray classes that are not the free one.
void setup_Z6101_98XA(vexa_camstate& camera) {
  camera.m_sensorWidth = camera.m_cmdCAI_H.get_adjustedvalue();
  camera.m_sensorHeight = camera.m_cmdCAI_V.get_adjustedvalue();
  offer_letters(camera.m_cmdACT, "SIOD");
  camera.m_channelMask = k_vexa2_channels;
  camera.m_minExposure = k_shortest_exposure;
  camera.m_readoutClass = 3;
  camera.m_hsubarrayClass = 1;
  camera.m_vsubarrayClass = 1;
  camera.m_readoutSpeedKind = readout_speed_kind::ssp_two_speed;
  camera.m_family = k_vexa2_family;
  camera.m_minApiLevel = k_min_api_level;
  offer_real_range(camera.m_cmdAETTime, {.min = 0, .max = 7200, .step = 0.001}, camera.m_minExposure);
  offer_letters(camera.m_cmdAMD, "NE");
  offer_letters(camera.m_cmdATP, "NP");
  offer_letters(camera.m_cmdEMD, "EL");
  offer_letters(camera.m_cmdESC, "BI");
  camera.m_connectorLetters[1] = 'I';
  camera.m_connectorLetters[2] = 'B';
  camera.m_externalSourceLetter = 'B';
  camera.m_captureKind = capture_kind::shutter_sequence;
  camera.m_startRearmKind = start_rearm_kind::nothing_sent;
  camera.m_exposureKindInternal = exposure_kind::aet_time;
  camera.m_exposureKindExternal = exposure_kind::aet_time;
  camera.m_exposureTimingKind = exposure_timing_kind::overlap_by_ssp_h;
  offer_range(camera.m_cmdCEO, k_gain_or_offset);
  offer_range(camera.m_cmdCEG2, {.min = 0, .max = 2, .step = 1, .initial = 1});
  offer_letters(camera.m_cmdSFD, "FO");
  offer_letters(camera.m_cmdSMD, "NS");
  offer_values(camera.m_cmdSPX, {1, 2, 4});
  offer_letters(camera.m_cmdSSP, "S");
  offer_sensor_temperature(camera);
  offer_sensor_information(camera);

  // From here on some of the values above are replaced: the speed kind becomes none, as SSP offers
  // "S" alone, the exposure range begins at 0.02 s instead of 0, and CEO is switched off. Moving
  // these lines up would bring the earlier values back.
  camera.m_readoutSpeedKind = readout_speed_kind::none;
  offer_range(camera.m_cmdACN, k_frame_count);
  offer_real_range(camera.m_cmdAETTime, k_exposure_time);
  offer_cooler_switch(camera.m_cmdCSW, "FO");
  offer_sensor_temperature(camera);
  share_connector_letter(camera);
  switch_off(camera.m_cmdCEO);
  offer_range(camera.m_cmdTST, {.min = -60, .max = 50, .step = 5, .initial = -60});
  keep_in_memory(camera.m_cmdTST);
  camera.m_cmdTST.m_dialect = range_dialect::question;
  camera.m_coolerKind = cooler_kind::csw_cooler;
  // One count of this clock lasts 3.2 microseconds.
  camera.m_timingClock = 312500;

  constexpr int32_t xaf = 22, xar = 23;
  // Only the timing model depends on the type code; any code other than these two gets the XAS
  // model.
  if (camera.m_typeCode == xaf) {
    camera.m_timing = new_timinginfo_VEXA2BT_98XAF();
  } else if (camera.m_typeCode == xar) {
    camera.m_timing = new_timinginfo_VEXA2BT_98XAR();
  } else {
    camera.m_timing = new_timinginfo_VEXA2BT_98XAS();
  }
}

}  // namespace zyra

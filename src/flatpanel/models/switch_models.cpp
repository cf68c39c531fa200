/*
 * Models the sensors that choose between full, binned, partial and panoramic readout with two
 * switches. A constructor fills the mode table, sets the two readout switches from the model flags
 * and notes which modes are offered. Afterwards get_readout and get_binning derive the state from
 * the switches, and current_index picks the matching record. The flags decide the starting readout
 * and, in most is_binning_supported checks, which factors are accepted; empty flags mean no
 * restriction there. The builders at the end construct such a model and then overwrite the records
 * in which their sensor differs.
 */
#include "flatpanel/models/switch_models.h"

namespace zyra {

namespace {

constexpr std::size_t k_three_records = 3;
constexpr std::size_t k_four_records = 4;
constexpr int32_t k_binning_2 = 2;
constexpr int32_t k_low = fpsswitchset::k_readout_low;
constexpr int32_t k_high = fpsswitchset::k_readout_high;
// The same starting values that set_switches in standard_models.cpp writes. The two copies are
// separate, so a change to one does not reach the other.
constexpr std::array<int32_t, fpsswitchset::k_count> k_fixed_states = {2, 1, 0, 0};
constexpr std::array<int32_t, fpsswitchset::k_count> k_fixed_codes = {1, 2, 0, 0};

using smf = switch_model_flag;

// The whole arrays are assigned first and the two readout entries after them; the other way round
// the fixed values would wipe out the readout settings. The high switch always gets the
// area_select code, while the low one is the model's choice.
void set_readout_switches(fpssensorinfo& model, switch_code low, bool low_on, bool high_on) {
  model.m_switches.m_code = k_fixed_codes;
  model.m_switches.m_state = k_fixed_states;
  model.m_switches.m_code[k_low] = static_cast<int32_t>(low);
  model.m_switches.m_code[k_high] = static_cast<int32_t>(switch_code::area_select);
  model.m_switches.m_state[k_low] = low_on ? 1 : 0;
  model.m_switches.m_state[k_high] = high_on ? 1 : 0;
}

// partial_unbinned decides alone. With both partial flags or with neither, the answer still
// depends only on that one.
switch_code partial_switch(flags<smf> f) {
  return f.has(smf::partial_unbinned) ? switch_code::partial_5 : switch_code::binning_2;
}

flags<sensor_mode_offer> offered_modes(flags<smf> f) {
  // Area is offered whatever the flags say. The two partial flags lead to the same single offer,
  // because the offer does not tell binned from unbinned.
  flags<sensor_mode_offer> modes = sensor_mode_offer::area;
  modes.set(sensor_mode_offer::panoramic, f.has(smf::panoramic));
  modes.set(sensor_mode_offer::partial_area, f.has_any(smf::partial_binned | smf::partial_unbinned));
  return modes;
}

constexpr fps_margins k_no_margins{};

}  // namespace

fpssensorinfo_readoutswitch::fpssensorinfo_readoutswitch(std::size_t records, flags<switch_model_flag> model_flags)
    : fpssensorinfo(records), m_modelFlags(model_flags) {
  m_externalTrigger = true;
  m_switches.m_code = k_fixed_codes;
  m_switches.m_state = k_fixed_states;
}

// The high switch is looked at first, and with any state but 0 it means full readout, whatever the
// low one holds. With it at 0, the low switch at 1 selects the partial area if the model has such
// a record. What remains is panoramic, which is also the result when both are 0.
readout fpssensorinfo_readoutswitch::get_readout() const {
  if (get_switchstate(k_high) != 0) return readout::full;
  if (has_partial_record() && get_switchstate(k_low) == 1) return readout::partial;
  return readout::panoramic;
}

int32_t fpssensorinfo_readoutswitch::get_binning() const {
  // Both switches must be at 1, because the low one means binning only in full readout. A partial
  // or panoramic readout therefore reports 1, even where the partial record itself holds binned
  // sizes.
  return get_switchstate(k_high) == 1 && get_switchstate(k_low) == 1 ? k_binning_2 : 1;
}

// The four-record constructors lay the table out as area, binned, partial, panoramic;
// fpssensorinfo_Z50111D_40 has no partial record and puts panoramic third. The index is worked out
// anew on each call, so a switch change takes effect at once.
std::size_t fpssensorinfo_readoutswitch::current_index() const {
  switch (get_readout()) {
    case readout::full:
      return get_binning() == k_binning_2 ? k_binned : k_area;
    case readout::partial:
      return k_second;
    case readout::panoramic:
      return panoramic_index();
  }
  return k_area;
}

mode_bit fpssensorinfo_readoutswitch::get_modebit() const { return switched_modebit(); }

bool fpssensorinfo_readoutswitch::set_binning(int32_t factor) {
  if (factor != 1 && factor != k_binning_2) return false;
  // Only the low switch changes here. get_binning reports the new factor as binning only while the
  // high switch is at 1.
  set_switchstate(k_low, factor == k_binning_2 ? 1 : 0);
  return true;
}

void fpssensorinfo_readoutswitch::set_region(const fps_region& region) {
  switch (get_readout()) {
    case readout::full:
      // Area and binned records take the region together, so switching the binning in full readout
      // keeps it. The partial and panoramic records keep regions of their own, and only the one
      // being read out is changed.
      m_modeTable[k_area].set_region(region);
      m_modeTable[k_binned].set_region(region);
      return;
    case readout::partial:
      m_modeTable[k_second].set_region(region);
      return;
    case readout::panoramic:
      m_modeTable[panoramic_index()].set_region(region);
      return;
  }
}

// Answers for the full and panoramic readouts; a model with a partial record has to handle that
// case first, as fpssensorinfo_Z50110D does. Panoramic allows factor 1 alone. In full readout,
// factor 1 needs the area flag and factor 2 the binned_area flag, and empty flags allow both.
bool fpssensorinfo_readoutswitch::area_or_panoramic_binning(int32_t code) const {
  flags<smf> f = m_modelFlags;
  if (get_readout() == readout::panoramic) return code == 1 && (f.has(smf::panoramic) || f.none());
  if (f.none()) return code == 1 || code == k_binning_2;
  if (code == 1) return f.has(smf::area);
  return code == k_binning_2 && f.has(smf::binned_area);
}

// ---------------------------------------------------------------------------------------------

fpssensorinfo_Z50111D_40::fpssensorinfo_Z50111D_40(flags<switch_model_flag> f)
    : fpssensorinfo_readoutswitch(k_three_records, f) {
  m_modeTable[0] = make_record(
      {.width = 992, .height = 672, .margins = {.left = 8, .right = 8, .bottom = 10}, .fps = {10, 30}, .bits = 12});
  // The binned record has half the pixels each way, while its region stays at the full 992 x 672.
  m_modeTable[1] = make_record({.width = 496,
                                .height = 336,
                                .margins = {.left = 4, .right = 4, .bottom = 5},
                                .fps = {10, 60},
                                .bits = 13,
                                .regionWidth = 992,
                                .regionHeight = 672});
  m_modeTable[2] =
      make_record({.width = 992, .height = 72, .margins = {.left = 8, .right = 8}, .fps = {50, 265}, .bits = 12});
  // Panoramic wins over the others: with that flag both switches are off. With area but no
  // panoramic only the high one is on, giving full readout at factor 1. With binned_area alone
  // both are on, giving factor 2.
  set_readout_switches(*this, switch_code::binning_2, !f.has_any(smf::area | smf::panoramic), !f.has(smf::panoramic));
  m_sensorModes.set(sensor_mode_offer::area, f.has_any(smf::area | smf::binned_area));
  m_sensorModes.set(sensor_mode_offer::panoramic, f.has(smf::panoramic));
}

fpssensorinfo_Z50118CK::fpssensorinfo_Z50118CK(flags<switch_model_flag> f)
    : fpssensorinfo_readoutswitch(k_three_records, f) {
  // Both switches off means the model starts in panoramic readout.
  set_readout_switches(*this, switch_code::binning_2, false, false);
}

bool fpssensorinfo_Z50118CK::is_binning_supported(int32_t code) const {
  if (get_readout() == readout::panoramic) return code == 1;
  return code == 1 || code == k_binning_2;
}

// Takes the depths from the records instead of a fixed list. Records with a depth of 0 or less are
// skipped, and the result is false if none had a positive one, in which case the caller's set is
// untouched.
bool fpssensorinfo_Z50118CK::collect_bitdepths(intset& depths) const {
  bool added = false;
  for (const fpsmoderecord& record : m_modeTable) {
    if (record.m_bitDepth <= 0) continue;
    depths.insert(record.m_bitDepth);
    added = true;
  }
  return added;
}

fpssensorinfo_Z50110D::fpssensorinfo_Z50110D(flags<switch_model_flag> f)
    : fpssensorinfo_readoutswitch(k_four_records, f) {
  constexpr int32_t k_type = 158;
  constexpr int32_t k_svo_max = 1160;
  constexpr int32_t k_svo_default = 580;
  m_modeTable[0] = make_record(
      {.width = 1216, .height = 1232, .margins = {.left = 16, .right = 16, .bottom = 16}, .fps = {10, 17}, .bits = 12});
  m_modeTable[1] = make_record({.width = 608,
                                .height = 616,
                                .margins = {.left = 8, .right = 8, .bottom = 8},
                                .fps = {10, 35},
                                .bits = 13,
                                .regionWidth = 1216,
                                .regionHeight = 1232});
  // Must agree with partial_switch, which tests the same flag. Unbinned, the partial area has 1216
  // x 616 pixels; binned, it has 608 x 310 pixels for a region of 1216 x 620, twice the size each
  // way.
  if (f.has(smf::partial_unbinned)) {
    m_modeTable[2] =
        make_record({.width = 1216, .height = 616, .margins = {.left = 16, .right = 16}, .fps = {10, 35}, .bits = 12});
  } else {
    m_modeTable[2] = make_record({.width = 608,
                                  .height = 310,
                                  .margins = {.left = 8, .right = 8},
                                  .fps = {10, 70},
                                  .bits = 13,
                                  .regionWidth = 1216,
                                  .regionHeight = 620});
  }
  m_modeTable[3] =
      make_record({.width = 1216, .height = 72, .margins = {.left = 16, .right = 16}, .fps = {50, 280}, .bits = 12});
  // The starting readout follows from the flags. With partial_binned alone the low switch is on
  // and the high one off, which get_readout takes as partial. With binned_area alone both are on,
  // which is full readout at factor 2. Any set with panoramic turns both off.
  set_readout_switches(*this, partial_switch(f), !f.has_any(smf::area | smf::panoramic),
                       !f.has_any(smf::panoramic | smf::partial_binned | smf::partial_unbinned));
  m_sensorModes = offered_modes(f);
  // The upper limit 1160 equals the area height 1232 less the panoramic height 72, and the default
  // 580 is half of it. A change to either height calls for new limits.
  if (f.has(smf::panoramic)) m_commands.m_SVO.set_range(0, k_svo_max, 1, k_svo_default);
  // The rows for types 158, 161 to 163, 209, 215 and 249 set no code, so their models keep this
  // one.
  set_sensortype(k_type);
}

bool fpssensorinfo_Z50110D::is_binning_supported(int32_t code) const {
  if (get_readout() != readout::partial) return area_or_panoramic_binning(code);
  flags<smf> f = m_modelFlags;
  // In partial readout the factor is fixed by the kind of partial record: 2 for the binned one and
  // 1 for the unbinned one. Empty flags allow 2, because the constructor then builds the binned
  // record.
  if (f.has(smf::partial_binned)) return code == k_binning_2;
  if (f.has(smf::partial_unbinned)) return code == 1;
  return f.none() && code == k_binning_2;
}

fpssensorinfo_Z50119CK::fpssensorinfo_Z50119CK(flags<switch_model_flag> f)
    : fpssensorinfo_readoutswitch(k_four_records, f) {
  constexpr int32_t k_svo_max = 1716;
  constexpr int32_t k_svo_default = 858;
  m_modeTable[0] = make_record({.width = 2192, .height = 1776, .margins = {8, 8, 8, 8}, .fps = {5, 8.98}, .bits = 14});
  m_modeTable[1] = make_record({.width = 1096,
                                .height = 888,
                                .margins = {4, 4, 4, 4},
                                .fps = {15, 30},
                                .bits = 15,
                                .regionWidth = 2192,
                                .regionHeight = 1776});
  m_modeTable[2] = make_record({.width = 620,
                                .height = 614,
                                .margins = {.left = 4},
                                .fps = {15, 43},
                                .bits = 15,
                                .regionWidth = 1240,
                                .regionHeight = 1228});
  m_modeTable[3] = make_record(
      {.width = 1816, .height = 60, .margins = {.left = 8}, .fps = {50, 265}, .bits = 14, .regionHeight = 1228});
  // Both switches get the same value, so this model starts either in full readout at factor 2 or,
  // with the panoramic flag, in panoramic readout.
  bool area_on = !f.has(smf::panoramic);
  set_readout_switches(*this, partial_switch(f), area_on, area_on);
  // Copies the three bits straight across, which relies on switch_model_flag and mode_bit placing
  // area, binned_area and panoramic at the same positions. The partial bit is set by a separate
  // step, since two model flags map to one mode bit, and that step must come second because this
  // assignment replaces the whole word.
  m_modeFlags =
      flags<mode_bit>::from_word(f.value() & (mode_bit::area | mode_bit::binned_area | mode_bit::panoramic).value());
  m_modeFlags.set(mode_bit::partial_area, f.has_any(smf::partial_binned | smf::partial_unbinned));
  m_sensorModes = offered_modes(f);
  // Reads m_sensorModes, so it has to follow the assignment above. The limit 1716 is the area
  // height 1776 less the panoramic height 60, and the default is half of it.
  if (m_sensorModes.has(sensor_mode_offer::panoramic)) m_commands.m_SVO.set_range(0, k_svo_max, 1, k_svo_default);
}

// Full readout consults m_modeFlags, which set_modeflags can change later, while the partial and
// panoramic cases keep to the flags given at construction. A model built with binned_area and
// panoramic accepts 2 but not 1 in full readout.
bool fpssensorinfo_Z50119CK::is_binning_supported(int32_t code) const {
  flags<smf> f = m_modelFlags;
  switch (get_readout()) {
    case readout::partial:
      if (f.has(smf::partial_unbinned)) return code == 1;
      return (f.has(smf::partial_binned) || f.none()) && code == k_binning_2;
    case readout::panoramic:
      return code == 1 && (f.has(smf::panoramic) || f.none());
    case readout::full:
      if (code == 1 && m_modeFlags.has(mode_bit::area)) return true;
      if (code == k_binning_2 && m_modeFlags.has(mode_bit::binned_area)) return true;
      return f.none() && (code == 1 || code == k_binning_2);
  }
  return false;
}

// Replaces the mode bits and rebuilds the offer from area upwards, so modes offered earlier do not
// linger. The switches, the model flags and the SVO range stay as they are.
void fpssensorinfo_Z50119CK::set_modeflags(flags<mode_bit> bits) {
  m_modeFlags = bits;
  m_sensorModes = sensor_mode_offer::area;
  m_sensorModes.set(sensor_mode_offer::panoramic, bits.has(mode_bit::panoramic));
  m_sensorModes.set(sensor_mode_offer::partial_area, bits.has(mode_bit::partial_area));
}

// ---------------------------------------------------------------------------------------------
// Builders

namespace {

// The two sets differ only in the kind of partial area, which decides the partial record, the code
// of the low switch and the factor accepted in partial readout.
constexpr flags<smf> k_all_but_partial_binned = smf::area | smf::binned_area | smf::panoramic | smf::partial_unbinned;
constexpr flags<smf> k_four_readouts = smf::area | smf::binned_area | smf::panoramic | smf::partial_binned;

}  // namespace

std::unique_ptr<fpssensorinfo> create_Z50111D_40(flags<switch_model_flag> f) {
  return std::make_unique<fpssensorinfo_Z50111D_40>(f);
}

std::unique_ptr<fpssensorinfo> create_Z50110D(flags<switch_model_flag> f) {
  return std::make_unique<fpssensorinfo_Z50110D>(f);
}

std::unique_ptr<fpssensorinfo> create_Z50110D_1400() {
  auto model = std::make_unique<fpssensorinfo_Z50110D>(k_all_but_partial_binned);
  // The constructor has already set the switches, offers and type code from the flags; these
  // assignments replace whole records and leave that setup alone.
  model->m_modeTable[0] =
      make_record({.width = 1400, .height = 1212, .margins = {.top = 2, .bottom = 14}, .fps = {10, 19}, .bits = 16});
  model->m_modeTable[1] = make_record({.width = 696,
                                       .height = 606,
                                       .margins = {.top = 1, .bottom = 7},
                                       .fps = {10, 60},
                                       .bits = 16,
                                       .regionWidth = 1400,
                                       .regionHeight = 1212});
  model->m_modeTable[2] = make_record(
      {.width = 1216, .height = 840, .margins = k_no_margins, .fps = {10, 27}, .bits = 16, .regionWidth = 1400});
  model->m_modeTable[3] = make_record({.width = 1400, .height = 60, .fps = {50, 350}, .bits = 16});
  // Replaces the range the constructor set for its own heights: 1212 less 60 is 1152, and half of
  // that is 576.
  model->m_commands.m_SVO.set_range(0, 1152, 1, 576);
  return model;
}

std::unique_ptr<fpssensorinfo> create_Z50110D_partial(int32_t height, double max_fps) {
  auto model = std::make_unique<fpssensorinfo_Z50110D>(k_all_but_partial_binned);
  // The flags make the constructor build the unbinned partial record, 1216 pixels wide with side
  // margins of 16. Only its height and maximum rate change here, and since it is unbinned the
  // region height equals the pixel height.
  fpsmoderecord& partial = model->m_modeTable[fpssensorinfo_readoutswitch::k_second];
  partial.m_height = height;
  partial.m_regionHeight = height;
  partial.m_maxFrameRate = max_fps;
  return model;
}

std::unique_ptr<fpssensorinfo> create_Z50110D_1240(int32_t type, flags<switch_model_flag> f) {
  constexpr int32_t k_ceg_type = 249;
  auto model = std::make_unique<fpssensorinfo_Z50110D>(f);
  // Only the binned and panoramic records are adapted; the area and partial records stay as the
  // constructor made them. The binned 620 x 620 pixels cover a region of 1240 x 1240, again a
  // factor of 2.
  fpsmoderecord& binned = model->m_modeTable[fpssensorinfo_readoutswitch::k_binned];
  binned.m_width = 620;
  binned.m_height = 620;
  binned.m_marginLeft = 0;
  binned.m_marginRight = 4;
  binned.m_marginTop = 0;
  binned.m_marginBottom = 4;
  binned.set_region({.width = 1240, .height = 1240});
  fpsmoderecord& panoramic = model->m_modeTable[3];
  panoramic.m_width = 1240;
  panoramic.m_height = 72;
  panoramic.m_marginLeft = 0;
  panoramic.m_marginRight = 8;
  panoramic.m_marginTop = 0;
  panoramic.m_marginBottom = 0;
  panoramic.set_region({.width = 1240, .height = 72});
  // Type 249 differs from 209 only in the CEG values it accepts.
  if (type == k_ceg_type) model->m_commands.m_CEG.add_values({0, 1});
  return model;
}

std::unique_ptr<fpssensorinfo> create_Z50119CK(flags<switch_model_flag> f) {
  return std::make_unique<fpssensorinfo_Z50119CK>(f);
}

std::unique_ptr<fpssensorinfo> create_Z50119CK_1096() {
  auto model = std::make_unique<fpssensorinfo_Z50119CK>(k_four_readouts);
  // k_four_readouts makes the partial record a binned one, so 1096 x 444 pixels stand for a region
  // of 2192 x 888. The depth of 15 bits and the minimum rate of 15 come from the constructor.
  fpsmoderecord& partial = model->m_modeTable[fpssensorinfo_readoutswitch::k_second];
  partial.m_width = 1096;
  partial.m_height = 444;
  partial.m_marginLeft = 4;
  partial.m_marginRight = 4;
  partial.m_maxFrameRate = 60;
  partial.set_region({.width = 2192, .height = 888});
  return model;
}

std::unique_ptr<fpssensorinfo> create_Z50119CK_1216(flags<switch_model_flag> f) {
  constexpr int32_t k_type = 182;
  constexpr int32_t k_bits_unbinned_partial = 15;  // the 0x16 model reads its partial area at 15 bits
  constexpr int32_t k_bits_otherwise = 14;
  auto model = std::make_unique<fpssensorinfo_Z50119CK>(f);
  // Both flags are needed for 15 bits; a model with only one of them, or neither, reads the
  // partial area at 14.
  int32_t bits = f.has(smf::partial_unbinned) && f.has(smf::panoramic) ? k_bits_unbinned_partial : k_bits_otherwise;
  set_Z50119CK_partial(
      *model,
      make_record({.width = 1216, .height = 840, .margins = {.left = 8, .right = 24}, .fps = {15, 30}, .bits = bits}));
  // The constructor of this class sets no type code, and the rows for 197 and 198 give none
  // either, so it is set here.
  model->set_sensortype(k_type);
  return model;
}

std::unique_ptr<fpssensorinfo> create_Z50119CK_43() {
  auto model = std::make_unique<fpssensorinfo_Z50119CK>(smf::binned_area | smf::panoramic);
  fpsmoderecord& binned = model->m_modeTable[fpssensorinfo_readoutswitch::k_binned];
  // Only the rate and the depth of the binned record change, from 30 to 43 frames per second and
  // from 15 to 14 bits; its size, margins and region stay.
  binned.m_maxFrameRate = 43;
  binned.m_bitDepth = 14;
  return model;
}

// Overwrites the whole record, region included, but not the flags or the low switch's code. The
// caller must pass a record that fits the partial flag the model was built with, because
// is_binning_supported answers from the flags and not from the record.
void set_Z50119CK_partial(fpssensorinfo_Z50119CK& model, const fpsmoderecord& record) {
  model.m_modeTable[fpssensorinfo_readoutswitch::k_second] = record;
}

}  // namespace zyra

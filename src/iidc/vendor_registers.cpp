// The maker's vendor registers: the words of each register, their writers, the value lists built
// from the record, the record of the EM-CCD cameras at identification, and the interframe,
// averaging, recursive-filter, lookup-table and capture-mode operations that the corrections
// group asks of the view.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>

#include "iidc/iidc_view.h"
#include "viewcore/device_values.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// The top bit has a different job in each word: start of a calibration, inverted trigger, direct
// EM gain, and defect correction on.
constexpr uint32_t k_bit31 = 0x80000000u;
constexpr int32_t k_functionShift = 24;
constexpr uint32_t k_onBit = 0x800000;     // bit 23
constexpr uint32_t k_flag2Bit = 0x400000;  // bit 22
// The level field has 22 bits, 0 to 4194303, directly below the two flags. Masking with it keeps
// an oversized or negative level from setting bits 22 and 23.
constexpr uint32_t k_levelMask = 0x3FFFFF;
// This is the same bit as k_onBit, but it belongs to the calibration word, where it ends a run
// instead of switching a correction on.
constexpr uint32_t k_finishBit = 0x800000;
constexpr uint32_t k_storeBit = 0x8000;
constexpr uint32_t k_memorySelectBit = 0x80;
constexpr int32_t k_samplesShift = 24;
// Seven bits, so 127 is the largest sample field that fits; 128 would be sent as 0.
constexpr uint32_t k_samplesMask = 0x7F;
constexpr int32_t k_storeIndexShift = 8;
constexpr uint32_t k_indexMask = 0x7F;
constexpr uint32_t k_triggerMode1Bit = 0x10000000;
constexpr uint32_t k_triggerMode2Bit = 0x20000000;
constexpr uint32_t k_triggerSourceBit = 0x1000000;
constexpr uint32_t k_triggerLowMask = 0xFFFFFF;
constexpr int32_t k_photonShift = 24;
constexpr int32_t k_clipShift = 16;
constexpr uint32_t k_clipMask = 0xFFFF;

// Interframe function codes and their letters.
constexpr int32_t k_aluR = 1;
constexpr int32_t k_aluS = 2;
constexpr int32_t k_aluA = 3;

// Frame counts of the recursive filter and of averaging, by code.
constexpr std::array<int32_t, 4> k_recursiveCounts{2, 4, 8, 16};
// In both tables the position of a count is the code kept in the record and written to the
// register, so reordering the entries would change what the camera is told.
constexpr std::array<int32_t, 2> k_averagingCounts{2, 4};

// Attribute words the corrections group takes as they are.
constexpr uint32_t k_attrReadOnly = 0x10000;
constexpr uint32_t k_attrChoice = 0x32000;

constexpr int32_t k_lutOff = 1;
constexpr int32_t k_lutClip = 3;

// The capture modes, and the capture state each leaves.
constexpr int32_t k_modeNormal = 1;
constexpr int32_t k_modeDark = 2;
constexpr int32_t k_modeShading = 3;
constexpr int32_t k_modeFocus = 5;
constexpr int32_t k_modeExtFirst = 6;
constexpr int32_t k_modeExtFocus = 7;
// These groups are raised when the capture mode enters or leaves one of the two extended modes, 6
// and 7.
constexpr flags<prop_group> k_extendedModeChanges = prop_group::trigger | prop_group::exposure |
                                                    prop_group::contrast_gain | prop_group::timing |
                                                    prop_group::image_format | prop_group::system;

constexpr uint32_t k_calibrationDoneStep = 0x4;
constexpr int32_t k_emccdStoreCount = 4;
constexpr int32_t k_largeEmccdStoreCount = 1;
constexpr int32_t k_largeEmccdWaitMs = 30000;
constexpr int32_t k_emccdOffsetMax = 10000;
constexpr int32_t k_emGainMax = 0xFF;
constexpr int32_t k_photonLevels = 3;

template <size_t N>
int32_t code_of(const std::array<int32_t, N>& counts, int32_t frames) {
  // Returns the position of the count, which is its register code: 8 frames in the recursive table
  // gives 2. A count that is not in the table gives -1, which the setters turn into
  // ZYRAERR_INVALIDPARAM.
  for (size_t i = 0; i < N; ++i) {
    if (counts[i] == frames) return static_cast<int32_t>(i);
  }
  return -1;
}

// Fills the list with 1 to count, so 4 gives 1, 2, 3, 4. The old content goes first, and a count
// of zero or less leaves the list empty.
void fill_counts(intset& list, int32_t count) {
  list.clear();
  if (count > 0) list.insert_range(1, count);
}

}  // namespace

// ---- Words ----

uint32_t compose_subtract_word(const iidc_calibration_fields& dark, bool offBit23, int32_t offset) {
  // On models with offBit23, bit 23 stays set while the subtraction is off and the offset is left
  // out instead. With flag2 set and an offset of 100, off gives 0xC00000 and on gives 0xC00064; on
  // the other models off gives 0x400064.
  if (offBit23 && !dark.on) return k_onBit | (dark.flag2 ? k_flag2Bit : 0);
  return (dark.on ? k_onBit : 0) | (dark.flag2 ? k_flag2Bit : 0) | (static_cast<uint32_t>(offset) & k_levelMask);
}

// Packs one calibration command. Each number is masked to its seven bits, so it cannot spill into
// the flag above it: the store index ends below the store bit, and the memory index below the
// memory-select bit. Start with 3 samples, store index 1 and memory index 2 gives 0x83000102.
uint32_t compose_calibration_word(const iidc_calibration_fields& f) {
  return (f.start ? k_bit31 : 0) | ((static_cast<uint32_t>(f.samples) & k_samplesMask) << k_samplesShift) |
         (f.finish ? k_finishBit : 0) | (f.store ? k_storeBit : 0) |
         ((static_cast<uint32_t>(f.storeIndex) & k_indexMask) << k_storeIndexShift) |
         (f.memorySelect ? k_memorySelectBit : 0) | (static_cast<uint32_t>(f.memoryIndex) & k_indexMask);
}

uint32_t compose_shading_word(const iidc_calibration_fields& shading) {
  return (shading.on ? k_onBit : 0) | (shading.flag2 ? k_flag2Bit : 0) |
         (static_cast<uint32_t>(shading.level) & k_levelMask);
}

// Trigger modes 1 and 2 have a bit each; with another mode both bits stay clear. The start values
// from init_trigger_register compose to 0x00000001.
uint32_t compose_trigger_word(const iidc_vendor_registers& regs) {
  uint32_t word = (regs.triggerInvert ? k_bit31 : 0) | (regs.triggerSource ? k_triggerSourceBit : 0) |
                  (static_cast<uint32_t>(regs.triggerLow) & k_triggerLowMask);
  if (regs.triggerMode == 1) word |= k_triggerMode1Bit;
  if (regs.triggerMode == 2) word |= k_triggerMode2Bit;
  return word;
}

// ---- Writers ----

result viewiidc::write_vendor_register(uint64_t offset, uint32_t word) {
  // The grabber takes signed words. The bit cast keeps the pattern, so a word with bit 31 set goes
  // out unchanged as a negative number.
  return m_grabber->write_register(offset, std::bit_cast<int32_t>(word));
}

result viewiidc::write_reg_1180() {
  // aluOff sends function 0 but leaves aluFunction in the record, so the chosen function comes
  // back when the off state ends. Function 3 is sent as 0x03000000.
  const uint32_t function = m_vendorRegs.aluOff ? 0 : static_cast<uint32_t>(m_vendorRegs.aluFunction);
  return write_vendor_register(iidc_register::interframe, function << k_functionShift);
}

result viewiidc::write_reg_1184() {
  // Despite the name, recursiveFrames holds the code and not the number of frames: 2 stands for 8
  // frames. averagingFrames in the next writer follows the same rule.
  return write_vendor_register(iidc_register::recursive_filter, static_cast<uint32_t>(m_vendorRegs.recursiveFrames));
}

result viewiidc::write_reg_1188() {
  return write_vendor_register(iidc_register::frame_averaging, static_cast<uint32_t>(m_vendorRegs.averagingFrames));
}

// Writes the dark offset with its flags. The offset is rescaled only at 14 bits per channel and
// when m_formatIndexScale is positive; otherwise the level goes out as recorded. The record itself
// is never changed here, so a later change of depth starts from the unscaled level.
result viewiidc::write_reg_1190() {
  const iidc_calibration_fields& dark = m_vendorRegs.dark;
  int32_t offset = dark.level;
  constexpr int32_t k_indexedDepth = 14;
  constexpr int64_t k_fullScale = 16383;
  if (m_formatIndexScale > 0 && current_int(m_properties, prop_index::bit_per_channel) == k_indexedDepth) {
    // Rounds up, so a small positive offset does not vanish: with a scale of 4095 an offset of 100
    // becomes 25, and an offset of 1 becomes 1. The product is formed in 64 bits because it can
    // exceed 32, and a negative offset counts as 0.
    const int64_t scaled = (int64_t{std::max(offset, 0)} * m_formatIndexScale + k_fullScale - 1) / k_fullScale;
    offset = static_cast<int32_t>(std::min<int64_t>(scaled, INT32_MAX));
  }
  return write_vendor_register(
      iidc_register::subtract,
      compose_subtract_word(dark, m_modelFlags2.has(iidc_model_flag2::subtract_off_bit23), offset));
}

result viewiidc::write_reg_1198() {
  return write_vendor_register(iidc_register::shading, compose_shading_word(m_vendorRegs.shading));
}

result viewiidc::write_reg_11c4() {
  // The gain is not masked, so it must be non-negative; a negative value would also set the direct
  // bit.
  const uint32_t word = (m_vendorRegs.emGainDirect ? k_bit31 : 0) | static_cast<uint32_t>(m_vendorRegs.emGainValue);
  return write_vendor_register(iidc_register::em_gain, word);
}

result viewiidc::write_reg_11d0() {
  // The level sits in the top byte: level 2 is sent as 0x02000000.
  return write_vendor_register(iidc_register::photon_imaging, static_cast<uint32_t>(m_vendorRegs.photonLevel)
                                                                  << k_photonShift);
}

// Skips the write when the composed word equals the last one sent, unless force is set.
// Identification forces it, because no earlier word can be relied on to match the camera's state
// at that point.
result viewiidc::write_reg_11e0(bool force) {
  if (!m_vendorRegs.triggerRegPresent) return ZYRAERR_NOTSUPPORT;
  const uint32_t word = compose_trigger_word(m_vendorRegs);
  if (!force && m_triggerRegisterLast == word) return ZYRA_OK;
  ZYRA_TRY(write_vendor_register(iidc_register::trigger, word));
  // Remembered only after the write succeeded, so a failed word is tried again at the next call.
  m_triggerRegisterLast = word;
  return ZYRA_OK;
}

// Rebuilds the lists of choices from the record. It has to run after the record is filled or
// changed, since the getters copy these lists without looking at the support flags again. A
// function that is absent ends with an empty list.
void viewiidc::build_value_list() {
  iidc_vendor_registers& regs = m_vendorRegs;
  for (intset& list : m_valueLists) list.clear();
  const auto list = [this](iidc_value_list which) -> intset& { return m_valueLists[static_cast<size_t>(which)]; };
  if (regs.averagingPresent) {
    for (size_t i = 0; i < k_averagingCounts.size(); ++i) {
      if (regs.averagingSupports[i]) list(iidc_value_list::averaging_frames).insert(k_averagingCounts[i]);
    }
  }
  if (regs.recursivePresent) {
    for (size_t i = 0; i < k_recursiveCounts.size(); ++i) {
      if (regs.recursiveSupports[i]) list(iidc_value_list::recursive_frames).insert(k_recursiveCounts[i]);
    }
  }
  const auto calibration_lists = [&](const iidc_calibration_fields& f, iidc_value_list samples, iidc_value_list stores,
                                     iidc_value_list memories) {
    if (!f.calibPresent) return;
    // Here samplesMax is the largest exponent, not a sample count: 3 offers 1, 2, 4 and 8 samples.
    // The exponent stops at 30 because 1 << 31 does not fit the signed type. Without the exponent
    // form, the samples list stays empty.
    if (f.samplesAsExponent) {
      constexpr int32_t k_largestExponent = 30;
      for (int32_t e = 0; e <= std::min(f.samplesMax, k_largestExponent); ++e) list(samples).insert(1 << e);
    }
    fill_counts(list(stores), f.storeCount);
    fill_counts(list(memories), f.memoryCount);
  };
  calibration_lists(regs.dark, iidc_value_list::dark_samples, iidc_value_list::subtract_stores,
                    iidc_value_list::subtract_memories);
  calibration_lists(regs.shading, iidc_value_list::shading_samples, iidc_value_list::shading_stores,
                    iidc_value_list::shading_memories);
}

// The EM-CCD cameras' functions, and their registers written with the start values.
void viewiidc::init_emccd_vendor_registers(bool large) {
  // Works in three steps whose order matters: fill the record, write the registers composed from
  // it, then build the value lists from it.
  iidc_vendor_registers& regs = m_vendorRegs;
  regs.aluPresent = regs.aluSupportsR = regs.aluSupportsS = regs.aluSupportsA = true;
  regs.recursivePresent = true;
  regs.recursiveSupports = {true, true, true, true};
  regs.averagingPresent = true;
  regs.averagingSupports = {true, true};
  const int32_t stores = large ? k_largeEmccdStoreCount : k_emccdStoreCount;
  for (iidc_calibration_fields* f : {&regs.dark, &regs.shading}) {
    f->present = true;
    f->calibPresent = true;
    f->storeCount = f->memoryCount = stores;
    // Only the large cameras get this longer wait; the others keep the timeout already in the
    // record.
    if (large) f->busyTimeoutMs = k_largeEmccdWaitMs;
  }
  regs.dark.levelPresent = true;
  regs.dark.flag2 = true;
  regs.dark.levelMax = k_emccdOffsetMax;
  regs.emGainPresent = true;
  regs.emGainMax = k_emGainMax;
  regs.emWarningPresent = true;
  regs.photonPresent = true;
  regs.photonLevels = k_photonLevels;
  // Must come before the forced trigger write below, which returns ZYRAERR_NOTSUPPORT while
  // triggerRegPresent is false.
  init_trigger_register(true);
  // Identification writes go unchecked: a camera that refuses one keeps its own start value.
  write_reg_1180().ignore();
  write_reg_1184().ignore();
  write_reg_1188().ignore();
  write_reg_1190().ignore();
  write_vendor_register(iidc_register::dark_calibration, compose_calibration_word(regs.dark)).ignore();
  write_reg_1198().ignore();
  write_vendor_register(iidc_register::shading_calibration, compose_calibration_word(regs.shading)).ignore();
  write_reg_11c4().ignore();
  write_reg_11d0().ignore();
  write_reg_11e0(true).ignore();
  build_value_list();
}

// Sets only the record and does not touch the camera. A caller that wants the camera to match has
// to follow with write_reg_11e0, as the EM-CCD set-up does.
void viewiidc::init_trigger_register(bool oldFirmware) {
  iidc_vendor_registers& regs = m_vendorRegs;
  regs.triggerRegPresent = true;
  regs.triggerInvert = false;
  regs.triggerMode = 0;
  regs.triggerSource = false;
  regs.triggerLow = 1;
  regs.triggerRegEnabled = true;
  m_oldTriggerFirmware = oldFirmware;
}

// ---- Registers for the host ----

result viewiidc::read_device_register(uint32_t address, uint32_t& value) {
  // A failed read returns before value is assigned, so the caller's variable keeps its former
  // content.
  int32_t word = 0;
  ZYRA_TRY(m_grabber->read_register(address, &word));
  value = std::bit_cast<uint32_t>(word);
  return ZYRA_OK;
}

result viewiidc::write_device_register(uint32_t address, uint32_t value) {
  // The word goes straight to the camera; m_vendorRegs and m_triggerRegisterLast are not updated
  // by it.
  return write_vendor_register(address, value);
}

// ---- Interframe, averaging and recursive filter ----

bool viewiidc::has_imageproc() { return is_sensormode_area(); }
bool viewiidc::has_imageproc_option() { return m_modelFlags.has(iidc_model_flag::emccd_photon); }

bool viewiidc::get_correction_support(int32_t& bits) {
  const iidc_vendor_registers& regs = m_vendorRegs;
  // One bit per correction, numbered unlike the register codes: function A has code 3 in the
  // register but bit 0x2 here. A camera with all five reports 0x3E. The call returns true even
  // when no bit is set.
  bits = (regs.aluSupportsA ? 0x2 : 0) | (regs.aluSupportsR ? 0x4 : 0) | (regs.aluSupportsS ? 0x8 : 0) |
         (regs.dark.present ? 0x10 : 0) | (regs.shading.present ? 0x20 : 0);
  return true;
}

// Translates the register code into the bit values of get_correction_support, with 1 for off. The
// two numberings overlap: register code 1 is function R and is reported as 4, while a reported 1
// means no function is active.
bool viewiidc::get_interframe_function(int32_t& function) {
  const iidc_vendor_registers& regs = m_vendorRegs;
  if (!regs.aluPresent) return false;
  constexpr int32_t k_functionOff = 1;
  switch (regs.aluOff ? 0 : regs.aluFunction) {
    case k_aluR:
      function = 4;
      break;
    case k_aluS:
      function = 8;
      break;
    case k_aluA:
      function = 2;
      break;
    default:
      function = k_functionOff;
      break;
  }
  return true;
}

// The base view decides whether the function is off. The register is written only when that answer
// differs from the record, so repeated refreshes cause no traffic.
bool viewiidc::update_interframe_state() {
  const bool off = viewgrab::update_interframe_state();
  if (m_vendorRegs.aluPresent && off != m_vendorRegs.aluOff) {
    m_vendorRegs.aluOff = off;
    write_reg_1180().ignore();  // the state is read again with the group
  }
  return off;
}

// Selects the function by its letter; on == false or an unknown letter gives code 0. While aluOff
// is set the choice is only recorded, because the writer then sends 0.
result viewiidc::set_interframe_alu(char function, bool on) {
  iidc_vendor_registers& regs = m_vendorRegs;
  if (!regs.aluPresent) return ZYRAERR_NOTSUPPORT;
  int32_t code = 0;
  if (on) code = function == 'A' ? k_aluA : function == 'R' ? k_aluR : function == 'S' ? k_aluS : 0;
  const int32_t old = regs.aluFunction;
  // The record changes first because the writer composes its word from it. A failed write puts the
  // old code back, so record and camera do not drift apart. The averaging and recursive setters do
  // the same.
  regs.aluFunction = code;
  if (const result written = write_reg_1180(); written.failed()) {
    regs.aluFunction = old;
    return written;
  }
  return ZYRA_OK;
}

bool viewiidc::get_averagingframes_values(uint32_t& attribute, intset& values) {
  if (!m_vendorRegs.averagingPresent) return false;
  values = m_valueLists[static_cast<size_t>(iidc_value_list::averaging_frames)];
  // A single choice is reported as read-only, since there is nothing to select.
  attribute = values.count() == 1 ? k_attrReadOnly : k_attrChoice;
  return true;
}

bool viewiidc::get_averagingframes(int32_t& frames) {
  if (!m_vendorRegs.averagingPresent) return false;
  // Only code 1 reads as 4 frames; every other code reads as 2, so the index stays inside the
  // table.
  frames = k_averagingCounts[m_vendorRegs.averagingFrames == 1 ? 1 : 0];
  return true;
}

result viewiidc::set_averagingframes(int32_t frames) {
  iidc_vendor_registers& regs = m_vendorRegs;
  if (!regs.averagingPresent) return ZYRAERR_NOTSUPPORT;
  // The caller passes a frame count, not a code: 4 becomes code 1, while 8 is refused before
  // record or register is touched.
  const int32_t code = code_of(k_averagingCounts, frames);
  if (code < 0) return ZYRAERR_INVALIDPARAM;
  const int32_t old = regs.averagingFrames;
  regs.averagingFrames = code;
  if (const result written = write_reg_1188(); written.failed()) {
    regs.averagingFrames = old;
    return written;
  }
  return ZYRA_OK;
}

bool viewiidc::get_recursiveframes_values(uint32_t& attribute, intset& values) {
  if (!m_vendorRegs.recursivePresent) return false;
  values = m_valueLists[static_cast<size_t>(iidc_value_list::recursive_frames)];
  attribute = values.count() == 1 ? k_attrReadOnly : k_attrChoice;
  return true;
}

bool viewiidc::get_recursiveframes(int32_t& frames) {
  if (!m_vendorRegs.recursivePresent) return false;
  // The clamp keeps a code outside 0 to 3 from indexing past the table.
  frames = k_recursiveCounts[static_cast<size_t>(std::clamp(m_vendorRegs.recursiveFrames, 0, 3))];
  return true;
}

result viewiidc::set_recursiveframes(int32_t frames) {
  iidc_vendor_registers& regs = m_vendorRegs;
  if (!regs.recursivePresent) return ZYRAERR_NOTSUPPORT;
  // 16 frames become code 3; a count such as 3 is not in the table and is refused.
  const int32_t code = code_of(k_recursiveCounts, frames);
  if (code < 0) return ZYRAERR_INVALIDPARAM;
  const int32_t old = regs.recursiveFrames;
  regs.recursiveFrames = code;
  if (const result written = write_reg_1184(); written.failed()) {
    regs.recursiveFrames = old;
    return written;
  }
  return ZYRA_OK;
}

// ---- Lookup table, defect correction, capture mode ----

result viewiidc::set_intensitylut(zyra_property* property, double value) {
  // Handles the mode and both clip levels, because they share one register. The new value replaces
  // its part, the rest comes from the current properties, and the property is set only once the
  // camera holds the word.
  const uint32_t id = property->get_id();
  if (id != prop_id::intensity_lut_mode && id != prop_id::intensity_lut_white_clip &&
      id != prop_id::intensity_lut_black_clip) {
    return ZYRAERR_UNREACH;
  }
  if (const result writable = check_writable(*property); writable.failed()) return writable;
  if (const result valid = check_valid_onto_range(*property, value, ZYRAERR_INVALIDVALUE); valid.failed()) return valid;
  const zyra_property& whiteClip = property_at(prop_index::intensity_lut_white_clip);
  const zyra_property& blackClip = property_at(prop_index::intensity_lut_black_clip);
  int32_t white = whiteClip.get_int();
  int32_t black = blackClip.get_int();
  if (id == prop_id::intensity_lut_mode) {
    const int32_t mode = static_cast<int32_t>(value);
    if (mode == k_lutOff) {
      // Off is written as the widest clip range, the white maximum and the black minimum. The two
      // clip properties keep their values, so switching back to clip mode restores them.
      white = static_cast<int32_t>(whiteClip.get_max());
      black = static_cast<int32_t>(blackClip.get_min());
    } else if (mode != k_lutClip) {
      return ZYRAERR_UNREACH;
    }
  } else {
    // Outside clip mode a new clip level is only stored in its property. It reaches the camera
    // when the mode is next set to clip.
    if (current_int(m_properties, prop_index::intensity_lut_mode) != k_lutClip) {
      property->set_value(value);
      return ZYRA_OK;
    }
    (id == prop_id::intensity_lut_white_clip ? white : black) = static_cast<int32_t>(value);
  }
  // Equal levels are accepted. Levels stored outside clip mode have not passed this check, so a
  // crossed pair is refused when clip mode is switched on.
  if (white < black) return ZYRAERR_INVALIDVALUE;
  uint32_t word = 0;
  ZYRA_TRY(read_device_register(static_cast<uint32_t>(iidc_register::intensity_lut), word));
  // White goes into the upper 16 bits and black into the lower: black 100 with white 4000 gives
  // 0x0FA00064. The register is written only when it holds something else.
  const uint32_t wanted = (static_cast<uint32_t>(black) & k_clipMask) | (static_cast<uint32_t>(white) << k_clipShift);
  if (wanted != word) ZYRA_TRY(write_vendor_register(iidc_register::intensity_lut, wanted));
  property->set_value(value);
  return ZYRA_OK;
}

result viewiidc::set_defectcorrect_mode(int32_t mode) {
  zyra_property& defect = property_at(prop_index::defect_correct_mode);
  if (!defect.is_readable()) return ZYRAERR_NOTSUPPORT;
  if (!defect.is_writable()) return ZYRAERR_NOTWRITABLE;
  int32_t word = 0;
  // The word is read first so that only bit 31 changes and the other bits go back as the camera
  // had them. Mode 1 clears the bit; any other mode sets it.
  ZYRA_TRY(m_grabber->get_defectcorrect(&word));
  constexpr int32_t k_defectOff = 1;
  // Bit 31 set switches the camera's defect correction on.
  const uint32_t wanted =
      mode == k_defectOff ? std::bit_cast<uint32_t>(word) & ~k_bit31 : std::bit_cast<uint32_t>(word) | k_bit31;
  if (wanted != std::bit_cast<uint32_t>(word)) ZYRA_TRY(m_grabber->set_defectcorrect(std::bit_cast<int32_t>(wanted)));
  defect.set_value(mode);
  return ZYRA_OK;
}

// Changes mode in a fixed order: check that the record allows it, tell the grabber, then update
// the calibration state, the property and the trigger. A refusal or a grabber error therefore
// leaves the view's state as it was.
result viewiidc::set_capturemode(int32_t mode) {
  const iidc_vendor_registers& regs = m_vendorRegs;
  bool allowed = false;
  switch (mode) {
    case k_modeNormal:
      allowed = true;
      break;
    case k_modeDark:
      allowed = regs.dark.present;
      break;
    case k_modeShading:
      allowed = regs.shading.present;
      break;
    case k_modeFocus:
      allowed = m_captureStateFlags.has(capture_state_flag::capturemode_without_imageproc);
      break;
    case k_modeExtFirst:
    case k_modeExtFocus:
      allowed = regs.captureModeExt;
      break;
    default:
      break;
  }
  if (!allowed) return ZYRAERR_UNREACH;
  ZYRA_TRY(m_grabber->set_capturemode(mode));
  zyra_property& captureMode = property_at(prop_index::capture_mode);
  // Read before the property is overwritten, because leaving an extended mode must raise the same
  // changes as entering one.
  const int32_t previous = captureMode.get_int();
  switch (mode) {
    case k_modeNormal:
      m_calibState = static_cast<uint32_t>(calib_state::normal);
      break;
    case k_modeDark:
      m_calibState = static_cast<uint32_t>(calib_state::dark_requested);
      break;
    case k_modeShading:
      m_calibState = static_cast<uint32_t>(calib_state::shading_requested);
      break;
    case k_modeFocus:
      // Focus mode takes its state from the back-focus status instead of a fixed request state.
      m_calibState = static_cast<uint32_t>(backfocus_calibration_status());
      break;
    default:
      m_calibState = static_cast<uint32_t>(calib_state::focus_requested);
      break;
  }
  captureMode.set_value(mode);
  apply_trigger_settings(false).ignore();  // the trigger group reads the settings back
  const auto extended = [](int32_t m) { return m == k_modeExtFirst || m == k_modeExtFocus; };
  // Going from 6 to 1 raises the groups just as 1 to 6 does; going from 1 to 2 does not.
  if (extended(mode) || extended(previous)) m_changes.raise(k_extendedModeChanges);
  return ZYRA_OK;
}

result viewiidc::update_calibstatus(zyra_property* property) {
  if (property->get_id() != prop_id::camera_status_calibration) return ZYRAERR_NOTIMPLEMENT;
  // A nonzero back-focus status takes precedence and is reported as it is. Only when it is 0 does
  // the step part of m_calibState decide between 1, calibrated, and 2, not calibrated.
  const int32_t focus = backfocus_calibration_status();
  constexpr double k_calibrated = 1;
  constexpr double k_notCalibrated = 2;
  if (focus != 0) {
    property->set_value(focus);
  } else {
    property->set_value((m_calibState.load() & calib_state_step_mask) == k_calibrationDoneStep ? k_calibrated
                                                                                               : k_notCalibrated);
  }
  return ZYRA_OK;
}

// Reads nothing and leaves the property's value alone.
result viewiidc::reread_correction_status(zyra_property*) { return ZYRA_OK; }

result viewiidc::update_systemalive(zyra_property* property) {
  const uint32_t id = property->get_id();
  if (id == prop_id::conversion_factor_coeff || id == prop_id::conversion_factor_offset) {
    // The conversion factors are refreshed through the whole system group, and only when the
    // masked status register matches the expected address. Otherwise, or when there is no system
    // group, the call still succeeds and the values stay as they were.
    if ((m_statusRegister & iidc_status_register_mask) == iidc_register::status) {
      if (iidc_group* system = group(iidc_slot::system))
        system->update({.values = prop_group::system, .attributes = prop_group::system});
    }
    return ZYRA_OK;
  }
  return viewgrab::update_systemalive(property);
}

// Only the bit depth is handled here; the other properties go to the base view once they have
// passed the two checks.
result viewiidc::set_outputdata_orientation(zyra_property* property, double value) {
  if (const result writable = check_writable(*property); writable.failed()) return writable;
  if (const result valid = check_valid_onto_range(*property, value); valid.failed()) return valid;
  if (property->get_id() != prop_id::bit_per_channel) return viewgrab::set_outputdata_orientation(property, value);
  // The grabber must accept the depth first. On an error the property keeps its old value and no
  // change is raised.
  ZYRA_TRY(m_grabber->set_bits_per_channel(static_cast<int32_t>(value)));
  m_changes.raise(prop_group::output_data);
  property->set_value(value);
  return ZYRA_OK;
}

}  // namespace zyra

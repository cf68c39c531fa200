// Dark subtraction and shading correction on the camera, with their calibrations: the two share
// one register layout (a correction word and a calibration word each), so one set of rules serves
// both, handed the fields and registers of its side. A calibration word that starts, finishes,
// stores or selects a memory is waited for until the camera has cleared those bits.
#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "base/clock.h"
#include "iidc/iidc_view.h"
#include "platform/time.h"
#include "viewcore/device_values.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/calibration_poller.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Keeps the dark and shading corrections of the camera in step with the fields in m_vendorRegs.
// The public methods are mostly thin: they pick a side with dark_side or shading_side and pass it
// to a shared rule, which changes the fields, writes the register word built from them and puts
// the old values back if the write is refused. Getters answer from the fields and the stored value
// lists without reading these registers. A finish, store or memory select blocks until the camera
// is ready, while a start returns at once and is waited for when a frame arrives.
constexpr uint32_t k_startBit = 0x80000000u;
constexpr uint32_t k_finishBit = 0x800000;
constexpr uint32_t k_storeBit = 0x8000;
constexpr uint32_t k_memorySelectBit = 0x80;
constexpr uint32_t k_statusReadyMask = 0x1;
constexpr uint32_t k_standardWaitMs = 10000;
constexpr uint32_t k_pollMs = 100;
constexpr uint32_t k_statusSettleMs = 10;
// The scale and the shift are inverses, 16 being 1 << 4, and must be changed together or a level
// would not read back as it was set.
constexpr int32_t k_levelScale = 16;
constexpr int32_t k_levelShift = 4;
constexpr uint32_t k_depthMask = 0x7F;
constexpr uint32_t k_eightBitDepth = 8;

// Off and on are values 1 and 2 and also distinct bits, so the getters of possible values can
// answer both as k_off | k_on, which is 3.
constexpr int32_t k_off = 1;
constexpr int32_t k_on = 2;
constexpr int32_t k_secondMethod = 3;

// Attribute words the corrections group takes as they are.
constexpr uint32_t k_attrReadOnly = 0x10000;
constexpr uint32_t k_attrWritable = 0x30000;
constexpr uint32_t k_attrStoreList = 0x20400;
constexpr uint32_t k_attrSampleList = 0x430000;

void clear_pending(iidc_calibration_fields& f) { f.start = f.finish = f.store = f.memorySelect = false; }

// Used both to count the pending operations before a write and as the mask of bits the camera must
// clear afterwards.
uint32_t pending_bits(const iidc_calibration_fields& f) {
  return (f.start ? k_startBit : 0) | (f.finish ? k_finishBit : 0) | (f.store ? k_storeBit : 0) |
         (f.memorySelect ? k_memorySelectBit : 0);
}

// Rounds down, and gives 0 for zero and negative input: 16 gives 4, and 10 has a bit width of 4
// and gives 3.
int32_t whole_log2(int32_t n) { return n < 1 ? 0 : std::bit_width(static_cast<uint32_t>(n)) - 1; }

}  // namespace

// ---- The two sides ----

iidc_calibration_side viewiidc::dark_side() {
  // The fields member must refer to the entry in m_vendorRegs and not to a copy, since the shared
  // rules change it and then call register writers that take no fields. A statusRegister of 0
  // makes every wait on this side poll the calibration register itself.
  return {.fields = m_vendorRegs.dark,
          .correction = iidc_register::subtract,
          .calibration = iidc_register::dark_calibration,
          .samplesProperty = prop_index::darkcalib_samples,
          .memoryProperty = prop_index::subtract_image_memory,
          .storeProperty = prop_index::store_subtract_image_to_memory,
          .levelProperty = prop_index::subtract_offset,
          .onProperty = prop_index::subtract,
          .statusRegister = 0};
}

iidc_calibration_side viewiidc::shading_side() {
  return {.fields = m_vendorRegs.shading,
          .correction = iidc_register::shading,
          .calibration = iidc_register::shading_calibration,
          .samplesProperty = prop_index::shading_calib_samples,
          .memoryProperty = prop_index::shading_data_memory,
          .storeProperty = prop_index::store_shading_data_to_memory,
          .levelProperty = prop_index::shading_calib_target,
          .onProperty = prop_index::shading_correction,
          .statusRegister = m_shadingStatusRegister};
}

// For a locked property the setters keep the new value in the fields, skip the register write and
// answer ZYRA_OK.
bool viewiidc::is_fixed(uint32_t index) { return property_at(index).is_locked(); }

result viewiidc::write_correction_word(const iidc_calibration_side& side) {
  return side.correction == iidc_register::subtract ? write_reg_1190() : write_reg_1198();
}

// The calibration word, and the wait for the operations it carries.
result viewiidc::write_calibration_word(iidc_calibration_side side) {
  iidc_calibration_fields& f = side.fields;
  // One word may carry one operation. A store together with a memory select makes two bits, and is
  // refused before anything reaches the camera.
  if (std::popcount(pending_bits(f)) > 1) return ZYRAERR_UNREACH;
  // A start is left out, so a word with just a start, or with new samples and no operation,
  // returns right after the write.
  const bool waits = f.finish || f.store || f.memorySelect;
  ZYRA_TRY(write_vendor_register(side.calibration, compose_calibration_word(f)));
  if (!waits) return ZYRA_OK;
  return wait_calibration_ready(side, false);
}

result viewiidc::write_reg_1194() { return write_calibration_word(dark_side()); }
result viewiidc::write_reg_119c() { return write_calibration_word(shading_side()); }

// Polls every 100 ms until the camera has cleared the pending bits, at most the side's time-out;
// the pending fields are cleared either way. On the event path a stop ends the wait as well.
result viewiidc::wait_calibration_ready(iidc_calibration_side side, bool endsOnStop) {
  iidc_calibration_fields& f = side.fields;
  // A time-out of zero or less means none is given, and the standard 10000 ms applies.
  const uint32_t limit = f.busyTimeoutMs > 0 ? static_cast<uint32_t>(f.busyTimeoutMs) : k_standardWaitMs;
  uint64_t offset = side.calibration;
  // Taken while the pending fields are still set; they are cleared at the end of the wait, and a
  // mask built after that would be 0 and match any word.
  uint32_t mask = pending_bits(f);
  // Where a side has a status register, a finish or store is judged by its lowest bit, which must
  // read 0, after a pause of 10 ms. A memory select or a start still polls the calibration
  // register.
  if (side.statusRegister != 0 && (f.finish || f.store)) {
    platform::sleep_ms(k_statusSettleMs);
    offset = side.statusRegister;
    mask = k_statusReadyMask;
  } else if (m_viewModelFlags.has(iidc_view_flag::slow_register_wait) && (mask & ~k_startBit) == 0) {
    // On these models a wait for a start alone is a fixed sleep with no register read, so it
    // answers success without asking the camera.
    platform::sleep_ms(static_cast<uint32_t>(m_registerWaitSleepMs));
    f.start = false;
    return ZYRA_OK;
  }
  result lastRead = ZYRA_OK;
  // The probe has three answers: true when the bits are clear, false when a stop ends the wait,
  // and empty to poll again. A failed read counts as not ready yet and is retried until the limit.
  const std::optional<bool> ready = poll_until(
      [&]() -> std::optional<bool> {
        if (endsOnStop && m_stopMarked.load()) return false;
        int32_t word = 0;
        lastRead = m_grabber->read_register(offset, &word);
        if (lastRead.succeeded() && (std::bit_cast<uint32_t>(word) & mask) == 0) return true;
        return std::nullopt;
      },
      k_pollMs, limit);
  // Cleared after a time-out or a stop as well, so that the next calibration word does not repeat
  // the operation.
  clear_pending(f);
  // A stop and an expired limit look the same to the caller: both answer ZYRAERR_TIMEOUT.
  if (ready == true) return lastRead;
  return ZYRAERR_TIMEOUT;
}

// The two plain waits serve the end of a calibration capture and ignore m_stopMarked: stopping the
// capture must still let the camera finish.
result viewiidc::wait_darkcalib_ready() { return wait_calibration_ready(dark_side(), false); }
result viewiidc::wait_shadingcalib_ready() { return wait_calibration_ready(shading_side(), false); }
// These two run on the thread that delivers frames. They give up once stop_capture sets
// m_stopMarked, so that thread is not held for the whole time-out.
result viewiidc::wait_darkcalib_for_frame() { return wait_calibration_ready(dark_side(), true); }
result viewiidc::wait_shadingcalib_for_frame() { return wait_calibration_ready(shading_side(), true); }

// ---- Levels in register units ----

bool viewiidc::is_eight_bit_output() {
  // A format that cannot be queried counts as not eight-bit, and levels are then passed on
  // unscaled.
  imageformat format{};
  return get_device_pixelformat(format).succeeded() && (format.code & k_depthMask) == k_eightBitDepth;
}

int32_t viewiidc::level_to_register(const iidc_calibration_fields& f, int32_t value) {
  if (!f.levelScaled) return value;
  // The host's eight-bit level is multiplied by 16 for the register, so 100 becomes 1600. The
  // product is formed in 64 bits and limited to the int32_t range, because a large host value
  // would overflow.
  if (is_eight_bit_output())
    value = static_cast<int32_t>(std::clamp<int64_t>(int64_t{value} * k_levelScale, INT32_MIN, INT32_MAX));
  // std::clamp is undefined when its upper bound is below its lower one. The inner max prevents
  // that: with levelMax under levelMin the result is levelMin.
  return std::clamp(value, f.levelMin, std::max(f.levelMin, f.levelMax));
}

int32_t viewiidc::level_from_register(const iidc_calibration_fields& f, int32_t value) {
  if (!f.levelScaled) return value;
  // Undoes the scaling and drops the low four bits: 1600 and 1607 both read back as 100.
  if (is_eight_bit_output()) value >>= k_levelShift;
  return std::clamp(value, f.levelMin, std::max(f.levelMin, f.levelMax));
}

int32_t viewiidc::subtractoffset_to_register(int32_t v) { return level_to_register(m_vendorRegs.dark, v); }
int32_t viewiidc::subtractoffset_from_register(int32_t v) { return level_from_register(m_vendorRegs.dark, v); }
int32_t viewiidc::shadingtarget_to_register(int32_t v) { return level_to_register(m_vendorRegs.shading, v); }
int32_t viewiidc::shadingtarget_from_register(int32_t v) { return level_from_register(m_vendorRegs.shading, v); }

// ---- The rules both sides share ----

result viewiidc::set_correction_on(iidc_calibration_side side, int32_t value, bool flag2Follows) {
  iidc_calibration_fields& f = side.fields;
  if (!f.present) return ZYRAERR_NOTSUPPORT;
  const iidc_calibration_fields old = f;
  // Any value other than 1 switches the correction on.
  f.on = value != k_off;
  if (flag2Follows) f.flag2 = f.on;
  if (is_fixed(side.onProperty)) return ZYRA_OK;
  if (const result written = write_correction_word(side); written.failed()) {
    // Just the two fields changed above go back; the rest of the side is left as it is.
    f.on = old.on;
    f.flag2 = old.flag2;
    return written;
  }
  return ZYRA_OK;
}

result viewiidc::set_calibration_samples(iidc_calibration_side side, int32_t samples) {
  iidc_calibration_fields& f = side.fields;
  if (!f.calibPresent) return ZYRAERR_NOTSUPPORT;
  const int32_t old = f.samples;
  // Where the register holds an exponent, the count is rounded down to a power of two: 100 is
  // stored as 6, and calibration_samples then answers 64.
  f.samples = f.samplesAsExponent ? whole_log2(samples) : samples;
  if (is_fixed(side.samplesProperty)) return ZYRA_OK;
  if (const result written = write_calibration_word(side); written.failed()) {
    f.samples = old;
    return written;
  }
  return ZYRA_OK;
}

int32_t viewiidc::calibration_samples(const iidc_calibration_fields& f) {
  // 1 << 30 is the largest power of two an int32_t can hold, so a larger exponent is limited to it
  // and a negative one counts as 0.
  constexpr int32_t k_largestExponent = 30;
  return f.samplesAsExponent ? 1 << std::clamp(f.samples, 0, k_largestExponent) : f.samples;
}

// A memory select or a store goes with one word, and is no longer pending afterwards.
result viewiidc::select_calibration_memory(iidc_calibration_side side, int32_t memory, bool store) {
  iidc_calibration_fields& f = side.fields;
  if (!f.calibPresent) return ZYRAERR_NOTSUPPORT;
  // References let one body serve both operations: a store changes storeIndex and its pending
  // field, a select changes memoryIndex and its own.
  int32_t& index = store ? f.storeIndex : f.memoryIndex;
  bool& pending = store ? f.store : f.memorySelect;
  const int32_t old = index;
  pending = true;
  // The host counts memories from 1 and the register field from 0, so memory 3 is stored as 2; the
  // getters add the 1 again.
  index = memory - 1;
  result answer = ZYRA_OK;
  if (!is_fixed(store ? side.storeProperty : side.memoryProperty)) answer = write_calibration_word(side);
  if (answer.failed()) index = old;
  // Also needed when the write was refused or skipped: a field left pending would go out with the
  // next calibration word, or make write_calibration_word refuse it as a second operation.
  pending = false;
  return answer;
}

result viewiidc::set_calibration_level(iidc_calibration_side side, int32_t value) {
  iidc_calibration_fields& f = side.fields;
  if (!f.levelPresent) return ZYRAERR_NOTSUPPORT;
  const iidc_calibration_fields old = f;
  f.level = level_to_register(f, value);
  const bool isShading = side.correction == iidc_register::shading;
  // Without a selectable method, setting a shading target also chooses the second one, which
  // get_shadingcalibmethod then reports as 3.
  if (isShading && (f.inquiry & iidc_calib_inquiry::second_flag) == 0) f.flag2 = true;
  // A dark offset set while subtraction is off is just remembered; set_subtract writes the same
  // correction word later. A shading target goes out whether or not the correction is on.
  if (is_fixed(side.levelProperty) || (!isShading && !f.on)) return ZYRA_OK;
  if (const result written = write_correction_word(side); written.failed()) {
    f.level = old.level;
    f.flag2 = old.flag2;
    return written;
  }
  return ZYRA_OK;
}

bool viewiidc::level_range(const iidc_calibration_fields& f, uint32_t& attribute, imageop_range& range) {
  if (!f.levelPresent) return false;
  attribute = k_attrWritable;
  // Limits are given in the host's units: register limits of 0 and 4095 become 0 and 255 with
  // eight-bit output.
  range = {.minimum = level_from_register(f, f.levelMin),
           .maximum = level_from_register(f, f.levelMax),
           .step = 1,
           .initial = level_from_register(f, f.level)};
  return true;
}

result viewiidc::start_calibration(iidc_calibration_side side) {
  // The field stays set after a successful write because the wait on the frame path builds its
  // mask from it. Cleared here, the mask would be 0 and the first successful read would pass for a
  // finished calibration.
  side.fields.start = true;
  // The start is not waited for here: the frame path waits for the camera's answer.
  return write_vendor_register(side.calibration, compose_calibration_word(side.fields));
}

result viewiidc::finish_calibration(iidc_calibration_side side) {
  // The finish is meant for a camera that no longer captures, so the end of the capture is waited
  // for first. The finish word is sent even if that wait fails.
  if (m_grabber->wait_capturestop().succeeded()) m_grabber->get_capture_busy();
  side.fields.finish = true;
  const result written = write_calibration_word(side);
  side.fields.finish = false;
  return written;
}

// Copies the stored list and answers true even for an empty one, so callers must check beforehand
// that the camera has the feature.
bool viewiidc::list_of(iidc_value_list which, uint32_t attribute, uint32_t& outAttribute, intset& values) {
  values = m_valueLists[static_cast<size_t>(which)];
  outAttribute = attribute;
  return true;
}

// ---- Dark subtraction ----

bool viewiidc::get_subtract_values(int32_t& bits) {
  if (!m_vendorRegs.dark.present) return false;
  bits = k_off | k_on;
  return true;
}
bool viewiidc::get_subtract(int32_t& value) {
  if (!m_vendorRegs.dark.present) return false;
  value = m_vendorRegs.dark.on ? k_on : k_off;
  return true;
}
result viewiidc::set_subtract(int32_t value) {
  // On this side flag2 goes on and off with the correction, but only where the inquiry reports a
  // second flag.
  return set_correction_on(dark_side(), value, (m_vendorRegs.dark.inquiry & iidc_calib_inquiry::second_flag) != 0);
}
bool viewiidc::get_subtractmemory_values(uint32_t& attribute, intset& values) {
  if ((m_vendorRegs.dark.inquiry & iidc_calib_inquiry::memories) == 0) return false;
  return list_of(iidc_value_list::subtract_memories, k_attrWritable, attribute, values);
}
bool viewiidc::get_subtractmemory(int32_t& memory) {
  // The memory number is filled in even when the answer is false, so a caller has to look at the
  // answer before using it.
  memory = m_vendorRegs.dark.memoryIndex + 1;
  return m_vendorRegs.dark.calibPresent;
}
result viewiidc::set_subtractmemory(int32_t memory) { return select_calibration_memory(dark_side(), memory, false); }
bool viewiidc::get_subtractoffset_range(uint32_t& attribute, imageop_range& range) {
  return level_range(m_vendorRegs.dark, attribute, range);
}
bool viewiidc::get_subtractoffset(int32_t& offset) {
  if (!m_vendorRegs.dark.levelPresent) return false;
  offset = subtractoffset_from_register(m_vendorRegs.dark.level);
  return true;
}
result viewiidc::set_subtractoffset(int32_t offset) { return set_calibration_level(dark_side(), offset); }
bool viewiidc::get_darkcalibsamples_range(uint32_t& attribute, imageop_range& range) {
  const iidc_calibration_fields& f = m_vendorRegs.dark;
  if ((f.inquiry & iidc_calib_inquiry::settable_samples) == 0) return false;
  attribute = k_attrWritable;
  range = {.minimum = 1, .maximum = f.samplesMax, .step = 1, .initial = 1};
  return true;
}
bool viewiidc::get_darkcalibsamples_values(uint32_t& attribute, intset& values) {
  if (!m_vendorRegs.dark.calibPresent) return false;
  const intset& list = m_valueLists[static_cast<size_t>(iidc_value_list::dark_samples)];
  // A list with one entry leaves nothing to choose and is marked read-only; any other count, zero
  // included, gets the sample list attribute.
  return list_of(iidc_value_list::dark_samples, list.count() == 1 ? k_attrReadOnly : k_attrSampleList, attribute,
                 values);
}
bool viewiidc::get_darkcalibsamples(int32_t& samples) {
  if (!m_vendorRegs.dark.calibPresent) return false;
  samples = calibration_samples(m_vendorRegs.dark);
  return true;
}
result viewiidc::set_darkcalibsamples(int32_t samples) { return set_calibration_samples(dark_side(), samples); }
bool viewiidc::is_darkcalib_available() { return (m_vendorRegs.dark.inquiry & iidc_calib_inquiry::can_start) != 0; }
result viewiidc::start_darkcalib() { return start_calibration(dark_side()); }
bool viewiidc::needs_darkcalib_finish() { return (m_vendorRegs.dark.inquiry & iidc_calib_inquiry::needs_finish) != 0; }
result viewiidc::finish_darkcalib() { return finish_calibration(dark_side()); }
bool viewiidc::get_subtractstore_values(uint32_t& attribute, intset& values) {
  if ((m_vendorRegs.dark.inquiry & iidc_calib_inquiry::memories) == 0) return false;
  return list_of(iidc_value_list::subtract_stores, k_attrStoreList, attribute, values);
}
result viewiidc::set_subtractstore(int32_t memory) { return select_calibration_memory(dark_side(), memory, true); }
// A fixed answer; get_subtractmemory_values is the one that checks the inquiry for memories.
bool viewiidc::has_subtractmemory() { return true; }

// ---- Shading correction ----

bool viewiidc::get_shading_values(int32_t& bits) {
  if (!m_vendorRegs.shading.present) return false;
  bits = k_off | k_on;
  return true;
}
bool viewiidc::get_shading(int32_t& value) {
  if (!m_vendorRegs.shading.present) return false;
  value = m_vendorRegs.shading.on ? k_on : k_off;
  return true;
}
// Passes false because flag2 holds the calibration method on this side, and switching the
// correction must not change it.
result viewiidc::set_shading(int32_t value) { return set_correction_on(shading_side(), value, false); }
bool viewiidc::get_shadingcalibmethod_values(uint32_t& attribute, intset& values) {
  // The method is a choice only where the inquiry has the second flag; the values offered are then
  // 1 and 3, with no 2.
  if ((m_vendorRegs.shading.inquiry & iidc_calib_inquiry::second_flag) == 0) return false;
  attribute = k_attrWritable;
  values.clear();
  values.insert(k_off);
  values.insert(k_secondMethod);
  return true;
}
bool viewiidc::get_shadingcalibmethod(int32_t& method) {
  if (!m_vendorRegs.shading.present) return false;
  method = m_vendorRegs.shading.flag2 ? k_secondMethod : k_off;
  return true;
}
result viewiidc::set_shadingcalibmethod(int32_t method) {
  iidc_calibration_fields& f = m_vendorRegs.shading;
  if (!f.present) return ZYRAERR_NOTSUPPORT;
  const bool old = f.flag2;
  // Any method other than 1 selects the second one. It travels in the correction word, so
  // write_reg_1198 is used and there is nothing to wait for.
  f.flag2 = method != k_off;
  if (is_fixed(prop_index::shading_calib_method)) return ZYRA_OK;
  if (const result written = write_reg_1198(); written.failed()) {
    f.flag2 = old;
    return written;
  }
  return ZYRA_OK;
}
bool viewiidc::get_shadingcalibtarget_range(uint32_t& attribute, imageop_range& range) {
  return level_range(m_vendorRegs.shading, attribute, range);
}
bool viewiidc::get_shadingcalibtarget(int32_t& target) {
  if (!m_vendorRegs.shading.levelPresent) return false;
  target = shadingtarget_from_register(m_vendorRegs.shading.level);
  return true;
}
result viewiidc::set_shadingcalibtarget(int32_t target) { return set_calibration_level(shading_side(), target); }
bool viewiidc::get_shadingmemory_values(uint32_t& attribute, intset& values) {
  if ((m_vendorRegs.shading.inquiry & iidc_calib_inquiry::memories) == 0) return false;
  return list_of(iidc_value_list::shading_memories, k_attrWritable, attribute, values);
}
bool viewiidc::get_shadingmemory(int32_t& memory) {
  memory = m_vendorRegs.shading.memoryIndex + 1;
  return m_vendorRegs.shading.calibPresent;
}
result viewiidc::set_shadingmemory(int32_t memory) { return select_calibration_memory(shading_side(), memory, false); }
bool viewiidc::get_shadingcalibsamples_range(uint32_t& attribute, imageop_range& range) {
  const iidc_calibration_fields& f = m_vendorRegs.shading;
  if ((f.inquiry & iidc_calib_inquiry::settable_samples) == 0) return false;
  constexpr int32_t k_largestExponent = 30;
  if (f.samplesAsExponent) {
    attribute = k_attrSampleList;
    // Here samplesMax is itself an exponent: 8 gives a maximum of 256. The powers of two are not
    // evenly spaced, and the step is 0.
    range = {.minimum = 1, .maximum = 1 << std::clamp(f.samplesMax, 0, k_largestExponent), .step = 0, .initial = 1};
  } else {
    attribute = k_attrWritable;
    range = {.minimum = 1, .maximum = f.samplesMax, .step = 1, .initial = 1};
  }
  return true;
}
bool viewiidc::get_shadingcalibsamples_values(uint32_t& attribute, intset& values) {
  if (!m_vendorRegs.shading.calibPresent) return false;
  const intset& list = m_valueLists[static_cast<size_t>(iidc_value_list::shading_samples)];
  return list_of(iidc_value_list::shading_samples, list.count() == 1 ? k_attrReadOnly : k_attrSampleList, attribute,
                 values);
}
bool viewiidc::get_shadingcalibsamples(int32_t& samples) {
  if (!m_vendorRegs.shading.calibPresent) return false;
  samples = calibration_samples(m_vendorRegs.shading);
  return true;
}
result viewiidc::set_shadingcalibsamples(int32_t samples) { return set_calibration_samples(shading_side(), samples); }
bool viewiidc::is_shadingcalib_available() {
  return (m_vendorRegs.shading.inquiry & iidc_calib_inquiry::can_start) != 0;
}
result viewiidc::start_shadingcalib() { return start_calibration(shading_side()); }
bool viewiidc::needs_shadingcalib_finish() {
  return (m_vendorRegs.shading.inquiry & iidc_calib_inquiry::needs_finish) != 0;
}
result viewiidc::finish_shadingcalib() { return finish_calibration(shading_side()); }
bool viewiidc::get_shadingstore_values(uint32_t& attribute, intset& values) {
  if ((m_vendorRegs.shading.inquiry & iidc_calib_inquiry::memories) == 0) return false;
  return list_of(iidc_value_list::shading_stores, k_attrStoreList, attribute, values);
}
result viewiidc::set_shadingstore(int32_t memory) { return select_calibration_memory(shading_side(), memory, true); }
bool viewiidc::has_shadingmemory() { return true; }

// The corrections that a calibration switched off are switched on again at its end. Both are
// tried; a refusal of the first is not hidden by the second's success.
result viewiidc::end_calibration_corrections() {
  result answer = ZYRA_OK;
  // setup_captureformat sets these restore bits when it switches a correction off, so one that was
  // already off stays off.
  if (m_calibRestore.has(calib_restore::subtract)) {
    answer = set_subtract(k_on);
    // Cleared whether or not the write succeeded, so switch_corrections_back will not try this
    // correction again at the stop.
    m_calibRestore.clear(calib_restore::subtract);
  }
  if (m_calibRestore.has(calib_restore::shading)) {
    const result shading = set_shading(k_on);
    if (answer.succeeded()) answer = shading;
    m_calibRestore.clear(calib_restore::shading);
  }
  return answer;
}

}  // namespace zyra

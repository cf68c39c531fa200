// Grabber settings: pixel formats, acquisition and the grabber's own values.
#include "bridge/grab_object.h"

namespace zyra {

result grabbase3::set_item10011d1(int32_t value) { return set_value(GRABITEM_010011D1, value); }

result grabbase3::set_item10011e1(int32_t value) { return set_value(GRABITEM_010011E1, value); }

// The same item is read back by get_item2002093; both go through the 32-bit value calls, so a
// count must fit an int32_t.
result grabbase3::set_item2002093(int32_t value) { return set_value(GRABITEM_DEVICEBUFFER_FRAMES, value); }

result grabbase3::get_item2002093(int32_t* value) { return get_value(GRABITEM_DEVICEBUFFER_FRAMES, value); }

result grabbase3::set_item1001261(int32_t value) { return set_value(GRABITEM_01001261, value); }

result grabbase3::set_item1001161(int32_t value) { return set_value(GRABITEM_01001161, value); }

result grabbase3::set_item1001171(int32_t value) { return set_value(GRABITEM_01001171, value); }

result grabbase3::setreal_item1801411(double value) { return set_real(GRABITEM_EXPOSURE_MINIMUM, value); }

// Packs the two numbers into one 8-byte record, width first, so both arrive in a single call and
// no half-changed size is ever set between them.
result grabbase3::setblock_item1001441(int32_t width, int32_t height) {
  int32_t record[2] = {width, height};
  return set_block(GRABITEM_READOUT_SIZE, record, sizeof record);
}

// The size is fixed at 20 bytes and data comes without a length, so the caller must supply at
// least that many readable bytes.
result grabbase3::setblock_item1001451(const void* data) { return set_block(GRABITEM_DEVICE_FORMAT, data, 20); }

int32_t grabbase3::get_item10010c2() { return value_or(GRABITEM_010010C2, 0); }

// One of three ways to reach the same item: this one goes through op4_value, while set_item10010d3
// and get_item10010d3 below write and read it.
result grabbase3::op4_item10010d3(int32_t value) { return op4_value(GRABITEM_CC2_LINE, value); }

result grabbase3::set_item10010d3(int32_t value) { return set_value(GRABITEM_CC2_LINE, value); }

result grabbase3::get_item10010d3(int32_t* value) { return get_value(GRABITEM_CC2_LINE, value); }

result grabbase3::set_item1001181(int32_t value) { return set_value(GRABITEM_01001181, value); }

result grabbase3::set_item10011b1(int32_t value) { return set_value(GRABITEM_010011B1, value); }

// Sends the caller's 20 bytes and takes the answer back in the same memory, which is why data is
// not const here. A caller that still needs the format it proposed must keep a copy;
// set_pixel_format only reads its argument.
result grabbase3::test_pixel_format(void* data) { return exchange_block(GRABITEM_PIXEL_FORMAT, data, 20); }

result grabbase3::set_pixel_format(const void* data) { return set_block(GRABITEM_PIXEL_FORMAT, data, 20); }

// Fills memory the caller owns, which must have room for 20 bytes. The layout is the one
// set_pixel_format sends, so a format read here can be handed back there.
result grabbase3::get_pixel_format(void* data) { return get_block(GRABITEM_PIXEL_FORMAT, data, 20); }

result grabbase3::get_output_pixel_format(void* data) { return get_block(GRABITEM_OUTPUT_PIXEL_FORMAT, data, 20); }

result grabbase3::get_item4200a013(int32_t* value) { return get_value(GRABITEM_4200A013, value); }

result grabbase3::set_item10012f3(int32_t value) { return set_value(GRABITEM_GRABBER_OPTION, value); }

result grabbase3::get_item1001331(int32_t* value) { return get_value(GRABITEM_ATTACHBUFFER_TARGETS, value); }

result grabbase3::set_item1001343(int32_t value) { return set_value(GRABITEM_FULLWIDTH_READOUT, value); }

// Asks a question about an image format and returns one number. The question and the answer share
// a single record, which is exchanged in place, so the answer can be picked out of the record
// afterwards.
result grabbase3::exchange_item1001355(int32_t* answer, const imageformat& format) {
  // The answer follows the format directly, and sizeof record covers both. Reordering or adding
  // fields would change the block that is exchanged.
  struct {
    imageformat format;
    int32_t answer;
  } record{.format = format, .answer = 0};
  // Only the flag bits in imageformat_copied_flags go out. The mask is applied to the record's own
  // copy, so the caller's format keeps all its flags.
  record.format.flags &= imageformat_copied_flags;
  const result sent = exchange_block(GRABITEM_TARGETS_PER_ATTACHBUFFER, &record, sizeof record);
  // On failure the caller's number stays as it was, so it must not be read without checking the
  // result. A null answer is allowed and just skips the copy.
  if (sent.succeeded() && answer != nullptr) *answer = record.answer;
  return sent;
}

result grabbase3::set_item1001373(int32_t value) { return set_value(GRABITEM_01001373, value); }

result grabbase3::get_item1001373(int32_t* value) { return get_value(GRABITEM_01001373, value); }

result grabbase3::get_item1001371(int32_t* value) { return get_value(GRABITEM_PIXEL_MAXIMUM, value); }

result grabbase3::setblock_item2002082(const void* data) { return set_block(GRABITEM_02002082, data, 8); }

result grabbase3::set_item2002153(int32_t value) { return set_value(GRABITEM_EMBEDDED_LINEFOOTER, value); }

result grabbase3::get_item2002153(int32_t* value) { return get_value(GRABITEM_EMBEDDED_LINEFOOTER, value); }

result grabbase3::setreal_item1803043(double value) { return set_real(GRABITEM_01803043, value); }

result grabbase3::getreal_item1803043(double* value) { return get_real(GRABITEM_01803043, value); }

result grabbase3::setreal_item1803033(double value) { return set_real(GRABITEM_01803033, value); }

result grabbase3::getreal_item1803033(double* value) { return get_real(GRABITEM_01803033, value); }

result grabbase3::get_item1001192(int32_t* value) { return get_value(GRABITEM_01001192, value); }

result grabbase3::set_item10011c1(int32_t value) { return set_value(GRABITEM_010011C1, value); }

result grabbase3::set_item1001283(int32_t value) { return set_value(GRABITEM_01001283, value); }

// Counts bytes in an int32_t, which ends at 2147483647, one byte short of 2 GiB. Larger sizes need
// setint64_item1001463, which uses a separate 64-bit item.
result grabbase3::set_item1001433(int32_t value) { return set_value(GRABITEM_PRIMARYBUFFER_BYTES, value); }

result grabbase3::get_item1001433(int32_t* value) { return get_value(GRABITEM_PRIMARYBUFFER_BYTES, value); }

result grabbase3::setint64_item1001463(int64_t value) { return set_int64(GRABITEM_PRIMARYBUFFER_BYTES64, value); }

result grabbase3::getint64_item1001463(int64_t* value) { return get_int64(GRABITEM_PRIMARYBUFFER_BYTES64, value); }

result grabbase3::get_item1001240(int32_t* value) { return get_value(GRABITEM_GRABBER_ORIENTATION, value); }

// One request delivers three doubles, each to its own pointer, so the three come from the same
// read.
result grabbase3::getblock_item1801250(double* a, double* b, double* c) {
  return get_three_doubles(GRABITEM_01801250, a, b, c);
}

result grabbase3::setreal_item1801253(double value) { return set_real(GRABITEM_01801253, value); }

result grabbase3::getreal_item1801253(double* value) { return get_real(GRABITEM_01801253, value); }

result grabbase3::set_item10000d1(int32_t value) { return set_value(GRABITEM_010000D1, value); }

result grabbase3::get_item10012c2(int32_t* value) { return get_value(GRABITEM_GRABBER_SAMPLE_BITS, value); }

result grabbase3::set_bits_range(const void* data) { return set_block(GRABITEM_BITS_RANGE, data, 20); }

// Reads 76 bytes from data. The block sizes in this group differ from item to item (20 for the
// bits range, 40 for the defect columns), and the compiler cannot check a void pointer against
// them.
result grabbase3::setblock_item1001301(const void* data) { return set_block(GRABITEM_TAP_LAYOUT, data, 76); }

result grabbase3::setblock_item1001421(const void* data) { return set_block(GRABITEM_DEFECT_COLUMNS, data, 40); }

result grabbase3::get_item10013a1(int32_t* value) { return get_value(GRABITEM_LINERATE_DIVISOR, value); }

// Writes 32 bytes into the caller's memory; a smaller buffer would be overrun, since no size is
// passed in.
result grabbase3::getblock_item2002091(void* data) { return get_block(GRABITEM_FRAME_MEMORY, data, 32); }

result grabbase3::set_item10013c2(int32_t value) { return set_value(GRABITEM_BIT_ALIGNMENT, value); }

result grabbase3::set_item10013f1(int32_t value) { return set_value(GRABITEM_010013F1, value); }

// Fills the same block type as get_indexed, and only the request code tells a write from a read.
// All three fields go out together, so extra must be given a value on every write.
result grabbase3::set_indexed(int32_t index, int32_t value, int32_t extra) {
  auto block = request_block<grab_indexed>(GRABREQ_SETINDEXED);
  block.index = index;
  block.value = value;
  block.extra = extra;
  return send(&block);
}

// Sends just the index; the reply comes back in the value field of the same block. The caller's
// number changes only on success, and a null pointer turns the call into a check that the index
// can be read.
result grabbase3::get_indexed(int32_t index, int32_t* value) {
  auto block = request_block<grab_indexed>(GRABREQ_GETINDEXED);
  block.index = index;
  const result sent = send(&block);
  if (sent.succeeded() && value != nullptr) *value = block.value;
  return sent;
}

result grabbase3::get_item1001402(int32_t* value) { return get_value(GRABITEM_01001402, value); }

result grabbase3::set_item20020b2(int32_t value) { return set_value(GRABITEM_020020B2, value); }

result grabbase3::set_item2002102(int32_t value) { return set_value(GRABITEM_GRABBER_PIXEL_BITS, value); }

// Returns the value itself with 0 as the fallback, so a caller cannot tell a failed read from an
// item that really holds 0.
int32_t grabbase3::get_item2002112() { return value_or(GRABITEM_FIRMWARE_OUTDATED, 0); }

result grabbase3::set_item2002122(int32_t value) { return set_value(GRABITEM_SYNC_INTERVAL, value); }

result grabbase3::set_item2002132(int32_t value) { return set_value(GRABITEM_KEEP_PRIORITY, value); }

result grabbase3::set_item2002172(int32_t value) { return set_value(GRABITEM_02002172, value); }

// Triggers an item that takes no value, so the result is all there is to look at.
result grabbase3::execute_item4007001() { return execute(GRABITEM_04007001); }

result grabbase3::execute_item4007011() { return execute(GRABITEM_04007011); }

// Gathers four numbers into a 16-byte record in argument order. Unlike the other block setters,
// the outcome of set_record passes through one_or_failure before the caller sees it.
result grabbase3::setblock_item200071f3(int32_t a, int32_t b, int32_t c, int32_t d) {
  std::array<int32_t, 4> record{a, b, c, d};
  return one_or_failure(set_record(GRABITEM_CCD_MODE, &record));
}

result grabbase3::set_item1800161(int32_t value) { return set_value(GRABITEM_01800161, value); }

// Writes 1 to the item that disable_item10011a1 sets to 0, so the two calls undo each other and
// the last one wins.
result grabbase3::enable_item10011a1() { return set_value(GRABITEM_010011A1, 1); }

result grabbase3::disable_item10011a1() { return set_value(GRABITEM_010011A1, 0); }

result grabbase3::set_item1001211(int32_t value) { return set_value(GRABITEM_01001211, value); }

result grabbase3::set_item1001201(int32_t value) { return set_value(GRABITEM_DEEP_PIXELS, value); }

// Falls back to 0 when no value can be had. Use it where 0 is a harmless reading, because the
// failure itself is not reported.
int32_t grabbase3::get_item1001293() { return value_or(GRABITEM_01001293, 0); }

result grabbase3::set_item1001293(int32_t value) { return set_value(GRABITEM_01001293, value); }

}  // namespace zyra

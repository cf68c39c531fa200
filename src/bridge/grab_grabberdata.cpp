// Grabber data, named and GenICam features, device memory and extended requests.
#include "bridge/grab_object.h"

namespace zyra {

// Carries grabber data, named parameters, GenICam features and device memory between the caller
// and the bridge. Small settings are items; larger exchanges use a record that the caller owns or
// that is built on the stack for one call. For named parameters, the operation in the record
// selects the request code: an unknown operation ends with ZYRAERR_NOTSUPPORT before anything is
// sent, and the record is copied back after success alone, so a failure leaves the caller's copy
// as it was. The record must not be null.
result grabbase3::access_named_param(grab_named_param* record) {
  const std::optional<int32_t> code = named_param_request(record->operation);
  if (!code) return ZYRAERR_NOTSUPPORT;
  auto block = request_block<grab_named_param_request>(*code);
  block.record = *record;
  const result sent = send(&block);
  if (sent.succeeded()) *record = block.record;
  return sent;
}

result grabbase3::set_item2008301(int32_t value) { return set_value(GRABITEM_02008301, value); }

result grabbase3::set_item1008341(int32_t value) { return set_value(GRABITEM_01008341, value); }

result grabbase3::set_item1008063(int32_t value) { return set_value(GRABITEM_01008063, value); }

// The block pointer is forwarded as it is, with no length beside it, so its content must already
// have the form that the receiver expects.
result grabbase3::forward_paramblock(void* block, int32_t first, int32_t second) {
  auto request = request_block<grab_paramblock>(GRABREQ_PARAMBLOCK);
  request.block = block;
  request.first = first;
  request.second = second;
  return send(&request);
}

// The A, B and C grabber data each have a fixed size of 8 bytes in both directions. Since the
// parameter is a void pointer, the compiler cannot catch a smaller buffer.
result grabbase3::set_grabberdata_a(const void* data) { return set_block(GRABITEM_GRABBERDATA_A, data, 8); }

result grabbase3::get_grabberdata_a(void* data) { return get_block(GRABITEM_GRABBERDATA_A, data, 8); }

result grabbase3::set_grabberdata_b(const void* data) { return set_block(GRABITEM_GRABBERDATA_B, data, 8); }

result grabbase3::get_grabberdata_b(void* data) { return get_block(GRABITEM_GRABBERDATA_B, data, 8); }

result grabbase3::set_grabberdata_c(const void* data) { return set_block(GRABITEM_GRABBERDATA_C, data, 8); }

result grabbase3::get_grabberdata_c(void* data) { return get_block(GRABITEM_GRABBERDATA_C, data, 8); }

result grabbase3::set_grabberdata_mode(int32_t value) { return set_value(GRABITEM_GRABBERDATA_MODE, value); }

result grabbase3::get_grabberdata_mode(int32_t* value) { return get_value(GRABITEM_GRABBERDATA_MODE, value); }

result grabbase3::set_grabberdata_mode2(int32_t value) { return set_value(GRABITEM_GRABBERDATA_MODE2, value); }

result grabbase3::get_grabberdata_mode2(int32_t* value) { return get_value(GRABITEM_GRABBERDATA_MODE2, value); }

result grabbase3::set_internal_line_rate(double value) { return set_real(GRABITEM_INTERNAL_LINE_RATE, value); }

// The index and the double are packed by the same helper that the indexed feature setters use.
result grabbase3::setblock_item1808151(int32_t argument, double value) {
  return set_indexed_double(GRABITEM_LINE_TIMING, argument, value);
}

// The caller's query record is used directly, without a local copy, so question and answer share
// it.
result grabbase3::query_named_feature(grab_named_feature_query* query) {
  return get_record(GRABITEM_NAMED_FEATURE_QUERY, query);
}

result grabbase3::set_memory_block(uint64_t address, const void* data, int32_t length, int32_t option) {
  // One record type serves reading and writing, and its data member is not const. The cast is
  // needed for that reason alone; this method does not change the data.
  grab_memory_block record{.address = address, .data = const_cast<void*>(data), .length = length, .option = option};
  return set_record(GRABITEM_MEMORY_BLOCK, &record);
}

// Uses the same item and record as set_memory_block, with the buffer as the target. The length
// must not be larger than the buffer, as it is passed on unchecked.
result grabbase3::get_memory_block(uint64_t address, void* buffer, int32_t length, int32_t option) {
  grab_memory_block record{.address = address, .data = buffer, .length = length, .option = option};
  return get_record(GRABITEM_MEMORY_BLOCK, &record);
}

// A result of 0 covers both a real zero and a failed read.
int32_t grabbase3::get_item1008312() { return value_or(GRABITEM_01008312, 0); }

int32_t grabbase3::get_item1008322() { return value_or(GRABITEM_01008322, 0); }

int32_t grabbase3::get_item1008332() { return value_or(GRABITEM_01008332, 0); }

// The size is taken from the record itself through own_size, so the caller must fill in the
// record's size before the call. The value getter and setter below rely on the same rule.
result grabbase3::get_genicam_feature_info(void* record) {
  return get_block(GRABITEM_GENICAM_FEATURE_INFO, record, own_size(record));
}

result grabbase3::get_genicam_feature_value(void* record) {
  return get_block(GRABITEM_GENICAM_FEATURE_VALUE, record, own_size(record));
}

// The record is input here, yet its size is still read from it, so a null or half-prepared record
// must not be passed.
result grabbase3::set_genicam_feature_value(const void* record) {
  return set_block(GRABITEM_GENICAM_FEATURE_VALUE, record, own_size(record));
}

// The 64-bit value has a field of its own and is not split over the two 32-bit ones.
result grabbase3::request_b800(int64_t value, int32_t first, int32_t second) {
  auto block = request_block<grab_b800>(GRABREQ_B800);
  block.value = value;
  block.first = first;
  block.second = second;
  return send(&block);
}

// Five numbers are stored in argument order, a at index 0 up to e at index 4.
result grabbase3::request_b810(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  auto block = request_block<grab_b810>(GRABREQ_B810);
  block.values[0] = a;
  block.values[1] = b;
  block.values[2] = c;
  block.values[3] = d;
  block.values[4] = e;
  return send(&block);
}

}  // namespace zyra

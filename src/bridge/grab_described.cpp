// Sensors that the bridge describes itself: camera information and indexed settings.
#include "bridge/grab_object.h"

namespace zyra {

// Reads and writes the settings of sensors that the bridge describes itself. Simple settings map
// to one item each, while indexed ones use a small record whose first word is the index and whose
// other words hold the values. Getters with such a record copy results out after the request has
// succeeded, so their outputs stay untouched on failure. A few methods pass their result through
// one_or_failure, so their success code has to be read differently from that of their neighbours.
result grabbase3::setblock_item2005052(const void* data) { return set_block(GRABITEM_FPS_MULTILINE_REGIONS, data, 8); }

result grabbase3::get_fps_camera_info(void* data, int32_t length) {
  return get_block(GRABITEM_FPS_CAMERA_INFO, data, length);
}

result grabbase3::get_fps_attr_by_index(int32_t index, int32_t* a, int32_t* b, int32_t* c) {
  // Word 0 carries the index to the bridge, and words 1 to 3 start at zero and come back as a, b
  // and c. Index 5, for example, is sent as 5, 0, 0, 0.
  std::array<int32_t, 4> record{index, 0, 0, 0};
  ZYRA_TRY(get_record(GRABITEM_FPS_ATTR_BY_INDEX, &record));
  store(a, record[1]);
  store(b, record[2]);
  store(c, record[3]);
  return ZYRA_OK;
}

result grabbase3::get_fps_exposure_time(double* value) { return get_real(GRABITEM_FPS_EXPOSURE_TIME, value); }

result grabbase3::set_fps_exposure_time(double value) { return set_real(GRABITEM_FPS_EXPOSURE_TIME, value); }

// The index comes before the pointer here, while getblock_item2004093 takes the pointer first.
result grabbase3::getblock_item2004083(int32_t argument, double* value) {
  return get_indexed_double(GRABITEM_FPS_EXPOSURE_LIMIT, argument, value);
}

// The value works in both directions: the number behind the pointer is sent, and the answer
// replaces it. If the request fails, the caller's number remains as it was.
result grabbase3::getblock_item2004093(double* value, int32_t argument) {
  struct {
    double value;
    int32_t argument;
    int32_t zero;
  } record{.value = value != nullptr ? *value : 0.0, .argument = argument, .zero = 0};
  ZYRA_TRY(get_record(GRABITEM_FPS_ROUND_EXPOSURE, &record));
  store(value, record.value);
  return ZYRA_OK;
}

result grabbase3::setblock_item2004033(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
  // Six words in argument order, 24 bytes in all; the record's size is part of what the bridge
  // receives, so words must not be added or dropped.
  std::array<int32_t, 6> record{a, b, c, d, e, f};
  return set_record(GRABITEM_FPS_REGION, &record);
}

result grabbase3::set_item1005002(int32_t value) { return set_value(GRABITEM_FPS_MULTILINE, value); }

result grabbase3::get_item1005002(int32_t* value) { return get_value(GRABITEM_FPS_MULTILINE, value); }

result grabbase3::get_fps_value_by_index(int32_t index, int32_t* value) {
  // The same two-word layout is used by set_fps_value_by_index: index first, value second. On
  // reading, the second word starts at 0 and is filled by the bridge.
  std::array<int32_t, 2> record{index, 0};
  ZYRA_TRY(get_record(GRABITEM_FPS_VALUE_BY_INDEX, &record));
  store(value, record[1]);
  return ZYRA_OK;
}

result grabbase3::set_fps_value_by_index(int32_t index, int32_t value) {
  std::array<int32_t, 2> record{index, value};
  // The setter's result is converted by one_or_failure, while the getter returns ZYRA_OK, so the
  // two must not be compared with the same success value.
  return one_or_failure(set_record(GRABITEM_FPS_VALUE_BY_INDEX, &record));
}

result grabbase3::set_item1006053(int32_t value) { return set_value(GRABITEM_FPS_INTENSITYLUT_MODE, value); }

result grabbase3::get_item1006053(int32_t* value) { return get_value(GRABITEM_FPS_INTENSITYLUT_MODE, value); }

result grabbase3::set_item1006061(int32_t value) { return set_value(GRABITEM_FPS_INTENSITYLUT_PAGE, value); }

result grabbase3::set_fps_trigger_framecount(int32_t value) {
  return set_value(GRABITEM_FPS_TRIGGER_FRAMECOUNT, value);
}

result grabbase3::set_item1006081(int32_t value) { return set_value(GRABITEM_FPS_FRAME_SELECT, value); }

result grabbase3::get_item1006002(int32_t* value) {
  return one_or_failure(get_value(GRABITEM_FPS_COOLING_CAPS, value));
}

// Three doubles are read in one request, so a, b and c belong to the same answer.
result grabbase3::getblock_item2006012(double* a, double* b, double* c) {
  return one_or_failure(get_three_doubles(GRABITEM_FPS_TEMPERATURE_RANGE, a, b, c));
}

result grabbase3::set_item1006021(int32_t value) { return set_value(GRABITEM_FPS_COOLER, value); }

result grabbase3::get_item1006021(int32_t* value) { return get_value(GRABITEM_FPS_COOLER, value); }

result grabbase3::setreal_item1806031(double value) { return set_real(GRABITEM_FPS_TEMPERATURE_TARGET, value); }

result grabbase3::getreal_item1806031(double* value) { return get_real(GRABITEM_FPS_TEMPERATURE_TARGET, value); }

result grabbase3::get_fps_sensor_temperature(double* value) { return get_real(GRABITEM_FPS_SENSOR_TEMPERATURE, value); }

result grabbase3::set_item1004063(int32_t value) { return set_value(GRABITEM_FPS_TRIGGER_CODE, value); }

result grabbase3::set_item1006091(int32_t value) { return set_value(GRABITEM_01006091, value); }

result grabbase3::getblock_item2004072(int32_t* first, int32_t* second) {
  // No index goes in here; both words are outputs, first and second in that order.
  std::array<int32_t, 2> record{};
  ZYRA_TRY(get_record(GRABITEM_02004072, &record));
  store(first, record[0]);
  store(second, record[1]);
  return ZYRA_OK;
}

// The caller chooses the length, and it must not exceed the real size of the buffer.
result grabbase3::get_fps_description(void* data, int32_t length) {
  return get_block(GRABITEM_FPS_DESCRIPTION, data, length);
}

}  // namespace zyra

// IIDC and IIDC2 cameras: features, registers, triggers, cooling and gains.
#include "bridge/grab_object.h"

namespace zyra {

// Maps camera features, registers, triggers, cooling and gains to bridge items. Most methods read
// or write one number under one item code, and related getters and setters meet at the same code.
// Settings with an index or several values use records built on the stack, and getters deliver
// through pointers while the result code reports failure. Values are not checked or cached here,
// so every read asks the bridge again and range checks are left to the caller or the bridge. Some
// results pass through one_or_failure, which callers must take into account when they test for
// success.
result grabbase3::op4_grabber_trigger_polarity(int32_t value) {
  return op4_value(GRABITEM_GRABBER_TRIGGER_POLARITY, value);
}

result grabbase3::set_grabber_trigger_polarity(int32_t value) {
  return set_value(GRABITEM_GRABBER_TRIGGER_POLARITY, value);
}

// Data and length go straight to the bridge, without the clearing that get_image_size does first,
// so a caller that needs zeros in unfilled bytes must set them beforehand.
result grabbase3::getblock_item2008022(void* data, int32_t length) {
  return get_block(GRABITEM_USB_IMAGE_GEOMETRY, data, length);
}

// The null argument stands in the place of the flags, which this query does not offer;
// get_feature_attr_by_index uses the same helper and does hand flags out.
result grabbase3::get_iusb_feature_attr(int32_t index, double* a, double* b, double* c, double* d) {
  return get_feature_attr(GRABITEM_IUSB_FEATURE_ATTR, index, nullptr, a, b, c, d);
}

result grabbase3::get_iusb_feature_value(int32_t index, double* value) {
  return get_indexed_double(GRABITEM_IUSB_FEATURE_VALUE, index, value);
}

// Goes through one_or_failure, while set_property_value, which packs its arguments in the same
// way, returns the plain result. Code that handles both must not assume one success code.
result grabbase3::set_iusb_feature_value(int32_t index, double value) {
  return one_or_failure(set_indexed_double(GRABITEM_IUSB_FEATURE_VALUE, index, value));
}

// The pointer to a std::array of six fixes the output size at compile time, so a shorter array is
// rejected by the compiler. The argument is sent along to select what is read.
result grabbase3::getblock_item20080a2(int32_t argument, std::array<int32_t, 6>* values) {
  return get_six_values(GRABITEM_BINNING_GEOMETRY, argument, values);
}

result grabbase3::getblock_item20080b3(std::array<int32_t, 4>* values) {
  return get_four_values(GRABITEM_020080B3, values);
}

// Four separate numbers go in, while the getter for the same item returns them as one array, in
// the order a, b, c, d.
result grabbase3::setblock_item20080b3(int32_t a, int32_t b, int32_t c, int32_t d) {
  return set_four_values(GRABITEM_020080B3, a, b, c, d);
}

// Uses an item of its own, so its indexes are property numbers and cannot be swapped with the
// indexes of get_iusb_feature_attr or get_feature_attr_by_index.
result grabbase3::get_property_attr(int32_t property, double* a, double* b, double* c, double* d) {
  return get_feature_attr(GRABITEM_PROPERTY_ATTR, property, nullptr, a, b, c, d);
}

result grabbase3::get_property_value(int32_t property, double* value) {
  return get_indexed_double(GRABITEM_PROPERTY_VALUE, property, value);
}

result grabbase3::set_property_value(int32_t property, double value) {
  return set_indexed_double(GRABITEM_PROPERTY_VALUE, property, value);
}

result grabbase3::setblock_item2007173(int32_t first, int64_t second) {
  // The explicit zero4 fills the four bytes before the 64-bit member, which would otherwise be
  // padding with undefined content. With zero16 the record has 24 bytes: first at offset 0, second
  // at 8 and the closing zero at 16.
  struct {
    int32_t first;
    int32_t zero4;
    int64_t second;
    int64_t zero16;
  } record{.first = first, .zero4 = 0, .second = second, .zero16 = 0};
  return set_record(GRABITEM_FORWARD_PROPERTY, &record);
}

// Offset and value share one record type with read_register, so both directions address a register
// in the same way.
result grabbase3::write_register(uint64_t offset, int32_t value) {
  grab_register record{.offset = offset, .value = value};
  return set_record(GRABITEM_CAMERA_REGISTER, &record);
}

result grabbase3::read_register(uint64_t offset, int32_t* value) {
  // Just the offset is named here; the value member is then zero or its default until the bridge
  // fills it in.
  grab_register record{.offset = offset};
  // A failure leaves the method at this point, so the caller's value is not overwritten by a
  // number that was never read.
  ZYRA_TRY(get_record(GRABITEM_CAMERA_REGISTER, &record));
  store(value, record.value);
  return ZYRA_OK;
}

result grabbase3::read_register_block(uint64_t address, void* buffer, int32_t length, int32_t option, int32_t option2) {
  grab_register_block record{
      .address = address, .data = buffer, .length = length, .option = option, .option2 = option2};
  // Reading a block converts its result through one_or_failure, while write_register_block returns
  // the plain result for the same item.
  return one_or_failure(get_record(GRABITEM_REGISTER_BLOCK, &record));
}

result grabbase3::write_register_block(uint64_t address, const void* data, int32_t length, int32_t option,
                                       int32_t option2) {
  // The cast drops const because the record is shared with read_register_block, where the same
  // member is the target. This method itself leaves the data unchanged.
  grab_register_block record{
      .address = address, .data = const_cast<void*>(data), .length = length, .option = option, .option2 = option2};
  return set_record(GRABITEM_REGISTER_BLOCK, &record);
}

result grabbase3::setblock_item2007441(int64_t value, int32_t argument) {
  // The trailing zero completes the record to 16 bytes, so the four bytes after the argument have
  // a defined content.
  struct {
    int64_t value;
    int32_t argument;
    int32_t zero;
  } record{.value = value, .argument = argument, .zero = 0};
  return set_record(GRABITEM_02007441, &record);
}

result grabbase3::set_item1007051(int32_t value) { return set_value(GRABITEM_CAPTURE_OPTIONS, value); }

result grabbase3::set_item1007061(int32_t value) { return set_value(GRABITEM_FRAMEEVENT_FORWARDING, value); }

// The inquiry has a code of its own, apart from the setting in get_item20071a3 and
// set_item20071a3. The same split between inquiry and setting returns for colour coding, binning,
// colour type and others below.
result grabbase3::get_item20071a0(int32_t* value) { return get_value(GRABITEM_SENSOR_MODE_INQ, value); }

result grabbase3::get_item20071a3(int32_t* value) { return get_value(GRABITEM_SENSOR_MODE, value); }

result grabbase3::set_item20071a3(int32_t value) { return set_value(GRABITEM_SENSOR_MODE, value); }

// The count, the current speed and the maximum are three separate items, so each needs its own
// request. set_readout_speed does not compare its value with the maximum.
result grabbase3::get_item20070a2(int32_t* value) { return get_value(GRABITEM_READOUT_SPEED_COUNT, value); }

result grabbase3::get_readout_speed(int32_t* value) { return get_value(GRABITEM_READOUT_SPEED, value); }

result grabbase3::set_readout_speed(int32_t value) { return set_value(GRABITEM_READOUT_SPEED, value); }

result grabbase3::get_readout_speed_max(int32_t* value) { return get_value(GRABITEM_READOUT_SPEED_MAX, value); }

result grabbase3::get_item2007250(int32_t* value) { return get_value(GRABITEM_COLORCODING_INQ, value); }

result grabbase3::get_item2007253(int32_t* value) { return get_value(GRABITEM_COLORCODING, value); }

result grabbase3::set_item2007253(int32_t value) { return set_value(GRABITEM_COLORCODING, value); }

// The number from this inquiry and the one from get_item20070f2 come from different items and
// should not be mixed up; the setter writes the item of the latter.
result grabbase3::get_item20070e2(int32_t* value) { return get_value(GRABITEM_BINNING_INQ, value); }

result grabbase3::get_item20070f2(int32_t* value) { return get_value(GRABITEM_BINNING, value); }

result grabbase3::set_item20070f2(int32_t value) { return set_value(GRABITEM_BINNING, value); }

result grabbase3::get_colortype_inq(int32_t* value) { return get_value(GRABITEM_COLORTYPE_INQ, value); }

result grabbase3::get_colortype(int32_t* value) { return get_value(GRABITEM_COLORTYPE, value); }

result grabbase3::set_colortype(int32_t value) { return set_value(GRABITEM_COLORTYPE, value); }

// As with the colour type, the inquiry can be asked first to learn about the setting;
// set_bits_per_channel itself does not ask.
result grabbase3::get_bits_per_channel_inq(int32_t* value) { return get_value(GRABITEM_BITS_PER_CHANNEL_INQ, value); }

result grabbase3::get_bits_per_channel(int32_t* value) { return get_value(GRABITEM_BITS_PER_CHANNEL, value); }

result grabbase3::set_bits_per_channel(int32_t value) { return set_value(GRABITEM_BITS_PER_CHANNEL, value); }

result grabbase3::get_global_exposure_inq(int32_t* value) { return get_value(GRABITEM_GLOBAL_EXPOSURE_INQ, value); }

result grabbase3::get_global_exposure(int32_t* value) { return get_value(GRABITEM_GLOBAL_EXPOSURE, value); }

result grabbase3::set_global_exposure(int32_t value) { return set_value(GRABITEM_GLOBAL_EXPOSURE, value); }

// Writes to another item than set_global_exposure. get_global_exposure reads the plain item, so it
// does not ask for the one written here.
result grabbase3::set_global_exposure_ex(int32_t value) { return set_value(GRABITEM_GLOBAL_EXPOSURE_EX, value); }

result grabbase3::get_defectcorrect_inq(int32_t* value) { return get_value(GRABITEM_DEFECTCORRECT_INQ, value); }

result grabbase3::get_defectcorrect(int32_t* value) { return get_value(GRABITEM_DEFECTCORRECT, value); }

result grabbase3::set_defectcorrect(int32_t value) { return set_value(GRABITEM_DEFECTCORRECT, value); }

// Like set_global_exposure_ex, a separate item with no getter of its own in this group.
result grabbase3::set_defectcorrect_ex(int32_t value) { return set_value(GRABITEM_DEFECTCORRECT_EX, value); }

result grabbase3::get_item2007360(int32_t* value) { return get_value(GRABITEM_02007360, value); }

result grabbase3::get_extfeature_inq(int32_t* value) { return get_value(GRABITEM_EXTFEATURE_INQ, value); }

// The same shape as getblock_item20080a2, an argument in and six numbers out, but for another
// item.
result grabbase3::getblock_item2007032(int32_t argument, std::array<int32_t, 6>* values) {
  return get_six_values(GRABITEM_BINNING_IMAGE_SIZE, argument, values);
}

result grabbase3::getblock_item2007043(std::array<int32_t, 4>* values) {
  return get_four_values(GRABITEM_SUBARRAY, values);
}

// Sets all four numbers in one request, so no state with just some of them changed is sent. To
// change a single one, read the current four with getblock_item2007043 first and pass the others
// back.
result grabbase3::setblock_item2007043(int32_t a, int32_t b, int32_t c, int32_t d) {
  return set_four_values(GRABITEM_SUBARRAY, a, b, c, d);
}

result grabbase3::setblock_item20072d3(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
  // Two words are fixed here: a 1 between c and d, and a 0 at the end. Arguments 10, 20, 30, 40,
  // 50, 60 become 10, 20, 30, 1, 40, 50, 60, 0. Moving the constants would shift d, e and f to
  // other positions.
  std::array<int32_t, 8> record{a, b, c, 1, d, e, f, 0};
  return one_or_failure(set_record(GRABITEM_BINNED_SUBARRAY, &record));
}

// Takes no value because clearing is the single operation offered for this item; it is an ordinary
// write of 0.
result grabbase3::clear_item20072e3() { return set_value(GRABITEM_020072E3, 0); }

result grabbase3::get_trigger_inq(int32_t* value) { return get_value(GRABITEM_TRIGGER_INQ, value); }

// Mode and polarity are independent items, so setting one sends nothing about the other. A caller
// that changes both makes two requests, and the second can fail after the first has taken effect.
result grabbase3::get_trigger_mode(int32_t* value) { return get_value(GRABITEM_TRIGGER_MODE, value); }

result grabbase3::set_trigger_mode(int32_t value) { return set_value(GRABITEM_TRIGGER_MODE, value); }

result grabbase3::get_trigger_polarity_inq(int32_t* value) { return get_value(GRABITEM_TRIGGER_POLARITY_INQ, value); }

result grabbase3::get_trigger_polarity(int32_t* value) { return get_value(GRABITEM_TRIGGER_POLARITY, value); }

result grabbase3::set_trigger_polarity(int32_t value) { return set_value(GRABITEM_TRIGGER_POLARITY, value); }

// Beside the four doubles this variant returns flags, in the place where the property and IUSB
// variants pass null.
result grabbase3::get_feature_attr_by_index(int32_t index, int32_t* flags, double* a, double* b, double* c, double* d) {
  return get_feature_attr(GRABITEM_FEATURE_ATTR_BY_INDEX, index, flags, a, b, c, d);
}

result grabbase3::get_feature_value_by_index(int32_t index, double* value) {
  return get_indexed_double(GRABITEM_FEATURE_VALUE_BY_INDEX, index, value);
}

// The index has to come from the same numbering as in get_feature_value_by_index, since both use
// the same item.
result grabbase3::set_feature_value_by_index(int32_t index, double value) {
  return one_or_failure(set_indexed_double(GRABITEM_FEATURE_VALUE_BY_INDEX, index, value));
}

result grabbase3::get_feature_int_by_index(int32_t index, int32_t* value) {
  // The index is set and the answer is read from the same record. Integer features have their own
  // item, apart from the double values above, so an index is not converted from one kind to the
  // other.
  grab_feature_int record{.index = index};
  ZYRA_TRY(get_record(GRABITEM_FEATURE_INT_BY_INDEX, &record));
  store(value, record.value);
  return ZYRA_OK;
}

result grabbase3::set_feature_int_by_index(int32_t index, int32_t value) {
  grab_feature_int record{.index = index, .value = value};
  // The result conversion matches set_feature_value_by_index, so both indexed setters report
  // success in the same way, unlike the getter, which returns ZYRA_OK.
  return one_or_failure(set_record(GRABITEM_FEATURE_INT_BY_INDEX, &record));
}

result grabbase3::get_item20070c2(int32_t* value) { return get_value(GRABITEM_020070C2, value); }

result grabbase3::get_item20070d3(int32_t* value) { return get_value(GRABITEM_MECHANICAL_SHUTTER, value); }

result grabbase3::set_item20070d3(int32_t value) { return set_value(GRABITEM_MECHANICAL_SHUTTER, value); }

result grabbase3::get_cooler_inq(int32_t* value) { return get_value(GRABITEM_COOLER_INQ, value); }

// The cooler setting, the fan and the status are read by separate requests, so three calls in a
// row do not form one consistent snapshot.
result grabbase3::get_cooler(int32_t* value) { return get_value(GRABITEM_COOLER, value); }

result grabbase3::set_cooler(int32_t value) { return set_value(GRABITEM_COOLER, value); }

result grabbase3::get_cooler_fan(int32_t* value) { return get_value(GRABITEM_COOLER_FAN, value); }

result grabbase3::set_cooler_fan(int32_t value) { return set_value(GRABITEM_COOLER_FAN, value); }

// Has no setter beside it: the status is reported by the bridge, while set_cooler writes another
// item.
result grabbase3::get_cooler_status(int32_t* value) { return get_value(GRABITEM_COOLER_STATUS, value); }

result grabbase3::get_item2007392(int32_t* value) { return get_value(GRABITEM_COOLER_FANLOCK, value); }

result grabbase3::get_hdr_mode_inq(int32_t* value) { return get_value(GRABITEM_HDR_MODE_INQ, value); }

result grabbase3::get_hdr_mode(int32_t* value) { return get_value(GRABITEM_HDR_MODE, value); }

result grabbase3::set_hdr_mode(int32_t value) { return set_value(GRABITEM_HDR_MODE, value); }

result grabbase3::get_item2007240(int32_t* value) { return get_value(GRABITEM_02007240, value); }

result grabbase3::get_item2007244(int32_t* value) { return get_value(GRABITEM_02007244, value); }

// Reads the same item that set_item2007243 writes; the two queries above use codes of their own
// and do not reflect that item.
result grabbase3::get_item2007243(int32_t* value) { return get_value(GRABITEM_02007243, value); }

result grabbase3::set_item2007243(int32_t value) { return set_value(GRABITEM_02007243, value); }

result grabbase3::get_item2007260(int32_t* value) { return get_value(GRABITEM_02007260, value); }

result grabbase3::get_item2007263(int32_t* value) { return get_value(GRABITEM_02007263, value); }

// Reading and writing use one code, so a value read here can be saved and written back later with
// set_item20071b3.
result grabbase3::get_item20071b3(int32_t* value) { return get_value(GRABITEM_EXPOSURE_CONTROL, value); }

result grabbase3::set_item20071b3(int32_t value) { return set_value(GRABITEM_EXPOSURE_CONTROL, value); }

result grabbase3::set_item20071c1(int32_t value) { return set_value(GRABITEM_020071C1, value); }

result grabbase3::get_item2007290(int32_t* value) { return get_value(GRABITEM_02007290, value); }

result grabbase3::get_item2007293(int32_t* value) { return get_value(GRABITEM_02007293, value); }

result grabbase3::set_item2007293(int32_t value) { return set_value(GRABITEM_02007293, value); }

result grabbase3::set_item2007311(int32_t value) { return set_value(GRABITEM_02007311, value); }

result grabbase3::set_item2007321(int32_t value) { return set_value(GRABITEM_02007321, value); }

result grabbase3::set_item2007331(int32_t value) { return set_value(GRABITEM_02007331, value); }

result grabbase3::get_item20073a2(int32_t* value) { return get_value(GRABITEM_EMGAIN_WARNING_INQ, value); }

result grabbase3::get_item20073b2(int32_t* value) { return get_value(GRABITEM_EMGAIN_WARNING_STATUS, value); }

// The maximum belongs to the warning level set below, but set_emgain_warning_level passes its
// value on without comparing the two.
result grabbase3::get_emgain_warning_max(int32_t* value) { return get_value(GRABITEM_EMGAIN_WARNING_MAX, value); }

result grabbase3::set_emgain_warning_level(int32_t value) { return set_value(GRABITEM_EMGAIN_WARNING_LEVEL, value); }

result grabbase3::get_emgain_warning_level(int32_t* value) { return get_value(GRABITEM_EMGAIN_WARNING_LEVEL, value); }

// The alarm is an item apart from the warning level, so changing the level sends no change to the
// alarm.
result grabbase3::set_item2007453(int32_t value) { return set_value(GRABITEM_EMGAIN_WARNING_ALARM, value); }

result grabbase3::get_item2007453(int32_t* value) { return get_value(GRABITEM_EMGAIN_WARNING_ALARM, value); }

// The protect mode is set here, while the largest number of protect frames is read by
// get_emgain_protect_frames_max among the capture calls.
result grabbase3::set_emgain_protect_mode(int32_t value) { return set_value(GRABITEM_EMGAIN_PROTECT_MODE, value); }

result grabbase3::get_emgain_protect_mode(int32_t* value) { return get_value(GRABITEM_EMGAIN_PROTECT_MODE, value); }

result grabbase3::get_sensitivity_inq(int32_t* value) { return get_value(GRABITEM_SENSITIVITY_INQ, value); }

// A measured value arrives as a double through get_real, while the inquiry above returns an
// int32_t through get_value.
result grabbase3::get_measured_sensitivity(double* value) { return get_real(GRABITEM_MEASURED_SENSITIVITY, value); }

result grabbase3::get_item2007410(int32_t* value) { return get_value(GRABITEM_02007410, value); }

result grabbase3::set_item2007421(int32_t value) { return set_value(GRABITEM_02007421, value); }

result grabbase3::set_item2007431(int32_t value) { return set_value(GRABITEM_02007431, value); }

result grabbase3::get_item2007460(int32_t* value) { return get_value(GRABITEM_READOUT_DIRECTION_INQ, value); }

result grabbase3::get_item2007473(int32_t* value) { return get_value(GRABITEM_READOUT_DIRECTION, value); }

result grabbase3::set_item2007473(int32_t value) { return set_value(GRABITEM_READOUT_DIRECTION, value); }

// The one getter in this group that returns its number directly. The fallback 0 makes a failed
// query look like "not done", so a loop that waits on it needs its own limit.
int32_t grabbase3::get_item2007482() { return value_or(GRABITEM_TRIGGER_DONE, 0); }

// The three doubles come from one request and are delivered in the order a, b, c.
result grabbase3::getblock_item2007490(double* a, double* b, double* c) {
  return get_three_doubles(GRABITEM_02007490, a, b, c);
}

result grabbase3::get_item20074a3(int32_t* value) { return get_value(GRABITEM_020074A3, value); }

result grabbase3::set_item20074a3(int32_t value) { return set_value(GRABITEM_020074A3, value); }

// Write access alone is offered for this item, so a caller that needs the value later must
// remember it.
result grabbase3::set_item20074b1(int32_t value) { return set_value(GRABITEM_020074B1, value); }

}  // namespace zyra

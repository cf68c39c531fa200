/*
 * Writes into a camera state the values that many model setups share. Constants and selectors go
 * straight into the state's fields, and a value that the caller leaves out keeps the field as it
 * was, so a setup can call the same function again to change one field. The offer functions work
 * on one command object instead, and the channel ones set the channel count and select channel 0
 * before they offer any values.
 */
#include "vexa/setups/shared_blocks.h"

namespace zyra {

void set_sensor(vexa_camstate& camera, const sensor_constants& sensor) {
  // The tests here ask whether a value is present, not whether it is nonzero, so an explicit 0
  // overwrites the field.
  if (sensor.clock) camera.m_timingClock = *sensor.clock;
  if (sensor.width) camera.m_sensorWidth = *sensor.width;
  if (sensor.height) camera.m_sensorHeight = *sensor.height;
  if (sensor.bits) camera.m_bitDepth = *sensor.bits;
  if (sensor.cell) {
    camera.m_cellWidth = *sensor.cell;
    camera.m_cellHeight = *sensor.cell;
  }
  if (sensor.readoutDelay) camera.m_readoutDelay = *sensor.readoutDelay;
  if (sensor.minApiLevel) camera.m_minApiLevel = *sensor.minApiLevel;
}

namespace {

// The field and the optional may differ in type, as long as the value can be assigned to the
// field.
template <typename Member, typename Value>
void store_kind(Member& member, const std::optional<Value>& value) {
  if (value) member = *value;
}

}  // namespace

void set_selectors(vexa_camstate& camera, const model_selectors& s) {
  store_kind(camera.m_family, s.family);
  store_kind(camera.m_readoutClass, s.readoutClass);
  store_kind(camera.m_hsubarrayClass, s.hsubarrayClass);
  store_kind(camera.m_vsubarrayClass, s.vsubarrayClass);
  store_kind(camera.m_readoutSpeedKind, s.readoutSpeedKind);
  store_kind(camera.m_coolerKind, s.coolerKind);
  store_kind(camera.m_calibKind, s.calibKind);
  store_kind(camera.m_captureKind, s.captureKind);
  store_kind(camera.m_startRearmKind, s.startRearmKind);
  store_kind(camera.m_exposureKindInternal, s.exposureInternal);
  store_kind(camera.m_exposureKindExternal, s.exposureExternal);
  store_kind(camera.m_exposureTimingKind, s.exposureTiming);
  if (s.channelMask) camera.m_channelMask = *s.channelMask;
}

void set_sequence_unit_kinds(vexa_camstate& camera) {
  // Selectors not named here, such as the family and the readout class, are empty and keep what
  // the setup gave them.
  set_selectors(camera, {.captureKind = capture_kind::sampled_calib,
                         .startRearmKind = start_rearm_kind::amd_normal,
                         .exposureInternal = exposure_kind::sequence_units,
                         .exposureExternal = exposure_kind::sequence_units,
                         .exposureTiming = exposure_timing_kind::rolling});
}

void set_line_bundles(vexa_camstate& camera, int32_t min, int32_t max, int32_t step, std::optional<int32_t> initial) {
  camera.m_lineBundleMin = min;
  camera.m_lineBundleMax = max;
  camera.m_lineBundleStep = step;
  // Without an initial value the earlier default stays, so a caller whose new range excludes it
  // has to pass one.
  if (initial) camera.m_lineBundleDefault = *initial;
}

void offer_exposure_time(cmd_time& command, const real_range& range, double initial, int32_t digits) {
  offer_real_range(command, range, initial);
  command.set_digits(digits);
}

void offer_channel_real_range(cmd_time_ch& command, int32_t channels, const real_range& range, double initial) {
  command.set_channelcount(channels);
  command.select_channel(0);
  offer_real_range(command, range, initial);
}

void offer_channel_range(cmd_long_ch& command, int32_t channels, const int_range& range) {
  command.set_channelcount(channels);
  command.select_channel(0);
  offer_range(command, range);
  command.set_default(range.initial);
}

void offer_channel_letters(cmd_char_ch& command, int32_t channels, std::string_view letters, char initial) {
  command.set_channelcount(channels);
  command.select_channel(0);
  offer_letters(command, letters, initial);
}

void offer_connector_texts(cmd_textlist_ch& command, std::string_view initial,
                           std::initializer_list<std::string_view> texts) {
  command.set_threechannels();
  command.select_channel(0);
  command.set_supported();
  command.set_default(initial);
  command.add_texts(texts);
}

void offer_temperature_reading(cmd_real& command, double min, double max) {
  offer_real_range(command, {.min = min, .max = max, .step = 0.1});
  make_read_only(command);
}

void clear_all_patterns(vexa_camstate& camera) {
  // Leaves no pattern behind, so a setup that wants its own has to set them after this call.
  for (auto& slot : camera.m_modePatterns) slot.reset();
}

// The whole text has to match, case included; a longer text that merely begins with it does not
// count.
bool cooling_is(const vexa_camstate& camera, std::string_view text) { return camera.m_cmdCAI_C.get_value() == text; }

}  // namespace zyra

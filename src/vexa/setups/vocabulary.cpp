#include "vexa/setups/vocabulary.h"

#include "base/model_match.h"

namespace zyra {

void offer_letters(cmd_char& command, std::string_view letters) { command.allow_letters(letters); }

void offer_range(cmd_long& command, const count_range_row& range) {
  command.set_range(range.min, range.max, range.step, range.initial);
}

void offer_time_range(cmd_real& command, const time_range_row& range) {
  command.set_range(range.min, range.max, range.step);
  command.set_default(range.initial);
}

void offer_exposure_time(cmd_time& command, const time_range_row& range, int32_t digits) {
  offer_time_range(command, range);
  command.set_digits(digits);
}

void offer_real_range(cmd_real& command, double min, double max, double step) { command.set_range(min, max, step); }

void offer_channel_time_range(cmd_time_ch& command, int32_t channels, const time_range_row& range) {
  command.set_channelcount(channels);
  command.select_channel(0);
  offer_time_range(command, range);
}

void offer_channel_range(cmd_long_ch& command, int32_t channels, const count_range_row& range) {
  command.set_channelcount(channels);
  command.select_channel(0);
  offer_range(command, range);
  command.set_default(range.initial);
}

void offer_channel_letters(cmd_char_ch& command, int32_t channels, std::string_view letters, char initial) {
  command.set_channelcount(channels);
  command.select_channel(0);
  command.allow_letters(letters);
  command.set_default(initial);
}

void offer_connector_texts(cmd_textlist_ch& command, std::string_view initial,
                           std::initializer_list<std::string_view> texts) {
  command.set_threechannels();
  command.select_channel(0);
  command.set_supported();
  command.set_default(initial);
  command.add_texts(texts);
}

void make_read_only(command& cmd) {
  cmd.m_state.set(cmd_state::readable);
  cmd.m_state.clear(cmd_state::writable);
}

void make_write_only(command& cmd) {
  cmd.m_state.clear(cmd_state::readable);
  cmd.m_state.set(cmd_state::writable);
}

void keep_in_memory(command& cmd, bool on) { cmd.m_state.set(cmd_state::query_only, on); }

void make_action(command& cmd) { cmd.m_state.set(cmd_state::always_send); }

void set_sensor(vexa_camstate& camera, const sensor_constants& sensor) {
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

template <typename Member>
void store_kind(Member& member, const std::optional<int32_t>& value) {
  if (value) member = static_cast<Member>(*value);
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

void set_trigger_letters(vexa_camstate& camera, const trigger_letters& letters) {
  auto store = [](char& member, char letter) {
    if (letter != 0) member = letter;
  };
  store(camera.m_softwareSourceLetter, letters.software);
  store(camera.m_externalSourceLetter, letters.external);
  store(camera.m_escMasterPulse, letters.masterPulse);
  store(camera.m_connectorLetters[1], letters.connector1);
  store(camera.m_connectorLetters[2], letters.connector2);
  store(camera.m_connectorLetters[3], letters.connector3);
  store(camera.m_connectorLetters[4], letters.connector4);
}

void set_line_bundles(vexa_camstate& camera, int32_t min, int32_t max, int32_t step, std::optional<int32_t> initial) {
  camera.m_lineBundleMin = min;
  camera.m_lineBundleMax = max;
  camera.m_lineBundleStep = step;
  if (initial) camera.m_lineBundleDefault = *initial;
}

void set_mode_pattern(vexa_camstate& camera, int32_t mode_code, const vexa_modepattern& pattern, int ordinal) {
  if (std::optional<int> slot = slot_of_mode(mode_code, ordinal))
    camera.m_modePatterns[static_cast<size_t>(*slot)] = pattern;
}

void clear_mode_patterns(vexa_camstate& camera, std::initializer_list<int32_t> mode_codes) {
  for (int32_t code : mode_codes) {
    if (std::optional<int> slot = slot_of_mode(code)) camera.m_modePatterns[static_cast<size_t>(*slot)].reset();
  }
}

void clear_all_patterns(vexa_camstate& camera) {
  for (auto& slot : camera.m_modePatterns) slot.reset();
}

bool model_matches(const vexa_camstate& camera, std::string_view pattern) {
  return match_model_pattern(camera.m_cmdCAI_T.get_value(), pattern);
}

bool firmware_below(const vexa_camstate& camera, std::string_view version) {
  return compare_version_text(camera.m_cmdVER.get_value(), version) < 0;
}

bool firmware_at_least(const vexa_camstate& camera, std::string_view version) {
  return !firmware_below(camera, version);
}

bool cooling_is(const vexa_camstate& camera, std::string_view text) { return camera.m_cmdCAI_C.get_value() == text; }

}  // namespace zyra

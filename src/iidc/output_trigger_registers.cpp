// The output-trigger connectors and strobe channels in the camera's vendor registers: one
// operation a register field, exchanging one-bit flag codes; the codes of each field against the
// property values; and the state every channel is brought to when the properties are built.
#include <algorithm>
#include <bit>
#include <cstring>

#include "base/model_match.h"
#include "iidc/identity_texts.h"
#include "iidc/iidc_view.h"
#include "iidc/output_trigger_codes.h"
#include "viewcore/device_values.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr uint64_t k_optionalFunctions = 0x040C;
constexpr uint32_t k_strobesPresent = 0x10000000;
constexpr uint64_t k_strobeInquiry = 0x048C;
constexpr uint64_t k_strobeChannels = 0x1200;
constexpr uint32_t k_channelBits = 0xF0000000u;
constexpr uint32_t k_firstChannelBit = 0x80000000u;
constexpr uint64_t k_polaritySupport = 0x1300;
constexpr uint32_t k_polaritySettable = 0x02000000;
constexpr uint64_t k_polarityRegister = 0x1400;
constexpr uint32_t k_polarityPositive = 0x01000000;
constexpr uint64_t k_strobeControl = 0x1500;
constexpr uint32_t k_strobeControlTest = 0x80000000u;
constexpr uint32_t k_strobeControlWord = 0x40000000;
constexpr uint64_t k_connectorRegister = 0x1530;
constexpr uint64_t k_connectorSupport = 0x1540;
constexpr uint64_t k_timingBlock = 0x1580;
constexpr uint64_t k_timingStride = 32;
constexpr uint64_t k_minDelay = 0x0;
constexpr uint64_t k_maxDelay = 0x4;
constexpr uint64_t k_delay = 0x8;
constexpr uint64_t k_minPeriod = 0x10;
constexpr uint64_t k_maxPeriod = 0x14;
constexpr uint64_t k_period = 0x18;
constexpr uint64_t k_channelSync = 0x3090;
constexpr uint64_t k_programableStart = 0x30A0;
constexpr uint32_t k_presentBit = 0x80000000u;
constexpr uint32_t k_firstExposureBit = 0x8000;

constexpr uint32_t k_kindMask = 0xF;
constexpr uint32_t k_splitKindMask = 0xC;  // the connectors that keep the base sensor beside the kind
constexpr int32_t k_splitKindShift = 2;
constexpr uint32_t k_baseMask = 0x3;
constexpr uint32_t k_sourceMask = 0xF0000;
constexpr int32_t k_sourceShift = 16;
constexpr uint32_t k_syncMask = 0x3;
constexpr int32_t k_connectorsMax = 4;

constexpr std::array<std::pair<uint32_t, int32_t>, 5> k_kindSupportBits{
    {{0x8000, 1}, {0x4000, 2}, {0x2000, 4}, {0x1000, 8}, {0x1, 16}}};

constexpr float k_defaultTimeStep = 0.00001f;
constexpr float k_shortestPeriod = 0.001f;

uint64_t channel_register(uint64_t base, int32_t n) { return base + 4 * static_cast<uint64_t>(n); }
uint64_t timing_register(uint64_t field, int32_t n) { return k_timingBlock + k_timingStride * n + field; }
bool valid_channel(int32_t n) { return n >= 0 && n < k_connectorsMax; }

}  // namespace

bool viewiidc::is_split_kind_model() const { return match_model_pattern(m_model, "Z50116-10B*"); }

result viewiidc::read_word(uint64_t offset, uint32_t& word) {
  int32_t value = 0;
  ZYRA_TRY(m_grabber->read_register(offset, &value));
  word = std::bit_cast<uint32_t>(value);
  return ZYRA_OK;
}

result viewiidc::read_float(uint64_t offset, float& value) {
  uint32_t word = 0;
  ZYRA_TRY(read_word(offset, word));
  value = std::bit_cast<float>(word);
  return ZYRA_OK;
}

result viewiidc::count_outputtrigger_channels(int32_t& connectors, int32_t& strobes) {
  connectors = strobes = 0;
  uint32_t functions = 0;
  ZYRA_TRY(read_word(k_optionalFunctions, functions));
  if ((functions & k_strobesPresent) == 0) return ZYRAERR_NOTSUPPORT;
  uint32_t ignored = 0;
  read_word(k_strobeInquiry, ignored).ignore();  // read as the camera expects; its value tells nothing here
  uint32_t channels = 0;
  if (read_word(k_strobeChannels, channels).failed()) channels = 0;
  if (is_split_kind_model()) {
    if ((channels & k_firstChannelBit) == 0) return ZYRAERR_NOTSUPPORT;
    constexpr int32_t k_splitConnectors = 3;
    connectors = k_splitConnectors;
    strobes = 1;
    return ZYRA_OK;
  }
  const int32_t count = std::popcount(channels & k_channelBits);
  if (count == 0) return ZYRAERR_NOTSUPPORT;
  connectors = strobes = count;
  return ZYRA_OK;
}

// ---- Kinds ----

result viewiidc::get_outputtrigger_kind(int32_t& flag, int32_t n) {
  if (!valid_channel(n)) return ZYRAERR_INVALIDVALUE;
  uint32_t word = 0;
  ZYRA_TRY(read_word(channel_register(k_connectorRegister, n), word));
  const std::optional<int32_t> found =
      is_split_kind_model()
          ? output_trigger_codes::kind_flag_split(static_cast<int32_t>((word & k_splitKindMask) >> k_splitKindShift))
          : output_trigger_codes::kind_flag(static_cast<int32_t>(word & k_kindMask));
  if (!found) return ZYRAERR_NOTSUPPORT;
  flag = *found;
  return ZYRA_OK;
}

// The connector word with the kind of `flag`, or none for a kind the connector cannot take.
std::optional<uint32_t> viewiidc::with_kind(uint32_t word, int32_t flag, int32_t n) {
  if (is_split_kind_model()) {
    const std::optional<int32_t> code = output_trigger_codes::kind_code_split(flag);
    if (!code) return std::nullopt;
    return (word & ~k_splitKindMask) | (static_cast<uint32_t>(*code) << k_splitKindShift);
  }
  const int32_t code = output_trigger_codes::kind_code(flag, n, m_outputTriggerAltProgramable != 0);
  return (word & ~k_kindMask) | static_cast<uint32_t>(code);
}

result viewiidc::set_outputtrigger_kind(int32_t flag, int32_t n) {
  if (!valid_channel(n)) return ZYRAERR_INVALIDVALUE;
  if (int32_t current = 0; get_outputtrigger_kind(current, n).succeeded() && current == flag) return ZYRA_OK;
  uint32_t word = 0;
  ZYRA_TRY(read_word(channel_register(k_connectorRegister, n), word));
  const std::optional<uint32_t> wanted = with_kind(word, flag, n);
  if (!wanted) return ZYRAERR_NOTSUPPORT;
  return write_vendor_register(channel_register(k_connectorRegister, n), *wanted);
}

result viewiidc::get_outputtrigger_defaultkind(int32_t& flag, int32_t n) {
  if (!is_split_kind_model()) {
    flag = 1;
  } else {
    flag = n == 1 ? 4 : n == 2 ? 8 : 2;
  }
  return ZYRA_OK;
}

result viewiidc::get_outputtrigger_kindsupport(int32_t& mask, int32_t n) {
  mask = 0;
  if (m_modelFlags2.has(iidc_model_flag2::usb_4)) {
    if (!valid_channel(n)) return ZYRAERR_INVALIDVALUE;
    uint32_t word = 0;
    if (read_word(channel_register(k_connectorSupport, n), word).succeeded()) {
      for (const auto& [bit, flag] : k_kindSupportBits) {
        if ((word & bit) != 0) mask |= flag;
      }
    }
  } else {
    mask = output_trigger_codes::every_kind;
  }
  constexpr std::string_view k_highKindFirmware = "1.01.01.C";
  if (match_model_pattern(m_model, "Z50117-50B*") &&
      iidc_text_below(m_cameraVersion, k_highKindFirmware, k_highKindFirmware.size())) {
    mask &= ~output_trigger_codes::kind_high;
  }
  if (is_split_kind_model()) mask &= ~(output_trigger_codes::kind_low | output_trigger_codes::kind_high);
  if (match_model_pattern(m_model, "Z50106-*") || std::strcmp(m_model, "Z50150") == 0) mask = 0;
  if (mask < 1) return ZYRAERR_NOTSUPPORT;
  if (is_channel_forced_programable(n)) mask = output_trigger_codes::kind_programable;
  return ZYRA_OK;
}

// ---- Sources ----

result viewiidc::get_outputtrigger_source(int32_t& flag, int32_t n) {
  if (!valid_channel(n)) return ZYRAERR_INVALIDVALUE;
  uint32_t word = 0;
  ZYRA_TRY(read_word(channel_register(k_connectorRegister, n), word));
  const std::optional<int32_t> found =
      output_trigger_codes::source_flag(static_cast<int32_t>((word & k_sourceMask) >> k_sourceShift));
  if (!found) return ZYRAERR_NOTSUPPORT;
  flag = *found;
  return ZYRA_OK;
}

result viewiidc::set_outputtrigger_source(int32_t flag, int32_t n) {
  if (!valid_channel(n)) return ZYRAERR_INVALIDVALUE;
  if (int32_t current = 0; get_outputtrigger_source(current, n).succeeded() && current == flag) return ZYRA_OK;
  return write_connector_source(flag, n);
}

result viewiidc::write_connector_source(int32_t flag, int32_t n) {
  uint32_t word = 0;
  ZYRA_TRY(read_word(channel_register(k_connectorRegister, n), word));
  const auto code = static_cast<uint32_t>(output_trigger_codes::source_code(flag));
  return write_vendor_register(channel_register(k_connectorRegister, n),
                               (word & ~k_sourceMask) | (code << k_sourceShift));
}

result viewiidc::get_outputtrigger_sourcesupport(int32_t& mask, int32_t n) {
  if (!valid_channel(n)) return ZYRAERR_INVALIDVALUE;
  uint32_t word = 0;
  if (read_word(channel_register(k_connectorSupport, n), word).failed()) return ZYRAERR_NOTSUPPORT;
  mask = output_trigger_codes::source_support(word);
  if (is_triggersource_internal() || is_triggersource_software() || is_triggermode_start()) {
    mask &= ~output_trigger_codes::source_trigger;
  }
  return mask == 0 ? result{ZYRAERR_NOTSUPPORT} : result{ZYRA_OK};
}

result viewiidc::get_outputtrigger_defaultsource(int32_t& flag) {
  if (m_outputTriggerDefaultSource < 1) return ZYRAERR_NOTSUPPORT;
  flag = m_outputTriggerDefaultSource;
  return ZYRA_OK;
}

// ---- Base sensor, polarity ----

result viewiidc::get_outputtrigger_basesensor(int32_t& flag, int32_t n) {
  if (!valid_channel(n)) return ZYRAERR_INVALIDVALUE;
  uint32_t word = 0;
  ZYRA_TRY(read_word(channel_register(k_connectorRegister, n), word));
  flag = 1 << (word & k_baseMask);
  return ZYRA_OK;
}

result viewiidc::set_outputtrigger_basesensor(int32_t flag, int32_t n) {
  if (!valid_channel(n)) return ZYRAERR_INVALIDVALUE;
  if (flag != 1 && flag != 2 && flag != 4 && flag != 8) return ZYRAERR_INVALIDVALUE;
  uint32_t word = 0;
  ZYRA_TRY(read_word(channel_register(k_connectorRegister, n), word));
  const auto code = static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(flag)));
  return write_vendor_register(channel_register(k_connectorRegister, n), (word & ~k_baseMask) | code);
}

result viewiidc::get_outputtrigger_polarity(int32_t& positive, int32_t n) {
  if (!valid_channel(n)) return ZYRAERR_INVALIDVALUE;
  uint32_t word = 0;
  ZYRA_TRY(read_word(channel_register(k_polarityRegister, n), word));
  positive = (word & k_polarityPositive) != 0 ? 1 : 0;
  return ZYRA_OK;
}

result viewiidc::set_outputtrigger_polarity(int32_t positive, int32_t n) {
  if (!valid_channel(n)) return ZYRAERR_INVALIDVALUE;
  if (positive != 0 && positive != 1) return ZYRAERR_NOTSUPPORT;
  uint32_t word = 0;
  ZYRA_TRY(read_word(channel_register(k_polarityRegister, n), word));
  const uint32_t wanted = positive != 0 ? word | k_polarityPositive : word & ~k_polarityPositive;
  return write_vendor_register(channel_register(k_polarityRegister, n), wanted);
}

result viewiidc::get_outputtrigger_polaritysupport(int32_t& mask, int32_t n) {
  if (!valid_channel(n)) return ZYRAERR_INVALIDVALUE;
  uint32_t word = 0;
  ZYRA_TRY(read_word(channel_register(k_polaritySupport, n), word));
  if ((word & k_polaritySettable) == 0) return ZYRAERR_NOTSUPPORT;
  mask = 3;
  return ZYRA_OK;
}

// ---- Delay and period ----

double viewiidc::outputtrigger_time_step() const {
  return m_outputTriggerTimeStep > 0 ? m_outputTriggerTimeStep : static_cast<double>(k_defaultTimeStep);
}

result viewiidc::get_outputtrigger_delay(double& seconds, int32_t n) {
  if (!valid_channel(n)) return ZYRAERR_INVALIDVALUE;
  float value = 0;
  ZYRA_TRY(read_float(timing_register(k_delay, n), value));
  seconds = value;
  return ZYRA_OK;
}

result viewiidc::set_outputtrigger_delay(double seconds, int32_t n) {
  if (!valid_channel(n)) return ZYRAERR_INVALIDVALUE;
  float held = 0;
  if (read_float(timing_register(k_delay, n), held).succeeded() && static_cast<double>(held) == seconds) return ZYRA_OK;
  return write_vendor_register(timing_register(k_delay, n), std::bit_cast<uint32_t>(static_cast<float>(seconds)));
}

result viewiidc::get_outputtrigger_delayrange(output_trigger_range& range, int32_t n) {
  if (!valid_channel(n)) return ZYRAERR_INVALIDVALUE;
  float low = 0;
  float high = 0;
  ZYRA_TRY(read_float(timing_register(k_minDelay, n), low));
  ZYRA_TRY(read_float(timing_register(k_maxDelay, n), high));
  if (high == 0) return ZYRAERR_NOTSUPPORT;
  range = {.min = low, .max = high, .step = outputtrigger_time_step(), .initial = low};
  return ZYRA_OK;
}

result viewiidc::get_outputtrigger_period(double& seconds, int32_t n) {
  if (!valid_channel(n)) return ZYRAERR_INVALIDVALUE;
  float value = 0;
  ZYRA_TRY(read_float(timing_register(k_period, n), value));
  seconds = value;
  return ZYRA_OK;
}

result viewiidc::set_outputtrigger_period(double seconds, int32_t n) {
  if (!valid_channel(n)) return ZYRAERR_INVALIDVALUE;
  return write_vendor_register(timing_register(k_period, n), std::bit_cast<uint32_t>(static_cast<float>(seconds)));
}

result viewiidc::get_outputtrigger_periodrange(output_trigger_range& range, int32_t n) {
  if (!valid_channel(n)) return ZYRAERR_INVALIDVALUE;
  float low = 0;
  float high = 0;
  ZYRA_TRY(read_float(timing_register(k_minPeriod, n), low));
  ZYRA_TRY(read_float(timing_register(k_maxPeriod, n), high));
  if (low == 0 && high == 0) return ZYRAERR_NOTSUPPORT;
  range = {.min = low,
           .max = high,
           .step = outputtrigger_time_step(),
           .initial = std::max(static_cast<double>(low), static_cast<double>(k_shortestPeriod))};
  return ZYRA_OK;
}

// ---- Channel sync and programmable start ----

result viewiidc::get_channelsync(int32_t& flag) {
  uint32_t word = 0;
  ZYRA_TRY(read_word(k_channelSync, word));
  flag = output_trigger_codes::sync_flag(static_cast<int32_t>(word & k_syncMask));
  return ZYRA_OK;
}

result viewiidc::set_channelsync(int32_t flag) {
  const std::optional<int32_t> code = output_trigger_codes::sync_code(flag);
  if (!code) return ZYRAERR_NOTSUPPORT;
  uint32_t word = 0;
  ZYRA_TRY(read_word(k_channelSync, word));
  return write_vendor_register(k_channelSync, (word & ~k_syncMask) | static_cast<uint32_t>(*code));
}

// The presence queries answer a failed read with the bridge's code, and an absent feature with
// ZYRAERR_NOTSUPPORT.
result viewiidc::get_channelsync_default(int32_t& flag) {
  uint32_t word = 0;
  ZYRA_TRY(read_word(k_channelSync, word));
  if ((word & k_presentBit) == 0) return ZYRAERR_NOTSUPPORT;
  flag = 1;
  return ZYRA_OK;
}

result viewiidc::get_channelsync_support(int32_t& mask) {
  uint32_t word = 0;
  ZYRA_TRY(read_word(k_channelSync, word));
  if ((word & k_presentBit) == 0) return ZYRAERR_NOTSUPPORT;
  mask = 7;
  return ZYRA_OK;
}

bool viewiidc::is_channelsync_multi() {
  const std::optional<int32_t> sync = readable_int(m_properties, prop_index::output_trigger_channel_sync);
  return sync == 2 || sync == 3;
}

bool viewiidc::is_channel_forced_programable(int32_t n) {
  const std::optional<int32_t> sync = readable_int(m_properties, prop_index::output_trigger_channel_sync);
  if (sync == 2) return n == 0 || n == 1;
  return sync == 3;
}

result viewiidc::get_programablestart(int32_t& flag) {
  uint32_t word = 0;
  ZYRA_TRY(read_word(k_programableStart, word));
  flag = (word & k_firstExposureBit) != 0 ? 1 : 2;
  return ZYRA_OK;
}

result viewiidc::set_programablestart(int32_t flag) {
  if (flag != 1 && flag != 2) return ZYRAERR_NOTSUPPORT;
  if (int32_t current = 0; get_programablestart(current).succeeded() && current == flag) return ZYRA_OK;
  uint32_t word = 0;
  ZYRA_TRY(read_word(k_programableStart, word));
  return write_vendor_register(k_programableStart, flag == 1 ? word | k_firstExposureBit : word & ~k_firstExposureBit);
}

result viewiidc::get_programablestart_choices(int32_t& mask) {
  uint32_t word = 0;
  ZYRA_TRY(read_word(k_programableStart, word));
  if ((word & k_presentBit) == 0) return ZYRAERR_NOTSUPPORT;
  mask = is_channelsync_multi() ? 1 : 2;
  return ZYRA_OK;
}

result viewiidc::get_programablestart_support(int32_t& mask) {
  uint32_t word = 0;
  ZYRA_TRY(read_word(k_programableStart, word));
  if ((word & k_presentBit) == 0) return ZYRAERR_NOTSUPPORT;
  mask = 3;
  return ZYRA_OK;
}

result viewiidc::get_outputtrigger_kindclass(int32_t& flag, int32_t n) {
  int32_t kind = 0;
  if (get_outputtrigger_kind(kind, n).failed()) return ZYRAERR_INVALIDVALUE;
  if (kind == output_trigger_codes::kind_exposure || kind == output_trigger_codes::kind_programable) {
    flag = output_trigger_codes::kind_programable;
  } else if (kind == output_trigger_codes::kind_trigger_ready) {
    flag = output_trigger_codes::kind_trigger_ready;
  } else {
    return ZYRAERR_INVALIDVALUE;
  }
  return ZYRA_OK;
}

// ---- The state every channel starts from ----

// Every strobe channel with a delay gets negative polarity, its shortest delay and a pulse of at
// least a millisecond; every connector the model's source and kind.
result viewiidc::init_outputtrigger_channels() {
  int32_t connectors = 0;
  int32_t strobes = 0;
  ZYRA_TRY(count_outputtrigger_channels(connectors, strobes));
  for (int32_t n = 0; n < strobes; ++n) init_strobe_channel(n);
  for (int32_t n = 0; n < connectors; ++n) init_connector(n);
  return ZYRA_OK;
}

void viewiidc::init_strobe_channel(int32_t n) {
  uint32_t minDelay = 0, maxDelay = 0, minPeriod = 0, maxPeriod = 0;
  if (read_word(timing_register(k_minDelay, n), minDelay).failed() ||
      read_word(timing_register(k_maxDelay, n), maxDelay).failed() || maxDelay == 0) {
    return;
  }
  if (read_word(timing_register(k_minPeriod, n), minPeriod).failed() ||
      read_word(timing_register(k_maxPeriod, n), maxPeriod).failed() || (minPeriod == 0 && maxPeriod == 0)) {
    return;
  }
  // Channel set-up writes go unchecked: the group reads the channel's state back.
  if (uint32_t control = 0;
      read_word(channel_register(k_strobeControl, n), control).succeeded() && (control & k_strobeControlTest) != 0) {
    write_vendor_register(channel_register(k_strobeControl, n), k_strobeControlWord).ignore();
  }
  if (uint32_t polarity = 0; read_word(channel_register(k_polarityRegister, n), polarity).succeeded()) {
    write_vendor_register(channel_register(k_polarityRegister, n), polarity & ~k_polarityPositive).ignore();
  }
  const float delayLow = std::bit_cast<float>(minDelay);
  const float delayHigh = std::bit_cast<float>(maxDelay);
  if (delayHigh > delayLow) set_outputtrigger_delay(delayLow, n).ignore();
  const float periodLow = std::bit_cast<float>(minPeriod);
  const float periodHigh = std::bit_cast<float>(maxPeriod);
  if (periodHigh > periodLow) {
    const float period = std::max(periodLow, k_shortestPeriod);
    write_vendor_register(timing_register(k_period, n), std::bit_cast<uint32_t>(period)).ignore();
  }
}

void viewiidc::init_connector(int32_t n) {
  const uint64_t offset = channel_register(k_connectorRegister, n);
  if (m_outputTriggerDefaultSource > 0) {
    int32_t source = 0;
    if (get_outputtrigger_source(source, n).failed() || source != m_outputTriggerDefaultSource) {
      write_connector_source(m_outputTriggerDefaultSource, n).ignore();
    }
  }
  int32_t initial = 0;
  if (get_outputtrigger_defaultkind(initial, n).succeeded()) {
    int32_t kind = 0;
    uint32_t word = 0;
    if ((get_outputtrigger_kind(kind, n).failed() || kind != initial) && read_word(offset, word).succeeded()) {
      if (const std::optional<uint32_t> wanted = with_kind(word, initial, n)) {
        write_vendor_register(offset, *wanted).ignore();
      }
    }
  }
  if (!m_modelFlags2.has(iidc_model_flag2::two_head_camera)) return;
  int32_t kind = 0;
  uint32_t word = 0;
  if (get_outputtrigger_kind(kind, n).failed()) return;
  std::optional<uint32_t> base;
  if (kind == output_trigger_codes::kind_exposure || kind == output_trigger_codes::kind_programable) base = 2;
  if (kind == output_trigger_codes::kind_trigger_ready) base = 3;
  if (!base || read_word(offset, word).failed()) return;
  write_vendor_register(offset, (word & ~k_baseMask) | *base).ignore();
}

}  // namespace zyra

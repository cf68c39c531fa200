/*
 * Simulates a camera whose features are read and written by name through fixed-layout block
 * records, and keeps a log that can be checked afterwards. A feature list from one of the builders
 * goes to the constructor, which also copies the trigger features once for each trigger selector
 * entry. handle() then takes the lock for the whole request and passes it on to be described,
 * read, written or used as a memory block. The functions it calls expect the lock to be held,
 * while the setters and getters near the end take it themselves, so neither kind may call the
 * other. A sampling, store or load command starts a status that moves on only as it is read.
 */
#include "sim/cameras/genicam_device.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra::sim {
namespace {

// Where the fields of the two feature records lie, as the bridge protocol lays them out.
constexpr std::size_t k_nameAt = 8;
// Names, display names, string values and enumeration texts all have fields of this size, the
// ending zero included. The name field therefore runs from 8 to 136, where the next field begins.
constexpr std::size_t k_textField = 128;
constexpr std::size_t k_valueTypeAt = 136;
// A number, a boolean or a string starts here. For an enumeration the same place says how a
// written entry is named, and its number and text follow at 144 and 152.
constexpr std::size_t k_valueAt = 140;
constexpr std::size_t k_enumValueAt = 144;
constexpr std::size_t k_enumTextAt = 152;
// This offset belongs to an entry of an enumeration's list, not to a value record, where 136 holds
// the type.
constexpr std::size_t k_displayAt = 136;
constexpr std::size_t k_describeTypeAt = 264;
constexpr std::size_t k_accessAt = 268;
// Eight bytes with two uses: the minimum of a number, or the address of the entry list of an
// enumeration.
constexpr std::size_t k_limitAt = 276;
constexpr std::size_t k_maxAt = 284;
constexpr std::size_t k_incrementAt = 296;
constexpr std::size_t k_unitAt = 312;
constexpr std::size_t k_unitField = 64;
constexpr std::size_t k_entryBytes = 284;
constexpr std::size_t k_listBytes = 16;  // {first entry; count}

// The only way of naming an entry that a write accepts: by its text, with the number field
// ignored.
constexpr int32_t k_enumTextOnly = 2;

// The fewest bytes a value record needs for its type, which is the end of its last field: an
// integer ends at 140 + 8 = 148, a string at 140 + 128 = 268, an enumeration at 152 + 128 = 280. A
// command carries no value and ends at 140. The callers take 0 as a type they must refuse.
int32_t value_size(gc_type type) {
  switch (type) {
    case gc_type::command:
      return 140;
    case gc_type::boolean:
      return 144;
    case gc_type::integer:
    case gc_type::floating:
      return 148;
    case gc_type::string:
      return 268;
    case gc_type::enumeration:
      return 280;
    default:
      return 0;
  }
}

// Copies bytes instead of casting the pointer, because offsets such as 140 and 276 are no
// multiples of 8 and a 64-bit access there could be misaligned. T decides how many bytes are
// written, so callers cast to the exact width of the field.
template <typename T>
void store(uint8_t* record, std::size_t at, T value) {
  std::memcpy(record + at, &value, sizeof value);
}
// The caller must already have checked that the record reaches at + sizeof(T).
template <typename T>
T load(const uint8_t* record, std::size_t at) {
  T value{};
  std::memcpy(&value, record + at, sizeof value);
  return value;
}

// The search for the ending zero stops at the field's size, so a name that fills all 128 bytes
// does not run on into the next field.
std::string field_text(const uint8_t* record, std::size_t at) {
  const char* text = reinterpret_cast<const char*>(record + at);
  return {text, strnlen(text, k_textField)};
}

// The shortest text that reads back as the same number, which is what the log of writes shows:
// 4096 gives "4096", but 100000 gives "1e+05", because the exponent form is shorter.
std::string number_text(double value) {
  char buffer[32];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

// The features that have a value of their own for each entry of "TriggerSelector".
bool is_trigger_feature(std::string_view name) {
  return name == "TriggerMode" || name == "TriggerSource" || name == "TriggerActivation" || name == "TriggerDivider";
}

// The selector entries that the camera switches against each other.
std::string_view trigger_partner(std::string_view selector) {
  // The pairs must stay symmetric, since the partner is looked up from whichever side is switched
  // on. An entry without a partner gives an empty text.
  if (selector == "LineStart") return "ExposureEnd";
  if (selector == "ExposureEnd") return "LineStart";
  if (selector == "FrameBurstStart") return "AcquisitionStart";
  if (selector == "AcquisitionStart") return "FrameBurstStart";
  return {};
}

// The status feature that a sampling, store or load command reports through, and whether it aborts.
struct command_status {
  std::string status;
  bool abort = false;
};
// Works from the name alone: "BackgroundDataSamplingAbort" gives "BackgroundDataStatus" with abort
// set, and "ShadingDataStoreCmd" gives "ShadingDataStatus" without it. A name such as
// "AcquisitionStart" has neither prefix and gives nothing, so running it moves no status.
std::optional<command_status> status_of_command(std::string_view command) {
  for (std::string_view kind : {"Background", "Shading"}) {
    if (!command.starts_with(kind)) continue;
    const std::string status = std::string(kind) + "DataStatus";
    if (command.ends_with("SamplingAbort")) return command_status{status, true};
    if (command.ends_with("SamplingStart") || command.ends_with("StoreCmd") || command.ends_with("LoadCmd")) {
      return command_status{status, false};
    }
  }
  return std::nullopt;
}

// Integers are kept as doubles, which are exact up to 2^53; the largest limit used here,
// 281474976710655 (2^48 - 1), fits without loss.
gc_feature integer(std::string name, double value, double min, double max, double increment = 1,
                   gc_access access = gc_access::read_write) {
  return {.name = std::move(name),
          .type = gc_type::integer,
          .access = access,
          .min = min,
          .max = max,
          .increment = increment,
          .number = value};
}
gc_feature real(std::string name, double value, double min, double max, std::string unit = {}) {
  return {.name = std::move(name),
          .type = gc_type::floating,
          .min = min,
          .max = max,
          .unit = std::move(unit),
          .number = value};
}
// A boolean lives in the number field as 1 or 0, not in a field of its own.
gc_feature boolean(std::string name, bool value) {
  return {.name = std::move(name), .type = gc_type::boolean, .number = value ? 1.0 : 0.0};
}
// Write-only access makes read_value refuse a command, while write_value lets it through to be
// executed.
gc_feature command(std::string name) {
  return {.name = std::move(name), .type = gc_type::command, .access = gc_access::write_only};
}
gc_feature string_feature(std::string name, std::string value) {
  return {.name = std::move(name), .type = gc_type::string, .access = gc_access::read_only, .text = std::move(value)};
}
// The value should be the name of one of the entries, because a read reports the entry's position
// in the list as its number.
gc_feature enumeration(std::string name, std::vector<gc_entry> entries, std::string value,
                       gc_access access = gc_access::read_write) {
  return {.name = std::move(name),
          .type = gc_type::enumeration,
          .access = access,
          .entries = std::move(entries),
          .text = std::move(value)};
}
// Entries whose display name is the same as their name.
std::vector<gc_entry> entries(std::initializer_list<const char*> names) {
  std::vector<gc_entry> list;
  for (const char* name : names) list.push_back({name, name});
  return list;
}

std::vector<gc_feature> base_features(std::string_view model) {
  return {
      string_feature("DeviceModelName", std::string(model)),
      command("PlrSetDefault"),
      integer("Width", 4096, 1, 4096),
      integer("Height", 128, 1, 128),
      integer("OffsetX", 0, 0, 4095),
      integer("OffsetY", 0, 0, 127),
      enumeration("DeviceScanType", entries({"Linescan"}), "Linescan", gc_access::read_only),
      enumeration("PixelCoding", entries({"Mono"}), "Mono", gc_access::read_only),
      enumeration("PixelSize", entries({"Bpp16"}), "Bpp16", gc_access::read_only),
      enumeration("PixelFormat", entries({"Mono16"}), "Mono16"),
      enumeration("AcquisitionMode", entries({"Continuous", "SingleFrame", "MultiFrame"}), "Continuous"),
      integer("BinningHorizontal", 1, 1, 4),
      integer("BinningVertical", 1, 1, 4),
  };
}

// The names and the status entries are a contract with other functions: status_of_command
// recognises the commands by these endings, and execute and status_of set the status to these
// texts. A text missing from the entries would have no position to report when it is read.
std::vector<gc_feature> sampling_features(const std::string& kind) {
  return {
      integer(kind + "DataSamplingCount", 16, 1, 256),
      integer(kind + "DataPage", 1, 1, 4),
      enumeration(kind + "DataStatus", entries({"Off", "On", "SamplingAndMaking", "Aborting", "Aborted", "Error"}),
                  "Off", gc_access::read_only),
      command(kind + "DataSamplingStart"),
      command(kind + "DataSamplingAbort"),
      command(kind + "DataStoreCmd"),
      command(kind + "DataLoadCmd"),
  };
}

}  // namespace

std::vector<gc_feature> genicam_device::few_features(std::string_view model) { return base_features(model); }

// The status is 1 here, where every_feature reports 0.
std::vector<gc_feature> genicam_device::configuration_mode(std::string_view model) {
  std::vector<gc_feature> features = base_features(model);
  features.push_back(integer("ConfigurationStatus", 1, 0, 1, 1, gc_access::read_only));
  return features;
}

std::vector<gc_feature> genicam_device::every_feature(std::string_view model) {
  std::vector<gc_feature> features = base_features(model);
  const std::vector<gc_feature> more = {
      string_feature("DeviceVersion", "1.02 build 7"),
      string_feature("DeviceID", "123456"),
      integer("ConfigurationStatus", 0, 0, 1, 1, gc_access::read_only),
      command("PlrImageBufferClear"),
      integer("PlrDirectMemoryAccessDataSizeMax", 4096, 0, 1 << 20, 1, gc_access::read_only),
      integer("DirectRegisterAccessAddress", 0, 0, 281474976710655.0),
      integer("DirectRegisterAccessData", 0, 0, 4294967295.0),
      integer("SensorWidth", 4096, 4096, 4096, 1, gc_access::read_only),
      integer("SensorHeight", 1, 1, 1, 1, gc_access::read_only),
      real("SensorPixelWidth", 7.0, 7.0, 7.0, "um"),
      real("SensorPixelHeight", 7.0, 7.0, 7.0, "um"),
      command("AcquisitionStart"),
      command("AcquisitionStop"),
      integer("AcquisitionFrameCount", 1, 1, 65535),
      integer("AcquisitionBurstFrameCount", 1, 1, 65535),
      integer("AcquisitionLineInterval", 25, 10, 1000),
      integer("AcquisitionLineIntervalMult", 1, 1, 1000000, 1, gc_access::read_only),
      integer("AcquisitionLineIntervalDiv", 1000000, 1, 1000000000, 1, gc_access::read_only),
      boolean("AcquisitionLineRateEnable", false),
      enumeration("ExposureMode", entries({"Off", "Timed", "TriggerControlled"}), "Timed"),
      // The camera counts its exposure in microseconds; its step companions are in seconds.
      real("ExposureTime", 10, 1, 100000, "us"),
      integer("ExposureTimeMult", 1, 0, 1000000, 1, gc_access::read_only),
      integer("ExposureTimeDiv", 1000000, 0, 1000000000, 1, gc_access::read_only),
      real("Gain", 1, 1, 10),
      integer("GainMult", 1, 0, 100, 1, gc_access::read_only),
      integer("GainDiv", 1, 0, 100, 1, gc_access::read_only),
      real("DeviceTemperature", 31.26, -20, 80, "C"),
      integer("DeviceTemperatureMult", 1, 0, 100, 1, gc_access::read_only),
      integer("DeviceTemperatureDiv", 10, 0, 100, 1, gc_access::read_only),
      boolean("ReverseX", false),
      enumeration("TestPattern",
                  entries({"Off", "GreyHorizontalRamp", "GreyVerticalRampMoving", "GreyFlat", "GreyDiagonalMoving"}),
                  "Off"),
      enumeration("TestPatternInverter", entries({"Normal", "Invert"}), "Normal"),
      integer("TestPatternAdditionalParameter", 0, 0, 255),
      integer("ShadingDataTargetValue", 4000, 0, 65535),
      enumeration("ShadingDataTargetControl", entries({"Average", "UserSetValue"}), "Average"),
      enumeration("ShadingCorrectionMode", entries({"Off", "On"}), "Off"),
      integer("BackgroundSubtractionOffset", 0, 0, 4095),
      enumeration("BackgroundSubtractionMode", entries({"Off", "On"}), "Off"),
      enumeration("TriggerSelector", entries({"LineStart", "ExposureEnd", "FrameBurstStart", "AcquisitionStart"}),
                  "LineStart"),
      enumeration("TriggerMode", entries({"Off", "On"}), "Off"),
      enumeration("TriggerSource", {{"Line0", "BNC 1"}, {"Line1", "Multi 1"}, {"Line2", "SMA 1"}}, "Line0"),
      enumeration("TriggerActivation", entries({"RisingEdge", "FallingEdge"}), "RisingEdge"),
      integer("TriggerDivider", 1, 1, 255),
  };
  features.insert(features.end(), more.begin(), more.end());
  // The prefixes must match those that status_of_command looks for.
  for (const char* kind : {"Background", "Shading"}) {
    for (gc_feature& feature : sampling_features(kind)) features.push_back(std::move(feature));
  }
  return features;
}

// Only the current width is halved, 4096 to 2048. Its maximum must stay at 4096, because the
// constructor takes the sensor's columns from it and then lowers the limit itself; halving it here
// as well would count the binning twice.
std::vector<gc_feature> genicam_device::binned_at_start(std::string_view model) {
  constexpr double k_factor = 2;
  std::vector<gc_feature> features = every_feature(model);
  for (gc_feature& feature : features) {
    if (feature.name == "BinningHorizontal" || feature.name == "BinningVertical") feature.number = k_factor;
    if (feature.name == "Width") feature.number = feature.max / k_factor;
  }
  return features;
}

genicam_device::genicam_device(std::vector<gc_feature> features) : m_features(std::move(features)) {
  // The sensor's full width has to be taken before the next call, which overwrites the maximum
  // with the binned one.
  if (const gc_feature* width = find("Width"); width != nullptr) m_sensorColumns = width->max;
  fit_columns_to_binning();
  const gc_feature* selector = find("TriggerSelector");
  if (selector == nullptr) return;
  // Each selector entry starts with its own copy of the trigger features. From then on reads and
  // writes of those features go to the copy of the selected entry, so a mode set for "LineStart"
  // does not show under "FrameBurstStart".
  for (const gc_entry& entry : selector->entries) {
    for (const gc_feature& feature : m_features) {
      if (is_trigger_feature(feature.name)) m_triggerSets[entry.name][feature.name] = feature;
    }
  }
}

// The pointer leads into the feature list and holds only until the list changes, so it must not be
// kept after the lock is released.
gc_feature* genicam_device::find(std::string_view name) {
  auto found =
      std::find_if(m_features.begin(), m_features.end(), [name](const gc_feature& f) { return f.name == name; });
  return found == m_features.end() ? nullptr : &*found;
}

const gc_feature* genicam_device::find(std::string_view name) const {
  auto found =
      std::find_if(m_features.begin(), m_features.end(), [name](const gc_feature& f) { return f.name == name; });
  return found == m_features.end() ? nullptr : &*found;
}

// A trigger feature is the one of the selected entry; its range and entries are shared.
gc_feature* genicam_device::find_for_selector(std::string_view name) {
  // The plain list is asked first, so a trigger feature that was removed from it is not found
  // through its copies either.
  gc_feature* feature = find(name);
  if (feature == nullptr || !is_trigger_feature(name)) return feature;
  const gc_feature* selector = find("TriggerSelector");
  if (selector == nullptr) return feature;
  auto set = m_triggerSets.find(selector->text);
  // A selector entry that was not there at construction has no copies, and the plain feature
  // serves in their place.
  if (set == m_triggerSets.end()) return feature;
  auto own = set->second.find(std::string(name));
  return own == set->second.end() ? feature : &own->second;
}

// The one entry for requests from the bridge. The check for 4 bytes comes first because every
// feature record starts with its own size, which the functions below read before anything else.
int32_t genicam_device::handle(int32_t code, int32_t item, void* data, int32_t length) {
  std::lock_guard<std::mutex> held(m_lock);
  auto* record = static_cast<uint8_t*>(data);
  if (record == nullptr || length < 4) return ZYRAERR_INVALIDPARAM;
  // A memory request writes with GRABREQ_SETBLOCK and reads with any other code; the feature
  // requests below insist on a matching code.
  if (item == GRABITEM_MEMORY_BLOCK) return memory_block(code == GRABREQ_SETBLOCK, data, length);
  if (item == GRABITEM_GENICAM_FEATURE_INFO && code == GRABREQ_GETBLOCK) return describe(record, length);
  if (item == GRABITEM_GENICAM_FEATURE_VALUE && code == GRABREQ_GETBLOCK) return read_value(record, length);
  if (item == GRABITEM_GENICAM_FEATURE_VALUE && code == GRABREQ_SETBLOCK) return write_value(record, length);
  return ZYRAERR_INVALIDPARAM;
}

void genicam_device::put_text(uint8_t* field, std::string_view value) const {
  // Clearing the whole field removes what an earlier, longer text left there, and copying at most
  // 127 bytes leaves a zero at the end.
  std::memset(field, 0, k_textField);
  std::memcpy(field, value.data(), std::min(value.size(), k_textField - 1));
  if (!m_unterminated) return;
  // A careless bridge: the text runs on to the end of its field.
  for (std::size_t i = value.size(); i < k_textField; ++i) field[i] = 'X';
}

// Fills as much as the record has room for. Type and access need 276 bytes; limits or entries are
// added only when the caller also asked with the feature's own type and the record is long enough.
// A caller can thus ask once for the type and again for the rest.
int32_t genicam_device::describe(uint8_t* record, int32_t length) {
  // The smaller of the size the record claims and the length really passed counts. Both are
  // compared as 64-bit values, so a claimed size above the 32-bit signed range does not turn
  // negative.
  const auto size = std::min<int64_t>(load<uint32_t>(record, 0), length);
  if (size < static_cast<int64_t>(k_limitAt)) return ZYRAERR_INVALIDPARAM;
  // Must be read before the feature's real type is stored over it below.
  const auto asked = static_cast<gc_type>(load<int32_t>(record, k_describeTypeAt));
  gc_feature* feature = find(field_text(record, k_nameAt));
  // An unknown feature is no error: the request succeeds and the access field says that it is
  // absent.
  if (feature == nullptr || feature->access == gc_access::absent) {
    store(record, k_accessAt, static_cast<int32_t>(gc_access::absent));
    return ZYRA_OK;
  }
  store(record, k_describeTypeAt, static_cast<int32_t>(feature->type));
  store(record, k_accessAt, static_cast<int32_t>(feature->access));
  if (asked == gc_type::enumeration && feature->type == gc_type::enumeration && size >= static_cast<int64_t>(k_maxAt)) {
    // The record receives only the address of the list, so the device has to own the memory beyond
    // this call. Describing the same feature again refills the list, and an address handed out
    // earlier may then no longer hold.
    std::vector<uint8_t>& list = m_lists[feature->name];
    list.assign(k_listBytes + feature->entries.size() * k_entryBytes, 0);
    uint8_t* first = list.data() + k_listBytes;
    // Entry i starts at 16 + i * 284, so the third one lies at 584 and its name at 592.
    for (std::size_t i = 0; i < feature->entries.size(); ++i) {
      put_text(first + i * k_entryBytes + k_nameAt, feature->entries[i].name);
      put_text(first + i * k_entryBytes + k_displayAt, feature->entries[i].display);
    }
    // The head of the list is an 8-byte address followed by the count; an enumeration without
    // entries gives a null address and 0.
    store(list.data(), 0, feature->entries.empty() ? nullptr : first);
    store(list.data(), 8, static_cast<int32_t>(feature->entries.size()));
    store(record, k_limitAt, static_cast<const void*>(list.data()));
  }
  const bool numeric = feature->type == gc_type::integer || feature->type == gc_type::floating;
  // The unit is the last field, so the record must reach 312 + 64 = 376 bytes before any limit is
  // written.
  if (numeric && asked == feature->type && size >= static_cast<int64_t>(k_unitAt + k_unitField)) {
    // The same three offsets hold 64-bit integers for an integer feature and doubles for a
    // floating one; the caller tells them apart by the type.
    if (feature->type == gc_type::integer) {
      store(record, k_limitAt, static_cast<int64_t>(feature->min));
      store(record, k_maxAt, static_cast<int64_t>(feature->max));
      store(record, k_incrementAt, static_cast<int64_t>(feature->increment));
    } else {
      store(record, k_limitAt, feature->min);
      store(record, k_maxAt, feature->max);
      store(record, k_incrementAt, feature->increment);
    }
    std::memset(record + k_unitAt, 0, k_unitField);
    std::memcpy(record + k_unitAt, feature->unit.data(), std::min(feature->unit.size(), k_unitField - 1));
  }
  return ZYRA_OK;
}

// Each read of a running status uses up one look. With m_statusLooks at 2, a started sampling
// reads "SamplingAndMaking" twice, and the third read finds 0 left and moves it to its end. A
// status with no entry in m_looksLeft just reports its text.
std::string genicam_device::status_of(const gc_feature& status) {
  auto looks = m_looksLeft.find(status.name);
  if (looks == m_looksLeft.end()) return status.text;
  if (looks->second > 0) {
    --looks->second;
    return status.text;
  }
  m_looksLeft.erase(looks);
  gc_feature* changing = find(status.name);
  // An abort ends in "Aborted" whatever outcome is set for a sampling.
  const bool aborting = changing->text == "Aborting";
  if (aborting) {
    changing->text = "Aborted";
  } else if (m_outcome == sampling_outcome::error) {
    changing->text = "Error";
  } else if (m_outcome == sampling_outcome::good) {
    changing->text = "Off";
  } else {
    // Putting the entry back with 0 looks brings the next read here again. An abort command still
    // gets out of it, because it replaces both the text and the looks.
    m_looksLeft[status.name] = 0;  // stuck: it never moves on
  }
  return changing->text;
}

// The caller states the type it expects, and a feature of another type is refused rather than
// converted.
int32_t genicam_device::read_value(uint8_t* record, int32_t length) {
  const auto type = static_cast<gc_type>(load<int32_t>(record, k_valueTypeAt));
  const int32_t size = value_size(type);
  if (size == 0 || static_cast<int64_t>(load<uint32_t>(record, 0)) < size || length < size) return ZYRAERR_INVALIDPARAM;
  const std::string name = field_text(record, k_nameAt);
  gc_feature* feature = find_for_selector(name);
  if (feature == nullptr || feature->type != type || feature->access == gc_access::absent ||
      feature->access == gc_access::write_only || feature->access == gc_access::not_available) {
    return ZYRAERR_INVALIDPARAM;
  }
  // The data register is a window on the same memory that memory blocks use: after a block writes
  // 5 to address 256, setting the address register to 256 and reading the data register gives 5.
  // An address not yet written reads as 0.
  if (name == "DirectRegisterAccessData") {
    const gc_feature* address = find("DirectRegisterAccessAddress");
    feature->number = address != nullptr ? m_memory[static_cast<uint64_t>(address->number)] : 0;
  }
  switch (type) {
    case gc_type::integer:
      store(record, k_valueAt, static_cast<int64_t>(feature->number));
      break;
    case gc_type::floating:
      store(record, k_valueAt, feature->number);
      break;
    case gc_type::boolean:
      store(record, k_valueAt, static_cast<uint32_t>(feature->number != 0 ? 1 : 0));
      break;
    case gc_type::string:
      put_text(record + k_valueAt, feature->text);
      break;
    case gc_type::enumeration: {
      // For a status feature this read has an effect, as it uses up a look. The text is therefore
      // fetched once and used for both the number and the text field, which then agree.
      const std::string current = name.ends_with("DataStatus") ? status_of(*feature) : feature->text;
      auto at = std::find_if(feature->entries.begin(), feature->entries.end(),
                             [&](const gc_entry& entry) { return entry.name == current; });
      // An entry's number is its position: "On" in {"Off", "On"} reads as 1.
      store(record, k_enumValueAt, static_cast<int64_t>(at - feature->entries.begin()));
      put_text(record + k_enumTextAt, current);
      break;
    }
    default:
      return ZYRAERR_INVALIDPARAM;
  }
  return ZYRA_OK;
}

bool genicam_device::take_write_fault(std::string_view name) {
  // A refused feature fails at once, without counting down the faults below.
  if (std::find(m_refused.begin(), m_refused.end(), name) != m_refused.end()) return true;
  // Each fault aimed at this feature counts the write; the one whose count runs out fails it.
  bool fails = false;
  // After fail_write("Gain", 2) the first write lowers the count to 1 and passes, the second
  // brings it to 0, fails and removes the fault, and the third passes again. The loop goes on
  // after a failure so that a fault planned for a later write counts this one too.
  const auto [first, last] = m_writeFaults.equal_range(std::string(name));
  // The loop header has no increment because erase already returns the next fault.
  for (auto fault = first; fault != last;) {
    if (--fault->second > 0) {
      ++fault;
      continue;
    }
    fails = true;
    fault = m_writeFaults.erase(fault);
  }
  return fails;
}

// The checks run in a fixed order: record size, name and type, access, planned fault, then the
// value. A write to a read-only feature therefore uses up no fault, but one with a value out of
// range does. Only a write that succeeds changes the feature and reaches the log.
int32_t genicam_device::write_value(const uint8_t* record, int32_t length) {
  const auto type = static_cast<gc_type>(load<int32_t>(record, k_valueTypeAt));
  const int32_t size = value_size(type);
  if (size == 0 || static_cast<int64_t>(load<uint32_t>(record, 0)) < size || length < size) return ZYRAERR_INVALIDPARAM;
  const std::string name = field_text(record, k_nameAt);
  gc_feature* feature = find_for_selector(name);
  if (feature == nullptr || feature->type != type) return ZYRAERR_INVALIDPARAM;
  if (feature->access != gc_access::read_write && feature->access != gc_access::write_only) return ZYRAERR_NOTWRITABLE;
  if (take_write_fault(name)) return ZYRAERR_CAMERAWRITEFAIL;
  std::string written;
  switch (type) {
    case gc_type::command:
      execute(name);
      // Commands are logged with a "!", values with "=": "PlrSetDefault!" and "Width=2048".
      m_writes.push_back(name + "!");
      return ZYRA_OK;
    case gc_type::integer: {
      const auto value = static_cast<double>(load<int64_t>(record, k_valueAt));
      if (value < feature->min || value > feature->max) return ZYRAERR_OUTOFRANGE;
      feature->number = value;
      written = number_text(value);
      // The new factor changes how far the columns reach, so the limits must follow before the
      // next write to "Width" or "OffsetX" is checked.
      if (name == "BinningHorizontal") fit_columns_to_binning();
      if (name == "DirectRegisterAccessData") {
        const gc_feature* address = find("DirectRegisterAccessAddress");
        if (address != nullptr) m_memory[static_cast<uint64_t>(address->number)] = static_cast<uint32_t>(value);
      }
      break;
    }
    case gc_type::floating: {
      const auto value = load<double>(record, k_valueAt);
      // Written as a negation so that a NaN, for which both comparisons are false, is refused as
      // well.
      if (!(value >= feature->min && value <= feature->max)) return ZYRAERR_OUTOFRANGE;
      feature->number = value;
      written = number_text(value);
      break;
    }
    case gc_type::boolean:
      // Only the lowest byte of the 32-bit field counts, so 0x100 writes false.
      feature->number = (load<uint32_t>(record, k_valueAt) & 0xFF) != 0 ? 1 : 0;
      written = feature->number != 0 ? "1" : "0";
      break;
    case gc_type::enumeration: {
      if (load<int32_t>(record, k_valueAt) != k_enumTextOnly) return ZYRAERR_INVALIDPARAM;
      const std::string entry = field_text(record, k_enumTextAt);
      auto known = std::find_if(feature->entries.begin(), feature->entries.end(),
                                [&](const gc_entry& e) { return e.name == entry; });
      if (known == feature->entries.end()) return ZYRAERR_INVALIDVALUE;
      feature->text = entry;
      written = entry;
      if (name == "TriggerMode") {
        const gc_feature* selector = find("TriggerSelector");
        // The feature written above is the copy of the selected entry, so the selector's current
        // text tells whose partner has to go off.
        if (selector != nullptr) switch_trigger_partner(selector->text, entry);
      }
      break;
    }
    default:
      return ZYRAERR_INVALIDPARAM;
  }
  m_writes.push_back(name + "=" + written);
  return ZYRA_OK;
}

// Binned, the sensor has fewer columns: "Width" and "OffsetX" reach only as far as they do. The
// width itself stays as it was until it is written.
void genicam_device::fit_columns_to_binning() {
  if (m_sensorColumns < 1) return;
  // Rounded down, as a partly filled bin gives no column: 4096 columns binned by 3 leave 1365, and
  // the offset reaches 1364.
  const double columns = std::floor(m_sensorColumns / binning_of("BinningHorizontal"));
  if (gc_feature* width = find("Width"); width != nullptr) width->max = columns;
  if (gc_feature* offset = find("OffsetX"); offset != nullptr) offset->max = columns - 1;
}

// A missing factor or one below 1 counts as 1, so the division in fit_columns_to_binning does not
// meet a zero. It takes no lock, unlike binning().
int32_t genicam_device::binning_of(std::string_view name) const {
  const gc_feature* factor = find(name);
  return factor == nullptr || factor->number < 1 ? 1 : static_cast<int32_t>(factor->number);
}

genicam_device::binning_factors genicam_device::binning() const {
  std::lock_guard<std::mutex> held(m_lock);
  return {.horizontal = binning_of("BinningHorizontal"), .vertical = binning_of("BinningVertical")};
}

// The camera switches a selector's partner off when the selector's trigger goes on.
void genicam_device::switch_trigger_partner(const std::string& selector, const std::string& mode) {
  // Switching a trigger off leaves its partner as it is. Switching "LineStart" on sets the mode of
  // "ExposureEnd" to "Off" directly in its copy, so the partner's change is not logged and counts
  // toward no planned fault.
  if (mode != "On") return;
  const std::string_view partner = trigger_partner(selector);
  if (partner.empty()) return;
  auto set = m_triggerSets.find(std::string(partner));
  if (set == m_triggerSets.end()) return;
  auto partner_mode = set->second.find("TriggerMode");
  if (partner_mode != set->second.end()) partner_mode->second.text = "Off";
}

// Each command is counted, including those that have no further effect here. With a frozen status
// the command still succeeds, but the status does not react.
void genicam_device::execute(const std::string& name) {
  ++m_executed[name];
  const std::optional<command_status> status = status_of_command(name);
  if (!status || m_statusFrozen) return;
  gc_feature* feature = find(status->status);
  if (feature == nullptr) return;
  feature->text = status->abort ? "Aborting" : "SamplingAndMaking";
  // Replaces the looks left from an earlier command, so a new one always starts with the full
  // number.
  m_looksLeft[feature->name] = m_statusLooks;
}

int32_t genicam_device::memory_block(bool write, void* data, int32_t length) {
  grab_memory_block request{};
  if (length < static_cast<int32_t>(sizeof request)) return ZYRAERR_INVALIDPARAM;
  // Copied out because the caller's bytes need not be aligned for the structure.
  std::memcpy(&request, data, sizeof request);
  // The length is in bytes and must make whole 32-bit words. A length of 0 is allowed: it moves
  // nothing but is still logged.
  if (request.data == nullptr || request.length < 0 || request.length % 4 != 0) return ZYRAERR_INVALIDPARAM;
  auto* words = static_cast<uint32_t*>(request.data);
  // Memory is kept by word under its byte address: 8 bytes at 256 touch the entries 256 and 260.
  // Reading an address that was not written gives 0.
  for (int32_t i = 0; i < request.length / 4; ++i) {
    const uint64_t address = request.address + static_cast<uint64_t>(i) * 4;
    if (write) {
      m_memory[address] = words[i];
    } else {
      words[i] = m_memory[address];
    }
  }
  // Reads are logged as well as writes: 8 bytes at address 256 give "memory=256+8" when written
  // and "memory?256+8" when read.
  m_writes.push_back(std::string(write ? "memory=" : "memory?") + number_text(static_cast<double>(request.address)) +
                     "+" + number_text(request.length));
  return ZYRA_OK;
}

// The count starts with the next write, so 1 fails that one. Several faults may wait on the same
// name, each with its own count.
void genicam_device::fail_write(std::string_view name, int32_t nth) {
  std::lock_guard<std::mutex> held(m_lock);
  m_writeFaults.emplace(std::string(name), nth);
}

// Unlike a fault from fail_write, this is not used up by a write.
void genicam_device::refuse_writes(std::string_view name) {
  std::lock_guard<std::mutex> held(m_lock);
  m_refused.emplace_back(name);
}

// Afterwards describe reports the feature as absent, and reads and writes of it are refused.
void genicam_device::remove(std::string_view name) {
  std::lock_guard<std::mutex> held(m_lock);
  std::erase_if(m_features, [name](const gc_feature& f) { return f.name == name; });
}

void genicam_device::set_access(std::string_view name, gc_access access) {
  std::lock_guard<std::mutex> held(m_lock);
  if (gc_feature* feature = find(name); feature != nullptr) feature->access = access;
}

// Sets the value as the camera itself would: no range or access check, no planned fault and no
// entry in the log. A trigger feature changes for the selected entry only.
void genicam_device::set_number(std::string_view name, double value) {
  std::lock_guard<std::mutex> held(m_lock);
  if (gc_feature* feature = find_for_selector(name); feature != nullptr) feature->number = value;
}

void genicam_device::set_text(std::string_view name, std::string_view value) {
  std::lock_guard<std::mutex> held(m_lock);
  if (gc_feature* feature = find_for_selector(name); feature != nullptr) feature->text = std::string(value);
}

void genicam_device::set_entries(std::string_view name, std::vector<gc_entry> list) {
  std::lock_guard<std::mutex> held(m_lock);
  if (gc_feature* feature = find(name); feature != nullptr) feature->entries = std::move(list);
}

// Looks at the plain feature list, not at the copies kept for each trigger selector entry;
// trigger_text reads those.
std::optional<double> genicam_device::number(std::string_view name) const {
  std::lock_guard<std::mutex> held(m_lock);
  const gc_feature* feature = find(name);
  return feature == nullptr ? std::nullopt : std::optional<double>(feature->number);
}

std::optional<std::string> genicam_device::text(std::string_view name) const {
  std::lock_guard<std::mutex> held(m_lock);
  const gc_feature* feature = find(name);
  return feature == nullptr ? std::nullopt : std::optional<std::string>(feature->text);
}

// Reads the copy of any selector entry without moving the selector. A number comes back as text,
// so a divider of 1 gives "1".
std::optional<std::string> genicam_device::trigger_text(std::string_view selector, std::string_view name) const {
  std::lock_guard<std::mutex> held(m_lock);
  auto set = m_triggerSets.find(std::string(selector));
  if (set == m_triggerSets.end()) return std::nullopt;
  auto feature = set->second.find(std::string(name));
  if (feature == set->second.end()) return std::nullopt;
  return feature->second.type == gc_type::enumeration ? feature->second.text : number_text(feature->second.number);
}

// Returns a copy taken under the lock, so the caller can go through it while further requests add
// to the log.
std::vector<std::string> genicam_device::writes() const {
  std::lock_guard<std::mutex> held(m_lock);
  return m_writes;
}

int32_t genicam_device::executed(std::string_view name) const {
  std::lock_guard<std::mutex> held(m_lock);
  auto found = m_executed.find(std::string(name));
  return found == m_executed.end() ? 0 : found->second;
}

// Looks the address up with find, because the index operator would add an entry and cannot be used
// in a const function.
uint32_t genicam_device::memory_word(uint64_t address) const {
  std::lock_guard<std::mutex> held(m_lock);
  auto found = m_memory.find(address);
  return found == m_memory.end() ? 0 : found->second;
}

}  // namespace zyra::sim

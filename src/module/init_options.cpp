#include "module/init_options.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <utility>

#include "base/key_value_list.h"
#include "base/text_parse.h"
#include "platform/text.h"

namespace zyra {
namespace {

constexpr flags<host_flag> host_bits(uint32_t word) { return flags<host_flag>::from_word(word); }

// The hosts that the module knows. The identifiers are ours; each host application names its row.
constexpr host_identity k_hostIdentities[] = {
    {.id = ZYRA_HOSTID_01, .apiLevel = 0, .hostFlags = host_bits(0x400), .hostValue = 3},
    {.id = ZYRA_HOSTID_02, .apiLevel = 0, .hostFlags = host_bits(0x8), .hostValue = 0x40000001},
    {.id = ZYRA_HOSTID_03, .apiLevel = 0, .hostFlags = host_bits(0), .hostValue = 4},
    {.id = ZYRA_HOSTID_04, .apiLevel = 310, .hostFlags = host_bits(0x80004014), .hostValue = 0},
    {.id = ZYRA_HOSTID_05, .apiLevel = 0, .hostFlags = host_bits(0x20), .hostValue = 0},
    {.id = ZYRA_HOSTID_06, .apiLevel = 0, .hostFlags = host_bits(0), .hostValue = 5},
    {.id = ZYRA_HOSTID_07, .apiLevel = 0, .hostFlags = host_bits(0x40), .hostValue = 0},
    {.id = ZYRA_HOSTID_08, .apiLevel = 0, .hostFlags = host_bits(0x80), .hostValue = 0},
    {.id = ZYRA_HOSTID_09, .apiLevel = 0, .hostFlags = host_bits(0x100), .hostValue = 0},
    {.id = ZYRA_HOSTID_10, .apiLevel = 0, .hostFlags = host_bits(0x200), .hostValue = 0},
    {.id = ZYRA_HOSTID_11, .apiLevel = 0, .hostFlags = host_bits(0x1800), .hostValue = 0},
    {.id = ZYRA_HOSTID_12, .apiLevel = 0, .hostFlags = host_bits(0x2000), .hostValue = 0},
    {.id = ZYRA_HOSTID_13, .apiLevel = 0, .hostFlags = host_bits(0x8000), .hostValue = 0},
    {.id = ZYRA_HOSTID_14, .apiLevel = 0, .hostFlags = host_bits(0x10000), .hostValue = 0},
    {.id = ZYRA_HOSTID_15, .apiLevel = 0, .hostFlags = host_bits(0x40000000), .hostValue = 0},
    {.id = ZYRA_HOSTID_16, .apiLevel = 0, .hostFlags = host_bits(0x10000000), .hostValue = 0},
    {.id = ZYRA_HOSTID_17, .apiLevel = 0, .hostFlags = host_bits(0x20000000), .hostValue = 0},
    {.id = ZYRA_HOSTID_18, .apiLevel = 0, .hostFlags = host_bits(0x1000000), .hostValue = 0},
};

constexpr int32_t k_optionCodeBytes = sizeof(int32_t);
constexpr int32_t k_multiviewDefault = 0x1;
constexpr int32_t k_multiviewTavix = 0x3;
constexpr int32_t k_multiviewUsb3 = 0x9;
constexpr int32_t k_multiviewByHost = 0x11;
constexpr int32_t k_multiviewOff = 0;
constexpr std::size_t k_registryPathMax = 259;
// The text form's "apiver" gives this level and no higher.
constexpr int32_t k_apiverLevel = k_apiLevel310;
// The one value of "brgfiles.dll" that is kept.
constexpr std::string_view k_bridgeFileOptionKept = "KVX";
// "apiver=1" asks for the newest level, as "latest" does.
constexpr int32_t k_apiverNewest = 1;

bool same_id(const zyra_guid& a, const zyra_guid& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void take_host_identity(const host_identity* identity, initparams& params) {
  params.hostFlags = identity != nullptr ? identity->hostFlags : flags<host_flag>{};
  params.hostValue = identity != nullptr ? identity->hostValue : 0;
}

// The codes of the record form, one a kind: each kind may appear once.
struct record_choices {
  bool apiLevel = false;
  bool multiview = false;
  std::optional<int32_t> multiviewMask;  // nothing: the default
  bool grabber = false;
};

// A host without the right to INITOPT_MULTIVIEW_HOST keeps the default, but has used its one
// multiview code.
std::optional<int32_t> record_multiview(int32_t code, const initparams& params) {
  switch (code) {
    case INITOPT_MULTIVIEW:
      return k_multiviewDefault;
    case INITOPT_MULTIVIEW_TAVIX:
      return k_multiviewTavix;
    case INITOPT_MULTIVIEW_OFF:
      return k_multiviewOff;
    default:
      if (params.hostFlags.has(host_flag::multiview_by_host)) return k_multiviewByHost;
      return std::nullopt;
  }
}

// Applies one option code; false when its kind was chosen already.
bool apply_record_code(int32_t code, record_choices& chosen, initparams& params) {
  auto choose_once = [](bool& taken) { return !std::exchange(taken, true); };
  switch (code) {
    case INITOPT_APILEVEL:
    case INITOPT_APILEVEL_400:
      return choose_once(chosen.apiLevel);
    case INITOPT_MULTIVIEW:
    case INITOPT_MULTIVIEW_TAVIX:
    case INITOPT_MULTIVIEW_OFF:
    case INITOPT_MULTIVIEW_HOST:
      if (!choose_once(chosen.multiview)) return false;
      chosen.multiviewMask = record_multiview(code, params);
      return true;
    case INITOPT_GRABBER_NORMAL:
    case INITOPT_GRABBER_DIRECT:
    case INITOPT_GRABBER_SELECTOR:
      if (!choose_once(chosen.grabber)) return false;
      params.grabberOption = code;
      return true;
    default:
      return true;  // the camera option codes act at each option read; others mean nothing here
  }
}

int32_t record_default_multiview(const initparams& params) {
  const bool hostWantsNone =
      params.hostFlags.has(host_flag::no_default_multiview) && params.hostValue == k_hostValueNoDefaultMultiview;
  return hostWantsNone ? k_multiviewOff : k_multiviewDefault;
}

void keep_option_codes(std::span<const int32_t> codes, initparams& params) {
  const auto end = std::find(codes.begin(), codes.end(), 0);
  params.optionCodes.assign(codes.begin(), end);
}

// What a "multiview" item asks for; nothing for "disable" and its kin, which win over any other.
std::optional<int32_t> multiview_of(std::optional<std::string_view> value) {
  if (!value.has_value()) return k_multiviewDefault;
  const std::string_view text = *value;
  if (platform::equal_nocase(text, "tavix")) return k_multiviewTavix;
  if (platform::equal_nocase(text, "usb3")) return k_multiviewUsb3;
  if (platform::equal_nocase(text, "disable") || platform::equal_nocase(text, "off") || text.starts_with('0')) {
    return std::nullopt;
  }
  const int32_t number = parse_leading_int(text);
  if (number > 0) return number & k_multiviewMaskBits;
  return k_multiviewDefault;
}

bool asks_for_apiver(std::optional<std::string_view> value) {
  if (!value.has_value()) return false;
  const std::string_view text = *value;
  if (platform::equal_nocase(text, "latest")) return true;
  const int32_t number = parse_leading_int(text);
  return number == k_apiverNewest || number >= k_apiverLevel;
}

void take_guid_text(std::optional<std::string_view> value, initparams& params) {
  guid_text guid;
  const host_identity* identity = nullptr;
  if (value.has_value() && parse_guid_text(guid, *value)) {
    zyra_guid id;
    id.data1 = guid.data1;
    id.data2 = guid.data2;
    id.data3 = guid.data3;
    std::copy(guid.data4.begin(), guid.data4.end(), id.data4);
    identity = find_host_identity(id);
  }
  take_host_identity(identity, params);
  if (identity != nullptr && identity->apiLevel > k_apiLevelRaisesModule) params.apiLevel = identity->apiLevel;
}

grabber_mode grabber_mode_of(std::optional<std::string_view> value) {
  if (!value.has_value()) return grabber_mode::normal;
  if (platform::equal_nocase(*value, "DIRECT")) return grabber_mode::direct;
  if (platform::equal_nocase(*value, "SELECTOR")) return grabber_mode::selector;
  return grabber_mode::normal;
}

}  // namespace

const host_identity* find_host_identity(const zyra_guid& id) {
  for (const host_identity& row : k_hostIdentities) {
    if (same_id(row.id, id)) return &row;
  }
  return nullptr;
}

result parse_init_record(const zyrainit_hostblock* host, initparams& params) {
  // A missing host block counts as an empty one.
  const zyrainit_hostblock empty{};
  const zyrainit_hostblock& block = host != nullptr ? *host : empty;
  if (block.hostId != nullptr) take_host_identity(find_host_identity(*block.hostId), params);
  if (block.options != nullptr && block.optionBytes < k_optionCodeBytes) return ZYRAERR_INVALIDINITOPTIONBYTES;
  if (block.options == nullptr && block.optionBytes >= k_optionCodeBytes) return ZYRAERR_INVALIDINITOPTION;

  const std::span<const int32_t> codes =
      block.options != nullptr
          ? std::span<const int32_t>(block.options, static_cast<std::size_t>(block.optionBytes / k_optionCodeBytes))
          : std::span<const int32_t>();
  record_choices chosen;
  for (std::size_t index = 0; index < codes.size(); ++index) {
    if (!apply_record_code(codes[index], chosen, params)) return ZYRAERR_INITOPTION_BASE + static_cast<int32_t>(index);
  }
  keep_option_codes(codes, params);
  params.apiLevel = k_apiLevel400;
  params.multiviewMask = chosen.multiviewMask.value_or(record_default_multiview(params)) & k_multiviewMaskBits;
  return ZYRA_OK;
}

init_text_notes parse_init_options(const char* text, initparams& params) {
  keyvaluelist items;
  if (text != nullptr) items.parse(text);
  init_text_notes notes;
  std::optional<int32_t> multiview;
  bool multiviewDisabled = false;
  for (int32_t index = 0; index < items.count(); ++index) {
    const std::optional<std::string_view> value = items.value_at(index);
    if (items.has_key(index, "regpath")) {
      params.registryPath.assign(value.value_or("").substr(0, k_registryPathMax));
    } else if (items.has_key(index, "brgfiles.dll")) {
      if (value == k_bridgeFileOptionKept) params.bridgeFileOption = *value;
    } else if (items.has_key(index, "guid")) {
      take_guid_text(value, params);
    } else if (items.has_key(index, "apiver")) {
      if (asks_for_apiver(value)) params.apiLevel = k_apiverLevel;
    } else if (items.has_key(index, "multiview")) {
      multiview = multiview_of(value);
      multiviewDisabled = multiviewDisabled || !multiview.has_value();
    } else if (items.has_key(index, "GRABBER")) {
      notes.grabberMode = grabber_mode_of(value);
    }
    if (items.has_key(index, "disable.threadprotection_lockdata")) notes.noThreadLock = true;
  }
  if (multiviewDisabled) {
    params.multiviewMask = k_multiviewOff;
  } else if (multiview.has_value()) {
    params.multiviewMask = *multiview;
  } else {
    params.multiviewMask = params.apiLevel >= k_apiLevel310 ? k_multiviewDefault : k_multiviewOff;
  }
  return notes;
}

}  // namespace zyra

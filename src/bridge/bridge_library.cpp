#include "bridge/bridge_library.h"

#include "base/api_trace.h"

namespace zyra {

namespace {

constexpr int32_t k_levelProperty305 = 305;
constexpr int32_t k_levelPlain = 1;
constexpr int32_t k_hostValueLevel305 = 3;

bool is_property305(int32_t level) { return level >= k_levelProperty305; }
bool has_property_level(int32_t level) { return level == k_levelPlain || is_property305(level); }

// Both pairing requests name the two channels by their library entries and handles.
template <typename Block>
void name_channel_pair(Block& block, const grabbridge& first, const grabbridge& second) {
  block.count = GRAB_PAIR_CHANNEL_COUNT;
  block.first_entry = first.entry();
  block.first_handle = first.handle();
  block.second_entry = second.entry();
  block.second_handle = second.handle();
}

}  // namespace

int32_t bridge_init_flags(const bridge_load_options& options) {
  int32_t flags = 0;
  if (options.atModuleInit) flags |= GRABINIT_AT_MODULE_INIT;
  if (has_property_level(options.propertyLevel)) flags |= GRABINIT_PROPERTY_LEVEL;
  if (options.selectorMode) flags |= GRABINIT_SELECTOR;
  if (is_property305(options.propertyLevel) || options.hostValue == k_hostValueLevel305) {
    flags |= GRABINIT_PROPERTY_305;
  }
  if (options.lastOptionWord % 2 != 0) flags |= GRABINIT_NO_THREADLOCK;
  return flags;
}

bridge_library::bridge_library(std::string path) : m_path(std::move(path)) {}

bridge_library::~bridge_library() {
  if (m_library != nullptr) shutdown_bridge(true);
}

bool bridge_library::load_bridge(const bridge_entry_name& entry) {
  m_library = platform::load_library(m_path.c_str());
  if (m_library == nullptr) return false;
  void* found = entry.ordinal ? platform::find_entry_by_ordinal(m_library, *entry.ordinal)
                              : platform::find_entry(m_library, entry.name.c_str());
  if (found == nullptr) {
    shutdown_bridge(false);
    return false;
  }
  m_entry = reinterpret_cast<grabproc_fn>(found);
  m_shortPath = platform::short_path(m_path.c_str()).value_or(m_path);
  return true;
}

result bridge_library::init_bridge(const char* key, const bridge_load_options& options, const char* optionValue) {
  m_level305 = is_property305(options.propertyLevel);
  m_levelSet = has_property_level(options.propertyLevel);
  auto block = grab_request<grab_dll_init>(GRABREQ_DLL_INIT);
  block.key = key;
  block.flags = bridge_init_flags(options);
  block.option = optionValue;
  block.host_value = options.hostValue;
  const result answer = send_request(&block);
  if (answer.failed()) return answer;
  if (block.flags & GRABINIT_JOINS_CHANNELS) m_joinsChannels = true;
  if (key != nullptr) m_keyText = key;
  if (const std::optional<trace_sink_link> sink = get_event_sink(); sink && sink->flagWord != 0) {
    auto trace = grab_request<grab_dll_trace>(GRABREQ_DLL_TRACE);
    trace.sink = sink->object;
    trace.mask = sink->flagWord;
    // The library traces or not; its answer changes nothing here.
    send_request(&trace).ignore();
  }
  return answer;
}

void bridge_library::send_uninit(bool forced) const {
  if (m_entry == nullptr) return;
  grab_header block{.size = sizeof(grab_header), .code = forced ? GRABREQ_DLL_UNINIT_FORCED : GRABREQ_DLL_UNINIT};
  // Nothing is left to do about a library that fails its own uninitialisation.
  send_request(&block).ignore();
}

void bridge_library::shutdown_bridge(bool forced) {
  send_uninit(forced);
  if (m_library != nullptr) platform::free_library(m_library);
  m_library = nullptr;
  m_entry = nullptr;
  m_keyText.clear();
  m_level305 = false;
  m_levelSet = false;
  m_joinsChannels = false;
}

int32_t bridge_library::get_channel_count() const {
  auto block = grab_request<grab_value>(GRABREQ_GETVALUE);
  block.item = GRABITEM_CHANNEL_COUNT;
  return send_request(&block).succeeded() ? block.value : 0;
}

std::unique_ptr<grabbridge> bridge_library::open_channel(int32_t channel) const {
  auto block = grab_request<grab_open_channel>(GRABREQ_OPEN_CHANNEL);
  block.channel = channel;
  if (send_request(&block).failed()) return nullptr;
  return std::make_unique<grabbridge>(m_entry, 0, block.handle);
}

result bridge_library::pair_channels(const grabbridge& first, const grabbridge& second) const {
  auto block = grab_request<grab_pair_channels>(GRABREQ_PAIR_CHANNELS);
  name_channel_pair(block, first, second);
  return send_request(&block);
}

result bridge_library::pair_channels_ex(const grabbridge& first, const grabbridge& second, int32_t kind) const {
  auto block = grab_request<grab_pair_channels_ex>(GRABREQ_PAIR_CHANNELS_EX);
  block.constant = GRAB_PAIR_EX_CONSTANT;
  block.kind = kind;
  name_channel_pair(block, first, second);
  return send_request(&block);
}

}  // namespace zyra

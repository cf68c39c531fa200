// The simulated bridge library: its `grabproc` entry, its channels, and the request log.
#include <atomic>
#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/library.h"
#include "platform/process.h"
#include "sim/bridge/brgsim.h"
#include "sim/bridge/sim_channel.h"
#include "sim/bridge/sim_models.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

#if defined(_WIN32)
#define BRGSIM_EXPORT extern "C" __declspec(dllexport)
#else
#define BRGSIM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace zyra::sim {
namespace {

// Channel handles are never 0, which names the library as a whole.
constexpr uint64_t k_firstChannelHandle = 0x5A000001;
constexpr uint64_t k_firstJoinedHandle = 0x5B000001;

// The option text that makes this library say it joins channels; a copy whose file name has
// "multi" in it joins channels and offers no camera of its own.
constexpr std::string_view k_joinOption = "join";
constexpr std::string_view k_joiningFileMark = "multi";

bool loaded_as_joining_library() {
  std::string name(platform::path_file_name(platform::own_module_path()));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.find(k_joiningFileMark) != std::string::npos;
}

// A channel made of two channels, perhaps of other libraries: it serves the camera through the
// first, which leads the pair.
struct joined_channel {
  uint64_t handle;
  grabproc_fn firstEntry;
  uint64_t firstHandle;
  grabproc_fn secondEntry;
  uint64_t secondHandle;
  int32_t kind;
};

// The ordered log of requests, for tests that look from outside the process's libraries.
class request_log {
 public:
  request_log() : m_path(platform::get_environment("ZYRA_SIM_LOG").value_or("")) { write("loaded"); }
  ~request_log() { write("unloaded"); }

  // Whether lines are written at all: without a log a request costs no text.
  bool enabled() const { return !m_path.empty(); }

  void write(const char* line) {
    if (m_path.empty()) return;
    std::lock_guard guard(m_lock);
    if (std::FILE* file = std::fopen(m_path.c_str(), "ab")) {
      std::fprintf(file, "%s\n", line);
      std::fclose(file);
    }
  }

 private:
  std::mutex m_lock;
  const std::string m_path;
};

// One line of the log, made without allocating, so that the log leaves a frame's count of
// allocations alone; a longer text is cut.
struct log_line {
  static constexpr std::size_t k_capacity = 512;
  char text[k_capacity] = "";
  std::size_t length = 0;

  void append(const char* more, std::size_t count) {
    count = std::min(count, k_capacity - 1 - length);
    std::memcpy(text + length, more, count);
    length += count;
    text[length] = '\0';
  }
  void append(const char* more) { append(more, std::strlen(more)); }
};

// A feature write of a GenICam camera as "NAME=VALUE", as its value record lays it out: the name at
// 8, the value type at 136, a number at 140 and an enumeration's entry text at 152.
void append_feature_written(log_line& line, const grab_block& block) {
  constexpr std::size_t k_nameAt = 8;
  constexpr std::size_t k_typeAt = 136;
  constexpr std::size_t k_valueAt = 140;
  constexpr std::size_t k_entryAt = 152;
  constexpr std::size_t k_textField = 128;
  constexpr std::size_t k_enumRecord = 280;
  constexpr int32_t k_boolean = 4;
  constexpr int32_t k_integer = 3;
  constexpr int32_t k_floating = 6;
  constexpr int32_t k_enumeration = 10;
  if (block.data == nullptr || block.length < static_cast<int32_t>(k_valueAt)) return;
  const auto* record = static_cast<const uint8_t*>(block.data);
  const auto* name = reinterpret_cast<const char*>(record + k_nameAt);
  line.append(" ");
  line.append(name, strnlen(name, k_textField));
  int32_t type = 0;
  std::memcpy(&type, record + k_typeAt, sizeof type);
  char value[48] = "";
  const bool numberFits = block.length >= static_cast<int32_t>(k_valueAt + sizeof(int64_t));
  if (type == k_integer && numberFits) {
    int64_t number = 0;
    std::memcpy(&number, record + k_valueAt, sizeof number);
    std::snprintf(value, sizeof value, "=%" PRId64, number);
  } else if (type == k_floating && numberFits) {
    double number = 0;
    std::memcpy(&number, record + k_valueAt, sizeof number);
    std::snprintf(value, sizeof value, "=%.9g", number);
  } else if (type == k_boolean && block.length > static_cast<int32_t>(k_valueAt)) {
    std::snprintf(value, sizeof value, "=%d", (record[k_valueAt] & 0xFF) != 0 ? 1 : 0);
  } else if (type == k_enumeration && block.length >= static_cast<int32_t>(k_enumRecord)) {
    const auto* entry = reinterpret_cast<const char*>(record + k_entryAt);
    line.append("=");
    line.append(entry, strnlen(entry, k_textField));
  }
  line.append(value);
}

log_line describe(uint64_t handle, const void* request) {
  const auto& head = *static_cast<const grab_header*>(request);
  log_line line;
  int32_t item = 0;
  if (head.code == GRABREQ_GETVALUE || head.code == GRABREQ_SETVALUE || head.code == GRABREQ_GETBLOCK ||
      head.code == GRABREQ_SETBLOCK) {
    std::memcpy(&item, static_cast<const char*>(request) + sizeof head, sizeof item);
  }
  if (head.code == GRABREQ_DLL_INIT) {
    const auto& init = *static_cast<const grab_dll_init*>(request);
    std::snprintf(line.text, sizeof line.text, "init flags=0x%X host=%d key=%s", static_cast<unsigned>(init.flags),
                  init.host_value, init.key != nullptr ? init.key : "");
  } else {
    std::snprintf(line.text, sizeof line.text, "%" PRIX64 " %04X %08X", handle, static_cast<unsigned>(head.code),
                  static_cast<unsigned>(item));
  }
  line.length = std::strlen(line.text);
  if (head.code == GRABREQ_SETBLOCK && item == GRABITEM_GENICAM_FEATURE_VALUE) {
    append_feature_written(line, *static_cast<const grab_block*>(request));
  }
  // A serial command carries its text, without its carriage return, so that the log shows what the
  // camera was told and in which order.
  if (head.code == GRABREQ_SERIAL_COMMAND) {
    const char* text = static_cast<const grab_serial_command*>(request)->command;
    if (text != nullptr) {
      line.append(" ");
      line.append(text, std::strcspn(text, "\r"));
    }
  }
  return line;
}

// A whole number of `text` in `base`; none for anything else.
std::optional<int64_t> number_of(std::string_view text, int base) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// Requests that a test asked to go wrong, by their number.
class request_script {
 public:
  struct step {
    int32_t behaviour;
    int32_t value;
  };

  void add(int32_t nth, int32_t behaviour, int32_t value) {
    std::lock_guard guard(m_lock);
    if (nth >= 1) m_steps.push_back({m_count + nth, {behaviour, value}});
  }
  // ZYRA_SIM_FAIL_REQUEST: "N" makes the N-th request from the library's initialisation on fail
  // (the initialisation is the first) with ZYRAERR_DEVICEPROBLEM, "N:CODE" with CODE, decimal or
  // "0x" and hex. Each initialisation arms it again; anything else leaves every request alone.
  void arm_from_environment() {
    const std::optional<std::string> text = platform::get_environment("ZYRA_SIM_FAIL_REQUEST");
    if (!text) return;
    const std::string_view setting(*text);
    const std::size_t colon = setting.find(':');
    const std::optional<int64_t> nth = number_of(setting.substr(0, colon), 10);
    std::optional<int64_t> code = int64_t{ZYRAERR_DEVICEPROBLEM};
    if (colon != std::string_view::npos) {
      const std::string_view given = setting.substr(colon + 1);
      code = given.starts_with("0x") ? number_of(given.substr(2), 16) : number_of(given, 10);
    }
    if (!nth || !code || *nth < 1 || *nth > INT32_MAX || *code > UINT32_MAX) return;
    add(static_cast<int32_t>(*nth), BRGSIM_FAIL, static_cast<int32_t>(static_cast<uint32_t>(*code)));
  }

  // Counts one request; what it must do, if a test said so.
  std::optional<step> next() {
    std::lock_guard guard(m_lock);
    ++m_count;
    for (auto each = m_steps.begin(); each != m_steps.end(); ++each) {
      if (each->first == m_count) {
        const step found = each->second;
        m_steps.erase(each);
        return found;
      }
    }
    return std::nullopt;
  }

 private:
  std::mutex m_lock;
  int64_t m_count = 0;
  std::vector<std::pair<int64_t, step>> m_steps;
};

// The item requests whose answer lies in their value field.
bool answers_a_value(const void* request) {
  const int32_t code = static_cast<const grab_header*>(request)->code;
  return code == GRABREQ_GETVALUE || code == GRABREQ_SETVALUE;
}

// Set once the library's static state is destroyed. A host's exit handlers may still uninitialise
// the bridge after that; such a late request finds nothing left to release.
std::atomic<bool> g_libraryGone{false};

class sim_library {
 public:
  sim_library() = default;
  sim_library(const sim_library&) = delete;
  sim_library& operator=(const sim_library&) = delete;
  ~sim_library() { g_libraryGone.store(true); }

  request_log& log() { return m_log; }
  request_script& script() { return m_script; }

  int32_t handle_library_request(void* request) {
    auto& head = *static_cast<grab_header*>(request);
    switch (head.code) {
      case GRABREQ_DLL_INIT:
        return initialise(*static_cast<grab_dll_init*>(request));
      case GRABREQ_GETVALUE: {
        auto& value = *static_cast<grab_value*>(request);
        if (value.item != GRABITEM_CHANNEL_COUNT) return ZYRAERR_NOTSUPPORT;
        std::lock_guard guard(m_lock);
        value.value = static_cast<int32_t>(m_channels.size() + m_joined.size());
        return ZYRA_OK;
      }
      case GRABREQ_PAIR_CHANNELS: {
        const auto& pair = *static_cast<const grab_pair_channels*>(request);
        return join_channels(pair.count, {.firstEntry = pair.first_entry,
                                          .firstHandle = pair.first_handle,
                                          .secondEntry = pair.second_entry,
                                          .secondHandle = pair.second_handle});
      }
      case GRABREQ_PAIR_CHANNELS_EX: {
        const auto& pair = *static_cast<const grab_pair_channels_ex*>(request);
        if (pair.constant != GRAB_PAIR_EX_CONSTANT) return ZYRAERR_INVALIDPARAM;
        return join_channels(pair.count, {.firstEntry = pair.first_entry,
                                          .firstHandle = pair.first_handle,
                                          .secondEntry = pair.second_entry,
                                          .secondHandle = pair.second_handle,
                                          .kind = pair.kind});
      }
      case GRABREQ_OPEN_CHANNEL:
        return open_channel(*static_cast<grab_open_channel*>(request));
      case GRABREQ_DLL_UNINIT:
      case GRABREQ_DLL_UNINIT_FORCED: {
        std::lock_guard guard(m_lock);
        m_channels.clear();
        m_joined.clear();
        return ZYRA_OK;
      }
      default:
        return ZYRA_OK;
    }
  }

  sim_channel* find_channel(uint64_t handle) {
    std::lock_guard guard(m_lock);
    for (auto& channel : m_channels) {
      if (channel->handle() == handle) return channel.get();
    }
    return nullptr;
  }

  // The joined channel of the handle, or none.
  std::optional<joined_channel> find_joined(uint64_t handle) {
    std::lock_guard guard(m_lock);
    for (const joined_channel& joined : m_joined) {
      if (joined.handle == handle) return joined;
    }
    return std::nullopt;
  }

  void set_manual_frames(bool manual) {
    std::lock_guard guard(m_lock);
    m_manualFrames = manual;
    for (auto& channel : m_channels) channel->set_manual_frames(manual);
  }

 private:
  int32_t initialise(grab_dll_init& request) {
    const bool joining = loaded_as_joining_library();
    if (joining || (request.option != nullptr && request.option == k_joinOption)) {
      request.flags |= GRABINIT_JOINS_CHANNELS;
    }
    if (!joining) open_cameras();
    return ZYRA_OK;
  }

  void open_cameras() {
    const std::optional<std::string> chosen = platform::get_environment("ZYRA_SIM_CAMERAS");
    std::lock_guard guard(m_lock);
    m_channels.clear();
    m_joined.clear();
    uint64_t handle = k_firstChannelHandle;
    for (sim_camera& camera : parse_sim_cameras(chosen ? chosen->c_str() : nullptr)) {
      m_channels.push_back(std::make_unique<sim_channel>(std::move(camera), handle++));
      m_channels.back()->set_manual_frames(m_manualFrames);
    }
    pair_halves();
  }

  // Two channels whose model texts differ by a "#2" are the halves of one camera, and each names
  // the other when asked for its sub-channel.
  void pair_halves() {
    for (auto& first : m_channels) {
      const std::string second_model = std::string(first->camera().model->modelText) + "#2";
      for (auto& second : m_channels) {
        if (second->camera().model->modelText != second_model) continue;
        first->set_partner(second->handle());
        second->set_partner(first->handle());
        break;
      }
    }
  }

  // After the pairing the joined channel is the last one the library offers.
  int32_t join_channels(int32_t count, joined_channel joined) {
    if (count != GRAB_PAIR_CHANNEL_COUNT || joined.firstEntry == nullptr || joined.secondEntry == nullptr) {
      return ZYRAERR_INVALIDPARAM;
    }
    std::lock_guard guard(m_lock);
    joined.handle = k_firstJoinedHandle + m_joined.size();
    m_joined.push_back(joined);
    return ZYRA_OK;
  }

  int32_t open_channel(grab_open_channel& request) {
    std::lock_guard guard(m_lock);
    if (request.channel < 0 || static_cast<std::size_t>(request.channel) >= m_channels.size() + m_joined.size()) {
      return ZYRAERR_INVALIDCHANNEL;
    }
    const auto index = static_cast<std::size_t>(request.channel);
    request.handle =
        index < m_channels.size() ? m_channels[index]->handle() : m_joined[index - m_channels.size()].handle;
    return ZYRA_OK;
  }

  request_log m_log;
  request_script m_script;
  std::mutex m_lock;
  std::vector<std::unique_ptr<sim_channel>> m_channels;
  std::vector<joined_channel> m_joined;
  bool m_manualFrames = false;
};

sim_library& library() {
  static sim_library instance;
  return instance;
}

// Built when the library is loaded, so that the log says so.
[[maybe_unused]] sim_library& g_loaded = library();

}  // namespace
}  // namespace zyra::sim

namespace zyra::sim {
namespace {

int32_t answer_request(uint64_t handle, void* request) {
  if (handle == 0) return library().handle_library_request(request);
  // No lock is held here: the first channel may belong to this very library.
  if (std::optional<joined_channel> joined = library().find_joined(handle)) {
    return joined->firstEntry(joined->firstHandle, request);
  }
  sim_channel* channel = library().find_channel(handle);
  return channel != nullptr ? channel->handle_request(request) : ZYRAERR_INVALIDHANDLE;
}

}  // namespace
}  // namespace zyra::sim

BRGSIM_EXPORT int32_t grabproc(uint64_t handle, void* request) {
  using namespace zyra::sim;
  if (request == nullptr) return ZYRAERR_INVALIDPARAM;
  if (g_libraryGone.load()) return handle == 0 ? ZYRA_OK : ZYRAERR_INVALIDHANDLE;
  if (library().log().enabled()) library().log().write(describe(handle, request).text);
  if (handle == 0 && static_cast<const grab_header*>(request)->code == GRABREQ_DLL_INIT)
    library().script().arm_from_environment();
  const std::optional<request_script::step> scripted = library().script().next();
  if (!scripted) return answer_request(handle, request);
  switch (scripted->behaviour) {
    case BRGSIM_FAIL:
      return scripted->value;
    case BRGSIM_SILENT:
      return ZYRAERR_TIMEOUT;
    default: {
      const int32_t answer = answer_request(handle, request);
      if (answers_a_value(request)) static_cast<grab_value*>(request)->value = scripted->value;
      return answer;
    }
  }
}

BRGSIM_EXPORT void brgsim_script_request(int32_t nth, int32_t behaviour, int32_t value) {
  zyra::sim::library().script().add(nth, behaviour, value);
}

BRGSIM_EXPORT int32_t brgsim_models(char* text, int32_t size) {
  std::string all;
  for (const zyra::sim::sim_model& model : zyra::sim::sim_models()) {
    all.append(model.name).append(" ").append(model.description).append("\n");
  }
  if (text != nullptr && size > 0) {
    const std::size_t kept = std::min(all.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(text, all.data(), kept);
    text[kept] = '\0';
  }
  return static_cast<int32_t>(all.size() + 1);
}

BRGSIM_EXPORT void brgsim_manual_frames(int32_t manual) { zyra::sim::library().set_manual_frames(manual != 0); }

BRGSIM_EXPORT int32_t brgsim_step_frames(uint64_t channel, int32_t count) {
  zyra::sim::sim_channel* found = zyra::sim::library().find_channel(channel);
  return found != nullptr ? found->step_frames(count) : 0;
}

BRGSIM_EXPORT int32_t brgsim_channel_fault(uint64_t channel, int32_t fault, int32_t value) {
  zyra::sim::sim_channel* found = zyra::sim::library().find_channel(channel);
  return found != nullptr && found->inject_fault(fault, value) ? 1 : 0;
}

// The simulated bridge library: its `grabproc` entry, its channels, and the request log.
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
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
#include "sim/bridge/sim_request_log.h"
#include "sim/cameras/sim_settings.h"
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

// Requests that a test asked to go wrong: the n-th of all requests from now (through
// brgsim_script_request or ZYRA_SIM_FAIL_REQUEST "N[:CODE]"), or the n-th request of one code
// ("REQ#N[:CODE]"). Every way to make a request go wrong lands here, so that they count alike.
class request_script {
 public:
  struct step {
    int32_t behaviour;
    int32_t value;
  };

  void add(int32_t nth, int32_t behaviour, int32_t value) { add_step(nth, behaviour, value, false); }
  // The `nth` request of `code` from now, 1 the next one, fails with `result`.
  void add_of_code(int32_t code, int64_t nth, int32_t result) {
    std::lock_guard guard(m_lock);
    m_codeSteps.push_back({.code = code, .nth = seen_of(code) + nth, .result = result});
  }

  // ZYRA_SIM_FAIL_REQUEST, entries separated by ",": "N" makes the N-th request from the
  // library's initialisation on fail (the initialisation is the first) with ZYRAERR_DEVICEPROBLEM,
  // "N:CODE" with CODE, decimal or "0x" and hex; "REQ#N" and "REQ#N:CODE" the N-th request whose
  // code is REQ (hex) on any channel, 1 the first. Each initialisation arms it again; a malformed
  // setting is refused whole, with a line on standard error.
  void arm_from_environment() {
    {
      // What the setting planned for an earlier initialisation and never reached goes, also when
      // the setting is gone now: it counts from this one.
      std::lock_guard guard(m_lock);
      m_codeCounts.clear();
      m_codeSteps.clear();
      std::erase_if(m_steps, [](const planned_step& each) { return each.fromSetting; });
    }
    const std::optional<std::string> text = platform::get_environment(k_variable);
    if (!text || text->empty()) return;
    const auto parsed = parse_setting_list<failing_request>(*text, ',', parse_failing_request);
    if (!parsed.ok()) {
      report_refused_setting(k_variable, parsed.refusal);
      return;
    }
    for (const failing_request& each : *parsed.value) {
      if (each.code.has_value()) {
        add_of_code(*each.code, each.nth, each.result);
      } else {
        add_step(static_cast<int32_t>(each.nth), BRGSIM_FAIL, each.result, true);
      }
    }
  }

  // Counts one request of `code`; what it must do, if a test said so.
  std::optional<step> next(int32_t code) {
    std::lock_guard guard(m_lock);
    ++m_count;
    std::optional<step> found;
    for (auto each = m_steps.begin(); each != m_steps.end(); ++each) {
      if (each->at == m_count) {
        found = each->what;
        m_steps.erase(each);
        break;
      }
    }
    if (m_codeSteps.empty()) return found;
    const int64_t seen = ++m_codeCounts[code];
    for (auto each = m_codeSteps.begin(); each != m_codeSteps.end(); ++each) {
      if (each->code == code && each->nth == seen) {
        if (!found) found = step{BRGSIM_FAIL, each->result};
        m_codeSteps.erase(each);
        break;
      }
    }
    return found;
  }

 private:
  static constexpr const char* k_variable = "ZYRA_SIM_FAIL_REQUEST";

  // One entry of ZYRA_SIM_FAIL_REQUEST: of every request when it names no code.
  struct failing_request {
    std::optional<int32_t> code;
    int64_t nth = 0;
    int32_t result = ZYRAERR_DEVICEPROBLEM;
  };
  static parsed_setting<failing_request> parse_failing_request(std::string_view entry) {
    if (entry.empty()) return {.value = std::nullopt, .refusal = {setting_error::empty_entry, {}}};
    if (entry.find('#') != std::string_view::npos) {
      parsed_setting<request_fault> of_code = parse_request_fault(entry, ZYRAERR_DEVICEPROBLEM);
      if (!of_code.ok()) return {.value = std::nullopt, .refusal = std::move(of_code.refusal)};
      return {
          .value =
              failing_request{.code = of_code.value->code, .nth = of_code.value->nth, .result = of_code.value->result},
          .refusal = {}};
    }
    // "N[:CODE]" counts every request: the same as a code's count with no code.
    parsed_setting<request_fault> any = parse_request_fault("0#" + std::string(entry), ZYRAERR_DEVICEPROBLEM);
    if (!any.ok()) return {.value = std::nullopt, .refusal = {any.refusal.error, std::string(entry)}};
    return {.value = failing_request{.code = std::nullopt, .nth = any.value->nth, .result = any.value->result},
            .refusal = {}};
  }

  void add_step(int32_t nth, int32_t behaviour, int32_t value, bool fromSetting) {
    std::lock_guard guard(m_lock);
    if (nth >= 1) m_steps.push_back({.at = m_count + nth, .what = {behaviour, value}, .fromSetting = fromSetting});
  }

  // Called with the lock held.
  int64_t seen_of(int32_t code) {
    const auto found = m_codeCounts.find(code);
    return found != m_codeCounts.end() ? found->second : 0;
  }

  struct code_step {
    int32_t code;
    int64_t nth;  // the count of its code at which it acts
    int32_t result;
  };

  std::mutex m_lock;
  int64_t m_count = 0;
  // A step of every request's count: from ZYRA_SIM_FAIL_REQUEST, or from a test's own call.
  struct planned_step {
    int64_t at;
    step what;
    bool fromSetting;
  };
  std::vector<planned_step> m_steps;
  std::map<int32_t, int64_t> m_codeCounts;  // requests of each code since the setting was armed
  std::vector<code_step> m_codeSteps;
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
    for (std::size_t index = 1; index < m_channels.size(); ++index)
      if (m_channels[index - 1]->camera().pairSlot == 1 && m_channels[index]->camera().pairSlot == 2) {
        m_channels[index - 1]->lead(*m_channels[index]);
        // Each names the other when asked for its matching channel.
        m_channels[index - 1]->set_partner(m_channels[index]->handle());
        m_channels[index]->set_partner(m_channels[index - 1]->handle());
      }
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

// The answer of a request, or what a test scripted in its place.
int32_t scripted_answer(uint64_t handle, void* request) {
  const int32_t code = static_cast<const grab_header*>(request)->code;
  if (handle == 0 && code == GRABREQ_DLL_INIT) {
    forget_told_refusals();
    library().script().arm_from_environment();
  }
  const std::optional<request_script::step> scripted = library().script().next(code);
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

}  // namespace
}  // namespace zyra::sim

BRGSIM_EXPORT int32_t grabproc(uint64_t handle, void* request) {
  using namespace zyra::sim;
  if (request == nullptr) return ZYRAERR_INVALIDPARAM;
  if (g_libraryGone.load()) return handle == 0 ? ZYRA_OK : ZYRAERR_INVALIDHANDLE;
  request_log& log = library().log();
  if (!log.enabled()) return scripted_answer(handle, request);
  log_line line = log.begin_request(handle, request);
  const int32_t answer = scripted_answer(handle, request);
  log.end_request(line, request, answer);
  return answer;
}

BRGSIM_EXPORT void brgsim_script_request(int32_t nth, int32_t behaviour, int32_t value) {
  zyra::sim::library().script().add(nth, behaviour, value);
}

BRGSIM_EXPORT int32_t brgsim_models(char* text, int32_t size) {
  std::string all;
  for (const zyra::sim::sim_model& model : zyra::sim::sim_models()) {
    all.append(model.name).append(" ").append(model.description).append("\n");
  }
  for (const zyra::sim::sim_pair& pair : zyra::sim::sim_pairs())
    all.append(zyra::sim::sim_pair_line(pair)).append("\n");
  if (text != nullptr && size > 0) {
    const std::size_t kept = std::min(all.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(text, all.data(), kept);
    text[kept] = '\0';
  }
  return static_cast<int32_t>(all.size() + 1);
}

namespace {

// The models whose channel, alone in ZYRA_SIM_CAMERAS, gives the module no camera, and why.
struct model_note {
  std::string_view name;
  std::string_view why;
};
constexpr model_note k_noCameraAlone[] = {
    {"halves", "a camera spanning two channels, which no driver takes"},
    {"halves2", "the second half of a two-channel camera, not a camera of its own"},
    {"serial38400", "known only by its answer on a serial line, which no driver takes"},
    {"serial9600", "known only by its answer on a serial line, which no driver takes"},
    {"genicamrefused", "a model that no driver takes"},
    {"Z50103-20EA", "the serial probe knows it only by its \"?CAI T\" answer; a line sensor's channel names it"},
    {"Z50108-221", "the serial probe knows it only by its \"?CAI T\" answer; a line sensor's channel names it"},
    {"CMOS-AIS-001-V50299", "it reports a sensor code that no driver knows"},
    {"Z6116-54", "the module offers it only to the hosts that its owner allows"},
    {"Z6101-95-12ERSP1", "its type asks for no channel that the module enumerates"},
    {"Z6116-90", "its type asks for no channel that the module enumerates"},
    {"Z6123-900", "its type asks for no channel that the module enumerates"},
    {"Z6102-90", "its type asks for no channel that the module enumerates"},
};

}  // namespace

BRGSIM_EXPORT int32_t brgsim_model_notes(char* text, int32_t size) {
  std::string all;
  for (const model_note& note : k_noCameraAlone) all.append(note.name).append(" ").append(note.why).append("\n");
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

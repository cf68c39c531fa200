#include "sim/cameras/flat_panel_engine.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "sim/cameras/sim_settings.h"
#include "zyra/bridge.h"

namespace zyra::sim {
namespace {

// The channel announces that it reports exposure ends.
constexpr int32_t k_channelExposureEnd = 0x2;

// The grabber's readout switches: 0x01001161 is 2 while the panel bins two by two, 1 while it
// reads every pixel; 0x01001261 selects the area readout (1) or the other (0).
constexpr int32_t k_binnedReadout = 2;
constexpr int32_t k_areaReadout = 1;
// 1 asks the grabber to report each exposure end with the frame, as its pipeline sees it.
constexpr int32_t k_pipelineEventOn = 1;

// A panel's memory: room for this many frames of its full readout, kept in granules.
constexpr int64_t k_memoryFrames = 64;
constexpr int64_t k_memoryGranule = 4096;
constexpr int64_t k_sampleBytes = 2;

struct fault_name {
  std::string_view name;
  panel_fault fault;
};
constexpr fault_name k_faultNames[] = {
    {"refuse", panel_fault::refuse},       {"silence", panel_fault::silence}, {"read", panel_fault::read_failure},
    {"write", panel_fault::write_failure}, {"echo", panel_fault::wrong_name}, {"bare", panel_fault::bare_name},
    {"overlong", panel_fault::long_reply},
};

std::optional<panel_fault> fault_of(std::string_view name) {
  const auto known = std::find_if(std::begin(k_faultNames), std::end(k_faultNames),
                                  [&](const fault_name& each) { return each.name == name; });
  if (known == std::end(k_faultNames)) return std::nullopt;
  return known->fault;
}

// One entry of ZYRA_SIM_PANEL_FAULTS: "TEXT:FAULT" for every line that begins with TEXT, or
// "TEXT#N:FAULT" for the N-th of them (1 the first).
parsed_setting<text_fault> parse_panel_fault(std::string_view entry) {
  parsed_setting<text_fault> given = parse_text_fault(entry);
  if (given.ok() && !fault_of(given.value->fault)) {
    return {.value = std::nullopt, .refusal = {setting_error::unknown_fault, std::string(entry)}};
  }
  return given;
}

// ZYRA_SIM_PANEL_FAULTS: the entries above, separated by ","; a malformed setting makes no fault.
void inject_faults(flat_panel_camera& camera, const std::string& text) {
  const auto faults = parse_setting_list<text_fault>(text, ',', parse_panel_fault);
  if (!faults.ok()) {
    report_refused_setting("ZYRA_SIM_PANEL_FAULTS", faults.refusal);
    return;
  }
  for (const text_fault& each : *faults.value) {
    camera.inject_nth(each.text, fault_of(each.fault).value_or(panel_fault::none), static_cast<int32_t>(each.nth));
  }
}

// ZYRA_SIM_PANEL_VALUES: "NAME=REPLY;..." makes the query of command NAME answer REPLY, as
// "SPX=SPX 0" or "DGS=DGS 4".
void set_replies(flat_panel_camera& camera, const std::string& text) {
  const auto values = parse_named_values(text);
  if (!values.ok()) {
    report_refused_setting("ZYRA_SIM_PANEL_VALUES", values.refusal);
    return;
  }
  for (const named_values& each : *values.value) {
    if (!each.values.empty()) camera.set_reply(each.name, each.values.front());
  }
}

// ZYRA_SIM_PANEL_EVENTS: "exposure-end" (also unset), "none" or "lost".
std::optional<panel_events> events_of(const std::string& text) {
  if (text.empty() || text == "exposure-end") return panel_events::exposure_end;
  if (text == "none") return panel_events::none;
  if (text == "lost") return panel_events::lost;
  report_refused_setting("ZYRA_SIM_PANEL_EVENTS", {setting_error::unknown_name, text});
  return std::nullopt;
}

// ZYRA_SIM_PANEL_MEMORY: "refused", or "FRAMES,BASE,FRAME BYTES,GRANULE" in place of the memory a
// panel with memory reports; unset: room for its frames of the full readout.
std::optional<panel_frame_memory> memory_of(const flat_panel_model& model, const std::string& text) {
  if (!model.memory) return std::nullopt;
  const panel_readout& area = model.geometry.area;
  const int64_t frameBytes = int64_t{area.full_width()} * area.full_height() * k_sampleBytes;
  panel_frame_memory memory{.words = {k_memoryFrames, 0, frameBytes, k_memoryGranule}};
  if (text.empty()) return memory;
  if (text == "refused") return panel_frame_memory{.refused = true};
  const std::vector<std::string_view> entries = setting_entries(text, ',');
  if (entries.size() != memory.words.size()) {
    report_refused_setting("ZYRA_SIM_PANEL_MEMORY", {setting_error::missing_separator, text});
    return memory;
  }
  panel_frame_memory given;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::optional<uint64_t> number = setting_number(entries[i], INT32_MAX);
    if (!number) {
      report_refused_setting("ZYRA_SIM_PANEL_MEMORY", {setting_number_error(entries[i], INT32_MAX), text});
      return memory;
    }
    given.words[i] = static_cast<int64_t>(*number);
  }
  return given;
}

}  // namespace

flat_panel_engine::flat_panel_engine(const engine_camera& camera, const flat_panel_model& model, panel_events events,
                                     std::optional<panel_frame_memory> memory, bool sendsFrames)
    : sim_camera_engine(camera),
      m_model(model),
      m_camera(model),
      m_events(events),
      m_memory(std::move(memory)),
      m_sendsFrames(sendsFrames) {}

// The panel's replies end with a carriage return on the line.
command_answer flat_panel_engine::answer(std::string_view line) {
  const panel_answer answer = m_camera.answer(line);
  if (answer.readFailure) return {.failure = k_serialReadFailure};
  if (answer.writeFailure) return {.failure = k_serialWriteFailure};
  if (!answer.reply.has_value()) return {};
  return {.reply = *answer.reply + "\r"};
}

std::optional<camera_frames> flat_panel_engine::frames(int32_t) const {
  panel_switches switches;
  {
    std::lock_guard guard(m_lock);
    const auto area = m_values.find(GRABITEM_01001261);
    const auto binning = m_values.find(GRABITEM_01001161);
    switches.area = area != m_values.end() && area->second == k_areaReadout;
    switches.binned = binning != m_values.end() && binning->second == k_binnedReadout;
  }
  const flat_panel_camera::frame_window window = m_camera.frame(switches);
  if (window.width < 1 || window.height < 1) return std::nullopt;
  return camera_frames{.width = window.width,
                       .height = window.height,
                       .bits = m_model.bits,
                       .binH = window.binH,
                       .binV = window.binV,
                       .x = window.x,
                       .y = window.y};
}

// The panel runs freely: the module emulates a software trigger by the frames that follow it.
camera_trigger flat_panel_engine::trigger() const {
  return m_sendsFrames ? camera_trigger::internal : camera_trigger::stopped;
}

void flat_panel_engine::describe_channel(grab_channel_info& info) const {
  info.feature_mask = static_cast<int32_t>(m_model.featureMask);
}

std::optional<int32_t> flat_panel_engine::camera_value(int32_t item) const {
  if (item == GRABITEM_CHANNEL_FLAGS) return m_events == panel_events::none ? 0 : k_channelExposureEnd;
  std::lock_guard guard(m_lock);
  const auto found = m_values.find(item);
  if (found == m_values.end()) return std::nullopt;
  return found->second;
}

// The grabber keeps what it is given; the readout switches and the pipeline's event change what
// it sends.
std::optional<int32_t> flat_panel_engine::set_camera_value(int32_t item, int32_t value) {
  std::lock_guard guard(m_lock);
  m_values[item] = value;
  return ZYRA_OK;
}

std::optional<double> flat_panel_engine::camera_real(int32_t item) const {
  std::lock_guard guard(m_lock);
  const auto found = m_reals.find(item);
  if (found == m_reals.end()) return std::nullopt;
  return found->second;
}

std::optional<int32_t> flat_panel_engine::set_camera_real(int32_t item, double value) {
  std::lock_guard guard(m_lock);
  m_reals[item] = value;
  return ZYRA_OK;
}

std::optional<int32_t> flat_panel_engine::camera_block(int32_t code, const grab_block& request) {
  if (request.item != GRABITEM_FRAME_MEMORY || code != GRABREQ_GETBLOCK) return std::nullopt;
  if (!m_memory || m_memory->refused) return ZYRAERR_NOTSUPPORT;
  if (request.data == nullptr || request.length < 0) return ZYRAERR_INVALIDPARAM;
  const auto room = static_cast<std::size_t>(request.length);
  std::memcpy(request.data, m_memory->words.data(), std::min(room, sizeof m_memory->words));
  return ZYRA_OK;
}

bool flat_panel_engine::reports_exposure_end() const {
  switch (m_events) {
    case panel_events::exposure_end:
      return true;
    case panel_events::lost:
      return false;
    case panel_events::none:
      break;
  }
  std::lock_guard guard(m_lock);
  const auto pipeline = m_values.find(GRABITEM_01800161);
  return pipeline != m_values.end() && pipeline->second == k_pipelineEventOn;
}

std::unique_ptr<sim_camera_engine> make_flat_panel_engine(const engine_camera& camera,
                                                          const engine_settings& settings) {
  const flat_panel_model* model = find_flat_panel_model(camera.modelText, camera.firmware);
  if (model == nullptr) model = find_flat_panel_model(camera.modelText);
  if (model == nullptr) return nullptr;
  const std::optional<panel_events> events = events_of(settings("ZYRA_SIM_PANEL_EVENTS"));
  const bool sendsFrames = settings("ZYRA_SIM_PANEL_FRAMES") != "stopped";
  auto engine = std::make_unique<flat_panel_engine>(camera, *model, events.value_or(panel_events::exposure_end),
                                                    memory_of(*model, settings("ZYRA_SIM_PANEL_MEMORY")), sendsFrames);
  inject_faults(engine->camera(), settings("ZYRA_SIM_PANEL_FAULTS"));
  set_replies(engine->camera(), settings("ZYRA_SIM_PANEL_VALUES"));
  return engine;
}

}  // namespace zyra::sim

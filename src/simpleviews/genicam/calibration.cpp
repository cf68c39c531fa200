/*
 * Follows the camera's sampling of background or shading data through one state word and runs the
 * commands around it. Choosing a mode sets the kind idle, the capture start sets it running, and
 * each poll then reads the camera's status text and advances the word. The poller is given that
 * poll as its look and the winding-up as its end. Winding up stops acquisition, restores the
 * corrections and marks data as stored only from the finished state. The rows below carry what
 * differs between the two kinds, so that both run through the same code.
 */
#include "simpleviews/genicam/calibration.h"

#include <optional>
#include <string_view>

#include "simpleviews/genicam/feature_tables.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

// Background and shading differ only in their names.
struct sampling_row {
  sampling_kind kind;
  int32_t captureMode;  // CAPTURE MODE of the sampling capture
  // High part of the state word, combined with a phase: 0x2000000 with running, 0x2, gives
  // 0x2000002 for a background sampling under way.
  uint32_t stateKind;
  const char* status;
  sampling_commands commands;
  const enum_feature& correction;
  calib_restore restore;
};

const sampling_row k_background{
    .kind = sampling_kind::background,
    .captureMode = propvalue::capture_mode::dark_calibration,
    .stateKind = sampling_state::background,
    .status = "BackgroundDataStatus",
    .commands = {.start = "BackgroundDataSamplingStart",
                 .abort = "BackgroundDataSamplingAbort",
                 .store = "BackgroundDataStoreCmd",
                 .load = "BackgroundDataLoadCmd"},
    .correction = genicam::background_subtraction,
    .restore = calib_restore::subtract,
};

const sampling_row k_shading{
    .kind = sampling_kind::shading,
    .captureMode = propvalue::capture_mode::shading_calibration,
    .stateKind = sampling_state::shading,
    .status = "ShadingDataStatus",
    .commands = {.start = "ShadingDataSamplingStart",
                 .abort = "ShadingDataSamplingAbort",
                 .store = "ShadingDataStoreCmd",
                 .load = "ShadingDataLoadCmd"},
    .correction = genicam::shading_correction,
    .restore = calib_restore::shading,
};

const sampling_row& row_of(sampling_kind kind) { return kind == sampling_kind::background ? k_background : k_shading; }

// Null for a capture mode that samples nothing; callers take that as no sampling.
const sampling_row* row_of_mode(int32_t capture_mode) {
  if (capture_mode == k_background.captureMode) return &k_background;
  if (capture_mode == k_shading.captureMode) return &k_shading;
  return nullptr;
}

// The status texts the camera moves through.
constexpr std::string_view k_statusOff = "Off";
constexpr std::string_view k_statusOn = "On";
constexpr std::string_view k_statusError = "Error";
constexpr std::string_view k_statusAborted = "Aborted";

// Drops the kind: 0x2000004 gives 0x4, finished. The word for no sampling, 0x1000001, gives 0x1,
// the same as idle.
constexpr uint32_t phase_of(uint32_t state) { return state & sampling_state::phase_mask; }

// Idle answers ended, so a look with no sampling chosen does not keep a watcher waiting. Aborted
// still answers running: the wait goes on until "Off" or "Error" turns it into failed.
int32_t answer_of(uint32_t phase) {
  if (phase == sampling_state::idle || phase == sampling_state::finished || phase == sampling_state::ended) {
    return sampling_ended;
  }
  if (phase == sampling_state::failed) return sampling_failed;
  return sampling_running;
}

calibration_poll poll_of(int32_t answer) {
  if (answer == sampling_ended) return calibration_poll::done;
  if (answer == sampling_failed) return calibration_poll::failed;
  return calibration_poll::running;
}

// The state after the camera reported `status`: "Off" ends a running sampling, and after any
// other state means the sampling failed; "Error" fails it, instead of leaving it watched for ever.
// "SamplingAndMaking", "Aborting", "Aborted" and texts not known here change nothing.
uint32_t advance(const sampling_row& row, uint32_t current, std::string_view status) {
  if (status == k_statusError) return row.stateKind | sampling_state::failed;
  if (status != k_statusOff) return current;
  // The kind must match as well as the phase. For background, "Off" turns 0x2000002 into
  // 0x2000004, finished, but an aborted 0x2000008 into 0x2000010, failed.
  const bool was_running = current == (row.stateKind | sampling_state::running);
  return row.stateKind | (was_running ? sampling_state::finished : sampling_state::failed);
}

// A command that the camera reports with any other access counts as absent, as does one it does
// not know.
bool has_write_only_command(grabbase3& grabber, const char* name) {
  feature_description description;
  return genicam_feature_info(grabber, name, feature_type::command, description) &&
         description.access == feature_mode::write_only;
}

}  // namespace

sampling_commands commands_of(sampling_kind kind) { return row_of(kind).commands; }

genicam_calibration::genicam_calibration(grabbase3& grabber, calibration_view& view)
    : m_grabber(grabber),
      m_view(view),
      m_poller([this] { return poll_of(poll_status()); }, [this](calibration_poll) { finish(); },
               poller_stop::poll_and_finish) {}

// The view stops watching in its own destructor, while it can still be called; here the thread is
// only joined.
genicam_calibration::~genicam_calibration() { m_poller.cancel(); }

// Overwrites whatever phase was there, so the result of an earlier sampling is gone from the state
// word; the stored flags stay.
void genicam_calibration::select_mode(int32_t capture_mode) {
  const sampling_row* row = row_of_mode(capture_mode);
  std::lock_guard<std::mutex> held(m_stateLock);
  m_calibState = row != nullptr ? row->stateKind | sampling_state::idle : sampling_state::none;
}

void genicam_calibration::begin_sampling(sampling_kind kind) {
  std::lock_guard<std::mutex> held(m_stateLock);
  m_calibState = row_of(kind).stateKind | sampling_state::running;
}

void genicam_calibration::mark_aborted(sampling_kind kind) {
  std::lock_guard<std::mutex> held(m_stateLock);
  m_calibState = row_of(kind).stateKind | sampling_state::aborted;
}

uint32_t genicam_calibration::state() const {
  std::lock_guard<std::mutex> held(m_stateLock);
  return m_calibState;
}

void genicam_calibration::mark_stored(sampling_kind kind) {
  std::lock_guard<std::mutex> held(m_stateLock);
  (kind == sampling_kind::background ? m_backgroundStored : m_shadingStored) = true;
}

bool genicam_calibration::has_stored(sampling_kind kind) const {
  std::lock_guard<std::mutex> held(m_stateLock);
  return kind == sampling_kind::background ? m_backgroundStored : m_shadingStored;
}

// The status read goes to the camera without the lock; the state is advanced and stored under it
// from what it holds then, so an abort that came meanwhile is judged as an abort.
uint32_t genicam_calibration::poll_phase() {
  // Outside a calibration the last phase stands. Looking again would be wrong after the end, since
  // a second "Off" would turn finished into failed.
  if (!m_view.is_calibrating()) return phase_of(state());
  const sampling_row* row = row_of_mode(m_view.capture_mode());
  std::optional<feature_text> status;
  if (row != nullptr) {
    feature_text read{};
    // A failed read leaves the status empty and the state as it was, so the next look can try
    // again.
    if (genicam_get_enum(m_grabber, row->status, read)) status = read;
  }
  std::lock_guard<std::mutex> held(m_stateLock);
  if (row == nullptr) {
    m_calibState = sampling_state::none;
  } else if (status.has_value()) {
    m_calibState = advance(*row, m_calibState, text_of(*status));
  }
  return phase_of(m_calibState);
}

int32_t genicam_calibration::poll_status() { return answer_of(poll_phase()); }

void genicam_calibration::restore_corrections() {
  for (const sampling_row* row : {&k_background, &k_shading}) {
    // Taking the note also clears it, so a second call sends nothing more to the camera.
    if (m_view.take_restore(row->restore)) genicam_set_enum(m_grabber, row->correction.name, "On");
  }
}

void genicam_calibration::finish() {
  genicam_execute(m_grabber, "AcquisitionStop");
  // Done before the check for a calibration, so corrections that were switched off come back even
  // when none is running any more.
  restore_corrections();
  if (!m_view.is_calibrating()) return;
  // Cleared before the owner hears of the stop, and from here on polls leave the state word alone.
  m_view.end_calibrating();
  for (const sampling_row* row : {&k_background, &k_shading}) {
    bool sampled = false;
    {
      std::lock_guard<std::mutex> held(m_stateLock);
      // The word holds one kind, so at most one row matches. A failed or aborted sampling matches
      // none and leaves the stored flags unchanged.
      sampled = m_calibState == (row->stateKind | sampling_state::finished);
      if (sampled) (row->kind == sampling_kind::background ? m_backgroundStored : m_shadingStored) = true;
    }
    // Outside the lock, because the view asks the camera here. The flag is set first, so the
    // rebuild below already sees the new data.
    if (sampled) m_view.reread_correction(row->kind);
  }
  m_view.refresh_corrections();
  m_view.report_capture_stopped();
}

bool genicam_calibration::get_status(sampling_kind kind, feature_text& status) {
  return genicam_get_enum(m_grabber, row_of(kind).status, status);
}

bool genicam_calibration::run_command(sampling_kind kind, const char* command, bool wait) {
  if (!genicam_execute(m_grabber, command)) return false;
  if (!wait) return true;
  const sampling_row& row = row_of(kind);
  const bool is_abort = std::string_view(command) == row.commands.abort;
  // An engaged false ends the wait as a failure, while an empty answer means look again. A status
  // that cannot be read fails at once.
  auto look = [&]() -> std::optional<bool> {
    feature_text status{};
    if (!get_status(kind, status)) return false;
    const std::string_view text = text_of(status);
    if (text == k_statusError) return false;
    if (is_abort ? text == k_statusAborted : (text == k_statusOff || text == k_statusOn)) return true;
    return std::nullopt;
  };
  const uint32_t limit = is_abort ? abort_wait_limit_ms : command_wait_limit_ms;
  // No answer within the limit counts as failure: 10 s for an abort, 60 s for the other commands.
  return poll_until(look, calibration_poll_interval_ms, limit).value_or(false);
}

// A sampling that could be started but not aborted is not offered, so both commands must be there
// and write-only.
bool genicam_calibration::has_sampling(sampling_kind kind) {
  const sampling_commands& commands = row_of(kind).commands;
  feature_description start;
  feature_description abort;
  if (!genicam_feature_info(m_grabber, commands.start, feature_type::command, start)) return false;
  if (!genicam_feature_info(m_grabber, commands.abort, feature_type::command, abort)) return false;
  return start.access == feature_mode::write_only && abort.access == feature_mode::write_only;
}

bool genicam_calibration::has_store(sampling_kind kind) {
  return has_write_only_command(m_grabber, row_of(kind).commands.store);
}

bool genicam_calibration::has_load(sampling_kind kind) {
  return has_write_only_command(m_grabber, row_of(kind).commands.load);
}

}  // namespace zyra

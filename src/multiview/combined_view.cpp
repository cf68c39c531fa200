// Construction of the combined camera: the two cameras become its sub-views, its identity is joined
// from theirs, and the model chooses how their images come together.
#include "multiview/combined_view.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/model_match.h"
#include "base/module_context.h"
#include "multiview/frame_assembly.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"

namespace zyra {
namespace {

constexpr const char* k_vendor = "Vantrel";

// The colour layout that the side-by-side pair's cameras are told: each reads its own half.
constexpr uint32_t k_colourLayoutSecond = 1;
constexpr uint32_t k_colourLayoutFirst = 2;

// Frame-event modes of the two cameras while both act: the first reports, the second follows.
constexpr int32_t k_eventModeFirst = 1;
constexpr int32_t k_eventModeSecond = 2;
constexpr int32_t k_eventModeAlone = 0;

// Synchroniser flags: both cameras' numbers are matched, and a drop skips a combined frame.
constexpr uint32_t k_frameFlagsMatchNumbers = 0x03;
constexpr uint32_t k_softTriggerSyncOn = 0x01;

// First match wins; the last row takes every other model.
constexpr combine_traits k_combineModes[] = {
    {.pattern = "Z50116-10B*",
     .mode = combine_mode::private_frames_1394,
     .identityFromFirst = true,
     .softTriggerSync = true,
     .privateFrames = true,
     .frameWorker = true,
     .countsFrameNumbers = true,
     .numberWrap = number_wraps::wide,
     .exposureEndWithFrame = 0},
    {.pattern = "Z50117-50B*",
     .mode = combine_mode::private_frames_rows,
     .identityFromFirst = false,
     .softTriggerSync = false,
     .privateFrames = true,
     .frameWorker = true,
     .countsFrameNumbers = true,
     .numberWrap = number_wraps::narrow,
     .exposureEndWithFrame = 1},
    {.pattern = "Z50117-22CU",
     .mode = combine_mode::shared_frames,
     .identityFromFirst = false,
     .softTriggerSync = false,
     .privateFrames = false,
     .frameWorker = true,
     .countsFrameNumbers = false,
     .numberWrap = number_wraps::shared,
     .exposureEndWithFrame = 1},
    {.pattern = "",
     .mode = combine_mode::two_streams,
     .identityFromFirst = false,
     .softTriggerSync = false,
     .privateFrames = false,
     .frameWorker = false,
     .countsFrameNumbers = false,
     .numberWrap = 0,
     .exposureEndWithFrame = -1},
};

// The one model of the two-stream mode that captures straight into the host's frames.
constexpr std::string_view k_directCaptureModel = "Z50117-22C";

constexpr std::string_view k_serialPrefix = "S/N: ";

std::string read_text(viewbase& view, int32_t id, int32_t size) {
  std::string text(static_cast<size_t>(size), '\0');
  view.get_devicestring(id, text.data(), size).ignore();  // a failed read leaves what it wrote
  text.resize(std::strlen(text.c_str()));
  return text;
}

// A serial number's "/" part names the half of the camera; both halves share the number.
std::string_view serial_without_part(std::string_view text) {
  if (!text.starts_with(k_serialPrefix)) return text;
  const size_t slash = text.find('/', k_serialPrefix.size());
  return slash == std::string_view::npos ? text : text.substr(0, slash);
}

void copy_cut(std::string_view text, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return;
  const size_t length = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

}  // namespace

viewmulti::viewmulti(std::unique_ptr<viewbase> first, std::unique_ptr<viewbase> second, int32_t kind)
    : m_combineKind(kind) {
  m_frameEvent.set_manualreset(true);
  m_frameEvent.create();
  m_eventMutex.create();
  m_readyMutex.create();
  m_tableMutex.create();
  m_directMutex.create();
  m_sideGatherMutex.create();
  build_property_table().ignore();  // the catalogue is built in; a table that cannot grow is the platform's
  m_views[0].subview = std::move(first);
  m_views[1].subview = std::move(second);
  for (subview_entry& entry : m_views)
    entry.adapter = std::make_unique<callback_fromview_viewmulti>(*this, *entry.subview);
  link_subviews();
  fill_identity_texts();
  choose_combine_mode();
  m_syncExposureSupported = subview(0).supports_syncexposure() && subview(1).supports_syncexposure();
  probe_trigger_sync();
  set_frameevent_modes(0);
  if (m_traits->exposureEndWithFrame >= 0) {
    m_exposureEndWithFrame = m_traits->exposureEndWithFrame != 0;
  } else {
    for (subview_entry& entry : m_views) entry.subview->set_captureflag(true).ignore();  // a camera without it is fine
  }
  if (!subview(0).supports_recording() || !subview(1).supports_recording())
    m_moduleOptions.set(module_option::no_recording);
}

// The worker goes first, since its jobs reach the cameras; each camera goes before its adapter,
// since its stop still reports to it.
viewmulti::~viewmulti() {
  stop_pipelink();
  stop_worker();
  for (subview_entry& entry : m_views) {
    entry.subview.reset();
    entry.adapter.reset();
  }
  m_privateFrames.reset();
}

void viewmulti::link_subviews() {
  for (subview_entry& entry : m_views) entry.subview->m_parentView = this;
  m_releaseOnStop = subview(0).needs_releaseonstop();
  m_activeView = nullptr;
  const int32_t level = std::max(module_context::get().api_level(), k_minimumApiLevel);
  m_apiLevel = level;
  for (subview_entry& entry : m_views) entry.subview->m_apiLevel = level;
}

void viewmulti::fill_identity_texts() {
  make_identity_text(ZYRASTR_BUS, m_bus.data(), static_cast<int32_t>(m_bus.size()));
  make_identity_text(ZYRASTR_CAMERAID, m_cameraId.data(), static_cast<int32_t>(m_cameraId.size()));
  make_identity_text(ZYRASTR_MODEL, m_model.data(), static_cast<int32_t>(m_model.size()));
  make_identity_text(ZYRASTR_CAMERAVERSION, m_cameraVersion.data(), static_cast<int32_t>(m_cameraVersion.size()));
  make_identity_text(ZYRASTR_DRIVERVERSION, m_driverVersion.data(), static_cast<int32_t>(m_driverVersion.size()));
  constexpr int32_t k_text0109 = 0x04000109;
  make_identity_text(k_text0109, m_text0109Buffer.data(), static_cast<int32_t>(m_text0109Buffer.size()));
  m_textBus = m_bus.data();
  m_textCameraId = m_cameraId.data();
  m_textModel = m_model.data();
  m_textCameraVersion = m_cameraVersion.data();
  m_textDriverVersion = m_driverVersion.data();
  m_text0109 = m_text0109Buffer.data();
  m_textVendor = k_vendor;
}

// Equal texts stay as they are; two serial numbers of one camera pair lose their "/" parts; any
// other difference joins the texts with "+", the first camera's whole when it fits.
void viewmulti::make_identity_text(int32_t id, char* buffer, int32_t size) {
  constexpr int32_t k_readBytes = 256;
  const bool serial = id == ZYRASTR_CAMERAID;
  std::string first = read_text(subview(0), id, size);
  const std::string common(serial ? serial_without_part(first) : std::string_view(first));
  bool agree = true;
  std::vector<std::string> others;
  for (size_t index = 1; index < m_views.size(); ++index) {
    others.push_back(read_text(*m_views[index].subview, id, k_readBytes));
    if (!agree) continue;
    std::string_view other = others.back();
    if (other == common) continue;
    if (serial && other.starts_with(k_serialPrefix)) {
      std::string_view number = serial_without_part(other);
      number = number.substr(0, number.find('*'));
      if (number == common) continue;
    }
    agree = false;
  }
  if (agree) {
    copy_cut(common, buffer, size);
    return;
  }
  std::string joined = first;
  for (std::string_view other : others) {
    if (serial && other.starts_with(k_serialPrefix)) other.remove_prefix(k_serialPrefix.size());
    joined += '+';
    joined += other;
  }
  copy_cut(joined, buffer, size);
}

void viewmulti::choose_combine_mode() {
  const std::string_view model = m_model.data();
  for (const combine_traits& row : k_combineModes) {
    if (!row.pattern.empty() && !match_model_pattern(model, row.pattern)) continue;
    m_traits = &row;
    break;
  }
  if (m_traits->mode == combine_mode::private_frames_rows) {
    subview(1).apply_moduleoptions(k_colourLayoutSecond).ignore();  // a camera that keeps its layout reads it whole
    subview(0).apply_moduleoptions(k_colourLayoutFirst).ignore();
  }
  m_directCapture = m_traits->mode == combine_mode::two_streams && model == k_directCaptureModel;
  if (m_traits->privateFrames) m_privateFrames = std::make_unique<framebuf>();
  if (m_traits->frameWorker || m_directCapture) start_worker();
  if (m_traits->countsFrameNumbers) m_frameFlags |= k_frameFlagsMatchNumbers;
  if (m_traits->softTriggerSync) m_softTriggerSync |= k_softTriggerSyncOn;
  for (subview_entry& entry : m_views) entry.counters.number_wrap = m_traits->numberWrap;
}

// Level triggering keeps the cameras together only when both take a software trigger and the first
// can lead the second; otherwise each camera is triggered on the edge without synchronous exposure.
void viewmulti::probe_trigger_sync() {
  const bool level =
      subview(0).supports_softwaretrigger() && subview(1).supports_softwaretrigger() && subview(0).query_subview_flag();
  m_edgeTrigger = !level;
  if (m_edgeTrigger)
    for (subview_entry& entry : m_views) entry.subview->reset_syncexposure();
}

void viewmulti::set_frameevent_modes(int32_t view) {
  const bool both = view == 0;
  subview(0)
      .set_frameeventmode(both ? k_eventModeFirst : k_eventModeAlone)
      .ignore();  // a camera without modes reports each frame
  subview(1).set_frameeventmode(both ? k_eventModeSecond : k_eventModeAlone).ignore();
}

void viewmulti::select_active_view(int32_t view) {
  viewbase& first = subview(0);
  viewbase& second = subview(1);
  if (view == 1) {
    m_activeView = &first;
    first.m_companion = &second;
    second.m_companion = nullptr;
  } else if (view == 2) {
    m_activeView = &second;
    first.m_companion = nullptr;
    second.m_companion = &first;
  } else {
    m_activeView = nullptr;
    first.m_companion = nullptr;
    second.m_companion = nullptr;
  }
  set_frameevent_modes(m_activeView == nullptr ? 0 : view);
  if (const uint32_t type = m_datatype.load(); type != 0)
    set_datatype(type).ignore();  // a camera that refuses keeps its own
}

int32_t viewmulti::active_subview_index() const {
  for (size_t index = 0; index < m_views.size(); ++index)
    if (m_activeView != nullptr && m_views[index].subview.get() == m_activeView) return static_cast<int32_t>(index);
  return k_bothCameras;
}

namespace {

// Camera 1 of the side-by-side pair reads alone at 2x2 binning, or at full resolution through an
// 8-row band that starts inside its upper half.
constexpr int32_t k_firstAloneBinning = 2;
constexpr int32_t k_bandRows = 8;
constexpr int32_t k_bandFirstRow = 8;
constexpr int32_t k_bandLastRow = 1336;

}  // namespace

void viewmulti::select_view_by_readout() {
  if (mode() != combine_mode::private_frames_rows) return;
  const std::optional<int32_t> binning = readable_int(m_properties, prop_index::binning);
  const std::optional<int32_t> rows = readable_int(m_properties, prop_index::subarray_vsize);
  const std::optional<int32_t> top = readable_int(m_properties, prop_index::subarray_vpos);
  const bool band = readable_int(m_properties, prop_index::subarray_mode) == propvalue::off_on::on &&
                    rows == k_bandRows && top.has_value() && *top >= k_bandFirstRow && *top <= k_bandLastRow;
  const bool firstAlone = binning == k_firstAloneBinning || (binning == 1 && band);
  // A write that leaves the choice as it was leaves the cameras' data type too: applying the pair's
  // again would undo what the write changed in them, such as their bits per channel.
  const int32_t wanted = firstAlone ? 1 : 0;
  if (active_subview_index() + 1 == wanted) return;
  select_active_view(wanted);
}

result viewmulti::set_activeview(zyra_property* property, double value) {
  if (!property->is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property->is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  if (static_cast<int32_t>(property->get_value()) == static_cast<int32_t>(value) &&
      !property->get_attribute2().has(prop_attr2::write_unchanged))
    return ZYRA_OK;
  if (property->get_id() != prop_id::active_view_index) return ZYRAERR_NOTSUPPORT;
  // While a back-focus calibration runs camera 2 alone the value waits for its stop, which selects by it.
  if (!captures_alone()) select_active_view(static_cast<int32_t>(value));
  property->set_value(value);
  return ZYRA_OK;
}

viewbase* viewmulti::get_subview(int32_t index) {
  if (index < 0 || index >= k_viewCount) return nullptr;
  return m_views[static_cast<size_t>(index)].subview.get();
}

// The pair is a camera only when both cameras are: a camera's refusal is the pair's answer.
result viewmulti::verify_device() {
  for (subview_entry& entry : m_views) {
    const result verified = entry.subview->verify_device();
    if (verified.failed() || verified.code() == ZYRAERR_NONE) return verified;
  }
  return ZYRA_OK;
}

// The 1394 pair's remote-control pipe is always a master pipe with a receiver.
result viewmulti::open_pipelink(int32_t kind) {
  constexpr int32_t k_masterWithReceiver = 1;
  if (mode() == combine_mode::private_frames_1394 && kind < 0) kind = k_masterWithReceiver;
  return viewbase::open_pipelink(kind);
}

}  // namespace zyra

// The view base: construction and destruction, open and close, identity texts, the latest-frame
// bookkeeping and the default answer of every operation a driver does not provide.
#include "viewcore/view_base.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/module_context.h"
#include "base/whole_number.h"
#include "frames/frame_copier.h"
#include "frames/image_format.h"
#include "viewcore/device_values.h"
#include "viewcore/value_texts.h"
#include "viewcore/xml_overrides.h"

namespace zyra {
namespace {

// The least API level of a view; driver constructors may raise it.
constexpr int32_t least_view_api_level = 220;
// The record layout a new view assumes until a record file tells it otherwise.
constexpr uint32_t initial_record_alignment = 8;

// Device strings that no member holds.
constexpr int32_t text_id_api_version = 0x04000108;
constexpr int32_t text_id_required_version = 0x0400010A;

struct device_text_row {
  int32_t id;
  const char* viewbase::*member;
};
constexpr device_text_row device_text_rows[] = {
    {.id = ZYRASTR_BUS, .member = &viewbase::m_textBus},
    {.id = ZYRASTR_CAMERAID, .member = &viewbase::m_textCameraId},
    {.id = ZYRASTR_VENDOR, .member = &viewbase::m_textVendor},
    {.id = ZYRASTR_MODEL, .member = &viewbase::m_textModel},
    {.id = ZYRASTR_CAMERAVERSION, .member = &viewbase::m_textCameraVersion},
    {.id = ZYRASTR_DRIVERVERSION, .member = &viewbase::m_textDriverVersion},
    {.id = 0x04000107, .member = &viewbase::m_textModuleVersion},
    {.id = 0x04000109, .member = &viewbase::m_text0109},
    {.id = 0x0400010B, .member = &viewbase::m_text010B},
    {.id = 0x0400010C, .member = &viewbase::m_text010C},
    {.id = 0x0400010D, .member = &viewbase::m_text010D},
    {.id = 0x0400010E, .member = &viewbase::m_text010E},
    {.id = 0x04000110, .member = &viewbase::m_text0110},
    {.id = 0x04000111, .member = &viewbase::m_text0111},
    {.id = 0x04000112, .member = &viewbase::m_text0112},
    {.id = 0x04000113, .member = &viewbase::m_text0113},
    {.id = 0x0400012C, .member = &viewbase::m_text012C},
};

// Copies `text` with its terminator, cut to `size` bytes and terminated when cut.
void copy_text_cut(std::string_view text, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return;
  const size_t room = static_cast<size_t>(size) - 1;
  const size_t length = std::min(text.size(), room);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

// "3.10" for level 310: the hundreds, then the tens, and a trailing 0.
std::string api_version_text(int32_t level) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%1d0", level / 100, (level % 100) / 10);
  return text;
}

// Up to four decimal numbers of a version text; any other character ends a number.
std::array<int32_t, 4> version_numbers(std::string_view text) {
  std::array<int32_t, 4> numbers{};
  size_t found = 0;
  size_t i = 0;
  while (i < text.size() && found < numbers.size()) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (error != std::errc{}) value = 0;  // a number too long for 32 bits counts as 0
    numbers[found++] = value;
    i = static_cast<size_t>(end - text.data());
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;  // the rest of an overlong number
  }
  return numbers;
}

// What the XML overrides need of the view: its effective properties by name, and sets that reach
// the driver as the module's own requests.
class view_override_target : public override_target {
 public:
  explicit view_override_target(viewbase& view) : m_view(view) {}
  zyra_property* find_propertybyname(std::string_view name) override { return m_view.find_effective_byname(name); }
  result prop_setgetvalue(zyra_property& property, double& value) override {
    return m_view.prop_setgetvalue(property.get_id(), value, 0, true);
  }

 private:
  viewbase& m_view;
};

}  // namespace

// ---- Construction and destruction ----

viewbase::viewbase()
    : m_textModuleVersion(module_context::get().version_text().c_str()),
      m_apiLevel(std::max(module_context::get().api_level(), least_view_api_level)),
      m_copier(std::make_unique<framecopier>()) {
  recfile_set_alignment(m_recordLayout, initial_record_alignment);
  m_viewMutex.create();
  m_latestFrameMutex.create();
}

// The pipe is stopped by the most derived destructor already; the table, the copier and the
// per-frame tables go with their owners.
viewbase::~viewbase() { m_pipeLink.reset(); }

std::unique_ptr<zyra_property> viewbase::new_propcmd(const zyra_propdef& description) {
  auto property = std::make_unique<zyra_propcmd>();
  const auto type = flags<prop_attr>::from_word(static_cast<uint32_t>(propkind_type(description.kind)));
  property->describe(description.name, description.group, description.id, static_cast<int32_t>(description.level), type,
                     propkind_unit(description.kind), propkind_valuetexts(description.kind));
  return property;
}

std::unique_ptr<zyra_property> viewbase::new_empty_propcmd() { return std::make_unique<zyra_propcmd>(); }

void viewbase::set_overridexml(const qXml* document) { m_overrideXml = document; }

// ---- Open and close ----

result viewbase::open(callback_fromview* owner) {
  // A host's property request waits while the table is rebuilt.
  sync_lock lock(m_viewMutex);
  m_state.set(view_state::open);
  m_opening = true;
  m_latestFrame.store(-1, std::memory_order_relaxed);
  m_latestDataFrame.store(-1, std::memory_order_relaxed);
  if (result listed = init_propertylist(); listed.failed()) {
    // The camera object keeps a refused view closed.
    m_state.clear(view_state::open);
    return listed;
  }
  m_owner = owner;
  m_keptOverrides = kept_overrides();
  if (m_overrideXml != nullptr) apply_propertyoverrides(open_override_point.data()).ignore();  // nothing reported
  // Writable properties with a default start with it as their requested value, unless an
  // override has made them constant.
  m_properties.apply_requested_defaults();
  commit_properties().ignore();    // always succeeds
  update_capabilities().ignore();  // the older calls' words are a driver's extra; the view is open
  return ZYRA_OK;
}

result viewbase::finish_open() { return ZYRA_OK; }
result viewbase::prepare_close(bool) { return ZYRA_OK; }

// The property objects stay, so that the view can be opened again.
result viewbase::close(bool) {
  sync_lock lock(m_viewMutex);
  m_effective.release();
  m_state.clear(view_state::open);
  return ZYRA_OK;
}

bool viewbase::is_open(bool, const void*) { return m_state.has(view_state::open); }

result viewbase::handle_privatemessage(const zyraparam& request) {
  switch (request.code) {
    case ZYRAFN_VIEW_RELOADBACKFOCUS:
      return apply_backfocus_banks();
    case ZYRAFN_VIEW_COMMITPROPERTIES:
      // The caller goes on to its own handling of the request.
      commit_properties().ignore();
      return ZYRAERR_UNKNOWNMSGID;
    default:
      return ZYRAERR_UNKNOWNMSGID;
  }
}

result viewbase::commit_properties() {
  sync_lock lock(m_viewMutex);
  for (const effective_entry& entry : m_effective) {
    zyra_property* property = m_properties.host(static_cast<size_t>(entry.index));
    if (property == nullptr) continue;
    property->commit();
    if (property->get_attribute2().has(prop_attr2::view_elements)) m_properties.commit_elements(*property);
  }
  return ZYRA_OK;
}

result viewbase::apply_propertyoverrides(const char* point) {
  if (m_overrideXml == nullptr || point == nullptr) return ZYRA_OK;
  view_override_target target(*this);
  m_keptOverrides = zyra::apply_propertyoverrides(*m_overrideXml, point, target);
  // A later override's value went through its setter, whose update may have published the
  // camera's own attributes over the overrides before it.
  m_keptOverrides.reapply(target);
  return ZYRA_OK;
}

const char* viewbase::get_requiredversion() { return m_textRequiredVersion; }

// ---- Identity texts and error texts ----

result viewbase::get_devicestring(int32_t id, char* buffer, int32_t size) {
  if (id == text_id_api_version) {
    copy_text_cut(api_version_text(m_apiLevel), buffer, size);
    return ZYRA_OK;
  }
  if (id == text_id_required_version) {
    const char* required = get_requiredversion();
    copy_text_cut(required != nullptr ? required : "", buffer, size);
    return ZYRA_OK;
  }
  const auto row = std::find_if(std::begin(device_text_rows), std::end(device_text_rows),
                                [id](const device_text_row& r) { return r.id == id; });
  if (row == std::end(device_text_rows)) return ZYRAERR_UNKNOWNSTRID;
  const char* text = this->*(row->member);
  if (text == nullptr) return ZYRAERR_NOTSUPPORT;
  copy_text_cut(text, buffer, size);
  return ZYRA_OK;
}

result viewbase::get_errortext(int32_t code, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return ZYRA_OK;
  if (code == ZYRAERR_RUNTIMEVERSION) {
    const char* required = get_requiredversion();
    char text[256];
    std::snprintf(text, sizeof text, "Required runtime version is %s or newer!", required != nullptr ? required : "");
    copy_text_cut(text, buffer, size);
  } else {
    copy_text_cut(error_text(code), buffer, size);
  }
  return ZYRA_OK;
}

// The base knows only "VER"; a driver's commands come first.
result viewbase::exec_textcommand(const char* command, char* reply, int32_t reply_size) {
  if (command == nullptr) return ZYRAERR_NONE;
  const std::string_view asked(command);
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  if (asked.size() != 3 || upper(asked[0]) != 'V' || upper(asked[1]) != 'E' || upper(asked[2]) != 'R')
    return ZYRAERR_NONE;
  const std::string_view version = m_textModuleVersion != nullptr ? m_textModuleVersion : "";
  if (reply != nullptr && reply_size > 0) {
    if (version.size() < static_cast<size_t>(reply_size))
      copy_text_cut(version, reply, reply_size);
    else
      reply[0] = '\0';  // a reply buffer too small for the version gets an empty text
  }
  return ZYRA_OK;
}

module_version parse_required_version(std::string_view text) {
  constexpr int64_t k_radix = 10;
  std::array<int32_t, 3> numbers{};
  size_t part = 0;
  for (const char c : text) {
    if (c == '\0') break;
    if (c >= '0' && c <= '9') {
      numbers[part] = saturated_int(numbers[part] * k_radix + (c - '0'));
      continue;
    }
    if (++part == numbers.size()) break;
  }
  return {.major = numbers[0], .minor = numbers[1], .build = numbers[2]};
}

bool viewbase::is_moduleversion_atleast(const module_version& required) {
  const std::array<int32_t, 4> module = version_numbers(m_textModuleVersion != nullptr ? m_textModuleVersion : "");
  if (module[0] != required.major) return module[0] > required.major;
  const int32_t minor = module[1] % 100;
  if (minor != required.minor) return minor > required.minor;
  return module[3] >= required.build;
}

bool viewbase::is_model_z6106_or_z50116(const char* model) {
  if (model == nullptr) return false;
  const std::string_view text(model);
  return text.starts_with("Z6106-") || text.starts_with("Z50116-");
}

// ---- Answers of the members ----

bool viewbase::supports_userbuffers() { return m_userBuffers; }
bool viewbase::needs_releaseonstop() { return m_releaseOnStop; }
int32_t viewbase::get_recordframes_min() { return m_recordFramesMin; }
int32_t viewbase::get_seqframes_min() { return m_seqFramesMin; }
int32_t viewbase::get_seqframes_extra() { return m_seqFramesExtra; }
int32_t viewbase::get_snapframes_extra() { return m_snapFramesExtra; }
bool viewbase::has_deviceexposureevent() { return m_optionBits.has(view_option_bit::device_exposure_event); }
bool viewbase::is_keeppriority() { return m_optionBits.has(view_option_bit::keep_priority); }
void viewbase::set_keeppriority(bool on) { m_optionBits.set(view_option_bit::keep_priority, on); }
void viewbase::set_framecount(int32_t frames) { m_frameCount = frames; }
void viewbase::set_bufferlayout(int32_t frames_in_tables, int32_t bundle) {
  m_bufferLayoutA = frames_in_tables;
  m_bufferLayoutB = bundle;
}
int32_t viewbase::get_pixelbits_container(int32_t bits) { return bits <= 8 ? 8 : 16; }
result viewbase::get_emulationinterval(double& seconds) {
  seconds = 0;
  return ZYRA_OK;
}
bool viewbase::supports_recording() { return !m_moduleOptions.has(module_option::no_recording); }
int32_t viewbase::get_latestframeindex(int32_t) { return -1; }

// A transposed image exchanges the region's width and height.
result viewbase::get_orientedsize(const imageformat& format, const frameregion& region, int32_t& width,
                                  int32_t& height) {
  if ((format.code & pixelcode::transposed) != 0) {
    width = region.height;
    height = region.width;
  } else {
    width = region.width;
    height = region.height;
  }
  return ZYRA_OK;
}

// ---- Latest frame ----

result viewbase::set_latestframe(viewbase*, int32_t index, const uint8_t*) {
  sync_lock lock(m_latestFrameMutex);
  m_latestFrame.store(index, std::memory_order_release);
  return ZYRA_OK;
}
result viewbase::set_latestframe_direct(int32_t index, const uint8_t*) {
  sync_lock lock(m_latestFrameMutex);
  m_latestFrame.store(index, std::memory_order_release);
  return ZYRA_OK;
}
int32_t viewbase::get_latestframe(bool locked) {
  if (m_state.has(view_state::latest_unavailable)) return -1;
  if (!locked) return m_latestFrame.load(std::memory_order_acquire);
  sync_lock lock(m_latestFrameMutex);
  return m_latestFrame.load(std::memory_order_acquire);
}
void viewbase::reset_latestframe() { m_latestFrame.store(-1, std::memory_order_release); }
result viewbase::set_latestdataframe(viewbase*, int32_t index, const uint8_t*) {
  m_latestDataFrame.store(index, std::memory_order_release);
  return ZYRA_OK;
}
int32_t viewbase::get_latestdataframe() { return m_latestDataFrame.load(std::memory_order_acquire); }
void viewbase::reset_latestdataframe() { m_latestDataFrame.store(-1, std::memory_order_release); }

// ---- Change groups ----

result viewbase::update_properties() {
  sync_lock lock(m_viewMutex);
  const bool stale = m_capabilitiesStale.exchange(false, std::memory_order_acq_rel);
  if (stale) update_capabilities().ignore();  // as at open
  const group_changes due = m_changes.peek();
  const bool rewrites = stale || m_opening || m_update.m_updateEnable || !due.values.none() || !due.attributes.none();
  const result updated = apply_property_changes(m_changes, m_update, m_properties, *this);
  // The group updaters publish the camera's own ranges and defaults again; the site's overrides
  // hold over them. An update with nothing to do has rewritten nothing.
  if (rewrites && !m_keptOverrides.empty()) {
    view_override_target target(*this);
    m_keptOverrides.reapply(target);
  }
  return updated;
}
// Its one caller, the value read, holds the view mutex already.
result viewbase::update_properties_for_read() {
  const bool settled = std::exchange(m_settledRead, false);
  const change_marks marks{.changes = m_changeCount.load(std::memory_order_acquire), .raises = m_changes.raise_count()};
  const group_changes due = m_changes.peek();
  const bool idle = !m_capabilitiesStale.load(std::memory_order_acquire) && !m_opening && !m_update.m_updateEnable &&
                    due.values.none() && due.attributes.none();
  if (settled && idle && m_settledMarks == marks) return ZYRA_OK;
  const result updated = update_properties();
  // Marks taken before the update: whatever counts while it runs makes the next read update again.
  if (settled && updated.succeeded())
    m_settledMarks = marks;
  else
    m_settledMarks.reset();
  return updated;
}
void viewbase::refresh_stale_capabilities() {
  if (!m_capabilitiesStale.load(std::memory_order_acquire)) return;
  sync_lock lock(m_viewMutex);
  if (m_capabilitiesStale.exchange(false, std::memory_order_acq_rel)) update_capabilities().ignore();  // as at open
}
void viewbase::lock_view() { m_viewMutex.lock(); }
void viewbase::unlock_view() { m_viewMutex.unlock(); }
void viewbase::lock_latestframe() { m_latestFrameMutex.lock(); }
void viewbase::unlock_latestframe() { m_latestFrameMutex.unlock(); }
void viewbase::carry_pending_geometry() { zyra::carry_pending_geometry(m_changes, *this); }
result viewbase::update_changedgroups() { return ZYRA_OK; }
void viewbase::build_viewproperties() {}

// ---- Free helpers ----

bool version_at_least(const char* text, int32_t major, int32_t minor, int32_t patch) {
  std::array<int32_t, 3> parts{};
  std::string_view rest = text != nullptr ? text : "";
  for (int32_t& part : parts) {
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), part);
    if (error != std::errc{}) part = 0;
    const size_t dot = rest.find('.', static_cast<size_t>(end - rest.data()));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  const std::array<int32_t, 3> wanted{major, minor, patch};
  return parts >= wanted;
}

// ---- Default answers of the operations a driver does not provide ----

result viewbase::check_camerastate() { return ZYRA_OK; }
result viewbase::check_requiredversion() { return ZYRA_OK; }
bool viewbase::check_cameraconfig() { return true; }
result viewbase::write_cameraconfig(int32_t) { return ZYRA_OK; }
void viewbase::set_grabberobject(grabbase3*, int32_t) {}
result viewbase::apply_moduleoptions(uint32_t) { return ZYRAERR_NOTSUPPORT; }
result viewbase::accepts_moduleoptions(uint32_t) { return ZYRAERR_NOTSUPPORT; }
bool viewbase::has_modelquirk(int32_t) { return false; }
result viewbase::setup_capture(int32_t, int32_t) { return ZYRA_OK; }
result viewbase::lock_framerange(int64_t, int64_t) { return ZYRAERR_NOTSUPPORT; }
result viewbase::unlock_framerange(int64_t, int64_t) { return ZYRAERR_NOTSUPPORT; }
result viewbase::setup_captureformat(int32_t&) {
  fix_frameindex_fill(
      readable_equals(m_properties, prop_index::frame_stamp_producer, propvalue::frame_stamp_producer::zyra_module),
      is_bundle_inonebuffer());
  return ZYRA_OK;
}
result viewbase::start_capture_hook(int32_t) { return ZYRA_OK; }
result viewbase::prepare_stopcapture() { return ZYRA_OK; }
result viewbase::finish_capture() { return ZYRA_OK; }
result viewbase::cleanup_capture() { return ZYRA_OK; }
bool viewbase::needs_capturereconfig() { return false; }
result viewbase::apply_capturereconfig() { return ZYRAERR_NONE; }
result viewbase::undo_capturereconfig() { return ZYRAERR_NONE; }
result viewbase::suspend_acquisition(int32_t) { return ZYRAERR_NOTIMPLEMENT; }
result viewbase::resume_acquisition(int32_t) { return ZYRAERR_NOTIMPLEMENT; }
result viewbase::send_acquisitioncommand(int32_t) { return ZYRAERR_NOTSUPPORT; }
result viewbase::set_captureflag(bool) { return ZYRAERR_NONE; }
result viewbase::get_videomode(video_mode_record&) { return ZYRAERR_NOTSUPPORT; }
result viewbase::set_videomode(const video_mode_record&) { return ZYRAERR_UNREACH; }
int32_t viewbase::get_extraframes() { return 0; }
bool viewbase::keeps_frames_indevice() { return false; }
bool viewbase::is_primarybuffer_mode() { return false; }
bool viewbase::uses_primarybuffer() { return false; }
int32_t viewbase::get_bufferblock_bytes() { return 0; }
viewbase* viewbase::get_subview(int32_t) { return nullptr; }
int32_t viewbase::subview_count() { return 0; }
bool viewbase::has_subviewbuffers() { return false; }
bool viewbase::needs_recordalignment() { return false; }
bool viewbase::has_pendingframes() { return false; }
bool viewbase::needs_triggertimer() { return false; }
bool viewbase::can_capturedirect(bool) { return false; }
bool viewbase::uses_directlinebuffer() { return false; }
int32_t viewbase::get_directcapture_offset() { return 0; }
bool viewbase::needs_prepare_eachstart() { return false; }
bool viewbase::is_directcapture_restricted() { return false; }
bool viewbase::needs_unpack12bit() { return false; }
bool viewbase::has_directcapture_header(bool) { return false; }
bool viewbase::has_directheader_entries() { return false; }
int32_t viewbase::get_directheader_entrysize(bool) { return 0; }
bool viewbase::prepare_directheader_entries(framebuf&) { return false; }
bool viewbase::is_bundle_inonebuffer() { return false; }
bool viewbase::is_devicebuffer_snapshot(int32_t) { return false; }
bool viewbase::uses_devicebuffer_snapshot() { return false; }
bool viewbase::uses_auxdatabuffer() { return false; }
bool viewbase::has_devicememory_area() { return false; }
bool viewbase::has_devicememory_access() { return false; }
result viewbase::load_highcontrast_table() { return ZYRAERR_UNREACH; }
bool viewbase::has_extrapixeltype() { return false; }
bool viewbase::has_pacecontrol() { return false; }
result viewbase::set_directfiretrigger(bool) { return ZYRAERR_NONE; }
void viewbase::get_currentbinning(int32_t&, int32_t&) {}
void viewbase::get_digitalbinning(int32_t&, int32_t&) {}
bool viewbase::stamp_commandtime() { return false; }
bool viewbase::is_readout_bidirectional() { return false; }
int32_t viewbase::get_bidirection_layout() { return 0; }
bool viewbase::is_firetrigger_busy() { return false; }
void viewbase::update_frametiming() {}
bool viewbase::needs_emulationthread() { return false; }
bool viewbase::is_freerun() { return false; }
bool viewbase::suppresses_emulation() { return false; }
bool viewbase::has_missingframe_trouble() { return false; }
int32_t viewbase::query_grabberstate() { return 0; }
bool viewbase::uses_triggeremulation() { return false; }
bool viewbase::needs_emulatedevent(uint32_t) { return false; }
bool viewbase::is_internaltrigger_emulated() { return false; }
bool viewbase::uses_firetrigger_emulation() { return false; }
bool viewbase::is_softtriggersync_on() { return false; }
void viewbase::set_softtriggersync(bool) {}
bool viewbase::supports_syncexposure() { return false; }
bool viewbase::supports_softwaretrigger() { return false; }
void viewbase::reset_syncexposure() {}
void viewbase::set_syncexposure(bool) {}
bool viewbase::query_subview_flag() { return false; }
bool viewbase::is_grabbertrigger() { return false; }
result viewbase::apply_subarray() { return ZYRA_OK; }
result viewbase::validate_capturesettings() { return ZYRAERR_NOTIMPLEMENT; }
result viewbase::get_binned_subarraylimits(subarraylimits&, int32_t, int32_t) { return ZYRAERR_UNREACH; }
bool viewbase::calc_binned_regions(const subarraylimits&, frameregion&, frameregion&) { return false; }
result viewbase::get_halfsubarray_limits(int32_t, subarraylimits&, int32_t, int32_t) { return ZYRAERR_NOTIMPLEMENT; }
result viewbase::finish_setbinning(int32_t) { return ZYRA_OK; }
result viewbase::lock_data(uint8_t*&, int32_t*, int32_t) { return ZYRAERR_UNREACH; }
result viewbase::lock_bits(uint8_t*&, int32_t*, int32_t) { return ZYRAERR_UNREACH; }
result viewbase::unlock_data() { return ZYRAERR_UNREACH; }
result viewbase::unlock_bits() { return ZYRAERR_UNREACH; }
result viewbase::copyout_frame_layout(uint8_t*, const uint8_t*, const side_bytes&, std::span<const side_region>,
                                      int32_t) {
  return ZYRAERR_UNREACH;
}
result viewbase::copyout_frame_bundle(uint8_t*, const uint8_t*, const side_bytes&, int32_t) { return ZYRAERR_UNREACH; }
result viewbase::copyout_frame(uint8_t*, const uint8_t*, int32_t) { return ZYRAERR_UNREACH; }
result viewbase::copyout_frame_withinfo(uint8_t*, const uint8_t*, int32_t, uint32_t) { return ZYRAERR_UNREACH; }
result viewbase::copy_frameblock(std::span<uint8_t>, std::span<const uint8_t>) { return ZYRAERR_UNREACH; }
result viewbase::copyout_frameblocks(uint8_t*, const uint8_t*, uint32_t) { return ZYRAERR_UNREACH; }
result viewbase::get_imagetop_offset(int32_t&) { return ZYRAERR_UNREACH; }
result viewbase::fill_framerecord(const uint8_t*, host_framerecord&) { return ZYRAERR_NOTIMPLEMENT; }
result viewbase::copyframe_tocaller_layout(const uint8_t*, const side_bytes&, std::span<const side_region>,
                                           host_framerecord&) {
  return ZYRAERR_NOTIMPLEMENT;
}
result viewbase::copyframe_tocaller_bundle(const uint8_t*, const side_bytes&, host_framerecord&) {
  return ZYRAERR_NOTIMPLEMENT;
}
result viewbase::copyframe_tocaller(const uint8_t*, host_framerecord&) { return ZYRAERR_NOTIMPLEMENT; }
result viewbase::caller_copy_extent(const host_framerecord&, caller_extent&) { return ZYRAERR_NOTIMPLEMENT; }
int32_t viewbase::caller_stacked_views(uint32_t) { return 1; }
int32_t viewbase::caller_stacked_windows(uint32_t) { return 1; }
int32_t viewbase::caller_adjacent_views(uint32_t) { return 1; }
result viewbase::copy_directframe(uint8_t*, int32_t, int64_t, const uint8_t*, const side_bytes&) {
  return ZYRAERR_NOTIMPLEMENT;
}
result viewbase::copy_timestamps(std::span<uint8_t>, uint32_t) { return ZYRAERR_NOTIMPLEMENT; }
result viewbase::copy_framestamps(std::span<uint8_t>, uint32_t) { return ZYRAERR_NOTIMPLEMENT; }
bool viewbase::get_recordsessionflag() { return false; }
result viewbase::get_framebuffer_withtime(int32_t, uint8_t*&, int32_t&, int32_t&, bool) { return ZYRAERR_NOTIMPLEMENT; }
result viewbase::get_framebuffer(int32_t, uint8_t*&, int32_t&, bool) { return ZYRAERR_NOTIMPLEMENT; }
result viewbase::get_frameimage(int32_t, uint8_t*&, bool) { return ZYRAERR_NOTIMPLEMENT; }
result viewbase::get_framestamp(int32_t, int32_t&, bool) { return ZYRAERR_NOTIMPLEMENT; }
result viewbase::get_framestamp_direct(int32_t, int32_t&, bool) { return ZYRAERR_NOTIMPLEMENT; }
result viewbase::reserved_query() { return ZYRAERR_UNREACH; }
result viewbase::collect_camerastamps() { return ZYRAERR_NOTSUPPORT; }
int32_t viewbase::count_recordproperties() { return 0; }
int32_t viewbase::count_recorditems() { return 0; }
bool viewbase::list_recordproperties(std::span<uint32_t>) { return false; }
bool viewbase::list_recorditems(std::span<uint32_t>) { return false; }
result viewbase::extract_framedata(int32_t, std::span<uint8_t>) { return ZYRAERR_NOTSUPPORT; }
result viewbase::get_framedata_number(std::span<uint8_t>) { return ZYRAERR_NOTSUPPORT; }
bool viewbase::get_framedata_area(int32_t&, int32_t&) { return false; }
bool viewbase::get_framedata_buffer(uint8_t*&, int32_t&, int32_t&) { return false; }
int64_t viewbase::get_frame_databytes(const uint8_t*) { return 0; }
int32_t viewbase::get_record_extrabytes() { return 0; }
bool viewbase::supports_frameproc(int32_t) { return false; }
result viewbase::start_bufferrecord() { return ZYRAERR_NOTSUPPORT; }
result viewbase::signal_bufferrecord() { return ZYRAERR_NOTSUPPORT; }
result viewbase::transfer_pendingframes() { return ZYRAERR_NOTSUPPORT; }
void viewbase::reserved_framehook() {}
bool viewbase::find_frameindex(int32_t, bool) { return false; }
void viewbase::mark_frametaken() {}
bool viewbase::read_frameindex(int32_t, int32_t&) { return false; }
int32_t viewbase::get_lutpointcount() { return 0; }
uint32_t viewbase::get_frameoption_procs() { return 0; }
result viewbase::begin_update() { return ZYRA_OK; }
result viewbase::end_update() { return ZYRA_OK; }
result viewbase::set_frameinterval(double) { return ZYRAERR_NOTSUPPORT; }
result viewbase::get_frameinterval(double&) { return ZYRAERR_NOTSUPPORT; }
result viewbase::calc_readouttime(double&) { return ZYRAERR_NOTSUPPORT; }
int32_t viewbase::get_exposurecontrolpropid() { return 0; }
bool viewbase::rounds_up_partialbin() { return false; }
bool viewbase::uses_defaultsize() { return false; }
result viewbase::get_supportedtriggermodes(uint32_t&) { return ZYRAERR_NOTSUPPORT; }
result viewbase::get_triggermodeinfo(int32_t, std::span<uint8_t>) { return ZYRAERR_NOTSUPPORT; }
result viewbase::get_triggerparams(trigger_params_record&) { return ZYRAERR_NOTSUPPORT; }
result viewbase::set_triggerparams(trigger_params_record&) { return ZYRAERR_NOTSUPPORT; }
result viewbase::get_grabberblock(std::span<uint8_t>) { return ZYRAERR_NOTSUPPORT; }
result viewbase::set_grabberblock(std::span<uint8_t>) { return ZYRAERR_NOTSUPPORT; }
result viewbase::get_triggernumber_firstimage(int32_t&) { return ZYRAERR_NOTSUPPORT; }
result viewbase::get_triggernumber_nextimage(int32_t&) { return ZYRAERR_NOTSUPPORT; }
result viewbase::write_regiondata(std::span<const uint8_t>) { return ZYRAERR_NOTSUPPORT; }
result viewbase::write_datareduction_block(std::span<const uint8_t>) { return ZYRAERR_NOTSUPPORT; }
result viewbase::send_serialdata(std::span<uint8_t>) { return ZYRAERR_NOTSUPPORT; }
result viewbase::set_grabberdata(std::span<uint8_t>) { return ZYRAERR_NOTSUPPORT; }
result viewbase::get_grabberdata(std::span<uint8_t>) { return ZYRAERR_NOTSUPPORT; }
result viewbase::set_devicefeature(std::span<uint8_t>) { return ZYRAERR_UNREACH; }
result viewbase::get_devicefeature(std::span<uint8_t>) { return ZYRAERR_UNREACH; }
void viewbase::queue_datacopy(uint32_t, double) {}
result viewbase::copy_pendingdata(int32_t) { return ZYRAERR_NONE; }
void viewbase::reserved_threadhook() {}
void viewbase::clear_deviceeventforwarding() {}
result viewbase::on_exposureend(int32_t, double) { return ZYRA_OK; }
result viewbase::on_frametransferred(viewbase*, uint32_t, double) { return ZYRA_OK; }
void viewbase::reserved_capturehook() {}
void viewbase::on_frameprocessed(bool) {}
void viewbase::on_capture_error() {}
void viewbase::on_grabberevent16(viewbase*, uint32_t, double) {}
void viewbase::refresh_volatiletrigger() {}
void viewbase::on_frameheader_error() {}
bool viewbase::delay_frameevent(uint32_t, double, int32_t) { return false; }
void viewbase::post_delayedevent(uint32_t, int32_t, int32_t) {}
void viewbase::on_delayedevent(uint32_t, double, int32_t) {}

}  // namespace zyra

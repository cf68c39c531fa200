#include "base/camera_options.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/registry.h"
#include "base/xml_document.h"
#include "platform/text.h"
#include "platform/time.h"
#include "zyra/host.h"

namespace zyra {
namespace {

// Rows of the option keys: {key, member, mask}. A text and a number fill their whole member; a
// flag takes bit 1 of the DWORD it reads (any odd value sets it) into the mask of its word.
struct text_key {
  std::string_view key;
  std::span<char> (*member)(camera_options&);
};

struct number_key {
  std::string_view key;
  int32_t camera_options::*member;
};

template <typename Enum>
struct bit_key {
  std::string_view key;
  flags<Enum> camera_options::*member;
  Enum mask;
};

template <auto Member>
std::span<char> text_of(camera_options& record) {
  return record.*Member;
}

constexpr text_key k_textKeys[] = {
    {"cmdline", text_of<&camera_options::m_cmdline>},
    {"trigger.source.software", text_of<&camera_options::m_triggerSourceSoftware>},
    {"trigger.source.external", text_of<&camera_options::m_triggerSourceExternal>},
    {"override.exposure.max", text_of<&camera_options::m_overrideExposureMax>},
    {"force.control.sensorcoolerfan", text_of<&camera_options::m_forceControlSensorcoolerfan>},
};

constexpr number_key k_numberKeys[] = {
    {"sleeptime.transferinfo", &camera_options::m_sleeptimeTransferinfo},
    {"primary.buffer.count", &camera_options::m_primaryBufferCount},
    {"enable.rotate", &camera_options::m_enableRotate},
    {"use.timestamp", &camera_options::m_useTimestamp},
    {"use.tdi.as.tdi_extended", &camera_options::m_useTdiAsTdiExtended},
    {"unlimited.camerafunction", &camera_options::m_cameraFunctionUnlimited},
    {"lostframe.margin", &camera_options::m_lostframeMargin},
    {"clear.lostframetimer.at", &camera_options::m_clearLostframetimerAt},
    {"initialize.buffer", &camera_options::m_initializeBuffer},
    {"trigger.softwarestart", &camera_options::m_triggerSoftwarestart},
    {"internalalloc.mincount.on.normal", &camera_options::m_internalallocMincountNormal},
    {"internalalloc.mincount.on.recording", &camera_options::m_internalallocMincountRecording},
    {"disable.keep.exposuretime.at.changing.readout.format", &camera_options::m_disableKeepExposuretime},
    {"mosaic.control", &camera_options::m_mosaicControl},
    {"support.digital.binning", &camera_options::m_supportDigitalBinning},
    {"driftbinning.offset", &camera_options::m_driftbinningOffset},
    {"emulate.highcontrastmode.filtertype", &camera_options::m_highcontrastFiltertype},
    {"emulate.imageop", &camera_options::m_emulateImageop},
    {"expand.device.buffercount", &camera_options::m_expandDeviceBuffercount},
    {"copy.buffer.threadcount", &camera_options::m_copyBufferThreadcount},
    {"apilog.enable", &camera_options::m_apilogEnable},
    {"enable.adjustment.mode", &camera_options::m_enableAdjustmentMode},
    {"enable.shrink.imagedata", &camera_options::m_enableShrinkImagedata},
    {"writable.distortioncorrection", &camera_options::m_writableDistortioncorrection},
    {"disable.recording", &camera_options::m_disableRecording},
    {"alt.camerastamp.imageattribute", &camera_options::m_altCamerastampImageattribute},
    {"initialize.primarybuffer.totalbytes", &camera_options::m_initializePrimarybufferTotalbytes},
    {"enable.dept4.imagestamp", &camera_options::m_enableDept4Imagestamp},
};

constexpr bit_key<camera_flags1> k_flags1Keys[] = {
    {"force.support.tdi", &camera_options::m_flags1, camera_flags1::force_support_tdi},
    {"accept.smear", &camera_options::m_flags1, camera_flags1::accept_smear},
    {"force.support.framereadouttime", &camera_options::m_flags1, camera_flags1::force_support_framereadouttime},
    {"internal.emulation", &camera_options::m_flags1, camera_flags1::internal_emulation},
    {"output.mirror", &camera_options::m_flags1, camera_flags1::output_mirror},
    {"enable.softwaretrigger.by.level", &camera_options::m_flags1, camera_flags1::enable_softwaretrigger_by_level},
    {"primary.buffer.direct", &camera_options::m_flags1, camera_flags1::primary_buffer_direct},
    {"disable.multitap", &camera_options::m_flags1, camera_flags1::disable_multitap},
    {"fifooverflow.signal", &camera_options::m_flags1, camera_flags1::fifooverflow_signal},
    {"writable.internalframerate", &camera_options::m_flags1, camera_flags1::writable_internalframerate},
    {"disable.camera.subarray", &camera_options::m_flags1, camera_flags1::disable_camera_subarray},
    {"disable.threadprotection_lockdata", &camera_options::m_flags1, camera_flags1::disable_threadprotection_lockdata},
    {"enable.directemgain", &camera_options::m_flags1, camera_flags1::enable_directemgain},
};

constexpr bit_key<camera_flags2> k_flags2Keys[] = {
    {"option.z50107", &camera_options::m_flags2, camera_flags2::option_z50107},
    {"force.enable.softwaretrigger", &camera_options::m_flags2, camera_flags2::force_enable_softwaretrigger},
    {"force.use.singlesnap.as.softwaretrigger", &camera_options::m_flags2,
     camera_flags2::force_use_singlesnap_as_softwaretrigger},
};

constexpr bit_key<camera_flags4> k_flags4Keys[] = {
    {"force.disable.pixel_correction", &camera_options::m_flags4, camera_flags4::force_disable_pixel_correction},
    {"force.enable.framebundle", &camera_options::m_flags4, camera_flags4::force_enable_framebundle},
    {"use.sensormode.area.as.progressive", &camera_options::m_flags4,
     camera_flags4::use_sensormode_area_as_progressive},
    {"disable.auto_cornerreadout", &camera_options::m_flags4, camera_flags4::disable_auto_cornerreadout},
};

constexpr bit_key<camera_flags5> k_flags5Keys[] = {
    {"support.splitview.emulation", &camera_options::m_flags5, camera_flags5::support_splitview_emulation},
    {"sensormode.normal.work.as.splitview", &camera_options::m_flags5,
     camera_flags5::sensormode_normal_work_as_splitview},
    {"control.lightsheet.direction.on.area", &camera_options::m_flags5,
     camera_flags5::control_lightsheet_direction_on_area},
    {"emulate.highcontrastmode", &camera_options::m_flags5, camera_flags5::emulate_highcontrastmode},
};

constexpr bit_key<camera_flags6> k_flags6Keys[] = {
    {"force.extra.primary.buffer", &camera_options::m_flags6, camera_flags6::force_extra_primary_buffer},
    {"force.disable.extraction.limitation", &camera_options::m_flags6,
     camera_flags6::force_disable_extraction_limitation},
    {"force.internal.on.area.idle", &camera_options::m_flags6, camera_flags6::force_internal_on_area_idle},
    {"v3emulation.use.scanspeed.superslow", &camera_options::m_flags6,
     camera_flags6::v3emulation_use_scanspeed_superslow},
    {"use.multiframe.in.snap", &camera_options::m_flags6, camera_flags6::use_multiframe_in_snap},
    {"hold.priorityclass", &camera_options::m_flags6, camera_flags6::hold_priorityclass},
    {"enable.log.subarraycondition", &camera_options::m_flags6, camera_flags6::enable_log_subarraycondition},
    {"enable.unknown.iidc2camera", &camera_options::m_flags6, camera_flags6::enable_unknown_iidc2camera},
    {"unuse.pleora.pipeline.event", &camera_options::m_flags6, camera_flags6::unuse_pleora_pipeline_event},
};

constexpr bit_key<camera_flags7> k_flags7Keys[] = {
    {"support.idprop.photonnumberresolving.mode", &camera_options::m_flags7,
     camera_flags7::support_idprop_photonnumberresolving_mode},
    {"embedded.linefooter", &camera_options::m_flags7, camera_flags7::embedded_linefooter},
    {"disable.block.nobuffering.recording", &camera_options::m_flags7,
     camera_flags7::disable_block_nobuffering_recording},
};

constexpr bit_key<camera_flags8> k_flags8Keys[] = {
    {"disable.imagingdevice.footer", &camera_options::m_flags8, camera_flags8::disable_imagingdevice_footer},
    {"visible.primarybuffer.totalbytes", &camera_options::m_flags8, camera_flags8::visible_primarybuffer_totalbytes},
};

// The keys whose reading is more than one row.
constexpr std::string_view k_keyDisableLostframeTimer = "disable.lostframe.timer";
constexpr std::string_view k_keySuppressLostframeTimer = "suppress.lostframe.timer";
constexpr std::string_view k_keyEnableShortestExposure = "force.enable.shortest_exposure.int";
constexpr std::string_view k_keyDisableShortestExposure = "force.disable.shortest_exposure.int";
constexpr std::string_view k_keyExtendedPixelcorrect = "enable.extended.pixelcorrect";
constexpr std::string_view k_keyEmulateTavixV2 = "emulate.tavix.v2";
constexpr std::string_view k_keyEnableProperty2 = "enable.property2";
constexpr std::string_view k_keyDisableProperty2 = "disable.property2";

// The old split-view emulation only ever applied to installations from before this year.
constexpr int32_t k_lastYearOfTavixV2Emulation = 2007;

constexpr uint32_t k_flagValueBit = 0x1;

bool read_flag(const option_level& level, std::string_view key, bool current) {
  return (level.get_dword(key, current ? 1u : 0u) & k_flagValueBit) != 0;
}

template <typename Enum, std::size_t N>
void read_bits(const option_level& level, camera_options& record, const bit_key<Enum> (&keys)[N]) {
  for (const bit_key<Enum>& row : keys) {
    flags<Enum>& word = record.*row.member;
    word.set(row.mask, read_flag(level, row.key, word.has(row.mask)));
  }
}

void read_texts(const option_level& level, camera_options& record) {
  for (const text_key& row : k_textKeys) level.get_text(row.key, row.member(record));
}

void read_numbers(const option_level& level, camera_options& record) {
  for (const number_key& row : k_numberKeys) {
    int32_t& value = record.*row.member;
    value = static_cast<int32_t>(level.get_dword(row.key, static_cast<uint32_t>(value)));
  }
}

// "disable.lostframe.timer" is the older name: it only gives the default of the newer key.
void read_lostframe_timer(const option_level& level, camera_options& record) {
  const bool current = record.m_flags5.has(camera_flags5::suppress_lostframe_timer);
  const bool byOldKey = read_flag(level, k_keyDisableLostframeTimer, current);
  record.m_flags5.set(camera_flags5::suppress_lostframe_timer, read_flag(level, k_keySuppressLostframeTimer, byOldKey));
}

// Asking for both, or for neither, leaves the shortest-exposure choice as it was.
void read_shortest_exposure(const option_level& level, camera_options& record) {
  const bool enable = level.get_dword(k_keyEnableShortestExposure, 0) != 0;
  const bool disable = level.get_dword(k_keyDisableShortestExposure, 0) != 0;
  if (enable != disable) record.m_flags3.set(camera_flags3::disable_shortest_exposure_int, disable);
}

void read_option_extended_pixelcorrect(const option_level& level, camera_options& record) {
  const bool current = record.m_flags5.has(camera_flags5::enable_extended_pixelcorrect);
  const uint32_t value = level.get_dword(k_keyExtendedPixelcorrect, current ? 1u : 0u) |
                         level.get_xml_init_value(k_keyExtendedPixelcorrect);
  record.m_flags5.set(camera_flags5::enable_extended_pixelcorrect, (value & k_flagValueBit) != 0);
}

void read_tavix_v2(const option_level& level, camera_options& record, const option_read_context& context) {
  const auto value = static_cast<int32_t>(level.get_dword(k_keyEmulateTavixV2, 0));
  if (value > 0 && context.calendarYear <= k_lastYearOfTavixV2Emulation) {
    record.m_flags1.set(camera_flags1::emulate_tavix_v2);
  }
}

void read_property2(const option_level& level, camera_options& record, const option_read_context& context) {
  const auto enable =
      static_cast<int32_t>(level.get_level_dword(k_keyEnableProperty2, static_cast<uint32_t>(context.apiLevel)));
  const auto disable = enable == 0 ? static_cast<int32_t>(level.get_level_dword(k_keyDisableProperty2, 0)) : 0;
  record.m_property2Level = property2_level(enable, disable, context.apiLevel);
}

// The XML override file adds to an option only in the actions run at initialisation.
constexpr std::string_view k_initTimings = "zyra_init()|zyraapi_init()";
constexpr std::string_view k_levelMarker = "\\Modules\\";
constexpr std::size_t k_pathMax = 260;
constexpr std::size_t k_xmlKeyBytes = 256;

// An XML element path of a registry subkey: "A\\B" is "A/B".
std::string xml_path_of(const char* subkey) {
  std::string path = subkey != nullptr ? subkey : "";
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The "regparam" elements of the initialisation actions (or, with a subkey, the elements below
// them at its path) whose key is `key`: their values OR-ed.
uint32_t xml_init_value(const qXml& document, const std::string& subkeyPath, std::string_view key) {
  uint32_t bits = 0;
  xml_path holder;
  for (const xmlnode* action = xml_find_action(holder, document); action != nullptr;
       action = xml_find_next(holder, action)) {
    if (!xml_timing_matches(xml_find_child(action, "condition"), k_initTimings)) continue;
    const xmlnode* addition = xml_find_child(action, "addition");
    for (const xmlnode* child = addition != nullptr ? addition->first_child : nullptr; child != nullptr;
         child = child->next) {
      if (!platform::equal_nocase(child->name, "regparam")) continue;
      const xmlnode* param = subkeyPath.empty() ? child : xml_find_child(child, subkeyPath);
      char text[k_xmlKeyBytes] = {};
      int32_t value = 0;
      if (param == nullptr || xml_child_text(param, "key", text) <= 0 || std::string_view(text) != key) continue;
      if (xml_child_int(param, value)) bits |= static_cast<uint32_t>(value);
    }
  }
  return bits;
}

// One registry level, and its camera subkey when it has one.
class registry_level : public option_level {
 public:
  registry_level(const char* key, const char* subkey, const qXml* document)
      : m_registry(key), m_subkey(subkey), m_document(document), m_subkeyPath(xml_path_of(subkey)) {}

  uint32_t get_dword(std::string_view key, uint32_t fallback) const override {
    return static_cast<uint32_t>(
        m_registry.get_dword(m_subkey, std::string(key).c_str(), static_cast<int32_t>(fallback)));
  }
  void get_text(std::string_view key, std::span<char> text) const override {
    std::vector<char> read(text.size(), '\0');
    m_registry.get_string_default(m_subkey, std::string(key).c_str(), read, text.data());
    std::copy(read.begin(), read.end(), text.begin());
    text.back() = '\0';
  }
  uint32_t get_level_dword(std::string_view key, uint32_t fallback) const override {
    return static_cast<uint32_t>(
        m_registry.get_dword(nullptr, std::string(key).c_str(), static_cast<int32_t>(fallback)));
  }
  uint32_t get_xml_init_value(std::string_view key) const override {
    return m_document != nullptr ? xml_init_value(*m_document, m_subkeyPath, key) : 0;
  }

 private:
  mutable qRegistry m_registry;
  const char* m_subkey;
  const qXml* m_document;
  std::string m_subkeyPath;
};

option_read_context read_context_now() {
  return {.apiLevel = module_context::get().api_level(), .calendarYear = platform::local_now().year};
}

// The keys above the camera's own, from the one ending in "\Modules" down.
void read_upper_levels(std::string path, camera_options& record, const qXml* document,
                       const option_read_context& context) {
  for (std::size_t doubled = path.find("\\\\"); doubled != std::string::npos; doubled = path.find("\\\\", doubled)) {
    path.erase(doubled, 1);
  }
  const std::size_t marker = path.find(k_levelMarker);
  if (marker == std::string::npos) return;
  for (std::size_t cut = marker + k_levelMarker.size() - 1; cut != std::string::npos && cut + 1 < path.size();
       cut = path.find('\\', cut + 1)) {
    const std::string level = path.substr(0, cut);
    read_option_keys(registry_level(level.c_str(), nullptr, document), record, context);
  }
}

}  // namespace

void load_module_options(const char* path, const char* subkey, camera_options& record, const qXml* document,
                         bool walk) {
  if (path == nullptr) return;
  const option_read_context context = read_context_now();
  const std::string_view key(path);
  if (walk && key.size() < k_pathMax) read_upper_levels(std::string(key), record, document, context);
  if (subkey == nullptr) {
    read_option_keys(registry_level(path, nullptr, document), record, context);
  } else if (qRegistry(path).has_key(subkey)) {
    read_option_keys(registry_level(path, subkey, document), record, context);
  }
  const initparams& params = module_context::get().init();
  apply_host_optionflags(record, params.hostFlags);
  apply_init_optioncodes(record, params.optionCodes);
}

camera_options default_camera_options() {
  camera_options record{};
  record.m_lostframeMargin = k_defaultLostframeMargin;
  return record;
}

void read_option_keys(const option_level& level, camera_options& record, const option_read_context& context) {
  read_texts(level, record);
  read_numbers(level, record);
  read_bits(level, record, k_flags1Keys);
  read_bits(level, record, k_flags2Keys);
  read_bits(level, record, k_flags4Keys);
  read_bits(level, record, k_flags5Keys);
  read_bits(level, record, k_flags6Keys);
  read_bits(level, record, k_flags7Keys);
  read_bits(level, record, k_flags8Keys);
  read_lostframe_timer(level, record);
  read_shortest_exposure(level, record);
  read_option_extended_pixelcorrect(level, record);
  read_tavix_v2(level, record, context);
  read_property2(level, record, context);
}

int32_t property2_level(int32_t enableValue, int32_t disableValue, int32_t apiLevel) {
  constexpr int32_t k_levelProperty2Off = 220;
  constexpr int32_t k_levelProperty2 = 310;
  constexpr int32_t k_levelNewest = 400;
  constexpr int32_t k_levelAsked = 1;  // "1" means: the second property set, whatever its level
  int32_t level = enableValue;
  if (level == 0) level = disableValue != 0 ? k_levelProperty2Off : apiLevel;
  if (level >= k_levelNewest) return level;
  if (level == k_levelAsked || level >= k_levelProperty2) return k_levelProperty2;
  if (level > k_levelProperty2Off) return level;
  return k_levelProperty2Off;
}

void apply_host_optionflags(camera_options& record, flags<host_flag> hostFlags) {
  if (hostFlags.has(host_flag::software_start)) record.m_triggerSoftwarestart |= k_softwarestartByHost;
  if (hostFlags.has(host_flag::camera_hostbit)) record.m_hostFlags.set(camera_hostflags::host_option);
  if (hostFlags.has(host_flag::unlimited_camera_features)) {
    record.m_flags6.set(camera_flags6::unlimited_camera_features);
  }
  if (hostFlags.has(host_flag::suppress_lostframe_timer)) {
    record.m_flags5.set(camera_flags5::suppress_lostframe_timer);
  }
  if (hostFlags.has(host_flag::hold_priorityclass)) record.m_flags6.set(camera_flags6::hold_priorityclass);
  if (hostFlags.has(host_flag::expand_device_buffers) && record.m_expandDeviceBuffercount == 0) {
    record.m_expandDeviceBuffercount = k_expandedDeviceBuffercount;
  }
}

void apply_init_optioncodes(camera_options& record, std::span<const int32_t> codes) {
  for (int32_t code : codes) {
    switch (code) {
      case INITOPT_SPLITVIEWEMULATION:
        record.m_flags5.set(camera_flags5::support_splitview_emulation);
        break;
      case INITOPT_FLAGS6_0400:
        record.m_flags6.set(camera_flags6::host_model_flag);
        break;
      case INITOPT_HOSTBIT0:
        record.m_hostFlags.set(camera_hostflags::host_option);
        break;
      case INITOPT_EXTRAPRIMARYBUFFER:
        record.m_flags6.set(camera_flags6::force_extra_primary_buffer);
        break;
      case INITOPT_FLAGS6_0004:
        record.m_flags6.set(camera_flags6::device_memory_access);
        break;
      default:
        break;  // the other codes act at initialisation only
    }
  }
}

}  // namespace zyra

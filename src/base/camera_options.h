// The per-camera driver options: one record a grabber channel, filled from the registry walk below
// "\Modules\", the XML override file and the host's init options, then handed to the camera view.
// The record keeps its fixed layout of 568 bytes; texts are cut to their fields.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/flags.h"
#include "base/module_context.h"

namespace zyra {

enum class camera_flags1 : uint32_t {
  force_support_tdi = 0x1,
  accept_smear = 0x2,
  force_support_framereadouttime = 0x4,
  internal_emulation = 0x10,
  output_mirror = 0x20,
  enable_softwaretrigger_by_level = 0x40,
  emulate_tavix_v2 = 0x80,
  primary_buffer_direct = 0x100,
  disable_multitap = 0x200,
  fifooverflow_signal = 0x400,
  writable_internalframerate = 0x800,
  disable_camera_subarray = 0x1000,
  disable_threadprotection_lockdata = 0x2000,
  enable_directemgain = 0x4000,
};
ZYRA_FLAG_ENUM(camera_flags1);

enum class camera_flags2 : uint32_t {
  option_z50107 = 0x1,
  force_enable_softwaretrigger = 0x2,
  force_use_singlesnap_as_softwaretrigger = 0x4,
};
ZYRA_FLAG_ENUM(camera_flags2);

// Bits that only the host grants, never a key.
enum class camera_hostflags : uint32_t {
  host_option = 0x1,  // host flag 0x20 or init code INITOPT_HOSTBIT0
};
ZYRA_FLAG_ENUM(camera_hostflags);

enum class camera_flags3 : uint32_t {
  disable_shortest_exposure_int = 0x1,
};
ZYRA_FLAG_ENUM(camera_flags3);

enum class camera_flags4 : uint32_t {
  force_disable_pixel_correction = 0x1,
  force_enable_framebundle = 0x2,
  use_sensormode_area_as_progressive = 0x4,
  disable_auto_cornerreadout = 0x8,
};
ZYRA_FLAG_ENUM(camera_flags4);

enum class camera_flags5 : uint32_t {
  enable_extended_pixelcorrect = 0x1,
  suppress_lostframe_timer = 0x2,
  support_splitview_emulation = 0x4,
  sensormode_normal_work_as_splitview = 0x8,
  control_lightsheet_direction_on_area = 0x10,
  emulate_highcontrastmode = 0x20,
};
ZYRA_FLAG_ENUM(camera_flags5);

enum class camera_flags6 : uint32_t {
  force_extra_primary_buffer = 0x1,
  force_disable_extraction_limitation = 0x2,
  device_memory_access = 0x4,  // init code INITOPT_FLAGS6_0004
  force_internal_on_area_idle = 0x8,
  unlimited_camera_features = 0x10,  // host flag 0x2000: firmware restrictions lifted
  v3emulation_use_scanspeed_superslow = 0x20,
  use_multiframe_in_snap = 0x40,
  hold_priorityclass = 0x80,
  enable_log_subarraycondition = 0x100,
  enable_unknown_iidc2camera = 0x200,
  host_model_flag = 0x400,  // init code INITOPT_FLAGS6_0400
  unuse_pleora_pipeline_event = 0x800,
};
ZYRA_FLAG_ENUM(camera_flags6);

enum class camera_flags7 : uint32_t {
  support_idprop_photonnumberresolving_mode = 0x1,
  embedded_linefooter = 0x2,
  disable_block_nobuffering_recording = 0x4,
};
ZYRA_FLAG_ENUM(camera_flags7);

enum class camera_flags8 : uint32_t {
  disable_imagingdevice_footer = 0x1,
  visible_primarybuffer_totalbytes = 0x2,
};
ZYRA_FLAG_ENUM(camera_flags8);

struct camera_options {
  char m_cmdline[256];
  char m_triggerSourceSoftware[64];
  char m_triggerSourceExternal[64];
  int32_t m_sleeptimeTransferinfo;
  flags<camera_flags1> m_flags1;
  int32_t m_property2Level;
  int32_t m_primaryBufferCount;
  int32_t m_useTimestamp;
  int32_t m_useTdiAsTdiExtended;
  int32_t m_cameraFunctionUnlimited;
  int32_t m_lostframeMargin;  // milliseconds
  int32_t m_clearLostframetimerAt;
  int32_t m_enableRotate;
  int32_t m_initializeBuffer;
  int32_t m_triggerSoftwarestart;
  flags<camera_flags2> m_flags2;
  char m_overrideExposureMax[16];  // decimal seconds
  flags<camera_hostflags> m_hostFlags;
  int32_t m_internalallocMincountNormal;
  int32_t m_internalallocMincountRecording;
  int32_t m_disableKeepExposuretime;
  flags<camera_flags3> m_flags3;
  int32_t m_mosaicControl;
  flags<camera_flags4> m_flags4;
  int32_t m_supportDigitalBinning;
  int32_t m_driftbinningOffset;
  char m_forceControlSensorcoolerfan[16];
  flags<camera_flags5> m_flags5;
  int32_t m_highcontrastFiltertype;
  int32_t m_emulateImageop;
  flags<camera_flags6> m_flags6;
  int32_t m_expandDeviceBuffercount;
  int32_t m_copyBufferThreadcount;
  int32_t m_apilogEnable;
  int32_t m_enableAdjustmentMode;
  int32_t m_enableShrinkImagedata;
  int32_t m_writableDistortioncorrection;
  int32_t m_altCamerastampImageattribute;
  flags<camera_flags7> m_flags7;
  int32_t m_disableRecording;
  flags<camera_flags8> m_flags8;
  int32_t m_initializePrimarybufferTotalbytes;
  int32_t m_enableDept4Imagestamp;
};
static_assert(sizeof(camera_options) == 568, "the options record keeps its layout");

// A record as the view factory starts it: all zero, with the lost-frame margin at 100 ms.
camera_options default_camera_options();

inline constexpr int32_t k_defaultLostframeMargin = 100;
// "trigger.softwarestart" bit that host flag 0x10 adds.
inline constexpr int32_t k_softwarestartByHost = 0x100;
// "expand.device.buffercount" that host flag 0x40000000 gives a record left at 0.
inline constexpr int32_t k_expandedDeviceBuffercount = 16;

// One level of the registry walk, as the option reader sees it.
class option_level {
 public:
  virtual ~option_level() = default;
  // A DWORD of the level, or of the camera subkey when the level has one; `fallback` when absent.
  virtual uint32_t get_dword(std::string_view key, uint32_t fallback) const = 0;
  // A text of the level (or its subkey) into `text`, cut to fit; `text` stays when absent.
  virtual void get_text(std::string_view key, std::span<char> text) const = 0;
  // A DWORD of the level key itself, never of its subkey.
  virtual uint32_t get_level_dword(std::string_view key, uint32_t fallback) const = 0;
  // The values that the XML override file adds to an option at initialisation, OR-ed; 0 without one.
  virtual uint32_t get_xml_init_value(std::string_view key) const = 0;
};

// What the option reader needs to know besides the level.
struct option_read_context {
  int32_t apiLevel;      // the module's API level: the default property interface level
  int32_t calendarYear;  // today's year
};

// Reads every option key of one level into the record; each key's default is the record's value.
void read_option_keys(const option_level& level, camera_options& record, const option_read_context& context);

// The property interface level a camera gets from "enable.property2" and "disable.property2".
int32_t property2_level(int32_t enableValue, int32_t disableValue, int32_t apiLevel);

class qXml;

// Fills the record for one camera: with `walk`, every level of the registry path from the key
// ending in "\Modules" down, deeper levels overriding higher ones; then the path's own key, or
// its `subkey` when that exists; then what the host's identifier and init option codes add.
void load_module_options(const char* path, const char* subkey, camera_options& record, const qXml* document, bool walk);

// What the host's identifier and init option codes add to every record.
void apply_host_optionflags(camera_options& record, flags<host_flag> hostFlags);
void apply_init_optioncodes(camera_options& record, std::span<const int32_t> codes);

}  // namespace zyra

#include "base/camera_options.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <string>

#include "zyra/host.h"

namespace zyra {
namespace {

// A level of the registry walk made of two maps: the level key's values and its subkey's.
class fake_level : public option_level {
 public:
  std::map<std::string, uint32_t> dwords;
  std::map<std::string, std::string> texts;
  std::map<std::string, uint32_t> levelDwords;
  std::map<std::string, uint32_t> xml;

  uint32_t get_dword(std::string_view key, uint32_t fallback) const override {
    auto found = dwords.find(std::string(key));
    return found == dwords.end() ? fallback : found->second;
  }
  void get_text(std::string_view key, std::span<char> text) const override {
    auto found = texts.find(std::string(key));
    if (found == texts.end()) return;
    const std::size_t length = std::min(found->second.size(), text.size() - 1);
    std::memcpy(text.data(), found->second.data(), length);
    text[length] = '\0';
  }
  uint32_t get_level_dword(std::string_view key, uint32_t fallback) const override {
    auto found = levelDwords.find(std::string(key));
    return found == levelDwords.end() ? fallback : found->second;
  }
  uint32_t get_xml_init_value(std::string_view key) const override {
    auto found = xml.find(std::string(key));
    return found == xml.end() ? 0 : found->second;
  }
};

constexpr option_read_context k_today{.apiLevel = 305, .calendarYear = 2026};

TEST(camera_options, starts_zero_with_the_lostframe_margin) {
  const camera_options record = default_camera_options();
  EXPECT_EQ(record.m_lostframeMargin, 100);
  EXPECT_EQ(record.m_cmdline[0], '\0');
  EXPECT_TRUE(record.m_flags6.none());
}

// Each plain key of the list and what it alone does to a fresh record: a number lands in its member,
// a flag sets its mask in its word, a text fills its field. Nothing else of the record may change.
TEST(camera_options, every_plain_key_fills_its_own_member) {
  enum class kind { number, flag, text };
  struct row {
    const char* key;
    std::size_t offset;
    kind what;
    uint32_t mask = 0;
  };
  constexpr std::size_t flags1 = offsetof(camera_options, m_flags1);
  constexpr std::size_t flags2 = offsetof(camera_options, m_flags2);
  constexpr std::size_t flags4 = offsetof(camera_options, m_flags4);
  constexpr std::size_t flags5 = offsetof(camera_options, m_flags5);
  constexpr std::size_t flags6 = offsetof(camera_options, m_flags6);
  constexpr std::size_t flags7 = offsetof(camera_options, m_flags7);
  constexpr std::size_t flags8 = offsetof(camera_options, m_flags8);
  const row rows[] = {
      {"cmdline", offsetof(camera_options, m_cmdline), kind::text},
      {"trigger.source.software", offsetof(camera_options, m_triggerSourceSoftware), kind::text},
      {"trigger.source.external", offsetof(camera_options, m_triggerSourceExternal), kind::text},
      {"override.exposure.max", offsetof(camera_options, m_overrideExposureMax), kind::text},
      {"force.control.sensorcoolerfan", offsetof(camera_options, m_forceControlSensorcoolerfan), kind::text},
      {"sleeptime.transferinfo", offsetof(camera_options, m_sleeptimeTransferinfo), kind::number},
      {"primary.buffer.count", offsetof(camera_options, m_primaryBufferCount), kind::number},
      {"use.timestamp", offsetof(camera_options, m_useTimestamp), kind::number},
      {"use.tdi.as.tdi_extended", offsetof(camera_options, m_useTdiAsTdiExtended), kind::number},
      {"unlimited.camerafunction", offsetof(camera_options, m_cameraFunctionUnlimited), kind::number},
      {"lostframe.margin", offsetof(camera_options, m_lostframeMargin), kind::number},
      {"clear.lostframetimer.at", offsetof(camera_options, m_clearLostframetimerAt), kind::number},
      {"enable.rotate", offsetof(camera_options, m_enableRotate), kind::number},
      {"initialize.buffer", offsetof(camera_options, m_initializeBuffer), kind::number},
      {"trigger.softwarestart", offsetof(camera_options, m_triggerSoftwarestart), kind::number},
      {"internalalloc.mincount.on.normal", offsetof(camera_options, m_internalallocMincountNormal), kind::number},
      {"internalalloc.mincount.on.recording", offsetof(camera_options, m_internalallocMincountRecording), kind::number},
      {"disable.keep.exposuretime.at.changing.readout.format", offsetof(camera_options, m_disableKeepExposuretime),
       kind::number},
      {"mosaic.control", offsetof(camera_options, m_mosaicControl), kind::number},
      {"support.digital.binning", offsetof(camera_options, m_supportDigitalBinning), kind::number},
      {"driftbinning.offset", offsetof(camera_options, m_driftbinningOffset), kind::number},
      {"emulate.highcontrastmode.filtertype", offsetof(camera_options, m_highcontrastFiltertype), kind::number},
      {"emulate.imageop", offsetof(camera_options, m_emulateImageop), kind::number},
      {"expand.device.buffercount", offsetof(camera_options, m_expandDeviceBuffercount), kind::number},
      {"copy.buffer.threadcount", offsetof(camera_options, m_copyBufferThreadcount), kind::number},
      {"apilog.enable", offsetof(camera_options, m_apilogEnable), kind::number},
      {"enable.adjustment.mode", offsetof(camera_options, m_enableAdjustmentMode), kind::number},
      {"enable.shrink.imagedata", offsetof(camera_options, m_enableShrinkImagedata), kind::number},
      {"writable.distortioncorrection", offsetof(camera_options, m_writableDistortioncorrection), kind::number},
      {"alt.camerastamp.imageattribute", offsetof(camera_options, m_altCamerastampImageattribute), kind::number},
      {"disable.recording", offsetof(camera_options, m_disableRecording), kind::number},
      {"initialize.primarybuffer.totalbytes", offsetof(camera_options, m_initializePrimarybufferTotalbytes),
       kind::number},
      {"enable.dept4.imagestamp", offsetof(camera_options, m_enableDept4Imagestamp), kind::number},
      {"force.support.tdi", flags1, kind::flag, 0x1},
      {"accept.smear", flags1, kind::flag, 0x2},
      {"force.support.framereadouttime", flags1, kind::flag, 0x4},
      {"internal.emulation", flags1, kind::flag, 0x10},
      {"output.mirror", flags1, kind::flag, 0x20},
      {"enable.softwaretrigger.by.level", flags1, kind::flag, 0x40},
      {"primary.buffer.direct", flags1, kind::flag, 0x100},
      {"disable.multitap", flags1, kind::flag, 0x200},
      {"fifooverflow.signal", flags1, kind::flag, 0x400},
      {"writable.internalframerate", flags1, kind::flag, 0x800},
      {"disable.camera.subarray", flags1, kind::flag, 0x1000},
      {"disable.threadprotection_lockdata", flags1, kind::flag, 0x2000},
      {"enable.directemgain", flags1, kind::flag, 0x4000},
      {"option.z50107", flags2, kind::flag, 0x1},
      {"force.enable.softwaretrigger", flags2, kind::flag, 0x2},
      {"force.use.singlesnap.as.softwaretrigger", flags2, kind::flag, 0x4},
      {"force.disable.pixel_correction", flags4, kind::flag, 0x1},
      {"force.enable.framebundle", flags4, kind::flag, 0x2},
      {"use.sensormode.area.as.progressive", flags4, kind::flag, 0x4},
      {"disable.auto_cornerreadout", flags4, kind::flag, 0x8},
      {"enable.extended.pixelcorrect", flags5, kind::flag, 0x1},
      {"suppress.lostframe.timer", flags5, kind::flag, 0x2},
      {"disable.lostframe.timer", flags5, kind::flag, 0x2},
      {"support.splitview.emulation", flags5, kind::flag, 0x4},
      {"sensormode.normal.work.as.splitview", flags5, kind::flag, 0x8},
      {"control.lightsheet.direction.on.area", flags5, kind::flag, 0x10},
      {"emulate.highcontrastmode", flags5, kind::flag, 0x20},
      {"force.extra.primary.buffer", flags6, kind::flag, 0x1},
      {"force.disable.extraction.limitation", flags6, kind::flag, 0x2},
      {"force.internal.on.area.idle", flags6, kind::flag, 0x8},
      {"v3emulation.use.scanspeed.superslow", flags6, kind::flag, 0x20},
      {"use.multiframe.in.snap", flags6, kind::flag, 0x40},
      {"hold.priorityclass", flags6, kind::flag, 0x80},
      {"enable.log.subarraycondition", flags6, kind::flag, 0x100},
      {"enable.unknown.iidc2camera", flags6, kind::flag, 0x200},
      {"unuse.pleora.pipeline.event", flags6, kind::flag, 0x800},
      {"support.idprop.photonnumberresolving.mode", flags7, kind::flag, 0x1},
      {"embedded.linefooter", flags7, kind::flag, 0x2},
      {"disable.block.nobuffering.recording", flags7, kind::flag, 0x4},
      {"disable.imagingdevice.footer", flags8, kind::flag, 0x1},
      {"visible.primarybuffer.totalbytes", flags8, kind::flag, 0x2},
  };
  constexpr uint32_t k_number = 7;
  constexpr char k_text[] = "abc";
  for (const row& each : rows) {
    fake_level level;
    if (each.what == kind::text) {
      level.texts = {{each.key, k_text}};
    } else {
      level.dwords = {{each.key, each.what == kind::number ? k_number : 1u}};
    }
    camera_options record = default_camera_options();
    read_option_keys(level, record, k_today);

    camera_options expected = default_camera_options();
    expected.m_property2Level = k_today.apiLevel;  // every read settles the property level
    auto* bytes = reinterpret_cast<uint8_t*>(&expected) + each.offset;
    if (each.what == kind::text) {
      std::memcpy(bytes, k_text, sizeof k_text);
    } else {
      const uint32_t word = each.what == kind::number ? k_number : each.mask;
      std::memcpy(bytes, &word, sizeof word);
    }
    EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0) << each.key;
  }
}

TEST(camera_options, a_deeper_level_overrides_a_flag_and_keeps_what_it_lacks) {
  camera_options record = default_camera_options();
  fake_level top;
  top.dwords = {{"accept.smear", 3}, {"primary.buffer.count", 12}, {"hold.priorityclass", 1}};
  top.texts = {{"cmdline", "-fast"}};
  read_option_keys(top, record, k_today);
  EXPECT_TRUE(record.m_flags1.has(camera_flags1::accept_smear));
  EXPECT_TRUE(record.m_flags6.has(camera_flags6::hold_priorityclass));
  EXPECT_EQ(record.m_primaryBufferCount, 12);

  fake_level deeper;
  deeper.dwords = {{"accept.smear", 0}, {"hold.priorityclass", 2}};
  read_option_keys(deeper, record, k_today);
  EXPECT_FALSE(record.m_flags1.has(camera_flags1::accept_smear));
  EXPECT_FALSE(record.m_flags6.has(camera_flags6::hold_priorityclass)) << "only an odd value sets a flag";
  EXPECT_EQ(record.m_primaryBufferCount, 12);
  EXPECT_STREQ(record.m_cmdline, "-fast");
}

TEST(camera_options, texts_are_cut_to_their_field) {
  camera_options record = default_camera_options();
  fake_level level;
  level.texts = {{"override.exposure.max", "12345678901234567890"}};
  read_option_keys(level, record, k_today);
  EXPECT_STREQ(record.m_overrideExposureMax, "123456789012345");
}

TEST(camera_options, the_older_lostframe_key_is_the_default_of_the_newer) {
  struct row {
    std::map<std::string, uint32_t> values;
    bool suppressed;
  };
  const row rows[] = {
      {{{"disable.lostframe.timer", 1}}, true},
      {{{"disable.lostframe.timer", 1}, {"suppress.lostframe.timer", 0}}, false},
      {{{"suppress.lostframe.timer", 1}}, true},
      {{}, false},
  };
  for (const row& each : rows) {
    camera_options record = default_camera_options();
    fake_level level;
    level.dwords = each.values;
    read_option_keys(level, record, k_today);
    EXPECT_EQ(record.m_flags5.has(camera_flags5::suppress_lostframe_timer), each.suppressed);
  }
}

TEST(camera_options, shortest_exposure_changes_only_when_one_side_asks) {
  camera_options record = default_camera_options();
  fake_level disable;
  disable.dwords = {{"force.disable.shortest_exposure.int", 1}};
  read_option_keys(disable, record, k_today);
  EXPECT_TRUE(record.m_flags3.has(camera_flags3::disable_shortest_exposure_int));

  fake_level both;
  both.dwords = {{"force.disable.shortest_exposure.int", 1}, {"force.enable.shortest_exposure.int", 1}};
  read_option_keys(both, record, k_today);
  EXPECT_TRUE(record.m_flags3.has(camera_flags3::disable_shortest_exposure_int));

  fake_level enable;
  enable.dwords = {{"force.enable.shortest_exposure.int", 1}};
  read_option_keys(enable, record, k_today);
  EXPECT_FALSE(record.m_flags3.has(camera_flags3::disable_shortest_exposure_int));
}

TEST(camera_options, extended_pixelcorrect_takes_the_xml_additions) {
  camera_options record = default_camera_options();
  fake_level level;
  level.xml = {{"enable.extended.pixelcorrect", 1}};
  read_option_keys(level, record, k_today);
  EXPECT_TRUE(record.m_flags5.has(camera_flags5::enable_extended_pixelcorrect));
}

TEST(camera_options, tavix_v2_emulation_belongs_to_the_past) {
  fake_level level;
  level.dwords = {{"emulate.tavix.v2", 1}};
  camera_options now = default_camera_options();
  read_option_keys(level, now, k_today);
  EXPECT_FALSE(now.m_flags1.has(camera_flags1::emulate_tavix_v2));
  camera_options then = default_camera_options();
  read_option_keys(level, then, {.apiLevel = 305, .calendarYear = 2007});
  EXPECT_TRUE(then.m_flags1.has(camera_flags1::emulate_tavix_v2));
}

TEST(camera_options, property2_level_steps) {
  struct row {
    int32_t enable, disable, api, level;
  };
  const row rows[] = {
      {250, 0, 305, 250}, {300, 0, 305, 300}, {309, 0, 305, 309}, {310, 0, 305, 310},
      {1, 0, 305, 310},   {100, 0, 305, 220}, {500, 0, 305, 500}, {0, 1, 305, 220},
      {0, 0, 305, 305},   {0, 0, 400, 400},   {399, 0, 305, 310},
  };
  for (const row& each : rows) {
    EXPECT_EQ(property2_level(each.enable, each.disable, each.api), each.level) << each.enable;
  }
}

TEST(camera_options, property2_is_read_from_the_level_key_only) {
  camera_options record = default_camera_options();
  fake_level level;
  level.dwords = {{"enable.property2", 500}};
  read_option_keys(level, record, k_today);
  EXPECT_EQ(record.m_property2Level, 305) << "the subkey's value does not count";
  level.levelDwords = {{"enable.property2", 0}, {"disable.property2", 1}};
  read_option_keys(level, record, k_today);
  EXPECT_EQ(record.m_property2Level, 220);
}

TEST(camera_options, host_flags_and_init_codes_add_their_bits) {
  camera_options record = default_camera_options();
  apply_host_optionflags(record, host_flag::software_start | host_flag::expand_device_buffers);
  EXPECT_EQ(record.m_triggerSoftwarestart, 0x100);
  EXPECT_EQ(record.m_expandDeviceBuffercount, 16);

  record.m_expandDeviceBuffercount = 4;
  apply_host_optionflags(record, flags<host_flag>(host_flag::expand_device_buffers));
  EXPECT_EQ(record.m_expandDeviceBuffercount, 4) << "a chosen count stays";

  const int32_t codes[] = {INITOPT_FLAGS6_0004, INITOPT_HOSTBIT0, INITOPT_SPLITVIEWEMULATION, INITOPT_MULTIVIEW};
  apply_init_optioncodes(record, codes);
  EXPECT_TRUE(record.m_flags6.has(camera_flags6::device_memory_access));
  EXPECT_TRUE(record.m_hostFlags.has(camera_hostflags::host_option));
  EXPECT_TRUE(record.m_flags5.has(camera_flags5::support_splitview_emulation));
}

}  // namespace
}  // namespace zyra

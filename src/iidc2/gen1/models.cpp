// The model families of the first-generation IIDC2 cameras: which timing object, subarray units,
// limited versions and quirks each model gets at identification.
#include <algorithm>
#include <string_view>

#include "base/model_families.h"
#include "base/model_match.h"
#include "iidc2/common/direct_gain.h"
#include "iidc2/gen1/view.h"

namespace zyra {
namespace {

// The sensor clocking of the families 2, 4 and 6.
enum class timing_class { none, z50145, imx25x };

constexpr const char* k_limited100[] = {"1.00"};
constexpr const char* k_limited402[] = {"4.02"};
constexpr const char* k_limited112[] = {"1.12", "1.00"};

// One row of the model table. Members a row leaves out keep their defaults, so a row with just a
// pattern and a family gets no timing object and subarray units of 0.
struct family_row {
  std::string_view pattern;
  iidc2_family family;
  timing_class timing = timing_class::none;
  // Read for the imx25x timing alone, where it goes to the timing object's constructor; such a row
  // has to give it.
  int32_t clocksPerLine = 0;
  int32_t unitH = 0;
  int32_t unitV = 0;
  // A view without ownership: the array it points to must outlive the table, as the constants
  // above do.
  std::span<const char* const> limitedVersions;
  bool directGain = false;
  bool commandCheck = false;
  flags<iidc2_cooling_flag> cooling;
  flags<iidc2_quirk> quirks;
};

constexpr flags<iidc2_cooling_flag> k_cooled = iidc2_cooling_flag::cooler | iidc2_cooling_flag::cooler_status;

// Tested in order after the family-1 test; the first match wins. A whole model text stands before
// the family pattern it also matches.
const family_row k_families[] = {
    {.pattern = "Z50146-*",
     .family = iidc2_family::z50146,
     .timing = timing_class::imx25x,
     .clocksPerLine = 444,
     .unitH = 8,
     .unitV = 8,
     .limitedVersions = k_limited100,
     .directGain = true},
    {.pattern = "Z50147-51U",
     .family = iidc2_family::z50147,
     .timing = timing_class::imx25x,
     .clocksPerLine = 519,
     .unitH = 8,
     .unitV = 8,
     .limitedVersions = k_limited112,
     .commandCheck = true},
    {.pattern = "Z50147-*",
     .family = iidc2_family::z50147,
     .timing = timing_class::imx25x,
     .clocksPerLine = 519,
     .unitH = 8,
     .unitV = 8,
     .limitedVersions = k_limited100,
     .directGain = true},
    {.pattern = "Z50148-*", .family = iidc2_family::z50148},
    {.pattern = "Z50149-*", .family = iidc2_family::z50149},
    {.pattern = "Z50117-52U-50",
     .family = iidc2_family::z50117,
     .timing = timing_class::z50145,
     .limitedVersions = k_limited100,
     .cooling = k_cooled,
     .quirks = iidc2_quirk::fixed_capabilities},
    {.pattern = "Z50152-50U-50",
     .family = iidc2_family::z50152,
     .timing = timing_class::imx25x,
     .clocksPerLine = 831,
     .unitH = 8,
     .unitV = 8,
     .limitedVersions = k_limited100,
     .commandCheck = true},
    {.pattern = "Z50152-*",
     .family = iidc2_family::z50152,
     .timing = timing_class::imx25x,
     .clocksPerLine = 831,
     .unitH = 8,
     .unitV = 8,
     .limitedVersions = k_limited100,
     .directGain = true},
    {.pattern = "Z50159-*", .family = iidc2_family::z50159},
    {.pattern = "Z50185-*", .family = iidc2_family::z50159},
};

// Family 1's firmware levels, compared on the first four characters of the camera version.
constexpr std::string_view k_extractionFirmware = "4.20";
// This level is inclusive, unlike 4.20, which is the first version past the early firmware.
// Version 4.03 still has the early lookup and inverter flags; 4.10 has lost them but still counts
// as early firmware.
constexpr std::string_view k_earlyFirmwareLast = "4.03";
constexpr std::string_view k_masterPulseFirmware = "1.10";
// Cuts off whatever follows the level, so "4.03.A" compares as "4.03" and equals it; compared in
// full, a suffix could push the version past the inclusive level.
constexpr size_t k_versionCompared = 4;
constexpr int32_t k_family1ExtractionMinimum = 64;
constexpr int32_t k_family1BufferFrames = 8;
constexpr double k_family1ExposureStep = 1e-8;

// The sign tells the order: negative when the version is below the level, 0 when its first four
// characters match it. A shorter version is compared as it stands.
int compare_version_start(std::string_view version, std::string_view level) {
  return compare_version_text(version.substr(0, std::min(version.size(), k_versionCompared)), level);
}

}  // namespace

// Turns the model and version texts into the settings the other groups branch on. Both texts must
// be in their buffers, and the register map must be ready, because some settings are read from the
// camera.
void viewiidc2::apply_model_family() {
  const std::string_view model{m_textModelBuffer.data()};
  const std::string_view version{m_textCameraVersionBuffer.data()};
  // Family 1 is set up in code, not from the table, since several of its settings depend on the
  // firmware version. The branch returns, so no table row can overwrite them.
  if (is_iidc2_family1_model(model)) {
    m_modelFamily = iidc2_family::z50145;
    m_timing = new_timinginfo_z50145();
    m_subarrayUnitH = 1;
    m_subarrayUnitV = 4;
    m_coolingFlags = k_cooled;
    m_modelFlags |= iidc2_model_flag::master_pulse_source | iidc2_model_flag::frameproc16;
    if (iidc2feature* dipsw = m_regmap->feature(feature_id::software_dipsw_all); dipsw != nullptr) {
      // A failed read leaves m_softwareDipsw at its earlier value and doesn't stop the
      // identification.
      if (std::optional<uint32_t> switches = m_regmap->get_int(*dipsw))
        m_softwareDipsw = static_cast<int32_t>(*switches);
    }
    m_maxExposureStep = k_family1ExposureStep;
    // The early firmware gets a quirk, and from 4.20 on the minimum extraction size of 64 is set
    // instead; a camera never gets both here.
    if (compare_version_start(version, k_extractionFirmware) < 0) {
      m_quirkBits |= iidc2_quirk::early_firmware;
    } else {
      m_extractionMinVsize = k_family1ExtractionMinimum;
    }
    m_firmwareFlags = iidc2_firmware_flag::family1 | iidc2_firmware_flag::family1_io;
    if (compare_version_start(version, k_earlyFirmwareLast) <= 0) {
      m_firmwareFlags |= iidc2_firmware_flag::early_lut | iidc2_firmware_flag::early_inverters;
    }
    m_defaultBufferFrames = k_family1BufferFrames;
    m_limitedVersions = k_limited402;
    if (model == "W50215-21") m_quirkBits |= iidc2_quirk::w50215;
    if (model == "Z50145-20CU-70") m_quirkBits |= iidc2_quirk::region_extraction;
    return;
  }
  // The search stops at the first match: "Z50147-51U" also fits "Z50147-*", and if that row stood
  // first the camera would get direct gain and miss the command check.
  const auto* row = std::find_if(std::begin(k_families), std::end(k_families),
                                 [model](const family_row& r) { return match_model_pattern(model, r.pattern); });
  // An unknown model isn't an error. It gets the family other and no timing object from here,
  // which is why the timing methods test m_timing for null.
  if (row == std::end(k_families)) {
    m_modelFamily = iidc2_family::other;
    return;
  }
  m_modelFamily = row->family;
  if (row->timing == timing_class::z50145) m_timing = new_timinginfo_z50145();
  if (row->timing == timing_class::imx25x) m_timing = std::make_unique<timinginfo_sonyIMX25x>(row->clocksPerLine);
  m_subarrayUnitH = row->unitH;
  m_subarrayUnitV = row->unitV;
  m_limitedVersions = row->limitedVersions;
  // Cooling flags and quirks are added to those already set, while timing, units and limited
  // versions are replaced.
  m_coolingFlags |= row->cooling;
  m_quirkBits |= row->quirks;
  if (row->directGain) m_contrastGainTable = direct_gain_factors();
  if (row->commandCheck) {
    // The capabilities are optional: if they can't be read, the two settings that depend on them
    // are skipped, yet the camera still gets the command_check quirk below, which the master pulse
    // minimum relies on.
    if (std::optional<uint32_t> commands = m_regmap->get_acquisition_command_caps()) {
      if ((*commands & k_acquisitionBufferedCap) != 0) m_quirkBits |= iidc2_quirk::buffered_command;
      if ((*commands & k_acquisitionExpandedCap) != 0) m_modelFlags |= iidc2_model_flag::expanded_acquisition;
    }
    m_quirkBits |= iidc2_quirk::command_check;
  }
  // The row matched on the model alone, so the firmware condition is applied here: version 1.12
  // gets the master pulse as a source, version 1.00 does not.
  if (model == "Z50147-51U" && compare_version_start(version, k_masterPulseFirmware) >= 0) {
    m_modelFlags |= iidc2_model_flag::master_pulse_source;
  }
}

}  // namespace zyra

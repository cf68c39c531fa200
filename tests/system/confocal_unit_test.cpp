// The confocal scanner unit through the module: its subunits, the laser power and PMT gain each
// keeps, and frames resampled through the correction tables the unit keeps in its memory. The
// simulated unit has subunits 0 and 2, 16 pixels each, and tables that map output column i of a
// subunit to source column i + 1/2 at zoom 1 and i + 1/4 at zoom 2, row j to row j, clamped to
// [0, 14] and [0, C - 2].
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "platform/process.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;

constexpr const char* k_unit = "Z50188-1";
constexpr int32_t k_subunitText0 = 0x04000110;
constexpr int32_t k_numberOfSubunit = 0x009100F0;
constexpr int32_t k_subunitControl = 0x00910100;  // element n 0x10 further on
constexpr int32_t k_laserPower = 0x00910200;
constexpr int32_t k_pmtGain = 0x00910300;
constexpr int32_t k_wavelength = 0x00910500;
constexpr int32_t k_topOffsetBytes = 0x00910600;
constexpr int32_t k_pinholeSize = 0x00910400;
constexpr int32_t k_frameAveraging = 0x003803A0;
constexpr int32_t k_averagingFrames = 0x003803B0;
constexpr int32_t k_smallPinhole = 2;  // the simulated unit's register value 1
constexpr int32_t k_scanLines = 0x00910020;
constexpr int32_t k_zoom = 0x00910030;
constexpr int32_t k_scanMode = 0x00910010;
constexpr int32_t k_distortionCorrection = 0x00380670;
constexpr int32_t k_binning = 0x00401110;
constexpr int32_t k_element = 0x10;
constexpr int32_t k_off = 1;
constexpr int32_t k_on = 2;
constexpr int32_t k_notInstalled = 0;
constexpr int32_t k_snap = 0;
constexpr uint32_t k_resample = 0x20;  // the host's second frame processing
constexpr int32_t k_channelWidth = 16;

std::string value_is(const sim::zyra_host& host, void* camera, const char* what, int32_t id, double expected) {
  const std::optional<double> value = host.get_property(camera, id);
  if (value == expected) return {};
  return std::string(what) + " is " + (value ? std::to_string(*value) : "unreadable") + ", not " +
         std::to_string(expected) + "; ";
}

TEST(confocal_unit, shows_its_subunits_and_keeps_laser_power_and_pmt_gain) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_unit, failure);
    if (camera == nullptr) return failure;
    for (const int32_t u : {0, 2}) {
      const std::string text = host.camera_text(camera, k_subunitText0 + u);
      if (text != "PMT-561(S/N:7001)") failure += "subunit " + std::to_string(u) + " shows \"" + text + "\"; ";
      failure += value_is(host, camera, "a subunit's switch", k_subunitControl + u * k_element, k_on);
      failure += value_is(host, camera, "a subunit's wavelength", k_wavelength + u * k_element, 561);
      failure += value_is(host, camera, "a subunit's pinhole", k_pinholeSize + u * k_element, k_smallPinhole);
    }
    failure += value_is(host, camera, "subunit 1's switch", k_subunitControl + k_element, k_notInstalled);
    // Two subunits of 16 pixels at 16 bits: subunit 2's rows start 32 bytes in.
    failure += value_is(host, camera, "subunit 0's data offset", k_topOffsetBytes, 0);
    failure += value_is(host, camera, "subunit 2's data offset", k_topOffsetBytes + 2 * k_element, 32);
    failure += value_is(host, camera, "NUMBEROF SUBUNIT", k_numberOfSubunit, 4);
    failure += expect_answer("laser power 0", host.set_property(camera, k_laserPower, 40), ZYRA_OK);
    failure += expect_answer("PMT gain 2", host.set_property(camera, k_pmtGain + 2 * k_element, 250), ZYRA_OK);
    failure += expect_answer("laser power 2", host.set_property(camera, k_laserPower + 2 * k_element, 75), ZYRA_OK);
    // Other settings refresh the subunits' attributes; what the host set stays.
    failure += expect_answer("scan mode", host.set_property(camera, k_scanMode, 2), ZYRA_OK);
    failure +=
        expect_answer("subunit 2 off", host.set_property(camera, k_subunitControl + 2 * k_element, k_off), ZYRA_OK);
    failure +=
        expect_answer("subunit 2 on", host.set_property(camera, k_subunitControl + 2 * k_element, k_on), ZYRA_OK);
    failure += value_is(host, camera, "laser power 0", k_laserPower, 40);
    failure += value_is(host, camera, "laser power 2", k_laserPower + 2 * k_element, 75);
    failure += value_is(host, camera, "PMT gain 2", k_pmtGain + 2 * k_element, 250);
    failure += value_is(host, camera, "PMT gain 0", k_pmtGain, 500);
    failure += value_is(host, camera, "the scan mode", k_scanMode, 2);
    failure += expect_answer("frame averaging", host.set_property(camera, k_frameAveraging, k_on), ZYRA_OK);
    failure += expect_answer("frames averaged", host.set_property(camera, k_averagingFrames, 8), ZYRA_OK);
    failure += expect_answer("laser power 0 again", host.set_property(camera, k_laserPower, 40), ZYRA_OK);
    failure += value_is(host, camera, "frame averaging", k_frameAveraging, k_on);
    failure += value_is(host, camera, "frames averaged", k_averagingFrames, 8);
    failure +=
        expect_answer("laser power past its top", host.set_property(camera, k_laserPower, 101), ZYRAERR_INVALIDVALUE);
    return failure + simulated::close_camera(host, camera);
  });
}

// Each subunit's part of the frame: its columns in sensor pixels, its width in the frame and where
// its bytes begin in the row. Subunits 0 and 2 are on, 16 pixels of 16 bits each.
TEST(confocal_unit, shows_each_subunits_part_of_the_frame) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr int32_t k_imageWidth = 0x00420210;
    constexpr int32_t k_imageTopOffset = 0x00420250;
    constexpr int32_t k_subarrayHsize = 0x00402120;
    constexpr int32_t k_subarrayHpos = 0x00402110;
    constexpr int32_t k_numberOfChannel = 0x00420180;
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_unit, failure);
    if (camera == nullptr) return failure;
    const struct {
      int32_t width;
      int32_t offset;
    } parts[] = {{16, 0}, {0, 32}, {16, 32}, {0, 64}};
    for (int32_t u = 0; u < 4; ++u) {
      const std::string subunit = "subunit " + std::to_string(u) + "'s ";
      failure += value_is(host, camera, (subunit + "SUBARRAY HSIZE").c_str(), k_subarrayHsize + u + 1, parts[u].width);
      failure += value_is(host, camera, (subunit + "SUBARRAY HPOS").c_str(), k_subarrayHpos + u + 1, 0);
      failure += value_is(host, camera, (subunit + "IMAGE WIDTH").c_str(), k_imageWidth + u + 1, parts[u].width);
      failure += value_is(host, camera, (subunit + "IMAGE TOP OFFSET BYTES").c_str(), k_imageTopOffset + u + 1,
                          parts[u].offset);
    }
    failure += value_is(host, camera, "NUMBER OF CHANNEL", k_numberOfChannel, 4);
    failure += value_is(host, camera, "the frame's IMAGE WIDTH", k_imageWidth, 32);
    // Subunit 2 off: it gives up its columns, and its bytes move out of the row.
    failure +=
        expect_answer("subunit 2 off", host.set_property(camera, k_subunitControl + 2 * k_element, k_off), ZYRA_OK);
    failure += value_is(host, camera, "subunit 2's SUBARRAY HSIZE off", k_subarrayHsize + 3, 0);
    failure += value_is(host, camera, "subunit 2's IMAGE WIDTH off", k_imageWidth + 3, 0);
    failure += value_is(host, camera, "subunit 3's IMAGE TOP OFFSET BYTES", k_imageTopOffset + 4, 32);
    failure += value_is(host, camera, "subunit 2's pinhole off", k_pinholeSize + 2 * k_element, k_smallPinhole);
    return failure + simulated::close_camera(host, camera);
  });
}

// The frame-wide subarray shows the camera's area in sensor pixels on every refresh: fewer scan
// lines make it lower, binning leaves it as wide. Each subunit's columns stay its whole channel.
TEST(confocal_unit, shows_the_scanned_area_in_sensor_pixels) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr int32_t k_subarrayHsize = 0x00402120;
    constexpr int32_t k_subarrayVsize = 0x00402140;
    constexpr int32_t k_imageWidth = 0x00420210;
    constexpr int32_t k_imageHeight = 0x00420220;
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_unit, failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("480 scan lines", host.set_property(camera, k_scanLines, 480), ZYRA_OK);
    failure += value_is(host, camera, "SUBARRAY VSIZE at 480 lines", k_subarrayVsize, 480);
    failure += value_is(host, camera, "IMAGE HEIGHT at 480 lines", k_imageHeight, 480);
    failure += expect_answer("binning 2", host.set_property(camera, k_binning, 2), ZYRA_OK);
    failure += value_is(host, camera, "SUBARRAY HSIZE binned", k_subarrayHsize, 2 * k_channelWidth);
    failure += value_is(host, camera, "SUBARRAY VSIZE binned", k_subarrayVsize, 480);
    failure += value_is(host, camera, "IMAGE HEIGHT binned", k_imageHeight, 240);
    failure += value_is(host, camera, "the frame's IMAGE WIDTH binned", k_imageWidth, k_channelWidth);
    for (const int32_t u : {0, 2}) {
      const std::string subunit = "subunit " + std::to_string(u) + "'s ";
      failure +=
          value_is(host, camera, (subunit + "SUBARRAY HSIZE binned").c_str(), k_subarrayHsize + u + 1, k_channelWidth);
      failure +=
          value_is(host, camera, (subunit + "IMAGE WIDTH binned").c_str(), k_imageWidth + u + 1, k_channelWidth / 2);
    }
    return failure + simulated::close_camera(host, camera);
  });
}

// A host walking the properties meets each subunit family once, at subunit 0's element.
TEST(confocal_unit, lists_each_subunit_family_once) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_unit, failure);
    if (camera == nullptr) return failure;
    std::vector<int32_t> listed;
    for (int32_t id = 0, next = 0; listed.size() < 4096; id = next) {
      if (request(host, camera, ZYRAFN_PROP_GETNEXTID, id, &next, sizeof next) != ZYRA_OK || next == id) break;
      listed.push_back(next);
    }
    const auto shown = [&](int32_t id) { return std::find(listed.begin(), listed.end(), id) != listed.end(); };
    for (const int32_t family :
         {k_subunitControl, k_laserPower, k_pmtGain, k_pinholeSize, k_wavelength, k_topOffsetBytes}) {
      if (!shown(family)) failure += "subunit 0's element " + std::to_string(family) + " is not listed; ";
      for (int32_t u = 1; u < 4; ++u) {
        if (shown(family + u * k_element))
          failure += "element " + std::to_string(family + u * k_element) + " is listed; ";
      }
    }
    return failure + simulated::close_camera(host, camera);
  });
}

// The locked frame as it came from the unit, and the same frame copied through the tables.
struct frames {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint16_t> raw;
  std::vector<uint16_t> corrected;
};

std::string snap_both(const sim::zyra_host& host, void* camera, frames& out) {
  std::string failure = expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  if (failure.empty()) failure += simulated::wait_for_frames(host, camera, 1, info);
  if (!failure.empty()) return failure;
  zyraframe locked{};
  locked.size = sizeof locked;
  failure += expect_answer("lock", request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &locked, sizeof locked), ZYRA_OK);
  if (!failure.empty()) return failure;
  out.width = locked.width;
  out.height = locked.height;
  out.raw.resize(static_cast<size_t>(out.width) * out.height);
  for (int32_t y = 0; y < out.height; ++y) {
    std::memcpy(out.raw.data() + static_cast<size_t>(y) * out.width,
                static_cast<const uint8_t*>(locked.data) + static_cast<size_t>(y) * locked.rowBytes,
                static_cast<size_t>(out.width) * 2);
  }
  out.corrected.assign(out.raw.size(), 0xA5A5);
  zyraframe copy{};
  copy.size = sizeof copy;
  copy.option = k_resample;
  copy.data = out.corrected.data();
  copy.rowBytes = out.width * 2;
  copy.width = out.width;
  copy.height = out.height;
  failure +=
      expect_answer("the corrected copy", request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &copy, sizeof copy), ZYRA_OK);
  return failure + expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
}

// Worked from the tables: output (row y, column h + i) of a subunit F columns wide mixes, from the
// frame counted as one run of samples, sample g x w + h + f with weight 1 - fx and the one after it
// with weight fx, where x = clamp(i s + shift, 0, 14) / s, f its whole part and fx the rest, and g
// the row clamp(y s, 0, C - 2) / s; s is 2 for the half-resolution tables of binning 2.
std::string check_corrected(const frames& got, double shift, int32_t tableRows, int32_t scale) {
  const int32_t w = got.width;
  const int32_t F = k_channelWidth / scale;
  int32_t wrong = 0;
  std::string first;
  for (int32_t y = 0; y < got.height; ++y) {
    for (int32_t column = 0; column < w; ++column) {
      const int32_t h = column / F * F;
      const int32_t i = column % F;
      const double x = std::clamp(i * scale + shift, 0.0, k_channelWidth - 2.0) / scale;
      const auto g = static_cast<int64_t>(std::clamp(y * scale, 0, tableRows - 2) / scale);
      const auto f = static_cast<int64_t>(std::floor(x));
      const double fx = x - std::floor(x);
      const int64_t at = g * w + h + f;
      const auto sample = [&](int64_t k) { return k < static_cast<int64_t>(got.raw.size()) ? got.raw[k] : 0.0; };
      const auto expected = static_cast<uint16_t>(std::trunc((0.0 + sample(at) * (1 - fx)) + sample(at + 1) * fx));
      const uint16_t value = got.corrected[static_cast<size_t>(y) * w + column];
      if (value == expected) continue;
      if (wrong++ == 0)
        first = " (at " + std::to_string(column) + ", " + std::to_string(y) + ": " + std::to_string(value) + ", not " +
                std::to_string(expected) + ")";
    }
  }
  return wrong == 0 ? std::string{} : std::to_string(wrong) + " corrected pixels are wrong" + first + "; ";
}

struct scan_case {
  const char* name;
  int32_t lines;
  int32_t zoom;
  int32_t binning;
  double shift;
  int32_t width;
  int32_t height;
};

constexpr scan_case k_scans[] = {
    {"zoom1", 960, 1, 1, 0.5, 32, 960},
    {"zoom2", 480, 2, 1, 0.25, 32, 480},
    {"binning2", 960, 1, 2, 0.5, 16, 480},
};

class confocal_scan : public testing::TestWithParam<scan_case> {};

TEST_P(confocal_scan, a_frame_is_resampled_through_the_units_tables) {
  const scan_case& scan = GetParam();
  in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_unit, failure);
    if (camera == nullptr) return failure;
    failure += value_is(host, camera, "DISTORTION CORRECTION", k_distortionCorrection, k_on);
    failure += expect_answer("scan lines", host.set_property(camera, k_scanLines, scan.lines), ZYRA_OK);
    failure += expect_answer("zoom", host.set_property(camera, k_zoom, scan.zoom), ZYRA_OK);
    failure += expect_answer("binning", host.set_property(camera, k_binning, scan.binning), ZYRA_OK);
    frames got;
    if (failure.empty()) failure += snap_both(host, camera, got);
    if (failure.empty() && (got.width != scan.width || got.height != scan.height)) {
      failure += "the frame is " + std::to_string(got.width) + " x " + std::to_string(got.height) + "; ";
    }
    if (failure.empty()) failure += check_corrected(got, scan.shift, scan.lines, scan.binning);
    return failure + simulated::close_camera(host, camera);
  });
}

INSTANTIATE_TEST_SUITE_P(scans, confocal_scan, testing::ValuesIn(k_scans),
                         [](const testing::TestParamInfo<scan_case>& info) { return std::string(info.param.name); });

// A spoiled table refuses the open, unless the host's options make the tables optional, and then
// only OFF is offered; a host that skips them gets OFF only too.
TEST(confocal_unit, bad_tables_refuse_the_open_or_leave_correction_off_by_host) {
  struct row {
    const char* faults;
    const zyra_guid* hostId;
    int32_t open;
  };
  static constexpr zyra_guid k_optional = ZYRA_HOSTID_16;
  static constexpr zyra_guid k_skipping = ZYRA_HOSTID_17;
  const row rows[] = {
      {"tables:short", nullptr, ZYRAERR_NOCORRECTIONDATA},
      {"tables:nan", nullptr, ZYRAERR_NOCORRECTIONDATA},
      {"tables:empty", nullptr, ZYRAERR_NOCORRECTIONDATA},
      {"tables:short", &k_optional, ZYRA_OK},
      {"", &k_skipping, ZYRA_OK},
  };
  for (const row& r : rows) {
    in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", r.faults);
      std::string failure;
      void* camera = simulated::find_only_camera(host, k_unit, failure, r.hostId);
      if (camera == nullptr) return failure;
      failure +=
          expect_answer((std::string("open with ") + r.faults).c_str(), request(host, camera, ZYRAFN_DEV_OPEN), r.open);
      if (r.open != ZYRA_OK) return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
      failure += value_is(host, camera, "DISTORTION CORRECTION", k_distortionCorrection, k_off);
      failure +=
          expect_answer("correction on", host.set_property(camera, k_distortionCorrection, k_on), ZYRAERR_INVALIDVALUE);
      frames got;
      failure += snap_both(host, camera, got);
      return failure + simulated::close_camera(host, camera);
    });
  }
}

}  // namespace
}  // namespace zyra

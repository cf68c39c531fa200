// The image processing of the second-generation line sensors over IIDC2, through the module: the
// USB 3 camera's line averaging, filter, LUT, gamma, edge enhancement and sensor-gap correction
// are written, read back and refused, and its LUT takes the host's point lists; the CoaXPress
// camera aligns its zigzag output.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "iidc2_register_log.h"
#include "platform/time.h"
#include "simulated_camera.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

using namespace iidc2_log;

using analog::request;

constexpr const char* k_usb3 = "Z50161-01";
constexpr const char* k_coaxial = "Z50173-01";

constexpr uint32_t k_lineAveraging = 0x00380450;
constexpr uint32_t k_imageFilter = 0x00380460;
constexpr uint32_t k_lutMode = 0x00380510;
constexpr uint32_t k_lutPage = 0x00380520;
constexpr uint32_t k_gamma = 0x00380560;
constexpr uint32_t k_gapCorrection = 0x00380620;
constexpr uint32_t k_edgeMode = 0x00380630;
constexpr uint32_t k_edgeLevel = 0x00380640;
constexpr uint32_t k_outputOperation = 0x00400440;
constexpr uint32_t k_sensorMode = 0x00400210;
constexpr uint32_t k_binning = 0x00401110;
constexpr uint32_t k_writable = 0x20000;

constexpr uint64_t k_processingMethod = group_base(26) + 0x040 + 16;
constexpr uint64_t k_averagingNumber = group_base(26) + 0x100 + 28;
constexpr uint64_t k_filterMode = group_base(26) + 0x200 + 28;
constexpr uint64_t k_lutEnable = group_base(6) + 0x020 + 28;
constexpr uint64_t k_lutBank = group_base(6) + 0x040 + 28;
constexpr uint64_t k_gammaRegister = group_base(4) + 0x080 + 28;
constexpr uint64_t k_gapRegister = group_base(29) + 0x060 + 28;
constexpr uint64_t k_edgeModeRegister = group_base(72) + 0x020 + 28;
constexpr uint64_t k_edgeLevelRegister = group_base(72) + 0x040 + 28;
constexpr uint64_t k_zigzag = group_base(2) + 0x1500 + 28;
constexpr uint64_t k_lutSegments = group_base(6) + 0x1000 + 28;
constexpr uint64_t k_lutCommit = group_base(6) + 0x1020 + 28;
constexpr uint64_t k_lutPoints = group_base(6) + 0x1100 + 32;

std::optional<zyra_propattr> attributes(const sim::zyra_host& host, void* camera, uint32_t id) {
  zyra_propattr attr{.size = sizeof(zyra_propattr), .id = static_cast<int32_t>(id)};
  if (request(host, camera, ZYRAFN_PROP_GETATTR, static_cast<int32_t>(id), &attr, sizeof attr) < 0) return std::nullopt;
  return attr;
}

// What the camera holds as the view opens: no averaging, THROUGH, gamma 1.0, edge level 1 and
// the gap closed.
TEST(line_processing, the_usb3_camera_opens_with_its_processing_read) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_usb3, failure);
    if (camera == nullptr) return failure;
    failure += expect_value(host, camera, "LINE AVERAGING", k_lineAveraging, 1);
    failure += expect_value(host, camera, "IMAGE FILTER", k_imageFilter, 0);
    failure += expect_value(host, camera, "INTENSITY LUT MODE", k_lutMode, 1);
    failure += expect_value(host, camera, "INTENSITY LUT PAGE", k_lutPage, 1);
    failure += expect_value(host, camera, "INTENSITY GAMMA", k_gamma, 1.0);
    failure += expect_value(host, camera, "EDGE ENHANCEMENT MODE", k_edgeMode, 1);
    failure += expect_value(host, camera, "EDGE ENHANCEMENT LEVEL", k_edgeLevel, 1);
    failure += expect_value(host, camera, "SENSOR GAP CORRECT MODE", k_gapCorrection, 2);
    // The camera averages 2 to 16 lines; 1 is no averaging.
    const std::optional<zyra_propattr> averaging = attributes(host, camera, k_lineAveraging);
    if (!averaging || averaging->min != 1 || averaging->max != 16 || (averaging->attribute & k_writable) == 0)
      failure += "LINE AVERAGING does not offer 1 to 16; ";
    const std::optional<zyra_propattr> gamma = attributes(host, camera, k_gamma);
    if (!gamma || std::fabs(gamma->min - 0.1) > 1e-9 || std::fabs(gamma->max - 3.0) > 1e-9)
      failure += "INTENSITY GAMMA does not range 0.1 to 3.0; ";
    // The page and the gamma count only where the LUT does.
    const std::optional<zyra_propattr> page = attributes(host, camera, k_lutPage);
    if (!page || (page->attribute & k_effective) != 0) failure += "INTENSITY LUT PAGE counts with the LUT THROUGH; ";
    return failure + simulated::close_camera(host, camera);
  });
}

// Each property writes its feature in the camera's numbers and reads back as written.
TEST(line_processing, each_property_writes_the_camera_and_reads_back) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_usb3, failure);
    if (camera == nullptr) return failure;
    const struct {
      const char* name;
      uint32_t id;
      double value;
      uint64_t address;
      uint32_t written;
    } cases[] = {
        {"LINE AVERAGING", k_lineAveraging, 4, k_averagingNumber, 4},
        {"IMAGE FILTER", k_imageFilter, 1, k_filterMode, 1},
        {"INTENSITY LUT MODE", k_lutMode, 2, k_lutEnable, 1},
        {"INTENSITY LUT PAGE", k_lutPage, 3, k_lutBank, 2},
        {"INTENSITY GAMMA", k_gamma, 1.5, k_gammaRegister, 150},
        {"EDGE ENHANCEMENT MODE", k_edgeMode, 2, k_edgeModeRegister, 1},
        {"EDGE ENHANCEMENT LEVEL", k_edgeLevel, 3, k_edgeLevelRegister, 3},
        {"SENSOR GAP CORRECT MODE", k_gapCorrection, 1, k_gapRegister, 0},
    };
    for (const auto& each : cases) {
      failure += set_or_fail(host, camera, each.name, each.id, each.value);
      failure += expect_written(log, each.name, each.address, each.written);
      failure += expect_value(host, camera, each.name, each.id, each.value);
    }
    // Averaging switched the processing method's averaging bit on first; back to 1 clears it.
    failure += expect_written(log, "PROCESSING METHOD ALL", k_processingMethod, 0x2);
    failure += set_or_fail(host, camera, "LINE AVERAGING 1", k_lineAveraging, 1);
    failure += expect_written(log, "PROCESSING METHOD ALL", k_processingMethod, 0);
    // With the LUT on its pages, the page and the gamma count.
    const std::optional<zyra_propattr> page = attributes(host, camera, k_lutPage);
    if (!page || (page->attribute & k_effective) == 0) failure += "INTENSITY LUT PAGE does not count on PAGE; ";
    return failure + simulated::close_camera(host, camera);
  });
}

// NaN, values past the ends of a list or range, and the camera's refusals answer an error and
// leave the value; a refused averaging count switches averaging off again.
TEST(line_processing, values_out_of_reach_and_refused_writes_are_refused) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    // The camera refuses its first averaging count and its first gamma.
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS",
                              "AVERAGING NUMBER:valuewrite:1=writefail,GAMMA:valuewrite:1=writefail");
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_usb3, failure);
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "");
    if (camera == nullptr) return failure;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
      const char* name;
      uint32_t id;
      double value;
      double kept;
    } cases[] = {
        {"LINE AVERAGING NaN", k_lineAveraging, nan, 1},
        {"LINE AVERAGING 18", k_lineAveraging, 18, 1},
        {"LINE AVERAGING 0", k_lineAveraging, 0, 1},
        {"IMAGE FILTER 2", k_imageFilter, 2, 0},
        {"INTENSITY LUT MODE 3", k_lutMode, 3, 1},
        {"INTENSITY LUT PAGE 5", k_lutPage, 5, 1},
        {"INTENSITY LUT PAGE 0", k_lutPage, 0, 1},
        {"INTENSITY GAMMA NaN", k_gamma, nan, 1.0},
        {"EDGE ENHANCEMENT LEVEL 5", k_edgeLevel, 5, 1},
        {"EDGE ENHANCEMENT MODE NaN", k_edgeMode, nan, 1},
        {"SENSOR GAP CORRECT MODE 3", k_gapCorrection, 3, 2},
    };
    for (const auto& each : cases) {
      if (host.set_property(camera, each.id, each.value) == ZYRA_OK) failure += std::string(each.name) + " was taken; ";
      failure += expect_value(host, camera, each.name, each.id, each.kept);
    }
    failure +=
        expect_answer("LINE AVERAGING refused", host.set_property(camera, k_lineAveraging, 4), ZYRAERR_INVALIDPARAM);
    failure += expect_written(log, "PROCESSING METHOD ALL after the refusal", k_processingMethod, 0);
    failure += expect_value(host, camera, "LINE AVERAGING after the refusal", k_lineAveraging, 1);
    failure += expect_answer("INTENSITY GAMMA refused", host.set_property(camera, k_gamma, 2.0), ZYRAERR_INVALIDVALUE);
    failure += expect_value(host, camera, "INTENSITY GAMMA after the refusal", k_gamma, 1.0);
    return failure + simulated::close_camera(host, camera);
  });
}

// A host's LUT block: a list of (input, output) points for a page, 0 the page INTENSITY LUT PAGE
// shows.
struct lut_block {
  std::array<uint8_t, 40> bytes{};
  lut_block(int32_t kind, int32_t page, const int32_t* points, int32_t length) {
    put(0, static_cast<uint32_t>(bytes.size()));
    put(4, int32_t{2});  // LUT data
    put(16, kind);
    put(20, page);
    put(24, static_cast<const void*>(points));
    put(32, length);
  }
  template <typename T>
  void put(size_t at, const T& value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
  }
  int32_t send(const sim::zyra_host& host, void* camera) {
    return request(host, camera, ZYRAFN_DEV_SETDATA, 0, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
};

// The writes the bridge's log shows to the register at `address`.
int32_t writes_to(const std::string& log, uint64_t address) {
  return static_cast<int32_t>(log_lines_with(log, {block_set(), address_text(address) + " "}).size());
}

constexpr int32_t k_pointList = 1;
constexpr int32_t k_curve = 2;

// A point list goes to the bank of its page, or of the page the property shows: the number of
// points, each input and output in turn, then the commit.
TEST(line_processing, a_lut_point_list_reaches_the_bank_of_its_page) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_usb3, failure);
    if (camera == nullptr) return failure;
    const int32_t points[] = {0, 0, 0x8000, 0x4000, 0xFFFF, 0xFFFF};
    const int32_t commits = writes_to(log, k_lutCommit);
    failure += expect_answer("page 2", lut_block(k_pointList, 2, points, sizeof points).send(host, camera), ZYRA_OK);
    failure += expect_written(log, "LUT BANK SELECTOR", k_lutBank, 1);
    failure += expect_written(log, "NUMBER OF LUT SEGMENTS", k_lutSegments, 3);
    for (size_t i = 0; i < std::size(points); ++i)
      failure += expect_written(log, ("LUT point word " + std::to_string(i)).c_str(), k_lutPoints + 4 * i,
                                static_cast<uint32_t>(points[i]));
    failure += expect_answer("commits", writes_to(log, k_lutCommit) - commits, 1);
    failure += set_or_fail(host, camera, "INTENSITY LUT MODE PAGE", k_lutMode, 2);
    failure += set_or_fail(host, camera, "INTENSITY LUT PAGE 4", k_lutPage, 4);
    failure += expect_answer("page 2 again", lut_block(k_pointList, 2, points, 16).send(host, camera), ZYRA_OK);
    failure += expect_written(log, "LUT BANK SELECTOR", k_lutBank, 1);
    failure += expect_answer("page 0", lut_block(k_pointList, 0, points, 16).send(host, camera), ZYRA_OK);
    failure += expect_written(log, "LUT BANK SELECTOR of the shown page", k_lutBank, 3);
    failure += expect_written(log, "NUMBER OF LUT SEGMENTS", k_lutSegments, 2);
    return failure + simulated::close_camera(host, camera);
  });
}

// Lists shorter than two points, longer than the camera's 16, pages past its four banks and kinds
// other than a point list are refused before the camera hears of them; a list the camera refuses
// answers so.
TEST(line_processing, lut_lists_out_of_reach_and_refused_lists_are_refused) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    // The open commits the camera's straight LUT once; the camera refuses the commit after that.
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "LUT VALUE CONTROL:valuewrite:2=writefail");
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_usb3, failure);
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "");
    if (camera == nullptr) return failure;
    std::array<int32_t, 2 * 17> points{};
    for (size_t i = 0; i < points.size(); ++i) points[i] = static_cast<int32_t>(i);
    const struct {
      const char* name;
      int32_t kind;
      int32_t page;
      int32_t bytes;
      int32_t answer;
    } cases[] = {
        {"15 bytes", k_pointList, 1, 15, ZYRAERR_INVALIDVALUE},
        {"17 points", k_pointList, 1, 17 * 8, ZYRAERR_INVALIDVALUE},
        {"page 5", k_pointList, 5, 16, ZYRAERR_INVALIDVALUE},
        {"a curve", k_curve, 1, 16, ZYRAERR_NOTSUPPORT},
        {"an unknown kind", 3, 1, 16, ZYRAERR_INVALIDVALUE},
    };
    const int32_t segments = writes_to(log, k_lutSegments);
    for (const auto& each : cases)
      failure += expect_answer(each.name, lut_block(each.kind, each.page, points.data(), each.bytes).send(host, camera),
                               each.answer);
    failure += expect_answer("lists the camera heard of", writes_to(log, k_lutSegments) - segments, 0);
    failure += expect_answer("16 points", lut_block(k_pointList, 1, points.data(), 16 * 8).send(host, camera),
                             ZYRAERR_INVALIDPARAM);
    failure += expect_written(log, "NUMBER OF LUT SEGMENTS", k_lutSegments, 16);
    return failure + simulated::close_camera(host, camera);
  });
}

// The camera drops its gap correction when it bins; back at binning 1 the view writes it again.
TEST(line_processing, the_gap_correction_comes_back_after_binning) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_usb3, failure);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "BINNING 2", k_binning, 2);
    failure += expect_value(host, camera, "SENSOR GAP CORRECT MODE binned", k_gapCorrection, 1);
    failure += set_or_fail(host, camera, "BINNING 1", k_binning, 1);
    failure += expect_written(log, "SENSOR GAP CORRECTION", k_gapRegister, 1);
    failure += expect_value(host, camera, "SENSOR GAP CORRECT MODE", k_gapCorrection, 2);
    return failure + simulated::close_camera(host, camera);
  });
}

// OUTPUT DATA OPERATION aligns the zigzag lines (1) or leaves them (0), and counts in TDI only.
TEST(line_processing, the_coaxial_camera_aligns_its_zigzag_output) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    // The camera refuses the second zigzag write.
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "ZIGZAG CORRECTION:valuewrite:2=writefail");
    void* camera = simulated::open_only_camera(host, k_coaxial, failure);
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", "");
    if (camera == nullptr) return failure;
    failure += expect_value(host, camera, "OUTPUT DATA OPERATION", k_outputOperation, 1);
    failure += set_or_fail(host, camera, "OUTPUT DATA OPERATION ALIGNED", k_outputOperation, 2);
    failure += expect_written(log, "ZIGZAG CORRECTION", k_zigzag, 1);
    failure += expect_value(host, camera, "OUTPUT DATA OPERATION", k_outputOperation, 2);
    failure +=
        expect_answer("OUTPUT DATA OPERATION 3", host.set_property(camera, k_outputOperation, 3), ZYRAERR_INVALIDVALUE);
    failure += set_or_fail(host, camera, "SENSOR MODE TDI", k_sensorMode, 4);
    std::optional<zyra_propattr> output = attributes(host, camera, k_outputOperation);
    if (!output || (output->attribute & k_effective) == 0) failure += "OUTPUT DATA OPERATION does not count in TDI; ";
    failure += set_or_fail(host, camera, "SENSOR MODE LINE", k_sensorMode, 3);
    output = attributes(host, camera, k_outputOperation);
    if (!output || (output->attribute & k_effective) != 0) failure += "OUTPUT DATA OPERATION counts in LINE; ";
    failure += expect_answer("refused", host.set_property(camera, k_outputOperation, 1), ZYRAERR_CAMERAWRITEFAIL);
    failure += expect_value(host, camera, "OUTPUT DATA OPERATION after the refusal", k_outputOperation, 2);
    return failure + simulated::close_camera(host, camera);
  });
}

}  // namespace
}  // namespace zyra

// The camera's data extraction keeps only the regions the host marked: once the host has given
// its regions, as rectangles or as a byte mask, EXTRACTION MODE offers ON and taking it switches
// the camera's extraction on; without regions it stays OFF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;

constexpr int32_t k_extractionMode = 0x00400620;
constexpr int32_t k_off = 1;
constexpr int32_t k_on = 2;
constexpr int32_t k_invalidValue = static_cast<int32_t>(0x80000821);
constexpr int32_t k_sensorWidth = 2048;
constexpr int32_t k_sensorHeight = 2048;

// The host's region data block: its size and kind, the region type, where the regions lie and
// their bytes.
constexpr int32_t k_regionBlockBytes = 40;
constexpr int32_t k_regionKind = 1;
constexpr int32_t k_byteMask = 1;
constexpr int32_t k_rectangles = 2;
constexpr size_t k_kindAt = 4;
constexpr size_t k_typeAt = 20;
constexpr size_t k_dataAt = 24;
constexpr size_t k_bytesAt = 32;

// The regions a host gives: none, or of one type.
struct regions_case {
  const char* name;
  int32_t type;  // 0: none given
  int32_t answer;
  int32_t mode;  // what EXTRACTION MODE reads afterwards
};

// Failures name the case.
void PrintTo(const regions_case& each, std::ostream* out) { *out << each.name; }

constexpr regions_case k_cases[] = {
    {"no regions", 0, k_invalidValue, k_off},
    {"a rectangle", k_rectangles, ZYRA_OK, k_on},
    {"a byte mask", k_byteMask, ZYRA_OK, k_on},
};

template <typename Value>
void put(std::vector<uint8_t>& block, size_t at, Value value) {
  std::memcpy(block.data() + at, &value, sizeof value);
}

// The rectangle (left, top, right, bottom) 100, 40 to 299, 139, or the same region as a mask.
std::string give_regions(const sim::zyra_host& host, void* camera, int32_t type) {
  const int16_t rectangle[4] = {100, 40, 299, 139};
  std::vector<uint8_t> mask(static_cast<size_t>(k_sensorWidth) * k_sensorHeight, 0);
  for (int32_t y = rectangle[1]; y <= rectangle[3]; ++y)
    std::memset(mask.data() + static_cast<size_t>(y) * k_sensorWidth + rectangle[0], 1,
                rectangle[2] - rectangle[0] + 1);
  const bool byMask = type == k_byteMask;
  std::vector<uint8_t> block(k_regionBlockBytes, 0);
  put(block, 0, k_regionBlockBytes);
  put(block, k_kindAt, k_regionKind);
  put(block, k_typeAt, type);
  put(block, k_dataAt, byMask ? static_cast<const void*>(mask.data()) : static_cast<const void*>(rectangle));
  put(block, k_bytesAt, static_cast<uint32_t>(byMask ? mask.size() : sizeof rectangle));
  return expect_answer("regions", request(host, camera, ZYRAFN_DEV_SETDATA, 0, block.data(), k_regionBlockBytes),
                       ZYRA_OK);
}

class extraction_regions : public testing::TestWithParam<regions_case> {};

TEST_P(extraction_regions, let_the_host_switch_the_cameras_extraction_on) {
  const regions_case& each = GetParam();
  in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50145-20C", failure);
    if (camera == nullptr) return failure;
    if (each.type != 0) failure += give_regions(host, camera, each.type);
    failure += expect_answer("extraction on", host.set_property(camera, k_extractionMode, k_on), each.answer);
    const auto mode = static_cast<int32_t>(host.get_property(camera, k_extractionMode).value_or(0));
    failure += expect_answer("extraction mode", mode, each.mode);
    const std::vector<logged_request> requests = logged_requests(read_log(log));
    const bool sent = std::any_of(requests.begin(), requests.end(),
                                  [](const logged_request& each) { return each.text() == "DXO O"; });
    if (sent != (each.mode == k_on)) failure += sent ? "the camera's extraction went on; " : "no extraction was sent; ";
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    return failure;
  });
}

INSTANTIATE_TEST_SUITE_P(regions, extraction_regions, testing::ValuesIn(k_cases),
                         [](const testing::TestParamInfo<regions_case>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace zyra

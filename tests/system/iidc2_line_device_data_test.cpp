// The device data of the second-generation IIDC2 line sensors through the module: a host whose
// options let it reach the camera's memory writes and reads it at the camera's own addresses, one
// register block each way; the register window and unknown kinds are refused before anything
// reaches the camera; without the option nothing is offered. The USB 3 camera hands the grabber's
// own parameter blocks on, takes LUT point lists for its banks, and a capture resets the stamps
// the camera makes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "iidc2_register_log.h"
#include "simulated_camera.h"
#include "zyra/bridge.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::request;
using namespace iidc2_log;

// The simulated cameras keep a memory area of 4096 bytes here.
constexpr uint64_t k_memoryArea = 0x200000000;
constexpr uint32_t k_registerWindow = 1;
constexpr uint32_t k_cameraMemory = 2;
constexpr uint32_t k_unknownKind = 3;

struct memory_case {
  const char* name;
  const char* model;
};

const memory_case k_cameras[] = {
    {"coaxial", "Z50173-01"},
    {"usb3", "Z50161-01"},
};

class line_memory : public testing::TestWithParam<memory_case> {};

TEST_P(line_memory, reaches_the_cameras_memory_at_its_address_and_refuses_other_kinds) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    const memory_case& each = GetParam();
    std::string failure;
    const int32_t options[] = {INITOPT_FLAGS6_0004};
    void* camera = simulated::open_only_camera(host, each.model, failure, nullptr, options);
    if (camera == nullptr) return failure;
    std::array<uint8_t, 8> out = {1, 2, 3, 4, 5, 6, 7, 8};
    std::array<uint8_t, 48> block = device_memory_block(k_cameraMemory, k_memoryArea + 16, out.data(), 8);
    failure += expect_answer("write", request(host, camera, ZYRAFN_DEV_SETDATA, 0, block.data(), 48), ZYRA_OK);
    if (log_lines_with(log, {block_set(), address_text(k_memoryArea + 16), words_text(0x04030201)}).empty())
      failure += "the memory was not written at its address; ";
    std::array<uint8_t, 8> in{};
    block = device_memory_block(k_cameraMemory, k_memoryArea + 16, in.data(), 8);
    failure += expect_answer("read", request(host, camera, ZYRAFN_DEV_GETDATA, 0, block.data(), 48), ZYRA_OK);
    if (in != out) failure += "the memory read back other bytes; ";
    const size_t before = log_lines_with(log, {address_text(k_memoryArea + 32)}).size();
    // The cameras offer their memory only: the module refuses the register window itself.
    block = device_memory_block(k_registerWindow, k_memoryArea + 32, out.data(), 8);
    failure += expect_answer("the register window", request(host, camera, ZYRAFN_DEV_SETDATA, 0, block.data(), 48),
                             ZYRAERR_NOTSUPPORT);
    block = device_memory_block(k_unknownKind, k_memoryArea + 32, out.data(), 8);
    failure += expect_answer("an unknown kind", request(host, camera, ZYRAFN_DEV_SETDATA, 0, block.data(), 48),
                             ZYRAERR_INVALIDVALUE);
    if (log_lines_with(log, {address_text(k_memoryArea + 32)}).size() != before)
      failure += "a refused block reached the camera; ";
    return failure + simulated::close_camera(host, camera);
  });
}

TEST_P(line_memory, is_not_offered_without_the_hosts_option) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    const memory_case& each = GetParam();
    std::string failure;
    void* camera = simulated::open_only_camera(host, each.model, failure);
    if (camera == nullptr) return failure;
    std::array<uint8_t, 8> out = {1, 2, 3, 4, 5, 6, 7, 8};
    std::array<uint8_t, 48> block = device_memory_block(k_cameraMemory, k_memoryArea + 16, out.data(), 8);
    if (request(host, camera, ZYRAFN_DEV_SETDATA, 0, block.data(), 48) == ZYRA_OK)
      failure += "the write was taken without the option; ";
    if (!log_lines_with(log, {block_set(), address_text(k_memoryArea + 16)}).empty())
      failure += "the memory was written without the option; ";
    return failure + simulated::close_camera(host, camera);
  });
}

// The USB 3 camera hands the grabber's own parameter blocks to the grabber and knows no other.
TEST(iidc2_line_device_data, usb3_hands_the_grabbers_parameter_blocks_on_and_knows_no_other) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50161-01", failure);
    if (camera == nullptr) return failure;
    char request_text[16];
    std::snprintf(request_text, sizeof request_text, " %X ", static_cast<uint32_t>(GRABREQ_PARAMBLOCK));
    const auto block_of = [](uint32_t id) {
      std::array<uint32_t, 4> block{static_cast<uint32_t>(sizeof(uint32_t) * 4), id, 0, 0};
      return block;
    };
    std::array<uint32_t, 4> foreign = block_of(0x12345678);
    failure += expect_answer("a foreign block", request(host, camera, ZYRAFN_EXT_GET, 0, foreign.data(), 16),
                             ZYRAERR_UNKNOWNPARAMID);
    if (!log_lines_with(log, {request_text}).empty()) failure += "a foreign block reached the grabber; ";
    std::array<uint32_t, 4> grabbers = block_of(0x801081A1);
    request(host, camera, ZYRAFN_EXT_GET, 0, grabbers.data(), 16);  // the grabber's answer is its own
    if (log_lines_with(log, {request_text}).empty()) failure += "the grabber's block did not reach it; ";
    return failure + simulated::close_camera(host, camera);
  });
}

// A USB 3 LUT point list reaches the bank of its page; a list of less than two points, or of more
// than the camera's sixteen segments, is refused before the camera hears of it.
TEST(iidc2_line_device_data, usb3_lut_point_lists_reach_their_bank_within_the_cameras_count) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    constexpr uint64_t k_bankValue = group_base(6) + 0x40 + 28;
    constexpr uint64_t k_segmentsValue = group_base(6) + 0x1000 + 28;
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50161-01", failure);
    if (camera == nullptr) return failure;
    std::vector<int32_t> points = {0, 0, 0x800, 0x400, 0xFFF, 0xFFF};
    std::array<uint8_t, 40> block{};
    const auto put = [&block](size_t at, const auto& value) { std::memcpy(block.data() + at, &value, sizeof value); };
    const auto send = [&](int32_t bytes) {
      put(0, static_cast<uint32_t>(block.size()));
      put(4, int32_t{2});   // LUT data
      put(16, int32_t{1});  // a point list
      put(20, int32_t{2});  // page 2
      put(24, static_cast<const void*>(points.data()));
      put(32, bytes);
      return request(host, camera, ZYRAFN_DEV_SETDATA, 0, block.data(), 40);
    };
    failure += expect_answer("three points", send(24), ZYRA_OK);
    failure += expect_written(log, "LUT BANK SELECTOR", k_bankValue, 1);
    failure += expect_written(log, "NUMBER OF LUT SEGMENTS", k_segmentsValue, 3);
    const size_t written = log_lines_with(log, {block_set(), address_text(k_segmentsValue) + " "}).size();
    failure += expect_answer("15 bytes", send(15), ZYRAERR_INVALIDVALUE);
    points.resize(17 * 2, 0);
    failure += expect_answer("17 points", send(17 * 8), ZYRAERR_INVALIDVALUE);
    if (log_lines_with(log, {block_set(), address_text(k_segmentsValue) + " "}).size() != written)
      failure += "a refused list reached the camera; ";
    return failure + simulated::close_camera(host, camera);
  });
}

// The USB 3 camera stamps its frames itself (both producers IMAGING DEVICE): each capture asks it
// to start its time and frame stamps again.
TEST(iidc2_line_device_data, usb3_capture_resets_the_cameras_own_stamps) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    constexpr uint64_t k_footerResetValue = group_base(67) + 0x100 + 16;
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50161-01", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("buffers", request(host, camera, ZYRAFN_BUF_ALLOC, 2), ZYRA_OK);
    failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, -1), ZYRA_OK);
    failure += expect_written(log, "FOOTER RESET ALL", k_footerResetValue, 0x3);
    return failure + simulated::close_camera(host, camera);
  });
}

std::string memory_name(const testing::TestParamInfo<memory_case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(iidc2_line_device_data, line_memory, testing::ValuesIn(k_cameras), memory_name);

}  // namespace
}  // namespace zyra

// The older trigger-option request as a host sends it to an IIDC camera whose bridge offers the
// trigger parameters: the delay and the exposure it writes reach their properties, each from its
// own place in the block, and a read gives them back at the same places with the items served.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "base/wire_block.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;
using simulated::hex;

constexpr uint32_t k_triggerOptions = 0xC00001E5u;
constexpr size_t k_blockBytes = 48;
// Request bits and places in the host's block.
constexpr uint32_t k_delayBit = 0x4;
constexpr uint32_t k_exposureBit = 0x8;
constexpr size_t k_maskAt = 8;
constexpr size_t k_answeredAt = 12;
constexpr size_t k_delayAt = 24;
constexpr size_t k_exposureAt = 32;
// Property ids as the host sends them.
constexpr int32_t k_triggerDelay = 0x00100260;
constexpr int32_t k_exposureTime = 0x001F0110;

// The variant of the independent-binning camera serves the trigger parameters.
constexpr const char* k_model = "Z50121-02";
constexpr double k_delay = 0.002;
constexpr double k_exposure = 0.05;

struct host_block {
  explicit host_block(uint32_t requested) : bytes(k_blockBytes, 0) {
    fields().put<uint32_t>(0, static_cast<uint32_t>(bytes.size()));
    fields().put<uint32_t>(4, k_triggerOptions);
    fields().put<uint32_t>(k_maskAt, requested);
  }
  wire_block fields() { return wire_block(bytes); }
  std::vector<uint8_t> bytes;
};

int32_t send(const sim::zyra_host& host, void* camera, int32_t code, host_block& block) {
  return request(host, camera, code, 0, block.bytes.data(), static_cast<int32_t>(block.bytes.size()));
}

std::string expect_near(const char* what, double got, double want) {
  if (std::abs(got - want) <= 1e-9) return {};
  return std::string(what) + " is " + std::to_string(got) + ", not " + std::to_string(want) + "; ";
}

TEST(legacy_trigger_options, the_delay_and_the_exposure_travel_in_their_own_fields) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_model, failure);
    if (camera == nullptr) return failure;

    host_block written(k_delayBit | k_exposureBit);
    written.fields().put<double>(k_delayAt, k_delay);
    written.fields().put<double>(k_exposureAt, k_exposure);
    failure += expect_answer("set", send(host, camera, ZYRAFN_EXT_SET, written), ZYRA_OK);
    const uint32_t served = written.fields().get<uint32_t>(k_answeredAt);
    if (served != (k_delayBit | k_exposureBit)) failure += "the set served " + hex(static_cast<int32_t>(served)) + "; ";
    failure += expect_near("TRIGGER DELAY", host.get_property(camera, k_triggerDelay).value_or(-1), k_delay);
    failure += expect_near("EXPOSURE TIME", host.get_property(camera, k_exposureTime).value_or(-1), k_exposure);

    host_block read(k_delayBit | k_exposureBit);
    failure += expect_answer("get", send(host, camera, ZYRAFN_EXT_GET, read), ZYRA_OK);
    if (read.fields().get<uint32_t>(k_answeredAt) != (k_delayBit | k_exposureBit)) failure += "the get served less; ";
    failure += expect_near("the delay read", read.fields().get<double>(k_delayAt), k_delay);
    failure += expect_near("the exposure read", read.fields().get<double>(k_exposureAt), k_exposure);

    // An item not asked for is neither served nor read into the block.
    host_block delayOnly(k_delayBit);
    failure += expect_answer("get delay", send(host, camera, ZYRAFN_EXT_GET, delayOnly), ZYRA_OK);
    if (delayOnly.fields().get<uint32_t>(k_answeredAt) != k_delayBit) failure += "the delay read served more; ";
    failure += expect_near("the exposure not asked for", delayOnly.fields().get<double>(k_exposureAt), 0);
    return failure + simulated::close_camera(host, camera);
  });
}

}  // namespace
}  // namespace zyra

// The two-stream pair's properties as the host reads them: whether the pair is alive is each
// camera's to tell.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "analog_camera.h"
#include "module_process.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

// Opens two simulated cameras as one combined device and checks that a property kept per camera
// can be read for each of them and for the pair. The helpers and the test pass along one failure
// text: each step appends what went wrong and the run goes on, so a single run can report several
// faults and still reaches the close.
constexpr int32_t k_withTwoStreams[] = {INITOPT_MULTIVIEW_TAVIX};
constexpr int32_t k_triggerSource = 0x00100110;
constexpr int32_t k_systemAlive = 0x00FF0010;
constexpr int32_t k_viewIndex1 = 0x01000000;
constexpr int32_t k_viewIndex2 = 0x02000000;
constexpr uint32_t k_perView = 0x00008000;
constexpr double k_internal = 1;

// Opens the pair of two "Z6116-13" on its internal trigger.
void* open_two_stream_pair(const sim::zyra_host& host, std::string& failure) {
  platform::set_environment("ZYRA_SIM_CAMERAS", "Z6116-13,Z6116-13");
  // optionBytes counts bytes, not entries: one int32_t here gives 4.
  const zyrainit_hostblock options{.size = sizeof(zyrainit_hostblock),
                                   .optionBytes = static_cast<int32_t>(sizeof k_withTwoStreams),
                                   .options = k_withTwoStreams};
  // The record only points at the options block, and that block at the static list, so the block
  // has to live through both calls that take the record.
  const zyrainit_record record{24, 0, &options, analog::k_modulePath};
  failure += expect_answer("init", host.initialize(record), ZYRA_OK);
  failure += expect_answer("enumerate", host.enumerate_ex(&record), ZYRA_OK);
  // Two models are named in the environment, yet the pair counts as one camera, opened at index 0.
  failure += expect_answer("camera count", host.camera_count(), 1);
  void* camera = nullptr;
  failure += expect_answer("open camera", host.open_camera(0, camera), ZYRA_OK);
  failure += expect_answer("device open", analog::request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
  failure += expect_answer("internal trigger", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
  return camera;
}

std::optional<zyra_propattr> attributes_of(const sim::zyra_host& host, void* camera, int32_t id) {
  zyra_propattr attr{.size = sizeof(zyra_propattr), .id = id};
  // Only a negative answer means failure; the empty optional then keeps callers from reading an
  // unfilled block.
  if (analog::request(host, camera, ZYRAFN_PROP_GETATTR, id, &attr, sizeof attr) < 0) return std::nullopt;
  return attr;
}

std::string close_pair(const sim::zyra_host& host, void* camera) {
  // The close is its own statement because the operands of + have no fixed order, and the device
  // must close before uninit.
  std::string failure = expect_answer("device close", analog::request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
}

// Each camera tells whether it is alive; the pair's value, when both agree, is theirs.
TEST(combined_property_rules, each_camera_tells_whether_it_is_alive) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = open_two_stream_pair(host, failure);
    const std::optional<zyra_propattr> alive = attributes_of(host, camera, k_systemAlive);
    if (!alive || (alive->attribute & k_perView) == 0 || alive->viewCount != 2)
      failure += "SYSTEM ALIVE is not a value of each camera; ";
    // The view index fills the id's top byte: 0x00FF0010 | 0x01000000 is 0x01FF0010, camera 1's
    // value.
    const std::optional<double> first = host.get_property(camera, k_systemAlive | k_viewIndex1);
    const std::optional<double> second = host.get_property(camera, k_systemAlive | k_viewIndex2);
    const std::optional<double> pair = host.get_property(camera, k_systemAlive);
    if (!first || !second) failure += "a camera does not tell whether it is alive; ";
    // An unreadable pair value also fails here, since an empty optional differs from a filled one;
    // when the cameras disagree, the pair's value is left unchecked.
    if (first && second && *first == *second && pair != first) failure += "the pair's SYSTEM ALIVE is not theirs; ";
    return failure + close_pair(host, camera);
  });
}

}  // namespace
}  // namespace zyra

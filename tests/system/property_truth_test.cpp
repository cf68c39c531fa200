// Every simulated camera against a host that sends what no camera holds: a value that is not a
// number, an element past a property's count and an id that no property lists are refused, and
// refused the same way by every request; each published range holds a value; and the older calls
// hear the binning that BINNING offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analog_camera.h"
#include "platform/process.h"
#include "simulated_camera.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

using analog::request;
using simulated::hex;

constexpr uint32_t k_binning = 0x00401110;
constexpr uint32_t k_subarrayMode = 0x00402150;
constexpr uint32_t k_subarrayParts[] = {0x00402110, 0x00402120, 0x00402130, 0x00402140};  // HPOS HSIZE VPOS VSIZE
constexpr double k_on = 2;
constexpr uint32_t k_hasRange = 0x80000000;
constexpr uint32_t k_writable = 0x00020000;
constexpr uint32_t k_elementBits = 0x0000000F;
constexpr uint32_t k_viewBits = 0x0F000000;
constexpr int32_t k_walkLimit = 2000;  // far more properties than any camera has
constexpr double k_notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double k_timeScale = 0.1;
constexpr double k_extremes[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                 1e300, -1e300};
// The id part that the catalogue's placeholder slots carry; no property lists it.
constexpr uint32_t k_unlistedIds[] = {0x00FFFFF0, 0x7FFFFFFF};
// The binning factors whose bit in the older function word is the factor itself.
constexpr int32_t k_bitFactors[] = {2, 4, 8, 16, 32};
constexpr int32_t k_functionWord = 0;

// Cameras whose view keeps the binning bits out of the older function word, by its rules: the
// older calls hear binning 1 alone while BINNING offers more.
constexpr std::string_view k_noBinningBits[] = {"Z50191-20C", "Z50191-30C"};

std::string id_text(uint32_t id) { return hex(static_cast<int32_t>(id)); }

std::optional<zyra_propattr> attributes(const sim::zyra_host& host, void* camera, uint32_t id, int32_t& answer) {
  zyra_propattr attr{.size = sizeof(zyra_propattr), .id = static_cast<int32_t>(id)};
  answer = request(host, camera, ZYRAFN_PROP_GETATTR, static_cast<int32_t>(id), &attr, sizeof attr);
  if (answer < 0) return std::nullopt;
  return attr;
}

int32_t query(const sim::zyra_host& host, void* camera, uint32_t id, double value) {
  return request(host, camera, ZYRAFN_PROP_QUERYVALUE, static_cast<int32_t>(id), &value, sizeof value);
}

int32_t setget(const sim::zyra_host& host, void* camera, uint32_t id, double value) {
  return request(host, camera, ZYRAFN_PROP_SETGETVALUE, static_cast<int32_t>(id), &value, sizeof value);
}

int32_t value_text(const sim::zyra_host& host, void* camera, uint32_t id, double value) {
  char text[64] = {};
  zyraprop_valuetext block{static_cast<int32_t>(id), 0, &value, 0, 0, text, sizeof text, 0};
  return request(host, camera, ZYRAFN_PROP_GETVALUETEXT, 0, &block, sizeof block);
}

int32_t read_answer(const sim::zyra_host& host, void* camera, uint32_t id) {
  int32_t failure = 0;
  return host.get_property(camera, static_cast<int32_t>(id), &failure) ? ZYRA_OK : failure;
}

std::string expect_code(const std::string& what, int32_t got, int32_t want) {
  return got == want ? std::string() : what + " answers " + hex(got) + ", not " + hex(want) + "; ";
}

// Not a number is refused by the set, the set-and-read-back and the query, and leaves the value.
std::string check_not_a_number(const sim::zyra_host& host, void* camera, uint32_t id) {
  const auto pid = static_cast<int32_t>(id);
  const std::optional<double> before = host.get_property(camera, pid);
  const std::string what = id_text(id) + " = NaN";
  std::string failure = expect_code(what, host.set_property(camera, pid, k_notANumber), ZYRAERR_INVALIDVALUE);
  failure += expect_code(what + " (set and read back)", setget(host, camera, id, k_notANumber), ZYRAERR_INVALIDVALUE);
  failure += expect_code(what + " (query)", query(host, camera, id, k_notANumber), ZYRAERR_INVALIDVALUE);
  const std::optional<double> after = host.get_property(camera, pid);
  if (before && (!after || *after != *before)) failure += what + " changed the value; ";
  return failure;
}

// A careless host's extremes are refused, or taken onto the range where the property rounds any
// value onto it: what reads back lies inside the published range. A property without a range
// meets them too, where no range check stands before its setter. The old value is put back.
std::string check_extremes(const sim::zyra_host& host, void* camera, const zyra_propattr& attr) {
  if ((attr.attribute & k_writable) == 0) return {};
  const bool ranged = (attr.attribute & k_hasRange) != 0;
  const std::optional<double> before = host.get_property(camera, attr.id);
  std::string failure;
  for (const double extreme : k_extremes) {
    if (host.set_property(camera, attr.id, extreme) < 0) continue;
    const std::optional<double> after = host.get_property(camera, attr.id);
    if (ranged && after && (*after < attr.min || *after > attr.max))
      failure += id_text(static_cast<uint32_t>(attr.id)) + " = " + std::to_string(extreme) + " reads back " +
                 std::to_string(*after) + ", outside " + std::to_string(attr.min) + ".." + std::to_string(attr.max) +
                 "; ";
  }
  if (before) host.set_property(camera, attr.id, *before);
  return failure;
}

// An element past the count answers as an id that no property lists, for every request; `refusal`
// is the answer each request must give.
std::string check_unknown(const sim::zyra_host& host, void* camera, uint32_t id, double value,
                          int32_t refusal = ZYRAERR_INVALIDPROPERTY) {
  const std::string what = id_text(id);
  int32_t attr = 0;
  attributes(host, camera, id, attr);
  std::string failure = expect_code(what + " attributes", attr, refusal);
  failure += expect_code(what + " read", read_answer(host, camera, id), refusal);
  failure += expect_code(what + " set", host.set_property(camera, static_cast<int32_t>(id), value), refusal);
  failure += expect_code(what + " set and read back", setget(host, camera, id, value), refusal);
  failure += expect_code(what + " query", query(host, camera, id, value), refusal);
  failure += expect_code(what + " value text", value_text(host, camera, id, value), refusal);
  return failure;
}

// A pair's view indexes past its two cameras name no camera: every request refuses them, and the
// property keeps its value.
std::string check_views_past_the_pair(const sim::zyra_host& host, void* camera, const zyra_propattr& attr) {
  constexpr uint32_t k_viewsPast[] = {3, 15};
  constexpr int k_viewShift = 24;
  const std::optional<double> before = host.get_property(camera, attr.id);
  std::string failure;
  for (const uint32_t view : k_viewsPast)
    failure += check_unknown(host, camera, static_cast<uint32_t>(attr.id) | view << k_viewShift,
                             before.value_or(attr.min), ZYRAERR_INVALIDVIEW);
  const std::optional<double> after = host.get_property(camera, attr.id);
  if (before && after && *after != *before)
    failure += id_text(static_cast<uint32_t>(attr.id)) + " changed by a write past the pair's views; ";
  return failure;
}

std::string check_property(const sim::zyra_host& host, void* camera, const zyra_propattr& attr) {
  const auto id = static_cast<uint32_t>(attr.id);
  std::string failure;
  if ((attr.attribute & k_hasRange) != 0 && attr.min > attr.max)
    failure += id_text(id) + " publishes the range " + std::to_string(attr.min) + ".." + std::to_string(attr.max) +
               ", which holds no value; ";
  failure += check_not_a_number(host, camera, id);
  failure += check_extremes(host, camera, attr);
  const int32_t past = attr.elementCount + 1;
  if ((id & k_elementBits) == 0 && past <= static_cast<int32_t>(k_elementBits)) {
    const std::optional<double> value = host.get_property(camera, attr.id);
    failure += check_unknown(host, camera, id | static_cast<uint32_t>(past), value.value_or(attr.min));
    const std::optional<double> after = host.get_property(camera, attr.id);
    if (value && after && *after != *value) failure += id_text(id) + " changed by a write of an element past it; ";
  }
  return failure;
}

// With the subarray on, its position and size meet the careless host's extremes too, where the
// window is checked against the sensor.
std::string check_subarray_extremes(const sim::zyra_host& host, void* camera) {
  if (host.set_property(camera, static_cast<int32_t>(k_subarrayMode), k_on) < 0) return {};
  std::string failure;
  for (const uint32_t id : k_subarrayParts) {
    int32_t answer = 0;
    if (const std::optional<zyra_propattr> attr = attributes(host, camera, id, answer))
      failure += check_extremes(host, camera, *attr);
  }
  return failure;
}

// Bit n of the older function word for each factor n that BINNING takes, and no other.
std::string check_binning_bits(const sim::zyra_host& host, void* camera) {
  int32_t answer = 0;
  const std::optional<zyra_propattr> binning = attributes(host, camera, k_binning, answer);
  uint32_t word = 0;
  std::string failure = expect_answer(
      "function word", request(host, camera, ZYRAFN_LEGACY_GETCAPABILITY, k_functionWord, &word, sizeof word), ZYRA_OK);
  for (const int32_t factor : k_bitFactors) {
    const bool offered = binning && (binning->attribute & k_hasRange) != 0 && factor >= binning->min &&
                         factor <= binning->max && query(host, camera, k_binning, factor) == ZYRA_OK;
    const bool heard = (word & static_cast<uint32_t>(factor)) != 0;
    if (offered != heard)
      failure += "BINNING " + std::string(offered ? "takes " : "does not take ") + std::to_string(factor) +
                 " while the function word " + hex(static_cast<int32_t>(word)) + (heard ? " has" : " lacks") +
                 " its bit; ";
  }
  return failure;
}

std::string drive(const sim::zyra_host& host, const simulated::offered_model& model) {
  const std::string& name = model.name;
  const bool pair = simulated::is_combined_pair(model);
  platform::set_environment("ZYRA_TIME_SCALE", simulated::time_scale_for(model.pixels, k_timeScale).c_str());
  std::string opening;
  void* camera = simulated::open_listed_camera(host, model, opening);
  // A single camera that does not open here is the conformance suite's to judge; a pair that does
  // not is a pair that did not form.
  if (camera == nullptr || !opening.empty()) return pair ? name + " did not open as one camera: " + opening : "";
  std::string failure;
  int32_t id = 0;
  int32_t found = 0;
  for (; found < k_walkLimit; ++found) {
    int32_t next = 0;
    if (request(host, camera, ZYRAFN_PROP_GETNEXTID, id, &next, sizeof next) != ZYRA_OK || next == id) break;
    id = next;
    int32_t answer = 0;
    const std::optional<zyra_propattr> attr = attributes(host, camera, static_cast<uint32_t>(id), answer);
    if (!attr) continue;
    failure += check_property(host, camera, *attr);
    if (pair) failure += check_views_past_the_pair(host, camera, *attr);
  }
  failure += check_subarray_extremes(host, camera);
  // The placeholder id carries view index 15, which names no camera of a pair.
  for (const uint32_t unlisted : k_unlistedIds)
    failure += check_unknown(host, camera, unlisted, 1,
                             pair && (unlisted & k_viewBits) != 0 ? ZYRAERR_INVALIDVIEW : ZYRAERR_INVALIDPROPERTY);
  if (std::ranges::find(k_noBinningBits, name) == std::end(k_noBinningBits))
    failure += check_binning_bits(host, camera);
  failure += simulated::close_camera(host, camera);
  return failure.empty() ? failure : name + ": " + failure;
}

// An IIDC2 camera that bins by 1, 2 and 4: the older function word has the binning bits beside its
// trigger bits, and the older area inquiry takes binning 2.
TEST(older_calls, hear_the_binning_an_iidc2_camera_offers) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50147-51U", failure);
    if (camera == nullptr) return failure;
    uint32_t word = 0;
    failure +=
        expect_answer("function word",
                      request(host, camera, ZYRAFN_LEGACY_GETCAPABILITY, k_functionWord, &word, sizeof word), ZYRA_OK);
    if (word != 0x171106) failure += "the function word is " + hex(static_cast<int32_t>(word)) + "; ";
    constexpr int32_t k_areaInquiry = static_cast<int32_t>(0x800001A2u);
    constexpr int32_t k_binningField = 0x1;
    // {size, id, request mask, answered mask, binning, six geometry fields}
    std::array<int32_t, 11> block{44, k_areaInquiry, k_binningField, 0, 2};
    failure += expect_answer("area inquiry", request(host, camera, ZYRAFN_EXT_GET, 0, block.data(), 44), 44);
    if ((block[3] & k_binningField) == 0) failure += "the area inquiry did not take binning 2; ";
    return failure + simulated::close_camera(host, camera);
  });
}

class every_camera_truth : public testing::TestWithParam<simulated::offered_model> {};

TEST_P(every_camera_truth, refuses_what_it_cannot_hold_and_tells_its_binning) {
  if (const char* rule = simulated::waiting_rule(GetParam().name); rule != nullptr) GTEST_SKIP() << rule;
  in_fresh_module(analog::k_registryWithBridge,
                  [](const sim::zyra_host& host, const std::string&) { return drive(host, GetParam()); });
}

// Every model the simulator offers; against the DLL, one of each driver class.
std::vector<simulated::offered_model> listed_cameras() {
  std::vector<simulated::offered_model> cameras = simulated::offered_models();
#ifdef _WIN32
  std::erase_if(cameras,
                [](const simulated::offered_model& model) { return !simulated::is_one_of_each_class(model.name); });
#endif
  return cameras;
}

INSTANTIATE_TEST_SUITE_P(property_truth, every_camera_truth, testing::ValuesIn(listed_cameras()),
                         [](const auto& info) { return simulated::test_name_of(info.param); });

}  // namespace
}  // namespace zyra

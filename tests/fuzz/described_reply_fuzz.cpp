// What the bridge tells of a sensor it describes: its camera-information record, its description
// text, and the description texts of the model (built in, from the registry or from the bridge).
// The record and the description give the model and its version, and every rule drawn from them is
// worked out; the texts are parsed one after the other and the limits they end with applied.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "flatpanel/described/camera_record.h"
#include "flatpanel/described/description_parser.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyra::fuzz::fuzz_input input(data, size);
  const uint8_t choices = input.take<uint8_t>();
  // The bridge fills the host's record of its fixed size and its description buffer.
  std::array<uint8_t, zyra::k_camera_record_bytes> bytes{};
  const std::span<const uint8_t> given = input.take_bytes(bytes.size());
  std::copy(given.begin(), given.end(), bytes.begin());
  const zyra::camera_record record = zyra::read_camera_record(bytes);
  std::array<char, zyra::k_description_bytes> text{};
  const std::string_view line = input.take_line();
  std::copy_n(line.begin(), std::min(line.size(), text.size()), text.begin());
  const zyra::camera_description description = zyra::split_description(text);

  const std::string_view model = description.model;
  const std::string_view version = description.cameraVersion;
  const bool lineModel = zyra::is_line_model(model);
  zyra::read_trigger_caps(record.triggerCaps, lineModel);
  zyra::is_cooled_model(model);
  zyra::is_windowed_model(model);
  zyra::multiline_offset(record, version, model);
  zyra::major_version(version);
  zyra::line_bundle_limit(record, version);
  zyra::multiline_regions(record);
  zyra::subarray_unit(record.width);
  zyra::subarray_unit(record.height);
  zyra::compare_camera_version(version, zyra::k_bridge_limits_version);

  // Each further line is one description text, no longer than the registry's value holds.
  const zyra::builtin_description builtin = zyra::find_builtin_description(model, version);
  zyra::device_description parsed;
  zyra::parse_device_description(parsed, builtin.text);
  constexpr size_t k_registryText = 255;
  while (!input.empty()) zyra::parse_device_description(parsed, input.take_line().substr(0, k_registryText));

  const bool registryLimits = zyra::registry_may_set_limits(model, version);
  const zyra::description_settings settings{
      .limitsFixed = builtin.rules.has(zyra::described_rule::exposure_limits_fixed) && !registryLimits,
      .unlimitedBinning = (choices & 1) != 0,
      .exposureCaps = record.exposureCaps};
  zyra::exposure_limits limits{.min = 1e-5, .max = 10, .step = 1e-6, .initial = 0.01};
  uint32_t triggerCaps = record.triggerCaps;
  uint32_t binningCaps = record.binningCaps;
  zyra::update_exposure_limits(parsed, settings, limits, triggerCaps, binningCaps);
  return 0;
}

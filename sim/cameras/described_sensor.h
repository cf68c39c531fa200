// A simulated sensor that its bridge describes: the camera-information record and description text
// of its model, and the bridge items through which every setting travels. It keeps what it is
// given, rounds exposures to its step, refuses trigger codes and items it does not know, and a
// test can make the record, the description or a code fail.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zyra::sim {

struct described_model {
  std::string_view description;  // "vendor,model,version,driver,x,serial"
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 16;
  int32_t exposureStep = 1;  // ms, or us for the microsecond model
  bool microseconds = false;
  uint32_t binningCaps = 0;
  uint32_t triggerCaps = 0;
  uint32_t lineBundle = 0;
  uint32_t lineBundleHeights = 0;
  int32_t multilineRows = 0;
  int32_t multilineOffset = 0;
  int32_t multilineExtra = 0;
  double targetMax = 0;
  double targetMin = 0;
  int32_t setting24 = 0;
  int32_t multiFrameMax = 0;
  int32_t lutPages = 0;
  uint32_t bitDepthMask = 0;
  uint32_t exposureCaps = 0;
  int32_t coolingCaps = 0;
  std::optional<std::array<double, 3>> exposureLimits;  // least, largest, step the bridge reports
  std::set<int32_t> triggerCodes{1};                    // codes the bridge takes
  std::set<int32_t> tdiCodes;                           // of those, the codes that read TDI lines
};

std::span<const described_model> described_models();
const described_model* find_described_model(std::string_view modelField, std::string_view version = {});

class described_sensor {
 public:
  explicit described_sensor(const described_model& model);

  // Bridge item requests; false for an item the sensor refuses.
  bool get_block(int32_t item, void* data, int32_t length);
  bool set_block(int32_t item, const void* data, int32_t length);
  bool get_value(int32_t item, int32_t& value);
  bool set_value(int32_t item, int32_t value);
  bool get_real(int32_t item, double& value);
  bool set_real(int32_t item, double value);

  void refuse_item(int32_t item) { m_refused.insert(item); }
  // The description as the bridge hands it: `text` in place of the model's, up to 256 bytes.
  void set_description(std::string text) { m_description = std::move(text); }
  void set_record_word(std::size_t offset, int32_t value);

  std::optional<int32_t> value(int32_t item) const;
  std::optional<double> real(int32_t item) const;
  std::vector<int32_t> region() const;
  std::vector<int32_t> multiline_regions() const;
  int32_t setting(int32_t index) const;
  std::vector<int32_t> trigger_codes_sent() const;

 private:
  double round_exposure(double seconds, int32_t direction) const;

  const described_model& m_model;
  mutable std::mutex m_lock;
  std::array<uint8_t, 104> m_record{};
  std::string m_description;
  std::set<int32_t> m_refused;
  std::map<int32_t, int32_t> m_values;
  std::map<int32_t, double> m_reals;
  std::map<int32_t, int32_t> m_settings;
  std::vector<int32_t> m_region;
  std::vector<int32_t> m_multiline;
  std::vector<int32_t> m_codes;
};

}  // namespace zyra::sim

// The output trigger group of a VEXA camera: the signal each output connector gives (its kind,
// source, polarity, delay, period and the view it follows), read from the single-output commands
// or the per-connector ones. The update only mirrors the commands; a set sends one command, and a
// pulse that HSYNC starts gets its delay fitted below the next line first.
#pragma once

#include <cstdint>
#include <optional>

#include "base/result.h"
#include "vexa/driver/group_context.h"

namespace zyra {

class output_trigger_group final : public feature_group {
 public:
  explicit output_trigger_group(const group_context& context) : m_context(context) {}
  result update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  result read(zyra_property& property, int32_t option) override;

 private:
  group_context m_context;
};

void update_outputtrigger_group(const group_context& context, bool values, bool attributes);
result set_outputtrigger_property(const group_context& context, zyra_property& property, double value);
result read_outputtrigger_property(const group_context& context, zyra_property& property);

// The connector-array element of `property` in the family that starts at `first`: 0 to 15, or
// none for a property of another family.
std::optional<int32_t> outputtrigger_element(const group_context& context, const zyra_property& property, size_t first);

// Output-trigger property values and the letters and texts of the camera.
namespace outputtrigger {
inline constexpr int32_t k_maxConnectors = 16;
inline constexpr int32_t source_exposure = 1;
inline constexpr int32_t source_readout_end = 2;
inline constexpr int32_t source_vsync = 3;
inline constexpr int32_t source_hsync = 4;
inline constexpr int32_t source_trigger = 6;
inline constexpr int32_t kind_low = 1;
inline constexpr int32_t kind_exposure = 2;
inline constexpr int32_t kind_programmable = 3;
inline constexpr int32_t kind_trigger_ready = 4;
inline constexpr int32_t kind_high = 5;
inline constexpr int32_t sensor_view1 = 1;
inline constexpr int32_t sensor_view2 = 2;
inline constexpr int32_t sensor_any = 15;
inline constexpr int32_t sensor_all = 16;
inline constexpr int32_t start_first_exposure = 1;
inline constexpr int32_t start_first_readout = 2;
}  // namespace outputtrigger

}  // namespace zyra

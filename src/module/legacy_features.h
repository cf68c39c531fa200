// The older extended-parameter blocks that the camera object answers through properties: the legacy
// features (a value property and an optional mode property each), readout speed and sensor mode,
// trigger options and information, channel exposures and gains, and the grabber parameters.
#pragma once

#include <cstdint>
#include <optional>

#include "base/flags.h"
#include "zyra/propattr.h"

namespace zyra {

class zyrabase;

// Extended-parameter ids the base answers itself.
enum class extparam_id : uint32_t {
  feature_inquiry = 0x800001A1,
  subarray_inquiry = 0x800001A2,
  readout_time = 0x800001A3,
  readout_speed_inquiry = 0x800001A4,
  trigger_info = 0x800001A5,
  feature = 0xC00001E1,
  subarray = 0xC00001E2,
  readout_speed = 0xC00001E4,
  trigger_options = 0xC00001E5,
  channel_exposure_gain = 0xC00481E2,
  grabber_params = 0xC00481E6,
};

// Requests of the extended-parameter blocks.
enum class ext_request : int32_t { set = 1, get = 2, set_get = 3 };
inline bool asks_set(int32_t request) { return (request & static_cast<int32_t>(ext_request::set)) != 0; }
inline bool asks_get(int32_t request) { return (request & static_cast<int32_t>(ext_request::get)) != 0; }

// Offsets every extended-parameter block shares.
inline constexpr size_t ext_mask_offset = 8;
inline constexpr size_t ext_answered_offset = 12;

// Flag bits of a legacy feature block, as the host reads them.
enum class feature_flag : uint32_t {
  automatic = 0x1,          // the camera sets the value itself
  manual = 0x2,             // the host's value applies
  range_feature = 0x10000,  // copied from the value property's readable bit
  writable = 0x20000,
  irregular = 0x40000,   // copied from the value property's irregular bit
  keep_mode = 0x400000,  // leaves the mode as it is
  on = 0x1000000,
  off = 0x2000000,
  value_only = 0x4000000,  // a set that names no mode
};
ZYRA_FLAG_ENUM(feature_flag)

// The property that a legacy feature's value or mode lives in: 0 for none.
struct legacy_feature_ids {
  int32_t value_id = 0;
  int32_t mode_id = 0;
};

// The value and mode ids of legacy feature `index`; nullopt for an index without a value property.
std::optional<legacy_feature_ids> legacy_feature(int32_t index, int32_t feature14_mode, int32_t feature15_mode);

// The attribute record of `id` read for the module itself; nullopt when the view refuses.
std::optional<zyra_propattr> read_property_attr(zyrabase& camera, int32_t id);
// True when the view accepts `value` for `id` as it stands.
bool accepts_value(zyrabase& camera, int32_t id, double value);

// The record the trigger-information block becomes: flags, mode, then the values at the host's offsets.
inline constexpr size_t triggerinfo_record_bytes = 96;

}  // namespace zyra

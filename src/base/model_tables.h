// The two fixed model tables of the module: the feature table, which gives some camera models a
// display name, feature values and a list of extra properties, and the camera type table, which
// turns a serial-command camera's model and firmware texts into its type code and identification flags.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/model_match.h"

namespace zyra {

// The keys of a model's feature values; the views read them when they load the model features.
enum class model_feature_key : uint32_t {
  live_host_data = 0x10000,    // non-zero: host data may be set during capture
  frame_processing = 0x20000,  // 1, 2 or 4: which of the views' frame filters the model takes
};

struct model_feature {
  model_feature_key key;
  uint16_t value;
};

struct model_feature_entry {
  const char* pattern;
  version_condition version;  // a minimum version, or none
  const char* display_name;   // the model name that the view reports instead, or null
  std::span<const model_feature> features;
  std::span<const uint32_t> property_ids;  // properties that the view adds for this model; may be empty
};

// The first entry for the model and version (null when the version is unknown), or null.
const model_feature_entry* find_model_features(std::string_view model, const char* version);

// The value of the entry's feature with that key, 0 when it has none.
uint16_t model_feature_value(const model_feature_entry& entry, model_feature_key key);

// Identification flag: the camera must be asked for the model it was made from, which is then
// looked up once more.
constexpr uint32_t k_identAskOriginModel = 0x10000000u;

struct camera_type {
  int32_t type;
  uint32_t flags;  // identification flags, read by the camera state of the serial-command driver
};

struct cameratype_entry {
  const char* pattern;
  version_condition version;
  int32_t type;
  uint32_t flags = 0;
};

// The type and identification flags of the first row for the model and firmware version.
std::optional<camera_type> find_camera_type(std::string_view model, const char* version);

}  // namespace zyra

// The description texts of a bridge-described sensor: its kind ("BASE", "FPS", "XLINE"), whether
// it has a colour mosaic, and the limits of its exposure time. A text is built in by model or
// added per model in the registry; both go through one parser, and the limits are applied once,
// at the end of opening.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/flags.h"

namespace zyra {

class qRegistry;

enum class description_kind : int32_t { none = 0, base = 1, fps = 2, xline = 3 };

// The numbers of the last "EXP" term, in seconds; 0 until a term sets them.
struct exposure_term {
  double min = 0;
  double max = 0;
  double step = 0;
  double initial = 0;
};

// What the descriptions read so far say; a later text adds to it.
struct device_description {
  description_kind kind = description_kind::none;  // the last kind keyword wins
  bool mosaic = false;                             // never cleared by a later text
  exposure_term exposure{};
};

// Parses one description text into `description`; unknown terms and broken number lists are
// skipped, and an over-long keyword ends the parse.
void parse_device_description(device_description& description, std::string_view text);

// Compares two camera version texts part by part ("2.1" is older than "2.02"): -1, 0 or 1.
int compare_camera_version(std::string_view version, std::string_view reference);

// The camera version from which the bridge reports the exposure limits itself.
inline constexpr std::string_view k_bridge_limits_version = "2.02";

// Rules that the built-in row of a model sets for the view.
enum class described_rule : uint32_t {
  exposure_limits_fixed = 0x1,      // the limits come from the bridge and the model; "EXP" is not applied
  fixed_binning = 0x2,              // binning fixed at 2 x 2
  no_windowing = 0x4,               // no window subarray
  round_up_partial_bin = 0x8,       // a region that ends inside a binned pixel is rounded up
  exposure_min_from_bridge = 0x10,  // the bridge's minimum replaces the view's even when smaller
  single_window = 0x20,             // one fixed window in the middle of the sensor
};
ZYRA_FLAG_ENUM(described_rule);

struct builtin_description {
  std::string_view text;  // empty: no built-in text
  flags<described_rule> rules;
};

// The built-in text and rules of a model at its camera version.
builtin_description find_builtin_description(std::string_view model, std::string_view version);

// The first non-empty value under the key's subkey "device" whose name is the model text or the
// model text shortened from its end, down to five characters.
std::optional<std::string> find_registry_description(qRegistry& key, std::string_view model);

// True for the line models whose registry text may set the exposure limits although the bridge
// reports them.
bool registry_may_set_limits(std::string_view model, std::string_view version);

struct exposure_limits {
  double min = 0;
  double max = 0;
  double step = 0;
  double initial = 0;
};

// The external sync-readout trigger that an "FPS" sensor offers, in the trigger capability word.
inline constexpr uint32_t k_trigger_cap_sync_readout = 0x2000;

// What applying the descriptions needs beyond them.
struct description_settings {
  bool limitsFixed = false;
  bool unlimitedBinning = false;
  uint32_t exposureCaps = 0;  // nonzero: the bridge steps the exposure itself
};

// Applies the kind and the "EXP" numbers to the trigger and binning capability words and to the
// exposure limits. The default is held to the limits it ends with.
void update_exposure_limits(const device_description& description, const description_settings& settings,
                            exposure_limits& limits, uint32_t& trigger_caps, uint32_t& binning_caps);

}  // namespace zyra

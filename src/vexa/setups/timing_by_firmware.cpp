#include "vexa/setups/timing_by_firmware.h"

#include <cctype>
#include <memory>
#include <string_view>

#include "base/model_match.h"
#include "vexa/timing/line_grid_model.h"
#include "vexa/timing/two_tap_model.h"

namespace zyra {

namespace {

constexpr int32_t k_type_z50117_22 = 102;
constexpr int32_t k_type_z50117_22_104 = 104;
constexpr int32_t k_type_z50117_22_105 = 105;
constexpr int32_t k_type_z50145 = 118;
constexpr int32_t k_type_bounded_model = 6;  // keeps its model and takes the new maximum
constexpr int32_t k_type_two_tap = 72;       // a two-tap model made for the new maximum

// The Z50117-22 variants get no normal-mode floor here, the setups give them one; the Z50145
// variants keep theirs.
constexpr int32_t k_no_floor = 0;
constexpr int32_t k_with_floor = 1;

// The exposure range that every firmware-selected variant offers.
constexpr double k_aet_min = 1e-8;  // s
constexpr double k_aet_max = 10;
constexpr double k_aet_step = 1e-8;

bool below(std::string_view version, std::string_view reference) {
  return compare_version_text(version, reference) < 0;
}

// The version itself or a lettered build of it ("2.99.A" to "2.99.Z").
bool is_build_of(std::string_view version, std::string_view release) {
  if (compare_version_text(version, release) == 0) return true;
  if (version.size() != release.size() + 2 || compare_version_text(version.substr(0, release.size()), release) != 0) {
    return false;
  }
  return version[release.size()] == '.' && std::isalpha(static_cast<unsigned char>(version.back())) != 0;
}

// The variant of a firmware from "1.04" on; none for a version that has no variant of its own.
std::unique_ptr<timinginfo> z50117_22_by_firmware(std::string_view version) {
  if (below(version, "2.90") || !below(version, "3.00")) {
    if (!below(version, "2.6")) return new_timinginfo_Z50117_22v260(k_no_floor);
    if (below(version, "2.5")) return new_timinginfo_Z50117_22(k_no_floor);
    return new_timinginfo_Z50117_22v250(k_no_floor);
  }
  if (is_build_of(version, "2.99")) return new_timinginfo_Z50117_22(k_no_floor);
  if (is_build_of(version, "2.90")) return new_timinginfo_Z50117_22v250(k_no_floor);
  if (is_build_of(version, "2.95")) return new_timinginfo_Z50117_22v295(k_no_floor);
  return nullptr;
}

void offer_firmware_exposure(cmd_real& command) { command.set_range(k_aet_min, k_aet_max, k_aet_step); }

}  // namespace

void select_timing_by_firmware(vexa_camstate& camera) {
  std::string_view version = camera.m_cmdVER.get_value();
  std::unique_ptr<timinginfo> model;
  switch (camera.m_typeCode) {
    case k_type_z50117_22:
      if (below(version, "1.04")) return;
      model = z50117_22_by_firmware(version);
      break;
    case k_type_z50117_22_104:
      model = new_timinginfo_Z50117_22type104(k_no_floor);
      break;
    case k_type_z50117_22_105:
      model = new_timinginfo_Z50117_22v260(k_no_floor);
      break;
    case k_type_z50145:
      model = below(version, "0.22") ? new_timinginfo_Z50145early(k_with_floor) : new_timinginfo_Z50145(k_with_floor);
      offer_firmware_exposure(camera.m_cmdWETT);
      offer_firmware_exposure(camera.m_cmdWETB);
      break;
    default:
      return;
  }
  // A firmware without a variant of its own keeps the model in place, never none.
  if (model) camera.m_timing = std::move(model);
  offer_firmware_exposure(camera.m_cmdAETTime);
}

void update_timing_maxexposure(vexa_camstate& camera, double max_exposure) {
  if (camera.m_typeCode == k_type_two_tap) {
    camera.m_timing = new_timinginfo_aetsht_2tap(max_exposure);
  } else if (camera.m_typeCode == k_type_bounded_model && camera.m_timing) {
    camera.m_timing->set_maxexposure(max_exposure);
  }
}

}  // namespace zyra

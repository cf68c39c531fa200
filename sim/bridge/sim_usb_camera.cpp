/*
 * Answers the block requests for a simulated USB camera's geometry, exposure and gain out of a
 * fixed table of models. find_usb_camera picks the table row and the camera is built on it;
 * get_block and set_block then copy the caller's record in, look its index up with feature, and
 * act on it. An empty result means the item is not handled here, while an error code means it is
 * handled but refused. One mutex guards the two values, the only state that changes.
 */
#include "sim/bridge/sim_usb_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "zyra/errors.h"

namespace zyra::sim {
namespace {

// Exposure on a grid of 0.2 ms from 0.2 ms; 0.0052 s and 0.006 s, which two models skip, lie on it
// exactly in doubles.
constexpr usb_feature_description k_exposure{
    .min = 0.0002, .max = 2.0, .step = 0.0002, .initial = 0.01, .atPowerOn = 0.5};
constexpr usb_feature_description k_gain{.min = 0, .max = 480, .step = 1, .initial = 100, .atPowerOn = 7};
constexpr double k_firmwareGainLimit = 400;

constexpr usb_camera_description k_cameras[] = {
    {.modelName = "usb13", .exposure = k_exposure, .gain = k_gain, .highestGainTaken = k_firmwareGainLimit},
    {.modelName = "usb23", .exposure = k_exposure, .gain = k_gain, .highestGainTaken = k_firmwareGainLimit},
    {.modelName = "usb13b", .exposure = k_exposure, .gain = k_gain, .highestGainTaken = k_firmwareGainLimit},
};

// The size is cast to signed so that a negative length compares as too short; an unsigned
// comparison would turn -1 into a huge length and let it pass.
template <typename Record>
bool fits(const grab_block& request) {
  return request.data != nullptr && request.length >= static_cast<int32_t>(sizeof(Record));
}

}  // namespace

// Matches the whole name exactly. The pointer leads into a static table, so it stays valid for the
// camera that keeps a reference to the row.
const usb_camera_description* find_usb_camera(std::string_view modelName) {
  const auto found =
      std::find_if(std::begin(k_cameras), std::end(k_cameras),
                   [modelName](const usb_camera_description& camera) { return camera.modelName == modelName; });
  return found == std::end(k_cameras) ? nullptr : found;
}

sim_usb_camera::sim_usb_camera(const usb_camera_description& description, int32_t width, int32_t height, int32_t bits)
    : m_description(description),
      m_geometry{width, height, bits},
      m_exposure(description.exposure.atPowerOn),
      m_gain(description.gain.atPowerOn) {}

const usb_feature_description* sim_usb_camera::feature(int32_t index) const {
  if (index == feature_exposure) return &m_description.exposure;
  if (index == feature_gain) return &m_description.gain;
  return nullptr;
}

// Any index but exposure yields the gain, so callers must first have feature accept the index, and
// must hold m_lock.
double& sim_usb_camera::value_of(int32_t index) { return index == feature_exposure ? m_exposure : m_gain; }

std::optional<int32_t> sim_usb_camera::get_block(grab_block& request) {
  switch (request.item) {
    case GRABITEM_USB_IMAGE_GEOMETRY:
      if (!fits<decltype(m_geometry)>(request)) return ZYRAERR_INVALIDPARAM;
      std::memcpy(request.data, m_geometry, sizeof m_geometry);
      return ZYRA_OK;
    case GRABITEM_IUSB_FEATURE_ATTR: {
      if (!fits<grab_feature_attr>(request)) return ZYRAERR_INVALIDPARAM;
      grab_feature_attr record{};
      // The record is copied in first because it carries the index, and copied back whole once the
      // values are filled in.
      std::memcpy(&record, request.data, sizeof record);
      const usb_feature_description* described = feature(record.index);
      if (described == nullptr) return ZYRAERR_INVALIDPARAM;
      record.values[0] = described->min;
      record.values[1] = described->max;
      record.values[2] = described->step;
      record.values[3] = described->initial;
      std::memcpy(request.data, &record, sizeof record);
      return ZYRA_OK;
    }
    case GRABITEM_IUSB_FEATURE_VALUE: {
      if (!fits<grab_feature_value>(request)) return ZYRAERR_INVALIDPARAM;
      grab_feature_value record{};
      std::memcpy(&record, request.data, sizeof record);
      if (feature(record.index) == nullptr) return ZYRAERR_INVALIDPARAM;
      {
        std::lock_guard guard(m_lock);
        record.value = value_of(record.index);
      }
      std::memcpy(request.data, &record, sizeof record);
      return ZYRA_OK;
    }
    default:
      return std::nullopt;
  }
}

std::optional<int32_t> sim_usb_camera::set_block(grab_block& request) {
  if (request.item != GRABITEM_IUSB_FEATURE_VALUE) return std::nullopt;
  if (!fits<grab_feature_value>(request)) return ZYRAERR_INVALIDPARAM;
  grab_feature_value record{};
  std::memcpy(&record, request.data, sizeof record);
  const usb_feature_description* described = feature(record.index);
  if (described == nullptr) return ZYRAERR_INVALIDPARAM;
  // NaN compares false with both bounds and would slip through them, hence the check for a finite
  // value.
  if (!std::isfinite(record.value) || record.value < described->min || record.value > described->max) {
    return ZYRAERR_OUTOFRANGE;
  }
  // A gain of 400 is taken; 450 lies within the reported 0 to 480 but is refused, and the old
  // value stays.
  if (record.index == feature_gain && record.value > m_description.highestGainTaken) return ZYRAERR_OUTOFRANGE;
  std::lock_guard guard(m_lock);
  value_of(record.index) = record.value;
  return ZYRA_OK;
}

}  // namespace zyra::sim

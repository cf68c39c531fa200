#include "vexa/timing/timing_context.h"

#include <concepts>

#include "vexa/commands/camera_state.h"

namespace zyra {

namespace {

// The camera state answers these questions through its mode classification and readout geometry.
// A state that cannot answer one yet is read as a camera without modes: no readout area (the
// operations that need one refuse), internal timing, and the kinds its setup stored.
template <typename State>
std::optional<readoutarea> area_of(const State& camera) {
  if constexpr (requires(readoutarea & area) {
                  { camera.get_readout_area(area) } -> std::convertible_to<bool>;
                }) {
    readoutarea area;
    if (camera.get_readout_area(area)) return area;
  }
  return std::nullopt;
}

template <typename State>
bool internal_of(const State& camera) {
  if constexpr (requires { camera.is_internal_mode(); }) return camera.is_internal_mode();
  return true;
}

template <typename State>
bool start_of(const State& camera) {
  if constexpr (requires { camera.is_start_mode(); }) return camera.is_start_mode();
  return false;
}

template <typename State>
bool external_edge_of(const State& camera) {
  if constexpr (requires { camera.is_external_mode(); }) return camera.is_external_mode();
  return false;
}

template <typename State>
bool external_level_of(const State& camera) {
  if constexpr (requires { camera.is_external_level(); }) return camera.is_external_level();
  return false;
}

template <typename State>
bool overlap_counts_of(const State& camera, bool internal, bool start) {
  if constexpr (requires { camera.counts_overlap_part(); }) return camera.counts_overlap_part();
  flags<capability> caps = camera.m_capFlags;
  if (!caps.has_any(capability::overlap_uncounted_internal | capability::overlap_uncounted_no_usw)) return true;
  if (internal || start) return !caps.has(capability::overlap_uncounted_internal);
  return !caps.has(capability::overlap_uncounted_no_usw);
}

template <typename State>
bool keeps_minimum_of(const State& camera, bool internal, bool start) {
  if constexpr (requires { camera.keeps_command_minimum(); }) return camera.keeps_command_minimum();
  return camera.m_capFlags.has(internal || start ? capability::command_floor_internal
                                                 : capability::command_floor_external);
}

template <typename State>
int32_t mode_code_of(const State& camera) {
  if constexpr (requires { camera.get_modecode(); }) return camera.get_modecode();
  return 2;  // the mode code of a model without patterns
}

template <typename State>
int32_t internal_kind_of(const State& camera) {
  if constexpr (requires { camera.get_internal_exposurekind(); }) return camera.get_internal_exposurekind();
  return static_cast<int32_t>(camera.m_exposureKindInternal);
}

template <typename State>
int32_t external_kind_of(const State& camera) {
  if constexpr (requires { camera.get_external_exposurekind(); }) return camera.get_external_exposurekind();
  return static_cast<int32_t>(camera.m_exposureKindExternal);
}

template <typename State>
int32_t exposure_kind_of(const State& camera, const timing_context& context) {
  if constexpr (requires { camera.get_exposurekind(); }) return camera.get_exposurekind();
  if (camera.m_capFlags.has(capability::grabber_timed_exposure))
    return static_cast<int32_t>(exposure_kind::fixed_interval);
  bool internal_kind =
      context.internalMode || context.startMode || static_cast<int32_t>(camera.m_exposureKindExternal) <= 1;
  return internal_kind ? context.internalKind : context.externalKind;
}

}  // namespace

timing_context read_timing_context(const vexa_camstate& camera) {
  timing_context context;
  context.clock = camera.m_timingClock;
  context.height = camera.m_sensorHeight;
  context.area = area_of(camera);
  context.shtFromZero = camera.m_shtFromZero != 0;
  context.internalMode = internal_of(camera);
  context.startMode = start_of(camera);
  context.externalEdgeMode = external_edge_of(camera);
  context.externalLevel = external_level_of(camera);
  context.exposurePartCounts = overlap_counts_of(camera, context.internalMode, context.startMode);
  context.keepsCommandMinimum = keeps_minimum_of(camera, context.internalMode, context.startMode);
  context.countsMarkedUnits = (camera.m_cmdAMD.is_readable() && camera.m_cmdAMD.is_value('E')) ||
                              camera.m_capFlags.has(capability::emulation_thread);
  context.modeCode = mode_code_of(camera);
  context.internalKind = internal_kind_of(camera);
  context.externalKind = external_kind_of(camera);
  context.exposureKind = exposure_kind_of(camera, context);
  return context;
}

}  // namespace zyra

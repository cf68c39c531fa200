/*
 * Copies the clock, sensor height, readout area, mode flags and exposure kinds out of the camera
 * state into one plain record, leaving the camera unchanged.
 */
#include "vexa/timing/timing_context.h"

#include "vexa/commands/camera_state.h"

namespace zyra {

timing_context read_timing_context(const vexa_camstate& camera) {
  timing_context context;
  context.clock = camera.m_timingClock;
  context.height = camera.m_sensorHeight;
  // Without an area the optional stays empty, so callers can tell a missing area from an all-zero
  // one.
  if (readoutarea area; camera.get_readout_area(area)) context.area = area;
  context.shtFromZero = camera.m_shtFromZero != 0;
  context.internalMode = camera.is_internal_mode();
  context.startMode = camera.is_start_mode();
  context.externalEdgeMode = camera.is_external_mode();
  context.externalLevel = camera.is_external_level();
  context.exposurePartCounts = camera.counts_overlap_part();
  context.keepsCommandMinimum = camera.keeps_command_minimum();
  // An unreadable "AMD" can count only through the emulation flag.
  context.countsMarkedUnits = (camera.m_cmdAMD.is_readable() && camera.m_cmdAMD.is_value('E')) ||
                              camera.m_capFlags.has(capability::emulation_thread);
  context.modeCode = camera.get_modecode();
  context.internalKind = camera.get_internal_exposurekind();
  context.externalKind = camera.get_external_exposurekind();
  context.exposureKind = camera.get_exposurekind();
  return context;
}

}  // namespace zyra

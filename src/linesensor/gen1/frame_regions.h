// The subarray limits of a line sensor in binned pixels. Its "vertical" axis is the number of
// lines per frame: a grabber channel with its own camera record sizes it from the memory it has
// per line, the frame modes from the sensor's lines, the others from the line bundle.
#pragma once

#include <cstdint>
#include <optional>

#include "frames/image_format.h"

namespace zyra {

// What the vertical limits depend on.
struct line_limit_inputs {
  bool cameraRecord = false;  // the grabber keeps a camera record (camera kind 5)
  int32_t mode = 0;           // "GM", 0 without it
  int32_t recordWidth = 0;    // word 1 of the camera record
  int32_t recordStages = 0;   // word 2
  int32_t recordMemory = 0;   // word 13
  int32_t pixelDivisor = 2;
  bool paced = false;         // the paced TDI class: the first-exposure lines bound the count
  int32_t pacedLinesMax = 0;  // the largest first-exposure line count
  int32_t sensorLines = 0;
  int32_t bundleHeight = 0;  // SENSOR MODE LINE BUNDLE HEIGHT, 0 when it is not readable
};

// The line count L, the last vertical position g, its step f, the size minimum n and step s,
// and the multiplier V of the size maximum.
struct vertical_plan {
  int32_t lines = 0;
  int32_t lastPosition = 0;
  int32_t positionStep = 0;
  int32_t sizeMin = 0;
  int32_t sizeStep = 0;
  int32_t multiplier = 1;
};

vertical_plan plan_vertical_limits(const line_limit_inputs& in, int32_t verticalBinning);
// Positions and sizes from the plan, the sensor width W and the horizontal factor h.
void fill_binned_limits(subarraylimits& limits, const vertical_plan& plan, int32_t sensorWidth, int32_t h);

// A TDI sensor's stages: word 2 of the grabber's camera record, else the lines of the "?CAI V"
// answer, else 1. A count below 1 is no count: the exposure's range and the line count divide by
// the stages.
int32_t choose_tdi_stages(std::optional<int32_t> recordStages, std::optional<int32_t> inquiredLines);

}  // namespace zyra

// Bringing a line sensor up: the start-up sequence, the queries of its identity and settings in
// the camera's order, what its model text tells, and the texts the host is shown.
#pragma once

#include <cstdint>
#include <string>

#include "base/flags.h"
#include "linesensor/gen1/commands/model_lookup.h"
#include "linesensor/gen1/reply_parsing.h"

namespace zyra {

struct property2_values;
class grabbase3;
class line_transport;
class xcmdset;
struct imageformat;

// What the view keeps of the camera's identity.
struct line_identity {
  static constexpr size_t k_modelTextMax = 127;
  static constexpr size_t k_modelBaseMax = 15;
  static constexpr size_t k_cameraIdMax = 31;
  static constexpr int32_t k_defaultPixelDivisor = 2;

  line_report_values report;
  int32_t outputBits = 0;
  int32_t pixelDivisor = k_defaultPixelDivisor;  // the subarray's line-count divisor
  std::string modelBase;
  std::string modelText;  // the model, and the heads attached to it
  std::string cameraId;   // "S/N: " and the serial number
};

// The property level of a camera found on a channel: the key's "enable.property2" (the module's
// level without it), or the older set when it is 0 and "disable.property2" is not; then 1 and
// levels from 310 are 310, levels to 220 are 220.
int32_t channel_api_level(const property2_values& key, int32_t moduleLevel);
// The level once the firmware is known: firmware below level 320 has the older set, and no
// camera goes below the command set's minimum.
int32_t opened_api_level(int32_t level, const xcmdset& set);

// The status that says the camera cannot start.
inline constexpr int32_t k_lineStatusNotReady = 20;

// False when the camera reports that it cannot start or refuses "IT". While a calibration runs
// the status is the one last polled. An unknown `kind` is the command set's own.
bool init_device(line_transport& transport, xcmdset& set, line_kind kind, bool calibrating);
// The identity and settings queries. Failures are no errors: a serial number that could not be
// read is "00000", refused heads are none.
void read_camera_info(line_transport& transport, xcmdset& set, flags<line_family_flag> family, line_identity& identity);
// Bit depth, pitch code, model base and pixel divisor from the model text and the reports.
void parse_model_text(const xcmdset& set, line_identity& identity);
// The line counts that the grabber allows for rows of the device pixel format; a frame header
// takes whole rows off the largest count. Nothing changes for a model without line counts.
void negotiate_line_counts(grabbase3& grabber, xcmdset& set, const imageformat& format, int32_t headerBytes);
// The model with its heads and the camera id, each cut to its field.
void fill_identity_texts(const xcmdset& set, line_identity& identity);

}  // namespace zyra

// Which driver family a camera belongs to, from its model text: the classes of the serial-command
// cameras, of the IIDC2 cameras, the models the VEXA driver accepts, and the type table of the
// second-generation line sensors. Everything here is a pure function of texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/model_tables.h"

namespace zyra {

// The driver class of a serial-command camera, and of an IIDC2 camera where it is not the
// channel's kind. The numbers are those the driver table is keyed by.
enum class model_class : int32_t {
  vexa = 1,
  line_sensor_gen1 = 2,
  flat_panel = 3,
  iidc2 = 13,
  line_sensor_gen2_cmd = 15,
  line_sensor_gen2_usb = 17,
  special_line_registers = 20,   // register commands
  special_line_text = 21,        // text commands: Z50186 and Z50192
  special_line_dictionary = 23,  // register dictionaries: the Z50191 models
  command_set = 24,              // "CMOS-AIS-001"
  confocal_unit = 22,
};

// The first class whose patterns match; VEXA for any other model.
model_class classify_model_name(std::string_view model);
// One predicate for each class's pattern list.
bool is_line_sensor_gen2_cmd_model(std::string_view model);
bool is_line_sensor_gen1_model(std::string_view model);
bool is_flat_panel_model(std::string_view model);

// The IIDC2 class of a model, or none for the channel's own kind.
std::optional<model_class> classify_iidc2_model(std::string_view model);
// The coaxial line sensor that the coaxial IIDC2 channel hands to the line-sensor driver.
bool is_coaxial_line_sensor_model(std::string_view model);

// True for the models on the VEXA driver's list; `flag` does not change the answer.
bool matchmodel(std::string_view model, int32_t flag);
// True when the text is at least three characters long and ends with "#2": the second half of a
// camera that spans two channels.
bool ends_with_pair_suffix(std::string_view model);

// A firmware version as three numbers "%d.%02d.%02d" ("3.0.0 beta" is "3.00.00"), so that
// versions compare as texts. Reading stops at the first part that is not a number, and a part
// that is missing reads as 0. Empty for no text.
std::string normalised_version(const char* version);

// The type code and identification flags of a second-generation line sensor; the version is
// compared in the form of `normalised_version`.
std::optional<camera_type> find_line_camera_type(std::string_view model, const char* version);

// The first characters of a model that the query ignores unless the host asks for it.
inline constexpr std::string_view k_hiddenModelPrefix = "Z6116-54";

}  // namespace zyra

// Setting a camera state up for its identified model: the identification texts, the setup of the
// camera type, then the marks that every model shares. Each camera type has one row; a type
// without a row is a camera this driver does not serve.
#pragma once

#include <cstdint>
#include <span>

#include "base/flags.h"
#include "vexa/commands/camera_state.h"

namespace zyra {

// The command groups whose commands carry the acquisition flag after setup.
enum class setup_mark : uint32_t {
  mode_commands = 0x1,
  exposure_commands = 0x2,
  correction_commands = 0x4,
};
ZYRA_FLAG_ENUM(setup_mark);

inline constexpr flags<setup_mark> k_mode_and_exposure = setup_mark::mode_commands | setup_mark::exposure_commands;
inline constexpr flags<setup_mark> k_all_marks = k_mode_and_exposure | setup_mark::correction_commands;

// One camera type: its setup (none for a type with nothing of its own) and its marks.
struct model_setup_row {
  int32_t type = 0;
  void (*setup)(vexa_camstate& camera) = nullptr;
  flags<setup_mark> marks;
};

// What the camera type table gave the identified camera. Either text may be missing.
struct camera_identification {
  const char* model = nullptr;    // the "CAI T" text
  const char* version = nullptr;  // the "VER" text
  int32_t typeCode = 0;
  uint32_t identFlags = 0;
};

// The rows of every camera type whose setup the driver has.
std::span<const model_setup_row> model_setup_rows();

// Runs the setup of the identified camera type; false (and type code 0) for a type without one.
bool setup_model(vexa_camstate& camera, const camera_identification& camera_id);
bool setup_model(vexa_camstate& camera, const camera_identification& camera_id, std::span<const model_setup_row> rows);

}  // namespace zyra

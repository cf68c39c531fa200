#include "vexa/features/shared_commands.h"

#include <optional>

#include "vexa/commands/letter_tests.h"

namespace zyra {
namespace {

// The count command of the current mode, and whether the mode counts at all.
struct count_choice {
  cmd_long* command = nullptr;
  bool used = false;
};

bool is_tdi_letter(const cmd_char& amd) { return letter_is_any(amd, "TX"); }

count_choice choose_count_command(vexa_camstate& camera) {
  const cmd_char& amd = camera.m_cmdAMD;
  const bool external_start = letter_is(amd, 'E') && letter_is(camera.m_cmdEMD, 'S');
  const bool tdi_start = is_tdi_letter(amd) && letter_is(camera.m_cmdTMD, 'E');
  const bool has_atn = camera.m_cmdATN.is_supported();
  const bool has_tdn = camera.m_cmdTDN.is_supported();
  if (has_atn && has_tdn) {
    if (is_tdi_letter(amd)) return {.command = &camera.m_cmdTDN, .used = tdi_start};
    return {.command = &camera.m_cmdATN, .used = external_start};
  }
  if (has_atn) return {.command = &camera.m_cmdATN, .used = external_start};
  if (has_tdn) return {.command = &camera.m_cmdTDN, .used = tdi_start};
  if (camera.m_cmdMGS.is_supported()) {
    return {.command = &camera.m_cmdMGS, .used = letter_is(amd, 'E') && letter_is(camera.m_cmdEMD, 'U')};
  }
  return {};
}

// Keys of the white-balance levels the camera reported.
constexpr int32_t k_flatKey = 1;
constexpr int32_t k_temperatureKey = 3;
constexpr int32_t k_userPresetKey = 4;
constexpr int32_t k_noLevel = -1;
// What the light mode and the colour matrix add to the level.
constexpr int32_t k_highLightStep = 2;
constexpr int32_t k_matrixOnStep = 1;

int32_t property_int(const group_context& context, size_t index) {
  const zyra_property* property = context.property(index);
  return property == nullptr ? 0 : property->get_int();
}

// The level of the white-balance mode before the light mode and the matrix; none for AUTO and
// modes without a level.
std::optional<int32_t> base_level(const group_context& context) {
  namespace wb = propvalue::whitebalance_mode;
  std::optional<int32_t> level;
  switch (property_int(context, prop_index::whitebalance_mode)) {
    case wb::flat:
      level = context.camera.find_keyedvalue(k_flatKey, 0);
      break;
    case wb::temperature:
      level =
          context.camera.find_keyedvalue(k_temperatureKey, property_int(context, prop_index::whitebalance_temperature));
      break;
    case wb::user_preset:
      level =
          context.camera.find_keyedvalue(k_userPresetKey, property_int(context, prop_index::whitebalance_user_preset));
      break;
    default:
      return std::nullopt;
  }
  return level.value_or(k_noLevel);
}

}  // namespace

result apply_count_command(const group_context& context) {
  zyra_property* times = context.property(prop_index::trigger_times);
  if (times == nullptr || (!times->is_readable() && !times->is_writable())) return ZYRA_OK;
  const count_choice choice = choose_count_command(context.camera);
  if (choice.command != nullptr) {
    const int32_t count = choice.used ? times->get_int() : 1;
    context.commands.set_command_value(*choice.command, count).ignore();  // best effort: the mode still applies
  }
  times->set_effective(choice.used);
  return ZYRA_OK;
}

result update_wbl_l_command(const group_context& context) {
  vexa_camstate& camera = context.camera;
  if (!camera.m_cmdWBL_L.is_writable()) return ZYRA_OK;
  const std::optional<int32_t> base = base_level(context);
  if (!base) return ZYRAERR_INVALIDVALUE;
  int32_t level = *base;
  // The light and matrix steps move a known level only: added to the mark of a missing one they
  // would name another balance.
  if (level != k_noLevel) {
    if (letter_is(camera.m_cmdLMD, 'H')) level += k_highLightStep;
    if (letter_is(camera.m_cmdMTX, 'O')) level += k_matrixOnStep;
  }
  return context.commands.set_command_value(camera.m_cmdWBL_L, level);
}

void apply_char_command_override(const group_context& context, cmd_char& cmd, bool on) {
  if (!on) {
    cmd.set_ignorepending(false);
    context.commands.set_command_char(cmd, cmd.get_effectivevalue()).ignore();
    return;
  }
  if (cmd.get_ignorepending()) return;
  // A command without an override letter has nothing to put in force.
  const std::optional<int32_t> override_letter = cmd.get_altletter();
  if (!override_letter) return;
  const int32_t effective = cmd.get_effectivevalue();
  if (context.commands.set_command_char(cmd, *override_letter).failed()) return;
  cmd.set_ignorepending(true);
  if (effective != *override_letter) cmd.set_pending(effective);
}

result check_set_request(const zyra_property& property, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  return ZYRA_OK;
}

}  // namespace zyra

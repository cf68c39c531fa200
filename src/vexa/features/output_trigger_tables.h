// The letters and texts of the output trigger commands and the property values they stand for.
#pragma once

#include <string>
#include <string_view>

#include "vexa/driver/property_binding.h"
#include "vexa/features/output_trigger.h"

namespace zyra {

inline constexpr cmdcharvalue k_outputPolarityLetters[] = {{'N', 1}, {'P', 2}, {0, 0}};
inline constexpr cmdcharvalue k_outputSourceLetters[] = {
    {'I', outputtrigger::source_exposure}, {'T', outputtrigger::source_trigger}, {0, 0}};
inline constexpr cmdtextvalue k_outputSourceTexts[] = {{"I", outputtrigger::source_exposure},
                                                       {"RE", outputtrigger::source_readout_end},
                                                       {"VS", outputtrigger::source_vsync},
                                                       {"HS", outputtrigger::source_hsync},
                                                       {"T", outputtrigger::source_trigger}};

// The programmable kind of connector `c` (from 1) is the text "P" and the connector number.
inline std::string programmable_text(int32_t connector) {
  std::string text = "P";
  text.append(std::to_string(connector));
  return text;
}

// The kind a letter of the single-output "OSS" stands for; `other` for a letter without one.
constexpr int32_t kind_of_oss_letter(int32_t letter, int32_t other) {
  switch (letter) {
    case 'E':
      return outputtrigger::kind_exposure;
    case 'H':
      return outputtrigger::kind_high;
    case 'L':
      return outputtrigger::kind_low;
    case 'P':
      return outputtrigger::kind_programmable;
    case 'R':
      return outputtrigger::kind_trigger_ready;
    default:
      return other;
  }
}

}  // namespace zyra

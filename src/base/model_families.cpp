#include "base/model_families.h"

namespace zyra {

bool is_iidc2_family1_model(std::string_view model) {
  constexpr std::string_view leading = "Z50145-";
  constexpr std::string_view single = "W50215-21";
  constexpr std::string_view contained = "Z50144-";
  constexpr std::string_view excluded_suffix = "01";
  if (model.substr(0, leading.size()) == leading || model == single) return true;
  const std::size_t at = model.find(contained);
  return at != std::string_view::npos && model.substr(at + contained.size(), excluded_suffix.size()) != excluded_suffix;
}

}  // namespace zyra

#include "discovery/camera_pairing.h"

#include <cstring>

#include "zyra/bridge.h"

namespace zyra {
namespace {

constexpr std::string_view k_pairSuffix = "#2";

struct kind_row {
  std::string_view prefix;
  multigrabber_kind kind;
};
constexpr kind_row k_multigrabberModels[] = {
    {.prefix = "Z50101-701", .kind = multigrabber_kind::heads},
    {.prefix = "Z50117-50B", .kind = multigrabber_kind::halves},
    {.prefix = "Z50101-518", .kind = multigrabber_kind::matched_channel},
};
// The "A" variant of the first model is a single camera.
constexpr size_t k_variantIndex = 10;

}  // namespace

multigrabber_kind multigrabber_model_kind(std::string_view model) {
  for (const kind_row& row : k_multigrabberModels) {
    if (!model.starts_with(row.prefix)) continue;
    const bool singleVariant = row.kind == multigrabber_kind::heads && model.size() > k_variantIndex &&
                               (model[k_variantIndex] == 'A' || model[k_variantIndex] == 'a');
    return singleVariant ? multigrabber_kind::none : row.kind;
  }
  return multigrabber_kind::none;
}

multigrabber_kind multigrabber_model_kind(viewbase& view) {
  const std::optional<std::string> model = view_model(view);
  return model.has_value() ? multigrabber_model_kind(*model) : multigrabber_kind::none;
}

bool models_pair(std::string_view model, std::string_view other, bool& first) {
  const bool modelShorter = model.size() < other.size();
  const std::string shorter = std::string(modelShorter ? model : other) + std::string(k_pairSuffix);
  if (shorter != (modelShorter ? other : model)) return false;
  first = modelShorter;
  return true;
}

bool models_pair(viewbase& view, viewbase& other, bool& first) {
  const std::optional<std::string> model = view_model(view);
  const std::optional<std::string> otherModel = view_model(other);
  return model.has_value() && otherModel.has_value() && models_pair(*model, *otherModel, first);
}

std::optional<std::string> view_model(viewbase& view) {
  char text[GRABSTR_TEXT_BYTES] = {};
  if (view.get_devicestring(GRABSTR_MODEL, text, sizeof text).failed()) return std::nullopt;
  return std::string(text, strnlen(text, sizeof text));
}

}  // namespace zyra

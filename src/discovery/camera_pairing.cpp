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

// Without this bit in the mask, cameras that it alone would combine are linked as companions.
constexpr int32_t k_companionMask = 0x01;

// A camera that can still pair: its slot kept its view and took no partner.
bool stands_alone(const pairing_slot& entry) {
  return entry.slot->view() != nullptr && entry.slot->partner() == nullptr;
}

// The channel of `entry` names the leader's as its match, and passes the bridge's frame-event probe.
bool answers_to(const pairing_slot& entry, const pairing_slot& leader, int32_t mask) {
  return entry.bridge != nullptr && entry.bridge->matches_channel(leader.bridge, mask) &&
         entry.bridge->probe_frameeventmode_twice();
}

bool combines(const multiview_driver& multiview, int32_t mask, const pairing_slot& first, const pairing_slot& second) {
  // Each test sees both views with the module's options given to them again.
  first.slot->apply_options();
  second.slot->apply_options();
  return multiview.can_combine(mask, *first.slot->view(), *second.slot->view());
}

void take_partner(const multiview_driver& multiview, int32_t mask, const pairing_slot& first,
                  const pairing_slot& second) {
  const int32_t kind = multiview.combine_kind != nullptr ? multiview.combine_kind(mask, *first.slot->view()) : 0;
  first.slot->set_partner(second.slot->take_view(), kind);
}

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

int32_t pair_cameras(std::span<const pairing_slot> slots, const multiview_driver& multiview, int32_t mask) {
  int32_t taken = 0;
  for (const pairing_slot& leader : slots) {
    if (!leader.ownChannel || !leader.leads || leader.slot->view() == nullptr) continue;
    for (const pairing_slot& other : slots) {
      if (&other == &leader || other.leads || other.slot->view() == nullptr || !answers_to(other, leader, mask))
        continue;
      if (combines(multiview, mask, leader, other)) {
        take_partner(multiview, mask, leader, other);
        ++taken;
        break;
      }
      if ((mask & k_companionMask) == 0 &&
          multiview.can_combine(k_companionMask, *leader.slot->view(), *other.slot->view())) {
        leader.slot->view()->m_companion = other.slot->view();
        other.slot->view()->m_companion = leader.slot->view();
      }
    }
  }
  // A slot that took a partner above keeps its pair: neither of its cameras is free any more.
  for (size_t index = 0; index < slots.size(); ++index) {
    if (!stands_alone(slots[index])) continue;
    for (size_t later = index + 1; later < slots.size(); ++later) {
      if (!stands_alone(slots[later]) || !combines(multiview, mask, slots[index], slots[later])) continue;
      take_partner(multiview, mask, slots[index], slots[later]);
      ++taken;
      break;
    }
  }
  return taken;
}

std::optional<std::string> view_model(viewbase& view) {
  char text[GRABSTR_TEXT_BYTES] = {};
  if (view.get_devicestring(GRABSTR_MODEL, text, sizeof text).failed()) return std::nullopt;
  return std::string(text, strnlen(text, sizeof text));
}

}  // namespace zyra

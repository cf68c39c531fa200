// Which cameras belong together: the two halves of a camera that spans two channels, whose model
// texts differ by a "#2", the combination kind of the models that span several channels, and the
// cameras of two channels that become one combined camera or companions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bridge/grab_object.h"
#include "discovery/camera_slot.h"
#include "discovery/driver_table.h"
#include "viewcore/view_base.h"

namespace zyra {

// How a camera that spans several channels is joined. `none` is no such camera.
enum class multigrabber_kind : int32_t { none = 0, halves = 1, matched_channel = 2, heads = 3 };

// The kind of a model text, from its first ten characters.
multigrabber_kind multigrabber_model_kind(std::string_view model);
multigrabber_kind multigrabber_model_kind(viewbase& view);

// True when the two texts are equal after "#2" is appended to the shorter (to `other` when both
// are equally long); `first` tells whether `model` was the shorter one.
bool models_pair(std::string_view model, std::string_view other, bool& first);
// The same for two views' model texts; false when either cannot be read.
bool models_pair(viewbase& view, viewbase& other, bool& first);

// The view's model text, or none when it cannot be read.
std::optional<std::string> view_model(viewbase& view);

// A camera slot as the pairing of cameras sees it.
struct pairing_slot {
  qThread_querycamera* slot = nullptr;
  grabbase3* bridge = nullptr;  // the channel or sub-channel its camera answers on; null: none
  bool ownChannel = true;       // a channel's own slot, not one of its sub-channels'
  bool leads = false;           // its channel answers a non-zero leading-channel item
};

// Pairs the slots' cameras that `multiview` combines under `mask`: first each camera of a leading
// channel with a camera of a channel that answers to it, where a pair that the mask does not
// combine may still become companions; then each camera still alone with a later one. The leading
// or earlier slot keeps both views. Answers how many views went to another slot.
int32_t pair_cameras(std::span<const pairing_slot> slots, const multiview_driver& multiview, int32_t mask);

}  // namespace zyra

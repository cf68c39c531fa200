// Which cameras belong together: the two halves of a camera that spans two channels, whose model
// texts differ by a "#2", and the combination kind of the models that span several channels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace zyra

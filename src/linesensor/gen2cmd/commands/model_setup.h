// The configuration of each model code of the command set: the model's scalars, its timing and the
// commands it offers with their limits and defaults.
#pragma once

#include <cstdint>
#include <string_view>

namespace zyra {

class xcmd2set;

// Applies the configuration of a known model code (299 to 310 but 305); false, with nothing changed,
// for any other code or for a model whose sensor size its text does not give.
bool configure_model(xcmd2set& set, std::string_view model, int32_t code);

}  // namespace zyra

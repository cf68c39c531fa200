// Exposure times that some models cannot take, kept by model text: a view of such a camera moves a
// time that lands on one exactly a step of its exposure grid up. The same sensors sit behind more
// than one kind of bridge, so the table belongs to no camera family.
#pragma once

#include <span>

namespace zyra {

// The exposure times in seconds that a model cannot take; empty for a model without such a list.
// The model text is compared up to its first control character.
std::span<const double> exposure_skip_table(const char* modelText);

// `seconds`, moved one `step` up for each time of `skipped` that it lands on.
double skip_exposure_time(std::span<const double> skipped, double seconds, double step);

}  // namespace zyra

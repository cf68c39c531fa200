// Model families that code outside their own driver must recognise from the model text alone.
#pragma once

#include <string_view>

namespace zyra {

// The first family of the first-generation IIDC2 cameras: texts beginning "Z50145-", the text
// "W50215-21", and texts holding "Z50144-" that is not followed by "01".
bool is_iidc2_family1_model(std::string_view model);

}  // namespace zyra

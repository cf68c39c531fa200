// The per-model setup of the line sensors: which commands a kind has, with their ranges and lists,
// its sensor size and class, pixel clock, line-count limits and timing data. The view runs it once
// it has read the camera's information texts into the command set.
#pragma once

#include <cstdint>
#include <string_view>

namespace zyra {

class xcmdset;

// The family setups, with the model text from its first "-" where the family tells models apart.
void setup_defaultline(xcmdset& set);
void setup_Z6129(xcmdset& set);
void setup_Z50103(xcmdset& set);
void setup_Z50108(xcmdset& set, std::string_view suffix);
void setup_Z50109(xcmdset& set);
void setup_Z50123(xcmdset& set, std::string_view suffix);
void setup_Z50128(xcmdset& set);

// The steps the family setups share.
void read_readoutcount(xcmdset& set);
void read_pitchcode(xcmdset& set);
void read_bitdepth(xcmdset& set);
void read_taps(xcmdset& set);

// The API level that a firmware version text allows: 0, 310 or 320.
int32_t model_api_level(std::string_view version);

}  // namespace zyra

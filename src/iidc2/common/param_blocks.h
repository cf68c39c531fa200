// The grabber's own parameter blocks, which an IIDC2 view hands on to the grabber unread: the view
// knows them only by the id word that follows the block's size word.
#pragma once

#include <cstdint>
#include <span>

namespace zyra {

// Whether the block is long enough to carry an id and names one of the grabber's blocks.
bool is_grabber_paramblock(std::span<const uint8_t> block);

}  // namespace zyra

#include "vexa/features/view_letter_pair.h"

namespace zyra {
namespace {

namespace dir = propvalue::readout_direction;

void show(zyra_property* property, int32_t value, bool force) {
  if (property != nullptr) property->set_value(value, 0, force);
}

}  // namespace

view_direction_pair directions_of_letter(int32_t letter, view_direction_pair unknown) {
  switch (letter) {
    case 'F':
      return {dir::forward, dir::forward};
    case 'B':
      return {dir::backward, dir::backward};
    case 'C':
      return {dir::forward, dir::backward};
    case 'D':
      return {dir::backward, dir::forward};
    default:
      return unknown;
  }
}

view_direction_pair with_view_direction(view_direction_pair present, int32_t view, int32_t direction) {
  if (view == 1) {
    present.first = direction;
  } else if (view == 2) {
    present.second = direction;
  } else {
    present = {direction, direction};
  }
  return present;
}

char letter_of_directions(view_direction_pair pair) {
  const bool first_back = pair.first == dir::backward;
  const bool second_back = pair.second == dir::backward;
  if (first_back) return second_back ? 'B' : 'D';
  return second_back ? 'C' : 'F';
}

void show_view_directions(const view_copies& copies, view_direction_pair pair, int32_t both_value, bool force) {
  show(copies.first, pair.first, force);
  show(copies.second, pair.second, force);
  if (copies.both == nullptr) return;
  copies.both->set_value(both_value, 0, force);
  copies.both->set_extra_flag(pair.differ());
}

}  // namespace zyra

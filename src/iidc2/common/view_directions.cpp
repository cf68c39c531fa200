#include "iidc2/common/view_directions.h"

#include "iidc2/common/attribute_words.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

namespace direction = propvalue::readout_direction;

struct pair_row {
  int32_t type;
  iidc2_direction_pair pair;
};
constexpr pair_row k_pairs[] = {
    {1, {direction::forward, direction::forward}},
    {2, {direction::backward, direction::backward}},
    {3, {direction::forward, direction::backward}},
    {4, {direction::backward, direction::forward}},
};

}  // namespace

std::optional<iidc2_direction_pair> direction_pair_of(std::optional<int32_t> type) {
  for (const pair_row& row : k_pairs) {
    if (type == row.type) return row.pair;
  }
  return std::nullopt;
}

iidc2_direction_pair split_direction_type(std::optional<int32_t> type) {
  return direction_pair_of(type).value_or(iidc2_direction_pair{direction::forward, direction::forward});
}

std::optional<int32_t> combined_direction_type(iidc2_direction_pair pair) {
  for (const pair_row& row : k_pairs) {
    if (row.pair.view1 == pair.view1 && row.pair.view2 == pair.view2) return row.type;
  }
  return std::nullopt;
}

void store_direction_copies(const view_direction_copies& copies, iidc2_direction_pair pair) {
  if (copies.both == nullptr || copies.view1 == nullptr || copies.view2 == nullptr) return;
  copies.view1->set_value(pair.view1, 0, true);
  copies.view2->set_value(pair.view2, 0, true);
  copies.both->set_value(pair.view1 == pair.view2 ? pair.view1 : direction::forward, 0, true);
  copies.both->set_extra_flag(pair.view1 != pair.view2);
}

void publish_direction_choices(viewbase& view, zyra_property& readout, const view_direction_copies& copies,
                               bool twoViews, std::span<const int32_t> choices) {
  const flags<prop_attr> word = choices.size() > 1 ? iidc2_attr::read_write : iidc2_attr::readable;
  if (copies.single == nullptr || copies.both == nullptr || copies.view1 == nullptr || copies.view2 == nullptr) {
    readout.clear_valuelist();
    readout.set_attribute(word);
    readout.clear_accessflags();
    readout.set_valuelist(choices);
    return;
  }
  view.set_attribute_allviews(&readout, word.value(), true, false);
  // Each copy is made from the property as it stood when the copies were built: a direction the
  // camera no longer lets change is read-only in every copy too.
  for (zyra_property* copy : {copies.single, copies.both, copies.view1, copies.view2}) {
    copy->remove_attribute(iidc2_attr::read_write);
    copy->add_attribute(word);
    copy->clear_accessflags();
    copy->clear_valuelist();
  }
  if (!twoViews) {
    copies.single->set_valuelist(choices);
    return;
  }
  copies.both->set_valuelist(choices);
  if (copies.both->get_view_count() > 1) {
    copies.view1->set_valuelist(choices);
    copies.view2->set_valuelist(choices);
  }
}

}  // namespace zyra

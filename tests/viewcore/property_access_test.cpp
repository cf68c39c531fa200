// The view's property requests: what reaches the driver's setter, what is answered before it,
// the next-id walk, element and view addressing, rounding, names, attributes and the older
// trigger-mode codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "test_view.h"
#include "viewcore/pipe_server.h"

namespace zyra {
namespace {

using testing::test_view;

// Each test starts from an opened view with two properties of different kinds: EXPOSURE TIME, a
// real range without a step, and READOUT SPEED, whole numbers from 2 to 5. A test that offers
// another property and addresses it by id opens the view again, because ids are looked up in the
// list that the last open built.
class property_access_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Host requests see properties up to this level. One raised to level 400 stays out of a host's
    // walk and lookups, while internal callers still reach it.
    m_view.m_apiLevel = 310;
    m_view.offer(prop_index::exposure_time, {.min = 0.001, .max = 10, .step = 0, .value = 1});
    m_view.offer(prop_index::readout_speed, {.min = 2, .max = 5, .step = 1, .value = 3});
    ASSERT_EQ(m_view.open_plain().code(), ZYRA_OK);
  }
  // Gives the values in the order the setter received them, after any conversion or rounding, so
  // comparing the whole vector also checks how often the setter ran.
  std::vector<double> setter_values() const {
    std::vector<double> values;
    for (const auto& call : m_view.m_setterCalls) values.push_back(call.value);
    return values;
  }

  test_view m_view;
};

TEST_F(property_access_test, readout_speed_ends_stand_for_its_maximum_and_minimum) {
  // Neither 2147483647 nor 1 lies in the range 2 to 5, yet both are accepted: the first reaches
  // the setter as 5, the second as 2. The aux value then holds the translated 2, not the 1 that
  // was asked for.
  EXPECT_EQ(m_view.prop_setvalue(prop_id::readout_speed, 2147483647, 0, false).code(), ZYRA_OK);
  EXPECT_EQ(m_view.prop_setvalue(prop_id::readout_speed, 1, 0, false).code(), ZYRA_OK);
  EXPECT_EQ(setter_values(), (std::vector<double>{5, 2}));
  EXPECT_EQ(m_view.property(prop_index::readout_speed).get_aux_value(), 2);
}

TEST_F(property_access_test, refused_sets_are_answered_before_the_setter_runs) {
  zyra_property& readonly = m_view.offer(prop_index::trigger_source, {.min = 1, .max = 4, .step = 1, .value = 1});
  readonly.remove_attribute(prop_attr::writable);
  zyra_property& exposure = m_view.property(prop_index::exposure_time);
  exposure.remove_attribute(prop_attr::busy_access);
  ASSERT_EQ(m_view.open_plain().code(), ZYRA_OK);

  // The rows fix the order of the checks. Asking TRIGGER SOURCE for its present value 1 answers OK
  // although it is read-only, so the comparison with the current value comes before the write
  // check; asking for 2 then fails on the missing writable attribute. Under status 1 the missing
  // busy_access decides, though 2 is a valid exposure.
  const struct {
    uint32_t id;
    double value;
    int32_t status;
    int32_t answer;
  } cases[] = {
      {prop_id::exposure_time, 1, 2, ZYRA_OK},                // unchanged
      {prop_id::exposure_time, 20, 2, ZYRAERR_INVALIDVALUE},  // out of range
      {prop_id::exposure_time, 2, 1, ZYRAERR_BUSY},           // not writable while busy
      {prop_id::trigger_source, 1, 2, ZYRA_OK},               // read-only but unchanged
      {prop_id::trigger_source, 2, 2, ZYRAERR_NOTWRITABLE},
      {prop_id::readout_speed | 0x80000000u, -1, 2, ZYRAERR_INVALIDVALUE},  // negative ratio
      {prop_id::sensor_mode, 1, 2, ZYRAERR_INVALIDPROPERTY},                // not offered
  };
  for (const auto& c : cases) {
    m_view.m_status = c.status;
    EXPECT_EQ(m_view.prop_setvalue(c.id, c.value, 0, false).code(), c.answer) << std::hex << c.id << " " << c.value;
  }
  // One check after the loop covers the rows answered OK as well: an unchanged value must not
  // reach the driver either.
  EXPECT_TRUE(m_view.m_setterCalls.empty());

  exposure.add_attribute(prop_attr::busy_access);
  exposure.remove_attribute(prop_attr::ready_access);
  m_view.m_status = 2;
  EXPECT_EQ(m_view.prop_setvalue(prop_id::exposure_time, 2, 0, false).code(), ZYRAERR_NOTSTABLE);
}

// The setter's error is passed on unchanged. The aux value stays at 0, so a request for 4 is taken
// over there only once the setter has succeeded.
TEST_F(property_access_test, a_failed_setter_leaves_the_requested_value) {
  m_view.m_setterAnswer = ZYRAERR_CAMERAWRITEFAIL;
  EXPECT_EQ(m_view.prop_setvalue(prop_id::readout_speed, 4, 0, false).code(), ZYRAERR_CAMERAWRITEFAIL);
  EXPECT_EQ(m_view.property(prop_index::readout_speed).get_aux_value(), 0);
}

TEST_F(property_access_test, set_and_read_back_answers_the_stored_value) {
  double value = 4;
  EXPECT_EQ(m_view.prop_setgetvalue(prop_id::readout_speed, value, 0, true).code(), ZYRA_OK);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(m_view.property(prop_index::readout_speed).get_aux_value(), 4);  // internal callers too
  EXPECT_EQ(m_view.prop_setgetvalue(prop_id::readout_speed, value, 0x80000000, true).code(), ZYRAERR_INVALIDPARAM);
}

TEST_F(property_access_test, rounding_options_round_before_the_set) {
  // 3.6 is off the grid of whole steps; the option rounds it to 4 first, so the setter sees 4.
  EXPECT_EQ(m_view.prop_setvalue(prop_id::readout_speed, 3.6, static_cast<int32_t>(0x80000000u), false).code(),
            ZYRA_OK);
  EXPECT_EQ(setter_values(), (std::vector<double>{4}));
  // In a query 0x01000000 asks for the next higher value, as from 4 to 5. A set refuses the option
  // even though 3 itself is valid.
  EXPECT_EQ(m_view.prop_setvalue(prop_id::readout_speed, 3, 0x01000000, false).code(), ZYRAERR_INVALIDPARAM);
}

TEST_F(property_access_test, next_id_walks_the_list_by_level_and_diagnostics_group) {
  zyra_property& diagnostic =
      m_view.offer(prop_index::diagnostic_number_of_temperature, {.min = 0, .max = 8, .step = 1, .value = 2});
  zyra_property& future = m_view.offer(prop_index::trigger_source, {.min = 1, .max = 4, .step = 1, .value = 1});
  future.set_level(400);
  ASSERT_EQ(m_view.open_plain().code(), ZYRA_OK);

  std::vector<uint32_t> walked;
  // Starting at 0 gives the first listed property, and each answer becomes the next start. The
  // loop ends with the first request that fails, after the last property.
  uint32_t id = 0;
  while (m_view.prop_getnextid(id, id, 0, false).succeeded()) walked.push_back(id);
  EXPECT_EQ(walked, (std::vector<uint32_t>{prop_id::readout_speed, prop_id::exposure_time}));  // table order

  uint32_t found = 0;
  // The diagnostics property is visible at this level but was left out of the walk above; it is
  // reached by starting at the id of its group.
  EXPECT_EQ(m_view.prop_getnextid(0x00A00000, found, 0, false).code(), ZYRA_OK);
  EXPECT_EQ(found, diagnostic.get_id());

  double value = 0;
  EXPECT_EQ(m_view.prop_getvalue(prop_id::trigger_source, value, 0, false).code(), ZYRAERR_INVALIDPROPERTY);
  EXPECT_EQ(m_view.prop_getvalue(prop_id::trigger_source, value, 0, true).code(), ZYRA_OK);
}

TEST_F(property_access_test, lookups_walk_by_option) {
  // Table order: READOUT SPEED, TRIGGER SOURCE, TRIGGER MODE, TRIGGER ACTIVE, EXPOSURE TIME.
  const flags<prop_attr2> further = prop_attr2::array_further;
  m_view.offer(prop_index::trigger_source, {.min = 1, .max = 4, .step = 1, .value = 1}).change_attribute2(further, {});
  m_view.offer(prop_index::trigger_mode, {.min = 1, .max = 9, .step = 1, .value = 1}, prop_attr::is_volatile);
  m_view.offer(prop_index::trigger_active, {.min = 1, .max = 4, .step = 1, .value = 1}).change_attribute2(further, {});
  m_view.property(prop_index::readout_speed).set_relatedids({static_cast<int32_t>(prop_id::exposure_time), 0});
  ASSERT_EQ(m_view.open_plain().code(), ZYRA_OK);
  m_view.property(prop_index::exposure_time).set_value(2);  // changed since open

  // Traced by the table order above: from READOUT SPEED, 0x01000000 steps forward past TRIGGER
  // SOURCE, a further element, to TRIGGER MODE; with the 4 added it stops at TRIGGER SOURCE
  // instead. From EXPOSURE TIME, 0xFF000000 steps back past TRIGGER ACTIVE to TRIGGER MODE. A
  // search that runs out answers NOPROPERTYID, while a start id that is not in the list answers
  // INVALIDPROPERTY.
  const struct {
    uint32_t id;
    uint32_t option;
    int32_t answer;
    uint32_t found;
  } cases[] = {
      {prop_id::readout_speed, 0x01000000, ZYRA_OK, prop_id::trigger_mode},    // further elements passed over
      {prop_id::readout_speed, 0x01000004, ZYRA_OK, prop_id::trigger_source},  // only further elements
      {prop_id::trigger_source, 0x01000004, ZYRAERR_NOPROPERTYID, 0},          // ends at a plain one
      {prop_id::exposure_time, 0xFF000000, ZYRA_OK, prop_id::trigger_mode},
      {prop_id::readout_speed, 0xFF000000, ZYRAERR_NOPROPERTYID, 0},
      {0, 0x2, ZYRA_OK, prop_id::trigger_mode},                               // the next volatile one
      {0, 0x1, ZYRA_OK, prop_id::exposure_time},                              // the next changed one
      {prop_id::readout_speed, 0x00800000, ZYRA_OK, prop_id::exposure_time},  // linked id 0
      {prop_id::readout_speed, 0x01800000, ZYRAERR_NOPROPERTYID, 0},          // linked id 1 is none
      {0, 0x00800000, ZYRAERR_NOPROPERTYID, 0},
      {prop_id::readout_speed, 0x02000000, ZYRAERR_NOPROPERTYID, 0},
      {prop_id::readout_speed, 0x02000008, ZYRAERR_INVALIDPARAM, 0},
      {prop_id::readout_speed, 0x8, ZYRAERR_INVALIDPROPERTY, 0},
      {prop_id::sensor_mode, 0, ZYRAERR_INVALIDPROPERTY, 0},  // not listed
  };
  for (const auto& c : cases) {
    result answer;
    const zyra_property* found = m_view.find_property(answer, c.id, static_cast<int32_t>(c.option), false, 0);
    EXPECT_EQ(answer.code(), c.answer) << std::hex << c.id << " " << c.option;
    EXPECT_EQ(found != nullptr ? found->get_id() : 0, c.found) << std::hex << c.id << " " << c.option;
  }
}

// A lookup by id finds the id's first listed entry within the caller's level, and only in the
// list as it was last built.
TEST_F(property_access_test, exact_lookups_answer_the_first_entry_of_the_list_as_last_built) {
  // TRIGGER SOURCE comes before EXPOSURE TIME in the table; here it carries that id too, at a
  // level the host does not see.
  zyra_property& hidden = m_view.offer(prop_index::trigger_source, {.min = 1, .max = 4, .step = 1, .value = 4});
  const zyra_property& exposure = m_view.property(prop_index::exposure_time);
  hidden.describe(exposure.get_name(), exposure.get_group(), prop_id::exposure_time, 400, hidden.get_attribute(),
                  exposure.get_unit(), nullptr);
  ASSERT_EQ(m_view.open_plain().code(), ZYRA_OK);
  // The host asks both before and after the internal caller, so an entry remembered for one level
  // and reused for the other would show: 1 is the value of EXPOSURE TIME itself, 4 that of the
  // hidden entry.
  const struct {
    bool all;
    double value;
  } callers[] = {{false, 1}, {true, 4}, {false, 1}};
  for (const auto& c : callers) {
    double value = 0;
    EXPECT_EQ(m_view.prop_getvalue(prop_id::exposure_time, value, 0, c.all).code(), ZYRA_OK);
    EXPECT_EQ(value, c.value) << c.all;
  }

  // Rebuilt without READOUT SPEED, which stood first: a lookup of it fails, and the first entry
  // of EXPOSURE TIME, found a moment ago, is found at its new place.
  m_view.property(prop_index::readout_speed).remove_attribute(prop_attr::readable | prop_attr::writable);
  ASSERT_EQ(m_view.open_plain().code(), ZYRA_OK);
  double value = 0;
  EXPECT_EQ(m_view.prop_getvalue(prop_id::readout_speed, value, 0, true).code(), ZYRAERR_INVALIDPROPERTY);
  EXPECT_EQ(m_view.prop_getvalue(prop_id::exposure_time, value, 0, true).code(), ZYRA_OK);
  EXPECT_EQ(value, 4);
}

TEST_F(property_access_test, per_view_values_are_read_and_set_by_the_addressed_view) {
  zyra_property& gain = m_view.offer(prop_index::contrast_gain, {.min = 0, .max = 100, .step = 1, .value = 5});
  gain.enable_twoviews(true);
  ASSERT_EQ(m_view.open_plain().code(), ZYRA_OK);
  for (int32_t slot = 0; slot <= 2; ++slot) ASSERT_NE(m_view.new_viewproperty(slot, gain), nullptr);
  // The view number sits in the upper bits of the id, so a plain id addresses view 0.
  const uint32_t second_view = prop_id::contrast_gain | (2u << prop_id_bits::view_shift);
  m_view.m_properties.view_copy(2)->set_value(7);

  double value = 0;
  EXPECT_EQ(m_view.prop_getvalue(second_view, value, 0, false).code(), ZYRA_OK);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(m_view.prop_getvalue(prop_id::contrast_gain | (3u << prop_id_bits::view_shift), value, 0, false).code(),
            ZYRAERR_INVALIDVIEW);

  EXPECT_EQ(m_view.prop_setvalue(second_view, 7, 0, false).code(), ZYRA_OK);  // that view's value already
  EXPECT_TRUE(m_view.m_setterCalls.empty());
  EXPECT_EQ(m_view.prop_setvalue(second_view, 9, 0, false).code(), ZYRA_OK);
  EXPECT_EQ(m_view.m_properties.view_copy(2)->get_aux_value(), 9);
  EXPECT_EQ(m_view.m_properties.view_copy(1)->get_aux_value(), 0);

  EXPECT_EQ(m_view.prop_setvalue(prop_id::contrast_gain, 4, 0, false).code(), ZYRA_OK);  // view 0: every view
  for (size_t slot = 0; slot <= 2; ++slot) EXPECT_EQ(m_view.m_properties.view_copy(slot)->get_aux_value(), 4) << slot;

  gain.set_extra_flag(true);  // the views differ
  // Reading view 0 needs one value shared by the views; once they are flagged as different there
  // is none to give.
  EXPECT_EQ(m_view.prop_getvalue(prop_id::contrast_gain, value, 0, false).code(), ZYRAERR_VALUEBYVIEW);
}

TEST_F(property_access_test, element_zero_of_differing_elements_is_independent_by_channel) {
  zyra_property& gain = m_view.offer(prop_index::contrast_gain, {.min = 0, .max = 100, .step = 1, .value = 5});
  // Elements count from 1 and are addressed by adding their number to the id: contrast_gain + 2 is
  // the second element. Element 0 is the property as a whole, which has no single value while
  // element 1 holds 5 and element 2 holds 7.
  gain.set_elementcount(2);
  gain.set_value(5, 1);
  gain.set_value(7, 2);
  ASSERT_EQ(m_view.open_plain().code(), ZYRA_OK);
  double value = 0;
  EXPECT_EQ(m_view.prop_getvalue(prop_id::contrast_gain, value, 0, false).code(), ZYRAERR_VALUEBYCHANNEL);
  EXPECT_EQ(m_view.prop_getvalue(prop_id::contrast_gain + 2, value, 0, false).code(), ZYRA_OK);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(m_view.prop_getvalue(prop_id::contrast_gain, value, 0x01000000, false).code(), ZYRAERR_INVALIDPARAM);
}

// Ordering comparisons with NaN are false, so a check that looks for a value below the minimum or
// above the maximum does not catch it. It has to be refused explicitly, also where rounding would
// otherwise turn it into a number and where there is no range to check against.
TEST_F(property_access_test, a_value_that_is_not_a_number_is_refused_by_every_set_and_query) {
  m_view.offer(prop_index::contrast_gain, {.min = 0, .max = 100, .step = 1, .value = 5}, prop_attr::round_up);
  m_view.offer(prop_index::sensitivity, {.min = 0, .max = 10, .step = 0, .value = 2});
  m_view.property(prop_index::sensitivity).remove_attribute(prop_attr::has_range);
  ASSERT_EQ(m_view.open_plain().code(), ZYRA_OK);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A real range, an integer grid, one that rounds any value onto its range, one without a range,
  // and the ratio of an element.
  for (const uint32_t id : {prop_id::exposure_time, prop_id::readout_speed, prop_id::contrast_gain,
                            prop_id::sensitivity, prop_id::readout_speed | prop_id_bits::ratio_access}) {
    double asked = nan;
    EXPECT_EQ(m_view.prop_setvalue(id, nan, 0, false).code(), ZYRAERR_INVALIDVALUE) << std::hex << id;
    EXPECT_EQ(m_view.prop_setvalue(id, nan, static_cast<int32_t>(value_rounding::nearest), false).code(),
              ZYRAERR_INVALIDVALUE)
        << std::hex << id;
    EXPECT_EQ(m_view.prop_setgetvalue(id, asked, 0, false).code(), ZYRAERR_INVALIDVALUE) << std::hex << id;
    for (const uint32_t option : {0u, value_rounding::nearest, value_rounding::nearest_single, 0x01000000u}) {
      asked = nan;
      EXPECT_EQ(m_view.prop_queryvalue(id, asked, static_cast<int32_t>(option), false).code(), ZYRAERR_INVALIDVALUE)
          << std::hex << id << " " << option;
    }
  }
  EXPECT_TRUE(m_view.m_setterCalls.empty());
  EXPECT_FALSE(m_view.property(prop_index::contrast_gain).is_validvalue(nan));
}

TEST_F(property_access_test, infinity_is_taken_only_where_any_value_rounds_onto_the_range) {
  // The round_up attribute turns a value beyond the range into the nearest end: +inf is stored as
  // 100 and -inf as 0. EXPOSURE TIME and READOUT SPEED are offered without it, and infinity lies
  // outside their ranges.
  m_view.offer(prop_index::contrast_gain, {.min = 0, .max = 100, .step = 1, .value = 5}, prop_attr::round_up);
  ASSERT_EQ(m_view.open_plain().code(), ZYRA_OK);
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(m_view.prop_setvalue(prop_id::exposure_time, inf, 0, false).code(), ZYRAERR_INVALIDVALUE);
  EXPECT_EQ(m_view.prop_setvalue(prop_id::readout_speed, -inf, 0, false).code(), ZYRAERR_INVALIDVALUE);
  double value = 0;
  EXPECT_EQ(m_view.prop_setvalue(prop_id::contrast_gain, inf, 0, false).code(), ZYRA_OK);
  EXPECT_EQ(m_view.prop_getvalue(prop_id::contrast_gain, value, 0, false).code(), ZYRA_OK);
  EXPECT_EQ(value, 100);
  EXPECT_EQ(m_view.prop_setvalue(prop_id::contrast_gain, -inf, 0, false).code(), ZYRA_OK);
  EXPECT_EQ(m_view.prop_getvalue(prop_id::contrast_gain, value, 0, false).code(), ZYRA_OK);
  EXPECT_EQ(value, 0);
}

// A property of two elements and one of none, each addressed at an element past its count.
TEST_F(property_access_test, an_element_past_the_count_is_no_property_for_any_request) {
  zyra_property& gain = m_view.offer(prop_index::contrast_gain, {.min = 0, .max = 100, .step = 1, .value = 5});
  gain.set_elementcount(2);
  ASSERT_EQ(m_view.open_plain().code(), ZYRA_OK);
  double value = 0;
  EXPECT_EQ(m_view.prop_setvalue(prop_id::contrast_gain + 2, 9, 0, false).code(), ZYRA_OK);
  EXPECT_EQ(m_view.prop_getvalue(prop_id::contrast_gain + 2, value, 0, false).code(), ZYRA_OK);
  EXPECT_EQ(value, 9);
  m_view.m_setterCalls.clear();

  // The element just past the count, one far past it, element 1 of a property without elements,
  // and a ratio request, which must not bypass the count.
  for (const uint32_t id : {prop_id::contrast_gain + 3, prop_id::contrast_gain + 15, prop_id::readout_speed + 1,
                            (prop_id::contrast_gain + 7) | prop_id_bits::ratio_access}) {
    value = 7;
    EXPECT_EQ(m_view.prop_getvalue(id, value, 0, false).code(), ZYRAERR_INVALIDPROPERTY) << std::hex << id;
    EXPECT_EQ(m_view.prop_setvalue(id, 7, 0, false).code(), ZYRAERR_INVALIDPROPERTY) << std::hex << id;
    EXPECT_EQ(m_view.prop_setgetvalue(id, value, 0, false).code(), ZYRAERR_INVALIDPROPERTY) << std::hex << id;
    EXPECT_EQ(m_view.prop_queryvalue(id, value, 0, false).code(), ZYRAERR_INVALIDPROPERTY) << std::hex << id;
    // The attribute block takes its size in bytes 0 to 3 and the id in bytes 4 to 7. memcpy places
    // them without assuming any alignment of the byte buffer.
    std::vector<uint8_t> attr(sizeof(zyra_propattr), 0);
    const int32_t size = sizeof(zyra_propattr);
    std::memcpy(attr.data(), &size, 4);
    std::memcpy(attr.data() + 4, &id, 4);
    EXPECT_EQ(m_view.prop_getattr(attr, false).code(), ZYRAERR_INVALIDPROPERTY) << std::hex << id;
    char text[32] = {};
    // The text request holds the id at 0, a pointer to the value at 8, the pointer to the text
    // buffer at 24 and that buffer's size at 32. Both pointers refer to locals that outlive the
    // call.
    uint8_t block[40] = {};
    const double* asked = &value;
    char* pointer = text;
    const int32_t text_size = sizeof text;
    std::memcpy(block, &id, 4);
    std::memcpy(block + 8, &asked, sizeof asked);
    std::memcpy(block + 24, &pointer, sizeof pointer);
    std::memcpy(block + 32, &text_size, 4);
    EXPECT_EQ(m_view.prop_getvaluetext(block, false).code(), ZYRAERR_INVALIDPROPERTY) << std::hex << id;
  }
  EXPECT_TRUE(m_view.m_setterCalls.empty());
  EXPECT_EQ(gain.get_elementvalue(1), 5);
  EXPECT_EQ(gain.get_elementvalue(2), 9);
}

TEST_F(property_access_test, a_placeholder_slot_answers_no_host_id) {
  // The slot is offered and the view opened, so an id that matched it would find a live property.
  // 3 lies in its range and differs from its value 2, so a set that came through would show in the
  // setter calls.
  m_view.offer(prop_index::readout_speed_slot2, {.min = 1, .max = 3, .step = 1, .value = 2});
  ASSERT_EQ(m_view.open_plain().code(), ZYRA_OK);
  for (const uint32_t id : {0x00FFFFF0u, 0x7FFFFFFFu, 0x00FFFFF1u}) {
    double value = 0;
    EXPECT_EQ(m_view.prop_getvalue(id, value, 0, false).code(), ZYRAERR_INVALIDPROPERTY) << std::hex << id;
    EXPECT_EQ(m_view.prop_setvalue(id, 3, 0, false).code(), ZYRAERR_INVALIDPROPERTY) << std::hex << id;
    EXPECT_EQ(m_view.prop_queryvalue(id, value, 0, false).code(), ZYRAERR_INVALIDPROPERTY) << std::hex << id;
  }
  EXPECT_TRUE(m_view.m_setterCalls.empty());
  EXPECT_EQ(m_view.property(prop_index::readout_speed_slot2).get_value(), 2);
}

// SUBARRAY VSIZE of a sensor of 4 lines in units of 8: its range holds no value.
TEST_F(property_access_test, a_range_that_cannot_be_met_is_published_as_none_and_takes_no_value) {
  zyra_property& vsize = m_view.offer(prop_index::subarray_vsize, {.min = 8, .max = 4, .step = 8, .value = 8});
  ASSERT_EQ(m_view.open_plain().code(), ZYRA_OK);
  std::vector<uint8_t> block(sizeof(zyra_propattr), 0);
  const int32_t size = sizeof(zyra_propattr);
  const uint32_t id = prop_id::subarray_vsize;
  std::memcpy(block.data(), &size, 4);
  std::memcpy(block.data() + 4, &id, 4);
  // A success answers the number of bytes written rather than ZYRA_OK, so the check asks for a
  // code that is not negative.
  ASSERT_GE(m_view.prop_getattr(block, false).code(), 0);
  zyra_propattr record{};
  std::memcpy(&record, block.data(), sizeof record);
  const flags<prop_attr> published = flags<prop_attr>::from_word(static_cast<uint32_t>(record.attribute));
  // The minimum 8 lies above the maximum 4, so the published attributes drop both the range and
  // the right to write. The sets below therefore answer NOTWRITABLE and not INVALIDVALUE.
  EXPECT_FALSE(published.has(prop_attr::has_range));
  EXPECT_FALSE(published.has(prop_attr::writable));
  EXPECT_TRUE(published.has(prop_attr::readable));

  double value = 4;
  EXPECT_EQ(m_view.prop_setvalue(id, 4, 0, false).code(), ZYRAERR_NOTWRITABLE);
  EXPECT_EQ(m_view.prop_setgetvalue(id, value, 0, false).code(), ZYRAERR_NOTWRITABLE);
  EXPECT_TRUE(m_view.m_setterCalls.empty());

  // Once the driver's range holds a value again, the property is published with it.
  vsize.set_range(8, 16, 8);
  // The view is not opened again: the range is judged at the time of the request, and 16 is a step
  // of 8 to 16.
  EXPECT_EQ(m_view.prop_setvalue(id, 16, 0, false).code(), ZYRA_OK);
  EXPECT_EQ(setter_values(), (std::vector<double>{16}));
}

// A value, a rounding option, and what the query answers; the rounded value only on success.
struct rounding_case {
  double value;
  uint32_t option;
  int32_t answer;
  double rounded;
};
// Query is a callable that takes a value by reference and an option and answers a result. The
// case's value is copied first because the query rounds in place; after a failure, what it leaves
// there is not compared.
template <typename Query>
void expect_rounding(std::span<const rounding_case> cases, Query query) {
  for (const rounding_case& c : cases) {
    double value = c.value;
    EXPECT_EQ(query(value, static_cast<int32_t>(c.option)).code(), c.answer) << c.value << " " << std::hex << c.option;
    if (c.answer == ZYRA_OK) {
      EXPECT_EQ(value, c.rounded) << c.value << " " << std::hex << c.option;
    }
  }
}

TEST_F(property_access_test, value_list_rounding_by_option) {
  const std::vector<double> list{1, 2, 3};
  // 0x80000000 takes the nearest entry, with the tie 2.5 going up to 3 and 9 ending at the last
  // entry. 0x01000000 and 0xFF000000 take the next and the previous entry and answer OUTOFRANGE at
  // the ends. Option 0 rounds as well, 1.5 to 2, where the range in the next test refuses a value
  // between its steps.
  const rounding_case cases[] = {
      {2.5, 0x80000000, ZYRA_OK, 3}, {2.4, 0x80000000, ZYRA_OK, 2},          {9, 0x80000000, ZYRA_OK, 3},
      {2, 0x01000000, ZYRA_OK, 3},   {3, 0x01000000, ZYRAERR_OUTOFRANGE, 3}, {1.5, 0, ZYRA_OK, 2},
      {2, 0xFF000000, ZYRA_OK, 1},   {1, 0xFF000000, ZYRAERR_OUTOFRANGE, 1}, {1, 0x02000000, ZYRA_OK, 3},
  };
  expect_rounding(cases, [&](double& value, int32_t option) { return m_view.round_to_valuelist(list, value, option); });
}

TEST_F(property_access_test, queries_validate_and_find_the_nearest_valid_value) {
  // On the grid 2, 3, 4, 5 option 0 validates without rounding, so 4.5 is refused. With
  // 0x80000000, 4.4 goes down to 4, 4.6 up to 5, and 0 comes out as the minimum 2. The step up
  // from 5 has no target and fails.
  const rounding_case cases[] = {
      {4, 0, ZYRA_OK, 4},
      {4.5, 0, ZYRAERR_INVALIDVALUE, 4.5},
      {4.4, 0x80000000, ZYRA_OK, 4},
      {4.6, 0x80000000, ZYRA_OK, 5},
      {9, 0x80000000, ZYRA_OK, 5},  // beyond the range: its end, not the value a step inside it
      {0, 0x80000000, ZYRA_OK, 2},
      {4, 0x01000000, ZYRA_OK, 5},
      {5, 0x01000000, ZYRAERR_OUTOFRANGE, 5},
  };
  expect_rounding(cases, [&](double& value, int32_t option) {
    return m_view.prop_queryvalue(prop_id::readout_speed, value, option, false);
  });
}

TEST_F(property_access_test, direct_contrast_gain_rounds_over_its_grid_up_to_the_maximum) {
  m_view.offer(prop_index::direct_gain_mode, {.min = 1, .max = 2, .step = 1, .value = 2});
  // Steps of 4 from 0 give 0, 4 and 8, and the maximum 9 is not on that grid. 7 rounds to 8; 8.5
  // lies above the last step and becomes 9, here even with option 0.
  m_view.offer(prop_index::contrast_gain, {.min = 0, .max = 9, .step = 4, .value = 0});
  double value = 7;
  EXPECT_EQ(m_view.query_propertyvalue(&m_view.property(prop_index::contrast_gain), value, 0x80000000).code(), ZYRA_OK);
  EXPECT_EQ(value, 8);
  value = 8.5;
  EXPECT_EQ(m_view.query_propertyvalue(&m_view.property(prop_index::contrast_gain), value, 0).code(), ZYRA_OK);
  EXPECT_EQ(value, 9);  // past the grid's end
}

TEST_F(property_access_test, names_are_copied_or_left_empty_when_too_long) {
  char text[32];
  uint8_t block[24] = {};
  // Fills the text with '#' before each request, so a name left from the call before, or an answer
  // that wrote nothing, would show. The block holds the id at 0, the pointer at 8 and the size at
  // 16.
  auto ask = [&](int32_t size) {
    std::memset(text, '#', sizeof text);
    const uint32_t id = prop_id::exposure_time;
    char* pointer = text;
    std::memcpy(block, &id, 4);
    std::memcpy(block + 8, &pointer, sizeof pointer);
    std::memcpy(block + 16, &size, 4);
    return m_view.prop_getname(block, false);
  };
  EXPECT_EQ(ask(32).code(), ZYRA_OK);
  EXPECT_STREQ(text, "EXPOSURE TIME");
  // The name needs 14 bytes with its terminator. In 5 bytes it is not cut short: the text is left
  // empty and the request still answers OK.
  EXPECT_EQ(ask(5).code(), ZYRA_OK);
  EXPECT_STREQ(text, "");
  // A non-zero byte 4 makes the request invalid. ask() does not rewrite that byte, so the 1 is
  // still there for the next call.
  block[4] = 1;
  EXPECT_EQ(ask(32).code(), ZYRAERR_INVALIDPARAM);
}

TEST_F(property_access_test, attributes_answer_the_bytes_written_and_zero_the_rest) {
  // The block is 8 bytes larger than the 88 that are answered and is filled with 0xEE, so a zero
  // at byte 90 proves that the rest was cleared.
  std::vector<uint8_t> block(96, 0xEE);
  const int32_t size = 96;
  const uint32_t id = prop_id::readout_speed;
  std::memcpy(block.data(), &size, 4);
  std::memcpy(block.data() + 4, &id, 4);
  std::memset(block.data() + 8, 0, 4);
  EXPECT_EQ(m_view.prop_getattr(block, false).code(), 88);
  zyra_propattr record{};
  std::memcpy(&record, block.data(), sizeof record);
  EXPECT_EQ(record.size, 88);
  EXPECT_EQ(record.max, 5);
  EXPECT_EQ(block[90], 0);

  const int32_t small = 64;
  // The size has to be written again, because the first request replaced it with 88. With 64 the
  // answer stops at the caller's size.
  std::memcpy(block.data(), &small, 4);
  block[70] = 0xEE;
  EXPECT_EQ(m_view.prop_getattr(block, false).code(), 64);
  EXPECT_EQ(block[70], 0xEE);  // beyond the caller's size
}

TEST_F(property_access_test, older_trigger_codes_set_the_properties_and_read_back) {
  m_view.offer(prop_index::sensor_mode, {.min = 1, .max = 4, .step = 1, .value = 1});
  m_view.offer(prop_index::trigger_source, {.min = 1, .max = 4, .step = 1, .value = 1});
  m_view.offer(prop_index::trigger_mode, {.min = 1, .max = 9, .step = 1, .value = 1});
  m_view.offer(prop_index::trigger_active, {.min = 1, .max = 4, .step = 1, .value = 1});
  ASSERT_EQ(m_view.open_plain().code(), ZYRA_OK);

  // The older code 64 stands for two properties together, PIV as the mode and an external source.
  // Reading turns the pair back into 64.
  EXPECT_EQ(m_view.set_triggermode(64).code(), ZYRA_OK);
  EXPECT_EQ(m_view.property(prop_index::trigger_mode).get_value(), propvalue::trigger_mode::piv);
  EXPECT_EQ(m_view.property(prop_index::trigger_source).get_value(), propvalue::trigger_source::external);
  int32_t code = 0;
  EXPECT_EQ(m_view.get_triggermode(code).code(), ZYRA_OK);
  EXPECT_EQ(code, 64);

  m_view.property(prop_index::trigger_mode).set_value(propvalue::trigger_mode::normal);
  m_view.property(prop_index::trigger_active).set_value(propvalue::trigger_active::point);
  // The source is still external from the set above. Together with normal mode and an active point
  // it has no older code, so the read fails instead of answering a near match.
  EXPECT_EQ(m_view.get_triggermode(code).code(), ZYRAERR_NEWAPIREQUIRED);
  EXPECT_EQ(m_view.set_triggermode(3).code(), ZYRAERR_INVALIDPARAM);
}

TEST_F(property_access_test, a_failed_trigger_property_puts_the_earlier_ones_back) {
  m_view.offer(prop_index::trigger_source, {.min = 1, .max = 4, .step = 1, .value = 1});
  m_view.offer(prop_index::trigger_mode, {.min = 1, .max = 2, .step = 1, .value = 1});  // no PIV
  ASSERT_EQ(m_view.open_plain().code(), ZYRA_OK);
  EXPECT_EQ(m_view.set_triggermode(64).code(), ZYRAERR_INVALIDVALUE);
  // Code 64 asks for an external source. Since the mode refuses PIV, the source has to stand at
  // its value from before the call, or half of the code would remain in force.
  EXPECT_EQ(m_view.property(prop_index::trigger_source).get_value(), propvalue::trigger_source::internal);
}

// A driver whose device refuses every subarray.
struct refusing_subarray_view : test_view {
  result apply_subarray() override {
    // Counted before the refusal, so the test can tell a subarray that was sent and refused from
    // one that was stopped earlier.
    ++m_subarraySends;
    return ZYRAERR_INVALIDSUBARRAY;
  }
  int32_t m_subarraySends = 0;
};

TEST(checked_store, a_split_subarray_is_sent_and_put_back_when_the_device_refuses) {
  refusing_subarray_view view;
  view.m_status = 4;  // not set up: the host copies carry no access bits of their own
  view.m_apiLevel = 310;
  view.offer(prop_index::subarray_mode, {.min = 1, .max = 2, .step = 1, .value = 2});
  view.offer(prop_index::subarray_hpos, {.min = 0, .max = 2047, .step = 1, .value = 8});
  view.clone_geometry_properties();
  ASSERT_EQ(view.open_plain().code(), ZYRA_OK);
  zyra_property& host = view.property(prop_index::subarray_hpos);

  // 100 is within 0 to 2047, so it passes the range check and is refused by the device. The
  // refusal reaches the caller and the host copy returns to 8. One send in total means that
  // putting the value back does not go to the device again.
  EXPECT_EQ(view.prop_setvalue(prop_id::subarray_hpos, 100, 0, false).code(), ZYRAERR_INVALIDSUBARRAY);
  EXPECT_EQ(view.m_subarraySends, 1);
  EXPECT_EQ(host.get_value(), 8);
  EXPECT_TRUE(view.m_setterCalls.empty());  // the checked store replaces the driver's setter

  // With this flag the same refusal is answered with OK, and the host copy keeps the 100 that the
  // device did not take.
  view.m_captureFlags.set(capture_flag::keep_rejected_subarray);
  EXPECT_EQ(view.prop_setvalue(prop_id::subarray_hpos, 100, 0, false).code(), ZYRA_OK);
  EXPECT_EQ(host.get_value(), 100);
  EXPECT_EQ(view.m_changeFlags.exchange(0), 0x82u);
}

// A driver whose update re-derives EXPOSURE TIME from what the camera holds on every pass, as
// group updaters do with nothing raised, and counts its passes.
struct deriving_view : test_view {
  deriving_view() { m_apiLevel = 310; }
  result update_changedgroups() override {
    ++m_passes;
    // Takes the raised groups so that they do not stay pending; which ones they were does not
    // matter here.
    static_cast<void>(m_changes.take(m_opening));  // every pass re-derives, raised or not
    property(prop_index::exposure_time).set_value(m_cameraExposure);
    return ZYRA_OK;
  }
  // The camera moves as the driver writes, after the set's own update has run.
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override {
    // That earlier update cannot have picked up the new exposure, so a read that skips its pass
    // afterwards would answer the old one.
    m_cameraExposure = m_cameraAfterSet;
    return test_view::set_propertyvalue(property, element, value);
  }
  // The host's read, as the camera object makes it.
  double host_read() {
    sync_lock settings(m_viewMutex);
    double value = 0;
    EXPECT_EQ(prop_gethostvalue(prop_id::exposure_time, value, 0).code(), ZYRA_OK);
    return value;
  }
  double m_cameraExposure = 1;
  double m_cameraAfterSet = 1;
  int32_t m_passes = 0;
};

TEST(settled_read, a_host_read_skips_the_update_only_while_nothing_has_changed) {
  // The lambdas capture nothing and so convert to plain function pointers. The two sets move the
  // camera through set_propertyvalue(); the other three write m_cameraExposure themselves and then
  // signal a change in their own way, the raise without bits naming no group at all.
  const struct {
    const char* name;
    void (*change)(deriving_view&);
  } cases[] = {
      {"a set that raises no group",
       [](deriving_view& v) { EXPECT_EQ(v.prop_setvalue(prop_id::readout_speed, 4, 0, false).code(), ZYRA_OK); }},
      {"a set and read back",
       [](deriving_view& v) {
         double value = 5;
         EXPECT_EQ(v.prop_setgetvalue(prop_id::readout_speed, value, 0, false).code(), ZYRA_OK);
       }},
      {"a raised group",
       [](deriving_view& v) {
         v.m_cameraExposure = 2;
         v.m_changes.raise(prop_group::timing);
       }},
      {"a raise with no bits",
       [](deriving_view& v) {
         v.m_cameraExposure = 2;
         v.m_changes.raise({}, {});
       }},
      {"a request or an event",
       [](deriving_view& v) {
         v.m_cameraExposure = 2;
         v.count_change();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    deriving_view view;
    view.offer(prop_index::exposure_time, {.min = 0.001, .max = 10, .step = 0, .value = 1});
    view.offer(prop_index::readout_speed, {.min = 2, .max = 5, .step = 1, .value = 3});
    ASSERT_EQ(view.open_plain().code(), ZYRA_OK);
    EXPECT_EQ(view.host_read(), 1);
    // Taken after the first read, which leaves the view settled; the second read has to answer
    // from the stored value without another pass.
    const int32_t passes = view.m_passes;
    EXPECT_EQ(view.host_read(), 1);
    EXPECT_EQ(view.m_passes, passes);  // nothing changed: no pass

    view.m_cameraAfterSet = 2;  // the camera moves, but only a counted change tells
    c.change(view);
    EXPECT_EQ(view.host_read(), 2);
    // The exact count is left open, because a set runs an update of its own besides the one for
    // the read.
    EXPECT_GT(view.m_passes, passes);
  }
}

TEST(settled_read, reads_without_the_mark_and_volatile_reads_always_update) {
  deriving_view view;
  view.offer(prop_index::exposure_time, {.min = 0.001, .max = 10, .step = 0, .value = 1});
  ASSERT_EQ(view.open_plain().code(), ZYRA_OK);
  EXPECT_EQ(view.host_read(), 1);

  // An internal read has not been marked: it updates.
  view.m_cameraExposure = 2;
  double value = 0;
  EXPECT_EQ(view.prop_getvalue(prop_id::exposure_time, value, 0, true).code(), ZYRA_OK);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(view.host_read(), 2);

  // A volatile read asks the camera, and what it answers reaches the next update.
  view.property(prop_index::exposure_time).set_attribute(prop_attr::readable | prop_attr::is_volatile);
  EXPECT_EQ(view.host_read(), 2);
  view.m_cameraExposure = 3;
  EXPECT_EQ(view.host_read(), 3);
  // One reread for each of the two volatile reads; the reads before the attribute changed add
  // none.
  EXPECT_EQ(view.m_rereads, 2);
}

// A view that answers a set by itself, as the playback view does when its bridge knows the
// property, and so never reaches the base's set.
struct self_answering_view : deriving_view {
  result prop_setvalue(uint32_t, double value, int32_t, bool) override {
    m_cameraExposure = value;
    return ZYRA_OK;
  }
};

TEST(settled_read, a_pipe_set_that_the_view_answers_by_itself_makes_the_next_read_update) {
  self_answering_view view;
  view.offer(prop_index::exposure_time, {.min = 0.001, .max = 10, .step = 0, .value = 1});
  ASSERT_EQ(view.open_plain().code(), ZYRA_OK);
  EXPECT_EQ(view.host_read(), 1);
  EXPECT_EQ(view.host_read(), 1);

  // Goes through the pipe's target instead of calling the view directly. The view's own set raises
  // no group and counts no change, so the target has to count it; otherwise the next read would
  // find the view settled and answer 1.
  EXPECT_EQ(make_view_pipe_target(view)->set_value(prop_id::exposure_time, 2).code(), ZYRA_OK);
  EXPECT_EQ(view.host_read(), 2);
}

TEST(check_frameheader, tagged_blocks_report_their_error_word) {
  test_view view;
  std::vector<uint8_t> block(80, 0);
  // The second argument chooses the form of the answer: true gives one of the library's error
  // codes, false a packed word based on 0x91000000. A block of zeros lacks the tag and reports
  // just that base word.
  EXPECT_EQ(view.check_frameheader(block, true).code(), ZYRAERR_BLOCKTAG);
  EXPECT_EQ(static_cast<uint32_t>(view.check_frameheader(block, false).code()), 0x91000000u);
  std::memcpy(block.data(), "VTRI", 4);
  EXPECT_EQ(view.check_frameheader(block, true).code(), ZYRA_OK);
  block[8] = 1;
  EXPECT_EQ(static_cast<uint32_t>(view.check_frameheader(block, false).code()), 0x91000001u);
  block[16] = 1;
  block[72] = 0x21;
  // The low part reads 0x21, not 0x22, so the 1 still standing in byte 8 is not added to the 0x21
  // of byte 72.
  EXPECT_EQ(static_cast<uint32_t>(view.check_frameheader(block, false).code()), 0x91010021u);
  EXPECT_EQ(view.check_frameheader(block, true).code(), ZYRAERR_BLOCKERROR);
}

}  // namespace
}  // namespace zyra

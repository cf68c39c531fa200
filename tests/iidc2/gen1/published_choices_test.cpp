// Every choice the view offers reaches the host as a range: the lowest and highest value offered,
// whatever order a group gives its attribute word and its values in.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "iidc2_view_fixture.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

// Opens a row of simulated models and checks that every listed property which is readable and has
// a non-empty value list also publishes a range, with the first and last list entries as its ends.
// The table of rows drives the first test, which also counts how often each name was really
// checked. The second test writes the compression mode and looks at two of the same properties
// again after the rebuild.
class iidc2_published_choices_test : public test::iidc2_view_test {};

struct choice_row {
  const char* name;
  uint32_t index;
};

// The names label failures and are the keys of the count, so a name in the closing check must be
// spelled as it is here.
const choice_row k_choices[] = {
    {"SENSOR COOLER STATUS", prop_index::sensor_cooler_status},
    {"SENSOR COOLER FAN", prop_index::sensor_cooler_fan},
    {"EXTRACTION MODE", prop_index::extraction_mode},
    {"COMPRESSION MODE", prop_index::compression_mode},
    {"FRAMEBUNDLE MODE", prop_index::framebundle_mode},
    {"DIRECT GAIN MODE", prop_index::direct_gain_mode},
    {"HIGH DYNAMIC RANGE MODE", prop_index::high_dynamic_range_mode},
    {"IMAGEOP MODE", prop_index::imageop_mode},
    {"MASTER PULSE MODE", prop_index::master_pulse_mode},
    {"MASTER PULSE TRIGGER SOURCE", prop_index::master_pulse_trigger_source},
    {"TRIGGER SOURCE", prop_index::trigger_source},
    {"TRIGGER GLOBAL EXPOSURE", prop_index::trigger_global_exposure},
};

TEST_F(iidc2_published_choices_test, every_offered_list_is_published_with_its_range) {
  std::map<std::string, int> seen;
  for (const char* model : {"Z50145-20CU", "Z50145-20CU-70", "W50215-21", "Z50146-10U", "Z50117-52U-50"}) {
    // The std::string makes this a comparison of text; two const char pointers would compare
    // addresses.
    make(model, model == std::string("Z50145-20CU") ? "4.30" : "");
    open();
    for (const choice_row& row : k_choices) {
      const zyra_property& p = property(row.index);
      const std::vector<int32_t> list(p.get_valuelist().begin(), p.get_valuelist().end());
      if (!p.is_readable() || list.empty()) continue;
      ++seen[row.name];
      EXPECT_TRUE(p.has_range()) << model << " " << row.name;
      // The ends match only if the list runs from lowest to highest, so its order is checked too.
      EXPECT_EQ(p.get_min(), list.front()) << model << " " << row.name;
      EXPECT_EQ(p.get_max(), list.back()) << model << " " << row.name;
    }
    m_view->close(true).ignore();
  }
  // Skipped rows prove nothing, so these seven must have been checked at least once; the other
  // five may be absent from all models.
  for (const char* name : {"SENSOR COOLER STATUS", "EXTRACTION MODE", "COMPRESSION MODE", "FRAMEBUNDLE MODE",
                           "DIRECT GAIN MODE", "MASTER PULSE MODE", "TRIGGER SOURCE"}) {
    EXPECT_GT(seen[name], 0) << name << " offered by no model";
  }
}

TEST_F(iidc2_published_choices_test, a_rebuild_after_a_write_keeps_the_ranges) {
  make("Z50145-20CU", "4.30");
  open();
  ASSERT_EQ(set(prop_id::compression_mode, propvalue::off_on::on), ZYRA_OK);
  for (uint32_t index : {prop_index::compression_mode, prop_index::extraction_mode}) {
    const zyra_property& p = property(index);
    ASSERT_FALSE(p.get_valuelist().empty()) << index;
    EXPECT_TRUE(p.has_range()) << index;
    EXPECT_EQ(p.get_min(), p.get_valuelist().front()) << index;
    EXPECT_EQ(p.get_max(), p.get_valuelist().back()) << index;
  }
}

}  // namespace
}  // namespace zyra

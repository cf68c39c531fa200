#include "viewcore/xml_overrides.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "base/xml_document.h"
#include "test_view.h"
#include "viewcore/property.h"
#include "viewcore/value_texts.h"

namespace zyra {
namespace {

// A camera with a few properties; setting a value stores it as the device would.
class fake_view : public override_target {
 public:
  // None of the three properties gets a default or a value here. Tests rely on that when they
  // check that a rejected default leaves has_default() false, or that a locked value is still 0.
  fake_view() {
    add("SUBARRAY MODE", prop_id::subarray_mode, prop_kind::off_on).add_modevalue(1);
    m_properties["SUBARRAY MODE"]->add_modevalue(2);
    zyra_property& binning = add("BINNING HORZ", prop_id::binning_horz, prop_kind::integer);
    binning.set_longrange(1, 4, 1);
    zyra_property& exposure = add("EXPOSURE TIME", prop_id::exposure_time, prop_kind::time);
    exposure.set_range(0.001, 10, 0.001);
  }

  zyra_property& add(const std::string& name, uint32_t id, prop_kind kind) {
    auto property = std::make_unique<zyra_propcmd>();
    const uint64_t k = static_cast<uint64_t>(kind);
    // A deque does not move its elements when it grows, so the name passed here keeps its address
    // while more properties are added.
    property->describe(m_names.emplace_back(name), prop_group::subarray, id, 310,
                       flags<prop_attr>::from_word(static_cast<uint32_t>(propkind_type(k))), prop_unit::none,
                       propkind_valuetexts(k));
    property->set_attribute(prop_attr::readable | prop_attr::writable);
    // The reference is taken before the pointer is moved into the map. Moving a unique_ptr leaves
    // the object where it is, so the reference stays good for the caller.
    zyra_property& added = *property;
    m_properties[name] = std::move(property);
    return added;
  }

  zyra_property* find_propertybyname(std::string_view name) override {
    for (auto& [known, property] : m_properties) {
      // The lengths are compared first because std::equal takes its length from the known name
      // alone and would read past a shorter one. The casts are needed because toupper is undefined
      // for negative char values.
      if (known.size() == name.size() && std::equal(known.begin(), known.end(), name.begin(), [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
          })) {
        return property.get();
      }
    }
    return nullptr;
  }
  // Hands the stored value back through the reference, so the caller sees what the property kept
  // and not merely what it asked for. The count lets tests prove that no set took place.
  result prop_setgetvalue(zyra_property& property, double& value) override {
    ++m_sets;
    property.set_value(value);
    value = property.get_elementvalue(0);
    return ZYRA_OK;
  }

  // Takes the exact spelling used in add() and throws for an unknown name, unlike the lookup
  // above, which ignores case and returns null.
  zyra_property& operator[](const std::string& name) { return *m_properties.at(name); }

  // Declared before m_properties and therefore destroyed after it, so the names outlive the
  // properties described with them.
  std::deque<std::string> m_names;
  std::map<std::string, std::unique_ptr<zyra_property>> m_properties;
  int m_sets = 0;
};

// An empty timing leaves out the whole condition element instead of writing an empty one, which is
// how a test gets an action without any condition.
std::string document(std::string_view timing, std::string_view properties) {
  std::string text = "<?xml version=\"1.0\"?>\n<VTRXML><Vantrel_ZYRA><action>";
  if (!timing.empty()) text += "<condition><timing>" + std::string(timing) + "</timing></condition>";
  text += "<override>" + std::string(properties) + "</override></action></Vantrel_ZYRA></VTRXML>\n";
  return text;
}

kept_overrides apply_document(fake_view& view, const std::string& text) {
  qXml xml;
  // An ASSERT macro needs a function returning void, so a parse failure is recorded here and the
  // test goes on.
  EXPECT_TRUE(xml.load_text(text));
  return apply_propertyoverrides(xml, open_override_point, view);
}

TEST(xml_overrides, a_default_and_a_single_value_fix_a_mode) {
  fake_view view;
  // The case differs on purpose in the timing, the property name and the value texts; matching has
  // to ignore it in all three.
  apply_document(view, document("ZYRA_OPEN()",
                                "<property><name>subarray mode</name><valuedefault>on</valuedefault>"
                                "<supportvalues><value>ON</value></supportvalues></property>"));
  zyra_property& mode = view["SUBARRAY MODE"];
  EXPECT_EQ(mode.get_default(), propvalue::off_on::on);
  EXPECT_EQ(mode.get_value(), propvalue::off_on::on);
  EXPECT_EQ(mode.get_valuelist().size(), 1u);
  // A list of one value leaves nothing to choose, so write access is withdrawn. With two values
  // left, as in the support values test below, the property stays writable.
  EXPECT_FALSE(mode.is_writable());
}

TEST(xml_overrides, conditions_must_name_the_point) {
  const std::string change = "<property><name>BINNING HORZ</name><valuemax>2</valuemax></property>";
  // Three ways to miss the point: the call without its parentheses, no condition at all, and a
  // different call. In each case the maximum stays at the camera's 4.
  for (std::string_view timing : {"zyra_open", "", "zyradev_close()"}) {
    fake_view view;
    apply_document(view, document(timing, change));
    EXPECT_EQ(view["BINNING HORZ"].get_max(), 4) << timing;
  }
  fake_view view;
  // The open point answers to this name as well as to zyra_open().
  apply_document(view, document("zyradev_open()", change));
  EXPECT_EQ(view["BINNING HORZ"].get_max(), 2);
  // The override had no step text, and the integer property still has step 1. The time property
  // further down ends with step 0 in the same situation.
  EXPECT_EQ(view["BINNING HORZ"].get_step(), 1);
}

TEST(xml_overrides, every_matching_action_and_override_applies_in_order) {
  const std::string binning = "<property><name>BINNING HORZ</name>";
  // Written out by hand because document() can produce only one action with one override.
  const std::string text =
      "<?xml version=\"1.0\"?>\n<VTRXML><Vantrel_ZYRA>"
      "<action><condition><timing>zyra_open()</timing></condition>"
      "<override>" +
      binning +
      "<valuemax>3</valuemax></property></override>"
      "<override>" +
      binning +
      "<valuemin>2</valuemin></property></override></action>"
      "<action><condition><timing>zyra_close()</timing></condition>"
      "<override>" +
      binning +
      "<valuemax>2</valuemax></property></override></action>"
      "<action><condition><timing>zyradev_open()</timing></condition>"
      "<override>" +
      binning +
      "<valuestep>3</valuestep></property></override></action>"
      "</Vantrel_ZYRA></VTRXML>\n";
  fake_view view;
  apply_document(view, text);
  zyra_property& property = view["BINNING HORZ"];
  // Each override replaces only the part it names. The first sets the maximum to 3, the second the
  // minimum to 2 without undoing that, and the last action adds the step of 3.
  EXPECT_EQ(property.get_min(), 2);
  EXPECT_EQ(property.get_max(), 3) << "an action for another point is skipped";
  EXPECT_EQ(property.get_step(), 3);
}

TEST(xml_overrides, defaults_that_are_no_valid_value_are_ignored) {
  const struct {
    std::string_view name, element;
    // In the first case 8 lies outside 1 to 4, so the default is dropped although the same element
    // then raises the maximum to 8. In the second neither nan nor inf is taken, which leaves the
    // maximum at 10.
    double max;  // what the range override in the same element leaves
  } cases[] = {
      // The default is checked against the range the camera offers before the range widens.
      {"BINNING HORZ", "<defaultvalue>8</defaultvalue><valuemax>8</valuemax>", 8},
      {"EXPOSURE TIME", "<defaultvalue>nan</defaultvalue><valuemax>inf</valuemax>", 10},
  };
  for (const auto& c : cases) {
    fake_view view;
    apply_document(view, document("zyra_open()", "<property><name>" + std::string(c.name) + "</name>" +
                                                     std::string(c.element) + "</property>"));
    zyra_property& property = view[std::string(c.name)];
    EXPECT_FALSE(property.has_default()) << c.element;
    EXPECT_EQ(property.get_max(), c.max) << c.element;
    // A rejected default must not reach the setter either.
    EXPECT_EQ(view.m_sets, 0) << c.element;
  }
}

TEST(xml_overrides, support_values_become_a_sorted_list) {
  fake_view view;
  apply_document(view, document("zyra_open()",
                                "<property><name>BINNING HORZ</name><supportvalues><value>4</value>"
                                "<value>2</value><value>2</value></supportvalues></property>"));
  zyra_property& binning = view["BINNING HORZ"];
  // The texts 4, 2, 2 are sorted and the repeated 2 is dropped, leaving 2 and 4. The range follows
  // the list: the minimum is its first value and the step is the distance of 2 between them.
  ASSERT_EQ(binning.get_valuelist().size(), 2u);
  EXPECT_EQ(binning.get_valuelist()[0], 2);
  EXPECT_EQ(binning.get_min(), 2);
  EXPECT_EQ(binning.get_step(), 2);
  EXPECT_TRUE(binning.is_writable());
}

TEST(xml_overrides, over_long_texts_count_as_absent) {
  fake_view view;
  // Marks the length limit for range texts: 31 characters are ignored, while the 30 of the next
  // string, 5 plus 25 zeros, are still read.
  const std::string min31(31, '1');
  const std::string min30 = "0.002" + std::string(25, '0');
  // At 3 + 252 = 255 characters this default is too long. Because it counts as absent and not as
  // wrong, the valuedefault element beside it is used and the default becomes 2.
  const std::string long_default = "0.5" + std::string(252, '0');
  apply_document(view, document("zyra_open()", "<property><name>EXPOSURE TIME</name><valuemin>" + min31 +
                                                   "</valuemin><defaultvalue>" + long_default +
                                                   "</defaultvalue><valuedefault>2</valuedefault></property>"));
  zyra_property& exposure = view["EXPOSURE TIME"];
  EXPECT_EQ(exposure.get_min(), 0.001);
  EXPECT_EQ(exposure.get_default(), 2);
  apply_document(view, document("zyra_open()",
                                "<property><name>EXPOSURE TIME</name><valuemin>" + min30 + "</valuemin></property>"));
  EXPECT_EQ(exposure.get_min(), 0.002);
  EXPECT_EQ(exposure.get_step(), 0) << "a range without a step text has none";
}

TEST(xml_overrides, constant_locks_until_a_minus_word) {
  fake_view view;
  // Attribute words act in order, so the minus word undoes the lock before it. A plus sign or
  // lower case makes no difference, and the unknown property name is passed over without
  // disturbing the others.
  apply_document(view, document("zyra_open()",
                                "<property><name>BINNING HORZ</name><attributes><attribute>CONSTANT"
                                "</attribute><attribute>-CONSTANT</attribute></attributes></property>"
                                "<property><name>EXPOSURE TIME</name><attributes><attribute>+CONSTANT"
                                "</attribute><attribute>constant</attribute></attributes></property>"
                                "<property><name>NO SUCH THING</name><valuemax>1</valuemax></property>"));
  EXPECT_FALSE(view["BINNING HORZ"].is_locked());
  zyra_property& exposure = view["EXPOSURE TIME"];
  ASSERT_TRUE(exposure.is_locked());
  exposure.set_value(3);
  // Setting a locked property is silently without effect: the 3 is dropped and the initial 0
  // remains.
  EXPECT_EQ(exposure.get_value(), 0);
}

// A group update publishes the camera's own range, default, list and access again; the kept
// overrides give back theirs and leave the value alone.
TEST(xml_overrides, kept_overrides_outlast_an_update_that_rewrites_the_attributes) {
  fake_view view;
  const kept_overrides kept = apply_document(
      view, document("zyra_open()",
                     "<property><name>EXPOSURE TIME</name><defaultvalue>0.5</defaultvalue><valuemax>2</valuemax>"
                     "</property><property><name>BINNING HORZ</name><supportvalues><value>2</value>"
                     "</supportvalues></property><property><name>NO SUCH THING</name><valuemax>1</valuemax>"
                     "</property><property><name>EXPOSURE TIME</name><valuemin>0.01</valuemin></property>"));
  zyra_property& exposure = view["EXPOSURE TIME"];
  zyra_property& binning = view["BINNING HORZ"];
  ASSERT_EQ(view.m_sets, 1);
  // These calls play the camera's part and overwrite everything the overrides had set. The value
  // of 4 lies above the override's maximum of 2, so a reapply that clamped or reset values would
  // show up.
  exposure.set_range(0.001, 10, 0.001);
  exposure.set_default(1);
  exposure.set_value(4);
  binning.clear_valuelist();
  binning.set_longrange(1, 4, 1);
  binning.set_attribute(prop_attr::writable);
  kept.reapply(view);
  // Two elements named this property, one with a maximum and one with a minimum. Both are kept, so
  // the final range is 0.01 to 2.
  EXPECT_EQ(exposure.get_min(), 0.01) << "the later element for the same property holds too";
  EXPECT_EQ(exposure.get_max(), 2);
  EXPECT_EQ(exposure.get_default(), 0.5);
  EXPECT_EQ(exposure.get_value(), 4) << "only the device's setter changes a value";
  EXPECT_EQ(binning.get_valuelist().size(), 1u);
  EXPECT_EQ(binning.get_min(), 2);
  EXPECT_FALSE(binning.is_writable());
  // Still the single call from the first application: reapplying restores attributes without going
  // through the setter.
  EXPECT_EQ(view.m_sets, 1);
}

// A driver whose exposure group publishes the camera's own range and default of EXPOSURE TIME.
class publishing_view final : public testing::test_view {
 public:
  testing::offered_range m_published{.min = 0.001, .max = 10, .step = 0.001, .value = 1};  // the value is the default
  int32_t m_groupUpdates = 0;

  // Publishes the exposure attributes whenever any group is due, not just the exposure group. The
  // count rises only past the early return, so it tells an update that did work from one that
  // found nothing to do.
  result update_changedgroups() override {
    // Taking the changes also uses them up: a second update without a new raise finds both sets
    // empty.
    const group_changes due = m_changes.take(m_opening);
    if (due.values.none() && due.attributes.none()) return ZYRA_OK;
    ++m_groupUpdates;
    zyra_property& exposure = property(prop_index::exposure_time);
    exposure.set_range(m_published.min, m_published.max, m_published.step);
    exposure.set_default(m_published.value);
    return ZYRA_OK;
  }
  // Only marks the group as due; the new range appears with the next update_properties().
  void raise_exposure() { m_changes.raise(prop_group::exposure); }
};

// Through the view: an update that ran a group is followed by the overrides; one with nothing to
// do leaves the attributes as they are; and a kept default outside the range the camera has just
// published gives way to the camera's own.
TEST(xml_overrides, a_view_applies_them_after_an_update_that_ran_and_keeps_only_defaults_in_range) {
  publishing_view view;
  zyra_property& exposure = view.offer(prop_index::exposure_time, {.min = 0.001, .max = 10, .step = 0.001, .value = 1});
  qXml xml;
  ASSERT_TRUE(xml.load_text(
      document("zyra_open()",
               "<property><name>EXPOSURE TIME</name><defaultvalue>0.5</defaultvalue><valuemax>2</valuemax>"
               "</property>")));
  view.set_overridexml(&xml);
  ASSERT_EQ(view.open_plain().code(), ZYRA_OK);
  ASSERT_EQ(view.update_properties().code(), ZYRA_OK);  // every group is due at first
  ASSERT_EQ(view.m_groupUpdates, 1);
  EXPECT_EQ(exposure.get_max(), 2);
  EXPECT_EQ(exposure.get_default(), 0.5);

  // A driver's setter narrows the range by itself; the next request runs no group.
  exposure.set_range(0.001, 1, 0.001);
  ASSERT_EQ(view.update_properties().code(), ZYRA_OK);
  EXPECT_EQ(view.m_groupUpdates, 1);
  // Had the overrides been applied again, the maximum would be back at 2.
  EXPECT_EQ(exposure.get_max(), 1) << "overrides applied again by an update that changed nothing";

  // The camera now offers 1 to 10 with a default of 1.5: the override's 0.5 is out of it.
  view.m_published = {.min = 1, .max = 10, .step = 0.001, .value = 1.5};
  // m_published has to be changed before the update below, which copies it into the property;
  // raising the group makes that update run.
  view.raise_exposure();
  ASSERT_EQ(view.update_properties().code(), ZYRA_OK);
  EXPECT_EQ(view.m_groupUpdates, 2);
  // The camera's minimum of 1 and the override's maximum of 2 combine to 1 to 2. The kept default
  // of 0.5 falls below that range, while the camera's 1.5 lies inside it.
  EXPECT_EQ(exposure.get_min(), 1);
  EXPECT_EQ(exposure.get_max(), 2) << "the override's range holds over the update";
  EXPECT_EQ(exposure.get_default(), 1.5) << "a default the new range does not hold is the camera's";
}

}  // namespace
}  // namespace zyra

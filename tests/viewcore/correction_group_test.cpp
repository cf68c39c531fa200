/*
 * Checks how the correction properties of a view are rebuilt from what the view answers.
 * correction_group::update asks the view's forwarders and writes attributes, value lists, defaults
 * and values into its property table, where the tests read them back. Attributes are written
 * before values, so a property that depends on another's value may need a second update to settle.
 * Whether an image processing object is present and whether processing is reported are set
 * separately, because the group treats them differently. update_interframe_state is tested by
 * itself on properties prepared by hand.
 */
#include "viewcore/correction_group.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "scripted_imageop.h"
#include "viewcore/property_table.h"

namespace zyra {
namespace {

using test::offered_rw;
using test::scripted_imageop;

intset list_of(std::initializer_list<int32_t> values) {
  intset set;
  for (int32_t v : values) set.insert(v);
  return set;
}

// A view whose forwarders answer from fields, as a camera that corrects its own images would; the
// object is there or not, as a test chooses.
struct stand_in_view {
  // The struct has no base class, so the group reaches these fields and the functions below by
  // name. A renamed member or a changed signature shows up as a compile error here.
  property_table m_properties;
  bool m_opening = true;
  std::unique_ptr<VEXA_IMAGEOP> m_imageProc;
  uint8_t m_memoryFlags = 0;
  int32_t m_darkCalibDone = 0;
  int32_t m_shadingCalibDone = 0;
  flags<capture_state_flag> m_captureStateFlags;

  bool imageproc = false;
  bool darkAvailable = false;
  bool shadingAvailable = false;
  int32_t support = 0;
  bool triggerInternal = false;
  bool triggerStart = false;
  int32_t interframe = 0;  // 0: the camera does not say
  // ON from the start, so a SUBTRACT property showing OFF means that this answer was not used.
  int32_t subtract = propvalue::off_on::on;
  intset averagingFrames = list_of({2, 4, 8});
  intset memories = list_of({1, 2, 3});
  intset stores = list_of({1, 2, 3});
  imageop_range offsetRange{.minimum = 0, .maximum = 1000, .step = 1, .initial = 100};

  stand_in_view() {
    m_properties.build([] { return std::make_unique<zyra_propcmd>(); });
  }
  zyra_property& device(uint32_t index) { return *m_properties.device(index); }

  bool is_triggersource_internal() { return triggerInternal; }
  bool is_triggermode_start() { return triggerStart; }
  bool has_imageproc() { return imageproc; }
  // Goes by the object, while has_imageproc() goes by a plain field. A test can therefore report
  // processing without creating an object.
  bool applies_corrections() { return m_imageProc != nullptr; }
  bool is_darkcalib_available() { return darkAvailable; }
  bool is_shadingcalib_available() { return shadingAvailable; }
  // An empty mask counts as no answer at all: the bits are written, but the call returns false.
  bool get_correction_support(int32_t& bits) {
    bits = support;
    return support != 0;
  }
  bool get_interframe_function(int32_t& function) {
    function = interframe;
    return interframe != 0;
  }
  bool get_averagingframes_values(uint32_t& attribute, intset& values) {
    attribute = offered_rw;
    // The call succeeds even when the list is empty, so a test can offer averaging with no frame
    // counts to choose from.
    values = averagingFrames;
    return true;
  }
  bool get_averagingframes(int32_t& frames) {
    frames = 4;
    return true;
  }
  bool get_recursiveframes_values(uint32_t&, intset&) { return false; }
  bool get_recursiveframes(int32_t&) { return false; }
  bool get_subtract(int32_t& value) {
    value = subtract;
    return true;
  }
  bool get_subtractmemory_values(uint32_t& attribute, intset& values) {
    attribute = offered_rw;
    values = memories;
    return true;
  }
  bool get_subtractmemory(int32_t& memory) {
    // Deliberately not the first entry of the list, so the property's value can be told from one
    // taken off the front.
    memory = 2;
    return true;
  }
  bool has_subtractmemory() { return true; }
  bool get_subtractoffset_range(uint32_t& attribute, imageop_range& range) {
    attribute = offered_rw;
    range = offsetRange;
    return true;
  }
  bool get_subtractoffset(int32_t& offset) {
    // Differs from the range's initial 100, which lets a test tell the current value from the
    // default.
    offset = 120;
    return true;
  }
  result set_subtractoffset(int32_t offset) {
    // The offset goes on to the object when there is one. Without an object, or when the object
    // refuses, the caller gets ZYRAERR_UNREACH.
    if (m_imageProc) return m_imageProc->set_subtractoffset(offset) ? ZYRA_OK : ZYRAERR_UNREACH;
    return ZYRAERR_UNREACH;
  }
  bool get_subtractstore_values(uint32_t& attribute, intset& values) {
    attribute = offered_rw;
    values = stores;
    return true;
  }
  bool get_shading(int32_t& value) {
    value = propvalue::off_on::on;
    return true;
  }
  bool get_shadingmemory_values(uint32_t&, intset&) { return false; }
  bool get_shadingmemory(int32_t&) { return false; }
  bool has_shadingmemory() { return false; }
  bool get_shadingstore_values(uint32_t& attribute, intset& values) {
    attribute = offered_rw;
    values = stores;
    return true;
  }
  bool get_defectcorrect_values(uint32_t&, intset&) { return false; }
  bool get_defectcorrect(int32_t&) { return false; }
  bool get_imageop_sensorinfo(imageop_sensorinfo&) { return true; }
};

std::vector<int32_t> values_of(const zyra_property& property) {
  return {property.get_valuelist().begin(), property.get_valuelist().end()};
}

constexpr int32_t subtract_and_shading =
    static_cast<int32_t>(correction_support::subtract) | static_cast<int32_t>(correction_support::shading);

TEST(correction_group, a_view_without_corrections_offers_normal_capture_only) {
  stand_in_view view;
  correction_group::update(view, true, true, false);

  const zyra_property& mode = view.device(prop_index::capture_mode);
  EXPECT_TRUE(mode.is_readable());
  EXPECT_FALSE(mode.is_writable());
  EXPECT_EQ(values_of(mode), std::vector<int32_t>{propvalue::capture_mode::normal_data});
  EXPECT_EQ(mode.get_int(), propvalue::capture_mode::normal_data);
  EXPECT_FALSE(view.device(prop_index::subtract).is_readable());
  EXPECT_FALSE(view.device(prop_index::interframe_alu_enable).is_readable());
}

TEST(correction_group, calibrations_are_offered_only_with_processing) {
  stand_in_view view;
  // Both calibrations are available, yet the capture mode stays read-only. Only after processing
  // is switched on below does the list grow to 1, 2 and 3.
  view.darkAvailable = view.shadingAvailable = true;
  correction_group::update(view, false, true, false);
  EXPECT_FALSE(view.device(prop_index::capture_mode).is_writable());

  view.imageproc = true;
  correction_group::update(view, false, true, false);
  const zyra_property& mode = view.device(prop_index::capture_mode);
  EXPECT_TRUE(mode.is_writable());
  EXPECT_FALSE(mode.get_attribute().has(prop_attr::busy_access));
  EXPECT_EQ(values_of(mode), (std::vector<int32_t>{1, 2, 3}));
}

TEST(correction_group, stores_wait_for_a_finished_calibration_and_an_object) {
  stand_in_view view;
  view.imageproc = true;
  view.support = subtract_and_shading;
  // The object exists but no calibration is done, so the store is writable without being
  // effective. The two conditions are independent, and the second update fulfils the missing one.
  view.m_imageProc = std::make_unique<scripted_imageop>();
  correction_group::update(view, true, true, false);

  const zyra_property& store = view.device(prop_index::store_subtract_image_to_memory);
  EXPECT_TRUE(store.is_writable());
  EXPECT_FALSE(store.is_effective());
  EXPECT_TRUE(store.get_attribute2().has(prop_attr2::driver_mark));
  const zyra_property& memory = view.device(prop_index::subtract_image_memory);
  EXPECT_EQ(values_of(memory), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(memory.get_int(), 2);
  EXPECT_TRUE(memory.get_attribute2().has(prop_attr2::write_unchanged));
  EXPECT_TRUE(memory.get_attribute().has(prop_attr::busy_access));
  const zyra_property& offset = view.device(prop_index::subtract_offset);
  EXPECT_EQ(offset.get_int(), 120);
  EXPECT_EQ(offset.get_default(), 100);
  // The offset follows SUBTRACT as the rebuild finds it; the values come after the attributes.
  EXPECT_FALSE(offset.is_effective());
  EXPECT_EQ(view.device(prop_index::subtract).get_int(), propvalue::off_on::on);

  view.m_darkCalibDone = 1;
  view.m_memoryFlags = static_cast<uint8_t>(memory_flag::store_while_busy);
  correction_group::update(view, false, true, false);
  // The finished dark calibration makes the subtract store effective. The shading store checked
  // below stays ineffective because m_shadingCalibDone is still 0: each store follows its own
  // calibration.
  EXPECT_TRUE(store.is_effective());
  // Nothing about the offset was changed in between. This update finds the ON that the first one
  // wrote to SUBTRACT after the attributes were done.
  EXPECT_TRUE(offset.is_effective());
  EXPECT_FALSE(store.get_attribute().has(prop_attr::busy_access));
  EXPECT_FALSE(memory.get_attribute().has(prop_attr::busy_access));
  EXPECT_FALSE(view.device(prop_index::store_shading_data_to_memory).is_effective());
}

TEST(correction_group, a_camera_without_an_object_shows_its_corrections_read_only) {
  stand_in_view view;
  view.support = subtract_and_shading;
  // Both calibrations are marked done, so the store being ineffective below comes from the missing
  // object and not from an unfinished calibration.
  view.m_darkCalibDone = view.m_shadingCalibDone = 1;
  correction_group::update(view, true, true, false);

  for (uint32_t index :
       {prop_index::subtract_image_memory, prop_index::store_subtract_image_to_memory, prop_index::shading_correction,
        prop_index::store_shading_data_to_memory, prop_index::subtract_offset}) {
    EXPECT_TRUE(view.device(index).is_readable()) << index;
    EXPECT_FALSE(view.device(index).is_writable()) << index;
  }
  EXPECT_FALSE(view.device(prop_index::store_subtract_image_to_memory).is_effective());
  EXPECT_FALSE(view.device(prop_index::subtract_offset).is_effective());
  // Without processing the camera's own answer is not asked: SUBTRACT shows OFF.
  EXPECT_EQ(view.device(prop_index::subtract).get_int(), propvalue::off_on::off);
}

TEST(correction_group, averaging_brings_its_frames_and_the_interframe_switch) {
  stand_in_view view;
  view.support = static_cast<int32_t>(correction_support::averaging);
  correction_group::update(view, true, true, false);

  const zyra_property& frames = view.device(prop_index::frame_averaging_frames);
  EXPECT_EQ(values_of(frames), (std::vector<int32_t>{2, 4, 8}));
  // The default is 2, the first of the offered counts, while the current value 4 comes from the
  // view.
  EXPECT_EQ(frames.get_default(), 2);
  EXPECT_EQ(frames.get_int(), 4);
  const zyra_property& alu = view.device(prop_index::interframe_alu_enable);
  EXPECT_EQ(values_of(alu), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(alu.get_default(), propvalue::interframe_alu_enable::trigger_source_internal_only);
  EXPECT_EQ(alu.get_int(), propvalue::interframe_alu_enable::trigger_source_internal_only);
  EXPECT_FALSE(view.device(prop_index::recursive_filter).is_readable());

  // With no counts left to take a default from, the default becomes -1. The reference taken above
  // stays usable because the update changes the property in place.
  view.averagingFrames = {};
  correction_group::update(view, false, true, false);
  EXPECT_EQ(frames.get_default(), -1);
}

TEST(correction_group, the_running_interframe_function_shows_on_and_the_others_off) {
  stand_in_view view;
  // The view names a single running function, so one switch shows ON and the other two show OFF.
  view.interframe = static_cast<int32_t>(interframe_function::recursive_filter);
  correction_group::update(view, true, false, false);
  EXPECT_EQ(view.device(prop_index::recursive_filter).get_int(), propvalue::off_on::on);
  EXPECT_EQ(view.device(prop_index::frame_averaging_mode).get_int(), propvalue::off_on::off);
  EXPECT_EQ(view.device(prop_index::spot_noise_reducer).get_int(), propvalue::off_on::off);
}

TEST(correction_group, the_defect_variant_asks_the_object_for_its_defect_list) {
  stand_in_view view;
  view.imageproc = true;
  view.support = static_cast<int32_t>(correction_support::defect) | static_cast<int32_t>(correction_support::subtract);
  auto object = std::make_unique<scripted_imageop>();
  // The view takes ownership of the object two lines down. This reference stays valid because the
  // view keeps it alive to the end of the test.
  scripted_imageop& imageop = *object;
  view.m_imageProc = std::move(object);
  zyra_property& mode = view.device(prop_index::defect_correct_mode);
  // Made writable beforehand, so the check after the update shows that the group took the access
  // away for want of a defect list.
  mode.set_attribute(prop_attr::readable | prop_attr::writable);

  correction_group::update(view, false, true, true);
  EXPECT_EQ(imageop.sensorInfoCalls, 1);
  // 120 is the view's current offset, which the update has passed on to the object.
  EXPECT_EQ(imageop.offsetGiven, 120);
  EXPECT_FALSE(mode.is_writable());
  EXPECT_EQ(mode.get_int(), propvalue::defect_correct_mode::off);

  imageop.hasDefectList = true;
  correction_group::update(view, false, true, true);
  EXPECT_TRUE(mode.is_writable());
  EXPECT_EQ(values_of(mode), (std::vector<int32_t>{1, 2}));

  // The plain variant leaves the object alone and goes by the view's own answer.
  correction_group::update(view, false, true, false);
  // Still 2, one for each update of the defect variant above. The plain variant added no call.
  EXPECT_EQ(imageop.sensorInfoCalls, 2);
}

TEST(correction_group, interframe_functions_run_only_when_the_frames_allow_them) {
  struct row {
    const char* what;
    int32_t capture_mode;
    int32_t alu;  // 0: INTERFRAME ALU ENABLE has no value
    bool internal;
    bool always;
    bool disabled;
  };
  // The columns are capture mode, switch, internal trigger, always flag and expected result. A
  // calibration capture disables the functions even with the switch at 2. Switch value 3 follows
  // the trigger: disabled with an external one, allowed with an internal one. Without a switch
  // value the trigger decides too, unless the always flag allows the functions regardless.
  const row rows[] = {
      {"a calibration capture", 2, 2, true, false, true},
      {"switched off", 1, 1, true, false, true},
      {"on for every trigger", 1, 2, false, false, false},
      {"internal only, external trigger", 1, 3, false, false, true},
      {"internal only, internal trigger", 1, 3, true, false, false},
      {"no switch, external trigger", 1, 0, false, false, true},
      {"no switch, allowed whatever the trigger", 1, 0, false, true, false},
  };
  for (const row& r : rows) {
    // A fresh view for each row, so that a suspended mark set by one row cannot satisfy the next.
    stand_in_view view;
    zyra_property& mode = view.device(prop_index::capture_mode);
    mode.set_attribute(prop_attr::readable);
    mode.set_value(r.capture_mode);
    // With 0 the switch is left as the table built it, neither readable nor given a value, which
    // is how the group sees a camera without one.
    if (r.alu != 0) {
      zyra_property& alu = view.device(prop_index::interframe_alu_enable);
      alu.set_attribute(prop_attr::readable);
      alu.set_value(r.alu);
    }
    view.triggerInternal = r.internal;
    view.m_captureStateFlags.set(capture_state_flag::interframe_always, r.always);
    zyra_property& averaging = view.device(prop_index::frame_averaging_mode);
    averaging.set_attribute(prop_attr::readable);

    EXPECT_EQ(correction_group::update_interframe_state(view), r.disabled) << r.what;
    EXPECT_EQ(averaging.get_attribute2().has(prop_attr2::suspended), r.disabled) << r.what;
    // Only averaging was made readable, so the recursive filter must stay unmarked even in the
    // rows that disable the functions.
    EXPECT_FALSE(view.device(prop_index::recursive_filter).get_attribute2().has(prop_attr2::suspended)) << r.what;
  }
}

}  // namespace
}  // namespace zyra

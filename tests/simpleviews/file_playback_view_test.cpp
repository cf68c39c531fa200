// The file playback camera's view: the image the bridge reports, property requests that go to the
// bridge first, and playback paced by the view's trigger.
#include "simpleviews/file_playback_view.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>

#include "../viewcore/test_grab.h"
#include "viewcore/legacy_tables.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

// A bridge that plays files: its image size and format, the properties it owns, and how often it
// was asked for a frame.
class playback_grabber : public test::scripted_grabber {
 public:
  // Width and height come first; the tests leave the last two at zero.
  std::array<int32_t, 4> size{640, 480, 0, 0};
  uint32_t formatCode = 12;
  std::map<int32_t, double> ownProperties;  // the others answer ZYRAERR_INVALIDPROPERTY
  // The answer for a property missing from ownProperties. ZYRAERR_INVALIDPROPERTY lets the view
  // answer from its own table, and a test swaps in another code to show that it is passed on.
  int32_t refusal = ZYRAERR_INVALIDPROPERTY;
  int32_t triggers = 0;

  result call_grabproc(void* block) override {
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    // Only counts; the next line still hands the request to the scripted base for its answer.
    if (head.code == GRABREQ_FIRE_TRIGGER) ++triggers;
    // Every other kind of request leaves here, before the block is treated as a grab_block.
    if (head.code != GRABREQ_GETBLOCK && head.code != GRABREQ_SETBLOCK) return scripted_grabber::call_grabproc(block);
    auto& request = *static_cast<grab_block*>(block);
    const bool get = head.code == GRABREQ_GETBLOCK;
    if (get && request.item == GRABITEM_IMAGE_SIZE) {
      std::memcpy(request.data, size.data(), std::min<size_t>(sizeof size, static_cast<size_t>(request.length)));
      return ZYRA_OK;
    }
    if (get && request.item == GRABITEM_PIXEL_FORMAT) {
      imageformat format{.code = formatCode};
      std::memcpy(request.data, &format, sizeof format);
      return ZYRA_OK;
    }
    if (get && request.item == GRABITEM_PROPERTY_ATTR) {
      // The record goes both ways: the view fills in the index of the property it asks about, and
      // the values are written into the same record.
      auto& record = *static_cast<grab_feature_attr*>(request.data);
      auto owned = ownProperties.find(record.index);
      if (owned == ownProperties.end()) return refusal;
      // The order is minimum, maximum, step and default. An owned value of 0.25 therefore gives a
      // range from 0 to 0.5 with a default of 0.25.
      record.values[0] = 0;
      record.values[1] = 2 * owned->second;
      record.values[2] = 0.5;
      record.values[3] = owned->second;
      return ZYRA_OK;
    }
    // Serves both directions: a get copies the owned value into the record, and a set stores the
    // record's value without checking it against the range above, so a later read returns exactly
    // what was written.
    if (request.item == GRABITEM_PROPERTY_VALUE) {
      auto& record = *static_cast<grab_feature_value*>(request.data);
      auto owned = ownProperties.find(record.index);
      if (owned == ownProperties.end()) return refusal;
      if (get) {
        record.value = owned->second;
      } else {
        owned->second = record.value;
      }
      return ZYRA_OK;
    }
    return scripted_grabber::call_grabproc(block);
  }
};

class file_playback_view : public ::testing::Test {
 protected:
  // Not done in SetUp, because each test first sets the size, format or properties that the view
  // is to find when it opens.
  void open() {
    m_grabber.itemResults[GRABITEM_CAPTURE_STATUS] = ZYRAERR_NOTREADY;  // no buffers yet
    m_view = viewfile_create(&m_grabber);
    ASSERT_NE(m_view, nullptr);
    ASSERT_TRUE(m_view->open(&m_owner).succeeded());
  }
  // Also called inside loops to close the view of the previous case; it does nothing while no view
  // exists.
  void TearDown() override {
    if (m_view != nullptr) m_view->close(true).ignore();
  }
  double value(uint32_t id) {
    double read = -1;
    EXPECT_TRUE(m_view->prop_getvalue(id, read, 0, true).succeeded()) << std::hex << id;
    return read;
  }

  // Declared before the view so that the grabber and the owner outlive it.
  playback_grabber m_grabber;
  test::counting_owner m_owner;
  std::unique_ptr<viewbase> m_view;
};

TEST(file_playback_view_create, needs_a_grabber) { EXPECT_EQ(viewfile_create(nullptr), nullptr); }

TEST_F(file_playback_view, shows_the_bridges_image_by_its_format) {
  // Row bytes for 640 pixels: 12 bits take two bytes each, 1280; 8 bits take one, 640; the colour
  // format takes three, 1920.
  const struct {
    uint32_t code;
    int32_t rowBytes;
    int32_t colourType;
    uint32_t datatype;
    int32_t bits;
  } cases[] = {
      {.code = 12, .rowBytes = 1280, .colourType = 1, .datatype = legacy_datatype::mono16, .bits = 12},
      {.code = 8, .rowBytes = 640, .colourType = 1, .datatype = legacy_datatype::mono8, .bits = 8},
      {.code = 0x8008, .rowBytes = 1920, .colourType = 2, .datatype = legacy_datatype::rgb24, .bits = 8},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.code);
    TearDown();
    m_grabber.formatCode = row.code;
    open();
    auto* view = static_cast<viewfile*>(m_view.get());
    // Repeats the refresh by hand. The group has to be raised before update_properties, which
    // works through the changes raised so far.
    view->update_capabilities().ignore();
    m_view->m_changes.raise(prop_group::image_format);
    ASSERT_TRUE(m_view->update_properties().succeeded());
    EXPECT_EQ(value(prop_id::image_width), 640);
    EXPECT_EQ(value(prop_id::image_rowbytes), row.rowBytes);
    EXPECT_EQ(value(prop_id::image_framebytes), row.rowBytes * 480);
    EXPECT_EQ(value(prop_id::colortype), row.colourType);
    EXPECT_EQ(value(prop_id::bit_per_channel), row.bits);
    EXPECT_EQ(m_view->m_datatype, row.datatype);
  }
}

// The colour type of a colour file follows the data type: every update sets it again, also after
// the host wrote another.
TEST_F(file_playback_view, the_colour_type_follows_the_data_type_at_every_update) {
  // Each row writes the opposite byte order to the one its format has.
  const struct {
    uint32_t code;
    int32_t written;
    int32_t shown;
  } cases[] = {
      {.code = 0x8008, .written = propvalue::colortype::bgr, .shown = propvalue::colortype::rgb},
      {.code = 0x8808, .written = propvalue::colortype::rgb, .shown = propvalue::colortype::bgr},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.code);
    TearDown();
    m_grabber.formatCode = row.code;
    open();
    // The write is accepted and not refused, yet the value read back is the one derived from the
    // data type. A host cannot tell from the answer that its choice did not last.
    EXPECT_EQ(m_view->prop_setvalue(prop_id::colortype, row.written, 0, true).code(), ZYRA_OK);
    EXPECT_EQ(value(prop_id::colortype), row.shown);
  }
}

// A played frame records the bridge's geometry again while no capture runs: each change of the
// format reaches the recorded rows, and a frame of an unchanged format keeps them.
TEST_F(file_playback_view, a_played_frame_records_the_format_the_bridge_changed_to) {
  open();
  auto* view = static_cast<viewfile*>(m_view.get());
  constexpr uint32_t played_frame = 0x80;
  // The first step changes the format, the second repeats it and the third changes it back, so
  // both the changed and the unchanged path run.
  const struct {
    uint32_t code;
    uint32_t rowBytes;
  } steps[] = {{.code = 8, .rowBytes = 640}, {.code = 8, .rowBytes = 640}, {.code = 12, .rowBytes = 1280}};
  // The starting point, recorded by opening with the default format: 640 pixels at two bytes.
  EXPECT_EQ(m_view->m_imageFormatCache.image_row_bytes, 1280u);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.code);
    // The bridge switches first and the event follows, because the view asks for the format while
    // it handles the event.
    m_grabber.formatCode = step.code;
    view->on_grabber_event(played_frame, 0, 0);
    // Both the recorded layout and the property have to follow; checking one alone would miss the
    // two drifting apart.
    EXPECT_EQ(m_view->m_imageFormatCache.image_row_bytes, step.rowBytes);
    EXPECT_EQ(m_view->m_imageFormatCache.image_frame_bytes, step.rowBytes * 480);
    EXPECT_EQ(value(prop_id::image_rowbytes), step.rowBytes);
  }
}

TEST_F(file_playback_view, a_size_that_cannot_size_a_frame_keeps_the_default) {
  // A zero width, a negative height, and 65536 * 65536 = 2^32 pixels, too many for 32 bits. The
  // default replaces both sides together: a valid 480 or 640 beside a bad value is not kept.
  for (const std::array<int32_t, 4> size :
       {std::array<int32_t, 4>{0, 480, 0, 0}, {640, -1, 0, 0}, {65536, 65536, 0, 0}}) {
    TearDown();
    m_grabber.size = size;
    open();
    EXPECT_EQ(value(prop_id::image_width), 1024);
    EXPECT_EQ(value(prop_id::image_height), 1024);
  }
}

TEST_F(file_playback_view, the_bridge_answers_first_and_the_view_only_for_what_the_bridge_does_not_know) {
  // The number is set before the view opens, and owning the property is what makes the bridge
  // answer for it.
  m_grabber.ownProperties[static_cast<int32_t>(prop_id::exposure_time)] = 0.25;
  open();
  EXPECT_EQ(value(prop_id::exposure_time), 0.25);
  EXPECT_EQ(m_view->prop_setvalue(prop_id::exposure_time, 0.5, 0, true).code(), ZYRA_OK);
  // Read from the bridge's map and not through the view, to prove that the write arrived there.
  EXPECT_EQ(m_grabber.ownProperties[static_cast<int32_t>(prop_id::exposure_time)], 0.5);
  // Unknown to the bridge: the view's own table.
  EXPECT_EQ(value(prop_id::image_width), 640);
  // Refused by the bridge with another answer: that answer.
  m_grabber.refusal = ZYRAERR_NOTSUPPORT;
  // The view's table does hold the width, as the read above shows, but it is consulted only after
  // ZYRAERR_INVALIDPROPERTY.
  double read = 0;
  EXPECT_EQ(m_view->prop_getvalue(prop_id::image_width, read, 0, true).code(), ZYRAERR_NOTSUPPORT);
}

TEST_F(file_playback_view, a_software_trigger_fetches_one_frame_and_other_kinds_are_refused) {
  open();
  EXPECT_EQ(m_view->fire_trigger(0, 0).code(), ZYRAERR_NOTSUPPORT);  // INTERNAL paces itself
  ASSERT_EQ(m_view->prop_setvalue(prop_id::trigger_source, propvalue::trigger_source::software, 0, true).code(),
            ZYRA_OK);
  EXPECT_EQ(m_view->fire_trigger(0, 0).code(), ZYRA_OK);
  EXPECT_EQ(m_grabber.triggers, 1);
  // From here on the first argument is a kind other than 0, then the second is -1 and 1. The -1 is
  // accepted but fetches nothing, which is why the count at the end is still one; 1 is refused as
  // a parameter.
  EXPECT_EQ(m_view->fire_trigger(1, 0).code(), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(m_view->fire_trigger(0, -1).code(), ZYRA_OK);
  EXPECT_EQ(m_view->fire_trigger(0, 1).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(m_grabber.triggers, 1);
}

TEST_F(file_playback_view, the_binning_pair_falls_back_to_one_and_the_regions_ignore_the_subarray) {
  open();
  auto* view = static_cast<viewfile*>(m_view.get());
  subarraylimits limits{};
  // Both numbers go in and come back changed. The pair 0 and 2 is not usable, so each becomes 1,
  // not just the zero.
  int32_t horizontal = 0;
  int32_t vertical = 2;
  EXPECT_TRUE(view->get_subarray_limits(limits, horizontal, vertical).succeeded());
  EXPECT_EQ(horizontal, 1);
  EXPECT_EQ(vertical, 1);
  EXPECT_EQ(limits.h_size.max, 640);
  frameregion full{};
  frameregion region{};
  // With the pair at 1 by 1, the region is the bridge's whole image, 640 by 480.
  ASSERT_TRUE(view->calc_binned_regions(limits, full, region));
  EXPECT_EQ(region.width, 640);
  EXPECT_EQ(region.height, 480);
}

TEST_F(file_playback_view, an_attribute_request_fills_only_the_range_and_keeps_the_callers_other_fields) {
  m_grabber.ownProperties[static_cast<int32_t>(prop_id::exposure_time)] = 0.25;
  open();
  // Sends a block that holds only the first 64 bytes of the record and returns what came back.
  // Fields beyond those bytes stay zero in the result, so only the leading ones can be checked.
  const auto ask = [&](uint32_t id) {
    std::array<uint8_t, 64> block{};  // shorter than the whole record
    zyra_propattr head{};
    head.size = 64;
    head.id = static_cast<int32_t>(id);
    // A marker that the answer must leave alone, since the bridge gives only range, step and
    // default.
    head.unit = 77;
    std::memcpy(block.data(), &head, block.size());
    EXPECT_TRUE(m_view->prop_getattr(block, true).succeeded());
    zyra_propattr back{};
    std::memcpy(&back, block.data(), block.size());
    return back;
  };
  // The bridge owns 0.25, so the maximum is 2 * 0.25 = 0.5. The step is 0.5 for any owned
  // property.
  const zyra_propattr owned = ask(prop_id::exposure_time);
  EXPECT_EQ(owned.max, 0.5);
  EXPECT_EQ(owned.step, 0.5);
  EXPECT_EQ(owned.defaultValue, 0.25);
  EXPECT_EQ(owned.unit, 77);
  // The view's own: its attribute word, which the bridge never gives.
  EXPECT_TRUE(flags<prop_attr>::from_word(ask(prop_id::image_width).attribute).has(prop_attr::readable));
}

}  // namespace
}  // namespace zyra

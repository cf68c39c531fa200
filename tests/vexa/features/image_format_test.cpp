// The image format and frame bundle sizes of a VEXA camera: the sizes follow the acquisition region
// and the device format, the bundle number range follows the camera's command or the grabber's
// memory, and a frame that transfers nothing is never bundled.
#include "vexa/features/image_format.h"

#include <gtest/gtest.h>

#include "../driver/vexa_view_fixture.h"
#include "vexa/features/frame_bundle.h"
#include "viewcore/legacy_tables.h"

namespace zyra {
namespace {

const sim::vexa_model& camera_model() {
  static const sim::vexa_model model{.model = "Z6199-04",
                                     .firmware = "1.00",
                                     .commands = {{.name = "CAI T", .value = "Z6199-04", .readOnly = true},
                                                  {.name = "VER", .value = "1.00", .readOnly = true},
                                                  {.name = "CFG", .value = "0", .readOnly = true}}};
  return model;
}

// A view whose region is given by the test, as the readout and binning would decide it.
class region_view final : public viewvexa {
 public:
  explicit region_view(pacing_clock clock) : viewvexa(std::move(clock)) {}
  using viewbase::m_datatype;
  using viewbase::m_properties;
  using viewgrab::m_channelInfo;

  bool calc_binned_regions(const subarraylimits&, frameregion& full, frameregion& region) override {
    if (!regionFits) return false;
    full = fullFrame;
    region = acquisition;
    return true;
  }
  result get_device_pixelformat(imageformat& format) override {
    format = {.flags = 0, .code = deviceCode};
    return ZYRA_OK;
  }
  group_context context() {
    return {.camera = camera(),
            .commands = commands(),
            .sends = sends(),
            .properties = m_properties,
            .changes = m_changes,
            .view = *this,
            .facts = *this};
  }

  bool regionFits = true;
  frameregion fullFrame{.width = 2048, .height = 2048};
  frameregion acquisition{.width = 2048, .height = 2048};
  uint32_t deviceCode = pixelcode::mono16;
};

struct image_sizes : vexa_view_fixture {
  image_sizes() : vexa_view_fixture(camera_model()) {
    view = std::make_unique<region_view>(
        pacing_clock{.now_ms = [this](bool) { return nowMs; }, .sleep_ms = [this](int64_t ms) { nowMs += ms; }});
    view->use_setup_rows(k_testSetups);
    EXPECT_TRUE(view->attach_grabber(&channel, nullptr));
    EXPECT_TRUE(view->init_camera_info(options, identity_of("Z6199-04", k_testType, ident_flag::cfg), nullptr));
    EXPECT_EQ(view->open(nullptr).code(), ZYRA_OK);
  }
  ~image_sizes() override { view->close(false).ignore(); }

  zyra_property& at(size_t index) const { return *view->m_properties.device(index); }
  void update(feature_group& group) const {
    group.update({.values = prop_group::image_format, .attributes = prop_group::image_format}).ignore();
  }

  std::unique_ptr<region_view> view;
};

// Bytes of a row of w pixels and of the step between sizes, by the device format's family.
TEST_F(image_sizes, sizes_follow_the_region_and_the_device_format) {
  struct size_case {
    const char* what;
    uint32_t code;
    int64_t rowBytes;  // of the 640-pixel region
    int64_t step;
  };
  const size_case cases[] = {
      {"16-bit mono", pixelcode::mono16, 1280, 2},
      {"8-bit mono", 0x8, 640, 1},
      {"8-bit colour", 0x8008, 1920, 3},
      {"16-bit half-row family", 0x4010, 640, 1},
  };
  image_format_group group(view->context());
  for (const size_case& each : cases) {
    view->deviceCode = each.code;
    view->acquisition = {.x = 16, .y = 8, .width = 640, .height = 480};
    update(group);
    EXPECT_EQ(at(prop_index::image_width).get_value(), 640) << each.what;
    EXPECT_EQ(at(prop_index::image_height).get_value(), 480) << each.what;
    EXPECT_EQ(at(prop_index::frame_rowbytes).get_value(), each.rowBytes) << each.what;
    EXPECT_EQ(at(prop_index::image_rowbytes).get_value(), each.rowBytes) << each.what;
    EXPECT_EQ(at(prop_index::image_framebytes).get_value(), each.rowBytes * 480) << each.what;
    EXPECT_EQ(at(prop_index::buffer_framebytes).get_value(), each.rowBytes * 480) << each.what;
    EXPECT_EQ(at(prop_index::buffer_top_offset_bytes).get_value(), 0) << each.what;  // the host's own buffers
    // The largest sizes are those of the whole 2048 x 2048 sensor.
    const zyra_property& frame = at(prop_index::frame_framebytes);
    EXPECT_EQ(frame.get_step(), each.step) << each.what;
    EXPECT_EQ(frame.get_max(), each.rowBytes / 640 * 2048 * 2048) << each.what;
    EXPECT_EQ(at(prop_index::image_width).get_max(), 2048) << each.what;
  }
}

// Each row of a bundled image is one frame of the bundle.
TEST_F(image_sizes, a_bundle_of_four_frames_is_four_rows_of_one_frame_each) {
  image_format_group group(view->context());
  view->deviceCode = pixelcode::layout_bundle_rows | pixelcode::mono16;
  view->acquisition = {.width = 640, .height = 480};
  at(prop_index::framebundle_number).set_value(4, 0, true);
  update(group);
  const int64_t frame = 1280 * 480;
  EXPECT_EQ(at(prop_index::image_rowbytes).get_value(), frame);
  EXPECT_EQ(at(prop_index::image_framebytes).get_value(), 4 * frame);
  EXPECT_EQ(at(prop_index::buffer_framebytes).get_value(), 4 * frame);
  const zyra_property& rows = at(prop_index::image_rowbytes);
  EXPECT_EQ(rows.get_min(), 2 * 480);
  EXPECT_EQ(rows.get_max(), 4096 * 480);
  EXPECT_EQ(at(prop_index::image_framebytes).get_step(), 2 * 4);
}

// The bit depths offered follow "ADS" and the present data type; a single depth is not writable.
TEST_F(image_sizes, the_bit_depths_follow_ads_and_the_data_type) {
  struct depth_case {
    const char* what;
    std::vector<int32_t> ads;  // empty: the camera has no "ADS"
    uint32_t datatype;
    int32_t type;
    container_mode container;
    uint32_t code;
    std::vector<int32_t> offered;
    bool writable;
    int32_t initial;  // 0: not looked at
  };
  const depth_case cases[] = {
      {"ADS 8, 12 and 16 on 16 bits",
       {8, 12, 16},
       legacy_datatype::mono16,
       k_testType,
       container_mode::none,
       pixelcode::mono16,
       {12, 16},
       true,
       0},
      {"the same on type 118",
       {8, 12, 16},
       legacy_datatype::mono16,
       118,
       container_mode::none,
       pixelcode::mono16,
       {12, 16},
       true,
       16},
      {"ADS 8 and 24 without a data type", {8, 24}, 0, k_testType, container_mode::none, 0x8, {8}, false, 0},
      {"ten taps of 10 bits in 16-bit containers",
       {},
       legacy_datatype::mono16,
       k_testType,
       container_mode::always_16bit,
       0x00A00010,
       {10},
       false,
       0},
      {"8 or 12 output bits",
       {},
       legacy_datatype::mono16,
       k_testType,
       container_mode::packed_8_12,
       pixelcode::mono16,
       {8, 12},
       true,
       0},
  };
  vexa_camstate& c = view->camera();
  image_format_group group(view->context());
  for (const depth_case& each : cases) {
    c.m_cmdADS.clear_values();
    c.m_cmdADS.m_state &= ~(cmd_state::readable | cmd_state::writable);
    if (!each.ads.empty()) {
      c.m_cmdADS.add_values(each.ads);
      c.m_cmdADS.set_supported();
    }
    c.m_typeCode = each.type;
    c.m_containerMode = each.container;
    view->deviceCode = each.code;
    view->m_datatype = each.datatype;
    update(group);
    const zyra_property& depth = at(prop_index::bit_per_channel);
    EXPECT_EQ(std::vector<int32_t>(depth.get_valuelist().begin(), depth.get_valuelist().end()), each.offered)
        << each.what;
    EXPECT_EQ(depth.is_writable(), each.writable) << each.what;
    if (each.initial != 0) {
      EXPECT_EQ(depth.get_default(), each.initial) << each.what;
    }
  }
  EXPECT_EQ(at(prop_index::bit_per_channel).get_value(), 16);  // the device's own depth
}

TEST_F(image_sizes, a_region_that_does_not_fit_leaves_every_size_as_it_was) {
  image_format_group group(view->context());
  view->acquisition = {.width = 640, .height = 480};
  update(group);
  view->regionFits = false;
  view->acquisition = {.width = 320, .height = 240};
  update(group);
  EXPECT_EQ(at(prop_index::image_width).get_value(), 640);
  EXPECT_EQ(at(prop_index::image_framebytes).get_value(), 1280 * 480);
}

TEST_F(image_sizes, only_image_pixel_type_is_written_and_only_with_a_valid_value) {
  image_format_group group(view->context());
  zyra_property& pixel_type = at(prop_index::image_pixel_type);
  zyra_property& width = at(prop_index::image_width);
  width.add_attribute(prop_attr::writable);
  EXPECT_EQ(group.set(width, 0, 640).code(), ZYRAERR_NOPROPERTYID);
  zyra_property& depth = at(prop_index::bit_per_channel);
  depth.remove_attribute(prop_attr::writable);
  EXPECT_EQ(group.set(depth, 0, 16).code(), ZYRAERR_NOTWRITABLE);
  pixel_type.add_attribute(prop_attr::writable);
  EXPECT_EQ(group.set(pixel_type, 0, 99).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(group.read(pixel_type, 0).code(), ZYRAERR_NOTIMPLEMENT);
}

// ---- frame bundles ----

struct bundle_sizes : image_sizes {
  bundle_sizes() {
    view->acquisition = {.width = 2048, .height = 2048};
    zyra_property& subarray = at(prop_index::subarray_mode);
    subarray.set_value(propvalue::off_on::on, 0, true);
  }
  // What the camera transfers per frame: 2048 rows of 4096 bytes.
  static constexpr int32_t k_frameTransfer = 2048 * 4096;
  vexa_camstate& state() const { return view->camera(); }
};

TEST_F(bundle_sizes, the_camera_range_is_cut_to_what_the_grabber_memory_holds) {
  state().m_frameBundleKind = frame_bundle_kind::one;
  cmd_long& obn = state().m_cmdOBN;
  obn.set_range(1, 16, 1, 8);
  obn.m_state |= cmd_state::readable | cmd_state::writable;
  view->m_channelInfo.bundle_memory = 5 * k_frameTransfer;
  at(prop_index::framebundle_number).set_aux_value(12, true);
  frame_bundle_group group(view->context());
  update(group);
  const zyra_property& number = at(prop_index::framebundle_number);
  EXPECT_EQ(number.get_min(), 1);
  EXPECT_EQ(number.get_max(), 5);
  EXPECT_EQ(number.get_default(), 5);
  EXPECT_EQ(number.get_value(), 5);
  EXPECT_EQ(obn.get_effectivevalue(), 5);  // pending for the flush, not sent
  EXPECT_EQ(at(prop_index::framebundle_mode).get_valuelist().size(), 2u);
  EXPECT_EQ(at(prop_index::framebundle_rowbytes).get_value(), 4096);
  EXPECT_EQ(at(prop_index::framebundle_frame_step_bytes).get_value(), k_frameTransfer);
}

// A frame without a transfer size or past the grabber's limit is never bundled: FRAMEBUNDLE MODE
// offers only OFF and the number range is 0 to 0.
TEST_F(bundle_sizes, no_bundle_where_nothing_fits) {
  struct no_bundle_case {
    const char* what;
    frame_bundle_kind kind;
    bool obn;
    int32_t fullWidth;
    int32_t byteLimit;
  };
  const no_bundle_case cases[] = {
      {"kind 1, the grabber's byte limit below the frame", frame_bundle_kind::one, false, 2048, k_frameTransfer - 1},
      {"kind 1, no transfer size", frame_bundle_kind::one, true, 0, 0},
      {"kind 2, no transfer size", frame_bundle_kind::two, false, 0, 0},
  };
  for (const no_bundle_case& each : cases) {
    state().m_frameBundleKind = each.kind;
    cmd_long& obn = state().m_cmdOBN;
    obn.set_range(1, 16, 1, 8);
    obn.m_state &= ~(cmd_state::readable | cmd_state::writable);
    if (each.obn) obn.m_state |= cmd_state::readable | cmd_state::writable;
    view->fullFrame.width = each.fullWidth;
    view->m_channelInfo.bundle_memory = 5 * k_frameTransfer;
    view->m_channelInfo.max_bundle_frame_bytes = each.byteLimit;
    view->m_channelInfo.max_bundle_number = 8;
    frame_bundle_group group(view->context());
    update(group);
    const zyra_property& mode = at(prop_index::framebundle_mode);
    EXPECT_EQ(std::vector<int32_t>(mode.get_valuelist().begin(), mode.get_valuelist().end()),
              std::vector<int32_t>{propvalue::off_on::off})
        << each.what;
    EXPECT_EQ(at(prop_index::framebundle_number).get_max(), 0) << each.what;
  }
}

TEST_F(bundle_sizes, kind_two_starts_at_two_frames) {
  state().m_frameBundleKind = frame_bundle_kind::two;
  view->m_channelInfo.bundle_memory = 3 * k_frameTransfer;
  frame_bundle_group group(view->context());
  update(group);
  const zyra_property& number = at(prop_index::framebundle_number);
  EXPECT_EQ(number.get_min(), 2);
  EXPECT_EQ(number.get_max(), 3);
  EXPECT_EQ(number.get_default(), 2);
}

}  // namespace
}  // namespace zyra

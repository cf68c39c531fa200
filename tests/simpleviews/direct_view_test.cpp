// The direct grabber camera's view: the geometry of its camera kind, the pixel format the grabber
// is set up for, and the two private blocks through which a host rewrites the geometry and sets
// the channel's serial port.
#include "simpleviews/direct_view.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "../viewcore/test_grab.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Request bits for access_extparam. They can be combined: the serial test writes and reads back in
// one call.
constexpr int32_t k_extWrite = 0x1;
constexpr int32_t k_extRead = 0x2;

// A grabber with a channel of its own: its line height, its features and a camera model, and the
// serial settings texts it was sent.
class channel_grabber : public test::scripted_grabber {
 public:
  // Reported as the channel's largest bundle number. The line kinds below expect this same 64 as
  // their image height, and the bundle height test uses it as the upper limit.
  int32_t lineHeight = 64;
  // Zero means a channel without serial features; a view opened with a channel text then has no
  // serial mode.
  int32_t features = 0;
  std::string model = "GRAB";
  // In the order sent, refused ones included, so tests look at the last entry.
  std::vector<std::string> serialSettings;

  result call_grabproc(void* block) override {
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    auto& request = *static_cast<grab_block*>(block);
    if (head.code == GRABREQ_GETBLOCK && request.item == GRABITEM_CHANNEL_INFO) {
      grab_channel_info info{.feature_mask = features, .largest_bundle_number = lineHeight};
      // Copies no more than the caller's buffer holds, whatever the size of the record.
      std::memcpy(request.data, &info, std::min<size_t>(sizeof info, static_cast<size_t>(request.length)));
      return ZYRA_OK;
    }
    if (head.code == GRABREQ_GETBLOCK && request.item == GRABSTR_MODEL) {
      std::strncpy(static_cast<char*>(request.data), model.c_str(), static_cast<size_t>(request.length));
      return ZYRA_OK;
    }
    // Only records the text and then falls through to the scripted base, which gives the answer.
    // That lets a test refuse the setting through itemResults. The data must be a terminated
    // string.
    if (head.code == GRABREQ_SETBLOCK && request.item == GRABITEM_SERIAL_SETTINGS) {
      serialSettings.emplace_back(static_cast<const char*>(request.data));
    }
    return scripted_grabber::call_grabproc(block);
  }
};

class direct_view : public ::testing::Test {
 protected:
  // Called by each test rather than from SetUp, because the kind and the channel text differ. The
  // status must be scripted before the view opens.
  void open(int32_t kind, const char* channelText = nullptr) {
    m_grabber.itemResults[GRABITEM_CAPTURE_STATUS] = ZYRAERR_NOTREADY;  // no buffers yet
    m_holder = viewdirect_create(nullptr, &m_grabber, channelText, kind);
    ASSERT_NE(m_holder, nullptr);
    m_view = static_cast<viewdirect*>(m_holder.get());
    ASSERT_TRUE(m_view->open(&m_owner).succeeded());
  }
  // Also called by tests between two cases, to close the earlier view before open() replaces it.
  // Before the first open the holder is null and nothing happens.
  void TearDown() override {
    if (m_holder != nullptr) m_holder->close(true).ignore();
  }

  double value(uint32_t id) {
    double read = -1;
    EXPECT_TRUE(m_view->prop_getvalue(id, read, 0, true).succeeded()) << std::hex << id;
    return read;
  }
  uint32_t format_code() {
    imageformat format{};
    EXPECT_TRUE(m_view->get_device_pixelformat(format).succeeded());
    return format.code;
  }
  // The block is taken by reference because the view writes its answer into it. Its array length N
  // is what the view gets as the block's length.
  template <size_t N>
  int32_t access(std::array<uint8_t, N>& block, int32_t request) {
    return m_view->access_extparam(block, request).code();
  }

  channel_grabber m_grabber;
  test::counting_owner m_owner;
  std::unique_ptr<viewbase> m_holder;
  // A plain alias of what m_holder owns, typed for the members of viewdirect. It is valid only
  // until the next open() replaces the holder.
  viewdirect* m_view = nullptr;
};

// Builds the head shared by both private blocks: the size at byte 0, the id at 4 and the field
// mask at 8, with all later bytes zero. The size written always equals the array length, so a test
// makes a block too short just by choosing N.
template <size_t N>
std::array<uint8_t, N> ext_block(uint32_t id, uint32_t mask) {
  std::array<uint8_t, N> block{};
  const int32_t size = static_cast<int32_t>(N);
  std::memcpy(block.data(), &size, 4);
  std::memcpy(block.data() + 4, &id, 4);
  std::memcpy(block.data() + 8, &mask, 4);
  return block;
}

// The offset counts bytes, and offset + 4 must not exceed N. The copy avoids reading an int32_t
// through a byte array that need not be aligned for it.
template <size_t N>
int32_t field(const std::array<uint8_t, N>& block, int32_t offset) {
  int32_t value = 0;
  std::memcpy(&value, block.data() + offset, 4);
  return value;
}

template <size_t N>
void put(std::array<uint8_t, N>& block, int32_t offset, int32_t value) {
  std::memcpy(block.data() + offset, &value, 4);
}

struct kind_case {
  int32_t kind;
  int32_t width;  // of the region the grabber acquires
  int32_t height;
  uint32_t code;
  int32_t sensorMode;
  direct_serial serial;
};

TEST_F(direct_view, each_camera_kind_gives_its_size_format_and_serial_mode) {
  // The last two rows expect the same view from two different kinds, and they alone use the
  // private serial block here. No channel text is given, so the serial mode comes from the kind.
  const kind_case cases[] = {
      {.kind = 0xD001,
       .width = 1280,
       .height = 1024,
       .code = 0x88D10C,
       .sensorMode = propvalue::sensor_mode::area,
       .serial = direct_serial::keyed_row},
      {.kind = 0xD002,
       .width = 2048,
       .height = 64,
       .code = 0x4024000C,
       .sensorMode = propvalue::sensor_mode::line,
       .serial = direct_serial::keyed_row},
      {.kind = 0xD003,
       .width = 2048,
       .height = 64,
       .code = 0x4000000E,
       .sensorMode = propvalue::sensor_mode::line,
       .serial = direct_serial::keyed_row},
      {.kind = 0xD004,
       .width = 2048,
       .height = 64,
       .code = 0x4028000C,
       .sensorMode = propvalue::sensor_mode::line,
       .serial = direct_serial::keyed_row},
      {.kind = 0xD0FF,
       .width = 512,
       .height = 512,
       .code = 8,
       .sensorMode = propvalue::sensor_mode::area,
       .serial = direct_serial::private_block},
      {.kind = GRABKIND_DIRECT,
       .width = 512,
       .height = 512,
       .code = 8,
       .sensorMode = propvalue::sensor_mode::area,
       .serial = direct_serial::private_block},
  };
  for (const kind_case& row : cases) {
    SCOPED_TRACE(row.kind);
    TearDown();
    open(row.kind);
    // The width is taken from the region worked out for unbinned limits, the one the grabber
    // acquires, while the height is read as a property.
    subarraylimits limits{};
    frameregion full{};
    frameregion region{};
    ASSERT_TRUE(m_view->get_binned_subarraylimits(limits, 0, 0).succeeded());
    ASSERT_TRUE(m_view->calc_binned_regions(limits, full, region));
    EXPECT_EQ(region.width, row.width);
    EXPECT_EQ(value(prop_id::image_height), row.height);
    EXPECT_EQ(format_code(), row.code);
    EXPECT_EQ(value(prop_id::sensor_mode), row.sensorMode);
    EXPECT_EQ(m_view->m_serialMode, row.serial);
  }
}

TEST_F(direct_view, the_packed_kind_offers_only_its_packed_width) {
  open(0xD001);
  EXPECT_EQ(value(prop_id::subarray_hsize), 1280);
  // 1024 would fit within the 1280 pixels and is still refused, so the width is a single offered
  // value and not an upper limit.
  EXPECT_EQ(m_view->prop_setvalue(prop_id::subarray_hsize, 1024, 0, true).code(), ZYRAERR_INVALIDVALUE);
}

TEST(direct_view_type, override_width_is_taken_only_when_aligned_and_near_the_table_width) {
  // The table width of this kind is 2048. 2052 is a multiple of four and only slightly wider, so
  // it is taken; 2050 is not a multiple of four. 2148 is one, but lies 100 above the table width
  // and falls back. 1024 is taken although it is far below, so the distance counts only upwards.
  // Zero means no override.
  const struct {
    uint32_t overrideWidth;
    int32_t width;
  } cases[] = {{2052, 2052}, {2050, 2048}, {2148, 2048}, {3, 2048}, {1024, 1024}, {0, 2048}};
  for (const auto& row : cases) {
    // A fresh view that is never opened and has no grabber: take_type works out the width alone.
    viewdirect view;
    view.take_type(0xD002, row.overrideWidth);
    EXPECT_EQ(view.m_width, row.width) << row.overrideWidth;
  }
}

TEST_F(direct_view, a_channel_text_names_the_camera_and_extends_the_model) {
  // The part before the colon becomes the camera id; the colon and what follows are appended to
  // the grabber's model, so "cam7:" still adds a bare colon. The last text has 40 digits and is
  // cut to 31, leaving room for the terminator.
  const struct {
    const char* text;
    std::string cameraId;
    std::string model;
  } cases[] = {
      {"cam7:left", "cam7", "GRAB:left"},
      {"cam7", "cam7", "GRAB"},
      {"cam7:", "cam7", "GRAB:"},
      {"0123456789012345678901234567890123456789", "0123456789012345678901234567890", "GRAB"},
  };
  for (const auto& row : cases) {
    TearDown();
    open(GRABKIND_DIRECT, row.text);
    EXPECT_EQ(std::string(m_view->m_textCameraId), row.cameraId) << row.text;
    EXPECT_EQ(std::string(m_view->m_textModel), row.model) << row.text;
  }
}

TEST_F(direct_view, a_channel_without_serial_features_has_no_serial_block) {
  open(GRABKIND_DIRECT, "cam7");
  EXPECT_EQ(m_view->m_serialMode, direct_serial::none);
  // The block is well formed and long enough, so the refusal comes from the missing serial mode
  // and not from its size.
  auto block = ext_block<36>(k_serialBlockId, 0xF);
  EXPECT_EQ(access(block, k_extRead), ZYRAERR_NOTSUPPORT);
}

TEST_F(direct_view, the_geometry_block_writes_and_reads_back_every_field) {
  open(GRABKIND_DIRECT);
  // A mask of zero on a write stands for all fields: the test names none and still expects each to
  // be stored.
  auto written = ext_block<64>(k_geometryBlockId, 0);
  const std::array<int32_t, 12> fields{4, 2, 640, 480, 2, 1, 0, 0, 12, 1, 1, 0};
  // Twelve fields of four bytes start at byte 16, so field i lies at 16 + 4 * i and the last ends
  // at 64. The width is field 2 at byte 24 and the bit depth is field 8 at byte 48.
  for (size_t index = 0; index < fields.size(); ++index)
    put(written, 16 + 4 * static_cast<int32_t>(index), fields[index]);
  ASSERT_EQ(access(written, k_extWrite), ZYRA_OK);
  EXPECT_EQ(value(prop_id::image_width), 640);
  EXPECT_EQ(value(prop_id::image_rowbytes), 1280);
  EXPECT_EQ(format_code(), 0x28000Cu);

  // One byte longer than the fields need, with a marker in the extra byte. Reading must clear what
  // lies behind the last field, so the marker is expected to be gone.
  auto read = ext_block<65>(k_geometryBlockId, 0);
  read[64] = 0x55;
  ASSERT_EQ(access(read, k_extRead), ZYRA_OK);
  EXPECT_EQ(static_cast<uint32_t>(field(read, 8)), k_geometryAllFields);
  // One bit for each of the twelve fields.
  EXPECT_EQ(static_cast<uint32_t>(field(read, 12)), 0xFFFu);
  for (size_t index = 0; index < fields.size(); ++index) {
    EXPECT_EQ(field(read, 16 + 4 * static_cast<int32_t>(index)), fields[index]) << index;
  }
  EXPECT_EQ(read[64], 0);
}

// A camera made colour through the block offers its colour type alone, also once opened again.
TEST_F(direct_view, a_colour_geometry_offers_only_its_colour_type) {
  constexpr int32_t k_colourKind = 3;  // interleaved RGB
  open(GRABKIND_DIRECT);
  // Mask bit n selects field n: 0x200 is bit 9, and field 9 lies at 16 + 4 * 9 = 52. The other
  // fields of the block are zero and must not be taken.
  auto colour = ext_block<64>(k_geometryBlockId, 0x200);
  put(colour, 52, k_colourKind);
  ASSERT_EQ(access(colour, k_extWrite), ZYRA_OK);
  // This reference is used again after the view is closed and reopened, so the table has to keep
  // the property object in place.
  const zyra_property& colourType = *m_view->m_properties.device(prop_index::colortype);
  const auto offered = [&] {
    return std::vector<int32_t>(colourType.get_valuelist().begin(), colourType.get_valuelist().end());
  };
  EXPECT_EQ(offered(), std::vector<int32_t>{propvalue::colortype::rgb});
  ASSERT_TRUE(m_view->close(true).succeeded());
  ASSERT_TRUE(m_view->open(&m_owner).succeeded());
  EXPECT_EQ(offered(), std::vector<int32_t>{propvalue::colortype::rgb});
  EXPECT_EQ(value(prop_id::colortype), propvalue::colortype::rgb);
}

TEST_F(direct_view, a_geometry_that_cannot_size_a_frame_is_refused_whole) {
  open(GRABKIND_DIRECT);
  // Too short to hold the fields; even a read is then answered as an unknown parameter, not as an
  // invalid one.
  auto tooShort = ext_block<59>(k_geometryBlockId, 0);
  EXPECT_EQ(access(tooShort, k_extRead), ZYRAERR_UNKNOWNPARAMID);

  // Byte offsets into the block: 24 is the width, 28 the height and 48 the bit depth. The last row
  // is the overflow case, 0x10000 * 0x10000 pixels, which is 2^32 and does not fit in 32 bits.
  const struct {
    int32_t offset;
    int32_t value;
  } refusals[] = {{24, 0}, {28, -1}, {48, 0}, {48, 128}, {24, 0x10000}};
  for (const auto& row : refusals) {
    // The mask also selects the horizontal offset, which is valid. It must stay 0 after the
    // refusal, which shows that no field is stored before all have been checked.
    auto block = ext_block<64>(k_geometryBlockId, 0x4 | 0x8 | 0x100 | 0x1);
    put(block, 16, 8);
    put(block, 24, 0x10000);
    put(block, 28, row.offset == 24 && row.value == 0x10000 ? 0x10000 : 100);
    put(block, 48, 8);
    // Written last, so the bad value replaces the one put there above while the other fields keep
    // usable values.
    put(block, row.offset, row.value);
    EXPECT_EQ(access(block, k_extWrite), ZYRAERR_UNKNOWNPARAMID) << row.offset << " " << row.value;
    EXPECT_EQ(m_view->m_width, 512);
    EXPECT_EQ(m_view->m_offsetX, 0);
  }
}

TEST_F(direct_view, a_capture_that_is_set_up_keeps_its_frame_layout) {
  open(GRABKIND_DIRECT);
  // Changed only after open(), so the view starts without a capture and then finds one prepared.
  m_grabber.itemResults[GRABITEM_CAPTURE_STATUS] = ZYRA_OK;  // buffers attached: ready
  m_grabber.values[GRABITEM_CAPTURE_STATUS] = static_cast<int32_t>(capture_status::ready);
  auto width = ext_block<64>(k_geometryBlockId, 0x4);
  put(width, 24, 256);
  EXPECT_EQ(access(width, k_extWrite), ZYRAERR_UNKNOWNPARAMID);
  EXPECT_EQ(m_view->m_width, 512);
  // Moving the region leaves the size of a frame as it is, so the offset can still be written; the
  // width above would change the buffers' layout.
  auto offset = ext_block<64>(k_geometryBlockId, 0x1);
  put(offset, 16, 16);
  EXPECT_EQ(access(offset, k_extWrite), ZYRA_OK);
  EXPECT_EQ(m_view->m_offsetX, 16);
}

TEST_F(direct_view, the_serial_block_sends_the_settings_and_keeps_a_timeout_only_in_its_long_form) {
  open(GRABKIND_DIRECT);
  // The timeout is mask bit 4 and lies at byte 32, so it needs the 36-byte form; the 32-byte block
  // further down ends before it.
  auto timeout = ext_block<36>(k_serialBlockId, 0x10);
  put(timeout, 32, 2500);
  ASSERT_EQ(access(timeout, k_extWrite), ZYRA_OK);
  // The settings text is sent even when only the timeout changes. It carries the baud rate divided
  // by 100: 9600 gives 96, and 19200 gives 192 below, where parity 2 becomes 'e'.
  EXPECT_EQ(m_grabber.serialSettings.back(), "96,n,8,0");
  EXPECT_EQ(m_view->m_serialTimeout, 2500);
  // The view reports in the second mask which fields it handled.
  EXPECT_EQ(field(timeout, 12), 0x10);

  auto settings = ext_block<32>(k_serialBlockId, 0x3);
  put(settings, 16, 19200);
  put(settings, 20, 2);
  ASSERT_EQ(access(settings, k_extWrite | k_extRead), ZYRA_OK);
  EXPECT_EQ(m_grabber.serialSettings.back(), "192,e,8,0");
  EXPECT_EQ(m_view->m_serialBaud, 19200);
  EXPECT_EQ(m_view->m_serialParity, 2);

  // One byte below the short form. Unlike the geometry block, this one answers a bad length with
  // ZYRAERR_INVALIDPARAM.
  auto tooShort = ext_block<31>(k_serialBlockId, 0x1);
  EXPECT_EQ(access(tooShort, k_extRead), ZYRAERR_INVALIDPARAM);
}

TEST_F(direct_view, a_refused_serial_setting_changes_nothing) {
  open(GRABKIND_DIRECT);
  // Scripted after open(), so only the write below meets the refusal. The host sees
  // ZYRAERR_UNKNOWNPARAMID, not the grabber's own code, and the baud rate keeps its earlier value.
  m_grabber.itemResults[GRABITEM_SERIAL_SETTINGS] = ZYRAERR_INVALIDPARAM;
  auto settings = ext_block<32>(k_serialBlockId, 0x1);
  put(settings, 16, 19200);
  EXPECT_EQ(access(settings, k_extWrite), ZYRAERR_UNKNOWNPARAMID);
  EXPECT_EQ(m_view->m_serialBaud, 9600);
}

TEST_F(direct_view, the_line_bundle_height_stays_within_the_grabber) {
  open(0xD002);
  EXPECT_EQ(m_view->prop_setvalue(prop_id::sensor_mode_line_bundle_height, 32, 0, true).code(), ZYRA_OK);
  EXPECT_EQ(value(prop_id::image_height), 32);
  // One more than the 64 lines the channel reports.
  EXPECT_EQ(m_view->prop_setvalue(prop_id::sensor_mode_line_bundle_height, 65, 0, true).code(), ZYRAERR_INVALIDVALUE);
}

}  // namespace
}  // namespace zyra

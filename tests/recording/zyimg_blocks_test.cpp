/*
 * Calls the block encoders with known values and checks the bytes they leave in a zeroed buffer. A
 * fields object owns that buffer: the encoder writes through its bytes member, then the accessors
 * read the same storage at literal offsets, so a moved or wrongly sized field makes an expectation
 * fail. Bytes an encoder skips stay zero, which the checks for absent parts rely on. The camera
 * information tests first ask for the block's length, since it depends on the optional parts and
 * on the alignment, and then encode into a buffer of that size.
 */
#include "recording/zyimg_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "recording/zyimg_camera_info.h"

namespace zyra {
namespace {

// Little-endian fields read back by offset, as a reader of the format does.
struct fields {
  std::vector<std::byte> bytes;
  // The vector value-initialises its elements, so a block is all zeros until an encoder writes to
  // it.
  explicit fields(std::size_t size) : bytes(size) {}
  // Builds the value from its lowest byte up: bytes 80 02 give 0x80 | 0x02 << 8 = 640. The at()
  // call throws when an offset leaves the block.
  int64_t get(std::size_t offset, std::size_t width) const {
    uint64_t value = 0;
    for (std::size_t byte = 0; byte < width; ++byte)
      value |= static_cast<uint64_t>(bytes.at(offset + byte)) << (8 * byte);
    // Four-byte fields are sign-extended, so the stored -3 of a kind compares equal to -3 and not
    // to 4294967293. Two-byte fields skip this and stay unsigned.
    if (width == 4) return static_cast<int32_t>(value);
    return static_cast<int64_t>(value);
  }
  int64_t i32(std::size_t offset) const { return get(offset, 4); }
  int64_t i64(std::size_t offset) const { return get(offset, 8); }
  int64_t u16(std::size_t offset) const { return get(offset, 2); }
  std::string text(std::size_t offset, std::size_t width) const {
    // Takes the whole field first, then cuts at the first NUL; without a NUL, find gives npos and
    // the full width is returned. The caller keeps offset + width inside the block, as data() is
    // not bounds-checked.
    std::string value(reinterpret_cast<const char*>(bytes.data() + offset), width);
    return value.substr(0, value.find('\0'));
  }
  // The range is half-open: zero(5, 8) looks at bytes 5, 6 and 7.
  bool zero(std::size_t from, std::size_t to) const {
    for (std::size_t at = from; at < to; ++at)
      if (bytes.at(at) != std::byte{0}) return false;
    return true;
  }
};

TEST(zyimg_blocks, file_header) {
  fields block(112);
  // The two positions need more than 32 bits, so a field written four bytes wide would lose its
  // top part and fail the i64 checks below.
  encode_file_header(block.bytes, {.version = zyimg_version_aligned,
                                   .sessionCount = 2,
                                   .totalFrames = 30,
                                   .headerSize = 512,
                                   .fileMetaPos = 0x123456789,
                                   .fileTextSize = 7,
                                   .fileBinaryPos = 0x123456790,
                                   .fileBinarySize = 9,
                                   .fileBinaryKind = -3,
                                   .fileTextCapacity = 64,
                                   .fileBinaryCapacity = 128});
  EXPECT_EQ(block.text(0, 8), "ZYIMG");
  // The text check stops at the first NUL and can't see what follows it, so the padding after the
  // five letters is checked separately.
  EXPECT_TRUE(block.zero(5, 8));
  EXPECT_EQ(block.i32(8), 0x2000000);
  EXPECT_TRUE(block.zero(12, 32));
  EXPECT_EQ(block.i32(32), 2);
  EXPECT_EQ(block.i32(36), 30);
  EXPECT_EQ(block.i64(40), 512);
  EXPECT_EQ(block.i64(48), 0x123456789);
  EXPECT_EQ(block.i32(56), 7);
  EXPECT_EQ(block.i64(64), 0x123456790);
  EXPECT_EQ(block.i32(72), 9);
  EXPECT_EQ(block.i32(76), -3);
  EXPECT_EQ(block.i32(80), 64);
  EXPECT_EQ(block.i32(84), 128);
  EXPECT_TRUE(block.zero(88, 112));
}

TEST(zyimg_blocks, session_header_with_two_views) {
  // 232 is the 56-byte head plus two view entries of 88 bytes.
  fields block(232);
  const std::array<zyimg_view_entry, 2> views = {{
      {.frameCount = 10,
       .pixelType = 2,
       .width = 640,
       .rowBytes = 1280,
       .frameBytes = 614400,
       .dataOffset = 744,
       .framesPerRecord = 1,
       .recordStride = 614400 + 307200,
       .headerBytes = 0},
      {.frameCount = 0, .pixelType = 1, .width = 320, .dataOffset = 744 + 614400, .positionTableOffset = 88},
  }};
  encode_session_header(block.bytes,
                        {.sessionSize = 0, .version = zyimg_version_plain, .indexOffset = 0, .views = views});
  EXPECT_EQ(block.i32(24), 0x1000000);
  EXPECT_EQ(block.i32(28), 2);
  // The entries passed in carry no number: the encoder numbers them from 1 by their place in the
  // array.
  EXPECT_EQ(block.u16(56), 1) << "view number";
  EXPECT_EQ(block.u16(58), 1) << "entry format";
  EXPECT_EQ(block.i32(60), 10);
  EXPECT_EQ(block.i32(64), 2);
  EXPECT_EQ(block.i32(72), 640);
  EXPECT_EQ(block.i32(80), 1280);
  EXPECT_EQ(block.i32(84), 614400);
  EXPECT_EQ(block.i64(96), 744);
  // The stride is 614400 + 307200 = 921600, the bytes of both views' images in one record.
  EXPECT_EQ(block.i32(116), 921600);
  // The second entry starts at 56 + 88 = 144, so its data offset is at 184 and its position table
  // offset at 192.
  EXPECT_EQ(block.u16(56 + 88), 2);
  EXPECT_EQ(block.i64(56 + 88 + 40), 744 + 614400);
  EXPECT_EQ(block.i64(56 + 88 + 48), 88);
}

TEST(zyimg_blocks, index_and_directory_leave_unknown_places_zero) {
  fields index(88);
  encode_session_index(index.bytes, {.version = zyimg_version_plain,
                                     .directory = zyimg_reference{.offset = 88, .size = 104},
                                     .sessionTextCapacity = 10,
                                     .frameBinaryCapacity = 4});
  EXPECT_EQ(index.i64(8), 88);
  EXPECT_EQ(index.i32(16), 2);
  EXPECT_EQ(index.i32(20), 104);
  EXPECT_TRUE(index.zero(24, 40)) << "session metadata index not placed yet";
  EXPECT_EQ(index.i32(40), 10);
  // No frame metadata reference was given either, yet the capacity behind it at 68 is still
  // written.
  EXPECT_TRUE(index.zero(48, 64));
  EXPECT_EQ(index.i32(68), 4);

  // 104 is an 8-byte head plus six entries of 16 bytes.
  fields directory(104);
  zyimg_directory entries{};
  entries[0] = zyimg_reference{.offset = 192, .size = 16};
  entries[4] = zyimg_reference{.offset = 400, .size = 24};
  encode_directory(directory.bytes, entries);
  EXPECT_EQ(directory.i32(0), 0x2010000);
  // An entry's tag is its array place plus one: entries[0] is tagged 1 at offset 8, entries[4] is
  // tagged 5 at 8 + 4 * 16 = 72.
  EXPECT_EQ(directory.i32(8), 1);
  EXPECT_EQ(directory.i32(12), 16);
  EXPECT_EQ(directory.i64(16), 192);
  // Entries 1 to 3 fill bytes 24 to 71. Their tags stay zero too, so a reader that matches on the
  // tag passes over them.
  EXPECT_TRUE(directory.zero(24, 72)) << "absent sub-blocks";
  EXPECT_EQ(directory.i32(72), 5);
  EXPECT_EQ(directory.i64(80), 400);
}

TEST(zyimg_blocks, item_blocks) {
  // Shared by the three encoders that take this head, which put its members at different offsets:
  // the view count is at 16 for frame stamps, 20 for time stamps and 28 for directions.
  const zyimg_item_head head{.storage = item_storage_bundle_buffers, .itemOffset = 16, .views = 2, .itemLayout = 2};
  fields stamps(24);
  encode_frame_stamp_info(stamps.bytes, head);
  EXPECT_EQ(stamps.i32(0), 1);
  EXPECT_EQ(stamps.i32(4), 3);
  EXPECT_EQ(stamps.i64(8), 16);
  EXPECT_EQ(stamps.u16(16), 2);
  EXPECT_EQ(stamps.u16(18), 2);

  fields times(56);
  // The third producer is there to be dropped. Entries are 16 bytes apart, so its event would fall
  // at 36 + 2 * 16 = 68, beyond the 56-byte block.
  const std::array<zyimg_time_stamp_view, 3> producers = {
      {{.producer = 2, .event = 8}, {.producer = 1, .event = 1}, {.producer = 9, .event = 9}}};
  encode_time_stamp_info(times.bytes, head, producers);
  EXPECT_EQ(times.i32(0), 0x10000);
  EXPECT_EQ(times.i32(16), 4);
  EXPECT_EQ(times.u16(20), 2);
  EXPECT_EQ(times.i32(24), 16);
  EXPECT_EQ(times.i32(32), 2);
  EXPECT_EQ(times.i32(36), 8);
  EXPECT_EQ(times.i32(52), 1) << "room for two views only";

  fields entries(56);
  const std::array<zyimg_header_entry_view, 1> entry = {{{.entrySize = 8, .entryOffset = 40, .bundle = 4}}};
  encode_header_entry_info(entries.bytes, {.storage = 2, .itemOffset = item_absent}, entry);
  EXPECT_EQ(entries.i32(0), 2) << "storage where the others keep their tag";
  EXPECT_EQ(entries.i32(4), 0);
  // item_absent is stored as -1 across all eight bytes, which keeps it apart from a real offset of
  // 0.
  EXPECT_EQ(entries.i64(8), -1);
  EXPECT_EQ(entries.i32(28), 8);
  EXPECT_EQ(entries.i32(36), 4);

  fields direction(32);
  encode_direction_info(direction.bytes, head, 5);
  EXPECT_EQ(direction.i32(20), 5);
  EXPECT_EQ(direction.u16(28), 2);
  EXPECT_EQ(direction.u16(30), 2);
}

TEST(zyimg_blocks, processing_and_metadata_records) {
  fields parameters(216);
  zyimg_processing_parameters processing{.kernelSize = 3, .flags = processing_has_weights, .level = 7, .second = -2};
  // weights[8] is neither first nor last, so its place at 8 + 8 * 8 = 72 also proves the spacing
  // of eight bytes per weight.
  processing.weights[8] = 0.5;
  encode_processing_parameters(parameters.bytes, processing);
  EXPECT_EQ(parameters.i32(0), 3);
  EXPECT_EQ(parameters.i32(4), 1);
  double weight = 0;
  // Copying the bytes straight into a double assumes the host stores doubles in the file's byte
  // order.
  std::memcpy(&weight, parameters.bytes.data() + 8 + 8 * 8, 8);
  EXPECT_EQ(weight, 0.5);
  EXPECT_EQ(parameters.i32(208), 7);
  EXPECT_EQ(parameters.i32(212), -2);

  fields record(32);
  // The binary part starts at 1000 + 3 = 1003, directly after the text: the record takes offsets
  // as given and doesn't round them.
  encode_metadata_record(record.bytes,
                         {.textOffset = 1000, .textBytes = 3, .binaryOffset = 1003, .binaryBytes = 4, .binaryKind = 9});
  EXPECT_EQ(record.i64(0), 1000);
  EXPECT_EQ(record.i32(8), 3);
  EXPECT_EQ(record.i64(16), 1003);
  EXPECT_EQ(record.i32(24), 4);
  EXPECT_EQ(record.i32(28), 9);
}

TEST(zyimg_camera_info, parts_follow_one_another) {
  record_layout layout;
  recfile_set_alignment(layout, 8);
  const std::array<zyimg_camera_view, 2> views = {{{.binning = 2, .verticalOffset = 0, .hsize = 1024, .vsize = 512},
                                                   {.binning = 2, .verticalOffset = 512, .hsize = 1024}}};
  const std::array<int32_t, 2> ids = {0x100010, 0x2000020};
  const std::array<double, 2> values = {1.5, 3.0};
  // Four little-endian 16-bit numbers, 1 to 4. They are passed as raw bytes and must arrive
  // unchanged.
  const std::array<std::byte, 8> rectangle = {std::byte{1}, std::byte{0}, std::byte{2}, std::byte{0},
                                              std::byte{3}, std::byte{0}, std::byte{4}, std::byte{0}};
  const std::array<zyimg_region_list, 1> regions = {{{.view = 1, .kind = 6, .rectangles = rectangle}}};
  const zyimg_camera_info info{.moduleVersion = "1.2.3.4",
                               .model = "Z1234-56",
                               .cameraId = "S/N: 001",
                               .views = 2,
                               .viewRecords = views,
                               .propertyIds = ids,
                               .propertyValues = values,
                               .regionLists = regions};
  // Part C follows A (248) and B (32) at 280. It holds a 20-byte head, two 4-byte ids and two
  // 8-byte values, which puts part D at 324. That is no multiple of 8, so with alignment 8 the
  // parts are packed without padding.
  const int64_t part_c = 248 + 32, part_d = part_c + 20 + 8 + 16;
  ASSERT_EQ(zyimg_camera_info_bytes(info, layout), part_d + 16 + 24 + 8);
  fields block(static_cast<std::size_t>(zyimg_camera_info_bytes(info, layout)));
  encode_camera_info(block.bytes, info, layout);

  EXPECT_EQ(block.i32(0), 248);
  EXPECT_EQ(block.i64(8), 248);
  EXPECT_EQ(block.text(16, 32), "1.2.3.4");
  EXPECT_EQ(block.text(80, 64), "Z1234-56");
  EXPECT_EQ(block.text(160, 32), "S/N: 001");
  EXPECT_EQ(block.i32(192), 2);
  EXPECT_EQ(block.i32(224 + 12), 512) << "second view's vertical offset";
  EXPECT_EQ(block.u16(224 + 18), 1024);

  EXPECT_EQ(block.i32(248), 32);
  // Part B points to C and D by offsets from the start of the whole block, not from B itself.
  EXPECT_EQ(block.i64(248 + 8), part_c);
  EXPECT_EQ(block.i64(248 + 24), part_d);

  EXPECT_EQ(block.i32(part_c), 28);
  EXPECT_EQ(block.i32(part_c + 4), 1);
  // Inside part C the offset counts from C's own start: 20 + 2 * 4 = 28 is where the values begin.
  EXPECT_EQ(block.i64(part_c + 8), 28);
  EXPECT_EQ(block.i32(part_c + 16), 2);
  EXPECT_EQ(block.i32(part_c + 24), 0x2000020);
  double value = 0;
  std::memcpy(&value, block.bytes.data() + part_c + 28 + 8, 8);
  EXPECT_EQ(value, 3.0);

  EXPECT_EQ(block.i32(part_d), 16);
  EXPECT_EQ(block.i32(part_d + 8), 1);
  EXPECT_EQ(block.i32(part_d + 16), 24);
  EXPECT_EQ(block.i32(part_d + 20), 1);
  // This offset counts from the entry at part_d + 16, so the rectangles start at part_d + 40.
  EXPECT_EQ(block.i64(part_d + 24), 24) << "data right after the only entry";
  EXPECT_EQ(block.i32(part_d + 32), 6);
  EXPECT_EQ(block.i32(part_d + 36), 8);
  EXPECT_EQ(block.u16(part_d + 40 + 6), 4);
}

TEST(zyimg_camera_info, without_snapshot_or_regions) {
  record_layout layout;
  recfile_set_alignment(layout, 512);
  const zyimg_camera_info info{.views = 1};
  // With alignment 512, parts A and B are each padded to a sector, and the absent parts C and D
  // take no room.
  ASSERT_EQ(zyimg_camera_info_bytes(info, layout), 1024);
  fields block(1024);
  encode_camera_info(block.bytes, info, layout);
  EXPECT_EQ(block.i32(0), 512);
  EXPECT_EQ(block.i32(512), 512);
  // A zero offset marks a part as absent, here first C and then D.
  EXPECT_EQ(block.i64(512 + 8), 0);
  EXPECT_EQ(block.i64(512 + 24), 0);
}

}  // namespace
}  // namespace zyra

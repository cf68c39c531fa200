// The coaxial view's in-frame footers: the words of a footer in each pixel width the link carries,
// the footer line found at the end of a frame or, in a camera reading backward, at its start, and
// the synchronisation of the camera's stamps that a footer asks for; and its image format group
// where it differs from the USB 3 view's: sizes, buffer offsets, stamp producers and bit depths.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../gen1/iidc2_view_fixture.h"
#include "base/clock.h"
#include "frames/frame_copier.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/gen2/coax_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/view_callback.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

class footer_coax_view : public viewiidc2coax {
 public:
  using viewbase::m_changes;
  using viewbase::m_copier;
  using viewbase::m_opening;
  using viewbase::update_properties;
  using viewgrab::m_captureFormat;
  using viewiidc2base::m_footerFlags;
  using viewiidc2base::m_footerSizeWord;
  using viewiidc2base::m_quirkFlags;
  using viewiidc2base::m_regmap;
  using viewiidc2base::property_at;
  using viewiidc2base::publish_bit_depths;
  using viewiidc2base::publish_stamps;
  using viewiidc2coax::footer_comes_first;
  using viewiidc2coax::m_footerBits;
  using viewiidc2coax::m_footerBlock;
  using viewiidc2coax::m_footerBundle;
  using viewiidc2coax::m_footerFirst;
  using viewiidc2coax::m_footerPacked;
  using viewiidc2coax::m_lastSyncMs;
  using viewiidc2coax::m_linkFlags;
  using viewiidc2coax::m_syncInterval;
  using viewiidc2coax::m_syncPeriod;
};

// Sixteen footer words as 16-bit samples, little-endian.
std::vector<uint8_t> words_as_samples(const std::array<uint16_t, 16>& words) {
  std::vector<uint8_t> bytes;
  for (const uint16_t w : words) {
    bytes.push_back(static_cast<uint8_t>(w));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  return bytes;
}

// Counter 0x00012345 in words 4 and 5, third word 6, frame 0x42, word 5 0xABCD1234 in words 12 and 13.
constexpr std::array<uint16_t, 16> k_words = {1, 0, 0, 0, 0x0001, 0x2345, 6, 0x42, 0, 0, 0, 0, 0xABCD, 0x1234, 0, 0};

class coax_capture_test : public ::testing::Test {
 protected:
  void SetUp() override {
    const sim::iidc2_model* model = sim::find_iidc2_row("Z50159-60-50P");
    ASSERT_NE(model, nullptr);
    m_grabber = std::make_unique<test::iidc2_grabber>(*model, "1.00");
    m_grabber->versionText = "1.00";
    m_view = std::make_unique<footer_coax_view>();
    ASSERT_TRUE(m_view->attach_grabber(m_grabber.get(), nullptr));
    ASSERT_TRUE(m_view->open_camera(default_camera_options()).succeeded());
    m_view->m_owner = &m_owner;
  }

  // One buffer of one frame: four rows of 64 bytes, a footer in the first and in the last row.
  void lay_out_frame(const std::array<uint16_t, 16>& first, const std::array<uint16_t, 16>& last) {
    constexpr size_t k_rowBytes = 64;
    m_frame.assign(4 * k_rowBytes, 0);
    const std::vector<uint8_t> top = words_as_samples(first);
    const std::vector<uint8_t> bottom = words_as_samples(last);
    std::copy(top.begin(), top.end(), m_frame.begin());
    std::copy(bottom.begin(), bottom.end(), m_frame.begin() + 3 * k_rowBytes);
    m_view->m_bufferList = {m_frame.data()};
    m_view->m_bufferCount = 1;
    m_view->m_imageFormatCache.transfer_row_bytes = k_rowBytes;
    m_view->m_imageFormatCache.transfer_frame_bytes = static_cast<uint32_t>(m_frame.size());
    m_view->m_footerSizeWord = 32;
    m_view->m_footerBits = 16;
    m_view->m_frameIndexRing.assign(4, -1);
    m_view->m_frameTable3.assign(4, -1);
  }

  // A bundle of three frames of three image rows of 64 bytes, each followed by its footer line in
  // the grabber's buffer; the host's frame holds the three images.
  void lay_out_bundle() {
    constexpr int64_t k_rowBytes = 64;
    lay_out_frame(k_words, k_words);
    m_view->m_footerBlock.assign(3 * 32, 0);
    m_view->m_footerBundle = 3;
    m_view->m_imageFormatCache.transfer_frame_bytes = 3 * 4 * k_rowBytes;
    m_view->m_imageFormatCache.image_frame_bytes = 3 * 3 * k_rowBytes;
    m_view->m_imageFormatCache.buffer_frame_bytes = 3 * 3 * k_rowBytes;
  }

  std::unique_ptr<test::iidc2_grabber> m_grabber;
  test::counting_owner m_owner;
  std::unique_ptr<footer_coax_view> m_view;
  std::vector<uint8_t> m_frame;
};

// The same footer in the three pixel widths: 8-bit samples carry it big-endian, packed 12-bit
// samples three words in six bytes, 16-bit samples as they are.
TEST_F(coax_capture_test, a_footer_gives_the_same_stamp_in_every_pixel_width) {
  std::vector<uint8_t> bigEndian;
  for (const uint16_t w : k_words) {
    bigEndian.push_back(static_cast<uint8_t>(w >> 8));
    bigEndian.push_back(static_cast<uint8_t>(w));
  }
  // Packed: bytes 6-11 unpack to words 3-5 = 0x4125, 0x63A7, 0x8BC9, bytes 12-17 to word 7 = 1.
  std::vector<uint8_t> packed(32, 0);
  const uint8_t group[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  std::copy(std::begin(group), std::end(group), packed.begin() + 6);
  packed[15] = 0x10;
  struct row {
    const char* name;
    int32_t bits;
    bool packed;
    std::vector<uint8_t> bytes;
    uint32_t counter;
    uint16_t frame;
    uint16_t third;
    uint32_t word5;
  };
  const row rows[] = {
      {"16 bits", 16, false, words_as_samples(k_words), 0x00012345, 0x42, 6, 0xABCD1234},
      {"8 bits", 8, false, bigEndian, 0x00012345, 0x42, 6, 0xABCD1234},
      {"12 bits packed", 12, true, packed, 0x63A78BC9, 1, 0, 0},
      // Twelve bits unpacked travel in 16-bit samples.
      {"12 bits", 12, false, words_as_samples(k_words), 0x00012345, 0x42, 6, 0xABCD1234},
  };
  for (const row& each : rows) {
    SCOPED_TRACE(each.name);
    m_view->m_footerBits = each.bits;
    m_view->m_footerPacked = each.packed;
    iidc2framedata data;
    EXPECT_TRUE(m_view->parse_frame_footer(each.bytes, data));
    EXPECT_EQ(data.stamp.timeCounter, each.counter);
    EXPECT_EQ(data.stamp.frameNumber, each.frame);
    EXPECT_EQ(data.stamp.thirdWord, each.third);
    EXPECT_EQ(data.words[2], each.word5);
  }
  // Words 0 to 3 of 0, 0xFFFF, 0, 0xFFFF mark a footer without a stamp; a short footer reads 0.
  m_view->m_footerBits = 16;
  m_view->m_footerPacked = false;
  iidc2framedata data;
  EXPECT_FALSE(m_view->parse_frame_footer(words_as_samples({0, 0xFFFF, 0, 0xFFFF}), data));
  EXPECT_TRUE(m_view->parse_frame_footer(std::vector<uint8_t>{1, 0}, data));
  EXPECT_EQ(data.stamp.timeCounter, 0u);
}

// Frames with footers are stamped with the camera's counter, those without on the host's.
TEST_F(coax_capture_test, the_stamp_kind_follows_the_footer) {
  for (const int32_t footer : {-1, 0, 1, 32}) {
    SCOPED_TRACE(footer);
    m_view->m_footerSizeWord = footer;
    EXPECT_EQ(m_view->get_frameinfo_kind(), footer < 1 ? stamp_kind::host_counter : stamp_kind::device_micros);
  }
}

// Forward the footer is the frame's last line, backward its first.
TEST_F(coax_capture_test, the_footer_line_is_the_last_read_forward_and_the_first_read_backward) {
  std::array<uint16_t, 16> first = k_words;
  first[7] = 9;
  first[13] = 0x99;
  std::array<uint16_t, 16> last = k_words;
  last[7] = 7;
  last[13] = 0x77;
  for (const bool backward : {false, true}) {
    SCOPED_TRACE(backward ? "backward" : "forward");
    lay_out_frame(first, last);
    m_view->m_footerFirst = backward;
    m_view->parse_frame_metadata(2);
    EXPECT_EQ(m_view->m_frameIndexRing[2], backward ? 9 : 7);
    EXPECT_EQ(m_view->m_frameTable3[2], static_cast<int32_t>(0xABCD0000u | (backward ? 0x99 : 0x77)));
    // The host's frame gets the footer from where it lies in the frame, when it fits there.
    m_view->m_footerBlock.assign(32, 0);
    m_view->m_imageFormatCache.buffer_frame_bytes = 256;
    int32_t size = 0;
    int32_t offset = -1;
    EXPECT_TRUE(m_view->get_framedata_area(size, offset));
    EXPECT_EQ(size, 32);
    EXPECT_EQ(offset, backward ? 0 : 192);
    m_view->m_imageFormatCache.buffer_frame_bytes = 200;
    EXPECT_EQ(m_view->get_framedata_area(size, offset), backward);
    m_view->m_footerSizeWord = 0;
    EXPECT_FALSE(m_view->get_framedata_area(size, offset));
  }
}

// A bundle of three frames of three image rows, each followed by its footer line in the grabber's
// buffer: in the host's frame the three images follow each other and the area with the first
// footer follows them, where IMAGE FRAMEBYTES counts it; the host's copy takes it from the first
// frame's footer line, its last line forward and its first backward.
TEST_F(coax_capture_test, a_bundles_area_follows_its_images_and_comes_from_its_first_footer_line) {
  constexpr int64_t k_rowBytes = 64;
  lay_out_bundle();
  for (const bool backward : {false, true}) {
    SCOPED_TRACE(backward ? "backward" : "forward");
    m_view->m_footerFirst = backward;
    int32_t size = 0;
    int32_t offset = -1;
    ASSERT_TRUE(m_view->get_framedata_area(size, offset));
    EXPECT_EQ(size, 32);
    EXPECT_EQ(offset, 3 * 3 * k_rowBytes) << "not among the images";
    EXPECT_EQ(m_view->framedata_source_offset(offset), backward ? 0 : 3 * k_rowBytes);
  }
  // A single frame's area is read where the host's frame has it.
  m_view->m_footerBundle = 1;
  m_view->m_imageFormatCache.transfer_frame_bytes = 4 * k_rowBytes;
  m_view->m_imageFormatCache.buffer_frame_bytes = 4 * k_rowBytes;
  m_view->m_footerFirst = false;
  int32_t size = 0;
  int32_t offset = -1;
  ASSERT_TRUE(m_view->get_framedata_area(size, offset));
  EXPECT_EQ(m_view->framedata_source_offset(offset), offset);
  EXPECT_EQ(offset, 3 * k_rowBytes);
}

// Copied out of the grabber's buffers, a bundle's host frame is one of the module's own frames: it
// holds the images, the area behind them and the frame's header behind the area.
TEST_F(coax_capture_test, the_modules_frames_hold_a_bundles_area_and_its_header) {
  lay_out_bundle();
  ASSERT_FALSE(m_view->can_capturedirect(false));
  int32_t size = 0;
  int32_t offset = -1;
  ASSERT_TRUE(m_view->get_framedata_area(size, offset));
  int32_t header = 0;
  ASSERT_TRUE(m_view->get_frameheader_bytes(header, false).succeeded());
  int32_t bytes = 0;
  ASSERT_TRUE(m_view->get_bufferframebytes(bytes, true).succeeded());
  EXPECT_GE(bytes, int64_t{offset} + size + header);
}

// Only a progressive readout running backward sends the footer line first; a dual light sheet
// that runs backward still sends it last.
TEST(coax_footer_place, the_footer_comes_first_only_in_a_progressive_readout_run_backward) {
  sim::iidc2_model model = *sim::find_iidc2_row("Z50159-60-50P");
  model.readoutDirections = {0, 1};
  model.formats = {0, 16, 17};  // area, progressive and dual light sheet
  test::iidc2_grabber grabber(model, "1.00");
  grabber.versionText = "1.00";
  footer_coax_view view;
  ASSERT_TRUE(view.attach_grabber(&grabber, nullptr));
  ASSERT_TRUE(view.open_camera(default_camera_options()).succeeded());
  test::counting_owner owner;
  ASSERT_EQ(view.open(&owner).code(), ZYRA_OK);
  struct row {
    int32_t mode;
    int32_t direction;  // 1 forward, 2 backward
    bool first;
  };
  const row rows[] = {
      {propvalue::sensor_mode::progressive, 2, true},
      {propvalue::sensor_mode::progressive, 1, false},
      {propvalue::sensor_mode::dual_light_sheet, 2, false},
      {propvalue::sensor_mode::area, 2, false},
  };
  for (const row& each : rows) {
    SCOPED_TRACE(std::to_string(each.mode) + " " + std::to_string(each.direction));
    view.property_at(prop_index::sensor_mode).set_value(each.mode, 0, true);
    ASSERT_TRUE(view.m_regmap->set_readout_direction(each.direction));
    EXPECT_EQ(view.footer_comes_first(), each.first);
  }
  view.close(true).ignore();
}

// A footer with a stamp past the synchronisation period brings the stamps in step again and tells
// the host (event 28); one without a stamp ends the period and tells nothing.
TEST_F(coax_capture_test, a_footer_past_the_period_resynchronises_and_raises_event_28) {
  lay_out_frame(k_words, k_words);
  m_view->m_linkFlags |= coax_link_flag::device_reset_stamps;
  m_view->m_syncPeriod = 1;
  m_view->m_lastSyncMs = static_cast<int32_t>(clock_ms(false)) - 1000;
  m_view->parse_frame_metadata(0);
  EXPECT_EQ(m_owner.viewEvents.load(), 1);
  EXPECT_EQ(view_event_code(static_cast<uint32_t>(m_owner.lastViewEvent.load())), view_event::capture_error_28);
  EXPECT_EQ(m_view->m_syncPeriod.load(), m_view->m_syncInterval);  // a new period started
  // Within the new period nothing happens.
  m_view->parse_frame_metadata(0);
  EXPECT_EQ(m_owner.viewEvents.load(), 1);
  // A footer without a stamp ends the period.
  lay_out_frame({0, 0xFFFF, 0, 0xFFFF}, {0, 0xFFFF, 0, 0xFFFF});
  m_view->parse_frame_metadata(0);
  EXPECT_EQ(m_view->m_syncPeriod.load(), 0);
  EXPECT_EQ(m_view->m_lastSyncMs.load(), 0);
  EXPECT_EQ(m_owner.viewEvents.load(), 1);
}

// Each footer's counter is its frame's stamp, under its frame's own number, whatever number of
// frames the grabber's ring overwrote before it (here more than the stamp ring holds too); a
// footer that reaches the view twice stores nothing, so the frames after it keep theirs.
TEST_F(coax_capture_test, each_frame_keeps_its_own_stamp_after_a_gap_of_any_length) {
  lay_out_frame(k_words, k_words);
  frametime_ring& ring = m_view->m_frameTimes;
  ASSERT_TRUE(ring.create(stamp_kind::device_micros, 3));
  ring.start();
  const auto counter_of = [](int32_t frame) { return static_cast<uint32_t>(1000 * (frame + 1)); };
  const auto take = [&](int32_t frame) {
    std::array<uint16_t, 16> words = k_words;
    words[4] = static_cast<uint16_t>(counter_of(frame) >> 16);
    words[5] = static_cast<uint16_t>(counter_of(frame));
    m_view->read_frame_devicestamp(frame, words_as_samples(words).data());
  };
  const auto micros_of = [&](int32_t frame) -> int64_t {
    stamp_time time;
    if (!ring.get(frame, time)) return -1;
    const stamp_time start = ring.start_time();
    return (int64_t{time.seconds} - start.seconds) * 1'000'000 + time.microseconds - start.microseconds;
  };
  // Frame 0, then gaps of 1, 7 and 29 frames, frame 40 a second time, and frame 41.
  for (const int32_t frame : {0, 2, 10, 40, 40, 41}) {
    SCOPED_TRACE(frame);
    take(frame);
    EXPECT_EQ(ring.newest(), frame);
    EXPECT_EQ(micros_of(frame), counter_of(frame));
  }
  EXPECT_EQ(micros_of(40), counter_of(40));
}

// A transfer holds the frames of a bundle one after another, each of image rows and its footer
// line, and a subarray's transfer starts at its vertical position inside the first frame, which is
// that many rows shorter. Each frame's number, stamp and word 5 come from its own footer line, the
// last forward and the first backward, wherever the buffer's rows put it; a footer the transfer
// cut off gives its frame no values, not another frame's. The host's area of a single frame comes
// from the same line.
TEST_F(coax_capture_test, each_frame_of_a_transfer_takes_its_own_footer_line) {
  constexpr int64_t k_rowBytes = 64;
  constexpr int64_t k_pitch = 7;  // six image rows and the footer line
  struct place_case {
    bool first;
    int32_t frames;
    int64_t start;  // the transfer's first row in the first frame
  };
  const place_case cases[] = {{false, 1, 0}, {false, 1, 5}, {false, 4, 0}, {false, 4, 5},
                              {true, 1, 0},  {true, 1, 5},  {true, 4, 0},  {true, 4, 5}};
  const auto counter_of = [](int64_t frame) { return static_cast<uint32_t>(1000 * (frame + 1)); };
  for (const place_case& c : cases) {
    SCOPED_TRACE(std::string(c.first ? "first" : "last") + ", " + std::to_string(c.frames) + " frames from row " +
                 std::to_string(c.start));
    const int64_t rows = c.frames * k_pitch - c.start;
    // Every row holds a stamped footer of no frame, so that a line read in the wrong place shows.
    std::array<uint16_t, 16> stray = k_words;
    stray[7] = 0xEE;
    std::vector<uint8_t> buffer;
    for (int64_t row = 0; row < rows; ++row) {
      const std::vector<uint8_t> bytes = words_as_samples(stray);
      buffer.insert(buffer.end(), bytes.begin(), bytes.end());
      buffer.resize(static_cast<size_t>((row + 1) * k_rowBytes), 0);
    }
    for (int64_t frame = 0; frame < c.frames; ++frame) {
      const int64_t row = frame * k_pitch + (c.first ? 0 : k_pitch - 1) - c.start;
      if (row < 0) continue;
      std::array<uint16_t, 16> own = k_words;
      own[4] = static_cast<uint16_t>(counter_of(frame) >> 16);
      own[5] = static_cast<uint16_t>(counter_of(frame));
      own[7] = static_cast<uint16_t>(10 + frame);
      own[13] = static_cast<uint16_t>(0x20 + frame);
      const std::vector<uint8_t> bytes = words_as_samples(own);
      std::copy(bytes.begin(), bytes.end(), buffer.begin() + row * k_rowBytes);
    }
    lay_out_frame(k_words, k_words);
    m_view->m_bufferList = {buffer.data()};
    m_view->m_footerFirst = c.first;
    m_view->m_footerBundle = c.frames;
    m_view->m_frameIndexRing.assign(8, -1);
    m_view->m_frameTable3.assign(8, -1);
    m_view->m_imageFormatCache.full.y = static_cast<uint32_t>(c.start);
    m_view->m_imageFormatCache.full.height = static_cast<uint32_t>(rows);
    m_view->m_imageFormatCache.transfer_frame_bytes = static_cast<uint32_t>(buffer.size());
    m_view->m_imageFormatCache.buffer_frame_bytes = static_cast<uint32_t>(buffer.size());
    frametime_ring& ring = m_view->m_frameTimes;
    ASSERT_TRUE(ring.create(stamp_kind::device_micros, 8));
    ring.start();
    m_view->parse_frame_metadata(0);
    for (int64_t frame = 0; frame < c.frames; ++frame) {
      SCOPED_TRACE(frame);
      const auto at = static_cast<size_t>(frame);
      if (c.first && c.start > 0 && frame == 0) {
        EXPECT_EQ(m_view->m_frameIndexRing[at], 0) << "the footer was cut off";
        EXPECT_EQ(m_view->m_frameTable3[at], 0);
        continue;
      }
      EXPECT_EQ(m_view->m_frameIndexRing[at], 10 + frame);
      EXPECT_EQ(m_view->m_frameTable3[at], static_cast<int32_t>(0xABCD0020u + frame));
      stamp_time time;
      ASSERT_TRUE(ring.get(static_cast<int32_t>(frame), time));
      const stamp_time start = ring.start_time();
      EXPECT_EQ((int64_t{time.seconds} - start.seconds) * 1'000'000 + time.microseconds - start.microseconds,
                counter_of(frame));
    }
    if (c.frames > 1) continue;
    m_view->m_footerBlock.assign(32, 0);
    int32_t size = 0;
    int32_t offset = -1;
    const int64_t line = (c.first ? 0 : k_pitch - 1) - c.start;
    if (line < 0) {
      EXPECT_FALSE(m_view->get_framedata_area(size, offset));
      EXPECT_LT(m_view->framedata_source_offset(0), 0);
      continue;
    }
    EXPECT_TRUE(m_view->get_framedata_area(size, offset));
    EXPECT_EQ(offset, line * k_rowBytes);
    EXPECT_EQ(m_view->framedata_source_offset(offset), line * k_rowBytes);
  }
}

// A subarray's transfer of a bundle starts at its first row inside the first frame: that frame is
// shorter by the rows above it, and each later frame keeps the whole pitch of image rows and footer
// line. The host's copy takes every frame's image from its own rows.
TEST_F(coax_capture_test, a_bundle_copy_takes_each_frame_from_its_own_rows_of_a_transfer_cut_at_its_start) {
  constexpr int32_t k_rowBytes = 64;
  constexpr int32_t k_frames = 4;
  constexpr int32_t k_pitch = 7;  // six rows of the camera's frame and the footer line
  constexpr int32_t k_lines = 4;  // the image: rows 2 to 5 of each frame
  constexpr int32_t k_cut = 2;    // the transfer's first row in the first frame
  const auto set = [this](uint32_t index, double value) {
    zyra_property& property = m_view->property_at(index);
    property.set_attribute(flags<prop_attr>::from_word(0x30000));
    property.set_value(value, 0, true);
  };
  set(prop_index::framebundle_mode, propvalue::off_on::on);
  set(prop_index::framebundle_number, k_frames);
  // Each byte of a row tells its frame and its row in the camera's frame.
  const int32_t rows = k_frames * k_pitch - k_cut;
  std::vector<uint8_t> transfer(static_cast<size_t>(rows * k_rowBytes));
  for (int32_t row = 0; row < rows; ++row) {
    const int32_t at = row + k_cut;
    std::fill_n(transfer.begin() + row * k_rowBytes, k_rowBytes,
                static_cast<uint8_t>(16 * (at / k_pitch) + at % k_pitch));
  }
  imageformat_cache& cache = m_view->m_imageFormatCache;
  cache.full.y = k_cut;
  cache.full.height = static_cast<uint32_t>(rows);
  cache.transfer_row_bytes = k_rowBytes;
  cache.transfer_frame_bytes = static_cast<uint32_t>(transfer.size());
  cache.bundle_row_bytes = k_rowBytes;
  cache.output_frame_bytes = k_lines * k_rowBytes;
  m_view->m_captureFormat.x = 0;
  m_view->m_captureFormat.y = 0;
  m_view->m_captureFormat.width = k_rowBytes / 2;
  m_view->m_captureFormat.height = k_frames * k_lines;
  ASSERT_TRUE(m_view->m_copier
                  ->set_geometry({.size = sizeof(copy_geometry),
                                  .frame_width = k_rowBytes / 2,
                                  .frame_height = rows,
                                  .transfer_row_bytes = k_rowBytes,
                                  .pixel_kind = static_cast<int32_t>(pixel_kind::mono16)})
                  .succeeded());
  std::vector<uint8_t> host(static_cast<size_t>(k_frames * k_lines * k_rowBytes), 0xFF);
  ASSERT_TRUE(m_view->copyout_frame(host.data(), transfer.data(), 0).succeeded());
  for (int32_t frame = 0; frame < k_frames; ++frame) {
    for (int32_t line = 0; line < k_lines; ++line) {
      const uint8_t* row = host.data() + (frame * k_lines + line) * k_rowBytes;
      EXPECT_EQ(std::count(row, row + k_rowBytes, static_cast<uint8_t>(16 * frame + k_cut + line)), k_rowBytes)
          << "frame " << frame << ", line " << line << " holds " << int{row[0]};
    }
  }
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

class geometry_coax_view : public viewiidc2coax {
 public:
  using viewbase::m_opening;
  using viewiidc2base::m_footerFlags;
  using viewiidc2base::m_footerSizeWord;
  using viewiidc2base::m_quirkFlags;
  using viewiidc2base::m_regionDataHeight;
  using viewiidc2base::property_at;
  using viewiidc2base::publish_bit_depths;
  using viewiidc2base::publish_stamps;
};

class coax_geometry_test : public ::testing::Test {
 protected:
  // A coaxial camera of 2048 x 2048 pixels that also times its lines.
  void SetUp() override {
    const sim::iidc2_model* model = sim::find_iidc2_row("Z50159-60-50P");
    ASSERT_NE(model, nullptr);
    m_model = *model;
    m_model.lineSensor = true;
    m_grabber = std::make_unique<test::iidc2_grabber>(m_model, "1.00");
    m_grabber->versionText = "1.00";
    m_view = std::make_unique<geometry_coax_view>();
    ASSERT_TRUE(m_view->attach_grabber(m_grabber.get(), nullptr));
    ASSERT_TRUE(m_view->open_camera(default_camera_options()).succeeded());
    ASSERT_EQ(m_view->open(&m_owner).code(), ZYRA_OK);
  }
  void TearDown() override {
    if (m_view != nullptr && m_view->is_open(false, nullptr)) m_view->close(true).ignore();
  }

  sim::iidc2_model m_model;
  std::unique_ptr<test::iidc2_grabber> m_grabber;
  test::counting_owner m_owner;
  std::unique_ptr<geometry_coax_view> m_view;
};

// A binning below 1 on either axis is answered for 1 x 1, and the caller reads 1, 1 back; a camera
// of fixed full frame offers no other.
TEST_F(coax_geometry_test, subarray_limits_take_binning_1_for_none_and_a_fixed_frame_is_whole) {
  subarraylimits limits;
  int32_t horizontal = 0;
  int32_t vertical = 3;
  ASSERT_EQ(m_view->get_subarray_limits(limits, horizontal, vertical).code(), ZYRA_OK);
  EXPECT_EQ(horizontal, 1);
  EXPECT_EQ(vertical, 1);
  EXPECT_EQ(limits.h_size.max, 2048);
  EXPECT_EQ(limits.v_size.max, 2048);
  m_view->m_quirkFlags |= gen2_quirk::fixed_full_frame;
  ASSERT_EQ(m_view->get_subarray_limits(limits, horizontal, vertical).code(), ZYRA_OK);
  EXPECT_EQ(limits.h_position.max, limits.h_position.min);
  EXPECT_EQ(limits.v_position.max, limits.v_position.min);
  EXPECT_EQ(limits.h_size.min, 2048);
  EXPECT_EQ(limits.v_size.min, 2048);
}

// The whole frame is transferred with the footer line below it, which the image leaves out.
TEST_F(coax_geometry_test, a_footer_adds_one_line_to_the_transfer_and_none_to_the_image) {
  for (const int32_t footer : {0, 32}) {
    SCOPED_TRACE(footer);
    m_view->m_footerSizeWord = footer;
    subarraylimits limits;
    ASSERT_EQ(m_view->calc_region_limits(limits, 1, 1).code(), ZYRA_OK);
    frameregion full;
    frameregion image;
    ASSERT_TRUE(m_view->calc_binned_regions(limits, full, image));
    EXPECT_EQ(full.width, 2048);
    EXPECT_EQ(full.height, footer > 0 ? 2049 : 2048);
    EXPECT_EQ(image.width, 2048);
    EXPECT_EQ(image.height, 2048);
    EXPECT_EQ(image.y, 0);
  }
}

// ACQUISITION LINE INTERVAL runs from 10 us to 1 ms in steps of 1 us: a value goes to the grid point
// at or above it, the nearer neighbour, or k points on; past the grid's end is out of range.
TEST_F(coax_geometry_test, a_line_interval_rounds_onto_the_cameras_grid_by_the_option) {
  struct row {
    const char* name;
    double value;
    uint32_t option;
    bool reciprocal;
    int32_t expected;
    double rounded;
  };
  const row rows[] = {
      {"up", 123.4e-6, 0, false, ZYRA_OK, 124e-6},
      {"on a point", 124e-6, 0, false, ZYRA_OK, 124e-6},
      {"nearer", 123.4e-6, 0x80000000u, false, ZYRA_OK, 123e-6},
      {"single precision", 123.4e-6, 0x81000000u, false, ZYRA_OK, 124e-6},
      {"one on", 123.4e-6, 0x1000000u, false, ZYRA_OK, 125e-6},
      {"one on as a rate", 123.4e-6, 0x1000000u, true, ZYRA_OK, 123e-6},
      {"a top byte of 0 is one point down", 123.4e-6, 0x1u, false, ZYRA_OK, 123e-6},
      {"a tie takes the lower point", 123.5e-6, 0x80000000u, false, ZYRA_OK, 123e-6},
      {"a thousandth of a step above a point is on it", 123.0005e-6, 0, false, ZYRA_OK, 123e-6},
      {"below the grid", 1e-6, 0, false, ZYRA_OK, 10e-6},
      {"past the top", 1e-3, 0x1000000u, false, ZYRAERR_OUTOFRANGE, 1e-3},
  };
  for (const row& each : rows) {
    SCOPED_TRACE(each.name);
    double value = each.value;
    EXPECT_EQ(m_view->round_line_interval(value, static_cast<int32_t>(each.option), each.reciprocal).code(),
              each.expected);
    EXPECT_NEAR(value, each.rounded, 1e-12);
  }
}

// The host's EXPOSURE TIME query in LINE and TDI modes rounds the line interval the exposure
// stands for, on its own grid: the interval alone in LINE, the exposure over the region's 2048
// lines in TDI, as the mode's exposure range counts them.
TEST_F(coax_geometry_test, a_line_or_tdi_exposure_query_rounds_the_line_interval_it_stands_for) {
  m_model.formats = {0, 19, 20};  // AREA, LINE and TDI
  test::iidc2_grabber grabber(m_model, "1.00");
  grabber.versionText = "1.00";
  geometry_coax_view view;
  ASSERT_TRUE(view.attach_grabber(&grabber, nullptr));
  ASSERT_TRUE(view.open_camera(default_camera_options()).succeeded());
  ASSERT_EQ(view.open(&m_owner).code(), ZYRA_OK);
  zyra_property& exposure = view.property_at(prop_index::exposure_time);
  constexpr double k_lines = 2048;
  // The line interval asked for and the one chosen; the exposure is each times the mode's lines.
  struct row {
    const char* name;
    int32_t mode;
    double interval;
    uint32_t option;
    int32_t expected;
    double chosen;
  };
  const row rows[] = {
      {"line: up", propvalue::sensor_mode::line, 123.4e-6, 0, ZYRA_OK, 124e-6},
      {"line: nearer", propvalue::sensor_mode::line, 123.4e-6, 0x80000000u, ZYRA_OK, 123e-6},
      {"tdi: up", propvalue::sensor_mode::tdi, 123.4e-6, 0, ZYRA_OK, 124e-6},
      {"tdi: nearer", propvalue::sensor_mode::tdi, 123.4e-6, 0x80000000u, ZYRA_OK, 123e-6},
      {"tdi: a thousandth of a step above a point is on it", propvalue::sensor_mode::tdi, 123.0005e-6, 0, ZYRA_OK,
       123e-6},
      {"tdi: one on", propvalue::sensor_mode::tdi, 123.4e-6, 0x1000000u, ZYRA_OK, 125e-6},
      {"tdi: past the top", propvalue::sensor_mode::tdi, 1e-3, 0x1000000u, ZYRAERR_OUTOFRANGE, 1e-3},
  };
  for (const row& each : rows) {
    SCOPED_TRACE(each.name);
    view.property_at(prop_index::sensor_mode).set_value(each.mode, 0, true);
    ASSERT_EQ(view.property_at(prop_index::sensor_mode).get_int(), each.mode);
    const double lines = each.mode == propvalue::sensor_mode::tdi ? k_lines : 1;
    double value = each.interval * lines;
    EXPECT_EQ(view.query_propertyvalue(&exposure, value, static_cast<int32_t>(each.option)).code(), each.expected);
    EXPECT_NEAR(value, each.chosen * lines, 1e-12 * lines);
  }
  // Without the region's lines a TDI exposure stands for no line interval, as in the setter.
  view.property_at(prop_index::sensor_mode).set_value(propvalue::sensor_mode::tdi, 0, true);
  view.m_regionDataHeight = 0;
  double value = 0.25;
  EXPECT_EQ(view.query_propertyvalue(&exposure, value, 0).code(), ZYRAERR_INVALIDVALUE);
  EXPECT_EQ(value, 0.25);
  view.close(true).ignore();
}

// A camera that rounds its own lines answers a line rate or speed query with the rate or speed of
// the interval grid point chosen on the rate scale: a step up in rate is a shorter interval.
TEST_F(coax_geometry_test, a_line_rate_or_speed_query_rounds_on_the_interval_grid) {
  m_view->m_quirkFlags |= gen2_quirk::own_line_rounding;
  zyra_property& rate = m_view->property_at(prop_index::internal_line_rate);
  zyra_property& speed = m_view->property_at(prop_index::internal_line_speed);
  const double pitch = m_view->property_at(prop_index::image_detector_pixel_height).get_value() * 1e-6;
  ASSERT_GT(pitch, 0);
  struct row {
    const char* name;
    bool roundsDown;
    uint32_t option;
    double interval;  // asked for
    int32_t expected;
    double chosen;  // the interval answered
  };
  const row rows[] = {
      {"at or above", false, 0, 123.4e-6, ZYRA_OK, 124e-6},
      {"a rate that rounds down", true, 0, 123.4e-6, ZYRA_OK, 123e-6},
      // Placed on the point below, the nearer rate is that of the point below or the one above.
      {"a rate that rounds down, nearer in rate", true, 0x80000000u, 123.6e-6, ZYRA_OK, 124e-6},
      // A hair below the top is the top in single precision, where the rate finds no point below.
      {"single precision at the top end", true, 0x81000000u, 1e-3 - 1e-11, ZYRA_OK, 1e-3},
      {"nearer in rate", false, 0x80000000u, 123.4e-6, ZYRA_OK, 123e-6},
      {"nearer in rate, the longer interval", false, 0x80000000u, 123.6e-6, ZYRA_OK, 124e-6},
      {"one up is a shorter interval", false, 0x1000000u, 123.4e-6, ZYRA_OK, 123e-6},
      {"one down is a longer interval", false, 0xFF000000u, 123.4e-6, ZYRA_OK, 125e-6},
      {"a top byte of 0 is one up", false, 0x1u, 123.4e-6, ZYRA_OK, 123e-6},
      {"past the highest rate", false, 0x1000000u, 10e-6, ZYRAERR_OUTOFRANGE, 10e-6},
  };
  for (const row& each : rows) {
    SCOPED_TRACE(each.name);
    if (each.roundsDown) {
      m_view->m_quirkFlags |= gen2_quirk::rate_rounds_down;
    } else {
      m_view->m_quirkFlags.clear(gen2_quirk::rate_rounds_down);
    }
    double value = 1 / each.interval;
    EXPECT_EQ(m_view->query_propertyvalue(&rate, value, static_cast<int32_t>(each.option)).code(), each.expected);
    EXPECT_NEAR(value, 1 / each.chosen, 1e-6);
    value = pitch / each.interval;
    EXPECT_EQ(m_view->query_propertyvalue(&speed, value, static_cast<int32_t>(each.option)).code(), each.expected);
    EXPECT_NEAR(value, pitch / each.chosen, 1e-9);
  }
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

class trigger_coax_view : public viewiidc2coax {
 public:
  using viewiidc2coax::m_frameDeadline;
  using viewiidc2coax::m_softTriggerWait;
};

// The grabber triggers the camera's trigger inputs and the fired frame gets a deadline, which the
// next trigger waits out; the camera's own software trigger (register 64) sets none.
TEST(coax_trigger, a_grabber_trigger_sets_the_frame_deadline_the_next_trigger_waits_for) {
  const sim::iidc2_model* model = sim::find_iidc2_row("Z50159-60-50P");
  ASSERT_NE(model, nullptr);
  test::iidc2_grabber grabber(*model, "1.00");
  grabber.versionText = "1.00";
  test::counting_owner owner;
  trigger_coax_view view;
  ASSERT_TRUE(view.attach_grabber(&grabber, nullptr));
  ASSERT_TRUE(view.open_camera(default_camera_options()).succeeded());
  ASSERT_EQ(view.open(&owner).code(), ZYRA_OK);
  view.m_softTriggerWait = true;
  struct row {
    uint32_t source;  // TRIGGER SOURCE as the camera holds it
    int32_t flag;
    int32_t expected;
    bool deadline;
  };
  const row rows[] = {
      {0, 0, ZYRA_OK, true},
      {126, -1, ZYRA_OK, true},
      {127, 1, ZYRAERR_INVALIDPARAM, false},
      {64, 0, ZYRA_OK, false},
      {5, 0, ZYRAERR_CAMERAREADFAIL, false},
  };
  for (const row& each : rows) {
    SCOPED_TRACE(each.source);
    grabber.camera.set_value("TRIGGER SOURCE", each.source);
    EXPECT_EQ(view.fire_trigger(2, each.flag).code(), each.expected);
    EXPECT_EQ(view.m_frameDeadline.load() != 0, each.deadline);
    ASSERT_EQ(view.prepare_firetrigger().code(), ZYRA_OK);
    EXPECT_EQ(view.m_frameDeadline.load(), 0u);
  }
  // The trigger a capture start fires sets no deadline; a stop clears one.
  grabber.camera.set_value("TRIGGER SOURCE", 0);
  EXPECT_EQ(view.fire_trigger(3, 0).code(), ZYRA_OK);
  EXPECT_EQ(view.m_frameDeadline.load(), 0u);
  EXPECT_EQ(view.fire_trigger(2, 0).code(), ZYRA_OK);
  view.stop_capture_hook(0).ignore();
  EXPECT_EQ(view.m_frameDeadline.load(), 0u);
  view.close(true).ignore();
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

class counted_coax_view : public viewiidc2coax {
 public:
  using viewbase::m_event4IsError;
  using viewbase::m_recordFramesMin;
  using viewbase::m_seqFramesExtra;
  using viewbase::m_seqFramesMin;
  using viewbase::m_snapFramesExtra;
};

// The view keeps at least 100 frame buffers for a sequence and 200 for a recording unless the
// options ask for others, and a FIFO overflow counts as an error only where the options say so.
TEST(coax_identification, buffer_counts_and_the_overflow_signal_come_from_the_options) {
  const sim::iidc2_model* model = sim::find_iidc2_row("Z50159-60-50P");
  ASSERT_NE(model, nullptr);
  struct row {
    int32_t normal;
    int32_t recording;
    bool overflowSignal;
    int32_t sequence;
    int32_t record;
  };
  const row rows[] = {{0, 0, false, 100, 200}, {-3, 7, true, 100, 7}, {5, 0, false, 5, 200}};
  for (const row& each : rows) {
    SCOPED_TRACE(each.normal);
    test::iidc2_grabber grabber(*model, "1.00");
    grabber.versionText = "1.00";
    camera_options options = default_camera_options();
    options.m_internalallocMincountNormal = each.normal;
    options.m_internalallocMincountRecording = each.recording;
    options.m_flags1.set(camera_flags1::fifooverflow_signal, each.overflowSignal);
    counted_coax_view view;
    ASSERT_TRUE(view.attach_grabber(&grabber, nullptr));
    ASSERT_TRUE(view.open_camera(options).succeeded());
    EXPECT_EQ(view.m_seqFramesMin, each.sequence);
    EXPECT_EQ(view.m_recordFramesMin, each.record);
    EXPECT_EQ(view.m_seqFramesExtra, 10);
    EXPECT_EQ(view.m_snapFramesExtra, 20);
    EXPECT_EQ(view.m_event4IsError, each.overflowSignal);
  }
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

class direct_coax_view : public viewiidc2coax {
 public:
  using viewbase::m_captureFlags;
  using viewbase::m_directCaptureBlock;
  using viewiidc2coax::m_linkFlags;
};

// Frames go straight into the module's buffers only where the grabber can, the host attached no
// buffers and nothing blocks it; through a primary buffer first they do so only when asked (no
// record file is live here).
TEST(coax_direct_capture, the_grabber_decides_unless_the_host_or_the_primary_buffer_stands_in_the_way) {
  const sim::iidc2_model* model = sim::find_iidc2_row("Z50159-60-50P");
  ASSERT_NE(model, nullptr);
  struct row {
    const char* name;
    bool grabberCan;
    bool hostBuffers;
    bool primaryBuffer;
    bool blocked;
    bool asked;
    bool expected;
  };
  const row rows[] = {
      {"the grabber can", true, false, false, false, false, true},
      {"the grabber cannot", false, false, false, false, false, false},
      {"host buffers", true, true, false, false, true, false},
      {"primary buffer, not asked", true, false, true, false, false, false},
      {"primary buffer, asked", true, false, true, false, true, true},
      {"blocked", true, false, false, true, true, false},
  };
  for (const row& each : rows) {
    SCOPED_TRACE(each.name);
    test::iidc2_grabber grabber(*model, "1.00");
    grabber.versionText = "1.00";
    grabber.values[GRABITEM_CAN_CAPTURE_DIRECT] = each.grabberCan ? 1 : 0;
    direct_coax_view view;
    ASSERT_TRUE(view.attach_grabber(&grabber, nullptr));
    ASSERT_TRUE(view.open_camera(default_camera_options()).succeeded());
    if (each.hostBuffers) view.m_captureFlags.set(capture_flag::host_buffers_attached);
    if (each.primaryBuffer) view.m_linkFlags |= coax_link_flag::extra_primary_buffer;
    view.m_directCaptureBlock = each.blocked ? 1 : 0;
    EXPECT_EQ(view.can_capturedirect(each.asked), each.expected);
    EXPECT_EQ(view.is_directcapture_restricted(), each.primaryBuffer);
  }
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

// The simulated coaxial camera's footer line, in 8- and 16-bit samples, reads back as the frame
// it follows and the camera's 10 ms a frame; the camera sends it only with FOOTER MODE on, and
// frames only once an ACQUISITION COMMAND started them.
TEST_F(coax_capture_test, the_simulated_cameras_footer_line_reads_back_as_its_frame) {
  sim::iidc2_camera& camera = m_grabber->camera;
  EXPECT_FALSE(camera.acquiring());
  camera.set_value("ACQUISITION COMMAND", 8);
  EXPECT_TRUE(camera.acquiring());
  camera.set_value("ACQUISITION COMMAND", 1);
  EXPECT_FALSE(camera.acquiring());
  camera.set_value("FOOTER MODE", 0);
  EXPECT_FALSE(camera.sends_line_footer());
  camera.set_value("FOOTER MODE", 1);
  EXPECT_TRUE(camera.sends_line_footer());
  for (const int32_t sampleBytes : {1, 2}) {
    SCOPED_TRACE(sampleBytes);
    std::vector<uint8_t> line(64);
    camera.fill_line_footer(line, 300, sampleBytes);
    m_view->m_footerBits = sampleBytes == 1 ? 8 : 16;
    m_view->m_footerPacked = false;
    iidc2framedata data;
    EXPECT_TRUE(m_view->parse_frame_footer(line, data));
    EXPECT_EQ(data.stamp.frameNumber, 300);
    EXPECT_EQ(data.stamp.timeCounter, 300u * 10000u);
  }
}

std::vector<int32_t> list_of(const zyra_property& property) {
  const std::span<const int32_t> values = property.get_valuelist();
  return {values.begin(), values.end()};
}

// The view opened whole, its groups read.
class coax_image_format_test : public coax_capture_test {
 protected:
  void SetUp() override {
    coax_capture_test::SetUp();
    ASSERT_TRUE(m_view->open(&m_owner).succeeded());
  }
  void TearDown() override { m_view->close(true).ignore(); }
  zyra_property& at(uint32_t index) { return m_view->property_at(index); }
};

// The 2048 x 2048 sensor in 16-bit samples: sizes range from 1, the OEM cut-off is none, and the
// buffer's top offset may lie anywhere in the largest buffer.
TEST_F(coax_image_format_test, sizes_range_from_one_and_the_buffer_offset_over_the_whole_buffer) {
  constexpr int64_t k_side = 2048;
  constexpr int64_t k_frameBytes = k_side * k_side * 2;
  for (const uint32_t index :
       {prop_index::image_width, prop_index::image_height, prop_index::frame_width, prop_index::frame_height}) {
    EXPECT_EQ(at(index).get_min(), 1) << index;
    EXPECT_EQ(at(index).get_max(), k_side) << index;
    EXPECT_EQ(at(index).get_int(), k_side) << index;
  }
  for (const uint32_t index : {prop_index::oem_cut_off_image_width, prop_index::oem_cut_off_image_height}) {
    EXPECT_EQ(at(index).get_max(), 0) << index;
    EXPECT_EQ(at(index).get_int(), 0) << index;
  }
  EXPECT_EQ(at(prop_index::image_framebytes).get_int(), k_frameBytes);
  EXPECT_EQ(at(prop_index::frame_framebytes).get_int(), k_frameBytes);
  EXPECT_EQ(at(prop_index::buffer_framebytes).get_int(), k_frameBytes);
  EXPECT_EQ(at(prop_index::buffer_top_offset_bytes).get_max(), at(prop_index::buffer_framebytes).get_max());
  EXPECT_EQ(at(prop_index::buffer_top_offset_bytes).get_max(), k_frameBytes);
  EXPECT_EQ(at(prop_index::image_top_offset_bytes).get_max(), 0);
  // The camera writes its footer as a line of the transfer, never behind the image.
  EXPECT_FALSE(at(prop_index::image_footer_format).is_readable());
}

// A camera stamp of its own the coaxial camera has not: the handler does not know the property,
// even one made writable, and the camera is asked nothing.
TEST_F(coax_image_format_test, the_camera_stamp_is_no_property_of_the_group) {
  zyra_property& stamp = at(prop_index::image_camera_stamp);
  EXPECT_EQ(m_view->set_imageformat_group(stamp, 0, 1).code(), ZYRAERR_NOTWRITABLE);
  stamp.set_attribute(iidc2_attr::device_choice);
  stamp.clear_accessflags();
  stamp.set_longrange(0, 10, 1);
  EXPECT_EQ(m_view->set_imageformat_group(stamp, 0, 1).code(), ZYRAERR_INVALIDPROPERTY);
  EXPECT_NE(stamp.get_int(), 1);
}

// The producers are always listed: the camera for a footer that carries the stamp, else the
// module; each takes its own value.
TEST_F(coax_image_format_test, each_stamp_producer_follows_its_own_footer_bit) {
  struct producer_case {
    uint32_t footerFlags;
    int32_t times;
    int32_t frames;
  };
  constexpr int32_t k_camera = propvalue::time_stamp_producer::imaging_device;
  constexpr int32_t k_module = propvalue::time_stamp_producer::zyra_module;
  const producer_case cases[] = {
      {0x1, k_camera, k_module}, {0x2, k_module, k_camera}, {0x3, k_camera, k_camera}, {0x0, k_module, k_module}};
  for (const producer_case& each : cases) {
    m_view->m_footerFlags = each.footerFlags;
    m_view->m_opening = true;
    m_view->publish_stamps(true, true);
    m_view->m_opening = false;
    EXPECT_EQ(list_of(at(prop_index::time_stamp_producer)), std::vector<int32_t>{each.times}) << each.footerFlags;
    EXPECT_EQ(list_of(at(prop_index::frame_stamp_producer)), std::vector<int32_t>{each.frames}) << each.footerFlags;
    EXPECT_EQ(at(prop_index::time_stamp_producer).get_int(), each.times) << each.footerFlags;
    EXPECT_EQ(at(prop_index::frame_stamp_producer).get_int(), each.frames) << each.footerFlags;
  }
}

// The coaxial 12-bit type is the packed one: it offers 12 bits alone, while MONO16 offers every
// depth PIXEL SIZE has and defaults to the bits of the format the camera had at open.
TEST_F(coax_image_format_test, the_packed_type_offers_twelve_bits_alone) {
  zyra_property& type = at(prop_index::image_pixel_type);
  zyra_property& bits = at(prop_index::bit_per_channel);
  const std::vector<int32_t> offered = list_of(bits);
  ASSERT_GT(offered.size(), 1u);
  EXPECT_TRUE(bits.is_writable());
  EXPECT_EQ(bits.get_default(), 16);  // the simulated camera opens in 16-bit pixels
  type.set_value(propvalue::image_pixel_type::mono12p, 0, true);
  m_view->publish_bit_depths();
  EXPECT_EQ(list_of(bits), std::vector<int32_t>{12});
  EXPECT_FALSE(bits.is_writable());
  type.set_value(propvalue::image_pixel_type::mono12, 0, true);
  m_view->publish_bit_depths();
  EXPECT_EQ(list_of(bits), offered);
}

// The coaxial buffer defaults to the pixels the camera sends now, whatever IMAGE PIXEL TYPE's own
// default is.
TEST_F(coax_image_format_test, the_buffer_pixel_type_defaults_to_the_current_pixel_type) {
  zyra_property& type = at(prop_index::image_pixel_type);
  zyra_property& buffer = at(prop_index::buffer_pixel_type);
  EXPECT_EQ(buffer.get_default(), type.get_value());
  ASSERT_TRUE(type.is_validvalue(propvalue::image_pixel_type::mono8));
  ASSERT_EQ(m_view->prop_setvalue(type.get_id(), propvalue::image_pixel_type::mono8, 0, false).code(), ZYRA_OK);
  m_view->m_opening = true;  // the choices and the default are laid down while the view opens
  m_view->m_changes.raise(prop_group::image_format);
  ASSERT_EQ(m_view->update_properties().code(), ZYRA_OK);
  m_view->m_opening = false;
  EXPECT_EQ(type.get_int(), propvalue::image_pixel_type::mono8);
  EXPECT_NE(type.get_default(), propvalue::image_pixel_type::mono8);
  EXPECT_EQ(buffer.get_default(), propvalue::image_pixel_type::mono8);
}

}  // namespace
}  // namespace zyra

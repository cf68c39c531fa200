// The view headers compile on their own, and the records they exchange keep their wire layout.
#include "viewcore/grab_view.h"
#include "viewcore/view_base.h"
#include "viewcore/view_callback.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

namespace zyra {
namespace {

static_assert(std::is_abstract_v<viewbase>);
static_assert(std::is_abstract_v<viewgrab>, "every driver supplies its device pixel format");
static_assert(std::has_virtual_destructor_v<viewbase>);
static_assert(std::has_virtual_destructor_v<callback_fromview>);

static_assert(offsetof(channel_info, flags) == 12);
static_assert(offsetof(channel_info, max_pixel_clock) == 32);
static_assert(offsetof(channel_info, bundle_memory) == 48);
static_assert(offsetof(capture_format, format_code) == 24);
static_assert(offsetof(capture_format, output_row_bytes) == 48);
static_assert(offsetof(frame_entry, value_b) == 12);
// The offset is written as a count of 32-bit words: seven words, 28 bytes, precede region. A field
// added or widened before it shifts it and stops the build here, not at run time.
static_assert(offsetof(imageformat_cache, region) == 7 * 4);
static_assert(offsetof(imageformat_cache, frames_per_entry) == 24 * 4);
static_assert(offsetof(imageformat_cache, views) == 26 * 4);
static_assert(offsetof(viewimageinfo, header_bytes) == 40);
static_assert(offsetof(host_framerecord, frame) == 16);
static_assert(offsetof(host_framerecord, stamp_seconds) == 48);
// An offset of 60 is a multiple of 4 but not of 8, so an alignment of 8 on camera_stamp would move
// it to 64 and fail this check.
static_assert(offsetof(host_framerecord, camera_stamp) == 60);

TEST(view_event, word_carries_code_and_argument) {
  const uint32_t word = make_view_event(view_event::frames_captured, 3);
  // The argument fills the upper 16 bits and the code the lower: 3 becomes 0x00030000, and
  // frames_captured supplies the final 1.
  EXPECT_EQ(word, 0x00030001u);
  EXPECT_EQ(view_event_code(word), view_event::frames_captured);
  EXPECT_EQ(view_event_argument(word), 3);
}

TEST(frame_header_bytes, entry_and_length_round_to_the_record_alignment) {
  struct header_case {
    bool direct_entries;
    int32_t record_alignment;
    int32_t bytes;
  };
  // With direct entries an alignment of 24 gives 24 bytes, yet alignments of 8 and 16 both give
  // 32. A smaller alignment can therefore yield the longer header. Zero is accepted and gives the
  // same 16 bytes as 8.
  const header_case cases[] = {
      {false, 8, 16}, {true, 8, 32}, {false, 0, 16}, {true, 16, 32}, {false, 512, 512}, {false, 24, 24}, {true, 24, 24},
  };
  for (const header_case& c : cases) {
    EXPECT_EQ(frame_header_bytes(c.direct_entries, c.record_alignment), c.bytes)
        << c.direct_entries << " " << c.record_alignment;
  }
}

}  // namespace
}  // namespace zyra

/*
 * Checks a tagged block, reads its header and trailer, and unpacks a window of its run-length
 * coded rows into 16-bit samples. The block check comes first in each path that decodes: it
 * establishes that the size in the header lies within the given bytes, and later steps rely on
 * that. Decoding then cuts the span to that size, checks the section fields, and walks a table of
 * row lengths to find each row's data. Rows are stored either raw or as runs, and a bit in the
 * table entry picks the reader. Failures come back as result codes, and rows already written to
 * the destination stay there.
 */
#include "frames/reduced_block.h"

#include <algorithm>
#include <cstring>

#include "frames/frame_layout.h"

namespace zyra {
namespace {

// Header offsets.
constexpr int64_t at_version = 7;
constexpr int64_t at_error_word = 8;
constexpr int64_t at_size = 12;
constexpr int64_t at_kind = 16;
constexpr int64_t at_pixels_per_row = 20;
constexpr int64_t at_rows = 22;
constexpr int64_t at_coding = 24;
constexpr int64_t at_trailer_mark = 26;
constexpr int64_t at_section_tag = 64;
constexpr int64_t at_section_version = 71;
constexpr int64_t at_section_flags = 76;  // two bytes, each 1
constexpr int64_t at_error_detail = 72;
constexpr int64_t at_row_table = reduced_header_bytes;

// Trailer offsets, counted back from the block's end; big-endian.
constexpr int64_t trailer_stamp = 24;
constexpr int64_t trailer_counter = 20;
constexpr int64_t trailer_camera_word = 18;

// The same bit has two meanings: in a row table entry it marks a row stored raw, in a run header
// it marks a run of zeros.
constexpr uint16_t row_stored_raw = 0x8000;
constexpr uint16_t run_of_zeros = 0x8000;
constexpr uint16_t run_length_mask = 0x7FFF;

// An empty range that starts exactly at the block's end still fits; negative offsets and lengths
// do not.
bool fits(std::span<const uint8_t> block, int64_t offset, int64_t bytes) {
  return offset >= 0 && bytes >= 0 && offset + bytes <= static_cast<int64_t>(block.size());
}

// This reader and the two after it give 0 for a field outside the block, so a header can be read
// from a short block without a check at each field.
uint8_t byte_at(std::span<const uint8_t> block, int64_t offset) { return fits(block, offset, 1) ? block[offset] : 0; }
uint16_t u16_at(std::span<const uint8_t> block, int64_t offset) {
  return fits(block, offset, 2) ? load_u16(block.data() + offset) : 0;
}
uint32_t u32_at(std::span<const uint8_t> block, int64_t offset) {
  uint32_t value = 0;
  if (fits(block, offset, 4)) std::memcpy(&value, block.data() + offset, 4);
  return value;
}
// Reads without a bounds check, unlike the readers above; the caller must have shown that the
// bytes lie in the block.
uint32_t big_endian_at(std::span<const uint8_t> block, int64_t offset, int32_t bytes) {
  uint32_t value = 0;
  for (int32_t i = 0; i < bytes; ++i) value = value << 8 | block[offset + i];
  return value;
}

}  // namespace

bool has_reduced_tag(std::span<const uint8_t> block) {
  return fits(block, 0, 4) && u32_at(block, 0) == reduced_block_tag;
}

reduced_block_header read_reduced_header(std::span<const uint8_t> block) {
  return {.version = byte_at(block, at_version),
          .error_word = u16_at(block, at_error_word),
          .size = u32_at(block, at_size),
          .kind = u16_at(block, at_kind),
          .pixels_per_row = u16_at(block, at_pixels_per_row),
          .rows = u16_at(block, at_rows),
          .coding = u16_at(block, at_coding),
          .trailer_mark = u16_at(block, at_trailer_mark),
          .error_detail = u16_at(block, at_error_detail)};
}

// The tag is tested first, since the other fields mean nothing without it. After ZYRA_OK the
// header's size is at least 1 and at most the span's length.
result check_reduced_block(std::span<const uint8_t> block) {
  if (!has_reduced_tag(block)) return ZYRAERR_BLOCKTAG;
  const reduced_block_header header = read_reduced_header(block);
  if (header.version != reduced_block_version) return ZYRAERR_BLOCKVERSION;
  if (header.error_word != 0) return ZYRAERR_BLOCKERROR;
  if (header.size == 0 || header.size > block.size()) return ZYRAERR_BLOCKSIZE;
  return ZYRA_OK;
}

result check_reduced_image(std::span<const uint8_t> block) {
  ZYRA_TRY(check_reduced_block(block));
  if (read_reduced_header(block).kind != reduced_kind_image) return ZYRAERR_NOTSUPPORT;
  return ZYRA_OK;
}

// Call only after check_reduced_block has passed: first() requires a size no larger than the span.
std::span<const uint8_t> reduced_block_bytes(std::span<const uint8_t> block) {
  return block.first(read_reduced_header(block).size);
}

result read_reduced_trailer(std::span<const uint8_t> block, reduced_block_trailer& trailer) {
  ZYRA_TRY(check_reduced_block(block));
  const reduced_block_header header = read_reduced_header(block);
  if (header.trailer_mark != reduced_trailer_mark) return ZYRAERR_RECFAILREAD;
  if (header.size < reduced_trailer_bytes) return ZYRAERR_BLOCKSIZE;
  // Offsets count back from the size in the header, not from the end of the span, so bytes that
  // follow the block in a larger buffer do no harm. With a size of 1000 the stamp is at 976, the
  // counter at 980 and the camera word at 982.
  const int64_t end = header.size;
  trailer.device_stamp = big_endian_at(block, end - trailer_stamp, 4);
  trailer.frame_counter = static_cast<uint16_t>(big_endian_at(block, end - trailer_counter, 2));
  trailer.camera_word = static_cast<uint16_t>(big_endian_at(block, end - trailer_camera_word, 2));
  return ZYRA_OK;
}

namespace {

result check_runlength_sections(std::span<const uint8_t> block) {
  const reduced_block_header header = read_reduced_header(block);
  if (header.coding != reduced_coding_runlength) return ZYRAERR_NOTSUPPORT;
  // A length of 0 asks only that the fixed header ends within the block; the row table itself is
  // measured later, once the row count is known.
  if (!fits(block, at_row_table, 0)) return ZYRAERR_BLOCKOVERRUN;
  if (u32_at(block, at_section_tag) != reduced_section_tag) return ZYRAERR_BLOCKTAG;
  if (byte_at(block, at_section_version) != reduced_block_version) return ZYRAERR_BLOCKVERSION;
  if (byte_at(block, at_section_flags) != 1 || byte_at(block, at_section_flags + 1) != 1) return ZYRAERR_NOTSUPPORT;
  return ZYRA_OK;
}

// One coded row: runs of zeros (no data) and runs of literal samples, each behind a 16-bit header.
// The window's columns go to `out`; decoding stops at the window's right edge.
result decode_coded_row(std::span<const uint8_t> row, const copy_window& window, uint8_t* out) {
  const int64_t first = window.x;
  const int64_t end = int64_t{window.x} + window.width;
  int64_t column = 0;
  int64_t at = 0;
  // Runs left of the window still have to be parsed, because a row has no index of where its
  // columns start.
  while (column < end) {
    if (!fits(row, at, 2)) return ZYRAERR_BLOCKOVERRUN;
    const uint16_t header = load_u16(row.data() + at);
    at += 2;
    // A header of 0x8005 stands for five zero samples with no data behind it; 0x0003 is followed
    // by three samples in 6 bytes.
    const int64_t count = header & run_length_mask;
    const bool zeros = header & run_of_zeros;
    // The whole literal run must be present, even the part that the window cuts off.
    if (!zeros && !fits(row, at, 2 * count)) return ZYRAERR_BLOCKOVERRUN;
    // Clips the run to the window. With the window at column 10, 4 wide, and a run of 5 from
    // column 8, columns 10 to 12 are written: samples 2 to 4 of the run go to places 0 to 2 of
    // `out`. A run wholly left of the window gives `to` below `from` and writes nothing.
    const int64_t from = std::max(column, first);
    const int64_t to = std::min(column + count, end);
    for (int64_t c = from; c < to; ++c) {
      const uint16_t sample = zeros ? 0 : load_u16(row.data() + at + 2 * (c - column));
      store_u16(out + 2 * (c - first), sample);
    }
    if (!zeros) at += 2 * count;
    column += count;
  }
  return ZYRA_OK;
}

result copy_raw_row(std::span<const uint8_t> row, const copy_window& window, uint8_t* out) {
  // A raw row has a fixed 2 bytes a sample, so the window's place follows from its x alone.
  if (!fits(row, 2 * int64_t{window.x}, 2 * int64_t{window.width})) return ZYRAERR_BLOCKOVERRUN;
  std::memcpy(out, row.data() + 2 * int64_t{window.x}, 2 * static_cast<size_t>(window.width));
  return ZYRA_OK;
}

}  // namespace

result decode_reduced_rows(std::span<const uint8_t> block, int32_t row_table_alignment, uint8_t* destination,
                           int64_t destination_row_bytes, const copy_window& window) {
  ZYRA_TRY(check_reduced_block(block));
  const std::span<const uint8_t> bytes = reduced_block_bytes(block);
  ZYRA_TRY(check_runlength_sections(bytes));
  const reduced_block_header header = read_reduced_header(bytes);
  if (window.x < 0 || window.y < 0 || window.width < 0 || window.height < 0) return ZYRAERR_INVALIDPARAM;
  if (int64_t{window.y} + window.height > header.rows) return ZYRAERR_BLOCKOVERRUN;
  const int64_t table_end = at_row_table + 2 * int64_t{header.rows};
  const int64_t raw_row_bytes = 2 * int64_t{header.pixels_per_row};
  // Stored length of a row: a raw entry takes its length from the header's pixels per row, any
  // other entry is itself the byte count.
  const auto row_bytes = [&](int64_t row) {
    const uint16_t entry = u16_at(bytes, at_row_table + 2 * row);
    return (entry & row_stored_raw) ? raw_row_bytes : int64_t{entry};
  };
  // Must precede the use of row_bytes: an entry beyond the block would read as 0 and pass for a
  // row of no bytes.
  if (!fits(bytes, 0, table_end)) return ZYRAERR_BLOCKOVERRUN;
  // Row data begins after the table, at an offset rounded up from the block's start.
  int64_t at = round_up_to(table_end, row_table_alignment);
  // The table holds lengths, not offsets, so the first wanted row is found by adding up the rows
  // above the window.
  for (int64_t row = 0; row < window.y; ++row) at += row_bytes(row);
  for (int64_t r = 0; r < window.height; ++r) {
    const int64_t row = window.y + r;
    const int64_t length = row_bytes(row);
    if (!fits(bytes, at, length)) return ZYRAERR_BLOCKOVERRUN;
    const std::span<const uint8_t> data = bytes.subspan(at, length);
    const bool raw = u16_at(bytes, at_row_table + 2 * row) & row_stored_raw;
    uint8_t* out = destination + r * destination_row_bytes;
    ZYRA_TRY(raw ? copy_raw_row(data, window, out) : decode_coded_row(data, window, out));
    // Advances by the table's length rather than by what the decoder consumed, as decoding may
    // stop at the window's right edge with runs left over.
    at += length;
  }
  return ZYRA_OK;
}

}  // namespace zyra

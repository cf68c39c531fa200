// Data-reduced frames: the tagged "VTRI" block that a camera or a file delivers in place of a plain
// image, its header checks, the trailer of device stamps that some blocks carry, and the decoder of
// its run-length coded rows. A block comes from outside, so every size word and row entry is held
// against the real size of the buffer that carries it.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "frames/copy_kernels.h"

namespace zyra {

// Header fields, by byte offset.
inline constexpr uint32_t reduced_block_tag = 0x49525456;    // "VTRI" as a little-endian word
inline constexpr uint32_t reduced_section_tag = 0x4C525845;  // "EXRL"
inline constexpr uint8_t reduced_block_version = 1;
inline constexpr uint16_t reduced_kind_image = 1;
inline constexpr uint16_t reduced_coding_runlength = 3;
inline constexpr uint16_t reduced_trailer_mark = 0x0101;
inline constexpr int64_t reduced_header_bytes = 96;  // the row table follows
inline constexpr int64_t reduced_trailer_bytes = 24;

struct reduced_block_header {
  uint8_t version = 0;
  uint16_t error_word = 0;
  uint32_t size = 0;  // bytes of the whole block
  uint16_t kind = 0;
  uint16_t pixels_per_row = 0;
  uint16_t rows = 0;
  uint16_t coding = 0;
  uint16_t trailer_mark = 0;
  uint16_t error_detail = 0;  // offset 72: the device's code when the error word is set
};

// The fields of the block's header; the ones that lie beyond the buffer read as 0.
reduced_block_header read_reduced_header(std::span<const uint8_t> block);
bool has_reduced_tag(std::span<const uint8_t> block);

// The checks every user of a block makes before it trusts the size word: the tag, the version, a
// clear error word, and a size word of at least 1 that fits the buffer (else as if it were 0).
// ZYRA_OK or ZYRAERR_BLOCKTAG, ZYRAERR_BLOCKVERSION, ZYRAERR_BLOCKERROR, ZYRAERR_BLOCKSIZE.
result check_reduced_block(std::span<const uint8_t> block);
// The same, then the kind of an image block (ZYRAERR_NOTSUPPORT for another kind).
result check_reduced_image(std::span<const uint8_t> block);
// The block as its size word gives it, after `check_reduced_block` succeeded.
std::span<const uint8_t> reduced_block_bytes(std::span<const uint8_t> block);

// The device stamps at the end of a block whose word at offset 26 is the trailer mark.
struct reduced_block_trailer {
  uint32_t device_stamp = 0;
  uint16_t frame_counter = 0;
  uint16_t camera_word = 0;
};
// After the header checks: ZYRAERR_RECFAILREAD without the trailer mark, ZYRAERR_BLOCKSIZE when the
// block is too short to hold a trailer.
result read_reduced_trailer(std::span<const uint8_t> block, reduced_block_trailer& trailer);

// Decodes a run-length coded image block into 16-bit samples: the window's rows go to
// `destination`, `destination_row_bytes` apart, from its origin. Row data begins after the row
// table, rounded up to `row_table_alignment` when that is not 0. ZYRAERR_BLOCKOVERRUN where a row
// entry, a row or a run would leave the block.
result decode_reduced_rows(std::span<const uint8_t> block, int32_t row_table_alignment, uint8_t* destination,
                           int64_t destination_row_bytes, const copy_window& window);

}  // namespace zyra

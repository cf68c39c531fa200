/*
 * Checks the decoder for run-length coded image blocks, along with its header checks and trailer
 * reader. A builder assembles a valid block of headers, a table with one entry per row and then
 * the row data; tests decode windows from it or damage single bytes. Decoding relies on the row
 * table to find each row, so entries, rows and runs that reach past the block must be refused.
 */
#include "frames/reduced_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zyra {
namespace {

// A run-length coded image block: rows are given as their coded bytes, or as raw samples.
struct block_builder {
  uint16_t pixels_per_row = 8;
  std::vector<std::vector<uint16_t>> rows;  // run headers and samples, as 16-bit words
  std::vector<bool> raw;
  int32_t alignment = 0;
  std::vector<uint8_t> build() const {
    // 96 bytes of headers, then one 16-bit table entry per row.
    std::vector<uint8_t> b(96 + 2 * rows.size());
    std::memcpy(b.data(), "VTRI", 4);
    b[7] = 1;
    b[16] = 1;
    store_u16(b.data() + 20, pixels_per_row);
    store_u16(b.data() + 22, static_cast<uint16_t>(rows.size()));
    b[24] = 3;
    std::memcpy(b.data() + 64, "EXRL", 4);
    b[71] = 1;
    b[76] = b[77] = 1;
    // An entry is the row's coded length in bytes, or 0x8000 for a row stored as raw samples. The
    // single word 0x8008 gives an entry of 2.
    for (size_t r = 0; r < rows.size(); ++r)
      store_u16(b.data() + 96 + 2 * r, static_cast<uint16_t>(raw[r] ? 0x8000 : 2 * rows[r].size()));
    // Padding goes once, between the table and the first row: three rows end the table at 102, and
    // alignment 16 moves the data to 112. The rows themselves follow each other without gaps.
    if (alignment) b.resize((b.size() + alignment - 1) / alignment * alignment);
    for (const auto& row : rows)
      for (uint16_t w : row) b.push_back(static_cast<uint8_t>(w)), b.push_back(static_cast<uint8_t>(w >> 8));
    // The size field can be filled only now that all rows are appended.
    const uint32_t size = static_cast<uint32_t>(b.size());
    std::memcpy(b.data() + 12, &size, 4);
    return b;
  }
  // Both lists must grow together, since build looks up the raw flag by row index.
  void add(std::vector<uint16_t> words, bool stored_raw = false) {
    rows.push_back(std::move(words));
    raw.push_back(stored_raw);
  }
};

std::vector<uint16_t> decoded(const std::vector<uint8_t>& block, copy_window window, int32_t alignment = 0,
                              result* code = nullptr) {
  // The 0xEE fill tells samples the decoder never wrote from zeros it decoded.
  std::vector<uint8_t> out(2 * static_cast<size_t>(window.width) * window.height, 0xEE);
  const result r = decode_reduced_rows(block, alignment, out.data(), 2 * window.width, window);
  if (code) *code = r;
  std::vector<uint16_t> samples(out.size() / 2);
  std::memcpy(samples.data(), out.data(), out.size());
  return samples;
}

TEST(reduced_block, DecodesRunsRawRowsAndWindows) {
  block_builder b;
  b.add({2, 11, 12, 0x8003, 3, 16, 17, 18});  // literals 11 12, three zeros, literals 16 17 18
  b.add({20, 21, 22, 23, 24, 25, 26, 27}, true);
  // The high bit marks a run of zeros and the low bits its length, so this one word is a whole row
  // of eight zeros.
  b.add({0x8008});
  b.alignment = 16;
  const std::vector<uint8_t> block = b.build();
  EXPECT_EQ(decoded(block, {.x = 0, .y = 0, .width = 8, .height = 1}, 16),
            (std::vector<uint16_t>{11, 12, 0, 0, 0, 16, 17, 18}));
  // A literal run left of the window contributes nothing; the runs after it still decode right.
  EXPECT_EQ(decoded(block, {.x = 3, .y = 0, .width = 4, .height = 3}, 16),
            (std::vector<uint16_t>{0, 0, 16, 17, 23, 24, 25, 26, 0, 0, 0, 0}));
}

TEST(reduced_block, EntriesRowsAndRunsThatLeaveTheBlockAreRefused) {
  result code;
  block_builder runs_out;
  runs_out.add({2, 1, 2});  // the row ends at column 2, the window asks for 4
  decoded(runs_out.build(), {.width = 4, .height = 1}, 0, &code);
  EXPECT_EQ(code, ZYRAERR_BLOCKOVERRUN);

  block_builder literal_beyond;
  literal_beyond.add({6, 1, 2});  // six literal samples announced, two present
  decoded(literal_beyond.build(), {.width = 2, .height = 1}, 0, &code);
  EXPECT_EQ(code, ZYRAERR_BLOCKOVERRUN);

  block_builder one_row;
  one_row.add({0x8008});
  // The block has only row 0, so a window at row 1 has no table entry.
  decoded(one_row.build(), {.y = 1, .width = 2, .height = 1}, 0, &code);
  EXPECT_EQ(code, ZYRAERR_BLOCKOVERRUN);

  std::vector<uint8_t> long_entry = one_row.build();
  // Announces 28,672 coded bytes, far past the end of the block.
  store_u16(long_entry.data() + 96, 0x7000);
  decoded(long_entry, {.width = 2, .height = 1}, 0, &code);
  EXPECT_EQ(code, ZYRAERR_BLOCKOVERRUN);

  std::vector<uint8_t> truncated = one_row.build();
  truncated.resize(90);
  const uint32_t size = 90;
  // The size field is lowered to match the cut, so the refusal comes from the missing row table
  // and not from a size larger than the buffer.
  std::memcpy(truncated.data() + 12, &size, 4);
  decoded(truncated, {.width = 2, .height = 1}, 0, &code);
  EXPECT_EQ(code, ZYRAERR_BLOCKOVERRUN);
}

TEST(reduced_block, HeaderChecksAnswerInOrder) {
  block_builder b;
  b.add({0x8008});
  const std::vector<uint8_t> good = b.build();
  struct row {
    int32_t offset;
    uint8_t value;
    int32_t code;
  };
  // Each case changes one byte of a valid block. Offset 14 is the third byte of the size, so 1
  // there adds 65,536 and exceeds the buffer.
  for (const row& r : {row{0, 'X', ZYRAERR_BLOCKTAG}, row{7, 2, ZYRAERR_BLOCKVERSION}, row{8, 1, ZYRAERR_BLOCKERROR},
                       row{14, 1, ZYRAERR_BLOCKSIZE}, row{24, 2, ZYRAERR_NOTSUPPORT}, row{64, 'X', ZYRAERR_BLOCKTAG},
                       row{71, 0, ZYRAERR_BLOCKVERSION}, row{77, 2, ZYRAERR_NOTSUPPORT}}) {
    std::vector<uint8_t> block = good;
    block[r.offset] = r.value;
    result code;
    decoded(block, {.width = 1, .height = 1}, 0, &code);
    EXPECT_EQ(code, r.code) << "offset " << r.offset;
  }
  std::vector<uint8_t> empty = good;
  std::memset(empty.data() + 12, 0, 4);
  EXPECT_EQ(check_reduced_block(empty), ZYRAERR_BLOCKSIZE);
  // Three bytes cannot hold the four-byte tag; twelve hold the tag but end just before the size
  // field.
  EXPECT_EQ(check_reduced_block(std::span<const uint8_t>(good.data(), 3)), ZYRAERR_BLOCKTAG);
  EXPECT_EQ(check_reduced_block(std::span<const uint8_t>(good.data(), 12)), ZYRAERR_BLOCKSIZE);
  std::vector<uint8_t> other_kind = good;
  other_kind[16] = 2;
  EXPECT_EQ(check_reduced_image(other_kind), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(check_reduced_image(good), ZYRA_OK);
}

TEST(reduced_block, TrailerIsReadBigEndianFromTheEnd) {
  std::vector<uint8_t> block(80);
  std::memcpy(block.data(), "VTRI", 4);
  block[7] = 1;
  // The trailer is found from this size and not from the buffer's end, so the 16 bytes behind the
  // block must be ignored.
  block[12] = 64;  // the block is 64 bytes of an 80-byte buffer
  reduced_block_trailer trailer;
  // The trailer is refused while the word at offset 26 is zero, even though the size is valid.
  EXPECT_EQ(read_reduced_trailer(block, trailer), ZYRAERR_RECFAILREAD);
  store_u16(block.data() + 26, 0x0101);
  const uint8_t tail[] = {0x01, 0x02, 0x03, 0x04, 0xAB, 0xCD, 0x12, 0x34};
  // The trailer starts 24 bytes before the block's end, here at offset 40, with its high bytes
  // first.
  std::memcpy(block.data() + 64 - 24, tail, sizeof tail);
  ASSERT_EQ(read_reduced_trailer(block, trailer), ZYRA_OK);
  EXPECT_EQ(trailer.device_stamp, 0x01020304u);
  EXPECT_EQ(trailer.frame_counter, 0xABCD);
  EXPECT_EQ(trailer.camera_word, 0x1234);
  block[12] = 20;  // too short to hold a trailer
  EXPECT_EQ(read_reduced_trailer(block, trailer), ZYRAERR_BLOCKSIZE);
  // One byte more than the 80-byte buffer holds.
  block[12] = 81;
  EXPECT_EQ(read_reduced_trailer(block, trailer), ZYRAERR_BLOCKSIZE);
}

}  // namespace
}  // namespace zyra

// The frames a simulated VEXA camera sends while its data extraction is on: one tagged block a
// frame, its header, a table of one entry a row, then the rows, each a series of runs: a run of
// the pixels its map marks, as they are, or a run of unmarked ones, left out and counted only.
// At its end the block carries the camera's time stamp, frame counter and camera word. The
// grabber copies the block whole into the frame it is handed.
#include <algorithm>
#include <cstring>

#include "sim/bridge/sensor_pattern.h"
#include "sim/bridge/sim_channel.h"
#include "zyra/errors.h"

namespace zyra::sim {
namespace {

// The header, by byte offset.
constexpr size_t k_versionAt = 7;
constexpr size_t k_sizeAt = 12;
constexpr size_t k_kindAt = 16;
constexpr size_t k_pixelsPerRowAt = 20;
constexpr size_t k_rowsAt = 22;
constexpr size_t k_codingAt = 24;
constexpr size_t k_trailerMarkAt = 26;
constexpr size_t k_sectionAt = 64;
constexpr size_t k_sectionVersionAt = 71;
constexpr size_t k_sectionFlagsAt = 76;  // two bytes, each 1
constexpr size_t k_rowTableAt = 96;
constexpr uint8_t k_version = 1;
constexpr uint16_t k_imageKind = 1;
constexpr uint16_t k_runLengthCoding = 3;
constexpr uint16_t k_withTrailer = 0x0101;
// The rows begin on a 16-byte boundary after the row table.
constexpr size_t k_rowAlignment = 16;
// The trailer, counted back from the block's end, its fields big-endian.
constexpr size_t k_trailerBytes = 24;
constexpr size_t k_stampBack = 24;
constexpr size_t k_counterBack = 20;
constexpr size_t k_cameraWordBack = 18;
// A row entry with this bit holds a row of all its samples; a run header with it a run of
// unmarked pixels.
constexpr uint16_t k_rawRow = 0x8000;
constexpr uint16_t k_unmarkedRun = 0x8000;
constexpr int32_t k_longestRun = 0x7FFF;
constexpr uint32_t k_microsAMilli = 1000;
constexpr int32_t k_bitsInOneByte = 8;
constexpr int32_t k_sampleBytes = 2;

void put16(std::vector<uint8_t>& block, size_t at, uint16_t value) { std::memcpy(block.data() + at, &value, 2); }
void put32(std::vector<uint8_t>& block, size_t at, uint32_t value) { std::memcpy(block.data() + at, &value, 4); }
void put_big_endian(std::vector<uint8_t>& block, size_t at, uint32_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) block[at + i] = static_cast<uint8_t>(value >> (k_bitsInOneByte * (bytes - 1 - i)));
}
void append16(std::vector<uint8_t>& out, uint16_t value) {
  const size_t at = out.size();
  out.resize(at + 2);
  std::memcpy(out.data() + at, &value, 2);
}

}  // namespace

bool sim_channel::sends_reduced_blocks() const {
  return m_extraction.has_value() && (m_format.code & pixelcode::layout_mask) == pixelcode::layout_extracted;
}

// One row of the readout: runs of marked pixels and of unmarked ones. The row goes raw when that is
// no longer than its runs.
void sim_channel::append_reduced_row(int64_t frame, int32_t row, std::vector<uint8_t>& data, uint16_t& entry) const {
  const vexa_frame_region whole = whole_readout(m_readout);
  const int32_t bits = std::min(m_camera.model->bitsPerSample, k_sampleBytes * k_bitsInOneByte);
  std::vector<uint16_t> samples(static_cast<size_t>(whole.width));
  std::vector<bool> kept(samples.size());
  for (int32_t column = 0; column < whole.width; ++column) {
    const sensor_point at = sensor_position(m_readout, whole, column, row);
    kept[static_cast<size_t>(column)] = !at.blank && m_extraction->marked(at.x, at.y);
    samples[static_cast<size_t>(column)] =
        kept[static_cast<size_t>(column)] ? static_cast<uint16_t>(sensor_value(frame, at.x, at.y, bits)) : 0;
  }
  std::vector<uint8_t> runs;
  for (int32_t column = 0; column < whole.width;) {
    const bool marked = kept[static_cast<size_t>(column)];
    int32_t end = column;
    while (end < whole.width && kept[static_cast<size_t>(end)] == marked && end - column < k_longestRun) ++end;
    const auto count = static_cast<uint16_t>(end - column);
    append16(runs, marked ? count : static_cast<uint16_t>(k_unmarkedRun | count));
    if (marked)
      for (int32_t c = column; c < end; ++c) append16(runs, samples[static_cast<size_t>(c)]);
    column = end;
  }
  const size_t rawBytes = samples.size() * k_sampleBytes;
  if (runs.size() >= rawBytes || runs.size() >= k_rawRow) {
    entry = k_rawRow;
    const size_t at = data.size();
    data.resize(at + rawBytes);
    std::memcpy(data.data() + at, samples.data(), rawBytes);
    return;
  }
  entry = static_cast<uint16_t>(runs.size());
  data.insert(data.end(), runs.begin(), runs.end());
}

std::vector<uint8_t> sim_channel::reduced_block(int64_t frame) const {
  const vexa_frame_region whole = whole_readout(m_readout);
  const auto rows = static_cast<size_t>(whole.height);
  const size_t dataAt = (k_rowTableAt + 2 * rows + k_rowAlignment - 1) / k_rowAlignment * k_rowAlignment;
  std::vector<uint8_t> block(dataAt, 0);
  std::memcpy(block.data(), "VTRI", 4);
  block[k_versionAt] = k_version;
  put16(block, k_kindAt, k_imageKind);
  put16(block, k_pixelsPerRowAt, static_cast<uint16_t>(whole.width));
  put16(block, k_rowsAt, static_cast<uint16_t>(whole.height));
  put16(block, k_codingAt, k_runLengthCoding);
  put16(block, k_trailerMarkAt, k_withTrailer);
  std::memcpy(block.data() + k_sectionAt, "EXRL", 4);
  block[k_sectionVersionAt] = k_version;
  block[k_sectionFlagsAt] = 1;
  block[k_sectionFlagsAt + 1] = 1;
  for (size_t row = 0; row < rows; ++row) {
    uint16_t entry = 0;
    append_reduced_row(frame, static_cast<int32_t>(row), block, entry);
    put16(block, k_rowTableAt + 2 * row, entry);
  }
  const size_t end = block.size() + m_blockGrowth + k_trailerBytes;
  block.resize(end, 0);
  // The camera's clock counts microseconds from the capture's start, a frame period a frame.
  const auto stamp = static_cast<uint32_t>(static_cast<uint64_t>(frame) * k_framePeriodMs * k_microsAMilli);
  put_big_endian(block, end - k_stampBack, stamp, 4);
  put_big_endian(block, end - k_counterBack, static_cast<uint32_t>(frame), 2);
  put_big_endian(block, end - k_cameraWordBack, 0, 2);
  put32(block, k_sizeAt, m_blockSizeWord.value_or(static_cast<uint32_t>(end)));
  return block;
}

// The whole block into the frame, which must hold it.
int32_t sim_channel::copy_reduced_block(int64_t frame, uint8_t* destination, int64_t capacity) {
  const std::vector<uint8_t> block = reduced_block(frame);
  m_blockSizeWord.reset();
  m_blockGrowth = 0;
  if (destination == nullptr || static_cast<int64_t>(block.size()) > capacity) return ZYRAERR_INVALIDPARAM;
  std::memcpy(destination, block.data(), block.size());
  return ZYRA_OK;
}

// As much of the block as the frame holds, from its start.
void sim_channel::write_reduced_block(int64_t frame, uint8_t* destination, int64_t capacity) {
  const std::vector<uint8_t> block = reduced_block(frame);
  m_blockSizeWord.reset();
  m_blockGrowth = 0;
  const auto fits = static_cast<size_t>(std::clamp<int64_t>(capacity, 0, static_cast<int64_t>(block.size())));
  if (destination != nullptr) std::memcpy(destination, block.data(), fits);
}

}  // namespace zyra::sim

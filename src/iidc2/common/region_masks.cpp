/*
 * Folds the mask into packed rows, one per group of lines, and joins neighbouring groups with
 * equal packed rows into one run. A run is written only once it ends: at a group that packs
 * differently, at one the cache already holds, or at the end of the mask. The first refused write
 * stops the walk, with the earlier runs already sent.
 */
#include "iidc2/common/region_masks.h"

#include <algorithm>
#include <vector>

#include "iidc2/common/group_bits.h"

namespace zyra {
namespace {

// One packed row of a group of mask rows; the row starts at bit 0 of its first byte.
std::vector<uint8_t> pack_group(std::span<const uint8_t> group, int32_t width, int32_t unit) {
  std::vector<uint8_t> packed(packed_group_bytes(static_cast<uint32_t>(width), static_cast<uint32_t>(unit)), 0);
  pack_group_bits(packed, group, static_cast<uint32_t>(width), static_cast<uint32_t>(unit));
  return packed;
}

// The run being built: its packed row and first line.
class pending_run {
 public:
  pending_run(size_t sentBytes, const region_run_writer& write) : m_sentBytes(sentBytes), m_write(write) {}
  bool open() const { return m_first >= 0; }
  bool holds(const std::vector<uint8_t>& row) const { return open() && m_row == row; }
  void start(std::vector<uint8_t> row, int32_t first) {
    m_row = std::move(row);
    m_first = first;
  }
  // Writes the run up to `endLine`; nothing when none is open.
  bool close(int32_t endLine) {
    // No open run counts as success, so unchanged groups in a row can each call this.
    if (m_first < 0) return true;
    std::vector<uint8_t> sent = m_row;
    sent.resize(m_sentBytes, 0);
    const bool written = m_write(sent, m_first, endLine - m_first);
    m_first = -1;
    return written;
  }

 private:
  size_t m_sentBytes;
  const region_run_writer& m_write;
  std::vector<uint8_t> m_row;
  int32_t m_first = -1;  // none open while negative
};

}  // namespace

bool write_region_runs(std::span<const uint8_t> mask, int32_t width, int32_t height, int32_t unit,
                       std::span<const uint8_t> cached, size_t sentBytes, const region_run_writer& write) {
  if (unit < 1 || width < 0 || height < 0) return false;
  const auto rowBytes = static_cast<size_t>(width);
  if (mask.size() < rowBytes * static_cast<size_t>(height)) return false;
  // A cache of another size is ignored and every group counts as changed.
  const bool withCache = cached.size() == mask.size();
  pending_run run(sentBytes, write);
  int32_t line = 0;
  for (; line < height; line += unit) {
    const int32_t rows = std::min(unit, height - line);
    const size_t from = static_cast<size_t>(line) * rowBytes;
    const std::span<const uint8_t> group = mask.subspan(from, static_cast<size_t>(rows) * rowBytes);
    // Raw bytes are compared, so a group whose bytes changed is sent even when it packs to the
    // same bits.
    if (withCache && std::equal(group.begin(), group.end(), cached.begin() + static_cast<std::ptrdiff_t>(from))) {
      if (!run.close(line)) return false;
      continue;
    }
    std::vector<uint8_t> packed = pack_group(group, width, unit);
    if (run.holds(packed)) continue;
    if (!run.close(line)) return false;
    run.start(std::move(packed), line);
  }
  // With height 10 and unit 4 the loop leaves `line` at 12: the last run ends at 10, and the
  // result is false because 12 is not 10.
  if (!run.close(std::min(line, height))) return false;
  return line == height;
}

}  // namespace zyra

// A reader of record files, written from the format's description alone: it shares no code with
// the writer, so that a block in the wrong place or a field of the wrong width shows.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace zyra::testing {

// The constructor parses the whole file and fills the public members; afterwards they are plain
// results to compare. Malformed input ends in a std::runtime_error, so a test never sees a
// half-read object.
class zyimg_reader {
 public:
  // Filled by position in read_session, so the order of the members must match the order of the
  // reads there.
  struct view_entry {
    int32_t frameCount, pixelType, dataForm, width, height, rowBytes, frameBytes;
    int64_t dataOffset, positionTableOffset;
    int32_t framesPerRecord, recordStride, layoutKind, headerBytes;
  };
  struct metadata {
    std::vector<std::byte> text;
    std::vector<std::byte> binary;
    int32_t kind = 0;
  };
  struct session {
    int64_t start = 0;
    int64_t size = 0;
    int32_t version = 0;
    std::vector<view_entry> views;
    std::vector<std::vector<std::byte>> frames;  // view 0's images, then view 1's, in frame order
    std::vector<int64_t> positions;              // view 0's table, for frames of varying size
    metadata sessionMeta;
    std::vector<metadata> frameMeta;  // view 0's frames
    int64_t timeStampItem = 0;
    std::string model;
  };

  explicit zyimg_reader(std::vector<std::byte> bytes) : m_bytes(std::move(bytes)) {
    // Reading the signature and the fixed header fields needs the first 88 bytes, so the size test
    // must come before memcmp.
    if (m_bytes.size() < 88 || std::memcmp(m_bytes.data(), "ZYIMG\0\0\0", 8) != 0)
      throw std::runtime_error("no signature");
    version = i32(8);
    sessionCount = i32(32);
    totalFrames = i32(36);
    headerSize = i64(40);
    const int64_t meta = i64(48);
    // A zero position means the file has no metadata; the binary part is then skipped as well.
    if (meta != 0) {
      fileMeta.text = bytes_at(meta, i32(56));
      fileMeta.binary = bytes_at(i64(64), i32(72));
      fileMeta.kind = i32(76);
    }
    // Sessions are chained by size: the next one starts where this one ends. The walk ends at a
    // zero size or when fewer than eight bytes remain. It doesn't use sessionCount, so a test can
    // compare that field with the number of sessions found.
    for (int64_t at = headerSize; at + 8 <= static_cast<int64_t>(m_bytes.size());) {
      session read = read_session(at);
      if (read.size == 0) break;
      at += read.size;
      sessions.push_back(std::move(read));
    }
  }

  int32_t version = 0;
  int32_t sessionCount = 0;
  int32_t totalFrames = 0;
  int64_t headerSize = 0;
  metadata fileMeta;
  std::vector<session> sessions;

  int32_t i32(int64_t at) const { return static_cast<int32_t>(le(at, 4)); }
  int64_t i64(int64_t at) const { return static_cast<int64_t>(le(at, 8)); }
  uint16_t u16(int64_t at) const { return static_cast<uint16_t>(le(at, 2)); }

 private:
  uint64_t le(int64_t at, int width) const {
    if (at < 0 || at + width > static_cast<int64_t>(m_bytes.size())) throw std::runtime_error("read past the end");
    uint64_t value = 0;
    // Goes from the highest byte down, so the bytes 00 02 become 0x02 and then 0x0200.
    for (int byte = width - 1; byte >= 0; --byte) value = (value << 8) | std::to_integer<uint64_t>(m_bytes[at + byte]);
    return value;
  }
  std::vector<std::byte> bytes_at(int64_t at, int64_t count) const {
    // A count of zero is valid and gives an empty vector, even at the very end of the file.
    if (count < 0 || at < 0 || at + count > static_cast<int64_t>(m_bytes.size()))
      throw std::runtime_error("bytes past the end");
    return {m_bytes.begin() + at, m_bytes.begin() + at + count};
  }

  session read_session(int64_t start) const {
    session s;
    s.start = start;
    s.size = i64(start);
    // Returns before the other fields are read, because the caller takes a zero size as the end
    // and the bytes behind it may not exist.
    if (s.size == 0) return s;
    s.version = i32(start + 24);
    const int32_t views = i32(start + 28);
    // At least one view is required, since read_frames and read_metadata use views[0] without
    // asking.
    if (views < 1 || views > 4) throw std::runtime_error("view count");
    for (int32_t v = 0; v < views; ++v) {
      const int64_t e = start + 56 + 88 * v;
      // Checks the 1-based view number and the entry format, so a wrong entry spacing shows at the
      // second view, at start + 144.
      if (u16(e) != v + 1 || u16(e + 2) != 1) throw std::runtime_error("view entry");
      s.views.push_back({i32(e + 4), i32(e + 8), i32(e + 12), i32(e + 16), i32(e + 20), i32(e + 24), i32(e + 28),
                         i64(e + 40), i64(e + 48), i32(e + 56), i32(e + 60), i32(e + 64), i32(e + 68)});
    }
    // The index offset counts from the session's start, but the offsets found through the index
    // count from the index itself.
    const int64_t index = start + i64(start + 32);
    read_items(s, index);
    read_frames(s);
    read_metadata(s, index);
    return s;
  }

  void read_items(session& s, int64_t index) const {
    const int64_t directory = index + i64(index + 8);
    if (i32(index + 16) != 2) throw std::runtime_error("directory reference");
    // Looks at all six places and goes by the tag, so absent entries with tag 0 are passed over.
    for (int entry = 0; entry < 6; ++entry) {
      const int64_t e = directory + 8 + 16 * entry;
      if (i32(e) == 3) s.timeStampItem = i64(index + i64(e + 8) + 8);
      if (i32(e) == 1) {
        // Camera information takes two steps: the directory leads to a small reference block, and
        // that leads to the information. Both offsets count from the index.
        const int64_t reference = index + i64(e + 8);
        const int64_t info = index + i64(reference + 8);
        const std::vector<std::byte> model = bytes_at(info + 80, 64);
        // The assignment stops at the first NUL, so the 64-byte field has to contain one.
        s.model.assign(reinterpret_cast<const char*>(model.data()));
      }
    }
  }

  void read_frames(session& s) const {
    const view_entry& first = s.views[0];
    // The low three bits of the data form tell whether frames vary in size and must be found
    // through the position table.
    const bool tables = (first.dataForm & 7) == 4;
    const int64_t data = s.start + first.dataOffset;
    const int32_t frames = first.frameCount;
    if (tables) {
      const int64_t table = data + first.positionTableOffset;
      for (int32_t k = 0; k < frames; ++k) s.positions.push_back(i64(table + 8 * k));
    }
    for (std::size_t v = 0; v < s.views.size(); ++v) {
      const view_entry& view = s.views[v];
      const int32_t per_record = view.framesPerRecord < 1 ? 1 : view.framesPerRecord;
      for (int32_t k = 0; k < frames; ++k) {
        // With fixed records, frame 4 at 3 frames per record is in record 4 / 3 = 1, at slot 4 % 3
        // = 1. With tables, view 0's positions serve all views.
        int64_t record = tables ? data + s.positions[static_cast<std::size_t>(k)]
                                : data + int64_t{k / per_record} * first.recordStride;
        int64_t slot = int64_t{k % per_record} * view.frameBytes;
        // With several views, a record repeats the group of all views' images. For sizes 100 and
        // 50, frame 1 of view 1 is at 100 + 1 * 150 = 250.
        if (s.views.size() > 1) slot = int64_t{k % per_record} * sum_frame_bytes(s);
        int64_t length = view.frameBytes;
        // A reduced frame ends where the next begins; the last where the position tables begin.
        if (tables) {
          const auto next = static_cast<std::size_t>(k + 1);
          // Positions 0, 40 and 100 with the table at 130 give lengths of 40, 60 and 30.
          length = (next < s.positions.size() ? s.positions[next] : first.positionTableOffset) -
                   s.positions[static_cast<std::size_t>(k)];
        }
        s.frames.push_back(bytes_at(record + (view.dataOffset - first.dataOffset) + slot, length));
      }
    }
  }

  static int64_t sum_frame_bytes(const session& s) {
    int64_t sum = 0;
    for (const view_entry& view : s.views) sum += view.frameBytes;
    return sum;
  }

  void read_metadata(session& s, int64_t index) const {
    const int64_t session_index = i64(index + 24);
    if (session_index != 0) {
      const int64_t r = index + session_index;
      s.sessionMeta = {bytes_at(index + i64(r), i32(r + 8)), bytes_at(index + i64(r + 16), i32(r + 24)), i32(r + 28)};
    }
    const int64_t frame_index = i64(index + 48);
    if (frame_index == 0 || session_index == 0) return;
    // The record size is derived from the index's total, so padding needs no special case: 2 views
    // and 3 frames give 192 / 6 = 32 bytes packed, or 3072 / 6 = 512 in sectors. The frame count
    // is a divisor and must not be zero here.
    const int64_t record_bytes = i32(index + 60) / (static_cast<int64_t>(s.views.size()) * s.views[0].frameCount);
    // View 0's records come first, so stopping at its frame count leaves the other views' records
    // unread.
    for (int32_t k = 0; k < s.views[0].frameCount; ++k) {
      const int64_t r = index + frame_index + k * record_bytes;
      s.frameMeta.push_back(
          {bytes_at(index + i64(r), i32(r + 8)), bytes_at(index + i64(r + 16), i32(r + 24)), i32(r + 28)});
    }
  }

  std::vector<std::byte> m_bytes;
};

}  // namespace zyra::testing

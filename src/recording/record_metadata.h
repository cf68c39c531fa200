// User metadata of a record file: a text part and a binary part, each with its capacity, stored
// for the file, for the session and for every frame of every view.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zyra {

struct record_capacities {
  int32_t frameText = 0;
  int32_t frameBinary = 0;
  int32_t sessionText = 0;
  int32_t sessionBinary = 0;
  int32_t fileText = 0;
  int32_t fileBinary = 0;
};

// One item's text and binary data; the areas are allocated to their capacities once.
struct record_meta_slot {
  std::vector<std::byte> text;
  std::vector<std::byte> binary;
  int32_t textSize = 0;
  int32_t binarySize = 0;
  int32_t binaryKind = 0;

  void reserve(int32_t text_capacity, int32_t binary_capacity);
  void clear();
  int32_t text_capacity() const { return static_cast<int32_t>(text.size()); }
  int32_t binary_capacity() const { return static_cast<int32_t>(binary.size()); }
  std::span<const std::byte> stored_text() const { return std::span(text).first(static_cast<std::size_t>(textSize)); }
  std::span<const std::byte> stored_binary() const {
    return std::span(binary).first(static_cast<std::size_t>(binarySize));
  }
  // Stores at most the capacity; answers the bytes stored. Nothing or a size of 0 or less clears.
  int32_t store_text(std::span<const std::byte> bytes);
  int32_t store_binary(std::span<const std::byte> bytes, int32_t kind);
};

// The frame metadata of one view: all text slots, then all binary slots, one of each a frame, with
// their stored sizes and kinds, so that a host may lock the arrays of a range of frames.
struct frame_meta_table {
  int32_t textCapacity = 0;
  int32_t binaryCapacity = 0;
  std::vector<std::byte> text;
  std::vector<std::byte> binary;
  std::vector<int32_t> textSizes;
  std::vector<int32_t> binarySizes;
  std::vector<int32_t> binaryKinds;

  void reserve(int32_t frames, int32_t text_capacity, int32_t binary_capacity);
  std::span<std::byte> text_slot(int32_t frame);
  std::span<std::byte> binary_slot(int32_t frame);
  std::span<const std::byte> stored_text(int32_t frame) const;
  std::span<const std::byte> stored_binary(int32_t frame) const;
  // Stores at most the capacity; answers the bytes stored. A size of 0 or less clears the slot.
  int32_t store_text(int32_t frame, std::span<const std::byte> bytes);
  int32_t store_binary(int32_t frame, std::span<const std::byte> bytes, int32_t kind);
};

// Selector words of the metadata and frame-information requests.
inline constexpr int32_t selector_file = 0x1000000;
inline constexpr int32_t selector_session = 0x2000000;
inline constexpr int32_t selector_range = 0x1000000;  // values below it address frames, with the view bits
inline constexpr int32_t selector_view_shift = 20;
inline constexpr int32_t selector_view_mask = 0xF;

enum class meta_item_kind : int32_t { binary = 1, text = 2 };

// Store or read the text and binary data of the file, the session or a frame of view 0.
struct meta_request {
  int32_t blockSize = 0;
  int32_t frameIndex = 0;
  int32_t kind = 0;  // 0 frame, selector_file, selector_session
  const std::byte* text = nullptr;
  int32_t textSize = 0;
  const std::byte* binary = nullptr;
  int32_t binarySize = 0;
};

// One item (text or binary data) of a selector: copied out, stored or located.
struct meta_item_request {
  int32_t blockSize = 0;
  int32_t itemKind = 0;
  int32_t selector = 0;
  int32_t frameIndex = 0;
  std::byte* data = nullptr;  // locate: receives the stored item
  int32_t dataSize = 0;
  int32_t binaryKind = 0;
};

// Per-frame information copied out or located: metadata, time stamps or frame stamps.
enum class frameinfo_kind : int32_t { binary = 1, text = 2, time_stamps = 0x10000, frame_stamps = 0x20000 };

struct frameinfo_request {
  int32_t blockSize = 0;
  int32_t infoKind = 0;
  int32_t selector = 0;
  int32_t firstFrame = 0;
  int32_t count = 0;
  int32_t countDone = 0;
  std::byte* target = nullptr;  // copy: destination; lock: receives a pointer into the tables
  int32_t* sizes = nullptr;     // copy: receives each item's size; lock: receives the stored sizes
  int32_t elementSize = 0;      // time stamps: the destination's element size (in), 8 (out)
  int32_t stride = 0;           // metadata: bytes per frame (copy in, lock out)
  int32_t producer = 0;         // time stamps: TIME STAMP PRODUCER
  int32_t owner = 0;            // metadata: selector_file or selector_session in place of the selector
  int32_t* kinds = nullptr;     // binary data: receives each item's kind
  const int32_t* lockedSizes = nullptr;
  const int32_t* lockedKinds = nullptr;
};

}  // namespace zyra

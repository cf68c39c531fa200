/*
 * Prints what a record file holds and, when one frame is asked for, saves that frame as a picture.
 * show_record checks the file's head, follows the chain of sessions by their sizes, prints each
 * session's camera and frame stamps, and last turns the asked frame number into a session and a
 * frame within it. Reads go through one record_bytes, which answers nothing for a place outside
 * the file, so the caller decides whether a missing value ends the walk, drops an item or takes a
 * default. Offsets count from different bases: the file, a session, its index, its image data or
 * the end of a record's images.
 */
#include "examples/zyra-capture/record_info.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "examples/zyra-capture/module_start.h"
#include "examples/zyra-capture/picture_file.h"
#include "zyra/host.h"

namespace zyra::capture {
namespace {

// The places of the fields a reader needs, from docs/record-format.md.
namespace file_field {
// Counted from the beginning of the file.
constexpr int64_t version = 8, sessionCount = 32, headerSize = 40, fileMetaPos = 48;
}
namespace session_field {
// Counted from the session's start. The view entries stand one after another, viewBytes apart:
// entry 2 begins at 56 + 2 * 88 = 232.
constexpr int64_t size = 0, viewCount = 28, indexOffset = 32, views = 56, viewBytes = 88;
}
namespace view_field {
// Counted from the view's own entry, whereas the offsets stored in these fields have other bases;
// see view_entry.
constexpr int64_t frameCount = 4, pixelType = 8, dataForm = 12, width = 16, height = 20, rowBytes = 24, frameBytes = 28,
                  dataOffset = 40, positionTable = 48, framesPerRecord = 56, recordStride = 60;
}
namespace camera_field {
// Counted from the camera information block. View record 1 begins at 200 + 24 = 224.
constexpr int64_t moduleVersion = 16, driverVersion = 48, model = 80, cameraVersion = 144, cameraId = 160, views = 192,
                  viewRecords = 200, viewRecordBytes = 24;
}

// The three zero bytes are compared too, so a file with other bytes after the five letters is
// refused.
constexpr std::array<char, 8> k_signature{'Z', 'Y', 'I', 'M', 'G', 0, 0, 0};
// A larger view count is taken as a sign that the bytes hold no session.
constexpr int32_t k_mostViews = 4;
constexpr int32_t k_directoryEntries = 6;
constexpr int32_t k_varyingFrames = 4;  // the data form's low bits for frames of varying size
// Entries of other types are passed over by read_session.
enum directory_type : int32_t { camera_entry = 1, frame_stamp_entry = 2, time_stamp_entry = 3 };

// The file's bytes, read where they are asked for.
class record_bytes {
 public:
  // When the file does not open, the size stays 0 and a read of even one byte answers false.
  explicit record_bytes(const std::string& path) : m_in(path, std::ios::binary) {
    if (m_in) {
      m_in.seekg(0, std::ios::end);
      m_size = static_cast<int64_t>(m_in.tellg());
    }
  }
  // Tells the stream's present state, which a failed stream read changes as well, so it has to be
  // asked before the first read.
  bool is_open() const { return static_cast<bool>(m_in); }
  int64_t size() const { return m_size; }

  // The range is checked by subtraction because at + bytes could overflow with an offset taken
  // from a damaged file. With 100 bytes in the file, 8 bytes at 96 are refused, since 8 > 100 -
  // 96.
  bool read(int64_t at, void* into, int64_t bytes) {
    if (at < 0 || bytes < 0 || at > m_size || bytes > m_size - at) return false;
    // A failed read leaves the stream's fail bit set, and seekg and read then do nothing; without
    // this, one failure would spoil the reads after it.
    m_in.clear();
    m_in.seekg(at);
    m_in.read(static_cast<char*>(into), bytes);
    return static_cast<bool>(m_in);
  }
  // Copies the stored bytes straight over a T, so T must be trivially copyable, and numbers are
  // taken in this machine's byte order. An array works as well as a number.
  template <typename T>
  std::optional<T> value(int64_t at) {
    T read_value{};
    if (!read(at, &read_value, sizeof read_value)) return std::nullopt;
    return read_value;
  }
  // A zero-padded text field; a text that fills it has no terminator.
  std::string text(int64_t at, int64_t bytes) {
    std::vector<char> field(static_cast<std::size_t>(bytes), '\0');
    // A field outside the file reads as empty text, which print_camera leaves out like a field
    // that is blank.
    if (!read(at, field.data(), bytes)) return {};
    return std::string(field.data(), strnlen(field.data(), field.size()));
  }

 private:
  std::ifstream m_in;
  // Taken once at opening; what a program still writing the file adds later is not seen.
  int64_t m_size = 0;
};

// A view as the file states it. Of these values read_view checks framesPerRecord alone.
struct view_entry {
  int32_t frameCount = 0;
  int32_t pixelType = 0;
  int32_t dataForm = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowBytes = 0;
  int32_t frameBytes = 0;
  // From the session's start to the first record.
  int64_t dataOffset = 0;
  // From the first record to a table of one 8-byte position for each frame; used just for frames
  // of varying size.
  int64_t positionTable = 0;
  // At least 1 once read_view has accepted the entry; place_of divides by it.
  int32_t framesPerRecord = 1;
  // The distance between the starts of two records, used when frames have one fixed size.
  int32_t recordStride = 0;
};

// Where a frame's items lie: from the end of its record's images; none at -1.
struct item_place {
  int64_t offset = -1;
};

// A session from read_session has at least one view, and the functions below rely on that when
// they take views.front() unchecked.
struct session {
  // A position in the file, as are index and camera; the stamps' places are relative.
  int64_t start = 0;
  int64_t size = 0;
  std::vector<view_entry> views;
  int64_t index = 0;  // the session index, from which the directory's offsets count
  item_place frameStamps;
  item_place timeStamps;
  int64_t camera = 0;  // the camera information block, 0 without
};

// Each part is empty by itself, when the session keeps no such stamps or when the value lies
// outside the file.
struct frame_stamps {
  std::optional<int32_t> frameStamp;
  std::optional<std::array<int32_t, 2>> time;  // seconds and microseconds
};

std::optional<view_entry> read_view(record_bytes& bytes, int64_t at) {
  view_entry view;
  // Both helpers answer whether the field could be read, so the chain of && below stops at the
  // first one missing.
  const auto i32 = [&](int64_t field, int32_t& into) {
    const std::optional<int32_t> read = bytes.value<int32_t>(at + field);
    if (read) into = *read;
    return read.has_value();
  };
  const auto i64 = [&](int64_t field, int64_t& into) {
    const std::optional<int64_t> read = bytes.value<int64_t>(at + field);
    if (read) into = *read;
    return read.has_value();
  };
  const bool whole = i32(view_field::frameCount, view.frameCount) && i32(view_field::pixelType, view.pixelType) &&
                     i32(view_field::dataForm, view.dataForm) && i32(view_field::width, view.width) &&
                     i32(view_field::height, view.height) && i32(view_field::rowBytes, view.rowBytes) &&
                     i32(view_field::frameBytes, view.frameBytes) && i64(view_field::dataOffset, view.dataOffset) &&
                     i64(view_field::positionTable, view.positionTable) &&
                     i32(view_field::framesPerRecord, view.framesPerRecord) &&
                     i32(view_field::recordStride, view.recordStride);
  // A value below 1 is refused here because place_of divides by it.
  if (!whole || view.framesPerRecord < 1) return std::nullopt;
  return view;
}

// Reads the session at `start`; nothing at the end marker or where the bytes do not hold one. A
// session still recording reads as the end marker too: its size is not yet written.
std::optional<session> read_session(record_bytes& bytes, int64_t start) {
  session read;
  read.start = start;
  const std::optional<int64_t> size = bytes.value<int64_t>(start + session_field::size);
  const std::optional<int32_t> viewCount = bytes.value<int32_t>(start + session_field::viewCount);
  const std::optional<int64_t> indexOffset = bytes.value<int64_t>(start + session_field::indexOffset);
  // A size of 0 or less would keep show_record's walk from moving forward, and a view count of 0
  // would leave views.front() without an element.
  if (!size || *size <= 0 || !viewCount || *viewCount < 1 || *viewCount > k_mostViews || !indexOffset) {
    return std::nullopt;
  }
  read.size = *size;
  read.index = start + *indexOffset;
  for (int32_t v = 0; v < *viewCount; ++v) {
    std::optional<view_entry> view =
        read_view(bytes, start + session_field::views + int64_t{v} * session_field::viewBytes);
    if (!view) return std::nullopt;
    read.views.push_back(*view);
  }
  const std::optional<int64_t> directoryOffset = bytes.value<int64_t>(read.index + 8);
  // A session without a readable directory is still a session: its frames can be found, but it has
  // no stamps and no camera description.
  if (!directoryOffset || *directoryOffset == 0) return read;
  const int64_t directory = read.index + *directoryOffset;
  for (int32_t entry = 0; entry < k_directoryEntries; ++entry) {
    // The entries follow an 8-byte head, 16 bytes each, with the type at 0 and the offset at 8.
    // Entry 2 begins at directory + 8 + 32.
    const int64_t at = directory + 8 + int64_t{entry} * 16;
    const std::optional<int32_t> type = bytes.value<int32_t>(at);
    const std::optional<int64_t> offset = bytes.value<int64_t>(at + 8);
    // An unused entry does not end the directory, so the remaining ones are still looked at.
    if (!type || !offset || *offset == 0) continue;
    const int64_t block = read.index + *offset;
    switch (*type) {
      case camera_entry:
        // The value in the block counts from the session index, so it becomes a file position
        // here.
        if (const std::optional<int64_t> camera = bytes.value<int64_t>(block + 8)) read.camera = read.index + *camera;
        break;
      case frame_stamp_entry:
        // Kept as it is read, unlike the camera's: it counts from the end of a record's images,
        // which differs from record to record, and stamps_of adds that end later.
        read.frameStamps.offset = bytes.value<int64_t>(block + 8).value_or(-1);
        break;
      case time_stamp_entry:
        read.timeStamps.offset = bytes.value<int64_t>(block + 8).value_or(-1);
        break;
      default:
        break;
    }
  }
  return read;
}

// View 0's count stands for the session; those of the other views are not consulted.
int32_t frames_of(const session& each) { return each.views.front().frameCount; }

// The higher bits of the data form do not matter here: 0x104 & 0x7 is 4, a varying size.
bool varying_frames(const view_entry& view) { return (view.dataForm & 0x7) == k_varyingFrames; }

// Where frame `k` of view 0 begins, and where its record's images end.
struct frame_place {
  int64_t image = 0;
  int64_t imagesEnd = 0;
};

// For frames of fixed size the place is calculated without a look at the file, so a place past its
// end shows up when the caller reads there. Nothing is answered just when a varying frame's
// position or length cannot be read.
std::optional<frame_place> place_of(record_bytes& bytes, const session& each, int32_t k) {
  const view_entry& first = each.views.front();
  // With 4 frames to a record, frame 10 is in record 10 / 4 = 2, at slot 10 % 4 = 2.
  const int32_t record = k / first.framesPerRecord;
  const int32_t slot = k % first.framesPerRecord;
  const int64_t data = each.start + first.dataOffset;
  frame_place place;
  int64_t recordStart = data + int64_t{record} * first.recordStride;
  if (varying_frames(first)) {
    // The table is indexed by the frame, not by the record, and its positions count from the first
    // record.
    const std::optional<int64_t> table = bytes.value<int64_t>(data + first.positionTable + int64_t{k} * 8);
    if (!table) return std::nullopt;
    recordStart = data + *table;
    // The frame carries its own length at byte 12, and its stamps are looked for after that many
    // bytes.
    const std::optional<uint32_t> length = bytes.value<uint32_t>(recordStart + 12);
    if (!length) return std::nullopt;
    place.image = recordStart;
    place.imagesEnd = recordStart + *length;
    return place;
  }
  // A slot holds one frame of each view, view 0 first. With two views of 1000 and 500 bytes and 4
  // frames to a record, a slot takes 1500 bytes, slot 2 begins at 3000 and the images end at 6000.
  int64_t imagesBytes = 0;
  int64_t slotBytes = 0;
  for (const view_entry& view : each.views) {
    imagesBytes += int64_t{view.framesPerRecord} * view.frameBytes;
    slotBytes += view.frameBytes;
  }
  place.image = recordStart + int64_t{slot} * slotBytes;
  place.imagesEnd = recordStart + imagesBytes;
  return place;
}

frame_stamps stamps_of(record_bytes& bytes, const session& each, int32_t k) {
  frame_stamps stamps;
  const std::optional<frame_place> place = place_of(bytes, each, k);
  if (!place) return stamps;
  const int32_t slot = k % each.views.front().framesPerRecord;
  // An offset of 0 is a real place, directly after the images; that is why none is -1. Slot 2 has
  // its frame stamp 8 bytes further on and its time stamp 16.
  if (each.frameStamps.offset >= 0) {
    stamps.frameStamp = bytes.value<int32_t>(place->imagesEnd + each.frameStamps.offset + int64_t{slot} * 4);
  }
  if (each.timeStamps.offset >= 0) {
    stamps.time = bytes.value<std::array<int32_t, 2>>(place->imagesEnd + each.timeStamps.offset + int64_t{slot} * 8);
  }
  return stamps;
}

// The texts must match those layout_of_pixel_type knows, because save_frame looks the layout up by
// them; a type that gets null here is not saved.
const char* pixel_type_text(int32_t type) {
  switch (type) {
    case ZYRA_PIXELTYPE_MONO8:
      return "MONO8";
    case ZYRA_PIXELTYPE_MONO16:
      return "MONO16";
    case ZYRA_PIXELTYPE_RGB24:
      return "RGB24";
    case ZYRA_PIXELTYPE_RGB48:
      return "RGB48";
    case ZYRA_PIXELTYPE_BGR24:
      return "BGR24";
    case ZYRA_PIXELTYPE_BGR48:
      return "BGR48";
    default:
      return nullptr;
  }
}

std::string pixel_type_name(int32_t type) {
  const char* text = pixel_type_text(type);
  return text != nullptr ? std::string(text) : "pixel type " + std::to_string(type);
}

void print_camera(record_bytes& bytes, const session& each) {
  if (each.camera == 0) {
    std::printf("  camera: not described\n");
    return;
  }
  const int64_t at = each.camera;
  struct text_field {
    const char* label;
    int64_t offset;
    int64_t bytes;
  };
  constexpr std::array<text_field, 5> k_texts{{
      {"", camera_field::model, 64},
      {"id ", camera_field::cameraId, 32},
      {"version ", camera_field::cameraVersion, 16},
      {"module ", camera_field::moduleVersion, 32},
      {"driver ", camera_field::driverVersion, 32},
  }};
  std::string line;
  for (const text_field& field : k_texts) {
    const std::string text = bytes.text(at + field.offset, field.bytes);
    if (text.empty()) continue;
    // The comma goes before each text but the first, so fields left out leave no stray commas.
    line.append(line.empty() ? "" : ", ").append(field.label).append(text);
  }
  std::printf("  camera: %s\n", line.empty() ? "not named" : line.c_str());
  // At most two view records are printed, whatever count the block gives; a count that cannot be
  // read means none.
  const int32_t views = std::min(bytes.value<int32_t>(at + camera_field::views).value_or(0), 2);
  for (int32_t v = 0; v < views; ++v) {
    const int64_t record = at + camera_field::viewRecords + int64_t{v} * camera_field::viewRecordBytes;
    const std::optional<int32_t> binning = bytes.value<int32_t>(record + 8);
    // Each position is stored next to its size, so the print takes the elements in the order 0, 2,
    // 1, 3: stored 8, 640, 16, 480 gives "subarray 8, 16, 640 x 480".
    const std::optional<std::array<uint16_t, 4>> window = bytes.value<std::array<uint16_t, 4>>(record + 16);
    if (!binning || !window) continue;
    std::printf("  view %d: binning %d, subarray %u, %u, %u x %u\n", v, *binning, (*window)[0], (*window)[2],
                (*window)[1], (*window)[3]);
  }
}

// Each frame's stamps, then the gaps in their numbers: frames the camera numbered that the record
// does not hold.
void print_frames(record_bytes& bytes, const session& each, int32_t firstFrame) {
  // The last stamp that could be read. A frame without one leaves it alone, so the next stamp is
  // compared across that frame.
  std::optional<int32_t> previous;
  // Stays false while no stamp other than 0 is met.
  bool numbered = false;
  std::vector<std::string> gaps;
  for (int32_t k = 0; k < frames_of(each); ++k) {
    const frame_stamps stamps = stamps_of(bytes, each, k);
    // Numbered through the whole file, as the frame number in the request is.
    std::printf("  frame %d:", firstFrame + k);
    if (stamps.frameStamp) std::printf(" frame stamp %d", *stamps.frameStamp);
    // The microseconds are padded to six digits, since 12 s and 345 us must read 12.000345, not
    // 12.345.
    if (stamps.time) std::printf(" time stamp %d.%06d s", (*stamps.time)[0], (*stamps.time)[1]);
    if (!stamps.frameStamp && !stamps.time) std::printf(" no stamps");
    std::printf("\n");
    if (stamps.frameStamp && *stamps.frameStamp != 0) numbered = true;
    // After 7 comes 10: 10 > 8, and 10 - 7 - 1 = 2 are missing. A stamp that repeats or goes back
    // is listed below without a count.
    if (stamps.frameStamp && previous && *stamps.frameStamp > *previous + 1) {
      const int64_t missing = int64_t{*stamps.frameStamp} - *previous - 1;
      gaps.push_back("after frame stamp " + std::to_string(*previous) + ", " + std::to_string(missing) +
                     " missing before " + std::to_string(*stamps.frameStamp));
    } else if (stamps.frameStamp && previous && *stamps.frameStamp <= *previous) {
      gaps.push_back("frame stamp " + std::to_string(*stamps.frameStamp) + " follows " + std::to_string(*previous));
    }
    if (stamps.frameStamp) previous = stamps.frameStamp;
  }
  // The order of the cases matters: without stamps the list is empty too and would read as "none".
  // A single frame stamped 0 does end at "none", as one frame shows nothing about numbering.
  if (each.frameStamps.offset < 0) {
    std::printf("  gaps: not known, the frames carry no frame stamps\n");
  } else if (!numbered && frames_of(each) > 1) {
    std::printf("  gaps: not known, every frame stamp is 0: the camera numbers no frames\n");
    // Each 0 after the first was listed as following 0; those lines would say nothing about lost
    // frames.
    gaps.clear();
  } else if (gaps.empty()) {
    std::printf("  gaps: none\n");
  }
  for (const std::string& gap : gaps) std::printf("  gap: %s\n", gap.c_str());
}

// Saves frame `k` of the session, view 0, as a picture.
int save_frame(record_bytes& bytes, const session& each, int32_t k, const request& asked) {
  // `k` counts within this session, while the messages name asked.frame, the number the user gave.
  const view_entry& view = each.views.front();
  const char* typeText = pixel_type_text(view.pixelType);
  const std::optional<pixel_layout> layout = typeText != nullptr ? layout_of_pixel_type(typeText) : std::nullopt;
  // Frames with either of the data form's 0x300 bits set are refused as well; & binds tighter than
  // ||, so the mask is applied first.
  if (!layout || varying_frames(view) || view.dataForm & 0x300) {
    std::fprintf(stderr,
                 "zyra-capture: %s: frames of %s are not saved as a picture; MONO8, MONO16, RGB and BGR frames "
                 "are\n",
                 asked.out.c_str(), varying_frames(view) ? "varying size" : pixel_type_name(view.pixelType).c_str());
    return k_exitFailure;
  }
  const std::optional<frame_place> place = place_of(bytes, each, k);
  std::vector<uint8_t> pixels(static_cast<std::size_t>(std::max(view.frameBytes, 0)));
  if (!place || !bytes.read(place->image, pixels.data(), static_cast<int64_t>(pixels.size()))) {
    std::fprintf(stderr, "zyra-capture: %s: frame %d lies past the end of the file; the file is cut short\n",
                 asked.record.c_str(), asked.frame);
    return k_exitFailure;
  }
  zyraframe frame{};
  // The frame only borrows the bytes, so `pixels` has to live until write_picture has returned.
  frame.data = pixels.data();
  frame.width = view.width;
  frame.height = view.height;
  frame.rowBytes = view.rowBytes;
  frame.pixelType = view.pixelType;
  // The record keeps no bit depth a picture needs; the picture's maximum follows its samples.
  const auto written = write_picture(asked.out, frame, *layout, 8 * layout->sampleBytes);
  if (const std::string* failure = std::get_if<std::string>(&written)) {
    std::fprintf(stderr, "zyra-capture: %s\n", failure->c_str());
    return k_exitFailure;
  }
  // The depth passed was 8 or 16 bits, so the maximum is 255 for one-byte samples and 65535 for
  // two-byte ones.
  const written_picture& picture = std::get<written_picture>(written);
  std::printf("%s: %s of frame %d, %d x %d pixels, maximum %d, %s bytes\n", asked.out.c_str(), picture.kind,
              asked.frame, view.width, view.height, picture.maxValue, std::to_string(picture.bytes).c_str());
  return 0;
}

}  // namespace

// A record that was not closed, or that holds no session, still ends with 0. Failure is for a file
// that does not open or is no record, and for an asked frame that is not there or cannot be saved.
int show_record(const request& asked) {
  record_bytes bytes(asked.record);
  if (!bytes.is_open()) {
    std::fprintf(stderr, "zyra-capture: cannot open %s; is the name right?\n", asked.record.c_str());
    return k_exitFailure;
  }
  std::array<char, 8> signature{};
  const std::optional<int64_t> headerSize = bytes.value<int64_t>(file_field::headerSize);
  // The header's size is needed as well as the signature, because the first session begins where
  // the header ends.
  if (!bytes.read(0, signature.data(), signature.size()) || signature != k_signature || !headerSize ||
      *headerSize <= 0) {
    std::fprintf(stderr, "zyra-capture: %s is not a record file: it does not begin with \"ZYIMG\"\n",
                 asked.record.c_str());
    return k_exitFailure;
  }
  const int32_t version = bytes.value<int32_t>(file_field::version).value_or(0);
  const int32_t counted = bytes.value<int32_t>(file_field::sessionCount).value_or(0);
  const bool closed = bytes.value<int64_t>(file_field::fileMetaPos).value_or(0) != 0;
  std::vector<session> sessions;
  // Each session begins where the one before it ends: after a header of 100 bytes, sessions of
  // 1000 and 500 bytes begin at 100 and 1100, and the next is looked for at 1600. The first place
  // that holds no readable session ends the walk, and the sessions before it are kept.
  for (int64_t at = *headerSize; at < bytes.size();) {
    std::optional<session> each = read_session(bytes, at);
    if (!each) break;
    at += each->size;
    sessions.push_back(std::move(*each));
  }
  int32_t total = 0;
  for (const session& each : sessions) total += frames_of(each);
  std::printf("%s: record file version 0x%08X, %d session%s, %d frame%s, %s\n", asked.record.c_str(),
              static_cast<uint32_t>(version), static_cast<int>(sessions.size()), sessions.size() == 1 ? "" : "s", total,
              total == 1 ? "" : "s", closed ? "closed" : "not closed");
  if (!closed) {
    std::printf(
        "not closed: the program that wrote it ended before closing it, or still writes it; a session "
        "that was still recording then cannot be read\n");
  }
  // Said for a closed file alone; for one not closed, the message above already gives a reason.
  if (sessions.empty() && closed) {
    std::printf("no session: no frame was recorded, or the disk was full when recording began\n");
  }
  int32_t firstFrame = 0;
  for (std::size_t s = 0; s < sessions.size(); ++s) {
    const session& each = sessions[s];
    const view_entry& view = each.views.front();
    // Sessions beyond the header's count are printed but marked: with a count of 1 and two
    // sessions found, session 1 gets the note.
    std::printf("session %d: %d frame%s of %d x %d pixels, %s, %d view%s%s\n", static_cast<int>(s), frames_of(each),
                frames_of(each) == 1 ? "" : "s", view.width, view.height, pixel_type_name(view.pixelType).c_str(),
                static_cast<int>(each.views.size()), each.views.size() == 1 ? "" : "s",
                static_cast<int32_t>(s) >= counted ? "; stopped and not completed, its metadata not written" : "");
    print_camera(bytes, each);
    print_frames(bytes, each, firstFrame);
    firstFrame += frames_of(each);
  }
  // A negative number means that no frame is to be saved.
  if (asked.frame < 0) return 0;
  // Frame numbers run on from session to session. With sessions of 5 and 3 frames, frame 6 is past
  // the first, and 6 - 5 = 1 makes it frame 1 of the second.
  int32_t k = asked.frame;
  for (const session& each : sessions) {
    if (k < frames_of(each)) return save_frame(bytes, each, k, asked);
    k -= frames_of(each);
  }
  std::fprintf(stderr, "zyra-capture: %s holds %d frame%s, numbered 0 to %d; there is no frame %d\n",
               asked.record.c_str(), total, total == 1 ? "" : "s", total - 1, asked.frame);
  return k_exitFailure;
}

}  // namespace zyra::capture

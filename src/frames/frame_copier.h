// The frame copier: every captured frame reaches the host through it. It copies a window of a
// source frame into a destination and converts on the way: the two halves of split-readout sensors
// put in order, flips and quarter turns, 12-bit packed samples unpacked through lookup tables,
// samples mapped to 8-bit display values, a 3x3 filter with offset and gain, resampling through a
// coordinate table, and run-length coded frames decoded. Each view has one copier, and so has each
// record reader.
//
// Settings (geometry, tables, filter, resampling tables, workers) change between copies, at buffer
// attachment or when a caller hands in a table setting. The copy worker and host threads may copy
// through one copier at once: what varies per copy (the processing and the edge flags) travels with
// each call, copies read the tables under a shared lock that a rebuild takes alone, and only one
// copy at a time uses the worker pool; another runs on its own thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <vector>

#include "base/flags.h"
#include "base/result.h"
#include "base/sync_objects.h"
#include "base/worker_thread.h"
#include "frames/copy_kernels.h"
#include "frames/reduced_block.h"

namespace zyra {

// IMAGE PIXEL TYPE codes of the source samples.
enum class pixel_kind : int32_t {
  mono8 = 1,
  mono16 = 2,
  mono12 = 3,   // 12-bit packed, 3 bytes per 2 pixels
  mono12p = 5,  // the same, another packing
  rgb24 = 33,   // colour: three samples a pixel, copied as they are
  rgb48 = 34,
  bgr24 = 41,
  bgr48 = 42,
};

// The frame geometry handed over at buffer attachment, 28 bytes as the driver fills it.
struct copy_geometry {
  int32_t size = 0;  // at least 28
  int32_t driver_word_a = 0;
  int32_t frame_width = 0;
  int32_t frame_height = 0;  // the height the split arrangements count in
  int32_t transfer_row_bytes = 0;
  int32_t driver_word_b = 0;
  int32_t pixel_kind = 0;  // a `pixel_kind` code
};
static_assert(sizeof(copy_geometry) == 28);

// The frame-data form, the flag word of every copy.
inline constexpr uint32_t form_path_mask = 0x7;
enum class frame_path : uint32_t {
  plain = 1,     // samples as they are
  packed12 = 2,  // 12-bit packed samples to unpack
  reduced = 4,   // a run-length coded "VTRI" block
};
inline constexpr uint32_t form_unpack_mask = 0x300;
enum class unpack_mode : uint32_t {
  none = 0,
  two_half = 0x100,  // each group holds a pixel of the left half and one of the right
  mono12 = 0x200,    // the only mode that may filter
  mono12p = 0x300,
};
inline constexpr uint32_t form_orientation_mask = 0x70000;
inline constexpr uint32_t form_orientation_shift = 16;
inline constexpr uint32_t form_reversed = 0x20000;  // a frame read out bottom-up: a vertical flip
inline constexpr uint32_t form_display_mask = 0x300000;
enum class display_mode : uint32_t { none = 0, grey8 = 0x100000, grey24 = 0x200000 };
inline constexpr uint32_t form_split_mask = 0x70000000;
inline constexpr uint32_t form_split_shift = 28;

constexpr uint32_t form_path(uint32_t form) { return form & form_path_mask; }
constexpr unpack_mode form_unpack(uint32_t form) { return static_cast<unpack_mode>(form & form_unpack_mask); }
constexpr orientation form_orientation(uint32_t form) {
  return static_cast<orientation>((form & form_orientation_mask) >> form_orientation_shift);
}
constexpr display_mode form_display(uint32_t form) { return static_cast<display_mode>(form & form_display_mask); }
constexpr uint32_t form_split(uint32_t form) { return (form & form_split_mask) >> form_split_shift; }

// What a copy does besides converting; set by the caller for one copy.
enum class copy_processing : uint32_t {
  none = 0,
  filter = 1,  // the 3x3 filter
  remap = 2,   // resampling through the coordinate table
};

struct copy_options {
  copy_processing processing = copy_processing::none;
  flags<window_edge> edges;  // window edges with real neighbours in the source
};

// A table setting: a ramp from the input range onto the output range.
enum class lut_flag : uint32_t {
  input_low = 0x1,  // which of the four values the setting changes
  input_high = 0x2,
  output_low = 0x4,
  output_high = 0x8,
  on = 0x80000000,
};
ZYRA_FLAG_ENUM(lut_flag)
inline constexpr uint32_t lut_value_mask = 0xF;
inline constexpr uint32_t lut_packing_mask = 0x70000000;

struct lut_setting {
  uint32_t flags = 0;  // lut_flag bits and a `packing`
  int32_t input_low = 0;
  int32_t input_high = 0;
  int32_t output_low = 0;
  int32_t output_high = 0;
};

// The ramp of a table: output low below the input range, the scaled input inside it, output high
// above it. Only entries 0 to 65,535 exist.
void fill_ramp(std::span<uint16_t, 65536> table, const lut_setting& setting);

// The coordinate tables a driver fills for resampling: four weights an output pixel, row by row,
// and per output column a source index per output row.
struct remap_tables {
  std::span<double> weights;
  std::span<int32_t* const> columns;
};

class framecopier;

// One worker of the copier's pool: it unpacks its share of a window's rows when woken.
class qthreadcopyimage : public qThread {
 public:
  qthreadcopyimage();
  ~qthreadcopyimage() override;

  bool start() override;
  bool stop(bool* forced, bool allow_termination) override;
  bool started() const { return m_started; }

  // Runs rows first_row to end_row - 1 of `plan` on the worker; `wait_done` waits for the end.
  bool copy_rows(const copy_engine& engine, const copy_plan& plan, int32_t first_row, int32_t end_row);
  bool wait_done();

 protected:
  bool on_event(int32_t index) override;

 private:
  syncEvent m_done;
  bool m_started = false;
  const copy_engine* m_engine = nullptr;
  const copy_plan* m_plan = nullptr;
  int32_t m_firstRow = 0;
  int32_t m_endRow = 0;
};

class framecopier {
 public:
  static constexpr int32_t worker_count = 4;
  static constexpr int32_t least_rows_for_workers = 17;
  static constexpr int32_t filter_size = 3;

  framecopier();
  ~framecopier();
  framecopier(const framecopier&) = delete;
  framecopier& operator=(const framecopier&) = delete;

  // ZYRAERR_INVALIDPARAM for a record whose size field is below 28.
  result set_geometry(const copy_geometry& geometry);
  const copy_geometry& geometry() const { return m_geometry; }
  // From now on large windows are unpacked by the pool.
  void start_workers();
  bool workers_on() const { return m_workersOn; }

  // The sample tables for unpacking; rebuilt only when the setting changes.
  result build_lut(const lut_setting& setting);
  // The display table (the low byte of an entry is the display value); rebuilt only on a change.
  result build_display_lut(const lut_setting& setting);
  bool lut_on() const { return m_lutOn; }
  bool display_lut_on() const { return m_displayLutOn; }

  // `kernel` holds size x size weights row by row, or is empty for the plain sum.
  void set_filter(int32_t size, std::span<const double> kernel, int32_t offset, double gain);
  // Sizes and zeroes the resampling tables and hands them to the caller to fill. The three
  // parameters are the driver's, kept with the tables.
  result alloc_remap(int32_t columns, int32_t rows, std::array<int32_t, 3> parameters, remap_tables& tables);
  std::array<int32_t, 3> remap_parameters() const { return m_remapParameters; }
  // Alignment of the row table in run-length coded frames; 0 for none.
  void set_row_table_alignment(int32_t alignment) { m_rowTableAlignment = alignment; }

  // Copies or decodes a window of `source`. The whole source buffer is given, so that a tagged
  // block is held against its real size.
  result copy_frame(uint8_t* destination, int32_t destination_row_bytes, std::span<const uint8_t> source,
                    int32_t source_row_bytes, uint32_t form, const copy_window& window, copy_options options = {});
  // The window of a frame in plain or packed samples; a combination the copier does not convert
  // copies nothing.
  void copy_region(uint32_t form, uint8_t* destination, int32_t destination_row_bytes, const uint8_t* source,
                   int32_t source_row_bytes, const copy_window& window, copy_options options = {});
  // The bytes `copy_region`, or the decoder for a run-length coded form, writes into each row of
  // the destination for a window `width` pixels wide: the bound a caller's row bytes must keep.
  int64_t written_row_bytes(uint32_t form, int32_t width, copy_options options = {}) const;
  // For frames that arrive in pieces: `chunk` holds the frame's bytes from `chunk_offset` on, and
  // its part inside the window is copied as the whole frame's copy would have placed it.
  result copy_chunk(uint8_t* destination, int32_t destination_row_bytes, const uint8_t* frame, int32_t source_row_bytes,
                    uint32_t form, const copy_window& window, std::span<const uint8_t> chunk, int64_t chunk_offset);
  // A run-length coded block's window into 16-bit samples.
  result decode_rle(uint32_t form, uint8_t* destination, int32_t destination_row_bytes, std::span<const uint8_t> block,
                    const copy_window& window);
  // The device stamps that a block may carry at its end.
  result read_trailer(std::span<const uint8_t> block, reduced_block_trailer& trailer);

  // The loops in use; tests and benchmarks compare one set with another.
  void use_engine(const copy_engine& engine) { m_engine = &engine; }
  const copy_engine& engine() const { return *m_engine; }

 private:
  using table = std::array<uint16_t, 65536>;

  // One call of `copy_region`, as its steps pass it on.
  struct region_copy {
    uint32_t form;
    uint8_t* destination;
    int32_t destination_row_bytes;
    const uint8_t* source;
    int32_t source_row_bytes;
    copy_window window;
    copy_options options;
  };
  void copy_plain_samples(const region_copy& copy);
  void copy_packed_samples(const region_copy& copy);
  bool plan_conversion(const region_copy& copy, copy_plan& plan) const;
  bool plan_source(uint32_t form, copy_plan& plan) const;
  void convert_window(const region_copy& copy, bool may_share);
  void convert(const copy_plan& plan, bool may_share);
  void filter_window(const region_copy& copy);
  void remap_window(const region_copy& copy);
  void copy_packed_bytes(const region_copy& copy);
  void copy_colour_pixels(const region_copy& copy, int32_t pixel_bytes);
  bool sample_bytes(int32_t& bytes) const;
  bool colour_pixel_bytes(int32_t& bytes) const;
  bool is_packed_kind() const;
  void rebuild_sample_tables(const lut_setting& setting);
  bool tables_are_direct() const;

  copy_geometry m_geometry;
  const copy_engine* m_engine;

  // Copies read the tables and the filter and resampling settings under a shared lock; changing
  // them takes it alone.
  mutable std::shared_mutex m_settingsMutex;
  std::unique_ptr<table> m_evenTable;
  std::unique_ptr<table> m_oddTable;
  bool m_lutOn = false;
  bool m_lutBuilt = false;
  uint32_t m_packing = 0;       // of the last setting
  uint32_t m_tablePacking = 0;  // that the tables were built for
  lut_setting m_lutCache;
  packing m_directPacking = packing::none;  // the tables are the identity of this packing
  std::unique_ptr<table> m_displayTable;
  std::unique_ptr<std::array<uint8_t, 65536>> m_displayBytes;  // its low bytes, half the cache
  bool m_displayLutOn = false;
  lut_setting m_displayCache;

  int32_t m_kernelSize = 0;
  bool m_hasKernel = false;
  std::array<double, 25> m_kernel{};
  int32_t m_offset = 0;
  double m_gain = 0.0;

  std::vector<double> m_remapWeights;
  std::vector<int32_t> m_remapCoordinates;
  std::vector<int32_t*> m_remapColumns;
  int32_t m_remapWidth = 0;
  int32_t m_remapHeight = 0;
  std::array<int32_t, 3> m_remapParameters{};
  bool m_remapOn = false;

  std::atomic<int32_t> m_rowTableAlignment = 0;

  std::atomic<bool> m_workersOn = false;
  std::mutex m_poolMutex;  // one copy at a time hands rows to the workers
  std::array<std::unique_ptr<qthreadcopyimage>, worker_count> m_workers;
};

// A buffer for converted frames that the camera object hands out: rows rounded up to 4 bytes,
// grown when a larger frame comes, and locked while a reader holds it.
class lockedbuf {
 public:
  lockedbuf();
  ~lockedbuf();
  lockedbuf(const lockedbuf&) = delete;
  lockedbuf& operator=(const lockedbuf&) = delete;

  // False when a larger block could not be allocated.
  bool resize(int32_t width, int32_t height, int32_t bits);
  // The data, with the buffer locked; null (and unlocked) while there is none.
  uint8_t* lock();
  void unlock();
  void free();

  int32_t row_bytes() const { return m_rowBytes; }
  int64_t size() const { return m_size; }
  int64_t capacity() const { return m_capacity; }

 private:
  std::unique_ptr<uint8_t[]> m_data;
  int64_t m_capacity = 0;
  int32_t m_rowBytes = 0;
  int64_t m_size = 0;
  syncMutex m_mutex;
};

}  // namespace zyra

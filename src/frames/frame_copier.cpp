/*
 * Copies a window of a frame into a caller's buffer, converting samples through ramps, a display
 * table, a filter, resampling or 12-bit unpacking. Setters store the geometry, tables and weights
 * under an exclusive settings lock. A copy holds that lock shared, picks its route from the form
 * and options, and gives the copy engine a plan pointing into those tables. Tall packed windows
 * may be split among worker threads, which finish before the plan and lock go away. Run-length
 * reduced frames take a separate decoding route, and frames arriving in pieces are converted chunk
 * by chunk.
 */
#include "frames/frame_copier.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/vector_stores.h"
#include "frames/frame_layout.h"
#include "platform/handle.h"

namespace zyra {
namespace {

// One entry for each value a 16-bit word can take, so a lookup by uint16_t needs no range check.
constexpr int32_t table_entries = 65536;
constexpr int32_t twelve_bit_values = 4096;

bool lut_setting_on(const lut_setting& setting) { return setting.flags & static_cast<uint32_t>(lut_flag::on); }

// True when a value whose bit the setting carries differs from the cached one.
bool lut_values_change(const lut_setting& setting, const lut_setting& cached) {
  const uint32_t bits = setting.flags;
  return ((bits & static_cast<uint32_t>(lut_flag::input_low)) && setting.input_low != cached.input_low) ||
         ((bits & static_cast<uint32_t>(lut_flag::input_high)) && setting.input_high != cached.input_high) ||
         ((bits & static_cast<uint32_t>(lut_flag::output_low)) && setting.output_low != cached.output_low) ||
         ((bits & static_cast<uint32_t>(lut_flag::output_high)) && setting.output_high != cached.output_high);
}

// Only values whose bit is set are taken over; the others keep what an earlier setting left. This
// mirrors lut_values_change, which compares the same carried values, so repeating a setting causes
// no rebuild.
void cache_lut_values(const lut_setting& setting, lut_setting& cached) {
  const uint32_t bits = setting.flags;
  if (bits & static_cast<uint32_t>(lut_flag::input_low)) cached.input_low = setting.input_low;
  if (bits & static_cast<uint32_t>(lut_flag::input_high)) cached.input_high = setting.input_high;
  if (bits & static_cast<uint32_t>(lut_flag::output_low)) cached.output_low = setting.output_low;
  if (bits & static_cast<uint32_t>(lut_flag::output_high)) cached.output_high = setting.output_high;
}

// The low 16 bits of a ramp value; one beyond 64 bits is held at the nearest end first.
uint16_t ramp_entry(double value) {
  // The limit lies just under 2^63 (about 9.22e18), so the cast to int64_t stays defined. The
  // narrowing then wraps: 65541 becomes 5 and -1 becomes 65535.
  constexpr double limit = 9.2e18;
  const double whole = std::clamp(std::trunc(value), -limit, limit);
  return static_cast<uint16_t>(static_cast<int64_t>(whole));
}

// The index into the 12-bit ramp that a packed table entry stands for, by packing, for the
// little-endian source word w read at byte 0 (even pixel) or byte 1 (odd pixel) of a group.
uint32_t even_index(uint32_t packing_bits, uint32_t w) {
  // Here the first byte holds the low eight bits and the second byte's low nibble the high four: w
  // = 0x7ABC gives 0xABC.
  if (packing_bits == static_cast<uint32_t>(packing::low_first) ||
      packing_bits == static_cast<uint32_t>(packing::split_odd))
    return w & 0xFFF;
  // Otherwise the first byte holds the high eight bits and the second byte's low nibble the low
  // four: w = 0x7CAB gives 0xAB * 16 + 0xC = 0xABC.
  return (w & 0xFF) * 16 + ((w >> 8) & 0xF);
}
uint32_t odd_index(uint32_t packing_bits, uint32_t w) {
  // The high nibble of the group's middle byte is the top of the value and the last byte the rest:
  // w = 0xBCA7 gives 0xA * 256 + 0xBC = 0xABC. The integer division by 16 must come before the
  // multiplication, as it drops the nibble that belongs to the even pixel.
  if (packing_bits == static_cast<uint32_t>(packing::split_odd)) return (w & 0xFF) / 16 * 256 + (w >> 8);
  // The shift drops the low nibble, which belongs to the even pixel: w = 0xABC7 gives 0xABC.
  return (w >> 4) & 0xFFF;
}

// Which named packing a setting's bits are; every other non-zero value reads as high_first.
packing packing_of(uint32_t packing_bits) {
  switch (packing_bits) {
    case 0:
      return packing::none;
    case static_cast<uint32_t>(packing::low_first):
      return packing::low_first;
    case static_cast<uint32_t>(packing::split_odd):
      return packing::split_odd;
    // This must agree with even_index and odd_index, whose fallback branches also treat unnamed
    // bits as high_first.
    default:
      return packing::high_first;
  }
}

}  // namespace

// Fills a straight ramp between the input limits and holds the output limits outside them. With
// the input low above the input high the middle branch is never reached, so a zero divisor in the
// slope does no harm to the entries.
void fill_ramp(std::span<uint16_t, 65536> table, const lut_setting& setting) {
  // Widening to 64 bits keeps the differences and the added one from overflowing for 32-bit
  // limits.
  const int64_t in_low = setting.input_low;
  const int64_t in_high = setting.input_high;
  const int64_t out_low = setting.output_low;
  const int64_t out_high = setting.output_high;
  // Both ends of each range are counted, hence the added ones. Input 0 to 4095 with output 0 to
  // 255 gives 256 / 4096 = 0.0625: entry 16 becomes 1, and entry 4095 is 255.9375, cut to 255.
  const double slope = static_cast<double>(out_high - out_low + 1) / static_cast<double>(in_high - in_low + 1);
  for (int64_t i = 0; i < table_entries; ++i) {
    if (i < in_low)
      table[i] = static_cast<uint16_t>(out_low);
    else if (i <= in_high)
      table[i] = ramp_entry(std::trunc(slope * static_cast<double>(i - in_low)) + static_cast<double>(out_low));
    else
      table[i] = static_cast<uint16_t>(out_high);
  }
}

// ---- Workers ----

qthreadcopyimage::qthreadcopyimage() : qThread(1) {
  set_name("qthreadcopyimage");
  m_done.create();
}

// The thread has to end here and not in the base destructor: on_event uses members of this class,
// and those are gone by the time the base destructor runs.
qthreadcopyimage::~qthreadcopyimage() {
  bool forced = false;
  if (m_started) stop(&forced, true);
}

bool qthreadcopyimage::start() {
  if (!qThread::start()) return false;
  // Set only once the thread has really started, so a failed start is not stopped later and can be
  // tried again.
  m_started = true;
  set_priority(qthread_priority::time_critical);
  return true;
}

bool qthreadcopyimage::stop(bool* forced, bool allow_termination) {
  // Cleared before the base class stops the thread, whatever the outcome, so the destructor does
  // not stop it a second time.
  m_started = false;
  return qThread::stop(forced, allow_termination);
}

// Hands one band of rows to the thread and returns at once. The engine and plan are kept by
// pointer, so both must outlive the matching wait_done, and a second job must not be given before
// then because it would overwrite these fields.
bool qthreadcopyimage::copy_rows(const copy_engine& engine, const copy_plan& plan, int32_t first_row, int32_t end_row) {
  m_engine = &engine;
  m_plan = &plan;
  m_firstRow = first_row;
  m_endRow = end_row;
  // The signal comes last, since the thread may read the fields as soon as it wakes. A false
  // result means no job was handed over, and the caller must neither wait nor count on the rows
  // being converted.
  return signal(0);
}

// Waits without a time limit, so it belongs only after a copy_rows that returned true; otherwise
// nothing is due to set the event.
bool qthreadcopyimage::wait_done() { return m_done.wait(platform::wait_infinite) == sync_wait::done; }

bool qthreadcopyimage::on_event(int32_t index) {
  if (index != 0) return true;
  m_engine->convert_rows(*m_plan, m_firstRow, m_endRow);
  // Set after the conversion, as the waiting copy takes it to mean that the rows are written and
  // the plan is no longer read.
  m_done.set();
  return true;
}

// ---- Settings ----

framecopier::framecopier() : m_engine(&best_copy_engine()) {
  for (auto& worker : m_workers) worker = std::make_unique<qthreadcopyimage>();
}

framecopier::~framecopier() {
  for (auto& worker : m_workers) {
    bool forced = false;
    if (worker->started()) worker->stop(&forced, true);
  }
}

result framecopier::set_geometry(const copy_geometry& geometry) {
  // The caller states the size of its structure, and one smaller than this layout is refused
  // before the stored geometry changes.
  if (geometry.size < static_cast<int32_t>(sizeof(copy_geometry))) return ZYRAERR_INVALIDPARAM;
  // The exclusive lock waits for running copies to finish, so a copy sees one geometry from
  // beginning to end.
  std::unique_lock lock(m_settingsMutex);
  m_geometry = geometry;
  return ZYRA_OK;
}

// May be called again: threads already running are left alone and the others are tried once more.
// A failed start is not reported, because convert uses the pool only when all workers are started.
void framecopier::start_workers() {
  std::lock_guard pool(m_poolMutex);
  m_workersOn = true;
  for (auto& worker : m_workers)
    if (!worker->started()) worker->start();
}

result framecopier::build_lut(const lut_setting& setting) {
  std::unique_lock lock(m_settingsMutex);
  const uint32_t packing_bits = setting.flags & lut_packing_mask;
  // The packing is taken over even when the table is switched off, and plan_source reads it as the
  // current one. m_tablePacking separately remembers which packing the tables were built for.
  m_packing = packing_bits;
  if (!lut_setting_on(setting)) {
    // The tables and cached values stay, so switching on again with the same values and packing
    // needs no rebuild.
    m_lutOn = false;
    return ZYRA_OK;
  }
  try {
    if (!m_evenTable) m_evenTable = std::make_unique<table>();
    // The odd table is needed only for packed data, where the two pixels of a three-byte group
    // place their bits differently. Plain use gets by with the even table.
    if (packing_bits != 0 && !m_oddTable) m_oddTable = std::make_unique<table>();
  } catch (const std::bad_alloc&) {
    m_lutOn = false;
    return ZYRAERR_NOMEMORY;
  }
  // A new packing alone changes every entry, so it counts as a change of the setting.
  if (!m_lutBuilt || packing_bits != m_tablePacking || lut_values_change(setting, m_lutCache)) {
    // The cache, table packing and built flag change together with the tables, under the exclusive
    // lock; if they disagreed, a later call could skip a rebuild that is needed.
    cache_lut_values(setting, m_lutCache);
    rebuild_sample_tables(setting);
    m_tablePacking = packing_bits;
    m_lutBuilt = true;
  }
  m_lutOn = true;
  return ZYRA_OK;
}

// Turns the plain ramp into tables indexed directly by a 16-bit word from a packed group, so
// unpacking and ramp lookup become one read. It relies on build_lut having set m_packing and
// allocated the odd table for a non-zero packing.
void framecopier::rebuild_sample_tables(const lut_setting& setting) {
  fill_ramp(*m_evenTable, setting);
  // Reset before the early return, so a direct packing from earlier tables cannot survive a
  // rebuild.
  m_directPacking = packing::none;
  if (m_packing == 0) return;
  // Every packed index is a 12-bit value, so the ramp's first 4,096 entries are all it reads.
  std::array<uint16_t, twelve_bit_values> ramp;
  // The copy is needed because the loop below overwrites the even table in place while still
  // looking up ramp values.
  std::copy_n(m_evenTable->begin(), ramp.size(), ramp.begin());
  for (uint32_t w = 0; w < table_entries; ++w) {
    (*m_evenTable)[w] = ramp[even_index(m_packing, w)];
    (*m_oddTable)[w] = ramp[odd_index(m_packing, w)];
  }
  // When the ramp maps every 12-bit value to itself, the tables do nothing but unpack. The packing
  // is then recorded so that plan_source can tell the engine so; input and output both 0 to 4095
  // give this case, with a slope of 1.
  bool identity = true;
  for (int32_t i = 0; i < twelve_bit_values && identity; ++i) identity = ramp[i] == i;
  if (identity) m_directPacking = packing_of(m_packing);
}

result framecopier::build_display_lut(const lut_setting& setting) {
  std::unique_lock lock(m_settingsMutex);
  if (!lut_setting_on(setting)) {
    m_displayLutOn = false;
    return ZYRA_OK;
  }
  // A missing table marks the first build, when no cached values can stand for its contents.
  const bool first = !m_displayTable;
  if (first) {
    try {
      // The bytes are first held in a local, so the two members appear together or not at all. If
      // the second allocation throws, m_displayTable stays null and the next call counts as the
      // first again.
      auto bytes = std::make_unique<std::array<uint8_t, table_entries>>();
      m_displayTable = std::make_unique<table>();
      m_displayBytes = std::move(bytes);
    } catch (const std::bad_alloc&) {
      m_displayTable.reset();
      return ZYRAERR_NOMEMORY;
    }
  }
  if (first || lut_values_change(setting, m_displayCache)) {
    cache_lut_values(setting, m_displayCache);
    fill_ramp(*m_displayTable, setting);
    // Copies read only this byte table. Each byte keeps the low eight bits of its ramp entry, so
    // an output limit above 255 wraps: 300 becomes 44.
    std::transform(m_displayTable->begin(), m_displayTable->end(), m_displayBytes->begin(),
                   [](uint16_t entry) { return static_cast<uint8_t>(entry); });
  }
  m_displayLutOn = true;
  return ZYRA_OK;
}

// Any size is stored, but the filter routes copy nothing unless it equals filter_size. An empty
// kernel clears m_hasKernel and leaves the old weights in place.
void framecopier::set_filter(int32_t size, std::span<const double> kernel, int32_t offset, double gain) {
  std::unique_lock lock(m_settingsMutex);
  m_kernelSize = size;
  m_hasKernel = !kernel.empty();
  // The number copied is the least of size squared, the room in m_kernel and the length of the
  // span; weights beyond it keep their old values. Widening before the multiplication keeps a
  // large size from overflowing.
  const size_t weights = size > 0 ? std::min<size_t>(static_cast<size_t>(size) * size, m_kernel.size()) : 0;
  if (m_hasKernel) std::copy_n(kernel.begin(), std::min(weights, kernel.size()), m_kernel.begin());
  m_offset = offset;
  m_gain = gain;
}

// Gives the caller zeroed tables to fill, with four weights and one coordinate per pixel. The
// spans point into this object's own storage, so they are valid only until the next call, which
// clears or replaces it.
result framecopier::alloc_remap(int32_t columns, int32_t rows, std::array<int32_t, 3> parameters,
                                remap_tables& tables) {
  if (columns <= 0 || rows <= 0) return ZYRAERR_INVALIDPARAM;
  std::unique_lock lock(m_settingsMutex);
  const size_t pixels = static_cast<size_t>(columns) * static_cast<size_t>(rows);
  try {
    m_remapWeights.assign(4 * pixels, 0.0);
    m_remapCoordinates.assign(pixels, 0);
    m_remapColumns.resize(static_cast<size_t>(columns));
  } catch (const std::bad_alloc&) {
    // Some of the vectors may already have changed size, so resampling is switched off instead of
    // running with tables that do not match.
    m_remapOn = false;
    return ZYRAERR_NOMEMORY;
  }
  // Coordinates are stored column by column, and each pointer marks the start of a column. With
  // 480 rows, column 2 starts at entry 960 and its row 5 is entry 965.
  for (int32_t k = 0; k < columns; ++k) m_remapColumns[k] = m_remapCoordinates.data() + int64_t{k} * rows;
  m_remapWidth = columns;
  m_remapHeight = rows;
  m_remapParameters = parameters;
  m_remapOn = true;
  tables.weights = std::span<double>(m_remapWeights);
  tables.columns = std::span<int32_t* const>(m_remapColumns.data(), m_remapColumns.size());
  return ZYRA_OK;
}

// ---- Copies ----

bool framecopier::is_packed_kind() const {
  return m_geometry.pixel_kind == static_cast<int32_t>(pixel_kind::mono12) ||
         m_geometry.pixel_kind == static_cast<int32_t>(pixel_kind::mono12p);
}

// Returns false and leaves the argument untouched for kinds that are not colour. This test,
// sample_bytes and is_packed_kind accept separate kinds, and the copy routes rely on that to
// choose between them.
bool framecopier::colour_pixel_bytes(int32_t& bytes) const {
  switch (static_cast<pixel_kind>(m_geometry.pixel_kind)) {
    case pixel_kind::rgb24:
    case pixel_kind::bgr24:
      bytes = 3;
      return true;
    case pixel_kind::rgb48:
    case pixel_kind::bgr48:
      bytes = 6;
      return true;
    default:
      return false;
  }
}

bool framecopier::sample_bytes(int32_t& bytes) const {
  switch (static_cast<pixel_kind>(m_geometry.pixel_kind)) {
    case pixel_kind::mono8:
      bytes = 1;
      return true;
    case pixel_kind::mono16:
      bytes = 2;
      return true;
    default:
      return false;
  }
}

// Where the samples come from: plain samples by the pixel kind, packed ones through the tables.
bool framecopier::plan_source(uint32_t form, copy_plan& plan) const {
  if (form_path(form) == static_cast<uint32_t>(frame_path::plain)) {
    int32_t bytes = 0;
    if (!sample_bytes(bytes)) return false;
    plan.source = bytes == 1 ? sample_source::u8 : sample_source::u16;
    return true;
  }
  // Packed samples cannot be read without the tables, so with the table off or no packing set the
  // plan fails and nothing is copied.
  if (!m_lutOn || m_packing == 0 || !m_oddTable) return false;
  plan.even_table = m_evenTable->data();
  plan.odd_table = m_oddTable->data();
  plan.direct_packing = m_directPacking;
  if (form_unpack(form) == unpack_mode::two_half) {
    plan.source = sample_source::two_half12;
    // In this mode a group's even pixel goes to the left half of the row and its odd pixel to the
    // right half, this many pixels further on.
    plan.half_width = m_geometry.frame_width / 2;
  } else {
    plan.source = sample_source::packed12;
  }
  return true;
}

// Fills the plan from the form and the current settings, or returns false for a combination that
// cannot be converted. Callers hold the settings lock for as long as the plan is used, since it
// points into the tables.
bool framecopier::plan_conversion(const region_copy& copy, copy_plan& plan) const {
  if (!plan_source(copy.form, plan)) return false;
  plan.rows = arrange_rows(copy.source, copy.source_row_bytes, form_split(copy.form), m_geometry.frame_height);
  plan.window = copy.window;
  plan.destination = copy.destination;
  const display_mode display = form_display(copy.form);
  switch (display) {
    case display_mode::none:
      plan.sink = sample_sink::u16;
      break;
    case display_mode::grey8:
      plan.sink = sample_sink::display8;
      break;
    case display_mode::grey24:
      plan.sink = sample_sink::display24;
      break;
    default:
      return false;
  }
  if (display != display_mode::none) {
    if (!m_displayLutOn) return false;
    plan.display_bytes = m_displayBytes->data();
  } else if (plan.source == sample_source::u8) {
    // Eight-bit samples stay eight bits wide when no display values are wanted; 16-bit and
    // unpacked samples keep the u16 sink chosen above.
    plan.sink = sample_sink::u8;
  }
  map_destination(plan, form_orientation(copy.form), copy.destination_row_bytes, display != display_mode::none);
  // Computed after the sink is final, because the output size depends on its bytes per pixel. The
  // 64-bit start keeps the product from overflowing.
  plan.stream = streams_output(int64_t{plan.window.width} * plan.window.height * sink_bytes(plan.sink));
  return true;
}

void framecopier::convert_window(const region_copy& copy, bool may_share) {
  copy_plan plan;
  if (plan_conversion(copy, plan)) convert(plan, may_share);
}

void framecopier::convert(const copy_plan& plan, bool may_share) {
  const int32_t rows = plan.window.height;
  // Lock order is settings first, then pool. The pool lock is only tried, so a copy that finds the
  // workers busy converts on its own thread instead of waiting. Once taken, it is held until
  // return, which keeps two copies from giving jobs to the same worker.
  std::unique_lock pool(m_poolMutex, std::defer_lock);
  const bool share = may_share && m_workersOn && rows >= least_rows_for_workers && pool.try_lock() &&
                     std::all_of(m_workers.begin(), m_workers.end(), [](const auto& w) { return w->started(); });
  if (!share) return m_engine->convert_rows(plan, 0, rows);
  const int32_t part = rows / worker_count;
  std::array<bool, worker_count> running{};
  for (int32_t i = 0; i < worker_count; ++i) {
    const int32_t first = i * part;
    // The last band takes the rows left over by the division. With four workers, 1083 rows would
    // give three bands of 270 and a last one of 273.
    const int32_t end = i + 1 == worker_count ? rows : first + part;
    running[i] = m_workers[i]->copy_rows(*m_engine, plan, first, end);
    // A band whose worker could not be signalled is converted here, so no rows are left out.
    if (!running[i]) m_engine->convert_rows(plan, first, end);
  }
  // No return before every running worker is done: the plan belongs to the caller's stack and its
  // tables are protected only by the caller's settings lock.
  for (int32_t i = 0; i < worker_count; ++i)
    if (running[i]) m_workers[i]->wait_done();
}

void framecopier::copy_packed_bytes(const region_copy& copy) {
  const copy_window& window = copy.window;
  const row_arrangement rows =
      arrange_rows(copy.source, copy.source_row_bytes, form_split(copy.form), m_geometry.frame_height);
  // Two pixels share three bytes, so the copy works in whole groups. An x of 5 starts at byte 6,
  // the group of pixels 4 and 5, and a width of 7 copies 9 bytes, or six pixels.
  const int64_t start = int64_t{window.x} / 2 * 3;
  const size_t bytes = static_cast<size_t>(window.width / 2) * 3;
  for (int32_t r = 0; r < window.height; ++r)
    std::memcpy(copy.destination + int64_t{r} * copy.destination_row_bytes, rows.row(window.y + r) + start, bytes);
}

// Colour pixels keep their samples together: the window's rows are copied whole pixels at a time.
void framecopier::copy_colour_pixels(const region_copy& copy, int32_t pixel_bytes) {
  const copy_window& window = copy.window;
  const row_arrangement rows =
      arrange_rows(copy.source, copy.source_row_bytes, form_split(copy.form), m_geometry.frame_height);
  const int64_t start = int64_t{window.x} * pixel_bytes;
  const auto bytes = static_cast<size_t>(int64_t{window.width} * pixel_bytes);
  for (int32_t r = 0; r < window.height; ++r)
    std::memcpy(copy.destination + int64_t{r} * copy.destination_row_bytes, rows.row(window.y + r) + start, bytes);
}

void framecopier::filter_window(const region_copy& copy) {
  // The gain loses its fraction before it reaches the engine: 1.9 becomes 1 and 0.5 becomes 0. The
  // clamp keeps the cast within 64 bits.
  filter_plan plan{
      .rows = arrange_rows(copy.source, copy.source_row_bytes, form_split(copy.form), m_geometry.frame_height),
      .window = copy.window,
      .edges = copy.options.edges.value(),
      .weighted = m_hasKernel,
      .offset = m_offset,
      .gain = static_cast<int64_t>(std::clamp(std::trunc(m_gain), -9.2e18, 9.2e18)),
      .destination = copy.destination,
      .dest_row_bytes = copy.destination_row_bytes};
  std::copy_n(m_kernel.begin(), plan.kernel.size(), plan.kernel.begin());
  if (form_path(copy.form) == static_cast<uint32_t>(frame_path::packed12)) {
    if (!m_lutOn || !m_oddTable) return;
    plan.source = sample_source::packed12;
    plan.even_table = m_evenTable->data();
    plan.odd_table = m_oddTable->data();
  } else {
    int32_t bytes = 0;
    if (!sample_bytes(bytes)) return;
    plan.source = bytes == 1 ? sample_source::u8 : sample_source::u16;
  }
  m_engine->filter(plan);
}

void framecopier::remap_window(const region_copy& copy) {
  const copy_window& window = copy.window;
  const int64_t destination_row_bytes = copy.destination_row_bytes;
  int32_t bytes = 0;
  if (!m_remapOn || !sample_bytes(bytes)) return;
  // The window may be smaller than the tables but not larger, as the engine would otherwise need
  // entries they do not hold.
  if (window.width > m_remapWidth || window.height > m_remapHeight) return;
  // Drivers compute the source indexes in the destination's row pitch; the source ends with the
  // window's last pixel in its own rows.
  const int64_t pitch = destination_row_bytes / bytes;
  const int64_t origin = int64_t{window.y} * destination_row_bytes + int64_t{window.x} * bytes;
  // The origin steps by the destination pitch and the end by the source pitch, so the end can fall
  // before the origin. With y = 10, one row of 100 bytes, a destination pitch of 1000 and a source
  // pitch of 100, the origin is 10000 and the end 1100, and the sample count is held at 0.
  const int64_t end =
      (int64_t{window.y} + window.height - 1) * copy.source_row_bytes + (int64_t{window.x} + window.width) * bytes;
  const remap_plan plan{.wide = bytes == 2,
                        .source = copy.source + origin,
                        .source_samples = std::max<int64_t>(0, (end - origin) / bytes),
                        .pitch = pitch,
                        .width = window.width,
                        .height = window.height,
                        .weights = m_remapWeights.data(),
                        .coordinates = m_remapColumns.data(),
                        .table_width = m_remapWidth,
                        .destination = copy.destination,
                        .dest_row_bytes = destination_row_bytes};
  m_engine->remap(plan);
}

// Plain samples, in this order of precedence: a bitmap; an orientation (a filter copy with one
// copies nothing); the filter; resampling; a plain row copy.
void framecopier::copy_plain_samples(const region_copy& copy) {
  const bool filter = copy.options.processing == copy_processing::filter;
  // Colour frames are neither turned, filtered, resampled nor shown as display values here.
  if (int32_t colour = 0; colour_pixel_bytes(colour)) {
    if (form_display(copy.form) == display_mode::none && form_orientation(copy.form) == orientation::normal &&
        copy.options.processing == copy_processing::none)
      copy_colour_pixels(copy, colour);
    return;
  }
  if (form_display(copy.form) != display_mode::none) return convert_window(copy, false);
  if (form_orientation(copy.form) != orientation::normal) {
    if (!filter) convert_window(copy, false);
    return;
  }
  if (filter) {
    // Packed kinds are filtered only by the packed route, which has the tables to unpack them.
    if (m_kernelSize == filter_size && !is_packed_kind()) filter_window(copy);
    return;
  }
  if (copy.options.processing == copy_processing::remap) return remap_window(copy);
  // On the plain route packed data stays packed: its bytes are copied as they are, without the
  // tables.
  if (is_packed_kind()) return copy_packed_bytes(copy);
  convert_window(copy, false);
}

// Packed 12-bit samples are unpacked, by the pool where it is on; MONO12 samples may be filtered
// instead, without an orientation.
void framecopier::copy_packed_samples(const region_copy& copy) {
  const unpack_mode mode = form_unpack(copy.form);
  if (mode == unpack_mode::none) return;
  if (mode == unpack_mode::mono12 && copy.options.processing == copy_processing::filter) {
    if (is_packed_kind() && form_orientation(copy.form) == orientation::normal && m_kernelSize == filter_size)
      filter_window(copy);
    return;
  }
  // This is the one route that may use the worker pool. A resampling request has no effect here,
  // and the samples are simply unpacked.
  convert_window(copy, true);
}

void framecopier::copy_region(uint32_t form, uint8_t* destination, int32_t destination_row_bytes, const uint8_t* source,
                              int32_t source_row_bytes, const copy_window& window, copy_options options) {
  if (!destination || !source || window.width <= 0 || window.height <= 0) return;
  // Shared, so several copies can run at once while setters wait. The helpers below this point
  // expect the lock to be held and do not take it themselves.
  std::shared_lock lock(m_settingsMutex);
  const region_copy copy{form, destination, destination_row_bytes, source, source_row_bytes, window, options};
  switch (static_cast<frame_path>(form_path(form))) {
    case frame_path::plain:
      return copy_plain_samples(copy);
    case frame_path::packed12:
      return copy_packed_samples(copy);
    default:
      return;  // other paths copy nothing here
  }
}

// Follows the choices of `copy_plain_samples` and `copy_packed_samples`: a combination that copies
// nothing writes nothing.
int64_t framecopier::written_row_bytes(uint32_t form, int32_t width, copy_options options) const {
  if (width <= 0) return 0;
  std::shared_lock lock(m_settingsMutex);
  const int64_t pixels = width;
  int32_t sample = 0;
  const bool plain_samples = sample_bytes(sample);
  const display_mode display = form_display(form);
  const int64_t display_bytes = display == display_mode::grey24 ? 3 * pixels : pixels;
  switch (static_cast<frame_path>(form_path(form))) {
    case frame_path::plain: {
      const bool filter = options.processing == copy_processing::filter;
      if (int32_t colour = 0; colour_pixel_bytes(colour))
        return display == display_mode::none && form_orientation(form) == orientation::normal &&
                       options.processing == copy_processing::none
                   ? colour * pixels
                   : 0;
      if (display != display_mode::none) return plain_samples ? display_bytes : 0;
      if (form_orientation(form) != orientation::normal) return !filter && plain_samples ? sample * pixels : 0;
      if (filter) return m_kernelSize == filter_size && plain_samples ? sample * pixels : 0;
      if (options.processing == copy_processing::remap) return m_remapOn && plain_samples ? sample * pixels : 0;
      // Whole three-byte groups as in copy_packed_bytes: a width of 7 gives 9 bytes.
      if (is_packed_kind()) return pixels / 2 * 3;
      return plain_samples ? sample * pixels : 0;
    }
    case frame_path::packed12:
      if (form_unpack(form) == unpack_mode::none) return 0;
      if (display != display_mode::none) return display_bytes;
      return 2 * pixels;
    case frame_path::reduced:
      // Reduced frames are decoded to 16-bit samples, and decode_rle refuses display output, so no
      // other width is possible.
      return 2 * pixels;
  }
  return 0;
}

result framecopier::copy_frame(uint8_t* destination, int32_t destination_row_bytes, std::span<const uint8_t> source,
                               int32_t source_row_bytes, uint32_t form, const copy_window& window,
                               copy_options options) {
  if (!destination || !source.data()) return ZYRAERR_INVALIDPARAM;
  // Plain and packed copies report success even when the combination copies nothing. The span's
  // length is not passed on, so the caller must supply a source that reaches the window's last
  // row.
  if (!(form & static_cast<uint32_t>(frame_path::reduced))) {
    copy_region(form, destination, destination_row_bytes, source.data(), source_row_bytes, window, options);
    return ZYRA_OK;
  }
  ZYRA_TRY(check_reduced_image(source));
  return decode_rle(form, destination, destination_row_bytes, source, window);
}

result framecopier::decode_rle(uint32_t form, uint8_t* destination, int32_t destination_row_bytes,
                               std::span<const uint8_t> block, const copy_window& window) {
  if (!destination || !block.data()) return ZYRAERR_INVALIDPARAM;
  ZYRA_TRY(check_reduced_block(block));
  if (form_display(form) != display_mode::none) return ZYRAERR_NOTIMPLEMENT;
  return decode_reduced_rows(block, m_rowTableAlignment, destination, destination_row_bytes, window);
}

result framecopier::read_trailer(std::span<const uint8_t> block, reduced_block_trailer& trailer) {
  return read_reduced_trailer(block, trailer);
}

// ---- Frames in pieces ----

namespace {

// The bytes of a frame of which a chunk has taken the place of a part.
struct pieced_frame {
  const uint8_t* frame;
  std::span<const uint8_t> chunk;
  int64_t chunk_offset;
  uint8_t at(int64_t offset) const {
    const int64_t in_chunk = offset - chunk_offset;
    // Bytes inside the chunk come from the chunk and all others from the frame, so a value lying
    // across the chunk's edge can still be put together.
    return in_chunk >= 0 && in_chunk < static_cast<int64_t>(chunk.size()) ? chunk[in_chunk] : frame[offset];
  }
  // Low byte first, with each byte looked up separately: for a chunk at offset 100, word(99) joins
  // frame byte 99 with chunk byte 0.
  uint16_t word(int64_t offset) const { return static_cast<uint16_t>(at(offset) | at(offset + 1) << 8); }
};

// Rows a chunk touches, and in each the bytes it covers.
template <typename Visit>
void for_each_chunk_row(int64_t chunk_offset, int64_t chunk_bytes, int64_t row_bytes, const Visit& visit) {
  // The row size is a divisor below, so zero must be turned away; a negative row pitch also visits
  // nothing.
  if (row_bytes <= 0 || chunk_bytes <= 0 || chunk_offset < 0) return;
  const int64_t end = chunk_offset + chunk_bytes;
  // With rows of 100 bytes, a chunk of 100 bytes at offset 250 visits row 2 with bytes 50 to 100
  // and row 3 with bytes 0 to 50, the end being exclusive.
  for (int64_t row = chunk_offset / row_bytes; row * row_bytes < end; ++row) {
    const int64_t row_start = row * row_bytes;
    visit(row, std::max(chunk_offset, row_start) - row_start, std::min(end, row_start + row_bytes) - row_start);
  }
}

}  // namespace

// Converts just the pixels that the chunk's bytes touch. A pixel cut by the chunk's edge takes its
// other bytes from the frame, so the frame must already hold earlier chunks for that pixel to come
// out right; it is written again when the chunk with its remaining bytes is passed.
result framecopier::copy_chunk(uint8_t* destination, int32_t destination_row_bytes, const uint8_t* frame,
                               int32_t source_row_bytes, uint32_t form, const copy_window& window,
                               std::span<const uint8_t> chunk, int64_t chunk_offset) {
  if (!destination || !frame) return ZYRAERR_INVALIDPARAM;
  if (chunk.empty() || !chunk.data() || window.width <= 0 || window.height <= 0) return ZYRA_OK;
  std::shared_lock lock(m_settingsMutex);
  const pieced_frame bytes{frame, chunk, chunk_offset};
  const row_arrangement rows = arrange_rows(frame, source_row_bytes, form_split(form), m_geometry.frame_height);
  // Goes the opposite way to a normal copy: from a source row to its place in the window. A row
  // with no output place becomes -1, which visit_rows drops along with rows outside the window.
  const auto window_row = [&](int64_t source_row) -> int64_t {
    const int64_t output = form_split(form) == 0 ? source_row : rows.output_row(source_row, m_geometry.frame_height);
    return output < 0 ? -1 : output - window.y;
  };
  const int64_t x0 = window.x;
  const int64_t x1 = int64_t{window.x} + window.width;
  const auto visit_rows = [&](const auto& visit) {
    for_each_chunk_row(chunk_offset, static_cast<int64_t>(chunk.size()), source_row_bytes,
                       [&](int64_t source_row, int64_t first_byte, int64_t end_byte) {
                         const int64_t r = window_row(source_row);
                         if (r >= 0 && r < window.height) visit(source_row * source_row_bytes, r, first_byte, end_byte);
                       });
  };

  int32_t sample = 0;
  if (sample_bytes(sample)) {
    copy_plan plan;
    plan.window = window;
    plan.source = sample == 1 ? sample_source::u8 : sample_source::u16;
    // The path is replaced by the plain one so that plan_conversion chooses the source by pixel
    // kind and needs no packed tables.
    const uint32_t plain = (form & ~form_path_mask) | static_cast<uint32_t>(frame_path::plain);
    if (!plan_conversion({plain, destination, destination_row_bytes, frame, source_row_bytes, window, {}}, plan))
      return ZYRA_OK;
    visit_rows([&](int64_t row_start, int64_t r, int64_t first_byte, int64_t end_byte) {
      // Rounding the start down and the end up takes in samples only partly covered. For two-byte
      // samples, bytes 3 to 8 give samples 1 to 3, although the first byte of sample 1 lies before
      // the chunk.
      const int64_t c0 = std::max(first_byte / sample, x0);
      const int64_t c1 = std::min((end_byte + sample - 1) / sample, x1);
      for (int64_t c = c0; c < c1; ++c) {
        const uint16_t value = sample == 1 ? bytes.at(row_start + c) : bytes.word(row_start + 2 * c);
        // The base and steps come from map_destination, so a turned or mirrored output needs no
        // separate loop.
        uint8_t* out = destination + plan.dest_base + r * plan.dest_row_step + (c - x0) * plan.dest_col_step;
        switch (plan.sink) {
          case sample_sink::u8:
            *out = static_cast<uint8_t>(value);
            break;
          case sample_sink::u16:
            store_u16(out, value);
            break;
          case sample_sink::display8:
            *out = plan.display_bytes[value];
            break;
          case sample_sink::display24:
            std::memset(out, plan.display_bytes[value], 3);
            break;
        }
      }
    });
    return ZYRA_OK;
  }
  if (!is_packed_kind()) return ZYRA_OK;

  const unpack_mode mode = form_unpack(form);
  if (mode == unpack_mode::none) {
    // Uses the same whole-group start and length as copy_packed_bytes, so chunks build up the same
    // bytes as a full copy.
    const int64_t start = x0 / 2 * 3;
    const int64_t end = start + int64_t{window.width / 2} * 3;
    visit_rows([&](int64_t row_start, int64_t r, int64_t first_byte, int64_t end_byte) {
      for (int64_t b = std::max(first_byte, start); b < std::min(end_byte, end); ++b)
        destination[r * destination_row_bytes + (b - start)] = bytes.at(row_start + b);
    });
    return ZYRA_OK;
  }
  if (!m_lutOn || !m_oddTable) return ZYRA_OK;
  const uint16_t* even = m_evenTable->data();
  const uint16_t* odd = m_oddTable->data();
  const int64_t half = m_geometry.frame_width / 2;
  visit_rows([&](int64_t row_start, int64_t r, int64_t first_byte, int64_t end_byte) {
    uint8_t* out = destination + r * destination_row_bytes;
    // A group always yields two pixels, and either may lie outside the window, so each is checked
    // on its own.
    const auto put = [&](int64_t pixel, uint16_t value) {
      if (pixel >= x0 && pixel < x1) store_u16(out + 2 * (pixel - x0), value);
    };
    // Groups only partly inside the chunk are included: bytes 100 to 200 give groups 33 to 66.
    // Group 33 holds pixels 66 and 67, or in two_half mode, with a frame 640 wide, pixels 33 and
    // 353.
    for (int64_t g = first_byte / 3; g * 3 < end_byte; ++g) {
      const int64_t group = row_start + 3 * g;
      const bool two_half = mode == unpack_mode::two_half;
      put(two_half ? g : 2 * g, even[bytes.word(group)]);
      put(two_half ? half + g : 2 * g + 1, odd[bytes.word(group + 1)]);
    }
  });
  return ZYRA_OK;
}

// ---- Converted frames for the camera object ----

lockedbuf::lockedbuf() { m_mutex.create(); }

lockedbuf::~lockedbuf() { m_mutex.close(); }

bool lockedbuf::resize(int32_t width, int32_t height, int32_t bits) {
  if (width < 0 || height < 0 || bits < 0) return false;
  // Rows are padded to a multiple of four bytes: 641 pixels of 24 bits take 1923 bytes and become
  // 1924.
  const int64_t row_bytes = round_up_to(int64_t{width} * (bits / 8), 4);
  if (row_bytes > INT32_MAX) return false;
  const int64_t size = row_bytes * height;
  sync_lock lock(m_mutex);
  m_rowBytes = static_cast<int32_t>(row_bytes);
  m_size = size;
  // The buffer only grows, so a smaller or equal size keeps the block and its old contents.
  if (m_capacity >= size) return true;
  // The old block is released first so that both never exist at once. Its contents are lost, and
  // if the new allocation fails the buffer is left empty with a capacity of 0.
  m_data.reset();
  m_capacity = 0;
  m_data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  if (!m_data) return false;
  m_capacity = size;
  return true;
}

// On success the mutex stays held and the pointer is valid until unlock. A null result means the
// mutex has already been released, so unlock must not follow it.
uint8_t* lockedbuf::lock() {
  m_mutex.lock();
  if (m_data) return m_data.get();
  m_mutex.unlock();
  return nullptr;
}

void lockedbuf::unlock() {
  // The data pointer tells whether lock kept the mutex, so the same thread must not empty the
  // buffer between lock and unlock, or the mutex would not be released.
  if (m_data) m_mutex.unlock();
}

void lockedbuf::free() {
  sync_lock lock(m_mutex);
  m_data.reset();
  m_capacity = 0;
  m_size = 0;
}

}  // namespace zyra

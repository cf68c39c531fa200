/*
 * Loads the dark, shading and defect data that the host applies itself, from a settings folder
 * named after the camera. An index file in that folder, when present, names the files; otherwise
 * fixed names are used. The calibration file is walked as a chain of TIFF directories, and its
 * four pages become two records of dark samples and gains. Each load fills a copy of the current
 * data and swaps it in under a lock, so a reader keeps a consistent set. The view's methods at the
 * end decide whether the files are wanted and supply the sensor geometry.
 */
#include "vexa/driver/calibration_files.h"

#include <algorithm>
#include <cstring>

#include "base/ini_file.h"
#include "imageops/tiff_format.h"
#include "platform/files.h"
#include "vexa/driver/vexa_view.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

constexpr size_t k_folderNameMax = 127;
constexpr std::string_view k_calibFile = "calib.dat";
constexpr std::string_view k_defectFile = "defect.dat";
constexpr std::string_view k_indexFile = "calibdatas.ini";
constexpr int32_t k_offsetAfterRead = 100;
// The type whose camera entry is remembered as found.
constexpr int32_t k_typeEntryFound = 113;

// The four pages: dark and bright of each record.
constexpr size_t k_pages = 4;
constexpr size_t k_headerBytes = 8;
constexpr size_t k_firstDirectoryAt = 4;
constexpr size_t k_entryBytes = 12;
// At least 1 % of the bright samples reach the shading level.
constexpr int64_t k_levelPercent = 100;

// The copy allows any alignment, which offsets taken from a file need. Nothing is checked here:
// the caller must know that the value lies inside the span.
template <typename T>
T read_le(std::span<const uint8_t> bytes, size_t at) {
  T value{};
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// `strip` is the offset of the samples in the file, which are read as one unbroken run from there.
// A field stays 0 when its tag does not appear.
struct page {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t strip = 0;
};

// The first four directories of the chain; fewer when the chain ends or leaves the file.
std::vector<page> read_pages(std::span<const uint8_t> file) {
  std::vector<page> pages;
  if (file.size() < k_headerBytes) return pages;
  // Held in 64 bits so that the sums below cannot wrap for an offset near the 32-bit limit.
  uint64_t at = read_le<uint32_t>(file, k_firstDirectoryAt);
  // The limit of four pages also ends a chain whose directories point back at each other.
  while (at != 0 && pages.size() < k_pages) {
    if (at + 2 > file.size()) break;
    const uint16_t count = read_le<uint16_t>(file, static_cast<size_t>(at));
    const uint64_t end = at + 2 + uint64_t{count} * k_entryBytes;
    // The four bytes hold the offset of the next directory. With 10 entries at offset 8, `end` is
    // 8 + 2 + 120 = 130 and the file needs at least 134 bytes. This one test covers every entry
    // read in the loop below.
    if (end + 4 > file.size()) break;
    page p;
    for (uint16_t i = 0; i < count; ++i) {
      const size_t entry = static_cast<size_t>(at + 2 + uint64_t{i} * k_entryBytes);
      const uint16_t tag = read_le<uint16_t>(file, entry);
      const uint16_t type = read_le<uint16_t>(file, entry + 2);
      // A short value fills only the first two bytes of the four-byte field, so the other two must
      // not be read as part of it.
      const uint32_t value =
          type == TIFFTYPE_SHORT ? read_le<uint16_t>(file, entry + 8) : read_le<uint32_t>(file, entry + 8);
      if (tag == TIFFTAG_IMAGEWIDTH) p.width = value;
      if (tag == TIFFTAG_IMAGELENGTH) p.height = value;
      if (tag == TIFFTAG_STRIPOFFSETS) p.strip = value;
    }
    pages.push_back(p);
    at = read_le<uint32_t>(file, static_cast<size_t>(end));
  }
  return pages;
}

// One-byte samples are widened without scaling, so 255 stays 255. The caller must have checked
// that the whole run lies inside the file.
std::vector<uint16_t> read_samples(std::span<const uint8_t> file, uint32_t strip, size_t count, int32_t bytes) {
  std::vector<uint16_t> samples(count);
  for (size_t i = 0; i < count; ++i) {
    samples[i] = bytes == 1 ? file[strip + i] : read_le<uint16_t>(file, strip + 2 * i);
  }
  return samples;
}

// Sets the dark samples, gains and offset but leaves the record's defects alone, which
// load_calibration_file relies on. Both strips must already be checked against the file size.
void fill_record(host_calib_record& record, std::span<const uint8_t> file, const page& dark, const page& bright,
                 const calib_geometry& sensor) {
  const size_t pixels = static_cast<size_t>(sensor.width) * static_cast<size_t>(sensor.height);
  const size_t dark_bytes = pixels * static_cast<size_t>(sensor.sampleBytes);
  // Room for two bytes a pixel whatever the depth. One-byte samples are copied packed, so they
  // fill the first half and the rest stays zero.
  record.dark.assign(pixels * 2, 0);
  std::memcpy(record.dark.data(), file.data() + dark.strip, dark_bytes);
  const std::vector<uint16_t> dark_samples = read_samples(file, dark.strip, pixels, sensor.sampleBytes);
  const std::vector<uint16_t> bright_samples = read_samples(file, bright.strip, pixels, sensor.sampleBytes);
  const double level = shading_level(bright_samples);
  record.gains.assign(pixels, 0.0);
  for (size_t i = 0; i < pixels; ++i) {
    // With a level of 200, a bright sample of 180 and a dark one of 20, the span is 160 and the
    // gain 1.25. The subtraction is done in double so that a reversed pair becomes negative
    // instead of wrapping.
    const double span = static_cast<double>(bright_samples[i]) - static_cast<double>(dark_samples[i]);
    // A pixel whose bright and dark samples are equal, or reversed, gets no gain.
    const double gain = span != 0 ? level / span : 0.0;
    record.gains[i] = gain < 0 ? 0.0 : gain;
  }
  record.offset = k_offsetAfterRead;
}

bool is_absolute(std::string_view path) {
  // A colon in second place is enough, so a name such as "C:calib.dat" is not joined to the
  // camera's folder either.
  return (!path.empty() && platform::is_path_separator(path.front())) || (path.size() > 1 && path[1] == ':');
}

}  // namespace

// Model "M1" with serial "123" gives "M1_123", and without a serial "M1". The name is cut to its
// maximum length first, so the checks apply to the text that is really used.
std::optional<std::string> calib_folder_name(std::string_view model, std::optional<std::string_view> serial) {
  std::string name(model);
  if (serial) {
    name.append("_");
    name.append(*serial);
  }
  if (name.size() > k_folderNameMax) name.resize(k_folderNameMax);
  // The texts come from the camera: one that names another folder is no folder of this camera.
  if (name.empty() || name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos) {
    return std::nullopt;
  }
  return name;
}

// Finds the highest level that at least 1 % of the samples reach, so a few very bright pixels do
// not set it. Of 1000 samples with 5 at 4000 and 5 at 3900, level 4000 gives 500 < 1000 and level
// 3900 gives 1000, so the answer is 3900. With 100 samples or fewer it is the brightest one.
int32_t shading_level(std::span<const uint16_t> bright) {
  if (bright.empty()) return 0;
  std::vector<int64_t> histogram(UINT16_MAX + 1, 0);
  for (const uint16_t each : bright) ++histogram[each];
  const int64_t total = static_cast<int64_t>(bright.size());
  int64_t reaching = 0;
  for (int32_t level = UINT16_MAX; level >= 0; --level) {
    reaching += histogram[static_cast<size_t>(level)];
    if (reaching * k_levelPercent >= total) return level;
  }
  return 0;
}

// `out` is written only after all the checks have passed, so an answer of false leaves it
// unchanged.
bool read_calibration_pages(std::span<const uint8_t> file, const calib_geometry& sensor,
                            std::array<host_calib_record, 2>& out) {
  if (sensor.width <= 0 || sensor.height <= 0) return false;
  const std::vector<page> pages = read_pages(file);
  if (pages.size() < k_pages) return false;
  // Widened before multiplying: two positive 32-bit sides and at most two bytes a sample always
  // fit in 64 bits.
  const uint64_t page_bytes = uint64_t{static_cast<uint32_t>(sensor.width)} * static_cast<uint32_t>(sensor.height) *
                              static_cast<uint32_t>(sensor.sampleBytes);
  for (const page& p : pages) {
    if (p.width != pages.front().width || p.height != pages.front().height) return false;
    // A page that ends beyond the file makes the file too short to use.
    if (uint64_t{p.strip} + page_bytes > file.size()) return false;
  }
  // Pages 0 and 1 are the dark and bright of the first record, pages 2 and 3 those of the second.
  for (size_t k = 0; k < out.size(); ++k) fill_record(out[k], file, pages[2 * k], pages[2 * k + 1], sensor);
  return true;
}

// ---- the camera's files ----

bool host_calibration_files::init(const camera_texts& camera, const std::string& settings,
                                  const calib_geometry& sensor) {
  std::optional<std::string> folder =
      calib_folder_name(camera.model, camera.serial ? std::optional<std::string_view>(*camera.serial) : std::nullopt);
  // Reset before the first return, so a failed init does not keep the index entry of an earlier
  // one.
  m_folderKnown = false;
  m_entryFound = false;
  m_entry = 0;
  m_calibFile = 0;
  if (!folder) return false;
  const std::string path = platform::join_path(settings, *folder);
  if (!platform::directory_exists(platform::native_path(path).c_str())) return false;
  m_folderName = *folder;
  m_cameraFolder = path;
  // The index file is optional. Without it init goes on, and file_name falls back to the plain
  // names.
  m_folderKnown = platform::file_exists(platform::native_path(platform::join_path(path, k_indexFile)).c_str());
  if (m_folderKnown) {
    const std::optional<int32_t> entry =
        find_calibdata_entry(m_folderName.c_str(), camera.model, camera.serial.value_or(std::string()));
    // Once an index exists it must list this camera; the plain names are not tried instead.
    if (!entry) return false;
    if (camera.typeCode == k_typeEntryFound) m_entryFound = true;
    m_entry = *entry;
  }
  // The defect file is read only after the calibration file has loaded. If it then fails, the
  // calibration data stay in place although init answers false.
  return load_calibration_file(1, sensor) && load_defect_file(sensor);
}

std::string host_calibration_files::file_name(const std::string& key, std::string_view plain) const {
  // Without an index the key is ignored, so each calibration file number leads to the same plain
  // file. With one, entry 3 is looked up in section "calibdata3".
  if (!m_folderKnown) return platform::join_path(m_cameraFolder, plain);
  const std::string section = "calibdata" + std::to_string(m_entry);
  return read_calibdatas_value(m_folderName.c_str(), section.c_str(), key.c_str());
}

// A relative name is relative to the camera's folder; the process's current folder stays.
std::string host_calibration_files::resolve(const std::string& name) const {
  // An empty name must stay empty: joined to the folder it would pass the callers' test for a
  // missing name.
  if (name.empty() || is_absolute(name)) return name;
  return platform::join_path(m_cameraFolder, name);
}

void host_calibration_files::swap_in(std::shared_ptr<const host_calibration> next) {
  std::lock_guard<std::mutex> held(m_lock);
  m_data = std::move(next);
}

std::shared_ptr<const host_calibration> host_calibration_files::current() const {
  std::lock_guard<std::mutex> held(m_lock);
  // The caller gets its own share of the data, so a later swap or release does not pull it away
  // during use.
  return m_data;
}

bool host_calibration_files::load_calibration_file(int32_t n, const calib_geometry& sensor) {
  const std::string name = resolve(file_name("calibfile" + std::to_string(n), k_calibFile));
  if (name.empty()) return false;
  const std::optional<std::vector<char>> bytes = platform::read_whole_file(platform::native_path(name).c_str());
  if (!bytes) return false;
  const std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  auto next = std::make_shared<host_calibration>();
  // Starting from a copy keeps the defects loaded earlier. The copy and the swap take the lock
  // separately, so two loads must not overlap, or one loses what the other added.
  if (const std::shared_ptr<const host_calibration> now = current()) *next = *now;
  // A bad file returns before the swap, so the data, the file number and the switches stay as they
  // were.
  if (!read_calibration_pages(file, sensor, next->records)) return false;
  swap_in(std::move(next));
  m_calibFile = n;
  // A successful load switches both corrections on, even if switch_correction had turned them off.
  m_darkCorrect = true;
  m_shadingCorrect = true;
  return true;
}

bool host_calibration_files::load_defect_file(const calib_geometry& sensor) {
  const std::string name = resolve(file_name("defectfile", k_defectFile));
  if (name.empty()) return false;
  const std::optional<std::vector<char>> bytes = platform::read_whole_file(platform::native_path(name).c_str());
  if (!bytes) return false;
  const std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  std::vector<weighted_defect> defects;
  if (!read_defect_list(file, sensor.width, sensor.height, defects)) return false;
  auto next = std::make_shared<host_calibration>();
  if (const std::shared_ptr<const host_calibration> now = current()) *next = *now;
  // Both records get the same list, since defects belong to the sensor and not to one calibration
  // page. Their dark samples and gains are kept.
  for (host_calib_record& record : next->records) record.defects = defects;
  swap_in(std::move(next));
  m_defectCorrect = true;
  return true;
}

// Only the switch changes; the loaded data stay, so a correction can come back on without reading
// a file.
void host_calibration_files::switch_correction(host_correction_switch which, bool on) {
  switch (which) {
    case host_correction_switch::dark:
      m_darkCorrect = on;
      break;
    case host_correction_switch::shading:
      m_shadingCorrect = on;
      break;
    case host_correction_switch::defect:
      m_defectCorrect = on;
      break;
  }
}

std::optional<int32_t> host_calibration_files::entry_file_count() const {
  // The entry counts as found only for the one type code that init checks, so other cameras get no
  // value even with an index.
  if (!m_folderKnown || !m_entryFound) return std::nullopt;
  return count_calibdata_files(m_folderName.c_str(), m_entry);
}

void host_calibration_files::release() {
  swap_in(nullptr);
  m_darkCorrect = false;
  m_shadingCorrect = false;
  m_defectCorrect = false;
}

// ---- the view's calibration files ----

namespace {
constexpr int32_t k_bitsOneByte = 8;
}  // namespace

// Before the property list is built the camera's own depth stands in for BIT PER CHANNEL.
calib_geometry viewvexa::calib_geometry_now() const {
  const int32_t bits = readable_int(m_properties, prop_index::bit_per_channel).value_or(m_camstate.m_bitDepth);
  // Any depth other than 8 takes two bytes a sample, so 12 bits are read as 16-bit values.
  const bool one_byte = bits == k_bitsOneByte;
  return {.width = m_camstate.m_sensorWidth, .height = m_camstate.m_sensorHeight, .sampleBytes = one_byte ? 1 : 2};
}

bool viewvexa::init_calibration_files() {
  const vexa_camstate& c = m_camstate;
  // Cleared first, so neither a failed init nor the early return leaves the view with a source.
  m_calibrationFiles = nullptr;
  if (!c.m_hostCorrectionBits.has(host_correction::driver_correction)) {
    m_hostFiles.release();
    // Not wanting the driver's correction is a success: the old data are dropped and no file is
    // looked for.
    return true;
  }
  host_calibration_files::camera_texts texts{.model = std::string(c.m_cmdCAI_T.get_value()), .typeCode = c.m_typeCode};
  // With an unreadable serial the folder is named after the model alone.
  if (c.m_cmdCAI_N.is_readable()) texts.serial = std::string(c.m_cmdCAI_N.get_value());
  const std::string settings =
      platform::join_path(platform::join_path(platform::system32_directory(), "ZYRAAPI"), "Settings");
  if (!m_hostFiles.init(texts, settings, calib_geometry_now())) return false;
  m_calibrationFiles = &m_calibrationSource;
  return true;
}

// The geometry is taken at the time of the call, so a depth changed since init is respected.
bool viewvexa::load_calibration_file(int32_t n) { return m_hostFiles.load_calibration_file(n, calib_geometry_now()); }

void viewvexa::release_calibration_files() {
  m_calibrationFiles = nullptr;
  m_hostFiles.release();
}

bool view_calibration_files::load_file(int32_t number) { return m_view.load_calibration_file(number); }

}  // namespace zyra

/*
 * Frames go in through add_frame, finish turns their sum into the correction image, and apply uses
 * it; load and install bring in a ready image without a sum. m_valid separates the two phases:
 * while it is false frames can be added, and once it is true add_frame and finish refuse until
 * clear. The file functions widen what they read to doubles and write through a partial file.
 */
#include "imageops/calibration_data.h"

#include <new>

#include "base/debug_trace.h"
#include "imageops/calibration_path.h"
#include "imageops/image_statistics.h"
#include "imageops/tiff_format.h"
#include "platform/data_files.h"
#include "platform/files.h"

namespace zyra {

// Drops just this object's hold on the image; whoever got it from get_image keeps it. The kind and
// the target level stay.
void calibration_data::clear() {
  m_sum.reset();
  m_sumCount = 0;
  m_image.reset();
  m_valid = false;
}

result calibration_data::add_frame(const imagebuf& frame) {
  if (m_valid) return CALIBERR_NOFRAMES;
  if (!m_sum) {
    auto sum = std::make_unique<calibimage>();
    ZYRA_TRY(sum->alloc_f64(frame.width, frame.height));
    m_sum = std::move(sum);
  }
  // The count rises only after the add succeeded, since it later serves as the divisor of the sum.
  ZYRA_TRY(m_sum->add(m_sum.get(), &frame));
  ++m_sumCount;
  return IMGERR_OK;
}

result calibration_data::finish() {
  if (!m_sum || m_valid) return CALIBERR_NOFRAMES;
  auto image = std::make_shared<calibimage>();
  ZYRA_TRY(image->alloc_f64(m_sum->width, m_sum->height));
  // Set before the pixels are computed; until m_valid is true, get_image and apply do not hand it
  // out or use it. The sum is kept, so a failed finish can be tried again.
  m_image = image;
  const result computed = m_kind == calibration_kind::dark ? mean_of_sum(*image) : gain_from_sum(*image);
  m_valid = computed.succeeded();
  return computed;
}

result calibration_data::mean_of_sum(calibimage& dark) const {
  if (!m_sum || m_sumCount <= 0) return CALIBERR_NOFRAMES;
  trace_printf(calibration_trace(), "RZB::DarkCalibData::calc_calibdata(%p), sum_count = %d\n",
               static_cast<const void*>(m_sum.get()), m_sumCount);
  return dark.divide_by_constant(m_sum.get(), m_sumCount);
}

// With mean 1000, deviation 100, maximum 1200 and minimum 200 the level would be 1250, above the
// maximum, so it becomes 0.8 * 1200 + 0.2 * 200 = 1000. With a maximum of 1300 it stays 1250.
double shading_level(const imagestats& sum) {
  constexpr double spread = 2.5;
  constexpr double toward_max = 0.8;
  constexpr double toward_min = 0.19999999999999996;  // as the cameras' software always weighed it
  const double level = sum.mean + spread * sum.stddev;
  return level > sum.max ? toward_max * sum.max + toward_min * sum.min : level;
}

result calibration_data::gain_from_sum(calibimage& gain) const {
  if (!m_sum || m_sumCount <= 0) return CALIBERR_NOFRAMES;
  // The level is on the scale of the sum, so the frame count cancels out: target 200 over 10
  // frames gives 2000, and a pixel that summed to 1000 gets the gain 2. Statistics of the sum
  // already have that scale.
  double level = m_target * m_sumCount;
  if (m_target == 0) {
    imagestats stats;
    ZYRA_TRY(m_sum->get_statistics(stats));
    level = shading_level(stats);
  }
  if (level <= 0) return CALIBERR_BADLEVEL;
  return gain.divide_constant_by(level, m_sum.get());
}

result calibration_data::apply(imagebuf& dst, const imagebuf& src) const {
  if (!m_valid || !m_image) return CALIBERR_NOIMAGE;
  return m_kind == calibration_kind::dark ? dst.subtract(&src, m_image.get()) : dst.multiply(&src, m_image.get());
}

void calibration_data::install(std::shared_ptr<calibimage> image) {
  // The parameter holds its own reference, so clearing first is harmless even if it is the current
  // image. A null image leaves the calibration empty and not valid.
  clear();
  m_image = std::move(image);
  m_valid = m_image != nullptr;
}

}  // namespace zyra

namespace zyra {
namespace {

// The calibration classes answer file errors in two groups.
constexpr int32_t path_errors_first = static_cast<int32_t>(0x80000B01u);
constexpr int32_t path_errors_last = static_cast<int32_t>(0x80000BFFu);

result file_error(result code) {
  return code.code() >= path_errors_first && code.code() <= path_errors_last ? CALIBERR_FILEPATH : CALIBERR_FILE;
}

constexpr std::string_view partial_suffix = ".part";

bool write_all(platform::file& file, std::span<const uint8_t> bytes) {
  const std::optional<size_t> written = file.write(std::as_bytes(bytes));
  return written && *written == bytes.size() && file.flush();
}

}  // namespace

result read_calibration_file(const std::string& path, std::shared_ptr<calibimage>& image) {
  const std::optional<std::vector<char>> bytes = platform::read_whole_file(path.c_str());
  if (!bytes) return file_error(error_from_last_win32_error());
  calibimage stored;
  const std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  if (result read = calibfile_read_tiff(file, stored); read.failed()) {
    return file_error(read);
  }
  auto converted = std::make_shared<calibimage>();
  ZYRA_TRY(converted->alloc_f64(stored.width, stored.height));
  ZYRA_TRY(converted->convert(&stored));
  // Assigned last, so that a failure on the way leaves the caller's image alone.
  image = std::move(converted);
  return IMGERR_OK;
}

result write_calibration_file(const std::string& path, const imagebuf& image) {
  if (create_directory_path(path).failed()) return CALIBERR_FILE;
  std::vector<uint8_t> bytes;
  if (calibfile_write_tiff(image, bytes).failed()) return CALIBERR_FILE;
  const std::string partial = path + std::string(partial_suffix);
  platform::file file;
  if (!file.open(partial.c_str(),
                 {.access = platform::file_access::write, .creation = platform::file_creation::create_always})) {
    return file_error(error_from_last_win32_error());
  }
  const bool written = write_all(file, bytes);
  // Closed before the replacement, because Windows does not normally let an open file be renamed.
  file.close();
  if (!written || !platform::replace_file(partial.c_str(), path.c_str())) {
    platform::delete_file(partial.c_str());
    return CALIBERR_FILE;
  }
  return IMGERR_OK;
}

result calibration_data::load(const std::string& path) {
  std::shared_ptr<calibimage> image;
  ZYRA_TRY(read_calibration_file(path, image));
  install(std::move(image));
  return IMGERR_OK;
}

result calibration_data::save(const std::string& path) const {
  if (!m_valid || !m_image) return CALIBERR_NOIMAGE;
  return write_calibration_file(path, *m_image);
}

}  // namespace zyra

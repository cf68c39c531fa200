#include "imageops/calibration_data.h"

#include <new>

#include "base/debug_trace.h"
#include "imageops/image_statistics.h"

namespace zyra {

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
  ZYRA_TRY(m_sum->add(m_sum.get(), &frame));
  ++m_sumCount;
  return IMGERR_OK;
}

result calibration_data::finish() {
  if (!m_sum || m_valid) return CALIBERR_NOFRAMES;
  auto image = std::make_shared<calibimage>();
  ZYRA_TRY(image->alloc_f64(m_sum->width, m_sum->height));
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

double shading_level(const imagestats& sum) {
  constexpr double spread = 2.5;
  constexpr double toward_max = 0.8;
  constexpr double toward_min = 0.19999999999999996;  // as the cameras' software always weighed it
  const double level = sum.mean + spread * sum.stddev;
  return level > sum.max ? toward_max * sum.max + toward_min * sum.min : level;
}

result calibration_data::gain_from_sum(calibimage& gain) const {
  if (!m_sum || m_sumCount <= 0) return CALIBERR_NOFRAMES;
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
  clear();
  m_image = std::move(image);
  m_valid = m_image != nullptr;
}

}  // namespace zyra

#include "imageops/correction_chain.h"

#include <new>

#include "imageops/defect_correction.h"
#include "imageops/image_loops.h"

namespace zyra {
namespace {

constexpr flags<chain_step> dark_steps = chain_step::subtract_dark | chain_step::add_offset;

template <class F>
constexpr bool is_camera_pixel = std::is_same_v<F, uint8_t> || std::is_same_v<F, uint16_t>;

// The offset added to a dark-subtracted value that a later step still works on: the intermediate
// image is of double pixels, clamped to the output's range as a whole number.
template <class F>
double offset_value(double difference, double offset) {
  if constexpr (std::is_same_v<F, uint8_t>) {
    return store_clamp8<double>(trunc32(offset + difference));
  } else if constexpr (std::is_same_v<F, uint16_t>) {
    return store_clamp16<double>(trunc32(offset + difference));
  } else {
    return offset + difference;
  }
}

// The offset added when the dark subtraction is the last step: the difference is truncated first,
// then the integer sum is clamped (or wraps, for 32-bit output).
template <class F>
F dark_output(double difference, double offset) {
  if constexpr (is_float_pixel<F>) {
    return offset + difference;
  } else {
    const int32_t sum = wrap_add(trunc32(offset), trunc32(difference));
    if constexpr (std::is_same_v<F, uint8_t>) return store_clamp8<F>(sum);
    if constexpr (std::is_same_v<F, uint16_t>) return store_clamp16<F>(sum);
    return sum;
  }
}

// A gain product stored into the output: camera pixels are limited to their range.
template <class F>
F product_output(double product) {
  if constexpr (is_camera_pixel<F>) {
    return saturate_pixel<F>(product);
  } else {
    return narrow_double<F>(product);
  }
}

}  // namespace

void correction_chain::set_dark(std::shared_ptr<const calibimage> dark, double offset) {
  m_dark = std::move(dark);
  m_offset = offset;
}

void correction_chain::set_gain(std::shared_ptr<const calibimage> gain) { m_gain = std::move(gain); }

void correction_chain::clear_inputs() {
  m_dark.reset();
  m_offset = 0;
  m_gain.reset();
  m_defects.reset();
}

bool correction_chain::set_defectmap_region(const defectmap* list, int32_t x_offset, int32_t y_offset) {
  m_defects.reset();
  if (list != nullptr) {
    m_defects = list->extract_region(list->width() - x_offset, list->height() - y_offset, x_offset, y_offset);
  }
  return m_defects.has_value();
}

result correction_chain::build() {
  m_built = false;
  m_steps = {};
  if ((m_dark && m_dark->pixeltype != IMGTYPE_F64) || (m_gain && m_gain->pixeltype != IMGTYPE_F64)) {
    return IMGERR_UNSUPPORTED;
  }
  if (m_dark) m_steps |= dark_steps;
  if (m_gain) m_steps |= chain_step::multiply_gain;
  if (m_defects) m_steps |= chain_step::correct_defects;
  if (m_steps.none()) m_steps = chain_step::pass_through;
  if (m_defects && (m_dark || m_gain)) {
    const int32_t width = m_dark ? m_dark->width : m_gain->width;
    try {
      m_rows.assign(3 * static_cast<size_t>(width), 0.0);
    } catch (const std::bad_alloc&) {
      return IMGERR_NOMEMORY;
    }
  }
  m_built = true;
  return IMGERR_OK;
}

bool correction_chain::has_operands() const {
  return (!m_steps.has(chain_step::subtract_dark) || m_dark) && (!m_steps.has(chain_step::multiply_gain) || m_gain) &&
         (!m_steps.has(chain_step::correct_defects) || m_defects);
}

result correction_chain::run(const imagebuf& output, const imagebuf& input) {
  if (!output.is_valid()) return IMGERR_BADSRC1;
  if (!input.is_valid()) return IMGERR_BADSRC2;
  imagebuf out = output;
  if (!m_built || m_steps.has(chain_step::pass_through)) return out.convert(&input);
  if (!has_operands()) return CHAINERR_NOTBUILT;
  if (m_steps == chain_step::correct_defects) return out.correct_defects(&*m_defects, &input);
  if (output.pixeltype != input.pixeltype) return IMGERR_UNSUPPORTED;
  return visit_arith_type(output.pixeltype, {}, [&](auto tag) {
    using F = typename decltype(tag)::type;
    return run_rows<F>(output, input);
  });
}

template <class F>
result correction_chain::run_rows(const imagebuf& output, const imagebuf& input) {
  region r = common_region(output, input);
  if (m_dark) r = {std::min(r.width, m_dark->width), std::min(r.height, m_dark->height)};
  if (m_gain) r = {std::min(r.width, m_gain->width), std::min(r.height, m_gain->height)};
  const bool dark = m_steps.has(chain_step::subtract_dark);
  const bool gain = m_steps.has(chain_step::multiply_gain);
  const double offset = m_offset;
  const auto frame = [&](int32_t y, int32_t x) { return to_double(load_pixel<F>(input.row(y) + x * sizeof(F))); };
  const auto dark_at = [&](int32_t y, int32_t x) { return load_pixel<double>(m_dark->row(y) + x * sizeof(double)); };
  const auto gain_at = [&](int32_t y, int32_t x) { return load_pixel<double>(m_gain->row(y) + x * sizeof(double)); };

  if (m_steps.has(chain_step::correct_defects)) {
    // The defect step reads double intermediate values, which only camera pixels can take.
    if constexpr (!is_camera_pixel<F>) {
      return result(IMGERR_UNSUPPORTED);
    } else {
      if (dark && gain) {
        run_with_defects<F>(output, r.width, r.height, [&](int32_t y, int32_t x) {
          return offset_value<F>(frame(y, x) - dark_at(y, x), offset) * gain_at(y, x);
        });
      } else if (dark) {
        run_with_defects<F>(output, r.width, r.height,
                            [&](int32_t y, int32_t x) { return offset_value<F>(frame(y, x) - dark_at(y, x), offset); });
      } else {
        run_with_defects<F>(output, r.width, r.height,
                            [&](int32_t y, int32_t x) { return frame(y, x) * gain_at(y, x); });
      }
      return result(IMGERR_OK);
    }
  }

  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* out = output.row(y);
    for (int32_t x = 0; x < r.width; ++x) {
      F value;
      if (dark && gain) {
        value = product_output<F>(offset_value<F>(frame(y, x) - dark_at(y, x), offset) * gain_at(y, x));
      } else if (dark) {
        value = dark_output<F>(frame(y, x) - dark_at(y, x), offset);
      } else {
        value = product_output<F>(frame(y, x) * gain_at(y, x));
      }
      store_pixel<F>(out + x * sizeof(F), value);
    }
  }
  return IMGERR_OK;
}

// Each row is stored as it is computed and its values are kept; once the row below is known, the
// defects of the row above are replaced by the mean of their neighbours' values, before those were
// truncated into the frame.
template <class F, class Value>
void correction_chain::run_with_defects(const imagebuf& output, int32_t width, int32_t height, Value&& value) {
  const auto kept_row = [&](int32_t y) { return m_rows.data() + static_cast<size_t>((y + 3) % 3) * width; };
  const auto replace_defects = [&](int32_t y, bool has_row_below) {
    uint8_t* out = output.row(y);
    for (const defect_entry& e : m_defects->row(y)) {
      if (e.neighbours.none() || e.column >= width) continue;
      const std::optional<double> mean = neighbour_mean(
          e, width, has_row_below, [&](int32_t dx, int32_t dy) { return kept_row(y + dy)[e.column + dx]; });
      if (mean) store_pixel<F>(out + e.column * sizeof(F), product_output<F>(*mean));
    }
  };
  for (int32_t y = 0; y < height; ++y) {
    double* kept = kept_row(y);
    uint8_t* out = output.row(y);
    for (int32_t x = 0; x < width; ++x) {
      kept[x] = value(y, x);
      store_pixel<F>(out + x * sizeof(F), product_output<F>(kept[x]));
    }
    if (y > 0) replace_defects(y - 1, true);
  }
  if (height > 0) replace_defects(height - 1, false);
}

}  // namespace zyra

#include "imageops/correction_chain.h"

#include <algorithm>
#include <new>

#include "base/vector_stores.h"
#include "imageops/defect_correction.h"
#include "imageops/image_combine.h"
#include "imageops/image_loops.h"
#include "imageops/pixel_rules.h"

namespace zyra {
namespace {

constexpr flags<chain_step> dark_steps = chain_step::subtract_dark | chain_step::add_offset;

}  // namespace

void correction_chain::set_dark(std::shared_ptr<const calibimage> dark, double offset) {
  m_dark = std::move(dark);
  m_offset = offset;
  // The whole forms of the image before; the next build makes this one's.
  m_wholeDark.clear();
  m_shortDark.clear();
}

void correction_chain::set_gain(std::shared_ptr<const calibimage> gain) { m_gain = std::move(gain); }

void correction_chain::clear_inputs() {
  m_dark.reset();
  m_wholeDark.clear();
  m_shortDark.clear();
  m_offset = 0;
  m_gain.reset();
  m_defects.reset();
}

bool correction_chain::set_defectmap_region(const defectmap* list, int32_t x_offset, int32_t y_offset) {
  m_defects.reset();
  if (list != nullptr) {
    m_defects =
        defectmap_extract_region(*list, list->width() - x_offset, list->height() - y_offset, x_offset, y_offset);
  }
  return m_defects.has_value();
}

result correction_chain::build() {
  m_built = false;
  m_steps = {};
  if (m_dark) m_steps |= dark_steps;
  if (m_gain) m_steps |= chain_step::multiply_gain;
  if (m_defects) m_steps |= chain_step::correct_defects;
  if (m_steps.none()) m_steps = chain_step::pass_through;
  m_plain = (m_dark && m_dark->pixeltype != IMGTYPE_F64) || (m_gain && m_gain->pixeltype != IMGTYPE_F64);
  if (m_plain) {
    ZYRA_TRY(allocate_intermediates());
  } else if (m_defects && (m_dark || m_gain)) {
    const int32_t width = m_dark ? m_dark->width : m_gain->width;
    try {
      m_rows.assign(3 * static_cast<size_t>(width), 0.0);
    } catch (const std::bad_alloc&) {
      return IMGERR_NOMEMORY;
    }
  }
  make_whole_dark();
  make_short_dark();
  m_built = true;
  return IMGERR_OK;
}

// The whole form of the dark image, where every pixel has one; the loops then read four bytes of it
// for each pixel, not the eight of a double. Without the memory the chain reads the doubles.
void correction_chain::make_whole_dark() {
  m_wholeDark.clear();
  if (m_plain || !m_dark) return;
  const auto width = static_cast<size_t>(std::max(m_dark->width, 0));
  try {
    m_wholeDark.resize(width * static_cast<size_t>(std::max(m_dark->height, 0)));
  } catch (const std::bad_alloc&) {
    return;
  }
  for (int32_t y = 0; y < m_dark->height; ++y) {
    const uint8_t* row = m_dark->row(y);
    int32_t* whole = m_wholeDark.data() + static_cast<size_t>(y) * width;
    for (size_t x = 0; x < width; ++x) {
      if (!whole_dark_pixel(load_pixel<double>(row + x * sizeof(double)), whole[x])) {
        m_wholeDark.clear();
        return;
      }
    }
  }
}

// The whole form in 16 bits, where every value fits them; it then takes the place of the 32-bit one.
void correction_chain::make_short_dark() {
  m_shortDark.clear();
  if (m_wholeDark.empty() || !std::all_of(m_wholeDark.begin(), m_wholeDark.end(), fits_short_dark)) return;
  try {
    m_shortDark.assign(m_wholeDark.begin(), m_wholeDark.end());
  } catch (const std::bad_alloc&) {
    m_shortDark.clear();
    return;
  }
  m_wholeDark = {};  // gives its memory back
}

// The loops on the whole dark values where they give the bits of the others: with a whole offset, or
// any offset where the dark subtraction is the last step.
chain_row_kernels correction_chain::row_kernels(int32_t output_type, int32_t input_type) const {
  const bool dark = m_steps.has(chain_step::subtract_dark);
  const bool gain = m_steps.has(chain_step::multiply_gain);
  const bool dark_last = dark && !gain && !m_defects;
  if (dark && has_whole_dark() && (dark_last || is_whole_offset(m_offset))) {
    const chain_row_kernels whole = m_shortDark.empty() ? m_engine->whole_dark_kernels(output_type, input_type, gain)
                                                        : m_engine->short_dark_kernels(output_type, input_type, gain);
    if (whole.correct != nullptr && (whole.keep != nullptr || !m_defects)) return whole;
  }
  return m_engine->kernels(output_type, input_type, dark, gain);
}

// The intermediate images of the plain sequence. The difference of a dark image alone is taken in
// double pixels; two or more steps work in the pixels of the dark image (of the gain image without
// one). They cover the region common to the calibration images, so that no step reads a value that
// an earlier one did not write.
result correction_chain::allocate_intermediates() {
  const calibimage& first = m_dark ? *m_dark : *m_gain;
  const int32_t width = m_gain ? std::min(first.width, m_gain->width) : first.width;
  const int32_t height = m_gain ? std::min(first.height, m_gain->height) : first.height;
  const bool dark_alone = m_dark && !m_gain && !m_defects;
  if (dark_alone) return m_temp1.alloc_f64(width, height);
  if (m_steps == chain_step::multiply_gain) return IMGERR_OK;
  ZYRA_TRY(m_temp1.alloc(width, height, first.pixeltype));
  if (m_dark) return m_temp2.alloc(width, height, first.pixeltype);
  return IMGERR_OK;
}

// The frame, the dark image and the gain image may differ in size: what they have in common is
// corrected, the rest of the output stays as it was.
region correction_chain::corrected_region(const imagebuf& output, const imagebuf& input) const {
  region r = common_region(output, input);
  if (m_dark) r = {std::min(r.width, m_dark->width), std::min(r.height, m_dark->height)};
  if (m_gain) r = {std::min(r.width, m_gain->width), std::min(r.height, m_gain->height)};
  return r;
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
  if (m_plain) return run_plainly(output, input);
  // The input is refused by the first step that reads it: the dark subtraction into a double image
  // names it by a code of its own.
  const type_refusal input_refusal =
      m_steps.has(chain_step::subtract_dark)
          ? type_refusal{.unsupported = IMGERR_SUBTRACT_SRC1_UNSUPPORTED, .untyped = IMGERR_SUBTRACT_SRC1_NOTYPE}
          : type_refusal{};
  return visit_arith_type(input.pixeltype, input_refusal, [&](auto) {
    return visit_arith_type(output.pixeltype, {}, [&](auto output_tag) {
      using F = typename decltype(output_tag)::type;
      // The defect step reads double intermediate values, which only camera pixels can take.
      if (m_steps.has(chain_step::correct_defects) && !is_camera_pixel<F>) return result(IMGERR_UNSUPPORTED);
      if constexpr (is_camera_pixel<F>) {
        run_rows<F>(output, input);
      } else {
        run_rows<void>(output, input);
      }
      return result(IMGERR_OK);
    });
  });
}

namespace {

// The offset step clamps to the range of the output's pixels when they are those of a camera.
result add_offset(imagebuf& dst, const imagebuf& src, double offset, int32_t output_type) {
  switch (output_type) {
    case IMGTYPE_U8:
      return dst.add_constant_clamp8(&src, offset);
    case IMGTYPE_U16:
      return dst.add_constant_clamp16(&src, offset);
    default:
      return dst.add_constant(&src, offset);
  }
}

}  // namespace

// The steps one after the other, each over a whole image; a failing step ends the run, and the output
// keeps what was written before it.
result correction_chain::run_plainly(const imagebuf& output, const imagebuf& input) {
  const region r = corrected_region(output, input);
  imagebuf out = output;
  imagebuf in = input;
  out.width = in.width = r.width;
  out.height = in.height = r.height;
  const imagebuf* value = &in;
  if (m_steps.has(chain_step::subtract_dark)) {
    ZYRA_TRY(m_temp1.subtract(&in, m_dark.get()));
    const bool last = !m_gain && !m_defects;
    ZYRA_TRY(add_offset(last ? out : m_temp2, m_temp1, m_offset, output.pixeltype));
    if (last) return IMGERR_OK;
    value = &m_temp2;
  }
  if (m_steps.has(chain_step::multiply_gain)) {
    if (!m_defects) return multiply_limited(out, value, m_gain.get());
    ZYRA_TRY(m_temp1.multiply(value, m_gain.get()));
    value = &m_temp1;
  }
  return correct_defects_limited(out, *m_defects, *value);
}

// F is the output's pixel where the defect step stores into it, void otherwise.
template <class F>
void correction_chain::run_rows(const imagebuf& output, const imagebuf& input) {
  const region r = corrected_region(output, input);
  const bool dark = m_steps.has(chain_step::subtract_dark);
  const bool gain = m_steps.has(chain_step::multiply_gain);
  const imagebuf dark_image = dark ? static_cast<const imagebuf&>(*m_dark) : imagebuf{};
  const imagebuf gain_image = gain ? static_cast<const imagebuf&>(*m_gain) : imagebuf{};
  const chain_constants constants{
      .offset = m_offset,
      .whole_offset = trunc32(m_offset),
      .stream = streams_output(int64_t{r.width} * r.height * pixel_bytes(output.pixeltype))};
  const chain_row_kernels kernels = row_kernels(output.pixeltype, input.pixeltype);
  const auto row_at = [&](int32_t y) {
    const size_t first = dark ? static_cast<size_t>(y) * m_dark->width : 0;
    return chain_row{output.row(y),
                     input.row(y),
                     dark ? dark_image.row(y) : nullptr,
                     gain ? gain_image.row(y) : nullptr,
                     m_wholeDark.empty() ? nullptr : m_wholeDark.data() + first,
                     m_shortDark.empty() ? nullptr : m_shortDark.data() + first};
  };
  if constexpr (!std::is_void_v<F>) {
    if (m_steps.has(chain_step::correct_defects)) {
      run_with_defects<F>(output, r,
                          [&](int32_t y, double* kept) { kernels.keep(row_at(y), kept, r.width, constants); });
      return;
    }
  }
  for (int32_t y = 0; y < r.height; ++y) kernels.correct(row_at(y), r.width, constants);
}

// Each row is stored as it is computed and its values are kept; once the row below is known, the
// defects of the row above are replaced by the mean of their neighbours' values, before those were
// truncated into the frame.
template <class F, class KeepRow>
void correction_chain::run_with_defects(const imagebuf& output, region r, KeepRow&& keep_row) {
  const int32_t width = r.width;
  const int32_t height = r.height;
  double* const rows = m_rows.data();
  const auto kept_row = [&](int32_t y) { return rows + static_cast<size_t>((y + 3) % 3) * width; };
  const auto replace_defects = [&](int32_t y, bool has_row_below) {
    uint8_t* out = output.row(y);
    for (const row_defect& e : m_defects->row(y)) {
      if (e.neighbours.none() || e.column >= width) continue;
      const std::optional<double> mean = neighbour_mean(
          e, width, has_row_below, [&](int32_t dx, int32_t dy) { return kept_row(y + dy)[e.column + dx]; });
      if (mean) store_pixel<F>(out + e.column * sizeof(F), limit_to_pixel<F>(*mean));
    }
  };
  for (int32_t y = 0; y < height; ++y) {
    keep_row(y, kept_row(y));
    if (y > 0) replace_defects(y - 1, true);
  }
  if (height > 0) replace_defects(height - 1, false);
}

}  // namespace zyra

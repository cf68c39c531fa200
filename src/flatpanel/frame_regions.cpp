// Where the host's region lies in what a flat panel sends: the limits of the full readout, the
// sub-array limits in sensor pixels, and the full and acquisition regions aligned to the grabber.
#include <algorithm>

#include "bridge/grab_object.h"
#include "flatpanel/panel_view.h"
#include "viewcore/property.h"

namespace zyra {

namespace {

// The sensor type whose widest subarray may include the model's extra width.
constexpr int32_t k_type_extra_width = 194;

int32_t round_up(int32_t value, int32_t step) { return step > 0 ? (value + step - 1) / step * step : value; }
int32_t round_down(int32_t value, int32_t step) { return step > 0 ? value / step * step : value; }

bool is_vertical_binning_type(int32_t type) {
  return type == k_type_vertical_binning_a || type == k_type_vertical_binning_b;
}

}  // namespace

binning viewfps::current_binning() const { return binning::from_code(value_of(prop_index::binning)).at_least_one(); }

bool viewfps::smd_allows(char letter) const {
  return m_sensorInfo && m_sensorInfo->m_commands.m_SMD.is_supported() &&
         m_sensorInfo->m_commands.m_SMD.is_allowed(letter);
}

bool viewfps::is_smd_driven() const {
  return m_sensorInfo && m_sensorInfo->m_commands.m_SMD.is_supported() &&
         m_sensorInfo->get_switchcode(k_binning_switch).value_or(0) == 0;
}

result viewfps::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  limits = subarraylimits{};
  if (horizontal == 0 && vertical == 0) {
    const binning b = binning::from_code(value_of(prop_index::binning));
    horizontal = b.h;
    vertical = b.v;
  }
  if (!m_sensorInfo || m_sensorInfo->get_sensortype() == 0) return ZYRAERR_NOTSUPPORT;
  const fpscommandset& c = m_sensorInfo->m_commands;
  if (horizontal != vertical && horizontal > 1 && !c.m_SHB.is_supported() && !c.m_SPX.is_supported()) {
    horizontal /= 2;
    vertical /= 2;
  }
  const std::optional<fpsmoderecord> record = m_sensorInfo->get_moderecord();
  if (!record) return ZYRAERR_NOTSUPPORT;
  int32_t width = record->full_width();
  int32_t height = record->full_height();
  if (horizontal != vertical) {
    if (horizontal > 0 && record->m_width % horizontal != 0) ++width;
    if (vertical > 0 && record->m_height % vertical != 0) ++height;
  }
  limits.h_size = {.min = width, .max = width, .step = 0};
  limits.v_size = {.min = height, .max = height, .step = 0};
  get_device_pixelformat(limits.format).ignore();  // an unknown depth still has a format
  m_grabber->refine_region_limits(&limits);
  if (m_extraWidthAllowed && limits.v_size.step == 1) limits.v_size.step = 2;
  return 1;
}

// One axis of the sub-array limits: the binned limits of the axis, the sensor's size along it, the
// binning and the grid multiplier, and the factor k by which the size may be given.
struct viewfps::axis_limits {
  static void build(int_limits& position, int_limits& size, int32_t extent, int32_t factor, int32_t multiplier,
                    int32_t k, bool unitGrid) {
    const int32_t binnedPositionStep = position.step;
    const int32_t binnedSizeStep = size.step;
    if (binnedPositionStep == 0) {
      const int32_t unit = multiplier * (binnedSizeStep != 0 ? binnedSizeStep : 1);
      position = {.min = 0, .max = extent * k - unit, .step = unit};
      size = {.min = unit, .max = extent * k, .step = unit};
      return;
    }
    const int32_t f = unitGrid ? 1 : factor;
    const int32_t positionStep = binnedPositionStep * f;
    const int32_t sizeStep = f * binnedSizeStep;
    size = {.min = sizeStep, .max = extent * k, .step = sizeStep};
    int32_t positionMax = extent * k - positionStep;
    if (positionStep < sizeStep) positionMax = round_down(extent * k - sizeStep, positionStep);
    position = {.min = 0, .max = positionMax, .step = positionStep};
  }
};

result viewfps::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  if (horizontal == 0 && vertical == 0) {
    const int32_t code = value_of(prop_index::binning);
    vertical = code % binning::k_code_base;
    horizontal = code < binning::k_code_base ? vertical : code / binning::k_code_base;
  }
  ZYRA_TRY(get_binned_subarraylimits(limits, horizontal, vertical));
  const std::optional<fpsmoderecord> record = m_sensorInfo->get_moderecord();
  if (!record) return ZYRAERR_NOTSUPPORT;
  const fpscommandset& c = m_sensorInfo->m_commands;
  const int32_t h = std::max(horizontal, 1);
  const int32_t v = std::max(vertical, 1);
  int32_t multiplierH = h;
  int32_t multiplierV = v;
  if (!m_sensorInfo->binning_in_readout() && !m_sensorInfo->subarray_in_readout()) {
    const auto largest = static_cast<int32_t>(property_at(prop_index::binning).get_max());
    multiplierH = multiplierV = std::max(largest, 1);
  }
  // How many times the binned size the host may ask for along an axis. Where SMD offers 'N', the
  // readout letters that bin on the panel itself leave the size unbinned.
  auto factor_of = [&](int32_t f, bool vertical) {
    if (h != v) return is_vertical_binning_type(m_sensorInfo->get_sensortype()) ? f : 1;
    if (!c.m_SMD.is_supported()) return c.m_SPX.is_supported() ? 1 : f;
    if (!smd_allows(smd_letter::normal)) return 1;
    const char letter = c.m_SMD.get_effectivevalue();
    const bool panelBins =
        letter == smd_letter::area || letter == smd_letter::summed || (vertical && letter == smd_letter::window);
    return panelBins && c.m_SPX.is_supported() ? 1 : f;
  };
  const int32_t kH = factor_of(h, false);
  const int32_t kV = factor_of(v, true);
  axis_limits::build(limits.h_position, limits.h_size, record->m_width, h, multiplierH, kH, kH == 1);
  axis_limits::build(limits.v_position, limits.v_size, record->m_height, v, multiplierV, kV, kV == 1);
  if (m_sensorInfo->get_sensortype() == k_type_extra_width && m_sensorInfo->m_flags.has(model_flag::extra_width)) {
    limits.h_size.max += m_sensorInfo->get_extra_width();
  }
  return 1;
}

viewfps::frame_placement viewfps::frame_in_readout(const fpsmoderecord& record, binning b, char letter) const {
  const fpscommandset& c = m_sensorInfo->m_commands;
  frame_placement frame;
  const int32_t fullW = record.full_width();
  const int32_t fullH = record.full_height();
  if (!m_sensorInfo->subarray_in_readout()) {
    frame.fw = fullW;
    frame.fh = fullH;
    if (!c.m_SMD.is_supported() && c.m_SPX.is_supported() && value_of(prop_index::binning) != 1) {
      frame.fw /= b.h;
      frame.fh /= b.v;
    }
    return frame;
  }
  switch (letter) {
    case smd_letter::area: {
      const int32_t grow = m_sensorInfo->get_modebit() == mode_bit::binned_area ? 2 : 1;
      frame.fw = fullW * grow;
      frame.fh = fullH * grow;
      if (c.m_FHW.is_supported()) {
        frame.fx = c.m_FHO.get_effectivevalue() / b.h;
        frame.fw = c.m_FHW.get_effectivevalue() / b.h;
      }
      if (c.m_FVW.is_supported()) {
        frame.fy = c.m_FVO.get_effectivevalue() / b.v;
        frame.fh = c.m_FVW.get_effectivevalue() / b.v;
      }
      break;
    }
    case smd_letter::summed:
      frame.fw = fullW / b.h;
      frame.fh = fullH / b.v;
      break;
    case smd_letter::window: {
      const fps_window fdh = c.m_FDH.get_current();
      const fps_window fdv = c.m_FDV.get_current();
      frame.fx = fdh.offset1 / b.h;
      frame.fw = fdh.size1 / b.h;
      frame.fy = 0;
      frame.fh = static_cast<int32_t>((int64_t{fdv.size1} + fdv.size2) / b.v);
      break;
    }
    default:
      frame.fw = fullW;
      frame.fh = fullH;
      break;
  }
  return frame;
}

bool viewfps::calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) {
  if (!m_sensorInfo) return false;
  const std::optional<fpsmoderecord> current = m_sensorInfo->get_moderecord();
  if (!current) return false;
  const fpsmoderecord& record = *current;
  const fpscommandset& c = m_sensorInfo->m_commands;
  const binning b = current_binning();
  const int32_t code = value_of(prop_index::binning);
  const char letter = c.m_SMD.is_supported() ? c.m_SMD.get_effectivevalue() : '\0';
  frame_placement frame = frame_in_readout(record, b, letter);

  const int32_t W = record.m_width, H = record.m_height;
  const int32_t L = record.m_marginLeft, T = record.m_marginTop, B = record.m_marginBottom;
  const fps_region stored = m_sensorInfo->get_region();
  const zyra_property& hpos = property_at(prop_index::subarray_hpos);
  const zyra_property& vpos = property_at(prop_index::subarray_vpos);
  const zyra_property& hsize = property_at(prop_index::subarray_hsize);
  const zyra_property& vsize = property_at(prop_index::subarray_vsize);
  auto whole = [](const zyra_property& property) { return static_cast<int64_t>(property.get_elementvalue(0)); };
  const bool on = value_of(prop_index::subarray_mode) == propvalue::off_on::on;
  const bool clampToSensor = m_sensorInfo->m_flags.has(model_flag::extra_width);
  int64_t x = 0, y = 0, w = 0, hh = 0;
  if (b.h == b.v) {
    const bool freeSubarray = m_sensorInfo->subarray_in_readout();
    const bool spxBinned = !c.m_SMD.is_supported() && c.m_SPX.is_supported() && code != 1;
    if (!freeSubarray && spxBinned) {
      x = L / b.h, y = T / b.v, w = W / b.h, hh = H / b.v;
      if (on) {
        if (hpos.is_effective()) x = (L + stored.x) / b.h;
        if (vpos.is_effective()) y = (T + stored.y) / b.v;
        if (hsize.is_effective()) w = stored.width / b.h;
        if (vsize.is_effective()) hh = stored.height / b.v;
        if (clampToSensor) w = std::min<int64_t>(w, W / b.h), hh = std::min<int64_t>(hh, H / b.v);
      }
    } else if (!freeSubarray ||
               (letter != smd_letter::area && letter != smd_letter::summed && letter != smd_letter::window)) {
      x = L, y = T, w = W, hh = H;
      if (on) {
        if (hpos.is_effective()) x = L + stored.x / b.h;
        if (vpos.is_effective()) y = T + stored.y / b.v;
        if (hsize.is_effective()) w = stored.width / b.h;
        if (vsize.is_effective()) hh = stored.height / b.v;
        if (clampToSensor) w = std::min<int64_t>(w, W), hh = std::min<int64_t>(hh, H);
      }
    } else if (letter == smd_letter::summed) {
      x = L / b.h - frame.fx, y = T / b.v - frame.fy, w = W / b.h, hh = H / b.v;
    } else {
      x = L / b.h + (hpos.is_effective() ? whole(hpos) / b.h : 0) - frame.fx;
      w = hsize.is_effective() ? whole(hsize) / b.h : W / b.h;
      if (letter == smd_letter::area) {
        y = T / b.v + (vpos.is_effective() ? whole(vpos) / b.v : 0) - frame.fy;
        hh = vsize.is_effective() ? whole(vsize) / b.v : H / b.v;
      } else if (!vpos.is_effective()) {
        y = T / b.v, hh = H / b.v;
      } else {
        // Two vertical taps: the window's lines arrive from the middle line outwards.
        const int64_t p = whole(vpos);
        const int64_t s = whole(vsize);
        const int64_t f = c.m_FDV.get_current().size1;
        const int64_t m = (int64_t{B} + T + H) / 2;
        hh = s / b.v;
        if (p + s < m || (p < m && s - m + p < m - p)) {
          y = 0;
        } else if (p < m) {
          y = (p + f - m) / b.v;
        } else {
          y = f / b.v;
        }
      }
    }
  } else {
    int32_t a = b.h, d = b.v;
    if (b.h > 1 && !c.m_SHB.is_supported() && !c.m_SPX.is_supported()) a = std::max(a / 2, 1), d = std::max(d / 2, 1);
    x = L / a, y = T / d, w = W / a, hh = H / d;
    if (on) {
      if (hpos.is_effective()) x = L / a + whole(hpos) / b.h - frame.fx;
      if (vpos.is_effective()) y = T / d + whole(vpos) / b.v - frame.fy;
      if (hsize.is_effective()) w = whole(hsize) / b.h;
      if (vsize.is_effective()) hh = whole(vsize) / b.v;
    }
    if (W % b.h != 0) ++frame.fw;
    if (H % b.v != 0) ++frame.fh;
  }

  // Vertical alignment to the grabber.
  int64_t fullY = 0, fullH = 0;
  {
    const int32_t P = limits.v_position.step, S = limits.v_size.step, M = limits.v_size.max;
    if (P == 0) {
      fullY = 0;
      fullH = S == 0 ? frame.fh : round_up(static_cast<int32_t>(y + hh), S);
    } else {
      fullY = round_down(static_cast<int32_t>(y), P);
      fullH = S == 0 ? frame.fh - fullY : round_up(static_cast<int32_t>(hh + y - fullY), S);
      if (S != 0 && fullY + fullH > M) fullY = 0, fullH = frame.fh;
    }
    y -= fullY;
    if (fullH < 0 || fullY + fullH > frame.fh || y < 0 || hh < 0 || y + hh > fullY + fullH) return false;
  }
  // Horizontal alignment, with the bridge's further width step.
  int64_t fullX = 0, fullW = 0;
  const int32_t P = limits.h_position.step, S = limits.h_size.step;
  {
    const int32_t E = limits.width_alignment;
    if (P == 0) {
      fullX = 0;
      fullW = S == 0 ? frame.fw : round_up(static_cast<int32_t>(x + w), S);
    } else if (S == 0) {
      fullX = round_down(static_cast<int32_t>(x), P);
      fullW = frame.fw - fullX;
    } else {
      fullX = round_down(static_cast<int32_t>(x), P);
      fullW = std::max<int64_t>(round_up(static_cast<int32_t>(w + x - fullX), S), limits.h_size.min);
      if (E > 0) {
        const int32_t widest = limits.h_size.max;
        const int32_t limit = widest % E == 0 ? round_up(widest, S) : round_up(widest, E);
        if (fullX + fullW > limit) fullX = limit - fullW;
      }
      if (fullX + fullW > limits.h_size.max) fullX = 0, fullW = frame.fw;
    }
    x -= fullX;
    if (fullX < 0 || fullW < 0 || fullX + fullW > frame.fw || x < 0 || w < 0 || x + w > fullX + fullW) return false;
  }
  full.x = static_cast<int32_t>(fullX);
  full.y = static_cast<int32_t>(fullY);
  full.width = static_cast<int32_t>(fullW);
  full.height = static_cast<int32_t>(fullH);
  full.right_margin = (P == 0 || S == 0) ? static_cast<int32_t>(frame.fw - fullX - fullW) : 0;
  full.row_extra_pixels = 0;
  region.x = static_cast<int32_t>(x);
  region.y = static_cast<int32_t>(y);
  region.width = static_cast<int32_t>(w);
  region.height = static_cast<int32_t>(hh);
  m_grabber->refine_region_settings(&full);
  return true;
}

}  // namespace zyra

#include "module/legacy_subarray.h"

#include <array>

#include "module/camera_object.h"
#include "module/legacy_features.h"
#include "module/request_dispatch.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {

namespace {

constexpr int32_t id_of(uint32_t id) { return static_cast<int32_t>(id); }

// Legacy binnings that a capability bit other than their own value offers.
constexpr uint32_t k_binning6Cap = 0x1000000;
constexpr uint32_t k_binning12Cap = 0x2000000;
// BINNING values above this carry the two factors (such as 102 for 1x2).
constexpr int32_t k_combinedBinning = 100;

// One axis of the subarray: its two properties and the block's two fields.
struct axis {
  uint32_t pos_id;
  uint32_t size_id;
  size_t pos_offset;
  size_t size_offset;
  uint32_t pos_bit;
  uint32_t size_bit;
};
constexpr axis k_horizontal{prop_id::subarray_hpos, prop_id::subarray_hsize, 16, 24, 0x1, 0x4};
constexpr axis k_vertical{prop_id::subarray_vpos, prop_id::subarray_vsize, 20, 28, 0x2, 0x8};
constexpr uint32_t k_allFields = 0xF;
constexpr int32_t k_subarrayAnswer = 32;

struct binning_pair {
  int32_t horizontal = 1;
  int32_t vertical = 1;
};

int32_t read_int(zyrabase& camera, uint32_t id, int32_t fallback) {
  int32_t value = fallback;
  if (camera.get_propertyvalue_int(id_of(id), value, 0).failed()) return fallback;
  return value;
}

bool is_multiview(zyrabase& camera) { return read_int(camera, prop_id::number_of_view, 1) > 1; }

binning_pair current_binning(zyrabase& camera) {
  const int32_t binning = read_int(camera, prop_id::binning, 1);
  const bool independent = read_int(camera, prop_id::binning_independent, 0) == propvalue::off_on::on;
  if (binning > k_combinedBinning || independent) {
    return {std::max(1, read_int(camera, prop_id::binning_horz, 1)),
            std::max(1, read_int(camera, prop_id::binning_vert, 1))};
  }
  return {std::max(1, binning), std::max(1, binning)};
}

// The attribute record of a size property, for its maximum and default.
struct axis_limits {
  int32_t maximum = 0;
  int32_t default_size = 0;
};

std::optional<axis_limits> size_limits(zyrabase& camera, uint32_t size_id) {
  auto attr = read_property_attr(camera, id_of(size_id));
  if (!attr) return std::nullopt;
  return axis_limits{static_cast<int32_t>(attr->max), static_cast<int32_t>(attr->defaultValue)};
}

// A size in pixels as binned pixels; a partly filled last bin counts when the camera rounds it up.
int32_t to_binned(int32_t pixels, int32_t factor, bool partial_bin) {
  int32_t binned = pixels / factor;
  if (partial_bin && pixels % factor != 0) ++binned;
  return binned;
}

// One axis of a set: the binned fields the host gave, made pixels and checked.
struct axis_request {
  bool pos_asked = false;
  bool size_asked = false;
  double pos = 0;  // pixels
  double size = 0;
};

result prepare_axis(zyrabase& camera, const wire_block& block, uint32_t mask, const axis& a, int32_t factor,
                    bool partial_bin, axis_request& out) {
  auto limits = size_limits(camera, a.size_id);
  if (!limits) return ZYRAERR_INVALIDPARAM;
  const int32_t current_pos = read_int(camera, a.pos_id, 0);
  const int32_t current_size = read_int(camera, a.size_id, limits->maximum);
  out.pos_asked = (mask & a.pos_bit) != 0;
  out.size_asked = (mask & a.size_bit) != 0;
  const int64_t binned_pos = out.pos_asked ? block.get<int32_t>(a.pos_offset) : current_pos / factor;
  const int64_t binned_size =
      out.size_asked ? block.get<int32_t>(a.size_offset) : to_binned(current_size, factor, partial_bin);
  const int64_t largest = to_binned(limits->maximum, factor, partial_bin);
  if (binned_pos < 0 || binned_size < 0 || binned_pos + binned_size > largest) return ZYRAERR_WRONGPROPERTYVALUE;

  int64_t pos_pixels = binned_pos * factor;
  int64_t size_pixels = binned_size * factor;
  // The last, partial bin holds fewer pixels than the factor.
  const int32_t short_by = limits->maximum % factor == 0 ? 0 : factor - limits->maximum % factor;
  if (partial_bin && short_by != 0 && binned_pos + binned_size == largest) size_pixels -= short_by;

  double pos = static_cast<double>(pos_pixels);
  double size = static_cast<double>(size_pixels);
  if (out.pos_asked && camera.query_propertyvalue(true, id_of(a.pos_id), pos, 0).failed()) return ZYRAERR_INVALIDPARAM;
  if (out.size_asked && camera.query_propertyvalue(true, id_of(a.size_id), size, 0).failed())
    return ZYRAERR_INVALIDPARAM;
  if (pos + size > limits->maximum) return ZYRAERR_INVALIDPARAM;
  out.pos = pos;
  out.size = size;
  return ZYRA_OK;
}

bool write(zyrabase& camera, uint32_t id, double value) {
  return camera.set_propertyvalue(true, id_of(id), value, 0).succeeded();
}

// A smaller size goes first, so that the position never leaves the sensor on the way.
result write_horizontal(zyrabase& camera, const axis_request& r) {
  const bool shrinking = r.size_asked && r.size < read_int(camera, prop_id::subarray_hsize, 0);
  if (shrinking && !write(camera, prop_id::subarray_hsize, r.size)) return ZYRAERR_INVALIDPARAM;
  if (r.pos_asked && !write(camera, prop_id::subarray_hpos, r.pos)) return ZYRAERR_INVALIDPARAM;
  if (!shrinking && r.size_asked && !write(camera, prop_id::subarray_hsize, r.size)) return ZYRAERR_INVALIDPARAM;
  return ZYRA_OK;
}

// Some cameras fix the vertical position while they centre the subarray: a position that is not
// writable is left to the camera.
result write_vertical(zyrabase& camera, const axis_request& r) {
  auto pos_attr = read_property_attr(camera, id_of(prop_id::subarray_vpos));
  const bool pos_writable = !pos_attr || flags<prop_attr>::from_word(pos_attr->attribute).has(prop_attr::writable);
  const bool shrinking = r.size_asked && r.size < read_int(camera, prop_id::subarray_vsize, 0);
  if (shrinking) {
    if (!write(camera, prop_id::subarray_vsize, r.size)) return ZYRAERR_INVALIDPARAM;
    if (r.pos_asked && pos_writable && !write(camera, prop_id::subarray_vpos, r.pos)) return ZYRAERR_INVALIDPARAM;
    return ZYRA_OK;
  }
  const bool pos_stands_aside = r.size_asked && pos_attr && !pos_writable;
  if (r.pos_asked && !pos_stands_aside && !write(camera, prop_id::subarray_vpos, r.pos)) return ZYRAERR_INVALIDPARAM;
  if (r.size_asked && !write(camera, prop_id::subarray_vsize, r.size)) return ZYRAERR_INVALIDPARAM;
  return ZYRA_OK;
}

result set_subarray(zyrabase& camera, const wire_block& block, uint32_t mask, binning_pair bin, bool partial_bin) {
  axis_request horizontal;
  axis_request vertical;
  ZYRA_TRY(prepare_axis(camera, block, mask, k_horizontal, bin.horizontal, partial_bin, horizontal));
  ZYRA_TRY(prepare_axis(camera, block, mask, k_vertical, bin.vertical, partial_bin, vertical));
  ZYRA_TRY(write_horizontal(camera, horizontal));
  ZYRA_TRY(write_vertical(camera, vertical));
  if ((mask & k_allFields) != 0 && !write(camera, prop_id::subarray_mode, propvalue::off_on::on))
    return ZYRAERR_INVALIDPARAM;
  return ZYRA_OK;
}

uint32_t get_subarray(zyrabase& camera, const wire_block& block, uint32_t mask, binning_pair bin, bool partial_bin,
                      bool size_from_default) {
  uint32_t answered = 0;
  if (read_int(camera, prop_id::subarray_mode, propvalue::off_on::off) != propvalue::off_on::on) {
    for (const axis* a : {&k_horizontal, &k_vertical}) {
      const int32_t factor = a == &k_horizontal ? bin.horizontal : bin.vertical;
      auto limits = size_limits(camera, a->size_id);
      const int32_t full = limits ? (size_from_default ? limits->default_size : limits->maximum) : 0;
      if (block.put<int32_t>(a->pos_offset, 0)) answered |= a->pos_bit;
      if (block.put<int32_t>(a->size_offset, to_binned(full, factor, partial_bin))) answered |= a->size_bit;
    }
    return answered;
  }
  for (const axis* a : {&k_horizontal, &k_vertical}) {
    const int32_t factor = a == &k_horizontal ? bin.horizontal : bin.vertical;
    int32_t value = 0;
    if ((mask & a->pos_bit) != 0 && camera.get_propertyvalue_int(id_of(a->pos_id), value, 0).succeeded() &&
        block.put<int32_t>(a->pos_offset, value / factor))
      answered |= a->pos_bit;
    if ((mask & a->size_bit) != 0 && camera.get_propertyvalue_int(id_of(a->size_id), value, 0).succeeded() &&
        block.put<int32_t>(a->size_offset, to_binned(value, factor, partial_bin)))
      answered |= a->size_bit;
  }
  return answered;
}

// ---- Area geometry inquiry ----
constexpr size_t k_inquiryBinning = 16;
constexpr size_t k_inquiryGeometry = 20;
constexpr uint32_t k_inquiryBinningBit = 0x1;
constexpr uint32_t k_defaultInquiryMask = 0x7E;
constexpr int32_t k_inquiryAnswer = 44;

}  // namespace

bool legacy_type_supported(uint32_t function_caps, int32_t binning) {
  switch (binning) {
    case 1:
      return true;
    case 2:
    case 4:
    case 8:
    case 16:
    case 32:
      return (function_caps & static_cast<uint32_t>(binning)) != 0;
    case 6:
      return (function_caps & k_binning6Cap) != 0;
    case 12:
      return (function_caps & k_binning12Cap) != 0;
    default:
      return false;
  }
}

result zyrabase::extparam_subarray(std::span<uint8_t> bytes, int32_t request) {
  const wire_block block(bytes);
  if (is_multiview(*this)) return ZYRAERR_NEWAPIREQUIRED;
  const binning_pair bin = current_binning(*this);
  uint32_t mask = block.get<uint32_t>(ext_mask_offset);
  if (mask == 0) mask = k_allFields;
  if (asks_set(request)) ZYRA_TRY(set_subarray(*this, block, mask, bin, m_partialBin));
  if (!asks_get(request)) return k_subarrayAnswer;
  const uint32_t answered = get_subarray(*this, block, mask, bin, m_partialBin, m_sizeFromDefault);
  if (answered == 0) return ZYRAERR_NOTSUPPORT;
  block.put(ext_answered_offset, answered);
  return k_subarrayAnswer;
}

result zyrabase::extparam_subarrayinquiry(std::span<uint8_t> bytes, int32_t) {
  const wire_block block(bytes);
  if (is_multiview(*this)) return ZYRAERR_NEWAPIREQUIRED;
  uint32_t mask = block.get<uint32_t>(ext_mask_offset);
  if (mask == 0) mask = k_defaultInquiryMask;
  uint32_t caps = 0;
  get_functioncaps(caps).ignore();  // no capability word offers no binning but 1
  const int32_t asked = block.get<int32_t>(k_inquiryBinning);
  int32_t binning = 0;
  uint32_t answered = 0;
  if ((mask & k_inquiryBinningBit) != 0) {
    if (!legacy_type_supported(caps, asked)) return ZYRAERR_INVALIDPARAM;
    binning = asked;
    answered |= k_inquiryBinningBit;
  } else if (asked > 0 && legacy_type_supported(caps, asked)) {
    binning = asked;
    answered |= k_inquiryBinningBit;
  }
  std::array<int32_t, 6> geometry{};
  ZYRA_TRY(get_areageometry(binning, binning, geometry));
  for (size_t i = 0; i < geometry.size(); ++i) {
    const uint32_t field_bit = 0x2u << i;
    if ((mask & field_bit) != 0 && block.put(k_inquiryGeometry + 4 * i, geometry[i])) answered |= field_bit;
  }
  block.put(ext_answered_offset, answered);
  return k_inquiryAnswer;
}

}  // namespace zyra

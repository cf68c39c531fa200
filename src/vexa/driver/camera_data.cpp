#include "vexa/driver/camera_data.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "base/whole_number.h"
#include "vexa/driver/vexa_view.h"

namespace zyra {
namespace {

// The part of the mask that one "DXS" text carries, and where it starts.
struct mask_chunks {
  int64_t lines = 1;  // lines per chunk, the step of "DXW"
  int64_t count = 0;  // chunks of the mask
  size_t bytes = 0;   // of one chunk
  std::span<const uint8_t> of(std::span<const uint8_t> mask, int64_t chunk) const {
    return mask.subspan(static_cast<size_t>(chunk) * bytes, bytes);
  }
};

mask_chunks chunks_of(const vexa_camstate& camera, int64_t width, int64_t height, size_t mask_bytes) {
  mask_chunks chunks;
  // Without a range the window steps by single lines.
  for (int slot : {0, 1}) {
    if (const std::optional<cmd_long::range> range = camera.m_cmdDXW.get_range(slot); range && range->step > 0) {
      chunks.lines = range->step;
      break;
    }
  }
  chunks.bytes = static_cast<size_t>(width) * cmd_DXS::k_rows;
  chunks.count = height / chunks.lines;
  // Never past the mask the host gave.
  if (chunks.bytes > 0) chunks.count = std::min<int64_t>(chunks.count, static_cast<int64_t>(mask_bytes / chunks.bytes));
  return chunks;
}

// The lines that the last sent pattern covers, from the chunk that sent it.
struct pattern_run {
  int64_t firstLine = 0;
  int64_t firstChunk = 0;
};

result send_window(const group_context& context, const pattern_run& run, int64_t end_chunk, int64_t lines) {
  cmd_long2& dxw = context.camera.m_cmdDXW;
  const int32_t first = saturated_int(run.firstLine);
  const int32_t count = saturated_int((end_chunk - run.firstChunk) * lines);
  // The run before the first pattern starts above the sensor, which the range does not hold.
  ZYRA_TRY(context.commands.execute_command(dxw, dxw.format_setvalue(first, count)));
  dxw.store_values(first, count);
  return ZYRA_OK;
}

// The camera echoes the pattern it took, so the sent text is what its map now holds.
result send_pattern(const group_context& context, const std::string& text) {
  cmd_DXS& dxs = context.camera.m_cmdDXS;
  ZYRA_TRY(context.commands.execute_command(dxs, text));
  return dxs.decode_map(text);
}

result walk_against_copy(const group_context& context, std::span<const uint8_t> mask, std::span<const uint8_t> copy,
                         const mask_chunks& chunks) {
  const cmd_DXS& dxs = context.camera.m_cmdDXS;
  std::optional<pattern_run> run;
  for (int64_t chunk = 0; chunk < chunks.count; ++chunk) {
    const std::span<const uint8_t> now = chunks.of(mask, chunk);
    const std::span<const uint8_t> before = chunks.of(copy, chunk);
    if (std::equal(now.begin(), now.end(), before.begin(), before.end())) {
      if (run) ZYRA_TRY(send_window(context, *run, chunk, chunks.lines));
      run.reset();
      continue;
    }
    const std::optional<std::string> text = dxs.format_map(now);
    if (!text) return ZYRAERR_INVALIDPARAM;
    if (dxs.text_matches(*text)) {
      if (!run) run = pattern_run{.firstLine = chunk * chunks.lines, .firstChunk = chunk};
      continue;
    }
    if (run) ZYRA_TRY(send_window(context, *run, chunk, chunks.lines));
    ZYRA_TRY(send_pattern(context, *text));
    run = pattern_run{.firstLine = chunk * chunks.lines, .firstChunk = chunk};
  }
  if (run) ZYRA_TRY(send_window(context, *run, chunks.count, chunks.lines));
  return ZYRA_OK;
}

// Without a copy every chunk that changes something is sent; the first run starts one chunk above
// the mask.
result walk_whole_mask(const group_context& context, std::span<const uint8_t> mask, const mask_chunks& chunks) {
  const cmd_DXS& dxs = context.camera.m_cmdDXS;
  pattern_run run{.firstLine = -chunks.lines, .firstChunk = -1};
  for (int64_t chunk = 0; chunk < chunks.count; ++chunk) {
    const std::optional<std::string> text = dxs.format_map(chunks.of(mask, chunk));
    if (!text) return ZYRAERR_INVALIDPARAM;
    if (dxs.text_matches(*text)) continue;
    ZYRA_TRY(send_window(context, run, chunk, chunks.lines));
    ZYRA_TRY(send_pattern(context, *text));
    run = pattern_run{.firstLine = chunk * chunks.lines, .firstChunk = chunk};
  }
  return send_window(context, run, chunks.count, chunks.lines);
}

}  // namespace

result write_region_mask(const group_context& context, std::span<const uint8_t> mask, int32_t width, int32_t height,
                         std::vector<uint8_t>& written, bool& unsure) {
  vexa_camstate& camera = context.camera;
  // A camera whose mask is not known is cleared first, and the mask is then written against zeros.
  const bool known = !written.empty() && !unsure;
  std::vector<uint8_t> cleared;
  if (!known && camera.m_cmdDXA.is_writable() && context.commands.set_command_value(camera.m_cmdDXA, 0).succeeded()) {
    cleared.assign(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)), uint8_t{0});
  }
  const std::vector<uint8_t>& before = known ? written : cleared;
  result answer = context.commands.send_command_noparam(camera.m_cmdDXC);
  if (answer.succeeded()) {
    camera.m_cmdDXS.clear_map();
    const mask_chunks chunks = chunks_of(camera, width, height, mask.size());
    const bool comparable = !before.empty() && before.size() >= mask.size();
    answer = comparable ? walk_against_copy(context, mask, before, chunks) : walk_whole_mask(context, mask, chunks);
  }
  if (answer.failed()) {
    // Some chunks may have gone and others not: the camera holds neither mask. The host's mask stays
    // in force, and what it keeps of the views a later write leaves alone, but that write goes whole.
    unsure = !written.empty();
    return answer;
  }
  written.assign(mask.begin(), mask.end());
  unsure = false;
  return answer;
}

namespace {

// Fields of the host's lookup-table block, as offsets into it.
constexpr size_t k_lutKindAt = 16;
constexpr size_t k_lutPageAt = 20;
constexpr size_t k_lutPointsAt = 24;
constexpr size_t k_lutBytesAt = 32;
constexpr size_t k_lutBlockBytes = 40;
constexpr uint32_t k_lutPointList = 1;
constexpr uint32_t k_lutCurve = 2;
constexpr uint32_t k_leastPointBytes = 16;
constexpr uint32_t k_pointBytes = 8;

template <typename T>
T field(std::span<const uint8_t> block, size_t at) {
  T value{};
  std::memcpy(&value, block.data() + at, sizeof value);
  return value;
}

}  // namespace

result write_lut_page(const group_context& context, std::span<const uint8_t> block) {
  if (block.size() < k_lutBlockBytes) return ZYRAERR_INVALIDPARAM;
  cmd_LTD& ltd = context.camera.m_cmdLTD;
  int32_t page = field<int32_t>(block, k_lutPageAt);
  if (page == 0) {
    const zyra_property* current = context.property(prop_index::intensity_lut_page);
    page = current == nullptr ? 0 : current->get_int();
  }
  if (page < 1 || page > ltd.tables_in_use()) return ZYRAERR_INVALIDVALUE;
  const uint32_t kind = field<uint32_t>(block, k_lutKindAt);
  if (kind == k_lutCurve) return ZYRAERR_NOTSUPPORT;
  if (kind != k_lutPointList) return ZYRAERR_INVALIDVALUE;
  const uint32_t bytes = field<uint32_t>(block, k_lutBytesAt);
  const uint32_t count = bytes / k_pointBytes;
  if (bytes < k_leastPointBytes || count > static_cast<uint32_t>(cmd_LTD::k_max_points)) return ZYRAERR_INVALIDVALUE;
  const auto* points = field<const uint8_t*>(block, k_lutPointsAt);
  if (points == nullptr) return ZYRAERR_INVALIDVALUE;
  std::vector<ltd_point> curve(count);
  for (uint32_t i = 0; i < count; ++i) {
    std::memcpy(&curve[i].x, points + i * k_pointBytes, sizeof(int32_t));
    std::memcpy(&curve[i].y, points + i * k_pointBytes + sizeof(int32_t), sizeof(int32_t));
  }
  ZYRA_TRY(context.commands.set_command_pairlist(ltd, page, curve));
  context.changes.raise(prop_group::system, prop_group::system);
  return ZYRA_OK;
}

result write_datareduction_parameters(const group_context& context, std::span<const uint8_t> block) {
  cmd_DMX& dmx = context.camera.m_cmdDMX;
  if (!dmx.is_writable()) return ZYRAERR_NOTSUPPORT;
  return context.commands.set_command_hexbytes(dmx, block);
}

// ---- the view's answers ----

result viewvexa::write_regiondata(std::span<const uint8_t> mask) {
  const zyra_property* width = m_properties.device(prop_index::image_detector_pixel_num_horz);
  const zyra_property* height = m_properties.device(prop_index::image_detector_pixel_num_vert);
  if (width == nullptr || height == nullptr) return ZYRAERR_INVALIDVALUE;
  // The mask the camera now holds is in force: it is what lets the host switch extraction on.
  return write_region_mask(feature_context(), mask, width->get_int(), height->get_int(), m_regionMask,
                           m_regionMaskUnsure);
}

result viewvexa::set_lutdata(std::span<uint8_t> block) {
  ZYRA_TRY(viewgrab::set_lutdata(block));
  return write_lut_page(feature_context(), block);
}

result viewvexa::write_datareduction_block(std::span<const uint8_t> block) {
  return write_datareduction_parameters(feature_context(), block);
}

}  // namespace zyra

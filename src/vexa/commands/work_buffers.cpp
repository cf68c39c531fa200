// The camera state's work buffers, and the small answers of its timing block.
#include <algorithm>
#include <limits>
#include <new>

#include "base/model_match.h"
#include "vexa/commands/camera_state.h"
#include "vexa/commands/letter_tests.h"

namespace zyra {

namespace {

// Any other value of m_workBufferMode makes alloc_work_buffers allocate nothing and still answer
// true.
constexpr int32_t k_two_arrays = 1;
constexpr int32_t k_byte_buffer = 2;
constexpr int32_t k_byte_pixels = 8;  // bits that fit one byte a pixel

// Tap counts of the models that read through several taps whatever "TNS" says.
struct fixed_taps {
  int32_t typeCode;
  int32_t taps;
};
// Searched before "TNS" is asked, so a listed type code wins: type 93 has 8 taps even if "TNS"
// allows 2.
constexpr fixed_taps k_fixed_taps[] = {{81, 4}, {83, 4}, {93, 8}, {87, 2}, {90, 2}, {91, 2}, {92, 2}, {94, 2}};

constexpr int32_t k_vsubarray_by_mode = 12;
constexpr int32_t k_type_fullframe = 104;
constexpr int32_t k_type_esp_by_esn = 118;
constexpr std::string_view k_esp_by_esn_firmware = "0.22";
constexpr int32_t k_esn_without_esp = 3;
constexpr int32_t k_type_102 = 102;

// Mode codes whose lines are not binned.
bool unbinned_lines(int32_t mode_code) { return mode_code >= 36 && mode_code <= 41; }

}  // namespace

// Buffers whose size has not changed are kept with their contents; only newly made ones start as
// zeros. Callers that need empty sums must call clear_work_buffers.
bool vexa_camstate::alloc_work_buffers(int32_t width, int32_t height, int32_t bits) {
  // The product is formed in 64 bits: 65536 x 65536 would not fit in 32. A negative side counts as
  // 0.
  int64_t pixels = int64_t{std::max(width, 0)} * std::max(height, 0);
  try {
    if (m_workBufferMode == k_byte_buffer) {
      int64_t bytes = pixels * (bits == k_byte_pixels ? 1 : 2);
      // Tested before a member changes, so a size that is too large leaves the earlier buffer and
      // its counts as they were.
      if (bytes > std::numeric_limits<int32_t>::max()) return false;
      // Emptying is what makes the test below build the buffer again. 2048 x 1024 takes 2097152
      // bytes at 8 bits and 4194304 at 10 or 16.
      if (bytes != m_workFrameBytes) m_workFrame = {};
      m_workFrameBytes = static_cast<int32_t>(bytes);
      m_workPixels = static_cast<int32_t>(std::min<int64_t>(pixels, std::numeric_limits<int32_t>::max()));
      if (m_workFrame.empty()) m_workFrame.assign(static_cast<size_t>(bytes), 0);
    } else if (m_workBufferMode == k_two_arrays) {
      if (pixels > std::numeric_limits<int32_t>::max()) return false;
      if (pixels != m_workPixels) {
        m_workSumFirst = {};
        m_workSumSecond = {};
      }
      m_workPixels = static_cast<int32_t>(pixels);
      if (m_workSumFirst.empty()) m_workSumFirst.assign(static_cast<size_t>(pixels), 0);
      if (m_workSumSecond.empty()) m_workSumSecond.assign(static_cast<size_t>(pixels), 0);
    }
  } catch (const std::bad_alloc&) {
    // The counts keep the new size here. A later call with the same size still allocates, because
    // it also tests for empty buffers.
    m_workFrame = {};
    m_workSumFirst = {};
    m_workSumSecond = {};
    return false;
  }
  return true;
}

void vexa_camstate::clear_work_buffers() {
  std::fill(m_workSumFirst.begin(), m_workSumFirst.end(), 0);
  std::fill(m_workSumSecond.begin(), m_workSumSecond.end(), 0);
  std::fill(m_workFrame.begin(), m_workFrame.end(), 0);
}

vexa_camstate::tap_counts vexa_camstate::get_tapcount() const {
  for (const fixed_taps& row : k_fixed_taps) {
    if (row.typeCode == m_typeCode) return {.horizontal = row.taps, .vertical = 1};
  }
  // This asks whether 2 is allowed, not which value is set now. An unreadable "TNS" means one tap.
  bool two = m_cmdTNS.is_readable() && m_cmdTNS.is_value_allowed(2);
  return {.horizontal = two ? 2 : 1, .vertical = 1};
}

// No value means the subarray class is another one; 0 means the class fits but no step is known.
std::optional<int32_t> vexa_camstate::get_vsize_step() const {
  if (get_vsubarray_class() != k_vsubarray_by_mode) return std::nullopt;
  if (letter_is(m_cmdAMD, 'L')) {
    std::optional<cmd_long::range> range = m_cmdSVW.get_range();
    return range ? range->step : 0;
  }
  if (letter_is(m_cmdAMD, 'D')) {
    std::optional<cmd_SDHV::entry> size = m_cmdSDV.get_entryrange(cmd_SDHV::first_size);
    return size ? size->step : 0;
  }
  return 0;
}

std::optional<vexa_camstate::fullframe_geometry> vexa_camstate::get_fullframe_geometry() const {
  // Only horizontal binning is tested. The height is one line more than the sensor's, so 1024
  // lines give 1025.
  if (m_typeCode != k_type_fullframe || get_binning_hv().horizontal != 1) return std::nullopt;
  return fullframe_geometry{.width = m_sensorWidth, .leadPadding = m_linePaddingLead, .height = m_sensorHeight + 1};
}

std::optional<vexa_camstate::pixel_pitch> vexa_camstate::get_pixel_pitch() const {
  if (!(m_cellWidth > 0) || !(m_cellHeight > 0)) return std::nullopt;
  binning_factors binning = get_binning_hv();
  // With cells of 6 x 6 and 2 x 2 binning the pitch is 12 x 12, but 12 x 6 in mode codes 36 to 41.
  int32_t vertical = unbinned_lines(get_modecode()) ? 1 : binning.vertical;
  return pixel_pitch{.horizontal = binning.horizontal * m_cellWidth, .vertical = vertical * m_cellHeight};
}

bool vexa_camstate::has_dco_dxo_option_o() const {
  // A supported "DXO" decides alone: if it lacks 'O', "DCO" is not asked.
  const cmd_char& command = m_cmdDXO.is_supported() ? m_cmdDXO : m_cmdDCO;
  return command.is_supported() && offers(command, 'O');
}

bool vexa_camstate::has_emp_active() const {
  return m_capFlags.has(capability::emp_in_frame_timing) && m_cmdEMP.is_readable() && m_cmdEMP.get_adjustedvalue() != 0;
}

void vexa_camstate::disable_esp_by_esn() {
  // Firmware 0.22 itself is included; only earlier versions leave here.
  if (m_typeCode != k_type_esp_by_esn || compare_version_text(m_cmdVER.get_value(), k_esp_by_esn_firmware) < 0) return;
  if (m_cmdESN.get_value() != k_esn_without_esp) return;
  m_cmdESP.m_state.clear(cmd_state::readable);
  m_cmdESP.m_state.clear(cmd_state::writable);
}

void vexa_camstate::apply_type102_output() {
  if (m_typeCode != k_type_102) return;
  m_captureOptionBits.set(capture_option::bundle_by_binning);
  m_frameBundleKind = frame_bundle_kind::two;
}

}  // namespace zyra

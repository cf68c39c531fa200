// The settings a line sensor takes only when a capture is set up: the test pattern, the defect
// list and the pace table, each marked pending by its setter, and the frame geometry that the
// grabber's region item carries. A refused entry keeps its command pending, so the next setup
// tries again and the capture never runs with a table the camera did not take.
#include <algorithm>
#include <array>
#include <cmath>

#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

namespace pi = prop_index;

struct pattern_row {
  int32_t kind;  // the plain pattern; the inverted one is the next kind
  int32_t selector;
};
// Each row covers an even kind and the odd kind after it, so the five rows cover 2 to 11 without
// gaps. Kind 7 matches the row {6, 1} through kind + 1 and gives inverted 1, selector 1.
constexpr std::array<pattern_row, 5> k_patterns{{{2, 3}, {4, 0}, {6, 1}, {8, 2}, {10, 8}}};

constexpr int32_t k_cameraRecordBytes = 104;
constexpr size_t k_recordMemoryWord = 13;
constexpr int32_t k_areaLinesWithoutInfo = 128;
constexpr int32_t k_defectEntriesMax = 256;
constexpr double k_noInterval = 100000;  // s, longer than any line interval

void clear_pending(xcommand& command) { command.m_flags.clear(xcmd_flag::pending); }

}  // namespace

std::optional<pattern_code> testpattern_code(int32_t kind) {
  for (const pattern_row& row : k_patterns) {
    if (kind == row.kind) return pattern_code{.inverted = 0, .selector = row.selector};
    if (kind == row.kind + 1) return pattern_code{.inverted = 1, .selector = row.selector};
  }
  return std::nullopt;
}

// Stops at the first refusal, so the steps after it are not tried and their commands stay pending
// for the next setup. The frame geometry goes out at every setup that gets that far, whether or
// not a setting was pending.
result viewxline::apply_pending_settings() {
  cmd_xTP& pattern = m_cmdset.m_cmdTP;
  if (pattern.is_pending()) {
    const int32_t intensity =
        value_of(pi::output_intensity, propvalue::output_intensity::normal) == propvalue::output_intensity::testpattern
            ? 1
            : 0;
    // A kind outside 2 to 11 falls back to inverted 0 and selector 0, the same pair as kind 4.
    const pattern_code code = testpattern_code(value_of(pi::test_pattern_kind, 0)).value_or(pattern_code{});
    const auto option = static_cast<int32_t>(real_of(pi::test_pattern_option, 0));
    if (m_transport.set_xTP(pattern, intensity, code.inverted, code.selector, option).failed())
      return ZYRAERR_CAMERAWRITEFAIL;
    clear_pending(pattern);
  }
  if (const result defects = send_defect_entries(); defects.failed()) return defects;
  if (const result paced = send_pace_control(); paced.failed()) return paced;
  send_frame_geometry();
  return ZYRA_OK;
}

// Rewrites the whole table or nothing. One available command that is not pending ends the call
// before anything is sent, and a refusal midway leaves the flags set, so the next setup starts
// again at entry 1.
result viewxline::send_defect_entries() {
  xcmdset& s = m_cmdset;
  cmd_xlong2& ceiling = s.m_cmdBP;
  cmd_xlong2& neighbour = s.m_cmdDP2;
  cmd_xlong3& withMethod = s.m_cmdDP3;
  const std::array<xcommand*, 3> all{&ceiling, &neighbour, &withMethod};
  bool any = false;
  for (xcommand* command : all) {
    if (!command->is_available()) continue;
    any = true;
    if (!command->is_pending()) return ZYRA_OK;
  }
  if (!any) return ZYRA_OK;
  const int32_t highest = ceiling.is_available()     ? ceiling.range(0).max
                          : neighbour.is_available() ? neighbour.range(0).max
                                                     : withMethod.range(0).max;
  // Clearing an entry the camera never held may be refused; that is no failure.
  const auto clear_entry = [&](int32_t k) {
    if (ceiling.is_available()) static_cast<void>(m_transport.set_xlong2(ceiling, k, 0));
    if (neighbour.is_available()) static_cast<void>(m_transport.set_xlong2(neighbour, k, 0));
    if (withMethod.is_available()) static_cast<void>(m_transport.set_xlongs(withMethod, {k, 0, 0}));
  };
  const bool off =
      value_of(pi::defect_correct_mode, propvalue::defect_correct_mode::off) == propvalue::defect_correct_mode::off;
  // With the correction off the list is empty, and the loop below then only clears entries.
  const int32_t listed = off ? 0 : std::clamp(value_of(pi::number_of_defect_correct, 0), 0, k_defectEntriesMax);
  std::vector<int32_t> positions;
  for (int32_t i = 0; i < listed; ++i) positions.push_back(value_of(pi::defect_correct_hpos + i, 0));
  // The check sorts a copy because `positions` must keep the host's order, which pairs each
  // position with its method. Positions 100, 40, 100 sort to 40, 100, 100 and are refused before
  // the camera gets any command; two entries that both read 0 are refused as well.
  std::vector<int32_t> sorted = positions;
  std::ranges::sort(sorted);
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return ZYRAERR_WRONGPROPERTYVALUE;
  // Runs to the camera's highest entry, not just to the listed count, so that leftovers of a
  // longer table go. With 3 listed and a highest of 10, entries 1 to 3 are cleared and written, 4
  // to 10 only cleared.
  for (int32_t k = 1; k <= highest; ++k) {
    clear_entry(k);
    if (k > listed) continue;
    const int32_t p = positions[static_cast<size_t>(k - 1)];
    result sent = ZYRA_OK;
    switch (value_of(pi::defect_correct_method + k - 1, 0)) {
      case propvalue::defect_correct_method::ceiling:
        sent = m_transport.set_xlong2(ceiling, k, p);
        break;
      case propvalue::defect_correct_method::previous:
        sent = withMethod.is_available() ? m_transport.set_xlongs(withMethod, {k, p, 0})
                                         : m_transport.set_xlong2(neighbour, k, p);
        break;
      case propvalue::defect_correct_method::next:
        sent = m_transport.set_xlongs(withMethod, {k, p, 1});
        break;
      // An unknown method sends nothing, and the entry stays cleared.
      default:
        break;
    }
    if (sent.failed()) return sent;
  }
  // The flags fall together, since the test at the top skips the table as soon as one available
  // command is not pending.
  for (xcommand* command : all)
    if (command->is_available()) clear_pending(*command);
  return ZYRA_OK;
}

// The exposure is checked against the table at every setup with pacing on, even when the table
// itself is not pending and no entry is sent.
result viewxline::send_pace_control() {
  xcmdset& s = m_cmdset;
  if (!s.m_cmdDF.is_available()) return ZYRA_OK;
  const std::vector<pace_entry> table = pace_table();
  double shortest = k_noInterval;
  for (const pace_entry& entry : table) shortest = std::min(shortest, entry.interval);
  const bool paced =
      value_of(pi::pace_control_mode, propvalue::pace_control_mode::off) != propvalue::pace_control_mode::off;
  if (paced && s.m_cmdET.effective_value() >= shortest) {
    // The exposure must end within the shortest line interval.
    const double exposure = std::max(s.m_cmdET.range().min, shortest - s.m_cmdET.range().step);
    // The property takes the line exposure times the stages over the vertical binning. With a
    // shortest interval of 0.001 s, a step of 0.00001 s, 128 stages and binning 2, the line
    // exposure is 0.00099 s and the property gets 64 * 0.00099 = 0.06336 s.
    const int32_t ratio = get_tdi_stages() / std::max(s.vertical_binning(), 1);
    if (zyra_property* property = prop(pi::exposure_time)) {
      if (const result set = set_exposure_property(*property, 0, ratio * exposure); set.failed()) return set;
    }
  }
  for (size_t i = 0; i < table.size() && s.m_cmdDF.is_pending(); ++i) {
    const double counts = std::trunc(table[i].interval * s.m_pixelClock);
    // Clamped before the cast, because converting a double outside the int32_t range is undefined.
    // With a pixel clock of 40000000, 0.0001 s gives 4000 counts.
    const auto interval = static_cast<int32_t>(std::clamp(counts, -2147483648.0, 2147483647.0));
    const std::array<int32_t, 3> entry{static_cast<int32_t>(i + 1), static_cast<int32_t>(table[i].lines), interval};
    if (const result sent = m_transport.set_xlongs(s.m_cmdDF, entry); sent.failed()) return sent;
  }
  // Reached only when no entry was refused; after a refusal the next setup sends the table again
  // from its first entry.
  clear_pending(s.m_cmdDF);
  return ZYRA_OK;
}

void viewxline::send_frame_geometry() {
  const xcmdset& s = m_cmdset;
  const xline_binning binning = current_binning(s);
  const int32_t h = std::max(binning.h, 1);
  const int32_t v = std::max(binning.v, 1);
  int32_t width = s.m_sensorWidth / h;
  int32_t lines = value_of(pi::image_height, 0);
  const int32_t mode = sensor_mode();
  const bool paceReadable = is_readable(pi::pace_control_mode);
  const int32_t pace = value_of(pi::pace_control_mode, propvalue::pace_control_mode::off);
  if (mode == propvalue::sensor_mode::tdi && paceReadable && pace == propvalue::pace_control_mode::thinning) {
    if (s.m_cmdIL.is_readable()) {
      int64_t total = 0;
      for (const pace_entry& entry : pace_table()) total += entry.lines;
      // The sum stays 64 bits wide until the limit has been applied. Entries of 100 and 200 lines
      // under a limit of 250 give 250; the stages added below come on top of that limit, so 128
      // stages make 378.
      lines = static_cast<int32_t>(std::min<int64_t>(s.m_cmdIL.range(1).max, total));
    }
    if (value_of(pi::trigger_first_exposure, 1) == propvalue::trigger_first_exposure::current)
      lines += get_tdi_stages();
  } else if (mode == propvalue::sensor_mode::tdi && paceReadable) {
    send_line_count();
    lines = value_of(pi::sensor_mode_line_bundle_height, lines);
  } else if (mode == propvalue::sensor_mode::area) {
    if (s.m_cmdCAI.is_readable()) {
      lines = s.m_cmdCAI.lines() / v;
      width = s.m_cmdCAI.width() / h;
    } else {
      lines = k_areaLinesWithoutInfo / v;
      // Multiplies before dividing, so only the final width is rounded down: 16 taps of 256 pixels
      // at binning 2 give 2048.
      width = s.m_tapCount * s.m_pixelsPerTap / h;
    }
  }
  // Tested only here, so send_line_count above runs for other camera kinds too, while the region
  // item is left alone.
  if (m_grabber->get_camera_kind() != GRABKIND_LINESENSOR) return;
  std::array<int32_t, k_cameraRecordBytes / sizeof(int32_t)> record{};
  m_grabber->get_fps_camera_info(record.data(), k_cameraRecordBytes).ignore();  // no record: one line
  m_grabber->setblock_item2004033(1, 0, 0, 0, width, record[k_recordMemoryWord] > 0 ? lines : 1).ignore();
}

}  // namespace zyra

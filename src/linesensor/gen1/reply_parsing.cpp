#include "linesensor/gen1/reply_parsing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "bridge/reply_text.h"
#include "linesensor/gen1/commands/command_set.h"

namespace zyra {

namespace {

constexpr size_t k_reportItems = 20;
constexpr size_t k_extendedReportItems = 22;
constexpr size_t k_regionReportItems = 18;
constexpr size_t k_timingItems = 3;
constexpr size_t k_realItem = 3;  // the settings report's one real number
constexpr int32_t k_pairsPerList = 3;
constexpr double k_msPerSecond = 1000.0;

bool starts_number(std::string_view cursor) {
  if (!cursor.empty() && (cursor.front() == '-' || cursor.front() == '+')) cursor.remove_prefix(1);
  if (!cursor.empty() && cursor.front() == '.') cursor.remove_prefix(1);
  return !cursor.empty() && std::isdigit(static_cast<unsigned char>(cursor.front())) != 0;
}

// The comma-separated numbers of a report as far as they read, at most `most`; the item at
// `realItem` (if any) is a real, the others integers.
std::vector<double> read_items(std::string_view text, size_t most, size_t realItem = SIZE_MAX, bool allReal = false) {
  std::vector<double> items;
  std::string_view cursor = text;
  while (items.size() < most) {
    skip_spaces(cursor);
    if (!starts_number(cursor)) break;
    const bool real = allReal || items.size() == realItem;
    items.push_back(real ? textcursor_read_real(cursor) : textcursor_read_int(cursor));
    if (cursor.empty() || cursor.front() != ',') break;
    cursor.remove_prefix(1);
  }
  return items;
}

int32_t item(const std::vector<double>& items, size_t i) { return static_cast<int32_t>(items[i]); }

// A value of the timing report within the positive bounds of its command.
double within_positive_bounds(double value, const real_limits& range) {
  if (range.min > 0) value = std::max(value, range.min);
  if (range.max > 0) value = std::min(value, range.max);
  return value;
}

bool on_mode_grid(const cmd_xCM& method, int32_t value) { return on_stepped_grid(method.mode_range(), value); }

}  // namespace

bool parse_settings_report(xcmdset& set, line_report_values& values, std::string_view reply, bool extended) {
  const std::vector<double> items = read_items(reply, extended ? k_extendedReportItems : k_reportItems, k_realItem);
  // The limits come after the three values and the real; then the sampling and the regions.
  const size_t limits = k_realItem + 1;
  const size_t sampling = limits + (extended ? 4 : 2);
  const size_t regionCount = sampling + 3;
  if (items.size() <= regionCount) return false;
  const int32_t n = item(items, regionCount);
  // The method and the black mode follow the regions; a count that reaches past them is no report.
  const int64_t method = static_cast<int64_t>(regionCount) + 1 + 2 * static_cast<int64_t>(n);
  if (n < 0 || n > cmd_xrangearray::k_regionsMax || method + 1 >= static_cast<int64_t>(items.size())) return false;

  values.modelNumber = item(items, 0);
  values.pitchCode = item(items, 1);
  values.reportValue2 = item(items, 2);
  if (extended) {
    set.m_cmdBS4.set_values(
        {item(items, limits), item(items, limits + 1), item(items, limits + 2), item(items, limits + 3)});
  } else {
    set.m_cmdBS2.set_values(item(items, limits), item(items, limits + 1));
  }
  set.m_cmdJS.set_values({item(items, sampling), item(items, sampling + 1), item(items, sampling + 2)});
  cmd_xrangearray& regions = set.m_cmdES;
  regions.set_regions(n, {});
  // The first pair is always there; the others as the count says.
  for (int32_t k = 0; k == 0 || k < n; ++k) {
    const size_t first = regionCount + 1 + 2 * static_cast<size_t>(k);
    regions.set_region(k, {item(items, first), item(items, first + 1)});
  }
  const int32_t mode = item(items, static_cast<size_t>(method));
  if (on_mode_grid(set.m_cmdCM, mode)) {
    set.m_cmdCM.set_values(mode, set.m_cmdCM.custom());
  } else {
    set.m_cmdCM.set_values(cmd_xCM::k_customMode, mode);
  }
  set.m_cmdBM.set_value(item(items, static_cast<size_t>(method + 1)));
  return true;
}

bool parse_region_report(xcmdset& set, std::string_view reply) {
  const std::vector<double> items = read_items(reply, k_regionReportItems);
  if (items.empty()) return false;
  const int64_t n = item(items, 0);
  const int64_t mAt = 1 + 2 * n;
  // A count below 0, above what a list holds, or reaching past the numbers given is no report.
  const auto fits = [](int64_t count) { return count >= 0 && count <= cmd_xrangearray::k_regionsMax; };
  if (!fits(n) || mAt >= static_cast<int64_t>(items.size())) return false;
  const int64_t m = item(items, static_cast<size_t>(mAt));
  if (!fits(m) || mAt + 2 * m >= static_cast<int64_t>(items.size())) return false;

  // Pairs go to elements 1 to 3; element 0 stays as it was.
  auto take = [&items](cmd_xrangearray& list, int64_t count, int64_t firstItem) {
    list.set_regions(static_cast<int32_t>(count), {});
    for (int64_t k = 0; k < std::min<int64_t>(count, k_pairsPerList); ++k) {
      const auto at = static_cast<size_t>(firstItem + 2 * k);
      list.set_region(static_cast<int32_t>(k + 1), {item(items, at), item(items, at + 1)});
    }
  };
  take(set.m_cmdOE, n, 1);
  take(set.m_cmdME, m, mAt + 1);
  if (m == 0) set.m_cmdME.set_region(0, {0, set.m_cmdME.position_range().max});
  return true;
}

bool parse_timing_reply(xcmdset& set, std::string_view reply, bool takeAll, timing_kind lastSet) {
  const std::vector<double> items = read_items(reply, k_timingItems, SIZE_MAX, true);
  if (items.size() != k_timingItems) return false;
  const double speed = items[0];
  line_direction direction = line_direction::forward;
  if (speed < 0) direction = line_direction::reverse;
  if (speed == 0) direction = line_direction::stopped;
  for (cmd_xsignedreal* command : {&set.m_cmdET, &set.m_cmdSS, &set.m_cmdLS}) command->set_direction(direction);
  if (speed == 0) return true;
  const auto keeps = [&](timing_kind kind) { return !takeAll && lastSet == kind; };
  if (!keeps(timing_kind::line_speed))
    set.m_cmdLS.set_value(direction, within_positive_bounds(std::fabs(speed), set.m_cmdLS.range()));
  if (!keeps(timing_kind::line_rate))
    set.m_cmdSS.set_value(direction, within_positive_bounds(std::fabs(items[1]), set.m_cmdSS.range()));
  if (!keeps(timing_kind::exposure))
    set.m_cmdET.set_value(direction, within_positive_bounds(std::fabs(items[2]) / k_msPerSecond, set.m_cmdET.range()));
  return true;
}

}  // namespace zyra

#include "sim/cameras/vexa_frames.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyra::sim {
namespace {

// A binning above this carries the horizontal factor in its hundreds: 204 bins 2 x 4.
constexpr int32_t k_split_binning = 100;
// "SDH" and "SDV": first offset, second offset, first size, second size.
enum sdhv_entry { first_offset, second_offset, first_size, second_size, sdhv_entries };
constexpr size_t k_sdhv_short_form = 3;  // three numbers: the second size equals the first
constexpr int32_t k_halves = 2;
constexpr size_t k_sar_entries = 5;
constexpr size_t k_sar_binning = 4;
constexpr int32_t k_wideSampleBits = 16;

std::optional<int32_t> number_of(std::string_view text) {
  int32_t value = 0;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, value);
  if (error != std::errc{} || end != last) return std::nullopt;
  return value;
}

class readout_reader {
 public:
  explicit readout_reader(const vexa_camera& camera) : m_camera(camera) {}

  char letter(std::string_view name) const {
    const std::optional<std::string> value = m_camera.value(name);
    return value.has_value() && value->size() == 1 ? value->front() : '\0';
  }
  std::optional<std::string> text(std::string_view name) const { return m_camera.value(name); }
  std::vector<int32_t> mapped_lines() const { return m_camera.mapped_lines(); }
  std::optional<int32_t> number(std::string_view name) const {
    const std::optional<std::string> value = m_camera.value(name);
    return value.has_value() ? number_of(*value) : std::nullopt;
  }
  std::optional<std::array<int32_t, sdhv_entries>> dual_region(std::string_view name) const {
    const std::optional<std::string> value = m_camera.value(name);
    if (!value.has_value()) return std::nullopt;
    std::array<int32_t, sdhv_entries> entries{};
    std::string_view rest = *value;
    size_t count = 0;
    while (count < sdhv_entries) {
      const size_t comma = rest.find(',');
      const std::optional<int32_t> entry = number_of(rest.substr(0, comma));
      if (!entry.has_value()) return std::nullopt;
      entries[count++] = *entry;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    if (count == k_sdhv_short_form) entries[second_size] = entries[first_size];
    if (count < k_sdhv_short_form) return std::nullopt;
    return entries;
  }
  // A list of numbers separated by commas; none when one entry is not a number.
  std::optional<std::vector<int32_t>> numbers(std::string_view name) const {
    const std::optional<std::string> value = m_camera.value(name);
    if (!value.has_value()) return std::nullopt;
    std::vector<int32_t> entries;
    std::string_view rest = *value;
    while (true) {
      const size_t comma = rest.find(',');
      const std::optional<int32_t> entry = number_of(rest.substr(0, comma));
      if (!entry.has_value()) return std::nullopt;
      entries.push_back(*entry);
      if (comma == std::string_view::npos) return entries;
      rest.remove_prefix(comma + 1);
    }
  }
  // Both factors of "SPX", split where its value carries two.
  std::optional<std::pair<int32_t, int32_t>> spx_binning() const {
    const std::optional<int32_t> value = number("SPX");
    if (!value.has_value() || *value < 1) return std::nullopt;
    if (*value > k_split_binning) return std::pair{*value / k_split_binning, *value % k_split_binning};
    return std::pair{*value, *value};
  }
  bool window(vexa_readout& readout) const {
    const std::optional<int32_t> hpos = number("SHO"), hsize = number("SHW"), vpos = number("SVO"),
                                 vsize = number("SVW");
    if (!hpos || !hsize || !vpos || !vsize) return false;
    readout.hpos = *hpos;
    readout.hsize = *hsize;
    readout.vpos = *vpos;
    readout.vsize = *vsize;
    return true;
  }
  bool bin_by_spx(vexa_readout& readout) const {
    const auto binning = spx_binning();
    if (!binning.has_value() || binning->first < 1 || binning->second < 1) return false;
    readout.hbin = binning->first;
    readout.vbin = binning->second;
    return true;
  }

 private:
  const vexa_camera& m_camera;
};

bool read_whole_sensor(const readout_reader& reader, vexa_readout& readout) {
  return reader.letter("SMD") == 'N' || reader.bin_by_spx(readout);
}

void read_whole_sensor_in_pairs_by_s(const readout_reader& reader, vexa_readout& readout) {
  constexpr int32_t pair = 2;
  if (reader.letter("SMD") != 'S') return;
  readout.hbin = pair;
  readout.vbin = pair;
}

bool is_one_of(char letter, std::string_view letters) {
  return letter != '\0' && letters.find(letter) != std::string_view::npos;
}

// The window of a window letter; the columns come from the label "SHA" names when the model
// names parts of its width.
bool read_window(const readout_reader& reader, const vexa_model& model, vexa_readout& readout) {
  const int32_t width = readout.hsize;
  if (!reader.window(readout)) return false;
  if (model.columnRegions.empty()) return true;
  const std::optional<std::string> chosen = reader.text("SHA");
  const auto label = std::find_if(model.columnRegions.begin(), model.columnRegions.end(),
                                  [&](const vexa_region_label& each) { return chosen == each.text; });
  if (label == model.columnRegions.end() || label->posDen < 1 || label->sizeDen < 1) return false;
  readout.hpos = width * label->posNum / label->posDen;
  readout.hsize = width * label->sizeNum / label->sizeDen;
  return true;
}

bool read_window_by_smd(const readout_reader& reader, const vexa_model& model, vexa_readout& readout) {
  const char smd = reader.letter("SMD");
  if (is_one_of(smd, model.windowLetters) && !read_window(reader, model, readout)) return false;
  if (smd == 'M' && model.readsLineMap) {
    readout.lines = reader.mapped_lines();
    readout.vpos = 0;
    readout.vsize = static_cast<int32_t>(readout.lines.size());
  } else if (!is_one_of(smd, model.windowLetters) && model.windowBySsm && reader.letter("SSM") == 'A' &&
             !reader.window(readout)) {
    return false;
  }
  return is_one_of(smd, model.unbinnedLetters) || reader.bin_by_spx(readout);
}

bool read_window_binned_by_shb_svb(const readout_reader& reader, const vexa_model& model, vexa_readout& readout) {
  const char smd = reader.letter("SMD");
  if (is_one_of(smd, model.windowLetters) && !read_window(reader, model, readout)) return false;
  if (smd == 'N' || smd == 'A') return true;
  if (smd == 'S') return reader.bin_by_spx(readout);
  const std::optional<int32_t> h = reader.number("SHB");
  const std::optional<int32_t> v = reader.number("SVB");
  if (!h.has_value() || !v.has_value() || *h < 1 || *v < 1) return false;
  readout.hbin = *h;
  readout.vbin = *v;
  return true;
}

// In its split modes the camera sends the window of the upper half and then one of the lower half,
// as far below the middle as the first lies below the top unless its view commands place it.
void second_view_below(vexa_readout& readout, int32_t middle) {
  readout.views = k_halves;
  readout.viewStep = middle;
}

bool bins_split_views(const readout_reader& reader, vexa_readout& readout) {
  const char smd = reader.letter("SMD");
  const char amd = reader.letter("AMD");
  const bool binned = (smd == 'S' || smd == 'W') && amd != 'L' && amd != 'D';
  return !binned || reader.bin_by_spx(readout);
}

// "SMD" 'W' reads, by "SDV", one window in each half: the first its first offset below the top
// of the sensor, the second its second offset below the middle, and sends the first, then the
// second. Two windows that meet at the middle are one block of lines.
bool read_both_windows(const std::array<int32_t, sdhv_entries>& v, int32_t middle, vexa_readout& readout) {
  // The first window lies in the upper half; one that starts above it or runs past the middle is
  // no window the camera can read.
  if (v[first_offset] < 0 || v[first_size] < 1 || int64_t{v[first_offset]} + v[first_size] > middle) return false;
  const int32_t second_start = middle + v[second_offset];
  readout.vpos = v[first_offset];
  if (v[first_offset] + v[first_size] == second_start) {
    readout.vsize = v[first_size] + v[second_size];
    return true;
  }
  if (v[second_offset] < 0 || v[second_size] < 1 || int64_t{second_start} + v[second_size] > 2 * int64_t{middle})
    return false;
  readout.vsize = v[first_size];
  readout.views = k_halves;
  readout.viewStep = second_start - v[first_offset];
  if (v[second_size] != v[first_size]) readout.secondViewVsize = v[second_size];
  return true;
}

bool read_split_lines(const readout_reader& reader, vexa_readout& readout) {
  const char smd = reader.letter("SMD");
  const char amd = reader.letter("AMD");
  const bool upper_view = amd == 'W' || amd == 'D';
  const int32_t middle = readout.vsize / k_halves;
  if (smd == 'W' && amd == 'L') {
    const std::optional<int32_t> vpos = reader.number("SVO");
    const std::optional<int32_t> vsize = reader.number("SVW");
    if (!vpos || !vsize) return false;
    readout.vpos = *vpos;
    readout.vsize = *vsize;
  } else if (smd == 'W') {
    const auto v = reader.dual_region("SDV");
    if (!v.has_value()) return false;
    if (upper_view) {
      readout.vpos = middle - (*v)[second_offset] - (*v)[second_size];
      readout.vsize = (*v)[first_size];
    } else if (!read_both_windows(*v, middle, readout)) {
      return false;
    }
  } else if (upper_view) {
    readout.vsize = middle;
  }
  if (upper_view) second_view_below(readout, middle);
  return bins_split_views(reader, readout);
}

bool read_split_views(const readout_reader& reader, vexa_readout& readout) {
  const char smd = reader.letter("SMD");
  const char amd = reader.letter("AMD");
  const bool upper_half = amd == 'W' || amd == 'D';
  const int32_t width = readout.hsize;
  std::optional<int32_t> second_offset_lines;
  const int32_t middle = readout.vsize / k_halves;
  if (smd == 'W' && amd == 'L') {
    if (!reader.window(readout)) return false;
  } else if (smd == 'W') {
    const auto h = reader.dual_region("SDH");
    const auto v = reader.dual_region("SDV");
    if (!h.has_value() || !v.has_value()) return false;
    // Both views have the width of the first; the second starts at its own column.
    readout.hpos = (*h)[first_offset];
    readout.hsize = (*h)[first_size];
    if ((*h)[second_offset] < 0 || int64_t{(*h)[second_offset]} + readout.hsize > width) return false;
    readout.secondViewShift = (*h)[second_offset] - readout.hpos;
    if (upper_half) {
      readout.vpos = (*v)[first_offset];
      readout.vsize = (*v)[first_size];
      second_offset_lines = (*v)[second_offset];
    } else if (!read_both_windows(*v, middle, readout)) {
      return false;
    }
  } else if (upper_half) {
    readout.vsize /= k_halves;
  }
  // With 16-bit samples the windows of "SMD" 'W' come in lines of the sensor's whole width.
  if (smd == 'W' && reader.number("ADS") == k_wideSampleBits && reader.letter("DXO") != 'O') {
    readout.fillColumns = width - readout.hsize;
  }
  if (upper_half) {
    second_view_below(readout, middle);
    // The first offset counts from the top of the sensor, the second from its middle down.
    if (second_offset_lines.has_value()) readout.viewStep = middle + *second_offset_lines - readout.vpos;
  }
  return bins_split_views(reader, readout);
}

// "SAR": hpos, vpos, hsize, vsize and one binning for both directions.
bool read_sar_area(const readout_reader& reader, vexa_readout& readout) {
  const std::optional<std::vector<int32_t>> sar = reader.numbers("SAR");
  if (!sar.has_value() || sar->size() != k_sar_entries || (*sar)[k_sar_binning] < 1) return false;
  readout.hpos = (*sar)[0];
  readout.vpos = (*sar)[1];
  readout.hsize = (*sar)[2];
  readout.vsize = (*sar)[3];
  // The binning of "SAR" is read in the binning letter 'E' of "SMD" only.
  if (reader.letter("SMD") == 'E') readout.hbin = readout.vbin = (*sar)[k_sar_binning];
  return true;
}

// The line cameras read their whole sensor. In the line mode "AMD" 'T' they bin by "SPX" while
// "SMD" is 'S'; otherwise they do not bin.
bool read_tdi_binned_in_tdi_mode(const readout_reader& reader, vexa_readout& readout) {
  return reader.letter("AMD") != 'T' || reader.letter("SMD") != 'S' || reader.bin_by_spx(readout);
}

// Line cameras that bin only their lines, by "SVB": always, or only while "SMD" is 'B'.
bool read_tdi_lines_binned_by_svb(const readout_reader& reader, vexa_readout& readout, bool only_in_b) {
  if (only_in_b && reader.letter("SMD") != 'B') return true;
  const std::optional<int32_t> lines = reader.number("SVB");
  if (!lines.has_value() || *lines < 1) return false;
  readout.vbin = *lines;
  return true;
}

// Line cameras with an area mode: outside the line mode "AMD" 'T', "SMD" 'A' reads the first
// "SVW" lines unbinned; in the line mode any "SMD" but 'B' bins by "SPX".
bool read_tdi_lines_of_svw(const readout_reader& reader, vexa_readout& readout) {
  const char smd = reader.letter("SMD");
  if (reader.letter("AMD") == 'T') return smd == 'B' || reader.bin_by_spx(readout);
  if (smd != 'A') return true;
  const std::optional<int32_t> lines = reader.number("SVW");
  if (!lines.has_value()) return false;
  readout.vpos = 0;
  readout.vsize = *lines;
  return true;
}

// The margins are read with the area: the camera sends them as the first and last columns and
// lines, so they lie outside the area on the sensor.
vexa_readout with_margins(vexa_readout readout, const vexa_readout_margins& margins) {
  // The border counts sensor pixels, binned with the area; the columns before and after each line
  // are sensor columns too: binned, fewer of them are sent.
  readout.hpos -= margins.border + margins.leadColumns;
  readout.hsize += 2 * margins.border + margins.leadColumns + margins.trailColumns;
  readout.vpos -= margins.border;
  readout.vsize += 2 * margins.border;
  if (readout.hbin == 1) {
    readout.vpos -= margins.extraLines * readout.vbin;
    readout.vsize += 2 * margins.extraLines * readout.vbin;
  }
  readout.vsize += margins.trailingLines * readout.vbin;
  if (margins.widthModulus > 0) {
    // The columns left over after the last whole group are not sent.
    const int32_t columns = readout.hsize / readout.hbin;
    readout.hsize = (columns - columns % margins.widthModulus) * readout.hbin;
  }
  return readout;
}

// The area and binning that the model's rule reads; false when a value it needs is missing.
bool read_by_rule(const readout_reader& reader, const vexa_model& model, vexa_readout& readout) {
  switch (model.readout) {
    case vexa_readout_rule::whole_sensor:
      return read_whole_sensor(reader, readout);
    case vexa_readout_rule::whole_sensor_unbinned:
      return true;
    case vexa_readout_rule::whole_sensor_in_pairs_by_s:
      read_whole_sensor_in_pairs_by_s(reader, readout);
      return true;
    case vexa_readout_rule::tdi_binned_in_tdi_mode:
      return read_tdi_binned_in_tdi_mode(reader, readout);
    case vexa_readout_rule::tdi_lines_binned_by_svb:
      return read_tdi_lines_binned_by_svb(reader, readout, false);
    case vexa_readout_rule::tdi_lines_binned_by_svb_in_b:
      return read_tdi_lines_binned_by_svb(reader, readout, true);
    case vexa_readout_rule::tdi_lines_of_svw:
      return read_tdi_lines_of_svw(reader, readout);
    case vexa_readout_rule::window_by_smd:
      return read_window_by_smd(reader, model, readout);
    case vexa_readout_rule::window_binned_by_shb_svb:
      return read_window_binned_by_shb_svb(reader, model, readout);
    case vexa_readout_rule::split_lines:
      return read_split_lines(reader, readout);
    case vexa_readout_rule::split_views:
      return read_split_views(reader, readout);
    case vexa_readout_rule::sar_area:
      return read_sar_area(reader, readout);
  }
  return false;
}

}  // namespace

std::optional<vexa_readout> readout_of(const vexa_camera& camera) {
  const readout_reader reader(camera);
  const std::optional<int32_t> width = reader.number("CAI H");
  const std::optional<int32_t> height = reader.number("CAI V");
  if (!width || !height || *width < 1 || *height < 1) return std::nullopt;
  vexa_readout readout{.hsize = *width, .vsize = *height};
  const bool read = read_by_rule(reader, camera.model(), readout);
  const bool inside = readout.hpos >= 0 && readout.vpos >= 0 && readout.hsize > 0 && readout.vsize > 0 &&
                      int64_t{readout.hpos} + readout.hsize <= *width &&
                      int64_t{readout.vpos} + readout.vsize <= *height;
  if (!read || !inside || readout.width() < 1 || readout.height() < 1) return std::nullopt;
  readout.hsize += readout.fillColumns;
  const vexa_model& model = camera.model();
  vexa_readout sent = with_margins(readout, model.margins);
  if (model.views > 1) sent.views = model.views;
  constexpr int32_t k_colours = 3;
  if (model.colourHead && camera.value("OMD") == "S") sent.colourLines = k_colours;
  sent.mirrored = model.mirrorsReadout;
  if (model.lineMultiple > 0) {
    const int32_t rest = sent.width() % model.lineMultiple;
    sent.paddedWidth = rest == 0 ? sent.width() : sent.width() + model.lineMultiple - rest;
  }
  return sent;
}

bool streams_lines(const vexa_camera& camera) {
  const vexa_model& model = camera.model();
  if (model.streamsLines) return true;
  switch (model.readout) {
    case vexa_readout_rule::tdi_binned_in_tdi_mode:
    case vexa_readout_rule::tdi_lines_binned_by_svb:
    case vexa_readout_rule::tdi_lines_binned_by_svb_in_b:
    case vexa_readout_rule::tdi_lines_of_svw:
      return camera.value("AMD") == "T" || camera.value("AMD") == "X";
    case vexa_readout_rule::whole_sensor_unbinned:
      // Its TDI mode, and the slit readout "SMD" 'B', send lines as the other line cameras do.
      return camera.value("AMD") == "T" || camera.value("AMD") == "X" || camera.value("SMD") == "B";
    default:
      return false;
  }
}

vexa_frame_region whole_readout(const vexa_readout& readout) {
  return {.x = 0, .y = 0, .width = readout.width(), .height = readout.height()};
}

bool region_fits(const vexa_readout& readout, const vexa_frame_region& region) {
  const int32_t columns = std::max(readout.width(), readout.paddedWidth);
  return region.x >= 0 && region.y >= 0 && region.width > 0 && region.height > 0 &&
         int64_t{region.x} + region.width <= columns && int64_t{region.y} + region.height <= readout.height();
}

sensor_point sensor_position(const vexa_readout& readout, const vexa_frame_region& region, int32_t column,
                             int32_t row) {
  // Each view of a frame repeats the area's lines, a view step further down the sensor.
  const int32_t view_lines = readout.vsize / readout.vbin;
  const int32_t sent = (region.y + row) / std::max(readout.colourLines, 1);
  const int32_t view = readout.views > 1 && view_lines > 0 ? std::min(sent / view_lines, readout.views - 1) : 0;
  const int32_t line = readout.vpos + view * readout.viewStep + (sent - view * view_lines) * readout.vbin;
  const bool mapped = !readout.lines.empty() && line >= 0 && static_cast<size_t>(line) < readout.lines.size();
  // A line turned end to end, by the grabber or by the camera, keeps its blank columns after it.
  const int32_t width = readout.width();
  const auto turned = [width](bool mirrored, int32_t at) { return mirrored && at < width ? width - 1 - at : at; };
  const int32_t taken_column = region.x + column;
  const int32_t sent_column = turned(region.mirrored, taken_column);
  const int32_t read_column = turned(readout.mirrored, sent_column);
  const int32_t first_column = readout.hpos + (view > 0 ? readout.secondViewShift : 0);
  return {.x = first_column + read_column * readout.hbin,
          .y = mapped ? readout.lines[line] : line,
          .blank = taken_column >= width};
}

}  // namespace zyra::sim

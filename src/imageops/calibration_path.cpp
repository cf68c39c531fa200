/*
 * Turns a camera's names into the path of a calibration file and creates the folders that lead to
 * it. calibpath_set_names trims the texts, make_calib_file_path checks and joins them, and
 * create_directory_path is called before writing. The check sits at the joining, so it also covers
 * names that were put into the struct directly.
 */
#include "imageops/calibration_path.h"

#include <algorithm>
#include <charconv>

#include "platform/data_files.h"
#include "platform/files.h"

namespace zyra {
namespace {

constexpr std::string_view calib_folder = "\\Vantrel\\ZYRA\\CalibData\\";
constexpr std::string_view serial_mark = "S/N";

std::string_view up_to_line_end(std::string_view text) { return text.substr(0, text.find_first_of("\r\n")); }

bool starts_with_serial_mark(std::string_view text) {
  return text.size() >= serial_mark.size() &&
         std::equal(serial_mark.begin(), serial_mark.end(), text.begin(), [](char mark, char c) {
           return mark == (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
         });
}

// A folder of only dots and blanks with two dots or more ("..", ". .") would climb out of the
// calibration folder on one system or the other.
bool climbs_out(std::string_view name) {
  size_t begin = 0;
  // The <= lets an empty last part through and still ends the loop. "a\.." is refused for its
  // second part; "v1..2" passes, as it holds more than dots and blanks, and so does a single dot.
  while (begin <= name.size()) {
    size_t end = begin;
    while (end < name.size() && !platform::is_path_separator(name[end])) ++end;
    const std::string_view part = name.substr(begin, end - begin);
    const bool dots_and_blanks = part.find_first_not_of(". ") == std::string_view::npos;
    if (dots_and_blanks && std::count(part.begin(), part.end(), '.') >= 2) return true;
    begin = end + 1;
  }
  return false;
}

std::string_view file_stem(calibfile_kind kind) {
  switch (kind) {
    case calibfile_kind::dark:
      return "dark_";
    case calibfile_kind::shading:
      return "shading_";
    case calibfile_kind::defect:
      return "defect_";
  }
  // Reached by a value outside the enumeration; the empty stem then makes make_calib_file_path
  // return nothing.
  return {};
}

}  // namespace

void calibpath_set_names(calibration_names& names, std::string_view folder, std::string_view serial) {
  names.folder = up_to_line_end(folder);
  serial = up_to_line_end(serial);
  if (starts_with_serial_mark(serial)) serial.remove_prefix(serial_mark.size());
  // "S/N: 123" leaves "123". If only blanks and colons remain, the search gives npos, which min
  // cuts to the length, and the serial becomes empty.
  serial.remove_prefix(std::min(serial.find_first_not_of(" :"), serial.size()));
  names.serial = serial;
}

std::optional<std::string> make_calib_file_path(std::string_view root, const calibration_names& names,
                                                calibfile_kind kind, int32_t number) {
  const std::string_view stem = file_stem(kind);
  if (names.folder.empty() || stem.empty() || root.empty()) return std::nullopt;
  if (climbs_out(names.folder) || climbs_out(names.serial)) return std::nullopt;
  // Joined as text: a name that begins with a separator stays below the folder before it.
  std::string path(root);
  path += calib_folder;
  path += names.folder;
  path += '\\';
  // Serial 42, kind dark and number 3 end in "42\dark_3.dat"; without a serial the file lies
  // directly in the camera's folder.
  if (!names.serial.empty()) {
    path += names.serial;
    path += '\\';
  }
  path += stem;
  // An int32_t takes at most 11 characters with its sign, so to_chars cannot run out of room.
  char digits[16];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
  path.append(digits, end);
  path += ".dat";
  if (path.size() > max_calib_path) return std::nullopt;
  return path;
}

std::optional<std::string> make_calib_file_path(const calibration_names& names, calibfile_kind kind, int32_t number) {
  const std::optional<std::string> root = platform::common_data_directory();
  if (!root) return std::nullopt;
  const std::optional<std::string> path = make_calib_file_path(*root, names, kind, number);
  if (!path) return std::nullopt;
  return platform::native_path(*path);
}

result create_directory_path(std::string_view file_path) {
  if (file_path.empty()) return CALIBFILE_NOPATH;
  const std::string path(file_path);
  if (platform::directory_exists(path.c_str())) return error_from_win32(platform::error_already_exists);
  // The two loops drop the file name and then all separators before it, so doubled separators do
  // not yield an empty folder name.
  size_t cut = file_path.size();
  while (cut > 0 && !platform::is_path_separator(file_path[cut - 1])) --cut;
  while (cut > 0 && platform::is_path_separator(file_path[cut - 1])) --cut;
  if (cut == 0) return ZYRAERR_NONE;
  const std::string folder(file_path.substr(0, cut));
  if (platform::directory_exists(folder.c_str())) return ZYRAERR_NONE;
  if (platform::file_exists(folder.c_str())) return error_from_win32(platform::error_already_exists);
  // Parents come first, as create_directory makes one level: for "a\b\c.dat" the inner call
  // creates "a", then this one creates "a\b". The recursion ends at an existing folder or when no
  // folder part is left.
  ZYRA_TRY(create_directory_path(folder));
  if (!platform::create_directory(folder.c_str())) return error_from_last_win32_error();
  return ZYRAERR_NONE;
}

}  // namespace zyra

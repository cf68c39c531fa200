/*
 * Turns the program's arguments into one request, or into a usage_error that says what is wrong.
 * parse_command_line looks for a help word, finds the command in k_verbs, reads its camera number
 * or record file, and passes the rest to an option reader. The readers share one convention: no
 * value means success, and a text is the complaint, which goes up unchanged and ends the parsing.
 * Nothing here touches a camera or a file, so only the form and range of the words are judged.
 */
#include "examples/zyra-capture/command_line.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace zyra::capture {
namespace {

// The wait's time-out travels in milliseconds in 32 bits.
constexpr double k_longestTimeoutSeconds = std::numeric_limits<int32_t>::max() / 1000.0;

// The whole text must be the number: "12x" fails because reading stops at the x, and a leading
// space or plus sign, an empty text or a number beyond 32 bits fails too. "-3" passes, so callers
// check the lower bound themselves.
std::optional<int32_t> whole_number(std::string_view text) {
  int32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// A word as typed, in quotes. The message texts are appended to, never built with a text in front
// of a string: GCC 12 warns of an overlap that cannot happen there.
std::string quoted(std::string_view text) {
  std::string shown(1, '"');
  shown.append(text).push_back('"');
  return shown;
}

std::string said(std::string_view first, std::string_view second, std::string_view third = {}) {
  std::string text(first);
  text.append(second).append(third);
  return text;
}

// Each option reads its value into the request, or says what is wrong with it.
using option_reader = std::optional<std::string> (*)(std::string_view value, request& into);

std::optional<std::string> read_setting(std::string_view value, request& into) {
  // Splits at the first equals sign, so "NAME=A=B" sets NAME to "A=B", and "NAME=" gives an empty
  // value. Whether the property exists or takes the value is not known here. Repeated settings are
  // kept in the order typed.
  const std::size_t equals = value.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    return said("--set needs \"NAME=VALUE\", not ", quoted(value));
  }
  into.settings.emplace_back(value.substr(0, equals), value.substr(equals + 1));
  return std::nullopt;
}

std::optional<std::string> read_frames(std::string_view value, request& into) {
  const std::optional<int32_t> frames = whole_number(value);
  if (!frames || *frames < 1) return said("--frames needs a whole number of at least 1, not ", quoted(value));
  into.frames = *frames;
  return std::nullopt;
}

std::optional<std::string> read_timeout(std::string_view value, request& into) {
  const std::optional<double> seconds = finite_number(value);
  // The upper limit keeps the milliseconds within 32 bits: 2147483 seconds pass, 2147484 do not.
  if (!seconds || *seconds <= 0 || *seconds > k_longestTimeoutSeconds) {
    return said("--timeout needs a number of seconds above 0, not ", quoted(value));
  }
  into.timeoutSeconds = *seconds;
  return std::nullopt;
}

// The picture is a PGM (PPM for a colour frame); a name that promises another format is refused
// before anything is captured, rather than written in a format its name does not say.
std::optional<std::string> read_out(std::string_view value, request& into) {
  // Only the part after the last separator of either kind is searched for a dot, so a dot in a
  // folder name, as in "run.1/shot", is not taken for an extension.
  const std::size_t slash = value.find_last_of("\\/");
  const std::string_view file = slash == std::string_view::npos ? value : value.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  // A name without a dot, or with its only dot in front, has no extension to contradict the format
  // and passes. "shot.PGM" passes through the lower-casing below, while "shot." has an empty
  // extension and is refused.
  if (dot != std::string_view::npos && dot != 0) {
    std::string extension(file.substr(dot + 1));
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension != "pgm" && extension != "ppm" && extension != "pnm") {
      return said("--out writes a PGM or PPM picture, not ", quoted(value), "; name it .pgm, or .ppm for colour");
    }
  }
  into.out = value;
  return std::nullopt;
}

std::optional<std::string> read_record(std::string_view value, request& into) {
  into.record = value;
  return std::nullopt;
}

// Adding an option to grab takes a reader and a row in the table below; read_grab_options needs no
// change.
struct grab_option {
  std::string_view name;
  option_reader read;
  bool forProps;  // props takes it too
};

// The array size is written out and must match the rows: a missing row would leave an entry with
// an empty name and a null reader.
constexpr std::array<grab_option, 5> k_grabOptions{{
    {"--set", read_setting, true},
    {"--frames", read_frames, false},
    {"--timeout", read_timeout, false},
    {"--out", read_out, false},
    {"--record", read_record, false},
}};

// `takesCamera` makes parse_command_line read a camera number right after the command, before any
// option.
struct verb_name {
  std::string_view name;
  verb what;
  bool takesCamera;
};

constexpr std::array<verb_name, 5> k_verbs{{
    {"models", verb::models, false},
    {"list", verb::list, false},
    {"props", verb::props, true},
    {"grab", verb::grab, true},
    {"info", verb::info, false},
}};

bool asks_for_help(std::string_view word) { return word == "--help" || word == "-h"; }

std::optional<std::string> read_grab_options(int argc, const char* const* argv, int first, request& into) {
  for (int at = first; at < argc; ++at) {
    const std::string_view option = argv[at];
    const grab_option* known = nullptr;
    for (const grab_option& each : k_grabOptions) {
      // An option that exists but does not belong to the command stays unmatched, so "props 0
      // --frames 3" reports --frames as unknown.
      if (each.name == option && (into.what == verb::grab || each.forProps)) known = &each;
    }
    if (known == nullptr) return said("unknown option ", quoted(option));
    if (at + 1 >= argc) return said(option, " needs a value");
    // The next word is taken as the value whatever it looks like: in "--record --out" the file
    // name is "--out". Stepping `at` here as well as in the loop moves past the pair.
    if (std::optional<std::string> wrong = known->read(argv[++at], into)) return wrong;
  }
  return std::nullopt;
}

// info FILE [--frame K --out FILE.pgm]: one frame of the record saved as a picture.
std::optional<std::string> read_info_options(int argc, const char* const* argv, int first, request& into) {
  for (int at = first; at < argc; ++at) {
    const std::string_view option = argv[at];
    if (option != "--frame" && option != "--out") return said("unknown option ", quoted(option));
    if (at + 1 >= argc) return said(option, " needs a value");
    const std::string_view value = argv[++at];
    // Goes through the same reader as grab, so both commands refuse the same file names.
    if (option == "--out") {
      if (std::optional<std::string> wrong = read_out(value, into)) return wrong;
      continue;
    }
    const std::optional<int32_t> frame = whole_number(value);
    if (!frame || *frame < 0) return said("--frame needs a frame number of 0 or more, not ", quoted(value));
    into.frame = *frame;
  }
  // Checked after the loop because the two options may come in either order. The sides differ when
  // just one is given: --frame 3 alone compares true with false and is refused, while both or
  // neither compare equal. A frame below 0 counts as not given.
  if ((into.frame >= 0) != !into.out.empty()) return std::string("--frame K and --out FILE.pgm go together");
  return std::nullopt;
}

}  // namespace

// Accepts forms such as "2.5" and "1e3", with a point as the decimal sign in any locale.
// from_chars also reads "inf" and "nan", hence the isfinite test, which spares callers from
// comparing against NaN. "0x10" fails because reading stops at the x.
std::optional<double> finite_number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::variant<request, usage_error> parse_command_line(int argc, const char* const* argv) {
  // A help word anywhere wins over every mistake in the line, even where it stands as an option's
  // value. The answer is a request left at its defaults.
  for (int at = 1; at < argc; ++at) {
    if (asks_for_help(argv[at])) return request{};
  }
  // Must come before argv[1] is read as the command.
  if (argc < 2) return usage_error{"no command given"};
  const std::string_view word = argv[1];
  const verb_name* named = nullptr;
  for (const verb_name& each : k_verbs) {
    if (each.name == word) named = &each;
  }
  if (named == nullptr) return usage_error{said("unknown command ", quoted(word))};
  request asked;
  asked.what = named->what;
  // Index of the first argument not yet used; each branch below starts from it.
  int next = 2;
  if (named->takesCamera) {
    if (argc <= next) return usage_error{said(word, " needs a camera number N")};
    const std::optional<int32_t> camera = whole_number(argv[next]);
    // Only the form and the sign are checked, since the number of cameras is not known at this
    // point.
    if (!camera || *camera < 0) return usage_error{said(quoted(argv[next]), " is not a camera number")};
    asked.camera = *camera;
    ++next;
  }
  if (named->what == verb::info) {
    if (argc <= next) return usage_error{"info needs a record file"};
    // `record` names the file to read here, whereas --record of grab names the one to write.
    asked.record = argv[next++];
    if (std::optional<std::string> wrong = read_info_options(argc, argv, next, asked)) return usage_error{*wrong};
  } else if (named->what == verb::grab || named->what == verb::props) {
    if (std::optional<std::string> wrong = read_grab_options(argc, argv, next, asked)) return usage_error{*wrong};
  } else if (next < argc) {
    return usage_error{said(word, " takes nothing more, not ", quoted(argv[next]))};
  }
  return asked;
}

void print_usage(std::FILE* to) {
  // One literal joined from pieces, and fputs adds no line end, so each line carries its own. The
  // text is not derived from the option and command tables: a change there, or to the default
  // frame count or time-out, has to be repeated here by hand.
  std::fputs(
      "usage: zyra-capture models\n"
      "       zyra-capture list\n"
      "       zyra-capture props N [--set \"NAME=VALUE\"]...\n"
      "       zyra-capture grab N [--set \"NAME=VALUE\"]... [--frames K] [--timeout SECONDS] [--out FILE.pgm]"
      " [--record FILE]\n"
      "       zyra-capture info FILE [--frame K --out FILE.pgm]\n"
      "       zyra-capture --help\n"
      "\n"
      "models  the simulated cameras that ZYRA_SIM_CAMERAS can name, by family; those that give\n"
      "        no camera alone say why\n"
      "list    the cameras the module finds, by their number N, and the channels that gave none\n"
      "props   camera N's properties: id, name, value, range and the texts of its values, after\n"
      "        setting those named; each set says what the camera took where it differs\n"
      "grab    sets properties of camera N by name, captures K frames (1), waiting up to SECONDS (5)\n"
      "        for each, saves the newest as a PGM picture (PPM for a colour frame) and records\n"
      "        them all into a record file; a camera on SOFTWARE trigger is fired once a frame\n"
      "info    a record file's sessions, frames, stamps and camera; --frame K --out saves frame K\n",
      to);
}

}  // namespace zyra::capture

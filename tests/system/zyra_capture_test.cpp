// zyra-capture run as a user runs it, in a process of its own: each command line of the table
// gives its exit code and the start of each line it prints; its pictures hold the camera's pixels
// at the camera's depth; and the commands of the README's first example answer as shown there.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "sensor_pixels.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace zyra {
namespace {

const std::string k_binDir = ZYRA_BIN_DIR;

// The variables a case sets, put back as they were when it ends.
class environment_scope {
 public:
  environment_scope() = default;
  environment_scope(const environment_scope&) = delete;
  environment_scope& operator=(const environment_scope&) = delete;
  ~environment_scope() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      platform::set_environment(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    }
  }
  void set(const char* name, const char* value) {
    m_saved.emplace_back(name, platform::get_environment(name));
    platform::set_environment(name, value);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// What one run of the program answered.
struct answer {
  int exitCode = -1;
  std::vector<std::string> out;
  std::vector<std::string> err;
};

std::vector<std::string> lines_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A folder of the case's own, which is the program's current folder, with a registry that names
// the simulated bridge when `registered`; the module's named objects lie there too.
class capture_run {
 public:
  capture_run(const std::string& name, bool registered)
      : m_folder(std::filesystem::path(testing::TempDir()) /
                 ("zyra_capture_" + std::to_string(platform::current_process_id()) + "_" + name)) {
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    m_previousFolder = platform::current_directory();
    platform::set_current_directory(m_folder.string().c_str());
    m_environment.set("XDG_RUNTIME_DIR", m_folder.string().c_str());
    m_environment.set("ZYRA_SIM_LOG", nullptr);
    m_environment.set("ZYRA_SIM_CAMERAS", nullptr);
    m_environment.set("ZYRA_REGPATH", nullptr);
    const std::filesystem::path registry = m_folder / "zyra.reg";
    if (registered) {
      std::ofstream(registry) << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Vantrel\\ZYRA\\Modules\\sim]\n"
                                 "\"path\"=\"brgsim.dll\"\n";
    }
    // Unregistered, the registry is a file that does not exist: none lies beside the module either.
    m_environment.set("ZYRA_REGISTRY", registry.string().c_str());
  }
  capture_run(const capture_run&) = delete;
  capture_run& operator=(const capture_run&) = delete;
  ~capture_run() {
    if (m_previousFolder) platform::set_current_directory(m_previousFolder->c_str());
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  const std::filesystem::path& folder() const { return m_folder; }
  environment_scope& environment() { return m_environment; }

  // Runs zyra-capture with `arguments` as a shell reads them.
  answer run(const std::string& arguments) const {
    const std::filesystem::path out = m_folder / "stdout.txt";
    const std::filesystem::path err = m_folder / "stderr.txt";
    std::string command =
        "\"" + k_binDir + "/zyra-capture\" " + arguments + " >\"" + out.string() + "\" 2>\"" + err.string() + "\"";
#if defined(_WIN32)
    // cmd takes away the first and the last quote of a command that holds more than two.
    command = "\"" + command + "\"";
#endif
    const int status = std::system(command.c_str());
    answer got;
#if defined(_WIN32)
    got.exitCode = status;
#else
    got.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    got.out = lines_of(out);
    got.err = lines_of(err);
    return got;
  }

 private:
  std::filesystem::path m_folder;
  std::optional<std::string> m_previousFolder;
  environment_scope m_environment;
};

// On Windows the module reads the system registry, which a child process cannot be given a
// private copy of; there only the cases that need no bridge run.
bool can_register_bridge() {
#if defined(_WIN32)
  return false;
#else
  return true;
#endif
}

// What is wrong with the lines of one stream: each expected text begins its line, in order, and no
// expected text means no line at all.
std::string check_starts(const char* stream, const std::vector<std::string>& got,
                         const std::vector<const char*>& starts) {
  std::string failure;
  if (starts.empty() && !got.empty()) return std::string(stream) + " is not empty: \"" + got.front() + "\"; ";
  for (std::size_t at = 0; at < starts.size(); ++at) {
    if (at >= got.size()) return failure + stream + " lacks the line \"" + starts[at] + "...\"; ";
    if (got[at].rfind(starts[at], 0) != 0) {
      failure += std::string(stream) + " line " + std::to_string(at + 1) + " is \"" + got[at] + "\", not \"" +
                 starts[at] + "...\"; ";
    }
  }
  return failure;
}

// ---- The command lines ----

struct command_case {
  const char* name;
  const char* cameras;  // ZYRA_SIM_CAMERAS, or null: no bridge registered
  const char* arguments;
  int exitCode;
  std::vector<const char*> out;
  std::vector<const char*> err;
};

const command_case k_commands[] = {
    // Help goes to standard output; a usage mistake is named before anything is enumerated, here
    // without any bridge registered, which enumeration would report instead.
    {"help", nullptr, "--help", 0, {"usage: zyra-capture models", "       zyra-capture list"}, {}},
    {"short_help", nullptr, "grab 0 -h", 0, {"usage: zyra-capture models"}, {}},
    {"nothing_asked", nullptr, "", 2, {}, {"zyra-capture: no command given", "usage: zyra-capture models"}},
    {"unknown_command", nullptr, "grba 0", 2, {}, {"zyra-capture: unknown command \"grba\"", "usage: "}},
    {"unknown_option",
     nullptr,
     "grab 0 --bogus x",
     2,
     {},
     {"zyra-capture: unknown option \"--bogus\"", "usage: zyra-capture models"}},
    {"missing_value", nullptr, "grab 0 --frames", 2, {}, {"zyra-capture: --frames needs a value", "usage: "}},
    {"no_camera_number", nullptr, "props", 2, {}, {"zyra-capture: props needs a camera number N", "usage: "}},
    {"bad_camera_number", nullptr, "grab one", 2, {}, {"zyra-capture: \"one\" is not a camera number", "usage: "}},
    {"no_frames", nullptr, "grab 0 --frames 0", 2, {}, {"zyra-capture: --frames needs a whole number of at least 1"}},
    {"bad_timeout", nullptr, "grab 0 --timeout -1", 2, {}, {"zyra-capture: --timeout needs a number of seconds"}},
    {"setting_without_value",
     nullptr,
     "grab 0 --set EXPOSURE",
     2,
     {},
     {"zyra-capture: --set needs \"NAME=VALUE\", not \"EXPOSURE\""}},
    {"extra_word", nullptr, "list 0", 2, {}, {"zyra-capture: list takes nothing more, not \"0\""}},
    {"no_bridge",
     nullptr,
     "list",
     1,
     {},
     {"zyra-capture: enumeration: 0x80000204: zyradig.dll: No module!",
      "zyra-capture: no bridge library is registered: no subkey of HKLM\\Software\\Vantrel\\ZYRA\\Modules names",
      "zyra-capture: on Windows that is the system registry; elsewhere the REGEDIT4 file that ZYRA_REGISTRY names",
      "zyra-capture: scripts/demo.sh registers the simulated bridge; docs/configuration.md"}},
    // The simulated bridge names a model it does not know and the names nearest to it.
    {"unknown_model",
     "Z50101-501",
     "list",
     1,
     {},
     {"brgsim: no simulated model \"Z50101-501\" (zyra-capture models lists them); the nearest names it knows: "
      "Z50101-504, Z50101-506",
      "zyra-capture: enumeration: 0x80000207"}},
    {"unknown_model_beside_a_known_one",
     "analog,analgo",
     "list",
     0,
     {"0: Simulated ANALOG CAMERA"},
     {"brgsim: no simulated model \"analgo\" (zyra-capture models lists them); the nearest names it knows: analog"}},
    {"camera_number_past_the_last",
     "analog",
     "grab 5",
     1,
     {},
     {"zyra-capture: there is no camera 5: the module found 1 camera, number 0; zyra-capture list shows them"}},
    {"camera_number_of_two",
     "analog,usb13",
     "props 2",
     1,
     {},
     {"zyra-capture: there is no camera 2: the module found 2 cameras, numbers 0 to 1"}},
    // An unknown name and a value that the property does not take are told apart.
    {"unknown_property",
     "analog",
     "grab 0 --set NOSUCH=1",
     1,
     {},
     {"zyra-capture: camera 0 has no property \"NOSUCH\"; zyra-capture props 0 lists them"}},
    {"value_not_a_number",
     "usb13",
     "grab 0 --set \"EXPOSURE TIME=abc\"",
     1,
     {},
     {"zyra-capture: \"abc\" is not a value of EXPOSURE TIME, which takes 0.0002 .. 2 in steps of 0.0002"}},
    {"value_not_finite",
     "usb13",
     "grab 0 --set \"EXPOSURE TIME=inf\"",
     1,
     {},
     {"zyra-capture: \"inf\" is not a value of EXPOSURE TIME, which takes 0.0002 .. 2 in steps of 0.0002"}},
    {"value_not_listed",
     "Z6116-02",
     "grab 0 --set \"trigger source=NOSUCH\"",
     1,
     {},
     {"zyra-capture: \"NOSUCH\" is not a value of TRIGGER SOURCE, which takes one of INTERNAL, EXTERNAL, SOFTWARE"}},
    {"value_refused",
     "Z6116-02",
     "grab 0 --set \"TRIGGER SOURCE=7\"",
     1,
     {},
     {"zyra-capture: TRIGGER SOURCE: 0x80000821: Invalid Value!",
      "zyra-capture: TRIGGER SOURCE takes one of INTERNAL, EXTERNAL, SOFTWARE"}},
    // A camera waiting for a trigger from outside is told from a slow one.
    {"waits_for_a_trigger",
     "Z6116-02",
     "grab 0 --set \"TRIGGER SOURCE=EXTERNAL\" --timeout 0.5",
     1,
     {},
     {"zyra-capture: wait: 0x80000106: Process Timeout!",
      "zyra-capture: no frame came in 0.5 s: the camera's TRIGGER SOURCE is EXTERNAL, so it waits for a trigger; "
      "--set \"TRIGGER SOURCE=INTERNAL\" gets a frame without one; --timeout SECONDS waits longer"}},
    // Success says what was captured and written, on standard output also when it is a file.
    {"captures_and_writes",
     "analog",
     "grab 0 --frames 2 --out frame.pgm --record frames.zyimg",
     0,
     {"2 frames of 640 x 480 pixels at 10 bits (MONO16), ",
      "frame.pgm: PGM of 640 x 480 pixels, maximum 1023, 614416 bytes", "frames.zyimg: record file, "},
     {}},
    {"one_frame_has_no_rate", "direct", "grab 0", 0, {"1 frame of 512 x 512 pixels at 8 bits (MONO8)"}, {}},
};

class zyra_capture_commands : public testing::TestWithParam<command_case> {};

TEST_P(zyra_capture_commands, answer_with_their_exit_code_and_messages) {
  const command_case& row = GetParam();
  const bool registered = row.cameras != nullptr;
  if (registered && !can_register_bridge()) GTEST_SKIP() << "the child's registry is the system's";
  capture_run run(row.name, registered);
  if (registered) run.environment().set("ZYRA_SIM_CAMERAS", row.cameras);
  const answer got = run.run(row.arguments);
  EXPECT_EQ(got.exitCode, row.exitCode) << row.arguments;
  EXPECT_EQ(check_starts("standard output", got.out, row.out) + check_starts("standard error", got.err, row.err), "")
      << row.arguments;
}

INSTANTIATE_TEST_SUITE_P(table, zyra_capture_commands, testing::ValuesIn(k_commands),
                         [](const testing::TestParamInfo<command_case>& info) { return info.param.name; });

// ---- The pictures ----

// A PGM or PPM file read back into the frame record it was made from: its samples in the host's
// order again, low byte first and red first.
struct picture {
  std::string magic;
  int32_t width = 0;
  int32_t height = 0;
  int32_t maxValue = 0;
  std::vector<uint8_t> samples;
};

std::optional<picture> read_picture(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  picture read;
  in >> read.magic >> read.width >> read.height >> read.maxValue;
  if (!in || in.get() != '\n') return std::nullopt;
  const int32_t samples = read.magic == "P6" ? 3 : 1;
  const int32_t bytes = read.maxValue > 255 ? 2 : 1;
  read.samples.resize(static_cast<std::size_t>(read.width) * read.height * samples * bytes);
  in.read(reinterpret_cast<char*>(read.samples.data()), static_cast<std::streamsize>(read.samples.size()));
  if (in.gcount() != static_cast<std::streamsize>(read.samples.size()) || in.peek() != EOF) return std::nullopt;
  if (bytes == 2) {
    for (std::size_t at = 0; at < read.samples.size(); at += 2) std::swap(read.samples[at], read.samples[at + 1]);
  }
  return read;
}

struct picture_case {
  const char* name;
  const char* camera;
  const char* settings;
  const char* magic;
  int32_t width;
  int32_t height;
  int32_t maxValue;  // the camera's largest value: 2^bits - 1
  int32_t pixelType;
  int32_t bits;
  simulated::colour_source colours;
};

using simulated::colour_source;
const picture_case k_pictures[] = {
    {"analog_10_bits", "analog", "", "P5", 640, 480, 1023, simulated::k_pixelTypeMono16, 10, colour_source::mosaic},
    {"usb_12_bits", "usb13", "", "P5", 1280, 1024, 4095, simulated::k_pixelTypeMono16, 12, colour_source::mosaic},
    {"direct_8_bits", "direct", "", "P5", 512, 512, 255, simulated::k_pixelTypeMono8, 8, colour_source::mosaic},
    {"colour_head_rgb", "Z6106-51", "", "P6", 1344, 1024, 4095, simulated::k_pixelTypeRgb48, 12,
     colour_source::colour_head},
    // Blue comes first in the frame and last in the picture.
    {"colour_head_bgr", "Z6106-51", "--set COLORTYPE=BGR", "P6", 1344, 1024, 4095, simulated::k_pixelTypeRgb48, 12,
     colour_source::colour_head},
};

class zyra_capture_pictures : public testing::TestWithParam<picture_case> {};

TEST_P(zyra_capture_pictures, hold_the_cameras_pixels_at_its_depth) {
  const picture_case& row = GetParam();
  if (!can_register_bridge()) GTEST_SKIP() << "the child's registry is the system's";
  capture_run run(row.name, true);
  run.environment().set("ZYRA_SIM_CAMERAS", row.camera);
  const answer got = run.run(std::string("grab 0 ") + row.settings + " --out picture");
  ASSERT_EQ(got.exitCode, 0) << (got.err.empty() ? "" : got.err.front());
  const std::optional<picture> read = read_picture(run.folder() / "picture");
  ASSERT_TRUE(read.has_value()) << "not a whole PGM or PPM file";
  EXPECT_EQ(read->magic, row.magic);
  EXPECT_EQ(read->width, row.width);
  EXPECT_EQ(read->height, row.height);
  EXPECT_EQ(read->maxValue, row.maxValue);
  const std::optional<simulated::pixel_layout> layout = simulated::pixel_layout_of(row.pixelType);
  ASSERT_TRUE(layout.has_value());
  zyraframe frame{};
  frame.data = const_cast<uint8_t*>(read->samples.data());
  frame.width = read->width;
  frame.height = read->height;
  frame.rowBytes = read->width * layout->samples * layout->sampleBytes;
  frame.pixelType = row.pixelType;
  frame.frameStamp = -1;
  const simulated::sensor_window window{.bits = row.bits, .colours = row.colours};
  const int64_t shown = simulated::frame_shown(frame, 0, window);
  EXPECT_EQ(simulated::check_samples(frame, shown, window, *layout), "");
}

INSTANTIATE_TEST_SUITE_P(table, zyra_capture_pictures, testing::ValuesIn(k_pictures),
                         [](const testing::TestParamInfo<picture_case>& info) { return info.param.name; });

// ---- The README ----

// One command of the README's first example, its environment as the lines before it set it, and
// the lines shown after it.
struct shown_command {
  std::string arguments;
  std::vector<std::pair<std::string, std::string>> environment;
  std::vector<std::string> lines;
};

// The example that begins "$ scripts/demo.sh": each "$ zyra-capture" line and what follows it up
// to the next "$" line or the end of the example; "$ export NAME=VALUE" sets a variable.
std::vector<shown_command> demo_commands() {
  std::ifstream in(std::string(ZYRA_SOURCE_DIR) + "/README.md");
  std::vector<shown_command> commands;
  std::vector<std::pair<std::string, std::string>> environment;
  bool inDemo = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "$ scripts/demo.sh") {
      inDemo = true;
    } else if (!inDemo) {
      continue;
    } else if (line == "```") {
      break;
    } else if (line.rfind("$ export ", 0) == 0 && line.find('=') != std::string::npos) {
      const std::string setting = line.substr(9);
      environment.emplace_back(setting.substr(0, setting.find('=')), setting.substr(setting.find('=') + 1));
    } else if (line.rfind("$ zyra-capture ", 0) == 0) {
      commands.push_back({line.substr(15), environment, {}});
    } else if (line.rfind("$ ", 0) == 0) {
      environment.clear();
    } else if (!commands.empty()) {
      commands.back().lines.push_back(line);
    }
  }
  return commands;
}

// A frame rate is measured, and differs from run to run: its figure is left out.
std::string without_rate(std::string line) {
  constexpr std::string_view k_rate = " frames/s";
  const std::size_t unit = line.find(k_rate);
  if (unit == std::string::npos) return line;
  std::size_t figure = unit;
  while (figure > 0 && (std::isdigit(static_cast<unsigned char>(line[figure - 1])) || line[figure - 1] == '.')) {
    --figure;
  }
  return line.erase(figure, unit - figure);
}

TEST(zyra_capture_readme, the_demos_commands_print_what_it_shows) {
  if (!can_register_bridge()) GTEST_SKIP() << "the child's registry is the system's";
  const std::vector<shown_command> commands = demo_commands();
  ASSERT_GE(commands.size(), 3u) << "the README's first example has lost its commands";
  capture_run run("readme", true);
  std::filesystem::create_directories(run.folder() / "build" / "demo");
  for (const shown_command& command : commands) {
    environment_scope environment;
    for (const auto& [name, value] : command.environment) environment.set(name.c_str(), value.c_str());
    const answer got = run.run(command.arguments);
    EXPECT_EQ(got.exitCode, 0) << command.arguments;
    EXPECT_EQ(got.err, std::vector<std::string>()) << command.arguments;
    // What the program prints comes first; the demo's own lines may follow it.
    ASSERT_LE(got.out.size(), command.lines.size()) << command.arguments << " prints more than the README shows";
    for (std::size_t at = 0; at < got.out.size(); ++at) {
      EXPECT_EQ(without_rate(got.out[at]), without_rate(command.lines[at])) << command.arguments;
    }
  }
}

// The demo's summary of the models: its total is the number of lines that `zyra-capture models`
// prints, and its families add up to that total. Where a shell runs it, the summary is line by line
// what the demo's own program makes of that list.
TEST(zyra_capture_readme, the_demos_model_summary_counts_every_model) {
  std::ifstream in(std::string(ZYRA_SOURCE_DIR) + "/README.md");
  constexpr std::string_view k_summary = "The simulated bridge offers ";
  std::optional<int> total;
  int families = 0;
  std::vector<std::string> shown;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(k_summary, 0) == 0) {
      total = std::stoi(line.substr(k_summary.size()));
    } else if (total && line.rfind("$ ", 0) == 0) {
      break;
    } else if (total) {
      families += std::stoi(line);
    }
    if (total) shown.push_back(line);
  }
  ASSERT_TRUE(total.has_value()) << "the README's first example has lost its summary of the models";
  capture_run run("models", false);
  const answer got = run.run("models");
  ASSERT_EQ(got.exitCode, 0);
  EXPECT_EQ(*total, static_cast<int>(got.out.size()));
  EXPECT_EQ(families, *total);
#if !defined(_WIN32)
  const std::filesystem::path summary = run.folder() / "summary.txt";
  const std::string command = "\"" + k_binDir + "/zyra-capture\" models | awk -f \"" + ZYRA_SOURCE_DIR +
                              "/scripts/demo-models.awk\" >\"" + summary.string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(lines_of(summary), shown);
#endif
}

}  // namespace
}  // namespace zyra

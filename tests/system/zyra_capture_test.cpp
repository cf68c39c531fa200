// zyra-capture run as a user runs it, in a process of its own: each command line of the table
// gives its exit code and the start of each line it prints; its pictures hold the camera's pixels
// at the camera's depth; and the commands of the README's first example answer as shown there.
#include <gtest/gtest.h>

#include <algorithm>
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
    // The tool runs on real time, as a user's does, whatever clock scale a test before it left in
    // this process: a faster module clock ends its waits before the simulated camera's frames come.
    m_environment.set("ZYRA_TIME_SCALE", nullptr);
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

  // Runs zyra-capture with `arguments` as a shell reads them, after the shell's own `prefix`.
  answer run(const std::string& arguments, const std::string& prefix = {}) const {
    const std::filesystem::path out = m_folder / "stdout.txt";
    const std::filesystem::path err = m_folder / "stderr.txt";
    std::string command = prefix + "\"" + k_binDir + "/zyra-capture\" " + arguments + " >\"" + out.string() +
                          "\" 2>\"" + err.string() + "\"";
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
  const char* setting = nullptr;  // one more variable, "NAME=VALUE", such as a simulated fault
  const char* outLine = nullptr;  // a line that standard output holds somewhere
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
     {"2 frames of 640 x 480 pixels at 10 bits (MONO16)",
      "frame.pgm: PGM of 640 x 480 pixels, maximum 1023, 614416 bytes", "frames.zyimg: record file, ",
      "frames: 2 captured, 2 recorded, 0 missed"},
     {}},
    {"one_frame_has_no_rate",
     "direct",
     "grab 0",
     0,
     {"1 frame of 512 x 512 pixels at 8 bits (MONO8)", "frames: 1 captured"},
     {}},
    // A frame exposed and never transferred is told from a camera that waits for a trigger. The wait
    // is long enough for the frames before it on a slowed, sanitized build.
    // The wait is long enough for the first frames of a sanitized build on a busy machine.
    {"exposed_never_transferred",
     "Z6116-02",
     "grab 0 --frames 5 --timeout 10",
     1,
     {},
     {"zyra-capture: wait: 0x80000106: Process Timeout!",
      "zyra-capture: after 3 frames the next was exposed and never transferred: the camera ended its exposure, "
      "and no frame came in 10 s; check the camera's cable"},
     "ZYRA_SIM_VEXA_FAULTS=f3:untransferred"},
    {"software_trigger_fired_each_frame",
     "Z6116-02",
     "grab 0 --set \"TRIGGER SOURCE=SOFTWARE\" --frames 3 --timeout 2",
     0,
     {"3 frames of 1000 x 1000 pixels at 12 bits (MONO16)", "frames: 3 captured"},
     {}},
    // What the camera took is said where it differs from what was asked, with the range's end.
    {"set_past_the_largest",
     "Z6116-02",
     "grab 0 --set \"EXPOSURE TIME=100\" --set \"EXPOSURE TIME=-1\"",
     0,
     {"EXPOSURE TIME = 10 (asked 100; its largest is 10)", "EXPOSURE TIME = 0.00103 (asked -1; its smallest is 0.001)",
      "1 frame of 1000 x 1000 pixels"},
     {}},
    // A camera whose bridge reads its features back is heard after the write: a time it took as
    // asked says nothing, and one its model skips says the time it went to.
    {"set_read_back_from_the_camera",
     "usb13",
     "grab 0 --set \"EXPOSURE TIME=0.02\" --set \"EXPOSURE TIME=0.0052\"",
     0,
     {"EXPOSURE TIME = 0.0054 (asked 0.0052; the camera does not take that value)", "1 frame of 1280 x 1024 pixels"},
     {}},
    {"props_after_a_set",
     "Z6113-05",
     "props 0 --set \"IMAGE PIXEL TYPE=MONO16\"",
     0,
     {"0x00400210 SENSOR MODE "},
     {},
     nullptr,
     "0x00420240 IMAGE FRAMEBYTES                 = 2752512  [2 .. 2752512 step 2] read-only"},
    {"set_read_only",
     "analog",
     "grab 0 --set \"IMAGE WIDTH=3\"",
     1,
     {},
     {"zyra-capture: IMAGE WIDTH is read-only: the camera sets it itself; zyra-capture props 0 shows it"}},
    {"mistyped_property",
     "analog",
     "grab 0 --set \"EXPOSRE TIME=1\"",
     1,
     {},
     {"zyra-capture: camera 0 has no property \"EXPOSRE TIME\"; the nearest names it has: EXPOSURE TIME; "
      "zyra-capture props 0 lists them"}},
    {"window_past_the_sensor",
     "usb13",
     "grab 0 --set \"SUBARRAY MODE=ON\" --set \"SUBARRAY HPOS=900\"",
     1,
     {},
     {"zyra-capture: SUBARRAY HPOS: 0x80000821: Invalid Value!",
      "zyra-capture: SUBARRAY HPOS 900 with SUBARRAY HSIZE 1280 passes the sensor's 1280 columns; set SUBARRAY "
      "HSIZE first"}},
    // The pixel type holds the frame's depth, whatever the camera reads.
    {"depth_of_the_pixel_type",
     "Z6113-05",
     "grab 0 --set \"BIT PER CHANNEL=12\"",
     0,
     {"1 frame of 1344 x 1024 pixels at 8 bits (MONO8)"},
     {}},
    // The models that give no camera alone say why, and so does a channel that gave none.
    {"models_by_family",
     nullptr,
     "models",
     0,
     {"# other simulated cameras (9)", "analog analog camera on a frame grabber"},
     {},
     nullptr,
     "Z6116-90 VEXA camera on a serial line, 512 x 512, 16 bits (no camera alone: its type asks for no channel "
     "that the module enumerates)"},
    {"channel_without_camera",
     "analog,halves",
     "list",
     0,
     {"0: Simulated ANALOG CAMERA",
      "channel 1 (halves) gave no camera: a camera spanning two channels, which no driver takes"},
     {}},
    {"no_channel_gives_a_camera",
     "Z50103-20EA",
     "list",
     1,
     {},
     {"zyra-capture: enumeration: 0x80000206: zyradig.dll: No cameras!",
      "zyra-capture: channel 0 (Z50103-20EA) gave no camera: the serial probe knows it only by its \"?CAI T\" answer",
      "zyra-capture: zyra-capture models marks the models that give no camera alone"}},
    {"picture_of_another_format", nullptr, "grab 0 --out x.png", 2, {}, {"zyra-capture: --out writes a PGM or PPM"}},
};

class zyra_capture_commands : public testing::TestWithParam<command_case> {};

TEST_P(zyra_capture_commands, answer_with_their_exit_code_and_messages) {
  const command_case& row = GetParam();
  const bool registered = row.cameras != nullptr;
  if (registered && !can_register_bridge()) GTEST_SKIP() << "the child's registry is the system's";
  capture_run run(row.name, registered);
  if (registered) run.environment().set("ZYRA_SIM_CAMERAS", row.cameras);
  if (row.setting != nullptr) {
    const std::string setting = row.setting;
    const std::size_t equals = setting.find('=');
    run.environment().set(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str());
  }
  const answer got = run.run(row.arguments);
  EXPECT_EQ(got.exitCode, row.exitCode) << row.arguments;
  EXPECT_EQ(check_starts("standard output", got.out, row.out) + check_starts("standard error", got.err, row.err), "")
      << row.arguments;
  if (row.outLine != nullptr) {
    EXPECT_NE(std::find(got.out.begin(), got.out.end(), row.outLine), got.out.end()) << "no line " << row.outLine;
  }
}

// A record file that exists is named as such, and is left as it was.
TEST(zyra_capture_record, an_existing_file_is_named_and_kept) {
  if (!can_register_bridge()) GTEST_SKIP() << "the child's registry is the system's";
  capture_run run("existing_record", true);
  run.environment().set("ZYRA_SIM_CAMERAS", "analog");
  std::ofstream(run.folder() / "kept.zyimg") << "earlier";
  const answer got = run.run("grab 0 --record kept.zyimg");
  EXPECT_EQ(got.exitCode, 1);
  EXPECT_EQ(check_starts("standard error", got.err,
                         {"zyra-capture: kept.zyimg exists, and a record is never written over; name a new file"}),
            "");
  EXPECT_EQ(lines_of(run.folder() / "kept.zyimg"), std::vector<std::string>{"earlier"});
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

// What is wrong with a picture's samples as the simulated sensor's frame of that pixel type and
// depth: they are to be one of its frames, whichever.
std::string check_picture(const picture& read, int32_t pixelType, int32_t bits, simulated::colour_source colours) {
  const std::optional<simulated::pixel_layout> layout = simulated::pixel_layout_of(pixelType);
  if (!layout) return "no layout of pixel type " + std::to_string(pixelType);
  zyraframe frame{};
  frame.data = const_cast<uint8_t*>(read.samples.data());
  frame.width = read.width;
  frame.height = read.height;
  frame.rowBytes = read.width * layout->samples * layout->sampleBytes;
  frame.pixelType = pixelType;
  frame.frameStamp = -1;
  const simulated::sensor_window window{.bits = bits, .colours = colours};
  const int64_t shown = simulated::frame_shown(frame, 0, window);
  return simulated::check_samples(frame, shown, window, *layout);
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
  EXPECT_EQ(check_picture(*read, row.pixelType, row.bits, row.colours), "");
}

INSTANTIATE_TEST_SUITE_P(table, zyra_capture_pictures, testing::ValuesIn(k_pictures),
                         [](const testing::TestParamInfo<picture_case>& info) { return info.param.name; });

// ---- Record files looked at ----

// A record the writer made through the tool, and what `zyra-capture info` says of it.
struct record_case {
  const char* name;
  const char* camera;
  const char* grab;    // the grab's arguments after "grab 0"
  const char* prefix;  // the shell's words before the grab: a limit or a kill
  std::vector<const char*> info;
};

#if !defined(_WIN32)
const record_case k_records[] = {
    {"closed",
     "usb13",
     "--frames 3 --record r.zyimg",
     "",
     {"r.zyimg: record file version 0x01000000, 1 session, 3 frames, closed",
      "session 0: 3 frames of 1280 x 1024 pixels, MONO16, 1 view",
      "  camera: Z50107-13, id S/N 000001, version 1.00, driver brgsim 1.0",
      "  view 0: binning 1, subarray 0, 0, 1280 x 1024", "  frame 0: frame stamp 0 time stamp ",
      "  frame 1: frame stamp 1 time stamp ", "  frame 2: frame stamp 2 time stamp ", "  gaps: none"}},
    // The process is killed while its camera waits for a trigger that never comes: the session it
    // records cannot be read, and the file says it was never closed.
    {"interrupted",
     "Z6113-05",
     "--set \"TRIGGER SOURCE=EXTERNAL\" --frames 3 --timeout 60 --record r.zyimg",
     "timeout -s KILL 4 ",
     {"r.zyimg: record file version 0x01000000, 0 sessions, 0 frames, not closed",
      "not closed: the program that wrote it ended before closing it"}},
    // The session's room cannot be taken: no frame is recorded, and the file is closed whole.
    {"disk_full",
     "analog",
     "--frames 5 --record r.zyimg",
     "trap '' XFSZ; ulimit -f 1000; ",
     {"r.zyimg: record file version 0x01000000, 0 sessions, 0 frames, closed",
      "no session: no frame was recorded, or the disk was full when recording began"}},
};

class zyra_capture_records : public testing::TestWithParam<record_case> {};

TEST_P(zyra_capture_records, say_what_the_writer_left) {
  const record_case& row = GetParam();
  capture_run run(row.name, true);
  run.environment().set("ZYRA_SIM_CAMERAS", row.camera);
  run.run(std::string("grab 0 ") + row.grab, row.prefix);
  ASSERT_TRUE(std::filesystem::exists(run.folder() / "r.zyimg"));
  const answer got = run.run("info r.zyimg");
  EXPECT_EQ(got.exitCode, 0);
  EXPECT_EQ(check_starts("standard output", got.out, row.info) + check_starts("standard error", got.err, {}), "");
}

INSTANTIATE_TEST_SUITE_P(table, zyra_capture_records, testing::ValuesIn(k_records),
                         [](const testing::TestParamInfo<record_case>& info) { return info.param.name; });

// A combined pair does not record: the grab says so and fails, and captures nothing.
TEST(zyra_capture_record, a_combined_pair_says_that_it_does_not_record) {
  capture_run run("combined_pair", true);
  std::ofstream(run.folder() / "zyra.reg")
      << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Vantrel\\ZYRA\\Modules]\n\"enable.multiview\"=dword:00000002\n\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Vantrel\\ZYRA\\Modules\\sim]\n\"path\"=\"brgsim.dll\"\n";
  run.environment().set("ZYRA_SIM_CAMERAS", "Z6116-13x2");
  const answer grabbed = run.run("grab 0 --frames 3 --record r.zyimg");
  EXPECT_NE(grabbed.exitCode, 0);
  EXPECT_EQ(check_starts("standard error", grabbed.err,
                         {"zyra-capture: this camera does not record its frames; grab without --record"}),
            "");
  EXPECT_EQ(check_starts("standard output", grabbed.out, {}), "");
  EXPECT_EQ(run.run("grab 0 --frames 3").exitCode, 0);
}

// A camera faster than the disk: the frames the record lacks fail the grab, counted by the
// module's record status, and show as gaps in the frame stamps of the file.
TEST(zyra_capture_record, frames_the_disk_missed_fail_the_grab_and_show_as_gaps) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "under the thread sanitizer the replaying camera is no faster than the disk";
#endif
  capture_run run("gaps", true);
  run.environment().set("ZYRA_SIM_CAMERAS", "replay");
  const answer grabbed = run.run("grab 0 --frames 100 --record r.zyimg");
  EXPECT_EQ(grabbed.exitCode, 1) << "the record took every frame";
  EXPECT_EQ(
      check_starts("standard output", grabbed.out,
                   {"100 frames of 2048 x 2048 pixels at 16 bits (MONO16), ", "r.zyimg: record file, ", "frames: "}) +
          check_starts("standard error", grabbed.err, {"zyra-capture: r.zyimg holds "}),
      "");
  // Every frame the camera delivered before its stop went to the record or was missed there.
  int captured = -1;
  int recorded = -1;
  int missed = -1;
  for (const std::string& line : grabbed.out) {
    std::sscanf(line.c_str(), "frames: %d captured, %d recorded, %d missed", &captured, &recorded, &missed);
  }
  EXPECT_GE(captured, 100);
  EXPECT_EQ(captured, recorded + missed) << "the counts leave frames out";
  const answer got = run.run("info r.zyimg");
  EXPECT_EQ(got.exitCode, 0);
  EXPECT_NE(std::find_if(got.out.begin(), got.out.end(),
                         [](const std::string& line) { return line.rfind("  gap: after frame stamp ", 0) == 0; }),
            got.out.end());
}

// One frame of a record saved as a picture holds that frame's pixels; a frame past the last is
// named with the frames there are, and a file of another kind is named as such.
TEST(zyra_capture_record, info_saves_a_frame_and_names_what_it_cannot_read) {
  capture_run run("frame", true);
  run.environment().set("ZYRA_SIM_CAMERAS", "usb13");
  ASSERT_EQ(run.run("grab 0 --frames 3 --record r.zyimg").exitCode, 0);
  const answer saved = run.run("info r.zyimg --frame 1 --out one.pgm");
  ASSERT_EQ(saved.exitCode, 0);
  EXPECT_EQ(saved.out.back(), "one.pgm: PGM of frame 1, 1280 x 1024 pixels, maximum 65535, 2621459 bytes");
  const std::optional<picture> read = read_picture(run.folder() / "one.pgm");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(check_picture(*read, simulated::k_pixelTypeMono16, 12, colour_source::mosaic), "");

  const answer past = run.run("info r.zyimg --frame 3 --out one.pgm");
  EXPECT_EQ(past.exitCode, 1);
  EXPECT_EQ(check_starts("standard error", past.err,
                         {"zyra-capture: r.zyimg holds 3 frames, numbered 0 to 2; there is no frame 3"}),
            "");
  const answer other = run.run("info one.pgm");
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_EQ(check_starts("standard error", other.err,
                         {"zyra-capture: one.pgm is not a record file: it does not begin with \"ZYIMG\""}),
            "");
}
#endif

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

// A frame rate is measured, and differs from run to run; on a loaded machine the frames may all
// come in at once, and the tool then prints none. The rate is left out whole.
std::string without_rate(std::string line) {
  constexpr std::string_view k_rate = " frames/s";
  constexpr std::string_view k_separator = ", ";
  const std::size_t unit = line.find(k_rate);
  if (unit == std::string::npos) return line;
  std::size_t figure = unit;
  while (figure > 0 && (std::isdigit(static_cast<unsigned char>(line[figure - 1])) || line[figure - 1] == '.')) {
    --figure;
  }
  if (figure >= k_separator.size() && line.compare(figure - k_separator.size(), k_separator.size(), k_separator) == 0)
    figure -= k_separator.size();
  return line.erase(figure, unit + k_rate.size() - figure);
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

// The demo's summary of the models: its total is the number of models that `zyra-capture models`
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
  // A heading begins each family's lines.
  const auto models =
      std::count_if(got.out.begin(), got.out.end(), [](const std::string& line) { return line.rfind("# ", 0) != 0; });
  EXPECT_EQ(*total, static_cast<int>(models));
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

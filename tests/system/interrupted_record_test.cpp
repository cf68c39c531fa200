// zyra-capture interrupted while it records, as a user interrupts it: before the first frame,
// while frames are written and while the file is closed, many times over. Each run ends with the
// code of an interrupted process (or, interrupted too late, with the tool's own success), and its
// file is whole: the header counts the sessions and frames the file holds, every counted frame lies
// inside the file with its metadata record, and the end marker and the file metadata follow.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../recording/zyimg_reader.h"
#include "platform/process.h"

extern char** environ;

namespace zyra {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const std::string k_binDir = ZYRA_BIN_DIR;
constexpr int k_interruptedExit = 128 + 2;  // a shell's code of a process that SIGINT ended
constexpr int64_t k_fileHeaderBytes = 112;
constexpr int64_t k_endMarkerBytes = 144;  // the tool reserves no file metadata

// The interrupt is sent to a child process, which only POSIX does here: the file's helpers serve
// that alone.
#if !defined(_WIN32)
std::vector<std::byte> bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(raw.size());
  std::transform(raw.begin(), raw.end(), bytes.begin(), [](char c) { return static_cast<std::byte>(c); });
  return bytes;
}

// The code a shell gives for a process's end: its exit code, or 128 + the signal that ended it. An
// interrupt that comes after the tool let the module go ends it by the signal's own action, which
// a shell reports as the code the module's handler exits with.
int shell_code(int status) { return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status); }

std::string text_of(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first session's header has its size: the capture stopped and its frames are counted, so the
// close comes next.
bool session_shows(const fs::path& record) {
  std::ifstream in(record, std::ios::binary);
  std::array<unsigned char, 8> field{};
  auto i64_at = [&](int64_t at) {
    in.clear();
    in.seekg(at);
    if (!in.read(reinterpret_cast<char*>(field.data()), field.size())) return int64_t{0};
    int64_t value = 0;
    for (std::size_t k = field.size(); k-- > 0;) value = value << 8 | field[k];
    return value;
  };
  constexpr int64_t k_headerSizeAt = 40;
  const int64_t header = i64_at(k_headerSizeAt);
  return header >= k_fileHeaderBytes && i64_at(header) != 0;
}
#endif

// Where the interrupt comes, from the moment the record file appears.
enum class moment {
  at_once,        // before the first frame: the capture is still being started
  while_writing,  // frames are being written
  near_close,     // a short record, interrupted as it closes; the tool may have ended first
};

struct interrupt_case {
  const char* name;
  const char* camera;
  moment when;
  int frames;
};
void PrintTo(const interrupt_case& row, std::ostream* out) { *out << row.name; }

const interrupt_case k_cases[] = {
    {"analog_at_once", "analog", moment::at_once, 300},
    {"z6113_at_once", "Z6113-05", moment::at_once, 300},
    {"analog_while_writing", "analog", moment::while_writing, 300},
    {"z6113c_while_writing", "Z6113-05C", moment::while_writing, 300},
    {"analog_near_close", "analog", moment::near_close, 4},
    {"z6113_near_close", "Z6113-05", moment::near_close, 4},
};

constexpr int k_runsEach = 6;

class interrupted_record : public ::testing::TestWithParam<interrupt_case> {
 protected:
  void SetUp() override {
#if defined(_WIN32)
    GTEST_SKIP() << "an interrupt cannot be sent to a child process here";
#else
    m_folder = fs::path(::testing::TempDir()) /
               ("zyra_interrupt_" + std::to_string(platform::current_process_id()) + "_" + GetParam().name);
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    std::ofstream(m_folder / "zyra.reg") << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Vantrel\\ZYRA\\Modules\\sim]\n"
                                            "\"path\"=\"brgsim.dll\"\n";
#endif
  }
  void TearDown() override {
    std::error_code ignored;
    if (!m_folder.empty()) fs::remove_all(m_folder, ignored);
  }

#if !defined(_WIN32)
  // The tool's environment: ours, with the simulated bridge registered and the camera named.
  std::vector<std::string> environment(const char* camera) const {
    std::vector<std::string> variables;
    for (char** each = environ; *each != nullptr; ++each) {
      const std::string variable = *each;
      const std::string name = variable.substr(0, variable.find('='));
      if (name != "ZYRA_REGISTRY" && name != "ZYRA_SIM_CAMERAS" && name != "XDG_RUNTIME_DIR" &&
          name != "ZYRA_SIM_LOG" && name != "ZYRA_REGPATH" && name != "TSAN_OPTIONS")
        variables.push_back(variable);
    }
    variables.push_back("ZYRA_REGISTRY=" + (m_folder / "zyra.reg").string());
    variables.push_back("ZYRA_SIM_CAMERAS=" + std::string(camera));
    variables.push_back("XDG_RUNTIME_DIR=" + m_folder.string());
    variables.push_back("TSAN_OPTIONS=halt_on_error=1");
    return variables;
  }

  // Starts the tool recording into `record`, interrupts it at `when` and answers its end as a
  // shell's code.
  int run_interrupted(const interrupt_case& row, const fs::path& record, int run) const {
    const std::string tool = k_binDir + "/zyra-capture";
    const std::string frames = std::to_string(row.frames);
    const std::string path = record.string();
    const std::string err = (m_folder / "stderr.txt").string();
    std::vector<std::string> variables = environment(row.camera);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const char* argv[] = {tool.c_str(), "grab", "0", "--frames", frames.c_str(), "--record", path.c_str(), nullptr};

    const pid_t child = ::fork();
    if (child == 0) {
      const int out = ::open("/dev/null", O_WRONLY);
      const int error = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(error, STDERR_FILENO);
      ::execve(tool.c_str(), const_cast<char* const*>(argv), envp.data());
      ::_exit(127);
    }
    // The module watches for the interrupt once loaded, which is before the file is created.
    int status = 0;
    while (!fs::exists(record)) {
      if (::waitpid(child, &status, WNOHANG) == child) return shell_code(status);
      std::this_thread::sleep_for(milliseconds(1));
    }
    switch (row.when) {
      case moment::at_once:
        break;
      case moment::while_writing:
        std::this_thread::sleep_for(milliseconds(100 + 40 * run));
        break;
      case moment::near_close:
        // From the moment the stopped capture's session shows in the file, which the host's
        // close follows, a little later with each run, through the close and the tool's end.
        while (!session_shows(record)) {
          if (::waitpid(child, &status, WNOHANG) == child) return shell_code(status);
          std::this_thread::sleep_for(milliseconds(1));
        }
        std::this_thread::sleep_for(milliseconds(8 * run));
        break;
    }
    ::kill(child, SIGINT);
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer holds a signal back until the thread it reached next enters the
    // runtime, and a thread that ends first takes it along: the interrupt is sent again until the
    // tool ends, as a user presses the keys again.
    constexpr auto k_resend = milliseconds(1000);
    auto sent = std::chrono::steady_clock::now();
    while (::waitpid(child, &status, WNOHANG) != child) {
      if (std::chrono::steady_clock::now() - sent >= k_resend) {
        ::kill(child, SIGINT);
        sent = std::chrono::steady_clock::now();
      }
      std::this_thread::sleep_for(milliseconds(5));
    }
#else
    ::waitpid(child, &status, 0);
#endif
    return shell_code(status);
  }
#endif

  fs::path m_folder;
};

#if !defined(_WIN32)
// What is wrong with a record file that the tool left, or nothing.
std::string check_file(const std::vector<std::byte>& bytes) {
  testing::zyimg_reader file(bytes);
  std::string failures;
  int64_t frames = 0;
  for (const testing::zyimg_reader::session& session : file.sessions) {
    const int32_t count = session.views[0].frameCount;
    frames += count;
    if (session.frameMeta.size() != static_cast<std::size_t>(count))
      failures += "a session of " + std::to_string(count) + " frames indexes " +
                  std::to_string(session.frameMeta.size()) + " frame metadata records; ";
    // The space of a session is taken at its start, zero-filled: a frame counted but never
    // written reads as zeros.
    for (int32_t k = 0; k < count; ++k) {
      const std::vector<std::byte>& image = session.frames[static_cast<std::size_t>(k)];
      if (std::all_of(image.begin(), image.end(), [](std::byte b) { return b == std::byte{0}; }))
        failures += "frame " + std::to_string(k) + " of " + std::to_string(count) + " was never written; ";
    }
  }
  if (file.sessionCount != static_cast<int32_t>(file.sessions.size()))
    failures += "sessionCount " + std::to_string(file.sessionCount) + " for " + std::to_string(file.sessions.size()) +
                " sessions; ";
  if (file.totalFrames != frames)
    failures += "totalFrames " + std::to_string(file.totalFrames) + " for " + std::to_string(frames) + " frames; ";
  // The space a session takes at its start goes again at the close, which cuts the file after the
  // end marker and the file metadata (or after the header, when no session ever began).
  const bool closed = file.i64(48) != 0 || static_cast<int64_t>(bytes.size()) == file.headerSize;
  if (!closed) failures += "the file was not closed: no file metadata; ";
  if (file.sessions.empty() && static_cast<int64_t>(bytes.size()) > file.headerSize + k_endMarkerBytes)
    failures += "a file without sessions is not cut: " + std::to_string(bytes.size()) + " bytes; ";
  return failures;
}
#endif

TEST_P(interrupted_record, leaves_a_whole_file_and_an_interrupts_exit_code) {
#if !defined(_WIN32)
  const interrupt_case& row = GetParam();
  for (int run = 0; run < k_runsEach; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const fs::path record = m_folder / ("run" + std::to_string(run) + ".zyimg");
    const int code = run_interrupted(row, record, run);
    const std::string err = text_of(m_folder / "stderr.txt");
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    // Only a short record may have ended before the interrupt came.
    if (row.when == moment::near_close && code == 0) {
      // Ended on its own: nothing else to see about the interrupt.
    } else {
      EXPECT_EQ(code, k_interruptedExit) << err;
    }
    const std::vector<std::byte> bytes = bytes_of(record);
    ASSERT_GE(static_cast<int64_t>(bytes.size()), k_fileHeaderBytes);
    std::string failures;
    try {
      failures = check_file(bytes);
    } catch (const std::exception& unreadable) {
      failures = std::string("unreadable: ") + unreadable.what();
    }
    EXPECT_EQ(failures, "");
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(points, interrupted_record, ::testing::ValuesIn(k_cases),
                         [](const ::testing::TestParamInfo<interrupt_case>& info) { return info.param.name; });

}  // namespace
}  // namespace zyra

// A stand-in for the Phoenix board library: boards whose serial ports have a camera that names its
// model. ZYRA_PHX_CAMERAS lists the model on each board ("Z6115-12,-,Z6129-01"; "-" is a board
// without camera); ZYRA_PHX_FLAGS gives every board's capability flags as a decimal number. The
// configuration file must be named, as the real library needs one.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/phoenix_port.h"
#include "platform/process.h"

#if defined(_WIN32)
#define PHX_ENTRY extern "C" __declspec(dllexport)
#else
#define PHX_ENTRY extern "C" __attribute__((visibility("default")))
#endif

namespace {

constexpr int32_t k_ok = 0;
constexpr int32_t k_failed = 1;
constexpr std::string_view k_modelInquiry = "?CAI T";
constexpr const char* k_noCamera = "-";

struct board {
  std::string model;
  std::string received;  // bytes from the module, until a carriage return
  std::string pending;   // the camera's reply, not yet read
};

std::mutex g_lock;
std::map<uint64_t, board> g_open;

std::vector<std::string> board_models() {
  std::vector<std::string> models;
  // The system's environment, which a test sets; the C runtime's copy of it may be older.
  const std::string list = zyra::platform::get_environment("ZYRA_PHX_CAMERAS").value_or("");
  for (size_t start = 0; start <= list.size() && !list.empty();) {
    const size_t end = list.find(',', start);
    models.push_back(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return models;
}

void answer(board& camera, const std::string& command) {
  if (command == k_modelInquiry && camera.model != k_noCamera) camera.pending += "CAI T " + camera.model + "\r";
}

}  // namespace

PHX_ENTRY int32_t PHX_CameraConfigLoad(uint64_t* camera, const char* configFile, uint32_t selector, void*) {
  const uint32_t number = selector & ~zyra::k_phxBoardSelector;
  const std::vector<std::string> models = board_models();
  if (camera == nullptr || configFile == nullptr || number < 1 || number > models.size()) return k_failed;
  std::lock_guard guard(g_lock);
  g_open[number] = {.model = models[number - 1], .received = {}, .pending = {}};
  *camera = number;
  return k_ok;
}

PHX_ENTRY int32_t PHX_CameraRelease(uint64_t* camera) {
  if (camera == nullptr) return k_failed;
  std::lock_guard guard(g_lock);
  return g_open.erase(*camera) == 1 ? k_ok : k_failed;
}

PHX_ENTRY int32_t PHX_ParameterGet(uint64_t camera, uint32_t parameter, void* value) {
  std::lock_guard guard(g_lock);
  auto found = g_open.find(camera);
  if (found == g_open.end() || value == nullptr) return k_failed;
  uint32_t answer = 0;
  if (parameter == zyra::k_phxParamCommsIncoming) {
    answer = static_cast<uint32_t>(found->second.pending.size());
  } else if (parameter == zyra::k_phxParamBoardFlags) {
    const std::string flags = zyra::platform::get_environment("ZYRA_PHX_FLAGS").value_or("0");
    answer = static_cast<uint32_t>(std::strtoul(flags.c_str(), nullptr, 10));
  } else {
    return k_failed;
  }
  std::memcpy(value, &answer, sizeof answer);
  return k_ok;
}

PHX_ENTRY int32_t PHX_ParameterSet(uint64_t camera, uint32_t, void*) {
  std::lock_guard guard(g_lock);
  return g_open.count(camera) == 1 ? k_ok : k_failed;
}

PHX_ENTRY int32_t PHX_CommsReceive(uint64_t camera, uint8_t* buffer, uint32_t* count, uint32_t) {
  std::lock_guard guard(g_lock);
  auto found = g_open.find(camera);
  if (found == g_open.end() || buffer == nullptr || count == nullptr) return k_failed;
  std::string& pending = found->second.pending;
  const size_t moved = std::min<size_t>(*count, pending.size());
  std::memcpy(buffer, pending.data(), moved);
  pending.erase(0, moved);
  *count = static_cast<uint32_t>(moved);
  return k_ok;
}

PHX_ENTRY int32_t PHX_CommsTransmit(uint64_t camera, const uint8_t* data, uint32_t* count, uint32_t) {
  std::lock_guard guard(g_lock);
  auto found = g_open.find(camera);
  if (found == g_open.end() || data == nullptr || count == nullptr) return k_failed;
  board& camera_board = found->second;
  for (uint32_t index = 0; index < *count; ++index) {
    const char byte = static_cast<char>(data[index]);
    if (byte != '\r') {
      camera_board.received += byte;
      continue;
    }
    answer(camera_board, camera_board.received);
    camera_board.received.clear();
  }
  return k_ok;
}

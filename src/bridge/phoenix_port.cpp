/*
 * Opens a board's serial line through a library loaded at run time and presents it as a portbase3.
 * load_phoenix_library fills one process-wide table of entry points, and the port methods call
 * through it without checking it again, so the order is load, open, use, close and only then
 * unload. An open port owns a camera handle and a named mutex; a zero handle marks it as closed.
 * The board count and the text-list merge need no library.
 */
#include "bridge/phoenix_port.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/registry.h"
#include "platform/desktop.h"
#include "platform/text.h"

namespace zyra {
namespace {

constexpr const char* k_claimNameFormat = "VTRPHX%d%c";
constexpr char k_claimChannel = 'A';
constexpr uint32_t k_flushChunk = 256;
constexpr const char* k_boardCountKeys[] = {
    "HKLM\\SYSTEM\\CurrentControlSet\\Services\\phxdrv",
    "HKLM\\SYSTEM\\CurrentControlSet\\Services\\aslenum",
};

template <typename Entry>
bool resolve(Entry& entry, const char* name) {
  // Takes the module from the shared record, so load_phoenix_library has to store it before the
  // first lookup.
  entry = reinterpret_cast<Entry>(platform::find_entry(phoenix().module, name));
  return entry != nullptr;
}

// Compares whole elements in any letter case, so "COM1" is not found in "COM10,COM2".
bool list_holds(std::string_view list, char separator, std::string_view item) {
  while (!list.empty()) {
    const size_t end = list.find(separator);
    const std::string_view element = list.substr(0, end);
    if (element.size() == item.size() && platform::equal_nocase(element, item)) return true;
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

phoenix_library& phoenix() {
  static phoenix_library library;
  return library;
}

bool load_phoenix_library() {
  phoenix_library& library = phoenix();
  // Loads are not counted: a repeated call returns at once, and a single unload frees the library
  // for all its users.
  if (library.module != nullptr) return true;
  library.module = platform::load_library(k_phoenixLibrary);
  if (library.module == nullptr) return false;
  // The chain stops at the first missing entry. The unload then clears the entries already found,
  // which leaves the table either complete or empty.
  const bool complete =
      resolve(library.configLoad, "PHX_CameraConfigLoad") && resolve(library.release, "PHX_CameraRelease") &&
      resolve(library.parameterGet, "PHX_ParameterGet") && resolve(library.parameterSet, "PHX_ParameterSet") &&
      resolve(library.commsReceive, "PHX_CommsReceive") && resolve(library.commsTransmit, "PHX_CommsTransmit");
  if (!complete) unload_phoenix_library();
  return complete;
}

void unload_phoenix_library() {
  phoenix_library& library = phoenix();
  // Open ports must be closed before this, because their release call goes through the table
  // cleared below.
  if (library.module != nullptr) platform::free_library(library.module);
  library = {};
}

bool find_phoenix_entry(const char* name) {
  return phoenix().module != nullptr && platform::find_entry(phoenix().module, name) != nullptr;
}

portphx::portphx(uint64_t camera, platform::unique_handle claim) : m_camera(camera), m_claim(std::move(claim)) {}

portphx::~portphx() { close().ignore(); }  // always 1

result portphx::close() {
  // A second close does nothing, so the destructor can follow an explicit close even when the
  // library is already unloaded.
  if (m_camera == 0) return ZYRA_OK;
  // The camera is released before the claim; in the other order another process could claim a
  // board that is still open here.
  phoenix().release(&m_camera);
  m_camera = 0;
  m_claim.reset();  // frees the board for other processes
  return ZYRA_OK;
}

result portphx::write(std::span<const char> data) {
  if (m_camera == 0) return ZYRAERR_INVALIDHANDLE;
  auto count = static_cast<uint32_t>(data.size());
  if (phoenix().commsTransmit(m_camera, reinterpret_cast<const uint8_t*>(data.data()), &count, count) != 0)
    return ZYRAERR_CAMERAWRITEFAIL;
  return static_cast<int32_t>(count);
}

std::optional<uint32_t> portphx::incoming() const {
  uint32_t waiting = 0;
  if (m_camera == 0 || phoenix().parameterGet(m_camera, k_phxParamCommsIncoming, &waiting) != 0) return std::nullopt;
  return waiting;
}

result portphx::read(std::span<char> buffer) {
  if (m_camera == 0) return ZYRAERR_INVALIDHANDLE;
  std::optional<uint32_t> available = incoming();
  if (!available.has_value()) return 0;
  const auto size = static_cast<int64_t>(buffer.size());
  int64_t done = 0;
  for (;;) {
    int64_t take = *available;
    // Keeps one byte free for a terminator: with a 64-byte buffer, 60 bytes done and 10 waiting,
    // take becomes 3.
    if (done + take >= size) take = size - done - 1;
    // Ends the read normally once something has arrived, but a read that finds nothing waiting
    // answers an error, so callers wait for input first.
    if (take < 1) return done > 0 ? result{static_cast<int32_t>(done)} : result{ZYRAERR_INVALIDHANDLE};
    auto count = static_cast<uint32_t>(take);
    if (phoenix().commsReceive(m_camera, reinterpret_cast<uint8_t*>(buffer.data() + done), &count, count) != 0)
      return static_cast<int32_t>(done);
    // Capped so that done stays inside the buffer whatever count the library reports.
    done += std::min<int64_t>(count, take);
    available = incoming();
    if (!available.has_value()) return static_cast<int32_t>(done);
  }
}

result portphx::wait_input() {
  const int64_t start = clock_ms(false);
  for (;;) {
    const std::optional<uint32_t> waiting = incoming();
    // A failed query counts as no input yet, so a closed port runs into the time-out. Input
    // already waiting is found even with a time-out of 0.
    if (waiting.has_value() && *waiting > 0) return static_cast<int32_t>(*waiting);
    // Replies may come through the window messages of this thread.
    platform::pump_thread_messages();
    if (clock_ms(false) - start > get_timeout()) return ZYRAERR_TIMEOUT;
  }
}

void portphx::flush_input() {
  uint8_t scratch[k_flushChunk];
  while (m_camera != 0) {
    // Set anew in each round, because the library overwrites it with the bytes moved.
    uint32_t count = k_flushChunk;
    if (phoenix().commsReceive(m_camera, scratch, &count, k_flushChunk) != 0 || count == 0) return;
  }
}

std::unique_ptr<portphx> open_phoenix_port(int32_t board, const char* configFile, int32_t& flags) {
  if (board < 0 || board > k_phxBoardIndexMax || phoenix().module == nullptr) return nullptr;
  char name[32];
  // Board 0 claims "VTRPHX1A"; the name counts boards from 1, as the selector below does.
  std::snprintf(name, sizeof name, k_claimNameFormat, board + 1, k_claimChannel);
  // One creation decides: a name that existed already is another process's board.
  bool existed = false;
  platform::unique_handle claim(platform::create_named_mutex(name, &existed));
  if (!claim || existed) return nullptr;
  uint64_t camera = 0;
  // Board 0 gives 0xC0010011 and board 6 gives 0xC0010017; the number fits into bits that the
  // frame leaves clear.
  const uint32_t selector = static_cast<uint32_t>(board + 1) | k_phxBoardSelector;
  // Leaving here destroys the claim, which gives the board up again. The caller's flags are not
  // written on a null answer.
  if (phoenix().configLoad(&camera, configFile, selector, nullptr) != 0 || camera == 0) return nullptr;
  flags = 0;
  uint32_t boardFlags = 0;
  if (phoenix().parameterGet(camera, k_phxParamBoardFlags, &boardFlags) == 0 &&
      (boardFlags & k_phxBoardFlagReported) != 0)
    flags |= 1;
  return std::make_unique<portphx>(camera, std::move(claim));
}

int32_t count_phoenix_boards() {
  int32_t boards = 0;
  // A missing count reads as 0, and a negative one is raised to 0 so that it cannot reduce the
  // other driver's boards.
  for (const char* driver : k_boardCountKeys) boards += std::max(qRegistry(driver).get_dword("Enum", "Count", 0), 0);
  return boards;
}

int32_t textlist_merge(std::span<char> buffer, char separator, std::string_view items) {
  int32_t present = 0;
  size_t length = strnlen(buffer.data(), buffer.size());
  while (!items.empty()) {
    const size_t end = items.find(separator);
    const std::string_view item = items.substr(0, end);
    items.remove_prefix(end == std::string_view::npos ? items.size() : end + 1);
    if (item.empty()) continue;
    // The list grows during the loop, so a repeat within items counts too: "COM3,COM3" into an
    // empty list answers 1.
    if (list_holds({buffer.data(), length}, separator, item)) {
      ++present;
      continue;
    }
    // Needs space for a separator, the item and the terminator. Items merged before a -1 stay in
    // the list.
    if (length + 1 + item.size() + 1 > buffer.size()) return -1;
    // The separator goes in even before the first item, so an empty list becomes ",COM3";
    // list_holds steps over the empty element.
    buffer[length++] = separator;
    std::memcpy(buffer.data() + length, item.data(), item.size());
    length += item.size();
    buffer[length] = '\0';
  }
  return present;
}

}  // namespace zyra

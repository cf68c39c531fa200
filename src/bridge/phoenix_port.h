// The serial port of an Active Silicon Phoenix board, reached through the vendor's library
// "phxlx64.dll", which the module loads only while it identifies cameras on Phoenix boards. A board
// is claimed across processes by a named mutex for as long as its port is open.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "bridge/serial_port.h"
#include "platform/handle.h"
#include "platform/library.h"

extern "C" {
// The six entries of the Phoenix library as the module calls them; every one answers 0 for success.
typedef int32_t (*phx_config_load_fn)(uint64_t* camera, const char* config_file, uint32_t board, void* reserved);
typedef int32_t (*phx_release_fn)(uint64_t* camera);
typedef int32_t (*phx_parameter_get_fn)(uint64_t camera, uint32_t parameter, void* value);
typedef int32_t (*phx_parameter_set_fn)(uint64_t camera, uint32_t parameter, void* value);
// `count` holds the bytes asked for and receives the bytes moved; `limit` repeats the request.
typedef int32_t (*phx_comms_receive_fn)(uint64_t camera, uint8_t* buffer, uint32_t* count, uint32_t limit);
typedef int32_t (*phx_comms_transmit_fn)(uint64_t camera, const uint8_t* data, uint32_t* count, uint32_t limit);
}

namespace zyra {

inline constexpr const char* k_phoenixLibrary = "phxlx64.dll";
// Parameters read from a board: its capability flags, and the received bytes waiting.
inline constexpr uint32_t k_phxParamBoardFlags = 0xC0029500u;
inline constexpr uint32_t k_phxParamCommsIncoming = 0xC0021E00u;
// Board flag reported to the caller of `open_phoenix_port`.
inline constexpr uint32_t k_phxBoardFlagReported = 0x40u;
// The board selector of the configuration load: the board number from 1, in this frame.
inline constexpr uint32_t k_phxBoardSelector = 0xC0010010u;
inline constexpr int32_t k_phxBoardIndexMax = 6;

struct phoenix_library {
  platform::os_library module = nullptr;
  phx_config_load_fn configLoad = nullptr;
  phx_release_fn release = nullptr;
  phx_parameter_get_fn parameterGet = nullptr;
  phx_parameter_set_fn parameterSet = nullptr;
  phx_comms_receive_fn commsReceive = nullptr;
  phx_comms_transmit_fn commsTransmit = nullptr;
};

// The process-wide record of the loaded library.
phoenix_library& phoenix();
// True when the library and all six entries are there; otherwise the library is freed again.
bool load_phoenix_library();
void unload_phoenix_library();
// Finds one entry by name in the loaded library.
bool find_phoenix_entry(const char* name);

class portphx final : public portbase3 {
 public:
  portphx(uint64_t camera, platform::unique_handle claim);
  ~portphx() override;

  const char* get_typename() const override { return "PHX"; }
  result close() override;
  result write(std::span<const char> data) override;
  // Reads what has arrived, keeping one byte of the buffer free.
  result read(std::span<char> buffer) override;
  result wait_input() override;
  void flush_input() override;

 private:
  std::optional<uint32_t> incoming() const;

  uint64_t m_camera = 0;
  platform::unique_handle m_claim;
};

// Claims board `board` (0 to 6) and opens its port with the configuration file. Null when another
// process holds the board, the file does not load, or the library is not loaded. `flags` bit 0
// tells whether the board reports its flag 0x40.
std::unique_ptr<portphx> open_phoenix_port(int32_t board, const char* configFile, int32_t& flags);

// The Phoenix boards of the machine, from the registry of its two drivers.
int32_t count_phoenix_boards();

// Merges the `separator`-separated items into the list in `buffer`; answers how many were there
// already, or -1 when the list would not fit.
int32_t textlist_merge(std::span<char> buffer, char separator, std::string_view items);

}  // namespace zyra

// Camera enumeration: the channels of every bridge library of the chain, a query of each channel
// in two passes, the joining of channels that carry halves of one camera, the pairing of cameras
// into combined views or companions, and the list of cameras that the module turns into camera
// objects. The channel tables and the bridges made for joined channels and sub-channels live from
// the first enumeration that opens them until the module releases its channels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/xml_document.h"
#include "bridge/bridge_chain.h"
#include "discovery/camera_slot.h"
#include "discovery/driver_table.h"

namespace zyra {

struct enumeration_request {
  bridge_chain* chain = nullptr;
  bridge_site site;
  std::string moduleKeyPath;
  const char* enumerationText = nullptr;   // a plain enumeration's options, or null
  const void* enumerationBlock = nullptr;  // an extended enumeration's block, or null
  bool extended = false;
  const qXml* overrideXml = nullptr;
  bool allLineSensors = false;
  bool selectorMode = false;
  int32_t multiviewMask = 0;
  uint32_t moduleOptions = 0;  // the host flags
  const driver_table* drivers = nullptr;
};

// One camera for the camera list, and the index of its companion in the list (-1: none).
struct discovered_camera {
  slot_camera camera;
  int32_t companion = -1;
};

struct enumeration_outcome {
  result answer = ZYRA_OK;
  std::vector<discovered_camera> cameras;
  // The record alignment in bytes, for the record object and the views that ask for it.
  uint32_t recordAlignment = 8;
};

inline constexpr uint32_t k_defaultRecordAlignment = 8;
inline constexpr uint32_t k_unbufferedRecordAlignment = 512;

class camera_enumerator {
 public:
  camera_enumerator() = default;
  camera_enumerator(const camera_enumerator&) = delete;
  camera_enumerator& operator=(const camera_enumerator&) = delete;
  ~camera_enumerator();

  enumeration_outcome enumerate(const enumeration_request& request);
  // Uninitialisation: every channel is closed and its bridge deleted before the libraries go.
  void release_channels();

  int32_t channel_count() const { return static_cast<int32_t>(m_channels.size()); }
  int32_t open_channel_count() const;

 private:
  struct channel_entry {
    const bridge_library* library = nullptr;  // the library's file name is its name here
    int32_t indexInLibrary = 0;
    std::unique_ptr<grabbridge> bridge;
    std::vector<std::unique_ptr<grabbridge>> subchannels;
  };
  struct run;

  result open_channels(const enumeration_request& request);
  void open_subchannels(channel_entry& channel);

  std::vector<channel_entry> m_channels;
  std::vector<std::unique_ptr<grabbridge>> m_joinedBridges;
};

// The option pointer of an extended enumeration block: the pointer at byte 16 of the block that
// byte 8 points to. Null for a null block or a null pointer at byte 8.
const void* extended_option_pointer(const void* block);

}  // namespace zyra

// Driver rows of the tests' own, so that a channel can be followed to the creator it reaches
// before any driver exists: every creator records what it was asked and builds nothing.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "discovery/driver_table.h"

namespace zyra::test {

// Texts are kept as strings of their own, so a test can read them after the request is gone. A
// null command reply is stored as an empty one, and of the options only their presence is kept.
struct creator_call {
  driver_key key;
  std::string model;
  int32_t kind;
  bool withOptions;
  bool lineSensorFromKind;
  std::string commandReply;
};

inline std::mutex g_callLock;
// The list outlives a single test, so a fixture must clear it in SetUp, and a test clears it
// between queries that are each judged by only_call().
inline std::vector<creator_call> g_calls;

// The key is a template argument because a creator receives nothing but the request. Each key thus
// gets a function of its own that knows which row was chosen.
template <driver_key Key>
std::unique_ptr<viewbase> recording_creator(const driver_request& request) {
  std::lock_guard guard(g_callLock);
  g_calls.push_back({.key = Key,
                     .model = std::string(request.model),
                     .kind = request.cameraKind,
                     .withOptions = request.options != nullptr,
                     .lineSensorFromKind = request.lineSensorFromKind,
                     .commandReply = request.commandReply != nullptr ? request.commandReply : ""});
  return nullptr;
}

template <driver_key... Keys>
constexpr std::array<driver_row, sizeof...(Keys)> recording_rows() {
  // The pack expands to one row per key, in the order given.
  return {driver_row{.key = Keys, .create = recording_creator<Keys>}...};
}

// A driver key has to be listed here to be recorded; without a row its creator cannot be reached.
inline constexpr auto k_allRows =
    recording_rows<driver_key::direct, driver_key::flat_panel, driver_key::described_sensor, driver_key::line_sensor,
                   driver_key::iidc_1394, driver_key::usb_features, driver_key::file_playback, driver_key::simulated,
                   driver_key::iidc_usb, driver_key::own_commands, driver_key::analog, driver_key::coaxial_iidc2,
                   driver_key::coaxial_line_sensor, driver_key::iidc2, driver_key::iidc2_usb3,
                   driver_key::iidc2_line_sensor, driver_key::confocal_unit, driver_key::genicam,
                   driver_key::serial_vexa, driver_key::serial_line_sensor, driver_key::serial_line_sensor_gen2,
                   driver_key::serial_special_registers, driver_key::serial_special_dictionary,
                   driver_key::serial_special_text, driver_key::serial_command_set>();
inline constexpr driver_table k_recordingDrivers{k_allRows};

// The one call a query made, or none.
inline std::optional<creator_call> only_call() {
  std::lock_guard guard(g_callLock);
  // Two calls give none just as no call does, so a driver reached twice cannot pass for one
  // reached once.
  if (g_calls.size() != 1) return std::nullopt;
  return g_calls.front();
}

}  // namespace zyra::test

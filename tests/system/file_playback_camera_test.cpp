// A camera played back from files, through the module as a host sees it: with the internal
// trigger it paces itself frame by frame, and with the software trigger each trigger gives one
// frame. A client of its pipe reads and sets its properties.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "analog_camera.h"
#include "pipe_client.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;

constexpr int32_t k_frames = 3;
// Passed as the start mode, this asks for a run that reuses its buffers instead of one that fills
// them once.
constexpr int32_t k_sequence = -1;
constexpr uint32_t k_triggerSource = 0x00100110;
constexpr int32_t k_internal = 1;
constexpr int32_t k_software = 3;

// Returns an empty string on success. Each failed step adds its text and the run goes on, so one
// result can name several failures and the camera is still closed at the end. Only a camera that
// did not open returns early.
std::string play(const sim::zyra_host& host, int32_t source) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, "playback", failure);
  if (camera == nullptr) return failure;
  failure += expect_answer("trigger source", host.set_property(camera, k_triggerSource, source), ZYRA_OK);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
  failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
  simulated::transfer_info info;
  if (source == k_internal) {
    // Five frames from three buffers: the count is reached only if the capture goes on after every
    // buffer has been filled once.
    failure += simulated::wait_for_frames(host, camera, k_frames + 2, info);
  } else {
    if (simulated::frames_arrived(host, camera) != 0) failure += "a frame came before any trigger; ";
    failure += expect_answer("fire", request(host, camera, ZYRAFN_CAP_FIRETRIGGER, 0), ZYRA_OK);
    failure += simulated::wait_for_frames(host, camera, 1, info);
    // The count is read again after the wait, so that a second frame for the single trigger fails
    // the run.
    if (simulated::frames_arrived(host, camera) != 1) failure += "more than one frame for one trigger; ";
  }
  return failure + simulated::close_camera(host, camera);
}

TEST(file_playback_camera, paces_itself_with_the_internal_trigger_and_gives_a_frame_a_software_trigger) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure = play(host, k_internal);
    // The camera is opened afresh in the same module, and only after a clean first run, so a
    // failure text belongs to one source.
    if (failure.empty()) failure = play(host, k_software);
    return failure;
  });
}

// ---- The camera's pipe ----

constexpr const char* k_masterPipe = "\\\\.\\pipe\\vantrel_zyra";
using pipe_client::ask;

// Compares the whole reply, its closing \r included. The request must end in its own \r, since its
// last character is cut from the failure text.
std::string expect_reply(const std::string& pipe, std::string_view request, std::string_view expected) {
  const std::string reply = ask(pipe, request);
  if (reply == expected) return {};
  return std::string(request.substr(0, request.size() - 1)) + " answered \"" + reply + "\"; ";
}

TEST(file_playback_camera, a_client_of_its_pipe_reads_and_sets_a_property) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    pipe_client::use_own_pipe_folder();
    std::string failure;
    void* camera = simulated::open_only_camera(host, "playback", failure);
    if (camera == nullptr) return failure;
    // The master names the receiver that serves the camera: OK "<name>".
    const std::string named = ask(k_masterPipe, "OPENCAMERA \r");
    const size_t open = named.find('"');
    const size_t close = named.rfind('"');
    // A single quote gives close == open and is turned away here. Without the npos test, open + 1
    // would wrap to 0 and the whole reply would pass for the name.
    if (!named.starts_with("OK ") || open == std::string::npos || close <= open)
      return failure + "the master answered \"" + named + "\"; " + simulated::close_camera(host, camera);
    std::string receiver = "\\\\.\\pipe\\";
    // For a reply OK "cam0", open is 3 and close is 8, so the 4 characters from position 4 are
    // taken: cam0.
    receiver.append(named, open + 1, close - open - 1).append("@FFFFFFFF");
    failure += expect_reply(receiver, "GET zyra.prop.TRIGGER.SOURCE\r", "OK 1\r");
    failure += expect_reply(receiver, "SET zyra.prop.TRIGGER.SOURCE 3\r", "OK\r");
    // A property that cannot be read becomes -1, which is no source, and so fails as well.
    if (host.get_property(camera, k_triggerSource).value_or(-1) != k_software)
      failure += "the host does not read the trigger source the pipe set; ";
    failure += expect_reply(receiver, "GET zyra.prop.TRIGGER.SOURCE\r", "OK 3\r");
    return failure + simulated::close_camera(host, camera);
  });
}

}  // namespace
}  // namespace zyra

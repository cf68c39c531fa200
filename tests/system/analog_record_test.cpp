// A host records the analog camera behind the simulated grabber into a record file: it creates the
// file at the record and wait object, attaches it to the camera, captures a sequence, and reads
// the recorded frames back through the record object while the file stays open.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "analog_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using namespace analog;

constexpr int32_t k_recordFrames = 8;

int32_t to_record(void* proxy, int32_t code, void* block, int32_t size, void* handle) {
  zyraparam param{code, 0, block, size, handle};
  return sim::zyra_host::call_object(proxy, param);
}

// Frames the open record file holds in its current session.
int32_t recorded_frames(void* proxy, void* handle) {
  uint8_t status[32] = {sizeof status};
  if (to_record(proxy, ZYRAFN_REC_GETSTATUS, status, sizeof status, handle) != ZYRA_OK) return -1;
  int32_t newest = 0;
  std::memcpy(&newest, status + 12, sizeof newest);
  return newest + 1;
}

// Recorded frame `frame`, locked through the record object, holds camera frame `frame`.
std::string check_recorded(void* proxy, void* handle, int32_t frame) {
  uint8_t block[64] = {sizeof block};
  std::memcpy(block + 12, &frame, sizeof frame);
  const int32_t locked = to_record(proxy, ZYRAFN_REC_LOCKFRAME, block, sizeof block, handle);
  if (locked != ZYRA_OK)
    return "locking recorded frame " + std::to_string(frame) + ": " + std::to_string(locked) + "; ";
  const uint8_t* pixels = nullptr;
  int32_t row_bytes = 0;
  int32_t size[2] = {};
  std::memcpy(&pixels, block + 16, sizeof pixels);
  std::memcpy(&row_bytes, block + 24, sizeof row_bytes);
  std::memcpy(size, block + 32, sizeof size);
  if (pixels == nullptr || row_bytes != k_rowBytes || size[0] != k_width || size[1] != k_height)
    return "recorded frame " + std::to_string(frame) + " is " + std::to_string(size[0]) + " x " +
           std::to_string(size[1]) + ", " + std::to_string(row_bytes) + " bytes a row; ";
  int32_t wrong = 0;
  for (int32_t y = 0; y < k_height; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(pixels + static_cast<std::ptrdiff_t>(y) * k_rowBytes);
    for (int32_t x = 0; x < k_width; ++x) wrong += row[x] != expected_pixel(frame, x, y) ? 1 : 0;
  }
  return wrong == 0 ? std::string{}
                    : std::to_string(wrong) + " pixels of recorded frame " + std::to_string(frame) + " are wrong; ";
}

std::string record_a_sequence(const sim::zyra_host& host, const std::string& log) {
  const int32_t hostBlock[8] = {};
  const zyrainit_record init{24, 0, reinterpret_cast<const zyrainit_hostblock*>(hostBlock), k_modulePath};
  std::string failure = expect_answer("init", host.initialize(init), ZYRA_OK);
  failure += expect_answer("enumerate", host.enumerate_ex(&init), ZYRA_OK);
  void* camera = nullptr;
  failure += expect_answer("open camera", host.open_camera(0, camera), ZYRA_OK);
  void* proxy = host.get_proxy();
  if (camera == nullptr || proxy == nullptr) return failure + "no camera or no record object; ";
  failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_bufferFrames), ZYRA_OK);

  const std::string path = log.substr(0, log.rfind('/')) + "/sequence.img";
  zyrarec_create create{};
  create.size = sizeof create;
  create.path = path.c_str();
  create.maxFrames = k_recordFrames;
  failure +=
      expect_answer("create the record", to_record(proxy, ZYRAFN_REC_CREATE, &create, sizeof create, nullptr), ZYRA_OK);
  failure += expect_answer("attach", request(host, camera, ZYRAFN_CAP_RECORD, 0, nullptr, 0, create.handle), ZYRA_OK);
  if (!failure.empty()) return failure;

  failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
  for (int32_t attempt = 0; attempt < 100 && recorded_frames(proxy, create.handle) < k_recordFrames; ++attempt) {
    int32_t mask = ZYRAEVENT_FRAMEREADY;
    request(host, camera, ZYRAFN_LEGACY_WAIT, k_waitMs, &mask, sizeof mask);
  }
  const int32_t during = recorded_frames(proxy, create.handle);
  if (during < k_recordFrames) failure += std::to_string(during) + " frames recorded; ";
  failure += check_recorded(proxy, create.handle, 1);
  failure += expect_answer("stop the sequence", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  // After the stop the session stays in the open file, frame by frame.
  for (int32_t frame = 0; frame < k_recordFrames; ++frame) failure += check_recorded(proxy, create.handle, frame);

  failure += expect_answer("close the record", to_record(proxy, ZYRAFN_REC_CLOSE, nullptr, 0, create.handle), ZYRA_OK);
  failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
  failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure;
}

TEST(analog_record, a_host_records_a_sequence_and_reads_every_frame_back) {
  in_fresh_module(k_registryWithBridge, record_a_sequence);
}

}  // namespace
}  // namespace zyra

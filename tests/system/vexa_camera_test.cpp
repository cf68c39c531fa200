// VEXA serial cameras through the module as a host sees them: each simulated model is found on the
// grabber's serial line, identified, opened with its model text, and closed again.
#include <gtest/gtest.h>

#include <string>

#include "analog_camera.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;

std::string drive(const sim::zyra_host& host, const char* model) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, model, failure);
  if (camera == nullptr) return failure;
  const std::string text = host.camera_text(camera, ZYRASTR_MODEL);
  if (text != model) failure += "the model text is \"" + text + "\"; ";
  failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure;
}

TEST(vexa_camera, each_model_is_found_on_the_serial_line_and_opens_and_closes_with_its_model_text) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const char* model : {"Z6113-05C", "Z6116-02"}) {
      const std::string found = drive(host, model);
      if (!found.empty()) failure += std::string(model) + ": " + found;
    }
    return failure;
  });
}

}  // namespace
}  // namespace zyra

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

// One model as a host finds it: the camera named in ZYRA_SIM_CAMERAS, the model text the module
// reports (a jig reports the unit attached to it).
struct found_model {
  const char* camera;
  const char* modelText;
};

// One of each capture kind, the models that choose a calibration kind, and those that take the
// driver's other branches.
constexpr found_model k_models[] = {
    {"Z6113-05C", "Z6113-05C"},
    {"Z6116-02", "Z6116-02"},
    {"Z6116-56", "Z6116-56"},
    {"Z6101-98-26KW", "Z6101-98-26KW"},
    {"Z6102-20", "Z6102-20"},
    {"Z6102-80", "Z6102-80"},
    {"Z6110-20", "Z6110-20"},
    {"Z50101-401", "Z50101-401"},
    {"Z50101-701B", "Z50101-701B"},
    {"Z50101-C01", "Z50101-C01"},
    {"Z50101JIG", "Z50101-511"},
    {"Z50101-518", "Z50101-518"},
    {"Z50145-20C", "Z50145-20C"},
    {"Z50117-22C", "Z50117-22C"},
    {"Z50117-10C-50", "Z50117-10C-50"},
    {"Z6110-30", "Z6110-30"},
    {"Z6125-7A", "Z6125-7A"},
    {"Z6125-49", "Z6125-49"},
    {"Z50107-34HS", "Z50107-34HS"},
    {"Z50107-34WS", "Z50107-34WS"},
    {"Z50131-11", "Z50131-11"},
    {"Z50131-51", "Z50131-51"},
    {"Z50155-01", "Z50155-01"},
    {"Z50155-01SY70266", "Z50155-01SY70266"},
    {"Z50178-10E", "Z50178-10E"},
    {"16M_TEMCCD", "16M_TEMCCD"},
    {"Z50204-01", "Z50204-01"},
    {"Z50153-JIG01", "Z50101-624"},
    {"Z6116-13", "Z6116-13"},
    {"Z50101-518@2.1", "Z50101-518"},
    {"Z50117NZ1", "Z50117NZ1"},
    {"Z50117-34C-01", "Z50117-34C-01"},
    {"Z6106-51", "Z6106-51"},
    {"Z50101-504", "Z50101-504"},
    {"Z50101-506", "Z50101-506"},
    {"Z50101-527", "Z50101-527"},
    {"Z50101-528", "Z50101-528"},
    {"Z50101-801", "Z50101-801"},
    {"Z6101-95-12HR", "Z6101-95-12HR"},
    {"Z6101-98-12ER", "Z6101-98-12ER"},
    {"Z6102-52-24DS", "Z6102-52-24DS"},
    {"Z6110-10", "Z6110-10"},
    {"Z6113-05C-forQRT", "Z6113-05C-forQRT"},
    {"Z6116-03", "Z6116-03"},
    {"Z6116-51", "Z6116-51"},
    {"Z6121-201", "Z6121-201"},
    {"Z6121-511", "Z6121-511"},
    {"Z50117-22C-58", "Z50117-22C-58"},
    {"Z50117-22C-63", "Z50117-22C-63"},
    {"Z50143-01CD", "Z50143-01CD"},
    {"Z6118-10", "Z6118-10"},
};

std::string drive(const sim::zyra_host& host, const found_model& model) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, model.camera, failure);
  if (camera == nullptr) return failure;
  const std::string text = host.camera_text(camera, ZYRASTR_MODEL);
  if (text != model.modelText) failure += "the model text is \"" + text + "\"; ";
  failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure;
}

TEST(vexa_camera, each_model_is_found_on_the_serial_line_and_opens_and_closes_with_its_model_text) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const found_model& model : k_models) {
      const std::string found = drive(host, model);
      if (!found.empty()) failure += std::string(model.camera) + ": " + found + "\n";
    }
    return failure;
  });
}

}  // namespace
}  // namespace zyra

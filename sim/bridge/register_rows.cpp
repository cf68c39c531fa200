// The simulated register cameras' rows: the IIDC2 register cameras of both generations and the
// IIDC cameras on IEEE 1394 and USB 2, each with its replaying camera for the benchmarks.
#include <algorithm>
#include <string>

#include "sim/bridge/register_rows.h"
#include "sim/cameras/iidc2_camera.h"
#include "sim/cameras/iidc_camera.h"
#include "zyra/bridge.h"

namespace zyra::sim {
namespace {

// An IIDC2 register camera speaks only through its registers: no serial line. Its row says the
// widest pixel size it offers.
uint32_t widest_pixel(const iidc2_model& model) {
  return *std::max_element(model.pixelSizes.begin(), model.pixelSizes.end());
}

// For measuring the module's frame path with a register camera of each generation: its grabber
// replays the frames it holds as fast as they are copied, each with the footer the camera writes.
struct iidc2_replay {
  std::string_view model;
  std::string_view name;
  std::string_view description;
};
constexpr iidc2_replay k_iidc2Replays[] = {
    {"Z50145-20CU", "Z50145-20CU-replay",
     "IIDC2 register camera replaying its grabber's ring as fast as it is copied, 2048 x 2048, 16 bits"},
    {"Z50183-20UP", "Z50183-20UP-replay",
     "IIDC2 register camera on USB 3 replaying its grabber's ring as fast as it is copied, 2048 x 2048, 16 bits"},
};
constexpr int32_t k_iidc2ReplayedFrames = 8;
// The USB 3 line sensor replaying its 4096 x 256 frames, each with its footer.
constexpr std::string_view k_iidc2LineReplayed = "Z50161-01";
constexpr int32_t k_iidc2LineReplayedFrames = 32;

// The IIDC cameras on IEEE 1394 and USB 2, one row a model text, with the firmware of its first row; its
// sensor is what it reads unbinned, as deep as the deepest samples it offers.
struct iidc_listed {
  std::string name;
  std::string description;
  const iidc_model* model;
  int32_t bits;
};
const std::vector<iidc_listed>& iidc_listing() {
  static const std::vector<iidc_listed> listing = [] {
    constexpr int32_t k_deepest = 16;
    constexpr int32_t k_shallowest = 8;
    std::vector<iidc_listed> rows;
    for (const iidc_model& iidc : iidc_camera::models()) {
      std::string name(iidc.listedName.empty() ? iidc.model : iidc.listedName);
      if (std::any_of(rows.begin(), rows.end(), [&](const iidc_listed& row) { return row.name == name; })) continue;
      int32_t bits = k_deepest;
      while (bits > k_shallowest && (iidc.bitsInquiry & (1u << bits)) == 0) --bits;
      const iidc_binned_size sensor = iidc.sizes.empty() ? iidc_binned_size{} : iidc.sizes.front();
      std::string text = iidc.bus == "1394" ? "IIDC camera on IEEE 1394, " : "IIDC camera on USB 2, ";
      text.append(std::to_string(sensor.width)).append(" x ").append(std::to_string(sensor.height));
      text.append(", ").append(std::to_string(bits)).append(" bits");
      rows.push_back({std::move(name), std::move(text), &iidc, bits});
    }
    return rows;
  }();
  return listing;
}

constexpr std::string_view k_iidcReplayed = "Z6116-24B";
constexpr int32_t k_iidcReplayedFrames = 32;  // 64 MiB of 1024 x 1024 frames at 16 bits: beyond the cache

}  // namespace

std::vector<sim_model> iidc2_rows() {
  static const std::vector<const iidc2_model*> models = [] {
    std::vector<const iidc2_model*> all;
    for (std::span<const iidc2_model> list : {iidc2_models(), iidc2_usb3_models(), iidc2_coaxial_models()}) {
      for (const iidc2_model& model : list) all.push_back(&model);
    }
    return all;
  }();
  static const std::vector<std::string> summaries = [] {
    std::vector<std::string> texts;
    for (const iidc2_model* model : models) {
      texts.push_back("IIDC2 register camera, " + std::to_string(model->width) + " x " + std::to_string(model->height) +
                      ", " + std::to_string(widest_pixel(*model)) + " bits");
    }
    return texts;
  }();
  std::vector<sim_model> rows;
  size_t index = 0;
  for (const iidc2_model* model : models) {
    rows.push_back({.name = model->rowName.empty() ? model->model : model->rowName,
                    .description = summaries[index++],
                    .kind = model->coaxial ? GRABKIND_COAXIAL : GRABKIND_IIDC2,
                    .vendor = model->vendor,
                    .modelText = model->model,
                    .firmware = model->firmware,
                    .width = model->width,
                    .height = model->height,
                    .bitsPerSample = static_cast<int32_t>(widest_pixel(*model)),
                    .protocol = camera_protocol::iidc2_registers});
  }
  const size_t listed = rows.size();
  for (const iidc2_replay& replay : k_iidc2Replays) {
    const auto found = std::find_if(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(listed),
                                    [&](const sim_model& row) { return row.name == replay.model; });
    if (found == rows.begin() + static_cast<std::ptrdiff_t>(listed)) continue;
    sim_model replaying = *found;
    replaying.name = replay.name;
    replaying.description = replay.description;
    replaying.heldFrames = k_iidc2ReplayedFrames;
    rows.push_back(replaying);
  }
  if (const auto line = std::find(models.begin(), models.end(), find_iidc2_model(k_iidc2LineReplayed));
      line != models.end()) {
    sim_model replaying = rows[static_cast<size_t>(line - models.begin())];
    replaying.name = "Z50161-01-replay";
    replaying.description =
        "USB 3 line sensor replaying its grabber's ring as fast as it is copied, 4096 x 256, 16 bits";
    replaying.heldFrames = k_iidc2LineReplayedFrames;
    rows.push_back(replaying);
  }
  return rows;
}

// One row for each IIDC model text.
void add_iidc_cameras(std::vector<sim_model>& rows) {
  for (const iidc_listed& listed : iidc_listing()) {
    const iidc_model& iidc = *listed.model;
    const iidc_binned_size sensor = iidc.sizes.empty() ? iidc_binned_size{} : iidc.sizes.front();
    rows.push_back({.name = listed.name,
                    .description = listed.description,
                    .kind = iidc.bus == "1394" ? GRABKIND_IIDC_1394 : GRABKIND_IIDC_USB,
                    .vendor = iidc.vendor,
                    .modelText = iidc.model,
                    .firmware = iidc.cameraVersion,
                    .width = sensor.width,
                    .height = sensor.height,
                    .bitsPerSample = listed.bits,
                    .protocol = camera_protocol::iidc_registers});
  }
  // For measuring the module's frame path with an IEEE 1394 camera: its grabber replays the
  // frames it holds as fast as they are copied.
  const auto replayed =
      std::find_if(rows.begin(), rows.end(), [](const sim_model& row) { return row.name == k_iidcReplayed; });
  if (replayed != rows.end()) {
    sim_model replaying = *replayed;
    replaying.name = "Z6116-24B-replay";
    replaying.description = "IIDC camera on IEEE 1394 replaying its grabber's ring as fast as it is copied";
    replaying.heldFrames = k_iidcReplayedFrames;
    rows.push_back(replaying);
  }
}

}  // namespace zyra::sim

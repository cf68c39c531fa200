/*
 * Turns a grabber into an opened camera view or returns null: the channel kind is checked first,
 * then the camera is identified, and the model found there picks the view class before attaching
 * and opening.
 */
#include "linesensor/gen2cmd/cmd_view_factory.h"

#include "base/model_match.h"
#include "base/registry.h"
#include "linesensor/gen2cmd/cmd_view_z50206.h"
#include "linesensor/gen2cmd/identification.h"
#include "zyra/bridge.h"

namespace zyra {

namespace {

// The channels whose kind carries a serial line to such a camera.
constexpr uint32_t k_serial_channel_kinds = 0x333F00;
constexpr int32_t k_reply_wait = 100;
constexpr std::string_view k_three_sample_models = "Z50206-*";

}  // namespace

std::unique_ptr<viewxline2cmd> viewxline2cmd_create(const char* registry_path, const camera_options* options,
                                                    grabbase3* grabber, int32_t api_level, line_clock clock) {
  if (grabber == nullptr) return nullptr;
  grab_channel_info channel{};
  if (grabber->get_channel_info(&channel).failed()) return nullptr;
  // One shared bit is enough: a mask of 0x100 passes, 0xFF gives zero and is refused before the
  // reply wait is changed.
  if ((static_cast<uint32_t>(channel.feature_mask) & k_serial_channel_kinds) == 0) return nullptr;
  qRegistry registry(registry_path != nullptr ? registry_path : "");
  xline2caminfo info{};
  grabber->set_serial_replywait(k_reply_wait).ignore();  // a bridge without the item reads as before
  if (!identify_line_sensor(registry, *grabber, api_level, info)) return nullptr;
  // Only the chosen branch is evaluated, so the clock is moved from once.
  std::unique_ptr<viewxline2cmd> view = match_model_pattern(info.model, k_three_sample_models)
                                            ? std::make_unique<viewxline2cmd_Z50206>(std::move(clock))
                                            : std::make_unique<viewxline2cmd>(std::move(clock));
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  // Null options mean property level 0; on failure the unique_ptr destroys the already attached
  // view.
  if (!view->open_camera(options, info, options != nullptr ? options->m_property2Level : 0)) return nullptr;
  return view;
}

}  // namespace zyra

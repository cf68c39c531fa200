// The frame-bundle sizes of a VEXA camera: how many camera frames one transfer may pack, from the
// camera's bundle-number command or the grabber's limits, and the bytes of a bundled frame's row and
// of the step from one frame to the next. The image format group reads the bundle number back, so
// these run before it. Also the record sizes, which follow the image format.
#pragma once

#include <memory>

#include "vexa/driver/group_context.h"

namespace zyra {

class frame_bundle_group final : public feature_group {
 public:
  // `writes` answers the host's writes of the bundle properties; null while the model has none.
  explicit frame_bundle_group(const group_context& context, std::unique_ptr<feature_group> writes = nullptr)
      : m_context(context), m_writes(std::move(writes)) {}
  result update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  result read(zyra_property& property, int32_t option) override;

 private:
  group_context m_context;
  std::unique_ptr<feature_group> m_writes;
};

// The fixed bytes that a recording adds per file, per session and per frame, refreshed with the
// image format.
class record_sizes_group final : public feature_group {
 public:
  explicit record_sizes_group(const group_context& context) : m_context(context) {}
  result update(const group_changes& changes) override;
  // Nothing reaches this group but its update.
  result set(zyra_property&, int32_t, double) override { return ZYRAERR_UNREACH; }
  result read(zyra_property&, int32_t) override { return ZYRAERR_UNREACH; }

 private:
  group_context m_context;
};

}  // namespace zyra

// The data-reduction group of a VEXA camera: EXTRACTION MODE and COMPRESSION MODE. The base view
// builds and writes them from the camera's answers; the group only runs that build.
#pragma once

#include "vexa/driver/group_context.h"
#include "vexa/driver/group_dispatch.h"

namespace zyra {

class data_reduction_group final : public feature_group {
 public:
  explicit data_reduction_group(const group_context& context) : m_context(context) {}
  result update(const group_changes& changes) override;
  // The base view's data-reduction setter answers the writes; the group has no reads.
  result set(zyra_property& property, int32_t option, double value) override;
  result read(zyra_property& property, int32_t option) override;

 private:
  group_context m_context;
};

}  // namespace zyra

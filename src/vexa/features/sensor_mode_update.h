// The sensor mode group: SENSOR MODE and the properties that follow how the sensor is read out
// (line bundle, TDI stage, shutter, readout direction, CCD, EM calibration and CMOS modes), and
// the device-buffer properties whose offer follows the mode. A model offers a sensor mode by
// filling one of its pattern slots; the update builds the offer from the slots and shows the
// mode that the present letters of "AMD", "SMD" and "TMD" give. The set is sensor_mode_set.h.
#pragma once

#include <span>

#include "base/result.h"
#include "vexa/driver/group_context.h"
#include "vexa/driver/property_binding.h"

namespace zyra {

// Letter tables of the group, {letter, value} rows ending in a 0 letter.
extern const cmdcharvalue k_shutter_letters[];
extern const cmdcharvalue k_trd_letters[];
extern const cmdtextvalue k_trd_texts[];
extern const cmdcharvalue k_frd_letters[];
extern const cmdcharvalue k_ccd_letters[];
extern const cmdcharvalue k_emc_letters[];
extern const cmdcharvalue k_cmos_letters[];
std::span<const cmdcharvalue> letter_table(const cmdcharvalue* rows);
std::span<const cmdtextvalue> text_table();

class sensor_mode_group final : public feature_group {
 public:
  explicit sensor_mode_group(const group_context& context) : m_context(context) {}
  result update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  // The group's values are refreshed only by the updates.
  result read(zyra_property&, int32_t) override { return ZYRAERR_NOTIMPLEMENT; }

 private:
  group_context m_context;
};

// The single-view copy of READOUT DIRECTION is the one shown (else the two-view copy).
bool direction_on_single_view(const vexa_camstate& camera);

// Fills a property from the text form of "TRD": the table values whose text the command lists,
// and as default the value of its present text.
void update_readoutdirection_texts(zyra_property& property, const cmd_textlist& cmd);

}  // namespace zyra

#include "vexa/driver/trigger_parameters.h"

#include <cstring>
#include <optional>

#include "vexa/commands/letter_tests.h"
#include "vexa/driver/vexa_view.h"
#include "vexa/features/exposure_window.h"

namespace zyra {
namespace {

// Fields of the trigger-information record, as offsets into it.
constexpr size_t k_requestAt = 0;
constexpr size_t k_delayMinAt = 48;
constexpr size_t k_delayMaxAt = 56;
constexpr size_t k_delayStepAt = 64;
constexpr size_t k_exposureMinAt = 72;
constexpr size_t k_exposureMaxAt = 80;
constexpr size_t k_exposureStepAt = 88;
constexpr size_t k_triggerinfoBytes = 96;

// The exposure-control values of the record and the "EMD" letters they stand for.
constexpr int32_t k_controlNormal = 1;
constexpr int32_t k_controlFull = 4;
constexpr char k_emdNormal = 'E';
constexpr char k_emdFull = 'U';

template <typename T>
T read_at(std::span<const uint8_t> record, size_t at) {
  T value{};
  std::memcpy(&value, record.data() + at, sizeof value);
  return value;
}
template <typename T>
void write_at(std::span<uint8_t> record, size_t at, T value) {
  std::memcpy(record.data() + at, &value, sizeof value);
}

}  // namespace

result get_vexa_triggermodes(const vexa_camstate& camera, uint32_t& modes) {
  if (camera.m_uswMode == 0) return ZYRAERR_NOTSUPPORT;
  modes = static_cast<uint32_t>(camera.m_uswMode);
  return ZYRA_OK;
}

// A count command without a stored range has no times to offer, and its bits are cleared.
result fill_vexa_triggerinfo(const vexa_camstate& camera, std::span<uint8_t> record) {
  if (record.size() < k_triggerinfoBytes) return ZYRAERR_INVALIDPARAM;
  uint32_t request = read_at<uint32_t>(record, k_requestAt) & ~k_triggerinfo_unanswered;
  const double unit = camera.m_uswUnit;
  const std::optional<cmd_long::range> delay = camera.m_cmdUSO.get_range();
  if ((request & k_triggerinfo_delay) != 0) {
    if (!camera.m_cmdUSO.is_supported() || !delay) {
      request &= ~k_triggerinfo_delay;
    } else {
      write_at(record, k_delayMinAt, camera.m_usoOffset + delay->min * unit);
      write_at(record, k_delayMaxAt, camera.m_usoOffset + delay->max * unit);
      write_at(record, k_delayStepAt, delay->step * unit);
    }
  }
  const std::optional<cmd_long::range> width = camera.m_cmdUSW.get_range();
  if ((request & k_triggerinfo_exposure) != 0) {
    if (!camera.m_cmdUSW.is_supported() || !width) {
      request &= ~k_triggerinfo_exposure;
    } else {
      // The camera limits the delay and the width together.
      const int64_t most = camera.m_usoUswLimit != 0
                               ? int64_t{camera.m_usoUswLimit} - camera.m_cmdUSO.get_adjustedvalue()
                               : int64_t{width->max};
      write_at(record, k_exposureMinAt, camera.m_uswOffset + width->min * unit);
      write_at(record, k_exposureMaxAt, camera.m_uswOffset + double(most) * unit);
      write_at(record, k_exposureStepAt, width->step * unit);
    }
  }
  write_at(record, k_requestAt, request);
  return ZYRA_OK;
}

result fill_vexa_triggerparams(const vexa_camstate& camera, trigger_params_record& record) {
  const double unit = camera.m_uswUnit;
  if ((record.mask & trigger_param::exposure_control) != 0) {
    if (camera.m_emdExposureControl != 0) {
      record.exposureControl = letter_is(camera.m_cmdEMD, k_emdFull) ? k_controlFull : k_controlNormal;
    } else if (camera.m_uswMode != 0) {
      record.exposureControl = k_controlFull;
    } else {
      record.mask = 0;
      return ZYRA_OK;
    }
  }
  if ((record.mask & trigger_param::delay) != 0) {
    record.delay = camera.m_usoOffset;
    if (camera.m_cmdUSO.is_readable()) record.delay += camera.m_cmdUSO.get_adjustedvalue() * unit;
  }
  if ((record.mask & trigger_param::exposure) != 0) {
    record.exposure = camera.m_uswOffset;
    if (camera.m_cmdUSW.is_readable()) record.exposure += camera.m_cmdUSW.get_adjustedvalue() * unit;
  }
  return ZYRA_OK;
}

namespace {

// The exposure mode through "EMD"; false when the value has no letter or the camera refused it.
bool apply_exposure_control(const group_context& context, int32_t value) {
  vexa_camstate& camera = context.camera;
  char letter = 0;
  if (value == k_controlFull) letter = k_emdFull;
  if (value == k_controlNormal) letter = k_emdNormal;
  if (letter == 0) return false;
  if (context.commands.set_command_char(camera.m_cmdEMD, letter).failed()) return false;
  if (zyra_property* control = context.property(prop_index::exposure_time_control); control != nullptr) {
    control->set_value(letter == k_emdFull ? propvalue::exposure_time_control::full
                                           : propvalue::exposure_time_control::normal);
  }
  return true;
}

}  // namespace

result apply_vexa_triggerparams(const group_context& context, trigger_params_record& record) {
  vexa_camstate& camera = context.camera;
  const uint32_t request = record.mask;
  uint32_t done = 0;
  if ((request & trigger_param::exposure_control) != 0 && camera.m_emdExposureControl != 0) {
    if (!apply_exposure_control(context, record.exposureControl)) {
      record.mask = 0;
      return ZYRA_OK;
    }
    done |= trigger_param::exposure_control;
  }
  bool converted = false;
  bool failed = false;
  if ((request & trigger_param::delay) != 0) {
    const bool ok = set_uso_from_real(camera, record.delay).succeeded();
    converted |= ok;
    failed |= !ok;
  }
  if ((request & trigger_param::exposure) != 0 && !failed) {
    converted |= set_usw_from_real(camera, record.exposure).succeeded();
  }
  if (converted) {
    // Only what the camera took is reported: a refused send leaves its item's bit clear.
    window_changes changed;
    apply_uso_usw(context, changed).ignore();
    if (changed.offset) {
      context.changes.raise(prop_group::trigger, prop_group::exposure);
      done |= trigger_param::delay;
    }
    if (changed.width) {
      context.changes.raise(prop_group::exposure, no_groups);
      done |= trigger_param::exposure;
    }
  }
  record.mask = done;
  return ZYRA_OK;
}

// ---- the view's answers ----

result viewvexa::get_supportedtriggermodes(uint32_t& modes) { return get_vexa_triggermodes(m_camstate, modes); }

result viewvexa::get_triggermodeinfo(int32_t, std::span<uint8_t> detail) {
  return fill_vexa_triggerinfo(m_camstate, detail);
}

result viewvexa::get_triggerparams(trigger_params_record& record) {
  return fill_vexa_triggerparams(m_camstate, record);
}

result viewvexa::set_triggerparams(trigger_params_record& record) {
  return apply_vexa_triggerparams(feature_context(), record);
}

}  // namespace zyra

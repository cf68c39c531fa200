// The host's init options in their two forms: the record of ZYRAFN_MOD_INITEX with its option codes
// and host identifier, and the "key=value|..." text of ZYRAFN_MOD_INIT. Both fill the module-wide
// init parameters, which keep what an earlier initialisation set.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/module_context.h"
#include "base/result.h"
#include "zyra/host.h"

namespace zyra {

// One row of the host identifier table.
struct host_identity {
  zyra_guid id;
  int32_t apiLevel;  // 0: the row sets no level
  flags<host_flag> hostFlags;
  int32_t hostValue;
};

const host_identity* find_host_identity(const zyra_guid& id);

// The record form. A failure leaves the fields set before the failing code.
result parse_init_record(const zyrainit_hostblock* host, initparams& params);

// What the text form says about the Phoenix boards, besides the init parameters.
struct init_text_notes {
  grabber_mode grabberMode = grabber_mode::normal;
  bool noThreadLock = false;  // the text named "disable.threadprotection_lockdata"
};

// The text form; a null text is an empty one.
init_text_notes parse_init_options(const char* text, initparams& params);

// The API level of the init options at which the text form turns multiview on by default.
inline constexpr int32_t k_apiLevel310 = 310;
// An init level above this one replaces the module's API level.
inline constexpr int32_t k_apiLevelRaisesModule = 300;
// The level that the record form always sets.
inline constexpr int32_t k_apiLevel400 = 400;

}  // namespace zyra

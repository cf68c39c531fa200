#include "vexa/setups/dispatch.h"

#include <algorithm>
#include <initializer_list>

#include "vexa/setups/area_sensor_setups.h"
#include "vexa/setups/vexa2_setups.h"
#include "vexa/setups/vga_camera_setups.h"
#include "vexa/setups/z50101_504.h"
#include "vexa/setups/z50101_tdi.h"
#include "vexa/setups/z50107_setups.h"
#include "vexa/setups/z50117_22_setups.h"
#include "vexa/setups/z50117_other_setups.h"
#include "vexa/setups/z50131_setups.h"
#include "vexa/setups/z50145_setups.h"
#include "vexa/setups/z6101_setups.h"
#include "vexa/setups/z6102_setups.h"
#include "vexa/setups/z6115.h"
#include "vexa/setups/z6116.h"
#include "vexa/setups/z6116_cooled.h"
#include "vexa/setups/z6121.h"
#include "vexa/setups/z6125.h"

namespace zyra {

namespace {

// Identification flags that preset the synchronisation output "SYO".
constexpr uint32_t k_ident_syo_on = 0x8;
constexpr uint32_t k_ident_syo_off = 0x4;

// The types a setup has been written for; the rest are answered as unknown.
constexpr model_setup_row k_model_setups[] = {
    // Current area-sensor models, shutter-only and free-running models, the Z50117 and Z50131
    // families, the Z50107 and Z50113.
    {.type = 32, .setup = setup_Z6104, .marks = {}},
    {.type = 33, .setup = setup_Z6104, .marks = {}},
    {.type = 34, .setup = setup_Z6104, .marks = {}},
    {.type = 37, .setup = setup_Z6106, .marks = k_mode_and_exposure},
    {.type = 38, .setup = setup_Z6110_10, .marks = {}},
    {.type = 39, .setup = setup_Z6110_20, .marks = {}},
    {.type = 40, .setup = setup_Z6110_30, .marks = {}},
    {.type = 99, .setup = setup_Z50113_PROTO, .marks = k_mode_and_exposure},
    {.type = 100, .setup = setup_Z50117_10, .marks = k_mode_and_exposure},
    {.type = 102, .setup = setup_Z50117_22, .marks = k_mode_and_exposure},
    {.type = 104, .setup = setup_Z50117_22C58, .marks = k_mode_and_exposure},
    {.type = 105, .setup = setup_Z50117_22C63, .marks = k_mode_and_exposure},
    {.type = 106, .setup = setup_Z50117_33, .marks = k_mode_and_exposure},
    {.type = 107, .setup = setup_Z50117_34, .marks = k_mode_and_exposure},
    {.type = 108, .setup = setup_Z50117_34, .marks = k_mode_and_exposure},
    {.type = 109, .setup = setup_Z50117NZ1, .marks = k_mode_and_exposure},
    {.type = 110, .setup = setup_16MTEMCCD, .marks = k_mode_and_exposure},
    {.type = 111, .setup = setup_Z50117_34C, .marks = k_mode_and_exposure},
    {.type = 112, .setup = setup_Z50107_34, .marks = k_mode_and_exposure},
    {.type = 113, .setup = setup_Z50107_34, .marks = k_mode_and_exposure},
    {.type = 114, .setup = setup_Z50131_11v021, .marks = k_mode_and_exposure},
    {.type = 115, .setup = setup_Z50131_11, .marks = k_mode_and_exposure},
    {.type = 116, .setup = setup_Z50131_51, .marks = k_mode_and_exposure},
    {.type = 117, .setup = setup_Z50143, .marks = {}},
    {.type = 118, .setup = setup_Z50145_fw, .marks = k_mode_and_exposure},
    {.type = 119, .setup = setup_Z50145_20C_60, .marks = k_mode_and_exposure},
    {.type = 120, .setup = setup_standardtdi, .marks = k_mode_and_exposure},
    {.type = 121, .setup = setup_Z50155_01, .marks = k_mode_and_exposure},
    {.type = 122, .setup = setup_Z50155_01, .marks = k_mode_and_exposure},
    {.type = 123, .setup = setup_Z50155_02, .marks = k_mode_and_exposure},
    {.type = 124, .setup = setup_Z50172, .marks = k_mode_and_exposure},
    {.type = 125, .setup = setup_Y50211demo, .marks = {}},
    {.type = 126, .setup = setup_Z50204, .marks = k_mode_and_exposure},
    {.type = 137, .setup = setup_Z50177_50E, .marks = k_mode_and_exposure},
    {.type = 138, .setup = setup_Z50177_51E, .marks = k_mode_and_exposure},
    {.type = 139, .setup = setup_Z50178, .marks = k_mode_and_exposure},
    {.type = 145, .setup = setup_fake, .marks = {}},

    // The Z50101 TDI family and its 504 group, the Z6125 family, the Z6121, Z6123, Z6115, Z6116
    // and Z6120 families.
    {.type = 49, .setup = setup_Z6115, .marks = k_mode_and_exposure},
    {.type = 50, .setup = setup_Z6115_0586, .marks = k_mode_and_exposure},
    {.type = 51, .setup = setup_Z6115_53C, .marks = k_mode_and_exposure},
    {.type = 52, .setup = setup_Z6116_01, .marks = k_mode_and_exposure},
    {.type = 53, .setup = setup_Z6116_02, .marks = k_mode_and_exposure},
    {.type = 54, .setup = setup_Z6116_03, .marks = k_mode_and_exposure},
    {.type = 55, .setup = setup_Z6116_11, .marks = k_mode_and_exposure},
    {.type = 56, .setup = setup_Z6116_12, .marks = k_mode_and_exposure},
    {.type = 57, .setup = setup_Z6116_13, .marks = k_all_marks},
    {.type = 58, .setup = setup_Z6116_13v2, .marks = k_all_marks},
    {.type = 59, .setup = setup_Z6116_14, .marks = k_all_marks},
    {.type = 60, .setup = setup_Z6116_14S, .marks = k_all_marks},
    {.type = 61, .setup = setup_Z6116_15S, .marks = k_all_marks},
    {.type = 62, .setup = setup_Z6116_16, .marks = k_all_marks},
    {.type = 63, .setup = setup_Z6116_23, .marks = k_all_marks},
    {.type = 64, .setup = setup_Z6116_50, .marks = k_mode_and_exposure},
    {.type = 65, .setup = setup_Z6116_51, .marks = k_mode_and_exposure},
    {.type = 66, .setup = setup_Z6116_54, .marks = k_all_marks},
    {.type = 67, .setup = setup_Z6116_56, .marks = k_all_marks},
    // The Z6116-90 has no setup of its own: its marks are all it needs.
    {.type = 68, .setup = nullptr, .marks = k_mode_and_exposure},
    {.type = 70, .setup = setup_Z6120, .marks = k_mode_and_exposure},
    {.type = 71, .setup = setup_Z6121_0xx, .marks = k_mode_and_exposure},
    {.type = 72, .setup = setup_Z6121_1xx, .marks = k_mode_and_exposure},
    {.type = 73, .setup = setup_Z6121_2xx, .marks = k_mode_and_exposure},
    {.type = 74, .setup = setup_Z6121_5xx, .marks = k_mode_and_exposure},
    {.type = 75, .setup = setup_board, .marks = k_mode_and_exposure},
    {.type = 76, .setup = setup_board, .marks = k_mode_and_exposure},
    {.type = 77, .setup = setup_Z6123, .marks = k_mode_and_exposure},
    {.type = 78, .setup = setup_Z6123_900, .marks = k_mode_and_exposure},
    {.type = 79, .setup = setup_z6125_69, .marks = k_mode_and_exposure},
    {.type = 80, .setup = setup_z6125_49, .marks = k_mode_and_exposure},
    {.type = 81, .setup = setup_z50101_201, .marks = k_mode_and_exposure},
    {.type = 82, .setup = setup_z50101_504, .marks = k_mode_and_exposure},
    {.type = 83, .setup = setup_z50101_506early, .marks = k_mode_and_exposure},
    {.type = 84, .setup = setup_z50101_510, .marks = k_mode_and_exposure},
    {.type = 85, .setup = setup_z50101_515, .marks = k_mode_and_exposure},
    {.type = 86, .setup = setup_z50101_518, .marks = k_mode_and_exposure},
    {.type = 87, .setup = setup_z50101_520, .marks = k_mode_and_exposure},
    {.type = 88, .setup = setup_z50101_527, .marks = k_mode_and_exposure},
    {.type = 89, .setup = setup_z50101_528, .marks = k_mode_and_exposure},
    {.type = 90, .setup = setup_z50101_401, .marks = k_mode_and_exposure},
    {.type = 91, .setup = setup_z50101_401v090, .marks = k_mode_and_exposure},
    {.type = 92, .setup = setup_z50101_506, .marks = k_mode_and_exposure},
    {.type = 93, .setup = setup_z50101_701, .marks = k_mode_and_exposure},
    {.type = 94, .setup = setup_z50101_801, .marks = k_mode_and_exposure},
    {.type = 95, .setup = setup_z50101_a01, .marks = k_mode_and_exposure},
    {.type = 96, .setup = setup_z50101_c01, .marks = k_mode_and_exposure},
    {.type = 97, .setup = setup_z50101_e01, .marks = k_mode_and_exposure},
    {.type = 98, .setup = setup_z50101jig, .marks = k_mode_and_exposure},

    // The VEXA2 and Z6102 families, the Z6101-95, Z6105, Z6113 and Z6118 families.
    {.type = 1, .setup = setup_Z6101_95, .marks = k_mode_and_exposure},
    {.type = 2, .setup = setup_Z6101_95NR, .marks = k_mode_and_exposure},
    {.type = 3, .setup = setup_Z6101_95NRK, .marks = k_mode_and_exposure},
    {.type = 4, .setup = setup_Z6101_95ER, .marks = k_mode_and_exposure},
    {.type = 5, .setup = setup_Z6101_95E03, .marks = k_mode_and_exposure},
    {.type = 6, .setup = setup_Z6101_95HR, .marks = k_mode_and_exposure},
    {.type = 8, .setup = setup_Z6101_95ERSP1, .marks = k_mode_and_exposure},
    {.type = 9, .setup = setup_Z6101_98, .marks = k_mode_and_exposure},
    {.type = 10, .setup = setup_Z6101_98_KA, .marks = k_mode_and_exposure},
    {.type = 11, .setup = setup_Z6101_98_KW, .marks = k_mode_and_exposure},
    {.type = 12, .setup = setup_Z6101_98_LA, .marks = k_mode_and_exposure},
    {.type = 13, .setup = setup_Z6101_98_LW, .marks = k_mode_and_exposure},
    {.type = 14, .setup = setup_Z6101_98_KA2, .marks = k_mode_and_exposure},
    {.type = 15, .setup = setup_Z6101_98_KW2, .marks = k_mode_and_exposure},
    {.type = 16, .setup = setup_Z6101_98_LA2, .marks = k_mode_and_exposure},
    {.type = 17, .setup = setup_Z6101_98_LW2, .marks = k_mode_and_exposure},
    {.type = 18, .setup = setup_Z6101_98ER, .marks = k_mode_and_exposure},
    {.type = 19, .setup = setup_Z6101_98EW, .marks = k_mode_and_exposure},
    {.type = 20, .setup = setup_Z6101_98HR, .marks = k_mode_and_exposure},
    {.type = 21, .setup = setup_Z6101_98_LW, .marks = k_mode_and_exposure},
    {.type = 22, .setup = setup_Z6101_98XA, .marks = k_mode_and_exposure},
    {.type = 23, .setup = setup_Z6101_98XA, .marks = k_mode_and_exposure},
    {.type = 24, .setup = setup_Z6101_98XA, .marks = k_mode_and_exposure},
    {.type = 25, .setup = setup_Z6102, .marks = {}},
    {.type = 26, .setup = setup_Z6102_8x, .marks = {}},
    {.type = 27, .setup = setup_universal, .marks = {}},
    {.type = 28, .setup = setup_Z6102_52_DS, .marks = k_mode_and_exposure},
    {.type = 29, .setup = setup_Z6102_52_WD, .marks = k_mode_and_exposure},
    {.type = 30, .setup = setup_Z6101_98_LW, .marks = k_mode_and_exposure},
    {.type = 31, .setup = setup_Z6101_98_LW, .marks = k_mode_and_exposure},
    {.type = 35, .setup = setup_Z6105, .marks = k_mode_and_exposure},
    {.type = 36, .setup = setup_Z6105_10, .marks = k_mode_and_exposure},
    {.type = 41, .setup = setup_Z6113, .marks = k_mode_and_exposure},
    {.type = 42, .setup = setup_Z6113_01, .marks = k_mode_and_exposure},
    {.type = 43, .setup = setup_Z6113_00C, .marks = k_mode_and_exposure},
    {.type = 44, .setup = setup_Z6113_53, .marks = k_mode_and_exposure},
    {.type = 45, .setup = setup_Z6113_50C, .marks = k_mode_and_exposure},
    {.type = 46, .setup = setup_Z6113_16C, .marks = k_mode_and_exposure},
    {.type = 47, .setup = setup_Z6113_forQRT, .marks = k_mode_and_exposure},
    {.type = 69, .setup = setup_Z6118, .marks = k_mode_and_exposure},
};

void store_identification(vexa_camstate& camera, const camera_identification& camera_id) {
  auto store_read_only = [](cmd_text& command, const char* text) {
    command.m_state.set(cmd_state::readable);
    command.m_state.clear(cmd_state::writable);
    command.store_value(text);
  };
  if (camera_id.model) store_read_only(camera.m_cmdCAI_T, camera_id.model);
  if (camera_id.version) store_read_only(camera.m_cmdVER, camera_id.version);
}

void preset_sync_output(vexa_camstate& camera, uint32_t ident_flags) {
  char initial = 0;
  if ((ident_flags & k_ident_syo_on) != 0) {
    initial = 'O';
  } else if ((ident_flags & k_ident_syo_off) != 0) {
    initial = 'F';
  } else {
    return;
  }
  bool had_default = camera.m_cmdSYO.get_default() != 0;
  camera.m_cmdSYO.allow_letters("OF");
  if (!had_default) camera.m_cmdSYO.set_default(initial);
}

// Models that emulate their trigger have no start-trigger modes of their own; a model whose
// normal pattern is not mode 13's cannot switch modes by pattern.
void finish_patterns(vexa_camstate& camera) {
  constexpr int32_t start_mode = 8;
  constexpr int32_t start_mode_state4 = 16;
  constexpr int32_t switch_pattern_mode = 13;
  if (camera.m_capFlags.has(capability::emulation_thread)) {
    camera.m_modePatterns[static_cast<size_t>(*slot_of_mode(start_mode))].reset();
    camera.m_modePatterns[static_cast<size_t>(*slot_of_mode(start_mode_state4))].reset();
  }
  if (camera.m_triggerOptionBits.has(trigger_option::pattern_mode_switch) &&
      camera.m_modePatterns[slot_normal] !=
          camera.m_modePatterns[static_cast<size_t>(*slot_of_mode(switch_pattern_mode))]) {
    camera.m_triggerOptionBits.clear(trigger_option::pattern_mode_switch);
  }
}

void mark(std::initializer_list<command*> commands) {
  for (command* cmd : commands) cmd->m_state.set(cmd_state::acquisition);
}

void mark_acquisition_commands(vexa_camstate& c, flags<setup_mark> marks) {
  if (marks.has(setup_mark::mode_commands)) {
    mark({&c.m_cmdAMD, &c.m_cmdEMD, &c.m_cmdTRD, &c.m_cmdTRDList, &c.m_cmdTMD, &c.m_cmdATP, &c.m_cmdACT, &c.m_cmdSSP,
          &c.m_cmdSSP2, &c.m_cmdESC, &c.m_cmdASL});
  }
  if (marks.has(setup_mark::exposure_commands))
    mark({&c.m_cmdNMD, &c.m_cmdSHT, &c.m_cmdFBL, &c.m_cmdEST, &c.m_cmdAETTime, &c.m_cmdAET});
  if (marks.has(setup_mark::correction_commands)) {
    mark({&c.m_cmdREC, &c.m_cmdIPR, &c.m_cmdBGD, &c.m_cmdBGDLong, &c.m_cmdBGP, &c.m_cmdBGPLong, &c.m_cmdSHP,
          &c.m_cmdSHPLong, &c.m_cmdSHD, &c.m_cmdSHDLong, &c.m_cmdSHM, &c.m_cmdLLS});
  }
}

}  // namespace

std::span<const model_setup_row> model_setup_rows() { return k_model_setups; }

bool setup_model(vexa_camstate& camera, const camera_identification& camera_id) {
  return setup_model(camera, camera_id, model_setup_rows());
}

bool setup_model(vexa_camstate& camera, const camera_identification& camera_id, std::span<const model_setup_row> rows) {
  store_identification(camera, camera_id);
  camera.m_typeCode = camera_id.typeCode;
  preset_sync_output(camera, camera_id.identFlags);
  auto row =
      std::find_if(rows.begin(), rows.end(), [&](const model_setup_row& r) { return r.type == camera_id.typeCode; });
  if (camera_id.typeCode == 0 || row == rows.end()) {
    camera.m_typeCode = 0;
    return false;
  }
  if (row->setup) row->setup(camera);
  finish_patterns(camera);
  mark_acquisition_commands(camera, row->marks);
  return true;
}

}  // namespace zyra

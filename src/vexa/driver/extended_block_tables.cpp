/*
 * Describes, as constant tables, how the fields of each extended parameter block map to camera
 * commands. A row ties a mask bit to a byte offset, a value kind and a function that picks the
 * command out of a given camera state, so the tables hold no camera data themselves.
 * find_block_table hands out the table for a block id, with its minimum size and any hooks to run
 * around a transfer. Within a set pass the row order is the order of sending, and a higher setPass
 * goes later, so moving a row can change what the camera accepts.
 */
#include "vexa/driver/extended_block_tables.h"

#include <algorithm>

#include "vexa/driver/extended_blocks.h"

namespace zyra {
namespace {

using S = vexa_camstate;
using K = item_kind;
// Marks values that the camera reports and a block cannot set. The "RAT", "TMP" and "CAI" rows
// carry it wherever they appear, so a new table with one of them needs it too.
constexpr item_access RO = item_access::read_only;
// Marks rows that only act when a block is set, such as the bare "BGS" and the "WBL" rows; there
// is nothing to read back for them.
constexpr item_access WO = item_access::write_only;

// Each member pointer makes its own plain function, so a constexpr row can name a command before
// any camera exists. The member is looked up only when the function is called with a camera.
template <auto Member>
command& member_of(vexa_camstate& camera) {
  // The concrete command type converts to its command base here, so a member that is not a command
  // fails to compile rather than ending up in a table.
  return camera.*Member;
}
// Shorthand for the rows: cmd<&S::m_cmdAMD> is the address of the function that returns that
// member of the camera it is given.
template <auto Member>
constexpr command_ref cmd = &member_of<Member>;

// For rows whose command is not fixed but depends on the readout speed at the time of the call.
// The lambda turns the cmd_long reference of scan_speed_gain into the command reference that a row
// expects. The readout-area and camera-setup tables use it.
constexpr command_ref gain = [](vexa_camstate& camera) -> command& { return scan_speed_gain(camera); };

// The three pointers refer into the camera passed in, so they live no longer than it does. This
// one and yop serve only the triple rows of the colour-gain table.
std::array<cmd_long*, 3> yof(vexa_camstate& c) { return {&c.m_cmdYOFR, &c.m_cmdYOFG, &c.m_cmdYOFB}; }
// Keeps the same R, G, B order as yof, so that one position in a triple means the same channel in
// each of the colour-gain rows.
std::array<cmd_long*, 3> yop(vexa_camstate& c) { return {&c.m_cmdYOPR, &c.m_cmdYOPG, &c.m_cmdYOPB}; }

// The "SHA" text of a block: three characters in a field of three or four bytes.
constexpr uint32_t k_sha_text = 3;

// Every field here takes four bytes, so offsets run without gaps from 16 to 72 and the block ends
// at 76. The mask bits do have gaps: nothing answers to 0x10 to 0x80 or to 0x800, so a row's bit
// cannot be worked out from its position.
constexpr block_item k_trigger[] = {
    {.bit = 0x1, .offset = 16, .kind = K::letter, .command = cmd<&S::m_cmdAMD>},
    {.bit = 0x2, .offset = 20, .kind = K::letter, .command = cmd<&S::m_cmdNMD>},
    {.bit = 0x4, .offset = 24, .kind = K::letter, .command = cmd<&S::m_cmdEMD>},
    {.bit = 0x8, .offset = 28, .kind = K::letter, .command = cmd<&S::m_cmdATP>},
    {.bit = 0x100, .offset = 32, .kind = K::number, .command = cmd<&S::m_cmdSHT>},
    {.bit = 0x200, .offset = 36, .kind = K::number, .command = cmd<&S::m_cmdFBL>},
    {.bit = 0x400, .offset = 40, .kind = K::number, .command = cmd<&S::m_cmdEST>},
    {.bit = 0x1000, .offset = 44, .kind = K::letter, .command = cmd<&S::m_cmdSFD>},
    {.bit = 0x2000, .offset = 48, .kind = K::letter, .command = cmd<&S::m_cmdSMD>},
    {.bit = 0x4000, .offset = 52, .kind = K::number, .command = cmd<&S::m_cmdSPX>},
    {.bit = 0x8000, .offset = 56, .kind = K::number, .command = cmd<&S::m_cmdADS>},
    {.bit = 0x10000, .offset = 60, .kind = K::number, .command = cmd<&S::m_cmdCEO>},
    {.bit = 0x20000, .offset = 64, .kind = K::number, .command = cmd<&S::m_cmdCEG>},
    {.bit = 0x40000, .offset = 68, .kind = K::letter, .command = cmd<&S::m_cmdESC>},
    {.bit = 0x80000, .offset = 72, .kind = K::letter, .command = cmd<&S::m_cmdSHAChar>},
};

// The light mode goes first: it decides which window the camera accepts.
constexpr block_item k_light_mode_window[] = {
    {.bit = 0x20000, .offset = 32, .kind = K::letter, .command = cmd<&S::m_cmdLMD>},
    {.bit = 0x10, .offset = 16, .kind = K::pair_h, .command = cmd<&S::m_cmdSHO>, .setPass = 1},
    {.bit = 0x20, .offset = 20, .kind = K::pair_h, .command = cmd<&S::m_cmdSHW>, .setPass = 1},
    {.bit = 0x8000, .offset = 24, .kind = K::pair_v, .command = cmd<&S::m_cmdSVO>, .setPass = 1},
    {.bit = 0x10000, .offset = 28, .kind = K::pair_v, .command = cmd<&S::m_cmdSVW>, .setPass = 1},
};

// The byte layout equals that of k_light_mode_window, but the bits and the order differ. Here the
// window goes first and the light mode follows in pass 1. Bit 0x10 is the light mode here and
// "SHO" there, so a mask made for one block must not be used with the other.
constexpr block_item k_output_mode[] = {
    {.bit = 0x1, .offset = 16, .kind = K::pair_h, .command = cmd<&S::m_cmdSHO>},
    {.bit = 0x2, .offset = 20, .kind = K::pair_h, .command = cmd<&S::m_cmdSHW>},
    {.bit = 0x4, .offset = 24, .kind = K::pair_v, .command = cmd<&S::m_cmdSVO>},
    {.bit = 0x8, .offset = 28, .kind = K::pair_v, .command = cmd<&S::m_cmdSVW>},
    {.bit = 0x10, .offset = 32, .kind = K::letter, .command = cmd<&S::m_cmdLMD>, .setPass = 1},
};

// "AETTime" and "TMP" are reals of eight bytes, the other fields take four. "TST" ends at 100, and
// "TMP" starts at 104 to stay on a multiple of eight, so bytes 100 to 103 are padding. The "SSP"
// row must stay above the gain row, because the speed letter decides which gain command is meant.
constexpr block_item k_readout_area[] = {
    {.bit = 0x2, .offset = 20, .kind = K::letter, .command = cmd<&S::m_cmdAMD>},
    {.bit = 0x4, .offset = 24, .kind = K::letter, .command = cmd<&S::m_cmdEMD>},
    {.bit = 0x8, .offset = 28, .kind = K::letter, .command = cmd<&S::m_cmdSMD>},
    {.bit = 0x10, .offset = 32, .kind = K::real, .command = cmd<&S::m_cmdAETTime>},
    {.bit = 0x20, .offset = 40, .kind = K::number, .command = cmd<&S::m_cmdACN>},
    {.bit = 0x40, .offset = 44, .kind = K::letter, .command = cmd<&S::m_cmdATP>},
    {.bit = 0x80, .offset = 48, .kind = K::letter, .command = cmd<&S::m_cmdSSP>},
    {.bit = 0x100, .offset = 52, .kind = K::letter, .command = cmd<&S::m_cmdSFD>},
    {.bit = 0x200, .offset = 56, .kind = K::number, .command = cmd<&S::m_cmdSPX>},
    {.bit = 0x400, .offset = 60, .kind = K::pair_v, .command = cmd<&S::m_cmdSVO>},
    {.bit = 0x800, .offset = 64, .kind = K::pair_v, .command = cmd<&S::m_cmdSVW>},
    {.bit = 0x1000, .offset = 68, .kind = K::pair_h, .command = cmd<&S::m_cmdSHO>},
    {.bit = 0x2000, .offset = 72, .kind = K::pair_h, .command = cmd<&S::m_cmdSHW>},
    {.bit = 0x4000, .offset = 76, .kind = K::number, .command = gain},
    {.bit = 0x8000, .offset = 80, .kind = K::number, .command = cmd<&S::m_cmdCEO>},
    {.bit = 0x10000, .offset = 84, .kind = K::letter, .command = cmd<&S::m_cmdCSW>},
    {.bit = 0x20000, .offset = 88, .kind = K::number, .command = cmd<&S::m_cmdCAI_I>, .access = RO},
    {.bit = 0x40000, .offset = 92, .kind = K::number, .command = cmd<&S::m_cmdCAI_S>, .access = RO},
    {.bit = 0x80000, .offset = 96, .kind = K::number, .command = cmd<&S::m_cmdTST>},
    {.bit = 0x100000, .offset = 104, .kind = K::real, .command = cmd<&S::m_cmdTMP>, .access = RO},
};

// The exposure is a real and fills bytes 16 to 23, which is why the window starts at 24 although
// its first bit is 0x10. "RAT" is reported only and fills bytes 40 to 47, the end of the block.
constexpr block_item k_exposure_window[] = {
    {.bit = 0x1, .offset = 16, .kind = K::real, .command = cmd<&S::m_cmdAETTime>},
    {.bit = 0x10, .offset = 24, .kind = K::pair_h, .command = cmd<&S::m_cmdSHO>},
    {.bit = 0x20, .offset = 28, .kind = K::pair_h, .command = cmd<&S::m_cmdSHW>},
    {.bit = 0x40, .offset = 32, .kind = K::pair_v, .command = cmd<&S::m_cmdSVO>},
    {.bit = 0x80, .offset = 36, .kind = K::pair_v, .command = cmd<&S::m_cmdSVW>},
    {.bit = 0x100, .offset = 40, .kind = K::real, .command = cmd<&S::m_cmdRAT>, .access = RO},
};

// The two letters fill bytes 16 to 23, so the real "RAT" lands on a multiple of eight without
// padding. Its bit is 0x10; 0x4 and 0x8 have no row.
constexpr block_item k_light_mode_trigger[] = {
    {.bit = 0x1, .offset = 16, .kind = K::letter, .command = cmd<&S::m_cmdLMD>},
    {.bit = 0x2, .offset = 20, .kind = K::letter, .command = cmd<&S::m_cmdESC>},
    {.bit = 0x10, .offset = 24, .kind = K::real, .command = cmd<&S::m_cmdRAT>, .access = RO},
};

// As in k_readout_area, "SSP" stands above the gain that depends on it. "SHA" holds three
// characters in the four bytes from 44, since "SMD" starts at 48. The last field ends at 100, yet
// the block's minimum is 104, the next multiple of eight, as for a structure that contains
// eight-byte reals.
constexpr block_item k_camera_setup[] = {
    {.bit = 0x1, .offset = 16, .kind = K::letter, .command = cmd<&S::m_cmdAMD>},
    {.bit = 0x2, .offset = 20, .kind = K::letter, .command = cmd<&S::m_cmdEMD>},
    {.bit = 0x4, .offset = 24, .kind = K::real, .command = cmd<&S::m_cmdAETTime>},
    {.bit = 0x8, .offset = 32, .kind = K::letter, .command = cmd<&S::m_cmdATP>},
    {.bit = 0x10, .offset = 36, .kind = K::letter, .command = cmd<&S::m_cmdSSP>},
    {.bit = 0x20, .offset = 40, .kind = K::letter, .command = cmd<&S::m_cmdSFD>},
    {.bit = 0x40, .offset = 44, .kind = K::text, .command = cmd<&S::m_cmdSHA>, .textBytes = k_sha_text},
    {.bit = 0x80, .offset = 48, .kind = K::letter, .command = cmd<&S::m_cmdSMD>},
    {.bit = 0x100, .offset = 52, .kind = K::number, .command = cmd<&S::m_cmdSPX>},
    {.bit = 0x200, .offset = 56, .kind = K::pair_h, .command = cmd<&S::m_cmdSHO>},
    {.bit = 0x400, .offset = 60, .kind = K::pair_h, .command = cmd<&S::m_cmdSHW>},
    {.bit = 0x800, .offset = 64, .kind = K::pair_v, .command = cmd<&S::m_cmdSVO>},
    {.bit = 0x1000, .offset = 68, .kind = K::pair_v, .command = cmd<&S::m_cmdSVW>},
    {.bit = 0x10000, .offset = 72, .kind = K::number, .command = gain},
    {.bit = 0x20000, .offset = 76, .kind = K::number, .command = cmd<&S::m_cmdCEO>},
    {.bit = 0x100000, .offset = 80, .kind = K::number, .command = cmd<&S::m_cmdCAI_I>, .access = RO},
    {.bit = 0x200000, .offset = 84, .kind = K::number, .command = cmd<&S::m_cmdCAI_S>, .access = RO},
    {.bit = 0x400000, .offset = 88, .kind = K::real, .command = cmd<&S::m_cmdTMP>, .access = RO},
    {.bit = 0x800000, .offset = 96, .kind = K::letter, .command = cmd<&S::m_cmdOMD>},
};

// Bit 0x1, the readout form, belongs to the block's hooks.
constexpr block_item k_timing3[] = {
    {.bit = 0x2, .offset = 20, .kind = K::number, .command = cmd<&S::m_cmdLVW>},
    {.bit = 0x4, .offset = 24, .kind = K::number, .command = cmd<&S::m_cmdLVB>},
    {.bit = 0x8, .offset = 28, .kind = K::number, .command = cmd<&S::m_cmdFRW>},
    {.bit = 0x10, .offset = 32, .kind = K::number, .command = cmd<&S::m_cmdSVB>},
};

// Three four-byte fields from 16 to 27, with neither hooks nor later passes: the rows go out just
// as they stand.
constexpr block_item k_tdi2[] = {
    {.bit = 0x1, .offset = 16, .kind = K::number, .command = cmd<&S::m_cmdPLP>},
    {.bit = 0x2, .offset = 20, .kind = K::letter, .command = cmd<&S::m_cmdPLS>},
    {.bit = 0x4, .offset = 24, .kind = K::number, .command = cmd<&S::m_cmdCOS>},
};

// The offset is set before the gain; the bare "BGS" starts the background calibration last.
constexpr block_item k_tdi[] = {
    {.bit = 0x2, .offset = 20, .kind = K::number, .command = cmd<&S::m_cmdCEO>},
    {.bit = 0x1, .offset = 16, .kind = K::number, .command = cmd<&S::m_cmdCEG>},
    {.bit = 0x4, .offset = 24, .kind = K::letter, .command = cmd<&S::m_cmdHVC>},
    {.bit = 0x8, .offset = 28, .kind = K::number, .command = cmd<&S::m_cmdHVN>},
    {.bit = 0x10, .offset = 32, .kind = K::letter, .command = cmd<&S::m_cmdREC>},
    {.bit = 0x20, .offset = 36, .kind = K::number, .command = cmd<&S::m_cmdRCN>},
    {.bit = 0x40, .offset = 40, .kind = K::letter, .command = cmd<&S::m_cmdBGC>},
    {.bit = 0x80, .offset = 44, .kind = K::number, .command = cmd<&S::m_cmdBGO>},
    {.bit = 0x100, .kind = K::noparam, .command = cmd<&S::m_cmdBGS>, .access = WO},
    {.bit = 0x200, .offset = 48, .kind = K::number, .command = cmd<&S::m_cmdCAI_H>, .access = RO},
    {.bit = 0x400, .offset = 52, .kind = K::number, .command = cmd<&S::m_cmdCAI_V>, .access = RO},
    {.bit = 0x800, .offset = 56, .kind = K::number, .command = cmd<&S::m_cmdCAI_A>, .access = RO},
};

// From "REC" on, the bits match those of k_tdi, but each offset is eight bytes lower, because this
// block has no "HVC" and "HVN" fields: "REC" is at 24 here and at 32 there. Bits 0x4 and 0x8
// therefore have no row. "BGS" carries no value and takes no bytes, so "CAI_H" at 40 directly
// follows "BGO" at 36.
constexpr block_item k_timing[] = {
    {.bit = 0x1, .offset = 16, .kind = K::number, .command = cmd<&S::m_cmdCEG>},
    {.bit = 0x2, .offset = 20, .kind = K::number, .command = cmd<&S::m_cmdCEO>},
    {.bit = 0x10, .offset = 24, .kind = K::letter, .command = cmd<&S::m_cmdREC>},
    {.bit = 0x20, .offset = 28, .kind = K::number, .command = cmd<&S::m_cmdRCN>},
    {.bit = 0x40, .offset = 32, .kind = K::letter, .command = cmd<&S::m_cmdBGC>},
    {.bit = 0x80, .offset = 36, .kind = K::number, .command = cmd<&S::m_cmdBGO>},
    {.bit = 0x100, .kind = K::noparam, .command = cmd<&S::m_cmdBGS>, .access = WO},
    {.bit = 0x200, .offset = 40, .kind = K::number, .command = cmd<&S::m_cmdCAI_H>, .access = RO},
    {.bit = 0x400, .offset = 44, .kind = K::number, .command = cmd<&S::m_cmdCAI_V>, .access = RO},
    {.bit = 0x800, .offset = 48, .kind = K::number, .command = cmd<&S::m_cmdCAI_A>, .access = RO},
};

// The modes and exposure go first, then the horizontal label, then the window.
constexpr block_item k_line_trigger[] = {
    {.bit = 0x1, .offset = 16, .kind = K::letter, .command = cmd<&S::m_cmdAMD>},
    {.bit = 0x2, .offset = 20, .kind = K::letter, .command = cmd<&S::m_cmdEMD>},
    {.bit = 0x4, .offset = 24, .kind = K::letter, .command = cmd<&S::m_cmdSMD>},
    {.bit = 0x8, .offset = 28, .kind = K::number, .command = cmd<&S::m_cmdAET>},
    {.bit = 0x10, .offset = 32, .kind = K::letter, .command = cmd<&S::m_cmdSSP>},
    {.bit = 0x20, .offset = 36, .kind = K::number, .command = cmd<&S::m_cmdSPX>},
    {.bit = 0x40, .offset = 40, .kind = K::pair_h, .command = cmd<&S::m_cmdSHO>, .setPass = 2},
    {.bit = 0x80, .offset = 44, .kind = K::pair_h, .command = cmd<&S::m_cmdSHW>, .setPass = 2},
    {.bit = 0x100, .offset = 48, .kind = K::text, .command = cmd<&S::m_cmdSHA>, .setPass = 1, .textBytes = k_sha_text},
    {.bit = 0x200, .offset = 52, .kind = K::pair_v, .command = cmd<&S::m_cmdSVO>, .setPass = 2},
    {.bit = 0x400, .offset = 56, .kind = K::pair_v, .command = cmd<&S::m_cmdSVW>, .setPass = 2},
    {.bit = 0x800, .offset = 60, .kind = K::letter, .command = cmd<&S::m_cmdATP>},
    {.bit = 0x1000, .offset = 64, .kind = K::letter, .command = cmd<&S::m_cmdSFD>},
    {.bit = 0x4000, .offset = 68, .kind = K::number, .command = cmd<&S::m_cmdCEG>},
    {.bit = 0x2000, .offset = 72, .kind = K::number, .command = cmd<&S::m_cmdCEO>},
    {.bit = 0x8000, .offset = 76, .kind = K::number, .command = cmd<&S::m_cmdCAI_I>, .access = RO},
};

// The region row covers five four-byte values, bytes 48 to 67, so "CEC" follows at 68. The
// exposure is the whole number "AET" here, while k_dual_exposure uses the real "AETTime" for it.
// The last field ends at 116 and the minimum is rounded up to 120, a multiple of eight.
constexpr block_item k_dual_exposure2[] = {
    {.bit = 0x1, .offset = 16, .kind = K::letter, .command = cmd<&S::m_cmdAMD>},
    {.bit = 0x2, .offset = 20, .kind = K::number, .command = cmd<&S::m_cmdAET>},
    {.bit = 0x4, .offset = 24, .kind = K::number, .command = cmd<&S::m_cmdSHT>},
    {.bit = 0x8, .offset = 28, .kind = K::number, .command = cmd<&S::m_cmdACN>},
    {.bit = 0x10, .offset = 32, .kind = K::number, .command = cmd<&S::m_cmdFCN>},
    {.bit = 0x20, .offset = 36, .kind = K::letter, .command = cmd<&S::m_cmdSSP>},
    {.bit = 0x40, .offset = 40, .kind = K::letter, .command = cmd<&S::m_cmdSAG>},
    {.bit = 0x80, .offset = 44, .kind = K::letter, .command = cmd<&S::m_cmdSMD>},
    {.bit = k_param_region_bit, .offset = 48, .kind = K::region5, .command = cmd<&S::m_cmdSAR>},
    {.bit = 0x1000, .offset = 68, .kind = K::letter, .command = cmd<&S::m_cmdCEC>},
    {.bit = 0x2000, .offset = 72, .kind = K::number, .command = cmd<&S::m_cmdCEG>},
    {.bit = 0x4000, .offset = 76, .kind = K::number, .command = cmd<&S::m_cmdCEO>},
    {.bit = 0x8000, .offset = 80, .kind = K::number, .command = cmd<&S::m_cmdCVG>, .access = RO},
    {.bit = 0x10000, .offset = 84, .kind = K::number, .command = cmd<&S::m_cmdCVO>, .access = RO},
    {.bit = 0x20000, .offset = 88, .kind = K::real, .command = cmd<&S::m_cmdFRT>, .access = RO},
    {.bit = 0x40000, .offset = 96, .kind = K::number, .command = cmd<&S::m_cmdSCA>, .access = RO},
    {.bit = 0x80000, .offset = 100, .kind = K::number, .command = cmd<&S::m_cmdCAI_H>, .access = RO},
    {.bit = 0x100000, .offset = 104, .kind = K::number, .command = cmd<&S::m_cmdCAI_V>, .access = RO},
    {.bit = 0x200000, .offset = 108, .kind = K::number, .command = cmd<&S::m_cmdCAI_I>, .access = RO},
    {.bit = 0x400000, .offset = 112, .kind = K::number, .command = cmd<&S::m_cmdCAI_S>, .access = RO},
};

// Close to k_dual_exposure2 in content but not in layout: bit 0x2 is "ASH" here and "AET" there,
// so neither masks nor offsets carry over. "SVO" and "SVW" are plain numbers in this table,
// whereas the other tables that have them use pair_v. Two gaps keep reals on multiples of eight:
// bytes 44 to 47 before "PET" and 132 to 135 before "TMP".
constexpr block_item k_dual_exposure[] = {
    {.bit = 0x1, .offset = 16, .kind = K::letter, .command = cmd<&S::m_cmdAMD>},
    {.bit = 0x2, .offset = 20, .kind = K::letter, .command = cmd<&S::m_cmdASH>},
    {.bit = 0x4, .offset = 24, .kind = K::real, .command = cmd<&S::m_cmdAETTime>},
    {.bit = 0x8, .offset = 32, .kind = K::number, .command = cmd<&S::m_cmdATN>},
    {.bit = 0x10, .offset = 36, .kind = K::number, .command = cmd<&S::m_cmdACN>},
    {.bit = 0x20, .offset = 40, .kind = K::letter, .command = cmd<&S::m_cmdATP>},
    {.bit = 0x40, .offset = 48, .kind = K::real, .command = cmd<&S::m_cmdPET>},
    {.bit = 0x80, .offset = 56, .kind = K::letter, .command = cmd<&S::m_cmdSSP>},
    {.bit = 0x100, .offset = 60, .kind = K::letter, .command = cmd<&S::m_cmdSOP>},
    {.bit = 0x200, .offset = 64, .kind = K::letter, .command = cmd<&S::m_cmdSAG>},
    {.bit = 0x400, .offset = 68, .kind = K::letter, .command = cmd<&S::m_cmdSMD>},
    {.bit = 0x800, .offset = 72, .kind = K::number, .command = cmd<&S::m_cmdSVO>},
    {.bit = 0x1000, .offset = 76, .kind = K::number, .command = cmd<&S::m_cmdSVW>},
    {.bit = 0x2000, .offset = 80, .kind = K::number, .command = cmd<&S::m_cmdSVB>},
    {.bit = 0x4000, .offset = 84, .kind = K::text, .command = cmd<&S::m_cmdSHA>, .textBytes = k_sha_text},
    {.bit = 0x8000, .offset = 88, .kind = K::number, .command = cmd<&S::m_cmdSHB>},
    {.bit = 0x10000, .offset = 92, .kind = K::number, .command = cmd<&S::m_cmdSPX>},
    {.bit = 0x20000, .offset = 96, .kind = K::letter, .command = cmd<&S::m_cmdSFD>},
    {.bit = 0x40000, .offset = 100, .kind = K::letter, .command = cmd<&S::m_cmdCEC>},
    {.bit = 0x80000, .offset = 104, .kind = K::number, .command = cmd<&S::m_cmdCEG>},
    {.bit = 0x100000, .offset = 108, .kind = K::number, .command = cmd<&S::m_cmdCEO>},
    {.bit = 0x200000, .offset = 112, .kind = K::letter, .command = cmd<&S::m_cmdPSW>},
    {.bit = 0x400000, .offset = 116, .kind = K::letter, .command = cmd<&S::m_cmdCSW>},
    {.bit = 0x800000, .offset = 120, .kind = K::number, .command = cmd<&S::m_cmdTST>},
    {.bit = 0x1000000, .offset = 124, .kind = K::number, .command = cmd<&S::m_cmdCVG>, .access = RO},
    {.bit = 0x2000000, .offset = 128, .kind = K::number, .command = cmd<&S::m_cmdCVO>, .access = RO},
    {.bit = 0x4000000, .offset = 136, .kind = K::real, .command = cmd<&S::m_cmdTMP>, .access = RO},
    {.bit = 0x8000000, .offset = 144, .kind = K::number, .command = cmd<&S::m_cmdCAI_I>, .access = RO},
    {.bit = 0x10000000, .offset = 148, .kind = K::number, .command = cmd<&S::m_cmdCAI_S>, .access = RO},
};

// A triple spans twelve bytes, three numbers of four, so the offsets step from 16 to 28, 40, 52
// and 64. One bit covers all three channels; a single channel cannot be picked by the mask. The
// table's beforeSet hook, mark_colour_gains_dirty, belongs to the set path only.
constexpr block_item k_colour_gain[] = {
    {.bit = 0x1, .offset = 16, .kind = K::triple, .triple = colour_gain_commands},
    {.bit = 0x2, .offset = 28, .kind = K::triple, .triple = yof},
    {.bit = 0x4, .offset = 40, .kind = K::triple, .triple = yop},
    {.bit = 0x8, .offset = 52, .kind = K::triple, .triple = white_level_commands},
    {.bit = 0x10, .offset = 64, .kind = K::number, .command = cmd<&S::m_cmdADJ_ST>},
};

// The colour block, read in byte order. Its "OMD", "ADS" and exposure items are written by its
// hooks, the rest in row order after them.
constexpr uint32_t k_all_exposures = colour_item::every_exposure_bits;
// Shared bit for the three exposure times: a mask of 0x200 alone stands for the rows with bits
// 0x40, 0x80 and 0x100 together. It must not be reused as the own bit of another row in this
// block.
constexpr uint32_t k_all_times = 0x200;
// The same scheme for "RATR", "RATG" and "RATB": 0x40000 stands for 0x400, 0x800 and 0x1000
// together. These rows are read-only, so the bit matters for reading alone.
constexpr uint32_t k_all_rates = 0x40000;
// The hook-written rows stay in the table because reading still needs their offsets. The five
// "WBL" letters share one command; the mask bit picks the letter, and no bytes of the block are
// used. "WBL_S" and "WBL_L" share the four bytes at 116, so a block has room for one value between
// them, and with both bits set both would take the same number. The times start at 40, not 36, to
// keep the reals on a multiple of eight.
constexpr block_item k_colour[] = {
    {.bit = k_param_pair_bit,
     .offset = colour_item::offset_at,
     .kind = K::value_pair,
     .command = cmd<&S::m_cmdADS>,
     .setPass = k_set_by_hook},
    {.bit = 0x2,
     .alsoBits = k_all_exposures,
     .offset = 24,
     .kind = K::number,
     .command = cmd<&S::m_cmdSHTR>,
     .setPass = k_set_by_hook},
    {.bit = 0x4,
     .alsoBits = k_all_exposures,
     .offset = 28,
     .kind = K::number,
     .command = cmd<&S::m_cmdSHTG>,
     .setPass = k_set_by_hook},
    {.bit = 0x8,
     .alsoBits = k_all_exposures,
     .offset = 32,
     .kind = K::number,
     .command = cmd<&S::m_cmdSHTB>,
     .setPass = k_set_by_hook},
    {.bit = 0x40, .alsoBits = k_all_times, .offset = 40, .kind = K::real, .command = cmd<&S::m_cmdAETR>},
    {.bit = 0x80, .alsoBits = k_all_times, .offset = 48, .kind = K::real, .command = cmd<&S::m_cmdAETG>},
    {.bit = 0x100, .alsoBits = k_all_times, .offset = 56, .kind = K::real, .command = cmd<&S::m_cmdAETB>},
    {.bit = 0x400, .alsoBits = k_all_rates, .offset = 64, .kind = K::real, .command = cmd<&S::m_cmdRATR>, .access = RO},
    {.bit = 0x800, .alsoBits = k_all_rates, .offset = 72, .kind = K::real, .command = cmd<&S::m_cmdRATG>, .access = RO},
    {.bit = 0x1000,
     .alsoBits = k_all_rates,
     .offset = 80,
     .kind = K::real,
     .command = cmd<&S::m_cmdRATB>,
     .access = RO},
    {.bit = 0x2000, .offset = 88, .kind = K::letter, .command = cmd<&S::m_cmdLMD>},
    {.bit = 0x4000, .offset = 92, .kind = K::pair_h, .command = cmd<&S::m_cmdSHO>},
    {.bit = 0x8000, .offset = 96, .kind = K::pair_h, .command = cmd<&S::m_cmdSHW>},
    {.bit = 0x10000, .offset = 100, .kind = K::pair_v, .command = cmd<&S::m_cmdSVO>},
    {.bit = 0x20000, .offset = 104, .kind = K::pair_v, .command = cmd<&S::m_cmdSVW>},
    {.bit = colour_item::output_mode_bit,
     .offset = colour_item::output_mode_at,
     .kind = K::letter,
     .command = cmd<&S::m_cmdOMD>,
     .setPass = k_set_by_hook},
    {.bit = 0x100000, .offset = 112, .kind = K::letter, .command = cmd<&S::m_cmdMTX>},
    {.bit = 0x200000, .kind = K::fixed_letter, .command = cmd<&S::m_cmdWBL>, .access = WO, .letter = 'B'},
    {.bit = 0x400000, .kind = K::fixed_letter, .command = cmd<&S::m_cmdWBL>, .access = WO, .letter = 'E'},
    {.bit = 0x800000, .kind = K::fixed_letter, .command = cmd<&S::m_cmdWBL>, .access = WO, .letter = 'P'},
    {.bit = 0x1000000, .kind = K::fixed_letter, .command = cmd<&S::m_cmdWBL>, .access = WO, .letter = 'T'},
    {.bit = 0x2000000, .kind = K::fixed_letter, .command = cmd<&S::m_cmdWBL>, .access = WO, .letter = 'M'},
    {.bit = 0x4000000, .offset = 116, .kind = K::number, .command = cmd<&S::m_cmdWBL_S>, .access = WO},
    {.bit = 0x8000000, .offset = 116, .kind = K::number, .command = cmd<&S::m_cmdWBL_L>, .access = WO},
};

// The minimum must reach the end of the last field, or a row could touch bytes beyond a short
// block: k_trigger ends with four bytes at 72, hence 76. Raise it when a row is added at the end.
// Blocks that contain reals also round up to a multiple of eight, as camera_setup does from 100 to
// 104. Hooks are named only where rows cannot express the work, such as the readout form of
// timing3, which has a hook for each direction.
constexpr block_table k_blocks[] = {
    {.id = ext_block::trigger, .minimum = 76, .items = k_trigger},
    {.id = ext_block::light_mode_window, .minimum = 36, .items = k_light_mode_window},
    {.id = ext_block::output_mode, .minimum = 36, .items = k_output_mode},
    {.id = ext_block::readout_area, .minimum = 112, .items = k_readout_area},
    {.id = ext_block::exposure_window, .minimum = 48, .items = k_exposure_window},
    {.id = ext_block::light_mode_trigger, .minimum = 32, .items = k_light_mode_trigger},
    {.id = ext_block::camera_setup, .minimum = 104, .items = k_camera_setup},
    {.id = ext_block::timing3,
     .minimum = 36,
     .items = k_timing3,
     .beforeSet = write_readout_form,
     .beforeGet = read_readout_form},
    {.id = ext_block::tdi2, .minimum = 28, .items = k_tdi2},
    {.id = ext_block::tdi, .minimum = 60, .items = k_tdi},
    {.id = ext_block::timing, .minimum = 52, .items = k_timing},
    {.id = ext_block::line_trigger, .minimum = 80, .items = k_line_trigger},
    {.id = ext_block::dual_exposure2, .minimum = 120, .items = k_dual_exposure2},
    {.id = ext_block::dual_exposure, .minimum = 152, .items = k_dual_exposure},
    {.id = ext_block::colour_gain, .minimum = 68, .items = k_colour_gain, .beforeSet = mark_colour_gains_dirty},
    {.id = ext_block::colour,
     .minimum = 120,
     .items = k_colour,
     .beforeSet = write_colour_exposures,
     .afterSet = write_white_balance_sequence},
};

}  // namespace

// Returns null for an id that has no table, so callers must test the result. A table that is found
// is a constant with static lifetime: it can be kept, and nobody frees it.
const block_table* find_block_table(uint32_t id) {
  // A linear search in which the first match wins, so each id may appear only once in k_blocks; a
  // second table with the same id would never be reached.
  const auto* found =
      std::find_if(std::begin(k_blocks), std::end(k_blocks), [id](const block_table& table) { return table.id == id; });
  // The end pointer refers to no table, so it is turned into null before it can leave the
  // function.
  return found == std::end(k_blocks) ? nullptr : found;
}

// Has external linkage, unlike yof and yop, so code outside this file can reach the same three
// commands that the first colour-gain row uses. The pointers are into the caller's camera and are
// never null.
std::array<cmd_long*, 3> colour_gain_commands(vexa_camstate& c) { return {&c.m_cmdYGNR, &c.m_cmdYGNG, &c.m_cmdYGNB}; }
// Serves the row at offset 52 of the colour-gain block. It keeps the R, G, B order of the other
// triples, so changing the order here alone would swap channels between the rows.
std::array<cmd_long*, 3> white_level_commands(vexa_camstate& c) { return {&c.m_cmdYGWR, &c.m_cmdYGWG, &c.m_cmdYGWB}; }

// Picks the gain command by the speed letter in effect at the moment of the call, so the returned
// reference should not be kept across a speed change: after a switch from 'S' to 'H' it would
// still name "CEG2" where "CEG" is now meant.
cmd_long& scan_speed_gain(vexa_camstate& camera) {
  const cmd_char& speed = camera.m_cmdSSP;
  // Readability is tested first, so the letter is consulted only for a camera whose "SSP" can be
  // read. An unreadable "SSP" and any letter other than 'H' both lead to "CEG2".
  return speed.is_readable() && speed.get_effectivevalue() == 'H' ? camera.m_cmdCEG : camera.m_cmdCEG2;
}

}  // namespace zyra

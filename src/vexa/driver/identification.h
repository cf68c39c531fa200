// What the identification of a VEXA camera reads from its identity record: the flag word that
// announces which information commands the camera answers, and the orientation support a model
// text gives.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/flags.h"

namespace zyra {

// The camera-information commands that the camera type table announces for a model.
enum class ident_flag : uint32_t {
  cfg = 0x8000,                  // "CFG"; a camera that cannot answer it has none
  second_serial = 0x4000,        // the second "CAI N"
  bgn_shn = 0x10000,             // "BGN" and "SHN"
  hsw = 0x20000,                 // "HSW"
  cai_d = 0x40000,               // "CAI D", the firmware date-version
  ssw_per_head = 0x80000,        // "SSW" of each head, "/1" and "/2"
  ssw = 0x100000,                // "SSW"
  ssp = 0x200000,                // "SSP", with the letters 'S' and 'H'
  head_identity = 0x400000,      // "CAI T" and "VER" of head "/1"; without them no camera
  clk = 0x800000,                // "CLK", the camera clock in Hz
  version_from_inf = 0x1000000,  // the camera version is the "INF" text
  cai_hv = 0x2000000,            // "CAI H" and "CAI V", the sensor size
  cai_n = 0x4000000,             // "CAI N", the serial number
  cai_c = 0x8000000,             // "CAI C", the cooler
  cai_o = 0x20000000,            // "CAI O", the options; "E5" leaves it alone
  inf = 0x40000000,              // "INF"
};
ZYRA_FLAG_ENUM(ident_flag);

// The rotations a model's output offers: 4 with quarter turns, 3 for the one model that offers
// half turns without them, 0 for the models that offer none.
int32_t orientation_support_of(std::string_view model);

// "CAI D" read as up to three numbers between any other characters, written "major.minor.patch";
// missing numbers are 0.
std::string dotted_version_of(std::string_view text);

}  // namespace zyra

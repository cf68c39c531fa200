// The names a simulated VEXA camera knows, by the kind of value each takes. A model's description
// adds the letters, ranges and start values of the commands it offers in its own way; every other
// name here is taken with any well-formed value, as the camera's firmware does.
#include <vector>

#include "sim/cameras/vexa_camera.h"

namespace zyra::sim {
namespace {

// Names of one kind, separated by ';'.
constexpr std::string_view k_letters =
    "ACP;ACT;AMD;ASH;ASL;ATC;ATG;ATI;ATP;BGC;CEC;CSC;CSW;DCE;DCO;DEM;DEP;DXO;EMA;EMC;EMD;ESC;ESP;FAN;FMD;FRD;"
    "HVC;IPR;LIX;LMD;LSM;LUT;MSL;MTX;NMD;OMD;OTF;OTP;PCL;PEC;PGO;PLS;PMD;PSC;PSW;REC;RGB;ROR;RSE;SAG;"
    "SFD;SHC;SMD;SOP;SRD;SRM;SSM;SSP;SYO;TDI;TMD;TTI;TTP;WBL;WMD;WRD";
constexpr std::string_view k_integers =
    "ACN;ADJ ST;ADS;ATN;ATT;AVN;BFL;BGE;BGN;BGO;BLN;CEG;CEO;COS;CPN;CVG;CVO;DEN;DPC;DVI;"
    "DXA;EMG;EML;EMP;EST;FBL;FCN;FRW;FSN;HLN;HLX;HVN;IFN;IIG;LHB;LLS;LTP;LVB;LVW;MGS;OBN;PGI;PGN;PLP;RCN;"
    "SHB;SHN;SHO;SHT;SHV;SHW;SPX;SRN;SRS;SRT;SVB;SVO;SVW;TDN;TNS;TPS;TSG;TST;TTT;USO;"
    "USW;USX;WBL L;WBL S;YGN;YGW;YOF;YOP";
constexpr std::string_view k_reals = "AET;ATD;OTD;OTW;RAT;WET";
// Texts and lists of numbers: the camera keeps them as they come.
constexpr std::string_view k_texts =
    "DMX;DXS;DXW;LTD;LTV;MBS;MCG;MST;OPH;OSE;OSS;OTS;SAR;SDH;SDV;SHA;SHE;SVA;TRD;UNQ 1;UNQ 50";
// Commands that act by their name alone, and those that also take a value.
constexpr std::string_view k_actions = "ACQ;BGM;CAN;CC1;CST;DXC;INI;MON;TRG";
constexpr std::string_view k_actions_with_value = "BGD;BGP;BGS;SHD;SHM;SHP;SHS";
// What the camera only reports: its identity, its sensors and the state of its calibrations.
constexpr std::string_view k_reports =
    "BGQ;CAI A;CAI B;CAI C;CAI D;CAI H;CAI I;CAI N;CAI O;CAI S;CAI T;CAI V;CFG;CLK;CSS;ECP;ECP2;EMW;ESN;"
    "FRT;HSW;INF;ORG;PET;SCA;SHQ;SSW;TMH;TMP;VER;WPT";

void add_names(std::vector<vexa_command_row>& rows, std::string_view names, vexa_value kind, bool readOnly) {
  while (!names.empty()) {
    const size_t end = names.find(';');
    rows.push_back({.name = names.substr(0, end), .kind = kind, .readOnly = readOnly});
    names = end == std::string_view::npos ? std::string_view{} : names.substr(end + 1);
  }
}

}  // namespace

const std::vector<vexa_command_row>& vexa_command_names() {
  static const std::vector<vexa_command_row> rows = [] {
    std::vector<vexa_command_row> all;
    add_names(all, k_letters, vexa_value::letter, false);
    add_names(all, k_integers, vexa_value::integer, false);
    add_names(all, k_reals, vexa_value::real, false);
    add_names(all, k_texts, vexa_value::text, false);
    add_names(all, k_actions, vexa_value::parameterless, false);
    add_names(all, k_actions_with_value, vexa_value::optional_text, false);
    add_names(all, k_reports, vexa_value::text, true);
    return all;
  }();
  return rows;
}

}  // namespace zyra::sim

// The seventeen commands of a flat-panel sensor, in the fixed order in which the transport sweeps
// them at open. No command is supported when the set is built: the sensor's factory marks the ones
// the sensor has, with their ranges, lists, letters and defaults.
#pragma once

#include <array>
#include <cstdint>

#include "flatpanel/panel_commands.h"

namespace zyra {

class fpscommandset {
 public:
  static constexpr std::size_t k_count = 17;

  fpscommandset();
  fpscommandset(const fpscommandset&) = delete;
  fpscommandset& operator=(const fpscommandset&) = delete;

  fcmd_char m_SMD;  // readout mode letter
  fcmd_long m_FHO;  // horizontal offset of the read frame
  fcmd_long m_FHW;  // its width
  fcmd_long m_FVO;  // vertical offset
  fcmd_long m_FVW;  // its height
  fcmd_long m_SVO;  // first line of the panoramic band
  fcmd_long m_SHB;  // horizontal binning
  fcmd_long m_SVB;  // vertical binning
  fcmd_long m_SPX;  // binning code
  fcmd_long m_CEG;  // gain
  fcmd_char m_ACT;  // acquisition letter
  fcmd_char m_AMD;  // trigger letters
  fcmd_char m_ESC;
  fcmd_long m_DGS;          // system status
  fcmd_FDHV m_FDH;          // horizontal window
  fcmd_FDHV m_FDV;          // vertical window
  fcmd_real m_TMP;          // sensor temperature
  double m_waitAddend = 0;  // hundredths of a second added to every command's reply wait

  // The commands in sweep order.
  const std::array<fpscommand*, k_count>& all() const { return m_order; }

 private:
  std::array<fpscommand*, k_count> m_order;
};

// The reply time-out of one command in ms: its reply wait and the set's addend (hundredths of a
// second) plus five seconds.
int32_t fps_reply_timeout(const fpscommandset& set, const fpscommand& command);

}  // namespace zyra

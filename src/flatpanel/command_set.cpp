/*
 * Builds the panel's command objects, ties each mnemonic to the property groups that a change of
 * it touches, and turns a command's reply wait into the millisecond time-out that the transport
 * uses.
 */
#include "flatpanel/command_set.h"

namespace zyra {

namespace {

// The geometry commands change the readout: its binning, timing, image format and exposure range.
constexpr flags<prop_group> k_geometry =
    prop_group::subarray | prop_group::timing | prop_group::image_format | prop_group::exposure;
constexpr flags<prop_group> k_trigger_timing = prop_group::trigger | prop_group::exposure | prop_group::timing;

}  // namespace

// The order array holds pointers into this very object, which is why copying is deleted: a copy's
// array would still point at the source's commands.
fpscommandset::fpscommandset()
    : m_SMD("SMD", k_geometry),
      m_FHO("FHO", k_geometry),
      m_FHW("FHW", k_geometry),
      m_FVO("FVO", k_geometry),
      m_FVW("FVW", k_geometry),
      m_SVO("SVO", prop_group::subarray),
      m_SHB("SHB", k_geometry),
      m_SVB("SVB", k_geometry),
      m_SPX("SPX", k_geometry),
      m_CEG("CEG", prop_group::contrast_gain),
      m_ACT("ACT", flags<prop_group>{}),
      m_AMD("AMD", k_trigger_timing),
      m_ESC("ESC", k_trigger_timing),
      m_DGS("DGS", prop_group::system),
      m_FDH("FDH", k_geometry),
      m_FDV("FDV", k_geometry),
      m_TMP("TMP", prop_group::temperature),
      m_order{&m_SMD, &m_FHO, &m_FHW, &m_FVO, &m_FVW, &m_SVO, &m_SHB, &m_SVB, &m_SPX,
              &m_CEG, &m_ACT, &m_AMD, &m_ESC, &m_DGS, &m_FDH, &m_FDV, &m_TMP} {}

int32_t fps_reply_timeout(const fpscommandset& set, const fpscommand& command) {
  constexpr double k_hundredths = 100.0;
  constexpr double k_base_seconds = 5.0;
  constexpr double k_ms = 1000.0;
  // Both waits are in hundredths of a second: a reply wait of 50 with an addend of 0 gives 50 /
  // 100 + 5 = 5.5 s, returned as 5500 ms.
  double seconds = (command.get_replywait() + set.m_waitAddend) / k_hundredths + k_base_seconds;
  return static_cast<int32_t>(seconds * k_ms);
}

}  // namespace zyra

// The camera object of the sensor-command camera (CMOS-AIS-001): the camera's commands for the
// sensor it reports, with the start values that sensor implies, the binding of the view's
// properties to those commands, and the answers about region, pixel format and trigger. It reaches
// the camera only through its view's exchanges.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "frames/image_format.h"
#include "specialline/region_fit.h"
#include "vexa/commands/integer_command.h"
#include "vexa/commands/letter_command.h"
#include "vexa/commands/real_command.h"
#include "vexa/commands/text_command.h"
#include "viewcore/property.h"

namespace zyra {

class view_cmd;
class camera_base;

// What a bound property runs when the host sets it.
using property_setter = result (*)(camera_base& camera, zyra_property& property, double value);

class camera_base {
 public:
  static constexpr std::size_t k_text_bytes = 32;

  explicit camera_base(std::string_view model);
  virtual ~camera_base() = default;
  camera_base(const camera_base&) = delete;
  camera_base& operator=(const camera_base&) = delete;

  virtual result init_camera() { return ZYRA_OK; }
  virtual bool supports_edge_trigger() { return false; }
  virtual bool supports_level_trigger() { return false; }
  virtual imageformat get_pixelformat() { return {}; }
  virtual region_binning get_binning() { return {}; }
  virtual camera_region get_region() { return {}; }
  virtual subarraylimits get_region_limits() { return {}; }
  virtual result on_capture_start() { return ZYRA_OK; }
  virtual result on_capture_stop() { return ZYRA_OK; }
  // The group hooks, each with the running result and its group's bits of both masks.
  virtual result update_sensormode_group(result running, flags<prop_group>, flags<prop_group>) { return running; }
  virtual result update_trigger_group(result running, flags<prop_group>, flags<prop_group>) { return running; }
  virtual result update_exposure_group(result running, flags<prop_group>, flags<prop_group>) { return running; }
  virtual result update_gain_group(result running, flags<prop_group>, flags<prop_group>) { return running; }
  virtual result update_outputformat_group(result running, flags<prop_group>, flags<prop_group>) { return running; }
  virtual result update_binning_group(result running, flags<prop_group>, flags<prop_group>) { return running; }
  virtual result update_correction_group(result running, flags<prop_group>, flags<prop_group>) { return running; }
  virtual result update_timing_group(result running, flags<prop_group>, flags<prop_group>) { return running; }
  virtual result update_imageformat_group(result running, flags<prop_group> values, flags<prop_group> attributes);
  virtual result pass_result(result running) { return running; }
  virtual result update_system_group(result running, flags<prop_group>, flags<prop_group>) { return running; }

  // One value query with its retries.
  result execute_command(command& cmd);
  result bind_long_property(uint32_t index, cmd_long& cmd);
  result bind_char_property(uint32_t index, cmd_char& cmd, std::span<const cmdcharvalue> table, property_setter setter);

  view_cmd* m_view = nullptr;
  std::array<char, k_text_bytes> m_modelText{};
  std::array<char, k_text_bytes> m_versionText{};
};

// The start values a sensor implies.
struct sensor_row {
  const char* code;
  int32_t ssp;
  int32_t clk;
  char ash;
  double aet;
  int32_t ceg;
  std::optional<int32_t> ceo;
  int32_t sho;
  int32_t shw;
  int32_t svo;
  int32_t svw;
  int32_t ads;
};

class camera_dept41 final : public camera_base {
 public:
  using camera_base::camera_base;

  // The commands for the sensor code, which must name a row exactly; false, and nothing built,
  // for another.
  bool build_commands(std::string_view sensorCode);

  result init_camera() override;
  bool supports_edge_trigger() override;
  bool supports_level_trigger() override;
  imageformat get_pixelformat() override;
  camera_region get_region() override;
  subarraylimits get_region_limits() override;
  result on_capture_start() override;
  result on_capture_stop() override;

  // The region commands in an order that keeps the window on the sensor; the first error ends it.
  result set_region(int32_t hpos, int32_t hsize, int32_t vpos, int32_t vsize);

  const sensor_row* sensor() const { return m_sensor; }
  cmd_long* offset() { return m_cmdCEO.get(); }
  cmd_char_map& subarray_mode() { return *m_cmdSMD; }
  cmd_char_map& trigger_polarity() { return *m_cmdATP; }

 private:
  // The setters of the bound properties.
  static result set_readout_speed(camera_base& camera, zyra_property& property, double value);
  static result set_gain(camera_base& camera, zyra_property& property, double value);
  static result set_offset(camera_base& camera, zyra_property& property, double value);
  static result set_subarray_hpos(camera_base& camera, zyra_property& property, double value);
  static result set_subarray_hsize(camera_base& camera, zyra_property& property, double value);
  static result set_subarray_vpos(camera_base& camera, zyra_property& property, double value);
  static result set_subarray_vsize(camera_base& camera, zyra_property& property, double value);
  static result set_subarray_mode(camera_base& camera, zyra_property& property, double value);
  static result set_trigger_source(camera_base& camera, zyra_property& property, double value);
  static result accept(camera_base& camera, zyra_property& property, double value);
  static result set_trigger_polarity(camera_base& camera, zyra_property& property, double value);
  static result set_shutter_mode(camera_base& camera, zyra_property& property, double value);
  static result set_exposure(camera_base& camera, zyra_property& property, double value);

  // The steps of the programming at start.
  bool ranged(command& cmd);
  static void allow(cmd_char& cmd, char fallback, std::string_view letters);
  void init_trigger();
  void init_readout_and_gain();
  result init_region();
  void init_exposure();
  // A region command, held while the subarray is off.
  result set_region_value(cmd_long& cmd, cmd_long& position, cmd_long& size, bool isPosition, int32_t value);
  // Binds a long command with its setter and sets the property to the command's default through
  // the view.
  result bind_long_with_setter(uint32_t index, cmd_long& cmd, property_setter setter);
  result send_default(command& cmd);
  bool subarray_off() const;

  std::unique_ptr<cmd_text> m_cmdVER;
  std::unique_ptr<cmd_long> m_cmdADS, m_cmdSSP, m_cmdCLK, m_cmdSPX, m_cmdCEG, m_cmdCEO;
  std::unique_ptr<cmd_long> m_cmdSHO, m_cmdSHW, m_cmdSVO, m_cmdSVW, m_cmdHLN, m_cmdFLN, m_cmdNBL;
  std::unique_ptr<cmd_char> m_cmdACT;
  std::unique_ptr<cmd_char_map> m_cmdSMD, m_cmdAMD, m_cmdEMD, m_cmdASH, m_cmdATP;
  std::unique_ptr<cmd_real> m_cmdAET, m_cmdRAT;
  const sensor_row* m_sensor = nullptr;
};

}  // namespace zyra

// The older calls' data type: which of the camera's output commands ("OMD", "RGB", "ADS", "SSP")
// deliver it, and the output-format code the frame path then reads.
#include <array>

#include "vexa/driver/vexa_view.h"
#include "vexa/features/subarray_commands.h"
#include "viewcore/legacy_tables.h"

namespace zyra {
namespace {

namespace dt = legacy_datatype;

// Output-format codes that a data type stores; 0 leaves the camera's own.
constexpr int32_t k_outputSerial12 = 0x20000;    // "OMD" 'S': the colour planes one after another
constexpr int32_t k_outputParallel8 = 0x40000;   // "OMD" 'P'
constexpr int32_t k_outputParallel12 = 0x10000;  // fixed "OMD" 'P', the deep colour types
constexpr int32_t k_outputParallel12b = 0x80000;
constexpr int32_t k_outputCameraRgb = 3;  // the camera delivers the colour pixels itself ("RGB" 'O')

// "AMD" sequences three frames for the serial colour planes.
constexpr int32_t k_serialPlanes = 3;
constexpr int32_t k_eightBits = 8;
constexpr int32_t k_twelveBits = 12;
constexpr int32_t k_sixteenBits = 16;

// Models with fixed output formats: the camera's format code and the output code it stands for.
struct fixed_format {
  uint32_t camera;
  int32_t output;
};
constexpr std::array<fixed_format, 4> k_fixedDeepFormats = {{
    {.camera = 0xA0E50A, .output = 0xF20A},
    {.camera = 0xA0E50C, .output = 0xF20C},
    {.camera = 0xA0E50E, .output = 0xF20E},
    {.camera = 0xA0E510, .output = 0xF210},
}};
constexpr fixed_format k_fixedColourFormat{.camera = 0xA0E408, .output = 0xF208};

bool is_colour(uint32_t type) {
  return type == dt::bgr24 || type == dt::bgr48 || type == dt::rgb24 || type == dt::rgb48;
}
bool is_deep_colour(uint32_t type) { return type == dt::bgr48 || type == dt::rgb48; }

int32_t colortype_of(uint32_t type) {
  if (type == dt::bgr24 || type == dt::bgr48) return propvalue::colortype::bgr;
  if (type == dt::rgb24 || type == dt::rgb48) return propvalue::colortype::rgb;
  return propvalue::colortype::b_w;
}

}  // namespace

// A data type is offered when the capability word lists it; the packed 12-bit type when the model
// has its extra pixel type.
bool viewvexa::is_datatype_offered(uint32_t type) {
  switch (type) {
    case dt::packed12:
      return has_extrapixeltype();
    case dt::mono8:
    case dt::mono16:
    case dt::bgr24:
    case dt::bgr48:
    case dt::rgb24:
    case dt::rgb48:
      return (m_datatypeCaps & type) != 0;
    default:
      return false;
  }
}

// How the grabber's formats carry the type: by the camera's "OMD" letter, by a fixed parallel
// output, or as the camera delivers it.
void viewvexa::choose_output_mode(uint32_t type, datatype_plan& plan) {
  const flags<pixel_format_flag> formats = m_settings.formatFlags;
  vexa_camstate& c = m_camstate;
  if (formats.has(pixel_format_flag::colour_mosaic)) {
    const int32_t letter = is_deep_colour(type) ? 'S' : 'P';
    plan.outputFormat = letter == 'S' ? k_outputSerial12 : k_outputParallel8;
    const int32_t before = c.m_cmdOMD.get_effectivevalue();
    // A refused letter leaves the camera's; the format answer follows what it took.
    if (m_commands.set_command_char(c.m_cmdOMD, letter).succeeded() && (letter == 'S' || before == 'S')) {
      c.m_cmdAMD.m_sequenceFactor = letter == 'S' ? k_serialPlanes : 1;
    }
    m_changes.raise(prop_group::image_format, {});
    plan.skipDepth = false;
  } else if (formats.has(pixel_format_flag::bgr_8bit_swapped)) {
    m_commands.set_command_char(c.m_cmdOMD, 'P').ignore();  // the grabber takes either letter
    m_changes.raise({}, prop_group::image_format);
    plan.skipDepth = true;
    plan.outputFormat = is_deep_colour(type) ? k_outputParallel12 : k_outputParallel12b;
  } else {
    plan.skipDepth = formats.has(pixel_format_flag::bgr_8bit_ordered);
  }
}

// The bits per sample the type needs; fixed-format models name their output code instead of
// sending a depth.
result viewvexa::choose_datatype_bits(uint32_t type, datatype_plan& plan) {
  const vexa_camstate& c = m_camstate;
  const bool fixed = c.m_startControlBits.has(start_control::keep_output_defaults);
  const uint32_t camera_code = c.get_pixelformat().code;
  switch (type) {
    case dt::mono8:
      plan.bits = k_eightBits;
      if (c.m_containerMode != container_mode::none) plan.skipDepth = true;
      return ZYRA_OK;
    case dt::packed12:
      plan.bits = k_twelveBits;
      return ZYRA_OK;
    case dt::bgr24:
    case dt::rgb24:
      plan.bits = k_eightBits;
      if (!fixed) return ZYRA_OK;
      plan.skipDepth = true;
      if (camera_code != k_fixedColourFormat.camera) return ZYRAERR_INVALIDPARAM;
      plan.outputFormat = k_fixedColourFormat.output;
      return ZYRA_OK;
    default:
      break;
  }
  if (fixed) {
    plan.bits = c.get_bitdepth();
    plan.skipDepth = true;
    if (plan.outputFormat != 0) return ZYRAERR_INVALIDPARAM;
    for (const fixed_format& row : k_fixedDeepFormats) {
      if (row.camera != camera_code) continue;
      plan.outputFormat = row.output;
      return ZYRA_OK;
    }
    return ZYRAERR_INVALIDPARAM;
  }
  if (c.m_readoutSpeedKind == readout_speed_kind::ssp_two_speed_containers) {
    plan.bits = k_twelveBits;
    plan.skipDepth = true;
    return ZYRA_OK;
  }
  plan.bits = c.m_cmdADS.effective_value();
  return plan.bits <= k_eightBits ? ZYRAERR_INVALIDPARAM : ZYRA_OK;
}

// A camera that makes the colour pixels itself switches that on for the colour types.
result viewvexa::send_rgb_switch(uint32_t type, datatype_plan& plan) {
  vexa_camstate& c = m_camstate;
  if (!c.m_cmdRGB.is_supported()) return ZYRA_OK;
  const bool colour = is_colour(type);
  if (colour) {
    plan.outputFormat = k_outputCameraRgb;
    plan.skipDepth = true;
  }
  ZYRA_TRY(m_commands.set_command_char(c.m_cmdRGB, colour ? 'O' : 'F'));
  m_changes.raise(prop_group::image_format, {});
  return ZYRA_OK;
}

// Sends the depth. Extraction and compression need 16 bits, so they are switched off for a
// narrower depth and back on when the camera refuses it.
result viewvexa::send_datatype_bits(int32_t bits) {
  vexa_camstate& c = m_camstate;
  if (!c.m_cmdADS.is_value_allowed(bits)) return ZYRAERR_INVALIDPARAM;
  bool extraction_off = false;
  bool compression_off = false;
  if (c.m_areaOptionBits.has(area_option::extraction_needs_16bit) && bits != k_sixteenBits) {
    if (c.m_cmdDXO.get_effectivevalue() == 'O') {
      m_commands.set_command_char(c.m_cmdDXO, 'F').ignore();  // the "ADS" reply tells whether it worked
      extraction_off = true;
    }
    if (c.m_cmdDCO.get_effectivevalue() == 'O') {
      m_commands.set_command_char(c.m_cmdDCO, 'F').ignore();
      compression_off = true;
    }
  }
  if (const result sent = m_commands.set_command_value(c.m_cmdADS, bits); sent.failed()) {
    if (extraction_off)
      m_commands.set_command_char(c.m_cmdDXO, 'O').ignore();  // best effort: the failure is the answer
    if (compression_off) m_commands.set_command_char(c.m_cmdDCO, 'O').ignore();
    return sent;
  }
  if (m_grabberMode != 0) {
    m_grabber->set_item1001201(bits > k_eightBits ? 1 : 0).ignore();  // the grabber's own unpacking
    m_changes.raise(prop_group::image_format);
  }
  if (has_extrapixeltype() && bits > k_eightBits) m_changes.raise(prop_group::image_format);
  bool conversion = false;
  for (command* factor : {static_cast<command*>(&c.m_cmdECP), static_cast<command*>(&c.m_cmdECP2)}) {
    if (!factor->is_supported()) continue;
    factor->m_state.set(cmd_state::reread);  // the conversion factor depends on the depth
    conversion = true;
  }
  if (conversion) m_changes.raise(prop_group::system);
  return ZYRA_OK;
}

// Cameras with 8- and 12-bit containers choose theirs by the readout speed letter.
result viewvexa::send_container_speed(int32_t bits) {
  ZYRA_TRY(m_commands.set_command_char(m_camstate.m_cmdSSP, bits == k_eightBits ? 'H' : 'S'));
  update_capabilities().ignore();  // the capability words follow at the next refresh as well
  m_changes.raise(prop_group::image_format | prop_group::exposure, prop_group::exposure);
  return ZYRA_OK;
}

result viewvexa::set_datatype(uint32_t type) {
  if (type == m_datatype) return ZYRA_OK;
  if (!is_datatype_offered(type)) return ZYRAERR_INVALIDPARAM;
  vexa_camstate& c = m_camstate;
  datatype_plan plan;
  choose_output_mode(type, plan);
  if (c.m_featureOptions.has(feature_option::mono_format_mark)) {
    c.m_startControlBits.set(start_control::type106_format, !is_colour(type));
  }
  ZYRA_TRY(choose_datatype_bits(type, plan));
  ZYRA_TRY(send_rgb_switch(type, plan));
  if (!plan.skipDepth) {
    ZYRA_TRY(send_datatype_bits(plan.bits));
  } else if (c.m_containerMode == container_mode::packed_8_12) {
    ZYRA_TRY(send_container_speed(plan.bits));
  }
  c.set_output_format(plan.outputFormat);
  m_datatype = type;
  if (zyra_property* colour = m_properties.device(prop_index::colortype); colour != nullptr) {
    colour->set_value(colortype_of(type), 0, c.m_cmdRGB.is_supported());
  }
  fit_subarray_horizontal(feature_context()).ignore();  // a window that cannot follow keeps its place
  const result applied = update_properties();
  if (applied.failed() || m_grabberMode != 0) return applied;
  if (zyra_property* depth = m_properties.device(prop_index::bit_per_channel); depth != nullptr) {
    depth->set_value(plan.bits);
  }
  flags<prop_group> raised = prop_group::image_format;
  if (c.m_cmdBGO.is_supported()) raised |= prop_group::corrections;
  m_changes.raise(raised);
  return update_properties();
}

}  // namespace zyra

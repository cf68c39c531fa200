// Identification of a VEXA camera: from the options of its channel and the identity that the
// camera type table gave it to the view of one model, with its commands, constants, timing model,
// identity texts and the grabber set up for its channel features.
#include "vexa/driver/identification.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>

#include "base/key_value_list.h"
#include "base/model_match.h"
#include "base/whole_number.h"
#include "frames/frame_layout.h"
#include "frames/image_format.h"
#include "platform/text.h"
#include "vexa/driver/vexa_view.h"
#include "vexa/setups/dispatch.h"
#include "vexa/setups/timing_by_firmware.h"
#include "zyra/bridge.h"

namespace zyra {
namespace {

constexpr size_t k_suffixMax = 15;
constexpr size_t k_modelTextMax = 63;
// Counts the closing zero, so 31 characters of text fit.
constexpr size_t k_serialTextBytes = 32;

// Channel features the identification looks at.
constexpr uint32_t k_channelTopByte = 0xFF000000;
constexpr uint32_t k_channelCmdAttr = 0x01000000;           // the channel takes command attributes
constexpr uint32_t k_channelWideBundle = 0x00100000;        // wide frame bundles (type 118)
constexpr uint32_t k_channelInterlockBuffers = 0x40000000;  // primary buffers in interlock mode
// Channels a multi-tap camera would use, left out while multi-tap is switched off.
constexpr uint32_t k_singleTapChannels = 0xffe8cfff;
// The channel mask of the fake camera, which needs no channel feature at all.
constexpr uint32_t k_fakeCameraChannel = 0x10000000;

// The unlimited "HLN" range reaches this count.
constexpr int32_t k_unlimitedHlnMax = 26600000;
// Accessory suffixes of the models whose "CAI B" list holds binning 8.
constexpr int32_t k_accessoryBinning = 8;

// Pixel formats that the identification asks the grabber about.
constexpr uint32_t k_format8bitTwoTap = 0x280008;
constexpr uint32_t k_format8bitTwoTapMirrored = 0x40280008;
constexpr uint32_t k_formatRgb12Packed = 0x24000C;
constexpr uint32_t k_formatColour[] = {0x9008, 0x900A, 0x900C};
constexpr uint32_t k_formatBgr8 = 0x8008;
constexpr uint32_t k_formatBgr8Swapped = 0x8208;
constexpr uint32_t k_formatMono8 = 0x8;
constexpr uint32_t k_formatMono16 = 0x10;

// Camera types that the identification treats apart.
constexpr int32_t k_typesAdsTwelve[] = {90, 91, 92, 94};
constexpr int32_t k_typesFirmwareTiming[] = {102, 104, 105, 118};
constexpr int32_t k_typeBundleByBinning = 102;
constexpr int32_t k_typeWideBundle = 118;
constexpr int32_t k_typeNoTimestampLix = 92;
constexpr int32_t k_typeClockChecked = 100;
constexpr int32_t k_typeBinning124 = 57;
constexpr int32_t k_typesListBinning[] = {72, 74};

// Ties a camera type to the text that is added to its model name when the accessory is recognised.
struct accessory_row {
  int32_t type;
  std::string_view suffix;
};
constexpr accessory_row k_accessories[] = {
    {.type = 58, .suffix = " with W50214-01"},
    {.type = 59, .suffix = " with W50214-02"},
    {.type = 63, .suffix = " with W50214-03"},
};

// The models whose output turns in no direction, and the one that turns only half way.
constexpr std::string_view k_halfTurnModel = "Z50117-34C-01";
constexpr std::string_view k_unturnedModels[] = {
    "Z50101*",  "Z50113*",    "Z50117-22C*", "Z50117-33C*", "Z50117-34C*", "Z6106-*",
    "Z6116-56", "Z6125-69",   "Z6125-7A",    "Z6125-49",    "Z50107-34*",  "Z50144-01",
    "Z50145-*", "Z50155-01*", "Z50155-02",   "Z50178-*",    "Z50153-*",    "Z50204-*",
};
constexpr int32_t k_quarterTurns = 4;
constexpr int32_t k_halfTurns = 3;

// The fan setting that force.control.sensorcoolerfan gives.
constexpr int32_t k_fanByCamera = 0;
constexpr int32_t k_fanForcedOff = 1;
constexpr int32_t k_fanForcedOn = 2;

// The grabber's subarray item of the models with the base setups' subarray option.
constexpr int32_t k_subarrayItemValue = 0x10002;

constexpr std::string_view k_primaryBufferKey = "PRIMARY BUFFER COUNT MODE";
constexpr std::string_view k_interlock = "INTERLOCK";

template <size_t N>
bool is_one_of(int32_t type, const int32_t (&types)[N]) {
  return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// Ends at the first zero or at the end of the field, so a completely filled field without a
// terminator is read correctly. The view points into the field and is valid only as long as the
// field is.
std::string_view text_of(const char* field, size_t size) { return {field, strnlen(field, size)}; }

// Asks the grabber whether it takes a pixel format.
bool grabber_takes(grabbase3& grabber, uint32_t code) {
  // Only the code is filled in; the rest of the format stays zero for the question.
  imageformat format{};
  format.code = code;
  return grabber.test_pixel_format(&format).succeeded();
}

// A positive named parameter of the grabber.
std::optional<int32_t> named_size(grabbase3& grabber, const char* name) {
  grab_named_param query{};
  query.operation = GRABPARAM_QUERY;
  query.name = name;
  // A refused query and a value of zero or less both count as no answer, so the caller keeps the
  // size it has.
  if (grabber.access_named_param(&query).failed() || query.value <= 0) return std::nullopt;
  return query.value;
}

// A command the camera type table announced: it is read before anything else is known of it.
void make_queryable(command& cmd) {
  // Later steps go by is_readable() to decide which texts and options to use, so this flag also
  // records that the camera type announced the command.
  cmd.m_state.set(cmd_state::readable);
  cmd.m_state.clear(cmd_state::writable);
}

}  // namespace

// Judges the model text alone; the channel and the user's options are weighed afterwards in
// choose_orientation_support.
int32_t orientation_support_of(std::string_view model) {
  // Has to come before the patterns, since this model also fits the wider entry "Z50117-34C*" and
  // would be given 0.
  if (model == k_halfTurnModel) return k_halfTurns;
  for (std::string_view pattern : k_unturnedModels) {
    if (match_model_pattern(model, pattern)) return 0;
  }
  return k_quarterTurns;
}

// Collects the first three runs of digits, whatever stands between them, and fills missing ones
// with 0. "Ver 2.10A" becomes "2.10.0", and "3.05" becomes "3.5.0" because the runs are read as
// numbers.
std::string dotted_version_of(std::string_view text) {
  std::array<int32_t, 3> numbers{};
  size_t found = 0;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  while (p < end && found < numbers.size()) {
    while (p < end && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
    if (p == end) break;
    const std::from_chars_result read = std::from_chars(p, end, numbers[found]);
    // A number too long for 32 bits counts as read and saturates nowhere: it is skipped as 0.
    if (read.ec != std::errc()) numbers[found] = 0;
    // On an overflow from_chars already points behind the digits and has left the number
    // untouched.
    p = read.ptr;
    while (p < end && std::isdigit(static_cast<unsigned char>(*p))) ++p;
    ++found;
  }
  return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]);
}

// Runs the identification in a fixed order, as nearly every step reads what an earlier one stored.
// The options and the channel come first, then the camera's identity commands, then the model's
// setup, and only then the checks and texts that rest on that setup. False means the camera cannot
// be used on this channel or did not tell its identity; the state filled in so far is not rolled
// back.
bool viewvexa::init_camera_info(const camera_options& options, const camera_identity& identity, const char* suffix) {
  m_options = options;
  carry_options();
  read_channel();
  // Goes by the identity's type, as m_typeCode is not settled until the model is set up.
  if (identity.type == k_typeWideBundle && (m_channelInfo.features & k_channelWideBundle) == 0) {
    m_camstate.m_areaOptionBits.set(area_option::no_wide_bundle_channel);
  }
  // At most 15 characters are taken, and a null suffix becomes an empty one.
  m_channel.set_suffix(suffix == nullptr ? std::string_view{} : text_of(suffix, k_suffixMax));
  const std::string_view origin = text_of(identity.originModel, sizeof identity.originModel);
  // An empty origin leaves the command unreadable, so nothing later takes it for an answer.
  if (!origin.empty()) {
    m_camstate.m_cmdORG.store_value(origin);
    m_camstate.m_cmdORG.m_state.set(cmd_state::readable);
  }
  const auto ident = flags<ident_flag>::from_word(static_cast<uint32_t>(identity.typeFlags));
  if (!query_identity_commands(ident)) return false;
  set_up_model(identity);
  // The setup may replace the type from the table. Every later test of m_typeCode depends on this
  // line, so it must follow set_up_model and precede apply_model_options.
  m_typeCode = m_camstate.m_typeCode != 0 ? m_camstate.m_typeCode : identity.type;
  apply_model_options();
  // Both checks need values from the setup, the channel mask and the clock divisor, and so cannot
  // be moved ahead of it.
  if (!check_channel() || !check_clock()) return false;
  // Comes before the device buffer exchange, which computes its row size from the sensor width.
  take_grabber_sensor_size();
  apply_type_hooks();
  probe_pixel_formats();
  // The three text steps keep this order: the model text may still grow here, and read_versions
  // then takes pointers into the finished strings.
  read_model_texts();
  read_grabber_texts();
  read_versions(ident);
  apply_trigger_source_options();
  exchange_device_buffer();
  if (m_grabber->get_item10010c2() == 0) m_camstate.clear_mode14_pattern();
  apply_capability_options();
  apply_cmdline_options();
  // Copied this late so that the view gets the size after the grabber's own figures have replaced
  // the setup's.
  m_sensorWidth = m_camstate.m_sensorWidth;
  m_sensorHeight = m_camstate.m_sensorHeight;
  m_cameraTypeCode = m_typeCode;
  choose_orientation_support();
  const std::string model(text_of(identity.model, sizeof identity.model));
  m_settings.z6106OrZ50116 = is_model_z6106_or_z50116(model.c_str());
  return true;
}

// ---- the options of the channel ----

void viewvexa::carry_options() {
  const camera_options& o = m_options;
  vexa_camstate& c = m_camstate;
  // Only a positive level overrides the present one; set_up_model may raise it again to the
  // model's minimum.
  if (o.m_property2Level > 0) m_apiLevel = o.m_property2Level;
  if (o.m_flags1.has(camera_flags1::internal_emulation)) c.m_capFlags.set(capability::emulation_thread);
  // Set or cleared here by the option, and still open to being switched on by the command line in
  // apply_cmdline_options.
  m_vexaFlags.set(vexa_driver_flag::primary_buffer_interlock, o.m_flags1.has(camera_flags1::primary_buffer_direct));
  m_primaryBufferCount = o.m_primaryBufferCount;
  c.m_useTimestamp = o.m_useTimestamp;
  if (o.m_flags4.has(camera_flags4::use_sensormode_area_as_progressive)) {
    c.m_captureOptionBits.set(capture_option::sensor_switch_option);
  }
  // These output options are written either way, so a flag that is off clears the bit. The options
  // tested with an if below only ever turn their bit on.
  c.m_optionBits.set(output_option::extended_pixel_correction,
                     o.m_flags5.has(camera_flags5::enable_extended_pixelcorrect));
  c.m_optionBits.set(output_option::split_view_possible, o.m_flags5.has(camera_flags5::support_splitview_emulation));
  c.m_optionBits.set(output_option::normal_as_split_view,
                     o.m_flags5.has(camera_flags5::sensormode_normal_work_as_splitview));
  c.m_optionBits.set(output_option::readout_direction_choice,
                     o.m_flags5.has(camera_flags5::control_lightsheet_direction_on_area));
  c.m_optionBits.set(output_option::high_contrast_emulation, o.m_flags5.has(camera_flags5::emulate_highcontrastmode));
  c.m_hcFilterType = o.m_highcontrastFiltertype;
  if (o.m_flags6.has(camera_flags6::force_extra_primary_buffer)) {
    c.m_areaOptionBits.set(area_option::direct_capture_on_demand);
  }
  if (o.m_flags6.has(camera_flags6::force_internal_on_area_idle)) {
    c.m_areaOptionBits.set(area_option::internal_on_area_idle);
  }
  if (o.m_flags1.has(camera_flags1::output_mirror)) {
    // Inverts the bit instead of setting it, so the option reverses whatever mirroring was in
    // force. Running this step twice would cancel it.
    c.m_triggerOptionBits.set(trigger_option::output_mirror, !c.m_triggerOptionBits.has(trigger_option::output_mirror));
  }
  if (o.m_flags2.has(camera_flags2::force_enable_softwaretrigger)) {
    c.m_triggerOptionBits.set(trigger_option::force_software_trigger);
  }
  // The same bit as the pattern-driven switch: a single snap then serves as the software trigger.
  if (o.m_flags2.has(camera_flags2::force_use_singlesnap_as_softwaretrigger)) {
    c.m_triggerOptionBits.set(trigger_option::pattern_mode_switch);
  }
  if (o.m_flags1.has(camera_flags1::writable_internalframerate)) {
    c.m_readoutOptions.set(readout_option::writable_frame_rate);
  }
  if (o.m_flags1.has(camera_flags1::disable_camera_subarray)) {
    c.m_setupOptionBits.set(setup_option::no_subarray_variant);
  }
  m_settings.hostOption = o.m_hostFlags.has(camera_hostflags::host_option);
  // The option is phrased as a ban, so its value 0 keeps the exposure time.
  m_settings.keepExposureOnReadoutChange = o.m_disableKeepExposuretime == 0;
  // What the base view does with these itself: a grabber's FIFO overflow also ends the host's wait
  // as a lost frame, the lost-frame watchdog stays off (the base view keeps it off for a camera that
  // reports its exposure ends itself, the same bit), and the least frames a sequence and a
  // recording are given in the grabber's ring.
  m_event4IsError = o.m_flags1.has(camera_flags1::fifooverflow_signal);
  m_optionBits.set(view_option_bit::device_exposure_event, o.m_flags5.has(camera_flags5::suppress_lostframe_timer));
  m_seqFramesMin = o.m_internalallocMincountNormal;
  m_recordFramesMin = o.m_internalallocMincountRecording;
  apply_fan_option();
}

// "OFF" and "ON" in any case; any other text lets the camera decide.
void viewvexa::apply_fan_option() {
  const std::string_view fan =
      text_of(m_options.m_forceControlSensorcoolerfan, sizeof m_options.m_forceControlSensorcoolerfan);
  // Without a text the fan setting is left alone, which differs from an unknown text: that one
  // sets it to the camera's choice.
  if (fan.empty()) return;
  if (platform::equal_nocase(fan, "OFF")) {
    m_camstate.m_fanSetting = k_fanForcedOff;
  } else if (platform::equal_nocase(fan, "ON")) {
    m_camstate.m_fanSetting = k_fanForcedOn;
  } else {
    m_camstate.m_fanSetting = k_fanByCamera;
  }
}

void viewvexa::read_channel() {
  // True only when a port exists that is a different object from the grabber. It decides later
  // where the camera id is read from and whether rotation is offered.
  m_settings.grabberSerialSeparate = m_port != nullptr && m_port != m_grabber;
  // The whole top byte has to match, not just the one bit: 0x01000020 passes and 0x03000000 does
  // not.
  if ((m_channelInfo.features & k_channelTopByte) != k_channelCmdAttr) return;
  m_settings.grabberCmdAttr = true;
  int32_t answer = 0;
  grab_named_feature_query query{.size = sizeof(grab_named_feature_query),
                                 .count = 1,
                                 .name = "CmdAttr_ACT",
                                 .answer = &answer,
                                 .type = GRABFEATURE_BOOLEAN};
  // When the grabber refuses the question, m_cmdAttrAct keeps its earlier value while
  // grabberCmdAttr stays set.
  if (m_grabber->query_named_feature(&query).succeeded()) m_cmdAttrAct = answer;
}

// ---- the camera's information commands ----

bool viewvexa::query_identity_commands(flags<ident_flag> ident) {
  // Asks only for the commands that the identity's flags announce. Failures are ignored for nearly
  // all of them, since a missing text or option can be done without; the head identity is the
  // exception and ends the identification.
  vexa_camstate& c = m_camstate;
  // A camera that cannot tell what it is gives the rest of the identification nothing to go on.
  const auto ask = [this](command& cmd) {
    make_queryable(cmd);
    return m_commands.query_command(cmd);
  };
  const auto ask_optional = [&ask](command& cmd) { ask(cmd).ignore(); };
  if (ident.has(ident_flag::inf)) ask_optional(c.m_cmdINF);
  if (ident.has(ident_flag::cai_o)) {
    c.m_cmdCAI_O.m_e5Tolerant = true;
    ask_optional(c.m_cmdCAI_O);
  }
  if (ident.has(ident_flag::cai_c)) ask_optional(c.m_cmdCAI_C);
  if (ident.has(ident_flag::cai_n)) ask_optional(c.m_cmdCAI_N);
  if (ident.has(ident_flag::cai_hv)) {
    ask_optional(c.m_cmdCAI_H);
    ask_optional(c.m_cmdCAI_V);
  }
  if (ident.has(ident_flag::clk)) ask_optional(c.m_cmdCLK);
  if (ident.has(ident_flag::head_identity)) {
    // The second command is not asked when the first one fails.
    if (ask(c.m_cmdCAI_T1).failed() || ask(c.m_cmdVER1).failed()) return false;
  }
  if (ident.has(ident_flag::second_serial)) ask_optional(c.m_cmdCAI_N1);
  if (ident.has(ident_flag::ssp)) {
    // Gives the command a valid letter before its choice is limited to S and H. It is queried
    // without make_queryable, so its readable and writable flags stay as they were.
    if (c.m_cmdSSP.get_value() == 0) c.m_cmdSSP.store_value('S');
    c.m_cmdSSP.allow_letters("SH");
    m_commands.query_command(c.m_cmdSSP).ignore();
  }
  if (ident.has(ident_flag::ssw)) ask_optional(c.m_cmdSSW);
  if (ident.has(ident_flag::ssw_per_head)) {
    ask_optional(c.m_cmdSSW1);
    ask_optional(c.m_cmdSSW2);
  }
  if (ident.has(ident_flag::cai_d)) ask_optional(c.m_cmdCAI_D);
  if (ident.has(ident_flag::hsw)) ask_optional(c.m_cmdHSW);
  if (ident.has(ident_flag::bgn_shn)) {
    ask_optional(c.m_cmdBGN);
    ask_optional(c.m_cmdSHN);
  }
  // A camera that does not answer loses the command altogether, so no later step reads or writes
  // it.
  if (ident.has(ident_flag::cfg) && ask(c.m_cmdCFG).failed()) {
    c.m_cmdCFG.m_state &= ~(cmd_state::readable | cmd_state::writable);
  }
  return true;
}

// ---- the model ----

void viewvexa::set_up_model(const camera_identity& identity) {
  // The record's texts need not end inside their fields.
  const std::string model(text_of(identity.model, sizeof identity.model));
  // Both strings must outlive the setup_model call, because the identification record holds only
  // pointers into them.
  const std::string version(text_of(identity.version, sizeof identity.version));
  const camera_identification id{.model = model.c_str(),
                                 .version = version.c_str(),
                                 .typeCode = identity.type,
                                 .identFlags = static_cast<uint32_t>(identity.typeFlags)};
  // A type without a setup keeps the channel mask 0, which the channel check refuses.
  setup_model(m_camstate, id, m_setupRows);
  // The minimum can raise the level but never lower one that the options set higher.
  m_apiLevel = std::max(m_apiLevel, m_camstate.m_minApiLevel);
  // The setup decides this bit, so the grabber can be told only after setup_model; its answer is
  // not needed.
  if (m_camstate.m_areaOptionBits.has(area_option::tdi_rearm)) m_grabber->set_acquisition_command(1).ignore();
}

// Adjusts the commands that the setup has just filled, for the option and grabber at hand.
void viewvexa::apply_model_options() {
  vexa_camstate& c = m_camstate;
  // Sample depth 8 is given up only when the grabber takes neither of the two layouts. The command
  // then allows 12 alone. The formats are asked about only for the listed types that allow 8 in
  // the first place.
  if (is_one_of(m_typeCode, k_typesAdsTwelve) && c.m_cmdADS.is_value_allowed(8) &&
      !grabber_takes(*m_grabber, k_format8bitTwoTap) && !grabber_takes(*m_grabber, k_format8bitTwoTapMirrored)) {
    c.m_cmdADS.clear_values();
    c.m_cmdADS.set_values({12});
  }
  if (is_one_of(m_typeCode, k_typesFirmwareTiming)) apply_firmware_timing_options();
  if (c.m_useTimestamp != 0 && m_typeCode != k_typeNoTimestampLix) {
    // The letter O becomes the only choice and the default, and the timestamp request is then
    // marked as dealt with. The one type left out here keeps its request.
    c.m_cmdLIX.clear_letters();
    c.m_cmdLIX.allow_letters("O");
    c.m_cmdLIX.set_default('O');
    c.m_useTimestamp = 0;
  }
}

// The models whose shortest exposure and limits depend on their firmware.
void viewvexa::apply_firmware_timing_options() {
  vexa_camstate& c = m_camstate;
  const camera_options& o = m_options;
  // The timing choice is the default, and the option switches it off.
  if (!o.m_flags3.has(camera_flags3::disable_shortest_exposure_int)) select_timing_by_firmware(c);
  if (o.m_flags4.has(camera_flags4::force_enable_framebundle) && m_typeCode == k_typeBundleByBinning) {
    c.m_captureOptionBits.set(capture_option::bundle_by_binning);
    c.m_frameBundleKind = frame_bundle_kind::two;
  }
  m_settings.digitalBinning = o.m_supportDigitalBinning;
  if (o.m_cameraFunctionUnlimited != 0 && c.m_cmdHLN.is_readable()) widen_hln_range();
  if (o.m_flags6.has(camera_flags6::force_disable_extraction_limitation)) {
    // Lifting the limit takes both the bit and the line count; clearing one of them would leave
    // half of the rule in force.
    c.m_areaOptionBits.clear(area_option::no_extraction_with_subarray);
    c.m_extractionLines = 0;
  }
  if (m_typeCode != k_typeWideBundle) m_modelFlags.set(vexa_model_flag::no_readout_update);
}

// Without the firmware's limit the line count reaches the camera's longest line.
void viewvexa::widen_hln_range() {
  cmd_long& hln = m_camstate.m_cmdHLN;
  const std::optional<cmd_long::range> range = hln.get_range();
  // A command without a range, for example one with a plain list of values, is left as it is.
  if (!range) return;
  // Takes the larger of the two, so a camera that already reaches beyond 26600000 is not cut back.
  const int32_t max = std::max(range->max, k_unlimitedHlnMax);
  // Saved and put back around set_range, so that changing the limits does not alter whether the
  // command can be read or written.
  const flags<cmd_state> state = hln.m_state;
  hln.set_range(range->min, max, range->step, hln.get_default());
  hln.m_state = state;
  // A range of one value without a step offers no choice, so it is turned into a single fixed
  // value that cannot be written.
  if (range->min == max && range->step == 0) {
    hln.clear_values();
    hln.set_values({max});
    hln.m_state.clear(cmd_state::writable);
  }
}

// ---- the channel ----

bool viewvexa::check_channel() {
  // The setup's mask lists the channel features that suit the model, and sharing one bit with the
  // channel is enough. A mask of 0 shares none and is refused.
  uint32_t mask = m_camstate.m_channelMask;
  // Taken off before the comparison, so a camera left with only multi-tap bits fails the check.
  // The fake camera's mask passes through unchanged.
  if (m_options.m_flags1.has(camera_flags1::disable_multitap)) mask &= k_singleTapChannels;
  if (mask == k_fakeCameraChannel) {
    // Set early so that read_versions finds a vendor text in place and does not put its default
    // there.
    m_vendorText = "Vantrel FAKE";
    m_textVendor = m_vendorText.c_str();
  } else if ((m_channelInfo.features & mask) == 0) {
    return false;
  }
  // Gets the mask after the multi-tap bits were removed, not the one from the setup.
  m_grabber->set_channel_features(static_cast<int32_t>(mask)).ignore();
  return true;
}

// Compares the camera's pixel clock with the channel's limit and derives the clock for the timing
// model. A limit of 0 or less means that no comparison is made.
bool viewvexa::check_clock() {
  vexa_camstate& c = m_camstate;
  const int32_t channel_max = m_channelInfo.max_pixel_clock;
  if (c.m_cmdCLK.is_readable()) {
    const int32_t clock = c.m_cmdCLK.get_value();
    if (channel_max > 0 && clock > channel_max) return false;
    // A clock of 0 leaves the timing clock with the value it had before.
    if (clock > 0) {
      const int32_t divisor = c.m_clockDivisor;
      // Division is used only when at least one whole unit remains. A clock of 85 with divisor 2
      // gives 42.5, as the final division is done in double, while a clock of 1 with divisor 2
      // stays 1.
      const bool divided = divisor > 0 && clock / divisor >= 1;
      c.m_timingClock = divided ? static_cast<double>(clock) / divisor : clock;
    }
  }
  // For this type the clock used for timing is checked as well, even when the camera's clock
  // command cannot be read.
  if (m_typeCode == k_typeClockChecked && !c.m_triggerOptionBits.has(trigger_option::no_clock_check)) {
    if (channel_max > 0 && c.m_timingClock > channel_max) return false;
  }
  return true;
}

// Width and height are replaced independently, so one missing answer leaves the setup's value for
// that side only.
void viewvexa::take_grabber_sensor_size() {
  if (!m_camstate.m_capFlags.has(capability::grabber_named_size)) return;
  if (const std::optional<int32_t> width = named_size(*m_grabber, "Width")) m_camstate.m_sensorWidth = *width;
  if (const std::optional<int32_t> height = named_size(*m_grabber, "Height")) m_camstate.m_sensorHeight = *height;
}

// Settles the format variants by trying codes on the grabber. Table B has its own questions, and
// the mono test at the end is for every camera without that table, including one that uses table
// A.
void viewvexa::probe_pixel_formats() {
  const flags<view_option> v = m_camstate.m_viewFlags;
  grabbase3& g = *m_grabber;
  if (v.has(view_option::format_table_a) && grabber_takes(g, k_formatRgb12Packed)) {
    m_settings.formatFlags.set(pixel_format_flag::rgb_12bit_packed);
  }
  if (v.has(view_option::format_table_b)) {
    const bool colour = std::any_of(std::begin(k_formatColour), std::end(k_formatColour),
                                    [&g](uint32_t code) { return grabber_takes(g, code); });
    if (colour) m_settings.formatFlags.set(pixel_format_flag::colour_mosaic);
    // The swapped order is recorded only as a substitute, when the normal order is refused.
    if (!grabber_takes(g, k_formatBgr8) && grabber_takes(g, k_formatBgr8Swapped)) {
      m_settings.formatFlags.set(pixel_format_flag::bgr_8bit_swapped);
    }
  } else if (!grabber_takes(g, k_formatMono8) && grabber_takes(g, k_formatMono16)) {
    m_settings.formatFlags.set(pixel_format_flag::bgr_8bit_ordered);
  }
}

// ---- identity texts ----

void viewvexa::read_model_texts() {
  // Builds the model text and refreshes the commands whose current values later steps need.
  vexa_camstate& c = m_camstate;
  const std::string& head = c.m_cmdCAI_T1.get_value();
  // The head's own name is preferred, and an empty answer falls back to the common one.
  m_modelText = c.m_cmdCAI_T1.is_readable() && !head.empty() ? head : c.m_cmdCAI_T.get_value();
  // Cut before the accessory suffix is added, which has its own limit against the same length.
  if (m_modelText.size() > k_modelTextMax) m_modelText.resize(k_modelTextMax);
  if (c.m_cmdADS.is_readable()) m_commands.query_command(c.m_cmdADS).ignore();
  if (c.m_cmdSSP.is_readable() && !c.m_cmdSSP.m_state.has(cmd_state::query_only)) {
    m_commands.query_command(c.m_cmdSSP).ignore();
  }
  if (c.m_cmdCAI_I.is_readable()) m_commands.query_command(c.m_cmdCAI_I).ignore();
  if (c.m_cmdCAI_B.is_readable()) {
    m_commands.query_command(c.m_cmdCAI_B).ignore();
    // Needs the list just read, and may add to the model text, so it belongs after the text was
    // chosen.
    shape_binning_by_list();
  }
}

// "CAI B" lists the binnings that the camera's accessory allows.
void viewvexa::shape_binning_by_list() {
  vexa_camstate& c = m_camstate;
  const std::span<const int32_t> list = c.m_cmdCAI_B.get_valuelist();
  // Copies the values out of CAI B first, then makes them the only binnings that SPX accepts.
  const auto take_list = [&] {
    const std::vector<int32_t> values(list.begin(), list.end());
    c.m_cmdSPX.clear_values();
    c.m_cmdSPX.add_values(values);
  };
  // This type ignores the camera's list and always offers 1, 2 and 4.
  if (m_typeCode == k_typeBinning124) {
    c.m_cmdSPX.clear_values();
    c.m_cmdSPX.set_values({1, 2, 4});
    return;
  }
  if (is_one_of(m_typeCode, k_typesListBinning)) {
    take_list();
    return;
  }
  const auto accessory = std::find_if(std::begin(k_accessories), std::end(k_accessories),
                                      [this](const accessory_row& row) { return row.type == m_typeCode; });
  if (accessory == std::end(k_accessories)) return;
  // Binning 8 in the list is the sign that the accessory is fitted. Without it, neither the name
  // nor the binnings change.
  if (std::find(list.begin(), list.end(), k_accessoryBinning) == list.end()) return;
  // Only as much of the suffix is added as fits in 63 characters: a name of 55 leaves room for 8,
  // and a full one takes none.
  m_modelText.append(accessory->suffix.substr(0, k_modelTextMax - std::min(m_modelText.size(), k_modelTextMax)));
  take_list();
}

void viewvexa::read_grabber_texts() {
  // A separate port object, when there is one, knows the camera id better than the grabber; the
  // other texts come from the grabber in either case.
  grabbase3& texts_from = m_settings.grabberSerialSeparate ? *m_port : *m_grabber;
  texts_from.get_string(GRABSTR_CAMERAID, m_cameraId.data(), static_cast<int32_t>(m_cameraId.size())).ignore();
  // Forces an end into the buffer, since the results are ignored and a long text could fill it.
  // The search for the colon relies on this.
  m_cameraId.back() = 0;
  if (!m_settings.grabberSerialSeparate) {
    // The grab object's id names the channel after a colon.
    if (char* colon = std::strchr(m_cameraId.data(), ':')) *colon = 0;
  }
  m_grabber->get_string(GRABSTR_BUS, m_busText.data(), static_cast<int32_t>(m_busText.size())).ignore();
  m_grabber->get_string(GRABSTR_DRIVERVERSION, m_driverVersion.data(), static_cast<int32_t>(m_driverVersion.size()))
      .ignore();
  m_grabber->get_string(GRABSTR_0109, m_text0109Buffer.data(), static_cast<int32_t>(m_text0109Buffer.size())).ignore();
  m_busText.back() = 0;
  m_driverVersion.back() = 0;
  m_text0109Buffer.back() = 0;
  const vexa_camstate& c = m_camstate;
  // The second serial command wins over the first, and with neither readable the id from the
  // grabber stays.
  const cmd_text* serial = c.m_cmdCAI_N1.is_readable()  ? &c.m_cmdCAI_N1
                           : c.m_cmdCAI_N.is_readable() ? &c.m_cmdCAI_N
                                                        : nullptr;
  if (serial != nullptr) {
    const std::string text = "S/N: " + serial->get_value();
    // The prefix takes 5 of the 31 characters, so 26 remain for the serial number; a longer one is
    // cut.
    const size_t kept = std::min(text.size(), k_serialTextBytes - 1);
    std::memcpy(m_cameraId.data(), text.data(), kept);
    m_cameraId[kept] = 0;
  }
}

void viewvexa::read_versions(flags<ident_flag> ident) {
  const vexa_camstate& c = m_camstate;
  // Stays empty or as it was when the camera has no CAI D command.
  if (c.m_cmdCAI_D.is_readable()) m_versionText = dotted_version_of(c.m_cmdCAI_D.get_value());
  m_textBus = m_busText.data();
  m_textCameraId = m_cameraId.data();
  m_textDriverVersion = m_driverVersion.data();
  m_text0109 = m_text0109Buffer.data();
  // These pointers refer to the members' own storage, so a later change to m_modelText or
  // m_versionText would leave them dangling unless they are taken again.
  m_textModel = m_modelText.c_str();
  m_textCameraVersion = m_versionText.c_str();
  // Runs while m_textCameraVersion still shows the dotted version; the firmware text replaces it
  // only further down.
  load_model_features();
  // The first matching flag decides the source, so INF wins over the head's version when both are
  // announced.
  if (ident.has(ident_flag::version_from_inf)) {
    m_cameraVersion = c.m_cmdINF.get_value();
  } else if (ident.has(ident_flag::head_identity)) {
    m_cameraVersion = c.m_cmdVER1.get_value();
  } else {
    m_cameraVersion = c.m_cmdVER.get_value();
  }
  m_textCameraVersion = m_cameraVersion.c_str();
  // Only an empty place is filled, which keeps the text that check_channel set for the fake
  // camera.
  if (m_textVendor == nullptr) {
    m_vendorText = "Vantrel";
    m_textVendor = m_vendorText.c_str();
  }
}

// ---- trigger, buffers and the rest of the grabber ----

void viewvexa::apply_trigger_source_options() {
  vexa_camstate& c = m_camstate;
  cmd_char& esc = c.m_cmdESC;
  const char external = m_options.m_triggerSourceExternal[0];
  // An option letter counts only if the command allows it and can be written; otherwise the
  // setup's source stays without any message.
  if (external != 0 && esc.is_allowed(external) && esc.is_writable()) {
    c.m_externalSourceLetter = external;
    esc.store_value(external);
    esc.m_options.set(cmd_option::fixed_default);
  }
  const char software = m_options.m_triggerSourceSoftware[0];
  // Also requires the top bit of the channel's flags to be clear, which the signed comparison
  // tests. Unlike the external letter, this one is only remembered and not stored in the command.
  if (software != 0 && esc.is_allowed(software) && esc.is_writable() &&
      static_cast<int32_t>(m_channelInfo.flags) >= 0) {
    c.m_softwareSourceLetter = software;
  }
}

// The grabber learns the line-bundle range and the row size of the device buffer, and may narrow
// them; the frame header takes whole rows off the largest bundle.
void viewvexa::exchange_device_buffer() {
  vexa_camstate& c = m_camstate;
  // A maximum of 0 means that the model has no line bundles, so there is nothing to agree on.
  if (c.m_lineBundleMax == 0) return;
  imageformat format{};
  get_device_pixelformat(format).ignore();  // an unknown format sizes rows as the sensor's
  const int64_t row = imageformat_transfer_rowbytes(format, c.m_sensorWidth);
  // The grabber receives four 32-bit values in this order and may change them in place, so the
  // order and the size of 16 bytes are part of the exchange.
  struct {
    int32_t min, max, step, rowBytes;
  } layout{c.m_lineBundleMin, c.m_lineBundleMax, c.m_lineBundleStep, saturated_int(row)};
  static_assert(sizeof layout == 16);
  // A grabber that does not take part leaves all values 0, which switches line bundles off and
  // also ends the function at the row size test below.
  if (!m_grabber->getblock_item2002042(&layout)) layout = {};
  c.m_lineBundleMin = layout.min;
  c.m_lineBundleMax = layout.max;
  c.m_lineBundleStep = layout.step;
  int32_t header = 0;
  if (get_frameheader_bytes(header, false).failed() || header <= 0 || layout.rowBytes <= 0) return;
  // Rounds up, so a partly filled row counts as whole: a header of 5000 bytes on rows of 4096
  // takes 2. With a step of 4 and a maximum of 2048, the largest bundle becomes 2040.
  const int64_t header_rows = (int64_t{header} + layout.rowBytes - 1) / layout.rowBytes;
  c.m_lineBundleMax = saturated_int(c.m_lineBundleMax - header_rows * c.m_lineBundleStep);
}

void viewvexa::apply_capability_options() {
  vexa_camstate& c = m_camstate;
  // Takes back the emulation that carry_options may have switched on, if the model's view does not
  // handle internal triggers. This has to wait for the setup, which fills in the view flags.
  if (!c.m_viewFlags.has(view_option::internal_trigger_handling)) c.m_capFlags.clear(capability::emulation_thread);
  if (c.m_viewFlags.has(view_option::line_rate_mode)) c.m_capFlags.set(capability::line_rate_camera);
  if (c.m_setupOptionBits.has(setup_option::preset_grabber_1181))
    m_grabber->set_item1001181(k_subarrayItemValue).ignore();
  if (c.m_calibOptionBits.has(calib_option::device_frame_switch)) m_settings.deviceFrameSwitch = true;
}

// Looks for one key in the command line text. The first entry with that key settles the matter, so
// later repeats are not read even when the first holds another value.
void viewvexa::apply_cmdline_options() {
  keyvaluelist items;
  items.parse(text_of(m_options.m_cmdline, sizeof m_options.m_cmdline));
  for (int32_t i = 0; i < items.count(); ++i) {
    if (!items.has_key(i, k_primaryBufferKey)) continue;
    const std::optional<std::string_view> mode = items.value_at(i);
    if (mode && platform::equal_nocase(*mode, k_interlock) &&
        (m_channelInfo.features & k_channelInterlockBuffers) != 0) {
      m_vexaFlags.set(vexa_driver_flag::primary_buffer_interlock);
    }
    return;
  }
}

// Later lines override earlier ones. The model gives the starting value, a command-attribute
// channel or a negative option sets it to 0, and a positive option or a separate port brings back
// the full choice whatever was decided before.
void viewvexa::choose_orientation_support() {
  int32_t support = orientation_support_of(m_modelText);
  if ((m_channelInfo.features & k_channelTopByte) == k_channelCmdAttr) support = 0;
  if (m_options.m_enableRotate < 0) support = 0;
  if (m_options.m_enableRotate > 0 || m_settings.grabberSerialSeparate) support = k_quarterTurns;
  m_orientationSupport = support;
}

}  // namespace zyra

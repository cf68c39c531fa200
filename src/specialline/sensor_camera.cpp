/*
 * Drives a camera by short text commands whose start values depend on the sensor code.
 * build_commands picks the sensor's row and creates the command objects; init_camera dereferences
 * them, so it has to come second. It queries ranges, binds commands to view properties and sends
 * the start values. After that a property write arrives at a static setter, which casts back to
 * camera_dept41 and mostly sends through the view. In the other direction execute_command asks the
 * camera and parses the answer into the command, and get_region, get_region_limits and
 * get_pixelformat answer from those held values.
 */
#include "specialline/sensor_camera.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/time.h"
#include "specialline/sensor_view.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/command_retry.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr std::size_t k_reply_room = 64;
constexpr double k_ms_per_second = 1000.0;

// The sensors this camera may report and the start values each implies.
constexpr std::array<sensor_row, 4> k_sensors{{
    {.code = "V50216",
     .ssp = 6,
     .clk = 30000000,
     .ash = 'R',
     .aet = 0.01409,
     .ceg = 0,
     .ceo = 5,
     .sho = 0,
     .shw = 672,
     .svo = 0,
     .svw = 512,
     .ads = 12},
    {.code = "V50217",
     .ssp = 5,
     .clk = 25000000,
     .ash = 'G',
     .aet = 0.003081,
     .ceg = 7,
     .ceo = 8,
     .sho = 2,
     .shw = 320,
     .svo = 2,
     .svw = 240,
     .ads = 12},
    {.code = "V50218",
     .ssp = 6,
     .clk = 30000000,
     .ash = 'R',
     .aet = 0.013381,
     .ceg = 0,
     .ceo = 5,
     .sho = 5,
     .shw = 659,
     .svo = 5,
     .svw = 494,
     .ads = 12},
    {.code = "V50219",
     .ssp = 0,
     .clk = 5000000,
     .ash = 'G',
     .aet = 0.00272,
     .ceg = 0,
     .ceo = std::nullopt,
     .sho = 0,
     .shw = 31,
     .svo = 0,
     .svw = 31,
     .ads = 12},
}};

// Letters and the property values they stand for.
constexpr std::array<cmdcharvalue, 2> k_subarray_letters{{{'N', propvalue::off_on::off}, {'A', propvalue::off_on::on}}};
constexpr std::array<cmdcharvalue, 2> k_source_letters{
    {{'N', propvalue::trigger_source::internal}, {'E', propvalue::trigger_source::external}}};
// A letter has meaning only within its command: E is edge here but external in the source table
// above.
constexpr std::array<cmdcharvalue, 2> k_active_letters{
    {{'E', propvalue::trigger_active::edge}, {'L', propvalue::trigger_active::level}}};
constexpr std::array<cmdcharvalue, 2> k_shutter_letters{
    {{'G', propvalue::shutter_mode::global}, {'R', propvalue::shutter_mode::rolling}}};
constexpr std::array<cmdcharvalue, 2> k_polarity_letters{
    {{'N', propvalue::trigger_polarity::negative}, {'P', propvalue::trigger_polarity::positive}}};

// Serves three commands: N is subarray off for SMD, internal source for AMD and negative polarity
// for ATP.
constexpr char k_letter_off = 'N';
constexpr char k_letter_subarray_on = 'A';
// Also used for EMD, where the same letter means edge.
constexpr char k_letter_external = 'E';
constexpr char k_letter_level = 'L';
constexpr char k_letter_positive = 'P';
constexpr char k_letter_global = 'G';
constexpr char k_letter_rolling = 'R';
constexpr char k_letter_stop = 'S';
constexpr char k_letter_run = 'I';

// The real exposure range of the camera's line clock.
constexpr double k_rat_min = 4e-6;
constexpr double k_rat_max = 5.419756;
constexpr double k_rat_step = 1e-6;
// The range has to cover each clk in k_sensors: 5000000 for V50219 up to 30000000 for V50216 and
// V50218. A new row outside it needs these bounds moved too.
constexpr int32_t k_clk_min = 5000000;
constexpr int32_t k_clk_max = 30000000;
constexpr int32_t k_bits_10 = 10;
constexpr int32_t k_bits_12 = 12;
constexpr int32_t k_bits_16 = 16;

constexpr int32_t k_version_length = 16;

// The initial state words of the table: most commands carry the two capture-access marks, the
// geometry ones the device mark.
constexpr flags<cmd_state> k_state_access = cmd_state::initial_mark_b | cmd_state::initial_mark_c;
constexpr flags<cmd_state> k_state_device = cmd_state::initial_mark_a;
constexpr flags<cmd_state> k_readwrite = cmd_state::readable | cmd_state::writable;

// The feature groups each command dirties when it is sent.
constexpr flags<prop_group> k_depth_changes =
    prop_group::data_reduction | prop_group::image_format | prop_group::output_data;
constexpr flags<prop_group> k_speed_changes =
    prop_group::timing | prop_group::image_format | prop_group::readout_speed | prop_group::exposure;
// Sent with the window sizes, the binning and the subarray mode, so a change of image size also
// refreshes timing and exposure.
constexpr flags<prop_group> k_geometry_changes =
    prop_group::timing | prop_group::image_format | prop_group::subarray | prop_group::exposure;
constexpr flags<prop_group> k_gain_changes = prop_group::contrast_gain;
// A position moves the window without resizing it, so the subarray group alone is dirtied.
constexpr flags<prop_group> k_position_changes = prop_group::subarray;
constexpr flags<prop_group> k_line_changes = prop_group::timing | prop_group::exposure;
constexpr flags<prop_group> k_trigger_changes = prop_group::trigger;
constexpr flags<prop_group> k_exposure_changes = prop_group::exposure;

// Builds a command and sets its state and dialect before anyone else sees it. The remaining
// arguments go to the command's constructor: its mnemonic, the groups it dirties and, where
// needed, a length or the letters.
template <typename Command, typename... Args>
std::unique_ptr<Command> make(flags<cmd_state> state, range_dialect dialect, Args&&... args) {
  auto cmd = std::make_unique<Command>(std::forward<Args>(args)...);
  cmd->m_state = state;
  cmd->m_dialect = dialect;
  return cmd;
}

// An unchecked cast: the setters using it may be bound only to properties of a camera_dept41.
camera_dept41& dept41(camera_base& camera) { return static_cast<camera_dept41&>(camera); }

}  // namespace

camera_base::camera_base(std::string_view model) {
  // Copies at most one character less than the array holds, so a long model is cut and the last
  // place is left for the terminator.
  std::copy_n(model.begin(), std::min(model.size(), m_modelText.size() - 1), m_modelText.begin());
}

result camera_base::update_imageformat_group(result running, flags<prop_group> values, flags<prop_group> attributes) {
  return m_view->update_image_group(running, values, attributes);
}

// Asks the camera for one command's value and stores the parsed answer in the command. The
// exchange and the check are handed to command_retry as a pair, with the command's own retry count
// as the number of attempts.
result camera_base::execute_command(command& cmd) {
  const std::string query = cmd.format_query();
  // Shared by both lambdas: exchange fills it and check parses it, so it has to outlive the whole
  // retry.
  std::array<char, k_reply_room> reply{};
  result length;
  const auto exchange = [&]() -> result {
    length = m_view->exchange(query, reply);
    return length;
  };
  const auto check = [&]() -> result { return cmd.parse_value(reply.data()); };
  ZYRA_TRY(command_retry({.attempts = cmd.m_retryCount,
                          .otherErrors = other_transport_error::costs_attempt,
                          .pause = [](int64_t ms) { platform::sleep_ms(static_cast<uint32_t>(ms)); }},
                         exchange, check));
  // Reached only after an accepted answer, so a failed command keeps its earlier time. The
  // division is done in doubles to keep fractions of a second: 5000000 ticks at 10000000 per
  // second give 500 ms, where whole numbers would give 0.
  cmd.m_lastAnswerMs = static_cast<int64_t>(static_cast<double>(platform::performance_counter()) /
                                            static_cast<double>(platform::performance_frequency()) * k_ms_per_second);
  return ZYRA_OK;
}

// Binds a number without a setter, so the property shows the command's value. It is for values the
// host does not choose, here the bit depth and the binning.
result camera_base::bind_long_property(uint32_t index, cmd_long& cmd) {
  ZYRA_TRY(m_view->update_property_attribute(index, cmd, nullptr));
  ZYRA_TRY(m_view->update_property_from_long(index, cmd));
  // Puts the number straight into the property, unlike bind_char_property, which goes through the
  // view's set_propertyvalue.
  m_view->property_at(index).set_value(cmd.get_adjustedvalue());
  return ZYRA_OK;
}

// Binds a letter command and then writes its default through the view as a property value. The
// command's default therefore has to be set before the call.
result camera_base::bind_char_property(uint32_t index, cmd_char& cmd, std::span<const cmdcharvalue> table,
                                       property_setter setter) {
  ZYRA_TRY(m_view->update_property_attribute(index, cmd, setter));
  ZYRA_TRY(m_view->update_property_from_char(index, cmd, table));
  // Translates the default letter into its property value, for example R in the shutter table into
  // rolling. A letter that no row holds leaves 0.
  double value = 0;
  for (const cmdcharvalue& row : table)
    if (row.letter == cmd.get_default()) value = row.value;
  return m_view->set_propertyvalue(&m_view->property_at(index), 0, value);
}

// ---- The commands of a sensor ----

bool camera_dept41::build_commands(std::string_view sensorCode) {
  // An unknown code returns false before any command is created, so init_camera must not be called
  // after that.
  const auto row = std::ranges::find_if(k_sensors, [&](const sensor_row& r) { return sensorCode == r.code; });
  if (row == k_sensors.end()) return false;
  // Points into the constant table, which lives as long as the program; nothing is owned or freed.
  m_sensor = &*row;
  m_cmdVER = make<cmd_text>(k_state_access, range_dialect::none, "VER", no_groups, k_version_length);
  m_cmdADS = make<cmd_long>(k_state_access, range_dialect::percent, "ADS", k_depth_changes);
  m_cmdSSP = make<cmd_long>(k_state_device, range_dialect::percent, "SSP", k_speed_changes);
  m_cmdCLK = make<cmd_long>(k_state_access, range_dialect::none, "CLK", no_groups);
  m_cmdSPX = make<cmd_long>(k_state_device, range_dialect::none, "SPX", k_geometry_changes);
  m_cmdCEG = make<cmd_long>(k_state_access, range_dialect::percent, "CEG", k_gain_changes);
  // V50219 has no ceo value, so for it this pointer stays null and each use has to allow for that.
  if (m_sensor->ceo) m_cmdCEO = make<cmd_long>(k_state_access, range_dialect::percent, "CEO", k_gain_changes);
  m_cmdSHO = make<cmd_long>(k_state_device, range_dialect::percent, "SHO", k_position_changes);
  m_cmdSHW = make<cmd_long>(k_state_device, range_dialect::percent, "SHW", k_geometry_changes);
  m_cmdSVO = make<cmd_long>(k_state_device, range_dialect::percent, "SVO", k_position_changes);
  m_cmdSVW = make<cmd_long>(k_state_device, range_dialect::percent, "SVW", k_geometry_changes);
  m_cmdHLN = make<cmd_long>(k_state_access, range_dialect::none, "HLN", k_line_changes);
  m_cmdFLN = make<cmd_long>(k_state_access, range_dialect::none, "FLN", no_groups);
  m_cmdNBL = make<cmd_long>(k_state_access, range_dialect::none, "NBL", no_groups);
  m_cmdACT = make<cmd_char>(k_state_access, range_dialect::none, "ACT", no_groups);
  // The last argument lists the letters the command knows; init_region and init_trigger pass this
  // list on to allow.
  m_cmdSMD = make<cmd_char_map>(k_state_device, range_dialect::none, "SMD", k_geometry_changes, "NA");
  m_cmdAMD = make<cmd_char_map>(k_state_access, range_dialect::none, "AMD", k_trigger_changes, "NE");
  m_cmdEMD = make<cmd_char_map>(k_state_access, range_dialect::none, "EMD", k_trigger_changes, "EL");
  m_cmdASH = make<cmd_char_map>(k_state_access, range_dialect::none, "ASH", k_exposure_changes, "GR");
  m_cmdATP = make<cmd_char_map>(k_state_access, range_dialect::none, "ATP", k_trigger_changes, "NP");
  m_cmdAET = make<cmd_real>(k_state_access, range_dialect::percent, "AET", k_exposure_changes);
  m_cmdRAT = make<cmd_real>(k_state_access, range_dialect::none, "RAT", no_groups);
  return true;
}

// Sends a command's default in the form its type needs. A command without the fixed_default
// option, or of a type not listed here, is left alone and counts as success. The letter maps are
// taken by the cmd_char branch.
result camera_dept41::send_default(command& cmd) {
  if (!cmd.m_options.has(cmd_option::fixed_default)) return ZYRA_OK;
  if (auto* number = dynamic_cast<cmd_long*>(&cmd)) return m_view->set_long_command(*number, number->get_default());
  if (auto* letter = dynamic_cast<cmd_char*>(&cmd)) return m_view->set_char_command(*letter, letter->get_default());
  if (auto* real = dynamic_cast<cmd_real*>(&cmd)) return m_view->set_real_command(*real, real->get_default());
  return ZYRA_OK;
}

// Sets up attribute and range first, then writes the default through the property. The write comes
// last because it may run the setter, which works on the prepared command.
result camera_dept41::bind_long_with_setter(uint32_t index, cmd_long& cmd, property_setter setter) {
  ZYRA_TRY(m_view->update_property_attribute(index, cmd, setter));
  ZYRA_TRY(m_view->update_property_from_long(index, cmd));
  return m_view->set_propertyvalue(&m_view->property_at(index), 0, cmd.get_default());
}

// A range query that failed still lets its step run: only a result of 0 skips it.
bool camera_dept41::ranged(command& cmd) { return m_view->query_command_range(cmd).code() != 0; }

// Opens a letter command for reading and writing and names the letters it may take. The fallback
// becomes the default only when none is set, so an earlier default survives.
void camera_dept41::allow(cmd_char& cmd, char fallback, std::string_view letters) {
  cmd.m_state |= k_readwrite;
  if (cmd.get_default() == 0) cmd.set_default(fallback);
  cmd.allow_letters(letters);
}

// The trigger is set up before the readout because set_readout_speed looks at AMD to decide
// whether to read the exposure back. Most steps are optional and their failures are dropped; the
// region's result alone decides what is returned.
result camera_dept41::init_camera() {
  if (execute_command(*m_cmdVER).succeeded()) {
    // Cleared before copying, and the copy stops one short of the end, so the text stays
    // terminated even when a shorter version replaces a longer one.
    m_versionText.fill('\0');
    const std::string& version = m_cmdVER->get_value();
    std::copy_n(version.begin(), std::min(version.size(), m_versionText.size() - 1), m_versionText.begin());
  }
  if (ranged(*m_cmdADS)) {
    // Bound once the sensor's depth went out, so that BIT PER CHANNEL shows the depth the camera
    // sends and not the command's empty value before it.
    m_cmdADS->set_default(m_sensor->ads);
    send_default(*m_cmdADS).ignore();
    bind_long_property(prop_index::bit_per_channel, *m_cmdADS).ignore();  // the depth is the camera's
  }
  init_trigger();
  init_readout_and_gain();
  // Kept until the end, so a region failure does not stop the polarity, shutter, exposure and
  // capture setup below.
  const result region = init_region();
  allow(*m_cmdATP, k_letter_off, "N");
  bind_char_property(prop_index::trigger_polarity, *m_cmdATP, k_polarity_letters, set_trigger_polarity).ignore();
  allow(*m_cmdASH, k_letter_global, m_cmdASH->letters());
  // Replaces the fallback given above with the sensor's own mode, and has to come before the
  // binding, which writes the default to the property. V50216 starts with R, V50217 with G.
  m_cmdASH->set_default(m_sensor->ash);
  bind_char_property(prop_index::shutter_mode, *m_cmdASH, k_shutter_letters, set_shutter_mode).ignore();
  init_exposure();
  // Sends S as the default, so the camera is told to stop before the first capture;
  // on_capture_start later sends I.
  allow(*m_cmdACT, k_letter_stop, "SI");
  send_default(*m_cmdACT).ignore();
  return region;
}

void camera_dept41::init_trigger() {
  allow(*m_cmdAMD, k_letter_off, m_cmdAMD->letters().substr(0, 2));
  bind_char_property(prop_index::trigger_source, *m_cmdAMD, k_source_letters, set_trigger_source).ignore();
  send_default(*m_cmdAMD).ignore();
  allow(*m_cmdEMD, k_letter_external, "E");
  // The accept setter sends nothing, so writing TRIGGER ACTIVE succeeds without any traffic.
  bind_char_property(prop_index::trigger_active, *m_cmdEMD, k_active_letters, accept).ignore();
}

void camera_dept41::init_readout_and_gain() {
  // RAT and CLK get their state and range first, because binding SSP below can run
  // set_readout_speed, which queries CLK and, with an internal trigger, RAT.
  m_cmdRAT->m_state |= k_readwrite;
  m_cmdRAT->set_range(k_rat_min, k_rat_max, k_rat_step);
  m_cmdCLK->m_state |= k_readwrite;
  m_cmdCLK->set_range(k_clk_min, k_clk_max, 1, k_clk_min);
  m_cmdCLK->set_default(m_sensor->clk);
  if (ranged(*m_cmdSSP)) {
    // Set before the binding, which writes this default through the property to set_readout_speed.
    m_cmdSSP->set_default(m_sensor->ssp);
    bind_long_with_setter(prop_index::readout_speed, *m_cmdSSP, set_readout_speed).ignore();
  }
  if (ranged(*m_cmdCEG)) {
    bind_long_with_setter(prop_index::contrast_gain, *m_cmdCEG, set_gain).ignore();
    m_cmdCEG->set_default(m_sensor->ceg);
    send_default(*m_cmdCEG).ignore();
  }
  // The null test has to stand first: for a sensor without ceo there is no command to query, and
  // the offset property stays unbound.
  if (m_cmdCEO && ranged(*m_cmdCEO)) {
    bind_long_with_setter(prop_index::contrast_offset, *m_cmdCEO, set_offset).ignore();
    if (m_sensor->ceo) {
      m_cmdCEO->set_default(*m_sensor->ceo);
      send_default(*m_cmdCEO).ignore();
    }
  }
  // Binning is the constant 1: the value is stored locally and the writable mark removed before
  // the binding, so the property takes its attribute from a read-only command.
  m_cmdSPX->set_values({1});
  m_cmdSPX->store_value(1);
  m_cmdSPX->m_state.clear(cmd_state::writable);
  bind_long_property(prop_index::binning, *m_cmdSPX).ignore();
}

result camera_dept41::init_region() {
  allow(*m_cmdSMD, k_letter_off, m_cmdSMD->letters());
  bind_char_property(prop_index::subarray_mode, *m_cmdSMD, k_subarray_letters, set_subarray_mode).ignore();
  execute_command(*m_cmdSMD).ignore();  // the letter set stands
  // Sets up one direction of the window. Position and size go together: if either range query
  // reports nothing, neither is bound and neither gets the sensor's start value.
  const auto axis = [this](cmd_long& position, cmd_long& size, int32_t start, int32_t length, uint32_t positionIndex,
                           uint32_t sizeIndex, property_setter setPosition, property_setter setSize) {
    if (!(ranged(position) && ranged(size))) return;
    position.set_default(start);
    size.set_default(length);
    bind_long_with_setter(positionIndex, position, setPosition).ignore();
    bind_long_with_setter(sizeIndex, size, setSize).ignore();
    // Reads back what the camera holds now, so that set_region below compares the start window
    // with real old values.
    execute_command(position).ignore();
    execute_command(size).ignore();
  };
  axis(*m_cmdSHO, *m_cmdSHW, m_sensor->sho, m_sensor->shw, prop_index::subarray_hpos, prop_index::subarray_hsize,
       set_subarray_hpos, set_subarray_hsize);
  axis(*m_cmdSVO, *m_cmdSVW, m_sensor->svo, m_sensor->svw, prop_index::subarray_vpos, prop_index::subarray_vsize,
       set_subarray_vpos, set_subarray_vsize);
  // Sends the start window directly through set_region, which does not hold values back while the
  // subarray is off as set_region_value does.
  const result region =
      set_region(m_cmdSHO->get_default(), m_cmdSHW->get_default(), m_cmdSVO->get_default(), m_cmdSVW->get_default());
  // The mode follows the window, the same order set_subarray_mode keeps when switching on.
  send_default(*m_cmdSMD).ignore();
  return region;
}

void camera_dept41::init_exposure() {
  // Without a usable range the exposure property is left unbound and no start value is sent.
  if (!ranged(*m_cmdAET)) return;
  m_cmdAET->m_state |= k_readwrite;
  m_cmdAET->set_default(m_sensor->aet);
  zyra_property& exposure = m_view->property_at(prop_index::exposure_time);
  if (m_view->update_property_attribute(prop_index::exposure_time, *m_cmdAET, set_exposure).succeeded()) {
    const cmd_real::range range = m_cmdAET->get_range();
    exposure.set_range(range.min, range.max, range.step);
    exposure.set_default(m_cmdAET->get_default());
    m_view->set_propertyvalue(&exposure, 0, m_cmdAET->get_default()).ignore();  // the setter sends it
  }
  // Also covers the case where the property could not be bound, so the sensor's exposure goes out
  // either way.
  send_default(*m_cmdAET).ignore();
}

// ---- Answers ----

bool camera_dept41::supports_edge_trigger() {
  // Needs two letters: E of AMD for an external source and E of EMD for edge. The same constant
  // stands for both.
  return m_cmdAMD->is_allowed(k_letter_external) && m_cmdEMD->is_allowed(k_letter_external);
}

bool camera_dept41::supports_level_trigger() {
  return m_cmdAMD->is_allowed(k_letter_external) && m_cmdEMD->is_allowed(k_letter_level);
}

imageformat camera_dept41::get_pixelformat() {
  const int32_t depth = m_cmdADS->get_adjustedvalue();
  // Depths of 10 and 12 have their own code; anything else, such as 8 or 14, is reported as 16.
  const int32_t bits = depth == k_bits_10 || depth == k_bits_12 ? depth : k_bits_16;
  return {.flags = 0, .code = static_cast<uint32_t>(bits)};
}

bool camera_dept41::subarray_off() const { return m_cmdSMD->get_effectivevalue() == k_letter_off; }

camera_region camera_dept41::get_region() {
  // With the subarray off the window starts at 0,0 and takes the effective sizes; the held
  // positions and sizes do not count until the mode goes on.
  if (subarray_off())
    return {.x = 0, .y = 0, .width = m_cmdSHW->effective_value(), .height = m_cmdSVW->effective_value()};
  return {.x = m_cmdSHO->get_adjustedvalue(),
          .y = m_cmdSVO->get_adjustedvalue(),
          .width = m_cmdSHW->get_adjustedvalue(),
          .height = m_cmdSVW->get_adjustedvalue()};
}

subarraylimits camera_dept41::get_region_limits() {
  subarraylimits limits{};
  // Minimum and maximum are both the effective size with step 0, and the positions keep their
  // zeros, so the limits describe one fixed window.
  if (subarray_off()) {
    const int32_t width = m_cmdSHW->effective_value();
    const int32_t height = m_cmdSVW->effective_value();
    limits.h_size = {.min = width, .max = width, .step = 0};
    limits.v_size = {.min = height, .max = height, .step = 0};
    return limits;
  }
  const auto axis = [](const cmd_long& cmd) {
    const std::optional<cmd_long::range> range = cmd.get_range();
    // A command without a range gives limits that are all 0.
    return range ? int_limits{.min = range->min, .max = range->max, .step = range->step} : int_limits{};
  };
  limits.h_position = axis(*m_cmdSHO);
  limits.v_position = axis(*m_cmdSVO);
  limits.h_size = axis(*m_cmdSHW);
  limits.v_size = axis(*m_cmdSVW);
  return limits;
}

result camera_dept41::on_capture_start() { return m_view->set_char_command(*m_cmdACT, k_letter_run); }
result camera_dept41::on_capture_stop() { return m_view->set_char_command(*m_cmdACT, k_letter_stop); }

// Writes the horizontal pair and then the vertical one. A horizontal failure returns at once, so
// the vertical pair keeps its old values.
result camera_dept41::set_region(int32_t hpos, int32_t hsize, int32_t vpos, int32_t vsize) {
  const auto axis = [this](cmd_long& position, cmd_long& size, int32_t pos, int32_t length) -> result {
    // The old values go along with the new ones so that write_window_pair can leave out a value
    // that has not changed.
    const window_pair pair{
        .start = pos, .length = length, .oldStart = position.get_value(), .oldLength = size.get_value()};
    return write_window_pair(
        pair, pair_sends::changed_only, [&](int32_t value) { return m_view->set_long_command(position, value); },
        [&](int32_t value) { return m_view->set_long_command(size, value); });
  };
  ZYRA_TRY(axis(*m_cmdSHO, *m_cmdSHW, hpos, hsize));
  return axis(*m_cmdSVO, *m_cmdSVW, vpos, vsize);
}

// ---- Setters ----

result camera_dept41::set_readout_speed(camera_base& camera, zyra_property&, double value) {
  camera_dept41& c = dept41(camera);
  // The speed has to go out first, since the clock and exposure are then read back as the camera
  // holds them under the new speed.
  ZYRA_TRY(c.m_view->set_long_command(*c.m_cmdSSP, static_cast<int32_t>(value)));
  ZYRA_TRY(c.execute_command(*c.m_cmdCLK));
  // With an internal source the exposure property is updated to the camera's RAT answer; with an
  // external one it keeps its value.
  if (c.m_cmdAMD->get_effectivevalue() == k_letter_off) {
    ZYRA_TRY(c.execute_command(*c.m_cmdRAT));
    c.m_view->property_at(prop_index::exposure_time).set_value(c.m_cmdRAT->get_value());
  }
  return ZYRA_OK;
}

result camera_dept41::set_gain(camera_base& camera, zyra_property&, double value) {
  camera_dept41& c = dept41(camera);
  return c.m_view->set_long_command(*c.m_cmdCEG, static_cast<int32_t>(value));
}

result camera_dept41::set_offset(camera_base& camera, zyra_property&, double value) {
  camera_dept41& c = dept41(camera);
  // Dereferences CEO without a test; this setter is bound only in init_readout_and_gain, after the
  // command was found to exist.
  return c.m_view->set_long_command(*c.m_cmdCEO, static_cast<int32_t>(value));
}

// Shared by the four window setters. cmd is the one being changed and is also passed as position
// or size, so isPosition tells which partner to add for the end of the window.
result camera_dept41::set_region_value(cmd_long& cmd, cmd_long& position, cmd_long& size, bool isPosition,
                                       int32_t value) {
  // A command already marked dirty skips this hold and is checked and sent even while the subarray
  // is off.
  if (!cmd.m_state.has(cmd_state::dirty) && subarray_off()) {
    // The region waits until SUBARRAY MODE goes ON.
    cmd.set_pending(value);
    return ZYRA_OK;
  }
  // Added in 64 bits so that a huge value cannot wrap past the check. With a size maximum of 640
  // and a position of 200, a size of 440 ends at 640 and passes, while 441 is refused.
  const int64_t end =
      isPosition ? int64_t{value} + size.get_adjustedvalue() : int64_t{value} + position.get_adjustedvalue();
  const std::optional<cmd_long::range> range = size.get_range();
  if (range && end > range->max) return ZYRAERR_INVALIDSUBARRAY;
  return m_view->set_long_command(cmd, value);
}

result camera_dept41::set_subarray_hpos(camera_base& camera, zyra_property&, double value) {
  camera_dept41& c = dept41(camera);
  return c.set_region_value(*c.m_cmdSHO, *c.m_cmdSHO, *c.m_cmdSHW, true, static_cast<int32_t>(value));
}
result camera_dept41::set_subarray_hsize(camera_base& camera, zyra_property&, double value) {
  camera_dept41& c = dept41(camera);
  return c.set_region_value(*c.m_cmdSHW, *c.m_cmdSHO, *c.m_cmdSHW, false, static_cast<int32_t>(value));
}
result camera_dept41::set_subarray_vpos(camera_base& camera, zyra_property&, double value) {
  camera_dept41& c = dept41(camera);
  return c.set_region_value(*c.m_cmdSVO, *c.m_cmdSVO, *c.m_cmdSVW, true, static_cast<int32_t>(value));
}
result camera_dept41::set_subarray_vsize(camera_base& camera, zyra_property&, double value) {
  camera_dept41& c = dept41(camera);
  return c.set_region_value(*c.m_cmdSVW, *c.m_cmdSVO, *c.m_cmdSVW, false, static_cast<int32_t>(value));
}

result camera_dept41::set_subarray_mode(camera_base& camera, zyra_property&, double value) {
  camera_dept41& c = dept41(camera);
  const auto mode = static_cast<int32_t>(value);
  char letter = 0;
  if (mode == propvalue::off_on::off) {
    letter = k_letter_off;
  } else if (mode == propvalue::off_on::on) {
    // The held window goes out before the mode letter, so the subarray is switched on with its
    // window in place. If the window is refused, the mode stays as it was.
    ZYRA_TRY(c.set_region(c.m_cmdSHO->get_adjustedvalue(), c.m_cmdSHW->get_adjustedvalue(),
                          c.m_cmdSVO->get_adjustedvalue(), c.m_cmdSVW->get_adjustedvalue()));
    letter = k_letter_subarray_on;
  } else {
    return ZYRAERR_INVALIDVALUE;
  }
  return c.m_view->set_char_command(*c.m_cmdSMD, letter);
}

result camera_dept41::set_trigger_source(camera_base& camera, zyra_property&, double value) {
  camera_dept41& c = dept41(camera);
  const auto source = static_cast<int32_t>(value);
  if (source == propvalue::trigger_source::internal) return c.m_view->set_char_command(*c.m_cmdAMD, k_letter_off);
  if (source == propvalue::trigger_source::external) return c.m_view->set_char_command(*c.m_cmdAMD, k_letter_external);
  return ZYRAERR_INVALIDVALUE;
}

// For properties whose value is taken without telling the camera.
result camera_dept41::accept(camera_base&, zyra_property&, double) { return ZYRA_OK; }

result camera_dept41::set_trigger_polarity(camera_base& camera, zyra_property&, double value) {
  camera_dept41& c = dept41(camera);
  const auto polarity = static_cast<int32_t>(value);
  if (polarity == propvalue::trigger_polarity::negative) {
    // The letter is stored in the command and does not go through the view's set_char_command,
    // unlike the trigger source and shutter letters.
    c.m_cmdATP->store_value(k_letter_off);
  } else if (polarity == propvalue::trigger_polarity::positive) {
    c.m_cmdATP->store_value(k_letter_positive);
  } else {
    return ZYRAERR_INVALIDVALUE;
  }
  return ZYRA_OK;
}

result camera_dept41::set_shutter_mode(camera_base& camera, zyra_property&, double value) {
  camera_dept41& c = dept41(camera);
  const auto mode = static_cast<int32_t>(value);
  if (mode == propvalue::shutter_mode::global) return c.m_view->set_char_command(*c.m_cmdASH, k_letter_global);
  if (mode == propvalue::shutter_mode::rolling) return c.m_view->set_char_command(*c.m_cmdASH, k_letter_rolling);
  return ZYRAERR_INVALIDVALUE;
}

result camera_dept41::set_exposure(camera_base& camera, zyra_property&, double value) {
  camera_dept41& c = dept41(camera);
  // The value goes on as a real number, without the cut to a whole number that the other setters
  // make.
  return c.m_view->set_real_command(*c.m_cmdAET, value);
}

}  // namespace zyra

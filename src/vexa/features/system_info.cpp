/*
 * Presents system-level properties to the host: buffers, connection state, detector size, grabber
 * lines, test pattern, time stamp, conversion factor and number of views. update() first decides
 * access and allowed values, then fills in the values, and many value steps test whether a
 * property was made readable or writable before. Lists that depend on fixed abilities are built
 * while the view is opening. set() changes a property together with the camera command or grabber
 * item behind it, and read() serves the connection state alone.
 */
#include "vexa/features/system_info.h"

#include <cmath>
#include <vector>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "frames/image_format.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/shared_commands.h"
#include "vexa/features/subarray_commands.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

namespace pb = propvalue::primary_buffer_mode;
namespace sa = propvalue::system_alive;
namespace oi = propvalue::output_intensity;
namespace tp = propvalue::test_pattern_kind;
namespace tsm = propvalue::time_stamp_mode;
namespace abt = propvalue::attach_buffer_target;
namespace oo = propvalue::off_on;
namespace cm = propvalue::capture_mode;

constexpr flags<prop_attr> k_read = prop_attr::readable;
constexpr flags<prop_attr> k_readWrite = prop_attr::readable | prop_attr::writable;
constexpr flags<prop_attr> k_fixed = prop_attr::readable | prop_attr::not_fixed;
constexpr flags<prop_attr> k_fixedVolatile = k_fixed | prop_attr::is_volatile;
constexpr flags<prop_attr> k_connectedRead = prop_attr::readable | prop_attr::needs_device;
constexpr flags<prop_attr> k_connectedReadWrite = k_readWrite | prop_attr::needs_device;

// The grabber can fill primary buffers itself (channel flag word).
constexpr uint32_t k_channelDirectPrimary = 0x40000000;

constexpr int32_t k_fakeCameraType = 145;
constexpr int32_t k_splitViewType = 126;
constexpr int32_t k_timestampType = 92;
// The camera types that drive the grabber's CC2 line; of them, those that attach every channel.
constexpr int32_t k_cc2Types[] = {82, 84, 85, 86};
// The test is a range from 84 to 86, so of the CC2 types above, 82 is left out.
constexpr int32_t k_everyChannelFirstType = 84;
constexpr int32_t k_everyChannelLastType = 86;

constexpr double k_micrometresPerMetre = 1e6;
constexpr double k_coefficientMax = 255.99;
constexpr double k_coefficientStep = 0.01;
// The low seven bits of the format code are used as a bit count when the offset's range is worked
// out.
constexpr uint32_t k_formatBitsMask = 0x7F;
constexpr int32_t k_twoViews = 2;

// TEST PATTERN KIND and the "TPS" value of each pattern; another kind sends the first pattern.
struct pattern_row {
  int32_t kind;
  int32_t tps;
};
constexpr pattern_row k_patterns[] = {
    {tp::horzgradation, 1}, {tp::vertgradation, 2}, {tp::diagonal, 3}, {tp::frame_count, 4}};
constexpr int32_t k_tpsNormal = 0;

// Needed because the kind property may hold a value outside the table; the first row then gives 1,
// so that switching the pattern on still sends a pattern and not the normal output's 0.
int32_t tps_of_kind(int32_t kind) {
  for (const pattern_row& row : k_patterns) {
    if (row.kind == kind) return row.tps;
  }
  return k_patterns[0].tps;
}

// 'F' stands for no stamp and 'O' for one written over the image line; the same table serves the
// offered list and the sending of a choice.
constexpr cmdcharvalue k_lixTable[] = {{'F', tsm::none}, {'O', tsm::line_overwrite_left}};

bool is_cc2_type(int32_t type) {
  for (int32_t each : k_cc2Types) {
    if (each == type) return true;
  }
  return false;
}

// The grabber answers whether it accepts a value of its CC2 item.
bool grabber_accepts_cc2(grabbase3* grabber, int32_t value) {
  return grabber != nullptr && grabber->op4_item10010d3(value).succeeded();
}

// The grabber's attach-buffer target count; a failed read counts as one target.
int32_t target_count(grabbase3* grabber) {
  int32_t count = 1;
  if (grabber == nullptr || grabber->get_item1001331(&count).failed()) return 1;
  return count;
}

}  // namespace

// Both sides have to agree: the driver must have the interlock flag and the grabber channel must
// report that it can fill primary buffers.
bool system_group::primary_direct_possible() const {
  return m_context.facts.driver_flags().has(vexa_driver_flag::primary_buffer_interlock) &&
         (m_context.view.m_channelInfo.flags & k_channelDirectPrimary) != 0;
}

result system_group::update(const group_changes& changes) {
  const bool opening = m_context.view.m_opening;
  if (!changes.attributes.none()) {
    // These three depend on what the camera and driver are, not on a setting, so they are worked
    // out once as the view opens.
    if (opening) {
      offer_primary_buffer();
      offer_system_alive();
      offer_detector_size();
    }
    // These run on every attribute update, because capture mode, test output, readout letters or a
    // reread mark can change them later. Several of them still keep an opening-only part inside.
    update_primary_effective();
    offer_grabber_lines();
    offer_test_pattern();
    offer_time_stamp();
    offer_conversion_factor();
    if (opening) offer_number_of_view();
  }
  if (!changes.values.none()) {
    // Initial values go first, so that the steps below can replace them with what the camera and
    // grabber report.
    if (opening) update_initial_values();
    update_target_count();
    zyra_property& stamp = property(prop_index::time_stamp_mode);
    if (stamp.is_writable()) {
      // Replaces the initial "none" with the letter the camera holds. A read-only stamp is skipped
      // and keeps its value.
      stamp.set_value(m_context.camera.m_cmdLIX.is_value('O') ? tsm::line_overwrite_left : tsm::none);
    }
    update_conversion_factor();
    update_number_of_view();
  }
  return ZYRA_OK;
}

void system_group::offer_primary_buffer() {
  const int32_t count = m_context.facts.primary_buffer_count();
  std::vector<int32_t> modes{pb::auto_};
  if (primary_direct_possible()) modes.push_back(pb::direct);
  if (count > 0) modes.push_back(pb::user_set);
  // With automatic as the sole mode there is no choice to offer, so the property keeps the
  // attributes it has.
  if (modes.size() < 2) return;
  zyra_property& mode = property(prop_index::primary_buffer_mode);
  mode.set_attribute(k_readWrite);
  mode.clear_accessflags();
  mode.set_valuelist(modes);
  // The count is offered along with the user-set mode, which is in the list under the same
  // condition.
  if (count > 0) {
    zyra_property& buffers = property(prop_index::primary_buffer_count);
    buffers.set_attribute(k_readWrite);
    buffers.clear_accessflags();
  }
}

void system_group::offer_system_alive() {
  zyra_property& alive = property(prop_index::system_alive);
  // This type has no connection that could drop: it is online for good and its value is not
  // volatile. For the others the state can change at any time, so it is marked volatile and read()
  // asks for it afresh.
  if (m_context.camera.m_typeCode == k_fakeCameraType) {
    alive.set_attribute(k_fixed);
    alive.set_valuelist(std::vector<int32_t>{sa::online});
  } else {
    alive.set_attribute(k_fixedVolatile);
    alive.set_valuelist(std::vector<int32_t>{sa::offline, sa::online});
  }
  alive.set_default(sa::online);
}

void system_group::offer_detector_size() {
  const vexa_camstate& c = m_context.camera;
  if (c.m_sensorWidth > 0 && c.m_sensorHeight > 0) {
    // The extra columns are part of the sensor's width but are not counted as detector pixels:
    // 2304 columns with 4 extra show as 2300.
    const int32_t width = c.m_sensorWidth - c.m_extraColumns;
    zyra_property& horizontal = property(prop_index::image_detector_pixel_num_horz);
    horizontal.set_attribute(k_fixed);
    // Equal limits and a step of 0 pin the property to this one value.
    horizontal.set_longrange(width, width, 0);
    zyra_property& vertical = property(prop_index::image_detector_pixel_num_vert);
    vertical.set_attribute(k_fixed);
    vertical.set_longrange(c.m_sensorHeight, c.m_sensorHeight, 0);
  }
  if (c.m_cellWidth > 0 && c.m_cellHeight > 0) {
    for (auto [index, metres] : {std::pair{prop_index::image_detector_pixel_width, c.m_cellWidth},
                                 std::pair{prop_index::image_detector_pixel_height, c.m_cellHeight}}) {
      // The camera state holds the cell size in metres and the host sees micrometres: 0.0000065
      // becomes 6.5.
      const double micrometres = metres * k_micrometresPerMetre;
      zyra_property& cell = property(index);
      cell.set_attribute(k_fixed);
      cell.set_range(micrometres, micrometres, 0);
    }
  }
}

// Writes the values that belong to the ranges from offer_detector_size, with the same guards, so
// an unknown size is not shown as zero. The pixel counts get their attribute here as well, which
// makes them readable even when values alone are due.
void system_group::show_detector_size() {
  const vexa_camstate& c = m_context.camera;
  if (c.m_sensorWidth > 0 && c.m_sensorHeight > 0) {
    zyra_property& horizontal = property(prop_index::image_detector_pixel_num_horz);
    horizontal.set_attribute(k_fixed);
    horizontal.set_value(c.m_sensorWidth - c.m_extraColumns);
    zyra_property& vertical = property(prop_index::image_detector_pixel_num_vert);
    vertical.set_attribute(k_fixed);
    vertical.set_value(c.m_sensorHeight);
  }
  if (c.m_cellWidth > 0 && c.m_cellHeight > 0) {
    property(prop_index::image_detector_pixel_width).set_value(c.m_cellWidth * k_micrometresPerMetre);
    property(prop_index::image_detector_pixel_height).set_value(c.m_cellHeight * k_micrometresPerMetre);
  }
}

void system_group::update_primary_effective() {
  zyra_property& mode = property(prop_index::primary_buffer_mode);
  const std::optional<int32_t> capture = readable_int(m_context.properties, prop_index::capture_mode);
  // Without a readable buffer mode or capture mode there is nothing to decide, and the effective
  // state stays as it was.
  if (!mode.is_readable() || !capture) return;
  // A calibration capture chooses its own buffers.
  mode.set_effective(*capture != cm::dark_calibration && *capture != cm::shading_calibration);
}

void system_group::offer_grabber_lines() {
  const int32_t type = m_context.camera.m_typeCode;
  if (!is_cc2_type(type)) return;
  grabbase3* grabber = m_context.view.m_grabber;
  std::vector<int32_t> levels;
  // Each level is tried on the grabber, and the property is offered when both are accepted: a
  // switch with one position would be no use. A missing grabber accepts neither.
  if (grabber_accepts_cc2(grabber, 0)) levels.push_back(oo::off);
  if (grabber_accepts_cc2(grabber, 1)) levels.push_back(oo::on);
  if (levels.size() == 2) {
    zyra_property& cc2 = property(prop_index::cc2_on_framegrabber);
    cc2.set_attribute(k_readWrite);
    cc2.set_valuelist(levels);
  }
  // The attach target and the count per buffer are set up at opening; the CC2 check above runs on
  // every attribute update.
  if (!m_context.view.m_opening) return;
  const int32_t targets = target_count(grabber);
  std::vector<int32_t> choices{abt::each_frame};
  // Attaching every channel makes sense with more than one target, so a type 85 camera on a
  // grabber with one target gets the single choice of each frame.
  if (type >= k_everyChannelFirstType && type <= k_everyChannelLastType && targets > 1) {
    choices.push_back(abt::every_channel);
  }
  zyra_property& target = property(prop_index::attach_buffer_target);
  // With a single choice the property is shown read-only.
  target.set_attribute(choices.size() == 2 ? k_readWrite : k_read);
  target.set_valuelist(choices);
  target.clear_accessflags();
  zyra_property& per_buffer = property(prop_index::number_of_target_per_attachbuffer);
  per_buffer.set_attribute(k_read);
  per_buffer.set_longrange(1, targets, 1);
  per_buffer.set_default(1);
}

void system_group::offer_test_pattern() {
  const cmd_long& tps = m_context.camera.m_cmdTPS;
  if (!tps.is_supported()) return;
  zyra_property& intensity = property(prop_index::output_intensity);
  zyra_property& kind = property(prop_index::test_pattern_kind);
  if (m_context.view.m_opening) {
    intensity.set_attribute(k_connectedReadWrite);
    intensity.clear_accessflags();
    std::vector<int32_t> outputs;
    // Normal output is listed if the camera takes "TPS" 0, while the test pattern is listed for
    // any camera that supports the command.
    if (tps.is_value_allowed(k_tpsNormal)) outputs.push_back(oi::normal);
    outputs.push_back(oi::testpattern);
    intensity.set_valuelist(outputs);
    std::vector<int32_t> kinds;
    for (const pattern_row& row : k_patterns) {
      if (tps.is_value_allowed(row.tps)) kinds.push_back(row.kind);
    }
    kind.set_valuelist(kinds);
    // A single pattern leaves the host nothing to choose, so the kind is read-only;
    // update_initial_values gives it that pattern.
    kind.set_attribute(kinds.size() == 1 ? k_connectedRead : k_connectedReadWrite);
    kind.clear_accessflags();
  }
  // Outside the opening branch on purpose: the kind takes effect while the output shows the test
  // pattern, and that can change at any time.
  kind.set_effective(intensity.get_int() == oi::testpattern);
}

void system_group::offer_time_stamp() {
  const vexa_camstate& c = m_context.camera;
  const cmd_char& lix = c.m_cmdLIX;
  if (!lix.is_readable()) return;
  zyra_property& stamp = property(prop_index::time_stamp_mode);
  const bool line_stamp = c.m_timestampKind == timestamp_kind::lix_time_stamp;
  // When time stamps are not in use, the host sees one read-only mode that tells what the camera
  // does: the overwrite if the letter is not 'F' and the stamp is of the line kind, else none.
  if (!c.m_useTimestamp) {
    stamp.set_attribute(k_read);
    stamp.add_modevalue(lix.get_value() != 'F' && line_stamp ? tsm::line_overwrite_left : tsm::none);
    return;
  }
  if (!line_stamp) return;
  update_property_attribute(stamp, lix);
  update_property_from_char(stamp, lix, k_lixTable);
  const bool on_type = c.m_typeCode == k_timestampType;
  if (c.uses_lineinterval()) {
    stamp.set_effective(true);
  } else if (on_type && letter_is(c.m_cmdAMD, 'I') && letter_is(c.m_cmdSMD, 'N')) {
    // In this combination on type 92 the stamp cannot be chosen, so the list just built from the
    // letters is replaced by the single overwrite mode.
    stamp.set_attribute(k_read);
    stamp.clear_valuelist();
    stamp.add_modevalue(tsm::line_overwrite_left);
  }
  // Has the last word for type 92, also over the `true` set for line-interval cameras above: with
  // "AMD" at 'E' the stamp has no effect.
  if (on_type) stamp.set_effective(!letter_is(c.m_cmdAMD, 'E'));
}

void system_group::offer_conversion_factor() {
  vexa_camstate& c = m_context.camera;
  if (!c.m_cmdECP.is_readable() && !c.m_cmdECP2.is_readable()) return;
  // The factor is asked for at opening and whenever the command is marked for rereading. The mark
  // is cleared even if the query fails, so a camera that refuses is not asked again on every
  // update.
  if (m_context.view.m_opening || c.m_cmdECP.m_state.has(cmd_state::reread)) {
    m_context.commands.query_command(c.m_cmdECP).ignore();  // the factor held stays
    c.m_cmdECP.m_state.clear(cmd_state::reread);
  }
  zyra_property& coefficient = property(prop_index::conversion_factor_coeff);
  coefficient.set_range(0, k_coefficientMax, k_coefficientStep);
  coefficient.set_attribute(k_fixed);
  imageformat format{};
  m_context.view.get_device_pixelformat(format).ignore();
  // The largest pixel value of the format: 16 bits give 2^16 - 1 = 65535. If no format is
  // delivered and the code stays 0, this comes to 0.
  const double largest = std::ldexp(1.0, static_cast<int>(format.code & k_formatBitsMask)) - 1;
  if (c.m_cmdECP2.m_state.has(cmd_state::reread)) {
    m_context.commands.query_command(c.m_cmdECP2).ignore();
    c.m_cmdECP2.m_state.clear(cmd_state::reread);
  }
  zyra_property& offset = property(prop_index::conversion_factor_offset);
  // With "ECP2" the offset is computed by a subtraction and may fall below zero, so the range is
  // opened to both sides.
  offset.set_range(c.m_cmdECP2.is_readable() ? -largest : 0, largest, 1);
  offset.set_attribute(k_fixed);
}

void system_group::offer_number_of_view() {
  const vexa_camstate& c = m_context.camera;
  zyra_property& views = property(prop_index::number_of_view);
  std::optional<int32_t> least;
  // A camera with "SDV" that allows 'W' can show two views. If it also allows 'N' it can go back
  // to one, so the least is 1; without 'N' it is 2 and the range shrinks to 2 alone.
  if (c.m_cmdSDV.is_readable()) {
    if (c.m_cmdAMD.is_allowed('W')) {
      least = c.m_cmdAMD.is_allowed('N') ? 1 : k_twoViews;
    } else if (c.m_optionBits.has(output_option::split_view_possible)) {
      least = 1;
    }
  }
  // The type decides when the commands gave no answer; a camera with no answer at all does not get
  // the property.
  if (!least && c.m_typeCode == k_splitViewType) least = k_twoViews;
  if (!least) return;
  views.set_attribute(k_fixed);
  views.set_longrange(*least, k_twoViews, 1);
  views.set_default(*least);
}

void system_group::update_initial_values() {
  const vexa_camstate& c = m_context.camera;
  // Sets the property alone; nothing is sent to the grabber at this point.
  if (zyra_property& cc2 = property(prop_index::cc2_on_framegrabber); cc2.is_readable()) cc2.set_value(oo::off);
  const int32_t count = m_context.facts.primary_buffer_count();
  if (zyra_property& mode = property(prop_index::primary_buffer_mode); mode.is_readable()) {
    // Follows the offers of offer_primary_buffer: direct where possible, else user-set when the
    // driver names a count, else automatic. The chosen mode is therefore in the list.
    mode.set_value(primary_direct_possible() ? pb::direct : (count > 0 ? pb::user_set : pb::auto_));
    if (count > 0) property(prop_index::primary_buffer_count).set_value(count);
  }
  if (zyra_property& intensity = property(prop_index::output_intensity); intensity.is_writable()) {
    // Any "TPS" value other than 0 means the camera is already sending a pattern.
    intensity.set_value(c.m_cmdTPS.get_adjustedvalue() != k_tpsNormal ? oi::testpattern : oi::normal);
  }
  // The kind starts at the first pattern the camera offers: a camera with one pattern shows its kind
  // read-only, and the host could otherwise never give it one to switch the pattern on with.
  if (zyra_property& kind = property(prop_index::test_pattern_kind); !kind.get_valuelist().empty()) {
    kind.set_value(kind.get_valuelist().front());
  }
  if (zyra_property& stamp = property(prop_index::time_stamp_mode); stamp.is_readable()) stamp.set_value(tsm::none);
  if (zyra_property& target = property(prop_index::attach_buffer_target); target.is_readable()) {
    target.set_value(abt::each_frame);
  }
  if (c.m_typeCode == k_fakeCameraType) property(prop_index::system_alive).set_value(sa::online);
  show_detector_size();
}

void system_group::update_target_count() {
  zyra_property& per_buffer = property(prop_index::number_of_target_per_attachbuffer);
  if (!per_buffer.is_readable()) return;
  int32_t count = 1;
  grabbase3* grabber = m_context.view.m_grabber;
  // The count depends on the pixel format, so it is asked for with each value update. It is put
  // back to 1 on failure, in case the call had changed it.
  if (grabber == nullptr || grabber->exchange_item1001355(&count, m_context.camera.get_pixelformat()).failed()) {
    count = 1;
  }
  per_buffer.set_value(count);
}

void system_group::update_conversion_factor() {
  vexa_camstate& c = m_context.camera;
  zyra_property& offset = property(prop_index::conversion_factor_offset);
  // The offset stands for the pair, as offer_conversion_factor makes both properties readable
  // together.
  if (!offset.is_readable()) return;
  zyra_property& coefficient = property(prop_index::conversion_factor_coeff);
  const std::optional<int32_t> lut = readable_int(m_context.properties, prop_index::intensity_lut_mode);
  // "ECP2" describes the factor behind an active intensity table. With the table at "through", or
  // its mode unreadable, the plain "ECP" below is used.
  if (c.m_cmdECP2.is_readable() && lut && *lut != propvalue::intensity_lut_mode::through) {
    m_context.commands.query_command(c.m_cmdECP2).ignore();  // the values held stay
    const double a = c.m_cmdECP2.get_current(0);
    const double b = c.m_cmdECP2.get_current(1);
    const double divisor = c.m_cmdECP2.get_current(2);
    const double d = c.m_cmdECP2.get_current(3);
    const double e = c.m_cmdECP2.get_current(4);
    // A camera that reports a zero divisor gives no factor; the one shown stays.
    if (b == 0 || divisor == 0 || e == 0) return;
    const double factor = b / divisor;
    coefficient.set_value(factor);
    // With a = 100, b = 1, divisor = 2, d = 10 and e = 1, the factor is 0.5 and the offset 100 -
    // 10 / 0.5 = 80. A b of zero would make the factor zero and this division impossible, which is
    // why it is refused above.
    offset.set_value(a - (d / e) / factor);
    return;
  }
  m_context.commands.query_command(c.m_cmdECP).ignore();
  // One "ECP" answer carries both values: its integer part is the offset and its real part the
  // coefficient.
  double shown_offset = c.m_cmdECP.get_int();
  if (c.m_optionBits.has(output_option::high_contrast_emulation)) {
    // With emulated high contrast the camera's offset is kept aside in m_hcOffset, and the host
    // sees 0 while a contrast mode other than 0 is on.
    c.m_hcOffset = c.m_cmdECP.get_int();
    const std::optional<int32_t> contrast = readable_int(m_context.properties, prop_index::high_contrast_mode);
    if (contrast && *contrast != 0) shown_offset = 0;
  }
  offset.set_value(shown_offset);
  coefficient.set_value(c.m_cmdECP.get_real());
}

void system_group::update_number_of_view() {
  const vexa_camstate& c = m_context.camera;
  zyra_property& views = property(prop_index::number_of_view);
  if (!views.is_readable()) return;
  // Any one sign is enough: the split-view type, "AMD" at 'W', the option bit, or "AMD" at 'D'.
  // That last letter does not count when the area option says it stands for a geometry.
  const bool two = c.m_typeCode == k_splitViewType || letter_is(c.m_cmdAMD, 'W') ||
                   c.m_optionBits.has(output_option::split_view_on) ||
                   (letter_is(c.m_cmdAMD, 'D') && !c.m_areaOptionBits.has(area_option::amd_d_geometry));
  views.set_value(two ? k_twoViews : 1);
}

result system_group::set(zyra_property& target, int32_t /*option*/, double value) {
  ZYRA_TRY(check_set_request(target, value));
  switch (target.get_id()) {
    case prop_id::cc2_on_framegrabber: {
      grabbase3* grabber = m_context.view.m_grabber;
      if (grabber == nullptr) return ZYRAERR_NOCONNECTION;
      // The grabber is asked first, and the property changes when it has accepted; any value other
      // than off is sent as 1.
      ZYRA_TRY(grabber->set_item10010d3(truncated_int(value) == oo::off ? 0 : 1));
      target.set_value(value);
      return ZYRA_OK;
    }
    case prop_id::attach_buffer_target:
      return set_attach_target(target, value);
    case prop_id::primary_buffer_mode:
      // Just remembered here: neither the camera nor the grabber is told.
      target.set_value(value);
      return ZYRA_OK;
    case prop_id::time_stamp_mode:
      return set_char_command_from_property(m_context.sends, target, m_context.camera.m_cmdLIX, value, k_lixTable);
    case prop_id::output_intensity:
      return set_output_intensity(target, value);
    case prop_id::test_pattern_kind:
      return set_test_pattern(target, value);
    default:
      return ZYRAERR_NOTIMPLEMENT;
  }
}

result system_group::set_attach_target(zyra_property& target, double value) {
  if (target.get_value() == value) return ZYRA_OK;
  const double old = target.get_value();
  // The new target must be stored before the call, because update_fullwidth_grabber_item reads it
  // from the property. A refusal puts the old one back, so property and grabber stay in step.
  target.set_value(value);
  const result applied = update_fullwidth_grabber_item(m_context);
  if (applied.failed()) {
    target.set_value(old);
    return applied;
  }
  m_context.changes.raise(prop_group::system, prop_group::subarray);
  return ZYRA_OK;
}

result system_group::set_output_intensity(zyra_property& intensity, double value) {
  if (intensity.get_value() == value) return ZYRA_OK;
  // Normal output sends 0; the test pattern sends the number of the kind now selected, for example
  // 3 for the diagonal. The property follows when the camera has accepted.
  const int32_t tps =
      truncated_int(value) == oi::normal ? k_tpsNormal : tps_of_kind(property(prop_index::test_pattern_kind).get_int());
  const result sent = m_context.commands.set_command_value(m_context.camera.m_cmdTPS, tps);
  if (sent.succeeded()) intensity.set_value(value);
  return sent;
}

result system_group::set_test_pattern(zyra_property& kind, double value) {
  if (kind.get_value() == value) return ZYRA_OK;
  const double old = kind.get_value();
  kind.set_value(value);
  // While the normal output is on, the kind is just remembered; set_output_intensity picks it up
  // when the pattern is switched on. Sending it now would start the pattern unasked.
  if (property(prop_index::output_intensity).get_int() != oi::testpattern) return ZYRA_OK;
  const result sent =
      m_context.commands.set_command_value(m_context.camera.m_cmdTPS, tps_of_kind(truncated_int(value)));
  if (sent.failed()) kind.set_value(old);
  return sent;
}

result system_group::read(zyra_property& alive, int32_t /*option*/) {
  if (alive.get_id() != prop_id::system_alive) return ZYRAERR_NOTIMPLEMENT;
  int32_t state = 0;
  grabbase3* grabber = m_context.view.m_grabber;
  // The grabber's own connection state is preferred; the camera is asked with "VER" when there is
  // no grabber or it cannot tell.
  if (grabber != nullptr && grabber->get_connection_state(&state).succeeded()) {
    alive.set_value(state);
    return ZYRA_OK;
  }
  // A camera that does not answer is offline, which is no failure of the request.
  const result asked = m_context.commands.query_command(m_context.camera.m_cmdVER);
  alive.set_value(asked.succeeded() ? sa::online : sa::offline);
  return asked.succeeded() ? asked : result(ZYRA_OK);
}

}  // namespace zyra

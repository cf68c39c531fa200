/*
 * Carries the host's choices of bit depth, colour type, bit alignment, orientation and frame
 * bundling to the camera, the grabber or the view. output_data_group::set hands a bit depth to one
 * of three paths: kept by the driver, sent with the data reduction switched off around it, or
 * looked up in a table by the identification flags. frame_bundle_writes switches the bundling and
 * then applies the subarray again from the properties. Both classes report through the shared
 * change masks which groups need a refresh.
 */
#include "vexa/features/output_data.h"

#include <vector>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/shared_commands.h"
#include "vexa/features/subarray_commands.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

namespace oo = propvalue::off_on;
namespace al = propvalue::image_bit_depth_alignment;

constexpr int32_t k_eightBits = 8;
constexpr int32_t k_twelveBits = 12;
// BINNING at which a host-kept bit depth reaches "ADS".
constexpr int32_t k_adsBinning = 2;
// The grabber's alignment item: the significant bits low or high in the container.
constexpr int32_t k_alignLow = 1;
constexpr int32_t k_alignHigh = 2;

// The model's bit-depth options in the identification's flag word, in the order they are tested.
enum class depth_option : uint32_t {
  plain_ads = 0x2,                    // "ADS" alone
  packed_then_ads = 0x10000,          // "OMD" 'P', then "ADS" 12
  ads_then_standard = 0x20000,        // "ADS" 12, then "OMD" 'S'
  packed_eight = 0x40000,             // "OMD" 'P', then "ADS" 8
  packed_twelve_for_eight = 0x80000,  // "OMD" 'P', then "ADS" 12, for an 8-bit output
};

// What one bit-depth option sends: an "OMD" letter before or after "ADS" (0 for none).
struct depth_sends {
  depth_option option;
  int32_t omdBefore;
  int32_t ads;
  int32_t omdAfter;
};
// The order of the rows is their priority, because the search stops at the first option found in
// the flags. With flags 0x40002 both packed_eight and plain_ads match, and packed_eight wins:
// "OMD" 'P', then "ADS" 8. plain_ads must stay last, or it would hide the more specific options.
constexpr depth_sends k_eightBitSends[] = {
    {.option = depth_option::packed_eight, .omdBefore = 'P', .ads = k_eightBits, .omdAfter = 0},
    {.option = depth_option::packed_twelve_for_eight, .omdBefore = 'P', .ads = k_twelveBits, .omdAfter = 0},
    {.option = depth_option::plain_ads, .omdBefore = 0, .ads = k_eightBits, .omdAfter = 0},
};
// Used for every requested depth other than 8, and each row sends "ADS" 12. The rows differ in
// whether an "OMD" letter goes before it, after it or not at all.
constexpr depth_sends k_otherBitSends[] = {
    {.option = depth_option::packed_then_ads, .omdBefore = 'P', .ads = k_twelveBits, .omdAfter = 0},
    {.option = depth_option::ads_then_standard, .omdBefore = 0, .ads = k_twelveBits, .omdAfter = 'S'},
    {.option = depth_option::plain_ads, .omdBefore = 0, .ads = k_twelveBits, .omdAfter = 0},
};

const flags<prop_group> k_formatChange = prop_group::image_format | prop_group::output_data;
const flags<prop_group> k_bundleChange =
    prop_group::image_format | prop_group::timing | prop_group::output_data | prop_group::trigger;
// A new bundle number leaves the trigger group alone; only switching the mode raises that one too.
const flags<prop_group> k_bundleNumberChange = prop_group::image_format | prop_group::timing | prop_group::output_data;

// FRAMEBUNDLE MODE and the "OMD" letters; a camera with 'L' bundles through it in place of 'B'.
constexpr cmdcharvalue k_omdBundle[] = {{'A', oo::off}, {'B', oo::on}};
constexpr cmdcharvalue k_omdBundleL[] = {{'A', oo::off}, {'L', oo::on}};

bool is_switched_on(const property_table& table, uint32_t index) { return current_int(table, index) == oo::on; }

}  // namespace

result output_data_group::update(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  // The alignment is set up during opening only, so a later update does not overwrite the host's
  // choice.
  if (m_context.facts.em_features().has(em_feature::tdi_em) && m_context.view.m_opening) {
    zyra_property& alignment = *m_context.property(prop_index::image_bit_depth_alignment);
    if (attributes) {
      alignment.set_attribute(prop_attr::readable | prop_attr::writable | prop_attr::not_fixed);
      alignment.set_valuelist(std::vector<int32_t>{al::lsb, al::msb});
    }
    // Only the property gets this starting value; the grabber's alignment item is written in set.
    if (values) alignment.set_value(al::lsb, 0, true);
  }
  // Runs on every update, with or without the alignment feature, and its result is the answer of
  // the group.
  return m_context.view.update_orientation_choices(values, attributes);
}

result output_data_group::set(zyra_property& property, int32_t /*option*/, double value) {
  ZYRA_TRY(check_set_request(property, value));
  switch (property.get_id()) {
    case prop_id::bit_per_channel:
      return set_bit_depth(property, value);
    case prop_id::colortype:
      property.set_value(value);
      m_context.changes.raise(k_formatChange, {});
      // The corrections group is raised only for a camera that has "BGO".
      if (m_context.camera.m_cmdBGO.is_supported()) m_context.changes.raise(prop_group::corrections);
      return ZYRA_OK;
    case prop_id::image_bit_depth_alignment: {
      grabbase3* grabber = m_context.view.m_grabber;
      // The alignment is a setting of the grabber, not of the camera, so without a grabber there
      // is nowhere to send it and the property stays as it was.
      if (grabber == nullptr) return ZYRAERR_NOCONNECTION;
      ZYRA_TRY(grabber->set_item10013c2(truncated_int(value) == al::msb ? k_alignHigh : k_alignLow));
      property.set_value(value);
      m_context.changes.raise(k_formatChange, {});
      return ZYRA_OK;
    }
    default:
      // Every remaining property is treated as an orientation request. Naming viewgrab in the call
      // selects that class's version without virtual dispatch.
      return m_context.view.viewgrab::set_outputdata_orientation(&property, value);
  }
}

// The three paths are tried in a fixed order: the readback flag wins over the extra pixel type,
// and the model table is the last resort.
result output_data_group::set_bit_depth(zyra_property& depth, double value) {
  vexa_camstate& c = m_context.camera;
  const int32_t bits = truncated_int(value);
  if (c.m_readbackFlags.has(readback_option::host_keeps_bit_depth)) {
    // The camera hears of the depth only at BINNING 2 with a writable "ADS". At any other binning
    // just the property changes. A refused send returns before the property is stored.
    if (c.m_cmdADS.is_writable() && current_int(m_context.properties, prop_index::binning) == k_adsBinning) {
      ZYRA_TRY(m_context.commands.set_command_value(c.m_cmdADS, bits));
    }
    depth.set_value(value);
    m_context.changes.raise(k_formatChange);
    return ZYRA_OK;
  }
  if (m_context.view.has_extrapixeltype()) return set_bit_depth_reduced(depth, bits);
  return set_bit_depth_by_model(depth, value);
}

// The camera's extraction and compression need 16-bit output: a 12-bit output switches them off
// first, and back on when the camera refuses the depth.
result output_data_group::set_bit_depth_reduced(zyra_property& depth, int32_t bits) {
  vexa_camstate& c = m_context.camera;
  bool extraction_off = false;
  bool compression_off = false;
  // Only the change to 12 bits on a camera with this option needs the switching. For other depths
  // both flags stay false and "ADS" goes out alone.
  if (c.m_areaOptionBits.has(area_option::extraction_needs_16bit) && bits == k_twelveBits) {
    if (is_switched_on(m_context.properties, prop_index::extraction_mode)) {
      m_context.commands.set_command_char(c.m_cmdDXO, 'F').ignore();  // the depth send decides
      // The flag records that the host had extraction on, not that the 'F' was accepted, so the
      // 'O' below is sent after a refused depth in either case.
      extraction_off = true;
    }
    if (is_switched_on(m_context.properties, prop_index::compression_mode)) {
      m_context.commands.set_command_char(c.m_cmdDCO, 'F').ignore();
      compression_off = true;
    }
  }
  // Must come after the two switch-offs, since its answer decides whether they stay. On success
  // they are left off here, and the raised data reduction group covers the change.
  const result sent = m_context.commands.set_command_value(c.m_cmdADS, bits);
  if (sent.failed()) {
    if (extraction_off) m_context.commands.set_command_char(c.m_cmdDXO, 'O').ignore();  // best effort
    if (compression_off) m_context.commands.set_command_char(c.m_cmdDCO, 'O').ignore();
    // The host gets the code of the refused depth; the answers of the two restoring sends are
    // dropped. The depth property has not been touched.
    return sent;
  }
  depth.set_value(bits);
  m_context.changes.raise(k_formatChange | prop_group::data_reduction);
  // The conversion factor depends on the depth.
  if (c.m_cmdECP.is_supported()) {
    c.m_cmdECP.m_state.set(cmd_state::reread);
    m_context.changes.raise(prop_group::system);
  }
  m_context.view.update_capabilities().ignore();
  return ZYRA_OK;
}

result output_data_group::set_bit_depth_by_model(zyra_property& depth, double value) {
  vexa_camstate& c = m_context.camera;
  // With no flags set no row could match, so the request ends before the tables are searched.
  if (c.m_identFlags == 0) return ZYRAERR_INVALIDPARAM;
  const std::span<const depth_sends> rows =
      truncated_int(value) == k_eightBits ? std::span<const depth_sends>(k_eightBitSends) : k_otherBitSends;
  const depth_sends* chosen = nullptr;
  for (const depth_sends& row : rows) {
    if ((c.m_identFlags & static_cast<uint32_t>(row.option)) != 0) {
      chosen = &row;
      break;
    }
  }
  if (chosen == nullptr) return ZYRAERR_INVALIDPARAM;
  // The sends stop at the first refusal, and the property is stored only after all of them have
  // succeeded. An "OMD" letter of 0 means that this option has no send at that place.
  if (chosen->omdBefore != 0) ZYRA_TRY(m_context.commands.set_command_char(c.m_cmdOMD, chosen->omdBefore));
  ZYRA_TRY(m_context.commands.set_command_value(c.m_cmdADS, chosen->ads));
  if (chosen->omdAfter != 0) ZYRA_TRY(m_context.commands.set_command_char(c.m_cmdOMD, chosen->omdAfter));
  depth.set_value(value);
  grabbase3* grabber = m_context.view.m_grabber;
  // The grabber is told only when its mode is not zero and it exists. Its answer is ignored,
  // because the camera has already taken the depth.
  if (m_context.view.m_grabberMode != 0 && grabber != nullptr) {
    // Tests the depth sent to the camera, not the one requested. With packed_twelve_for_eight the
    // host asks for 8 but "ADS" is 12, so the item becomes 1.
    grabber->set_item1001201(chosen->ads > k_eightBits ? 1 : 0).ignore();  // the grabber's own unpacking
  }
  return ZYRA_OK;
}

result output_data_group::read(zyra_property& /*property*/, int32_t /*option*/) { return ZYRAERR_NOTIMPLEMENT; }

// This class only takes writes, so a change in another group leaves it nothing to refresh.
result frame_bundle_writes::update(const group_changes& /*changes*/) { return ZYRA_OK; }

result frame_bundle_writes::set(zyra_property& property, int32_t /*option*/, double value) {
  ZYRA_TRY(check_set_request(property, value));
  vexa_camstate& c = m_context.camera;
  switch (property.get_id()) {
    case prop_id::framebundle_mode:
      return set_mode(property, value);
    case prop_id::framebundle_number:
      // The bundle number goes out with the other pending commands at the next capture.
      if (c.m_frameBundleKind == frame_bundle_kind::one && c.m_cmdOBN.is_writable()) {
        c.m_cmdOBN.set_pending(truncated_int(value));
      }
      // For any other kind of bundling, or a read-only "OBN", the number is kept in the property
      // alone and no command is left pending.
      property.set_value(value, 0, true);
      m_context.changes.raise(k_bundleNumberChange);
      return ZYRA_OK;
    default:
      return ZYRAERR_NOTSUPPORT;
  }
}

result frame_bundle_writes::set_mode(zyra_property& mode, double value) {
  vexa_camstate& c = m_context.camera;
  result answer = ZYRA_OK;
  // A camera of neither kind sends nothing and leaves the property unchanged; the answer stays
  // ZYRA_OK.
  if (c.m_frameBundleKind == frame_bundle_kind::one) {
    const std::span<const cmdcharvalue> table =
        c.m_cmdOMD.is_allowed('L') ? std::span<const cmdcharvalue>(k_omdBundleL) : k_omdBundle;
    answer = set_char_command_from_property(m_context.sends, mode, c.m_cmdOMD, value, table);
    // The subarray follows only once the camera has accepted the new letter. Vertical splitting is
    // not asked for here, only for the bundling done by the driver.
    if (answer.succeeded()) answer = reapply_subarray(false);
  } else if (c.m_frameBundleKind == frame_bundle_kind::two) {
    mode.set_value(value);  // the driver bundles itself; the camera learns nothing
    answer = reapply_subarray(true);
  }
  // Raised whatever the answer, since a failure in reapply_subarray can come after the mode has
  // already changed.
  m_context.changes.raise(k_bundleChange);
  return answer;
}

// Sends the present region again with the values the properties hold; it picks no new ones. The
// vertical part goes first, either split by view or as one region, and the horizontal part follows
// in both cases.
result frame_bundle_writes::reapply_subarray(bool split_vertical) {
  const property_table& table = m_context.properties;
  const zyra_property* vpos = m_context.property(prop_index::subarray_vpos);
  const zyra_property* vsize = m_context.property(prop_index::subarray_vsize);
  // Views count as separate when the position or the size carries the attribute and the position
  // has at least two views. The null tests come first because the later terms use both pointers.
  const bool per_view =
      vpos != nullptr && vsize != nullptr &&
      (vpos->get_attribute().has(prop_attr::has_views) || vsize->get_attribute().has(prop_attr::has_views)) &&
      vpos->get_view_count() >= 2;
  const view_copies positions = view_copies_of(m_context, view_copy_block::subarray_vpos);
  const view_copies sizes = view_copies_of(m_context, view_copy_block::subarray_vsize);
  if (split_vertical && per_view && positions.exist() && sizes.exist()) {
    // Both views get the same height, taken from the shared copy, while each keeps its own
    // position. With positions 0 and 1024 and a shared size of 512, the call passes 0, 1024, 512,
    // 512.
    const int32_t size = sizes.both->get_int();
    apply_split_subarray_v(m_context, positions.first->get_int(), positions.second->get_int(), size, size)
        .ignore();  // the horizontal answer is the one the host gets
  } else {
    // The fallback when splitting was not asked for, the views are not separate or a set of copies
    // does not exist. It uses the plain position and size.
    apply_subarray_v(m_context, current_int(table, prop_index::subarray_vpos),
                     current_int(table, prop_index::subarray_vsize))
        .ignore();
  }
  return apply_subarray_h(m_context, current_int(table, prop_index::subarray_hpos),
                          current_int(table, prop_index::subarray_hsize));
}

result frame_bundle_writes::read(zyra_property& /*property*/, int32_t /*option*/) { return ZYRAERR_NOTIMPLEMENT; }

}  // namespace zyra

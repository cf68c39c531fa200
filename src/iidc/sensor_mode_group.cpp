// The sensor-mode group: SENSOR MODE, CCD MODE, SHUTTER MODE, READOUT DIRECTION and the line
// bundle height, from the camera's sensor-mode inquiry and word; and their writes, which move the
// subarray, the trigger and the CCD block along with the mode.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "iidc/iidc_groups.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr flags<prop_attr> k_choice = prop_attr::readable;
constexpr flags<prop_attr> k_selectable = prop_attr::readable | prop_attr::writable;

// Bits of the sensor-mode inquiry.
constexpr uint32_t k_lineBit = 0x4;
// An inquiry can have several of these bits set at once, so each is tested by itself. The mode
// words below reuse the same numbers, one at a time.
constexpr uint32_t k_tdiBit = 0x8;
constexpr uint32_t k_multiLineBit = 0x80;
constexpr uint32_t k_cornerReadoutBit = 0x800;
constexpr uint32_t k_ccdModeBit = 0x1000;
constexpr uint32_t k_kvxMacroBit = 0x4000;
constexpr uint32_t k_splitViewBit = 0x8000;
constexpr uint32_t k_rollingShutterBit = 0x10000;
constexpr uint32_t k_globalShutterBit = 0x20000;

// Sensor-mode words.
constexpr int32_t k_wordArea = 1;
// One camera word carries the sensor mode, the CCD mode and the shutter mode. It is compared
// whole, so a write of one of these words replaces the one before it.
constexpr int32_t k_wordLine = 4;
constexpr int32_t k_wordTdi = 8;
constexpr int32_t k_wordMultiLine = 128;
constexpr int32_t k_wordCornerReadout = 2048;
constexpr int32_t k_wordNormalCcd = 0x1000;
constexpr int32_t k_wordKvxMacro = 0x4000;
constexpr int32_t k_wordSplitView = 0x8000;
constexpr int32_t k_wordRolling = 0x10000;
constexpr int32_t k_wordGlobal = 0x20000;

// CCD block modes.
constexpr int32_t k_ccdBlockEm = 1;
constexpr int32_t k_ccdBlockNormal = 4096;

// Readout-direction inquiry bits.
constexpr uint32_t k_divergeBit = 0x1;
// Forward and backward are looked at in split view and diverge outside it.
constexpr uint32_t k_forwardBit = 0x4;
constexpr uint32_t k_backwardBit = 0x8;

constexpr int32_t k_lineBundleProperty = 0x00400250;
constexpr int32_t k_contrastGainFeature = 2;

// What a write of each property changes.
constexpr flags<prop_group> k_modeChanges = prop_group::sensor_mode | prop_group::trigger | prop_group::exposure |
                                            prop_group::subarray | prop_group::readout_speed | prop_group::corrections |
                                            prop_group::timing | prop_group::image_format | prop_group::system;
// Raised after a CCD MODE write so that the dependent groups are refreshed; unlike k_modeChanges
// it takes in sensitivity, temperature and contrast gain.
constexpr flags<prop_group> k_ccdChanges = prop_group::sensor_mode | prop_group::trigger | prop_group::exposure |
                                           prop_group::sensitivity | prop_group::temperature |
                                           prop_group::contrast_gain | prop_group::subarray |
                                           prop_group::readout_speed | prop_group::timing | prop_group::image_format;
constexpr flags<prop_group> k_bundleChanges =
    prop_group::exposure | prop_group::subarray | prop_group::timing | prop_group::image_format;

namespace mode = propvalue::sensor_mode;
namespace direction = propvalue::readout_direction;

// SENSOR MODE of a sensor-mode word.
int32_t sensor_mode_of(int32_t word, bool autoCornerReadout) {
  // The normal-CCD and shutter words fall to the default and read as AREA, since they choose
  // something else within that mode. A camera with automatic corner readout also shows AREA for
  // the corner word, which matches rebuild: it does not offer CORNER READOUT there.
  switch (word) {
    case k_wordLine:
      return mode::line;
    case k_wordTdi:
      return mode::tdi;
    case k_wordMultiLine:
      return mode::multi_line;
    case k_wordCornerReadout:
      return autoCornerReadout ? mode::area : mode::corner_readout;
    case k_wordKvxMacro:
      return mode::kvx_macro;
    case k_wordSplitView:
      return mode::split_view;
    default:
      return mode::area;
  }
}

// The bridge's readout-direction code of the two views' directions, and back.
struct direction_pair {
  int32_t code;
  int32_t first;
  int32_t second;
};
// DIVERGE appears in no pair, so it has no code that could be written to the camera.
constexpr std::array<direction_pair, 4> k_directionCodes{{{1, direction::forward, direction::backward},
                                                          {2, direction::forward, direction::forward},
                                                          {3, direction::backward, direction::backward},
                                                          {4, direction::backward, direction::forward}}};

// An unknown code falls back to the last pair, backward and forward, so callers get a usable pair
// in every case.
direction_pair directions_of(int32_t code) {
  for (const direction_pair& pair : k_directionCodes) {
    if (pair.code == code) return pair;
  }
  return k_directionCodes.back();
}

// The inverse of directions_of. The result is empty for a pair outside the table, and the setter
// then refuses the write.
std::optional<int32_t> code_of(int32_t first, int32_t second) {
  for (const direction_pair& pair : k_directionCodes) {
    if (pair.first == first && pair.second == second) return pair.code;
  }
  return std::nullopt;
}

// A list of one value or none leaves nothing to choose, so the property stays readable but cannot
// be written.
flags<prop_attr> by_count(size_t count) { return count > 1 ? k_selectable : k_choice; }

// Takes the view number out of the option word; set_readout_direction reads 0 as both views.
int32_t view_index(int32_t option) {
  return static_cast<int32_t>((static_cast<uint32_t>(option) & prop_id_bits::view) >> prop_id_bits::view_shift);
}

}  // namespace

void iidc_sensor_mode_group::update(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  // The attributes come first: reread fills CCD MODE and SHUTTER MODE only if they are readable,
  // and rebuild is what publishes them.
  if (attributes) rebuild();
  if (values) reread();
  const iidc_view_copies copies = m_view.view_copies(iidc_view_copy::readout_direction);
  if (copies.exist()) {
    // Done last, so the main property takes over the copy's attributes after both steps have
    // changed them.
    const zyra_property* shown = m_view.is_splitview() ? copies.both : copies.single;
    if (shown != nullptr) m_view.property_at(prop_index::readout_direction).copy_attributes(*shown, true);
  }
}

void iidc_sensor_mode_group::rebuild() {
  viewiidc& view = m_view;
  int32_t word = 0;
  // The mode, CCD and shutter lists are built while the view opens and stay as they are on later
  // updates. The readout directions and the line bundle height below are redone on each attribute
  // update.
  if (view.is_initialising() && view.m_grabber->get_item20071a0(&word).succeeded()) {
    const auto inquiry = static_cast<uint32_t>(word);
    // AREA has no bit of its own in the test and is offered in any case.
    std::vector<int32_t> modes{mode::area};
    if ((inquiry & k_lineBit) != 0) modes.push_back(mode::line);
    if ((inquiry & k_tdiBit) != 0) modes.push_back(mode::tdi);
    if ((inquiry & k_kvxMacroBit) != 0) modes.push_back(mode::kvx_macro);
    // The other model variants do not offer this mode, but word_of still sends its word for AREA
    // with independent binning.
    if ((inquiry & k_multiLineBit) != 0 && view.m_modelVariant == 0) modes.push_back(mode::multi_line);
    // A camera that treats its normal mode as split view does not list SPLIT VIEW, yet the test
    // further down still gives it readout directions.
    if ((inquiry & k_splitViewBit) != 0 && !view.m_modelFlags2.has(iidc_model_flag2::normal_as_splitview)) {
      modes.push_back(mode::split_view);
    }
    if ((inquiry & k_cornerReadoutBit) != 0 && !view.m_modelFlags.has(iidc_model_flag::auto_corner_readout)) {
      modes.push_back(mode::corner_readout);
    }
    // The modes were added in the order of the tests, so sorting makes the published list
    // ascending.
    std::sort(modes.begin(), modes.end());
    if ((inquiry & k_ccdModeBit) != 0) {
      const std::array<int32_t, 2> ccd{propvalue::ccd_mode::normal_ccd, propvalue::ccd_mode::em_ccd};
      publish_list(view.property_at(prop_index::ccd_mode), ccd,
                   {.attributes = k_selectable,
                    .access = capture_access::none,
                    .initial = propvalue::ccd_mode::em_ccd,
                    .effective = true});
    }
    if ((inquiry & (k_rollingShutterBit | k_globalShutterBit)) != 0) {
      std::vector<int32_t> shutters;
      if ((inquiry & k_rollingShutterBit) != 0) shutters.push_back(propvalue::shutter_mode::rolling);
      if ((inquiry & k_globalShutterBit) != 0) shutters.push_back(propvalue::shutter_mode::global);
      std::sort(shutters.begin(), shutters.end());
      zyra_property& shutter = view.property_at(prop_index::shutter_mode);
      publish_list(shutter, shutters, {.attributes = by_count(shutters.size())});
      shutter.clear_busyflag();
      // A camera with only the global shutter keeps the default it was published with.
      if (shutter.is_validvalue(propvalue::shutter_mode::rolling))
        shutter.set_default(propvalue::shutter_mode::rolling);
    }
    zyra_property& sensorMode = view.property_at(prop_index::sensor_mode);
    publish_list(sensorMode, modes, {.attributes = by_count(modes.size()), .access = capture_access::none});
    sensorMode.set_effective(true);
  }
  zyra_property& sensorMode = view.property_at(prop_index::sensor_mode);
  // The valid values asked about here were published while the view opened, so the test also works
  // on later updates.
  if (view.m_modelFlags2.has(iidc_model_flag2::two_views) &&
      (sensorMode.is_validvalue(mode::split_view) || view.m_modelFlags2.has(iidc_model_flag2::normal_as_splitview))) {
    rebuild_readout_direction();
  }
  // The inquiry is read again because the first read happens only while the view opens, and this
  // part also runs later.
  int32_t again = 0;
  if (view.m_grabber->get_item20071a0(&again).succeeded() &&
      (static_cast<uint32_t>(again) & (k_lineBit | k_tdiBit)) != 0) {
    double min = 0, max = 0, step = 0, initial = 0;
    if (view.m_grabber->get_property_attr(k_lineBundleProperty, &min, &max, &step, &initial).succeeded()) {
      zyra_property& bundle = view.property_at(prop_index::sensor_mode_line_bundle_height);
      publish_range(bundle, {.min = min, .max = max, .step = step},
                    {.attributes = k_selectable,
                     .access = capture_access::none,
                     .initial = initial,
                     .effective = view.is_sensormode_tdi() || view.is_sensormode_line()});
      // Without a writable height the busy flag is left as it is.
      if (bundle.is_writable()) bundle.clear_busyflag();
    }
  }
}

void iidc_sensor_mode_group::rebuild_readout_direction() {
  viewiidc& view = m_view;
  zyra_property& readout = view.property_at(prop_index::readout_direction);
  readout.clear_valuelist();
  int32_t word = 0;
  // A failed inquiry counts as no bits, which leaves the list empty and the property read-only.
  const auto inquiry = view.m_grabber->get_item2007460(&word).succeeded() ? static_cast<uint32_t>(word) : 0u;
  const bool split = view.is_splitview();
  std::vector<int32_t> directions;
  // In split view each half reads forward or backward, so both can be offered. Outside it DIVERGE
  // is the one value there can be, and the property is then read-only.
  if (split) {
    if ((inquiry & k_forwardBit) != 0) directions.push_back(direction::forward);
    if ((inquiry & k_backwardBit) != 0) directions.push_back(direction::backward);
  } else if ((inquiry & k_divergeBit) != 0) {
    directions.push_back(direction::diverge);
  }
  const flags<prop_attr> attributes = by_count(directions.size());
  const iidc_view_copies copies = view.view_copies(iidc_view_copy::readout_direction);
  // A view without per-view copies keeps the list and attributes on the main property itself.
  if (!copies.exist()) {
    readout.set_attribute(attributes);
    readout.set_valuelist(directions);
    return;
  }
  view.set_attribute_allviews(&readout, attributes.value(), false, false);
  // The pointers may be null, so each is tested before it is used. The copies get the attributes
  // in every mode, but the value list depends on the split.
  for (zyra_property* copy : {copies.single, copies.both, copies.first, copies.second}) {
    if (copy != nullptr) copy->set_attribute(attributes);
  }
  if (!split) {
    copies.single->set_valuelist(directions);
    return;
  }
  if (copies.both == nullptr) return;
  copies.both->set_valuelist(directions);
  // The per-view copies get a list only if there is a choice; with a single direction the shared
  // copy carries it alone.
  if (directions.size() > 1) {
    for (zyra_property* copy : {copies.first, copies.second}) {
      if (copy != nullptr) copy->set_valuelist(directions);
    }
  }
}

void iidc_sensor_mode_group::reread() {
  viewiidc& view = m_view;
  // The camera's mode is taken over while the view opens. After that the setters keep the
  // properties in step with what they write, so later updates skip this block.
  if (view.is_initialising()) {
    int32_t word = 0;
    if (view.m_grabber->get_item20071a3(&word).succeeded()) {
      // Recorded as well: the trigger group takes the recorded mode while the view opens.
      view.m_driverWord = sensor_mode_of(word, view.m_modelFlags.has(iidc_model_flag::auto_corner_readout));
      // m_driverWord holds a SENSOR MODE value here, not the word the camera returned, because
      // sensor_mode_of has already translated it.
      view.property_at(prop_index::sensor_mode).set_value(view.m_driverWord, 0, true);
      int32_t inquiry = 0;
      // Only a camera with line or TDI mode has a line bundle height, so the inquiry is asked
      // before the rectangle is read.
      if (view.m_grabber->get_item20071a0(&inquiry).succeeded() &&
          (static_cast<uint32_t>(inquiry) & (k_lineBit | k_tdiBit)) != 0) {
        std::array<int32_t, 4> rect{};
        if (view.m_grabber->getblock_item2007043(&rect).succeeded()) {
          // The rectangle is ordered left, top, width, height, as store_sensor_rectangle uses it,
          // so entry 3 is the height.
          view.property_at(prop_index::sensor_mode_line_bundle_height).set_value(rect[3], 0, true);
        }
      }
      zyra_property& ccd = view.property_at(prop_index::ccd_mode);
      if (ccd.is_readable()) {
        // Any word other than the normal-CCD one counts as EM, including the words of line, TDI
        // and split view.
        ccd.set_value(word == k_wordNormalCcd ? propvalue::ccd_mode::normal_ccd : propvalue::ccd_mode::em_ccd, 0, true);
      }
      zyra_property& shutter = view.property_at(prop_index::shutter_mode);
      if (shutter.is_readable()) {
        // A word that names neither shutter leaves the property with the value it had.
        if (word == k_wordRolling) shutter.set_value(propvalue::shutter_mode::rolling, 0, true);
        if (word == k_wordGlobal) shutter.set_value(propvalue::shutter_mode::global, 0, true);
      }
    }
  }
  // From here on the code also runs after opening, on each value update, but only for two-view
  // cameras.
  if (!view.m_modelFlags2.has(iidc_model_flag2::two_views)) return;
  int32_t code = 0;
  const bool known = view.m_grabber->get_item2007473(&code).succeeded();
  const iidc_view_copies copies = view.view_copies(iidc_view_copy::readout_direction);
  if (!copies.exist()) return;
  if (!view.is_splitview()) {
    copies.single->set_value(direction::forward, 0, true);
    return;
  }
  // The stored directions stay as they are when the camera gives no code or a copy is missing.
  // store_directions uses the three copies without testing them, so this check has to come first.
  if (!known || copies.first == nullptr || copies.second == nullptr || copies.both == nullptr) return;
  const direction_pair pair = directions_of(code);
  store_directions(pair.first, pair.second);
}

// Changes the properties and leaves the camera alone; both callers have made sure that the copies
// exist.
void iidc_sensor_mode_group::store_directions(int32_t first, int32_t second) {
  const iidc_view_copies copies = m_view.view_copies(iidc_view_copy::readout_direction);
  copies.first->set_value(first, 0, true);
  copies.second->set_value(second, 0, true);
  // One value cannot show two directions, so the shared copy shows forward when they differ and
  // the extra flag marks the difference. Code 4 gives forward with the flag set, code 3 gives
  // backward with it cleared.
  copies.both->set_value(first == second ? first : direction::forward, 0, true);
  copies.both->set_extra_flag(first != second);
}

// CCD MODE offers NORMAL only in AREA mode; EM always.
void iidc_sensor_mode_group::update_ccdmode_values() {
  zyra_property& ccd = m_view.property_at(prop_index::ccd_mode);
  // CCD MODE is unreadable on a camera whose inquiry lacks the CCD bit, and such a camera needs no
  // list.
  if (!ccd.is_readable()) return;
  std::vector<int32_t> modes;
  // Reads the property's current mode, so set_sensor_mode has to store the new mode before it
  // calls this.
  if (current_int(m_view.m_properties, prop_index::sensor_mode) == mode::area) {
    modes.push_back(propvalue::ccd_mode::normal_ccd);
  }
  modes.push_back(propvalue::ccd_mode::em_ccd);
  // Outside AREA the list has one entry, and the value is forced to EM so that it remains a valid
  // one.
  if (modes.size() == 1) {
    publish_list(ccd, modes, {.attributes = k_choice, .effective = true});
    ccd.set_value(propvalue::ccd_mode::em_ccd, 0, true);
    return;
  }
  publish_list(ccd, modes, {.attributes = k_selectable, .access = capture_access::none, .effective = true});
  // Back in AREA the value is taken from the property's auxiliary value instead of the forced EM.
  ccd.set_value(ccd.get_aux_value(), 0, true);
}

result iidc_sensor_mode_group::set(zyra_property& property, int32_t option, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid_onto_range(property, value, ZYRAERR_INVALIDVALUE); valid.failed()) return valid;
  const uint32_t id = property.get_id();
  // Goes before the test for an unchanged value: that value cannot tell what two views read
  // separately. set_readout_direction makes its own comparison on the copy addressed.
  if (id == prop_id::readout_direction) return set_readout_direction(property, option, value);
  // Writing the value already held ends here, with no call to the camera and no change raised.
  if (property.get_value() == value) return ZYRA_OK;
  result written = ZYRAERR_NOTSUPPORT;
  switch (id) {
    case prop_id::sensor_mode:
      written = set_sensor_mode(property, static_cast<int32_t>(value));
      break;
    case prop_id::ccd_mode:
      written = set_ccd_mode(property, static_cast<int32_t>(value));
      break;
    case prop_id::sensor_mode_line_bundle_height:
      written = set_line_bundle_height(property, value);
      break;
    case prop_id::shutter_mode:
      written = set_shutter_mode(property, static_cast<int32_t>(value));
      break;
    case prop_id::em_ccd_calibration_mode:
      written = m_view.set_emccd_calibration_mode(property, static_cast<int32_t>(value));
      break;
    default:
      return ZYRAERR_NOTSUPPORT;
  }
  if (written.failed()) return written;
  // Reached only after a successful write, so a refused value does not set off the work that
  // follows a readout change. The readout direction returns earlier and skips it.
  return m_view.after_readout_change();
}

// The bridge word of a SENSOR MODE value.
int32_t iidc_sensor_mode_group::word_of(int32_t value) const {
  switch (value) {
    case mode::line:
      return k_wordLine;
    case mode::tdi:
      return k_wordTdi;
    case mode::multi_line:
      return k_wordMultiLine;
    case mode::corner_readout:
      return k_wordCornerReadout;
    case mode::split_view:
      return k_wordSplitView;
    case mode::kvx_macro:
      return k_wordKvxMacro;
    default: {
      // AREA stands for two words. On the variants with a nonzero m_modelVariant and independent
      // binning on, the multi-line word is sent; otherwise it is the plain area word.
      const bool independent =
          current_int(m_view.m_properties, prop_index::binning_independent) == propvalue::off_on::on;
      return m_view.m_modelVariant != 0 && independent ? k_wordMultiLine : k_wordArea;
    }
  }
}

result iidc_sensor_mode_group::set_sensor_mode(zyra_property& property, int32_t value) {
  viewiidc& view = m_view;
  if (value == mode::corner_readout && view.m_modelFlags.has(iidc_model_flag::auto_corner_readout)) {
    return ZYRAERR_INVALIDVALUE;
  }
  // Has to be read before the property is overwritten, since the steps for leaving a mode depend
  // on it.
  const int32_t previous = property.get_int();
  const int32_t word = word_of(value);
  // The camera is asked first, so a refused mode leaves the property at the old value.
  ZYRA_TRY(view.m_grabber->set_item20071a3(word));
  property.set_value(value);
  // The choice goes by the word and not by the value, so AREA with independent binning takes the
  // multi-line path and sends its binning with the rectangle.
  switch (word) {
    case k_wordKvxMacro:
      ZYRA_TRY(store_sensor_rectangle());
      break;
    case k_wordSplitView:
      ZYRA_TRY(enter_split_view());
      break;
    // Horizontal and vertical binning go to the camera in the same call as the rectangle, and the
    // flag records that this form was used.
    case k_wordMultiLine: {
      int32_t hb = 1;
      int32_t vb = 1;
      view.get_currentbinning(hb, vb);
      iidc_rect rect;
      if (!view.calc_subarray_rect(rect)) return ZYRAERR_INVALIDSUBARRAY;
      ZYRA_TRY(view.m_grabber->setblock_item20072d3(hb, vb, rect.left, rect.top, rect.width, rect.height));
      view.m_binnedSubarrayWritten = true;
      break;
    }
    // Line mode reads a single line, so the calculated rectangle keeps its left edge and width but
    // is forced to top 0 and height 1.
    case k_wordLine: {
      iidc_rect rect;
      if (!view.calc_subarray_rect(rect)) return ZYRAERR_INVALIDSUBARRAY;
      rect.top = 0;
      rect.height = 1;
      ZYRA_TRY(view.write_subarray(rect));
      break;
    }
    // Plain AREA writes no rectangle here. Coming from split view or the KVX macro mode, the two
    // steps after the switch take care of the subarray.
    case k_wordArea:
      break;
    // TDI and corner readout, which take the calculated subarray as it is.
    default: {
      iidc_rect rect;
      if (!view.calc_subarray_rect(rect)) return ZYRAERR_INVALIDSUBARRAY;
      ZYRA_TRY(view.write_subarray(rect));
      break;
    }
  }
  // Leaving split view needs the same steps as entering it. Testing the new word as well keeps the
  // steps from running on a write that stays in split view.
  if (previous == mode::split_view && word != k_wordSplitView) ZYRA_TRY(enter_split_view());
  if (previous == mode::kvx_macro && word != k_wordKvxMacro) ZYRA_TRY(leave_kvx_macro());
  // The trigger group is updated under the new mode before the trigger settings are applied to the
  // camera below.
  if (iidc_group* trigger = view.group(iidc_slot::trigger)) {
    trigger->update({.values = prop_group::trigger, .attributes = prop_group::trigger});
  }
  if (view.m_trigger) {
    ZYRA_TRY(view.m_trigger->apply_trigger_settings(false));
    ZYRA_TRY(view.m_trigger->apply_tdi_triggerinterface());
  }
  // Depends on the mode stored above, and comes before the change is raised so that listeners find
  // the CCD list already matching.
  update_ccdmode_values();
  view.m_changes.raise(k_modeChanges);
  return ZYRA_OK;
}

// The KVX macro mode reads the whole sensor: the subarray becomes the camera's rectangle in
// sensor pixels.
result iidc_sensor_mode_group::store_sensor_rectangle() {
  viewiidc& view = m_view;
  int32_t factor = 1;
  // Both reads must succeed before any property changes, so a failure leaves the whole subarray as
  // it was.
  ZYRA_TRY(view.m_grabber->get_item20070f2(&factor));
  std::array<int32_t, 4> rect{};
  ZYRA_TRY(view.m_grabber->getblock_item2007043(&rect));
  const std::array<uint32_t, 4> indices{prop_index::subarray_hpos, prop_index::subarray_vpos,
                                        prop_index::subarray_hsize, prop_index::subarray_vsize};
  // Each entry is scaled by the factor the camera reports: a width of 1024 with factor 2 is stored
  // as 2048. The property order has to match the order of the rectangle.
  for (size_t k = 0; k < indices.size(); ++k) view.property_at(indices[k]).set_value(rect[k] * factor, 0, true);
  return ZYRA_OK;
}

// Split view (also on leaving it): SUBARRAY MODE off, the subarray written again, and frame
// bundles off.
result iidc_sensor_mode_group::enter_split_view() {
  viewiidc& view = m_view;
  // Turned off before the rectangle is calculated, so the subarray written below is worked out
  // with the mode already off.
  view.property_at(prop_index::subarray_mode).set_value(propvalue::off_on::off, 0, true);
  iidc_rect rect;
  if (!view.calc_subarray_rect(rect)) return ZYRAERR_INVALIDSUBARRAY;
  ZYRA_TRY(view.write_subarray(rect));
  zyra_property& bundle = view.property_at(prop_index::framebundle_mode);
  // Skipped if the bundle mode cannot be written or is off already. Otherwise the change goes
  // through the frame-bundle group instead of straight into the property.
  if (bundle.is_writable() && bundle.get_int() != propvalue::off_on::off) {
    if (iidc_group* bundles = view.group(iidc_slot::frame_bundle)) ZYRA_TRY(bundles->set(bundle, 0, 1));
  }
  return ZYRA_OK;
}

// Leaving the KVX macro mode: the subarray from the sensor rectangle, and the trigger polarity,
// contrast gain and dark and shading corrections the host asked for while the mode held them.
result iidc_sensor_mode_group::leave_kvx_macro() {
  viewiidc& view = m_view;
  // The sensor rectangle is stored first; the settings held back during the mode are sent after
  // it.
  ZYRA_TRY(store_sensor_rectangle());
  const int32_t pending = static_cast<int32_t>(view.property_at(prop_index::trigger_polarity).get_aux_value());
  // The camera's numbering is the reverse of the property's: an auxiliary value of 2 is sent as 1,
  // anything else as 2.
  ZYRA_TRY(view.m_grabber->set_trigger_polarity(pending == 2 ? 1 : 2));
  // A camera without the gain feature has no gain to give back.
  const zyra_property& gain = view.property_at(prop_index::contrast_gain);
  if (gain.is_readable())
    ZYRA_TRY(view.m_grabber->set_feature_value_by_index(k_contrastGainFeature, gain.get_aux_value()));
  // Each correction is written back only where its registers are present.
  if (view.m_vendorRegs.dark.present) ZYRA_TRY(view.write_reg_1190());
  if (view.m_vendorRegs.shading.present) ZYRA_TRY(view.write_reg_1198());
  return ZYRA_OK;
}

// CCD MODE switches the CCD block only in AREA mode: NORMAL keeps the readout speed for later and
// reads at speed 1; EM reads at the speed kept.
result iidc_sensor_mode_group::set_ccd_mode(zyra_property& property, int32_t value) {
  viewiidc& view = m_view;
  // Outside AREA the camera is not touched and only the property changes.
  if (current_int(view.m_properties, prop_index::sensor_mode) == mode::area) {
    zyra_property& speed = view.property_at(prop_index::readout_speed);
    if (value == propvalue::ccd_mode::normal_ccd) {
      // The kept speed is saved so that it can be put back if the camera refuses. With speed 3,
      // NORMAL keeps 3 and sends mode 4096 at speed 1; a later EM sends mode 1 at speed 3.
      const double kept = speed.get_aux_value();
      speed.set_aux_value(speed.get_value());
      if (const result block = view.m_grabber->setblock_item200071f3(k_ccdBlockNormal, 1, 0, 0); block.failed()) {
        speed.set_aux_value(kept, true);
        return block;
      }
    } else {
      ZYRA_TRY(view.m_grabber->setblock_item200071f3(k_ccdBlockEm, static_cast<int32_t>(speed.get_aux_value()), 0, 0));
    }
  }
  // Stored after the camera has accepted the block, so a failure leaves the old CCD mode in place.
  property.set_value(value);
  view.m_changes.raise(k_ccdChanges);
  // Cameras with a status register refresh the system group too.
  if (view.m_statusRegister != 0) view.m_changes.raise(prop_group::system);
  return ZYRA_OK;
}

// The line bundle height: in line and TDI modes the subarray and the exposure follow it.
result iidc_sensor_mode_group::set_line_bundle_height(zyra_property& property, double value) {
  viewiidc& view = m_view;
  property.set_value(value);
  // In other modes the height is just remembered and no subarray or exposure is written.
  if (!view.is_sensormode_line() && !view.is_sensormode_tdi()) return ZYRA_OK;
  view.m_changes.raise(k_bundleChanges);
  iidc_rect rect;
  if (view.calc_subarray_rect(rect)) {
    // This model in line mode keeps a single line at the top, whatever the bundle height, as
    // set_sensor_mode does on entering line mode.
    if (view.m_isZ6120 != 0 && view.is_sensormode_line()) {
      rect.top = 0;
      rect.height = 1;
    }
    // A failed write is dropped on purpose: the height has been stored and the setter still
    // reports success. The exposure below is handled the same way.
    view.write_subarray(rect).ignore();
  }
  if (iidc_group* exposure = view.group(iidc_slot::exposure)) {
    zyra_property& time = view.property_at(prop_index::exposure_time);
    // Sets the exposure to the value it already has, so that the exposure group handles it again
    // under the new height.
    exposure->set(time, 0, time.get_value()).ignore();
  }
  return ZYRA_OK;
}

result iidc_sensor_mode_group::set_shutter_mode(zyra_property& property, int32_t value) {
  // The shutter choice goes out through the same camera call as the sensor mode, with a word of
  // its own. The property is stored once that call has succeeded.
  int32_t word = 0;
  if (value == propvalue::shutter_mode::rolling) {
    word = k_wordRolling;
  } else if (value == propvalue::shutter_mode::global) {
    word = k_wordGlobal;
  } else {
    // set has already checked the value against the valid list, so a value other than rolling or
    // global is not expected here.
    return ZYRAERR_UNREACH;
  }
  ZYRA_TRY(m_view.m_grabber->set_item20071a3(word));
  property.set_value(value);
  m_view.m_changes.raise(prop_group::exposure | prop_group::timing);
  return ZYRA_OK;
}

// READOUT DIRECTION of the two-view cameras: one view's direction (both for view 0) changes and
// the pair goes to the camera as one code.
result iidc_sensor_mode_group::set_readout_direction(zyra_property&, int32_t option, double value) {
  viewiidc& view = m_view;
  const iidc_view_copies copies = view.view_copies(iidc_view_copy::readout_direction);
  if (!copies.exist() || copies.first == nullptr || copies.second == nullptr || copies.both == nullptr) {
    return ZYRAERR_NOTIMPLEMENT;
  }
  int32_t code = 0;
  // The pair starts from what the camera has now, so changing one view leaves the other view's
  // direction as it is.
  ZYRA_TRY(view.m_grabber->get_item2007473(&code));
  direction_pair pair = directions_of(code);
  const int32_t which = view_index(option);
  const auto wanted = static_cast<int32_t>(value);
  const zyra_property* addressed = which == 1 ? copies.first : which == 2 ? copies.second : copies.both;
  // The shared copy shows forward when the views differ, so equal values are not enough: under
  // code 4, asking both views for forward must still be written.
  if (addressed->get_int() == wanted && !addressed->views_differ()) return ZYRA_OK;
  // View 0 replaces both halves and view 1 or 2 only its own. From code 2, setting view 1 to
  // backward gives backward and forward, which is code 4.
  if (which == 0 || which == 1) pair.first = wanted;
  if (which == 0 || which == 2) pair.second = wanted;
  const std::optional<int32_t> next = code_of(pair.first, pair.second);
  // The pair is checked before the write, so a direction without a code leaves the camera and the
  // copies as they were.
  if (!next) return ZYRAERR_NOTSUPPORT;
  ZYRA_TRY(view.m_grabber->set_item2007473(*next));
  store_directions(pair.first, pair.second);
  // The main property follows the shared copy whichever view was addressed, as update also
  // arranges in split view.
  view.property_at(prop_index::readout_direction).copy_attributes(*copies.both, true);
  view.m_changes.raise(prop_group::sensor_mode);
  return ZYRA_OK;
}

}  // namespace zyra

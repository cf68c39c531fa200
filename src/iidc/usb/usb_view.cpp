// The USB 2 IIDC view's life: creation, open with the defect-column upload, the refresh order of
// its groups and the routing of its own group's writes, and destruction.
#include "iidc/usb/usb_view.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/change_groups.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Carries a USB view from creation to destruction. The factory attaches the grabber, then lets the
// model set-up run, and hands out a view only if both succeed. The flags and calibration fields
// chosen there steer the later calls: whether open uploads the defect columns, and whether a
// binning change refreshes the corrections. Property writes go to the sequential trigger, the
// view's own group or the base class, and update_changedgroups then walks a fixed table to bring
// the groups up to date.
constexpr int32_t k_leastApiLevel = 310;
constexpr int32_t k_transferBudgetBytes = 200 * 1024 * 1024;
// Stands until setup_s3 replaces it with a multiple of the line time.
constexpr double k_transferOverhead = 0.00001;

// The camera's defect-column list: present when the inquiry has bit 26; the count in the low byte
// of the head, its format in the high half; then one word an entry, the column in its high half.
constexpr uint64_t k_defectInquiry = 0xF0E010C0;
constexpr uint32_t k_defectListPresent = 1u << 26;
constexpr uint64_t k_defectHead = 0xF0E01100;
constexpr uint64_t k_defectFirstEntry = 0xF0E01104;
constexpr uint64_t k_defectLastEntry = 0xF0E0117C;
constexpr uint32_t k_countMask = 0xFF;
constexpr uint32_t k_formatShift = 16;
constexpr int32_t k_listFormat = 1;
constexpr int32_t k_leastColumnGap = 3;
constexpr int32_t k_invalidDefectList = static_cast<int32_t>(0x83001007u);

// The defect-column record the bridge takes.
struct defect_column_record {
  int32_t size;
  int32_t format;
  int32_t zero8;
  int32_t zero12;
  int32_t count;
  int32_t zero20;
  const int32_t* columns;
  const int32_t* values;
};

// The focus register: start, fine mode, data kind, imaging, frame count, output count.
constexpr uint64_t k_focusRegister = 0xF0F10100;
constexpr uint32_t k_focusStartBit = 1u << 31;
constexpr uint32_t k_focusFineShift = 28;
constexpr uint32_t k_focusKindShift = 24;
constexpr uint32_t k_focusImagingBit = 1u << 23;
constexpr uint32_t k_focusFramesShift = 8;
constexpr uint32_t k_focusFramesMask = 0x7FFF;
constexpr uint32_t k_focusOutputsMask = 0xFF;
constexpr uint32_t k_focusFineMask = 0x7;
constexpr uint32_t k_focusKindMask = 0xF;

// The refresh order of the USB view, each step with its change group bits.
enum class usb_step { group, exposure, timing, orientation, record_sizes, presets, corrections };
// The slot matters only to the group, exposure and timing steps; rows of the other kinds leave it
// out, and its default is then never read.
struct usb_refresh_row {
  usb_step what;
  flags<prop_group> groups;
  iidc_slot slot = iidc_slot::diagnostics;
};
// An exposure change also runs the timing step, which stands after the exposure step in the table.
constexpr flags<prop_group> k_timingGroups = prop_group::timing | prop_group::exposure;
// The order is the rule here: timing follows the groups above it, and image_format appears three
// times, with the record sizes last. Keep the 19 in step with the rows, since missing rows would
// become empty group steps on the diagnostics slot.
constexpr std::array<usb_refresh_row, 19> k_refreshOrder{{
    {usb_step::group, prop_group::sensor_mode, iidc_slot::sensor_mode},
    {usb_step::group, prop_group::trigger, iidc_slot::trigger},
    {usb_step::exposure, prop_group::exposure, iidc_slot::exposure},
    {usb_step::group, prop_group::output_trigger, iidc_slot::output_trigger},
    {usb_step::group, prop_group::light_mode, iidc_slot::light_mode},
    {usb_step::group, prop_group::temperature, iidc_slot::cooling},
    {usb_step::group, prop_group::mechanical_shutter, iidc_slot::mechanical_shutter},
    {usb_step::group, prop_group::contrast_gain, iidc_slot::contrast},
    {usb_step::group, prop_group::readout_speed, iidc_slot::readout_speed},
    {usb_step::orientation, prop_group::output_data},
    {usb_step::group, prop_group::subarray, iidc_slot::binning},
    {usb_step::corrections, prop_group::corrections},
    {usb_step::group, prop_group::image_format, iidc_slot::frame_bundle},
    {usb_step::presets, prop_group::sequential_trigger},
    {usb_step::group, prop_group::system, iidc_slot::system},
    {usb_step::group, prop_group::diagnostics, iidc_slot::diagnostics},
    {usb_step::timing, k_timingGroups, iidc_slot::timing},
    {usb_step::group, prop_group::image_format, iidc_slot::image_format},
    {usb_step::record_sizes, prop_group::image_format},
}};

}  // namespace

viewiidcusb::viewiidcusb() {
  m_transferBlockBytes = k_transferBudgetBytes;
  m_transferOverhead = k_transferOverhead;
  m_triggerTimer = std::make_unique<syncTimer>();
  m_triggerTimer->set_manualreset(true);
  m_triggerTimer->create();  // without a handle the pacing waits answer at once
}

// The workers call into the whole view: they stop before any part of it goes.
viewiidcusb::~viewiidcusb() {
  // Base destructors run only after this class's members have gone, so leaving this to them would
  // be too late. The timer is closed last.
  stop_workers(false);
  stop_pipelink();
  release_record_ring();
  if (m_triggerTimer) m_triggerTimer->close();
}

// Returns null for a null grabber, a failed attach or a failed open; the unique_ptr then destroys
// the half-built view. Attaching has to come first, as open_camera uses the grabber.
std::unique_ptr<viewbase> viewiidcusb_create(grabbase3* grabber, const camera_options& options, int32_t apiLevel) {
  if (grabber == nullptr) return nullptr;
  auto view = std::make_unique<viewiidcusb>();
  // The highest of the three wins, so a caller asking for 300 still gets at least 310.
  view->m_apiLevel = std::max({view->m_apiLevel, apiLevel, k_leastApiLevel});
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  if (!view->open_camera(options)) return nullptr;
  return view;
}

result viewiidcusb::open(callback_fromview* owner) {
  ZYRA_TRY(viewiidc::open(owner));
  // setup_s3 sets this flag, so only the models that pass through it upload a list. The upload's
  // result becomes the result of open.
  if (!m_modelFlags4.has(iidc_model_flag4::whole_frame_only)) return ZYRA_OK;
  return upload_defect_columns();
}

// The camera's defect columns go to the grabber, which corrects them; a list the camera cannot
// give is no error, a list that contradicts the sensor is.
result viewiidcusb::upload_defect_columns() {
  uint32_t word = 0;
  if (read_word(k_defectInquiry, word).failed() || (word & k_defectListPresent) == 0) return ZYRA_OK;
  if (read_word(k_defectHead, word).failed()) return ZYRA_OK;
  const auto count = static_cast<int32_t>(word & k_countMask);
  if (count == 0 || static_cast<int32_t>(word >> k_formatShift) != k_listFormat) return ZYRA_OK;
  // The addresses hold (0x117C - 0x1104) / 4 + 1 = 31 words, while the count byte can say up to
  // 255; a count of 40 is therefore cut to 31.
  constexpr size_t k_mostEntries = (k_defectLastEntry - k_defectFirstEntry) / 4 + 1;
  std::array<std::pair<int32_t, int32_t>, k_mostEntries> entries{};
  size_t kept = 0;
  for (int32_t j = 0; j < count && kept < k_mostEntries; ++j) {
    const uint64_t address = k_defectFirstEntry + 4 * static_cast<uint64_t>(j);
    // Needed besides the limit on kept: a failed read does not raise kept, so j can run past the
    // last entry.
    if (address > k_defectLastEntry) break;
    if (read_word(address, word).failed()) continue;
    entries[kept++] = {static_cast<int32_t>(word >> 16), static_cast<int32_t>(word & 0xFFFF)};
  }
  if (kept == 0) return ZYRA_OK;
  // Sorting by column lets the loop below compare each entry with just the one before it.
  std::stable_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(kept),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::array<int32_t, k_mostEntries> columns{};
  std::array<int32_t, k_mostEntries> values{};
  for (size_t n = 0; n < kept; ++n) {
    const auto [column, value] = entries[n];
    // A column needs a neighbour on both sides: with a sensor 2048 wide, 1 to 2046 pass, 0 and
    // 2047 do not.
    if (column < 1 || column >= m_sensorWidth - 1 || value > m_sensorHeight - 1) return k_invalidDefectList;
    // At least two columns must lie between defects: 10 and 13 pass, 10 and 12 do not. Duplicates
    // fail here too.
    if (n > 0 && column < columns[n - 1] + k_leastColumnGap) return k_invalidDefectList;
    columns[n] = column;
    values[n] = value;
  }
  const defect_column_record record{.size = static_cast<int32_t>(sizeof(defect_column_record)),
                                    .format = k_listFormat,
                                    .zero8 = 0,
                                    .zero12 = 0,
                                    .count = static_cast<int32_t>(kept),
                                    .zero20 = 0,
                                    .columns = columns.data(),
                                    .values = values.data()};
  m_grabber->setblock_item1001421(&record).ignore();  // the grabber keeps its own list without it
  return ZYRA_OK;
}

result viewiidcusb::write_usbmode_register(int32_t mode) {
  // The fields fill the 32 bits without overlap: start 31, fine 28 to 30, kind 24 to 27, imaging
  // 23, frames 8 to 22, outputs 0 to 7. The masks drop excess bits, so a frame count of 0x8000
  // would be written as 0.
  const uint32_t word = (m_focus.start ? k_focusStartBit : 0) |
                        ((static_cast<uint32_t>(m_focus.fine) & k_focusFineMask) << k_focusFineShift) |
                        ((static_cast<uint32_t>(m_focus.kind) & k_focusKindMask) << k_focusKindShift) |
                        (m_focus.imaging ? k_focusImagingBit : 0) |
                        ((static_cast<uint32_t>(m_focus.frames) & k_focusFramesMask) << k_focusFramesShift) |
                        (static_cast<uint32_t>(m_focus.outputs) & k_focusOutputsMask);
  // A non-zero mode hands the word to the grabber; zero, as used at set-up, writes the camera
  // register directly.
  if (mode != 0) return m_grabber->setblock_item2007441(word, 0);
  return write_vendor_register(k_focusRegister, word);
}

result viewiidcusb::update_changedgroups() {
  const group_changes changes = take_group_changes(*this);
  for (const usb_refresh_row& row : k_refreshOrder) {
    // Each step sees only the changes of its own groups. No row is skipped when nothing is left,
    // so the called methods also get empty changes.
    const group_changes mine{.values = changes.values & row.groups, .attributes = changes.attributes & row.groups};
    switch (row.what) {
      case usb_step::group:
        // A slot without a group gives null, and the step is passed over.
        if (iidc_group* owner = group(row.slot)) owner->update(mine);
        break;
      case usb_step::exposure:
        if (iidc_group* owner = group(row.slot)) owner->update(mine);
        update_exposure_model(mine);
        break;
      case usb_step::timing:
        if (iidc_group* owner = group(row.slot)) owner->update(mine);
        update_timing_model(mine);
        break;
      case usb_step::presets:
        update_seqtrigger_group(mine);
        break;
      case usb_step::corrections:
        update_correction_group(mine);
        break;
      case usb_step::orientation:
        apply_orientation(!mine.values.none(), !mine.attributes.none()).ignore();  // the view keeps its layout
        break;
      case usb_step::record_sizes:
        update_record_fixedbytes(!mine.values.none(), !mine.attributes.none());
        break;
    }
  }
  // Only a changed attribute of the trigger group leads here; a changed value does not.
  if (changes.attributes.has(prop_group::trigger)) update_capabilities().ignore();  // rebuilt from the camera
  return ZYRA_OK;
}

result viewiidcusb::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  if (flags<prop_group>{property->get_group()}.has(prop_group::sequential_trigger)) {
    ZYRA_TRY(set_seqtrigger_group(*property, value));
    // Goes straight to viewgrab, past the handling in viewiidc, once the sequential trigger has
    // accepted the value.
    return viewgrab::set_propertyvalue(property, element, value);
  }
  bool handled = false;
  // The handled flag, not the result, decides the route: a write that this group took but refused
  // returns its error and never reaches the base class.
  const result own = set_usb_property(*property, element, value, handled);
  if (handled) return own;
  ZYRA_TRY(viewiidc::set_propertyvalue(property, element, value));
  // From here on the write has succeeded, so a refused value triggers no follow-up.
  const uint32_t id = property->get_id();
  if (id == prop_id::shutter_mode || id == prop_id::binning) refresh_pixeltype();
  if (id == prop_id::binning && m_vendorRegs.captureModeExt) m_changes.raise(prop_group::corrections);
  return ZYRA_OK;
}

// Sensor modes 1 and 15 both count as area; any other value does not.
bool viewiidcusb::is_sensormode_area() {
  constexpr int32_t k_kvxMacro = 15;
  constexpr int32_t k_area = 1;
  const int32_t mode = current_int(m_properties, prop_index::sensor_mode);
  return mode == k_kvxMacro || mode == k_area;
}

}  // namespace zyra

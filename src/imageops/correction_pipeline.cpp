/*
 * Switches dark subtraction, shading gain and defect correction on and off for a capture, wires
 * them into the correction chain and runs that chain over each frame in place. The setters mostly
 * store values: prepare_capture turns them into a built chain, so the capture mode, switches and
 * memories must be set before it. In a calibration mode process_frame also sums the frames into
 * the dark or shading memory, and finish_calibration completes them. One lock, m_lock, guards the
 * shared state; calibration and defect files are read and written with it released, so that frames
 * need not wait for the disk.
 */
#include "imageops/correction_pipeline.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace zyra {
namespace {

// Values of the switches SUBTRACT, SHADING CORRECTION and DEFECT CORRECT MODE.
constexpr int32_t switch_off = 1;
constexpr int32_t switch_on = 2;
constexpr int32_t first_memory = 1;
constexpr int32_t last_memory = 8;
constexpr imageop_range offset_range{.minimum = 0, .maximum = 100, .step = 1, .initial = 0};

constexpr flags<feature_attr> switch_attributes = feature_attr::offered | feature_attr::listed |
                                                  feature_attr::writable | feature_attr::readable |
                                                  feature_attr::mode_kind;
constexpr flags<feature_attr> store_attributes = switch_attributes | feature_attr::action_kind;
// The offset keeps the mode bit of the switches beside its range bit, so host_attributes turns
// this set into 0x33000: readable 0x10000, writable 0x20000, mode 0x2000 and range 0x1000.
constexpr flags<feature_attr> range_attributes = switch_attributes | feature_attr::range_kind;
constexpr flags<feature_attr> calibration_attributes =
    feature_attr::offered | feature_attr::listed | feature_attr::writable | feature_attr::action_kind;

// Host attribute bits for the property attributes.
constexpr uint32_t host_readable = 0x10000;
constexpr uint32_t host_writable = 0x20000;
struct attribute_row {
  feature_attr bit;
  uint32_t host;
};
// The kinds that host_attributes passes on. Offered and listed have no row: they are used only
// inside this class and never reach the host word.
constexpr attribute_row kind_rows[] = {
    {feature_attr::volatile_value, 0x80000}, {feature_attr::value_list, 0x200000}, {feature_attr::mode_kind, 0x2000},
    {feature_attr::range_kind, 0x1000},      {feature_attr::action_kind, 0x400},
};
// These have the same numbers as host_readable and host_writable but another meaning:
// get_defectcorrect_values sets them by how many modes are on offer, without going through
// host_attributes.
constexpr uint32_t host_one_value = 0x10000;
constexpr uint32_t host_two_values = 0x20000;

void offer_switch(correction_property& p) {
  p.attributes = switch_attributes;
  p.values.insert(switch_off);
  p.values.insert(switch_on);
}

// Serves both the memories that can be chosen and those that can be stored to; the attributes tell
// them apart. The first memory is preset as the value, but no file is read for it here.
void offer_memories(correction_property& p, flags<feature_attr> attributes) {
  p.attributes = attributes;
  p.values.insert_range(first_memory, last_memory);
  p.value = first_memory;
}

}  // namespace

// The binary search needs the values in ascending order, so the set has to hand them out sorted.
// An empty set holds nothing, which is how the setters refuse a value of a feature that was not
// offered.
bool set_holds(const intset& set, int32_t v) {
  const std::span<const int32_t> all = set.values();
  return std::binary_search(all.begin(), all.end(), v);
}

bool correction_property::allows(int32_t v) const { return set_holds(values, v); }

bool correction_memory::is_on() const { return enabled.value == switch_on; }

// A property that can be neither read nor written gives 0, whatever its kind bits say. A
// calibration start is writable and an action but not readable, so it gives 0x20000 | 0x400 =
// 0x20400.
uint32_t host_attributes(flags<feature_attr> attributes) {
  uint32_t host = 0;
  if (attributes.has(feature_attr::readable)) host |= host_readable;
  if (attributes.has(feature_attr::writable)) host |= host_writable;
  if (host == 0) return 0;
  for (const attribute_row& row : kind_rows)
    if (attributes.has(row.bit)) host |= row.host;
  return host;
}

// The feature word decides once which values each property holds, and the setters check against
// those. Defect mode starts as on, but only off is in the offered modes until a list has been
// read, so the step stays inactive until then.
_vexa_imageop::_vexa_imageop(uint32_t features) : m_defectMode(switch_on) {
  const flags<imageop_feature> offered = flags<imageop_feature>::from_word(features);
  m_captureModes.insert(IMAGEOP_CAPTURE_NORMAL);
  if (offered.has(imageop_feature::subtract)) {
    offer_switch(m_dark.enabled);
    m_offset.attributes = range_attributes;
    m_offsetRange = offset_range;
    // Choosing a dark memory has a feature bit of its own, while shading memories below come with
    // shading calibration. Storing needs the calibration bit in both cases, since it is tested
    // inside that branch.
    if (offered.has(imageop_feature::subtract_memory)) offer_memories(m_dark.memory, switch_attributes);
    if (offered.has(imageop_feature::dark_calibration)) {
      m_captureModes.insert(IMAGEOP_CAPTURE_DARKCALIB);
      m_dark.calibration = calibration_attributes;
      if (offered.has(imageop_feature::subtract_store)) offer_memories(m_dark.store, store_attributes);
    }
  }
  if (offered.has(imageop_feature::shading)) {
    offer_switch(m_shading.enabled);
    if (offered.has(imageop_feature::shading_calibration)) {
      offer_memories(m_shading.memory, switch_attributes);
      m_captureModes.insert(IMAGEOP_CAPTURE_SHADINGCALIB);
      m_shading.calibration = calibration_attributes;
      if (offered.has(imageop_feature::shading_store)) offer_memories(m_shading.store, store_attributes);
    }
  }
  m_defectSupported = offered.has(imageop_feature::defect_correction);
  m_defectModes.insert(switch_off);
}

// Only the defect bit has an effect; other bits are ignored. A chain already built keeps its
// defect step until the next preparation or sensor information wires it again.
void _vexa_imageop::withdraw_features(uint32_t features) {
  std::lock_guard lock(m_lock);
  if (flags<imageop_feature>::from_word(features).has(imageop_feature::defect_correction)) m_defectSupported = false;
}

// Null names are taken as empty ones. The names are used when a path is next made, so images and
// defect lists already read stay as they are.
bool _vexa_imageop::set_calib_names(const char* folder, const char* serial) {
  std::lock_guard lock(m_lock);
  calibpath_set_names(m_names, folder ? folder : "", serial ? serial : "");
  return true;
}

bool _vexa_imageop::setup_frameformat(int32_t width, int32_t height, int32_t pixelkind, int32_t rowbytes,
                                      int32_t /*extra*/) {
  {
    // The inner scope gives the lock back before prepare_capture, which takes it itself.
    std::lock_guard lock(m_lock);
    m_format = {.width = width, .rowbytes = rowbytes, .height = height, .pixelkind = pixelkind};
  }
  return prepare_capture();
}

int32_t _vexa_imageop::frame_pixeltype() const {
  switch (m_format.pixelkind) {
    case IMAGEOP_PIXEL_8BIT:
      return IMGTYPE_U8;
    case IMAGEOP_PIXEL_16BIT:
      return IMGTYPE_U16;
    default:
      return IMGTYPE_NONE;
  }
}

bool _vexa_imageop::is_calibrating() const { return m_calibrating; }

// Three conditions must hold: the feature is supported, the mode is on, and on is among the
// offered modes. The last one also implies that m_defects has a list, because offer_defect_modes
// adds on only then; wire_chain and rebuild_defect_step rely on this when they dereference
// m_defects.
bool _vexa_imageop::defect_correction_active() const {
  return m_defectSupported && m_defectMode == switch_on && set_holds(m_defectModes, switch_on);
}

// Follows the capture mode alone, so the mode must not change between the frames of a calibration
// and finish_calibration. Null in a normal capture.
correction_memory* _vexa_imageop::active_calibration() {
  if (m_captureMode == IMAGEOP_CAPTURE_DARKCALIB) return &m_dark;
  if (m_captureMode == IMAGEOP_CAPTURE_SHADINGCALIB) return &m_shading;
  return nullptr;
}

// A dark calibration takes raw frames; a shading calibration takes dark-corrected ones; a normal
// capture applies both. Defects are corrected in every mode.
void _vexa_imageop::wire_chain() {
  // Starting from nothing drops whatever an earlier capture wired, such as a gain that is now
  // switched off.
  m_chain.clear_inputs();
  if (m_captureMode != IMAGEOP_CAPTURE_DARKCALIB) {
    // The offset goes in together with the dark image, so without a dark image the value in
    // m_offset is not wired here.
    if (auto dark = m_dark.applied_image()) m_chain.set_dark(std::move(dark), m_offset.value);
  }
  if (!is_calibrating()) {
    if (auto gain = m_shading.applied_image()) m_chain.set_gain(std::move(gain));
  }
  if (defect_correction_active()) m_chain.set_defectmap_region(&*m_defects, m_regionX, m_regionY);
}

// Restarts the frame count of a calibration but leaves the sums alone; start_calibration is what
// clears those. Returns false when the chain could not be built.
bool _vexa_imageop::prepare_capture() {
  std::lock_guard lock(m_lock);
  if (is_calibrating()) m_framesTaken = 0;
  wire_chain();
  m_prepared = m_chain.build().succeeded();
  // Describes the frame without its pixels; process_frame fills in the address of each frame. A
  // change of format therefore has to come through here before frames are summed.
  m_calibFrame.init(nullptr, m_format.rowbytes, m_format.width, m_format.height, frame_pixeltype());
  return m_prepared;
}

// A new defect list or readout region reaches a prepared capture at once; the calibration images
// stay those of the preparation.
void _vexa_imageop::rebuild_defect_step() {
  // Before a successful preparation there is no chain to renew. A build that fails here clears
  // m_prepared too, so later calls do nothing until prepare_capture succeeds.
  if (!m_prepared) return;
  m_chain.set_defectmap_region(defect_correction_active() ? &*m_defects : nullptr, m_regionX, m_regionY);
  m_prepared = m_chain.build().succeeded();
}

void _vexa_imageop::offer_defect_modes() {
  m_defectModes.clear();
  m_defectModes.insert(switch_off);
  if (m_defects) m_defectModes.insert(switch_on);
}

std::optional<std::string> _vexa_imageop::calib_path(calibfile_kind kind, int32_t number) const {
  return make_calib_file_path(m_names, kind, number);
}

// Takes the lock only to make the path and reads the file without it, so the caller must not hold
// the lock.
std::optional<defectmap> _vexa_imageop::read_defect_file(int32_t number) {
  std::optional<std::string> path;
  {
    std::lock_guard lock(m_lock);
    path = calib_path(calibfile_kind::defect, number);
  }
  if (!path) return std::nullopt;
  return read_defect_list(*path);
}

void _vexa_imageop::set_sensorinfo(const imageop_sensorinfo& info) {
  std::unique_lock lock(m_lock);
  const bool new_file = info.defect_file != m_defectFile;
  // A number of 0 or below, or one for which no path can be made, means that there is no list to
  // read.
  const bool path_known = info.defect_file > 0 && calib_path(calibfile_kind::defect, info.defect_file).has_value();
  if (new_file) {
    std::optional<defectmap> list;
    if (path_known) {
      // read_defect_file takes the lock itself, and frames can be processed while it reads. The
      // old list and its offered modes stay in place together until the lock is held again.
      lock.unlock();
      list = read_defect_file(info.defect_file);
      lock.lock();
      // The number is recorded even when the read gave no list, so the same number in the next
      // sensor information does not read the file again.
      m_defectFile = info.defect_file;
    }
    m_defects = std::move(list);
  }
  // A list that DEFECT CORRECT MODE read since the last sensor information is offered from now on.
  offer_defect_modes();
  if (path_known || !new_file) {
    // The offsets are divided by the binning to count in binned pixels: an offset of 100 with
    // binning 2 gives 50. A binning of 0 or less counts as 1, which also keeps the division from
    // failing.
    m_regionX = info.x_offset / std::max(info.x_binning, 1);
    m_regionY = info.y_offset / std::max(info.y_binning, 1);
  } else {
    m_regionX = 0;
    m_regionY = 0;
  }
  rebuild_defect_step();
}

// Number 0 asks for the defect file in use. The length counts the terminating zero, so a buffer of
// 10 takes at most 9 characters and a longer path is cut there; below 2 there is no room for even
// one character.
bool _vexa_imageop::make_defect_path(char* buffer, int32_t length, int32_t /*unused*/, int32_t number) {
  std::optional<std::string> path;
  {
    std::lock_guard lock(m_lock);
    if (number == 0) number = m_defectFile;
    if (number <= 0) return false;
    path = calib_path(calibfile_kind::defect, number);
  }
  if (!path || buffer == nullptr || length < 2) return false;
  const size_t copied = std::min(path->size(), static_cast<size_t>(length) - 1);
  std::memcpy(buffer, path->data(), copied);
  buffer[copied] = '\0';
  return copied > 0;
}

int32_t _vexa_imageop::process_frame(void* frame) {
  std::lock_guard lock(m_lock);
  imagebuf image;
  image.init(frame, m_format.rowbytes, m_format.width, m_format.height, frame_pixeltype());
  // The frame is left untouched when no chain is built, when the chain has nothing to do, or when
  // the format does not describe a valid image.
  if (m_chain.is_built() && !m_chain.steps().has(chain_step::pass_through) && image.is_valid()) {
    // A frame keeps what was written before a step failed; the frame itself is still delivered.
    m_chain.run(image, image).ignore();
  }
  // The chain has already run, so a calibration sums the frame as corrected by the steps that
  // wire_chain chose for its mode.
  correction_memory* calibration = active_calibration();
  if (!is_calibrating() || calibration == nullptr) return IMAGEOP_FRAME_DONE;
  // With four frames needed, the first three calls ask for more and the fourth reports completion.
  // Frames that arrive after that are corrected but no longer summed.
  if (m_framesTaken >= m_framesNeeded) return IMAGEOP_CALIB_COMPLETE;
  // A frame that cannot be described is not summed, but it still counts.
  m_calibFrame.data = static_cast<uint8_t*>(frame);
  calibration->data.add_frame(m_calibFrame).ignore();
  if (++m_framesTaken < m_framesNeeded) return IMAGEOP_CALIB_MOREFRAMES;
  // The last frame is summed twice, and counted twice, as the calibrations always were.
  calibration->data.add_frame(m_calibFrame).ignore();
  return IMAGEOP_CALIB_COMPLETE;
}

int32_t _vexa_imageop::finish_calibration() {
  std::lock_guard lock(m_lock);
  correction_memory* calibration = active_calibration();
  if (!is_calibrating() || calibration == nullptr) return 0;
  return calibration->data.finish().code();
}

// Refuses modes whose feature was not offered. The chain keeps the steps of the previous mode
// until the next prepare_capture, while process_frame follows the new mode at once.
bool _vexa_imageop::set_capturemode(int32_t mode) {
  std::lock_guard lock(m_lock);
  if (!set_holds(m_captureModes, mode)) return false;
  m_captureMode = mode;
  m_calibrating = mode == IMAGEOP_CAPTURE_DARKCALIB || mode == IMAGEOP_CAPTURE_SHADINGCALIB;
  return true;
}

int32_t _vexa_imageop::get_capturemode() {
  std::lock_guard lock(m_lock);
  return m_captureMode;
}

// Changes nothing: it gives 1 when a correction is on or a calibration mode is set, and 0
// otherwise.
int32_t _vexa_imageop::update_correction_flags() {
  std::lock_guard lock(m_lock);
  const bool idle =
      m_captureMode == IMAGEOP_CAPTURE_NORMAL && !m_dark.is_on() && !m_shading.is_on() && !defect_correction_active();
  return idle ? 0 : 1;
}

bool _vexa_imageop::get_correction_support(int32_t& bits) {
  std::lock_guard lock(m_lock);
  bits = 0;
  if (m_dark.enabled.attributes.has(feature_attr::offered)) bits |= IMAGEOP_SUPPORT_SUBTRACT;
  if (m_shading.enabled.attributes.has(feature_attr::offered)) bits |= IMAGEOP_SUPPORT_SHADING;
  if (m_defectSupported) bits |= IMAGEOP_SUPPORT_DEFECT;
  return bits != 0;
}

// Only stores the value; a changed switch reaches the frames when prepare_capture wires the chain
// again.
bool _vexa_imageop::choose(correction_property& property, int32_t value) {
  std::lock_guard lock(m_lock);
  if (!property.allows(value)) return false;
  property.value = value;
  return true;
}

// Joins the allowed values into one word, so a switch with off (1) and on (2) gives 3. A property
// that is not both offered and listed gives 0 and false.
bool _vexa_imageop::bit_values(const correction_property& property, int32_t& bits) const {
  std::lock_guard lock(m_lock);
  bits = 0;
  constexpr flags<feature_attr> listed_switch = feature_attr::offered | feature_attr::listed;
  if ((property.attributes & listed_switch) != listed_switch) return false;
  for (int32_t v : property.values.values()) bits |= v;
  return bits != 0;
}

bool _vexa_imageop::list_values(const correction_property& property, uint32_t& attributes, intset& values) const {
  std::lock_guard lock(m_lock);
  attributes = host_attributes(property.attributes);
  values = property.values;
  return true;
}

// Clears the sums and the count but does not set the capture mode, which set_capturemode must do
// for frames to be summed. The count is shared by dark and shading calibration.
bool _vexa_imageop::start_calibration(correction_memory& memory) {
  std::lock_guard lock(m_lock);
  memory.data.clear();
  m_framesTaken = 0;
  return true;
}

// A memory that has no file yet is an empty one; a file that is there but cannot be read changes
// nothing.
bool _vexa_imageop::load_memory(correction_memory& memory, int32_t number) {
  std::optional<std::string> path;
  {
    std::lock_guard lock(m_lock);
    if (!memory.memory.allows(number)) return false;
    path = calib_path(memory.file, number);
  }
  if (!path) return false;
  std::shared_ptr<calibimage> image;
  const bool present = platform::file_exists(path->c_str());
  // Reading into a local image first leaves the memory and its number unchanged on failure.
  if (present && read_calibration_file(*path, image).failed()) return false;
  std::lock_guard lock(m_lock);
  if (present) {
    memory.data.install(std::move(image));
  } else {
    memory.data.clear();
  }
  memory.memory.value = number;
  return true;
}

// The shared pointer keeps the image alive while it is written without the lock, even if the
// memory is loaded or cleared meanwhile. The number is recorded only once the file has been
// written.
bool _vexa_imageop::store_memory(correction_memory& memory, int32_t number) {
  std::optional<std::string> path;
  std::shared_ptr<const calibimage> image;
  {
    std::lock_guard lock(m_lock);
    if (!memory.store.allows(number)) return false;
    path = calib_path(memory.file, number);
    image = memory.data.get_image();
  }
  if (!path || !image || write_calibration_file(*path, *image).failed()) return false;
  std::lock_guard lock(m_lock);
  memory.store.value = number;
  return true;
}

bool _vexa_imageop::get_subtract_values(int32_t& bits) { return bit_values(m_dark.enabled, bits); }
bool _vexa_imageop::get_subtract(int32_t& value) {
  std::lock_guard lock(m_lock);
  value = m_dark.enabled.value;
  return true;
}
bool _vexa_imageop::set_subtract(int32_t value) { return choose(m_dark.enabled, value); }
bool _vexa_imageop::get_subtractmemory_values(uint32_t& attributes, intset& values) {
  return list_values(m_dark.memory, attributes, values);
}
bool _vexa_imageop::get_subtractmemory(int32_t& memory) {
  std::lock_guard lock(m_lock);
  memory = m_dark.memory.value;
  return true;
}
bool _vexa_imageop::set_subtractmemory(int32_t memory) { return load_memory(m_dark, memory); }

bool _vexa_imageop::get_subtractoffset_range(uint32_t& attributes, imageop_range& range) {
  std::lock_guard lock(m_lock);
  attributes = host_attributes(m_offset.attributes);
  range = m_offsetRange;
  return true;
}
bool _vexa_imageop::get_subtractoffset(int32_t& offset) {
  std::lock_guard lock(m_lock);
  offset = m_offset.value;
  return true;
}
bool _vexa_imageop::set_subtractoffset(int32_t offset) {
  std::lock_guard lock(m_lock);
  if (offset < m_offsetRange.minimum || offset > m_offsetRange.maximum) return false;
  m_offset.value = offset;
  // Unlike the switches, the offset is handed to the chain at once, without waiting for the next
  // preparation.
  m_chain.set_offset(offset);
  return true;
}

bool _vexa_imageop::is_darkcalib_available() {
  std::lock_guard lock(m_lock);
  return m_dark.calibration.has(feature_attr::writable);
}
bool _vexa_imageop::start_darkcalib() { return start_calibration(m_dark); }
bool _vexa_imageop::get_subtractstore_values(uint32_t& attributes, intset& values) {
  return list_values(m_dark.store, attributes, values);
}
bool _vexa_imageop::set_subtractstore(int32_t memory) { return store_memory(m_dark, memory); }

bool _vexa_imageop::get_shading_values(int32_t& bits) { return bit_values(m_shading.enabled, bits); }
bool _vexa_imageop::get_shading(int32_t& value) {
  std::lock_guard lock(m_lock);
  value = m_shading.enabled.value;
  return true;
}
bool _vexa_imageop::set_shading(int32_t value) { return choose(m_shading.enabled, value); }
bool _vexa_imageop::get_shadingmemory_values(uint32_t& attributes, intset& values) {
  return list_values(m_shading.memory, attributes, values);
}
bool _vexa_imageop::get_shadingmemory(int32_t& memory) {
  std::lock_guard lock(m_lock);
  memory = m_shading.memory.value;
  return true;
}
bool _vexa_imageop::set_shadingmemory(int32_t memory) { return load_memory(m_shading, memory); }
bool _vexa_imageop::is_shadingcalib_available() {
  std::lock_guard lock(m_lock);
  return m_shading.calibration.has(feature_attr::writable);
}
bool _vexa_imageop::start_shadingcalib() { return start_calibration(m_shading); }
bool _vexa_imageop::is_calibration_active() {
  std::lock_guard lock(m_lock);
  return m_calibrating;
}
bool _vexa_imageop::has_subtractmemory() {
  std::lock_guard lock(m_lock);
  return m_dark.memory.attributes.has(feature_attr::memory_present);
}
bool _vexa_imageop::has_shadingmemory() {
  std::lock_guard lock(m_lock);
  return m_shading.memory.attributes.has(feature_attr::memory_present);
}
bool _vexa_imageop::get_shadingstore_values(uint32_t& attributes, intset& values) {
  return list_values(m_shading.store, attributes, values);
}
bool _vexa_imageop::set_shadingstore(int32_t memory) { return store_memory(m_shading, memory); }

// Gives 0x10000 while only off is offered and 0x30000 once a list has added on.
bool _vexa_imageop::get_defectcorrect_values(uint32_t& attributes, intset& values) {
  std::lock_guard lock(m_lock);
  if (!m_defectSupported) return false;
  attributes = 0;
  if (m_defectModes.count() >= 1) attributes |= host_one_value;
  if (m_defectModes.count() >= 2) attributes |= host_two_values;
  values = m_defectModes;
  return true;
}

bool _vexa_imageop::get_defectcorrect(int32_t& mode) {
  std::lock_guard lock(m_lock);
  if (!m_defectSupported) return false;
  // Reports the mode in effect: a stored on reads as off as long as no list has made on available.
  mode = m_defectMode == switch_on && set_holds(m_defectModes, switch_on) ? switch_on : switch_off;
  return true;
}

// Reads the list again; the modes offered follow the list at the next sensor information.
bool _vexa_imageop::set_defectcorrect(int32_t mode) {
  int32_t number;
  {
    std::lock_guard lock(m_lock);
    if (!m_defectSupported || m_defectFile <= 0) return false;
    number = m_defectFile;
  }
  std::optional<defectmap> list = read_defect_file(number);
  // A failed read keeps both the previous list and the previous mode.
  if (!list) return false;
  std::lock_guard lock(m_lock);
  m_defects = std::move(list);
  m_defectMode = mode;
  return true;
}

}  // namespace zyra

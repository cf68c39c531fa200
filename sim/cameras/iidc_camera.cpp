#include "sim/cameras/iidc_camera.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <tuple>
#include <utility>

#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra::sim {
namespace {

// What the camera answers for a write it cannot take, and for an item, text or register it lacks.
constexpr int32_t k_refused = ZYRAERR_INVALIDPARAM;
constexpr int32_t k_unknown = ZYRAERR_UNKNOWNPARAMID;

// A feature's absolute value and its limits live in 32-bit float registers: the camera answers
// the float it stored, not the value it was sent. The float is held in memory: the optimiser
// folded the round trip of a plain cast away.
double as_register_float(double value) {
  const volatile float held = static_cast<float>(value);
  return static_cast<double>(held);
}

// The colour codings whose samples are one byte; the others carry two. The RGB codings send three
// samples a pixel.
constexpr int32_t k_codingMono8 = 0;
constexpr int32_t k_codingRgb8 = 4;
constexpr int32_t k_codingRgb16 = 6;
constexpr int32_t k_codingRaw8 = 9;
constexpr int32_t k_bitsInAByte = 8;
constexpr int32_t k_coloursAPixel = 3;

bool has_byte_samples(int32_t coding) {
  return coding == k_codingMono8 || coding == k_codingRgb8 || coding == k_codingRaw8;
}

int32_t samples_a_pixel(int32_t coding) {
  return coding == k_codingRgb8 || coding == k_codingRgb16 ? k_coloursAPixel : 1;
}

// The frame number a camera writes after its image: the second byte of 8-bit samples, above 128
// (1 to 127); with deeper samples two zero bytes, the low byte and 128 plus the high byte.
constexpr int32_t k_frameNumberBytes = 4;
constexpr uint32_t k_counterFlag = 128;
constexpr int64_t k_byteCounterValues = 127;
constexpr int64_t k_wordCounterValues = 0x8000;
constexpr int64_t k_shortWrap = 0x80;
constexpr int64_t k_usbWrap = 0xFFFF;

// The sensor-mode words and the inquiry bit that offers each; the area word needs none.
constexpr std::array<std::pair<int32_t, uint32_t>, 9> k_sensorModeWords{{{4, 0x4},
                                                                         {8, 0x8},
                                                                         {128, 0x80},
                                                                         {2048, 0x800},
                                                                         {0x1000, 0x1000},
                                                                         {0x4000, 0x4000},
                                                                         {0x8000, 0x8000},
                                                                         {0x10000, 0x10000},
                                                                         {0x20000, 0x20000}}};
constexpr int32_t k_areaWord = 1;
constexpr int32_t k_registerTrigger = 2;
constexpr uint32_t k_triggerRegister = 0x11E0;
constexpr int32_t k_lineWord = 4;
constexpr int32_t k_tdiWord = 8;
constexpr int32_t k_splitViewWord = 0x8000;

// The two-view registers: the sensor's rows, each view's corner (column in the high half, rows
// from the far edge in the low half) and their common size, in unbinned sensor pixels.
constexpr uint32_t k_viewRowsRegister = 0x3110;
constexpr uint32_t k_view1Register = 0x310C;
constexpr uint32_t k_view2Register = 0x3108;
constexpr uint32_t k_viewSizeRegister = 0x3114;
constexpr uint32_t k_lowHalf = 0xFFFF;

// A two-view camera's exposure registers: each view's minimum, maximum and value. The first view's
// value is the exposure feature.
struct view_exposure_block {
  uint32_t min;
  uint32_t max;
  uint32_t value;
};
constexpr view_exposure_block k_firstViewExposure{0x3130, 0x3134, 0x3138};
constexpr view_exposure_block k_secondViewExposure{0x3120, 0x3124, 0x3128};
constexpr int32_t k_exposureFeature = 14;

uint32_t float_word(double value) { return std::bit_cast<uint32_t>(static_cast<float>(value)); }

// CCD block modes and the sensor-mode word each leaves.
constexpr int32_t k_ccdBlockEm = 1;
constexpr int32_t k_ccdBlockNormal = 4096;
constexpr int32_t k_ccdBlockIndependent = 128;

// The two views' readout-direction codes.
constexpr int32_t k_firstDirectionCode = 1;
constexpr int32_t k_lastDirectionCode = 4;

// Items that only describe the camera; a write to one is refused.
constexpr int32_t k_inquiries[] = {GRABITEM_BINNING_INQ,
                                   GRABITEM_COLORCODING_INQ,
                                   GRABITEM_SENSOR_MODE_INQ,
                                   GRABITEM_READOUT_SPEED_COUNT,
                                   GRABITEM_READOUT_SPEED_MAX,
                                   GRABITEM_COLORTYPE_INQ,
                                   GRABITEM_BITS_PER_CHANNEL_INQ,
                                   GRABITEM_TRIGGER_INQ,
                                   GRABITEM_FRAME_EXTRABYTES,
                                   GRABITEM_READOUT_DIRECTION_INQ,
                                   GRABITEM_TRIGGER_POLARITY_INQ,
                                   GRABITEM_FRAME_BYTES,
                                   GRABITEM_02007260,
                                   GRABITEM_02007263,
                                   GRABITEM_LINERATE_DIVISOR,
                                   GRABITEM_COOLER_INQ,
                                   GRABITEM_COOLER_STATUS,
                                   GRABITEM_HDR_MODE_INQ,
                                   GRABITEM_SENSITIVITY_INQ,
                                   GRABITEM_COOLER_FANLOCK,
                                   GRABITEM_EMGAIN_WARNING_INQ,
                                   GRABITEM_EMGAIN_WARNING_STATUS,
                                   GRABITEM_EMGAIN_WARNING_MAX,
                                   GRABITEM_EMGAIN_PROTECT_FRAMES_MAX,
                                   GRABITEM_DEFECTCORRECT_INQ};

// Items the bridge keeps for the capture set-up; any value goes.
constexpr int32_t k_captureSettings[] = {GRABITEM_CAPTURE_OPTIONS,   GRABITEM_FRAMEEVENT_FORWARDING,
                                         GRABITEM_KEEP_PRIORITY,     GRABITEM_020072E3,
                                         GRABITEM_020071C1,          GRABITEM_02007311,
                                         GRABITEM_02007321,          GRABITEM_FRAMEEVENT_MODE,
                                         GRABITEM_IIDC_CAPTURE_MODE, GRABITEM_EXPOSURE_CONTROL,
                                         GRABITEM_FRAMEBUNDLE_MODE};

// The correction registers keep their top five bits; the calibration registers report a command
// (start, finish, store, memory select) as busy until the camera has done it.
constexpr uint32_t k_subtractRegister = 0x1190;
constexpr uint32_t k_shadingRegister = 0x1198;
constexpr uint32_t k_readOnlyTopBits = 0xF8000000u;
constexpr uint32_t k_calibrationCommandBits = 0x80808080u;
bool is_calibration_register(uint32_t offset) { return offset == 0x1194 || offset == 0x119C; }

bool is_one_of(std::span<const int32_t> items, int32_t item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

template <class Record>
bool read_record(Record& record, const void* data, int32_t length) {
  if (data == nullptr || length < static_cast<int32_t>(sizeof(Record))) return false;
  std::memcpy(&record, data, sizeof record);
  return true;
}

template <class Record>
int32_t write_record(const Record& record, void* data, int32_t length) {
  if (data == nullptr || length < static_cast<int32_t>(sizeof(Record))) return ZYRAERR_INVALIDPARAM;
  std::memcpy(data, &record, sizeof record);
  return ZYRA_OK;
}

}  // namespace

iidc_camera::iidc_camera(iidc_model model) : m_model(std::move(model)) {
  const int32_t key = m_model.sizes.empty() ? 1 : m_model.sizes.front().key;
  m_items = {
      {GRABITEM_BINNING_INQ, static_cast<int32_t>(m_model.binningInquiry)},
      {GRABITEM_BINNING, key},
      {GRABITEM_COLORCODING_INQ, static_cast<int32_t>(m_model.colourCodings)},
      {GRABITEM_COLORCODING, m_model.colourCoding},
      {GRABITEM_BITS_PER_CHANNEL_INQ, static_cast<int32_t>(m_model.bitsInquiry)},
      {GRABITEM_BITS_PER_CHANNEL, m_model.bitsPerChannel},
      {GRABITEM_COLORTYPE_INQ, static_cast<int32_t>(m_model.colourTypeInquiry)},
      {GRABITEM_COLORTYPE, 1},
      {GRABITEM_SENSOR_MODE_INQ, static_cast<int32_t>(m_model.sensorModeInquiry)},
      {GRABITEM_SENSOR_MODE, 1},
      {GRABITEM_READOUT_SPEED_COUNT, m_model.readoutSpeeds},
      {GRABITEM_READOUT_SPEED_MAX, m_model.readoutSpeeds},
      {GRABITEM_READOUT_SPEED, m_model.readoutSpeeds},
      {GRABITEM_FRAME_EXTRABYTES, m_model.frameExtraBytes},
      {GRABITEM_TRIGGER_INQ, static_cast<int32_t>(m_model.triggerInquiry)},
      {GRABITEM_TRIGGER_MODE, 1},
      {GRABITEM_TRIGGER_POLARITY_INQ, 0x3},
      {GRABITEM_TRIGGER_POLARITY, 1},
      {GRABITEM_EXPOSURE_CONTROL, 0x1000000},  // the exposure by the shutter
      {GRABITEM_02007260, static_cast<int32_t>(m_model.timingExposureInquiry)},
      {GRABITEM_02007263, m_model.timingCode},
  };
  if (m_model.lineRateDivisor) m_items[GRABITEM_LINERATE_DIVISOR] = *m_model.lineRateDivisor;
  for (const auto& [item, value] : m_model.items) m_items[item] = value;
  if (m_model.readoutDirectionInquiry != 0) {
    m_items[GRABITEM_READOUT_DIRECTION_INQ] = static_cast<int32_t>(m_model.readoutDirectionInquiry);
    m_items[GRABITEM_READOUT_DIRECTION] = k_firstDirectionCode + 1;  // both views forward
  }
  m_registers = m_model.registers;
  for (const iidc_feature& feature : m_model.features) m_features[feature.index] = as_register_float(feature.initial);
  if (auto exposure = m_features.find(k_exposureFeature); exposure != m_features.end())
    m_secondViewExposure = exposure->second;
  for (const iidc_bridge_property& property : m_model.properties) m_properties[property.id] = property.initial;
  if (const iidc_binned_size* size = size_of(key)) {
    m_subarray[2] = size->width;
    m_subarray[3] = size->height;
  }
}

const iidc_binned_size* iidc_camera::size_of(int32_t key) const {
  auto found = std::find_if(m_model.sizes.begin(), m_model.sizes.end(),
                            [key](const iidc_binned_size& size) { return size.key == key; });
  return found == m_model.sizes.end() ? nullptr : &*found;
}

std::optional<int32_t> iidc_camera::handle(void* block) {
  grab_header head{};
  std::memcpy(&head, block, sizeof head);
  std::lock_guard held(m_lock);
  if (head.code == GRABREQ_GETVALUE || head.code == GRABREQ_SETVALUE) {
    if (head.size < static_cast<int32_t>(sizeof(grab_value))) return ZYRAERR_INVALIDPARAM;
    grab_value request{};
    std::memcpy(&request, block, sizeof request);
    if (!is_camera_item(request.item)) return std::nullopt;
    const int32_t answer =
        head.code == GRABREQ_GETVALUE ? get_value(request.item, request.value) : set_value(request.item, request.value);
    std::memcpy(block, &request, sizeof request);
    return answer;
  }
  if (head.code == GRABREQ_GETBLOCK || head.code == GRABREQ_SETBLOCK) {
    if (head.size < static_cast<int32_t>(sizeof(grab_block))) return ZYRAERR_INVALIDPARAM;
    grab_block request{};
    std::memcpy(&request, block, sizeof request);
    if (!is_camera_block(request.item)) return std::nullopt;
    if (head.code == GRABREQ_GETBLOCK) return get_block(request.item, request.data, request.length);
    return set_block(request.item, request.data, request.length);
  }
  return std::nullopt;
}

// The items and blocks the camera answers; the grabber's own (capture, buffers, status) are not
// the camera's to answer.
bool iidc_camera::is_camera_item(int32_t item) const {
  return m_items.contains(item) || is_one_of(k_captureSettings, item) || item == GRABITEM_PIXEL_MAXIMUM ||
         item == GRABITEM_FRAME_BYTES;
}

bool iidc_camera::is_camera_block(int32_t item) const {
  constexpr int32_t k_cameraBlocks[] = {GRABITEM_BINNING_IMAGE_SIZE,
                                        GRABITEM_CCD_MODE,
                                        GRABITEM_SUBARRAY,
                                        GRABITEM_CAMERA_REGISTER,
                                        GRABITEM_FEATURE_ATTR_BY_INDEX,
                                        GRABITEM_PROPERTY_ATTR,
                                        GRABITEM_FEATURE_VALUE_BY_INDEX,
                                        GRABITEM_FEATURE_INT_BY_INDEX,
                                        GRABITEM_PROPERTY_VALUE,
                                        GRABITEM_BITS_RANGE,
                                        GRABSTR_BUS,
                                        GRABSTR_CAMERAID,
                                        GRABSTR_VENDOR,
                                        GRABSTR_MODEL,
                                        GRABSTR_CAMERAVERSION,
                                        GRABSTR_DRIVERVERSION,
                                        GRABSTR_CHANNEL_ID,
                                        GRABSTR_0109,
                                        GRABSTR_010B};
  return is_one_of(k_cameraBlocks, item);
}

int32_t iidc_camera::get_value(int32_t item, int32_t& value) const {
  if (item == GRABITEM_PIXEL_MAXIMUM) {
    const int32_t bits = geometry().bits;
    value = (1 << bits) - 1;
    return ZYRA_OK;
  }
  if (item == GRABITEM_FRAME_EXTRABYTES && in_frameevent_mode()) {
    // Room for the frame number after the image.
    value = std::max(m_items.at(item), k_frameNumberBytes);
    return ZYRA_OK;
  }
  if (item == GRABITEM_FRAME_BYTES) {
    // The frame as the camera sends it: its readout at the samples' size, without the extra bytes.
    const frame_geometry frame = geometry();
    value = frame.width * frame.height * frame.samples * frame.sampleBytes;
    return ZYRA_OK;
  }
  if (auto refused = m_refusedReads.find(item); refused != m_refusedReads.end()) return refused->second;
  auto known = m_items.find(item);
  if (known == m_items.end()) return k_unknown;
  value = known->second;
  return ZYRA_OK;
}

std::optional<int32_t> iidc_camera::injected(int32_t address) {
  for (auto planned = m_failures.begin(); planned != m_failures.end(); ++planned) {
    if (planned->address != address) continue;
    if (--planned->countdown > 0) continue;
    const int32_t code = planned->code;
    m_failures.erase(planned);
    return code;
  }
  return std::nullopt;
}

void iidc_camera::log(iidc_write::kind what, int32_t address, double value) {
  m_writes.push_back({.what = what, .address = address, .value = value});
}

int32_t iidc_camera::set_value(int32_t item, int32_t value) {
  if (is_one_of(k_inquiries, item)) return k_refused;
  log(iidc_write::kind::item, item, value);
  if (std::optional<int32_t> failure = injected(item)) return *failure;
  const auto inquiry = [this](int32_t of) { return static_cast<uint32_t>(m_items.at(of)); };
  switch (item) {
    case GRABITEM_BINNING:
      if (size_of(value) == nullptr) return k_refused;
      if (m_items[item] != value) {
        // A new binning shows the whole binned frame again.
        const iidc_binned_size& size = *size_of(value);
        m_subarray[0] = m_subarray[1] = 0;
        m_subarray[2] = size.width;
        m_subarray[3] = size.height;
      }
      break;
    case GRABITEM_COLORCODING: {
      if (value < 0 || value > 31 || (inquiry(GRABITEM_COLORCODING_INQ) & (1u << value)) == 0) return k_refused;
      // One-byte codings carry 8 bits; the others the deepest the camera has.
      const bool oneByte = has_byte_samples(value);
      int32_t& bits = m_items[GRABITEM_BITS_PER_CHANNEL];
      if (oneByte) {
        bits = k_bitsInAByte;
      } else if (bits <= k_bitsInAByte) {
        for (int32_t depth = 16; depth > k_bitsInAByte; --depth) {
          if ((inquiry(GRABITEM_BITS_PER_CHANNEL_INQ) & (1u << depth)) != 0) {
            bits = depth;
            break;
          }
        }
      }
      break;
    }
    case GRABITEM_BITS_PER_CHANNEL:
      if (value < 0 || value > 31 || (inquiry(GRABITEM_BITS_PER_CHANNEL_INQ) & (1u << value)) == 0) return k_refused;
      break;
    case GRABITEM_READOUT_SPEED:
      if (value < 1 || value > m_items.at(GRABITEM_READOUT_SPEED_COUNT)) return k_refused;
      break;
    case GRABITEM_TRIGGER_POLARITY:
      if (value != 1 && value != 2) return k_refused;
      break;
    case GRABITEM_SENSOR_MODE:
      if (!offers_sensor_mode(value)) return k_refused;
      break;
    case GRABITEM_READOUT_DIRECTION:
      if (value < k_firstDirectionCode || value > k_lastDirectionCode) return k_refused;
      break;
    case GRABITEM_TRIGGER_MODE:
      if (!offers_trigger_mode(value)) return k_refused;
      break;
    case GRABITEM_COLORTYPE:
      break;
    default:
      if (!is_one_of(k_captureSettings, item) && !m_model.items.contains(item)) return k_unknown;
      break;
  }
  m_items[item] = value;
  return ZYRA_OK;
}

int32_t iidc_camera::copy_text(int32_t id, void* data, int32_t length) const {
  std::string_view text;
  switch (id) {
    case GRABSTR_BUS:
      text = m_model.bus;
      break;
    case GRABSTR_CAMERAID:
      text = m_model.cameraId;
      break;
    case GRABSTR_VENDOR:
      text = m_model.vendor;
      break;
    case GRABSTR_MODEL:
      text = m_model.model;
      break;
    case GRABSTR_CAMERAVERSION:
      text = m_model.cameraVersion;
      break;
    case GRABSTR_DRIVERVERSION:
      text = m_model.driverVersion;
      break;
    case GRABSTR_CHANNEL_ID:
      text = m_model.channelId;
      break;
    case GRABSTR_0109:
      text = "IIDC 1.31";
      break;
    case GRABSTR_010B:
      text = m_model.bus == "1394" ? std::string_view{} : std::string_view{"USB2 bridge 1.0"};
      break;
    default:
      return k_unknown;
  }
  if (data == nullptr || length < 1) return ZYRAERR_INVALIDPARAM;
  auto* out = static_cast<char*>(data);
  std::memset(out, m_unterminated ? 'x' : 0, static_cast<size_t>(length));
  std::memcpy(out, text.data(), std::min(text.size(), static_cast<size_t>(m_unterminated ? length : length - 1)));
  return ZYRA_OK;
}

// In split view the camera answers the size of one view.
int32_t iidc_camera::binning_size(void* data, int32_t length) const {
  std::array<int32_t, 7> record{};
  if (!read_record(record, data, length)) return ZYRAERR_INVALIDPARAM;
  const iidc_binned_size* size = size_of(record[0]);
  if (size == nullptr) return k_refused;
  record = {record[0], size->width, size->height, size->hposStep, size->vposStep, size->hsizeStep, size->vsizeStep};
  if (const std::optional<two_views> views = split_views()) {
    const auto [binH, binV] = binning_factors(record[0]);
    record[1] = views->width / binH;
    record[2] = views->height / binV;
  }
  return write_record(record, data, length);
}

std::optional<iidc_camera::two_views> iidc_camera::split_views() const {
  if (m_items.at(GRABITEM_SENSOR_MODE) != k_splitViewWord) return std::nullopt;
  const auto word = [this](uint32_t offset) {
    auto found = m_registers.find(offset);
    return found == m_registers.end() ? std::optional<uint32_t>{} : found->second;
  };
  const std::optional<uint32_t> rows = word(k_viewRowsRegister);
  const std::optional<uint32_t> first = word(k_view1Register);
  const std::optional<uint32_t> second = word(k_view2Register);
  const std::optional<uint32_t> size = word(k_viewSizeRegister);
  if (!rows || !first || !second || !size) return std::nullopt;
  two_views views;
  views.width = static_cast<int32_t>(*size >> 16);
  views.height = static_cast<int32_t>(*size & k_lowHalf);
  const auto sensorRows = static_cast<int32_t>(*rows & k_lowHalf);
  const auto corner = [&](uint32_t at) {
    return std::pair{static_cast<int32_t>(at >> 16), sensorRows - static_cast<int32_t>(at & k_lowHalf) - views.height};
  };
  std::tie(views.firstX, views.firstY) = corner(*first);
  std::tie(views.secondX, views.secondY) = corner(*second);
  return views;
}

std::pair<int32_t, int32_t> iidc_camera::binning_factors(int32_t key) {
  return {key > 0xFFFF ? key >> 16 : key, key & 0xFFFF};
}

// A calibration register holds its command bits while the camera works, a set number of reads.
int32_t iidc_camera::read_register(void* data, int32_t length) {
  grab_register record{};
  if (!read_record(record, data, length)) return ZYRAERR_INVALIDPARAM;
  const auto offset = static_cast<uint32_t>(record.offset);
  if (std::optional<uint32_t> exposure = view_exposure_word(offset)) {
    record.value = static_cast<int32_t>(*exposure);
    return write_record(record, data, length);
  }
  auto known = m_registers.find(offset);
  if (known == m_registers.end()) return k_unknown;
  if (is_calibration_register(offset) && (known->second & k_calibrationCommandBits) != 0 && !m_calibrationStuck &&
      ++m_busyReads[offset] > m_model.calibrationBusyReads) {
    known->second &= ~k_calibrationCommandBits;
    m_busyReads[offset] = 0;
  }
  record.value = static_cast<int32_t>(known->second);
  return write_record(record, data, length);
}

void iidc_camera::set_calibration_stuck(bool on) {
  std::lock_guard held(m_lock);
  m_calibrationStuck = on;
}

int32_t iidc_camera::write_register(const void* data, int32_t length) {
  grab_register record{};
  if (!read_record(record, data, length)) return ZYRAERR_INVALIDPARAM;
  const auto offset = static_cast<uint32_t>(record.offset);
  log(iidc_write::kind::reg, static_cast<int32_t>(offset), static_cast<uint32_t>(record.value));
  if (std::optional<int32_t> failure = injected(static_cast<int32_t>(offset))) return *failure;
  if (std::optional<int32_t> exposure = set_view_exposure(offset, static_cast<uint32_t>(record.value)))
    return *exposure;
  auto known = m_registers.find(offset);
  if (known == m_registers.end()) return k_unknown;
  uint32_t word = static_cast<uint32_t>(record.value);
  if (offset == k_subtractRegister || offset == k_shadingRegister) {
    word = (known->second & k_readOnlyTopBits) | (word & ~k_readOnlyTopBits);
  }
  known->second = word;
  m_busyReads[offset] = 0;
  return ZYRA_OK;
}

// The word of a view's exposure register; none for another register or on a camera without them
// (or without the exposure feature they follow).
std::optional<uint32_t> iidc_camera::view_exposure_word(uint32_t offset) const {
  if (!m_model.viewExposureRegisters) return std::nullopt;
  auto feature = std::find_if(m_model.features.begin(), m_model.features.end(),
                              [](const iidc_feature& f) { return f.index == k_exposureFeature; });
  if (feature == m_model.features.end()) return std::nullopt;
  for (const view_exposure_block& view : {k_firstViewExposure, k_secondViewExposure}) {
    if (offset == view.min) return float_word(feature->min);
    if (offset == view.max) return float_word(feature->max);
  }
  if (offset == k_firstViewExposure.value) return float_word(m_features.at(k_exposureFeature));
  if (offset == k_secondViewExposure.value) return float_word(m_secondViewExposure);
  return std::nullopt;
}

// A view's exposure takes a float within the feature's range; its limits are read-only. None for
// a register that is not a view's exposure register.
std::optional<int32_t> iidc_camera::set_view_exposure(uint32_t offset, uint32_t word) {
  if (!view_exposure_word(offset)) return std::nullopt;
  if (offset != k_firstViewExposure.value && offset != k_secondViewExposure.value) return k_refused;
  const auto feature = std::find_if(m_model.features.begin(), m_model.features.end(),
                                    [](const iidc_feature& f) { return f.index == k_exposureFeature; });
  const auto seconds = static_cast<double>(std::bit_cast<float>(word));
  if (!(seconds >= as_register_float(feature->min) && seconds <= as_register_float(feature->max))) return k_refused;
  (offset == k_firstViewExposure.value ? m_features[k_exposureFeature] : m_secondViewExposure) = seconds;
  return ZYRA_OK;
}

int32_t iidc_camera::feature_attributes(void* data, int32_t length, bool byProperty) const {
  grab_feature_attr record{};
  if (!read_record(record, data, length)) return ZYRAERR_INVALIDPARAM;
  if (byProperty) {
    auto found = std::find_if(m_model.properties.begin(), m_model.properties.end(),
                              [&record](const iidc_bridge_property& p) { return p.id == record.index; });
    if (found == m_model.properties.end()) return k_unknown;
    record.values[0] = found->min;
    record.values[1] = found->max;
    record.values[2] = found->step;
    record.values[3] = found->initial;
  } else {
    auto found = std::find_if(m_model.features.begin(), m_model.features.end(),
                              [&record](const iidc_feature& f) { return f.index == record.index; });
    if (found == m_model.features.end()) return k_unknown;
    record.flags = static_cast<int32_t>(found->flags);
    // The limits and the start value are registers too.
    record.values[0] = as_register_float(found->min);
    record.values[1] = as_register_float(found->max);
    record.values[2] = found->step;
    record.values[3] = as_register_float(found->initial);
  }
  return write_record(record, data, length);
}

int32_t iidc_camera::feature_value(void* data, int32_t length, bool byProperty) const {
  grab_feature_value record{};
  if (!read_record(record, data, length)) return ZYRAERR_INVALIDPARAM;
  const auto& values = byProperty ? m_properties : m_features;
  auto known = values.find(record.index);
  if (known == values.end()) return k_unknown;
  record.value = known->second;
  return write_record(record, data, length);
}

int32_t iidc_camera::set_feature(const void* data, int32_t length, bool byProperty) {
  grab_feature_value record{};
  if (!read_record(record, data, length)) return ZYRAERR_INVALIDPARAM;
  log(byProperty ? iidc_write::kind::property : iidc_write::kind::feature, record.index, record.value);
  if (std::optional<int32_t> failure = injected(record.index)) return *failure;
  double low = 0;
  double high = 0;
  if (byProperty) {
    auto found = std::find_if(m_model.properties.begin(), m_model.properties.end(),
                              [&record](const iidc_bridge_property& p) { return p.id == record.index; });
    if (found == m_model.properties.end()) return k_unknown;
    if (m_model.focus && record.index == k_focusCurrent) return k_refused;  // the stage reports it
    low = found->min;
    high = found->max;
  } else {
    auto found = std::find_if(m_model.features.begin(), m_model.features.end(),
                              [&record](const iidc_feature& f) { return f.index == record.index; });
    if (found == m_model.features.end()) return k_unknown;
    low = as_register_float(found->min);
    high = as_register_float(found->max);
    record.value = as_register_float(record.value);
  }
  if (!(record.value >= low && record.value <= high)) return k_refused;
  (byProperty ? m_properties : m_features)[record.index] = record.value;
  return ZYRA_OK;
}

// The camera reads whole units: a corner is lowered to its step and the size grows to cover what
// was asked, in whole size steps.
int32_t iidc_camera::set_subarray(const int32_t (&rect)[4]) {
  if (std::all_of(std::begin(rect), std::end(rect), [](int32_t word) { return word == -1; })) return ZYRA_OK;
  const iidc_binned_size* size = size_of(m_items.at(GRABITEM_BINNING));
  if (size == nullptr) return k_refused;
  const bool fits = rect[0] >= 0 && rect[1] >= 0 && rect[2] > 0 && rect[3] > 0 &&
                    int64_t{rect[0]} + rect[2] <= size->width && int64_t{rect[1]} + rect[3] <= size->height;
  if (!fits) return k_refused;
  const auto align = [](int32_t position, int32_t extent, int32_t positionStep, int32_t sizeStep, int32_t whole,
                        int32_t& outPosition, int32_t& outExtent) {
    const int32_t end = position + extent;
    outPosition = positionStep > 0 ? position / positionStep * positionStep : 0;
    outExtent = end - outPosition;
    if (sizeStep > 0) outExtent = (outExtent + sizeStep - 1) / sizeStep * sizeStep;
    if (positionStep == 0 && sizeStep == 0) outExtent = whole;
    if (outPosition + outExtent > whole) {
      outPosition = 0;
      outExtent = whole;
    }
  };
  align(rect[0], rect[2], size->hposStep, size->hsizeStep, size->width, m_subarray[0], m_subarray[2]);
  // Line and TDI modes read single lines.
  const int32_t word = m_items.at(GRABITEM_SENSOR_MODE);
  const bool lines = word == k_lineWord || word == k_tdiWord;
  align(rect[1], rect[3], lines ? 1 : size->vposStep, lines ? 1 : size->vsizeStep, size->height, m_subarray[1],
        m_subarray[3]);
  return ZYRA_OK;
}

int32_t iidc_camera::get_block(int32_t item, void* data, int32_t length) {
  if (auto refused = m_refusedReads.find(item); refused != m_refusedReads.end()) return refused->second;
  switch (item) {
    case GRABITEM_BINNING_IMAGE_SIZE:
      return binning_size(data, length);
    case GRABITEM_SUBARRAY: {
      std::array<int32_t, 4> rect{m_subarray[0], m_subarray[1], m_subarray[2], m_subarray[3]};
      return write_record(rect, data, length);
    }
    case GRABITEM_CAMERA_REGISTER:
      return read_register(data, length);
    case GRABITEM_FEATURE_ATTR_BY_INDEX:
      return feature_attributes(data, length, false);
    case GRABITEM_PROPERTY_ATTR:
      return feature_attributes(data, length, true);
    case GRABITEM_FEATURE_VALUE_BY_INDEX:
      return feature_value(data, length, false);
    case GRABITEM_PROPERTY_VALUE:
      return feature_value(data, length, true);
    case GRABITEM_FEATURE_INT_BY_INDEX: {
      grab_feature_int record{};
      if (!read_record(record, data, length)) return ZYRAERR_INVALIDPARAM;
      auto known = m_features.find(record.index);
      if (known == m_features.end()) return k_unknown;
      record.value = static_cast<int32_t>(known->second);
      return write_record(record, data, length);
    }
    default:
      return copy_text(item, data, length);
  }
}

int32_t iidc_camera::set_block(int32_t item, const void* data, int32_t length) {
  switch (item) {
    case GRABITEM_SUBARRAY: {
      int32_t rect[4] = {};
      if (!read_record(rect, data, length)) return ZYRAERR_INVALIDPARAM;
      log(iidc_write::kind::block, item, rect[0]);
      if (std::optional<int32_t> failure = injected(item)) return *failure;
      return set_subarray(rect);
    }
    case GRABITEM_CAMERA_REGISTER:
      return write_register(data, length);
    case GRABITEM_FEATURE_VALUE_BY_INDEX:
      return set_feature(data, length, false);
    case GRABITEM_PROPERTY_VALUE:
      return set_feature(data, length, true);
    case GRABITEM_CCD_MODE: {
      std::array<int32_t, 4> record{};
      if (!read_record(record, data, length)) return ZYRAERR_INVALIDPARAM;
      log(iidc_write::kind::block, item, record[0]);
      if (std::optional<int32_t> failure = injected(item)) return *failure;
      return set_ccd_block(record[0], record[1]);
    }
    case GRABITEM_BITS_RANGE: {
      uint32_t which = 0;
      if (!read_record(which, data, length)) return ZYRAERR_INVALIDPARAM;
      log(iidc_write::kind::block, item, which);
      return ZYRA_OK;
    }
    default:
      return k_unknown;
  }
}

// A trigger mode is one bit of the trigger inquiry; 2 hands the trigger to the vendor trigger
// register, on a camera that has it.
bool iidc_camera::offers_trigger_mode(int32_t mode) const {
  if (mode == k_registerTrigger) return m_registers.contains(k_triggerRegister);
  const auto inquiry = static_cast<uint32_t>(m_items.at(GRABITEM_TRIGGER_INQ));
  return mode > 0 && std::has_single_bit(static_cast<uint32_t>(mode)) && (inquiry & static_cast<uint32_t>(mode)) != 0;
}

bool iidc_camera::offers_sensor_mode(int32_t word) const {
  if (word == k_areaWord) return true;
  const auto inquiry = static_cast<uint32_t>(m_items.at(GRABITEM_SENSOR_MODE_INQ));
  return std::any_of(k_sensorModeWords.begin(), k_sensorModeWords.end(),
                     [&](const auto& row) { return row.first == word && (inquiry & row.second) != 0; });
}

// The CCD block: EM or normal readout (the latter only on a camera with both), or the independent
// binning of the model variant, at a readout speed.
int32_t iidc_camera::set_ccd_block(int32_t mode, int32_t speed) {
  int32_t word = 0;
  switch (mode) {
    case k_ccdBlockEm:
      word = k_areaWord;
      break;
    case k_ccdBlockNormal:
      word = 0x1000;
      break;
    case k_ccdBlockIndependent:
      word = 128;
      break;
    default:
      return k_refused;
  }
  if (!offers_sensor_mode(word)) return k_refused;
  if (speed < 1 || speed > m_items.at(GRABITEM_READOUT_SPEED_COUNT)) return k_refused;
  m_items[GRABITEM_SENSOR_MODE] = word;
  m_items[GRABITEM_READOUT_SPEED] = speed;
  return ZYRA_OK;
}

iidc_camera::frame_geometry iidc_camera::geometry() const {
  frame_geometry frame;
  std::tie(frame.binH, frame.binV) = binning_factors(m_items.at(GRABITEM_BINNING));
  frame.x = m_subarray[0];
  frame.y = m_subarray[1];
  frame.width = m_subarray[2];
  frame.height = m_subarray[3];
  if (const std::optional<two_views> views = split_views()) {
    frame.views = 2;
    frame.x = views->firstX / frame.binH;
    frame.y = views->firstY / frame.binV;
    frame.secondX = views->secondX / frame.binH;
    frame.secondY = views->secondY / frame.binV;
    frame.width = views->width / frame.binH;
    frame.height = 2 * (views->height / frame.binV);
  }
  const int32_t coding = m_items.at(GRABITEM_COLORCODING);
  const bool oneByte = has_byte_samples(coding);
  frame.sampleBytes = oneByte ? 1 : 2;
  frame.samples = samples_a_pixel(coding);
  frame.bits = oneByte ? k_bitsInAByte : std::clamp(m_items.at(GRABITEM_BITS_PER_CHANNEL), 9, 16);
  const int32_t word = m_items.at(GRABITEM_SENSOR_MODE);
  frame.lines = word == k_lineWord || word == k_tdiWord;
  return frame;
}

iidc_camera::frame_geometry iidc_camera::sent_frame() const {
  std::lock_guard held(m_lock);
  return geometry();
}

std::optional<int32_t> iidc_camera::answered_value(int32_t item) const {
  std::lock_guard held(m_lock);
  if (!is_camera_item(item)) return std::nullopt;
  int32_t value = 0;
  if (get_value(item, value) != ZYRA_OK) return std::nullopt;
  return value;
}

bool iidc_camera::in_frameevent_mode() const {
  const auto mode = m_items.find(GRABITEM_FRAMEEVENT_MODE);
  return mode != m_items.end() && mode->second != 0;
}

bool iidc_camera::numbers_frames() const {
  std::lock_guard held(m_lock);
  return in_frameevent_mode();
}

int32_t iidc_camera::frame_number(int64_t frame) const {
  std::lock_guard held(m_lock);
  if (geometry().sampleBytes == 1) return static_cast<int32_t>(frame % k_byteCounterValues) + 1;
  const std::string_view model = m_model.model;
  int64_t wrap = k_wordCounterValues;
  if (model.starts_with("Z50117-50B")) wrap = k_shortWrap;
  if (m_model.bus == "USB") wrap = k_usbWrap;
  return static_cast<int32_t>(frame % wrap);
}

void iidc_camera::write_frame_number(std::span<uint8_t> trailer, int64_t frame) const {
  if (!numbers_frames() || trailer.size() < static_cast<size_t>(k_frameNumberBytes)) return;
  const auto number = static_cast<uint32_t>(frame_number(frame));
  std::fill(trailer.begin(), trailer.begin() + k_frameNumberBytes, uint8_t{0});
  if (sent_frame().sampleBytes == 1) {
    trailer[1] = static_cast<uint8_t>(k_counterFlag + number);
    return;
  }
  trailer[2] = static_cast<uint8_t>(number & 0xFF);
  trailer[3] = static_cast<uint8_t>(k_counterFlag + ((number >> 8) & 0x7F));
}

void iidc_camera::put_sample(uint8_t* line, int32_t column, int32_t sampleBytes, uint32_t value) {
  if (sampleBytes == 1) {
    line[column] = static_cast<uint8_t>(value);
    return;
  }
  line[2 * column] = static_cast<uint8_t>(value);
  line[2 * column + 1] = static_cast<uint8_t>(value >> 8);
}

uint32_t iidc_camera::pixel(int64_t frame, int32_t x, int32_t y) {
  return static_cast<uint32_t>(frame * 7 + int64_t{x} * 3 + int64_t{y} * 5);
}

void iidc_camera::fill_frame(int64_t frame, uint8_t* destination, int32_t rowBytes) const {
  const frame_geometry shape = sent_frame();
  const uint32_t mask = (1u << shape.bits) - 1;
  for (int32_t row = 0; row < shape.height; ++row) {
    uint8_t* line = destination + int64_t{row} * rowBytes;
    const int32_t sensorY = (shape.y + row) * shape.binV;
    for (int32_t column = 0; column < shape.width; ++column) {
      put_sample(line, column, shape.sampleBytes, pixel(frame, (shape.x + column) * shape.binH, sensorY) & mask);
    }
  }
}

uint32_t iidc_camera::record_counter(int64_t frame, uint32_t periodUs) {
  return static_cast<uint32_t>(frame) * periodUs;
}

uint16_t iidc_camera::record_second_value(int64_t frame) { return static_cast<uint16_t>(frame * 3 + 1); }

void iidc_camera::fill_record(std::span<uint8_t> slot, int64_t frame) const {
  std::fill(slot.begin(), slot.end(), uint8_t{0});
  const uint32_t counter = record_counter(frame, m_model.recordPeriodUs);
  const auto number = static_cast<uint16_t>(frame);
  const uint16_t second = record_second_value(frame);
  const auto put = [&slot](size_t at, uint32_t value, size_t bytes, bool little) {
    for (size_t n = 0; n < bytes && at + n < slot.size(); ++n) {
      const size_t shift = 8 * (little ? n : bytes - 1 - n);
      slot[at + n] = static_cast<uint8_t>(value >> shift);
    }
  };
  if (m_model.littleEndianRecords) {
    put(12, counter, 4, true);
    put(16, number, 2, true);
    put(18, second, 2, true);
  } else {
    put(8, counter, 4, false);
    put(12, number, 2, false);
    put(14, second, 2, false);
  }
}

}  // namespace zyra::sim

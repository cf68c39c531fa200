// The feature blocks each simulated IIDC2 model publishes, at the places the camera convention
// gives them.
#include <algorithm>

#include "sim/cameras/iidc2_camera.h"

namespace zyra::sim {
namespace {

using namespace iidc2_inquiry;

constexpr uint32_t k_gateBit = 0x40000000u;  // the feature's extension is offered

// Where each block lies: its group and offset in the group.
struct block_place {
  std::string_view name;
  int32_t group;
  uint32_t offset;
  iidc2_kind kind;
};

constexpr block_place k_places[] = {
    {"DEVICE VENDOR NAME", 0, 0x0060, iidc2_kind::string},
    {"DEVICE MODEL NAME", 0, 0x0080, iidc2_kind::string},
    {"DEVICE FIRMWARE VERSION", 0, 0x00E0, iidc2_kind::string},
    {"DEVICE LIMTED VERSION", 0, 0x1080, iidc2_kind::string},
    {"MINIMUM ZYRA VERSION", 0, 0x10A0, iidc2_kind::string},
    {"ORIGINAL MODEL NAME", 0, 0x2000, iidc2_kind::string},
    {"IMAGE FORMAT SELECTOR", 2, 0x0020, iidc2_kind::enumerated},
    {"APPLY IMAGE FORMAT", 2, 0x0040, iidc2_kind::enumerated},
    {"TEST PATTERN", 2, 0x01E0, iidc2_kind::enumerated},
    {"TEST PATTERN INVERTER", 2, 0x1400, iidc2_kind::enumerated},
    {"TEST PATTERN ADDITIONAL PARAMETER", 2, 0x1420, iidc2_kind::numeric},
    {"HIGH FULL WELL MODE", 2, 0x2000, iidc2_kind::enumerated},
    {"IMAGE SIZE", 2, 0x0060, iidc2_kind::rect},
    {"REVERSE X", 2, 0x01A0, iidc2_kind::bitfield},
    {"PIXEL CODING", 2, 0x00C0, iidc2_kind::enumerated},
    {"PIXEL SIZE", 2, 0x00E0, iidc2_kind::enumerated},
    {"BINNING HORIZONTAL", 2, 0x0120, iidc2_kind::numeric},
    {"BINNING VERTICAL", 2, 0x0140, iidc2_kind::numeric},
    {"NUMBER OF IMAGE AREAS", 2, 0x1000, iidc2_kind::numeric},
    {"ARRAY OF IMAGE SIZE", 2, 0x1020, iidc2_kind::regions},
    {"ABANDON QUADLETS", 2, 0x3000, iidc2_kind::quadlets},
    {"ACQUISITION COMMAND", 3, 0x0020, iidc2_kind::enumerated},
    {"ACQUISITION FRAME COUNT", 3, 0x0040, iidc2_kind::numeric},
    {"IMAGE BUFFER MODE", 3, 0x0060, iidc2_kind::enumerated},
    {"ACQUISITION FRAME INTERVAL", 3, 0x00C0, iidc2_kind::numeric},
    {"INTERNAL BUFFER FRAME COUNT", 3, 0x1000, iidc2_kind::numeric},
    {"ACQUISITION LINE RATE", 3, 0x1020, iidc2_kind::numeric},
    {"ACQUISITION LINE INTERVAL", 3, 0x1040, iidc2_kind::numeric},
    {"ACQUISITION LINE SPEED", 3, 0x1060, iidc2_kind::numeric},
    {"EXPOSURE TIME", 4, 0x0020, iidc2_kind::numeric},
    {"ARRAY OF EXPOSURE TIME", 4, 0x1000, iidc2_kind::array},
    {"EXPOSURE TIME OFFSET", 27, 0x00A0, iidc2_kind::numeric},
    {"ARRAY OF ROISWITCING FRAME COUNT", 3, 0x10A0, iidc2_kind::array},
    {"GAIN", 4, 0x0060, iidc2_kind::numeric},
    {"BGS CONTROL", 29, 0x0100, iidc2_kind::enumerated},
    {"BGS OFFSET", 29, 0x0120, iidc2_kind::numeric},
    {"BGS SAMPLING", 29, 0x0140, iidc2_kind::numeric},
    {"BGS BANK SELECTOR", 29, 0x0160, iidc2_kind::enumerated},
    {"BGS MODE", 29, 0x01A0, iidc2_kind::enumerated},
    {"SHC CONTROL", 29, 0x0200, iidc2_kind::enumerated},
    {"SHC METHOD", 29, 0x0220, iidc2_kind::enumerated},
    {"SHC TARGET VALUE", 29, 0x0240, iidc2_kind::numeric},
    {"SHC SAMPLING", 29, 0x0260, iidc2_kind::numeric},
    {"SHC BANKSELECTOR", 29, 0x0280, iidc2_kind::enumerated},
    {"SHC MODE", 29, 0x02A0, iidc2_kind::enumerated},
    {"REAL TIME GAIN CORRECTION MODE", 29, 0x0300, iidc2_kind::enumerated},
    {"REAL TIME GAIN CORRECTION LEVEL", 29, 0x0320, iidc2_kind::enumerated},
    {"REAL TIME GAIN CORRECTION INTERVAL", 29, 0x0340, iidc2_kind::numeric},
    {"REAL TIME GAIN CORRECTION CONTROL", 29, 0x0360, iidc2_kind::enumerated},
    {"NUMBER OF REAL TIME GAIN CORRECTION AREAS", 29, 0x0380, iidc2_kind::numeric},
    {"ARRAY OF REAL TIME GAIN CORRECTION REGION", 29, 0x03A0, iidc2_kind::regions},
    {"USER GAIN TABLE CONTROL", 44, 0x0040, iidc2_kind::enumerated},
    {"USER GAIN TABLE NUMBER", 44, 0x0060, iidc2_kind::enumerated},
    {"ARRAY OF GAIN", 4, 0x1400, iidc2_kind::array},
    {"SEQUENTIAL NUMBER OF PRESET", 47, 0x0200, iidc2_kind::numeric},
    {"SEQUENTIAL START INDEX", 47, 0x0220, iidc2_kind::numeric},
    {"IO LINE INVERTER ALL", 9, 0x0040, iidc2_kind::bitfield},
    {"IO LINE SELECTOR", 9, 0x00A0, iidc2_kind::enumerated},
    {"IO LINE SOURCE", 9, 0x00C0, iidc2_kind::enumerated},
    {"IO LINE SOURCE EXPANDED", 9, 0x1000, iidc2_kind::enumerated},
    {"IO LINE EXPOSURE TIMING", 9, 0x1020, iidc2_kind::enumerated},
    {"TIMER SELECTOR", 10, 0x0020, iidc2_kind::enumerated},
    {"TIMER DELAY", 10, 0x0040, iidc2_kind::numeric},
    {"TIMER DULATION", 10, 0x0060, iidc2_kind::numeric},
    {"TIMER TRIGGER SOURCE", 10, 0x0080, iidc2_kind::enumerated},
    {"TIMER TRIGGER SOURCE EXPANDED", 10, 0x1000, iidc2_kind::enumerated},
    {"LUT ENABLE", 6, 0x0020, iidc2_kind::enumerated},
    {"LUT BANK SELECTOR", 6, 0x0040, iidc2_kind::enumerated},
    {"NUMBER OF LUT SEGMENTS", 6, 0x1000, iidc2_kind::numeric},
    {"LUT VALUE CONTROL", 6, 0x1020, iidc2_kind::enumerated},
    {"LUT VALUE ALL EXPANDED", 6, 0x1100, iidc2_kind::array},
    {"TRIGGER MODE", 7, 0x0020, iidc2_kind::enumerated},
    {"TRIGGER SEQUENCE", 7, 0x0040, iidc2_kind::enumerated},
    {"TRIGGER SOURCE", 7, 0x0060, iidc2_kind::enumerated},
    {"TRIGGER ENABLE", 7, 0x1200, iidc2_kind::enumerated},
    {"SOFTWARE TRIGGER", 7, 0x00C0, iidc2_kind::enumerated},
    {"CONFIGRATION STATUS", 39, 0x0060, iidc2_kind::bitfield},
    {"MASTER PULSE CONTROL", 47, 0x0100, iidc2_kind::enumerated},
    {"MASTER PULSE MODE", 47, 0x0120, iidc2_kind::enumerated},
    {"MASTER PULSE SYNCHRONOUS CHANNEL", 47, 0x0140, iidc2_kind::enumerated},
    {"MASTER PULSE INTERVAL", 47, 0x0160, iidc2_kind::numeric},
    {"MASTER PULSE NUMBER", 47, 0x0180, iidc2_kind::numeric},
    {"COOLING SWITCH", 30, 0x0020, iidc2_kind::enumerated},
    {"TEMPERATURE READING", 30, 0x0040, iidc2_kind::numeric},
    {"TARGET TEMPERATURE", 30, 0x0060, iidc2_kind::numeric},
    {"COOLER FAN", 30, 0x0080, iidc2_kind::enumerated},
    {"COOLER STATUS", 30, 0x00A0, iidc2_kind::enumerated},
    {"COOLER TYPE", 30, 0x00C0, iidc2_kind::enumerated},
    {"READOUT SPEED", 66, 0x0020, iidc2_kind::enumerated},
    {"READOUT DIRECTION", 66, 0x0040, iidc2_kind::enumerated},
    {"MULTI LINE SENSOR READOUT MODE", 72, 0x0080, iidc2_kind::enumerated},
    {"MULTI LINE SENSOR TOP", 72, 0x00A0, iidc2_kind::numeric},
    {"MULTI LINE SENSOR HEIGHT", 72, 0x00C0, iidc2_kind::numeric},
    {"ARRAY OF MULTI LINE SENSOR TOP", 72, 0x1000, iidc2_kind::array},
    {"BURIED DATA MODE", 75, 0x0020, iidc2_kind::enumerated},
    {"HORIZONTAL LINE NUMBER", 69, 0x0020, iidc2_kind::numeric},
    {"SENSOR READOUT TIME", 27, 0x0040, iidc2_kind::numeric},
    {"LINE PERIOD", 27, 0x0060, iidc2_kind::numeric},
    {"EXPOSURE TIME OFFSET", 27, 0x00A0, iidc2_kind::numeric},
    {"OUTPUT PREHSYNC DELAY NUMBER", 70, 0x0020, iidc2_kind::numeric},
    {"OUTPUT PREHSYNC PULSE NUMBER", 70, 0x0040, iidc2_kind::numeric},
    {"IMAGE DETECTOR SIZE HORIZONTAL", 64, 0x0020, iidc2_kind::numeric},
    {"IMAGE DETECTOR SIZE VERTICAL", 64, 0x0040, iidc2_kind::numeric},
    {"CONVERTION COEFF", 64, 0x0060, iidc2_kind::numeric},
    {"CONVERTION OFFSET", 64, 0x0080, iidc2_kind::numeric},
    {"CONVERTION COEFF2", 64, 0x00A0, iidc2_kind::numeric},
    {"CONVERTION OFFSET2", 64, 0x00C0, iidc2_kind::numeric},
    {"CONVERTION BASE ELECTRON", 64, 0x00E0, iidc2_kind::numeric},
    {"SOFTWARE DIPSW ALL", 65, 0x0020, iidc2_kind::bitfield},
    {"FOOTER INQ ALL", 67, 0x0020, iidc2_kind::bitfield},
    {"CAMERA STAMP", 67, 0x0060, iidc2_kind::numeric},
    {"FRAME BUNDLE MODE", 68, 0x0020, iidc2_kind::enumerated},
    {"FRAME BUNDLE NUMBER", 68, 0x0040, iidc2_kind::numeric},
    {"COMPRESSION MODE", 71, 0x0100, iidc2_kind::enumerated},
    {"FOOTER SIZE", 67, 0x0040, iidc2_kind::size},
    {"FOOTER RESET ALL", 67, 0x0100, iidc2_kind::bitfield},
    {"FOOTER FORMAT", 67, 0x0180, iidc2_kind::enumerated},
    {"FOOTER MODE", 67, 0x01A0, iidc2_kind::enumerated},
    {"WRITE USER AREA", 71, 0x0020, iidc2_kind::string},
    {"EXTRACTION MODE", 71, 0x0200, iidc2_kind::enumerated},
    {"EXTRACTION WRITE DATA", 71, 0x0220, iidc2_kind::enumerated},
    {"EXTRACTION START LINE INDEX", 71, 0x0240, iidc2_kind::numeric},
    {"EXTRACTION WRITE LINE COUNT", 71, 0x0260, iidc2_kind::numeric},
    {"EXTRACTION SET DATA", 71, 0x0280, iidc2_kind::string},
    {"HEADER SIZE", 71, 0x0300, iidc2_kind::size},
    {"BGS CONTROL", 29, 0x0100, iidc2_kind::enumerated},
    {"BGS OFFSET", 29, 0x0120, iidc2_kind::numeric},
    {"BGS SAMPLING", 29, 0x0140, iidc2_kind::numeric},
    {"BGS BANK SELECTOR", 29, 0x0160, iidc2_kind::enumerated},
    {"BGS MODE", 29, 0x01A0, iidc2_kind::enumerated},
    {"SHC CONTROL", 29, 0x0200, iidc2_kind::enumerated},
    {"SHC METHOD", 29, 0x0220, iidc2_kind::enumerated},
    {"SHC SAMPLING", 29, 0x0260, iidc2_kind::numeric},
    {"SHC BANKSELECTOR", 29, 0x0280, iidc2_kind::enumerated},
    {"SHC MODE", 29, 0x02A0, iidc2_kind::enumerated},
    {"BGR CONTROL", 29, 0x0500, iidc2_kind::enumerated},
    {"BGR STATUS", 29, 0x05C0, iidc2_kind::enumerated},
    {"REVERSE Y", 2, 0x01C0, iidc2_kind::bitfield},
    {"SCANLINES", 2, 0x2020, iidc2_kind::numeric},
    {"ZOOM", 2, 0x2040, iidc2_kind::numeric},
    {"OUTPUT CHANNEL ENABLE ALL", 2, 0x2060, iidc2_kind::bitfield},
    {"DEVICE STATUS ALL", 28, 0x0020, iidc2_kind::bitfield},
    {"SENSOR INFO", 64, 0x0120, iidc2_kind::string},
    {"CONFOCAL SCANMODE", 66, 0x00C0, iidc2_kind::enumerated},
    {"SUBUNIT SELECTOR", 248, 0x0020, iidc2_kind::enumerated},
    {"DEVICE MODEL NAME SUBUNIT", 248, 0x0040, iidc2_kind::string},
    {"DEVICE ID SUBUNIT", 248, 0x0060, iidc2_kind::string},
    {"CHANNEL WIDTH", 248, 0x0080, iidc2_kind::numeric},
    {"LASERPOWER", 248, 0x0200, iidc2_kind::numeric},
    {"PMTGAIN", 248, 0x0220, iidc2_kind::numeric},
    {"PINHOLESIZE", 248, 0x0240, iidc2_kind::enumerated},
    {"PROCESSING METHOD ALL", 26, 0x0040, iidc2_kind::bitfield},
    {"AVERAGING NUMBER", 26, 0x0100, iidc2_kind::numeric},
    {"IMAGE FILTER MODE", 26, 0x0200, iidc2_kind::enumerated},
    {"GAMMA", 4, 0x0080, iidc2_kind::numeric},
    {"SENSOR GAP CORRECTION", 29, 0x0060, iidc2_kind::enumerated},
    {"ADVANCED EDGE ENHANCEMENT MODE", 72, 0x0020, iidc2_kind::enumerated},
    {"ADVANCED EDGE ENHANCEMENT LEVEL", 72, 0x0040, iidc2_kind::enumerated},
    {"ZIGZAG CORRECTION", 2, 0x1500, iidc2_kind::enumerated},
};

iidc2_block at(std::string_view name) {
  const auto* place = std::find_if(std::begin(k_places), std::end(k_places),
                                   [name](const block_place& row) { return row.name == name; });
  return {.name = place->name, .group = place->group, .offset = place->offset, .kind = place->kind};
}

iidc2_block text_block(std::string_view name, std::string_view text, uint32_t capacity, uint32_t inquiry) {
  iidc2_block block = at(name);
  block.inquiry = inquiry;
  block.text = std::string(text);
  block.capacity = capacity;
  return block;
}

iidc2_block choice(std::string_view name, std::vector<uint32_t> allowed, uint32_t value,
                   uint32_t inquiry = read_write) {
  iidc2_block block = at(name);
  block.inquiry = inquiry;
  block.allowed = std::move(allowed);
  block.value = value;
  return block;
}

iidc2_block number(std::string_view name, int32_t numerator, int32_t denominator, int32_t low, int32_t high,
                   uint32_t raw, uint32_t inquiry = read_write) {
  iidc2_block block = at(name);
  block.inquiry = inquiry;
  block.numerator = numerator;
  block.denominator = denominator;
  block.limitA = low;
  block.limitB = high;
  block.value = raw;
  return block;
}

iidc2_block bits(std::string_view name, uint32_t mask, uint32_t value, uint32_t inquiry = read_write) {
  iidc2_block block = at(name);
  block.inquiry = inquiry;
  block.mask = mask;
  block.value = value;
  return block;
}

iidc2_block size_word(std::string_view name, uint32_t value) {
  iidc2_block block = at(name);
  block.inquiry = read_only;
  block.value = value;
  return block;
}

uint32_t highest(const std::vector<uint32_t>& values) {
  return values.empty() ? 1 : *std::max_element(values.begin(), values.end());
}

// Formats with two image areas: the sensor's halves side by side.
bool has_two_areas(const iidc2_model& model) {
  return std::any_of(model.formats.begin(), model.formats.end(), [](uint32_t f) { return f == 17 || f == 18; });
}

using block_list = std::vector<iidc2_block>;

void add_identity(block_list& blocks, const iidc2_model& model, std::string_view firmware) {
  blocks.push_back(text_block("DEVICE VENDOR NAME", model.vendor, 64, read_only));
  blocks.push_back(text_block("DEVICE MODEL NAME", model.model, 64, read_only));
  blocks.push_back(text_block("DEVICE FIRMWARE VERSION", firmware, 16, read_only));
  if (!model.requiredVersion.empty()) {
    blocks.push_back(text_block("MINIMUM ZYRA VERSION", model.requiredVersion, 16, read_only));
  }
  if (model.limitedVersion) blocks.push_back(text_block("DEVICE LIMTED VERSION", firmware, 16, read_write));
}

// What each image format keeps of its own: size, pixel format and binning.
void add_image_format(block_list& blocks, const iidc2_model& model) {
  const auto w = static_cast<uint32_t>(model.width);
  const auto h = static_cast<uint32_t>(model.height);
  const auto uh = static_cast<uint32_t>(model.unitH);
  const auto uv = static_cast<uint32_t>(model.unitV);
  blocks.push_back(choice("IMAGE FORMAT SELECTOR", model.formats, model.formats.front()));
  blocks.push_back(choice("APPLY IMAGE FORMAT", {0, 1, 8}, 0));
  iidc2_block image = at("IMAGE SIZE");
  image.limits = {uh, uh, uh, w, 0, uv, uv, uv, h};
  image.rect = {0, w, 0, h};
  image.perFormat = true;
  blocks.push_back(image);
  iidc2_block coding = choice("PIXEL CODING", model.pixelCodings, 0);
  coding.perFormat = true;
  blocks.push_back(coding);
  iidc2_block size = choice("PIXEL SIZE", model.pixelSizes, highest(model.pixelSizes));
  size.perFormat = true;
  blocks.push_back(size);
  for (std::string_view name : {std::string_view{"BINNING HORIZONTAL"}, std::string_view{"BINNING VERTICAL"}}) {
    const std::vector<uint32_t>& factors =
        name == "BINNING VERTICAL" && !model.verticalBinnings.empty() ? model.verticalBinnings : model.binnings;
    iidc2_block binning =
        number(name, 0, 0, static_cast<int32_t>(factors.front()), static_cast<int32_t>(highest(factors)), 1);
    binning.perFormat = true;
    blocks.push_back(binning);
  }
  if (has_two_areas(model)) {
    iidc2_block areas = at("ARRAY OF IMAGE SIZE");
    areas.limits = {uh, uh, uh, w / 2, 0, uv, uv, uv, h};
    areas.regions = {{0, w / 2, 0, h}, {w / 2, w / 2, 0, h}};
    areas.perFormat = true;
    blocks.push_back(areas);
    blocks.push_back(number("NUMBER OF IMAGE AREAS", 0, 0, 1, 2, 1, read_only | current));
  }
  if (model.selectedLines) {
    // A bit for each of at least 256 and at most 8064 lines.
    const uint32_t lines = std::clamp<uint32_t>(h, 256, 8064);
    iidc2_block abandon = at("ABANDON QUADLETS");
    abandon.capacity = (lines + 31) / 32 * 4;
    blocks.push_back(abandon);
  }
  if (model.roiSwitching) {
    // The large area over the whole sensor, the small one a quarter of its height.
    iidc2_block areas = at("ARRAY OF IMAGE SIZE");
    areas.limits = {uh, uh, uh, w, 0, uv, uv, uv, h};
    areas.regions = {{0, w, 0, h}, {0, w, 0, h / 4}};
    blocks.push_back(areas);
    iidc2_block counts = number("ARRAY OF ROISWITCING FRAME COUNT", 0, 0, 1, 1000, 0);
    counts.elements = {1, 4};
    blocks.push_back(counts);
  }
}

// The stored tap gains and the real-time gain correction.
void add_gain_corrections(block_list& blocks, const iidc2_model& model) {
  if (model.userGainTables) {
    // Four tables: store (24) or load (25) the tap gains of the table chosen.
    blocks.push_back(choice("USER GAIN TABLE NUMBER", {0, 1, 2, 3}, 0));
    blocks.push_back(choice("USER GAIN TABLE CONTROL", {0, 24, 25}, 0));
  }
  if (model.realtimeGain) {
    // Off or on, levels 1, 2 and 5, intervals of 1 to 8 lines, up to four regions of a
    // 4096-pixel line, positions and sizes in steps of 4 from 8 pixels; a change waits for its
    // commit through the control.
    blocks.push_back(choice("REAL TIME GAIN CORRECTION MODE", {0, 1}, 0));
    blocks.push_back(choice("REAL TIME GAIN CORRECTION LEVEL", {1, 2, 5}, 1));
    blocks.push_back(number("REAL TIME GAIN CORRECTION INTERVAL", 0, 0, 1, 8, 1, read_write | current));
    blocks.push_back(choice("REAL TIME GAIN CORRECTION CONTROL", {0, 1, 8}, 0));
    blocks.push_back(number("NUMBER OF REAL TIME GAIN CORRECTION AREAS", 0, 0, 1, 4, 1, read_write | current));
    iidc2_block regions = at("ARRAY OF REAL TIME GAIN CORRECTION REGION");
    regions.limits = {4, 8, 4, 4096, 0, 0, 0, 0, 0};
    regions.regions = {{0, 1024, 0, 0}, {1024, 1024, 0, 0}, {2048, 1024, 0, 0}, {3072, 1024, 0, 0}};
    blocks.push_back(regions);
  }
}

void add_acquisition(block_list& blocks, const iidc2_model& model) {
  blocks.push_back(choice("ACQUISITION COMMAND", model.commands, 1));
  // Command 10 reads out the camera's own frame buffer.
  if (std::find(model.commands.begin(), model.commands.end(), 10u) != model.commands.end()) {
    blocks.push_back(choice("IMAGE BUFFER MODE", {0, 1}, 0));
  }
  blocks.push_back(number("ACQUISITION FRAME INTERVAL", 1, 1000000, 1000, 10000000, 10000, read_write | current));
  if (model.bufferFrameCount) blocks.push_back(number("INTERNAL BUFFER FRAME COUNT", 0, 0, 1, 16, 4));
  const uint32_t control = model.exposureControl ? iidc2_inquiry::control : 0;
  blocks.push_back(number("EXPOSURE TIME", 1, 1000000, 10, 10000000, 10000, read_write | current | control));
  if (model.exposureOffsetMicros != 0) {
    // What the sensor exposes beyond the exposure it is told, in microseconds.
    blocks.push_back(
        number("EXPOSURE TIME OFFSET", 1, 1000000, 0, 100000, model.exposureOffsetMicros, read_only | current));
  }
  if (has_two_areas(model) || model.roiSwitching) {
    // Microseconds for each view, or for each area.
    iidc2_block views = number("ARRAY OF EXPOSURE TIME", 1, 1000000, 10, 10000000, 0, read_write | control);
    views.elements = {10000, 10000};
    blocks.push_back(views);
  }
  if (model.readoutFigures) {
    // The readout of a full frame in microseconds, and the line clock's ticks a second.
    blocks.push_back(number("SENSOR READOUT TIME", 1, 1000000, 1, 1000000, 9000, read_only | current));
    blocks.push_back(number("LINE PERIOD", 1, 100000, 1, 1, 1, read_only | current));
  }
  if (model.gain) blocks.push_back(number("GAIN", 0, 0, 0, 240, 0));  // 0.1 dB steps
  if (model.gainChannels > 0) {
    // A gain for each tap of each channel, the channels read out side by side.
    const auto taps = static_cast<uint32_t>(model.gainTaps);
    iidc2_block gains = number("ARRAY OF GAIN", 0, 0, 0, 240, 0);
    gains.dimensions = {static_cast<uint32_t>(model.gainChannels), taps};
    gains.elements.assign(static_cast<size_t>(model.gainChannels) * taps, 0);
    blocks.push_back(gains);
  } else if (model.tapGains > 0) {
    // One channel's taps, each with a gain of its own.
    iidc2_block gains = number("ARRAY OF GAIN", 0, 0, 0, 240, 0);
    gains.elements.assign(static_cast<size_t>(model.tapGains), 0);
    blocks.push_back(gains);
  }
  add_gain_corrections(blocks, model);
  if (model.presets) {
    // Four presets of gain; the sequence starts at any of sixteen.
    iidc2_block gains = number("ARRAY OF GAIN", 0, 0, 0, 240, 0);
    gains.elements = {0, 0, 0, 0};
    blocks.push_back(gains);
    blocks.push_back(number("SEQUENTIAL NUMBER OF PRESET", 0, 0, 1, 4, 4, read_write | current));
    blocks.push_back(number("SEQUENTIAL START INDEX", 0, 0, 0, 15, 0, read_write | current));
  }
  if (!model.readoutSpeeds.empty())
    blocks.push_back(choice("READOUT SPEED", model.readoutSpeeds, model.readoutSpeeds.front()));
  if (!model.readoutDirections.empty())
    blocks.push_back(choice("READOUT DIRECTION", model.readoutDirections, model.readoutDirections.front()));
  if (model.lineTiming) {
    // Sensor clocks per line, and the lines a progressive frame waits.
    blocks.push_back(number("HORIZONTAL LINE NUMBER", 0, 0, 2592, 65535, 2592));
    blocks.push_back(number("OUTPUT PREHSYNC DELAY NUMBER", 0, 0, 0, 4000, 0));
    blocks.push_back(number("OUTPUT PREHSYNC PULSE NUMBER", 0, 0, 0, 4000, 0));
  }
  // Free running or triggered; edge, level, synchronous readout, start and sequential; the
  // connector, the interface (software), the user line, with a pulse generator the pulses, and
  // on some cameras a software start of their own.
  blocks.push_back(choice("TRIGGER MODE", {0, 1}, 0));
  blocks.push_back(choice("TRIGGER SEQUENCE", {0, 1, 124, 126, 127}, 0));
  std::vector<uint32_t> sources = {0, 64, 126};
  if (model.masterPulse) sources.push_back(127);
  if (model.ownSoftwareSource) sources.push_back(125);
  blocks.push_back(choice("TRIGGER SOURCE", sources, 0));
  blocks.push_back(choice("SOFTWARE TRIGGER", {0, 8}, 0));
  // Triggers count always (0) or only after a start (8).
  if (model.triggerEnable) blocks.push_back(choice("TRIGGER ENABLE", {0, 8}, 0));
  if (model.masterPulse) {
    // Pulses run when switched on: endless, from one trigger or a burst of a number of them, on the
    // connector's or the interface's trigger; the interval in microseconds.
    blocks.push_back(choice("MASTER PULSE CONTROL", {0, 1}, 0));
    blocks.push_back(choice("MASTER PULSE MODE", {0, 1, 2}, 0));
    blocks.push_back(choice("MASTER PULSE SYNCHRONOUS CHANNEL", {0, 1}, 0));
    blocks.push_back(number("MASTER PULSE INTERVAL", 1, 1000000, 10, 10000000, 1000));
    blocks.push_back(number("MASTER PULSE NUMBER", 0, 0, 1, 65535, 1));
  }
  if (model.frameBundles) {
    // Bundling is offered through the gate bit of the mode; a bundle holds 2 to 16 frames.
    iidc2_block mode = choice("FRAME BUNDLE MODE", {0, 1}, 0, read_write | k_gateBit);
    mode.perFormat = true;
    blocks.push_back(mode);
    blocks.push_back(number("FRAME BUNDLE NUMBER", 0, 0, 1, 16, 1));
  }
}

// Output lines 1 to 3, each chosen by IO LINE SELECTOR, and timers 0 to 2, each by TIMER SELECTOR:
// a line sends the exposure (source 123), a trigger-ready signal (106) or a timer's pulse (64 to 66,
// timers 0 to 2); a timer starts on the exposure's start (124) or end (104), the readout's end
// (109) or the trigger (108), after its delay and for its duration, in microseconds.
void add_output_triggers(block_list& blocks, const iidc2_model& model) {
  if (!model.outputTriggers) return;
  const auto selected = [](iidc2_block block, std::string_view selector) {
    block.selectedBy = selector;
    return block;
  };
  blocks.push_back(bits("IO LINE INVERTER ALL", 0xE, 0, read_write | current));
  blocks.push_back(choice("IO LINE SELECTOR", {1, 2, 3}, 1));
  blocks.push_back(
      selected(choice("IO LINE SOURCE", {64, 65, 66, 106, 123}, 123, read_write | current), "IO LINE SELECTOR"));
  blocks.push_back(
      selected(choice("IO LINE SOURCE EXPANDED", {0, 1, 2, 3}, 0, read_write | current), "IO LINE SELECTOR"));
  blocks.push_back(selected(choice("IO LINE EXPOSURE TIMING", {0, 1}, 0, read_write | current), "IO LINE SELECTOR"));
  blocks.push_back(choice("TIMER SELECTOR", {0, 1, 2}, 0));
  blocks.push_back(selected(number("TIMER DELAY", 1, 1000000, 0, 1000000, 0, read_write | current), "TIMER SELECTOR"));
  blocks.push_back(
      selected(number("TIMER DULATION", 1, 1000000, 1, 1000000, 10, read_write | current), "TIMER SELECTOR"));
  blocks.push_back(
      selected(choice("TIMER TRIGGER SOURCE", {104, 108, 109, 124}, 124, read_write | current), "TIMER SELECTOR"));
  blocks.push_back(
      selected(choice("TIMER TRIGGER SOURCE EXPANDED", {0, 1}, 0, read_write | current), "TIMER SELECTOR"));
}

void add_system(block_list& blocks, const iidc2_model& model) {
  // The camera's own test pattern beside the plain image, and a deeper full well.
  if (model.cameraPattern) blocks.push_back(choice("TEST PATTERN", {0, 120}, 0));
  if (model.highFullWell) blocks.push_back(choice("HIGH FULL WELL MODE", {0, 1}, 0));
  // A pixel pitch of 6.5 um, in nanometres.
  blocks.push_back(number("IMAGE DETECTOR SIZE HORIZONTAL", 1, 1000000000, 6500, 6500, 6500, read_only));
  blocks.push_back(number("IMAGE DETECTOR SIZE VERTICAL", 1, 1000000000, 6500, 6500, 6500, read_only));
  if (model.conversionFactors) {
    // Hundredths of electrons per count, and counts.
    blocks.push_back(number("CONVERTION COEFF", 1, 100, 0, 25599, 46, read_only));
    blocks.push_back(number("CONVERTION OFFSET", 0, 0, 0, 65535, 100, read_only));
    blocks.push_back(number("CONVERTION COEFF2", 1, 100, 0, 25599, 25, read_only));
    blocks.push_back(number("CONVERTION OFFSET2", 0, 0, 0, 65535, 200, read_only));
    blocks.push_back(number("CONVERTION BASE ELECTRON", 0, 0, 0, 65535, 10, read_only));
  }
  if (model.configurationStatus) blocks.push_back(bits("CONFIGRATION STATUS", 0, 0, read_only));
  if (model.softwareDipsw) blocks.push_back(bits("SOFTWARE DIPSW ALL", 0, 0x5, read_only));
  if (model.cooler) {
    // Hundredths of a degree; a water-cooled sensor that is cooling and ready.
    blocks.push_back(choice("COOLING SWITCH", {0, 1, 2}, 1));
    blocks.push_back(number("TEMPERATURE READING", 1, 100, -5000, 5000, static_cast<uint32_t>(-1000), read_only));
    blocks.push_back(number("TARGET TEMPERATURE", 1, 100, -2000, 2000, static_cast<uint32_t>(-1000)));
    blocks.push_back(choice("COOLER FAN", {0, 1}, 1));
    blocks.push_back(choice("COOLER STATUS", {0, 1, 2}, 1, read_only));
    blocks.push_back(choice("COOLER TYPE", {0, 1}, 1, read_only));
  }
}

// Dark and shading sampling into banks, the subtraction's offset, and on an area camera the offset
// recalibration, which has not run yet (NONE): an area camera samples 1 to 64 frames into banks 0
// to 3 with its subtraction on, a line sensor 1 to 100 lines into banks 0 to 2 towards a shading
// target, its subtraction off.
void add_calibrations(block_list& blocks, const iidc2_model& model) {
  if (model.calibrations == iidc2_calibrations::none) return;
  const bool area = model.calibrations == iidc2_calibrations::area;
  const std::vector<uint32_t> commands = {0, 8, 16, 17, 24, 25};
  const std::vector<uint32_t> banks = area ? std::vector<uint32_t>{0, 1, 2, 3} : std::vector<uint32_t>{0, 1, 2};
  const int32_t samplesMax = area ? 64 : 100;
  const int32_t offsetMax = area ? 1000 : 255;
  const uint32_t modeOn = area ? 1 : 0;
  const uint32_t access = area ? read_write : read_write | current;  // a line sensor reports its values
  constexpr uint32_t k_recalibNone = 16;
  blocks.push_back(choice("BGS CONTROL", commands, 0));
  blocks.push_back(number("BGS OFFSET", 0, 0, 0, offsetMax, 0, access));
  blocks.push_back(number("BGS SAMPLING", 0, 0, 1, samplesMax, 16, access));
  blocks.push_back(choice("BGS BANK SELECTOR", banks, 0));
  blocks.push_back(choice("BGS MODE", {0, 1}, modeOn));
  blocks.push_back(choice("SHC CONTROL", commands, 0));
  blocks.push_back(choice("SHC METHOD", {0, 1}, 0));
  if (!area) blocks.push_back(number("SHC TARGET VALUE", 0, 0, 0, 4095, 2048, access));
  blocks.push_back(number("SHC SAMPLING", 0, 0, 1, samplesMax, 16, access));
  blocks.push_back(choice("SHC BANKSELECTOR", banks, 0));
  blocks.push_back(choice("SHC MODE", {0, 1}, modeOn));
  if (!area) return;
  blocks.push_back(choice("BGR CONTROL", {0, 8, 16}, 0));
  blocks.push_back(choice("BGR STATUS", {0, 1, 4, 5, 6, 7, 16, 17, 18}, k_recalibNone, read_only));
}

void add_data_features(block_list& blocks, const iidc2_model& model) {
  const auto w = static_cast<uint32_t>(model.width);
  const auto h = static_cast<int32_t>(model.height);
  if (model.footerBytes != 0) {
    blocks.push_back(bits("FOOTER INQ ALL", 0, 0x7, read_only));
    blocks.push_back(size_word("FOOTER SIZE", model.footerBytes));
    blocks.push_back(bits("FOOTER RESET ALL", 0x3, 0));
    // The line cameras write a stamp of the host's choosing, 0 to 65535, into each footer.
    if (model.lineSensor) blocks.push_back(number("CAMERA STAMP", 0, 0, 0, 0xFFFF, 0));
    // The line cameras also write a footer of the line number alone.
    constexpr uint32_t k_lineFooter = 127;
    const std::vector<uint32_t> formats =
        model.footerFormat == k_lineFooter ? std::vector<uint32_t>{0, 8, k_lineFooter} : std::vector<uint32_t>{0, 8};
    blocks.push_back(choice("FOOTER FORMAT", formats, model.footerFormat));
    // Off until the host asks for the footer line.
    if (model.coaxial) blocks.push_back(choice("FOOTER MODE", {0, 1}, 0));
  }
  if (model.compression) blocks.push_back(choice("COMPRESSION MODE", {0, 1}, 0));
  if (model.lut) {
    blocks.push_back(choice("LUT ENABLE", {0, 1}, 0));
    blocks.push_back(choice("LUT BANK SELECTOR", {0, 1, 2, 3}, 0));
    blocks.push_back(number("NUMBER OF LUT SEGMENTS", 0, 0, 2, 16, 2));
    // The segments' points, input and output of each in turn, taken by the LUT's commit.
    blocks.push_back(choice("LUT VALUE CONTROL", {0, 1, 8}, 0));
    iidc2_block points = number("LUT VALUE ALL EXPANDED", 0, 0, 0, 0xFFFF, 0);
    points.elements.assign(32, 0);
    blocks.push_back(points);
  }
  if (model.extraction) {
    blocks.push_back(text_block("WRITE USER AREA", "", 64, read_write));
    blocks.push_back(choice("EXTRACTION MODE", {0, 1}, 0));
    blocks.push_back(choice("EXTRACTION WRITE DATA", {0, 1}, 0));
    blocks.push_back(number("EXTRACTION START LINE INDEX", 0, 0, 0, h, 0));
    blocks.push_back(number("EXTRACTION WRITE LINE COUNT", 0, 0, 0, h, 0));
    blocks.push_back(text_block("EXTRACTION SET DATA", "", (w + 7) / 8, read_write));
  }
  if (model.headerBytes != 0) blocks.push_back(size_word("HEADER SIZE", model.headerBytes));
}

// A line sensor's lines come every interval of 10 us to 1 ms (100 us to start), its rate the
// lines a second, its speed the object's in um/s; a counted acquisition takes up to 2^31 - 1 lines.
void add_line_sensor(block_list& blocks, const iidc2_model& model) {
  if (!model.lineSensor) return;
  if (!model.originalModel.empty())
    blocks.push_back(text_block("ORIGINAL MODEL NAME", model.originalModel, 64, read_only));
  blocks.push_back(number("ACQUISITION FRAME COUNT", 0, 0, 1, 0x7FFFFFFF, 1));
  blocks.push_back(number("ACQUISITION LINE INTERVAL", 1, 1000000, 10, 1000, 100, read_write | current));
  blocks.push_back(number("ACQUISITION LINE RATE", 1, 1, 1000, 100000, 10000, read_write | current));
  blocks.push_back(number("ACQUISITION LINE SPEED", 1, 1, 1, 100000, 1000, read_write | current));
  if (model.tdiStages > 0) {
    // The exposure of a TDI sensor spans its stages.
    for (iidc2_block& block : blocks)
      if (block.name == "EXPOSURE TIME") block.value = 100 * static_cast<uint32_t>(model.tdiStages);
  }
  if (model.testPatterns) {
    // The plain image, a flat field (125) and a horizontal gradation (16), each also inverted; the
    // parameter is the flat level or the gradation's step.
    blocks.push_back(choice("TEST PATTERN", {0, 125, 16}, 0));
    blocks.push_back(choice("TEST PATTERN INVERTER", {0, 1}, 0));
    blocks.push_back(number("TEST PATTERN ADDITIONAL PARAMETER", 0, 0, 0, 4095, 100));
  }
  if (model.imageProcessing) {
    // Lines averaged (bit 1) over 2 to 16 lines, a filter, gamma 0.1 to 3.0, edge enhancement at
    // levels 1 to 4, and the correction of the gap between the sensor's chips.
    blocks.push_back(bits("PROCESSING METHOD ALL", 0x2, 0));
    blocks.push_back(number("AVERAGING NUMBER", 0, 0, 2, 16, 2, read_write | current));
    blocks.push_back(choice("IMAGE FILTER MODE", {0, 1}, 0));
    blocks.push_back(number("GAMMA", 1, 100, 10, 300, 100, read_write | current));
    blocks.push_back(choice("ADVANCED EDGE ENHANCEMENT MODE", {0, 1}, 0));
    blocks.push_back(choice("ADVANCED EDGE ENHANCEMENT LEVEL", {1, 2, 3, 4}, 1));
    blocks.push_back(choice("SENSOR GAP CORRECTION", {0, 1}, 1));
  }
  // The sensor's zigzag lines as read (0) or aligned (1).
  if (model.zigzagCorrection) blocks.push_back(choice("ZIGZAG CORRECTION", {0, 1}, 0));
  // Whether the camera writes its own data into the image's first pixels: off (0) or on (1).
  if (model.buriedData) blocks.push_back(choice("BURIED DATA MODE", {0, 1}, 0));
  if (model.multiLineSensor) {
    // A band of the sensor's 8 lines, accumulated (0) or averaged (1): its top line and height.
    blocks.push_back(choice("MULTI LINE SENSOR READOUT MODE", {0, 1}, 0));
    blocks.push_back(number("MULTI LINE SENSOR TOP", 0, 0, 0, 7, 0));
    blocks.push_back(number("MULTI LINE SENSOR HEIGHT", 0, 0, 1, 8, 1));
    if (model.multiLineBands) {
      // Two bands, the top line of each fixed by the sensor.
      iidc2_block tops = number("ARRAY OF MULTI LINE SENSOR TOP", 0, 0, 0, 7, 0, read_only | current);
      tops.elements = {2, 6};
      blocks.push_back(tops);
    }
  }
  // Forward (0) or backward (1) along the sensor's lines; the image's mirror bit follows it.
  if (model.readoutDirection) {
    blocks.push_back(choice("READOUT DIRECTION", {0, 1}, 0));
    blocks.push_back(bits("REVERSE X", 0x1, 0, read_only | current));
  }
  if (model.unscaledLineTiming) {
    for (iidc2_block& block : blocks) {
      if (block.name != "EXPOSURE TIME" && block.name != "ACQUISITION LINE INTERVAL") continue;
      block.numerator = 1;
      block.denominator = 1;
    }
  }
}

// The confocal unit: its subunits behind a selector, each with its own laser power and PMT gain,
// the scan settings, and mirrors that are off.
void add_confocal_unit(block_list& blocks, const iidc2_model& model) {
  if (model.subunits == 0) return;
  std::vector<uint32_t> offered;
  for (uint32_t u = 0; u < 4; ++u) {
    if ((model.subunits & (1u << u)) != 0) offered.push_back(u);
  }
  blocks.push_back(bits("OUTPUT CHANNEL ENABLE ALL", model.subunits, model.subunits));
  blocks.push_back(choice("SUBUNIT SELECTOR", offered, offered.front(), read_write | k_gateBit));
  blocks.push_back(text_block("DEVICE MODEL NAME SUBUNIT", "PMT-561", 32, read_only | k_gateBit));
  blocks.push_back(text_block("DEVICE ID SUBUNIT", "7001", 32, read_only | k_gateBit));
  blocks.push_back(number("CHANNEL WIDTH", 0, 0, model.channelWidth / 4, model.channelWidth,
                          static_cast<uint32_t>(model.channelWidth), read_only | current | k_gateBit));
  iidc2_block laser = number("LASERPOWER", 0, 0, 0, 100, 10, read_write | current | k_gateBit);
  laser.selectedBy = "SUBUNIT SELECTOR";
  blocks.push_back(laser);
  iidc2_block gain = number("PMTGAIN", 0, 0, 0, 1000, 500, read_write | current | k_gateBit);
  gain.selectedBy = "SUBUNIT SELECTOR";
  blocks.push_back(gain);
  iidc2_block pinhole = choice("PINHOLESIZE", {0, 1, 2, 3}, 1, read_only | k_gateBit);
  pinhole.selectedBy = "SUBUNIT SELECTOR";
  blocks.push_back(pinhole);
  blocks.push_back(
      number("SCANLINES", 0, 0, 240, model.height, static_cast<uint32_t>(model.height), read_write | current));
  blocks.push_back(number("ZOOM", 0, 0, 1, 2, 1, read_write | current));
  blocks.push_back(choice("CONFOCAL SCANMODE", {0, 1}, 0));
  blocks.push_back(bits("PROCESSING METHOD ALL", 0x2, 0));
  blocks.push_back(number("AVERAGING NUMBER", 0, 0, 1, 64, 1, read_write | current));
  blocks.push_back(bits("REVERSE X", 1, 0));
  blocks.push_back(bits("REVERSE Y", 1, 0));
  blocks.push_back(bits("DEVICE STATUS ALL", 0, 1, read_only));
}

block_list blocks_of(const iidc2_model& model, std::string_view firmware) {
  block_list blocks;
  add_identity(blocks, model, firmware);
  add_image_format(blocks, model);
  add_acquisition(blocks, model);
  add_output_triggers(blocks, model);
  add_system(blocks, model);
  add_data_features(blocks, model);
  add_calibrations(blocks, model);
  add_line_sensor(blocks, model);
  add_confocal_unit(blocks, model);
  return blocks;
}

}  // namespace

iidc2_camera::iidc2_camera(const iidc2_model& model, std::string_view firmware)
    : iidc2_camera(model, blocks_of(model, firmware.empty() ? model.firmware : firmware)) {}

}  // namespace zyra::sim

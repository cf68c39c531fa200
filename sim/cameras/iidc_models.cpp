// The simulated IEEE 1394 models: each row is what one camera's bridge reports, written from what
// the camera answers. Firmware variants of a model are rows of their own.
#include <algorithm>
#include <bit>
#include <tuple>

#include "sim/cameras/iidc_camera.h"
#include "zyra/bridge.h"

namespace zyra::sim {
namespace {

constexpr int32_t k_exposureFeature = 14;
constexpr int32_t k_frameIntervalProperty = 0x00403820;
constexpr int32_t k_frameSkipProperty = 0x00403080;
constexpr int32_t k_readoutTimeProperty = 0x00403010;
constexpr int32_t k_lineBundleProperty = 0x00400250;

// Sensor-mode inquiry bits.
constexpr uint32_t k_areaModes = 0x1;
constexpr uint32_t k_lineMode = 0x4;
constexpr uint32_t k_tdiMode = 0x8;
constexpr uint32_t k_cornerReadout = 0x800;
constexpr uint32_t k_ccdModes = 0x1000;
constexpr uint32_t k_splitView = 0x8000;

// A camera whose sizes halve with each symmetric binning it offers, in steps of `unit` pixels.
std::vector<iidc_binned_size> binned_sizes(int32_t width, int32_t height, std::initializer_list<int32_t> factors,
                                           int32_t unit) {
  std::vector<iidc_binned_size> sizes;
  for (int32_t factor : factors) {
    sizes.push_back({.key = factor,
                     .width = width / factor,
                     .height = height / factor,
                     .hposStep = unit,
                     .vposStep = unit,
                     .hsizeStep = unit,
                     .vsizeStep = unit});
  }
  return sizes;
}

constexpr int32_t k_triggerDelayFeature = 257;

// Internal, external edge, level and start, and a software trigger.
constexpr uint32_t k_commonTriggers = 0x1 | 0x10 | 0x20 | 0x100 | 0x200000;
constexpr uint32_t k_softwareStartTrigger = 0x100000;
constexpr uint32_t k_triggerParameters = 0x200;

std::vector<iidc_feature> exposure_feature(double min, double max) {
  return {{.index = k_exposureFeature, .flags = 0x20000, .min = min, .max = max, .step = 1e-6, .initial = 0.01},
          {.index = k_triggerDelayFeature, .flags = 0x20000, .min = 0, .max = 10, .step = 1e-4, .initial = 0}};
}

std::vector<iidc_bridge_property> timing_properties() {
  return {{.id = k_frameIntervalProperty, .min = 0.001, .max = 10, .step = 0, .initial = 0.033},
          {.id = k_frameSkipProperty, .min = 0, .max = 15, .step = 1, .initial = 2},
          {.id = k_readoutTimeProperty, .min = 0, .max = 1, .step = 0, .initial = 0.02}};
}

uint32_t float_word(float value) { return std::bit_cast<uint32_t>(value); }

// A motorised back-focus unit: the stage's target and position over its range, and its speed.
void add_focus_unit(iidc_model& model, const iidc_focus_unit& unit) {
  constexpr int32_t k_target = 0x00804010;
  constexpr int32_t k_current = 0x00804020;
  constexpr int32_t k_speed = 0x00804040;
  constexpr double k_fastest = 3;
  const auto min = static_cast<double>(unit.min);
  const auto max = static_cast<double>(unit.max);
  const auto start = static_cast<double>(unit.start);
  model.properties.push_back({.id = k_target, .min = min, .max = max, .step = 1, .initial = start});
  model.properties.push_back({.id = k_current, .min = min, .max = max, .step = 1, .initial = start});
  model.properties.push_back({.id = k_speed, .min = 1, .max = k_fastest, .step = 1, .initial = k_fastest});
  model.focus = unit;
}

// The strobe and output-trigger registers of a camera with `channels` strobe channels (bits 31
// down of 0x1200): each takes negative or positive polarity, a delay up to 10 ms and a pulse of
// 0.4 to 10 ms, from exposure, trigger, readout end or vsync; it starts positive, pulsing at
// readout end as the exposure.
void add_output_triggers(std::map<uint32_t, uint32_t>& registers, int32_t channels) {
  constexpr uint32_t k_strobesPresent = 0x10000000;
  registers[0x040C] = k_strobesPresent;
  registers[0x048C] = 0;
  uint32_t present = 0;
  for (int32_t n = 0; n < channels; ++n) present |= 0x80000000u >> n;
  registers[0x1200] = present;
  for (uint32_t n = 0; n < 4; ++n) {
    registers[0x1300 + 4 * n] = 0x02000000;
    registers[0x1400 + 4 * n] = 0x01000000;
    registers[0x1500 + 4 * n] = 0x80000000u;
    registers[0x1530 + 4 * n] = 0x30001;
    registers[0x1540 + 4 * n] = 0xD8000000u;
    const uint32_t block = 0x1580 + 32 * n;
    registers[block] = float_word(0);
    registers[block + 0x4] = float_word(0.01f);
    registers[block + 0x8] = float_word(0.005f);
    registers[block + 0x10] = float_word(0.0004f);
    registers[block + 0x14] = float_word(0.01f);
    registers[block + 0x18] = float_word(0.0004f);
  }
}

// The vendor registers of the EM-CCD cameras: the image-processing and status block and the
// trigger register.
std::map<uint32_t, uint32_t> emccd_registers() {
  std::map<uint32_t, uint32_t> registers;
  for (uint32_t offset = 0x1170; offset <= 0x11E4; offset += 4) registers[offset] = 0;
  registers[0x1604] = 0;
  // The top bits of the correction registers tell what the calibrations offer: a dark calibration
  // that starts and stores to memories; a shading calibration with a choice of method too.
  registers[0x1190] = 0xA0000000u;
  registers[0x1198] = 0xE0000000u;
  add_output_triggers(registers, 1);
  return registers;
}

// The gain, offset and temperature features of the cooled cameras, and their cooler items: the
// sensor temperature, a target that can be set and read back, a cooler with off, on and max, and
// its status.
constexpr int32_t k_gainFeature = 2;
constexpr int32_t k_temperatureFeature = 15;
constexpr int32_t k_offsetFeature = 18;
constexpr int32_t k_targetFeature = 21;
constexpr int32_t k_featurePresent = 0x10000;
constexpr int32_t k_coolerItems = 0x1 | 0x2 | 0x4 | 0x10 | 0x80 | 0x100 | 0x200 | 0x400 | 0x1000 | 0x4000 | 0x8000;

void add_cooled_features(iidc_model& model, double targetMin, double targetMax) {
  model.features.push_back({.index = k_gainFeature, .flags = 0x20000, .min = 0, .max = 255, .step = 1, .initial = 0});
  model.features.push_back(
      {.index = k_offsetFeature, .flags = 0x20000, .min = 0, .max = 255, .step = 1, .initial = 16});
  model.features.push_back(
      {.index = k_temperatureFeature, .flags = k_featurePresent, .min = -100, .max = 50, .step = 0, .initial = -65});
  model.features.push_back({.index = k_targetFeature,
                            .flags = 0x20000,
                            .min = targetMin,
                            .max = targetMax,
                            .step = 1,
                            .initial = targetMin});
  model.items[GRABITEM_COOLER_INQ] = k_coolerItems;
  model.items[GRABITEM_COOLER] = 1;
  model.items[GRABITEM_COOLER_STATUS] = 2;
}

// The EM-gain warning and protection items of the EM-CCD cameras: every warning state, levels
// up to 255, protection after up to 100 frames.
void add_emgain_warnings(iidc_model& model) {
  model.items[GRABITEM_EMGAIN_WARNING_INQ] = 0x7;
  model.items[GRABITEM_EMGAIN_WARNING_STATUS] = 1;
  model.items[GRABITEM_EMGAIN_WARNING_MAX] = 255;
  model.items[GRABITEM_EMGAIN_WARNING_LEVEL] = 100;
  model.items[GRABITEM_EMGAIN_WARNING_ALARM] = 0;
  model.items[GRABITEM_EMGAIN_PROTECT_FRAMES_MAX] = 100;
  model.items[GRABITEM_EMGAIN_PROTECT_MODE] = 5;
}

iidc_model area_camera(std::string_view model, int32_t width, int32_t height, std::string_view version) {
  return {.model = model,
          .cameraVersion = version,
          .sizes = binned_sizes(width, height, {1, 2, 4}, 8),
          .binningInquiry = 0x7,
          .triggerInquiry = k_commonTriggers,
          .features = exposure_feature(1e-5, 10),
          .properties = timing_properties()};
}

// ---- USB 2 ----

constexpr int32_t k_recordBytes = 20;
constexpr uint32_t k_sequentialTriggers = 0x1000 | 0x1000000;
constexpr int32_t k_frameBundleProperty = 0x00421020;

// A USB camera: it sends a record after each frame, takes 16-bit samples in host order once
// register 0x630 says so, and keeps its exposure status in register 0x1174.
iidc_model usb_camera(std::string_view model, int32_t width, int32_t height, std::string_view version) {
  iidc_model usb = area_camera(model, width, height, version);
  usb.bus = "USB";
  usb.frameExtraBytes = k_recordBytes;
  usb.triggerInquiry |= k_softwareStartTrigger;
  usb.registers = {{0x0400, 1u << 22}, {0x0630, 0}, {0x3050, 0}, {0x1174, 0x80000000u}};
  return usb;
}

// Presets for `count` triggers at most, one in use.
void add_presets(iidc_model& model, uint32_t count) {
  model.triggerInquiry |= k_sequentialTriggers;
  model.features.push_back({.index = k_gainFeature, .flags = 0x20000, .min = 0, .max = 255, .step = 1, .initial = 0});
  model.registers[0x5000] = 0x80000000u | (1u << 8);
  model.registers[0x5004] = count << 8;
  for (uint32_t n = 0; n < 3 * count; ++n) model.registers[0x5100 + 4 * n] = 0;
}

// The dark and shading correction registers, with what their calibrations offer in the top bits.
void add_corrections(iidc_model& model) {
  model.registers[0x1190] = 0xA0000000u;
  model.registers[0x1194] = 0;
  model.registers[0x1198] = 0xE0000000u;
  model.registers[0x119C] = 0;
}

// The line cameras' list of defect columns: 10 and 20 of the first row.
void add_defect_columns(iidc_model& model) {
  model.registers[0xF0E010C0] = 1u << 26;
  model.registers[0xF0E01100] = (1u << 16) | 2;
  model.registers[0xF0E01104] = 10u << 16;
  model.registers[0xF0E01108] = 20u << 16;
  for (uint32_t at = 0xF0E0110C; at <= 0xF0E0117C; at += 4) model.registers[at] = 0;
}

void add_usb_models(std::vector<iidc_model>& rows) {
  for (std::string_view version : {"2.40", "2.95", "4.10"}) {
    iidc_model bundles = usb_camera("Z50117-22CU", 2048, 2048, version);
    bundles.registers[0x3050] = 0x80000000u;
    bundles.properties.push_back({.id = k_frameBundleProperty, .min = 1, .max = 16, .step = 1, .initial = 1});
    rows.push_back(bundles);
  }
  // Two views of 2048 x 1024, from the top and from the middle of the sensor.
  iidc_model twoViews = usb_camera("Z50117-42U", 2048, 2048, "1.00");
  twoViews.sensorModeInquiry |= k_splitView;
  twoViews.readoutDirectionInquiry = 0xD;  // both views forward or backward; diverging outside split view
  twoViews.registers[0x3110] = 2048;
  twoViews.registers[0x310C] = 1024;
  twoViews.registers[0x3108] = 0;
  twoViews.registers[0x3114] = (2048u << 16) | 1024;
  twoViews.viewExposureRegisters = true;
  rows.push_back(twoViews);
  rows.push_back(usb_camera("Z50117-52U", 2048, 2048, "1.10"));
  rows.push_back(usb_camera("Z50117-62U", 2048, 2048, "2.10"));
  for (auto [model, version, little] :
       {std::tuple{"Z50117-50U-52", "1.09", false}, std::tuple{"Z50117-50U-52", "1.10", true},
        std::tuple{"Z50117-50U-54", "1.00", true}}) {
    iidc_model presets = usb_camera(model, 1360, 1024, version);
    presets.littleEndianRecords = little;
    add_presets(presets, 4);
    rows.push_back(presets);
  }
  iidc_model scanner = usb_camera("Z50117NZ1U", 1360, 1024, "1.00");
  scanner.registers[0x1198] = 0xE0000000u;
  scanner.registers[0x119C] = 0;
  scanner.registers[0xF0F10100] = 0;
  rows.push_back(scanner);
  // This camera counts its exposure in whole milliseconds. It starts at 13 ms, which its float
  // register holds a hair above.
  iidc_model milliseconds = usb_camera("Z50112-505", 1392, 1040, "1.00");
  milliseconds.features = exposure_feature(0.001, 10);
  milliseconds.features.front().step = 0.001;
  milliseconds.features.front().initial = 0.013;
  rows.push_back(milliseconds);
  for (std::string_view version : {"1.00", "1.01"}) {
    iidc_model slide = usb_camera("Z50142-01", 1024, 768, version);
    add_corrections(slide);
    slide.registers[0x11A0] = 0;
    rows.push_back(slide);
  }
  rows.push_back(usb_camera("Z50117-36U", 1936, 1216, "1.10"));
  rows.push_back(usb_camera("Z50117-57U-50", 1920, 1200, "1.00"));
  // The early firmware of the four-tap models sends two rows of its 320 x 256 image side by side.
  for (auto [model, version, width, height] :
       {std::tuple{"Z50131-03", "1.00", 2048, 64}, std::tuple{"Z50131-52", "1.00", 2048, 64},
        std::tuple{"Z50131-52", "0.95", 640, 128}, std::tuple{"Z50154-51U", "1.00", 2048, 64},
        std::tuple{"Z50154-51U", "0.95", 640, 128}}) {
    iidc_model line = usb_camera(model, width, height, version);
    add_corrections(line);
    line.registers[0x1174] = 0x80000100u;
    add_defect_columns(line);
    rows.push_back(line);
  }
  iidc_model generic = usb_camera("VANTREL IIDC2 Based Camera", 1280, 1024, "1.00");
  generic.listedName = "IIDC2-based-USB";
  rows.push_back(generic);
  iidc_model unknown = usb_camera("Z59002-01", 640, 480, "1.00");
  unknown.bus = "USB3";
  rows.push_back(unknown);
}

std::vector<iidc_model> make_models() {
  std::vector<iidc_model> rows;
  iidc_model corner = area_camera("Vantrel 1394 x Z6113-05", 1344, 1024, "1.00");
  corner.listedName = "Z6113-05";
  corner.sensorModeInquiry = k_areaModes | k_cornerReadout;
  rows.push_back(corner);
  // A model no table of the module names opens with the defaults. It also starts on a software
  // trigger.
  iidc_model unknown = area_camera("Z59001-01", 640, 480, "1.00");
  unknown.triggerInquiry |= k_softwareStartTrigger;
  rows.push_back(unknown);
  iidc_model line = area_camera("Z6120-01", 2048, 96, "1.00");
  line.sensorModeInquiry = k_areaModes | k_lineMode | k_tdiMode;
  line.properties.push_back({.id = k_lineBundleProperty, .min = 1, .max = 96, .step = 1, .initial = 16});
  rows.push_back(line);
  rows.push_back(area_camera("Z50106-10B", 1392, 1040, "2.2.50"));
  rows.push_back(area_camera("Z50106-10B", 1392, 1040, "2.2.51"));
  rows.push_back(area_camera("Z50150", 1392, 1040, "1.02.00"));
  for (auto [model, version] : {std::pair{"Z50116-10B/1", "1.05"}, std::pair{"Z50116-10B/2", "1.10"}}) {
    iidc_model pair = area_camera(model, 1392, 1040, version);
    add_output_triggers(pair.registers, 1);
    rows.push_back(pair);
  }
  add_focus_unit(rows.back(), {});
  // The heads of one camera, each on a channel of its own, the pair's ids naming them: two of the
  // full sensor and two whose sensor reads a smaller image.
  for (auto [version, width, height] : {std::tuple{"1.05", 1392, 1040}, std::tuple{"1.10", 1392, 1040},
                                        std::tuple{"1.06", 1360, 1024}, std::tuple{"1.11", 1360, 1024}}) {
    iidc_model head = area_camera("Z50116-10B", width, height, version);
    // Paired, a head runs on its own clock from a software start.
    head.triggerInquiry |= k_softwareStartTrigger;
    add_output_triggers(head.registers, 1);
    rows.push_back(head);
  }
  iidc_model colour = area_camera("Z50117-50B", 1360, 1024, "1.0.3");
  colour.colourCodings = 0x71;
  colour.colourTypeInquiry = 0x13;
  rows.push_back(colour);
  colour.cameraVersion = "1.01.01.C";
  rows.push_back(colour);
  iidc_model independent = area_camera("Z50120", 1024, 1024, "1.00");
  independent.binningInquiry = 0x0A000003;
  // Vertical binning alone: the key carries the horizontal factor 1 beside it, and rows move one
  // binned row at a time.
  constexpr int32_t k_horizontalOne = 0x10000;
  for (int32_t vertical : {2, 8}) {
    independent.sizes.push_back({.key = k_horizontalOne + vertical,
                                 .width = 1024,
                                 .height = 1024 / vertical,
                                 .hposStep = 8,
                                 .vposStep = 1,
                                 .hsizeStep = 8,
                                 .vsizeStep = 1});
  }
  rows.push_back(independent);
  // The variant serves the older trigger-parameter requests: its inquiry has the multi-gate bit.
  independent.model = "Z50121-02";
  independent.triggerInquiry |= k_triggerParameters;
  rows.push_back(independent);
  for (std::string_view version : {"1.09", "1.10"}) {
    iidc_model emccd = area_camera("Z6116-23B", 512, 512, version);
    emccd.registers = emccd_registers();
    emccd.readoutSpeeds = 3;
    emccd.sensorModeInquiry = k_areaModes | k_cornerReadout | k_ccdModes;
    emccd.binningInquiry = 0x0F;
    emccd.sizes = binned_sizes(512, 512, {1, 2, 4, 8}, 8);
    add_cooled_features(emccd, -80, -50);
    add_emgain_warnings(emccd);
    rows.push_back(emccd);
  }
  for (std::string_view model : {"Z6116-24B", "Z6116-55B"}) {
    iidc_model emccd = area_camera(model, 1024, 1024, "1.10");
    emccd.registers = emccd_registers();
    emccd.readoutSpeeds = 3;
    emccd.sensorModeInquiry = k_areaModes | k_ccdModes;
    add_cooled_features(emccd, -80, -50);
    add_emgain_warnings(emccd);
    rows.push_back(emccd);
  }
  for (std::string_view version : {"1.00.00.A", "1.01.00.A"}) {
    iidc_model slow = area_camera("Z50115-22B", 1024, 1024, version);
    slow.registers = {{0x11E0, 0}, {0x11E4, 0}};
    add_cooled_features(slow, -50, 0);
    rows.push_back(slow);
  }
  add_usb_models(rows);
  return rows;
}

}  // namespace

const std::vector<iidc_model>& iidc_camera::models() {
  static const std::vector<iidc_model> k_models = make_models();
  return k_models;
}

const iidc_model* iidc_camera::find_model(std::string_view model) {
  const std::vector<iidc_model>& rows = models();
  auto found = std::find_if(rows.begin(), rows.end(), [model](const iidc_model& row) { return row.model == model; });
  return found == rows.end() ? nullptr : &*found;
}

const iidc_model* iidc_camera::find_model(std::string_view model, std::string_view version) {
  const std::vector<iidc_model>& rows = models();
  auto found = std::find_if(rows.begin(), rows.end(),
                            [&](const iidc_model& row) { return row.model == model && row.cameraVersion == version; });
  return found == rows.end() ? nullptr : &*found;
}

}  // namespace zyra::sim

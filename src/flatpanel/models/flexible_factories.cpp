#include "flatpanel/models/flexible_factories.h"

#include <algorithm>

#include "flatpanel/models/sensor_factories.h"

namespace zyra {

namespace {

constexpr int32_t k_by2 = 2;
constexpr int32_t k_1x2 = 102;
constexpr int32_t k_2x4 = 204;
constexpr int32_t k_code_183 = 183;
constexpr int32_t k_code_199 = 199;
constexpr int32_t k_code_204 = 204;
constexpr int32_t k_code_253 = 253;
constexpr int32_t k_code_258 = 258;
constexpr int32_t k_code_263 = 263;
constexpr int32_t k_code_265 = 265;
constexpr flags<mode_bit> k_area = mode_bit::area;
constexpr flags<mode_bit> k_area_binned = mode_bit::area | mode_bit::binned_area;
constexpr flags<mode_bit> k_three = mode_bit::area | mode_bit::binned_area | mode_bit::panoramic;
constexpr flags<mode_bit> k_four = k_three | mode_bit::partial_area;
constexpr flags<panel_sensor_flag> k_restore = panel_sensor_flag::restore_fullframe;
constexpr flags<panel_sensor_flag> k_restore_auto_gain =
    panel_sensor_flag::restore_fullframe | panel_sensor_flag::ceg_follows_mode;

constexpr rate_offer entry(int32_t code, fps_rate_range fps, double line = 0, double skip = 0, double overhead = 0) {
  return {.record = 0, .code = code, .fps = fps, .line = line, .skip = skip, .overhead = overhead};
}

// Binning entries of record 0, times in seconds.
constexpr std::array<rate_offer, sensor_description::k_rate_offers> k_rates_1328{
    entry(1, {10, 3200}, 25e-6, 0.142e-6), entry(k_1x2, {10, 4600}, 25e-6, 0.142e-6),
    entry(k_by2, {10, 4700}, 21.42e-6, 0.142e-6), entry(k_2x4, {10, 4500}, 27e-6, 0.142e-6)};
constexpr std::array<rate_offer, sensor_description::k_rate_offers> k_rates_2192{
    entry(1, {5, 2100}, 42.42e-6, 0.142e-6), entry(k_by2, {10, 3500}, 21.99e-6, 0.142e-6)};
constexpr std::array<rate_offer, sensor_description::k_rate_offers> k_rates_2192_all{
    entry(1, {5, 2100}, 42.42e-6, 0.142e-6), entry(k_1x2, {10, 3300}, 42.42e-6, 0.142e-6),
    entry(k_by2, {10, 3500}, 21.99e-6, 0.142e-6), entry(k_2x4, {10, 3500}, 30.6e-6, 0.142e-6)};
constexpr std::array<rate_offer, sensor_description::k_rate_offers> k_rates_1400{
    entry(1, {10, 2783}, 42.5e-6, 0.12e-6), entry(k_by2, {10, 3569}, 26.7e-6, 0.12e-6)};
constexpr std::array<rate_offer, sensor_description::k_rate_offers> k_rates_1328_14bit{
    entry(1, {10, 2694}, 36.65e-6, 0.142e-6), entry(k_by2, {10, 3347}, 37e-6, 0.142e-6)};
constexpr std::array<rate_offer, sensor_description::k_rate_offers> k_rates_2016{
    entry(1, {10, 1623}, 35e-6, 0.26e-6, 110e-6), entry(k_1x2, {10, 1756}, 35e-6, 0.26e-6, 110e-6),
    entry(k_by2, {10, 1624}, 23.4e-6, 0.26e-6, 110e-6)};
// The line sensors: no range at binning 1, where the class computes the maximum.
constexpr std::array<rate_offer, sensor_description::k_rate_offers> k_rates_line_60{
    entry(1, {0, 0}, 50.1e-6, 0.6e-6, 169.4e-6), entry(k_1x2, {50, 500}, 50.1e-6, 0.6e-6, 169.4e-6)};
constexpr std::array<rate_offer, sensor_description::k_rate_offers> k_rates_line_50{
    entry(1, {0, 0}, 44.05e-6, 0.6e-6, 138.4e-6), entry(k_1x2, {50, 780}, 44.05e-6, 0.6e-6, 136.9e-6)};

constexpr record_row k_area_1328{.width = 1328, .height = 1308, .margins = {8, 8, 8, 8}, .fps = {10, 30}, .bits = 16};
constexpr record_row k_binned_664{.width = 664,
                                  .height = 654,
                                  .margins = {4, 4, 4, 4},
                                  .fps = {10, 70},
                                  .bits = 16,
                                  .regionWidth = 1328,
                                  .regionHeight = 1308};
constexpr record_row k_band_1328{
    .width = 1328, .height = 84, .margins = {.left = 8, .right = 8}, .fps = {50, 420}, .bits = 16};
constexpr record_row k_area_2192{.width = 2192, .height = 1776, .margins = {8, 8, 8, 8}, .fps = {5, 13}, .bits = 16};
constexpr record_row k_binned_1096{.width = 1096,
                                   .height = 888,
                                   .margins = {4, 4, 4, 4},
                                   .fps = {10, 50},
                                   .bits = 16,
                                   .regionWidth = 2192,
                                   .regionHeight = 1776};
constexpr record_row k_area_1400{.width = 1400,
                                 .height = 1212,
                                 .margins = {.top = 2, .bottom = 14},
                                 .fps = {10, 19},
                                 .bits = 16,
                                 .regionHeight = 1228};
constexpr record_row k_binned_696{.width = 696,
                                  .height = 606,
                                  .margins = {.top = 1, .bottom = 7},
                                  .fps = {10, 60},
                                  .bits = 16,
                                  .regionWidth = 1400,
                                  .regionHeight = 1228};
constexpr record_row k_area_1328_14bit{
    .width = 1328, .height = 1308, .margins = {8, 8, 8, 8}, .fps = {10, 20}, .bits = 14};
constexpr record_row k_binned_664_15bit{.width = 664,
                                        .height = 654,
                                        .margins = {4, 4, 4, 4},
                                        .fps = {10, 40},
                                        .bits = 15,
                                        .regionWidth = 1328,
                                        .regionHeight = 1308};
constexpr record_row k_band_1328_14bit{
    .width = 1328, .height = 84, .margins = {.left = 8, .right = 8}, .fps = {50, 294}, .bits = 14};

constexpr range_offer k_svo_1224{.min = 0, .max = 1224, .initial = 612};
constexpr range_offer k_svo_1716{.min = 0, .max = 1716, .initial = 858};
constexpr range_offer k_svo_1152{.min = 0, .max = 1152, .initial = 576};
constexpr range_offer k_auto_gain{.min = 0, .max = 2, .step = 1, .initial = 2};
constexpr value_list k_gain_list{0, 1, 2};
constexpr value_list k_spx_all{1, k_by2, k_1x2, k_2x4};
constexpr value_list k_spx_two{1, k_by2};
constexpr value_list k_spx_three{1, k_by2, k_1x2};

// What every flexible-area sensor of the 1328-pixel family shares.
constexpr sensor_description k_216{
    .kind = panel_model_class::flexible_area,
    .code = k_code_199,
    .records = {k_area_1328, k_binned_664, k_band_1328},
    .rates = k_rates_1328,
    .lastSwitch = 1,
    .modeFlags = k_area_binned,
    .binningModes = k_area,
    .subarrayModes = k_area,
    .modelFlags = k_restore,
    .smd = "A",
    .act = "SI",
    .amd = "EI",
    .esc = "ID",
    .spx = k_spx_all,
    .subarrayFromArea = true,
};

// The 2192-pixel family.
constexpr sensor_description k_220{
    .kind = panel_model_class::flexible_area,
    .code = k_code_183,
    .records = {k_area_2192, k_binned_1096},
    .rates = k_rates_2192,
    .lastSwitch = 1,
    .modeFlags = k_area_binned,
    .binningModes = k_area,
    .subarrayModes = k_area,
    .modelFlags = k_restore,
    .smd = "A",
    .spx = k_spx_two,
    .subarrayFromArea = true,
};

// The 14-bit 1328-pixel family, whose bit depth grows with binning.
constexpr sensor_description k_207{
    .kind = panel_model_class::flexible_area,
    .code = k_code_199,
    .records = {k_area_1328_14bit, k_binned_664_15bit, k_band_1328_14bit},
    .rates = k_rates_1328_14bit,
    .lastSwitch = 1,
    .modeFlags = k_three,
    .binningModes = k_area,
    .subarrayModes = k_area,
    .modelFlags = k_restore,
    .smd = "A",
    .spx = k_spx_two,
    .svo = k_svo_1224,
    .svoWithPanoramic = true,
    .subarrayFromArea = true,
    .binningAddsBits = true,
};

constexpr sensor_description k_219{
    .kind = panel_model_class::flexible_area,
    .code = k_code_204,
    .records = {k_area_1400, k_binned_696},
    .rates = k_rates_1400,
    .lastSwitch = 1,
    .modeFlags = k_area_binned,
    .binningModes = k_area,
    .subarrayModes = k_area,
    .modelFlags = k_restore,
    .smd = "NA",
    .spx = k_spx_two,
    .subarrayFromArea = true,
};

constexpr sensor_description k_266{
    .kind = panel_model_class::flexible_area,
    .code = k_code_265,
    .records = {record_row{.width = 2000,
                           .height = 1392,
                           .margins = {8, 8, 8, 8},
                           .fps = {10, 20},
                           .bits = 16,
                           .regionWidth = 2016,
                           .regionHeight = 1408},
                record_row{.width = 1000,
                           .height = 696,
                           .margins = {4, 4, 4, 4},
                           .fps = {10, 60},
                           .bits = 16,
                           .regionWidth = 2016,
                           .regionHeight = 1408}},
    .rates = k_rates_2016,
    .lastSwitch = 1,
    .modeFlags = k_area_binned,
    .binningModes = k_area,
    .subarrayModes = k_area,
    .modelFlags = k_restore,
    .smd = "A",
    .act = "SI",
    .amd = "EI",
    .esc = "ID",
    .spx = k_spx_three,
    .subarrayFromArea = true,
};

// The line sensors that read a free window of their few lines.
constexpr sensor_description k_line{
    .kind = panel_model_class::flexible_area,
    .lastSwitch = 1,
    .modeFlags = k_area,
    .binningModes = k_area,
    .subarrayModes = k_area,
    .modelFlags = k_restore,
    .smd = "A",
    .act = "SI",
    .spx = {1, k_1x2},
};

bool type_in(int32_t type, std::initializer_list<int32_t> types) {
  return std::ranges::find(types, type) != types.end();
}

// The gain that follows the readout: 2 in the area records and in every binning entry.
void use_auto_gain(sensor_description& d) {
  constexpr int32_t k_gain = 2;
  d.ceg = k_auto_gain;
  d.cegValues = {};
  d.modelFlags = k_restore_auto_gain;
  d.records[0].ceg = k_gain;
  d.records[1].ceg = k_gain;
  bool has_2x4 = false;
  for (rate_offer& rate : d.rates) {
    if (rate.code != 0) rate.ceg = k_gain;
    has_2x4 = has_2x4 || rate.code == k_2x4;
  }
  if (!has_2x4) {
    auto unused = std::ranges::find_if(d.rates, [](const rate_offer& rate) { return rate.code == 0; });
    if (unused != d.rates.end()) *unused = {.record = 0, .code = k_2x4, .ceg = k_gain};
  }
}

void add_rate(sensor_description& d, const rate_offer& rate) {
  auto unused = std::ranges::find_if(d.rates, [](const rate_offer& r) { return r.code == 0; });
  if (unused != d.rates.end()) *unused = rate;
}

}  // namespace

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_246(int32_t type) {
  constexpr int32_t k_type_full = 247;
  constexpr int32_t k_type_auto_gain = 260;
  constexpr int32_t k_window_offset = 612;
  constexpr int32_t k_slow_act_wait = 5000;
  sensor_description d = k_216;
  if (type == k_type_full) {
    d.records[0] = {.width = 1344, .height = 1324, .fps = {10, 30}, .bits = 16};
    d.records[1] = {
        .width = 672, .height = 662, .fps = {10, 70}, .bits = 16, .regionWidth = 1344, .regionHeight = 1324};
  } else {
    d.records[0].regionWidth = 1344;
    d.records[0].regionHeight = 1324;
    d.records[1].regionWidth = 1344;
    d.records[1].regionHeight = 1324;
  }
  d.records[2].fps.max = 434;
  if (type_in(type, {255, k_type_auto_gain})) {
    d.window = record_row{.width = 1328,
                          .height = 84,
                          .margins = {.left = 8, .right = 8},
                          .fps = {50, 422},
                          .bits = 16,
                          .regionWidth = 1344,
                          .regionHeight = 84,
                          .windowTop = 8};
    d.windowOffset = k_window_offset;
  }
  if (type == k_type_auto_gain) use_auto_gain(d);
  if (type_in(type, {276, 285})) {
    d.actReplyWait = k_slow_act_wait;
    d.temperature = true;
  }
  if (type_in(type, {256, 268, 278, 285})) d.cegValues = k_gain_list;
  return build_sensor(d);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_216(int32_t type) {
  sensor_description d = k_216;
  if (type == 227) {
    d.modeFlags = k_three;
    d.smd = "NA";
    d.svo = k_svo_1224;
  }
  if (type_in(type, {230, 232})) d.spx = k_spx_three;
  if (type_in(type, {227, 229, 231, 242, 243})) d.spx = k_spx_two;
  if (type_in(type, {216, 229, 230, 231, 233, 241, 243})) d.cegValues = k_gain_list;
  return build_sensor(d);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_214(flags<mode_bit> mask) {
  sensor_description d = k_216;
  d.records[2] = {};
  d.smd = "NA";
  d.act = d.amd = d.esc = {};
  d.spx = k_spx_two;
  return build_sensor(d, mask);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_220(flags<mode_bit> mask) { return build_sensor(k_220, mask); }

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_213(flags<mode_bit> mask) { return build_sensor(k_220, mask); }

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_217(flags<mode_bit> mask) {
  sensor_description d = k_220;
  d.records[1].bits = 15;
  d.rates = k_rates_2192_all;
  d.cegValues = k_gain_list;
  return build_sensor(d, mask);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_225(int32_t type) {
  constexpr double k_line_time_239 = 39.2e-6;
  sensor_description d = k_220;
  d.records[0].fps.min = 1;
  d.records[1].fps.min = 1;
  d.records[1].bits = 15;
  d.rates = k_rates_2192_all;
  d.rates[0].fps.min = 1;
  if (type == 239) d.rates[0].line = k_line_time_239;
  d.act = "SI";
  d.amd = "EI";
  d.esc = "ID";
  return build_sensor(d);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_222(int32_t type) {
  sensor_description d = k_220;
  d.records[2] = {.width = 1816, .height = 60, .margins = {.left = 8}, .fps = {50, 337}, .bits = 16};
  d.rates = k_rates_2192_all;
  d.act = "SI";
  d.amd = "EI";
  d.esc = "ID";
  d.spx = type_in(type, {222, 235, 244}) ? k_spx_all : k_spx_two;
  if (type_in(type, {235, 244})) d.cegValues = k_gain_list;
  if (type == 228) {
    d.modeFlags = k_three;
    d.smd = "NA";
    d.svo = k_svo_1716;
  }
  return build_sensor(d);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_183(flags<mode_bit> mask) {
  sensor_description d = k_220;
  d.records = {
      record_row{.width = 2192, .height = 1776, .margins = {8, 8, 8, 8}, .fps = {10, 15}, .bits = 14},
      record_row{.width = 1096,
                 .height = 888,
                 .margins = {4, 4, 4, 4},
                 .fps = {10, 43},
                 .bits = 15,
                 .regionWidth = 2192,
                 .regionHeight = 1776},
      record_row{
          .width = 1816, .height = 60, .margins = {.left = 8}, .fps = {50, 265}, .bits = 14, .regionHeight = 1228},
      record_row{.width = 620,
                 .height = 614,
                 .margins = {.left = 4},
                 .fps = {15, 64},
                 .bits = 14,
                 .regionWidth = 1240,
                 .regionHeight = 1228}};
  d.rates = {entry(1, {10, 15}, 36.65e-6, 0.142e-6), entry(k_1x2, {10, 2738}, 37e-6, 0.142e-6),
             entry(k_by2, {10, 3031}, 25.22e-6, 0.142e-6), entry(k_2x4, {10, 3279}, 25.22e-6, 0.142e-6)};
  d.lastSwitch = 0;
  d.modeFlags = k_four;
  d.smd = "NA";
  d.spx = k_spx_all;
  d.svo = k_svo_1716;
  d.svoWithPanoramic = true;
  d.binningAddsBits = true;
  return build_sensor(d, mask);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_206(flags<mode_bit> mask) {
  sensor_description d = k_220;
  d.code = k_code_199;
  d.records = {
      record_row{.width = 2192, .height = 1776, .margins = {8, 8, 8, 8}, .fps = {5, 8.9}, .bits = 14},
      record_row{.width = 1096,
                 .height = 888,
                 .margins = {4, 4, 4, 4},
                 .fps = {10, 43},
                 .bits = 15,
                 .regionWidth = 2192,
                 .regionHeight = 1776},
      record_row{
          .width = 1816, .height = 60, .margins = {.left = 8}, .fps = {50, 265}, .bits = 14, .regionHeight = 1228}};
  d.rates = {entry(1, {5, 12}, 44e-6, 0.142e-6), entry(k_1x2, {10, 3000}, 44e-6, 0.142e-6),
             entry(k_by2, {5, 3000}, 36.99e-6, 0.142e-6), entry(k_2x4, {10, 3000}, 41.38e-6, 0.142e-6)};
  d.modeFlags = k_area;
  d.spx = k_spx_all;
  d.binningAddsBits = true;
  return build_sensor(d, mask);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_207(flags<mode_bit> mask) { return build_sensor(k_207, mask); }

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_200(flags<mode_bit> mask) {
  sensor_description d = k_207;
  d.lastSwitch = 0;
  d.smd = "NA";
  return build_sensor(d, mask);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_199(flags<mode_bit> mask) {
  sensor_description d = k_207;
  d.records[1].fps.max = 58;
  d.rates = {entry(1, {10, 2694}, 36.65e-6, 0.142e-6), entry(k_1x2, {10, 3000}, 37e-6, 0.142e-6),
             entry(k_by2, {10, 3796}, 25.22e-6, 0.142e-6), entry(k_2x4, {10, 4193}, 25.22e-6, 0.142e-6)};
  d.lastSwitch = 0;
  d.smd = "NA";
  d.spx = k_spx_all;
  return build_sensor(d, mask);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_219(flags<mode_bit> mask) { return build_sensor(k_219, mask); }

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_204(flags<mode_bit> mask) {
  sensor_description d = k_219;
  d.records[2] = {.width = 1400, .height = 60, .fps = {50, 350}, .bits = 16};
  add_rate(d, entry(k_1x2, {10, 3000}, 42.5e-6, 0.12e-6));
  d.lastSwitch = 0;
  d.modeFlags = k_three;
  d.spx = k_spx_three;
  d.svo = k_svo_1152;
  d.svoWithPanoramic = true;
  return build_sensor(d, mask);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_261(flags<mode_bit> mask) {
  sensor_description d = k_219;
  d.records = {
      record_row{.width = 1272, .height = 1104, .fps = {0.1, 21}, .bits = 16},
      record_row{.width = 636, .height = 552, .fps = {0.1, 67}, .bits = 16, .regionWidth = 1272, .regionHeight = 1104}};
  d.rates[0].fps.min = 0.1;
  d.rates[1].fps.min = 0.1;
  return build_sensor(d, mask);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_262(flags<mode_bit> mask) {
  sensor_description d = k_219;
  d.records = {
      record_row{.width = 1272, .height = 1104, .fps = {0.1, 21}, .bits = 16},
      record_row{.width = 636, .height = 552, .fps = {0.1, 67}, .bits = 16, .regionWidth = 1272, .regionHeight = 1104}};
  d.rates[0].fps.min = 0.1;
  d.rates[1].fps.min = 0.1;
  d.cegValues = k_gain_list;
  return build_sensor(d, mask);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_266(int32_t type) {
  constexpr int32_t k_window_offset = 654;
  sensor_description d = k_266;
  if (type == 266) {
    d.records[0] = {.width = 2016, .height = 1408, .fps = {10, 20}, .bits = 16};
    d.records[1] = {
        .width = 1008, .height = 704, .fps = {10, 60}, .bits = 16, .regionWidth = 2016, .regionHeight = 1408};
  }
  if (type_in(type, {270, 273, 274})) d.cegValues = k_gain_list;
  if (type == 274) d.temperature = true;
  if (type_in(type, {269, 272})) {
    d.window = record_row{.width = 2000,
                          .height = 84,
                          .margins = {.left = 8, .right = 8},
                          .fps = {50, 285},
                          .bits = 16,
                          .regionWidth = 2016,
                          .regionHeight = 84,
                          .windowTop = 8};
    d.windowOffset = k_window_offset;
    use_auto_gain(d);
  }
  return build_sensor(d);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_258(int32_t type) {
  sensor_description d = k_line;
  d.code = k_code_258;
  if (type == 259) {
    d.records[0] = {.width = 1860, .height = 50, .margins = {.left = 6, .right = 6}, .fps = {50, 400}, .bits = 14};
    d.rates = k_rates_line_50;
    d.fho = range_offer{.min = 0, .max = 1871, .initial = 0};
    d.fhw = range_offer{.min = 1, .max = 1872, .initial = 1872};
    d.fvo = range_offer{.min = 0, .max = 49, .initial = 0};
    d.fvw = range_offer{.min = 1, .max = 50, .initial = 50};
  } else {
    d.records[0] = {.width = 2232, .height = 60, .margins = {.left = 18, .right = 18}, .fps = {50, 310}, .bits = 14};
    d.rates = k_rates_line_60;
    d.fho = range_offer{.min = 0, .max = 2267, .initial = 0};
    d.fhw = range_offer{.min = 1, .max = 2268, .initial = 2268};
    d.fvo = range_offer{.min = 0, .max = 59, .initial = 0};
    d.fvw = range_offer{.min = 1, .max = 60, .initial = 60};
  }
  return build_sensor(d);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_263(int32_t type) {
  sensor_description d = k_line;
  d.code = k_code_263;
  if (type == 264) {
    d.records[0] = {.width = 1234,
                    .height = 50,
                    .margins = {.left = 6, .right = 6},
                    .fps = {50, 400},
                    .bits = 14,
                    .regionWidth = 1248};
    d.rates = k_rates_line_50;
    d.fho = range_offer{.min = 0, .max = 1247, .initial = 0};
    d.fhw = range_offer{.min = 1, .max = 1248, .initial = 1248};
    d.fvo = range_offer{.min = 0, .max = 49, .initial = 0};
    d.fvw = range_offer{.min = 1, .max = 50, .initial = 50};
  } else {
    d.records[0] = {.width = 1480,
                    .height = 60,
                    .margins = {.left = 16, .right = 16},
                    .fps = {50, 310},
                    .bits = 14,
                    .regionWidth = 1512};
    d.rates = k_rates_line_60;
    d.fho = range_offer{.min = 0, .max = 1511, .initial = 0};
    d.fhw = range_offer{.min = 1, .max = 1512, .initial = 1512};
    d.fvo = range_offer{.min = 0, .max = 59, .initial = 0};
    d.fvw = range_offer{.min = 1, .max = 60, .initial = 60};
  }
  return build_sensor(d);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_279(int32_t type) {
  sensor_description d{
      .kind = panel_model_class::flexible_area,
      .code = k_code_253,
      .records = {record_row{.width = 3072, .height = 2496, .fps = {0.1, 3}, .bits = 16}},
      .rates = {entry(1, {0.1, 3}), entry(k_by2, {0.1, 6})},
      .readoutSwitches = false,
      .modeFlags = k_area,
      .subarrayModes = k_area,
      .modelFlags = k_restore,
      .smd = "NS",
      .amd = "EI",
      .esc = "ID",
      .spx = k_spx_two,
  };
  if (type == 280) d.cegValues = k_gain_list;
  return build_sensor(d);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_281(int32_t type) {
  struct test_row {
    int32_t type;
    int32_t code;
    record_row area;
  };
  static constexpr test_row k_rows[] = {
      {.type = 281, .code = 199, .area = {.width = 1344, .height = 1324, .fps = {0.1, 30}, .bits = 16}},
      {.type = 282, .code = 202, .area = {.width = 1920, .height = 1324, .fps = {0.1, 20}, .bits = 16}},
      {.type = 283, .code = 265, .area = {.width = 2016, .height = 1408, .fps = {0.1, 30}, .bits = 16}},
      {.type = 284, .code = 183, .area = {.width = 2208, .height = 1792, .fps = {0.1, 13}, .bits = 16}},
  };
  const test_row* row = &k_rows[0];
  for (const test_row& candidate : k_rows) {
    if (candidate.type == type) row = &candidate;
  }
  sensor_description d{
      .kind = panel_model_class::flexible_area,
      .code = row->code,
      .records = {row->area},
      .lastSwitch = 1,
      .modeFlags = k_area,
  };
  return build_sensor(d);
}

}  // namespace zyra

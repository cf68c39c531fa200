#include "flatpanel/models/sensor_factories.h"

#include "flatpanel/models/flexible_model.h"
#include "flatpanel/models/mode_models.h"
#include "flatpanel/models/vertical_tap_models.h"

namespace zyra {

namespace {

constexpr std::array<int32_t, fpsswitchset::k_count> k_codes_with_readout = {1, 2, 3, 6};
constexpr std::array<int32_t, fpsswitchset::k_count> k_codes_without_readout = {1, 2, 0, 0};
constexpr std::array<int32_t, fpsswitchset::k_count> k_states = {2, 1, 0, 0};
constexpr double k_tmp_max = 100.0;
constexpr double k_tmp_step = 0.1;

std::unique_ptr<fpssensorinfo_sensormodebase> new_model(const sensor_description& d) {
  switch (d.kind) {
    case panel_model_class::line_window:
      return std::make_unique<fpssensorinfo_Z50118DK_44_SUBARRAY>();
    case panel_model_class::extra_width:
      return std::make_unique<fpssensorinfo_Z50141D_40>();
    case panel_model_class::flexible_area: {
      auto model = std::make_unique<fpssensorinfo_flexiblearea>();
      model->m_binningAddsBits = d.binningAddsBits;
      return model;
    }
    case panel_model_class::vertical_tap:
      return std::make_unique<fpssensorinfo_verttap>();
    case panel_model_class::vertical_tap_mode: {
      auto model = std::make_unique<fpssensorinfo_verttap_Z50166DK_81>();
      model->m_variant = d.variant;
      return model;
    }
    case panel_model_class::sensor_mode:
      break;
  }
  return std::make_unique<fpssensorinfo_sensormodebase>();
}

void fill_records(fpssensorinfo& model, const sensor_description& d) {
  for (std::size_t i = 0; i < d.records.size(); ++i) {
    if (d.records[i].width > 0) model.m_modeTable[i] = make_record(d.records[i]);
  }
}

void fill_rates(fpssensorinfo& model, const sensor_description& d) {
  for (const rate_offer& offer : d.rates) {
    std::optional<binrate_slot> slot = binrate_slot_of(offer.code);
    if (!slot || offer.record >= model.m_modeTable.size()) continue;
    model.m_modeTable[offer.record].rate(*slot) = {.m_minFrameRate = offer.fps.min,
                                                   .m_maxFrameRate = offer.fps.max,
                                                   .m_lineTime = offer.line,
                                                   .m_skipTime = offer.skip,
                                                   .m_frameOverhead = offer.overhead,
                                                   .m_ceg = offer.ceg};
  }
}

void set_switches(fpssensorinfo& model, const sensor_description& d) {
  model.m_switches.m_code = d.readoutSwitches ? k_codes_with_readout : k_codes_without_readout;
  model.m_switches.m_state = k_states;
  model.m_switches.m_state[fpsswitchset::k_readout_high] = d.lastSwitch;
  model.m_externalTrigger = true;
}

void offer_letters(fcmd_char& command, std::string_view letters) {
  if (!letters.empty()) command.add_allowed(letters);
}

void offer_values(fcmd_long& command, const value_list& list) {
  // Every list of these sensors starts with its smallest value, the default.
  if (!list.empty()) command.add_values(std::span(list.values.data(), list.count));
}

void offer_range(fcmd_long& command, const std::optional<range_offer>& range) {
  if (range) command.set_range(range->min, range->max, range->step, range->initial);
}

void offer_window(fcmd_FDHV& command, const std::optional<window_offer>& window) {
  if (!window) return;
  constexpr int32_t k_first_offset = 0;
  constexpr int32_t k_second_offset = 1;
  constexpr int32_t k_first_size = 2;
  constexpr int32_t k_second_size = 3;
  for (int32_t index : {k_first_offset, k_second_offset}) {
    command.set_range(index, window->offsets.min, window->offsets.max, window->offsets.initial);
  }
  for (int32_t index : {k_first_size, k_second_size}) {
    command.set_range(index, window->sizes.min, window->sizes.max, window->sizes.initial);
  }
}

// The free subarray of an area sensor spans record 0 with its margins; the defaults are the
// active pixels.
void offer_area_subarray(fpscommandset& commands, const fpsmoderecord& area) {
  int32_t width = area.full_width();
  int32_t height = area.full_height();
  commands.m_FHO.set_range(0, width - 1, 1, area.m_marginLeft);
  commands.m_FHW.set_range(1, width, 1, area.m_width);
  commands.m_FVO.set_range(0, height - 1, 1, area.m_marginTop);
  commands.m_FVW.set_range(1, height, 1, area.m_height);
}

void offer_temperature(fcmd_real& tmp) {
  tmp.set_range(0.0, k_tmp_max, k_tmp_step);
  tmp.m_flags.clear(fps_state::writable);
  tmp.m_flags.set(fps_state::always_send);
}

void offer_commands(fpssensorinfo& model, const sensor_description& d) {
  fpscommandset& c = model.m_commands;
  offer_letters(c.m_SMD, d.smd);
  offer_letters(c.m_ACT, d.act);
  offer_letters(c.m_AMD, d.amd);
  offer_letters(c.m_ESC, d.esc);
  offer_values(c.m_SPX, d.spx);
  offer_values(c.m_SVB, d.svbValues);
  offer_values(c.m_CEG, d.cegValues);
  offer_range(c.m_SVB, d.svb);
  offer_range(c.m_CEG, d.ceg);
  if (!d.svoWithPanoramic || model.m_modeFlags.has(mode_bit::panoramic)) offer_range(c.m_SVO, d.svo);
  if (d.subarrayFromArea) offer_area_subarray(c, model.m_modeTable[0]);
  offer_range(c.m_FHO, d.fho);
  offer_range(c.m_FHW, d.fhw);
  offer_range(c.m_FVO, d.fvo);
  offer_range(c.m_FVW, d.fvw);
  offer_window(c.m_FDH, d.fdh);
  offer_window(c.m_FDV, d.fdv);
  if (d.temperature) offer_temperature(c.m_TMP);
  if (d.actReplyWait > 0) c.m_ACT.set_replywait(d.actReplyWait);
}

void load_window(fpssensorinfo& model, const sensor_description& d) {
  auto* flexible = dynamic_cast<fpssensorinfo_flexiblearea*>(&model);
  if (flexible == nullptr || !d.window) return;
  flexible->set_window(make_record(*d.window), d.windowOffset);
}

}  // namespace

std::unique_ptr<fpssensorinfo> build_sensor(const sensor_description& d, std::optional<flags<mode_bit>> mask) {
  std::unique_ptr<fpssensorinfo_sensormodebase> model = new_model(d);
  fill_records(*model, d);
  fill_rates(*model, d);
  load_window(*model, d);
  set_switches(*model, d);
  model->set_modeflags(mask ? (*mask & d.modeFlags) : d.modeFlags);
  offer_commands(*model, d);
  model->m_flags = d.modelFlags;
  if (d.binningModes) model->set_binning_modes(*d.binningModes);
  if (d.subarrayModes) model->set_subarray_modes(*d.subarrayModes);
  if (d.code != 0) model->set_sensortype(d.code);
  return model;
}

}  // namespace zyra

// ---------------------------------------------------------------------------------------------
// The sensor-mode sensors

namespace zyra {

namespace {

constexpr flags<mode_bit> k_area_binned = mode_bit::area | mode_bit::binned_area;
constexpr flags<mode_bit> k_three = mode_bit::area | mode_bit::binned_area | mode_bit::panoramic;
constexpr flags<mode_bit> k_binned_panoramic = mode_bit::binned_area | mode_bit::panoramic;
constexpr flags<mode_bit> k_area_panoramic = mode_bit::area | mode_bit::panoramic;
constexpr int32_t k_code_178 = 178;
constexpr int32_t k_code_181 = 181;
constexpr int32_t k_code_193 = 193;
constexpr int32_t k_code_194 = 194;
constexpr int32_t k_code_196 = 196;
constexpr int32_t k_code_202 = 202;
constexpr int32_t k_by1x2 = 102;

constexpr range_offer k_svb_two{.min = 1, .max = 2, .step = 1, .initial = 1};
constexpr range_offer k_svo_938{.min = 0, .max = 938, .initial = 469};
constexpr range_offer k_svo_1152{.min = 0, .max = 1152, .initial = 576};
constexpr range_offer k_svo_1224{.min = 0, .max = 1224, .initial = 612};

constexpr record_row k_area_1200{.width = 1200, .height = 988, .margins = {.bottom = 8}, .fps = {10, 30}, .bits = 16};
constexpr record_row k_binned_600{.width = 600,
                                  .height = 494,
                                  .margins = {.bottom = 4},
                                  .fps = {10, 80},
                                  .bits = 16,
                                  .regionWidth = 1200,
                                  .regionHeight = 988};
constexpr record_row k_panoramic_1200{
    .width = 1200, .height = 50, .margins = {.right = 8}, .fps = {50, 400}, .bits = 16};
constexpr rate_offer k_panoramic_1x2_600{.record = 2, .code = k_by1x2, .fps = {50, 600}};

constexpr record_row k_area_1400{
    .width = 1400, .height = 1212, .margins = {.top = 2, .bottom = 14}, .fps = {10, 19}, .bits = 16};
constexpr record_row k_binned_696{.width = 696,
                                  .height = 606,
                                  .margins = {.top = 1, .bottom = 7},
                                  .fps = {10, 60},
                                  .bits = 16,
                                  .regionWidth = 1400,
                                  .regionHeight = 1212};
constexpr record_row k_panoramic_1400{.width = 1400, .height = 60, .fps = {50, 350}, .bits = 16};

constexpr record_row k_area_1328{.width = 1328, .height = 1308, .margins = {8, 8, 8, 8}, .fps = {15, 20}, .bits = 14};
constexpr record_row k_binned_664{.width = 664,
                                  .height = 654,
                                  .margins = {4, 4, 4, 4},
                                  .fps = {15, 40},
                                  .bits = 15,
                                  .regionWidth = 1328,
                                  .regionHeight = 1308};
constexpr record_row k_panoramic_1328{
    .width = 1328, .height = 84, .margins = {.left = 8, .right = 8}, .fps = {50, 294}, .bits = 14};

constexpr sensor_description k_196{
    .code = k_code_196,
    .records = {k_area_1200, k_binned_600, k_panoramic_1200},
    .rates = {k_panoramic_1x2_600},
    .modeFlags = k_three,
    .binningModes = mode_bit::panoramic,
    .svb = k_svb_two,
    .svo = k_svo_938,
};

constexpr sensor_description k_211{
    .code = k_code_196,
    .records =
        {record_row{
             .width = 1200, .height = 988, .margins = {.bottom = 8}, .fps = {10, 30}, .bits = 16, .regionHeight = 996},
         record_row{.width = 600,
                    .height = 494,
                    .margins = {.bottom = 4},
                    .fps = {10, 80},
                    .bits = 16,
                    .regionWidth = 1200,
                    .regionHeight = 996},
         record_row{.width = 1200, .height = 50, .fps = {50, 400}, .bits = 16}},
    .rates = {k_panoramic_1x2_600},
    .modeFlags = k_three,
    .binningModes = mode_bit::panoramic,
    .svb = k_svb_two,
    .svo = k_svo_938,
};

constexpr sensor_description k_212{
    .code = k_code_196,
    .records = {record_row{.width = 1400,
                           .height = 1212,
                           .margins = {.top = 2, .bottom = 14},
                           .fps = {10, 19},
                           .bits = 16,
                           .regionHeight = 1228},
                record_row{.width = 696,
                           .height = 606,
                           .margins = {.top = 1, .bottom = 7},
                           .fps = {10, 60},
                           .bits = 16,
                           .regionWidth = 1392,
                           .regionHeight = 1228},
                k_panoramic_1400},
    .modeFlags = k_three,
    .svo = k_svo_1152,
};

constexpr sensor_description k_194{
    .kind = panel_model_class::extra_width,
    .code = k_code_194,
    .records = {k_area_1400, k_binned_696, k_panoramic_1400},
    .rates = {k_panoramic_1x2_600},
    .modeFlags = k_three,
    .binningModes = mode_bit::panoramic,
    .modelFlags = panel_sensor_flag::extra_width,
    .svb = k_svb_two,
    .svo = k_svo_1152,
};

constexpr sensor_description k_178{
    .code = k_code_178,
    .records = {k_area_1328, k_binned_664, k_panoramic_1328},
    .modeFlags = k_three,
    .svo = k_svo_1224,
    .svoWithPanoramic = true,
};

// The line-window sensors: subarray in the area readouts, SVB binning, SMD 'A' for the window.
constexpr sensor_description k_181{
    .kind = panel_model_class::line_window,
    .code = k_code_181,
    .records =
        {record_row{.width = 1344, .height = 1324, .fps = {10, 20}, .bits = 16},
         record_row{
             .width = 672, .height = 662, .fps = {10, 58}, .bits = 16, .regionWidth = 1344, .regionHeight = 1324},
         record_row{.width = 1344, .height = 84, .fps = {50, 294}, .bits = 16}},
    .rates = {rate_offer{.record = 1, .code = k_by1x2, .fps = {10, 96}},
              rate_offer{.record = 2, .code = k_by1x2, .fps = {50, 537}}},
    .modeFlags = k_three,
    .binningModes = k_binned_panoramic,
    .subarrayModes = k_area_binned,
    .modelFlags = panel_sensor_flag::restore_fullframe,
    .smd = "NA",
    .svbValues = {1, 2, 4},
    .svo = k_svo_1224,
    .fho = range_offer{.min = 0, .max = 1343, .initial = 0},
    .fhw = range_offer{.min = 1, .max = 1344, .initial = 1344},
    .fvo = range_offer{.min = 0, .max = 1323, .initial = 0},
    .fvw = range_offer{.min = 1, .max = 1324, .initial = 1324},
};

}  // namespace

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_178(int32_t type, flags<mode_bit> mask) {
  constexpr int32_t k_type_fast_area = 236;
  constexpr int32_t k_type_fast_binned = 192;
  sensor_description d = k_178;
  if (type == k_type_fast_area) d.records[0].fps.max = 30;
  if (type == k_type_fast_area || type == k_type_fast_binned) {
    d.records[1].fps.max = 70;
    d.records[2].fps.max = 400;
  }
  return build_sensor(d, mask);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_179() {
  sensor_description d = k_178;
  d.records[1].fps.max = 58;
  d.records[1].bits = 14;
  return build_sensor(d, k_three);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_180() {
  sensor_description d = k_178;
  d.records[0].bits = 16;
  d.records[0].fps = {10, 20};
  d.records[1].bits = 16;
  d.records[1].fps = {10, 58};
  d.records[2].bits = 16;
  d.svoWithPanoramic = false;
  return build_sensor(d);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_181() { return build_sensor(k_181); }

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_193() {
  sensor_description d{
      .code = k_code_193,
      .records = {record_row{},
                  record_row{.width = 692,
                             .height = 606,
                             .margins = {.left = 4, .right = 4, .bottom = 8},
                             .fps = {10, 60},
                             .bits = 16,
                             .regionWidth = 1384,
                             .regionHeight = 1212},
                  record_row{
                      .width = 1384, .height = 60, .margins = {.left = 8, .right = 8}, .fps = {15, 330}, .bits = 16}},
      .modeFlags = k_binned_panoramic,
      .svo = k_svo_1152,
  };
  return build_sensor(d);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_194(int32_t type) {
  constexpr int32_t k_type_full = 251;
  sensor_description d = k_194;
  if (type == k_type_full) {
    d.records[0] = {.width = 1400, .height = 1228, .fps = {10, 19}, .bits = 16};
    d.records[1] = {
        .width = 696, .height = 614, .fps = {10, 60}, .bits = 16, .regionWidth = 1400, .regionHeight = 1228};
  }
  return build_sensor(d);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_195() {
  constexpr record_row k_line{
      .width = 1234, .height = 50, .margins = {.left = 7, .right = 7}, .fps = {50, 400}, .bits = 14};
  sensor_description d{
      .code = k_code_196,
      .records = {k_line, record_row{}, k_line},
      .rates = {rate_offer{.record = 0, .code = k_by1x2, .fps = {50, 780}},
                rate_offer{.record = 2, .code = k_by1x2, .fps = {50, 780}}},
      .modeFlags = k_area_panoramic,
      .binningModes = k_area_panoramic,
      .svb = k_svb_two,
  };
  return build_sensor(d);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_196(int32_t type) {
  constexpr int32_t k_type_full = 250;
  sensor_description d = k_196;
  if (type == k_type_full) {
    d.records[0] = {.width = 1200, .height = 996, .fps = {10, 30}, .bits = 16};
    d.records[1] = {.width = 600, .height = 498, .fps = {10, 80}, .bits = 16, .regionWidth = 1200, .regionHeight = 996};
  }
  return build_sensor(d);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_202() {
  sensor_description d = k_181;
  d.code = k_code_202;
  d.records[0] = {.width = 1920, .height = 1324, .fps = {10, 20}, .bits = 16};
  d.records[1] = {.width = 960, .height = 662, .fps = {10, 58}, .bits = 16, .regionWidth = 1920, .regionHeight = 1324};
  d.records[2] = {.width = 1344, .height = 84, .fps = {50, 294}, .bits = 16};
  d.rates = {rate_offer{.record = 0, .code = k_by1x2, .fps = {10, 40}},
             rate_offer{.record = 1, .code = k_by1x2, .fps = {10, 96}}};
  d.modeFlags = k_area_binned;
  d.binningModes = k_area_binned;
  d.lastSwitch = 1;
  d.svo.reset();
  d.fho = range_offer{.min = 0, .max = 1919, .initial = 0};
  d.fhw = range_offer{.min = 1, .max = 1920, .initial = 1920};
  d.fvo = range_offer{.min = 0, .max = 1327, .initial = 0};
  d.fvw = range_offer{.min = 1, .max = 1328, .initial = 1328};
  return build_sensor(d);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_205() {
  sensor_description d = k_196;
  d.records[0] = {};
  d.modeFlags = k_binned_panoramic;
  return build_sensor(d);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_210() {
  sensor_description d = k_212;
  d.rates = {k_panoramic_1x2_600};
  d.binningModes = mode_bit::panoramic;
  d.svb = k_svb_two;
  d.cegValues = {0, 1};
  return build_sensor(d);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_211(int32_t type) {
  constexpr int32_t k_type_gain_from_1 = 237;
  constexpr int32_t k_type_gain_from_0 = 238;
  sensor_description d = k_211;
  if (type == k_type_gain_from_1) d.cegValues = {1, 2, 3};
  if (type == k_type_gain_from_0) d.cegValues = {0, 1, 2, 3};
  return build_sensor(d);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_212() { return build_sensor(k_212); }

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_218() {
  sensor_description d = k_196;
  d.records[0].regionHeight = 0;
  d.records[0].fps.max = 33;
  d.records[1].fps.max = 100;
  d.cegValues = {0, 1, 2, 3};
  return build_sensor(d);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_221() {
  sensor_description d = k_196;
  d.records[2] = {.width = 1200, .height = 54, .fps = {50, 378}, .bits = 16};
  d.rates = {};
  d.modeFlags = k_binned_panoramic;
  d.binningModes.reset();
  d.svb.reset();
  d.svo = range_offer{.min = 0, .max = 934, .initial = 469};
  return build_sensor(d);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_226() {
  sensor_description d = k_181;
  d.records[0].fps.max = 30;
  d.records[1].fps.max = 70;
  d.records[2].fps.max = 400;
  d.rates = {rate_offer{.record = 1, .code = k_by1x2, .fps = {10, 110}},
             rate_offer{.record = 2, .code = k_by1x2, .fps = {50, 770}}};
  return build_sensor(d);
}

}  // namespace zyra

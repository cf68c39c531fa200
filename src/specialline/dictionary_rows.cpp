// The rows of the five register dictionary models: their own registers after the common ones (most
// of them used by no operation, but known to the camera), their start writes, exposure timing, counts, preset exposure
// times, gain registers and features.
#include <array>

#include "base/model_match.h"
#include "specialline/dictionary_models.h"

namespace zyra {
namespace {

constexpr flags<entry_side> k_set_only = entry_side::set;

constexpr dictionary_register k_Z50201_10C_registers[] = {
    {0x0014, 1}, {0x0080, 1}, {0x0081, 1}, {0x008E, 1}, {0x015A, 1}, {0x015C, 2}, {0x0082, 2}, {0x0084, 2},
    {0x0086, 1}, {0x0087, 1}, {0x01D2, 1}, {0x01D3, 1}, {0x01D4, 1}, {0x01D8, 2}, {0x0094, 1}, {0x0096, 2},
    {0x0098, 2}, {0x009A, 2}, {0x009C, 2}, {0x009E, 2}, {0x00A0, 1}, {0x00A1, 1}, {0x00A2, 1}, {0x00A3, 1},
    {0x00A4, 1}, {0x00A5, 1}, {0x00A6, 1}, {0x00A7, 1}, {0x00A8, 1}, {0x00A9, 1}};

constexpr dictionary_register k_Z50191_30C_registers[] = {
    {0x0014, 1}, {0x001F, 1}, {0x0080, 1}, {0x015A, 1}, {0x015C, 2}, {0x0081, 1}, {0x0082, 2}, {0x0084, 2},
    {0x0087, 1}, {0x0088, 1}, {0x0089, 1}, {0x008E, 1}, {0x008F, 1}, {0x0090, 1}, {0x0094, 1}, {0x0096, 2},
    {0x0098, 2}, {0x009A, 2}, {0x009C, 2}, {0x009E, 2}, {0x00A0, 1}, {0x00A1, 1}, {0x00A2, 1}, {0x00A3, 1},
    {0x00A4, 1}, {0x00A5, 1}, {0x00A6, 1}, {0x00A7, 1}, {0x00A8, 1}, {0x00A9, 1}};

constexpr dictionary_register k_Z50191_20C_registers[] = {{0x0013, 1},
                                                          {0x0014, 1},
                                                          {0x001F, 1, k_set_only},
                                                          {0x0080, 1},
                                                          {0x015A, 1, k_set_only},
                                                          {0x015C, 1, k_set_only},
                                                          {0x0081, 1},
                                                          {0x0082, 2},
                                                          {0x0084, 2},
                                                          {0x0087, 1},
                                                          {0x0088, 1},
                                                          {0x0089, 1},
                                                          {0x008A, 1},
                                                          {0x008B, 1},
                                                          {0x008C, 1},
                                                          {0x008E, 1},
                                                          {0x008F, 1},
                                                          {0x0090, 1},
                                                          {0x0091, 1},
                                                          {0x0092, 1},
                                                          {0x0093, 1},
                                                          {0x0094, 1},
                                                          {0x0096, 2},
                                                          {0x0098, 2},
                                                          {0x009A, 2},
                                                          {0x009C, 2},
                                                          {0x009E, 2},
                                                          {0x00A0, 1},
                                                          {0x00A1, 1},
                                                          {0x00A2, 1},
                                                          {0x00A3, 1},
                                                          {0x00A4, 1},
                                                          {0x00A5, 1},
                                                          {0x00A6, 1},
                                                          {0x00A7, 1},
                                                          {0x00A8, 1},
                                                          {0x00A9, 1}};

constexpr dictionary_register k_Z50191_10C_registers[] = {
    {0x0036, 1}, {0x0037, 1}, {0x0038, 2}, {0x0034, 2}, {0x0140, 1}, {0x0141, 1}, {0x0142, 2}, {0x0144, 1},
    {0x0146, 1}, {0x0147, 1}, {0x0148, 1}, {0x014A, 2}, {0x014C, 2}, {0x0152, 1}, {0x0153, 1}};

// The exposure every model starts with, in counts of its unit.
constexpr int32_t k_start_count = 4198;
constexpr int32_t k_start_count_10c = 3063;

constexpr register_write k_Z50201_10C_start[] = {{0x000A, 0},
                                                 {0x0014, 0},
                                                 {0x001F, 0},
                                                 {0x0080, k_kind_internal},
                                                 {0x0081, k_exposure_by_count},
                                                 {0x015A, 0},
                                                 {0x015C, 0},
                                                 {0x0082, k_start_count},
                                                 {0x0084, 0},
                                                 {0x0087, 3}};
constexpr register_write k_Z50191_30C_start[] = {{0x000A, 0},
                                                 {0x0014, 0},
                                                 {0x001F, 0},
                                                 {0x0080, k_kind_internal},
                                                 {0x015A, 0},
                                                 {0x015C, 0},
                                                 {0x0081, k_exposure_by_count},
                                                 {0x0084, 0},
                                                 {0x0082, k_start_count},
                                                 {0x0087, 0},
                                                 {0x0088, 50},
                                                 {0x0089, 50}};
constexpr register_write k_Z50191_20C_start[] = {{0x000A, 0},
                                                 {0x0013, 2},
                                                 {0x0014, 0},
                                                 {0x0080, 0},
                                                 {0x0081, k_exposure_by_count},
                                                 {0x0084, 0},
                                                 {0x0082, k_start_count},
                                                 {0x0087, 0},
                                                 {0x0088, 50},
                                                 {0x0089, 50},
                                                 {0x008A, 0},
                                                 {0x008B, 50},
                                                 {0x008C, 50}};
constexpr register_write k_Z50191_10C_start[] = {{0x000A, 0}, {0x0141, k_exposure_by_count}, {0x0140, 0},
                                                 {0x0144, 0}, {0x0142, k_start_count_10c},   {0x0036, 2},
                                                 {0x0037, 38}};

constexpr double k_us = 1e-6;

constexpr timing_row k_Z50201_10C_timing[] = {{.lineTime = 12.9 * k_us,
                                               .lineTimeDoubled = 12.9 * k_us,
                                               .unit = 12.9 * k_us,
                                               .unitDoubled = 12.9 * k_us,
                                               .offset = 5.547 * k_us,
                                               .span = 5242879,
                                               .firstTerm = 0,
                                               .secondTerm = 1}};
constexpr timing_row k_Z50191_40C_timing[] = {{.lineTime = 7.857 * k_us,
                                               .lineTimeDoubled = 15.714 * k_us,
                                               .unit = 7.857 * k_us,
                                               .unitDoubled = 15.714 * k_us,
                                               .offset = 5.5 * k_us,
                                               .span = 67108863,
                                               .firstTerm = 0,
                                               .secondTerm = 1}};
constexpr timing_row k_Z50191_30C_timing[] = {{.lineTime = 10.769 * k_us,
                                               .lineTimeDoubled = 21.538 * k_us,
                                               .unit = 10.769 * k_us,
                                               .unitDoubled = 21.538 * k_us,
                                               .offset = 7.731 * k_us,
                                               .span = 67108863,
                                               .firstTerm = 0,
                                               .secondTerm = 1}};
constexpr timing_row k_Z50191_20C_timing[] = {{.speedCode = 1,
                                               .lineTime = 7.857 * k_us,
                                               .lineTimeDoubled = 15.714 * k_us,
                                               .unit = 7.857 * k_us,
                                               .unitDoubled = 15.714 * k_us,
                                               .offset = 5.5 * k_us,
                                               .span = 1306624,
                                               .firstTerm = 1,
                                               .secondTerm = 0},
                                              {.speedCode = 2,
                                               .lineTime = 6.19 * k_us,
                                               .lineTimeDoubled = 12.381 * k_us,
                                               .unit = 12.381 * k_us,
                                               .unitDoubled = 24.762 * k_us,
                                               .offset = 6.3 * k_us,
                                               .span = 1306624,
                                               .firstTerm = 1,
                                               .secondTerm = 0},
                                              {.speedCode = -1,
                                               .lineTime = 13.333 * k_us,
                                               .lineTimeDoubled = 26.667 * k_us,
                                               .unit = 13.333 * k_us,
                                               .unitDoubled = 26.667 * k_us,
                                               .offset = 9.6 * k_us,
                                               .span = 1306624,
                                               .firstTerm = 1,
                                               .secondTerm = 0}};
constexpr timing_row k_Z50191_10C_timing[] = {{.lineTime = 10.769 * k_us,
                                               .lineTimeDoubled = 21.538 * k_us,
                                               .unit = 10.769 * k_us,
                                               .unitDoubled = 21.538 * k_us,
                                               .offset = 7.731 * k_us,
                                               .span = 983039,
                                               .firstTerm = 0,
                                               .secondTerm = 1}};

constexpr count_rule k_Z50201_counts{.holds = count_register::count_minus_one,
                                     .roundMin = 1,
                                     .roundMax = 0x4FFFFF,
                                     .registerMax = 0x4FFFFF,
                                     .reportsClamp = true};
constexpr count_rule k_Z50191_counts{.holds = count_register::count_minus_one,
                                     .roundMin = 1,
                                     .roundMax = 0x3FFFFFF,
                                     .registerMax = 0x3FFFFFF,
                                     .reportsClamp = true};
constexpr count_rule k_Z50191_10C_counts{.holds = count_register::count,
                                         .roundMin = 1,
                                         .roundMax = 0xF0000,
                                         .registerMax = 0x3FFFFFF,
                                         .reportsClamp = false};

constexpr double k_Z50191_10C_presets[] = {10,    5,    2.5,   1,      0.5,    0.25,    0.1,      0.066,
                                           0.033, 0.03, 0.005, 0.0025, 0.0001, 0.00005, 0.0000185};
constexpr double k_Z50191_presets[] = {10,   5,     2.5,   1,      0.5,    0.1,     0.05,    0.016097,
                                       0.01, 0.005, 0.001, 0.0005, 0.0001, 0.00005, 0.000013};
constexpr double k_Z50191_presets_doubled[] = {20,    10,   5,      2,     1,      0.5,    0.25,     0.1,
                                               0.066, 0.06, 0.0165, 0.005, 0.0025, 0.0001, 0.0000293};
constexpr double k_Z50201_presets[] = {0.006733, 10,    5,     2.5,    1,      0.5,     0.1,     0.05,
                                       0.01,     0.005, 0.001, 0.0005, 0.0001, 0.00005, 0.000018};

constexpr double k_Z50201_gains[] = {1.0, 1.2, 1.4, 1.6};
constexpr std::array<double, 26> k_Z50191_gains = [] {
  std::array<double, 26> gains{};
  for (std::size_t i = 0; i < gains.size(); ++i) gains[i] = 1.0 + 0.5 * static_cast<double>(i);
  return gains;
}();

constexpr flags<d43_feature> k_Z50191_features = d43_feature::acquisition_register | d43_feature::start_trigger |
                                                 d43_feature::binning | d43_feature::binning_register |
                                                 d43_feature::horizontal_position | d43_feature::format_by_line_time |
                                                 d43_feature::trigger_enable;

constexpr dictionary_model k_Z50191_10C{
    .model = "Z50191-10C",
    .registers = k_Z50191_10C_registers,
    .startWrites = k_Z50191_10C_start,
    .timing = k_Z50191_10C_timing,
    .counts = k_Z50191_10C_counts,
    .presets = k_Z50191_10C_presets,
    .presetsDoubled = k_Z50191_presets_doubled,
    .modeRegister = d43reg::exposure_mode_10c,
    .countLowRegister = d43reg::count_low_10c,
    .countHighRegister = d43reg::count_high_10c,
    .triggerKindRegister = d43reg::trigger_kind_10c,
    .gain = gain_rule::select_read_first,
    .gainTable = k_Z50191_gains,
    .gainPerCode = 0.25,
    .gainStep = 0.5,
    .features = d43_feature::horizontal_position | d43_feature::format_by_line_time};

// The Z50191-20C, -30C and -40C share their counts, preset times and gain grid.
constexpr dictionary_model z50191_row(const char* name, std::span<const dictionary_register> registers,
                                      std::span<const register_write> start, std::span<const timing_row> timing,
                                      gain_rule gain, flags<d43_feature> features) {
  return {.model = name,
          .registers = registers,
          .startWrites = start,
          .timing = timing,
          .counts = k_Z50191_counts,
          .presets = k_Z50191_presets,
          .presetsDoubled = k_Z50191_presets_doubled,
          .gain = gain,
          .gainTable = k_Z50191_gains,
          .gainPerCode = 0.25,
          .gainStep = 0.5,
          .features = features};
}

constexpr dictionary_model k_Z50191_20C =
    z50191_row("Z50191-20C", k_Z50191_20C_registers, k_Z50191_20C_start, k_Z50191_20C_timing,
               gain_rule::by_speed_and_select, k_Z50191_features | d43_feature::readout_speed);
constexpr dictionary_model k_Z50191_30C = z50191_row("Z50191-30C", k_Z50191_30C_registers, k_Z50191_30C_start,
                                                     k_Z50191_30C_timing, gain_rule::by_select, k_Z50191_features);
constexpr dictionary_model k_Z50191_40C = z50191_row("Z50191-40C", k_Z50191_30C_registers, k_Z50191_30C_start,
                                                     k_Z50191_40C_timing, gain_rule::by_select, k_Z50191_features);

constexpr dictionary_model k_Z50201_10C{.model = "Z50201-10C",
                                        .registers = k_Z50201_10C_registers,
                                        .startWrites = k_Z50201_10C_start,
                                        .timing = k_Z50201_10C_timing,
                                        .counts = k_Z50201_counts,
                                        .presets = k_Z50201_presets,
                                        .presetsDoubled = k_Z50201_presets,
                                        .gain = gain_rule::single_register,
                                        .gainTable = k_Z50201_gains,
                                        .gainPerCode = 0.2,
                                        .gainStep = 0.2,
                                        .features = d43_feature::acquisition_register | d43_feature::start_trigger |
                                                    d43_feature::binning_register | d43_feature::trigger_enable};

constexpr std::array<const dictionary_model*, 5> k_models{&k_Z50191_10C, &k_Z50191_20C, &k_Z50191_30C, &k_Z50191_40C,
                                                          &k_Z50201_10C};

}  // namespace

std::span<const dictionary_model* const> dictionary_models() { return k_models; }

std::unique_ptr<COMMANDS_Z50191> make_dictionary(std::string_view modelText) {
  for (const dictionary_model* model : k_models)
    if (match_model_pattern(modelText, model->model)) return std::make_unique<COMMANDS_Z50191>(*model);
  return nullptr;
}

}  // namespace zyra

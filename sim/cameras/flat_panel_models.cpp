// The simulated flat panels: what each answers to its identity queries, which commands it takes
// within which limits, and the full readout it sends.
#include <array>

#include "sim/cameras/flat_panel_camera.h"

namespace zyra::sim {

namespace {

// Every row of k_models carries exactly one of these four masks, and describe_channel() hands it
// to the grabber's channel info unchanged. The values are single bits that don't overlap, so a
// test of one bit can't match a row of another group.
constexpr uint32_t k_legacy_1 = 0x1;
constexpr uint32_t k_legacy_2 = 0x2;
// The rows of k_family_2 are the same three that set .memory, but nothing derives one from the
// other: memory_of() looks at .memory alone. A new row has to state both.
constexpr uint32_t k_family_1 = 0x1000000;
constexpr uint32_t k_family_2 = 0x2000000;

// A healthy panel reports no status bit.
constexpr panel_command k_status{.name = "DGS", .initial = {0}, .readOnly = true};
// Its value sits in .real, not in .initial, because its kind is panel_value::real. All four
// command tables below share this entry and k_status, so a change here changes the reply of every
// simulated panel.
constexpr panel_command k_temperature{.name = "TMP", .kind = panel_value::real, .readOnly = true, .real = 31.5};

// Panels whose readout the grabber's switches select: status and temperature only.
constexpr std::array k_plain_commands{k_status, k_temperature};

// Line panels that bin vertically themselves.
constexpr std::array k_line_commands{
    panel_command{.name = "SVB", .min = 1, .max = 2, .initial = {1}},
    panel_command{.name = "ACT", .kind = panel_value::letter, .letters = "SI"},
    k_status,
    k_temperature,
};

// Panels read out by mode letter, frame and binning code.
constexpr std::array k_mode_commands{
    panel_command{.name = "SMD", .kind = panel_value::letter, .letters = "NASWP"},
    panel_command{.name = "FHO", .min = 0, .max = 4096},
    panel_command{.name = "FHW", .min = 1, .max = 4096, .initial = {1024}},
    panel_command{.name = "FVO", .min = 0, .max = 4096},
    panel_command{.name = "FVW", .min = 1, .max = 4096, .initial = {1024}},
    panel_command{.name = "SVO", .min = 0, .max = 4096},
    panel_command{.name = "SPX", .min = 1, .max = 404, .initial = {1}},
    panel_command{.name = "CEG", .min = 0, .max = 15},
    panel_command{.name = "ACT", .kind = panel_value::letter, .letters = "SI"},
    panel_command{.name = "AMD", .kind = panel_value::letter, .letters = "EINS"},
    panel_command{.name = "ESC", .kind = panel_value::letter, .letters = "ID"},
    k_status,
    k_temperature,
};

// Panels with read windows of their own.
constexpr std::array k_window_commands{
    panel_command{.name = "SMD", .kind = panel_value::letter, .letters = "NASW"},
    panel_command{.name = "FDH", .kind = panel_value::window, .min = 0, .max = 4096},
    panel_command{.name = "FDV", .kind = panel_value::window, .min = 0, .max = 4096},
    panel_command{.name = "SHB", .min = 1, .max = 4, .initial = {1}},
    panel_command{.name = "SVB", .min = 1, .max = 4, .initial = {1}},
    panel_command{.name = "SPX", .min = 1, .max = 404, .initial = {1}},
    panel_command{.name = "CEG", .min = 0, .max = 15},
    panel_command{.name = "ACT", .kind = panel_value::letter, .letters = "SI"},
    panel_command{.name = "AMD", .kind = panel_value::letter, .letters = "EINS"},
    panel_command{.name = "ESC", .kind = panel_value::letter, .letters = "ID"},
    k_status,
    k_temperature,
};

// The sizes include the margins: 1512 columns less 16 on either side leave the 1480 of the name,
// and the same sum gives 2232 from 2264 below. Changing a width without its margins shifts the
// part between them.
constexpr panel_geometry k_line_1480{.width = 1512, .height = 60, .left = 16, .right = 16};
constexpr panel_geometry k_line_2232{.width = 2264, .height = 60, .left = 16, .right = 16};
// The margins lie on two sides only: 1248 - 32 leaves 1216 columns and 1248 - 28 leaves 1220 rows,
// so the part within them isn't square although the readout is.
constexpr panel_geometry k_area_1216{.width = 1248, .height = 1248, .right = 32, .bottom = 28};
// Margins of 60 rows at top and bottom leave 2304 - 120 = 2184 rows, and 24 columns on the right
// leave 2472. This geometry and k_split_2400 are the two that set two vertical taps.
constexpr panel_geometry k_area_2472{
    .width = 2496, .height = 2304, .right = 24, .top = 60, .bottom = 60, .verticalTaps = 2};
// 624 - 16 leaves 608 columns and 624 - 8 leaves 616 rows.
constexpr panel_geometry k_area_608{.width = 624, .height = 624, .right = 16, .bottom = 8};
// A margin of 8 on all four sides takes 16 from both sizes: 1328 by 1308 remain.
constexpr panel_geometry k_area_1328{.width = 1344, .height = 1324, .left = 8, .right = 8, .top = 8, .bottom = 8};
// The same margin of 8 all round leaves 2192 by 1776.
constexpr panel_geometry k_area_2192{.width = 2208, .height = 1792, .left = 8, .right = 8, .top = 8, .bottom = 8};
// 2416 less 8 on either side is 2400 both ways, so the part within the margins is square here.
constexpr panel_geometry k_split_2400{
    .width = 2416, .height = 2416, .left = 8, .right = 8, .top = 8, .bottom = 8, .verticalTaps = 2};

// make_flat_panel_engine() looks a row up by key and firmware first, then by key alone, so rows
// that share a key must differ in firmware, as the two of Z50105D-42 do with 6.0 and 10.0. One key
// can also begin another, as Z50118DK-40 begins Z50118DK-40F, so keys have to be compared whole.
// The engine keeps a reference to its row, which is why the rows live in a static table.
const flat_panel_model k_models[] = {
    // The oldest panels name their model in the type reply.
    {.key = "Z6109CA-02",
     .firmware = "1.0",
     .answersFlatPanel = false,
     .featureMask = k_legacy_1,
     .commands = k_plain_commands,
     .geometry = k_area_1216,
     .bits = 12},
    {.key = "Z6122SK-06",
     .firmware = "1.0",
     .answersFlatPanel = false,
     .featureMask = k_legacy_2,
     .commands = k_plain_commands,
     .geometry = k_area_2472,
     .bits = 12},
    {.key = "Z50102D",
     .shown = "Z50102D",
     .firmware = "2.0",
     .featureMask = k_legacy_2,
     .commands = k_plain_commands,
     .geometry = k_area_608,
     .bits = 13},
    {.key = "Z50104D-42",
     .shown = "Z50104D-42",
     .firmware = "3.1",
     .featureMask = k_family_1,
     .commands = k_plain_commands,
     .geometry = k_line_1480,
     .bits = 14},
    {.key = "Z50105D-42",
     .shown = "Z50105D-42",
     .firmware = "6.0",
     .featureMask = k_family_1,
     .commands = k_plain_commands,
     .geometry = k_line_2232,
     .bits = 14},
    {.key = "Z50105D-42",
     .shown = "Z50105D-42",
     .firmware = "10.0",
     .featureMask = k_family_1,
     .commands = k_plain_commands,
     .geometry = k_line_2232,
     .bits = 14},
    {.key = "Z50130D-56",
     .shown = "Z50130D-56",
     .firmware = "1.2",
     .featureMask = k_family_2,
     .commands = k_line_commands,
     .geometry = k_line_1480,
     .bits = 14,
     .memory = true},
    {.key = "Z50118DK-40",
     .shown = "Z50118DK-40",
     .firmware = "4.0",
     .featureMask = k_family_1,
     .commands = k_mode_commands,
     .geometry = k_area_1328,
     .bits = 14},
    {.key = "Z50118DK-40F",
     .shown = "Z50118DK-40F",
     .firmware = "5.02",
     .featureMask = k_family_1,
     .commands = k_mode_commands,
     .geometry = k_area_1328,
     .bits = 14},
    {.key = "Z50162DK-41",
     .shown = "Z50162DK-41",
     .firmware = "1.30",
     .featureMask = k_family_1,
     .commands = k_mode_commands,
     .geometry = k_area_1328,
     .bits = 16},
    {.key = "Z50162DK-51_STD",
     .shown = "Z50162DK-51",
     .firmware = "1.00",
     .featureMask = k_family_2,
     .commands = k_mode_commands,
     .geometry = k_area_1328,
     .bits = 16,
     .memory = true},
    {.key = "Z50162DK-53_STD",
     .shown = "Z50162DK-53",
     .firmware = "1.00",
     .featureMask = k_family_2,
     .commands = k_mode_commands,
     .geometry = k_area_2192,
     .bits = 16,
     .memory = true},
    {.key = "Z50166DK-81_STD",
     .shown = "Z50166DK-81",
     .firmware = "1.00",
     .featureMask = k_family_1,
     .commands = k_window_commands,
     .geometry = k_split_2400,
     .bits = 16},
    // A panel of no row: the module it needs is newer than any, or it names no version.
    {.key = "Z59999XX-99",
     .shown = "Z59999",
     .firmware = "1.00",
     .requiredVersion = "99,1,1",
     .featureMask = k_family_1,
     .commands = k_plain_commands,
     .geometry = k_area_1328},
    {.key = "Z59998XX-98",
     .shown = "Z59998",
     .firmware = "1.00",
     .requiredVersion = "0,1,1",
     .featureMask = k_family_1,
     .commands = k_plain_commands,
     .geometry = k_area_1328},
};

}  // namespace

// The span views the static table and copies nothing, so it and references to its rows stay valid
// while the program runs. The rows are const and can be read from several threads without a lock.
std::span<const flat_panel_model> flat_panel_models() { return k_models; }

}  // namespace zyra::sim

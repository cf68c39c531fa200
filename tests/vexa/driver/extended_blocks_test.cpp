// The extended parameter blocks against the simulated camera: the exact result masks of reads and
// writes, the order in which windows and modes reach the camera, blocks that are too short or not
// served, the "SHA" text and time items that must never reach the camera, and the sequences that
// report success only when every send of theirs succeeded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "vexa/driver/extended_block_tables.h"
#include "vexa/setups/vocabulary.h"
#include "vexa_view_fixture.h"

namespace zyra {
namespace {

// The simulated camera that every test in the fixture talks to. It is a function-local static, so
// it is built once and the returned reference stays valid for the whole run. The starting values
// matter: expected logs rely on a gain of 1, a binning of 1, "SMD" at N and the three levels at
// 500.
const sim::vexa_model& block_camera() {
  using V = sim::vexa_value;
  static const sim::vexa_model model{
      .model = "Z6199-07",
      .firmware = "1.00",
      .commands = {{.name = "CAI T", .value = "Z6199-07", .readOnly = true},
                   {.name = "VER", .value = "1.00", .readOnly = true},
                   {.name = "CFG", .value = "0", .readOnly = true},
                   {.name = "AMD", .value = "N", .kind = V::letter, .letters = "NES"},
                   {.name = "EMD", .value = "E", .kind = V::letter, .letters = "EL"},
                   {.name = "ESC", .value = "I", .kind = V::letter, .letters = "IBE"},
                   {.name = "LMD", .value = "L", .kind = V::letter, .letters = "LH"},
                   {.name = "SSP", .value = "H", .kind = V::letter, .letters = "HL"},
                   {.name = "FMD", .value = "F", .kind = V::letter, .letters = "FO"},
                   {.name = "SMD", .value = "N", .kind = V::letter, .letters = "NLAS"},
                   {.name = "OMD", .value = "N", .kind = V::letter, .letters = "NP"},
                   {.name = "SHT", .value = "100", .kind = V::integer, .min = 1, .max = 1000},
                   {.name = "SPX", .value = "1", .kind = V::integer, .min = 1, .max = 8},
                   {.name = "CEG", .value = "1", .kind = V::integer, .min = 0, .max = 2},
                   {.name = "SHO", .value = "0", .kind = V::integer, .min = 0, .max = 2048},
                   {.name = "SHW", .value = "2048", .kind = V::integer, .min = 1, .max = 2048},
                   {.name = "SVO", .value = "0", .kind = V::integer, .min = 0, .max = 2048},
                   {.name = "SVW", .value = "2048", .kind = V::integer, .min = 1, .max = 2048},
                   {.name = "YGW", .value = "500", .kind = V::integer, .min = 0, .max = 4095},
                   {.name = "AET", .value = "100MS"},
                   {.name = "RAT", .value = "30", .kind = V::real, .readOnly = true},
                   {.name = "TMP", .value = "-20.5", .kind = V::real, .readOnly = true},
                   {.name = "SHA", .value = "F"},
                   {.name = "MST", .value = "100,100,100"},
                   {.name = "SAR", .value = "0,0,2048,2048,1"},
                   {.name = "ADS", .value = "12", .kind = V::integer, .min = 8, .max = 16},
                   {.name = "CEO", .value = "0", .kind = V::integer, .min = 0, .max = 255},
                   {.name = "BGS", .kind = V::parameterless},
                   {.name = "CAI I", .value = "12", .kind = V::integer, .readOnly = true}}};
  return model;
}

// The commands the blocks carry, offered as the camera takes them.
void setup_block_camera(vexa_camstate& c) {
  c.m_channelMask = 0x1;
  // The sensor size agrees with the window ranges below and with the "SAR" area of the simulated
  // camera. Change one and the others have to follow.
  c.set_sensor_size(2048, 2048);
  c.m_hsubarrayClass = 2;  // offset and width both settable
  // The letter lists here and below are the same as those of the simulated camera, so a letter the
  // view accepts is one the simulator takes as well. A letter outside the list, such as 'X' for
  // "AMD", is refused.
  offer_letters(c.m_cmdAMD, "NES");
  offer_letters(c.m_cmdEMD, "EL");
  offer_letters(c.m_cmdESC, "IBE");
  offer_letters(c.m_cmdLMD, "LH");
  offer_letters(c.m_cmdSSP, "HL");
  offer_letters(c.m_cmdFMD, "FO");
  offer_letters(c.m_cmdSMD, "NLAS");
  offer_letters(c.m_cmdOMD, "NP");
  offer_range(c.m_cmdSHT, {.min = 1, .max = 1000, .step = 1, .initial = 100});
  offer_range(c.m_cmdSPX, {.min = 1, .max = 8, .step = 1, .initial = 1});
  offer_range(c.m_cmdCEG, {.min = 0, .max = 2, .step = 1, .initial = 1});
  // A second gain command beside m_cmdCEG, with the same range and start. The scan speed decides
  // which of the two a block's gain item sets.
  offer_range(c.m_cmdCEG2, {.min = 0, .max = 2, .step = 1, .initial = 1});
  // Offsets end at 2047 because the smallest width is 1: 2047 + 1 just fills the 2048 sensor. The
  // starting values are those of the simulated camera.
  for (cmd_long* window : {&c.m_cmdSHO, &c.m_cmdSVO}) offer_range(*window, {.min = 0, .max = 2047, .initial = 0});
  for (cmd_long* window : {&c.m_cmdSHW, &c.m_cmdSVW}) offer_range(*window, {.min = 1, .max = 2048, .initial = 2048});
  for (cmd_long* level : {&c.m_cmdYGWR, &c.m_cmdYGWG, &c.m_cmdYGWB})
    offer_range(*level, {.min = 0, .max = 4095, .initial = 500});
  // Seconds, from 0 to 10 in steps of a millisecond. The simulated camera holds the same quantity
  // as text, so 0.5 goes out as "AET 500MS".
  offer_real_range(c.m_cmdAETTime, {.min = 0, .max = 10, .step = 0.001});
  offer_real_range(c.m_cmdRAT, {.min = 0, .max = 1000, .step = 0});
  make_read_only(c.m_cmdRAT);
  offer_real_range(c.m_cmdTMP, {.min = -100, .max = 100, .step = 0});
  make_read_only(c.m_cmdTMP);
  // The volatile mark makes a block read ask the camera for the temperature instead of answering
  // from the stored value.
  c.m_cmdTMP.m_state.set(cmd_state::volatile_value);
  c.m_cmdSHA.add_texts({"F", "H", "Q", "QL"});
  c.m_cmdSHA.set_supported();
  c.m_cmdSHA.store_value("F");
  fix_value(c.m_cmdCAI_I, 12);
  c.m_cmdSAR.set_supported();
  c.m_cmdSAR.set_sensor(2048, 2048);
  offer_range(c.m_cmdADS, {.min = 8, .max = 16, .step = 1, .initial = 12});
  offer_range(c.m_cmdCEO, {.min = 0, .max = 255, .step = 1, .initial = 0});
  make_write_only(c.m_cmdBGS);
  // One range serves all three exposures that "MST" carries, so values such as 10, 20 and 30 have
  // to lie within 1 to 1000.
  c.m_cmdMST.set_range(1, 1000);
  c.m_cmdMST.set_supported();
}

// Types whose blocks the tests reach: the trigger and light-mode-window blocks, the camera-setup
// block, the readout-area block, the exposure-window block, the timing block with its readout
// form, and the colour blocks.
constexpr int32_t k_triggerType = 4;
constexpr int32_t k_cameraSetupType = 9;
constexpr int32_t k_readoutAreaType = 10;
constexpr int32_t k_emGainType = 6;
constexpr int32_t k_timingType = 8;
constexpr int32_t k_colourType = 37;
constexpr int32_t k_lineTriggerType = 38;
constexpr int32_t k_outputModeType = 41;
constexpr int32_t k_areaType = 26;
constexpr int32_t k_gainOffsetType = 32;
// Every row runs the same setup, so the tested types differ only in their number. Which blocks a
// view serves therefore follows from the type and not from the commands on offer.
constexpr model_setup_row k_blockSetups[] = {
    {.type = k_gainOffsetType, .setup = setup_block_camera},  {.type = k_areaType, .setup = setup_block_camera},
    {.type = k_lineTriggerType, .setup = setup_block_camera}, {.type = k_outputModeType, .setup = setup_block_camera},
    {.type = k_triggerType, .setup = setup_block_camera},     {.type = k_cameraSetupType, .setup = setup_block_camera},
    {.type = k_readoutAreaType, .setup = setup_block_camera}, {.type = k_emGainType, .setup = setup_block_camera},
    {.type = k_timingType, .setup = setup_block_camera},      {.type = k_colourType, .setup = setup_block_camera},
};

// A block as a host lays it out: size, id, request mask, result mask, then the items.
struct host_block {
  // The buffer starts zeroed, so the result mask is 0 and any item a test does not fill in reads
  // as 0. The size word matches the real length unless a test overwrites it.
  host_block(uint32_t id, size_t size, uint32_t requested) : bytes(size, 0) {
    put<uint32_t>(0, static_cast<uint32_t>(size));
    put<uint32_t>(k_block_id_offset, id);
    put<uint32_t>(k_block_request_offset, requested);
  }
  // Copies bytes instead of casting a pointer, so the type and alignment of the item do not
  // matter. The caller keeps offset plus item size within the block: an int32_t at 72 ends exactly
  // at the 76 bytes of the trigger block.
  template <typename T>
  void put(size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
  }
  template <typename T>
  T get(size_t offset) const {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
  }
  // The mask of items that were carried out. The tests look here because a call returns ZYRA_OK
  // even when single items are refused.
  uint32_t done() const { return get<uint32_t>(k_block_result_offset); }
  std::vector<uint8_t> bytes;
};

constexpr int32_t k_set = 1;
constexpr int32_t k_get = 2;
// Both request bits together, 1 | 2. The set part runs first, so the read part returns the values
// as they stand after the writes, and a bit can be set by either part.
constexpr int32_t k_set_get = 3;

struct extended_blocks : vexa_view_fixture {
  extended_blocks() : vexa_view_fixture(block_camera()) {}

  // Has to be called before run(), which uses the view made here. It also restarts the count for
  // heard(), so a test that loops over types gets a fresh log slice each time round.
  test_vexa_view& view_of(int32_t type) {
    test_vexa_view& v = make_view(false);
    v.use_setup_rows(k_blockSetups);
    channel.pixelFormats.insert(0x800C);  // the colour camera's probe
    // EXPECT rather than ASSERT, because the ASSERT macros need a function that returns void.
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-07", type, ident_flag::cfg), nullptr));
    EXPECT_EQ(v.open(nullptr).code(), ZYRA_OK);  // the commands hold what the camera holds
    // Taken last, so that the traffic of identifying and opening the camera stays out of heard().
    sent = camera.log().size();
    return v;
  }
  // The block is passed in place: read items and the result mask come back in the same bytes.
  result run(host_block& block, int32_t request) { return view->access_extparam(block.bytes, request); }
  // What the camera heard since the view was identified.
  std::vector<std::string> heard() const {
    // One local copy supplies both iterators below, so they are sure to belong to the same vector.
    const std::vector<std::string> log = camera.log();
    return {log.begin() + static_cast<std::ptrdiff_t>(sent), log.end()};
  }
  size_t sent = 0;
};

TEST_F(extended_blocks, a_refused_letter_leaves_its_bit_clear_and_the_other_items_still_go_out) {
  test_vexa_view& v = view_of(k_triggerType);
  // Five items by bit and byte: 0x1 at 16, 0x4 at 24, 0x100 at 32, 0x40000 at 68 and 0x80000 at
  // 72. The first and last are refused, which leaves 0x40104 of the mask.
  host_block block(ext_block::trigger, 76, 0x1 | 0x4 | 0x100 | 0x40000 | 0x80000);
  block.put<int32_t>(16, 'X');  // AMD: not a letter of this camera
  block.put<int32_t>(24, 'L');  // EMD
  block.put<int32_t>(32, 250);  // SHT
  block.put<int32_t>(68, 'B');  // ESC
  block.put<int32_t>(72, 'Q');  // SHA as a letter: not offered here
  ASSERT_EQ(run(block, k_set).code(), ZYRA_OK);
  EXPECT_EQ(block.done(), 0x4u | 0x100u | 0x40000u);
  EXPECT_EQ(heard(), (std::vector<std::string>{"EMD L", "SHT 250", "ESC B"}));
  // A successful send also updates the value the view holds, not just the camera.
  EXPECT_EQ(v.camera().m_cmdSHT.get_value(), 250);

  // Read back, the block shows what the camera holds; an unreadable item keeps its slot.
  host_block back(ext_block::trigger, 76, 0x1 | 0x100 | 0x80000);
  // A value no read would produce, so that even clearing the slot to 0 would show.
  back.put<int32_t>(72, -7);
  ASSERT_EQ(run(back, k_get).code(), ZYRA_OK);
  EXPECT_EQ(back.done(), 0x1u | 0x100u);
  // Still the starting letter: the refused 'X' above changed nothing in the view.
  EXPECT_EQ(back.get<int32_t>(16), 'N');
  EXPECT_EQ(back.get<int32_t>(32), 250);
  EXPECT_EQ(back.get<int32_t>(72), -7);
}

TEST_F(extended_blocks, short_blocks_are_left_alone_and_unserved_ids_are_refused) {
  view_of(k_triggerType);
  // One byte less than the 76 of a full trigger block.
  host_block short_block(ext_block::trigger, 75, 0x100);
  // A stray bit planted in the result mask. It has to survive, since a short block is not touched
  // at all, not even to clear its mask.
  short_block.put<uint32_t>(k_block_result_offset, 0x8000);
  short_block.put<int32_t>(32, 250);
  const std::vector<uint8_t> before = short_block.bytes;
  EXPECT_EQ(run(short_block, k_set_get).code(), ZYRA_OK);
  EXPECT_EQ(short_block.bytes, before);
  EXPECT_TRUE(heard().empty());

  // Only the blocks of the camera's type are served, whatever the view knows of others.
  host_block other(ext_block::line_trigger, 80, 0x1);
  // An id that is not served is an error of the whole call, unlike a short block or a refused
  // item, which both return ZYRA_OK.
  EXPECT_EQ(run(other, k_set_get).code(), ZYRAERR_UNKNOWNPARAMID);
  host_block lying(ext_block::trigger, 76, 0x100);
  lying.put<uint32_t>(0, 4);  // the size word is the host's; the request's size counts
  EXPECT_EQ(run(lying, k_get).code(), ZYRA_OK);
  EXPECT_EQ(lying.done(), 0x100u);
}

TEST_F(extended_blocks, windows_go_horizontal_first_and_a_shrinking_width_before_its_offset) {
  test_vexa_view& v = view_of(k_emGainType);
  // Bits 0x10 to 0x80 are the two offsets and two widths, four bytes each from byte 24. Bit 0x100
  // is a double at byte 40 that ends the 48-byte block.
  host_block block(ext_block::exposure_window, 48, 0x10 | 0x20 | 0x40 | 0x80 | 0x100);
  block.put<int32_t>(24, 100);   // SHO
  block.put<int32_t>(28, 1024);  // SHW, smaller than now
  block.put<int32_t>(32, 8);     // SVO
  block.put<int32_t>(36, 2040);  // SVW, smaller than now
  block.put<double>(40, 99.0);   // RAT is read only
  ASSERT_EQ(run(block, k_set_get).code(), ZYRA_OK);
  // With the width still at 2048, an offset of 100 would reach 2148 on a sensor of 2048. After
  // "SHW 1024" it ends at 1124. Vertically 8 + 2040 fills the sensor exactly. "?RAT" comes from
  // the read part, once the windows are set.
  EXPECT_EQ(heard(), (std::vector<std::string>{"SHW 1024", "SHO 100", "SVW 2040", "SVO 8", "?RAT"}));
  EXPECT_EQ(block.done(), 0x10u | 0x20u | 0x40u | 0x80u | 0x100u);  // the read set 0x100
  EXPECT_EQ(block.get<int32_t>(28), 1024);
  EXPECT_DOUBLE_EQ(block.get<double>(40), v.camera().m_cmdRAT.get_value());

  // A growing window takes its offset first.
  host_block grow(ext_block::exposure_window, 48, 0x10 | 0x20);
  // The offset still stands at 100, so a width of 2048 would reach past the sensor if it went out
  // first.
  grow.put<int32_t>(24, 0);
  grow.put<int32_t>(28, 2048);
  const size_t before = camera.log().size();
  ASSERT_EQ(run(grow, k_set).code(), ZYRA_OK);
  const std::vector<std::string> log = camera.log();
  EXPECT_EQ((std::vector<std::string>{log.begin() + static_cast<std::ptrdiff_t>(before), log.end()}),
            (std::vector<std::string>{"SHO 0", "SHW 2048"}));
}

TEST_F(extended_blocks, the_gain_item_follows_the_scan_speed_and_a_volatile_temperature_is_asked_first) {
  test_vexa_view& v = view_of(k_readoutAreaType);
  // Kept to show that a write at the fast scan speed leaves the other gain command alone.
  const int32_t slow_gain = v.camera().m_cmdCEG2.get_value();
  host_block fast(ext_block::readout_area, 112, 0x4000);
  fast.put<int32_t>(76, 0);
  ASSERT_EQ(run(fast, k_set).code(), ZYRA_OK);
  EXPECT_EQ(fast.done(), 0x4000u);
  EXPECT_EQ(v.camera().m_cmdCEG.get_value(), 0);
  EXPECT_EQ(v.camera().m_cmdCEG2.get_value(), slow_gain);

  // Changes only the view's own record of the scan speed and sends nothing. From here on the same
  // item at byte 76 sets m_cmdCEG2.
  v.camera().m_cmdSSP.store_value('L');
  host_block slow(ext_block::readout_area, 112, 0x4000);
  slow.put<int32_t>(76, 2);
  ASSERT_EQ(run(slow, k_set).code(), ZYRA_OK);
  EXPECT_EQ(v.camera().m_cmdCEG2.get_value(), 2);
  EXPECT_EQ(v.camera().m_cmdCEG.get_value(), 0);

  host_block temperature(ext_block::readout_area, 112, 0x100000);
  ASSERT_EQ(run(temperature, k_get).code(), ZYRA_OK);
  EXPECT_EQ(temperature.done(), 0x100000u);
  EXPECT_DOUBLE_EQ(temperature.get<double>(104), -20.5);
  EXPECT_EQ(heard().back(), "?TMP");
  // Everything between the header and the requested double at byte 104 stays zero: items whose
  // bits are not requested are not filled in.
  for (size_t at = 16; at < 104; ++at) EXPECT_EQ(temperature.bytes[at], 0) << at;

  // A failed query leaves the item unread.
  camera.inject_always(sim::vexa_fault::silence);
  host_block silent(ext_block::readout_area, 112, 0x100000);
  ASSERT_EQ(run(silent, k_get).code(), ZYRA_OK);
  camera.inject_always(sim::vexa_fault::none);
  // The call itself still succeeds. The clear bit is the only sign that the temperature was not
  // read.
  EXPECT_EQ(silent.done(), 0u);
}

// Blocks whose items reach the camera in an order of their own rather than by byte.
struct set_order {
  int32_t type;
  uint32_t id;
  size_t size;
  std::vector<std::pair<size_t, int32_t>> slots;  // byte and i32 value; 'Q' at an "SHA" text byte is its text
  // Also the expected result mask, since each of these cases is carried out in full.
  uint32_t requested;
  std::vector<std::string> sent;
};

TEST_F(extended_blocks, blocks_with_an_order_of_their_own_send_their_items_in_it) {
  // The line-trigger case shows the difference best. By byte, "SHO" at 40 would go before "SHA" at
  // 48 and "CEG" at 68, yet it is sent last.
  const set_order cases[] = {
      // The light mode before the window.
      {.type = k_triggerType,
       .id = ext_block::light_mode_window,
       .size = 36,
       .slots = {{16, 100}, {32, 'H'}},
       .requested = 0x10 | 0x20000,
       .sent = {"LMD H", "SHO 100"}},
      // The window before the light mode.
      {.type = k_outputModeType,
       .id = ext_block::output_mode,
       .size = 36,
       .slots = {{16, 100}, {32, 'H'}},
       .requested = 0x1 | 0x10,
       .sent = {"SHO 100", "LMD H"}},
      // Modes, binning and gain, then the horizontal label, then the window.
      {.type = k_lineTriggerType,
       .id = ext_block::line_trigger,
       .size = 80,
       .slots = {{16, 'E'}, {36, 2}, {40, 100}, {48, 'Q'}, {68, 2}},
       .requested = 0x1 | 0x20 | 0x40 | 0x100 | 0x4000,
       .sent = {"AMD E", "SPX 2", "CEG 2", "SHA Q", "SHO 100"}},
      // The offset before the gain, and the bare background start last.
      {.type = k_gainOffsetType,
       .id = ext_block::tdi,
       .size = 60,
       .slots = {{16, 2}, {20, 5}},
       .requested = 0x1 | 0x2 | 0x100,
       .sent = {"CEO 5", "CEG 2", "BGS"}},
  };
  for (const set_order& c : cases) {
    SCOPED_TRACE(c.type);
    view_of(c.type);
    host_block block(c.id, c.size, c.requested);
    // On a little-endian host 'Q' stored as an int32_t gives the bytes 'Q', 0, 0, 0, which a text
    // field reads as the terminated text "Q".
    for (const auto& [at, value] : c.slots) block.put<int32_t>(at, value);
    ASSERT_EQ(run(block, k_set).code(), ZYRA_OK);
    // In the last case this includes bit 0x100, which has no slot: the background start takes no
    // value, so its bit alone asks for it.
    EXPECT_EQ(block.done(), c.requested);
    EXPECT_EQ(heard(), c.sent);
  }
}

TEST_F(extended_blocks, an_area_goes_out_at_once_and_a_refused_one_is_not_kept_for_later) {
  test_vexa_view& v = view_of(k_areaType);
  // One bit, 0x100, stands for all five values. They lie at bytes 48 to 64, so the first size is
  // at 56 and the binning at 64.
  const auto area_block = [](std::array<int32_t, 5> values) {
    host_block block(ext_block::dual_exposure2, 120, 0x100);
    for (size_t i = 0; i < values.size(); ++i) block.put<int32_t>(48 + 4 * i, values[i]);
    return block;
  };
  host_block binned = area_block({0, 0, 1024, 1024, 8});  // a binning of 8 is one the camera takes
  ASSERT_EQ(run(binned, k_set_get).code(), ZYRA_OK);
  EXPECT_EQ(binned.done(), 0x100u);
  EXPECT_EQ(heard(), (std::vector<std::string>{"SAR 0,0,1024,1024,8"}));
  EXPECT_EQ(binned.get<int32_t>(56), 1024);
  EXPECT_EQ(binned.get<int32_t>(64), 8);

  // A binning of 3 is not taken. The whole area fails with it, as there is only one bit to report.
  host_block odd = area_block({0, 0, 512, 512, 3});
  ASSERT_EQ(run(odd, k_set).code(), ZYRA_OK);
  EXPECT_EQ(odd.done(), 0u);

  camera.inject_always(sim::vexa_fault::refused);
  host_block refused = area_block({0, 0, 512, 512, 1});
  ASSERT_EQ(run(refused, k_set).code(), ZYRA_OK);
  camera.inject_always(sim::vexa_fault::none);
  EXPECT_EQ(refused.done(), 0u);
  // A refused area must not stay pending, or a later call could send it after the host was told it
  // failed.
  EXPECT_FALSE(v.camera().m_cmdSAR.is_pending());
  host_block back = area_block({});
  ASSERT_EQ(run(back, k_get).code(), ZYRA_OK);
  // The read shows the last area the camera accepted, the binned one with 1024, and not the
  // refused 512.
  EXPECT_EQ(back.get<int32_t>(56), 1024);
}

TEST_F(extended_blocks, the_sha_text_is_cut_to_three_bytes_and_never_sent_with_a_control_character) {
  test_vexa_view& v = view_of(k_cameraSetupType);
  struct text_case {
    const char* field;  // the four bytes of the slot
    const char* sent;   // what the camera hears; empty: nothing
    uint32_t done;
  };
  const text_case cases[] = {
      {.field = "QL\0\0", .sent = "SHA QL", .done = 0x40},
      {.field = "Q\0LX", .sent = "SHA Q", .done = 0x40},   // up to the first zero
      {.field = "QLXY", .sent = "SHA QLX", .done = 0x40},  // at most three bytes
      {.field = "Q\rAM", .sent = "", .done = 0},           // a second command would follow
      {.field = "\x1b"
                "QL\0",
       .sent = "",
       .done = 0},
  };
  for (const text_case& c : cases) {
    SCOPED_TRACE(c.sent);
    // Every case starts from "F", which is none of the texts sent, so no case depends on what the
    // one before it left behind.
    v.camera().m_cmdSHA.store_value("F");
    host_block block(ext_block::camera_setup, 104, 0x40);
    // Copies exactly four bytes, since some fields hold a zero in the middle where a string copy
    // would stop.
    std::memcpy(block.bytes.data() + 44, c.field, 4);
    const size_t before = camera.log().size();
    ASSERT_EQ(run(block, k_set).code(), ZYRA_OK);
    EXPECT_EQ(block.done(), c.done);
    const std::vector<std::string> log = camera.log();
    if (*c.sent == '\0') {
      EXPECT_EQ(log.size(), before);
    } else {
      // Exactly one new entry, so a field can never turn into two commands.
      ASSERT_EQ(log.size(), before + 1);
      EXPECT_EQ(log.back(), c.sent);
    }
  }

  // Read back: the text with its terminator; the field's last byte is never touched.
  v.camera().m_cmdSHA.store_value("QL");
  host_block two(ext_block::camera_setup, 104, 0x40);
  // Fills the slot with a marker byte. The read writes 'Q', 'L' and a zero, and the fourth byte
  // must still be 0x7F.
  two.put<uint32_t>(44, 0x7F7F7F7F);
  ASSERT_EQ(run(two, k_get).code(), ZYRA_OK);
  EXPECT_EQ(std::memcmp(two.bytes.data() + 44, "QL\0\x7F", 4), 0);
  EXPECT_EQ(two.done(), 0x40u);
}

TEST_F(extended_blocks, a_time_that_its_text_cannot_carry_is_not_sent) {
  test_vexa_view& v = view_of(k_cameraSetupType);
  // NaN compares false with both ends of a range, so it needs a case of its own beside the two
  // values that are simply too large.
  for (double seconds : {std::nan(""), std::numeric_limits<double>::infinity(), 1e12}) {
    SCOPED_TRACE(seconds);
    host_block block(ext_block::camera_setup, 104, 0x4);
    block.put<double>(24, seconds);
    ASSERT_EQ(run(block, k_set).code(), ZYRA_OK);
    EXPECT_EQ(block.done(), 0u);
  }
  EXPECT_TRUE(heard().empty());
  host_block fine(ext_block::camera_setup, 104, 0x4);
  fine.put<double>(24, 0.5);
  ASSERT_EQ(run(fine, k_set).code(), ZYRA_OK);
  EXPECT_EQ(fine.done(), 0x4u);
  EXPECT_EQ(heard(), (std::vector<std::string>{"AET 500MS"}));
  // The view keeps the time in seconds although the camera was sent milliseconds.
  EXPECT_DOUBLE_EQ(v.camera().m_cmdAETTime.get_value(), 0.5);
}

TEST_F(extended_blocks, the_readout_form_sets_both_mode_letters_or_neither) {
  view_of(k_timingType);
  host_block unknown(ext_block::timing3, 36, 0x1);
  // 3 is no known form, so the set part sends neither letter. The bit in the result mask then
  // comes from the read part alone.
  unknown.put<int32_t>(16, 3);
  ASSERT_EQ(run(unknown, k_set_get).code(), ZYRA_OK);
  EXPECT_TRUE(heard().empty());
  EXPECT_EQ(unknown.done(), 0x1u);  // the read always answers
  // Form 0 is what the read gives while the modes are still at their starting letters, F and N.
  EXPECT_EQ(unknown.get<int32_t>(16), 0);

  host_block transfer(ext_block::timing3, 36, 0x1);
  transfer.put<int32_t>(16, 2);
  ASSERT_EQ(run(transfer, k_set).code(), ZYRA_OK);
  EXPECT_EQ(heard(), (std::vector<std::string>{"FMD O", "SMD A"}));
  EXPECT_EQ(transfer.done(), 0x1u);

  // "SMD" waits for "FMD": a refused frame mode sends no sensor mode.
  camera.inject_always(sim::vexa_fault::refused);
  host_block line(ext_block::timing3, 36, 0x1);
  line.put<int32_t>(16, 1);
  const size_t before = camera.log().size();
  ASSERT_EQ(run(line, k_set).code(), ZYRA_OK);
  camera.inject_always(sim::vexa_fault::none);
  EXPECT_EQ(line.done(), 0u);
  const std::vector<std::string> log = camera.log();
  // A refused command may be tried again, so the number of entries is left open. What counts is
  // that no "SMD" is among them.
  for (size_t at = before; at < log.size(); ++at) EXPECT_EQ(log[at], "FMD F");
}

TEST_F(extended_blocks, the_white_level_sequence_reports_success_only_when_every_send_succeeded) {
  test_vexa_view& v = view_of(k_colourType);
  // The list has to be sorted for this search. The check stops the test early if the colour block
  // is not among the codes of this type.
  ASSERT_TRUE(std::binary_search(v.m_extCodes.begin(), v.m_extCodes.end(), static_cast<int32_t>(ext_block::colour)));
  // Runs the sequence once and returns its result mask with only the commands of that run, so two
  // runs can be compared within one test.
  const auto sequence = [&] {
    host_block block(ext_block::colour, 120, 0x10000000);
    const size_t before = camera.log().size();
    EXPECT_EQ(run(block, k_set).code(), ZYRA_OK);
    const std::vector<std::string> log = camera.log();
    return std::pair{block.done(),
                     std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(before), log.end())};
  };
  const auto [done, sends] = sequence();
  EXPECT_EQ(done, 0x10000000u);
  // The three levels are read once and written back at each gain from 0 to 2. The closing "CEG 1"
  // restores the gain that was set before: 3 + 3 * 4 + 1 = 16 commands.
  const std::vector<std::string> expected{"?YGW/R",    "?YGW/G",    "?YGW/B",    "CEG 0",     "YGW 500/R", "YGW 500/G",
                                          "YGW 500/B", "CEG 1",     "YGW 500/R", "YGW 500/G", "YGW 500/B", "CEG 2",
                                          "YGW 500/R", "YGW 500/G", "YGW 500/B", "CEG 1"};
  EXPECT_EQ(sends, expected);

  // A refused send in the middle: the sequence still runs to its end, but reports nothing.
  for (int32_t retry = 0; retry < command::k_default_retries; ++retry)
    camera.inject(5 + retry, sim::vexa_fault::refused);
  // The refusals above cover as many tries in a row as a command gets by default. With fewer, a
  // retry could get through and hide the failure.
  const auto [failed_done, failed_sends] = sequence();
  EXPECT_EQ(failed_done, 0u);
  // The gain is put back even after a failure, so the camera is not left at the last gain of the
  // loop.
  EXPECT_EQ(failed_sends.back(), "CEG 1");
}

TEST_F(extended_blocks, the_long_white_level_sequence_goes_over_the_binnings_and_puts_them_back) {
  view_of(k_colourType);
  host_block block(ext_block::colour, 120, 0x10000000 | 0x20000000);
  ASSERT_EQ(run(block, k_set).code(), ZYRA_OK);
  EXPECT_EQ(block.done(), 0x10000000u | 0x20000000u);
  // The levels are read once at the start, before the sensor mode changes, and the same values are
  // then written at every binning and gain.
  std::vector<std::string> expected{"?YGW/R", "?YGW/G", "?YGW/B", "SMD S"};
  for (const char* binning : {"1", "2", "4", "8"}) {
    // The comparison goes through std::string because comparing two const char* would compare
    // addresses. Binning 1 adds 12 commands and each of the others 13.
    if (binning != std::string("1")) expected.push_back(std::string("SPX ") + binning);  // 1 is where it stands
    for (const char* gain : {"CEG 0", "CEG 1", "CEG 2"}) {
      expected.push_back(gain);
      for (const char* level : {"YGW 500/R", "YGW 500/G", "YGW 500/B"}) expected.push_back(level);
    }
  }
  // Binning goes back first, then the sensor mode, then the gain. With these three the whole run
  // is 4 + 12 + 39 + 3 = 58 commands.
  for (const char* restore : {"SPX 1", "SMD N", "CEG 1"}) expected.push_back(restore);
  EXPECT_EQ(heard(), expected);
}

TEST_F(extended_blocks, the_offset_goes_before_an_output_mode_that_leaves_p_and_after_one_that_does_not) {
  struct output_case {
    int32_t before;
    int32_t after;
    std::vector<std::string> sent;
  };
  // In both cases "ADS" goes out while the output mode is P: before the switch when P is being
  // left, after it when P is being entered.
  const output_case cases[] = {
      {.before = 'P', .after = 'N', .sent = {"ADS 8", "OMD N"}},
      {.before = 'N', .after = 'P', .sent = {"OMD P", "ADS 8"}},
  };
  for (const output_case& c : cases) {
    SCOPED_TRACE(c.after);
    test_vexa_view& v = view_of(k_colourType);
    // Sets the mode only in the view's record, without a send. The order is chosen from this
    // stored letter and the requested one.
    v.camera().m_cmdOMD.store_value(c.before);
    host_block block(ext_block::colour, 120, 0x1 | 0x80000);
    // The offset is at byte 16 under bit 0x1 and the output mode at byte 108 under bit 0x80000, so
    // the second case does not follow byte order.
    block.put<int32_t>(16, 8);
    block.put<int32_t>(108, c.after);
    ASSERT_EQ(run(block, k_set).code(), ZYRA_OK);
    EXPECT_EQ(block.done(), 0x1u | 0x80000u);
    EXPECT_EQ(heard(), c.sent);
  }
}

TEST_F(extended_blocks, the_colour_exposures_go_together_and_the_colour_gains_go_even_when_unchanged) {
  test_vexa_view& v = view_of(k_colourType);
  ASSERT_TRUE(v.camera().is_internal_mode());  // the camera times itself: one "MST" carries all three
  // A single bit covers the three exposures at bytes 24, 28 and 32, so they succeed or fail
  // together.
  host_block exposures(ext_block::colour, 120, 0x10);
  exposures.put<int32_t>(24, 10);
  exposures.put<int32_t>(28, 20);
  exposures.put<int32_t>(32, 30);
  ASSERT_EQ(run(exposures, k_set).code(), ZYRA_OK);
  EXPECT_EQ(exposures.done(), 0x10u);
  EXPECT_EQ(heard(), (std::vector<std::string>{"MST 10,20,30"}));
  EXPECT_TRUE(v.camera().m_mstFlags.has(mst_option::last_written_by_mst));

  host_block levels(ext_block::colour_gain, 68, 0x8);
  // 500 is the level already held for all three colours. Each one must be sent all the same.
  levels.put<int32_t>(52, 500);
  levels.put<int32_t>(56, 500);
  levels.put<int32_t>(60, 500);
  const size_t before = camera.log().size();
  ASSERT_EQ(run(levels, k_set).code(), ZYRA_OK);
  EXPECT_EQ(levels.done(), 0x8u);
  const std::vector<std::string> log = camera.log();
  EXPECT_EQ((std::vector<std::string>{log.begin() + static_cast<std::ptrdiff_t>(before), log.end()}),
            (std::vector<std::string>{"YGW 500/R", "YGW 500/G", "YGW 500/B"}));
}

}  // namespace
}  // namespace zyra

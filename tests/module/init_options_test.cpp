#include "module/init_options.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

constexpr zyra_guid k_row4 = ZYRA_HOSTID_04;  // API level 310 and host flags 0x80004014
constexpr zyra_guid k_row7 = ZYRA_HOSTID_07;  // host flag 0x40: may choose the host multiview
constexpr zyra_guid k_row2 = ZYRA_HOSTID_02;  // host flag 0x08 with host value 0x40000001

result parse_codes(std::initializer_list<int32_t> codes, initparams& params, const zyra_guid* host = nullptr,
                   int32_t optionBytes = -1) {
  const std::vector<int32_t> list(codes);
  const zyrainit_hostblock block{0,
                                 {0, 0},
                                 optionBytes >= 0 ? optionBytes : static_cast<int32_t>(list.size() * 4),
                                 list.empty() ? nullptr : list.data(),
                                 host};
  return parse_init_record(&block, params);
}

TEST(init_record, option_bytes_and_repeated_kinds_are_refused) {
  struct row {
    std::initializer_list<int32_t> codes;
    int32_t optionBytes;
    int32_t answer;
  };
  const row rows[] = {
      {{INITOPT_MULTIVIEW}, 2, ZYRAERR_INVALIDINITOPTIONBYTES},
      {{INITOPT_MULTIVIEW, INITOPT_MULTIVIEW_TAVIX}, -1, ZYRAERR_INITOPTION_BASE + 1},
      {{INITOPT_APILEVEL, INITOPT_GRABBER_DIRECT, INITOPT_APILEVEL_400}, -1, ZYRAERR_INITOPTION_BASE + 2},
      {{INITOPT_GRABBER_NORMAL, INITOPT_GRABBER_SELECTOR}, -1, ZYRAERR_INITOPTION_BASE + 1},
      {{INITOPT_APILEVEL, INITOPT_MULTIVIEW_OFF, INITOPT_GRABBER_SELECTOR, 0x12345}, -1, ZYRA_OK},
  };
  for (const row& each : rows) {
    initparams params;
    EXPECT_EQ(parse_codes(each.codes, params, nullptr, each.optionBytes).code(), each.answer);
  }
  initparams params;
  const zyrainit_hostblock noArray{0, {0, 0}, 8, nullptr, nullptr};
  EXPECT_EQ(parse_init_record(&noArray, params).code(), ZYRAERR_INVALIDINITOPTION);
}

TEST(init_record, sets_level_400_the_multiview_mask_and_keeps_the_codes) {
  initparams params;
  ASSERT_EQ(parse_codes({INITOPT_FLAGS6_0004, INITOPT_GRABBER_SELECTOR, 0, INITOPT_HOSTBIT0}, params).code(), ZYRA_OK);
  EXPECT_EQ(params.apiLevel, 400);
  EXPECT_EQ(params.multiviewMask, 1);
  EXPECT_EQ(params.grabberOption, INITOPT_GRABBER_SELECTOR);
  EXPECT_EQ(params.optionCodes, (std::vector<int32_t>{INITOPT_FLAGS6_0004, INITOPT_GRABBER_SELECTOR}));

  ASSERT_EQ(parse_codes({INITOPT_MULTIVIEW_TAVIX}, params).code(), ZYRA_OK);
  EXPECT_EQ(params.multiviewMask, 3);
  ASSERT_EQ(parse_codes({INITOPT_MULTIVIEW_OFF}, params).code(), ZYRA_OK);
  EXPECT_EQ(params.multiviewMask, 0);
  ASSERT_EQ(parse_init_record(nullptr, params).code(), ZYRA_OK) << "a missing block is an empty one";
  EXPECT_EQ(params.multiviewMask, 1);
}

TEST(init_record, the_host_identifier_decides_flags_and_multiview) {
  initparams params;
  ASSERT_EQ(parse_codes({INITOPT_MULTIVIEW_HOST}, params, &k_row4).code(), ZYRA_OK);
  EXPECT_EQ(params.hostFlags.value(), 0x80004014u);
  EXPECT_EQ(params.multiviewMask, 1) << "without the host's right its multiview code is ignored";
  ASSERT_EQ(parse_codes({INITOPT_MULTIVIEW_HOST}, params, &k_row7).code(), ZYRA_OK);
  EXPECT_EQ(params.multiviewMask, 0x11);
  ASSERT_EQ(parse_codes({}, params, &k_row2).code(), ZYRA_OK);
  EXPECT_EQ(params.hostValue, 0x40000001);
  EXPECT_EQ(params.multiviewMask, 0);
  const zyra_guid unknown{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  ASSERT_EQ(parse_codes({}, params, &unknown).code(), ZYRA_OK);
  EXPECT_TRUE(params.hostFlags.none());
  EXPECT_EQ(params.hostValue, 0);
}

TEST(init_text, items_fill_the_parameters) {
  initparams params;
  parse_init_options("regpath=HKLM\\Software\\X|multiview=usb3|brgfiles.dll=KVX", params);
  EXPECT_EQ(params.registryPath, "HKLM\\Software\\X");
  EXPECT_EQ(params.multiviewMask, 9);
  EXPECT_EQ(params.bridgeFileOption, "KVX");
  const std::string longPath = "brgfiles.dll=other|regpath=" + std::string(300, 'r');
  parse_init_options(longPath.c_str(), params);
  EXPECT_EQ(params.registryPath.size(), 259u);
}

TEST(init_text, multiview_values) {
  struct row {
    const char* text;
    int32_t mask;
  };
  const row rows[] = {
      {"multiview", 1},
      {"multiview=enable", 1},
      {"multiview=tavix", 3},
      {"multiview=USB3", 9},
      {"multiview=255", 0x9F},
      {"multiview=off", 0},
      {"multiview=0x3", 0},
      {"multiview=disable|multiview=tavix", 0},
      {"multiview=what", 1},
      {"apiver=latest", 1},
      {"", 0},
  };
  for (const row& each : rows) {
    initparams params;
    parse_init_options(each.text, params);
    EXPECT_EQ(params.multiviewMask, each.mask) << each.text;
  }
}

TEST(init_text, apiver_and_guid) {
  struct row {
    const char* text;
    int32_t level;
  };
  const row rows[] = {{"apiver=latest", 310}, {"apiver=1", 310}, {"apiver=400", 310}, {"apiver=309", 0}, {"apiver", 0}};
  for (const row& each : rows) {
    initparams params;
    parse_init_options(each.text, params);
    EXPECT_EQ(params.apiLevel, each.level) << each.text;
  }
  initparams params;
  parse_init_options("guid=7e5575b0-5906-4e33-b0ab-8cb39bea0024", params);
  EXPECT_EQ(params.apiLevel, 310);
  EXPECT_EQ(params.hostFlags.value(), 0x80004014u);
  parse_init_options("guid=7e5575b0-5906-4e33-b0ab", params);
  EXPECT_TRUE(params.hostFlags.none()) << "a malformed identifier clears the host";
}

TEST(init_text, notes_for_the_phoenix_boards) {
  initparams params;
  const init_text_notes notes = parse_init_options("GRABBER=selector|disable.threadprotection_lockdata", params);
  EXPECT_EQ(notes.grabberMode, grabber_mode::selector);
  EXPECT_TRUE(notes.noThreadLock);
  EXPECT_FALSE(parse_init_options("disable.threadprotection_lockdataX=1", params).noThreadLock);
}

}  // namespace
}  // namespace zyra

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "module/module_object.h"

namespace zyra {
namespace {

// A module object whose operations only say that they ran, so that the dispatcher shows alone.
class recording_module : public module_zyra {
 public:
  std::vector<std::string> calls;
  int32_t cameraCount = 0;
  bool outOfMemory = false;

  result initialize(const char* text, const zyrainit_record* record) override {
    if (outOfMemory) throw std::bad_alloc();
    calls.push_back(text != nullptr ? "init text" : record != nullptr ? "init record" : "init none");
    return ZYRA_OK;
  }
  result enumerate_cameras(const char* text, const void* block, enumeration_form) override {
    calls.push_back(text != nullptr ? "enumerate" : block != nullptr ? "enumerate ex" : "enumerate none");
    return ZYRAERR_NOCAMERA;
  }
  result uninitialize(bool forced) override {
    calls.push_back(forced ? "uninit forced" : "uninit");
    return ZYRA_OK;
  }
  result set_value(int32_t, void*, int32_t, int32_t) override { return ZYRAERR_UNKNOWNPARAMID; }
  result get_value(int32_t id, void*, int32_t, int32_t extra) override {
    calls.push_back("get " + std::to_string(id) + " " + std::to_string(extra));
    return ZYRA_OK;
  }
  zyrabase* open_camera(int32_t, int32_t& error) override {
    error = ZYRAERR_NOCAMERA;
    return nullptr;
  }
  zyrabase* open_camera_byname(const char*, int32_t&) override { return nullptr; }
  zyrabase* find_camera(const void*) override { return nullptr; }
  zyrabase* get_proxy() override { return nullptr; }

  ~recording_module() override { retire(); }
};

int32_t request(module_zyra& module, int32_t code, int32_t arg = 0, void* buf = nullptr, int32_t bufsize = 0,
                void* buf2 = nullptr) {
  zyraparam param{code, arg, buf, bufsize, buf2};
  return module.dispatch(nullptr, param);
}

std::string last_error_text(module_zyra& module, int32_t bufsize, int32_t* code = nullptr) {
  std::vector<char> text(static_cast<std::size_t>(std::max(bufsize, 1)), '#');
  const int32_t answer = request(module, ZYRAFN_GETLASTERROR, 0, text.data(), bufsize);
  if (code != nullptr) *code = answer;
  return std::string(text.data(), strnlen(text.data(), text.size()));
}

TEST(module_dispatch, module_codes_reach_their_operations) {
  recording_module module;
  EXPECT_EQ(request(module, ZYRAFN_MOD_INIT, 0, const_cast<char*>("regpath=x")), ZYRA_OK);
  zyrainit_record record{};
  EXPECT_EQ(request(module, ZYRAFN_MOD_INITEX, 0, &record, sizeof record), ZYRA_OK);
  EXPECT_EQ(request(module, ZYRAFN_MOD_ENUMERATE, 0, const_cast<char*>("")), ZYRAERR_NOCAMERA);
  EXPECT_EQ(request(module, ZYRAFN_MOD_ENUMERATEEX, 0, &record), ZYRAERR_NOCAMERA);
  EXPECT_EQ(request(module, ZYRAFN_MOD_UNINIT), ZYRA_OK);
  EXPECT_EQ(request(module, ZYRAFN_MOD_UNINIT_ALT), ZYRA_OK);
  int32_t value = 0;
  EXPECT_EQ(request(module, ZYRAFN_PROP_GETVALUE, 77, &value, 4, reinterpret_cast<void*>(0x1234500000007)), ZYRA_OK);
  EXPECT_EQ(module.calls, (std::vector<std::string>{"init text", "init record", "enumerate", "enumerate ex", "uninit",
                                                    "uninit", "get 77 7"}));
}

TEST(module_dispatch, refusals_are_kept_as_the_threads_last_error) {
  recording_module module;
  int32_t code = 0;
  EXPECT_EQ(last_error_text(module, 256, &code), "0x00000000: zyradig.dll: No error!");
  EXPECT_EQ(code, ZYRAERR_NONE);

  struct row {
    int32_t code;
    bool withBuffer;
    int32_t bufsize;
    int32_t answer;
  };
  const row rows[] = {
      {0x7777, false, 0, ZYRAERR_UNKNOWNMSGID},
      {ZYRAFN_PROP_GETVALUE, false, 8, ZYRAERR_INVALIDPARAM},
      {ZYRAFN_PROP_SETVALUE, false, 8, ZYRAERR_INVALIDPARAM},
      {ZYRAFN_PROP_SETVALUE, true, 8, ZYRAERR_UNKNOWNPARAMID},
      {ZYRAFN_MOD_OPENCAMERA, true, 7, ZYRAERR_INVALIDPARAM},
      {ZYRAFN_MOD_OPENCAMERA, true, 8, ZYRAERR_NOCAMERA},
      {ZYRAFN_MOD_GETPROXY, false, 8, ZYRAERR_INVALIDPARAM},
      {ZYRAFN_MOD_SETTRACESINKS, false, 0, ZYRAERR_UNKNOWNMSGID},
  };
  for (const row& each : rows) {
    double buffer = 0;
    EXPECT_EQ(request(module, each.code, 0, each.withBuffer ? &buffer : nullptr, each.bufsize), each.answer)
        << std::hex << each.code;
    EXPECT_EQ(
        last_error_text(module, 256, &code).substr(0, 10), "0x" + [&] {
          char hex[9];
          std::snprintf(hex, sizeof hex, "%08X", static_cast<uint32_t>(each.answer));
          return std::string(hex);
        }());
    EXPECT_EQ(code, each.answer);
  }
}

TEST(module_dispatch, a_request_without_memory_fails_and_says_so) {
  recording_module module;
  module.outOfMemory = true;
  EXPECT_EQ(request(module, ZYRAFN_MOD_INIT, 0, const_cast<char*>("regpath=x")), ZYRAERR_NOMEMORY);
  EXPECT_EQ(last_error_text(module, 256), "0x80000203: zyradig.dll: Out of memory!");
}

TEST(module_dispatch, a_camera_handle_outside_the_list_is_invalid) {
  recording_module module;
  int dummy = 0;
  zyraparam param{ZYRAFN_DEV_OPEN, 0, nullptr, 0, nullptr};
  EXPECT_EQ(module.dispatch(&dummy, param).code(), ZYRAERR_INVALIDHANDLE);
  int32_t code = 0;
  EXPECT_EQ(last_error_text(module, 256, &code), "0x80000807: zyradig.dll: Invalid Handle!");
  EXPECT_EQ(code, ZYRAERR_INVALIDHANDLE);
}

TEST(module_dispatch, the_last_error_text_is_cut_to_the_callers_buffer) {
  recording_module module;
  EXPECT_EQ(request(module, 0x7777), ZYRAERR_UNKNOWNMSGID);
  EXPECT_EQ(last_error_text(module, 10), "0x8000080");
  int32_t code = 0;
  // Without room the reported code is the refusal itself, and the stored error stays.
  EXPECT_EQ(request(module, ZYRAFN_GETLASTERROR, 0, nullptr, 0), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(last_error_text(module, 256, &code), "0x80000801: zyradig.dll: Unknown Message ID!");
}

TEST(module_dispatch, each_thread_keeps_its_own_last_error) {
  recording_module module;
  EXPECT_EQ(request(module, 0x7777), ZYRAERR_UNKNOWNMSGID);
  constexpr int k_threads = 129;
  std::vector<int32_t> seen(k_threads, 0);
  std::vector<std::thread> threads;
  for (int index = 0; index < k_threads; ++index) {
    threads.emplace_back([&, index] {
      int32_t before = 0;
      last_error_text(module, 256, &before);
      request(module, ZYRAFN_MOD_OPENCAMERA, 0, nullptr, 0);
      int32_t after = 0;
      last_error_text(module, 256, &after);
      seen[static_cast<std::size_t>(index)] = before == ZYRAERR_NONE ? after : before;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int32_t code : seen) EXPECT_EQ(code, ZYRAERR_INVALIDPARAM);
  int32_t mine = 0;
  last_error_text(module, 256, &mine);
  EXPECT_EQ(mine, ZYRAERR_UNKNOWNMSGID);
}

TEST(module_object, open_by_name_needs_the_prefix_before_anything_else) {
  module_zyradig module;
  struct row {
    const char* name;
    int32_t error;
  };
  constexpr int32_t k_untouched = 12345;
  const row rows[] = {
      {"ZYRB:0", k_untouched}, {"ZYR", k_untouched}, {"zyra:2", ZYRAERR_NOCAMERA}, {"ZYRA:0", ZYRAERR_NOCAMERA}};
  for (const row& each : rows) {
    int32_t error = k_untouched;
    EXPECT_EQ(module.open_camera_byname(each.name, error), nullptr) << each.name;
    EXPECT_EQ(error, each.error) << each.name;
  }
}

TEST(thread_errors, successes_change_nothing_and_a_thread_keeps_one_entry) {
  threaderrortable table;
  table.set(ZYRA_OK);
  EXPECT_EQ(table.size(), 0u);
  table.set(ZYRAERR_TIMEOUT);
  table.set(ZYRAERR_BUSY);
  table.set(7);
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(table.get(), ZYRAERR_BUSY);
}

}  // namespace
}  // namespace zyra

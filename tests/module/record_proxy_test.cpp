/*
 * Sends record and wait requests through the proxy's single dispatch entry and checks the answer
 * codes, the record registry and the files on disk. Each request travels as a zyraparam that send
 * fills from a code, a block, the block's size and a handle. A successful create writes its handle
 * into the block, and later requests pass that handle back until a close removes it from the
 * registry. Requests with a wrong handle or a short block must answer their code without touching
 * what the handle points at.
 */
#include "module/record_proxy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process.h"
#include "recording/record_registry.h"

namespace zyra {
namespace {

class record_proxy_fixture : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test processes that run at the same time out of each
  // other's files. The destructor removes the folder with everything in it.
  record_proxy_fixture()
      : m_folder(std::filesystem::temp_directory_path() /
                 ("zyra_record_" + std::to_string(platform::current_process_id()))) {
    std::filesystem::create_directories(m_folder);
  }
  ~record_proxy_fixture() override { std::filesystem::remove_all(m_folder); }

  int32_t send(int32_t code, void* block, int32_t size, void* handle) {
    zyraparam param{.code = code, .arg = 0, .buf = block, .bufsize = size, .buf2 = handle};
    return m_proxy.dispatch(&param);
  }
  // The path goes in without its extension, so the file on disk is m_path + ".img". The string is
  // a member because the block holds only a pointer to its characters and the test needs the path
  // afterwards. A failed create does not end the test here: the handle stays null, and the caller
  // has to assert on it.
  void* create(const std::string& name, int32_t max_frames = 4) {
    m_path = (m_folder / name).string();
    zyrarec_create block{.size = sizeof(zyrarec_create),
                         .path = m_path.c_str(),
                         .extension = "img",
                         .maxFrames = max_frames,
                         .frameTextCapacity = 8,
                         .sessionTextCapacity = 8,
                         .fileTextCapacity = 8};
    EXPECT_EQ(send(ZYRAFN_REC_CREATE, &block, sizeof block, nullptr), ZYRA_OK);
    return block.handle;
  }

  std::filesystem::path m_folder;
  std::string m_path;
  zyraproxy m_proxy;
};

TEST_F(record_proxy_fixture, a_created_file_takes_its_metadata_and_closes) {
  void* handle = create("run");
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(record_registry_contains(handle));
  EXPECT_TRUE(std::filesystem::exists(m_path + ".img"));

  // The status block is addressed by bytes: its size goes in byte 0, the frame limit comes back at
  // offset 8 and the newest index at offset 12.
  uint8_t status[32] = {};
  status[0] = sizeof status;
  ASSERT_EQ(send(ZYRAFN_REC_GETSTATUS, status, sizeof status, handle), ZYRA_OK);
  int32_t max_frames = 0;
  int32_t newest = 0;
  std::memcpy(&max_frames, status + 8, 4);
  std::memcpy(&newest, status + 12, 4);
  EXPECT_EQ(max_frames, 4);
  EXPECT_EQ(newest, -2) << "no session yet";

  const char text[] = "notes";
  // The item has its kind at offset 4, its target at 8, the data pointer at 16 and the data size
  // at 24. Five bytes are "notes" without the terminating null, which fits the text capacity of 8
  // given at the create.
  uint8_t item[32] = {32};
  const int32_t text_kind = 2;
  const int32_t file = 0x1000000;
  const void* data = text;
  const int32_t size = 5;
  std::memcpy(item + 4, &text_kind, 4);
  std::memcpy(item + 8, &file, 4);
  std::memcpy(item + 16, &data, sizeof data);
  std::memcpy(item + 24, &size, 4);
  ASSERT_EQ(send(ZYRAFN_REC_WRITEMETABLOCK, item, sizeof item, handle), ZYRA_OK);

  ASSERT_EQ(send(ZYRAFN_REC_CLOSE, nullptr, 0, handle), ZYRA_OK);
  EXPECT_FALSE(record_registry_contains(handle));
  EXPECT_EQ(send(ZYRAFN_REC_CLOSE, nullptr, 0, handle), ZYRAERR_INVALIDRECHANDLE) << "a closed handle is gone";
}

TEST_F(record_proxy_fixture, bad_handles_and_short_blocks_give_their_codes) {
  uint8_t block[64] = {64};
  uint8_t short_word[16] = {8};  // a block that says it is shorter than the caller's size
  // Its address serves as a handle that is a valid pointer but was never registered. With it, a
  // status block of 31 bytes answers ZYRAERR_INVALIDPARAM and not a handle error, so the size is
  // checked before the handle.
  int32_t not_a_file = 0;
  struct request_case {
    const char* name;
    int32_t code;
    void* block;
    int32_t size;
    void* handle;
    int32_t answer;
  };
  const request_case cases[] = {
      {"unknown code", 0x24C4, nullptr, 0, nullptr, ZYRAERR_UNKNOWNMSGID},
      {"status without handle", ZYRAFN_REC_GETSTATUS, block, 32, nullptr, ZYRAERR_INVALIDRECHANDLE},
      {"item store without handle", ZYRAFN_REC_WRITEMETABLOCK, block, 32, nullptr, ZYRAERR_INVALIDHANDLE},
      {"not a record file", ZYRAFN_REC_PAUSE, nullptr, 0, &not_a_file, ZYRAERR_INVALIDRECHANDLE},
      {"short status block", ZYRAFN_REC_GETSTATUS, block, 31, &not_a_file, ZYRAERR_INVALIDPARAM},
      {"short 8-bit create", ZYRAFN_REC_CREATE, block, 47, nullptr, ZYRAERR_INVALIDPARAM},
      {"short wide create", ZYRAFN_REC_CREATEW, block, 47, nullptr, ZYRAERR_INVALIDVALUE},
      {"wait close of no handle", ZYRAFN_WAIT_CLOSE, nullptr, 0, &not_a_file, ZYRAERR_INVALIDWAITHANDLE},
      {"wait start without handle", ZYRAFN_WAIT_START, block, 16, nullptr, ZYRAERR_INVALIDWAITHANDLE},
      {"short wait block", ZYRAFN_WAIT_START, block, 15, &not_a_file, ZYRAERR_INVALIDPARAM},
      {"wait block with a short size word", ZYRAFN_WAIT_START, short_word, 16, &not_a_file, ZYRAERR_INVALIDPARAM},
      {"wait abort of no handle", ZYRAFN_WAIT_ABORT, nullptr, 0, &not_a_file, ZYRAERR_INVALIDWAITHANDLE},
  };
  for (const request_case& one : cases) {
    EXPECT_EQ(send(one.code, one.block, one.size, one.handle), one.answer) << one.name;
    EXPECT_EQ(m_proxy.last_error().code(), one.answer) << one.name;
  }
  EXPECT_EQ(not_a_file, 0) << "an unknown handle is never followed";
}

// With only 48 bytes passed and no capacities given, 100 bytes of binary data are offered and the
// size word at offset 24 comes back as 64, the part that was stored.
TEST_F(record_proxy_fixture, a_create_block_of_the_least_size_gets_binary_capacities) {
  m_path = (m_folder / "short.img").string();
  zyrarec_create block{.size = 48, .path = m_path.c_str(), .maxFrames = 1};
  ASSERT_EQ(send(ZYRAFN_REC_CREATE, &block, 48, nullptr), ZYRA_OK);
  uint8_t binary[100] = {};
  uint8_t item[32] = {32};
  const int32_t binary_kind = 1;
  const int32_t file = 0x1000000;
  const void* data = binary;
  const int32_t size = sizeof binary;
  std::memcpy(item + 4, &binary_kind, 4);
  std::memcpy(item + 8, &file, 4);
  std::memcpy(item + 16, &data, sizeof data);
  std::memcpy(item + 24, &size, 4);
  ASSERT_EQ(send(ZYRAFN_REC_WRITEMETABLOCK, item, sizeof item, block.handle), ZYRA_OK);
  int32_t stored = 0;
  std::memcpy(&stored, item + 24, 4);
  EXPECT_EQ(stored, 64);
  ASSERT_EQ(send(ZYRAFN_REC_CLOSE, nullptr, 0, block.handle), ZYRA_OK);
}

// The file exists before the create, which refuses it. The handle in the block starts null and
// must still be null after the failure.
TEST_F(record_proxy_fixture, a_create_that_fails_leaves_nothing_registered) {
  std::ofstream(m_folder / "taken.img") << "x";
  const std::string path = (m_folder / "taken.img").string();
  zyrarec_create block{.size = sizeof(zyrarec_create), .path = path.c_str(), .maxFrames = 1};
  EXPECT_EQ(send(ZYRAFN_REC_CREATE, &block, sizeof block, nullptr), ZYRAERR_RECFAILOPEN);
  EXPECT_EQ(block.handle, nullptr);
}

}  // namespace
}  // namespace zyra

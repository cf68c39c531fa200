/*
 * Opens record files in a scratch folder beside the test module and checks how they are created,
 * sized, cut and read back. Each test gets its path from storage_path and works through
 * record_storage objects of its own, so no file passes from one test to another.
 */
#include "platform/record_storage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/library.h"

namespace zyra::platform {
namespace {

// Deletes what an earlier run left under this name, since an open with default options refuses an
// existing file. Neither the folder's creation nor the deletion is checked: either may have
// nothing to do.
std::string storage_path(const char* name) {
  std::string folder = join_path(path_folder(own_module_path()), "platform_record_storage_test");
  create_directory(folder.c_str());
  std::string path = join_path(folder, name);
  delete_file(path.c_str());
  return path;
}

TEST(RecordStorage, CreatesOnlyNewFilesAndReplacesOnRequest) {
  std::string path = storage_path("new.img");
  record_storage first;
  ASSERT_TRUE(first.open(path, {}));
  const std::vector<std::byte> bytes(10, std::byte{7});
  ASSERT_TRUE(first.write_at(0, bytes));
  ASSERT_TRUE(first.close());

  // The closed file still holds 10 bytes, so the default open must fail, and the same object must
  // then be usable for the replacing open.
  record_storage second;
  EXPECT_FALSE(second.open(path, {}));
  ASSERT_TRUE(second.open(path, {.creation = storage_creation::replace_always}));
  EXPECT_EQ(second.size(), 0);
}

TEST(RecordStorage, AllocatesReadsShortAtTheEndAndCuts) {
  std::string path = storage_path("allocated.img");
  record_storage file;
  ASSERT_TRUE(file.open(std::u16string(path.begin(), path.end()), {}));
  ASSERT_TRUE(file.allocate(1 << 20));
  EXPECT_EQ(file.size(), 1 << 20);
  const std::vector<std::byte> bytes = {std::byte{1}, std::byte{2}, std::byte{3}};
  ASSERT_TRUE(file.write_at(100, bytes));
  ASSERT_TRUE(file.truncate(102));
  std::vector<std::byte> back(8);
  // The cut at 102 leaves only bytes 100 and 101 here, so a request for 8 returns 2.
  EXPECT_EQ(file.read_at(100, back), 2u);
  EXPECT_EQ(back[1], std::byte{2});
}

// Records of any length at any place: the file falls back to its cache where the disk cannot
// take them directly.
TEST(RecordStorage, UnbufferedFilesTakeTransfersThatAreNotAligned) {
  std::string path = storage_path("unbuffered.img");
  record_storage file;
  ASSERT_TRUE(file.open(path, {.unbuffered = true}));
  ASSERT_TRUE(file.allocate(3 * direct_transfer_alignment));
  std::vector<std::byte> odd(1001);
  for (std::size_t at = 0; at < odd.size(); ++at) odd[at] = static_cast<std::byte>(at * 7);
  // Offset and length are both odd, so neither is a multiple of an even alignment.
  ASSERT_TRUE(file.write_at(513, odd));
  std::vector<std::byte> back(odd.size());
  ASSERT_EQ(file.read_at(513, back), odd.size());
  EXPECT_EQ(back, odd);
}

}  // namespace
}  // namespace zyra::platform

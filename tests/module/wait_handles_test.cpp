// Wait handles outlive neither their registry entry nor their camera's link, and a waiter that
// holds one wakes when the camera goes.
#include "module/wait_handles.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "fake_camera.h"
#include "platform/handle.h"

namespace zyra {
namespace {

using test::fake_camera;

TEST(wait_handles, a_waiter_wakes_when_its_camera_is_deleted) {
  auto camera = std::make_unique<fake_camera>();
  eventholder* handle = eventholder_create(camera.get());
  ASSERT_NE(handle, nullptr);

  std::shared_ptr<eventholder> holder;
  zyrabase* owner = nullptr;
  ASSERT_EQ(eventholder_lookup(handle, holder, owner), ZYRA_OK);
  result seen = ZYRA_OK;
  std::thread waiter([&] {
    holder->event().wait(platform::wait_infinite);
    std::shared_ptr<eventholder> again;
    zyrabase* gone = nullptr;
    seen = eventholder_lookup(handle, again, gone);
  });
  camera.reset();  // the holder is told before the object goes
  waiter.join();
  EXPECT_EQ(seen, ZYRAERR_INVALIDWAITHANDLE);
  EXPECT_EQ(eventholder_delete(handle), ZYRA_OK);
}

TEST(wait_handles, many_threads_open_and_close_handles_at_once) {
  fake_camera camera;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        eventholder* handle = eventholder_create(&camera);
        ASSERT_TRUE(eventholder_is_registered(handle));
        eventholder_signal_camera(&camera);
        EXPECT_EQ(eventholder_delete(handle), ZYRA_OK);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(eventholder_is_registered(&camera)) << "a pointer that is no holder is not one";
}

}  // namespace
}  // namespace zyra

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "platform/files.h"
#include "platform/handle.h"
#include "platform/library.h"
#include "platform/time.h"

namespace zyra::platform {
namespace {

// The peer library holds a copy of the platform layer of its own, as the module and bridges do.
class PeerLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file is "Peer_Lib" with the system's suffix: the name differs in case, and says ".DLL".
    std::string path = join_path(path_folder(own_module_path()), "PEER_LIB.DLL");
    m_library = load_library(path.c_str());
    ASSERT_NE(m_library, nullptr) << path;
  }
  void TearDown() override {
    if (m_library != nullptr) {
      EXPECT_TRUE(free_library(m_library));
    }
  }

  template <typename Function>
  Function* entry(const char* name) {
    return reinterpret_cast<Function*>(find_entry(m_library, name));
  }

  os_library m_library = nullptr;
};

TEST_F(PeerLibrary, FindsEntriesByName) {
  EXPECT_NE(entry<int(os_handle)>("peer_set_event"), nullptr);
  EXPECT_EQ(find_entry(m_library, "no_such_entry"), nullptr);
  EXPECT_EQ(find_entry(m_library, nullptr), nullptr);
  // An ordinal finds nothing, or the entry that the system numbered so.
  void* by_ordinal = find_entry_by_ordinal(m_library, 60000);
  EXPECT_EQ(by_ordinal, nullptr);
}

TEST_F(PeerLibrary, EventsWorkAcrossCopiesOfTheLayer) {
  auto* peer_set = entry<int(os_handle)>("peer_set_event");
  auto* peer_wait = entry<int(os_handle, unsigned)>("peer_wait");
  auto* peer_create = entry<os_handle()>("peer_create_event");
  auto* peer_close = entry<void(os_handle)>("peer_close");
  ASSERT_TRUE(peer_set && peer_wait && peer_create && peer_close);

  unique_handle ours{create_event(false)};
  ASSERT_EQ(peer_set(ours.get()), 1);
  EXPECT_EQ(wait_one(ours.get(), 0).status, wait_status::signalled);

  os_handle theirs = peer_create();
  ASSERT_NE(theirs, nullptr);
  set_event(theirs);
  EXPECT_EQ(peer_wait(theirs, 0), static_cast<int>(wait_status::signalled));
  EXPECT_EQ(peer_wait(theirs, 0), static_cast<int>(wait_status::timeout));
  peer_close(theirs);
}

// The owner of a mutex is the thread, whichever copy of the layer it takes and gives it back through.
TEST_F(PeerLibrary, MutexOwnerIsTheSameInEveryCopy) {
  auto* peer_wait = entry<int(os_handle, unsigned)>("peer_wait");
  auto* peer_release = entry<int(os_handle)>("peer_release_mutex");
  ASSERT_TRUE(peer_wait && peer_release);
  const int signalled = static_cast<int>(wait_status::signalled);

  unique_handle mutex{create_mutex()};
  ASSERT_EQ(wait_one(mutex.get(), 0).status, wait_status::signalled);
  EXPECT_EQ(peer_wait(mutex.get(), 0), signalled) << "taken again by its owner";
  int other = -1;
  std::thread([&] { other = peer_wait(mutex.get(), 0); }).join();
  EXPECT_EQ(other, static_cast<int>(wait_status::timeout));
  EXPECT_EQ(peer_release(mutex.get()), 1);
  EXPECT_TRUE(release_mutex(mutex.get()));
  EXPECT_EQ(peer_release(mutex.get()), 0) << "given back as often as taken";

  std::thread([&] {
    other = peer_wait(mutex.get(), 0);
    peer_release(mutex.get());
  }).join();
  EXPECT_EQ(other, signalled);
}

// A thread's end is heard by each copy that it took a mutex through: whichever copy took it, and
// whichever took it again inside, every mutex it still holds is abandoned to the next waiter.
TEST_F(PeerLibrary, MutexesHeldThroughEitherCopyAreAbandonedAtTheThreadsEnd) {
  auto* peer_wait = entry<int(os_handle, unsigned)>("peer_wait");
  ASSERT_NE(peer_wait, nullptr);
  const int signalled = static_cast<int>(wait_status::signalled);

  unique_handle theirs{create_mutex()};
  unique_handle ours{create_mutex()};
  unique_handle given_back{create_mutex()};
  std::thread([&] {
    EXPECT_EQ(peer_wait(theirs.get(), 0), signalled);
    EXPECT_EQ(wait_one(ours.get(), 0).status, wait_status::signalled);
    EXPECT_EQ(peer_wait(ours.get(), 0), signalled) << "taken again inside, through the other copy";
    EXPECT_EQ(peer_wait(given_back.get(), 0), signalled);
    EXPECT_TRUE(release_mutex(given_back.get())) << "given back through the other copy";
  }).join();
  EXPECT_EQ(wait_one(theirs.get(), 0).status, wait_status::abandoned);
  EXPECT_EQ(peer_wait(ours.get(), 0), static_cast<int>(wait_status::abandoned));
  EXPECT_EQ(wait_one(given_back.get(), 0).status, wait_status::signalled) << "given back, not abandoned";
  for (const unique_handle* mutex : {&theirs, &ours, &given_back}) EXPECT_TRUE(release_mutex(mutex->get()));
}

#ifdef _WIN32
// On Windows a thread of a library holds it: a host that lets the library go while the thread still
// waits in its code does not unmap that code under it, and the library goes once the thread has
// ended. (On POSIX a library ends its threads before it is unloaded.)
TEST_F(PeerLibrary, AThreadKeepsItsLibraryUntilItHasEnded) {
  auto* start_waiting = entry<int(os_handle, os_handle)>("peer_start_waiting_thread");
  ASSERT_NE(start_waiting, nullptr);
  unique_handle go{create_event(true)};
  unique_handle done{create_event(true)};
  ASSERT_EQ(start_waiting(go.get(), done.get()), 1);
  ASSERT_TRUE(free_library(std::exchange(m_library, nullptr)));

  ASSERT_TRUE(set_event(go.get()));
  ASSERT_EQ(wait_one(done.get(), 5000).status, wait_status::signalled) << "the thread went with its library";

  // Once the thread has gone, so has the library: loaded again, it has started no thread.
  const std::string path = join_path(path_folder(own_module_path()), "PEER_LIB.DLL");
  int started = -1;
  for (int attempt = 0; attempt < 200 && started != 0; ++attempt) {
    const os_library again = load_library(path.c_str());
    ASSERT_NE(again, nullptr);
    started = reinterpret_cast<int (*)()>(find_entry(again, "peer_threads_started"))();
    free_library(again);
    if (started != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(started, 0) << "the library stayed after its thread had ended";
}
#endif

TEST_F(PeerLibrary, TimeScaleIsTheSameInEveryCopy) {
  auto* peer_scale = entry<double()>("peer_time_scale");
  ASSERT_NE(peer_scale, nullptr);
  EXPECT_EQ(peer_scale(), time_scale());
}

TEST(Library, MissingFileLoadsNothing) {
  EXPECT_EQ(load_library("no_such_library.dll"), nullptr);
  EXPECT_EQ(load_library(nullptr), nullptr);
  EXPECT_FALSE(own_module_path().empty());
}

}  // namespace
}  // namespace zyra::platform

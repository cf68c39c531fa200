// Events, mutexes, timers and the waits on them, on POSIX. A wait tries its objects in index order,
// so that the lowest signalled index wins and only that object is consumed; when none is, it
// registers itself with each of them and tries again whenever one wakes it; an auto-reset event,
// which lets one waiter through, wakes one of them, not every one. A timer is a deadline
// that the waiting thread compares with the clock, not a thread of its own. An unnamed mutex that
// nobody holds is taken and given back by one atomic step on its owner word, without a lock or
// a registration, since the view's locks are taken many times for every property request.
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "platform/handle.h"
#include "platform/posix/named_mutex.h"
#include "platform/posix/waitable.h"

namespace zyra::platform {
namespace posix {

// The mutexes that the calling thread holds through this copy of the layer; when the thread ends
// they become abandoned, as the system does it, and the next waiter learns so.
//
// The list is plain thread-local data, and the thread's end is heard through a thread key: a
// thread-local object with a destructor would keep the library that holds this copy loaded for
// as long as any thread that once took a mutex lives, so that a host's unloading would end none
// of the library's threads. A thread holds a few mutexes at a time, in the inline slots; beyond
// them the list goes on in a heap block, which is given back as soon as the count falls to the
// inline slots again and when the thread's mutexes are abandoned. A host thread holds no mutex of
// the library when it unloads it, so no block is left behind.
struct held_mutexes {
  static constexpr std::size_t room = 64;
  std::array<os_object*, room> objects;
  std::size_t count;
  // Entries from `room` on, null while the inline slots do. A plain pointer, given back by hand
  // below, since an owning member would give the list a destructor.
  os_object** overflow;
  std::size_t overflowRoom;
  // Whether the thread key already hears this thread's end, so that it is asked for only once.
  bool watched;
  // Set once the list is given up: a thread that ends the process runs its exit handlers after
  // its thread's end was heard, and may still take mutexes then; those are no longer listed.
  bool gone;
  // False when the heap block cannot grow; the mutex is then not listed.
  bool add(os_object* object);
  void remove(os_object* object);
  void abandon_all();
  os_object*& at(std::size_t index) { return index < room ? objects[index] : overflow[index - room]; }
  bool grow();
  void free_overflow();
};
static_assert(std::is_trivially_destructible_v<held_mutexes>);

// One thread-local block for the list and its flags: a library reaches each thread-local object
// through a call of its own, and every first taking of a mutex looks at them.
thread_local held_mutexes t_held{};

// The calling thread's list, found once for each taking. In a loaded library each look at a
// thread-local object is a call into the loader, which the compiler would otherwise repeat for
// every field that a taking touches: the empty statement hides where the address came from. Other
// compilers than GCC and clang take the address as they see fit.
inline held_mutexes& calling_thread_list() {
  held_mutexes* held = &t_held;
#if defined(__GNUC__)
  asm("" : "+r"(held));
#endif
  return *held;
}

// Set when the key below is deleted. Plain static data, so that it can still be read by a thread
// that takes a mutex after the key's object is gone.
constinit std::atomic<bool> g_endKeyGone{false};

// The key whose destructor hears each listing thread end. It is deleted when the library is
// unloaded, after which no thread's end calls into the library any more.
class thread_end_key {
 public:
  thread_end_key() { m_made = pthread_key_create(&m_key, &thread_ends) == 0; }
  ~thread_end_key() {
    g_endKeyGone.store(true, std::memory_order_release);
    if (m_made) pthread_key_delete(m_key);
  }
  thread_end_key(const thread_end_key&) = delete;
  thread_end_key& operator=(const thread_end_key&) = delete;

  // Whether the end of the thread that owns `held` will be heard; asks for it on the thread's
  // first listing.
  bool watch_calling_thread(held_mutexes& held) {
    if (g_endKeyGone.load(std::memory_order_acquire) || !m_made) return false;
    if (!held.watched) held.watched = pthread_getspecific(m_key) != nullptr || pthread_setspecific(m_key, &held) == 0;
    return held.watched;
  }

 private:
  static void thread_ends(void* list) {
    auto* held = static_cast<held_mutexes*>(list);
    held->abandon_all();
    held->gone = true;
  }

  pthread_key_t m_key{};
  bool m_made = false;
};

thread_end_key& end_key() {
  static thread_end_key key;
  return key;
}

bool held_mutexes::grow() {
  const std::size_t wanted = overflowRoom == 0 ? room : overflowRoom * 2;
  auto* larger = new (std::nothrow) os_object*[wanted];
  if (larger == nullptr) return false;
  if (overflow != nullptr) std::copy(overflow, overflow + overflowRoom, larger);
  delete[] overflow;
  overflow = larger;
  overflowRoom = wanted;
  return true;
}

void held_mutexes::free_overflow() {
  delete[] std::exchange(overflow, nullptr);
  overflowRoom = 0;
}

bool held_mutexes::add(os_object* object) {
  if (count >= room + overflowRoom && !grow()) return false;
  at(count++) = object;
  return true;
}

void held_mutexes::remove(os_object* object) {
  std::size_t index = 0;
  while (index < count && at(index) != object) ++index;
  if (index == count) return;
  for (; index + 1 < count; ++index) at(index) = at(index + 1);
  --count;
  if (count <= room && overflow != nullptr) free_overflow();
}

}  // namespace posix

namespace {

using posix::real_clock;

// The calling thread as the owner word of a mutex holds it: the system's id, never 0.
uintptr_t thread_token() {
  const pthread_t self = pthread_self();
  if constexpr (std::is_pointer_v<pthread_t>) {
    return reinterpret_cast<uintptr_t>(self);
  } else {
    return static_cast<uintptr_t>(self);
  }
}

// The clock of one pass over the objects: read once, and only when a timer or a named mutex asks.
class pass_clock {
 public:
  real_clock::time_point now() {
    if (!m_now) m_now = real_clock::now();
    return *m_now;
  }

 private:
  std::optional<real_clock::time_point> m_now;
};

// Threads that may wait on one object at once without its waiter list growing.
constexpr std::size_t waiter_room = 4;

bool is_live(os_handle handle) { return handle != nullptr && handle->magic == os_object::live_magic; }

void release_reference(os_object* object) {
  if (object->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    std::unique_ptr<os_object> owned(object);
    owned->magic = 0;
    posix::close_named_files(*owned);
  }
}

// Whether the waiter was asleep; it looks at its objects again either way.
bool wake(posix::waiter& waiting) {
  std::lock_guard guard{waiting.lock};
  if (std::exchange(waiting.woken, true)) return false;
  waiting.wake.notify_one();
  return true;
}

// Under the object's lock: every waiter looks again.
void wake_waiters(os_object& object) {
  for (posix::waiter* waiting : object.waiters) wake(*waiting);
}

// Under the object's lock: an auto-reset event lets one waiter through, so one is woken, the first
// that nothing else has woken already; one that is awake looks at the event anyway. A waiter that
// leaves without having taken the event passes it on as it goes (`unregister`).
void wake_one_waiter(os_object& object) {
  for (posix::waiter* waiting : object.waiters)
    if (wake(*waiting)) return;
}

bool passes_one_waiter(const os_object& object) {
  return object.kind == posix::object_kind::event && !object.manual_reset;
}

// Under the object's lock: a timer whose deadline has passed becomes signalled.
void settle_timer(os_object& object, real_clock::time_point now) {
  if (object.armed && now >= object.deadline) {
    object.armed = false;
    object.signalled = true;
  }
}

bool is_mutex(const os_object& object) {
  return object.kind == posix::object_kind::mutex || object.kind == posix::object_kind::named_mutex;
}

// The owner word has just become the calling thread's.
void take_ownership(os_object& object) {
  object.recursion = 1;
  object.references.fetch_add(1, std::memory_order_relaxed);
  posix::held_mutexes& held = posix::calling_thread_list();
  if (held.gone || !posix::end_key().watch_calling_thread(held) || !held.add(&object)) {
    object.owner_list = nullptr;
    return;
  }
  object.owner_list = &held;
}

// Only the owner ever writes its own id into the word, so a relaxed look is enough to know it.
bool owned_by_caller(const os_object& object) { return object.owner.load(std::memory_order_relaxed) == thread_token(); }

// Takes a mutex that nobody held at the caller's look; a timeout when another thread won it. Out
// of line, so that the owner's inner takes stay short.
[[gnu::noinline]] wait_status try_take_free_mutex(os_object& object, uintptr_t self, uintptr_t current) {
  if (object.kind == posix::object_kind::named_mutex) {
    if (!posix::try_lock_named(object)) return wait_status::timeout;
    object.owner.store(self);
  } else if (!object.owner.compare_exchange_strong(current, self)) {
    return wait_status::timeout;
  }
  take_ownership(object);
  // Written by the thread that ended before it freed the owner word, which this thread now holds.
  if (object.abandoned.load(std::memory_order_relaxed)) {
    object.abandoned.store(false, std::memory_order_relaxed);
    return wait_status::abandoned;
  }
  return wait_status::signalled;
}

// Takes a mutex that is free or the caller's already; a timeout when another thread holds it. An
// unnamed mutex needs no lock for this; a named one is tried under the object's lock, since its
// lock file must be won before the owner word. The load and the exchange are sequentially
// consistent, as are the release's store and its look at `waiting`: a waiter that found the mutex
// held is seen by the release that frees it, and woken. The answer is a plain status, not an
// optional one: every taking of the view's locks comes this way, and an optional status goes back
// through memory in two parts that the caller reads as one, which stalls the caller's read.
wait_status try_take_mutex(os_object& object) {
  const uintptr_t self = thread_token();
  const uintptr_t current = object.owner.load();
  // A take inside another of the same thread: no atomic step, and nothing to save or call.
  if (current == self) {
    ++object.recursion;
    return wait_status::signalled;
  }
  if (current != 0) return wait_status::timeout;
  return try_take_free_mutex(object, self, current);
}

// A try-take as one object of a pass: nothing while the mutex is held elsewhere.
std::optional<wait_status> taken_or_nothing(wait_status status) {
  if (status == wait_status::timeout) return std::nullopt;
  return status;
}

// Under the object's lock: consumes an event or a timer when it is signalled. Nothing when not.
std::optional<wait_status> try_consume_signal(os_object& object, pass_clock& clock) {
  if (object.kind == posix::object_kind::timer) settle_timer(object, clock.now());
  if (!object.signalled) return std::nullopt;
  if (!object.manual_reset) object.signalled = false;
  return wait_status::signalled;
}

// Under the object's lock: the latest time at which the waiter must look again by itself.
std::optional<real_clock::time_point> next_look(const os_object& object, pass_clock& clock) {
  if (object.kind == posix::object_kind::timer && object.armed) return object.deadline;
  // Another process gives no signal when it releases a named mutex.
  if (object.kind == posix::object_kind::named_mutex && object.owner.load() == 0)
    return clock.now() + posix::named_mutex_poll;
  return std::nullopt;
}

// One object of a pass: consumed, or when to look at it again.
std::optional<wait_status> try_object(os_object& object, pass_clock& clock,
                                      std::optional<real_clock::time_point>& look_again) {
  if (object.kind == posix::object_kind::mutex) return taken_or_nothing(try_take_mutex(object));
  std::lock_guard guard{object.lock};
  std::optional<wait_status> status = object.kind == posix::object_kind::named_mutex
                                          ? taken_or_nothing(try_take_mutex(object))
                                          : try_consume_signal(object, clock);
  if (status) return status;
  if (auto look = next_look(object, clock)) look_again = look_again ? std::min(*look_again, *look) : *look;
  return std::nullopt;
}

void register_waiter(std::span<const os_handle> handles, posix::waiter& waiting) {
  for (os_handle handle : handles) {
    std::lock_guard guard{handle->lock};
    handle->waiters.push_back(&waiting);
    handle->waiting.fetch_add(1);
  }
}

// An auto-reset event still signalled when a waiter leaves may have woken that waiter for nothing:
// the next one is woken in its place.
void unregister(std::span<const os_handle> handles, posix::waiter& waiting) {
  for (os_handle handle : handles) {
    std::lock_guard guard{handle->lock};
    std::erase(handle->waiters, &waiting);
    handle->waiting.fetch_sub(1);
    if (handle->signalled && passes_one_waiter(*handle)) wake_one_waiter(*handle);
  }
}

struct attempt {
  std::optional<wait_outcome> outcome;
  std::optional<real_clock::time_point> next_look;
};

attempt try_in_order(std::span<const os_handle> handles) {
  attempt result;
  pass_clock clock;
  for (std::size_t index = 0; index < handles.size(); ++index) {
    if (auto status = try_object(*handles[index], clock, result.next_look)) {
      result.outcome = wait_outcome{.status = *status, .index = index};
      return result;
    }
  }
  return result;
}

wait_outcome wait_registered(std::span<const os_handle> handles, posix::waiter& waiting, uint32_t timeout_ms) {
  std::optional<real_clock::time_point> deadline;
  if (timeout_ms != wait_infinite) deadline = real_clock::now() + posix::real_duration_ms(timeout_ms);
  for (;;) {
    {
      std::lock_guard guard{waiting.lock};
      waiting.woken = false;
    }
    attempt tried = try_in_order(handles);
    if (tried.outcome) return *tried.outcome;
    if (deadline && real_clock::now() >= *deadline) return {.status = wait_status::timeout};
    std::optional<real_clock::time_point> until = deadline;
    if (tried.next_look) until = until ? std::min(*until, *tried.next_look) : *tried.next_look;
    std::unique_lock guard{waiting.lock};
    if (until) {
      waiting.wake.wait_until(guard, *until, [&] { return waiting.woken; });
    } else {
      waiting.wake.wait(guard, [&] { return waiting.woken; });
    }
  }
}

os_handle make_object(posix::object_kind kind, bool manual_reset) {
  std::unique_ptr<os_object> object(new (std::nothrow) os_object);
  if (object == nullptr) return nullptr;
  // A wait enters itself in the waiter list: with room made here, the first waits on the object,
  // which a worker may make only once a capture runs, allocate nothing.
  try {
    object->waiters.reserve(waiter_room);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  object->kind = kind;
  object->manual_reset = manual_reset;
  // The key is built with the first mutex, not at its first taking: an object made while the
  // library loads that holds a mutex, such as the module's own, is then finished after the key and
  // destroyed before it at unload, so the threads that it ends there still abandon what they hold.
  if (is_mutex(*object)) posix::end_key();
  return object.release();
}

// The owner's last release. Out of line, so that the owner's inner releases stay short.
[[gnu::noinline]] void give_up_ownership(os_object& mutex) {
  // The list belongs to the calling thread, so only this thread changes it.
  posix::held_mutexes* list = std::exchange(mutex.owner_list, nullptr);
  if (mutex.kind == posix::object_kind::named_mutex) {
    std::lock_guard guard{mutex.lock};
    posix::unlock_named(mutex);
    mutex.owner.store(0);
    wake_waiters(mutex);
  } else {
    mutex.owner.store(0);
    // The owner's reference keeps the object alive until the waiters have been woken.
    if (mutex.waiting.load() != 0) {
      std::lock_guard guard{mutex.lock};
      wake_waiters(mutex);
    }
  }
  if (list != nullptr) list->remove(&mutex);
  release_reference(&mutex);
}

}  // namespace

// Runs on the thread that ends, the owner of every listed mutex.
void posix::held_mutexes::abandon_all() {
  for (std::size_t index = 0; index < count; ++index) {
    os_object* object = at(index);
    {
      std::lock_guard guard{object->lock};
      if (object->owner_list == this && object->recursion > 0) {
        object->recursion = 0;
        object->owner_list = nullptr;
        object->abandoned.store(true, std::memory_order_relaxed);
        if (object->kind == object_kind::named_mutex) unlock_named(*object);
        object->owner.store(0);
        wake_waiters(*object);
      }
    }
    release_reference(object);
  }
  count = 0;
  free_overflow();
}

os_handle create_event(bool manual_reset, bool initially_signalled) {
  os_handle event = make_object(posix::object_kind::event, manual_reset);
  if (event != nullptr) event->signalled = initially_signalled;
  return event;
}

bool set_event(os_handle event) {
  if (!is_live(event) || event->kind != posix::object_kind::event) return false;
  std::lock_guard guard{event->lock};
  event->signalled = true;
  if (passes_one_waiter(*event))
    wake_one_waiter(*event);
  else
    wake_waiters(*event);
  return true;
}

bool reset_event(os_handle event) {
  if (!is_live(event) || event->kind != posix::object_kind::event) return false;
  std::lock_guard guard{event->lock};
  event->signalled = false;
  return true;
}

os_handle create_mutex(bool initially_owned) {
  os_handle mutex = make_object(posix::object_kind::mutex, false);
  if (mutex != nullptr && initially_owned) {
    mutex->owner.store(thread_token());
    take_ownership(*mutex);
  }
  return mutex;
}

bool release_mutex(os_handle mutex) {
  if (!is_live(mutex) || !is_mutex(*mutex) || !owned_by_caller(*mutex)) return false;
  // A take inside another of the same thread is given back here, with nothing to save or call.
  if (--mutex->recursion > 0) return true;
  give_up_ownership(*mutex);
  return true;
}

os_handle create_timer(bool manual_reset) { return make_object(posix::object_kind::timer, manual_reset); }

bool set_timer(os_handle timer, int64_t due_in_100ns) {
  if (!is_live(timer) || timer->kind != posix::object_kind::timer) return false;
  std::lock_guard guard{timer->lock};
  timer->signalled = false;
  timer->armed = true;
  timer->deadline = real_clock::now() + posix::real_duration_100ns(std::max<int64_t>(due_in_100ns, 0));
  wake_waiters(*timer);
  return true;
}

// As the system does: a timer that has fired stays signalled; only a pending expiry is cancelled.
bool cancel_timer(os_handle timer) {
  if (!is_live(timer) || timer->kind != posix::object_kind::timer) return false;
  std::lock_guard guard{timer->lock};
  settle_timer(*timer, real_clock::now());
  timer->armed = false;
  return true;
}

os_handle create_named_mutex(const char* name, bool* existed) {
  os_handle mutex = make_object(posix::object_kind::named_mutex, false);
  if (mutex == nullptr) return nullptr;
  if (!posix::open_named_files(*mutex, name, true, existed)) {
    release_reference(mutex);
    return nullptr;
  }
  return mutex;
}

os_handle open_named_mutex(const char* name) {
  os_handle mutex = make_object(posix::object_kind::named_mutex, false);
  if (mutex == nullptr) return nullptr;
  if (!posix::open_named_files(*mutex, name, false, nullptr)) {
    release_reference(mutex);
    return nullptr;
  }
  return mutex;
}

void close_handle(os_handle handle) {
  if (is_live(handle)) release_reference(handle);
}

wait_outcome wait_one(os_handle handle, uint32_t timeout_ms) {
  // The view's locks come this way many times for each property request.
  if (is_live(handle) && handle->kind == posix::object_kind::mutex) {
    if (const wait_status taken = try_take_mutex(*handle); taken != wait_status::timeout) return {.status = taken};
  }
  return wait_any({&handle, 1}, timeout_ms);
}

wait_outcome wait_any(std::span<const os_handle> handles, uint32_t timeout_ms) {
  if (handles.empty() || handles.size() > max_wait_objects) return {};
  if (!std::all_of(handles.begin(), handles.end(), is_live)) return {};
  // Most waits find their object signalled, or are polls: one pass, and no registration.
  if (attempt first = try_in_order(handles); first.outcome) return *first.outcome;
  if (timeout_ms == 0) return {.status = wait_status::timeout};
  posix::waiter waiting;
  register_waiter(handles, waiting);
  wait_outcome outcome = wait_registered(handles, waiting, timeout_ms);
  unregister(handles, waiting);
  return outcome;
}

}  // namespace zyra::platform

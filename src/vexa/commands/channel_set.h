// The per-channel values of a channel command: entry 0 addresses every channel at once, entries
// 1..count one channel each, and the suffix names the selected one ("/2", "/P1").
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zyra {

// A channel's value that the frame and event threads read while the host's thread stores it: a
// word of its own, copied, assigned and compared as the plain number it holds.
template <typename T>
class shared_word {
 public:
  shared_word(T value = T{}) : m_value(value) {}  // NOLINT: takes a plain value as the number does
  shared_word(const shared_word& other) : m_value(other.get()) {}
  shared_word& operator=(const shared_word& other) {
    m_value.store(other.get(), std::memory_order_relaxed);
    return *this;
  }
  T operator=(T value) {
    m_value.store(value, std::memory_order_relaxed);
    return value;
  }
  operator T() const { return get(); }  // NOLINT: reads as the plain value it holds
  T get() const { return m_value.load(std::memory_order_relaxed); }

 private:
  std::atomic<T> m_value;
};

template <typename Entry>
class channel_set {
 public:
  explicit channel_set(std::string_view suffix_base) : m_suffixBase(suffix_base), m_entries(1) {}

  int32_t count() const { return m_count; }
  int32_t selected() const { return m_selected; }

  // A new count gives count + 1 cleared entries; an unchanged count keeps them. A selected
  // channel that no longer exists falls back to channel 0, and so does its suffix.
  void resize(int32_t count, std::string& suffix) {
    if (count == m_count || count < 0) return;
    m_count = count;
    m_entries.assign(static_cast<size_t>(count) + 1, Entry{});
    if (m_selected > count) select(0, suffix);
  }

  // Selects channel n and writes its suffix; false, with nothing changed, outside 0..count.
  bool select(int32_t n, std::string& suffix) {
    if (n < 0 || n > m_count) return false;
    m_selected = n;
    suffix.clear();
    if (n > 0) suffix = m_suffixBase + std::to_string(n);
    return true;
  }

  Entry& current() { return m_entries[static_cast<size_t>(m_selected)]; }
  const Entry& current() const { return m_entries[static_cast<size_t>(m_selected)]; }
  Entry& at(int32_t n) { return m_entries[static_cast<size_t>(n)]; }
  const Entry& at(int32_t n) const { return m_entries[static_cast<size_t>(n)]; }

  // Applies a write to the selected entry, or to every entry while channel 0 is selected.
  template <typename Write>
  void write_selected(Write write) {
    if (m_selected == 0) {
      for (Entry& entry : m_entries) write(entry);
    } else {
      write(current());
    }
  }

  // True when one of the entries 0..last passes the test.
  template <typename Test>
  bool any_through(int32_t last, Test test) const {
    for (int32_t n = 0; n <= last && n <= m_count; ++n) {
      if (test(m_entries[static_cast<size_t>(n)])) return true;
    }
    return false;
  }

  // True when channels 1..count hold the default of entry 0.
  template <typename Field>
  bool defaults_agree(Field field) const {
    for (int32_t n = 1; n <= m_count; ++n) {
      if (!(field(m_entries[static_cast<size_t>(n)]) == field(m_entries[0]))) return false;
    }
    return true;
  }

 private:
  std::string m_suffixBase;
  std::vector<Entry> m_entries;
  int32_t m_count = 0;
  shared_word<int32_t> m_selected = 0;  // the host selects while other threads read the selected entry
};

}  // namespace zyra

// A flag word whose bits are named by an enum: the enum gives each bit its meaning once, and the
// word keeps the exact 32 or 64 bits that a camera, a host or a file exchanges.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace zyra {

template <typename Enum>
class flags {
 public:
  using word = std::make_unsigned_t<std::underlying_type_t<Enum>>;

  constexpr flags() = default;
  constexpr flags(Enum bit) : m_bits(static_cast<word>(bit)) {}  // NOLINT: a bit is a word
  static constexpr flags from_word(word bits) { return flags(bits, raw_tag{}); }

  constexpr word value() const { return m_bits; }
  constexpr bool has(Enum bit) const { return (m_bits & static_cast<word>(bit)) == static_cast<word>(bit); }
  constexpr bool has_any(flags other) const { return (m_bits & other.m_bits) != 0; }
  constexpr bool none() const { return m_bits == 0; }

  constexpr flags& set(Enum bit, bool on = true) {
    m_bits = on ? (m_bits | static_cast<word>(bit)) : (m_bits & ~static_cast<word>(bit));
    return *this;
  }
  constexpr flags& clear(Enum bit) { return set(bit, false); }

  constexpr flags operator|(flags other) const { return from_word(m_bits | other.m_bits); }
  constexpr flags operator&(flags other) const { return from_word(m_bits & other.m_bits); }
  constexpr flags& operator|=(flags other) {
    m_bits |= other.m_bits;
    return *this;
  }
  constexpr flags& operator&=(flags other) {
    m_bits &= other.m_bits;
    return *this;
  }
  constexpr flags operator~() const { return from_word(static_cast<word>(~m_bits)); }
  constexpr bool operator==(const flags&) const = default;

 private:
  struct raw_tag {};
  constexpr flags(word bits, raw_tag) : m_bits(bits) {}
  word m_bits = 0;
};

// A flag word that one thread rewrites while others read it; each change is one atomic step.
template <typename Enum>
class atomic_flags {
 public:
  atomic_flags() = default;
  atomic_flags(const atomic_flags&) = delete;
  atomic_flags& operator=(const atomic_flags&) = delete;
  atomic_flags& operator=(flags<Enum> value) {
    store(value);
    return *this;
  }
  operator flags<Enum>() const { return load(); }  // NOLINT: reads as the plain word it holds

  flags<Enum> load() const { return flags<Enum>::from_word(m_bits.load(std::memory_order_acquire)); }
  void store(flags<Enum> value) { m_bits.store(value.value(), std::memory_order_release); }
  typename flags<Enum>::word value() const { return load().value(); }
  bool has(Enum bit) const { return load().has(bit); }
  bool has_any(flags<Enum> other) const { return load().has_any(other); }
  atomic_flags& set(Enum bit, bool on = true) {
    auto word = static_cast<typename flags<Enum>::word>(bit);
    if (on) {
      m_bits.fetch_or(word, std::memory_order_acq_rel);
    } else {
      m_bits.fetch_and(static_cast<typename flags<Enum>::word>(~word), std::memory_order_acq_rel);
    }
    return *this;
  }
  atomic_flags& clear(Enum bit) { return set(bit, false); }
  // Clears the bit and answers whether it was set, in one step, so that a bit another thread sets
  // meanwhile is never lost.
  bool take(Enum bit) {
    auto word = static_cast<typename flags<Enum>::word>(bit);
    return (m_bits.fetch_and(static_cast<typename flags<Enum>::word>(~word), std::memory_order_acq_rel) & word) != 0;
  }
  atomic_flags& operator|=(flags<Enum> bits) {
    m_bits.fetch_or(bits.value(), std::memory_order_acq_rel);
    return *this;
  }
  atomic_flags& operator&=(flags<Enum> bits) {
    m_bits.fetch_and(bits.value(), std::memory_order_acq_rel);
    return *this;
  }

 private:
  std::atomic<typename flags<Enum>::word> m_bits{0};
};

// Lets `bit_a | bit_b` of a flag enum make a flag word. An enum opts in with ZYRA_FLAG_ENUM beside
// its declaration, in its own namespace; the operator finds it by argument-dependent lookup.
template <typename Enum>
concept flag_enum = std::is_enum_v<Enum> && requires(Enum e) {
  { zyra_flag_enum(e) } -> std::same_as<std::true_type>;
};

}  // namespace zyra

template <zyra::flag_enum Enum>
constexpr zyra::flags<Enum> operator|(Enum a, Enum b) {
  return zyra::flags<Enum>(a) | zyra::flags<Enum>(b);
}

#define ZYRA_FLAG_ENUM(Enum) \
  [[maybe_unused]] constexpr std::true_type zyra_flag_enum(Enum) { return {}; }

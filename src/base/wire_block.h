// A caller's packed block, read and written field by field at byte offsets, so that neither its
// alignment nor its real size is ever assumed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace zyra {

// A caller's packed block. Fields are copied in and out at their byte offsets; a field that does
// not fit in the block's real size is neither read nor written.
class wire_block {
 public:
  wire_block() = default;
  explicit wire_block(std::span<uint8_t> bytes) : m_bytes(bytes) {}

  bool fits(size_t offset, size_t bytes) const { return offset <= m_bytes.size() && bytes <= m_bytes.size() - offset; }
  template <typename T>
  bool fits(size_t offset) const {
    return fits(offset, sizeof(T));
  }

  // The field at `offset`, or `fallback` when it does not fit.
  template <typename T>
  T get(size_t offset, T fallback = T{}) const {
    static_assert(std::is_trivially_copyable_v<T>);
    if (!fits<T>(offset)) return fallback;
    T value;
    std::memcpy(&value, m_bytes.data() + offset, sizeof(T));
    return value;
  }
  // False when the field does not fit; nothing is written then.
  template <typename T>
  bool put(size_t offset, const T& value) const {
    static_assert(std::is_trivially_copyable_v<T>);
    if (!fits<T>(offset)) return false;
    std::memcpy(m_bytes.data() + offset, &value, sizeof(T));
    return true;
  }

  size_t size() const { return m_bytes.size(); }
  std::span<uint8_t> bytes() const { return m_bytes; }
  std::span<uint8_t> first(size_t bytes) const {
    return m_bytes.first(bytes < m_bytes.size() ? bytes : m_bytes.size());
  }

 private:
  std::span<uint8_t> m_bytes;
};

}  // namespace zyra

// A scratch buffer of bytes that is reused from one request to the next and handed out zeroed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace zyra {

class bytebuf {
 public:
  bytebuf() = default;
  explicit bytebuf(std::size_t size) : m_data(size) {}

  // `size` zeroed bytes, reusing the buffer when it is large enough.
  std::span<std::byte> ensure(std::size_t size) {
    if (m_data.size() < size) m_data.assign(size, std::byte{0});
    std::span<std::byte> bytes(m_data.data(), size);
    std::fill(bytes.begin(), bytes.end(), std::byte{0});
    return bytes;
  }
  void clear() { std::vector<std::byte>().swap(m_data); }

  std::span<std::byte> data() { return m_data; }
  std::size_t size() const { return m_data.size(); }

 private:
  std::vector<std::byte> m_data;
};

}  // namespace zyra

#include "recording/record_disk.h"

namespace zyra {

namespace {

class storage_disk final : public record_disk {
 public:
  explicit storage_disk(platform::record_storage storage) : m_storage(std::move(storage)) {}
  bool write_at(int64_t position, std::span<const std::byte> data) override {
    return m_storage.write_at(position, data);
  }
  std::optional<std::size_t> read_at(int64_t position, std::span<std::byte> data) override {
    return m_storage.read_at(position, data);
  }
  bool allocate(int64_t length) override { return m_storage.allocate(length); }
  bool truncate(int64_t length) override { return m_storage.truncate(length); }
  bool close() override { return m_storage.close(); }
  bool is_unbuffered() const override { return m_storage.is_unbuffered(); }

 private:
  platform::record_storage m_storage;
};

}  // namespace

std::unique_ptr<record_disk> open_record_disk(const record_path& path, platform::storage_options options) {
  platform::record_storage storage;
  bool opened = std::visit([&](const auto& text) { return storage.open(text, options); }, path);
  if (!opened) return nullptr;
  return std::make_unique<storage_disk>(std::move(storage));
}

}  // namespace zyra

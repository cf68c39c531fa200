// The words of an IIDC2 camera. Either its register blocks: the map walks the camera's directory and
// loads every feature it finds, and then each present feature is reloaded and read by its kind, a
// text as the view takes its version texts. Every block read is answered by the input in turn: a
// byte whose low bit set fails the read, else the bytes of the block (short ones as zero); past
// the end every read fails, and every write is taken. Or the footer that ends one of its frames.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "iidc2/common/frame_footers.h"
#include "iidc2/common/version_texts.h"
#include "iidc2/regmap/register_map.h"
#include "iidc2/regmap/register_transport.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

class replying_transport : public zyra::register_transport {
 public:
  explicit replying_transport(zyra::fuzz::fuzz_input& input) : m_input(input) {}

  zyra::result read_block(uint64_t, std::span<uint8_t> buffer, int32_t, uint32_t) override {
    if (m_input.empty() || (m_input.take<uint8_t>() & 1) != 0) return zyra::IIDC2ERR_REGISTERACCESS;
    const std::span<const uint8_t> given = m_input.take_bytes(buffer.size());
    std::fill(std::copy(given.begin(), given.end(), buffer.begin()), buffer.end(), uint8_t{0});
    return ZYRA_OK;
  }
  zyra::result write_block(uint64_t, std::span<const uint8_t>, int32_t, uint32_t) override { return ZYRA_OK; }

 private:
  zyra::fuzz::fuzz_input& m_input;
};

// Versions newest first, as a model lists the ones it was limited at.
constexpr std::array<const char*, 3> k_limitedVersions{"04.30.0000", "04.19", "01.00.0000"};

void read_by_kind(zyra::iidc2regmap& map, zyra::iidc2feature& entry) {
  switch (entry.kind) {
    case zyra::IIDC2KIND_ENUM:
    case zyra::IIDC2KIND_SIZE:
    case zyra::IIDC2KIND_BITFIELD:
      map.get_int(entry);
      break;
    case zyra::IIDC2KIND_NUMERIC:
      map.get_real(entry);
      map.get_numeric_range(entry);
      break;
    case zyra::IIDC2KIND_RECT:
      map.get_rect(entry);
      break;
    case zyra::IIDC2KIND_STRING:
    case zyra::IIDC2KIND_QUADLETS: {
      // The camera's data, with the zero byte that the view keeps after it.
      std::array<uint8_t, zyra::camera_text_buffer_bytes + 1> data{};
      if (!map.read_string(entry, std::span(data).first(zyra::camera_text_buffer_bytes))) break;
      std::array<char, zyra::camera_text_buffer_bytes> text{};
      zyra::copy_camera_text(text, data);
      zyra::choose_limited_version(text.data(), k_limitedVersions);
      break;
    }
    case zyra::IIDC2KIND_ARRAY:
      map.get_array_element(entry, 0);
      map.get_array_range(entry, 1);
      break;
    case zyra::IIDC2KIND_REGIONS:
      map.get_region(entry, 0);
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyra::fuzz::fuzz_input input(data, size);
  const uint8_t choices = input.take<uint8_t>();
  if ((choices & 2) != 0) {
    const std::span<const uint8_t> footer = input.rest();
    zyra::parse_footer(footer, zyra::footer_layout::big_endian);
    zyra::parse_footer(footer, zyra::footer_layout::format3);
    zyra::read_framedata(footer);
    return 0;
  }
  const bool reversedCaps = (choices & 1) != 0;
  replying_transport transport(input);
  zyra::iidc2regmap map(&transport, reversedCaps);
  for (int32_t id = 0; id < zyra::iidc2_feature_count && !input.empty(); ++id) {
    zyra::iidc2feature* entry = map.feature(static_cast<zyra::feature_id>(id));
    if (entry == nullptr || !entry->present()) continue;
    map.reload(*entry, true);
    read_by_kind(map, *entry);
  }
  map.get_image_size_info();
  map.get_image_rect();
  map.get_exposure_time_range();
  map.get_frame_interval_range();
  map.get_image_detector_size();
  return 0;
}

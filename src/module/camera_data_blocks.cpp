// The geometry and serial-settings conversions between host blocks and the view's private blocks.
#include "module/camera_data_blocks.h"

#include <algorithm>
#include <array>

#include "module/legacy_features.h"

namespace zyra {
namespace {

constexpr int32_t k_frameModeD[] = {1, 2};
constexpr int32_t k_frameModeC[] = {1, 2, 3};
constexpr int32_t k_tapModes[] = {0, 1, 2, 4, 0x10000, 0x10001};
constexpr int32_t k_offOn[] = {0, 1};
constexpr int32_t k_parities[] = {0, 1, 2, 3, 4};  // none, odd, even, mark, space
constexpr int32_t k_stopBits[] = {1, 2};

constexpr block_field k_geometryFields[] = {
    {.host_offset = 16, .private_offset = 56, .allowed = k_frameModeD},
    {.host_offset = 20, .private_offset = 52, .allowed = k_frameModeC},
    {.host_offset = 24, .private_offset = 48},  // bits per pixel
    {.host_offset = 28, .private_offset = 16},
    {.host_offset = 32, .private_offset = 20},
    {.host_offset = 36, .private_offset = 24},  // image width
    {.host_offset = 40, .private_offset = 28},  // image height
    {.host_offset = 44, .private_offset = 32},
    {.host_offset = 48, .private_offset = 36},
    {.host_offset = 52, .private_offset = 40, .allowed = k_tapModes},
    {.host_offset = 56, .private_offset = 44, .allowed = k_tapModes},
    {.host_offset = 60, .private_offset = 60, .allowed = k_offOn},
};

constexpr block_field k_serialFields[] = {
    {.host_offset = 16, .private_offset = 16},  // baud rate
    {.host_offset = 20, .private_offset = 20, .allowed = k_parities},
    {.host_offset = 24, .private_offset = 24},  // data bits
    {.host_offset = 28, .private_offset = 28, .allowed = k_stopBits, .outside_as_zero = true},
    {.host_offset = 32, .private_offset = 32},
};

constexpr size_t k_kindOffset = 4;
constexpr size_t k_idOffset = 4;

bool in_set(const block_field& field, int32_t value) {
  return field.allowed.empty() || std::find(field.allowed.begin(), field.allowed.end(), value) != field.allowed.end();
}

void put_header(const private_block_form& form, const wire_block& out) {
  std::fill(out.bytes().begin(), out.bytes().end(), uint8_t{0});
  out.put<int32_t>(0, form.bytes);
  out.put<uint32_t>(k_idOffset, form.id);
  out.put<uint32_t>(ext_mask_offset, form.set_mask);
}

}  // namespace

const private_block_form geometry_block_form{
    .kind = data_kind::geometry, .id = 0xC03081E1, .bytes = 64, .set_mask = 0x3FFF, .fields = k_geometryFields};
const private_block_form serial_settings_form{
    .kind = data_kind::serial_settings, .id = 0xC03081E2, .bytes = 36, .set_mask = 0x1F, .fields = k_serialFields};

result check_host_block(const private_block_form& form, const wire_block& host) {
  if (host.size() < static_cast<size_t>(form.bytes)) return ZYRAERR_INVALIDPARAM;
  if (host.get<int32_t>(k_kindOffset) != static_cast<int32_t>(form.kind)) return ZYRAERR_INVALIDPARAM;
  return ZYRA_OK;
}

result host_to_private(const private_block_form& form, const wire_block& host, std::span<uint8_t> private_block) {
  const wire_block out(private_block.first(std::min(private_block.size(), static_cast<size_t>(form.bytes))));
  put_header(form, out);
  for (const block_field& field : form.fields) {
    int32_t value = host.get<int32_t>(field.host_offset);
    if (!in_set(field, value)) {
      if (!field.outside_as_zero) return ZYRAERR_INVALIDVALUE;
      value = 0;
    }
    out.put(field.private_offset, value);
  }
  return ZYRA_OK;
}

void private_get_header(const private_block_form& form, std::span<uint8_t> private_block) {
  put_header(form, wire_block(private_block.first(std::min(private_block.size(), static_cast<size_t>(form.bytes)))));
}

result private_to_host(const private_block_form& form, std::span<const uint8_t> private_block, const wire_block& host) {
  std::array<uint8_t, 64> copy{};
  std::copy_n(private_block.begin(), std::min(private_block.size(), copy.size()), copy.begin());
  const wire_block in(copy);
  for (const block_field& field : form.fields) {
    const int32_t value = in.get<int32_t>(field.private_offset);
    if (!in_set(field, value)) return ZYRAERR_UNREACH;
    host.put(field.host_offset, value);
  }
  return ZYRA_OK;
}

}  // namespace zyra

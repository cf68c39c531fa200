// The system group of a flat panel: whether the panel is alive (and healthy, by its status
// command), the grabber's primary buffer, and the frame memory of panels that keep frames.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "flatpanel/panel_view.h"
#include "platform/memory.h"
#include "viewcore/property.h"

namespace zyra {

namespace {

constexpr flags<prop_attr> k_state_attributes = prop_attr::readable | prop_attr::not_fixed | prop_attr::is_volatile;
constexpr flags<prop_attr> k_buffer_attributes = prop_attr::readable | prop_attr::writable | prop_attr::not_fixed;
constexpr flags<prop_attr> k_device_setting = prop_attr::readable | prop_attr::writable | prop_attr::needs_device;
constexpr flags<prop_attr> k_volatile = prop_attr::readable | prop_attr::is_volatile;

constexpr int64_t k_buffer_bytes_max = 2000000000;
constexpr int64_t k_bytes_per_mb = 1000000;
constexpr int64_t k_memory_share_divisor = 2000000;  // half the memory, in MB
constexpr int64_t k_mb_floor = 2000;
constexpr int64_t k_mb_unknown_memory = 10000;
constexpr int32_t k_frame_limit_threshold = 100;

// The panel's status bits that mean trouble.
constexpr int32_t k_status_trouble = 0x2 | 0x4 | 0x8;

constexpr uint32_t k_family_byte_shift = 24;

int32_t held_to_int32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

void viewfps::read_frame_memory() {
  m_frameMemory.reset();
  if (!m_sensorInfo || m_sensorInfo->get_memorysize() <= 0) return;
  std::array<int64_t, 4> block{};
  if (m_grabber->getblock_item2002091(block.data()).failed()) return;
  m_frameMemory = frame_memory{.frames = block[0], .baseBytes = block[1], .frameBytes = block[2], .granule = block[3]};
}

// The grabber's family and buffer as this pass sees them.
viewfps::buffer_context viewfps::buffer_context_now() {
  buffer_context context;
  const uint32_t familyByte = m_channelInfo.features >> k_family_byte_shift;
  context.family1 = familyByte == (static_cast<uint32_t>(panel_interface::family_1) >> k_family_byte_shift);
  context.family2 = familyByte == (static_cast<uint32_t>(panel_interface::family_2) >> k_family_byte_shift);
  context.frameLimit = m_channelInfo.buffer_limit;
  context.manyFrames = context.family2 && context.frameLimit > k_frame_limit_threshold;
  if (context.manyFrames) context.frameBytes = acquisition_frame_bytes();
  context.memory = platform::physical_memory();
  return context;
}

// The frame of the acquisition region, for grabbers that count their buffer in frames; 0 when
// the region cannot be worked out.
int64_t viewfps::acquisition_frame_bytes() {
  subarraylimits limits{};
  frameregion full{};
  frameregion region{};
  if (get_binned_subarraylimits(limits, 0, 0).failed() || !calc_binned_regions(limits, full, region)) return 0;
  imageformat format{};
  get_device_pixelformat(format).ignore();  // every field is set even when the depth is unknown
  return imageformat_rowbytes(format, region.width) * int64_t{region.height};
}

result viewfps::update_system_group(const group_changes& changes) {
  read_frame_memory();
  const buffer_context context = buffer_context_now();
  if (!changes.attributes.none()) {
    if (m_opening) publish_system_alive();
    publish_primary_buffer(context);
    if (m_frameMemory) publish_device_buffer();
  }
  if (!changes.values.none()) {
    if (m_opening) read_primary_buffer(context);
    if (m_frameMemory) read_device_buffer();
  }
  return 1;
}

// SYSTEM ALIVE offers ERROR only where the panel reports its status.
void viewfps::publish_system_alive() {
  int32_t state = 0;
  if (m_grabber->get_connection_state(&state).failed()) return;
  zyra_property& alive = property_at(prop_index::system_alive);
  alive.set_attribute(k_state_attributes);
  std::vector<int32_t> states{propvalue::system_alive::offline, propvalue::system_alive::online};
  if (m_sensorInfo && m_sensorInfo->m_commands.m_DGS.is_readable()) states.push_back(propvalue::system_alive::error);
  alive.set_valuelist(states);
  alive.set_default(propvalue::system_alive::online);
}

// The primary buffer's size in bytes, or in MB for the grabbers whose buffer may be larger than
// the bytes property holds.
void viewfps::publish_primary_buffer(const buffer_context& context) {
  zyra_property& total = property_at(prop_index::primary_buffer_totalbytes);
  zyra_property& totalMb = property_at(prop_index::primary_buffer_totalbytes_mb);
  auto offer = [](zyra_property& property, int64_t most) {
    property.set_attribute(k_buffer_attributes);
    property.clear_accessflags();
    property.set_longrange(0, held_to_int32(most), 1);
    property.set_default(0);
  };
  if (context.family1) {
    offer(total, k_buffer_bytes_max);
    int64_t size = 0;
    if (m_grabber->getint64_item1001463(&size).succeeded()) {
      const int64_t most = context.memory
                               ? std::max<int64_t>(k_mb_floor, static_cast<int64_t>(context.memory->total_physical) /
                                                                   k_memory_share_divisor)
                               : k_mb_unknown_memory;
      offer(totalMb, most);
    }
  } else if (context.manyFrames) {
    offer(total, k_buffer_bytes_max);
    int64_t most = context.frameBytes * context.frameLimit / k_bytes_per_mb;
    if (context.memory) {
      most = std::min<int64_t>(most, static_cast<int64_t>(context.memory->total_physical) / k_memory_share_divisor);
    }
    offer(totalMb, most);
  }
  if (!total.is_readable()) return;
  if (context.manyFrames) {
    const int64_t most = std::min<int64_t>(context.frameBytes * context.frameLimit, k_buffer_bytes_max);
    total.set_longrange(0, held_to_int32(most), 1);
  }
  const double mb = m_opening ? totalMb.get_default() : totalMb.get_value();
  total.set_effective(mb == 0);
}

// DEVICE BUFFER MODE and the frame count of a panel that keeps frames in its memory.
void viewfps::publish_device_buffer() {
  zyra_property& mode = property_at(prop_index::device_buffer_mode);
  mode.set_attribute(k_device_setting);
  const std::array<int32_t, 3> modes{propvalue::device_buffer_mode::thru, propvalue::device_buffer_mode::snapshot,
                                     propvalue::device_buffer_mode::snapshotex};
  mode.set_valuelist(modes);
  mode.set_default(propvalue::device_buffer_mode::thru);
  zyra_property& most = property_at(prop_index::device_buffer_frame_count_max);
  most.set_attribute(prop_attr::readable);
  most.set_longrange(1, held_to_int32(m_frameMemory->frames), 1);
  most.set_default(static_cast<double>(held_to_int32(m_frameMemory->frames)));
  property_at(prop_index::transfer_info_frame_count).set_attribute(k_volatile);
}

// The size the grabber's primary buffer has at open: bytes, or MB beyond what bytes hold.
void viewfps::read_primary_buffer(const buffer_context& context) {
  zyra_property& total = property_at(prop_index::primary_buffer_totalbytes);
  zyra_property& totalMb = property_at(prop_index::primary_buffer_totalbytes_mb);
  if (!total.is_readable() && !totalMb.is_readable()) return;
  if (context.family2) {
    total.set_value(0);
    totalMb.set_value(0);
    return;
  }
  int64_t size = 0;
  if (m_grabber->getint64_item1001463(&size).failed()) {
    int32_t small = 0;
    if (m_grabber->get_item1001433(&small).succeeded()) total.set_value(small);
  } else if (size > k_buffer_bytes_max) {
    total.set_value(0);
    totalMb.set_value(static_cast<double>(size / k_bytes_per_mb));
  } else {
    total.set_value(static_cast<double>(size));
    if (totalMb.is_readable()) totalMb.set_value(0);
  }
}

// How many frames of the current size the panel's memory holds, by the memory's frame pitch.
void viewfps::read_device_buffer() {
  if (m_opening) property_at(prop_index::device_buffer_mode).set_value(propvalue::device_buffer_mode::thru);
  // A granule or frame size of 0 gives no pitch: the count keeps what it had.
  const int64_t stored = m_imageFormatCache.transfer_frame_bytes;
  const int64_t granule = m_frameMemory->granule;
  int64_t pitch = m_frameMemory->frameBytes;
  if (m_frameMemory->frameBytes <= stored) pitch = granule > 0 ? granule * ((stored + granule - 1) / granule) : 0;
  if (pitch > 0) {
    const auto room = static_cast<int64_t>(m_sensorInfo->get_memorysize()) - m_frameMemory->baseBytes;
    const int64_t frames = std::min<int64_t>(m_frameMemory->frames, std::max<int64_t>(room / pitch, 0));
    property_at(prop_index::device_buffer_frame_count_max).set_value(static_cast<double>(held_to_int32(frames)));
  }
  update_systemalive(&property_at(prop_index::transfer_info_frame_count)).ignore();  // always succeeds
}

result viewfps::update_systemalive(zyra_property* property) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  if (property == &property_at(prop_index::system_alive)) {
    int32_t state = 0;
    if (m_grabber->get_connection_state(&state).failed()) return 1;
    if (state == propvalue::system_alive::online && m_sensorInfo && m_sensorInfo->m_commands.m_DGS.is_readable()) {
      result status;
      fcmd_long& dgs = m_sensorInfo->m_commands.m_DGS;
      if (m_transport->query_fps_command(status, dgs) && (dgs.get_current() & k_status_trouble) != 0) {
        state = propvalue::system_alive::error;
      }
    }
    property->set_value(state);
    return 1;
  }
  if (property == &property_at(prop_index::transfer_info_frame_count)) {
    const snapshot_counts counts = count_snapshot_frames();
    property->set_value(counts.frames);
    return 1;
  }
  return viewgrab::update_systemalive(property);
}

result viewfps::set_system_property(zyra_property& property, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  const bool family2 = m_channelInfo.features >> k_family_byte_shift ==
                       static_cast<uint32_t>(panel_interface::family_2) >> k_family_byte_shift;
  if (&property == &property_at(prop_index::device_buffer_mode)) {
    property.set_value(value);
    return 1;
  }
  if (&property == &property_at(prop_index::primary_buffer_totalbytes)) {
    if (!family2 && property.is_effective()) ZYRA_TRY(m_grabber->set_item1001433(truncated_int(value)));
    property.set_value(value);
    return 1;
  }
  if (&property == &property_at(prop_index::primary_buffer_totalbytes_mb)) {
    if (!family2) {
      int64_t bytes = int64_t{truncated_int(value)} * k_bytes_per_mb;
      const zyra_property& total = property_at(prop_index::primary_buffer_totalbytes);
      if (bytes == 0 && total.is_readable()) bytes = static_cast<int64_t>(total.get_value());
      ZYRA_TRY(m_grabber->setint64_item1001463(bytes));
    }
    m_changes.raise({}, prop_group::system);
    property.set_value(value);
    return 1;
  }
  return ZYRAERR_NOTIMPLEMENT;
}

}  // namespace zyra

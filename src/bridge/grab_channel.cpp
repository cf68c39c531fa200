// Channel: begin and end, what the channel carries, its texts, geometry and sub-channels.
#include "bridge/grab_object.h"

namespace zyra {

// Opens and closes a channel on the bridge and reads what the channel reports about itself. Calls
// use one of three styles: a result code with data through a pointer, a bool that says whether the
// request succeeded, or a plain number with 0 as the fallback. No channel state is kept here, so
// pairing begin_channel with end_channel is up to the caller.
result grabbase3::begin_channel() { return send_control(GRABREQ_CHANNEL_BEGIN); }

result grabbase3::end_channel(bool forced) {
  return send_control(forced ? GRABREQ_CHANNEL_END_FORCED : GRABREQ_CHANNEL_END);
}

result grabbase3::get_image_size(void* data, int32_t length) {
  // Clearing comes first, so bytes that the bridge does not fill read as zero instead of old
  // content. The buffer's previous content is lost even when the request fails.
  clear_buffer(data, length);
  return get_block(GRABITEM_IMAGE_SIZE, data, length);
}

result grabbase3::get_channel_info(grab_channel_info* info) { return get_cleared_record(GRABITEM_CHANNEL_INFO, info); }

result grabbase3::set_channel_features(int32_t value) { return set_value(GRABITEM_CHANNEL_FEATURES, value); }

// The size is the fixed region_record_bytes, which refine_region_settings uses too, so both
// buffers must be at least that large. The reason for a failure is dropped; the caller sees just
// false.
bool grabbase3::refine_region_limits(void* limits) {
  return get_block(GRABITEM_REGION_LIMITS, limits, region_record_bytes).succeeded();
}

bool grabbase3::refine_region_settings(void* settings) {
  return get_block(GRABITEM_REGION_SETTINGS, settings, region_record_bytes).succeeded();
}

int32_t grabbase3::get_channel_flags() { return value_or(GRABITEM_CHANNEL_FLAGS, 0); }

int32_t grabbase3::is_usedbyother(uint64_t key) {
  // The key goes in and the answer comes back in the same record. The answer is read after success
  // alone, so a failed query counts as "not used".
  grab_used_by_other record{.key = key};
  return get_record(GRABITEM_USED_BY_OTHER, &record).succeeded() ? record.answer : 0;
}

// The text id is itself the item code, so it is passed on without translation.
result grabbase3::get_string(int32_t text_id, char* buffer, int32_t size) { return get_block(text_id, buffer, size); }

result grabbase3::set_camera_kind(int32_t value) { return set_value(GRABITEM_CAMERA_KIND, value); }

int32_t grabbase3::get_camera_kind() { return value_or(GRABITEM_CAMERA_KIND, 0); }

int32_t grabbase3::get_item1000042() { return value_or(GRABITEM_LEADING_CHANNEL, 0); }

int32_t grabbase3::get_camera_present() { return value_or(GRABITEM_CAMERA_PRESENT, 0); }

int32_t grabbase3::get_cable_status() { return value_or(GRABITEM_CABLE_STATUS, 0); }

bool grabbase3::probe_frameeventmode_twice() {
  // A failed request is a non-zero answer too, so a bridge that refuses the probe passes it.
  return probe_frameeventmode(1).code() != 0 || probe_frameeventmode(2).code() != 0;
}

void grabbase3::reserved_op() {}

result grabbase3::probe_frameeventmode([[maybe_unused]] int32_t mode) {
  return get_value(GRABITEM_FRAMEEVENT_MODE, nullptr);
}

result grabbase3::set_frameeventmode(int32_t value) { return set_value(GRABITEM_FRAMEEVENT_MODE, value); }

result grabbase3::get_frameeventmode(int32_t* value) { return get_value(GRABITEM_FRAMEEVENT_MODE, value); }

result grabbase3::get_connection_state(int32_t* value) { return get_value(GRABITEM_CONNECTION_STATE, value); }

result grabbase3::query_connection_state(int32_t* value) { return get_value(GRABITEM_CONNECTION_STATE, value); }

int32_t grabbase3::get_item1001222() { return value_or(GRABITEM_SUBCHANNEL_COUNT, 0); }

void* grabbase3::request_1c40(int32_t index) {
  // The block serves both ways: the index goes in, and after a successful send the pointer is read
  // from the same block. A failure gives null.
  auto block = request_block<grab_indexed_pointer>(GRABREQ_1C40);
  block.index = index;
  return send(&block).succeeded() ? block.pointer : nullptr;
}

result grabbase3::prepare_close(int32_t options) {
  // One bit of the options decides the argument. Options without prepare_close_extended, 0 for
  // instance, send GRAB_CLOSE_PLAIN, and other bits are not looked at.
  return send_control(GRABREQ_PREPARE_CLOSE,
                      (options & prepare_close_extended) ? GRAB_CLOSE_EXTENDED : GRAB_CLOSE_PLAIN);
}

// Needs a buffer of at least 16 bytes, since the length is fixed here and not passed by the
// caller.
bool grabbase3::getblock_item2002042(void* data) {
  return get_block(GRABITEM_DEVICEBUFFER_LAYOUT, data, 16).succeeded();
}

}  // namespace zyra

// The typed requests that every operation of the grab object is made of, and the bridge that sends
// them to a library's channel.
#include "bridge/grab_object.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace zyra {

namespace {

// Every live bridge, so that a pointer from enumeration or pairing can be checked before use.
struct bridge_list {
  std::mutex lock;
  std::vector<const grabbase3*> bridges;
};

// Never destroyed: bridges are still released by the module's own static objects when the library
// unloads or the process exits, and those may be destroyed after a list created later than them.
// It lives in the library's own storage and gives its entries' memory back once the last bridge
// has gone, so that an unloaded library leaves nothing allocated behind.
bridge_list& live_bridges() {
  alignas(bridge_list) static std::byte storage[sizeof(bridge_list)];
  static bridge_list* const list = new (storage) bridge_list;
  return *list;
}

}  // namespace

// ---- Typed requests ------------------------------------------------------------------------------

result grabbase3::send_control(int32_t code) {
  grab_header block{.size = sizeof(grab_header), .code = code};
  return send(&block);
}

result grabbase3::send_control(int32_t code, int32_t argument) {
  auto block = request_block<grab_control_arg>(code);
  block.argument = argument;
  return send(&block);
}

result grabbase3::send_value(int32_t code, int32_t item, int32_t value) {
  auto block = request_block<grab_value>(code);
  block.item = item;
  block.value = value;
  return send(&block);
}

result grabbase3::execute(int32_t item) {
  auto block = request_block<grab_execute>(GRABREQ_EXECUTE);
  block.item = item;
  return send(&block);
}

namespace {

// The value forms differ only in the block and the width of the value.
template <typename Block, typename Value>
result send_item_value(grabbase3& bridge, Block block, int32_t item, Value value) {
  block.item = item;
  block.value = value;
  return bridge.call_grabproc(&block);
}

template <typename Block, typename Value>
result read_item_value(grabbase3& bridge, Block block, int32_t item, Value* value) {
  block.item = item;
  const result sent = bridge.call_grabproc(&block);
  if (sent.succeeded() && value != nullptr) *value = block.value;
  return sent;
}

}  // namespace

result grabbase3::get_value(int32_t item, int32_t* value) {
  return read_item_value(*this, request_block<grab_value>(GRABREQ_GETVALUE), item, value);
}

int32_t grabbase3::value_or(int32_t item, int32_t fallback) {
  int32_t value = fallback;
  return get_value(item, &value).succeeded() ? value : fallback;
}

int32_t grabbase3::exchange_value(int32_t item, int32_t value) {
  auto block = request_block<grab_value>(GRABREQ_SETVALUE);
  block.item = item;
  block.value = value;
  return send(&block).succeeded() ? block.value : value;
}

result grabbase3::set_real(int32_t item, double value) {
  return send_item_value(*this, request_block<grab_real>(GRABREQ_SETREAL), item, value);
}

result grabbase3::get_real(int32_t item, double* value) {
  return read_item_value(*this, request_block<grab_real>(GRABREQ_GETREAL), item, value);
}

result grabbase3::set_int64(int32_t item, int64_t value) {
  return send_item_value(*this, request_block<grab_int64>(GRABREQ_SETINT64), item, value);
}

result grabbase3::get_int64(int32_t item, int64_t* value) {
  return read_item_value(*this, request_block<grab_int64>(GRABREQ_GETINT64), item, value);
}

result grabbase3::set_block(int32_t item, const void* data, int32_t length) {
  // The library only reads a set's buffer; the block has one pointer field for every form.
  return exchange_block_as(GRABREQ_SETBLOCK, item, const_cast<void*>(data), length);
}

result grabbase3::get_block(int32_t item, void* data, int32_t length) {
  return exchange_block_as(GRABREQ_GETBLOCK, item, data, length);
}

result grabbase3::exchange_block(int32_t item, void* data, int32_t length) {
  return exchange_block_as(GRABREQ_EXCHANGEBLOCK, item, data, length);
}

result grabbase3::exchange_block_as(int32_t code, int32_t item, void* data, int32_t length) {
  auto block = request_block<grab_block>(code);
  block.item = item;
  block.data = data;
  block.length = length;
  return send(&block);
}

// ---- Shared pieces of the named operations -------------------------------------------------------

grabbase3::region_words grabbase3::words_of(const frameregion& region) {
  region_words words{};
  std::memcpy(words.data(), &region, sizeof words);
  return words;
}

grab_alloc_buffers grabbase3::alloc_request(const frameregion& region, int32_t frames, void* context) {
  auto block = request_block<grab_alloc_buffers>(GRABREQ_ALLOC_BUFFERS);
  const region_words words = place_region(region, block);
  std::copy_n(words.begin() + 15, 2, block.region15_16);
  block.frame_count = frames;
  block.context = context;
  return block;
}

grab_copy_frame grabbase3::copy_request(int32_t code, void* destination, const frame_copy_window& window,
                                        const imageformat& format) {
  auto block = request_block<grab_copy_frame>(code);
  block.destination = destination;
  block.geometry[0] = window.row_bytes;
  block.geometry[1] = window.frame;
  block.geometry[2] = window.x;
  block.geometry[3] = window.y;
  block.geometry[4] = window.width;
  block.geometry[5] = window.height;
  block.format_flags = static_cast<int32_t>(format.flags & imageformat_copied_flags);
  block.format_code = static_cast<int32_t>(format.code);
  block.format_value8 = format.grabber_value;
  block.format_value12 = format.short_value_a;
  block.format_value14 = format.short_value_b;
  block.format_value16 = format.kept_value;
  return block;
}

result grabbase3::send_framerange_lock(int64_t lock, int64_t first, int64_t second) {
  auto block = request_block<grab_framerange_lock>(GRABREQ_FRAMERANGE_LOCK);
  block.lock = lock;
  block.first = first;
  block.second = second;
  return send(&block);
}

result grabbase3::send_frame_lock(int32_t code, int32_t frame, void** pointer, int32_t* row_bytes) {
  auto block = request_block<grab_lock_frame>(code);
  block.frame = frame;
  const result sent = send(&block);
  if (sent.failed()) return sent;
  store(pointer, block.pointer);
  store(row_bytes, block.row_bytes);
  return sent;
}

void grabbase3::clear_buffer(void* data, int32_t length) {
  if (data != nullptr && length > 0) std::memset(data, 0, static_cast<size_t>(length));
}

int32_t grabbase3::own_size(const void* record) {
  // Feature records begin with their own size; the request carries it as its length.
  int32_t size = 0;
  if (record != nullptr) std::memcpy(&size, record, sizeof size);
  return size;
}

std::optional<int32_t> grabbase3::named_param_request(int32_t operation) {
  switch (operation & GRABPARAM_CLASS_MASK) {
    case GRABPARAM_CLASS_1:
      return GRABREQ_NAMEDPARAM_1;
    case GRABPARAM_CLASS_2:
      return GRABREQ_NAMEDPARAM_2;
    case GRABPARAM_CLASS_3:
      return GRABREQ_NAMEDPARAM_3;
    default:
      return std::nullopt;
  }
}

// The record goes out zeroed and comes back with three doubles; the result is the library's.
result grabbase3::get_three_doubles(int32_t item, double* a, double* b, double* c) {
  std::array<double, 3> record{};
  const result sent = get_record(item, &record);
  if (sent.failed()) return sent;
  store(a, record[0]);
  store(b, record[1]);
  store(c, record[2]);
  return sent;
}

result grabbase3::get_indexed_double(int32_t item, int32_t index, double* value) {
  grab_feature_value record{.index = index};
  ZYRA_TRY(get_record(item, &record));
  store(value, record.value);
  return ZYRA_OK;
}

result grabbase3::set_indexed_double(int32_t item, int32_t index, double value) {
  grab_feature_value record{.index = index, .value = value};
  return set_record(item, &record);
}

result grabbase3::get_feature_attr(int32_t item, int32_t index, int32_t* flags, double* a, double* b, double* c,
                                   double* d) {
  grab_feature_attr record{.index = index};
  ZYRA_TRY(get_record(item, &record));
  store(flags, record.flags);
  store(a, record.values[0]);
  store(b, record.values[1]);
  store(c, record.values[2]);
  store(d, record.values[3]);
  return ZYRA_OK;
}

result grabbase3::get_six_values(int32_t item, int32_t argument, std::array<int32_t, 6>* values) {
  std::array<int32_t, 7> record{argument};
  ZYRA_TRY(get_record(item, &record));
  if (values != nullptr) std::copy_n(record.begin() + 1, values->size(), values->begin());
  return ZYRA_OK;
}

result grabbase3::get_four_values(int32_t item, std::array<int32_t, 4>* values) {
  std::array<int32_t, 4> record{};
  ZYRA_TRY(get_record(item, &record));
  store(values, record);
  return ZYRA_OK;
}

result grabbase3::set_four_values(int32_t item, int32_t a, int32_t b, int32_t c, int32_t d) {
  std::array<int32_t, 4> record{a, b, c, d};
  return one_or_failure(set_record(item, &record));
}

// ---- The bridge ----------------------------------------------------------------------------------

grabbridge::grabbridge(grabproc_fn entry, int32_t subchannel, uint64_t handle)
    : m_entry(entry), m_handle(handle), m_subchannel(subchannel) {
  bridge_list& list = live_bridges();
  std::lock_guard guard(list.lock);
  list.bridges.push_back(this);
}

grabbridge::~grabbridge() {
  bridge_list& list = live_bridges();
  std::lock_guard guard(list.lock);
  std::erase(list.bridges, this);
  if (list.bridges.empty()) std::vector<const grabbase3*>().swap(list.bridges);
}

bool grabbridge::is_live(const grabbase3* bridge) {
  bridge_list& list = live_bridges();
  std::lock_guard guard(list.lock);
  return bridge != nullptr && std::ranges::find(list.bridges, bridge) != list.bridges.end();
}

result grabbridge::call_grabproc(void* block) { return m_entry(m_handle, block); }

namespace {

grab_open_subchannel subchannel_request(int32_t option, int32_t index) {
  auto block = grab_request<grab_open_subchannel>(GRABREQ_OPEN_SUBCHANNEL);
  block.index = index;
  block.option = option;
  return block;
}

}  // namespace

std::unique_ptr<grabbase3> grabbridge::open_subchannel(int32_t option, int32_t index) {
  grab_open_subchannel block = subchannel_request(option, index);
  if (send(&block).failed()) return nullptr;
  return std::make_unique<grabbridge>(m_entry, index, block.handle);
}

bool grabbridge::matches_channel(const grabbase3* other, int32_t option) {
  if (!is_live(other)) return false;
  // The other bridge is live and, being in the list, is a grabbridge.
  const auto* partner = static_cast<const grabbridge*>(other);
  grab_open_subchannel block = subchannel_request(option, m_subchannel);
  if (result{partner->m_entry(partner->m_handle, &block)}.failed()) return false;
  return block.handle == m_handle;
}

}  // namespace zyra

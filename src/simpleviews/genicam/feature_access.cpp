#include "simpleviews/genicam/feature_access.h"

#include <algorithm>
#include <cstring>

#include "bridge/grab_object.h"

namespace zyra {
namespace {

using namespace feature_record;

// The bridge's enumeration list: {first entry; count}, entries laid out like a type-10 description.
constexpr std::size_t enum_list_at = limit1_at;
constexpr std::size_t enum_entry_bytes = 284;
constexpr std::size_t entry_display_at = description_at;
constexpr std::size_t description_access_at = answer_word1_at;

// A request record on the caller's stack: zeroed, sized, typed and named.
class record {
 public:
  record(int32_t size, feature_type type, std::size_t type_field, const char* name) {
    store(size_at, static_cast<uint32_t>(size));
    store(type_field, static_cast<int32_t>(type));
    put_text(name_at, name, text_bytes);
  }

  template <typename T>
  void store(std::size_t at, T value) {
    std::memcpy(m_bytes + at, &value, sizeof value);
  }
  template <typename T>
  T load(std::size_t at) const {
    T value{};
    std::memcpy(&value, m_bytes + at, sizeof value);
    return value;
  }
  // A bounded copy that always leaves the field terminated.
  void put_text(std::size_t at, const char* text, std::size_t field) {
    if (text == nullptr) return;
    const std::size_t length = strnlen(text, field - 1);
    std::memcpy(m_bytes + at, text, length);
  }
  // The field's text, cut to the caller's 64 bytes; an empty text zeroes them.
  void take_text(std::size_t at, feature_text& text) const {
    text.fill(0);
    const char* field = reinterpret_cast<const char*>(m_bytes + at);
    std::memcpy(text.data(), field, strnlen(field, text.size() - 1));
  }
  void* data() { return m_bytes; }

 private:
  alignas(8) uint8_t m_bytes[feature_request::max_bytes] = {};
};

record value_record(feature_type type, const char* name) {
  return record(feature_value_record_size(type), type, type_at, name);
}

bool read(grabbase3& grabber, record& request) { return grabber.get_genicam_feature_value(request.data()).succeeded(); }
bool write(grabbase3& grabber, record& request) {
  return grabber.set_genicam_feature_value(request.data()).succeeded();
}

std::string bounded_string(const uint8_t* field, std::size_t bytes) {
  const char* text = reinterpret_cast<const char*>(field);
  return {text, strnlen(text, bytes - 1)};
}

// Copies the entries while the bridge's list is valid. A null list or a count below 1 is empty.
std::vector<enum_entry> copy_entries(const record& answer) {
  const auto* list = answer.load<const uint8_t*>(enum_list_at);
  if (list == nullptr) return {};
  const uint8_t* first = nullptr;
  int32_t count = 0;
  std::memcpy(&first, list, sizeof first);
  std::memcpy(&count, list + sizeof first, sizeof count);
  if (first == nullptr || count < 1) return {};
  std::vector<enum_entry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* entry = first + static_cast<std::size_t>(i) * enum_entry_bytes;
    entries.push_back({.name = bounded_string(entry + name_at, text_bytes),
                       .display = bounded_string(entry + entry_display_at, text_bytes)});
  }
  return entries;
}

}  // namespace

void set_text(feature_text& to, std::string_view from) {
  to.fill(0);
  std::memcpy(to.data(), from.data(), std::min(from.size(), to.size() - 1));
}

bool feature_description::has_entry(std::string_view name) const {
  return std::any_of(entries.begin(), entries.end(), [name](const enum_entry& entry) { return entry.name == name; });
}

bool genicam_get_int(grabbase3& grabber, const char* name, int64_t& value) {
  record request = value_record(feature_type::integer, name);
  if (!read(grabber, request)) return false;
  value = request.load<int64_t>(value_at);
  return true;
}

bool genicam_set_int(grabbase3& grabber, const char* name, int64_t value) {
  record request = value_record(feature_type::integer, name);
  request.store(value_at, value);
  return write(grabber, request);
}

bool genicam_get_float(grabbase3& grabber, const char* name, float& value) {
  record request = value_record(feature_type::floating, name);
  if (!read(grabber, request)) return false;
  value = static_cast<float>(request.load<double>(value_at));
  return true;
}

bool genicam_set_float(grabbase3& grabber, const char* name, float value) {
  record request = value_record(feature_type::floating, name);
  request.store(value_at, static_cast<double>(value));
  return write(grabber, request);
}

bool genicam_get_bool(grabbase3& grabber, const char* name, bool& value) {
  record request = value_record(feature_type::boolean, name);
  if (!read(grabber, request)) return false;
  value = request.load<uint8_t>(value_at) != 0;
  return true;
}

bool genicam_set_bool(grabbase3& grabber, const char* name, bool value) {
  record request = value_record(feature_type::boolean, name);
  request.store(value_at, static_cast<uint8_t>(value ? 1 : 0));
  return write(grabber, request);
}

bool genicam_get_string(grabbase3& grabber, const char* name, feature_text& text) {
  record request = value_record(feature_type::string, name);
  if (!read(grabber, request)) return false;
  request.take_text(value_at, text);
  return true;
}

bool genicam_get_enum(grabbase3& grabber, const char* name, int64_t& value, feature_text& text) {
  record request = value_record(feature_type::enumeration, name);
  request.store(enum_form_at, static_cast<int32_t>(enum_form::value_and_text));
  if (!read(grabber, request)) return false;
  const auto form = static_cast<enum_form>(request.load<int32_t>(enum_form_at));
  if (form == enum_form::value_and_text || form == enum_form::value_only) value = request.load<int64_t>(enum_value_at);
  if (form == enum_form::value_and_text || form == enum_form::text_only) request.take_text(enum_text_at, text);
  return true;
}

bool genicam_get_enum(grabbase3& grabber, const char* name, feature_text& text) {
  int64_t unused = 0;
  return genicam_get_enum(grabber, name, unused, text);
}

bool genicam_set_enum(grabbase3& grabber, const char* name, const char* entry) {
  record request = value_record(feature_type::enumeration, name);
  request.store(enum_form_at, static_cast<int32_t>(enum_form::text_only));
  request.put_text(enum_text_at, entry, text_bytes);
  return write(grabber, request);
}

bool genicam_execute(grabbase3& grabber, const char* name) {
  record request = value_record(feature_type::command, name);
  return write(grabber, request);
}

bool genicam_feature_info(grabbase3& grabber, const char* name, feature_type type, feature_description& description) {
  const int32_t size = feature_description_record_size(type);
  if (size == 0) return false;
  record request(size, type, description_type_at, name);
  const result answer = grabber.get_genicam_feature_info(request.data());
  if (answer.failed()) return false;
  const auto access = static_cast<feature_mode>(request.load<int32_t>(description_access_at));
  if (access == feature_mode::absent) return false;
  description = {};
  description.answer = answer.code();
  description.type = static_cast<feature_type>(request.load<int32_t>(description_type_at));
  description.access = access;
  description.bridgeWord = request.load<int32_t>(answer_word2_at);
  if (type == feature_type::enumeration) description.entries = copy_entries(request);
  if (type == feature_type::integer) {
    description.intMin = request.load<int64_t>(limit1_at);
    description.intMax = request.load<int64_t>(limit2_at);
    description.intIncrement = request.load<int64_t>(limit3_at);
  }
  if (type == feature_type::floating) {
    description.floatMin = request.load<double>(limit1_at);
    description.floatMax = request.load<double>(limit2_at);
    description.floatIncrement = request.load<double>(limit3_at);
  }
  if (type == feature_type::integer || type == feature_type::floating)
    request.take_text(unit_text_at, description.unit);
  return true;
}

bool genicam_has_enum_entry(grabbase3& grabber, const char* feature, const char* entry) {
  feature_description description;
  return genicam_feature_info(grabber, feature, feature_type::enumeration, description) && description.has_entry(entry);
}

}  // namespace zyra

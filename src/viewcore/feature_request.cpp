// Named device features: the request records the view builds for the grab object from the
// host's records, and the answers it copies back.
#include "viewcore/grab_data_blocks.h"

#include <algorithm>
#include <cstring>

namespace zyra {

namespace {
template <typename T>
T load_at(std::span<const uint8_t> bytes, std::size_t at) {
  T value{};
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}
}  // namespace

int32_t feature_value_record_size(feature_type type) {
  switch (type) {
    case feature_type::integer:
    case feature_type::floating:
      return 148;
    case feature_type::boolean:
      return 144;
    case feature_type::command:
      return 140;
    case feature_type::string:
      return 268;
    case feature_type::enumeration:
      return 280;
    default:
      return 0;
  }
}

int32_t feature_description_record_size(feature_type type) {
  switch (type) {
    case feature_type::unknown:
    case feature_type::boolean:
    case feature_type::command:
      return 276;
    case feature_type::integer:
    case feature_type::floating:
      return 376;
    case feature_type::string:
    case feature_type::enumeration:
      return 284;
    default:
      return 0;
  }
}

std::span<uint8_t> feature_record_span(uint8_t* record) {
  if (record == nullptr) return {};
  uint32_t size = 0;
  std::memcpy(&size, record, sizeof size);
  return {record, size};
}

bool has_feature_name(std::span<const uint8_t> record) {
  return record.size() > feature_record::name_at && record[feature_record::name_at] != 0;
}

void feature_request::start(std::span<const uint8_t> caller, int32_t size, std::size_t type_at) {
  std::fill(std::begin(m_bytes), std::end(m_bytes), uint8_t{0});
  m_size = size;
  std::memcpy(m_bytes + feature_record::size_at, &size, sizeof size);
  // A bounded copy: a name without its terminator is cut and terminated here.
  std::memcpy(m_bytes + feature_record::name_at, caller.data() + feature_record::name_at,
              feature_record::text_bytes - 1);
  const auto type = static_cast<int32_t>(m_type);
  std::memcpy(m_bytes + type_at, &type, sizeof type);
}

bool feature_request::build_value(std::span<const uint8_t> caller, bool with_value) {
  using namespace feature_record;
  if (caller.size() < value_at) return false;
  m_type = static_cast<feature_type>(load_at<int32_t>(caller, type_at));
  const int32_t size = feature_value_record_size(m_type);
  if (size == 0 || caller.size() < static_cast<std::size_t>(size)) return false;
  start(caller, size, type_at);
  auto copy_in = [&](std::size_t at, std::size_t bytes) { std::memcpy(m_bytes + at, caller.data() + at, bytes); };
  auto copy_text_in = [&](std::size_t at) { copy_in(at, text_bytes - 1); };
  if (m_type == feature_type::enumeration) {
    copy_in(enum_form_at, sizeof(int32_t));
    if (!with_value) return true;
    const auto form = static_cast<enum_form>(load_at<int32_t>(caller, enum_form_at));
    if (form == enum_form::value_and_text || form == enum_form::value_only) copy_in(enum_value_at, sizeof(int64_t));
    if (form == enum_form::value_and_text || form == enum_form::text_only) copy_text_in(enum_text_at);
    return true;
  }
  if (!with_value) return true;
  switch (m_type) {
    case feature_type::integer:
    case feature_type::floating:
      copy_in(value_at, sizeof(int64_t));
      break;
    case feature_type::boolean:
      copy_in(value_at, 1);
      break;
    case feature_type::string:
      copy_text_in(value_at);
      break;
    default:
      break;  // a command carries no value
  }
  return true;
}

bool feature_request::build_description(std::span<const uint8_t> caller) {
  using namespace feature_record;
  if (caller.size() < description_type_at + sizeof(int32_t)) return false;
  m_type = static_cast<feature_type>(load_at<int32_t>(caller, description_type_at));
  const int32_t size = feature_description_record_size(m_type);
  if (size == 0 || caller.size() < static_cast<std::size_t>(size)) return false;
  start(caller, size, description_type_at);
  return true;
}

void feature_request::copy_back(std::span<uint8_t> caller, std::size_t at, std::size_t bytes) const {
  std::memcpy(caller.data() + at, m_bytes + at, bytes);
}

// The grab object's text, terminated within its field; an empty text clears the caller's field.
void feature_request::copy_text_back(std::span<uint8_t> caller, std::size_t at, std::size_t bytes) const {
  uint8_t* field = caller.data() + at;
  if (m_bytes[at] == 0) {
    std::fill_n(field, bytes, uint8_t{0});
    return;
  }
  std::memcpy(field, m_bytes + at, bytes - 1);
  field[bytes - 1] = 0;
}

void feature_request::return_value(std::span<uint8_t> caller) const {
  using namespace feature_record;
  switch (m_type) {
    case feature_type::integer:
    case feature_type::floating:
      copy_back(caller, value_at, sizeof(int64_t));
      break;
    case feature_type::boolean:
      copy_back(caller, value_at, 1);
      break;
    case feature_type::string:
      copy_text_back(caller, value_at, text_bytes);
      break;
    case feature_type::enumeration: {
      // The caller's form word chooses what comes back.
      const auto form = static_cast<enum_form>(load_at<int32_t>(caller, enum_form_at));
      if (form == enum_form::value_and_text || form == enum_form::value_only)
        copy_back(caller, enum_value_at, sizeof(int64_t));
      if (form == enum_form::value_and_text || form == enum_form::text_only)
        copy_text_back(caller, enum_text_at, text_bytes);
      break;
    }
    default:
      break;
  }
}

void feature_request::return_description(std::span<uint8_t> caller) const {
  using namespace feature_record;
  if (m_type == feature_type::unknown) copy_back(caller, description_type_at, sizeof(int32_t));
  copy_back(caller, answer_word1_at, sizeof(int32_t));
  copy_back(caller, answer_word2_at, sizeof(int32_t));
  copy_text_back(caller, description_at, text_bytes);
  switch (m_type) {
    case feature_type::string:
    case feature_type::enumeration:
      copy_back(caller, limit1_at, sizeof(int64_t));
      break;
    case feature_type::integer:
    case feature_type::floating:
      copy_back(caller, limit1_at, sizeof(int64_t));
      copy_back(caller, limit2_at, sizeof(int64_t));
      copy_back(caller, word292_at, sizeof(int32_t));
      copy_back(caller, limit3_at, sizeof(int64_t));
      copy_back(caller, limit4_at, sizeof(int64_t));
      copy_text_back(caller, unit_text_at, short_text_bytes);
      break;
    default:
      break;
  }
}

}  // namespace zyra

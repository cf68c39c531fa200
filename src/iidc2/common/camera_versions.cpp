/*
 * Fetches version texts from the camera and compares them with what the module and the view
 * support. Both checks get their text through read_camera_text, and a text that cannot be fetched
 * ends the check with ZYRA_OK. The limited-version check also writes: it picks a version, sends
 * it, reads it back, and loads the features again only when the camera now reports the chosen one.
 */
#include "iidc2/common/camera_versions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <variant>

#include "iidc2/common/version_texts.h"
#include "viewcore/view_base.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

bool is_readable_text(const iidc2feature* entry) {
  if (entry == nullptr || !entry->present() || !entry->has(inquiry_bit::readable)) return false;
  if (entry->kind != IIDC2KIND_STRING) return false;
  const chain_cache& chain = std::get<chain_cache>(entry->cache);
  // An address of 0 counts as no data area. The length limit leaves one zeroed byte spare in the
  // reader's buffer, so a text of full length still ends in a zero.
  return chain.dataAddress != 0 && chain.length <= camera_text_buffer_bytes;
}

using camera_text = std::array<char, camera_text_buffer_bytes + 1>;

}  // namespace

bool read_camera_text(iidc2regmap& regmap, grabbase3& grabber, feature_id id, std::span<char> text) {
  const iidc2feature* entry = regmap.feature(id);
  if (!is_readable_text(entry)) return false;
  const chain_cache& chain = std::get<chain_cache>(entry->cache);
  std::array<uint8_t, camera_text_buffer_bytes + 1> buffer{};
  // A text of length 0 needs no transfer and is handed on as empty, with success.
  if (chain.length > 0) {
    const result read =
        grabber.read_register_block(chain.dataAddress, buffer.data(), static_cast<int32_t>(chain.length), no_timeout,
                                    static_cast<int32_t>(IIDC2_STRING_TRANSFER));
    if (read.failed()) {
      regmap.m_lastError = map_read_error(read.code());
      return false;
    }
  }
  copy_camera_text(text, buffer);
  return true;
}

result check_required_version(iidc2regmap& regmap, grabbase3& grabber, viewbase& view) {
  camera_text text{};
  if (!read_camera_text(regmap, grabber, feature_id::minimum_zyra_version, text)) return ZYRA_OK;
  const std::string_view required{text.data()};
  if (required == no_required_version) return ZYRA_OK;
  if (!view.is_moduleversion_atleast(parse_required_version(required))) return ZYRAERR_RUNTIMEVERSION;
  return ZYRA_OK;
}

result apply_limited_version(const limited_version_check& check) {
  camera_text current{};
  if (!read_camera_text(check.regmap, check.grabber, feature_id::device_limited_version, current)) return ZYRA_OK;
  if (check.newestFirst.empty()) return ZYRA_OK;
  if (check.digitVersionsOnly &&
      (check.cameraVersion.empty() || std::isdigit(static_cast<unsigned char>(check.cameraVersion.front())) == 0)) {
    return ZYRA_OK;
  }
  const char* chosen = choose_limited_version(check.cameraVersion, check.newestFirst);
  if (chosen == nullptr) return ZYRA_OK;
  if (text_begins_with(current.data(), chosen)) return ZYRA_OK;
  std::array<uint8_t, iidc2regmap::limited_version_bytes> block{};
  const std::string_view wanted{chosen};
  std::copy_n(wanted.begin(), std::min(wanted.size(), block.size()), block.begin());
  // The entry can be dereferenced unchecked because read_camera_text succeeded above, which it
  // does only for a feature that exists.
  iidc2feature* writable = check.regmap.feature(feature_id::device_limited_version);
  if (!check.regmap.write_string(*writable, block)) return ZYRAERR_CAMERAWRITEFAIL;
  // Starts out zeroed, so a failed read-back leaves an empty text for the comparison below.
  camera_text taken{};
  read_camera_text(check.regmap, check.grabber, feature_id::device_limited_version, taken);
  if (!text_begins_with(taken.data(), wanted)) return ZYRAERR_FIRMWARELEVEL;
  check.regmap.load_all_features();
  return ZYRA_OK;
}

}  // namespace zyra

/*
 * Publishes the two buffer properties and answers writes to them, accepting a new value for the
 * count alone.
 */
#include "iidc2/common/aux_data_buffers.h"

#include "iidc2/common/attribute_words.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr int32_t k_auxBuffersMin = 4;
constexpr int32_t k_auxBuffersMax = 32;
constexpr int32_t k_auxBufferBytes = 0x20000;

}  // namespace

void publish_auxdatabuffers(zyra_property& count, zyra_property& size) {
  count.set_attribute(iidc2_attr::read_write);
  count.set_longrange(k_auxBuffersMin, k_auxBuffersMax, 1);
  count.clear_accessflags();
  size.set_attribute(iidc2_attr::readable);
  // Equal ends and a step of 0 leave 131072 as the one value in the range.
  size.set_longrange(k_auxBufferBytes, k_auxBufferBytes, 0);
  size.clear_accessflags();
}

// The count is the host's own: it sizes the buffer set and reaches no camera register.
result set_auxdatabuffer(zyra_property& property, const zyra_property& count, const zyra_property& size, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  // The property is recognised by its address, not its content, so callers must pass the very
  // objects they hold as count and size, never copies.
  if (&property == &count) {
    property.set_value(value, 0, true);
    return ZYRA_OK;
  }
  if (&property == &size) return ZYRAERR_NOTIMPLEMENT;
  return ZYRAERR_INVALIDPROPERTY;
}

}  // namespace zyra

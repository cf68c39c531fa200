#include "iidc2/regmap/register_transport.h"

#include "bridge/grab_object.h"
#include "zyra/errors.h"

namespace zyra {

result grab_register_transport::read_block(uint64_t address, std::span<uint8_t> buffer, int32_t timeoutMs,
                                           uint32_t transfer) {
  return m_grabber.read_register_block(address, buffer.data(), static_cast<int32_t>(buffer.size()), timeoutMs,
                                       static_cast<int32_t>(transfer));
}

result grab_register_transport::write_block(uint64_t address, std::span<const uint8_t> data, int32_t timeoutMs,
                                            uint32_t transfer) {
  return m_grabber.write_register_block(address, data.data(), static_cast<int32_t>(data.size()), timeoutMs,
                                        static_cast<int32_t>(transfer));
}

namespace {

// The camera's own read, write and access failures pass through; an unknown address is a failed
// transfer of the kind that was tried; anything else the map cannot tell apart.
int32_t map_transfer_error(int32_t transportCode, int32_t unknownAddressCode) {
  switch (transportCode) {
    case ZYRAERR_INVALIDADDRESS:
      return unknownAddressCode;
    case ZYRAERR_CAMERAREADFAIL:
    case ZYRAERR_CAMERAWRITEFAIL:
    case IIDC2ERR_REGISTERACCESS:
      return transportCode;
    default:
      return ZYRAERR_NOTIMPLEMENT;
  }
}

}  // namespace

int32_t map_read_error(int32_t transportCode) { return map_transfer_error(transportCode, ZYRAERR_CAMERAREADFAIL); }

int32_t map_write_error(int32_t transportCode) { return map_transfer_error(transportCode, ZYRAERR_CAMERAWRITEFAIL); }

}  // namespace zyra

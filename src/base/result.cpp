#include "base/result.h"

namespace zyra {
static_assert(result(ZYRAERR_NOTSUPPORT).failed() && result(ZYRA_OK).succeeded());
}  // namespace zyra

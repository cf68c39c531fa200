#include "viewcore/toolkit/command_retry.h"

namespace zyra {

bool is_transient_transport_error(result code) {
  return code.code() == ZYRAERR_CAMERAREADFAIL || code.code() == ZYRAERR_CAMERAWRITEFAIL;
}

result command_retry(const retry_rule& rule, const std::function<result()>& exchange,
                     const std::function<result()>& check) {
  result last = ZYRAERR_INVALIDPARAM;
  for (int32_t attempt = 0; attempt < rule.attempts; ++attempt) {
    const result sent = exchange();
    if (sent.failed()) {
      last = sent;
      if (is_transient_transport_error(sent)) {
        const bool last_attempt = attempt + 1 == rule.attempts;
        if (rule.pause && (rule.pausesAfterLast || !last_attempt)) rule.pause(retry_rule::k_transient_pause_ms);
        continue;
      }
      if (rule.otherErrors == other_transport_error::ends_loop) return sent;
      continue;
    }
    const result judged = check();
    if (judged.succeeded()) return judged;
    last = judged;
  }
  return last;
}

}  // namespace zyra

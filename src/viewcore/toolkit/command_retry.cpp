#include "viewcore/toolkit/command_retry.h"

#include <utility>

namespace zyra {

bool is_transient_transport_error(result code) {
  return code.code() == ZYRAERR_CAMERAREADFAIL || code.code() == ZYRAERR_CAMERAWRITEFAIL;
}

result command_retry(const retry_rule& rule, const std::function<result()>& exchange,
                     const std::function<result()>& check) {
  result last = ZYRAERR_INVALIDPARAM;
  bool pause_due = false;
  for (int32_t attempt = 0; attempt < rule.attempts; ++attempt) {
    if (attempt > 0 && rule.keepTrying && !rule.keepTrying()) return last;
    if (std::exchange(pause_due, false) && rule.pause) rule.pause(retry_rule::k_transient_pause_ms);
    const result sent = exchange();
    if (sent.failed()) {
      last = sent;
      if (is_transient_transport_error(sent)) {
        pause_due = true;
        continue;
      }
      if (rule.otherErrors == other_transport_error::ends_loop) return sent;
      continue;
    }
    const result judged = check();
    if (judged.succeeded()) return judged;
    last = judged;
  }
  if (pause_due && rule.pauseAfterLastTry && rule.pause) rule.pause(retry_rule::k_transient_pause_ms);
  return last;
}

}  // namespace zyra

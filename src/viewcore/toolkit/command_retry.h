// The retry loop of a serial camera command: an exchange and a check of its reply, tried up to a
// number of attempts. A camera that did not hear or could not be heard (the two transient
// transport errors) gets a short pause before the next try; a refused reply is tried again at
// once. Framing, time-outs and locks stay with the caller.
#pragma once

#include <cstdint>
#include <functional>

#include "base/result.h"

namespace zyra {

// What an error other than the two transient ones does to the loop.
enum class other_transport_error {
  ends_loop,      // a set: the camera cannot be reached, try no more
  costs_attempt,  // a query: it only counts as a try
};

struct retry_rule {
  static constexpr int64_t k_transient_pause_ms = 100;

  int32_t attempts = 3;
  other_transport_error otherErrors = other_transport_error::ends_loop;
  std::function<void(int64_t ms)> pause;  // the sleep between tries
  // Asked before every try after the first: false gives up at once (an owner that stops).
  std::function<bool()> keepTrying;
  // Whether a transient failure of the last try is paused after too, or the pause falls only
  // between tries.
  bool pauseAfterLastTry = true;
};

// True for "failed to read from the camera" and "failed to write to the camera".
bool is_transient_transport_error(result code);

// `exchange` sends and receives; its failure is a transport error. `check` judges the reply; its
// success ends the loop with its code. Otherwise the last failure is the answer; no attempt at
// all answers ZYRAERR_INVALIDPARAM.
result command_retry(const retry_rule& rule, const std::function<result()>& exchange,
                     const std::function<result()>& check);

}  // namespace zyra

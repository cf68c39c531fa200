#include "examples/zyra-capture/grab.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include "examples/zyra-capture/camera_properties.h"
#include "examples/zyra-capture/host_system.h"
#include "examples/zyra-capture/module_start.h"
#include "examples/zyra-capture/picture_file.h"
#include "zyra/errors.h"

namespace zyra::capture {
namespace {

using sim::zyra_host;

// Buffers for a sequence, at most this many however many frames are asked for.
constexpr int32_t k_mostBuffers = 8;
constexpr double k_millisecondsASecond = 1000;

// The properties that every camera names alike and that a host reads by name.
constexpr const char* k_triggerSource = "TRIGGER SOURCE";
constexpr const char* k_internalTrigger = "INTERNAL";
constexpr const char* k_bitsPerChannel = "BIT PER CHANNEL";
constexpr const char* k_imagePixelType = "IMAGE PIXEL TYPE";

// Writes each NAME=VALUE in turn. A name the camera lacks and a value the property does not take
// are told apart, since a person mends them differently.
int apply_settings(const zyra_host& host, void* camera, const camera_properties& properties, const request& asked) {
  for (const auto& [name, text] : asked.settings) {
    const int32_t id = properties.find(name);
    if (id == 0) {
      std::fprintf(stderr, "zyra-capture: camera %d has no property \"%s\"; zyra-capture props %d lists them\n",
                   asked.camera, name.c_str(), asked.camera);
      return k_exitFailure;
    }
    const std::string shownName = properties.name(id);
    const std::optional<double> value = properties.parse_value(id, text);
    int32_t answer = ZYRA_OK;
    if (value) answer = host.set_property(camera, id, *value);
    if (value && answer >= 0) continue;
    const std::string accepted = properties.accepted_values(id);
    if (!value) {
      std::fprintf(stderr, "zyra-capture: \"%s\" is not a value of %s, which takes %s\n", text.c_str(),
                   shownName.c_str(), accepted.c_str());
    } else {
      fail_with_camera_error(answer, shownName.c_str());
      std::fprintf(stderr, "zyra-capture: %s takes %s\n", shownName.c_str(), accepted.c_str());
    }
    return k_exitFailure;
  }
  return 0;
}

// What became of the waits for the frames.
struct capture_outcome {
  int32_t failure = ZYRA_OK;  // the failed request's answer
  const char* failedStep = nullptr;
  int32_t frames = 0;
  int64_t firstTick = 0;  // the clock at the first and the last frame
  int64_t lastTick = 0;
};

// What one grab takes from the module, given back in the reverse order of its taking.
class capture_session {
 public:
  capture_session(const zyra_host& host, void* camera) : m_host(host), m_camera(camera), m_proxy(host.get_proxy()) {}
  capture_session(const capture_session&) = delete;
  capture_session& operator=(const capture_session&) = delete;
  ~capture_session() {
    close_record();
    if (m_wait.handle != nullptr) {
      zyraparam close{ZYRAFN_WAIT_CLOSE, 0, nullptr, 0, m_wait.handle};
      zyra_host::call_object(m_proxy, close);
    }
    m_host.call(m_camera, ZYRAFN_BUF_RELEASE);
  }

  int prepare(const request& asked) {
    if (const int32_t answer = m_host.call(m_camera, ZYRAFN_BUF_ALLOC, std::min(asked.frames, k_mostBuffers));
        answer < 0) {
      return fail_with_camera_error(answer, "allocate");
    }
    if (const int32_t answer = m_host.call(m_camera, ZYRAFN_WAIT_OPEN, 0, &m_wait, sizeof m_wait); answer < 0) {
      return fail_with_camera_error(answer, "wait handle");
    }
    return asked.record.empty() ? 0 : attach_record(asked);
  }

  // The count of frames is for a person watching; a pipe or a file gets only the report.
  capture_outcome capture(const request& asked) {
    capture_outcome outcome;
    if (const int32_t answer = m_host.call(m_camera, ZYRAFN_CAP_STARTMODE, -1); answer < 0) {
      return {.failure = answer, .failedStep = "start"};
    }
    const bool showProgress = error_output_is_terminal();
    const auto timeoutMs =
        static_cast<int32_t>(std::max(1.0, std::round(asked.timeoutSeconds * k_millisecondsASecond)));
    while (outcome.frames < asked.frames) {
      zyrawait_start wait{sizeof wait, 0, ZYRAEVENT_FRAMEREADY, timeoutMs};
      zyraparam param{ZYRAFN_WAIT_START, 0, &wait, sizeof wait, m_wait.handle};
      if (const int32_t answer = zyra_host::call_object(m_proxy, param); answer < 0) {
        outcome.failure = answer;
        outcome.failedStep = "wait";
        break;
      }
      outcome.lastTick = clock_ticks();
      if (outcome.frames++ == 0) outcome.firstTick = outcome.lastTick;
      if (showProgress) std::fprintf(stderr, "\rframe %d of %d", outcome.frames, asked.frames);
    }
    if (showProgress) std::fprintf(stderr, "\n");
    m_host.call(m_camera, ZYRAFN_CAP_STOP);
    return outcome;
  }

  // Ends the record file, so that its size is the whole file's.
  void close_record() {
    if (m_record.handle == nullptr) return;
    m_host.call(m_camera, ZYRAFN_CAP_RECORD);
    zyraparam close{ZYRAFN_REC_CLOSE, 0, nullptr, 0, m_record.handle};
    zyra_host::call_object(m_proxy, close);
    m_record.handle = nullptr;
  }

 private:
  int attach_record(const request& asked) {
    m_record.size = sizeof m_record;
    m_record.path = asked.record.c_str();
    m_record.maxFrames = asked.frames;
    zyraparam create{ZYRAFN_REC_CREATE, 0, &m_record, sizeof m_record, nullptr};
    if (const int32_t answer = zyra_host::call_object(m_proxy, create); answer < 0) {
      m_record.handle = nullptr;
      return fail_with_camera_error(answer, "record file");
    }
    if (const int32_t answer = m_host.call(m_camera, ZYRAFN_CAP_RECORD, 0, nullptr, 0, m_record.handle); answer < 0) {
      return fail_with_camera_error(answer, "record");
    }
    return 0;
  }

  const zyra_host& m_host;
  void* m_camera;
  void* m_proxy;
  zyrawait_open m_wait{sizeof m_wait, 0, nullptr, {0, 0}};
  zyrarec_create m_record{};
};

// A wait that ended without a frame: a camera whose trigger comes from outside waits for it, and
// the user has either to change its source or to wait longer.
void explain_timeout(const camera_properties& properties, const request& asked) {
  std::fprintf(stderr, "zyra-capture: no frame came in %g s", asked.timeoutSeconds);
  const int32_t trigger = properties.find(k_triggerSource);
  const std::string source = trigger != 0 ? properties.current_text(trigger) : std::string();
  if (trigger != 0 && !equal_nocase(source, k_internalTrigger)) {
    std::fprintf(stderr, ": the camera's %s is %s, so it waits for a trigger", k_triggerSource, source.c_str());
    if (properties.parse_value(trigger, k_internalTrigger)) {
      std::fprintf(stderr, "; --set \"%s=%s\" gets a frame without one", k_triggerSource, k_internalTrigger);
    }
  }
  std::fprintf(stderr, "; --timeout SECONDS waits longer\n");
}

// The newest frame and how it holds its pixels, as the camera describes them.
struct newest_frame {
  zyraframe frame{};
  std::string typeText;  // "MONO16", "RGB48", ...
  std::optional<pixel_layout> layout;
  int32_t bits = 0;
};

std::optional<newest_frame> lock_newest_frame(const zyra_host& host, void* camera,
                                              const camera_properties& properties) {
  newest_frame newest;
  newest.frame.size = sizeof newest.frame;
  newest.frame.frame = -1;
  if (const int32_t answer = host.call(camera, ZYRAFN_BUF_LOCKFRAME, 0, &newest.frame, sizeof newest.frame);
      answer < 0) {
    fail_with_camera_error(answer, "lock frame");
    return std::nullopt;
  }
  if (const int32_t type = properties.find(k_imagePixelType); type != 0) {
    newest.typeText = properties.value_text(type, newest.frame.pixelType);
  }
  newest.layout = layout_of_pixel_type(newest.typeText);
  const int32_t bitsId = properties.find(k_bitsPerChannel);
  // A plain value, 0 when unread: the thread sanitizer's build cannot follow an optional here.
  const double bits = bitsId != 0 ? properties.value(bitsId).value_or(0) : 0;
  const int32_t layoutBits = newest.layout ? 8 * newest.layout->sampleBytes : 0;
  newest.bits = bits >= 1 && bits <= 32 ? static_cast<int32_t>(bits) : layoutBits;
  return newest;
}

void report_frames(const capture_outcome& outcome, const newest_frame& newest) {
  const zyraframe& frame = newest.frame;
  std::printf("%d frame%s of %d x %d pixels at %d bits (%s)", outcome.frames, outcome.frames == 1 ? "" : "s",
              frame.width, frame.height, newest.bits, newest.typeText.empty() ? "?" : newest.typeText.c_str());
  const double seconds = static_cast<double>(outcome.lastTick - outcome.firstTick) /
                         static_cast<double>(std::max<int64_t>(1, clock_ticks_a_second()));
  if (outcome.frames > 1 && seconds > 0) std::printf(", %.1f frames/s", (outcome.frames - 1) / seconds);
  std::printf("\n");
}

int save_picture(const std::string& path, const newest_frame& newest) {
  if (!newest.layout) {
    std::fprintf(stderr,
                 "zyra-capture: %s: frames of pixel type %s are not saved as a picture; MONO8, MONO16, "
                 "RGB and BGR frames are\n",
                 path.c_str(), newest.typeText.empty() ? "?" : newest.typeText.c_str());
    return k_exitFailure;
  }
  const auto written = write_picture(path, newest.frame, *newest.layout, newest.bits);
  if (const std::string* failure = std::get_if<std::string>(&written)) {
    std::fprintf(stderr, "zyra-capture: %s\n", failure->c_str());
    return k_exitFailure;
  }
  const written_picture& picture = std::get<written_picture>(written);
  std::printf("%s: %s of %d x %d pixels, maximum %d, %s bytes\n", path.c_str(), picture.kind, newest.frame.width,
              newest.frame.height, picture.maxValue, std::to_string(picture.bytes).c_str());
  return 0;
}

void report_record(const std::string& path) {
  std::error_code failed;
  const std::uintmax_t bytes = std::filesystem::file_size(path, failed);
  if (failed) {
    std::printf("%s: record file\n", path.c_str());
  } else {
    std::printf("%s: record file, %s bytes\n", path.c_str(), std::to_string(bytes).c_str());
  }
}

int capture_and_save(const zyra_host& host, void* camera, const camera_properties& properties, const request& asked) {
  capture_session session(host, camera);
  if (const int prepared = session.prepare(asked); prepared != 0) return prepared;
  const capture_outcome outcome = session.capture(asked);
  if (outcome.failure < 0) {
    fail_with_camera_error(outcome.failure, outcome.failedStep);
    if (outcome.failure == ZYRAERR_TIMEOUT) explain_timeout(properties, asked);
    return k_exitFailure;
  }
  const std::optional<newest_frame> newest = lock_newest_frame(host, camera, properties);
  if (!newest) return k_exitFailure;
  report_frames(outcome, *newest);
  const int saved = asked.out.empty() ? 0 : save_picture(asked.out, *newest);
  if (!asked.record.empty()) {
    session.close_record();
    report_record(asked.record);
  }
  return saved;
}

}  // namespace

int grab(const zyra_host& host, const request& asked) {
  void* camera = open_for_host(host, asked.camera);
  if (camera == nullptr) return k_exitFailure;
  const camera_properties properties(host, camera);
  int result = apply_settings(host, camera, properties, asked);
  if (result == 0) result = capture_and_save(host, camera, properties, asked);
  close_for_host(host, camera);
  return result;
}

}  // namespace zyra::capture

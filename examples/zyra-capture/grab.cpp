#include "examples/zyra-capture/grab.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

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
// The module's start modes: a snap fills each buffer once and ends by itself, a sequence runs on
// until it is stopped.
constexpr int32_t k_startSnap = 0;
constexpr int32_t k_startSequence = -1;
constexpr double k_millisecondsASecond = 1000;

// The properties that every camera names alike and that a host reads by name.
constexpr const char* k_triggerSource = "TRIGGER SOURCE";
constexpr const char* k_internalTrigger = "INTERNAL";
constexpr const char* k_bitsPerChannel = "BIT PER CHANNEL";
constexpr const char* k_imagePixelType = "IMAGE PIXEL TYPE";

// How far apart two values may lie and still be the value asked: the camera's own rounding of a
// decimal it was given.
bool same_value(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)); }

// Where the camera took another value than the one asked, says which and why it likely did: the
// value passed an end of the range, or fell between its steps. Inside its range a camera may still
// take another value, such as the shortest exposure its present readout allows.
void report_taken(const camera_properties& properties, int32_t id, const std::string& shownName, double asked,
                  double taken) {
  if (same_value(asked, taken)) return;
  std::string why;
  if (const std::optional<zyra_propattr> attr = properties.attributes(id)) {
    if (asked > attr->max) {
      why = "; its largest is " + number_text(attr->max);
    } else if (asked < attr->min) {
      why = "; its smallest is " + number_text(attr->min);
    } else if (const double steps = (asked - attr->min) / attr->step;
               attr->step > 0 && !same_value(steps, std::round(steps))) {
      why = "; it goes in steps of " + number_text(attr->step);
    } else {
      why = "; the camera does not take that value";
    }
  }
  std::string shown = properties.value_text(id, taken);
  if (shown.empty()) shown = number_text(taken);
  std::printf("%s = %s (asked %s%s)\n", shownName.c_str(), shown.c_str(), number_text(asked).c_str(), why.c_str());
}

// A subarray position that the camera refused because the window, at its present size, would pass
// the sensor's edge: the size is to be made smaller first.
bool explain_window_past_sensor(const camera_properties& properties, const std::string& shownName, double position) {
  constexpr std::array<std::array<const char*, 3>, 2> k_windows{{
      {"SUBARRAY HPOS", "SUBARRAY HSIZE", "columns"},
      {"SUBARRAY VPOS", "SUBARRAY VSIZE", "lines"},
  }};
  for (const auto& [positionName, sizeName, unit] : k_windows) {
    if (!equal_nocase(shownName, positionName)) continue;
    const int32_t sizeId = properties.find(sizeName);
    const std::optional<double> size = sizeId != 0 ? properties.value(sizeId) : std::nullopt;
    const std::optional<zyra_propattr> sizeRange = sizeId != 0 ? properties.attributes(sizeId) : std::nullopt;
    if (!size || !sizeRange || position + *size <= sizeRange->max) return false;
    std::fprintf(stderr,
                 "zyra-capture: %s %s with %s %s passes the sensor's %s %s; set %s first (--set \"%s=...\" "
                 "before this one)\n",
                 positionName, number_text(position).c_str(), sizeName, number_text(*size).c_str(),
                 number_text(sizeRange->max).c_str(), unit, sizeName, sizeName);
    return true;
  }
  return false;
}

// The names of a mistyped property, and where to find them all.
void explain_unknown_property(const camera_properties& properties, const std::string& name, int32_t camera) {
  std::fprintf(stderr, "zyra-capture: camera %d has no property \"%s\"", camera, name.c_str());
  const std::vector<std::string> near = properties.nearest_names(name);
  for (std::size_t at = 0; at < near.size(); ++at) {
    std::fprintf(stderr, "%s%s", at == 0 ? "; the nearest names it has: " : ", ", near[at].c_str());
  }
  std::fprintf(stderr, "; zyra-capture props %d lists them\n", camera);
}

int apply_settings(const zyra_host& host, void* camera, const camera_properties& properties, const request& asked) {
  for (const auto& [name, text] : asked.settings) {
    const int32_t id = properties.find(name);
    if (id == 0) {
      explain_unknown_property(properties, name, asked.camera);
      return k_exitFailure;
    }
    const std::string shownName = properties.name(id);
    if (!properties.writable(id)) {
      std::fprintf(stderr, "zyra-capture: %s is read-only: the camera sets it itself; zyra-capture props %d shows it\n",
                   shownName.c_str(), asked.camera);
      return k_exitFailure;
    }
    const std::optional<double> value = properties.parse_value(id, text);
    int32_t answer = ZYRA_OK;
    double taken = 0;
    if (value) answer = properties.set_and_read(id, *value, taken);
    if (value && answer >= 0) {
      report_taken(properties, id, shownName, *value, taken);
      continue;
    }
    const std::string accepted = properties.accepted_values(id);
    if (!value) {
      std::fprintf(stderr, "zyra-capture: \"%s\" is not a value of %s, which takes %s\n", text.c_str(),
                   shownName.c_str(), accepted.c_str());
    } else {
      fail_with_camera_error(host, camera, answer, shownName.c_str());
      if (!explain_window_past_sensor(properties, shownName, *value)) {
        std::fprintf(stderr, "zyra-capture: %s takes %s\n", shownName.c_str(), accepted.c_str());
      }
    }
    return k_exitFailure;
  }
  return 0;
}

// What became of the waits for the frames.
struct capture_outcome {
  int32_t failure = ZYRA_OK;  // the failed request's answer
  const char* failedStep = nullptr;
  int32_t frames = 0;       // frames that arrived, by the module's transfer count
  int32_t delivered = 0;    // the same count once the capture stopped, with the frames after the last wait
  int32_t exposures = 0;    // exposures the camera reported ended
  int32_t firstFrames = 0;  // the count at the first and at the last frame seen
  int64_t firstTick = 0;    // the clock then
  int64_t lastTick = 0;
};

// What the record file took, from the module's record status.
struct record_outcome {
  bool read = false;
  int32_t recorded = 0;
  int32_t missed = 0;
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
      return fail_with_camera_error(m_host, m_camera, answer, "allocate");
    }
    if (const int32_t answer = m_host.call(m_camera, ZYRAFN_WAIT_OPEN, 0, &m_wait, sizeof m_wait); answer < 0) {
      return fail_with_camera_error(m_host, m_camera, answer, "wait handle");
    }
    return asked.record.empty() ? 0 : attach_record(asked);
  }

  // Waits until the module counts the frames asked for. A camera that reports the end of each
  // exposure has those waited for too, so that a frame exposed and never transferred is known. A
  // camera on software trigger is fired once for each frame. The count of frames is for a person
  // watching; a pipe or a file gets only the report.
  capture_outcome capture(const request& asked, bool fireEachFrame) {
    capture_outcome outcome;
    // Frames that fit the buffers are taken as a snap, so that the camera makes just those.
    const int32_t mode = asked.frames <= k_mostBuffers ? k_startSnap : k_startSequence;
    if (const int32_t answer = m_host.call(m_camera, ZYRAFN_CAP_STARTMODE, mode); answer < 0) {
      return {.failure = answer, .failedStep = "start"};
    }
    const bool showProgress = error_output_is_terminal();
    const auto timeoutMs =
        static_cast<int32_t>(std::max(1.0, std::round(asked.timeoutSeconds * k_millisecondsASecond)));
    const int32_t mask = ZYRAEVENT_FRAMEREADY | ZYRAEVENT_EXPOSUREEND;
    int32_t fired = 0;
    while (outcome.frames < asked.frames) {
      if (fireEachFrame && fired <= outcome.frames) {
        if (const int32_t answer = m_host.call(m_camera, ZYRAFN_CAP_FIRETRIGGER); answer < 0) {
          outcome.failure = answer;
          outcome.failedStep = "software trigger";
          break;
        }
        ++fired;
      }
      zyrawait_start wait{sizeof wait, 0, mask, timeoutMs};
      zyraparam param{ZYRAFN_WAIT_START, 0, &wait, sizeof wait, m_wait.handle};
      if (const int32_t answer = zyra_host::call_object(m_proxy, param); answer < 0) {
        outcome.failure = answer;
        outcome.failedStep = "wait";
        break;
      }
      if ((wait.event & ZYRAEVENT_EXPOSUREEND) != 0) ++outcome.exposures;
      if ((wait.event & ZYRAEVENT_FRAMEREADY) == 0) continue;
      const int32_t arrived = frames_arrived();
      // A camera whose module keeps no count has each ready frame counted here.
      outcome.frames = arrived >= 0 ? std::max(arrived, outcome.frames) : outcome.frames + 1;
      outcome.lastTick = clock_ticks();
      if (outcome.firstTick == 0) {
        outcome.firstTick = outcome.lastTick;
        outcome.firstFrames = outcome.frames;
      }
      if (showProgress) std::fprintf(stderr, "\rframe %d of %d", std::min(outcome.frames, asked.frames), asked.frames);
    }
    if (showProgress) std::fprintf(stderr, "\n");
    m_host.call(m_camera, ZYRAFN_CAP_STOP);
    // A camera runs on until it is stopped, and a record takes those frames too.
    outcome.delivered = std::max(outcome.frames, frames_arrived());
    return outcome;
  }

  // What the record took.
  record_outcome record_status() const {
    record_outcome outcome;
    if (m_record.handle == nullptr) return outcome;
    zyrarec_status status{};
    status.size = sizeof status;
    zyraparam param{ZYRAFN_REC_GETSTATUS, 0, &status, sizeof status, m_record.handle};
    if (zyra_host::call_object(m_proxy, param) < 0) return outcome;
    return {.read = true, .recorded = status.newestFrame + 1, .missed = status.missedFrames};
  }

  // Ends the record file, so that its size is the whole file's. The record status is read once
  // the camera has let the file go, when every frame it was given is written.
  int close_record(record_outcome* taken = nullptr) {
    if (m_record.handle == nullptr) return 0;
    m_host.call(m_camera, ZYRAFN_CAP_RECORD);
    if (taken != nullptr) *taken = record_status();
    zyraparam close{ZYRAFN_REC_CLOSE, 0, nullptr, 0, m_record.handle};
    const int32_t answer = zyra_host::call_object(m_proxy, close);
    m_record.handle = nullptr;
    return answer < 0 ? fail_with_camera_error(m_host, m_camera, answer, "record close") : 0;
  }

 private:
  int32_t frames_arrived() const {
    zyra_transferinfo info{sizeof info, ZYRATRANSFER_FRAMES, -1, 0};
    if (m_host.call(m_camera, ZYRAFN_CAP_TRANSFERINFO, 0, &info, sizeof info) < 0) return -1;
    return info.frameCount;
  }

  int attach_record(const request& asked) {
    m_record.size = sizeof m_record;
    m_record.path = asked.record.c_str();
    m_record.maxFrames = asked.frames;
    zyraparam create{ZYRAFN_REC_CREATE, 0, &m_record, sizeof m_record, nullptr};
    if (const int32_t answer = zyra_host::call_object(m_proxy, create); answer < 0) {
      m_record.handle = nullptr;
      std::error_code failed;
      if (std::filesystem::exists(asked.record, failed)) {
        std::fprintf(stderr,
                     "zyra-capture: %s exists, and a record is never written over; name a new file or "
                     "remove that one\n",
                     asked.record.c_str());
        return k_exitFailure;
      }
      return fail_with_camera_error(m_host, m_camera, answer, asked.record.c_str());
    }
    if (const int32_t answer = m_host.call(m_camera, ZYRAFN_CAP_RECORD, 0, nullptr, 0, m_record.handle); answer < 0) {
      // A camera without a record of its own frames, such as a combined pair, refuses every record.
      if (answer == ZYRAERR_NOTIMPLEMENT) {
        std::fprintf(stderr, "zyra-capture: this camera does not record its frames; grab without --record\n");
        return k_exitFailure;
      }
      fail_with_camera_error(m_host, m_camera, answer, "record");
      // The record takes the room of all its frames when it starts.
      if (answer == ZYRAERR_RECFAILWRITE) {
        std::fprintf(stderr,
                     "zyra-capture: %s has no room for %d frames: free space on its disk or ask fewer --frames\n",
                     asked.record.c_str(), asked.frames);
      }
      return k_exitFailure;
    }
    return 0;
  }

  const zyra_host& m_host;
  void* m_camera;
  void* m_proxy;
  zyrawait_open m_wait{sizeof m_wait, 0, nullptr, {0, 0}};
  zyrarec_create m_record{};
};

constexpr const char* k_softwareTrigger = "SOFTWARE";

bool on_software_trigger(const camera_properties& properties) {
  const int32_t trigger = properties.find(k_triggerSource);
  return trigger != 0 && equal_nocase(properties.current_text(trigger), k_softwareTrigger);
}

// A wait that ended without a frame. A frame whose exposure ended and that never came was lost on
// its way from the camera; a camera whose trigger comes from outside waits for it, and the user
// has either to change its source or to wait longer.
void explain_timeout(const camera_properties& properties, const request& asked, const capture_outcome& outcome) {
  if (outcome.exposures > 0 && outcome.exposures > outcome.frames) {
    std::fprintf(stderr,
                 "zyra-capture: after %d frame%s the next was exposed and never transferred: the camera ended its "
                 "exposure, and no frame came in %s s; check the camera's cable and grab again\n",
                 outcome.frames, outcome.frames == 1 ? "" : "s", number_text(asked.timeoutSeconds).c_str());
    return;
  }
  std::fprintf(stderr, "zyra-capture: no frame came in %s s", number_text(asked.timeoutSeconds).c_str());
  const int32_t trigger = properties.find(k_triggerSource);
  const std::string source = trigger != 0 ? properties.current_text(trigger) : std::string();
  if (equal_nocase(source, k_softwareTrigger)) {
    std::fprintf(stderr, " after the software trigger this tool fired");
  } else if (trigger != 0 && !equal_nocase(source, k_internalTrigger)) {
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
    fail_with_camera_error(host, camera, answer, "lock frame");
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
  // The pixel type holds the frame's samples: a camera that reads more bits than they hold gives
  // the frame the pixel type's depth.
  const bool fits = bits >= 1 && bits <= 32 && (layoutBits == 0 || bits <= layoutBits);
  newest.bits = fits ? static_cast<int32_t>(bits) : layoutBits;
  return newest;
}

void report_frames(const capture_outcome& outcome, const newest_frame& newest, const request& asked) {
  const zyraframe& frame = newest.frame;
  const int32_t frames = std::min(outcome.frames, asked.frames);
  std::printf("%d frame%s of %d x %d pixels at %d bits (%s)", frames, frames == 1 ? "" : "s", frame.width, frame.height,
              newest.bits, newest.typeText.empty() ? "?" : newest.typeText.c_str());
  const double seconds = static_cast<double>(outcome.lastTick - outcome.firstTick) /
                         static_cast<double>(std::max<int64_t>(1, clock_ticks_a_second()));
  const int32_t counted = outcome.frames - outcome.firstFrames;
  if (counted > 0 && seconds > 0) std::printf(", %.1f frames/s", counted / seconds);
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

// The frames counted by the module: those that arrived, and with a record those it wrote and those
// it could not take. A frame asked for that the record lacks fails the grab.
int report_counts(const capture_outcome& outcome, const record_outcome& record, const request& asked) {
  std::printf("frames: %d captured", outcome.delivered);
  if (record.read) std::printf(", %d recorded, %d missed", record.recorded, record.missed);
  std::printf("\n");
  if (!asked.record.empty() && !record.read) {
    std::fprintf(stderr, "zyra-capture: %s: the module gave no record status; the frames it holds are not known\n",
                 asked.record.c_str());
    return k_exitFailure;
  }
  if (record.read && record.recorded < asked.frames) {
    std::fprintf(stderr,
                 "zyra-capture: %s holds %d of the %d frames asked: the record missed %d while the camera ran "
                 "faster than the disk took them; a lower frame rate, a smaller subarray or fewer --frames fit\n",
                 asked.record.c_str(), record.recorded, asked.frames, record.missed);
    return k_exitFailure;
  }
  return 0;
}

int capture_and_save(const zyra_host& host, void* camera, const camera_properties& properties, const request& asked) {
  capture_session session(host, camera);
  if (const int prepared = session.prepare(asked); prepared != 0) return prepared;
  const capture_outcome outcome = session.capture(asked, on_software_trigger(properties));
  if (outcome.failure < 0) {
    fail_with_camera_error(host, camera, outcome.failure, outcome.failedStep);
    if (outcome.failure == ZYRAERR_TIMEOUT) explain_timeout(properties, asked, outcome);
    return k_exitFailure;
  }
  const std::optional<newest_frame> newest = lock_newest_frame(host, camera, properties);
  if (!newest) return k_exitFailure;
  report_frames(outcome, *newest, asked);
  int result = asked.out.empty() ? 0 : save_picture(asked.out, *newest);
  record_outcome record;
  if (!asked.record.empty()) {
    if (const int closed = session.close_record(&record); closed != 0) result = closed;
    report_record(asked.record);
  }
  if (const int counted = report_counts(outcome, record, asked); counted != 0) result = counted;
  return result;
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

int show_properties(const zyra_host& host, const request& asked) {
  void* camera = open_for_host(host, asked.camera);
  if (camera == nullptr) return k_exitFailure;
  const camera_properties properties(host, camera);
  const int result = apply_settings(host, camera, properties, asked);
  if (result == 0) {
    for (int32_t id = properties.next_id(0); id != 0; id = properties.next_id(id)) properties.print(id);
  }
  close_for_host(host, camera);
  return result;
}

}  // namespace zyra::capture

// zyra-capture: a small host of the module. It loads the module from its own folder, as a host
// application does, and prints what the module answers; a failure prints the module's error text
// and ends with a non-zero exit code.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "examples/zyra-capture/listed_values.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/text.h"
#include "sim/bridge/brgsim.h"
#include "sim/host/zyra_host.h"
#include "zyra/propattr.h"

namespace {

using zyra::capture::for_each_listed_value;
using zyra::sim::zyra_host;

constexpr int k_exitFailure = 1;
constexpr int k_exitUsage = 2;
// The module key of a standard installation, unless ZYRA_REGPATH names another.
constexpr const char* k_standardRegistryPath = ZYRA_REGISTRY_STANDARD_PATH;

std::string beside_me(std::string_view file) {
  return zyra::platform::join_path(zyra::platform::path_folder(zyra::platform::own_module_path()), file);
}

int usage() {
  std::fprintf(stderr,
               "usage: zyra-capture models\n"
               "       zyra-capture list\n"
               "       zyra-capture props N\n"
               "       zyra-capture grab N [--set \"NAME=VALUE\"]... [--frames K] [--out FILE.pgm] [--record FILE]\n");
  return k_exitUsage;
}

int fail_with_module_error(const zyra_host& host, const char* what) {
  const zyra_host::last_error error = host.get_last_error();
  std::fprintf(stderr, "zyra-capture: %s: %s\n", what, error.text.c_str());
  return k_exitFailure;
}

// The models the simulated bridge beside us can offer, one a line.
int list_models() {
  zyra::platform::os_library bridge = zyra::platform::load_library(beside_me("brgsim.dll").c_str());
  auto describe = bridge != nullptr
                      ? reinterpret_cast<brgsim_models_fn>(zyra::platform::find_entry(bridge, BRGSIM_MODELS_ENTRY))
                      : nullptr;
  if (describe == nullptr) {
    std::fprintf(stderr, "zyra-capture: the simulated bridge is not beside this program\n");
    if (bridge != nullptr) zyra::platform::free_library(bridge);
    return k_exitFailure;
  }
  std::vector<char> text(static_cast<std::size_t>(describe(nullptr, 0)));
  describe(text.data(), static_cast<int32_t>(text.size()));
  std::fputs(text.data(), stdout);
  zyra::platform::free_library(bridge);
  return 0;
}

std::optional<zyra_host> load_module() {
  std::optional<zyra_host> host = zyra_host::load(beside_me("zyradig.dll").c_str());
  if (!host) std::fprintf(stderr, "zyra-capture: the module does not load from %s\n", beside_me("").c_str());
  return host;
}

// Initialises the module and finds the cameras for the current calls, with every property they
// know; false after it has said why not.
bool start_module(const zyra_host& host) {
  const std::string path = zyra::platform::get_environment("ZYRA_REGPATH").value_or(k_standardRegistryPath);
  const zyrainit_hostblock noOptions{};
  const zyrainit_record record{sizeof record, 0, &noOptions, path.c_str()};
  const char* failedStep = host.initialize(record) < 0      ? "initialisation"
                           : host.enumerate_ex(&record) < 0 ? "enumeration"
                                                            : nullptr;
  if (failedStep == nullptr) return true;
  fail_with_module_error(host, failedStep);
  return false;
}

int list_cameras(const zyra_host& host) {
  if (!start_module(host)) return k_exitFailure;
  const int32_t count = host.camera_count();
  for (int32_t index = 0; index < count; ++index) {
    void* camera = nullptr;
    if (host.open_camera(index, camera) < 0) return fail_with_module_error(host, "open");
    std::printf("%d: %s %s (%s) %s\n", index, host.camera_text(camera, ZYRASTR_VENDOR).c_str(),
                host.camera_text(camera, ZYRASTR_MODEL).c_str(), host.camera_text(camera, ZYRASTR_CAMERAID).c_str(),
                host.camera_text(camera, ZYRASTR_CAMERAVERSION).c_str());
  }
  host.uninitialize();
  return 0;
}

std::optional<int32_t> camera_index(const char* text) {
  int32_t index = 0;
  const std::string_view digits(text);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (error != std::errc() || end != digits.data() + digits.size() || index < 0) return std::nullopt;
  return index;
}

// Opens camera `index` for the host; null after it has said why not.
void* open_for_host(const zyra_host& host, int32_t index) {
  if (!start_module(host)) return nullptr;
  void* camera = nullptr;
  if (host.open_camera(index, camera) < 0 || host.call(camera, ZYRAFN_DEV_OPEN) < 0) {
    fail_with_module_error(host, "open");
    return nullptr;
  }
  return camera;
}

void close_for_host(const zyra_host& host, void* camera) {
  host.call(camera, ZYRAFN_DEV_CLOSE);
  host.uninitialize();
}

std::string property_name(const zyra_host& host, void* camera, int32_t id) {
  char text[64] = {};
  zyraprop_name block{id, 0, text, sizeof text, 0};
  if (host.call(camera, ZYRAFN_PROP_GETNAME, 0, &block, sizeof block) < 0) return "?";
  return text;
}

std::string value_text(const zyra_host& host, void* camera, int32_t id, double value) {
  char text[64] = {};
  zyraprop_valuetext block{id, 0, &value, 0, 0, text, sizeof text, 0};
  if (host.call(camera, ZYRAFN_PROP_GETVALUETEXT, 0, &block, sizeof block) < 0) return {};
  return text;
}

void print_property(const zyra_host& host, void* camera, int32_t id) {
  zyra_propattr attr{};
  attr.size = sizeof attr;
  attr.id = id;
  const bool haveAttr = host.call(camera, ZYRAFN_PROP_GETATTR, 0, &attr, sizeof attr) >= 0;
  int32_t failure = 0;
  const std::optional<double> value = host.get_property(camera, id, &failure);
  std::printf("0x%08X %-32s", static_cast<uint32_t>(id), property_name(host, camera, id).c_str());
  if (value) std::printf(" = %g", *value);
  if (haveAttr) std::printf("  [%g .. %g step %g]", attr.min, attr.max, attr.step);
  if (haveAttr) {
    for_each_listed_value(attr, [&](double each) {
      const std::string text = value_text(host, camera, id, each);
      if (!text.empty()) std::printf(" %g:\"%s\"", each, text.c_str());
      return false;
    });
  }
  std::printf("\n");
}

int list_properties(const zyra_host& host, int32_t index) {
  void* camera = open_for_host(host, index);
  if (camera == nullptr) return k_exitFailure;
  int32_t id = 0;
  while (host.call(camera, ZYRAFN_PROP_GETNEXTID, id, &id, sizeof id) >= 0 && id != 0) {
    print_property(host, camera, id);
  }
  close_for_host(host, camera);
  return 0;
}

// What a camera request answered, when it failed.
int fail_with_camera_error(int32_t code, const char* what) {
  std::fprintf(stderr, "zyra-capture: %s: 0x%08X: %s\n", what, static_cast<uint32_t>(code), zyra::error_text(code));
  return k_exitFailure;
}

struct grab_request {
  std::vector<std::pair<std::string, std::string>> settings;
  int32_t frames = 1;
  std::string out;
  std::string record;
};

std::optional<grab_request> parse_grab(int argc, char** argv) {
  grab_request request;
  for (int at = 3; at < argc; ++at) {
    const std::string_view option = argv[at];
    if (at + 1 >= argc) return std::nullopt;
    const char* value = argv[++at];
    if (option == "--set") {
      const std::string_view setting = value;
      const std::size_t equals = setting.find('=');
      if (equals == std::string_view::npos) return std::nullopt;
      request.settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
    } else if (option == "--frames") {
      const std::optional<int32_t> frames = camera_index(value);
      if (!frames || *frames < 1) return std::nullopt;
      request.frames = *frames;
    } else if (option == "--out") {
      request.out = value;
    } else if (option == "--record") {
      request.record = value;
    } else {
      return std::nullopt;
    }
  }
  return request;
}

// The property of that name, letter case aside; 0 when the camera has none.
int32_t find_property(const zyra_host& host, void* camera, std::string_view name) {
  int32_t id = 0;
  while (host.call(camera, ZYRAFN_PROP_GETNEXTID, id, &id, sizeof id) >= 0 && id != 0) {
    if (zyra::platform::equal_nocase(property_name(host, camera, id), name)) return id;
  }
  return 0;
}

// A number, or one of the property's value texts.
std::optional<double> property_value(const zyra_host& host, void* camera, int32_t id, const std::string& text) {
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error == std::errc() && end == text.data() + text.size()) return number;
  zyra_propattr attr{};
  attr.size = sizeof attr;
  attr.id = id;
  if (host.call(camera, ZYRAFN_PROP_GETATTR, 0, &attr, sizeof attr) < 0) return std::nullopt;
  std::optional<double> found;
  for_each_listed_value(attr, [&](double each) {
    if (zyra::platform::equal_nocase(value_text(host, camera, id, each), text)) found = each;
    return found.has_value();
  });
  return found;
}

int apply_settings(const zyra_host& host, void* camera, const grab_request& request) {
  for (const auto& [name, text] : request.settings) {
    const int32_t id = find_property(host, camera, name);
    const std::optional<double> value = id != 0 ? property_value(host, camera, id, text) : std::nullopt;
    if (!value) {
      std::fprintf(stderr, "zyra-capture: no property \"%s\" with the value \"%s\"\n", name.c_str(), text.c_str());
      return k_exitFailure;
    }
    if (const int32_t answer = host.set_property(camera, id, *value); answer < 0) {
      return fail_with_camera_error(answer, name.c_str());
    }
  }
  return 0;
}

// The newest frame as a binary PGM file: 8 bits, or 16 bits with the high byte first.
int write_pgm(const zyra_host& host, void* camera, const std::string& path) {
  zyraframe frame{};
  frame.size = sizeof frame;
  frame.frame = -1;
  if (const int32_t answer = host.call(camera, ZYRAFN_BUF_LOCKFRAME, 0, &frame, sizeof frame); answer < 0) {
    return fail_with_camera_error(answer, "lock frame");
  }
  const int32_t sampleBytes = frame.width > 0 && frame.rowBytes >= 2 * frame.width ? 2 : 1;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || frame.data == nullptr) {
    std::fprintf(stderr, "zyra-capture: cannot write %s\n", path.c_str());
    if (file != nullptr) std::fclose(file);
    return k_exitFailure;
  }
  std::fprintf(file, "P5\n%d %d\n%d\n", frame.width, frame.height, sampleBytes == 2 ? 65535 : 255);
  const auto* rows = static_cast<const uint8_t*>(frame.data);
  std::vector<uint8_t> line(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(sampleBytes));
  for (int32_t row = 0; row < frame.height; ++row) {
    const uint8_t* source = rows + static_cast<std::ptrdiff_t>(row) * frame.rowBytes;
    for (std::size_t at = 0; at < line.size(); at += static_cast<std::size_t>(sampleBytes)) {
      line[at] = sampleBytes == 2 ? source[at + 1] : source[at];
      if (sampleBytes == 2) line[at + 1] = source[at];
    }
    std::fwrite(line.data(), 1, line.size(), file);
  }
  std::fclose(file);
  return 0;
}

// Buffers for a sequence, at most this many however many frames are asked for.
constexpr int32_t k_mostBuffers = 8;
constexpr int32_t k_frameTimeoutMs = 5000;

int capture_frames(const zyra_host& host, void* camera, void* proxy, void* waitHandle, const grab_request& request) {
  if (const int32_t answer = host.call(camera, ZYRAFN_CAP_STARTMODE, -1); answer < 0) {
    return fail_with_camera_error(answer, "start");
  }
  // The count of frames is for a person watching; a pipe or a file gets only the errors.
  const bool showProgress = zyra::platform::error_output_is_terminal();
  int result = 0;
  for (int32_t got = 0; got < request.frames && result == 0; ++got) {
    zyrawait_start wait{sizeof wait, 0, ZYRAEVENT_FRAMEREADY, k_frameTimeoutMs};
    zyraparam param{ZYRAFN_WAIT_START, 0, &wait, sizeof wait, waitHandle};
    if (const int32_t answer = zyra_host::call_object(proxy, param); answer < 0) {
      result = fail_with_camera_error(answer, "wait");
    } else if (showProgress) {
      std::fprintf(stderr, "\rframe %d of %d", got + 1, request.frames);
    }
  }
  if (showProgress) std::fprintf(stderr, "\n");
  host.call(camera, ZYRAFN_CAP_STOP);
  return result;
}

int grab(const zyra_host& host, int32_t index, const grab_request& request) {
  void* camera = open_for_host(host, index);
  if (camera == nullptr) return k_exitFailure;
  void* proxy = host.get_proxy();
  int result = apply_settings(host, camera, request);
  const int32_t buffers = std::min(request.frames, k_mostBuffers);
  if (result == 0) {
    if (const int32_t answer = host.call(camera, ZYRAFN_BUF_ALLOC, buffers); answer < 0) {
      result = fail_with_camera_error(answer, "allocate");
    }
  }
  zyrawait_open wait{sizeof wait, 0, nullptr, {0, 0}};
  if (result == 0) {
    if (const int32_t answer = host.call(camera, ZYRAFN_WAIT_OPEN, 0, &wait, sizeof wait); answer < 0) {
      result = fail_with_camera_error(answer, "wait handle");
    }
  }
  zyrarec_create record{};
  record.size = sizeof record;
  record.path = request.record.c_str();
  record.maxFrames = request.frames;
  if (result == 0 && !request.record.empty()) {
    zyraparam create{ZYRAFN_REC_CREATE, 0, &record, sizeof record, nullptr};
    if (const int32_t answer = zyra_host::call_object(proxy, create); answer < 0) {
      result = fail_with_camera_error(answer, "record file");
    } else if (const int32_t attached = host.call(camera, ZYRAFN_CAP_RECORD, 0, nullptr, 0, record.handle);
               attached < 0) {
      result = fail_with_camera_error(attached, "record");
    }
  }
  if (result == 0) result = capture_frames(host, camera, proxy, wait.handle, request);
  if (result == 0 && !request.out.empty()) result = write_pgm(host, camera, request.out);
  if (record.handle != nullptr) {
    host.call(camera, ZYRAFN_CAP_RECORD);
    zyraparam close{ZYRAFN_REC_CLOSE, 0, nullptr, 0, record.handle};
    zyra_host::call_object(proxy, close);
  }
  if (wait.handle != nullptr) {
    zyraparam close{ZYRAFN_WAIT_CLOSE, 0, nullptr, 0, wait.handle};
    zyra_host::call_object(proxy, close);
  }
  host.call(camera, ZYRAFN_BUF_RELEASE);
  close_for_host(host, camera);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view verb = argv[1];
  if (verb == "models") return list_models();
  std::optional<zyra_host> host = load_module();
  if (!host) return k_exitFailure;
  if (verb == "list") return list_cameras(*host);
  if (argc < 3) return usage();
  const std::optional<int32_t> index = camera_index(argv[2]);
  if (!index.has_value()) return usage();
  const int32_t camera = *index;
  if (verb == "props") return list_properties(*host, camera);
  if (verb == "grab") {
    const std::optional<grab_request> request = parse_grab(argc, argv);
    if (request) return grab(*host, camera, *request);
  }
  return usage();
}

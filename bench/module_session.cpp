/*
 * Prepares one shared module session for the benchmarks and passes their requests on to its
 * cameras. The first call of session() runs load_session, which sets up a private registry and the
 * environment, loads the module, fetches the bridge's test entries and hands over to open_cameras.
 * A step that fails leaves its reason in `failure` and the session is still returned, so a caller
 * looks there before it uses a camera. The request methods work on the handles in `cameras`,
 * addressed by index, until the destructor runs at program exit.
 */
#include "module_session.h"

#include <cstring>
#include <filesystem>
#include <span>

#include "platform/files.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "zyra/host.h"

namespace zyra::bench {
namespace {

// Built at static initialisation, so session() must not be called from another file's static
// initialiser: this string might not be constructed yet.
const std::string k_binDir = ZYRA_BIN_DIR;
constexpr const char* k_modulePath = "HKLM\\Software\\Vantrel\\ZYRA\\Modules\\DIGITAL";
constexpr const char* k_interfacesKey = "SOFTWARE\\Vantrel\\ZYRA\\Modules";
constexpr uint64_t k_firstChannel = 0x5A000001;  // the simulated bridge's first channel
constexpr int32_t k_waitMs = 5000;
constexpr int32_t k_waitsForAFrame = 100;

struct transfer_info {
  // The block states its own length, 16 bytes for the four 32-bit fields, and frames_arrived
  // passes the same number as the buffer size.
  int32_t size = sizeof(transfer_info);
  int32_t reserved = 0;
  int32_t index = -1;
  int32_t count = 0;
};

// A registry of the process's own, naming the simulated bridge as the module's one interface.
void write_registry(const std::string& folder) {
  using platform::registry_key;
  using platform::registry_root;
  // Comes first, so that the keys created below land in the private registry.
  platform::use_private_registry(folder.c_str());
  registry_key::create(registry_root::current_user, "SOFTWARE");
  registry_key::create(registry_root::local_machine, std::string(k_interfacesKey) + "\\DIGITAL");
  registry_key key = registry_key::create(registry_root::local_machine, std::string(k_interfacesKey) + "\\sim");
  // An array rather than a pointer, so that sizeof counts the text with its terminating zero: 10
  // characters and 1 make 11 bytes.
  constexpr const char path[] = "brgsim.dll";
  key.set("path", platform::registry_type::string, std::span(reinterpret_cast<const uint8_t*>(path), sizeof path));
  // The two-stream pair forms only with its multiview bit.
  constexpr uint32_t k_twoStreams = 0x02;
  registry_key::create(registry_root::local_machine, k_interfacesKey)
      .set("enable.multiview", platform::registry_type::dword,
           std::span(reinterpret_cast<const uint8_t*>(&k_twoStreams), sizeof k_twoStreams));
}

template <typename Entry>
Entry bridge_entry(const char* name) {
  const platform::os_library bridge = platform::load_library((k_binDir + "/brgsim.dll").c_str());
  return bridge != nullptr ? reinterpret_cast<Entry>(platform::find_entry(bridge, name)) : nullptr;
}

void open_cameras(module_session& s) {
  const int32_t hostBlock[8] = {};
  const zyrainit_record record{24, 0, reinterpret_cast<const zyrainit_hostblock*>(hostBlock), k_modulePath};
  if (s.host->initialize(record) != ZYRA_OK || s.host->enumerate_ex(&record) != ZYRA_OK ||
      s.host->camera_count() != k_cameraCount) {
    s.failure = "the module does not find the simulated cameras";
    return;
  }
  // A handle joins `cameras` only once both calls succeed, so its position in the vector is the
  // camera's index. The first failure ends the whole set-up.
  for (int32_t index = 0; index < k_cameraCount; ++index) {
    void* camera = nullptr;
    if (s.host->open_camera(index, camera) != ZYRA_OK || camera == nullptr ||
        s.host->call(camera, ZYRAFN_DEV_OPEN) != ZYRA_OK) {
      s.failure = "a simulated camera does not open";
      return;
    }
    s.cameras.push_back(camera);
  }
  // The line sensor's bundles as large as the other frames: 1024 lines of 4096 pixels.
  constexpr int32_t k_lineBundleHeight = 0x00400250;
  // 4096 x 1024 and 2048 x 2048 are both 4194304 pixels. A refused setting, here or below, does
  // not return: the later ones are still tried, and the last refusal is the one left in `failure`.
  constexpr double k_bundleLines = 1024;
  if (s.host->set_property(s.cameras[k_lineCamera], k_lineBundleHeight, k_bundleLines) != ZYRA_OK)
    s.failure = "the line sensor takes no bundle of 1024 lines";
  // The IEEE 1394 camera's mono 16 coding.
  constexpr int32_t k_imagePixelType = 0x00420270;
  constexpr double k_mono16 = 2;
  if (s.host->set_property(s.cameras[k_iidcCamera], k_imagePixelType, k_mono16) != ZYRA_OK)
    s.failure = "the IEEE 1394 camera takes no 16-bit samples";
  // The smallest count of 1520-pixel lines that reaches a 2048 x 2048 frame: 2759 lines give
  // 4193680 pixels, 2760 give 4195200, against 4194304.
  constexpr double k_gen1BundleLines = 2760;
  if (s.host->set_property(s.cameras[k_gen1LineCamera], k_lineBundleHeight, k_gen1BundleLines) != ZYRA_OK)
    s.failure = "the first-generation line sensor takes no bundle of 2760 lines";
  constexpr int32_t k_triggerSource = 0x00100110;
  constexpr double k_internal = 1;
  if (s.host->set_property(s.cameras[k_pairCamera], k_triggerSource, k_internal) != ZYRA_OK)
    s.failure = "the combined pair takes no internal trigger";
}

void load_session(module_session& s) {
  // The process id in the name keeps runs that overlap in time out of each other's folder.
  s.folder = (std::filesystem::temp_directory_path() / ("zyra_bench_" + std::to_string(platform::current_process_id())))
                 .string();
  platform::create_directory(s.folder.c_str());
  write_registry(s.folder);
  // Set before the library is loaded, so that the list is there whenever the module looks for it.
  // Its order has to agree with the index constants: `analog` stands fifth and k_analogCamera is
  // 4.
  platform::set_environment(
      "ZYRA_SIM_CAMERAS",
      "replay,replay,replay,replay,analog,linereplay,Z50191-10C-replay,Z6116-24B-replay,Z50145-"
      "20CU-replay,Z50162DK-51_STD-replay,Z50108-507-replay,Z50183-20UP-replay,Z50161-01-replay,Z6116-13x2-replay");
  std::optional<sim::zyra_host> loaded = sim::zyra_host::load((k_binDir + "/zyradig.dll").c_str());
  if (!loaded) {
    s.failure = "the module does not load";
    return;
  }
  // Stored before the remaining steps, so that the destructor still uninitialises the module when
  // one of them fails.
  s.host.emplace(std::move(*loaded));
  s.manualFrames = bridge_entry<brgsim_manual_frames_fn>(BRGSIM_MANUAL_FRAMES_ENTRY);
  s.stepFrames = bridge_entry<brgsim_step_frames_fn>(BRGSIM_STEP_FRAMES_ENTRY);
  if (s.manualFrames == nullptr || s.stepFrames == nullptr) {
    s.failure = "the bridge has no test entries";
    return;
  }
  open_cameras(s);
}

}  // namespace

module_session::~module_session() {
  if (!host) return;
  for (void* camera : cameras) host->call(camera, ZYRAFN_DEV_CLOSE);
  host->uninitialize();
}

// Camera 0 is on channel 0x5A000001 and camera 12 on 0x5A00000D.
uint64_t module_session::channel(int32_t index) { return k_firstChannel + static_cast<uint64_t>(index); }

// The index is not range-checked: it must be below cameras.size(), which stays short when the
// set-up stopped early.
int32_t module_session::request(int32_t camera, int32_t code, int32_t arg, void* buf, int32_t bufsize,
                                void* buf2) const {
  return host->call(cameras[static_cast<size_t>(camera)], code, arg, buf, bufsize, buf2);
}

int32_t module_session::frames_arrived(int32_t camera) const {
  transfer_info info;
  if (request(camera, ZYRAFN_CAP_TRANSFERINFO, 0, &info, sizeof info) != ZYRA_OK) return -1;
  return info.count;
}

// A wake alone proves nothing about the count, so the count is read again after each one: with
// `count` 7 the answer is 8 or more. A failed wait or count request ends the loop with -1, as do
// 100 wakes without a newer frame.
int32_t module_session::wait_beyond(int32_t camera, int32_t count) const {
  for (int32_t attempt = 0; attempt < k_waitsForAFrame; ++attempt) {
    // Set anew in each pass, because the request gets a writable pointer to it.
    int32_t mask = ZYRAEVENT_FRAMEREADY;
    if (request(camera, ZYRAFN_LEGACY_WAIT, k_waitMs, &mask, sizeof mask) != ZYRA_OK) return -1;
    const int32_t arrived = frames_arrived(camera);
    if (arrived < 0 || arrived > count) return arrived;
  }
  return -1;
}

module_session& session() {
  static module_session s;
  // The initialiser of a local static runs once, even with several threads calling, and the comma
  // expression turns the void call into a value for it. A failed load is therefore not tried
  // again.
  static const bool loaded = (load_session(s), true);
  (void)loaded;
  return s;
}

}  // namespace zyra::bench

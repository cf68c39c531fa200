// Requests through `zyraproc` as a host may send them to an open camera (the simulated analog
// camera behind the simulated bridge): each input is a run of requests, each a code of the
// module's request table, an argument and a block of the host's own. A block is exactly as long as
// the host says; it is never shorter than a block that the module reads without its size
// (request_check::pointer), and where a block carries a pointer, it points to a buffer of the host
// with its true size. Left out are the requests whose buffers a host sizes from a frame (attaching
// frame buffers, copying a frame out), whose blocks carry pointers by data kind, that hand over a
// record or wait handle, that wait, and that start a capture, whose threads would outlive the input.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "module/request_dispatch.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "tests/fuzz/fuzz_input.h"
#include "zyra/host.h"

extern "C" int32_t zyraproc(void* handle, zyraparam* param);

namespace zyra {
namespace {

constexpr int32_t k_leftOut[] = {
    ZYRAFN_BUF_ATTACH,      ZYRAFN_LEGACY_ATTACHBUFFER, ZYRAFN_BUF_COPYFRAME,   ZYRAFN_DEV_SETDATA,
    ZYRAFN_DEV_GETDATA,     ZYRAFN_CAP_RECORD,          ZYRAFN_WAIT_OPEN,       ZYRAFN_LEGACY_WAIT,
    ZYRAFN_LEGACY_CAPTURE,  ZYRAFN_CAP_START,           ZYRAFN_CAP_STARTMODE,   ZYRAFN_LEGACY_PRECAPTURE,
    ZYRAFN_EXT_FIRETRIGGER, ZYRAFN_LEGACY_FIRETRIGGER,  ZYRAFN_CAP_FIRETRIGGER,
};

// Blocks that carry the host's text buffer: where its pointer and its byte count lie.
struct text_slot {
  int32_t code;
  size_t pointer_at;
  size_t bytes_at;
};
constexpr text_slot k_textSlots[] = {
    {ZYRAFN_PROP_GETNAME, 8, 16},       {ZYRAFN_PROP_GETNAME_ALT, 8, 16},       {ZYRAFN_DEV_GETSTRING, 8, 16},
    {ZYRAFN_PROP_GETVALUETEXT, 24, 32}, {ZYRAFN_PROP_GETVALUETEXT_ALT, 24, 32},
};
constexpr size_t k_valueAt = 8;  // the value-text block's pointer to the value

// The requests that fill `buf` without reading `bufsize`, and the bytes they write there: the
// host's block is that large. The locks also write a count where `buf2` points.
struct unsized_block {
  int32_t code;
  int32_t bytes;
};
constexpr unsized_block k_unsizedBlocks[] = {
    {ZYRAFN_LEGACY_LOCKBITS, sizeof(void*)},
    {ZYRAFN_LEGACY_LOCKDATA, sizeof(void*)},
    {ZYRAFN_LEGACY_OPEN, sizeof(void*)},
    {ZYRAFN_LEGACY_GETTRANSFERINFO, sizeof(int32_t)},
};

constexpr int32_t k_largestBlock = 256;
constexpr int32_t k_requestsAnInput = 16;

struct module_state {
  std::vector<int32_t> codes;        // every camera code of the table that the harness sends
  std::vector<int32_t> propertyIds;  // the camera's, found at start
  void* camera = nullptr;
};
module_state g_module;

int32_t call(void* handle, int32_t code, int32_t arg, void* buf, int32_t bufsize, void* buf2 = nullptr) {
  zyraparam param{.code = code, .arg = arg, .buf = buf, .bufsize = bufsize, .buf2 = buf2};
  return zyraproc(handle, &param);
}

bool is_left_out(int32_t code) { return std::ranges::find(k_leftOut, code) != std::end(k_leftOut); }

// A registry of the process's own that offers the simulated bridge, which lies beside the harness.
void write_registry(const std::string& folder) {
  using platform::registry_key;
  using platform::registry_root;
  platform::create_directory(folder.c_str());
  platform::use_private_registry(folder.c_str());
  platform::set_environment("XDG_RUNTIME_DIR", folder.c_str());
  platform::set_environment("ZYRA_SIM_CAMERAS", "analog");
  registry_key::create(registry_root::current_user, "SOFTWARE");
  const std::string modules = "SOFTWARE\\Vantrel\\ZYRA\\Modules";
  registry_key::create(registry_root::local_machine, modules + "\\DIGITAL");
  registry_key bridge = registry_key::create(registry_root::local_machine, modules + "\\sim");
  constexpr char k_path[] = "brgsim.dll";
  bridge.set("path", platform::registry_type::string,
             std::span(reinterpret_cast<const uint8_t*>(k_path), sizeof k_path));
}

void open_camera() {
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("zyra-fuzz-" + std::to_string(platform::current_process_id())))
          .string();
  write_registry(folder);
  char init[] = "regpath=HKLM\\Software\\Vantrel\\ZYRA\\Modules\\DIGITAL";
  if (call(nullptr, ZYRAFN_MOD_INIT, 0, init, sizeof init) < 0 ||
      call(nullptr, ZYRAFN_MOD_ENUMERATE, 0, nullptr, 0) < 0 ||
      call(nullptr, ZYRAFN_MOD_OPENCAMERA, 0, &g_module.camera, sizeof g_module.camera) < 0 ||
      call(g_module.camera, ZYRAFN_DEV_OPEN, 0, nullptr, 0) < 0) {
    std::abort();  // no camera: nothing to fuzz
  }
  for (int32_t id = 0; g_module.propertyIds.size() < 512;) {
    if (call(g_module.camera, ZYRAFN_PROP_GETNEXTID, 0, &id, sizeof id) < 0) break;
    g_module.propertyIds.push_back(id);
  }
  for (int32_t code = 0; code <= 0x2500; ++code) {
    if (find_request_row(code) != nullptr && !is_left_out(code)) g_module.codes.push_back(code);
  }
}

// One request of the input.
void send_request(fuzz::fuzz_input& input) {
  const int32_t code = g_module.codes[input.take<uint16_t>() % g_module.codes.size()];
  const request_row& row = *find_request_row(code);
  const uint8_t choice = input.take<uint8_t>();
  int32_t arg = input.take<int32_t>();
  if ((choice & 1) && !g_module.propertyIds.empty())
    arg = g_module.propertyIds[static_cast<uint32_t>(arg) % g_module.propertyIds.size()];
  int32_t bufsize = input.in_range(0, k_largestBlock);
  if (row.checks.has(request_check::pointer)) bufsize = std::max(bufsize, row.minimum);
  const auto unsized = std::ranges::find(k_unsizedBlocks, code, &unsized_block::code);
  if (unsized != std::end(k_unsizedBlocks)) bufsize = std::max(bufsize, unsized->bytes);

  // Exactly as long as the host says, so that a byte read or written past it shows; aligned as
  // the host's allocator gives it.
  std::vector<uint8_t> storage(static_cast<size_t>(bufsize));
  uint8_t* block = storage.data();
  const std::span<const uint8_t> content = input.take_bytes(static_cast<size_t>(bufsize));
  if (!content.empty()) std::memcpy(block, content.data(), content.size());

  char text[k_largestBlock];
  double value = 0;
  if (bufsize > 0) std::memcpy(&value, block, std::min<size_t>(sizeof value, static_cast<size_t>(bufsize)));
  for (const text_slot& slot : k_textSlots) {
    if (slot.code != code || static_cast<size_t>(bufsize) < slot.bytes_at + sizeof(int32_t)) continue;
    char* pointer = text;
    const int32_t bytes = static_cast<int32_t>(static_cast<uint32_t>(choice >> 1) % (sizeof text + 1));
    std::memcpy(block + slot.pointer_at, &pointer, sizeof pointer);
    std::memcpy(block + slot.bytes_at, &bytes, sizeof bytes);
    if (slot.pointer_at == 24) {
      const double* value_pointer = &value;
      std::memcpy(block + k_valueAt, &value_pointer, sizeof value_pointer);
    }
  }
  uint64_t second[8] = {};  // what `buf2` points to, when it points
  void* buf2 = (choice & 0x80) ? static_cast<void*>(second) : nullptr;
  call(g_module.camera, code, arg, bufsize > 0 ? block : nullptr, bufsize, buf2);
}

}  // namespace
}  // namespace zyra

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zyra::open_camera();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyra::fuzz::fuzz_input input(data, size);
  for (int32_t n = 0; n < zyra::k_requestsAnInput && !input.empty(); ++n) zyra::send_request(input);
  // Whatever the requests left, the next input starts from an open camera without buffers.
  zyra::call(zyra::g_module.camera, ZYRAFN_CAP_STOP, 0, nullptr, 0);
  zyra::call(zyra::g_module.camera, ZYRAFN_BUF_RELEASE, 0, nullptr, 0);
  zyra::call(zyra::g_module.camera, ZYRAFN_DEV_OPEN, 0, nullptr, 0);
  return 0;
}

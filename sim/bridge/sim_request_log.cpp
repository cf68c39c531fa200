#include "sim/bridge/sim_request_log.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/process.h"
#include "platform/time.h"
#include "zyra/bridge.h"

namespace zyra::sim {
namespace {

// The bytes of a block set that its line shows, in hex.
constexpr int32_t k_shownBlockBytes = 16;

// A request whose result has the top bit clear succeeded, and a read then answered something.
bool succeeded(int32_t answer) { return answer >= 0; }

template <typename Block>
const Block& block_of(const void* request) {
  return *static_cast<const Block*>(request);
}

// A feature write of a GenICam camera as "NAME=VALUE", as its value record lays it out: the name at
// 8, the value type at 136, a number at 140 and an enumeration's entry text at 152.
void feature_written(log_line& line, const grab_block& block, bool set) {
  constexpr std::size_t k_nameAt = 8;
  constexpr std::size_t k_typeAt = 136;
  constexpr std::size_t k_valueAt = 140;
  constexpr std::size_t k_entryAt = 152;
  constexpr std::size_t k_textField = 128;
  constexpr std::size_t k_enumRecord = 280;
  constexpr int32_t k_boolean = 4;
  constexpr int32_t k_integer = 3;
  constexpr int32_t k_floating = 6;
  constexpr int32_t k_enumeration = 10;
  if (!set || block.data == nullptr || block.length < static_cast<int32_t>(k_valueAt)) return;
  const auto* record = static_cast<const uint8_t*>(block.data);
  const auto* name = reinterpret_cast<const char*>(record + k_nameAt);
  line.append(" ");
  line.append(name, strnlen(name, k_textField));
  int32_t type = 0;
  std::memcpy(&type, record + k_typeAt, sizeof type);
  const bool numberFits = block.length >= static_cast<int32_t>(k_valueAt + sizeof(int64_t));
  if (type == k_integer && numberFits) {
    int64_t number = 0;
    std::memcpy(&number, record + k_valueAt, sizeof number);
    line.appendf("=%" PRId64, number);
  } else if (type == k_floating && numberFits) {
    double number = 0;
    std::memcpy(&number, record + k_valueAt, sizeof number);
    line.appendf("=%.9g", number);
  } else if (type == k_boolean && block.length > static_cast<int32_t>(k_valueAt)) {
    line.appendf("=%d", (record[k_valueAt] & 0xFF) != 0 ? 1 : 0);
  } else if (type == k_enumeration && block.length >= static_cast<int32_t>(k_enumRecord)) {
    const auto* entry = reinterpret_cast<const char*>(record + k_entryAt);
    line.append("=");
    line.append(entry, strnlen(entry, k_textField));
  }
}

// A camera register: its address as it goes, its value as it is set or answered.
void register_sent(log_line& line, const grab_block& block, bool set) {
  grab_register reg{};
  if (block.data == nullptr || block.length < static_cast<int32_t>(sizeof reg)) return;
  std::memcpy(&reg, block.data, sizeof reg);
  line.appendf(" address=0x%" PRIX64, reg.offset);
  if (set) line.appendf(" value=0x%X", static_cast<uint32_t>(reg.value));
}

void register_answered(log_line& line, const grab_block& block, bool set, int32_t answer) {
  grab_register reg{};
  if (set || !succeeded(answer) || block.data == nullptr || block.length < static_cast<int32_t>(sizeof reg)) return;
  std::memcpy(&reg, block.data, sizeof reg);
  line.appendf(" value=0x%X", static_cast<uint32_t>(reg.value));
}

// A run of registers or of grabber memory: where it starts and how many bytes it moves.
template <typename Run>
void run_sent(log_line& line, const grab_block& block, bool) {
  Run run{};
  if (block.data == nullptr || block.length < static_cast<int32_t>(sizeof run)) return;
  std::memcpy(&run, block.data, sizeof run);
  line.appendf(" address=0x%" PRIX64 " bytes=%d", run.address, run.length);
}

// A run of camera registers: where it starts, how many bytes it moves and, as it is set, its first
// words, each one register.
void register_run_sent(log_line& line, const grab_block& block, bool set) {
  constexpr int32_t k_shownWords = 4;
  run_sent<grab_register_block>(line, block, set);
  grab_register_block run{};
  if (!set || block.data == nullptr || block.length < static_cast<int32_t>(sizeof run)) return;
  std::memcpy(&run, block.data, sizeof run);
  if (run.data == nullptr || run.length < 4) return;
  const auto* bytes = static_cast<const uint8_t*>(run.data);
  line.append(" words=");
  for (int32_t at = 0; at + 4 <= run.length && at < 4 * k_shownWords; at += 4) {
    uint32_t word = 0;
    std::memcpy(&word, bytes + at, sizeof word);
    line.appendf(at == 0 ? "0x%X" : ",0x%X", word);
  }
}

// What a block of one item carries beside its length and first bytes.
struct item_words {
  int32_t item;
  void (*sent)(log_line&, const grab_block&, bool set);
  void (*answered)(log_line&, const grab_block&, bool set, int32_t answer) = nullptr;
};

constexpr item_words k_itemWords[] = {
    {GRABITEM_CAMERA_REGISTER, register_sent, register_answered},
    {GRABITEM_REGISTER_BLOCK, register_run_sent},
    {GRABITEM_MEMORY_BLOCK, run_sent<grab_memory_block>},
    {GRABITEM_GENICAM_FEATURE_VALUE, feature_written},
};

const item_words* words_of_item(int32_t item) {
  const auto found = std::find_if(std::begin(k_itemWords), std::end(k_itemWords),
                                  [item](const item_words& row) { return row.item == item; });
  return found != std::end(k_itemWords) ? found : nullptr;
}

void block_sent(log_line& line, const void* request, bool set) {
  const auto& block = block_of<grab_block>(request);
  line.appendf(" length=%d", block.length);
  if (set && block.data != nullptr && block.length > 0) {
    line.append(" data=");
    const auto* bytes = static_cast<const uint8_t*>(block.data);
    for (int32_t at = 0; at < std::min(block.length, k_shownBlockBytes); ++at) line.appendf("%02X", bytes[at]);
  }
  if (const item_words* row = words_of_item(block.item)) row->sent(line, block, set);
}

void block_answered(log_line& line, const void* request, bool set, int32_t answer) {
  const auto& block = block_of<grab_block>(request);
  if (const item_words* row = words_of_item(block.item); row != nullptr && row->answered != nullptr) {
    row->answered(line, block, set, answer);
  }
}

void init_sent(log_line& line, const void* request) {
  const auto& init = block_of<grab_dll_init>(request);
  line.appendf(" init flags=0x%X host=%d key=%s", static_cast<unsigned>(init.flags), init.host_value,
               init.key != nullptr ? init.key : "");
}

void value_set(log_line& line, const void* request) { line.appendf(" value=%d", block_of<grab_value>(request).value); }
void value_read(log_line& line, const void* request, int32_t answer) {
  if (succeeded(answer)) line.appendf(" answer=%d", block_of<grab_value>(request).value);
}
void real_set(log_line& line, const void* request) { line.appendf(" value=%.9g", block_of<grab_real>(request).value); }
void real_read(log_line& line, const void* request, int32_t answer) {
  if (succeeded(answer)) line.appendf(" answer=%.9g", block_of<grab_real>(request).value);
}
void int64_set(log_line& line, const void* request) {
  line.appendf(" value=%" PRId64, block_of<grab_int64>(request).value);
}
void int64_read(log_line& line, const void* request, int32_t answer) {
  if (succeeded(answer)) line.appendf(" answer=%" PRId64, block_of<grab_int64>(request).value);
}
void block_set(log_line& line, const void* request) { block_sent(line, request, true); }
void block_get(log_line& line, const void* request) { block_sent(line, request, false); }
void block_set_answered(log_line& line, const void* request, int32_t answer) {
  block_answered(line, request, true, answer);
}
void block_get_answered(log_line& line, const void* request, int32_t answer) {
  block_answered(line, request, false, answer);
}
void allocation_sent(log_line& line, const void* request) {
  line.appendf(" frames=%d", block_of<grab_alloc_buffers>(request).frame_count);
}
void attachment_sent(log_line& line, const void* request) {
  line.appendf(" buffers=%d", block_of<grab_attach_userbuffers>(request).buffer_count);
}
void start_sent(log_line& line, const void* request) {
  line.appendf(" frames=%d", block_of<grab_control_arg>(request).argument);
}

// A serial command carries its text, without its carriage return, so that the log shows what the
// camera was told and in which order; its reply follows " => ", up to its carriage return.
void command_sent(log_line& line, const void* request) {
  const char* text = block_of<grab_serial_command>(request).command;
  if (text == nullptr) return;
  line.append(" ");
  line.append(text, std::strcspn(text, "\r"));
}
void command_answered(log_line& line, const void* request, int32_t answer) {
  const auto& command = block_of<grab_serial_command>(request);
  if (!succeeded(answer) || command.reply == nullptr || command.reply_size <= 0) return;
  const std::size_t replied = std::min<std::size_t>(static_cast<std::size_t>(answer), command.reply_size);
  const std::size_t shown = std::min(replied, strnlen(command.reply, replied));
  line.append(" => ");
  line.append(command.reply, std::min(shown, std::strcspn(command.reply, "\r")));
}

// What each request carries: its item (at the same place in every item request), its words as it
// comes, and what it answered.
struct request_words {
  int32_t code;
  bool carriesItem;
  void (*sent)(log_line&, const void* request);
  void (*answered)(log_line&, const void* request, int32_t answer) = nullptr;
};

constexpr request_words k_requestWords[] = {
    {GRABREQ_DLL_INIT, false, init_sent},
    {GRABREQ_SETVALUE, true, value_set},
    {GRABREQ_VALUE_OP4, true, value_set},
    {GRABREQ_GETVALUE, true, nullptr, value_read},
    {GRABREQ_SETREAL, true, real_set},
    {GRABREQ_GETREAL, true, nullptr, real_read},
    {GRABREQ_SETINT64, true, int64_set},
    {GRABREQ_GETINT64, true, nullptr, int64_read},
    {GRABREQ_SETBLOCK, true, block_set, block_set_answered},
    {GRABREQ_GETBLOCK, true, block_get, block_get_answered},
    {GRABREQ_EXCHANGEBLOCK, true, block_set, block_get_answered},
    {GRABREQ_ALLOC_BUFFERS, false, allocation_sent},
    {GRABREQ_ATTACH_USERBUFFERS, false, attachment_sent},
    {GRABREQ_START_CAPTURE, false, start_sent},
    {GRABREQ_SERIAL_COMMAND, false, command_sent, command_answered},
};

const request_words* words_of(const void* request) {
  const int32_t code = block_of<grab_header>(request).code;
  const auto found = std::find_if(std::begin(k_requestWords), std::end(k_requestWords),
                                  [code](const request_words& row) { return row.code == code; });
  return found != std::end(k_requestWords) ? found : nullptr;
}

}  // namespace

void log_line::append(const char* more, std::size_t count) {
  count = std::min(count, k_capacity - 1 - length);
  std::memcpy(text + length, more, count);
  length += count;
  text[length] = '\0';
}

void log_line::append(const char* more) { append(more, std::strlen(more)); }

void log_line::appendf(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const int written = std::vsnprintf(text + length, k_capacity - length, format, arguments);
  va_end(arguments);
  if (written > 0) length = std::min(length + static_cast<std::size_t>(written), k_capacity - 1);
}

request_log::request_log()
    : m_path(platform::get_environment("ZYRA_SIM_LOG").value_or("")),
      m_enabled(!m_path.empty()),
      m_loadedAt(platform::performance_counter()) {
  write_event("loaded");
}

request_log::~request_log() { write_event("unloaded"); }

void request_log::stamp(log_line& line) {
  const int64_t ticks = platform::performance_counter() - m_loadedAt;
  const int64_t perSecond = platform::performance_frequency();
  constexpr int64_t k_microsecondsASecond = 1'000'000;
  const int64_t microseconds =
      ticks / perSecond * k_microsecondsASecond + ticks % perSecond * k_microsecondsASecond / perSecond;
  line.appendf("%" PRIu64 " %" PRId64, m_next.fetch_add(1), microseconds);
}

log_line request_log::begin_request(uint64_t handle, const void* request) {
  log_line line;
  stamp(line);
  const request_words* row = words_of(request);
  const auto& head = block_of<grab_header>(request);
  if (head.code != GRABREQ_DLL_INIT) {
    int32_t item = 0;
    if (row != nullptr && row->carriesItem) {
      std::memcpy(&item, static_cast<const char*>(request) + sizeof head, sizeof item);
    }
    line.appendf(" %" PRIX64 " %04X %08X", handle, static_cast<unsigned>(head.code), static_cast<unsigned>(item));
  }
  if (row != nullptr && row->sent != nullptr) row->sent(line, request);
  return line;
}

void request_log::end_request(log_line& line, const void* request, int32_t answer) {
  if (const request_words* row = words_of(request); row != nullptr && row->answered != nullptr) {
    row->answered(line, request, answer);
  }
  write(line);
}

void request_log::write_event(const char* what) {
  if (!m_enabled) return;
  log_line line;
  stamp(line);
  line.append(" ");
  line.append(what);
  write(line);
}

void request_log::write(const log_line& line) {
  std::lock_guard guard(m_lock);
  if (std::FILE* file = std::fopen(m_path.c_str(), "ab")) {
    std::fprintf(file, "%s\n", line.text);
    std::fclose(file);
  }
}

}  // namespace zyra::sim

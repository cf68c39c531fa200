#include "viewcore/pipe_server.h"

#include <array>
#include <cstring>
#include <exception>
#include <span>

#include "base/registry.h"
#include "platform/text.h"

namespace zyra {
namespace {

// Instances of one name, and the room of each direction, as the system's pipes count them.
constexpr uint32_t max_pipe_instances = 255;
constexpr uint32_t pipe_buffer_bytes = 1024;
// How long a start waits until its server listens.
constexpr uint32_t listen_wait_ms = 500;
// The longest file path a client may name, in wide characters.
constexpr size_t max_path_chars = 259;

constexpr std::string_view verb_openfile = "OPENFILE ";
constexpr std::string_view verb_opencamera = "OPENCAMERA ";
constexpr std::string_view no_camera_reply = "ZYRAERR_NOCAMERA";
constexpr std::string_view failure_reply = "ERROR";
constexpr size_t text_answer_bytes = 256;

// Where the remote-control service announces its text-command pipes: values of "pipe" whose text
// begins with "wqszyra" name one.
constexpr const char* service_key = "HKLM\\Software\\Wow6432Node\\Vantrel\\KelvComm";
constexpr const char* service_pipe_subkey = "pipe";
constexpr std::string_view announced_pipe_prefix = "wqszyra";
constexpr size_t announced_text_chars = 64;
constexpr size_t announced_name_bytes = 96;

std::mutex registry_pipe_lock;
std::string& registry_pipe() {
  static std::string name;
  return name;
}

bool take_verb(std::string_view& cursor, std::string_view verb) {
  if (!platform::starts_with_nocase(cursor, verb)) return false;
  cursor.remove_prefix(verb.size());
  return true;
}

}  // namespace

// ---- The server ----

pipe_server::pipe_server(std::shared_ptr<pipe_target> view)
    : m_view(std::move(view)), m_listening(platform::create_event(true)) {}

pipe_server::~pipe_server() {
  m_running = false;
  pipezyra_stop();
}

void pipe_server::stop() { pipezyra_stop(); }

bool pipe_server::pipezyra_start() {
  if (m_thread.started()) return true;
  platform::reset_event(m_listening.get());
  m_stopping = false;
  if (!m_thread.start(&pipe_server::server_thread, this)) return false;
  platform::wait_one(m_listening.get(), listen_wait_ms);
  return true;
}

void pipe_server::pipezyra_stop() {
  if (!m_thread.started()) return;
  m_stopping = true;
  {
    std::lock_guard lock(m_pipeLock);
    m_pipe.cancel();
  }
  // The thread may be inside a request to the view; it must be gone before this object or the
  // view is, so there is no time limit here.
  m_thread.join(platform::wait_infinite);
  m_thread = platform::thread();
}

bool pipe_server::pipezyra_restart() {
  pipezyra_stop();
  return pipezyra_start();
}

bool pipe_server::pipezyra_rename(int32_t checksum) {
  {
    std::lock_guard lock(m_nameLock);
    m_baseName = receiver_base_name(m_view->identity());
    m_pipeName = receiver_pipe_name(m_baseName, checksum);
  }
  pipezyra_restart();
  return true;
}

result pipe_server::pipezyra_openfile(std::u16string path, int32_t checksum) {
  const result opened = m_view->open_file(path);
  if (opened.failed()) return opened;
  pipezyra_rename(checksum);
  return ZYRA_OK;
}

std::string pipe_server::pipezyra_base_name() const {
  std::lock_guard lock(m_nameLock);
  return m_baseName;
}

std::string pipe_server::pipe_name() const {
  std::lock_guard lock(m_nameLock);
  return m_pipeName;
}

void pipe_server::set_pipe_name(std::string name) {
  std::lock_guard lock(m_nameLock);
  m_pipeName = std::move(name);
}

std::optional<std::string> pipe_server::handle_request(std::string_view request) {
  return answer_property_request(m_view.get(), m_style, request);
}

uint32_t pipe_server::server_thread(void* context) {
  auto& server = *static_cast<pipe_server*>(context);
  try {
    server.serve_clients();
  } catch (const std::exception&) {
    // Out of memory for a reply: the server ends, as on any pipe failure.
  }
  server.release_instance();
  return 0;
}

void pipe_server::serve_clients() {
  if (!open_instance()) return;
  // One instance serves the clients in turn. Between two of them it stays, so that a client who
  // connects meanwhile waits for it rather than finding the name gone.
  while (m_pipe.accept() && m_running && !m_stopping) {
    // A client that went away before its reply costs only its own connection.
    if (!answer_client() && m_stopping) return;
    m_pipe.disconnect();
  }
}

bool pipe_server::open_instance() {
  {
    std::lock_guard lock(m_pipeLock);
    if (m_stopping || !m_running) return false;
    if (!m_pipe.create_server(pipe_name().c_str(), max_pipe_instances, pipe_buffer_bytes)) return false;
  }
  platform::set_event(m_listening.get());
  return true;
}

std::string pipe_server::read_request() {
  std::array<std::byte, pipe_message_bytes> buffer{};
  size_t received = 0;
  const auto has_return = [&] { return std::memchr(buffer.data(), '\r', received) != nullptr; };
  while (received < pipe_request_limit && !has_return()) {
    const std::optional<size_t> got = m_pipe.read(std::span(buffer).subspan(received, pipe_request_limit - received));
    if (!got) break;
    received += *got;
  }
  std::string_view text(reinterpret_cast<const char*>(buffer.data()), received);
  return std::string(text.substr(0, text.find('\r')));
}

bool pipe_server::answer_client() {
  const std::string request = read_request();
  std::string reply = handle_request(request).value_or(std::string(failure_reply));
  if (reply.size() > pipe_reply_limit) reply.resize(pipe_reply_limit);
  reply += '\r';
  return m_pipe.write(std::as_bytes(std::span(reply.data(), reply.size())));
}

void pipe_server::release_instance() {
  std::lock_guard lock(m_pipeLock);
  m_pipe.disconnect();
  m_pipe.close();
}

// ---- The three kinds ----

pipezyra_recv::pipezyra_recv(std::shared_ptr<pipe_target> view) : pipe_server(std::move(view)) {
  m_style.permissions = pipe_permission::get | pipe_permission::set;
}

pipezyra_recv::~pipezyra_recv() { pipezyra_stop(); }

pipezyra_master::pipezyra_master(std::shared_ptr<pipe_target> view)
    : pipe_server(view), m_receiver(std::make_unique<pipezyra_recv>(view)) {
  set_pipe_name(master_pipe_name);
  pipezyra_start();
}

pipezyra_master::~pipezyra_master() {
  // The server thread hands requests to the receiver, so it ends first.
  pipezyra_stop();
  m_receiver.reset();
}

void pipezyra_master::stop() {
  // The master's thread restarts the receiver, so it ends first.
  pipezyra_stop();
  m_receiver->pipezyra_stop();
}

std::optional<std::string> pipezyra_master::handle_request(std::string_view request) {
  std::string_view cursor = request;
  const bool open_file = take_verb(cursor, verb_openfile);
  if (!open_file && !take_verb(cursor, verb_opencamera)) return camera_error_reply(m_style, ZYRAERR_UNREACH);

  pipe_token_reader tokens(cursor);
  std::string token = tokens.next();
  int32_t checksum = -1;
  if (!token.empty() && token.front() == '$') {
    checksum = identity_checksum(token);
    token = tokens.next();
  }
  if (open_file) {
    std::u16string path = platform::utf8_to_wide(token);
    if (path.size() > max_path_chars) path.resize(max_path_chars);
    const result opened = m_receiver->pipezyra_openfile(std::move(path), checksum);
    if (opened.failed()) return camera_error_reply(m_style, opened.code());
  } else {
    m_receiver->pipezyra_rename(checksum);
  }
  return std::string(m_style.successPrefix) + " \"" + m_receiver->pipezyra_base_name() + "\"";
}

pipezyra_tokuterm::pipezyra_tokuterm(std::shared_ptr<pipe_target> view, std::string name)
    : pipe_server(std::move(view)) {
  // Set before the thread starts, so that no client sees the master's answers.
  m_style.permissions = pipe_permission::get;
  m_style.successPrefix = {};
  set_pipe_name(std::move(name));
  pipezyra_start();
}

pipezyra_tokuterm::~pipezyra_tokuterm() { pipezyra_stop(); }

std::optional<std::string> pipezyra_tokuterm::handle_request(std::string_view request) {
  if (view() == nullptr || !view()->is_open()) return std::string(no_camera_reply);
  const size_t start = request.find_first_not_of(" \t\r\n");
  const std::string command(start == std::string_view::npos ? std::string_view{} : request.substr(start));

  std::array<char, text_answer_bytes> answer{};
  const result done = view()->exec_textcommand(command.c_str(), answer);
  if (done.code() == 0) return answer_property_request(view(), m_style, command);
  if (done.failed()) return camera_error_reply(m_style, done.code());
  answer.back() = '\0';
  if (answer.front() == '\0') return std::string("OK");
  return platform::ansi_to_utf8(answer.data());
}

// ---- Making a view's pipe ----

bool pipezyra_find_registry_pipe() {
  std::string found;
  qRegistry service(service_key);
  std::array<char, announced_text_chars + 1> value_name{};
  for (bool more = service.enum_first(service_pipe_subkey, value_name, registry_enum_mode::values); more;
       more = service.enum_next(value_name)) {
    std::array<char, announced_text_chars + 1> text{};
    int32_t length = 0;
    if (!service.get_string(length, service_pipe_subkey, value_name.data(), text)) continue;
    const std::string_view announced(text.data());
    if (announced.empty() || !platform::starts_with_nocase(announced, announced_pipe_prefix)) continue;
    found = "\\\\.\\pipe\\vtr" + std::string(announced);
    if (found.size() >= announced_name_bytes) found.resize(announced_name_bytes - 1);
    break;
  }
  service.enum_end();
  std::lock_guard lock(registry_pipe_lock);
  registry_pipe() = found;
  return !found.empty();
}

std::string registry_pipe_name() {
  std::lock_guard lock(registry_pipe_lock);
  return registry_pipe();
}

std::unique_ptr<pipe_server> make_pipelink(std::shared_ptr<pipe_target> view, pipelink_kind kind) {
  switch (kind) {
    case pipelink_kind::master:
      return std::make_unique<pipezyra_master>(std::move(view));
    case pipelink_kind::text_command: {
      std::string name = registry_pipe_name();
      if (name.empty()) return nullptr;
      return std::make_unique<pipezyra_tokuterm>(std::move(view), std::move(name));
    }
    case pipelink_kind::none:
      break;
  }
  return nullptr;
}

}  // namespace zyra

// Remote-control pipes through which other programs on this computer read and set an open camera's
// properties and send it text commands: the master pipe hands out a per-camera receiver pipe, and a
// text-command pipe takes the name that the remote-control service announces in the registry.
// Each pipe object runs one server thread that serves one client at a time.
//
// Threads: requests run on the server thread and reach the view through its property operations,
// which take the view mutex themselves. Start and stop come from the view's thread, and for the
// receiver from the master's server thread; `m_pipeLock` guards the instance they both touch.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/handle.h"
#include "platform/pipes.h"
#include "platform/thread.h"
#include "viewcore/pipe_link.h"
#include "viewcore/pipe_requests.h"

namespace zyra {

class viewbase;

// The kinds of pipe that `viewbase::open_pipelink` makes; any other kind makes none.
enum class pipelink_kind : int32_t {
  none = -1,
  master = 1,
  text_command = 2,
};

// The pipe that every camera's master pipe serves under.
inline constexpr const char* master_pipe_name = "\\\\.\\pipe\\vantrel_zyra";

class pipe_server : public pipe_link {
 public:
  explicit pipe_server(std::shared_ptr<pipe_target> view);
  pipe_server(const pipe_server&) = delete;
  pipe_server& operator=(const pipe_server&) = delete;
  // Stops the server thread and waits for it, since it uses this object and the view.
  ~pipe_server() override;

  // The view is going: no request reaches it any more.
  void stop() override;

  // Starts the server thread and waits briefly until it listens; false when no thread was made.
  bool pipezyra_start();
  // Ends the server thread: a waiting accept or read fails at once. Waits until it has ended.
  void pipezyra_stop();
  bool pipezyra_restart();
  // Moves the pipe to "\\.\pipe\zyra$<identity>@<checksum>" and restarts it; a client that had
  // the old name loses it.
  bool pipezyra_rename(int32_t checksum);
  // Gives the file to the view and, unless it refuses, renames the pipe as above.
  result pipezyra_openfile(std::u16string path, int32_t checksum);
  std::string pipezyra_base_name() const;
  std::string pipe_name() const;

  void set_pipe_name(std::string name);

 protected:
  // The reply to one request, without its CR; nothing makes the server answer "ERROR".
  virtual std::optional<std::string> handle_request(std::string_view request);

  pipe_target* view() const { return m_view.get(); }

  pipe_reply_style m_style;

 private:
  static uint32_t server_thread(void* context);
  void serve_clients();
  // The instance under the current name; false when the server is to end.
  bool open_instance();
  std::string read_request();
  // False when the reply could not be written.
  bool answer_client();
  void release_instance();

  std::shared_ptr<pipe_target> m_view;
  std::atomic<bool> m_running{true};    // false once destruction begins
  std::atomic<bool> m_stopping{false};  // true from a stop until the next start
  mutable std::mutex m_nameLock;        // the names; read by the server thread for each instance
  std::string m_pipeName;
  std::string m_baseName;
  std::mutex m_pipeLock;  // the current instance, which stop cancels from another thread
  platform::message_pipe m_pipe;
  platform::unique_handle m_listening;  // manual reset; set when the server waits for a client
  platform::thread m_thread;
};

// Serves "GET " and "SET " under a name that the master hands out.
class pipezyra_recv : public pipe_server {
 public:
  explicit pipezyra_recv(std::shared_ptr<pipe_target> view);
  ~pipezyra_recv() override;
};

// Serves "OPENCAMERA " and "OPENFILE " under the shared master name, and names its receiver in the
// reply. Its thread runs from construction.
class pipezyra_master : public pipe_server {
 public:
  explicit pipezyra_master(std::shared_ptr<pipe_target> view);
  ~pipezyra_master() override;

  pipezyra_recv& receiver() { return *m_receiver; }
  // The receiver serves the same view, so it ends too.
  void stop() override;

 protected:
  std::optional<std::string> handle_request(std::string_view request) override;

 private:
  std::unique_ptr<pipezyra_recv> m_receiver;
};

// Passes text commands to the camera and serves "GET " under the name that the remote-control
// service announces. Its thread runs from construction.
class pipezyra_tokuterm : public pipe_server {
 public:
  pipezyra_tokuterm(std::shared_ptr<pipe_target> view, std::string name);
  ~pipezyra_tokuterm() override;

 protected:
  std::optional<std::string> handle_request(std::string_view request) override;
};

// A pipe that serves the view through its own operations.
std::shared_ptr<pipe_target> make_view_pipe_target(viewbase& view);

// Looks for a text-command pipe that the remote-control service announces and keeps its name for
// every camera that is opened afterwards; true when one was found.
bool pipezyra_find_registry_pipe();
// The name kept by the last search; empty when none was found.
std::string registry_pipe_name();

// Makes the view's pipe of the kind; null for a kind that makes none.
std::unique_ptr<pipe_server> make_pipelink(std::shared_ptr<pipe_target> view, pipelink_kind kind);

}  // namespace zyra

// The view's side of its remote-control pipe: the pipe reaches the camera through the view's own
// property, text and command operations.
#include "viewcore/pipe_server.h"
#include "viewcore/view_base.h"

namespace zyra {
namespace {

// The file-playback view takes the file that a master pipe's client names through this item.
constexpr int32_t playback_file_item = 0x00EF1010;

class view_pipe_target final : public pipe_target {
 public:
  explicit view_pipe_target(viewbase& view) : m_view(view) {}

  bool is_open() override { return m_view.is_open(false, nullptr); }
  result get_value(int32_t id, double& value) override { return m_view.prop_getvalue(id, value, 0, true); }
  result get_attributes(zyra_propattr& record) override {
    return m_view.prop_getattr(std::span(reinterpret_cast<uint8_t*>(&record), sizeof record), true);
  }
  // Counted here as well: a view that answers a set by itself never reaches the base's count.
  result set_value(int32_t id, double value) override {
    const counted_change change(m_view);
    return m_view.prop_setvalue(id, value, 0, true);
  }
  result get_devicestring(int32_t id, std::span<char> text) override {
    return m_view.get_devicestring(id, text.data(), static_cast<int32_t>(text.size()));
  }
  result exec_textcommand(const char* command, std::span<char> answer) override {
    const counted_change change(m_view);  // a command may change what properties read
    return m_view.exec_textcommand(command, answer.data(), static_cast<int32_t>(answer.size()));
  }
  result open_file(std::u16string& path) override {
    const counted_change change(m_view);
    return m_view.forward_propertyitem(playback_file_item, path.data());
  }
  uint64_t identity() const override { return reinterpret_cast<uintptr_t>(&m_view); }

 private:
  viewbase& m_view;
};

}  // namespace

std::shared_ptr<pipe_target> make_view_pipe_target(viewbase& view) { return std::make_shared<view_pipe_target>(view); }

// The view's side of its pipe: made once, at the first request for one, and kept while the
// camera is closed, so that a client is told the camera is not open.
result viewbase::open_pipelink(int32_t kind) {
  if (m_pipeLink) return ZYRA_OK;
  m_pipeLink = make_pipelink(make_view_pipe_target(*this), static_cast<pipelink_kind>(kind));
  return ZYRA_OK;
}

void viewbase::stop_pipelink() {
  if (m_pipeLink) m_pipeLink->stop();
}

}  // namespace zyra

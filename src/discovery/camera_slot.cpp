#include "discovery/camera_slot.h"

#include "base/camera_options.h"
#include "discovery/view_factory.h"
#include "platform/time.h"

namespace zyra {
namespace {

constexpr uint32_t k_busyPollMs = 100;

}  // namespace

qThread_querycamera::qThread_querycamera() : qThread(0) {}

qThread_querycamera::~qThread_querycamera() {
  // The thread writes the slot until its busy flag falls.
  wait();
}

void qThread_querycamera::query(const char* keyText, int32_t channelIndex, grabbase3* grabber, grabbase3* second) {
  wait();  // a second pass may query the slot again: the first thread must be gone
  view_factory::create_view_for_channel(*this, keyText, channelIndex, grabber, second);
}

bool qThread_querycamera::wait() {
  while (is_busy()) platform::sleep_ms(k_busyPollMs);
  stop(nullptr, false);  // the thread has left its body; this only joins it
  return m_view != nullptr;
}

void qThread_querycamera::on_start() {
  if (m_grabber != nullptr && m_grabber->begin_channel().failed()) m_grabber = nullptr;
  if (m_second != nullptr && m_second->begin_channel().failed()) m_second = nullptr;
}

void qThread_querycamera::run() {
  if (m_grabber == nullptr) return;
  const camera_options options =
      view_factory::channel_options(m_keyText, *m_grabber, m_channelIndex, options_form::full, m_settings.overrideXml);
  view_factory::create_view_for_serial_camera(*this, options);
}

void qThread_querycamera::on_exit() {
  if (m_grabber != nullptr) m_grabber->end_channel(false).ignore();  // the probe is over either way
  if (m_second != nullptr) m_second->end_channel(false).ignore();
  // Last: from here on the enumerating thread owns the slot again.
  m_busy.store(false, std::memory_order_release);
}

viewbase* qThread_querycamera::apply_options() {
  if (m_view != nullptr && m_settings.moduleOptions != 0)
    m_view->apply_moduleoptions(m_settings.moduleOptions).ignore();  // a view may keep its own defaults
  return m_view.get();
}

void qThread_querycamera::set_partner(std::unique_ptr<viewbase> partner, int32_t combineKind) {
  m_partner = std::move(partner);
  m_combineKind = combineKind;
}

std::unique_ptr<viewbase> qThread_querycamera::take_view() {
  m_consumed = true;
  return std::move(m_view);
}

void qThread_querycamera::drop_view() {
  if (m_view == nullptr) return;
  m_view.reset();
  m_dropped = true;
}

void qThread_querycamera::replace_grab(grabbase3* joined) {
  m_joined = true;
  m_grabber = joined;
  if (m_view != nullptr) m_view->set_grabberobject(joined, 1);
}

bool qThread_querycamera::in_use() const {
  return m_view != nullptr || m_partner != nullptr || m_created || m_consumed || m_dropped;
}

slot_camera qThread_querycamera::take_camera(int32_t index) {
  if (m_view == nullptr || m_consumed || index >= 1) return {};
  if (m_partner != nullptr) {
    m_created = true;
    return {.view = std::move(m_view), .partner = std::move(m_partner), .combineKind = m_combineKind};
  }
  if (m_view->verify_device().failed()) return {};
  m_created = true;
  return {.view = std::move(m_view)};
}

}  // namespace zyra

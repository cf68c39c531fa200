// The camera slot of one grabber channel (or sub-channel) during an enumeration: what the query
// found on the channel, and the thread that probes a serial-command camera while enumeration goes
// on with the next channel. The busy flag is the only member that the slot's thread and the
// enumerating thread share: the thread clears it last, after the view is stored, and the
// enumerating thread reads the rest only after it saw it clear.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/worker_thread.h"
#include "base/xml_document.h"
#include "bridge/grab_object.h"
#include "discovery/driver_table.h"
#include "viewcore/view_base.h"

namespace zyra {

// What every slot of one enumeration is given before any query.
struct slot_settings {
  const char* enumerationText = nullptr;  // the "|"-separated options of a plain enumeration
  const void* extendedOptions = nullptr;  // the option pointer of an extended enumeration
  const qXml* overrideXml = nullptr;
  bool allLineSensors = false;  // every Phoenix camera found at initialisation is a line sensor
  int32_t inquiryTimeoutMs = 300;
  uint32_t moduleOptions = 0;  // the host flags, which every view receives
  const driver_table* drivers = nullptr;
};

// A slot's view as enumeration hands it on: the view, or a pending pair for a combined view.
struct slot_camera {
  std::unique_ptr<viewbase> view;
  std::unique_ptr<viewbase> partner;
  int32_t combineKind = 0;
};

class qThread_querycamera final : public qThread {
 public:
  qThread_querycamera();
  ~qThread_querycamera() override;

  void configure(const slot_settings& settings) { m_settings = settings; }
  const slot_settings& settings() const { return m_settings; }

  // Fills the slot for the channel and builds its view, or starts the thread that probes it.
  void query(const char* keyText, int32_t channelIndex, grabbase3* grabber, grabbase3* second);
  // Waits in steps of 100 ms while the query runs, then joins its thread; true with a view.
  bool wait();
  bool is_busy() const { return m_busy.load(std::memory_order_acquire); }

  viewbase* view() const { return m_view.get(); }
  viewbase* partner() const { return m_partner.get(); }
  grabbase3* grabber() const { return m_grabber; }
  int32_t channel_index() const { return m_channelIndex; }
  int32_t camera_kind() const { return m_cameraKind; }
  int32_t combine_kind() const { return m_combineKind; }

  // The slot operations of enumeration.
  viewbase* apply_options();
  void set_partner(std::unique_ptr<viewbase> partner, int32_t combineKind);
  std::unique_ptr<viewbase> take_view();
  void drop_view();
  void replace_grab(grabbase3* joined);
  bool in_use() const;
  // The slot's camera for the camera list; nothing without a view, after a take, or for an index
  // of 1 or more. A view alone must pass its device check.
  slot_camera take_camera(int32_t index);
  // A sub-channel slot without a camera gets one of the direct kind.
  void give_view(std::unique_ptr<viewbase> view) { m_view = std::move(view); }

 protected:
  void on_start() override;
  void on_exit() override;
  void run() override;

 private:
  friend class view_factory;

  slot_settings m_settings;
  std::atomic<bool> m_busy{false};
  std::unique_ptr<viewbase> m_view;
  grabbase3* m_grabber = nullptr;
  grabbase3* m_second = nullptr;
  int32_t m_channelIndex = 0;
  const char* m_keyText = nullptr;
  int32_t m_cameraKind = 0;
  bool m_dropped = false;
  bool m_created = false;
  std::unique_ptr<viewbase> m_partner;
  bool m_consumed = false;
  bool m_joined = false;
  int32_t m_combineKind = 0;
};

}  // namespace zyra

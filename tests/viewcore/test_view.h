// A minimal camera driver for tests of the view: every device hook succeeds and does nothing, the
// capture status is whatever the test sets, and the driver's setter stores the value it is given
// and counts the calls, so that a test sees which requests reached the driver.
#pragma once

#include <cstdint>
#include <vector>

#include "viewcore/property.h"
#include "viewcore/view_base.h"

namespace zyra::testing {

// What a test offers of a property: a range with a step and a value.
struct offered_range {
  double min = 0;
  double max = 0;
  double step = 1;
  double value = 0;
};

class test_view : public viewbase {
 public:
  test_view() { build_property_table().ignore(); }

  // Makes the host and device object of a table slot readable and writable in both capture
  // states, with a range and a value.
  zyra_property& offer(uint32_t index, offered_range range, flags<prop_attr> extra = flags<prop_attr>{}) {
    zyra_property& property = *m_properties.host(index);
    property.set_attribute(prop_attr::readable | prop_attr::writable | extra);
    property.set_range(range.min, range.max, range.step);
    property.set_value(range.value);
    return property;
  }
  zyra_property& property(uint32_t index) { return *m_properties.host(index); }

  // Opens the view as a driver does once its device is open; the owner is left out.
  result open_plain() { return open(nullptr); }

  // ---- What the test scripts ----
  int32_t m_status = 2;  // ready
  result m_setterAnswer = ZYRA_OK;
  struct setter_call {
    uint32_t id;
    uint32_t element;
    double value;
  };
  std::vector<setter_call> m_setterCalls;
  int32_t m_rereads = 0;
  int32_t m_capabilityUpdates = 0;

  // ---- The driver's answers ----
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override {
    m_setterCalls.push_back({property->get_id(), element, value});
    if (m_setterAnswer.failed()) return m_setterAnswer;
    property->set_value(value, static_cast<int32_t>(element & prop_id_bits::element));
    return viewbase::set_propertyvalue(property, element, value);
  }
  result read_propertyvalue(zyra_property*, uint32_t) override {
    ++m_rereads;
    return ZYRA_OK;
  }
  result update_capabilities() override {
    ++m_capabilityUpdates;
    return ZYRA_OK;
  }
  result get_capturestatus(int32_t& status, bool) override {
    status = m_status;
    return ZYRA_OK;
  }

  result attach_buffers(uint8_t* const*, int32_t, int32_t) override { return ZYRA_OK; }
  result release_buffers() override { return ZYRA_OK; }
  result start_capture(int32_t) override { return ZYRA_OK; }
  result run_bufferrecord() override { return ZYRA_OK; }
  result stop_capture() override { return ZYRA_OK; }
  result wait_capturestop(int32_t) override { return ZYRA_OK; }
  bool is_capturing() override { return m_status == 1; }
  result check_ready(bool) override { return ZYRA_OK; }
  bool is_usedbyother(int32_t) override { return false; }
  result get_bufferframecount(int32_t& count) override {
    count = 0;
    return ZYRA_OK;
  }
  result stop_capture_hook(int32_t) override { return ZYRA_OK; }
  double get_frameperiod() override { return 0.1; }
  result prepare_firetrigger() override { return ZYRA_OK; }
  result verify_device() override { return ZYRA_OK; }
  result fire_trigger(int32_t, int32_t) override { return ZYRA_OK; }
  result get_subarray_limits(subarraylimits&, int32_t&, int32_t&) override { return ZYRAERR_NOTSUPPORT; }
  bool is_frameproc_active(int32_t) override { return false; }
  result get_frameproc_params(int32_t, frameproc_params&) override { return ZYRAERR_NOTSUPPORT; }
  result set_readoutspeed(int32_t) override { return ZYRAERR_NOTSUPPORT; }
  void queue_framecopy() override {}
  bool queue_calibframe(uint8_t*, const uint8_t*) override { return true; }
  void queue_parentcopy() override {}
  void flush_framecopy() override {}
  bool copy_capturedframe() override { return false; }
  void copy_calibframe(uint8_t*, const uint8_t*) override {}
  void copy_frames_toparent() override {}
  result process_readyframes(bool& done) override {
    done = true;
    return ZYRA_OK;
  }
  bool record_bufferedframe(int32_t) override { return false; }
  result copy_grabberframe(uint8_t*, int32_t, int32_t, bool) override { return ZYRAERR_NOTSUPPORT; }
  result process_calibframe(uint8_t*) override { return ZYRA_OK; }
  void store_frameinfo(int32_t, int32_t) override {}
  void release_grabberframe(int32_t) override {}
  bool get_nextgrabberframe(int32_t&, int32_t&) override { return false; }
  result set_frameeventmode(int32_t) override { return ZYRA_OK; }
  int32_t get_frameeventmode() override { return 0; }
};

}  // namespace zyra::testing

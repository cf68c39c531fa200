// The module's record and wait object: a camera object without a camera, which the host takes
// from the module and sends the record-file requests and the wait-handle requests. It checks each
// request's block and handle and hands it to the record file or to the wait handle's camera.
#pragma once

#include <atomic>
#include <cstdint>

#include "module/camera_object.h"
#include "zyra/host.h"

namespace zyra {

class zyraproxy final : public zyrabase {
 public:
  zyraproxy() = default;

  // Record and wait requests; any other code is unknown. Lets no exception out.
  int32_t dispatch(zyraparam* request) noexcept override;

  // The module's choice for new record files: 512 for aligned recording, else 8.
  void set_record_alignment(int32_t alignment) { m_recordAlignment.store(alignment); }
  int32_t record_alignment() const { return m_recordAlignment.load(); }

  // Nothing that needs a camera is offered.
  result open_view(void*, bool) override { return ZYRAERR_NOTIMPLEMENT; }
  result close_view(bool, bool) override { return ZYRAERR_NOTIMPLEMENT; }
  bool is_open(bool, const void*) override { return false; }
  void set_overridexml(const qXml*) override {}
  void set_companion(zyrabase*) override {}
  result apply_settingsnapshot(const video_mode_record&) override { return ZYRAERR_NOTIMPLEMENT; }
  result alloc_frames(int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result attach_buffers(uint8_t* const*, int32_t, int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result free_frames() override { return ZYRAERR_NOTIMPLEMENT; }
  result release_buffers(int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result release_userbuffers() override { return ZYRAERR_NOTIMPLEMENT; }
  result lock_framerange(bool, int32_t, int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_framecount(int32_t&) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_framebytes(int32_t&) override { return ZYRAERR_NOTIMPLEMENT; }
  result precapture(int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result capture() override { return ZYRAERR_NOTIMPLEMENT; }
  result start_capture(int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result start_capture_checked(int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result start_capture_mode(bool) override { return ZYRAERR_NOTIMPLEMENT; }
  result resume_capture() override { return ZYRAERR_NOTIMPLEMENT; }
  result stop_capture() override { return ZYRAERR_NOTIMPLEMENT; }
  result fire_trigger(bool, int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result wait_event(uint32_t&, uint32_t, void*) override { return ZYRAERR_NOTIMPLEMENT; }
  bool is_capturing() override { return false; }
  result get_status(int32_t&, int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result lock_data(uint8_t**, int32_t*, int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result lock_bits(uint8_t**, int32_t*, int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result unlock_data() override { return ZYRAERR_NOTIMPLEMENT; }
  result unlock_bits() override { return ZYRAERR_NOTIMPLEMENT; }
  result get_transferinfo(std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_transfercount(int32_t&, int32_t&) override { return ZYRAERR_NOTIMPLEMENT; }
  result query_propertyvalue(bool, int32_t, double&, int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result set_propertyvalue(bool, int32_t, double, int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_propertyvalue(bool, int32_t, double&, int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result setget_propertyvalue(bool, int32_t, double&, int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_propertyattr(bool, std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_propertyvaluetext(bool, std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_propertyname(bool, std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_nextpropertyid(bool, int32_t, int32_t&, int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_propertyarray(int32_t, int32_t&, void*&, int32_t&) override { return ZYRAERR_NOTIMPLEMENT; }
  result reload_backfocuspos() override { return ZYRAERR_NOTIMPLEMENT; }
  result update_properties() override { return ZYRAERR_NOTIMPLEMENT; }
  result access_extparam(std::span<uint8_t>, int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_extparam_count(int32_t&) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_extparam_ids(std::span<int32_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_string(int32_t, char*, int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_functioncaps(uint32_t& caps) override {
    caps = 0;
    return 0;
  }
  result get_datatypecaps(uint32_t& caps) override {
    caps = 0;
    return 0;
  }
  result get_bitstypecaps(uint32_t& caps) override {
    caps = 0;
    return 0;
  }
  result get_eventcaps(uint32_t& caps) override {
    caps = 0;
    return 0;
  }
  result set_bitstype(uint32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result set_datatype(uint32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_bitstype(uint32_t&) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_datatype(uint32_t&) override { return ZYRAERR_NOTIMPLEMENT; }
  result take_changeflags(uint32_t&, uint32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result set_triggermode(int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_triggermode(int32_t&) override { return ZYRAERR_NOTIMPLEMENT; }
  result set_bitsinputrange(int32_t, int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result set_bitsoutputrange(uint8_t, uint8_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_readouttime(double&) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_readoutspeed(int32_t&) override { return ZYRAERR_NOTIMPLEMENT; }
  result set_readoutspeed(int32_t) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_readoutspeed_max(int32_t&) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_areageometry(int32_t, int32_t, std::span<int32_t, 6>) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_triggerinfo(int32_t, std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result set_triggeroptions(trigger_params_record&) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_triggeroptions(trigger_params_record&) override { return ZYRAERR_NOTIMPLEMENT; }
  result set_grabberparams(std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_grabberparams(std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result set_data(std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_data(std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result set_regiondata(std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result set_lutdata(std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result send_serialdata(std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result write_devicememory(std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result read_devicememory(std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result read_usermemory(std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_grabberdata(std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result set_grabberdata(std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_geometryblock(std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result set_geometryblock(std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_serialsettings(std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result set_serialsettings(std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result get_devicefeature(std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }
  result set_devicefeature(std::span<uint8_t>) override { return ZYRAERR_NOTIMPLEMENT; }

 private:
  result run(zyraparam& request);
  std::atomic<int32_t> m_recordAlignment{8};
};

}  // namespace zyra

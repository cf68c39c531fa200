// A camera object without a view: properties live in a map, and every operation the base's own
// requests reach is logged, so tests see what the dispatcher and the legacy blocks ask for.
#pragma once

#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "module/camera_object.h"
#include "zyra/propattr.h"

namespace zyra::test {

// Stands in for a camera in tests: a test fills the public maps and answer fields, drives the
// object through the base or the dispatcher, then checks what was recorded. Property calls work on
// the maps. Successful sets go to writes, while reads and many of the other operations append a
// text line to log. Failures are injected through refused, set_failures and the *_answer fields.
// Nothing here takes a lock, so recorded state is meant to be read from the thread that made the
// calls.
class fake_camera final : public zyrabase {
 public:
  // Seeds decide which properties exist: a set never adds an id, so an id must be put here before
  // it can be read or written.
  std::map<int32_t, double> values;
  // Kept apart from values: an id that has only an attribute record passes a query but fails both
  // get and set with ZYRAERR_INVALIDPROPERTY.
  std::map<int32_t, zyra_propattr> attrs;
  // Matched on the exact double, and consulted by queries alone: a set of the same pair still
  // succeeds unless set_failures names the id.
  std::set<std::pair<int32_t, double>> refused;  // values that queries refuse
  std::map<int32_t, result> set_failures;        // ids whose set fails with a code
  std::vector<std::string> log;
  // Holds successful sets only; a set that fails leaves no trace here, and sets are not written to
  // log.
  std::vector<std::pair<int32_t, double>> writes;  // property sets in order
  int32_t update_count = 0;
  int32_t status = 2;
  // Returned by get_status after the status has been stored, so a test can pair a failure code
  // with a filled output.
  result status_answer = ZYRA_OK;
  uint32_t function_caps = 0;
  uint32_t event_caps = 0x7;
  uint32_t datatype = 2;
  result datatype_answer = ZYRA_OK;
  std::array<int32_t, 6> geometry{};
  // Used only for requests the base does not know; the default passes that same unknown-id code
  // on.
  result extparam_answer = ZYRAERR_UNKNOWNPARAMID;
  // Shared by access_extparam, lock_frame and get_devicecapability, so it tells the size seen by
  // whichever of them ran last.
  size_t last_block_size = 0;

  void set_legacy_inquiry_unsupported(bool on) { m_legacyInquiryUnsupported = on; }
  void set_partial_bin(bool on) { m_partialBin = on; }
  void set_feature15_mode(int32_t id) { m_feature15ModeId = id; }
  // Goes straight to the base's handling, bypassing both last_block_size and the extparam_answer
  // fallback of access_extparam.
  result access_base(std::span<uint8_t> block, int32_t request) { return access_extparam_base(block, request); }

  // An attribute record with the given word and range.
  zyra_propattr& attr(uint32_t id, uint32_t word, double min = 0, double max = 0, double step = 0, double def = 0) {
    zyra_propattr a{};
    a.size = ZYRA_PROPATTR_SIZE;
    a.id = static_cast<int32_t>(id);
    a.attribute = word;
    a.min = min;
    a.max = max;
    a.step = step;
    a.defaultValue = def;
    // Replaces any earlier record for the id as a whole. The returned reference points into the
    // map, so a test can go on to set fields that have no parameter here, and it stays valid when
    // other ids are added.
    return attrs[static_cast<int32_t>(id)] = a;
  }
  // Throws std::out_of_range for an id that was never seeded, which fails the test instead of
  // yielding a made-up zero.
  double value_of(uint32_t id) const { return values.at(static_cast<int32_t>(id)); }

  result open_view(void*, bool) override {
    m_open = true;
    return ZYRA_OK;
  }
  result close_view(bool, bool) override {
    log.push_back("close");
    m_open = false;
    return ZYRA_OK;
  }
  bool is_open(bool, const void*) override { return m_open; }

  result query_propertyvalue(bool, int32_t id, double& value, int32_t) override {
    // Either map is enough for the property to count as known here, unlike get and set, which look
    // only at values.
    if (!values.count(id) && !attrs.count(id)) return ZYRAERR_INVALIDPROPERTY;
    return refused.count({id, value}) ? result{ZYRAERR_INVALIDVALUE} : result{ZYRA_OK};
  }
  result set_propertyvalue(bool, int32_t id, double value, int32_t) override {
    // Checked before the id is looked up, so a failure can be injected even for an id that has no
    // value, and the stored value stays as it was.
    if (auto f = set_failures.find(id); f != set_failures.end()) return f->second;
    if (!values.count(id)) return ZYRAERR_INVALIDPROPERTY;
    writes.emplace_back(id, value);
    values[id] = value;
    return ZYRA_OK;
  }
  result get_propertyvalue(bool, int32_t id, double& value, int32_t) override {
    auto it = values.find(id);
    if (it == values.end()) return ZYRAERR_INVALIDPROPERTY;
    value = it->second;
    log.push_back("get " + std::to_string(id));
    return ZYRA_OK;
  }
  result setget_propertyvalue(bool internal, int32_t id, double& value, int32_t option) override {
    // The value is stored unchanged, so the read that follows returns what was set: setting id 7
    // to 5.0 adds (7, 5.0) to writes and "get 7" to log.
    ZYRA_TRY(set_propertyvalue(internal, id, value, option));
    return get_propertyvalue(internal, id, value, option);
  }
  result get_propertyattr(bool, std::span<uint8_t> block) override {
    int32_t id = 0;
    // The requested id sits in bytes 4 to 7 of the caller's block, so the block must hold at least
    // 8 bytes. Copying it avoids relying on the block's alignment.
    std::memcpy(&id, block.data() + 4, 4);
    auto it = attrs.find(id);
    if (it == attrs.end()) return ZYRAERR_INVALIDPROPERTY;
    // A shorter block receives just the leading part of the record, yet the return value below is
    // still the full record size.
    std::memcpy(block.data(), &it->second, std::min(block.size(), sizeof(zyra_propattr)));
    return ZYRA_PROPATTR_SIZE;
  }
  result update_properties() override {
    ++update_count;
    return ZYRA_OK;
  }
  result release_buffers(int32_t kind) override {
    log.push_back("release " + std::to_string(kind));
    return ZYRA_OK;
  }
  result attach_buffers(uint8_t* const*, int32_t bytes, int32_t kind) override {
    log.push_back("attach " + std::to_string(bytes) + " " + std::to_string(kind));
    // Refuses every attach after logging it, so a test sees both the request and how its caller
    // handles a failure.
    return ZYRAERR_NOTREADY;
  }
  result get_string(int32_t id, char*, int32_t size) override {
    log.push_back("string " + std::to_string(id) + " " + std::to_string(size));
    return ZYRA_OK;
  }
  result get_functioncaps(uint32_t& caps) override {
    caps = function_caps;
    return ZYRA_OK;
  }
  result get_eventcaps(uint32_t& caps) override {
    caps = event_caps;
    return ZYRA_OK;
  }
  result get_datatype(uint32_t& type) override {
    type = datatype;
    return datatype_answer;
  }
  result get_areageometry(int32_t horizontal, int32_t vertical, std::span<int32_t, 6> out) override {
    log.push_back("geometry " + std::to_string(horizontal) + " " + std::to_string(vertical));
    // The same six numbers are given whatever the two arguments are; only the log tells the
    // requests apart.
    std::copy(geometry.begin(), geometry.end(), out.begin());
    return ZYRA_OK;
  }
  result get_readouttime(double& seconds) override {
    seconds = 0.01;
    return ZYRA_OK;
  }
  result get_readoutspeed_max(int32_t& speed) override {
    speed = 3;
    return ZYRA_OK;
  }
  result get_readoutspeed(int32_t& speed) override {
    speed = 2;
    return ZYRA_OK;
  }
  result set_readoutspeed(int32_t speed) override {
    // Logged but not stored: after a set to 1, get_readoutspeed still answers 2.
    log.push_back("speed " + std::to_string(speed));
    return ZYRA_OK;
  }
  result fire_trigger(bool, int32_t argument) override {
    log.push_back("fire " + std::to_string(argument));
    return ZYRA_OK;
  }
  result get_status(int32_t& s, int32_t) override {
    log.push_back("status");
    s = status;
    return status_answer;
  }
  result access_extparam(std::span<uint8_t> block, int32_t request) override {
    // Noted before the base runs, so the size is recorded whether or not the base handles the
    // request.
    last_block_size = block.size();
    result base = access_extparam_base(block, request);
    // Any other outcome of the base, success or error, is returned as it is.
    return base.code() == ZYRAERR_UNKNOWNPARAMID ? extparam_answer : base;
  }
  result set_triggeroptions(trigger_params_record& record) override {
    log.push_back("set trigger");
    last_trigger = record;
    return ZYRA_OK;
  }
  result get_triggeroptions(trigger_params_record& record) override {
    log.push_back("get trigger");
    // The incoming record must be saved before the next line overwrites it with the answer.
    last_trigger = record;
    record = trigger_answer;
    return ZYRA_OK;
  }
  result set_grabberparams(std::span<uint8_t> block) override { return record_block("set grabber", block); }
  result get_grabberparams(std::span<uint8_t> block) override { return record_block("get grabber", block); }
  result get_triggerinfo(int32_t mode, std::span<uint8_t> block) override {
    log.push_back("triggerinfo " + std::to_string(mode));
    // Echoes the mode at offset 48, so the block must be at least 52 bytes long.
    std::memcpy(block.data() + 48, &mode, 4);
    return ZYRA_OK;
  }
  result get_triggermode(int32_t& code) override {
    code = 4;
    return ZYRA_OK;
  }
  result lock_frame(std::span<uint8_t> record) override {
    last_block_size = record.size();
    return ZYRA_OK;
  }
  result get_devicecapability(std::span<uint8_t> block) override {
    last_block_size = block.size();
    return ZYRA_OK;
  }

  std::vector<uint8_t> last_record;      // the record a block operation received
  trigger_params_record last_trigger;    // the trigger-parameter record the camera received
  trigger_params_record trigger_answer;  // and the one a get answers

  // From here to the end of the public part, the overrides do nothing and leave no log entry.
  // Those that return a result report success without touching their output arguments, so a caller
  // sees whatever it had put there beforehand.
  void set_overridexml(const qXml*) override {}
  void set_companion(zyrabase*) override {}
  result apply_settingsnapshot(const video_mode_record&) override { return ZYRA_OK; }
  result alloc_frames(int32_t) override { return ZYRA_OK; }
  result free_frames() override { return ZYRA_OK; }
  result release_userbuffers() override { return ZYRA_OK; }
  result lock_framerange(bool, int32_t, int32_t) override { return ZYRA_OK; }
  result get_framecount(int32_t&) override { return ZYRA_OK; }
  result get_framebytes(int32_t&) override { return ZYRA_OK; }
  result precapture(int32_t) override { return ZYRA_OK; }
  result capture() override { return ZYRA_OK; }
  result start_capture(int32_t) override { return ZYRA_OK; }
  result start_capture_checked(int32_t) override { return ZYRA_OK; }
  result start_capture_mode(bool) override { return ZYRA_OK; }
  result resume_capture() override { return ZYRA_OK; }
  result stop_capture() override { return ZYRA_OK; }
  result wait_event(uint32_t&, uint32_t, void*) override { return ZYRA_OK; }
  // Stays false even after start_capture has reported success.
  bool is_capturing() override { return false; }
  result lock_data(uint8_t**, int32_t*, int32_t) override { return ZYRA_OK; }
  result lock_bits(uint8_t**, int32_t*, int32_t) override { return ZYRA_OK; }
  result unlock_data() override { return ZYRA_OK; }
  result unlock_bits() override { return ZYRA_OK; }
  result get_transferinfo(std::span<uint8_t>) override { return ZYRA_OK; }
  result get_transfercount(int32_t&, int32_t&) override { return ZYRA_OK; }
  result get_propertyvaluetext(bool, std::span<uint8_t>) override { return ZYRA_OK; }
  result get_propertyname(bool, std::span<uint8_t>) override { return ZYRA_OK; }
  result get_nextpropertyid(bool, int32_t, int32_t&, int32_t) override { return ZYRA_OK; }
  result get_propertyarray(int32_t, int32_t&, void*&, int32_t&) override { return ZYRA_OK; }
  result reload_backfocuspos() override { return ZYRA_OK; }
  result get_extparam_count(int32_t&) override { return ZYRA_OK; }
  result get_extparam_ids(std::span<int32_t>) override { return ZYRA_OK; }
  result get_datatypecaps(uint32_t&) override { return ZYRA_OK; }
  result get_bitstypecaps(uint32_t&) override { return ZYRA_OK; }
  result set_bitstype(uint32_t) override { return ZYRA_OK; }
  result set_datatype(uint32_t) override { return ZYRA_OK; }
  result get_bitstype(uint32_t&) override { return ZYRA_OK; }
  result take_changeflags(uint32_t&, uint32_t) override { return ZYRA_OK; }
  result set_triggermode(int32_t) override { return ZYRA_OK; }
  result set_bitsinputrange(int32_t, int32_t) override { return ZYRA_OK; }
  result set_bitsoutputrange(uint8_t, uint8_t) override { return ZYRA_OK; }
  result set_data(std::span<uint8_t>) override { return ZYRA_OK; }
  result get_data(std::span<uint8_t>) override { return ZYRA_OK; }
  result set_regiondata(std::span<uint8_t>) override { return ZYRA_OK; }
  result set_lutdata(std::span<uint8_t>) override { return ZYRA_OK; }
  result send_serialdata(std::span<uint8_t>) override { return ZYRA_OK; }
  result write_devicememory(std::span<uint8_t>) override { return ZYRA_OK; }
  result read_devicememory(std::span<uint8_t>) override { return ZYRA_OK; }
  result read_usermemory(std::span<uint8_t>) override { return ZYRA_OK; }
  result get_grabberdata(std::span<uint8_t>) override { return ZYRA_OK; }
  result set_grabberdata(std::span<uint8_t>) override { return ZYRA_OK; }
  result get_geometryblock(std::span<uint8_t>) override { return ZYRA_OK; }
  result set_geometryblock(std::span<uint8_t>) override { return ZYRA_OK; }
  result get_serialsettings(std::span<uint8_t>) override { return ZYRA_OK; }
  result set_serialsettings(std::span<uint8_t>) override { return ZYRA_OK; }
  result get_devicefeature(std::span<uint8_t>) override { return ZYRA_OK; }
  result set_devicefeature(std::span<uint8_t>) override { return ZYRA_OK; }

 private:
  result record_block(const char* what, std::span<uint8_t> block) {
    log.push_back(what);
    // Copies the bytes, so a test can inspect them after the caller's block is gone; the next
    // block operation replaces them.
    last_record.assign(block.begin(), block.end());
    return ZYRA_OK;
  }
  bool m_open = false;
};

// A parameter block for `dispatch`.
inline zyraparam request(int32_t code, int32_t arg = 0, void* buf = nullptr, int32_t bufsize = 0,
                         void* buf2 = nullptr) {
  // The pointers are stored, not the data behind them, so the buffers must outlive the use of the
  // block. With only a code given, both pointers are null and the size is 0.
  return zyraparam{.code = code, .arg = arg, .buf = buf, .bufsize = bufsize, .buf2 = buf2};
}

}  // namespace zyra::test

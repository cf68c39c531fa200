// The private settings block of a line sensor: a fixed little-endian record through which a host
// reads and writes a group of calibration and readout settings in one call. The request mask says
// what the host asks for; the done mask tells what the view handled. A get reads the command
// caches (and the camera's status), a put goes straight to the camera.
#include <array>
#include <cstring>

#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

namespace pi = prop_index;

// Any request code other than these two is answered with ZYRA_OK and leaves the block as it was.
constexpr int32_t k_put = 1;
constexpr int32_t k_get = 2;

// Field offsets.
constexpr size_t k_idAt = 4;
constexpr size_t k_requestAt = 8;
constexpr size_t k_doneAt = 12;
constexpr size_t k_tapSpanAt = 16;
constexpr size_t k_pitchAt = 20;
constexpr size_t k_reportValueAt = 24;
constexpr size_t k_speedDirectionAt = 28;
// The speed is an 8-byte double, so it fills offsets 32 to 39 and the limits follow directly at
// 40.
constexpr size_t k_speedAt = 32;
constexpr size_t k_limitsAt = 40;
constexpr size_t k_sampleAt = 48;
constexpr size_t k_regionCountAt = 60;
// The first and last pixels lie in two separate arrays, not in pairs. Each has 16 bytes, room for
// four 32-bit values, so a region limit above four would run into the next field.
constexpr size_t k_regionFirstAt = 64;
constexpr size_t k_regionLastAt = 80;
constexpr size_t k_methodAt = 96;
constexpr size_t k_blackModeAt = 104;
constexpr size_t k_gainMemoryAt = 116;
constexpr size_t k_statusAt = 120;
// This field ends at byte 128, so the block size demanded by access_extparam must be at least that
// for the accesses below to stay inside.
constexpr size_t k_bundleAt = 124;

// Bits of the masks.
enum class setting_bit : uint32_t {
  tap_span = 0x10,
  pitch = 0x20,
  report_value = 0x40,
  line_speed = 0x200,
  intensity_limits = 0x400,
  sampling = 0x800,
  shading_regions = 0x1000,
  shading_method = 0x2000,
  black_mode = 0x4000,
  store = 0x1000000,
  stop = 0x2000000,
  dark = 0x4000000,
  shading = 0x8000000,
  dark_again = 0x10000000,
  gain_memory = 0x20000000,
  status = 0x40000000,
  bundle_height = 0x80000000,
};

// Copying bytes avoids any demand on the alignment of the host's block. There is no bounds check
// here; the caller must have compared the block's size first.
int32_t read_int(std::span<const uint8_t> block, size_t at) {
  int32_t value = 0;
  std::memcpy(&value, block.data() + at, sizeof value);
  return value;
}
void write_int(std::span<uint8_t> block, size_t at, int32_t value) {
  std::memcpy(block.data() + at, &value, sizeof value);
}

// Lives as long as one get or put: the request mask is read once at construction, handled bits
// collect in m_done, and the destructor writes them to the block. The block's memory must
// therefore outlive the object.
class masks {
 public:
  explicit masks(std::span<uint8_t> block)
      : m_block(block), m_request(static_cast<uint32_t>(read_int(block, k_requestAt))) {}
  bool asked(setting_bit bit) const { return (m_request & static_cast<uint32_t>(bit)) != 0; }
  void done(setting_bit bit) { m_done |= static_cast<uint32_t>(bit); }
  void done_if(setting_bit bit, const result& answer) {
    if (answer.succeeded()) done(bit);
  }
  // The handled bits are added to those already in the block, not put in their place. A done word
  // of 0x10 on entry and a handled pitch (0x20) leave 0x30, so a host that wants only this call's
  // result clears the word first.
  ~masks() {
    const uint32_t before = static_cast<uint32_t>(read_int(m_block, k_doneAt));
    write_int(m_block, k_doneAt, static_cast<int32_t>(before | m_done));
  }

 private:
  std::span<uint8_t> m_block;
  uint32_t m_request;
  uint32_t m_done = 0;
};

}  // namespace

result viewxline::access_extparam(std::span<uint8_t> block, int32_t request) {
  // The size test comes first because the id occupies bytes 4 to 7 and can be read only from a
  // block of at least 8 bytes.
  if (block.size() < k_requestAt || static_cast<uint32_t>(read_int(block, k_idAt)) != k_lineSettingsBlockId)
    return ZYRAERR_UNKNOWNPARAMID;
  // A block with the right id but too short for the whole record is accepted and left untouched,
  // done mask included.
  if (block.size() < k_lineSettingsBlockBytes) return ZYRA_OK;
  if (request == k_put) put_settings_block(block);
  if (request == k_get) get_settings_block(block);
  return ZYRA_OK;
}

// Bits for actions such as store or stop have no value to report, so a get leaves them out of the
// done mask.
void viewxline::get_settings_block(std::span<uint8_t> block) {
  xcmdset& s = m_cmdset;
  masks mask(block);
  // Marks the bit as done without condition, so it suits only values that are at hand and cannot
  // fail to arrive.
  const auto copy = [&](setting_bit bit, auto fill) {
    if (!mask.asked(bit)) return;
    fill();
    mask.done(bit);
  };
  // The span covers all taps at their full pitch, used or not: 4 taps of 512 pixels give 2048.
  copy(setting_bit::tap_span, [&] { write_int(block, k_tapSpanAt, s.m_tapCount * s.m_pixelsPerTap); });
  copy(setting_bit::pitch, [&] { write_int(block, k_pitchAt, m_identity.report.pitchCode); });
  copy(setting_bit::report_value, [&] { write_int(block, k_reportValueAt, m_identity.report.reportValue2); });
  copy(setting_bit::line_speed, [&] {
    write_int(block, k_speedDirectionAt, static_cast<int32_t>(s.m_cmdLS.direction()));
    const double speed = s.m_cmdLS.value();
    std::memcpy(block.data() + k_speedAt, &speed, sizeof speed);
  });
  copy(setting_bit::intensity_limits, [&] {
    write_int(block, k_limitsAt, s.m_cmdBS2.value(0));
    write_int(block, k_limitsAt + 4, s.m_cmdBS2.value(1));
  });
  copy(setting_bit::sampling, [&] {
    for (size_t e = 0; e < cmd_xlong3::k_values; ++e) write_int(block, k_sampleAt + 4 * e, s.m_cmdJS.value(e));
  });
  copy(setting_bit::shading_regions, [&] {
    write_int(block, k_regionCountAt, s.m_cmdES.count());
    // Every region slot is written whatever the count says, so the host must use the count to tell
    // which entries matter.
    for (int32_t i = 0; i < cmd_xrangearray::k_regionsMax; ++i) {
      write_int(block, k_regionFirstAt + 4 * static_cast<size_t>(i), s.m_cmdES.region(i).start);
      write_int(block, k_regionLastAt + 4 * static_cast<size_t>(i), s.m_cmdES.region(i).end);
    }
  });
  copy(setting_bit::shading_method, [&] {
    write_int(block, k_methodAt, s.m_cmdCM.mode());
    write_int(block, k_methodAt + 4, s.m_cmdCM.custom());
  });
  copy(setting_bit::black_mode, [&] { write_int(block, k_blackModeAt, s.m_cmdBM.value()); });
  // The status is asked for and may not come, so it does not go through copy: without an answer
  // the field and its done bit stay as they were.
  if (mask.asked(setting_bit::status)) {
    if (const std::optional<int32_t> status = query_status()) {
      write_int(block, k_statusAt, *status);
      mask.done(setting_bit::status);
    }
  }
  copy(setting_bit::gain_memory, [&] { write_int(block, k_gainMemoryAt, s.m_cmdAI.value()); });
  copy(setting_bit::bundle_height,
       [&] { write_int(block, k_bundleAt, value_of(pi::sensor_mode_line_bundle_height, 0)); });
}

// Each setting is tried on its own, and a failed one only lacks its done bit while the later ones
// still go out. Bits that can only be read, such as pitch or status, are not handled here.
void viewxline::put_settings_block(std::span<uint8_t> block) {
  xcmdset& s = m_cmdset;
  masks mask(block);
  if (mask.asked(setting_bit::line_speed)) {
    const int32_t code = read_int(block, k_speedDirectionAt);
    double speed = 0;
    std::memcpy(&speed, block.data() + k_speedAt, sizeof speed);
    // Only the three directions go out; another code is no line speed at all.
    if (code >= 0 && code <= static_cast<int32_t>(line_direction::stopped))
      mask.done_if(setting_bit::line_speed,
                   set_timing(timing_kind::line_speed, static_cast<line_direction>(code), speed));
  }
  if (mask.asked(setting_bit::intensity_limits)) {
    mask.done_if(setting_bit::intensity_limits,
                 m_transport.set_xlong2(s.m_cmdBS2, read_int(block, k_limitsAt), read_int(block, k_limitsAt + 4)));
    // The loaded correction is dropped whether or not the camera accepted the limits; the same
    // holds for the sampling and the shading method below.
    drop_loaded_correction();
  }
  if (mask.asked(setting_bit::sampling)) {
    mask.done_if(setting_bit::sampling,
                 m_transport.set_xlongs(s.m_cmdJS, {read_int(block, k_sampleAt), read_int(block, k_sampleAt + 4),
                                                    read_int(block, k_sampleAt + 8)}));
    drop_loaded_correction();
  }
  if (mask.asked(setting_bit::shading_regions)) {
    std::array<line_region, cmd_xrangearray::k_regionsMax> regions{};
    // All slots are read from the block, and the count goes to the transport separately.
    for (size_t i = 0; i < regions.size(); ++i)
      regions[i] = {read_int(block, k_regionFirstAt + 4 * i), read_int(block, k_regionLastAt + 4 * i)};
    mask.done_if(setting_bit::shading_regions,
                 m_transport.set_xrangearray(s.m_cmdES, read_int(block, k_regionCountAt), regions));
  }
  if (mask.asked(setting_bit::shading_method)) {
    mask.done_if(setting_bit::shading_method,
                 m_transport.set_xCM(s.m_cmdCM, read_int(block, k_methodAt), read_int(block, k_methodAt + 4)));
    drop_loaded_correction();
  }
  if (mask.asked(setting_bit::black_mode))
    mask.done_if(setting_bit::black_mode, m_transport.set_xlong1(s.m_cmdBM, read_int(block, k_blackModeAt)));
  // Holds a reference into the command set, so sending works on the cached command itself and not
  // on a copy.
  struct action {
    setting_bit bit;
    cmd_xnoparam& command;
  };
  // The array's order is the order of sending. Both dark bits send "DB", so a host that sets dark,
  // shading and dark_again gets "DB", "BA", "DB" from one block. A store follows the settings
  // above but precedes the gain memory and bundle height below.
  const std::array<action, 5> actions{{{setting_bit::store, s.m_cmdST},
                                       {setting_bit::stop, s.m_cmdSP},
                                       {setting_bit::dark, s.m_cmdDB},
                                       {setting_bit::shading, s.m_cmdBA},
                                       {setting_bit::dark_again, s.m_cmdDB}}};
  for (const action& each : actions)
    if (mask.asked(each.bit)) mask.done_if(each.bit, m_transport.send_command(each.command));
  if (mask.asked(setting_bit::gain_memory))
    mask.done_if(setting_bit::gain_memory, m_transport.set_xlong1(s.m_cmdAI, read_int(block, k_gainMemoryAt)));
  if (mask.asked(setting_bit::bundle_height)) {
    int32_t status = 0;
    constexpr int32_t k_busy = 1;
    constexpr int32_t k_ready = 2;
    zyra_property* bundle = prop(pi::sensor_mode_line_bundle_height);
    // The height changes only when the capture status could be read and is neither busy nor ready.
    // It then takes the property setter's path, with the same range check and the same raised
    // groups; an unchanged height also counts as done.
    if (bundle != nullptr && get_capturestatus(status, true).succeeded() && status != k_busy && status != k_ready)
      mask.done_if(setting_bit::bundle_height, set_sensormode_property(*bundle, 0, read_int(block, k_bundleAt)));
  }
}

}  // namespace zyra

// One channel of the simulated bridge with the camera behind it: it keeps its own state, answers
// the requests a grabber answers for a plain camera, and delivers frames from a thread of its own.
// Pixels are a function of the frame number and the sensor position, so a wrong window shows.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frames/image_format.h"
#include "platform/handle.h"
#include "platform/thread.h"
#include "sim/bridge/sim_models.h"
#include "sim/bridge/sim_serial.h"
#include "sim/bridge/sim_usb_camera.h"
#include "sim/cameras/genicam_device.h"
#include "sim/cameras/sim_camera_engine.h"
#include "sim/cameras/sim_settings.h"
#include "sim/cameras/vexa_frames.h"
#include "zyra/bridge.h"

namespace zyra::sim {

// Whether the grabber turns each whole line of the camera end to end for the format it is handed.
bool mirrors_lines(const imageformat& format);

// About 30 frames a second, on the clock that tests may speed up.
inline constexpr uint32_t k_framePeriodMs = 33;

// The grabber's own trigger pulses on a serial-command camera's control line, one at each frame
// time, switched by its acquisition command: 2 runs them, 256 holds them until 512, any other stops.
enum class trigger_generator { off, running, held };

class sim_channel {
 public:
  sim_channel(sim_camera camera, uint64_t handle);
  sim_channel(const sim_channel&) = delete;
  sim_channel& operator=(const sim_channel&) = delete;
  ~sim_channel();

  uint64_t handle() const { return m_handle; }
  const sim_camera& camera() const { return m_camera; }

  // One request block for this channel; its answer.
  int32_t handle_request(void* block);

  // The other half of a camera that spans two channels; its handle answers the sub-channel request.
  void set_partner(uint64_t handle) { m_partnerHandle = handle; }
  // The second camera of a combined pair takes its triggers from this one's grabber pulses.
  void lead(sim_channel& follower) {
    m_follower = &follower;
    follower.m_follows = true;
    follower.m_leader = this;
  }

  // Frames come by themselves every frame period, unless they are stepped by hand.
  void set_manual_frames(bool manual) { m_manualFrames = manual; }
  // Delivers up to `count` frames now; how many were delivered.
  int32_t step_frames(int32_t count);

  // A fault of the grabber or the camera from now (BRGSIM_LOSE_FRAME, BRGSIM_UNPLUG,
  // BRGSIM_FAIL_COPY with the copy's result, and the others of brgsim.h); whether it is one.
  bool inject_fault(int32_t fault, int32_t value);

 private:
  int32_t get_value(grab_value& request);
  int32_t set_value(grab_value& request);
  int32_t get_block(grab_block& request);
  int32_t get_real(grab_real& request);
  int32_t set_real(grab_real& request);
  std::optional<int32_t> genicam_request(int32_t code, grab_block& request);
  std::optional<int32_t> register_request(int32_t code, grab_block& request);
  std::optional<int32_t> camera_block(int32_t code, const grab_block& request);
  int32_t read_register(uint64_t address, uint32_t& value);
  int32_t write_register(uint64_t address, uint32_t value);
  int32_t set_block(grab_block& request);
  int32_t allocate_buffers(const grab_alloc_buffers& request);
  int32_t attach_userbuffers(const grab_attach_userbuffers& request);
  int32_t start_capture(int32_t frameCount);
  void wait_for_first_copy(int32_t limitMs);
  int32_t stop_capture();
  int32_t stop_requested();
  int32_t wait_capture_stop();
  int32_t copy_frame(const grab_copy_frame& request);
  int32_t copy_calibframe(const grab_copy_calibframe& request) const;
  int32_t copy_text(int32_t id, grab_block& request) const;

  bool deliver_frame();  // whether a frame ended its exposure
  // The events of `count` frames from `first` that reached the ring; the host's callback runs.
  void report_frames(const grab_event_callback& callback, int64_t first, int32_t count) const;
  // Frame events that a late callback thread brings only once the host asks for the next start.
  void deliver_late_events();
  static uint32_t run_late_events(void* context);
  bool produce_frame(int64_t frame);
  bool overwrote_uncopied() const;
  int64_t oldest_unconsumed() const;  // -1 when every frame is consumed
  void write_frame(int64_t frame, uint8_t* destination, int32_t rowBytes, int32_t x, int32_t y, int32_t width,
                   int32_t height) const;
  // Frame `frame` as the camera gives it: made now, or replayed from the frames the grabber holds.
  void fill_frame(int64_t frame, uint8_t* destination, int32_t rowBytes, int32_t x, int32_t y, int32_t width,
                  int32_t height) const;
  // The frames its grabber replays: the camera's own count, or its row's; 0 for none.
  int32_t held_frames() const { return m_camera.heldFrames > 0 ? m_camera.heldFrames : m_camera.model->heldFrames; }
  bool replays() const { return held_frames() > 0; }
  // A camera engine's frames one below the other, each followed by its gap: a grabber frame longer
  // than the rows of its image.
  bool lays_gaps() const {
    return m_bundleFrames > 0 && m_bundleStacked && !m_bundleFooterLines && m_bundleGapsLaid && m_bundleGapBytes > 0;
  }
  void hold_frames();
  // A frame of those the grabber holds, as rows of the whole sensor's width: readable without the
  // lock while `frames` is kept.
  struct held_frame {
    std::shared_ptr<const std::vector<uint8_t>> frames;
    const uint8_t* pixels = nullptr;
    size_t rowBytes = 0;
    int32_t pixelBytes = 0;
    // Its window of `width` x `height` pixels from (x, y) into rows of `destRowBytes`.
    void copy_window(uint8_t* destination, int32_t destRowBytes, int32_t x, int32_t y, int32_t width,
                     int32_t height) const;
  };
  // Called with the lock held; none when the grabber holds no frames.
  std::optional<held_frame> held_frame_of(int64_t frame) const;
  // How many frames a replaying grabber runs ahead of the copies: as many as its ring holds, so
  // that none is overwritten before it is copied; two where it writes into the host's own buffers,
  // which the host may still be reading when it has given them back.
  int64_t replay_depth() const {
    constexpr int64_t k_directAhead = 2;
    return m_directBuffers.empty() ? std::max<int64_t>(m_ringCount, 1) : k_directAhead;
  }
  // A replaying grabber has room for another uncopied frame, and so has the grabber of the pair's
  // second camera, whose frames its pulses bring.
  bool may_run_ahead() const;
  bool has_room() const;
  // Called with the lock held after the copy of `frame`: whether the frame thread, which may wait
  // for room, is to be woken.
  bool consume_frame(int64_t frame);
  void wake_frame_thread();
  // The next frame would take the ring place of the frame that a copy still reads: it waits for
  // the copy's end. Called with the lock held.
  bool slot_being_copied() const { return m_copying >= 0 && m_ringCount > 0 && m_produced - m_ringCount >= m_copying; }
  imageformat delivered_format() const;
  // The module asked for 12-bit samples packed three bytes a pair, laid out as the packing of the
  // bits range it set says.
  bool delivers_packed() const { return (m_format.flags & imageformat_packed12) != 0; }
  int32_t sample_bytes() const;
  int32_t bytes_per_pixel() const;
  // How the pixel format the module gave carries colour: one sample a pixel; three side by side;
  // three lines of the camera, one a colour, for each row; or one sample a pixel of a colour filter
  // mosaic, of which the grabber makes three.
  enum class colour_kind { none, side_by_side, lines, mosaic };
  struct colour_layout {
    colour_kind kind = colour_kind::none;
    bool blueFirst = false;
  };
  colour_layout colour_of_format() const;
  // The sample of colour `colour` (0 red, 1 green, 2 blue) that the image pixel at sensor position
  // (x, y) shows.
  static uint32_t sample_value(colour_kind kind, int64_t frame, int32_t x, int32_t y, int32_t bits, int32_t colour);
  static void put_sample(uint8_t* at, int32_t bytes, uint32_t value);
  // The image in the camera's own pixels, and how many sensor pixels each of them is apart.
  struct image_window {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t binH = 1;
    int32_t binV = 1;
    int32_t views = 1;  // two: the second view's rows, below the first, from its own corner
    int32_t secondX = 0;
    int32_t secondY = 0;
    int32_t bottomUpLines = 0;  // the sensor's binned lines for a camera reading from the last up
  };
  void copy_data_line(int64_t frame, const grab_copy_frame& request, const image_window& image);
  void copy_bundle_footers(int64_t bundle, const grab_copy_frame& request, int32_t width) const;
  void deliver_line(std::vector<uint8_t> line, int32_t width, std::span<uint8_t> into) const;
  image_window current_image() const;
  // A VEXA camera's own: its readout, bundles and extraction; null for every other camera.
  vexa_camera* vexa() const { return m_engine != nullptr ? m_engine->vexa() : nullptr; }
  // The frames of a camera engine other than VEXA's, for the grabber's region; none without one.
  std::optional<camera_frames> engine_frames() const;
  int32_t camera_bits() const;
  int32_t start_camera_readout();
  int32_t start_vexa_readout();
  bool frame_due();
  bool deliver_own_frame(bool& pulsed);
  void take_pulse();
  bool pulses_waiting() const;
  void switch_generator(int32_t command);
  bool runs_by_itself(camera_trigger trigger) const;
  bool take_leading_exposure(bool running);
  bool takes_part();
  bool exposes_past_snap();
  void keep_region(const int32_t (&words)[4]);
  bool cuts_region() const;
  bool region_on_sensor(const int32_t (&words)[4]) const;
  // A frame bundle, one camera frame a row of the grabber's frame or frames one below the other;
  // see sim_bundles.cpp.
  void keep_bundle_layout(const int32_t (&rowWords)[2], const int32_t (&lineWords)[2]);
  int32_t start_bundle(const vexa_camera& camera, const vexa_readout& readout, vexa_frame_region& cut);
  std::optional<vexa_frame_region> bundle_rows_cut(const vexa_camera& camera) const;
  std::optional<vexa_frame_region> stacked_bundle_cut(const vexa_camera& camera, int32_t frameLines) const;
  int32_t stacked_bundle_frames(int32_t frameLines) const;
  int32_t start_engine_bundle(const camera_frames& frames);
  int32_t frames_in_transfer(const camera_frames& frames) const;
  bool sends_footer_line(const camera_frames& frames) const;
  void write_footer_line_frame(int64_t bundle, int32_t part, uint8_t* destination, int32_t rowBytes, int32_t x,
                               int32_t line, int32_t width) const;
  int32_t sent_frame_lines() const;
  // One frame of a camera engine, as it sends it: its window on the sensor and its bins.
  image_window engine_window(const camera_frames& frames) const;
  // A bundle of a camera that sends footer lines, written straight into a buffer: its lines as they
  // came, each frame's footer line below its image.
  void write_sent_bundle(int64_t bundle, uint8_t* destination, int32_t rowBytes, int32_t width, int32_t height) const;
  void write_stacked_bundle(int64_t bundle, uint8_t* destination, int32_t rowBytes, int32_t x, int32_t y, int32_t width,
                            int32_t height) const;
  void write_bundle_rows(int64_t bundle, uint8_t* destination, int32_t rowBytes, int32_t x, int32_t y, int32_t width,
                         int32_t height) const;
  void write_camera_frame(int64_t frame, uint8_t* destination, int32_t rowBytes, int32_t x, int32_t y, int32_t width,
                          int32_t height) const;
  // A camera whose extraction is on sends each frame as one data-reduced block; see sim_reduced.cpp.
  bool sends_reduced_blocks() const;
  std::vector<uint8_t> reduced_block(int64_t frame) const;
  void append_reduced_row(int64_t frame, int32_t row, std::vector<uint8_t>& data, uint16_t& entry) const;
  int32_t copy_reduced_block(int64_t frame, uint8_t* destination, int64_t capacity);
  void write_reduced_block(int64_t frame, uint8_t* destination, int64_t capacity);
  void join_frame_thread();
  void end_frame_thread();
  bool plays_files() const;
  int32_t fire_trigger();
  int32_t keep_transferbuffer(const grab_set_transferbuffer& request);
  void fill_transfer_slot(int64_t frame);
  void play_triggered_frame();
  static uint32_t run_frames(void* context);

  // Whether the grabber says it runs: from a capture's start until its stop, also while a refused
  // stop leaves it running, and for ever once started when a test keeps it stuck. Called with the
  // lock held.
  bool grabber_runs() const { return m_busy || m_stopRefused || (m_grabberStuck && m_started); }

  const sim_camera m_camera;
  const uint64_t m_handle;
  const bool m_grabberStuck;                          // ZYRA_SIM_GRABBER_STATE=stuck
  const std::vector<channel_word> m_channelWords;     // ZYRA_SIM_CHANNEL_WORDS, over the channel record
  const std::unique_ptr<sim_camera_engine> m_engine;  // the camera behind a serial line; locks itself
  std::optional<sim_serial_line> m_serial;            // for a camera that takes text commands
  std::optional<sim_usb_camera> m_usb;                // for a camera whose features the bridge reaches
  std::unique_ptr<genicam_device> m_genicam;          // for a camera reached by feature names; locks itself

  // Guards everything below; never held while the host's callback runs.
  mutable std::mutex m_lock;
  scripted_values<int32_t, int32_t> m_itemValues;             // ZYRA_SIM_ITEM_VALUES
  scripted_values<uint64_t, uint32_t> m_registerValues;       // ZYRA_SIM_REGISTER_VALUES
  scripted_values<std::string, std::string> m_featureValues;  // ZYRA_SIM_GENICAM_VALUES
  bool m_begun = false;
  bool m_buffersReady = false;
  imageformat m_format{};
  uint32_t m_bitsRangeFlags = 0;  // the first word of the bits range record the module set
  int32_t m_ringCount = 0;
  int32_t m_framesViews = 1;  // views stacked in each frame, one region of the allocation's list each
  grab_event_callback m_callback{};
  std::vector<void*> m_directBuffers;           // frame n goes to n mod count
  int64_t m_produced = 0;                       // frames delivered since the start
  int64_t m_consumed = 0;                       // frames below this are given back
  uint64_t m_captures = 0;                      // captures started: a copy that outlasts its own counts for none
  int64_t m_copying = -1;                       // the frame a copy reads without the lock; -1: none
  int32_t m_frameTarget = 0;                    // below 1: until stopped
  bool m_busy = false;                          // from start until stop, also after the last frame of a snap
  bool m_producing = false;                     // frames still come
  int32_t m_triggersPending = 0;                // frames triggered and not yet given
  vexa_frame_region m_region{};                 // the frame region of the buffers; empty: the whole readout
  vexa_readout m_readout{};                     // what a VEXA camera reads for each frame of this capture
  vexa_frame_region m_cut{};                    // the part of it the grabber transfers of each camera frame
  int32_t m_bundleLineBytes = 0;                // of a bundle layout: the bytes of each camera line
  int32_t m_bundleLines = 0;                    // of frames one below the other: the lines of each image
  int32_t m_bundleGapBytes = 0;                 // and the bytes dropped after them
  int32_t m_bundleFrames = 0;                   // camera frames in each grabber frame; 0: one, unbundled
  bool m_bundleStacked = false;                 // the bundle's frames lie one below the other, not one a row
  bool m_bundleGapsLaid = false;                // a camera engine's frames keep their gap, its footer first
  bool m_bundleFooterLines = false;             // images one below the other, each footer line to a data area
  bool m_bundleInTransfer = false;              // ... and the camera sent the bundle's frames in one transfer
  std::optional<vexa_extraction> m_extraction;  // the regions it keeps, when its extraction is on
  std::optional<uint32_t> m_blockSizeWord;      // the size word the next reduced block carries
  uint32_t m_blockGrowth = 0;                   // bytes the next reduced block grows by before its trailer
  bool m_triggered = false;                     // a software-started camera had its grabber trigger
  trigger_generator m_generator{};              // the grabber's pulses on the camera's trigger line
  bool m_pulsed = false;                        // the frame being delivered came from such a pulse
  int32_t m_pulses = 0;                         // pulses of the leading camera's grabber not yet taken
  sim_channel* m_follower = nullptr;            // the pair's second camera, which the pulses reach
  sim_channel* m_leader = nullptr;              // of that second camera: the first, whose exposures and grabber pace it
  bool m_follows = false;                       // triggered by the pair's first camera's grabber
  bool m_loseNextFrame = false;                 // the next frame never reaches the ring
  bool m_unplugged = false;                     // the camera is gone: no frames, the connection lost
  int32_t m_copyFailure = 0;                    // not 0: the result of the next copy
  int32_t m_stopFailure = 0;                    // not 0: the result of the next stop, which stops nothing
  bool m_stopRefused = false;                   // the last stop was refused: the capture runs on
  bool m_started = false;                       // a capture has started since the channel opened
  int32_t m_burstFrames = 1;                    // the frames the next step brings at once
  bool m_lateNextEvents = false;                // the next frame's events come only at the next start
  int32_t m_startWaitsForCopyMs = 0;            // not 0: the next start answers once a frame is copied
  struct late_events {
    grab_event_callback callback;
    int64_t first = 0;
    int32_t count = 0;
  };
  std::optional<late_events> m_lateEvents;  // frames in the ring whose events have not come
  // A replaying grabber's frames, one after the other; never changed once made, so that a copy
  // reads them without the lock, and a copy still running keeps the frames it reads.
  std::shared_ptr<const std::vector<uint8_t>> m_held;
  std::vector<void*> m_transferSlots;  // the module's per-frame data ring: frame n fills n mod count
  int32_t m_transferSlotBytes = 0;     // bytes of each of its slots

  std::atomic<uint64_t> m_partnerHandle{0};  // 0: a camera of one channel
  std::atomic<bool> m_manualFrames{false};
  std::atomic<bool> m_stopThread{false};
  platform::unique_handle m_wake;  // wakes the frame thread early
  platform::thread m_frameThread;
};

}  // namespace zyra::sim

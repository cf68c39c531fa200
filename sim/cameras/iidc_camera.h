// A simulated IIDC camera on an IEEE 1394 channel: what its bridge answers of the camera's identity
// texts, value items, size and rectangle blocks, features, bridge-side properties and 32-bit
// registers. Each model is a description; the engine keeps the camera's state, refuses what the
// description does not hold and what the camera would not take, logs every write in order, and
// sizes its frames from the binning key and the subarray rectangle it was sent, at the depth of
// the colour coding it was set to. Pixels are a function of frame number and sensor position.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zyra::sim {

// The image size and the four unit steps (position and size, horizontal then vertical) the
// camera gives for one binning key.
struct iidc_binned_size {
  int32_t key = 1;
  int32_t width = 0;
  int32_t height = 0;
  int32_t hposStep = 0;
  int32_t vposStep = 0;
  int32_t hsizeStep = 0;
  int32_t vsizeStep = 0;
};

struct iidc_feature {
  int32_t index = 0;
  uint32_t flags = 0;
  double min = 0;
  double max = 0;
  double step = 0;
  double initial = 0;
};

// A property the bridge keeps for the camera, addressed by its host id.
struct iidc_bridge_property {
  int32_t id = 0;
  double min = 0;
  double max = 0;
  double step = 0;
  double initial = 0;
};

// A motorised back-focus unit: its stage (bridge properties 0x00804010 target, 0x00804020 current
// position, 0x00804040 speed 1 to 3) moves toward its target `stepsPerSpeed` steps a frame for
// each unit of speed, and the scene is sharpest with the stage at `sharpest`.
struct iidc_focus_unit {
  int32_t min = 0;
  int32_t max = 120;
  int32_t start = 60;
  int32_t sharpest = 75;
  int32_t stepsPerSpeed = 2;
};

// What a camera with a focus unit sees: a chart of two-pixel squares whose contrast falls away from
// the sharpest stage position, at a brightness the sweep accepts; the same too dark to judge; or
// light that saturates every pixel.
enum class iidc_focus_scene { chart, dark, bright };

struct iidc_model {
  std::string_view model;            // the bridge's model text, as the camera gives it
  std::string_view listedName = {};  // its name in the bridge's list where the text has blanks; else the text
  std::string_view vendor = "Vantrel";
  std::string_view cameraVersion = "1.00";
  std::string_view driverVersion = "2.00";
  std::string_view cameraId = "000001";
  std::string_view bus = "1394";
  std::string_view channelId = "";
  std::vector<iidc_binned_size> sizes;  // the first is the key the camera starts with
  uint32_t binningInquiry = 0x1;
  uint32_t colourCodings = 0x21;  // one bit a coding the camera offers: mono 8 and 16 bits
  int32_t colourCoding = 0;       // the one it starts with
  uint32_t bitsInquiry = 0x1100;  // one bit a depth: 8 and 12
  int32_t bitsPerChannel = 8;
  uint32_t colourTypeInquiry = 0x1;
  int32_t readoutSpeeds = 1;
  int32_t frameExtraBytes = 0;
  uint32_t triggerInquiry = 0;
  uint32_t sensorModeInquiry = 0x1;
  uint32_t readoutDirectionInquiry = 0;  // 0: the camera has no readout-direction items
  uint32_t timingExposureInquiry = 0x3;  // after and overlapping the readout
  int32_t timingCode = 1;                // the timing-exposure relation it reports now
  std::optional<int32_t> lineRateDivisor;
  std::map<int32_t, int32_t> items;  // further items the camera has (cooler, dynamic range...), start values
  std::vector<iidc_feature> features;
  std::vector<iidc_bridge_property> properties;
  std::map<uint32_t, uint32_t> registers;  // the vendor registers the camera has, with their start values
  // A two-view camera's exposure registers, each view's shortest, longest and current exposure as
  // 32-bit floats: the first view's exposure is the camera's exposure feature itself, the second
  // view's its own, and both views keep to the feature's range.
  bool viewExposureRegisters = false;
  int32_t calibrationBusyReads = 2;  // reads of a calibration register before it clears its command
  // A USB camera sends a record of `frameExtraBytes` after each frame with its time counter (in
  // microseconds, `recordPeriodUs` a frame) and frame number: little-endian from byte 12 when
  // `littleEndianRecords`, else big-endian from byte 8.
  bool littleEndianRecords = false;
  uint32_t recordPeriodUs = 10000;
  std::optional<iidc_focus_unit> focus;
};

// One write as the camera received it.
struct iidc_write {
  enum class kind { item, block, feature, property, reg } what;
  int32_t address;  // item id, feature index, property id or register offset
  double value;     // the value, or the first word of a block
};

class iidc_camera {
 public:
  explicit iidc_camera(iidc_model model);
  iidc_camera(const iidc_camera&) = delete;
  iidc_camera& operator=(const iidc_camera&) = delete;

  // The simulated 1394 models, and the row of a model text (none for a text no row has), of the
  // firmware it reports where a model has several.
  static const std::vector<iidc_model>& models();
  static const iidc_model* find_model(std::string_view model);
  static const iidc_model* find_model(std::string_view model, std::string_view version);

  // One request block of the bridge protocol; its answer, or none for a request that is not the
  // camera's to answer (capture, buffers, events, the grabber's own items).
  std::optional<int32_t> handle(void* block);

  // The frame the camera sends now: its size in binned pixels, samples a pixel and bytes a sample.
  struct frame_geometry {
    int32_t x = 0;  // binned pixels from the sensor's corner
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t binH = 1;
    int32_t binV = 1;
    int32_t sampleBytes = 1;
    int32_t samples = 1;  // samples a pixel: three in the RGB codings
    int32_t bits = 8;
    bool lines = false;  // line or TDI mode: the frame is as many lines as the grabber asks for
    int32_t views = 1;   // split view: two views, the second below the first from its own corner
    int32_t secondX = 0;
    int32_t secondY = 0;
  };
  frame_geometry geometry() const;  // with the lock held
  bool in_frameevent_mode() const;  // with the lock held
  frame_geometry sent_frame() const;
  // The value of an item the camera answers; none for an item it lacks or refuses, and for the
  // grabber's own.
  std::optional<int32_t> answered_value(int32_t item) const;
  // Frame `frame` into `destination`, rows of `rowBytes`.
  void fill_frame(int64_t frame, uint8_t* destination, int32_t rowBytes) const;
  // The sample a frame shows at sensor position (x, y), before it is cut to the depth.
  static uint32_t pixel(int64_t frame, int32_t x, int32_t y);
  // The record a USB camera sends after frame `frame`; nothing on a camera without one.
  void fill_record(std::span<uint8_t> slot, int64_t frame) const;
  // A camera told to carry its frame number in its events (GRABITEM_FRAMEEVENT_MODE non-zero)
  // also reports each exposure end, and writes the number after each image, in the pixel form of
  // its samples: 8-bit samples count 1 to 127, deeper ones 0 to 0x7FFF, and a camera that wraps
  // sooner ("Z50117-50B" at 0x80, a USB camera at 0xFFFF) wraps there.
  bool numbers_frames() const;
  int32_t frame_number(int64_t frame) const;
  void write_frame_number(std::span<uint8_t> trailer, int64_t frame) const;
  // What the record of frame `frame` says: the camera's counter, its frame number and its second
  // value.
  static uint32_t record_counter(int64_t frame, uint32_t periodUs);
  static uint16_t record_second_value(int64_t frame);

  // The focus unit: its stage moves as frame `frame` leaves the camera, and a camera with one paints
  // that frame's scene at the stage's position then into the binned window `window` (rows of
  // `rowBytes`, samples of `sampleBytes`, values of `bits`); false for a camera without one.
  void advance_focus(int64_t frame);
  bool paint_focus_scene(int64_t frame, uint8_t* destination, int32_t rowBytes, const frame_geometry& window,
                         int32_t sampleBytes) const;
  void set_focus_scene(iidc_focus_scene scene);
  // In its back-focus calibration mode the camera looks at its focus chart; otherwise its frames
  // are the sensor pattern.
  void look_at_focus_chart(bool on);

  // Faults and what a test reads back.
  void fail_write(int32_t address, int32_t nth, int32_t code);  // the n-th write from now, counting from 1
  void set_unterminated_texts(bool on) { m_unterminated = on; }
  void set_calibration_stuck(bool on);            // the calibration registers never clear their command bits
  void refuse_reads(int32_t item, int32_t code);  // every read of the item from now; ZYRA_OK: none
  void set_item(int32_t item, int32_t value);
  std::optional<int32_t> item(int32_t item) const;
  std::optional<uint32_t> reg(uint32_t offset) const;
  std::vector<iidc_write> writes() const;

 private:
  bool is_camera_item(int32_t item) const;
  bool is_camera_block(int32_t item) const;
  int32_t get_value(int32_t item, int32_t& value) const;
  int32_t set_value(int32_t item, int32_t value);
  int32_t get_block(int32_t item, void* data, int32_t length);
  int32_t set_block(int32_t item, const void* data, int32_t length);
  int32_t copy_text(int32_t id, void* data, int32_t length) const;
  int32_t binning_size(void* data, int32_t length) const;
  // The two views the registers describe in split view, in unbinned sensor pixels; none outside
  // split view or on a camera without the registers.
  struct two_views {
    int32_t width = 0;
    int32_t height = 0;
    int32_t firstX = 0;
    int32_t firstY = 0;
    int32_t secondX = 0;
    int32_t secondY = 0;
  };
  std::optional<two_views> split_views() const;
  static std::pair<int32_t, int32_t> binning_factors(int32_t key);
  // Sample `column` of a row, one byte or two (low byte first).
  static void put_sample(uint8_t* line, int32_t column, int32_t sampleBytes, uint32_t value);
  // The focus unit's current position, which the stage reports and no host writes.
  static constexpr int32_t k_focusCurrent = 0x00804020;
  int32_t set_subarray(const int32_t (&rect)[4]);
  bool offers_sensor_mode(int32_t word) const;
  bool offers_trigger_mode(int32_t mode) const;
  int32_t set_ccd_block(int32_t mode, int32_t speed);
  int32_t read_register(void* data, int32_t length);
  int32_t write_register(const void* data, int32_t length);
  std::optional<uint32_t> view_exposure_word(uint32_t offset) const;
  std::optional<int32_t> set_view_exposure(uint32_t offset, uint32_t word);
  int32_t feature_attributes(void* data, int32_t length, bool byProperty) const;
  int32_t feature_value(void* data, int32_t length, bool byProperty) const;
  int32_t set_feature(const void* data, int32_t length, bool byProperty);
  const iidc_binned_size* size_of(int32_t key) const;
  std::optional<int32_t> injected(int32_t address);
  void log(iidc_write::kind what, int32_t address, double value);

  const iidc_model m_model;
  mutable std::mutex m_lock;
  std::map<int32_t, int32_t> m_items;
  std::map<uint32_t, uint32_t> m_registers;
  std::map<int32_t, double> m_features;
  std::map<int32_t, double> m_properties;
  double m_secondViewExposure = 0;
  int32_t m_subarray[4] = {0, 0, 0, 0};
  struct planned_failure {
    int32_t address;
    int32_t countdown;
    int32_t code;
  };
  std::vector<planned_failure> m_failures;
  std::map<int32_t, int32_t> m_refusedReads;
  std::vector<iidc_write> m_writes;
  bool m_unterminated = false;
  bool m_calibrationStuck = false;
  std::map<uint32_t, int32_t> m_busyReads;  // reads a calibration command has been seen busy
  iidc_focus_scene m_scene = iidc_focus_scene::chart;
  bool m_onChart = false;
  // The stage position each of the last frames was taken at, by frame number.
  struct focus_at_frame {
    int64_t frame = -1;
    double position = 0;
  };
  std::array<focus_at_frame, 64> m_focusFrames{};
};

}  // namespace zyra::sim

// A simulated IIDC2 register camera: one engine that runs every model's description. The camera
// publishes a register directory of feature groups and one block per feature, laid out by the
// feature's kind; it keeps every register it was given (a feature a group lacks reads 0), refuses
// an address outside its groups and registers, a write to a feature it does not let change and a
// value it does not allow, runs its image-format commit, its
// update requests and its software trigger, keeps image size, pixel format and binning per image
// format, and writes a footer with its time counter and frame number after each frame. A test can
// make the n-th transfer of a feature fail, reshape a register and read the ordered log of
// transfers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zyra::sim {

// Kinds as the camera writes them into bits 16 to 23 of a block's inquiry word.
// The calibrations a camera runs itself: none; an area camera's dark (BGS) and shading (SHC)
// sampling into four banks each with the offset recalibration (BGR); a line sensor's dark and
// shading sampling into three banks, with a shading target.
enum class iidc2_calibrations : uint8_t { none, area, line };

enum class iidc2_kind : uint32_t {
  enumerated = 0x03,
  numeric = 0x30,
  size = 0x31,
  bitfield = 0x34,
  rect = 0x35,
  string = 0x91,
  array = 0xB0,
  quadlets = 0xB1,  // a list of words after its length, as a string's data
  regions = 0xB5,
};

// Bits of the inquiry word.
namespace iidc2_inquiry {
inline constexpr uint32_t present = 0x80000000u;
inline constexpr uint32_t writable = 0x02000000u;
inline constexpr uint32_t readable = 0x01000000u;
inline constexpr uint32_t current = 0x10u;  // takes an update request and reports a current value
inline constexpr uint32_t control = 0x1u;   // an on/off control byte switches the feature
inline constexpr uint32_t read_write = present | writable | readable;
inline constexpr uint32_t read_only = present | readable;
}  // namespace iidc2_inquiry

// Answers of the camera's transport.
inline constexpr int32_t k_iidc2Done = 1;
inline constexpr int32_t k_iidc2UnknownAddress = static_cast<int32_t>(0x80000841u);
inline constexpr int32_t k_iidc2ReadFailure = static_cast<int32_t>(0x83001002u);
inline constexpr int32_t k_iidc2WriteFailure = static_cast<int32_t>(0x83001003u);
inline constexpr int32_t k_iidc2Refused = static_cast<int32_t>(0x83002000u);

// One feature block as the camera publishes it.
struct iidc2_block {
  std::string_view name;
  int32_t group = 0;
  uint32_t offset = 0;
  iidc2_kind kind = iidc2_kind::enumerated;
  uint32_t inquiry = iidc2_inquiry::read_write;
  std::vector<uint32_t> allowed;  // enumerated: the values it takes
  uint32_t value = 0;             // enumerated, size and bit field value; numeric raw value
  int32_t numerator = 0;          // numeric: scale and raw limits
  int32_t denominator = 0;
  int32_t limitA = 0;
  int32_t limitB = 0;
  uint32_t mask = 0;  // bit field: bits that may change
  // Rectangle and regions: the nine limit words in the rectangle's block order (position unit,
  // smallest size, size unit and largest size across, a word the rectangle keeps apart, then the
  // same four down); a region array lays them out as words 1 to 9 of its ten.
  std::array<uint32_t, 9> limits{};
  std::array<uint32_t, 4> rect{};  // hpos, hsize, vpos, vsize
  std::vector<std::array<uint32_t, 4>> regions;
  std::vector<uint32_t> elements;    // array: the raw value of each element
  std::vector<uint32_t> dimensions;  // array: its dimensions, outermost first; none: one of all elements
  std::string text;                  // string data
  uint32_t capacity = 0;             // string: the data length it states; 0 takes the text's length
  bool perFormat = false;            // kept for each image format
  std::string_view selectedBy;       // the selector whose value chooses which value this shows
};

// What sets a model apart.
struct iidc2_model {
  std::string_view model;
  std::string_view vendor = "VANTREL";
  std::string_view firmware = "1.00";
  int32_t width = 2048;
  int32_t height = 2048;
  std::vector<uint32_t> formats = {0};             // IMAGE FORMAT SELECTOR values
  std::vector<uint32_t> pixelSizes = {8, 12, 16};  // PIXEL SIZE values
  std::vector<uint32_t> pixelCodings = {0, 2};     // PIXEL CODING values
  std::vector<uint32_t> binnings = {1, 2, 4};      // factors of both binnings
  std::vector<uint32_t> verticalBinnings;          // factors of BINNING VERTICAL alone; empty: `binnings`
  std::vector<uint32_t> commands = {1, 8};         // ACQUISITION COMMAND values
  uint32_t footerBytes = 32;                       // FOOTER SIZE; 0 for a camera without footers
  uint32_t footerFormat = 0;  // FOOTER FORMAT: 8 lays the stamp out little-endian, 127 a line number alone
  int32_t unitH = 4;          // image size steps
  int32_t unitV = 4;
  std::string_view requiredVersion;     // MINIMUM ZYRA VERSION; none when empty
  bool limitedVersion = false;          // DEVICE LIMTED VERSION
  bool configurationStatus = false;     // CONFIGRATION STATUS
  bool softwareDipsw = false;           // SOFTWARE DIPSW ALL
  bool bufferFrameCount = false;        // INTERNAL BUFFER FRAME COUNT
  bool extraction = false;              // EXTRACTION MODE and its data
  bool lut = false;                     // LUT ENABLE and its segments
  bool masterPulse = false;             // MASTER PULSE INTERVAL
  bool deviceMemory = false;            // the device-memory record is tagged
  uint32_t headerBytes = 0;             // HEADER SIZE: where user data starts in an auxiliary buffer; none when 0
  bool relativeVendorTable = false;     // the vendor directory gives its table relative to itself
  bool frameBundles = false;            // FRAME BUNDLE MODE and NUMBER
  bool compression = false;             // COMPRESSION MODE
  bool conversionFactors = false;       // both sets of CONVERTION COEFF and OFFSET
  std::vector<uint32_t> readoutSpeeds;  // READOUT SPEED values; none when empty
  bool exposureControl = false;         // EXPOSURE TIME switches off through its control byte
  bool lineTiming = false;              // HORIZONTAL LINE NUMBER and the line output's delay and pulse numbers
  bool gain = false;                    // GAIN, in register steps
  int32_t gainChannels = 0;             // ARRAY OF GAIN of this many channels; none when 0
  int32_t gainTaps = 4;                 // the taps of each of those channels
  int32_t tapGains = 0;                 // without channels: a one-dimensional ARRAY OF GAIN of this many taps
  bool cooler = false;                  // the cooling features
  bool userGainTables = false;          // USER GAIN TABLE NUMBER and CONTROL: stored tap gains
  bool realtimeGain = false;            // the real-time gain correction with its regions
  // The camera's own calibrations; each command keeps its control busy for a few reads, then it
  // reads 0.
  iidc2_calibrations calibrations = iidc2_calibrations::none;
  bool presets = false;               // sequential trigger presets of gain
  bool outputTriggers = false;        // three output lines driven by three timers
  bool ownSoftwareSource = false;     // TRIGGER SOURCE offers the camera's own software start (125)
  uint32_t exposureOffsetMicros = 0;  // EXPOSURE TIME OFFSET; none when 0
  bool readoutFigures = false;        // SENSOR READOUT TIME and LINE PERIOD
  bool bottomUp = false;              // reads its sensor from the last line up; its rows count from there
  bool roiSwitching = false;          // a large and a small image area, each with its count and exposure
  bool selectedLines = false;         // ABANDON QUADLETS: one bit a sensor line, 1 for a line not read
  // READOUT DIRECTION values: 0 forward, 1 backward, 8 the views towards each other, 9 apart,
  // 2 and 3 both ways; none when empty.
  std::vector<uint32_t> readoutDirections;
  // A camera that calls itself compatible keeps its own model, version, id and serial number
  // in registers of their own; none when the model is empty.
  std::string_view compatibleModel;
  std::string_view compatibleVersion;
  std::string_view compatibleSerial;
  uint32_t compatibleId = 0;
  std::string_view rowName;  // the simulator's name of the row, where the model text has blanks
  // On a coaxial link: the channel says so, the camera stores the capability words of its
  // enumerated features last word first, keeps its link set-up in two registers that agree, and
  // writes its footer into the last line of each frame once FOOTER MODE is on.
  bool coaxial = false;
  uint32_t linkConfig = 0x10000;  // the link set-up both registers hold
  // A line sensor: its line timing, a frame count, and the model it was built from.
  bool lineSensor = false;
  std::string_view originalModel;
  int32_t tdiStages = 0;  // the TDI format's stages: its image is one line, its exposure that many intervals
  // The exposure and the line interval are told unscaled, as whole microseconds.
  bool unscaledLineTiming = false;
  bool readoutDirection = false;  // READOUT DIRECTION, forward or backward
  bool testPatterns = false;      // TEST PATTERN with its inverter and parameter
  bool cameraPattern = false;     // TEST PATTERN offers the plain image (0) and the camera's own pattern (120)
  bool highFullWell = false;      // HIGH FULL WELL MODE: 16-bit pixels of a deeper well
  bool multiLineSensor = false;   // MULTI LINE SENSOR READOUT MODE, TOP and HEIGHT
  bool buriedData = false;        // BURIED DATA MODE
  bool triggerEnable = false;     // TRIGGER ENABLE: triggers always or after a start
  bool multiLineBands = false;    // ARRAY OF MULTI LINE SENSOR TOP: the sensor's fixed bands
  bool zigzagCorrection = false;  // ZIGZAG CORRECTION: the sensor's zigzag lines aligned
  bool imageProcessing = false;   // line averaging, filter, gamma, edge enhancement, gap correction
  // A confocal scanner unit: the subunits it can switch (bits of OUTPUT CHANNEL ENABLE ALL), each
  // `channelWidth` pixels wide side by side in the frame, scanning up to `height` lines; its
  // memory holds the subunits' correction tables.
  uint32_t subunits = 0;
  int32_t channelWidth = 0;
};

// The descriptions of the simulated models: the first generation, and the second generation's
// USB 3 and coaxial cameras.
std::span<const iidc2_model> iidc2_models();
std::span<const iidc2_model> iidc2_usb3_models();
std::span<const iidc2_model> iidc2_coaxial_models();
const iidc2_model* find_iidc2_model(std::string_view model);
// The model of a row by the simulator's name of it (its row name, else its model text).
const iidc2_model* find_iidc2_row(std::string_view name);

// One transfer as the camera saw it.
struct iidc2_transfer {
  bool write = false;
  uint64_t address = 0;
  std::vector<uint32_t> words;
  std::string feature;  // the block it fell in, empty outside any
  int32_t answer = k_iidc2Done;
};

// Frame geometry as the camera's registers leave it.
struct iidc2_frame_geometry {
  int32_t width = 0;
  int32_t height = 0;  // of both views, one below the other
  int32_t bits = 16;
  bool packed = false;
  int32_t views = 1;
  std::array<int32_t, 2> first{};  // each view's corner, binned pixels
  std::array<int32_t, 2> second{};
  int32_t bottomUpLines = 0;  // the sensor's binned lines when the camera reads from the last up
};

class iidc2_camera {
 public:
  // The device-memory record's register address.
  static constexpr uint64_t device_memory_record = 0xFFFFFF000000ull;
  static constexpr uint32_t device_memory_tag = 0xA4100000u;
  static constexpr uint64_t device_memory_area = 0x200000000ull;
  static constexpr uint32_t device_memory_bytes = 4096;
  // Where a compatible camera keeps its own identity.
  static constexpr uint64_t compatible_model = 0x1000090;
  static constexpr uint64_t compatible_version = 0x10000F0;
  static constexpr uint64_t compatible_id = 0x103109C;
  static constexpr uint64_t compatible_serial = 0x1000110;
  // A coaxial camera's link set-up, the same value in both.
  static constexpr uint64_t link_config = 0x4014;
  static constexpr uint64_t link_config_copy = 0x4018;

  explicit iidc2_camera(const iidc2_model& model, std::string_view firmware = {});
  // A camera with the given blocks besides the directory; for tests that shape one themselves.
  iidc2_camera(const iidc2_model& model, std::vector<iidc2_block> blocks);

  // The register transport: little-endian words, any length.
  int32_t read(uint64_t address, std::span<uint8_t> buffer);
  int32_t write(uint64_t address, std::span<const uint8_t> data);

  // The footer of frame `frame` into a buffer of the camera's footer size.
  void fill_footer(std::span<uint8_t> footer, uint32_t frame) const;
  // A coaxial camera with FOOTER MODE on sends its footer as one more line below each frame:
  // sixteen 16-bit words, big-endian in 8-bit samples, as samples of 16 bits otherwise.
  bool sends_line_footer() const;
  void fill_line_footer(std::span<uint8_t> line, uint32_t frame, int32_t sampleBytes) const;
  // A coaxial camera sends frames from the ACQUISITION COMMAND that starts them to the one that
  // stops them; the grabber of the other links starts its camera itself.
  bool acquiring() const;
  // The pixel at sensor position (x, y) of frame `frame`, as wide as the pixel size allows.
  uint32_t pixel(int32_t x, int32_t y, uint32_t frame) const;
  iidc2_frame_geometry geometry() const;
  const iidc2_model& model() const { return m_model; }
  // A page of the unit's memory from a device address; false outside every text. A text that
  // `tablesFault` spoils: "empty" (none), "short" (a value missing), "nan" (a coordinate that is
  // not a number).
  bool read_memory(uint32_t address, std::span<uint8_t> page) const;
  // Whether the camera is in a format that sends lines rather than frames.
  bool sends_lines() const;
  uint32_t microseconds_per_frame() const { return 10000; }

  // Blocks by name.
  bool has(std::string_view name) const;
  uint64_t address_of(std::string_view name) const;
  uint32_t value_of(std::string_view name) const;  // enumerated, size, bit field and numeric raw value
  void set_value(std::string_view name, uint32_t value);
  std::string text_of(std::string_view name) const;
  std::array<uint32_t, 4> rect_of(std::string_view name) const;
  std::array<uint32_t, 4> region_of(std::string_view name, uint32_t index) const;  // hpos, hsize, vpos, vsize
  uint32_t element_of(std::string_view name, uint32_t index) const;                // an array's raw element
  uint8_t control_of(std::string_view name) const;                                 // the control byte
  void set_word(uint64_t address, uint32_t value) { m_words[address] = value; }
  uint32_t word(uint64_t address) const;

  // The ordered log, and the writes of one feature's value.
  const std::vector<iidc2_transfer>& log() const { return m_log; }
  std::vector<uint32_t> writes_of(std::string_view name) const;
  void clear_log() { m_log.clear(); }
  int32_t triggers() const { return m_triggers; }  // the software triggers it took

  // Answers a transfer before the camera does: a code to fail it with, or nothing to go on.
  std::function<std::optional<int32_t>(const iidc2_transfer&)> fault;

  // Faults as a text, entries separated by ",": "NAME:read:N" or "NAME:write:N" fails the N-th
  // read or write of the block NAME (1 the next), "NAME:valuewrite:N" the N-th write of its value,
  // with "=readfail", "=writefail", "=access" or "=address" for the transport's answer (a read or
  // write failure by default); "NAME:stuck" keeps APPLY IMAGE FORMAT pending, a calibration control
  // (BGS, SHC or BGR CONTROL) busy, SOFTWARE TRIGGER untaken or DEVICE LIMTED VERSION as the camera
  // had it; "BGR STATUS:N" makes a finished offset recalibration report status N in place of 0
  // (GOOD); "connection:lost" fails every transfer; "tables:empty", "tables:short" and "tables:nan"
  // spoil a confocal unit's correction tables.
  // Unknown entries are skipped.
  void inject_faults(std::string_view text);
  // A software trigger that is never taken.
  bool triggerStuck = false;
  // Reads of a calibration control that a command keeps busy, the last reading 0 again.
  static constexpr int32_t calibration_busy_reads = 2;
  // The calibration commands the camera took: control name and value, in order.
  const std::vector<std::pair<std::string, uint32_t>>& calibration_commands() const { return m_calibrationCommands; }
  // The limited version written is not taken.
  bool refusesLimitedVersion = false;

 private:
  struct placed_block {
    iidc2_block block;
    uint64_t address = 0;
    uint32_t bytes = 0;
    uint32_t control = 1;  // the on/off control byte of a feature that has one
  };
  void publish_directory(const iidc2_model& model);
  void publish_compatible_identity(const iidc2_model& model);
  void place(iidc2_block block);
  void write_block_words(const placed_block& placed);
  bool readable_word(uint64_t address) const;
  const placed_block* block_at(uint64_t address) const;
  placed_block* find(std::string_view name);
  const placed_block* find(std::string_view name) const;
  uint64_t value_address(const placed_block& placed) const;
  std::optional<int32_t> refusal(const placed_block& placed, uint64_t address, uint32_t value) const;
  void after_write(placed_block& placed, uint64_t address, uint32_t value);
  void switch_format(uint32_t from, uint32_t to);
  void switch_selection(std::string_view selector, uint32_t from, uint32_t to);
  void rebin();
  void lay_out_subunits();
  void store_correction_tables(std::string_view fault);
  void shape_tdi_format();
  void mark_format_changed();
  int32_t answer(iidc2_transfer transfer, int32_t code);

  iidc2_model m_model;
  std::map<uint64_t, uint32_t> m_words;
  std::vector<placed_block> m_blocks;
  std::map<uint32_t, std::map<std::string, std::vector<uint32_t>>> m_formatState;  // format -> block -> words
  std::map<std::string, std::map<uint32_t, uint32_t>> m_selectedValues;            // block -> selector value -> value
  std::vector<iidc2_transfer> m_log;
  int32_t m_triggers = 0;
  std::map<uint32_t, std::string> m_memory;  // base address -> bytes as stored

  struct counted_fault {
    std::string feature;
    bool write = false;
    bool valueOnly = false;  // counts only the writes of the feature's value
    int32_t nth = 0;         // accesses of that kind still to go before the failing one
    int32_t code = 0;
  };
  std::optional<int32_t> injected(const iidc2_transfer& transfer);
  std::vector<counted_fault> m_faults;
  bool m_applyStuck = false;
  std::map<uint64_t, int32_t> m_busyReads;   // value address of a busy control -> reads left
  std::vector<std::string> m_stuckControls;  // controls whose commands never end
  uint32_t m_recalibEnd = 0;                 // BGR STATUS after a recalibration: 0 GOOD
  std::vector<std::pair<std::string, uint32_t>> m_calibrationCommands;
  void start_calibration_command(const placed_block& placed, uint64_t address, uint32_t value);
  void count_busy_read(uint64_t address);
  bool m_connectionLost = false;
  // The tap gains stored in each user gain table.
  std::map<uint32_t, std::vector<uint32_t>> m_gainTables;
  void run_gain_table(uint32_t control);
};

}  // namespace zyra::sim

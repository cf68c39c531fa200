// A simulated GenICam camera: one table of features (name, type, access, range, unit, entries,
// value) that answers the bridge's feature requests as a device would. It keeps its own state,
// refuses what it does not know, keeps the trigger features of each "TriggerSelector" entry apart,
// runs its own background and shading sampling, bins its frames by "BinningHorizontal" and
// "BinningVertical" (its "Width" and "OffsetX" then count binned columns, so their maxima shrink
// with the factor), and never writes past a record's size word. A
// test can break it on purpose: the n-th write of a feature fails, a feature goes missing or
// read-only, a scale divides by zero, a status goes wrong or sticks, texts lose their terminator.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyra::sim {

enum class gc_type : int32_t {
  any = 0,
  integer = 3,
  boolean = 4,
  command = 5,
  floating = 6,
  string = 7,
  enumeration = 10
};
enum class gc_access : int32_t { absent = 0, not_available = 1, write_only = 2, read_only = 3, read_write = 4 };

struct gc_entry {
  std::string name;
  std::string display;
};

struct gc_feature {
  std::string name;
  gc_type type = gc_type::integer;
  gc_access access = gc_access::read_write;
  double min = 0;
  double max = 0;
  double increment = 0;
  std::string unit;
  std::vector<gc_entry> entries;
  double number = 0;  // integer, float and boolean values
  std::string text;   // string values and the current enumeration entry
};

// How the camera's sampling ends: well after a few looks, in "Error", or never.
enum class sampling_outcome { good, error, stuck };

class genicam_device {
 public:
  explicit genicam_device(std::vector<gc_feature> features);
  genicam_device(const genicam_device&) = delete;
  genicam_device& operator=(const genicam_device&) = delete;

  // The camera of a model text: every feature, a few, or in configuration mode.
  static std::vector<gc_feature> every_feature(std::string_view model);
  static std::vector<gc_feature> few_features(std::string_view model);
  static std::vector<gc_feature> configuration_mode(std::string_view model);
  // Every feature, with the camera left binned 2 x 2 by its last user.
  static std::vector<gc_feature> binned_at_start(std::string_view model);

  // One feature or memory request of the bridge (GRABREQ_GETBLOCK or SETBLOCK and its item); its answer.
  int32_t handle(int32_t code, int32_t item, void* data, int32_t length);

  // Faults.
  void fail_write(std::string_view name, int32_t nth);  // the n-th write from now, counting from 1
  void refuse_writes(std::string_view name);            // every write from now
  void remove(std::string_view name);
  void set_access(std::string_view name, gc_access access);
  void set_number(std::string_view name, double value);
  void set_text(std::string_view name, std::string_view value);
  void set_entries(std::string_view name, std::vector<gc_entry> entries);
  void set_sampling_outcome(sampling_outcome outcome) { m_outcome = outcome; }
  // Texts fill their whole field, with no terminator.
  void set_unterminated_texts(bool on) { m_unterminated = on; }
  // Commands leave their status as it is.
  void set_status_frozen(bool on) { m_statusFrozen = on; }
  // Looks at a status before a command ends; "Off" or "Aborted" after that.
  void set_status_looks(int32_t looks) { m_statusLooks = looks; }

  // What the camera holds now, and every write it took in order as "name=value".
  std::optional<double> number(std::string_view name) const;
  std::optional<std::string> text(std::string_view name) const;
  // The value of a trigger feature under a selector entry.
  std::optional<std::string> trigger_text(std::string_view selector, std::string_view name) const;
  std::vector<std::string> writes() const;
  // The factors the camera bins its frames by, each at least 1.
  struct binning_factors {
    int32_t horizontal = 1;
    int32_t vertical = 1;
  };
  binning_factors binning() const;
  int32_t executed(std::string_view command) const;
  uint32_t memory_word(uint64_t address) const;

 private:
  gc_feature* find(std::string_view name);
  const gc_feature* find(std::string_view name) const;
  gc_feature* find_for_selector(std::string_view name);
  int32_t describe(uint8_t* record, int32_t length);
  int32_t read_value(uint8_t* record, int32_t length);
  int32_t write_value(const uint8_t* record, int32_t length);
  int32_t memory_block(bool write, void* data, int32_t length);
  bool take_write_fault(std::string_view name);
  void put_text(uint8_t* field, std::string_view text) const;
  void execute(const std::string& name);
  void switch_trigger_partner(const std::string& selector, const std::string& mode);
  void fit_columns_to_binning();
  int32_t binning_of(std::string_view name) const;
  std::string status_of(const gc_feature& status);

  mutable std::mutex m_lock;  // requests come from the host's threads and the status thread
  std::vector<gc_feature> m_features;
  double m_sensorColumns = 0;  // the largest "Width" unbinned
  // Trigger features of each selector entry: selector -> name -> feature.
  std::map<std::string, std::map<std::string, gc_feature>> m_triggerSets;
  std::map<std::string, std::vector<uint8_t>> m_lists;  // the entry lists handed out, per feature
  std::multimap<std::string, int32_t> m_writeFaults;    // writes left before each failing one
  std::vector<std::string> m_refused;                   // features whose every write fails
  std::map<std::string, int32_t> m_executed;
  std::map<std::string, int32_t> m_looksLeft;  // per status feature while a command runs
  std::map<uint64_t, uint32_t> m_memory;
  std::vector<std::string> m_writes;
  sampling_outcome m_outcome = sampling_outcome::good;
  int32_t m_statusLooks = 2;
  bool m_unterminated = false;
  bool m_statusFrozen = false;
};

}  // namespace zyra::sim

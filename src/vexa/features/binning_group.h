// The binning group: BINNING with its independent and digital forms, the subarray, the partial
// area, the multiline regions and the shift-ROI properties. Its update rebuilds what the model
// offers from the command states and puts the subarray into the camera's commands; its set sends a
// new value the way the model's readout class reads it. The group's values come only from its
// update: a read answers ZYRAERR_NOTIMPLEMENT.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "base/result.h"
#include "vexa/driver/group_context.h"

namespace zyra {

// Attribute words of the group's properties.
inline constexpr flags<prop_attr> k_binning_shown = prop_attr::readable | prop_attr::needs_device;
inline constexpr flags<prop_attr> k_binning_settable = k_binning_shown | prop_attr::writable;
inline constexpr flags<prop_attr> k_binning_settable_uneven = k_binning_settable | prop_attr::irregular;

inline constexpr size_t k_multiline_regions = 512;

class binning_group final : public feature_group {
 public:
  explicit binning_group(const group_context& context) : m_context(context) {}

  result update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  result read(zyra_property& property, int32_t option) override;

  // Which of the region properties take effect in the present mode.
  void update_subarray_effective();

 private:
  // The per-view copies of the region properties, and which of them the update works on.
  struct region_targets {
    view_copies hpos, hsize, vpos, vsize, direction;
    zyra_property* hposTarget = nullptr;
    zyra_property* hsizeTarget = nullptr;
    zyra_property* vposTarget = nullptr;
    zyra_property* vsizeTarget = nullptr;
    bool dual = false;  // the two-view copies are in use
    // The copies in use hold a value for each view: the two-view copy with its two views.
    bool per_view(const view_copies& copies) const {
      return dual && copies.exist() && copies.both != nullptr && copies.both->get_view_count() > 1 &&
             copies.first != nullptr && copies.second != nullptr;
    }
  };
  enum class binning_rows { ended, go_on, nothing_offered };
  // What the grabber asks of a binned frame (channel information).
  struct grabber_filter {
    int32_t minFrameBytes = 0;
    int32_t minTapWidth = 0;
    int32_t alignment = 0;
  };
  struct binned_frame {
    int64_t width = 0;
    int64_t height = 0;
  };
  // What a property's change needs in the common set: the window applied again with its side
  // effects, the binning commands sent, and whether the window itself moved.
  struct set_needs {
    bool subarray = false;
    bool binning = false;
    bool moved = false;
  };
  // The value a split-view set stored, and where: a per-view element, or the property with its
  // per-view copies; each object written keeps its value before, for a restore.
  struct view_store {
    struct written {
      zyra_property* object = nullptr;
      double old = 0;
      double oldRequested = 0;
    };
    zyra_property* property = nullptr;
    zyra_property* element = nullptr;
    std::array<written, 1 + k_view_copies_each> objects{};
    size_t count = 0;
    bool changed = false;
  };
  struct split_outcome {
    result sent = ZYRA_OK;
    bool binning = false;   // the binning step follows
    bool finished = false;  // nothing follows
  };

  // --- update: binning properties ---
  binning_rows update_binning_by_model();
  void update_binning_sensor_rows(bool& ended);
  void update_line_binning();
  bool update_binning_from_spx();
  bool update_binning_by_spx_range(zyra_property& binning, const grabber_filter& filter);
  template <typename Filter>
  void offer_spx_factors(zyra_property& binning, Filter passes);
  template <typename Filter>
  void offer_factors(zyra_property& binning, std::span<const int32_t> factors, Filter passes);
  grabber_filter filter_of_channel() const;
  binned_frame binned_by(int32_t factor) const;
  bool passes_single_tap_filter(const grabber_filter& filter, int32_t factor) const;
  bool passes_tap_filter(const grabber_filter& filter, int32_t factor) const;
  bool is_read_binned(int32_t factor) const;
  std::optional<std::span<const int32_t>> factors_read_by_class() const;
  void update_digital_binning();
  void update_independent_attributes();
  void update_multiline_attributes();
  void update_independent_values();
  void update_binning_value();

  // --- update: subarray, partial area and shift ROI ---
  region_targets find_targets() const;
  void update_subarray_attributes(const region_targets& t);
  int32_t update_subarray_mode_list();
  void update_horizontal_ranges(const region_targets& t, const subarraylimits& limits, int32_t taps);
  void update_vertical_ranges(const region_targets& t, const subarraylimits& limits);
  void update_writable_while_off(const region_targets& t);
  void lock_empty_ranges(const region_targets& t);
  void update_partial_area_attributes();
  void update_shiftroi_attributes(const region_targets& t);
  void update_shiftroi_effect(const region_targets& t);
  void update_shiftroi_values(const region_targets& t);
  void update_subarray_mode_value(const region_targets& t);
  void take_subarray_from_camera(const region_targets& t);
  void align_for_extra_pixel_type(const region_targets& t);
  void apply_targets_to_commands(const region_targets& t);
  void copy_back(const region_targets& t);

  // --- set: the common path ---
  result check_subarray_fits(const zyra_property& property, double value);
  result set_common(zyra_property& property, double value);
  void mark_line_map();
  void set_multiline_count(int32_t count);
  result set_subarray_mode(double value);
  result set_independent_class30(zyra_property& property, double value);
  result apply_after_set(zyra_property& property, double old_value, set_needs needs);
  bool is_default_full_frame() const;
  void apply_pending_region(bool in_subarray);
  result apply_window_again(bool in_subarray);
  result finish_set(zyra_property& property, double old_value);
  result end_frame_bundle(bool split_view);

  // --- set: binning commands by readout class ---
  void apply_hln_minimum(int32_t readout_class, int32_t binning);
  result store_symmetric(int32_t binning);
  result apply_binning_commands(bool in_subarray, bool& skip_window);
  result apply_binning_class6(bool in_subarray, int32_t binning);
  bool reads_window(bool in_subarray) const;
  result apply_binning_class15(bool in_subarray, int32_t binning, bool& skip_window);
  void apply_binning_class29(int32_t binning);
  result apply_binning_class32(bool in_subarray, int32_t binning);
  result return_to_accumulation(result sent, int32_t before, int32_t binning, bool switched);
  void offer_bit_depths(int32_t binning);

  // --- set: readout-class variants ---
  result set_class10(zyra_property& property, double value);
  result send_class10(bool class10);
  result set_class20(zyra_property& property, double value);
  view_store store_for_view(zyra_property& property, int32_t option, double value);
  static int32_t view_of_option(int32_t option);
  static void restore(const view_store& stored);
  result set_split_class(zyra_property& property, int32_t option, double value, bool class34);
  split_outcome set_split_property(zyra_property& property, int32_t option, double value, bool class34);
  result set_split_window34(bool horizontal, bool position);
  result set_split_window33(bool horizontal, bool position);
  static void mark_views_differ(zyra_property& both, int32_t first, int32_t second);
  result set_split_mode(bool class34);
  result send_single_window(bool class34, int32_t hpos, int32_t hsize, int32_t vpos, int32_t vsize);
  bool is_multiline_property(const zyra_property& property) const;
  bool is_shiftroi_count(const zyra_property& property) const;
  bool is_split_full_frame() const;
  bool window_disagrees_with_smd() const;
  result run_split_binning_step(bool class34);
  result resend_window34(bool windowed);
  result resend_window33(bool windowed);
  result end_extraction();
  result finish_split(const view_store& stored, bool class34);
  result send_shiftroi_mode(int32_t mode);
  result send_shiftroi_count(zyra_property& property, double value);
  result send_shiftroi_direction(int32_t option, double value);

  // --- shared ---
  zyra_property& prop(size_t index) const;
  int32_t value_of(size_t index) const;
  bool is_initial_build() const { return m_context.view.m_opening; }
  bool subarray_on() const;

  group_context m_context;
  mutable zyra_property m_absent;  // stands in for a property the table lacks
};

}  // namespace zyra

// An image-processing object for tests of the views that own one: it says only what a test sets,
// and records what the view handed it.
#pragma once

#include <cstdint>
#include <vector>

#include "base/int_set.h"
#include "imageops/imageop_interface.h"

namespace zyra::test {

inline constexpr uint32_t offered_rw = 0x00030000;  // readable and writable, as an object offers a memory

class scripted_imageop : public VEXA_IMAGEOP {
 public:
  bool hasDefectList = false;
  int32_t sensorInfoCalls = 0;
  int32_t offsetGiven = -1;
  bool acceptsMode = true;
  std::vector<int32_t> modesGiven;
  bool geometryFits = true;
  int32_t correctionFlags = 0;
  int32_t frameAnswer = IMAGEOP_FRAME_DONE;
  int32_t framesProcessed = 0;

  void set_sensorinfo(const imageop_sensorinfo&) override { ++sensorInfoCalls; }
  bool make_defect_path(char*, int32_t, int32_t, int32_t) override { return false; }
  int32_t process_frame(void*) override {
    ++framesProcessed;
    return frameAnswer;
  }
  bool setup_frameformat(int32_t, int32_t, int32_t, int32_t, int32_t) override { return geometryFits; }
  int32_t update_correction_flags() override { return correctionFlags; }
  bool set_capturemode(int32_t mode) override {
    modesGiven.push_back(mode);
    return acceptsMode;
  }
  int32_t get_capturemode() override { return IMAGEOP_CAPTURE_NORMAL; }
  int32_t has_imageproc() override { return 1; }
  bool get_correction_support(int32_t&) override { return false; }
  bool get_subtract_values(int32_t&) override { return false; }
  bool get_subtract(int32_t&) override { return false; }
  bool set_subtract(int32_t) override { return false; }
  bool get_subtractmemory_values(uint32_t&, intset&) override { return false; }
  bool get_subtractmemory(int32_t&) override { return false; }
  bool set_subtractmemory(int32_t) override { return false; }
  bool get_subtractoffset_range(uint32_t&, imageop_range&) override { return false; }
  bool get_subtractoffset(int32_t&) override { return false; }
  bool set_subtractoffset(int32_t offset) override {
    offsetGiven = offset;
    return true;
  }
  bool is_darkcalib_available() override { return false; }
  bool start_darkcalib() override { return false; }
  bool get_subtractstore_values(uint32_t&, intset&) override { return false; }
  bool set_subtractstore(int32_t) override { return false; }
  bool get_shadingmemory_values(uint32_t&, intset&) override { return false; }
  bool get_shadingmemory(int32_t&) override { return false; }
  bool set_shadingmemory(int32_t) override { return false; }
  bool is_shadingcalib_available() override { return false; }
  bool start_shadingcalib() override { return false; }
  bool has_subtractmemory() override { return false; }
  bool has_shadingmemory() override { return false; }
  bool get_shadingstore_values(uint32_t&, intset&) override { return false; }
  bool set_shadingstore(int32_t) override { return false; }
  bool get_defectcorrect_values(uint32_t& attributes, intset& values) override {
    if (!hasDefectList) return false;
    attributes = offered_rw;
    values.insert(1);
    values.insert(2);
    return true;
  }
  bool get_defectcorrect(int32_t&) override { return false; }
  bool set_defectcorrect(int32_t) override { return false; }
};

}  // namespace zyra::test

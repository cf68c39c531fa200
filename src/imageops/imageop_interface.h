// What a camera view sees of the software corrections it may own: the operations it forwards from
// its image-processing properties, its capture-format step and its frame path. The operations that
// an owner does not answer are refused here with 0.
#pragma once

#include <cstdint>

#include "base/int_set.h"

namespace zyra {

// Where the frame lies on the sensor, in sensor pixels, and which defect list belongs to the camera.
struct imageop_sensorinfo {
  int32_t x_offset = 0;
  int32_t x_binning = 1;
  int32_t y_offset = 0;
  int32_t y_binning = 1;
  int32_t defect_file = 0;
};

// A setting's range with its step and default.
struct imageop_range {
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t step = 0;
  int32_t initial = 0;
};

// The capture modes of a correcting view.
enum imageop_capture_mode : int32_t {
  IMAGEOP_CAPTURE_NORMAL = 1,
  IMAGEOP_CAPTURE_DARKCALIB = 16,
  IMAGEOP_CAPTURE_SHADINGCALIB = 32,
};

// Answers of the frame path: the frame is corrected; taken into a calibration that needs more; the
// calibration has all its frames (the view then ends the capture).
inline constexpr int32_t IMAGEOP_FRAME_DONE = 1;
inline constexpr int32_t IMAGEOP_CALIB_MOREFRAMES = static_cast<int32_t>(0x90000002u);
inline constexpr int32_t IMAGEOP_CALIB_COMPLETE = static_cast<int32_t>(0x90000004u);

// Bits of the correction support word.
enum imageop_support : int32_t {
  IMAGEOP_SUPPORT_SUBTRACT = 0x10,
  IMAGEOP_SUPPORT_SHADING = 0x20,
  IMAGEOP_SUPPORT_DEFECT = 0x40,
};

// The view's pixel kinds.
enum imageop_pixelkind : int32_t { IMAGEOP_PIXEL_8BIT = 1, IMAGEOP_PIXEL_16BIT = 2 };

class VEXA_IMAGEOP {
 public:
  virtual ~VEXA_IMAGEOP() = default;

  virtual void withdraw_features(uint32_t /*features*/) {}
  virtual bool set_calib_names(const char* /*folder*/, const char* /*serial*/) { return true; }
  virtual void release_frames() {}
  virtual bool setup_frameformat(int32_t /*width*/, int32_t /*height*/, int32_t /*pixelkind*/, int32_t /*rowbytes*/,
                                 int32_t /*extra*/) {
    return prepare_capture();
  }
  virtual bool prepare_capture() { return true; }
  virtual void set_sensorinfo(const imageop_sensorinfo& info) = 0;
  virtual bool make_defect_path(char* buffer, int32_t length, int32_t unused, int32_t number) = 0;
  virtual int32_t process_frame(void* frame) = 0;
  // 0, or the negative code of a calibration that could not be finished.
  virtual int32_t finish_calibration() { return 0; }
  virtual bool set_capturemode(int32_t mode) = 0;
  virtual int32_t get_capturemode() = 0;
  virtual int32_t has_imageproc_option() { return 0; }
  virtual int32_t has_imageproc() = 0;
  virtual int32_t update_correction_flags() { return 0; }
  virtual bool get_correction_support(int32_t& bits) = 0;

  virtual int32_t get_interframe_function(int32_t& /*function*/) { return 0; }
  virtual int32_t set_interframe_alu(char /*function*/, bool /*on*/) { return 0; }
  virtual int32_t get_averagingframes_values(uint32_t& /*attributes*/, intset& /*values*/) { return 0; }
  virtual int32_t get_averagingframes(int32_t& /*frames*/) { return 0; }
  virtual int32_t set_averagingframes(int32_t /*frames*/) { return 0; }
  virtual int32_t get_recursiveframes_values(uint32_t& /*attributes*/, intset& /*values*/) { return 0; }
  virtual int32_t get_recursiveframes(int32_t& /*frames*/) { return 0; }
  virtual int32_t set_recursiveframes(int32_t /*frames*/) { return 0; }

  virtual bool get_subtract_values(int32_t& bits) = 0;
  virtual bool get_subtract(int32_t& value) = 0;
  virtual bool set_subtract(int32_t value) = 0;
  virtual bool get_subtractmemory_values(uint32_t& attributes, intset& values) = 0;
  virtual bool get_subtractmemory(int32_t& memory) = 0;
  virtual bool set_subtractmemory(int32_t memory) = 0;
  virtual bool get_subtractoffset_range(uint32_t& attributes, imageop_range& range) = 0;
  virtual bool get_subtractoffset(int32_t& offset) = 0;
  virtual bool set_subtractoffset(int32_t offset) = 0;
  virtual int32_t get_darkcalibsamples_range(uint32_t& /*attributes*/, imageop_range& /*range*/) { return 0; }
  virtual int32_t get_darkcalibsamples_values(uint32_t& /*attributes*/, intset& /*values*/) { return 0; }
  virtual int32_t get_darkcalibsamples(int32_t& /*samples*/) { return 0; }
  virtual int32_t set_darkcalibsamples(int32_t /*samples*/) { return 0; }
  virtual bool is_darkcalib_available() = 0;
  virtual bool start_darkcalib() = 0;
  virtual int32_t needs_darkcalib_finish() { return 0; }
  virtual int32_t finish_darkcalib() { return 0; }
  virtual bool get_subtractstore_values(uint32_t& attributes, intset& values) = 0;
  virtual bool set_subtractstore(int32_t memory) = 0;

  virtual bool get_shading_values(int32_t& /*bits*/) { return false; }
  virtual bool get_shading(int32_t& /*value*/) { return false; }
  virtual bool set_shading(int32_t /*value*/) { return false; }
  virtual int32_t get_shadingcalibtarget_range(uint32_t& /*attributes*/, imageop_range& /*range*/) { return 0; }
  virtual int32_t get_shadingcalibtarget(int32_t& /*target*/) { return 0; }
  virtual int32_t set_shadingcalibtarget(int32_t /*target*/) { return 0; }
  virtual bool get_shadingmemory_values(uint32_t& attributes, intset& values) = 0;
  virtual bool get_shadingmemory(int32_t& memory) = 0;
  virtual bool set_shadingmemory(int32_t memory) = 0;
  virtual int32_t get_shadingcalibmethod_values(uint32_t& /*attributes*/, intset& /*values*/) { return 0; }
  virtual int32_t get_shadingcalibmethod(int32_t& /*method*/) { return 0; }
  virtual int32_t set_shadingcalibmethod(int32_t /*method*/) { return 0; }
  virtual int32_t get_shadingcalibsamples_range(uint32_t& /*attributes*/, imageop_range& /*range*/) { return 0; }
  virtual int32_t get_shadingcalibsamples_values(uint32_t& /*attributes*/, intset& /*values*/) { return 0; }
  virtual int32_t get_shadingcalibsamples(int32_t& /*samples*/) { return 0; }
  virtual int32_t set_shadingcalibsamples(int32_t /*samples*/) { return 0; }
  virtual bool is_shadingcalib_available() = 0;
  virtual bool start_shadingcalib() = 0;
  virtual int32_t needs_shadingcalib_finish() { return 0; }
  virtual int32_t finish_shadingcalib() { return 0; }
  virtual bool is_calibration_active() { return false; }
  virtual bool has_subtractmemory() = 0;
  virtual bool has_shadingmemory() = 0;
  virtual bool get_shadingstore_values(uint32_t& attributes, intset& values) = 0;
  virtual bool set_shadingstore(int32_t memory) = 0;

  virtual bool get_defectcorrect_values(uint32_t& attributes, intset& values) = 0;
  virtual bool get_defectcorrect(int32_t& mode) = 0;
  virtual bool set_defectcorrect(int32_t mode) = 0;
};

}  // namespace zyra
